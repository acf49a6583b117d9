#pragma once
// Onion-skin tints offered by both onion-skin panels, in menu order.

#include <QColor>
#include <QString>
#include <functional>

namespace ov {

// Asks for a tint colour (title, start); an invalid colour means cancelled.
using GhostColorDialog = std::function<QColor(const QString& title, const QColor& initial)>;

struct GhostTint {
    const char* label;
    const char* color;  // "#RRGGBB"
};

inline constexpr GhostTint GHOST_PREVIOUS_PRESETS[] = {
    {"Red", "#D94B50"}, {"Magenta", "#C94BA8"}, {"Orange", "#F28C45"}, {"Purple", "#9667D8"}, {"Cyan", "#38B8C8"},
};

inline constexpr GhostTint GHOST_NEXT_PRESETS[] = {
    {"Green", "#3E9B72"}, {"Blue", "#4A8FE7"}, {"Cyan", "#38B8C8"}, {"Yellow", "#D9B93E"}, {"Violet", "#8667D8"},
};

}  // namespace ov
