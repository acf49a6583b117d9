/*
 * Holds stateless lookups and size arithmetic for the main window. The lookups turn a preset,
 * theme, language or view aid into a layout or a text, with a fixed fallback for names they do not
 * know. The rectangle functions chain naturally: inset a screen's area first, derive a minimum
 * size from the result, then fit a window rectangle into it.
 */
#include "ui/main_window/view_rules.h"

#include <algorithm>

#include "core/localization/localization.h"
#include "core/theme/theme.h"

namespace ov {

const std::array<const char*, 5> WORKSPACE_PRESETS = {"Compact Workspace", "Drawing Workspace", "Animation Workspace",
                                                      "Design Workspace", "Clean-Up Workspace"};

// The match is exact and case-sensitive, so "drawing workspace" falls back to the first preset.
QString normalize_workspace_preset(const QString& name) {
    for (const char* preset : WORKSPACE_PRESETS) {
        if (name == QLatin1String(preset)) return name;
    }
    return QString::fromLatin1(WORKSPACE_PRESETS.front());
}

WorkspaceLayout workspace_layout(const QString& preset) {
    // Normalising first means an unknown name gets the compact layout: properties and timeline
    // shown, no design studio. The tool rail keeps its default of false for all presets.
    const QString name = normalize_workspace_preset(preset);
    WorkspaceLayout layout;
    layout.properties = name != QLatin1String("Animation Workspace");
    layout.timeline = name != QLatin1String("Drawing Workspace");
    layout.opens_design_studio = name == QLatin1String("Design Workspace");
    return layout;
}

QString next_interface_theme(const QString& current) {
    static const std::array<const char*, 3> order = {"dark", "light", "system"};
    // Index 0 stands for both "dark" and no match, so an unknown theme moves on to "light". The
    // modulo wraps the end: "system" is index 2, and (2 + 1) % 3 gives "dark".
    std::size_t index = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (current == QLatin1String(order[i])) index = i;
    }
    return QString::fromLatin1(order[(index + 1) % order.size()]);
}

QString theme_label(const QString& code) {
    for (const ThemeOption& theme : THEMES) {
        if (theme.code == code) return theme.label;
    }
    return QStringLiteral("Dark");
}

QString language_label(const QString& code) {
    for (const LanguageOption& language : LANGUAGES) {
        if (language.code == code) return language.label;
    }
    return QStringLiteral("English");
}

QString view_aid_status(ViewAid aid, bool on) {
    switch (aid) {
        case ViewAid::resolution_gate:
            return on ? QStringLiteral("Resolution gate shown") : QStringLiteral("Resolution gate hidden");
        case ViewAid::safe_action_gate:
            return on ? QStringLiteral("Safe action gate shown") : QStringLiteral("Safe action gate hidden");
        case ViewAid::grid:
            return on ? QStringLiteral("Grid shown") : QStringLiteral("Grid hidden");
        case ViewAid::offcanvas_workspace:
            return on ? QStringLiteral("Unclipped camera workspace enabled")
                      : QStringLiteral("Unclipped camera workspace disabled");
    }
    // Reached only for a value outside the four enumerators, since those return inside the switch.
    return QString();
}

QRect inset_screen_area(const QRect& available) {
    // Both sides lose the inset, so 1920 x 1080 at the origin becomes 1908 x 1068 at (6, 6). An
    // area 12 pixels wide or less has no width left and gives the empty rectangle.
    const QRect area = available.adjusted(SCREEN_FIT_INSET, SCREEN_FIT_INSET, -SCREEN_FIT_INSET, -SCREEN_FIT_INSET);
    if (area.width() <= 0 || area.height() <= 0) return QRect();
    return area;
}

// A width of 800 gives 216 and is raised to 230, 1010 gives 272, and 1400 gives 378 and is cut to
// 350.
int properties_max_width(int area_width) {
    // Whole part of 27 %, between the floor and the cap.
    const int share = static_cast<int>(area_width * 0.27);
    return std::max(230, std::min(350, share));
}

QSize workspace_minimum_size(const QSize& area) {
    return {std::min(WORKSPACE_MIN_WIDTH, area.width()), std::min(WORKSPACE_MIN_HEIGHT, area.height())};
}

// The upper bound is held at 0 or more because std::clamp is undefined when its upper bound lies
// below its lower one, as a negative area side would cause.
QSize clamp_minimum_to_area(const QSize& minimum, const QSize& area) {
    return {std::clamp(minimum.width(), 0, std::max(0, area.width())),
            std::clamp(minimum.height(), 0, std::max(0, area.height()))};
}

QRect fit_rect_into_area(const QRect& current, const QSize& minimum, const QRect& area) {
    // The area is applied last, so it beats the minimum: a minimum of 760 in an area 700 wide
    // gives 700.
    const int width = std::min(std::max(minimum.width(), current.width()), area.width());
    const int height = std::min(std::max(minimum.height(), current.height()), area.height());
    // QRect's right and bottom are its last pixel.
    const int x = std::min(std::max(current.x(), area.left()), std::max(area.left(), area.right() - width + 1));
    // For an area from 0 to 999 and a height of 400, the lowest allowed top is 999 - 400 + 1 =
    // 600, so a window at 900 moves up to 600.
    const int y = std::min(std::max(current.y(), area.top()), std::max(area.top(), area.bottom() - height + 1));
    return {x, y, width, height};
}

}  // namespace ov
