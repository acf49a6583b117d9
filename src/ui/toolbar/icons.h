#pragma once
// Icons painted in code: tool families, commands, the layer panel's studio
// artwork (SVG with painted fallbacks) and the ghost-tint swatches. Every call
// paints new pixmaps; nothing is cached.

#include <QColor>
#include <QIcon>
#include <QString>

class QObject;

namespace ov {

// The pen of painted icons: "#3C4653" while the light sheet is installed,
// else "#D6DEE8".
QColor icon_pen_color();

// 30 x 30 tool-family icon; an unknown family gives a transparent icon.
QIcon tool_icon(const QString& family);
// The rail's name for the same drawing.
QIcon _tool_icon(const QString& family);
// 28 x 28 command icon; the name is trimmed and compared in lower case.
QIcon action_icon(const QString& name);
// The program's "assets/icons/studio" folder.
QString studio_icon_folder();
// <name>.svg of the studio folder with "currentColor" set per icon mode, or
// action_icon(fallback) (action_icon(name) for an empty fallback) when the
// file is missing or unreadable.
QIcon studio_action_icon(const QString& name, const QString& fallback = QString());
QIcon studio_action_icon(const QString& name, const QString& fallback, const QString& folder);
// 22 x 14 rounded swatch of the colour `value` names ("#808080" when invalid).
QIcon _color_swatch_icon(const QString& value);

// Icons that follow the installed sheet. set_painted_icon gives a QAction or
// a button the icon now and remembers which it is; repaint_painted_icons
// paints every such icon of `root` and its children again, after a theme
// switch.
enum class PaintedIconSource { tool, action, studio };
void set_painted_icon(QObject* target, PaintedIconSource source, const QString& name,
                      const QString& fallback = QString());
void repaint_painted_icons(QObject* root);

}  // namespace ov
