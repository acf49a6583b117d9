#pragma once
// Icons painted in code: tool families, commands, the layer panel's studio
// artwork (SVG with painted fallbacks) and the ghost-tint swatches. Every call
// paints new pixmaps; nothing is cached.

#include <QIcon>
#include <QString>

namespace ov {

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

}  // namespace ov
