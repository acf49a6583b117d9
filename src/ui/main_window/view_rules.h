#pragma once
// The window-independent rules of the workspace presets, the theme cycle, the
// view aids and the screen fit: names, layouts, labels and rectangle maths.

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <array>

namespace ov {

// The five workspace layouts, in menu order; the first is the fallback.
extern const std::array<const char*, 5> WORKSPACE_PRESETS;

// What one workspace layout shows of the window's own widgets.
struct WorkspaceLayout {
    bool tool_rail = false;
    bool properties = true;
    bool timeline = true;  // the timeline bar and the timeline together
    bool opens_design_studio = false;
};

// An empty or unknown name gives "Compact Workspace".
QString normalize_workspace_preset(const QString& name);
WorkspaceLayout workspace_layout(const QString& preset);

// The theme after `current` in the order dark, light, system; anything outside
// the order counts as dark.
QString next_interface_theme(const QString& current);
// The English label of a theme code, "Dark" for a code without one.
QString theme_label(const QString& code);
// A language's own name, "English" for a code without one.
QString language_label(const QString& code);

// The view aids, in the order the canvas takes them.
enum class ViewAid { resolution_gate, safe_action_gate, grid, offcanvas_workspace };
// "Grid shown", "Unclipped camera workspace disabled", ...
QString view_aid_status(ViewAid aid, bool on);

// Fits keep this far inside a screen's available area on every side.
inline constexpr int SCREEN_FIT_INSET = 6;
// The main window is never made smaller than this while the screen allows.
inline constexpr int WORKSPACE_MIN_WIDTH = 760;
inline constexpr int WORKSPACE_MIN_HEIGHT = 560;

// The available area inset on every side; empty when nothing is left.
QRect inset_screen_area(const QRect& available);
// The properties panel's width cap for an area of that width.
int properties_max_width(int area_width);
// The main window's minimum size in an area.
QSize workspace_minimum_size(const QSize& area);
// `minimum` clamped to 0 .. the area's sides.
QSize clamp_minimum_to_area(const QSize& minimum, const QSize& area);
// `current` grown to `minimum`, shrunk to the area and moved inside it.
QRect fit_rect_into_area(const QRect& current, const QSize& minimum, const QRect& area);

}  // namespace ov
