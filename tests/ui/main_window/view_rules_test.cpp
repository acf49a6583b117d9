// The window-independent rules of presets, themes, view aids and the fit.

#include <gtest/gtest.h>

#include <QRect>
#include <QSize>
#include <QString>

#include "ui/main_window/view_rules.h"

namespace ov::test {
namespace {

// The lookup is exact and case-sensitive. A lower-case spelling, an empty string and an unlisted
// name all come back as the compact preset.
TEST(ViewRulesTest, PresetNamesFallBackToCompact) {
    const struct {
        const char* given;
        const char* expected;
    } cases[] = {
        {"Drawing Workspace", "Drawing Workspace"},
        {"Clean-Up Workspace", "Clean-Up Workspace"},
        {"", "Compact Workspace"},
        {"drawing workspace", "Compact Workspace"},
        {"Painting Workspace", "Compact Workspace"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalize_workspace_preset(QString::fromUtf8(c.given)), QString::fromUtf8(c.expected)) << c.given;
    }
}

TEST(ViewRulesTest, PresetLayouts) {
    const struct {
        const char* preset;
        bool properties;
        bool timeline;
        bool studio;
    } cases[] = {
        {"Compact Workspace", true, true, false},    {"Drawing Workspace", true, false, false},
        {"Animation Workspace", false, true, false}, {"Design Workspace", true, true, true},
        {"Clean-Up Workspace", true, true, false},   {"unknown", true, true, false},
    };
    for (const auto& c : cases) {
        const WorkspaceLayout layout = workspace_layout(QString::fromUtf8(c.preset));
        // The table has no column for the tool rail because it is expected to stay off in each
        // preset, the unknown one included.
        EXPECT_FALSE(layout.tool_rail) << c.preset;
        EXPECT_EQ(layout.properties, c.properties) << c.preset;
        EXPECT_EQ(layout.timeline, c.timeline) << c.preset;
        EXPECT_EQ(layout.opens_design_studio, c.studio) << c.preset;
    }
}

// The cycle runs dark, light, system and back to dark. An empty or unlisted theme counts as dark,
// so its successor is light.
TEST(ViewRulesTest, ThemeCycleWrapsAndTreatsStrangersAsDark) {
    const struct {
        const char* current;
        const char* next;
    } cases[] = {{"dark", "light"}, {"light", "system"}, {"system", "dark"}, {"", "light"}, {"sepia", "light"}};
    for (const auto& c : cases) {
        EXPECT_EQ(next_interface_theme(QString::fromUtf8(c.current)), QString::fromUtf8(c.next)) << c.current;
    }
}

TEST(ViewRulesTest, LabelsWithFallbacks) {
    EXPECT_EQ(theme_label(QStringLiteral("light")), QStringLiteral("Light"));
    EXPECT_EQ(theme_label(QStringLiteral("system")), QStringLiteral("System"));
    // An unlisted theme is labelled as dark, the same reading next_interface_theme gives it, so
    // label and cycle agree.
    EXPECT_EQ(theme_label(QStringLiteral("sepia")), QStringLiteral("Dark"));
    EXPECT_EQ(language_label(QStringLiteral("ar")), QString::fromUtf8("العربية"));
    EXPECT_EQ(language_label(QStringLiteral("zh_CN")), QString::fromUtf8("简体中文"));
    EXPECT_EQ(language_label(QStringLiteral("xx")), QStringLiteral("English"));
}

TEST(ViewRulesTest, ViewAidStatusTexts) {
    EXPECT_EQ(view_aid_status(ViewAid::resolution_gate, true), QStringLiteral("Resolution gate shown"));
    EXPECT_EQ(view_aid_status(ViewAid::safe_action_gate, false), QStringLiteral("Safe action gate hidden"));
    EXPECT_EQ(view_aid_status(ViewAid::grid, true), QStringLiteral("Grid shown"));
    EXPECT_EQ(view_aid_status(ViewAid::offcanvas_workspace, false),
              QStringLiteral("Unclipped camera workspace disabled"));
    EXPECT_EQ(view_aid_status(ViewAid::offcanvas_workspace, true),
              QStringLiteral("Unclipped camera workspace enabled"));
}

TEST(ViewRulesTest, PropertiesWidthCapByAreaWidth) {
    // Widths are of the area after the 6 px inset on both sides.
    const struct {
        int screen_width;
        // The rows agree with 27 percent of the area width, cut to a whole number and held between
        // 230 and 350. A screen of 1308 leaves 1296, and 349.92 becomes 349; one pixel more gives
        // 350.19 and reaches the upper bound. A width of 0 still gives 230.
        int cap;
    } cases[] = {{1920, 350}, {1280, 342}, {800, 230}, {1309, 350}, {1308, 349}, {0, 230}};
    for (const auto& c : cases) {
        const QRect area = inset_screen_area(QRect(0, 0, c.screen_width, 1080));
        EXPECT_EQ(properties_max_width(area.width()), c.cap) << c.screen_width;
    }
}

TEST(ViewRulesTest, InsetAreaAndWhatIsLeftOfTinyScreens) {
    EXPECT_EQ(inset_screen_area(QRect(0, 0, 700, 500)), QRect(6, 6, 688, 488));
    EXPECT_EQ(inset_screen_area(QRect(1920, -40, 1280, 1024)), QRect(1926, -34, 1268, 1012));
    // Six pixels off both sides leave a width of 0 here and a height of -2 in the next check; both
    // count as empty, so isEmpty is enough to detect a screen too small to use.
    EXPECT_TRUE(inset_screen_area(QRect(0, 0, 12, 500)).isEmpty());
    EXPECT_TRUE(inset_screen_area(QRect(0, 0, 500, 10)).isEmpty());
    EXPECT_EQ(workspace_minimum_size(QSize(688, 488)), QSize(688, 488));
    // The wanted minimum is 760 x 560, lowered to the area where the area is smaller, as in the
    // check before.
    EXPECT_EQ(workspace_minimum_size(QSize(1908, 1068)), QSize(760, 560));
    // Each side is clamped by itself: 900 is cut to 688 and -5 is raised to 0.
    EXPECT_EQ(clamp_minimum_to_area(QSize(900, -5), QSize(688, 488)), QSize(688, 0));
}

TEST(ViewRulesTest, RectanglesAreGrownShrunkAndMovedInside) {
    const QRect area(6, 6, 688, 488);  // right 693, bottom 493
    const struct {
        const char* name;
        QRect current;
        QSize minimum;
        // Size is settled before position: the current size is raised to the minimum and cut to
        // the area, then the rectangle is moved. In the last row 50 x 40 grows to 300 x 200 at
        // 600, 400, which would overrun the area, so left becomes 694 - 300 = 394 and top 494 -
        // 200 = 294.
        QRect expected;
    } cases[] = {
        {"larger than the area", QRect(0, 0, 1440, 900), QSize(688, 488), QRect(6, 6, 688, 488)},
        {"inside stays", QRect(20, 30, 300, 200), QSize(100, 100), QRect(20, 30, 300, 200)},
        {"past the far edges", QRect(650, 450, 200, 100), QSize(0, 0), QRect(494, 394, 200, 100)},
        {"before the near edges", QRect(-300, -20, 200, 100), QSize(0, 0), QRect(6, 6, 200, 100)},
        {"grown to the minimum", QRect(100, 100, 50, 40), QSize(300, 200), QRect(100, 100, 300, 200)},
        {"grown then pushed back", QRect(600, 400, 50, 40), QSize(300, 200), QRect(394, 294, 300, 200)},
    };
    for (const auto& c : cases) EXPECT_EQ(fit_rect_into_area(c.current, c.minimum, area), c.expected) << c.name;
}

}  // namespace
}  // namespace ov::test
