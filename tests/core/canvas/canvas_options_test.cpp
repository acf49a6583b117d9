/*
 * Pins the small pure functions behind the canvas settings: numbers cut and clamped to a range,
 * free text mapped to a fixed set of words or colours, the table of tool modes, and the view's
 * scale and angle arithmetic. The tests are mostly tables of input and expected output that lean
 * on the edges, such as NaN, huge values, empty text and odd letter case. They need no canvas or
 * project, and no test depends on another.
 */
#include "core/canvas/canvas_options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/canvas/canvas_tool_modes.h"
#include "core/canvas/canvas_view.h"

namespace ov {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The arguments are value, lowest, highest and the result for NaN. Values such as 1e300 do not fit
// an int, and converting them first would be undefined behaviour in C++.
TEST(CanvasOptions, TruncateClampCutsTowardZeroBeforeClamping) {
    struct Case {
        double value;
        int expected;
    };
    for (const Case& c : {Case{99.9, 99}, Case{-0.5, 0}, Case{150, 100}, Case{-1e300, 0}, Case{1e300, 100},
                          Case{42.0, 42}, Case{NaN, 7}}) {
        EXPECT_EQ(truncate_clamp(c.value, 0, 100, 7), c.expected) << c.value;
    }
    // Negative ranges truncate toward zero as well.
    EXPECT_EQ(truncate_clamp(-4.7, -10, 10, 0), -4);
}

TEST(CanvasOptions, PercentsAreClampedAsIntegersAndGivenAsFractions) {
    EXPECT_DOUBLE_EQ(percent_fraction(120, 0, 95), 0.95);
    EXPECT_DOUBLE_EQ(percent_fraction(-5, 0, 100), 0.0);
    // The fraction of the percent is cut before the division: 33.9 becomes 33 and then 0.33, not
    // 0.339.
    EXPECT_DOUBLE_EQ(percent_fraction(33.9, 0, 100), 0.33);
    // NaN passes through instead of becoming a limit. It is unequal to itself, so an equality
    // check could not test this.
    EXPECT_TRUE(std::isnan(percent_fraction(NaN, 0, 100)));
}

TEST(CanvasOptions, SelectionOperations) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Spaces and letter case are ignored, "remove" is a synonym of "subtract", and unknown or
    // empty text means "replace".
    for (const Case& c : {Case{" Remove ", "subtract"}, Case{"SUBTRACT", "subtract"}, Case{"add", "add"},
                          Case{"Intersect", "intersect"}, Case{"new", "replace"}, Case{"replace", "replace"},
                          Case{"xyz", "replace"}, Case{"", "replace"}}) {
        EXPECT_EQ(normalized_selection_operation(QString::fromLatin1(c.text)), QLatin1String(c.expected)) << c.text;
    }
}

TEST(CanvasOptions, GradientStyleReferenceModeAndOnionMode) {
    EXPECT_EQ(gradient_style_from_text("Radial gradient"), "radial");
    EXPECT_EQ(gradient_style_from_text("RAD"), "radial");
    EXPECT_EQ(gradient_style_from_text("linear"), "linear");
    // Two letters are not enough to be taken as radial, while "RAD" is.
    EXPECT_EQ(gradient_style_from_text("ra"), "linear");

    EXPECT_EQ(colordrop_reference_mode_from_text("current"), "current");
    EXPECT_EQ(colordrop_reference_mode_from_text("reference"), "reference");
    EXPECT_EQ(colordrop_reference_mode_from_text("weird"), "all");
    // Unlike the gradient style, this text is case-sensitive, so a capital letter leads to the
    // default "all".
    EXPECT_EQ(colordrop_reference_mode_from_text("Current"), "all");

    EXPECT_EQ(onion_mode_from_text("Filled ghost"), "filled");
    EXPECT_EQ(onion_mode_from_text("Line-only ghost"), "line");
    EXPECT_EQ(onion_mode_from_text("fil"), "line");
}

TEST(CanvasOptions, OnionTintsFallBackByTheirFirstLetter) {
    struct Case {
        const char* text;
        bool earlier;
        const char* expected;
    };
    // Text that names a colour wins and comes back as upper-case hex, whichever side it is for.
    // Otherwise an m picks the second colour on the earlier side, and a b picks the blue on the
    // later side.
    for (const Case& c :
         {Case{"nope", true, "#D94B50"}, Case{"mauve x", true, "#C94BA8"}, Case{"Mx", true, "#C94BA8"},
          Case{"bogus", false, "#4A8FE7"}, Case{"x", false, "#3E9B72"}, Case{"#abcdef", true, "#ABCDEF"},
          Case{"#abcdef", false, "#ABCDEF"}, Case{"red", false, "#FF0000"}, Case{"", true, "#D94B50"}}) {
        EXPECT_EQ(onion_tint_from_text(QString::fromLatin1(c.text), c.earlier), QLatin1String(c.expected)) << c.text;
    }
}

TEST(CanvasToolModes, TableHoldsTheFourteenModes) {
    ASSERT_EQ(TOOL_MODES.size(), 14u);
    const ToolModeInfo* pen_curve = find_tool_mode(u"pen_curve");
    ASSERT_NE(pen_curve, nullptr);
    EXPECT_STREQ(pen_curve->status, "Pen Curve");
    // The lookup is case-sensitive and gives null for an unknown mode, so callers have to check
    // the result.
    EXPECT_EQ(find_tool_mode(u"Draw"), nullptr);
    EXPECT_EQ(find_tool_mode(u"bogus"), nullptr);
    // Only move and guide_edit work in scene coordinates.
    for (const ToolModeInfo& info : TOOL_MODES) {
        const QString mode = QString::fromLatin1(info.mode);
        EXPECT_EQ(info.layer_points, mode != "move" && mode != "guide_edit") << info.mode;
    }
}

TEST(CanvasViewMaths, FitScale) {
    // Margins take 36 px from each direction, leaving 920 x 540. The width ratio 0.479 is smaller
    // than the height ratio 540 / 1080 = 0.5 and decides.
    EXPECT_DOUBLE_EQ(fit_view_scale(956, 576, 1920, 1080, 1.0), 920.0 / 1920.0);
    EXPECT_DOUBLE_EQ(fit_view_scale(956, 576, 1920, 1080, 1.0), 0.4791666666666667);
    // 180 / 4096 x 0.1 is far below the floor.
    EXPECT_DOUBLE_EQ(fit_view_scale(356, 216, 4096, 4096, 0.1), 0.02);
    // A widget smaller than the margins counts as one pixel.
    EXPECT_DOUBLE_EQ(fit_view_scale(20, 20, 100, 100, 10.0), 0.1);
}

TEST(CanvasViewMaths, WrapDegrees) {
    struct Case {
        double in;
        double out;
    };
    // Adding 360 to -1e-15 rounds to exactly 360 in a double, so that case must come back to 0 to
    // stay below 360. NaN also gives 0.
    for (const Case& c :
         {Case{0, 0}, Case{360, 0}, Case{-4.55, 355.45}, Case{725, 5}, Case{-720, 0}, Case{-1e-15, 0}, Case{NaN, 0}}) {
        EXPECT_NEAR(wrap_degrees(c.in), c.out, 1e-9) << c.in;
        EXPECT_GE(wrap_degrees(c.in), 0.0);
        EXPECT_LT(wrap_degrees(c.in), 360.0);
    }
}

}  // namespace
}  // namespace ov
