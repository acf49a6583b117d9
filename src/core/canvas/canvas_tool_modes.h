#pragma once
// The canvas's tool modes: their names, status texts, cursors and whether
// their points are mapped into the active layer.

#include <QString>
#include <QStringView>
#include <array>

namespace ov {

enum class ToolCursor {
    Default,    // the widget's default cursor
    ColorDrop,  // the fill tool's bucket cursor
    OpenHand,
    Cross,
    Transform,  // the pixel-transform cursor of the current hover
};

struct ToolModeInfo {
    const char* mode;
    const char* status;
    ToolCursor cursor;
    // Tool points are in the active layer's pixel space; otherwise in scene space.
    bool layer_points;
};

inline constexpr std::array<ToolModeInfo, 14> TOOL_MODES{{
    {"draw", "Draw", ToolCursor::Default, true},
    {"fill", "Fill", ToolCursor::ColorDrop, true},
    {"move", "Move", ToolCursor::OpenHand, false},
    {"text", "Text", ToolCursor::Default, true},
    {"warp", "Warp", ToolCursor::Cross, true},
    {"shape", "Shape", ToolCursor::Default, true},
    {"gradient", "Gradient", ToolCursor::Cross, true},
    {"polyline", "Polyline", ToolCursor::Cross, true},
    {"pen_curve", "Pen Curve", ToolCursor::Cross, true},
    {"transform", "Transform", ToolCursor::Transform, true},
    {"eyedropper", "Eyedropper", ToolCursor::Cross, true},
    {"guide_edit", "Guide Edit", ToolCursor::Cross, false},
    {"select_rect", "Select Rect", ToolCursor::Cross, true},
    {"select_lasso", "Select Lasso", ToolCursor::Cross, true},
}};

// The entry of an exact mode name, or null.
const ToolModeInfo* find_tool_mode(QStringView mode);

}  // namespace ov
