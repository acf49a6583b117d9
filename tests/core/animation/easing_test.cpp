/*
 * Pins down the easing curves by name, the short-way angle interpolation and the cleaning of
 * stored interpolation names. Two fallbacks must stay apart: ease treats an unknown name as
 * linear, while sanitize_interpolation replaces it with the default "Ease In Out".
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/animation/animation.h"

namespace ov {
namespace {

TEST(InterpolationModes, NineNamesInPanelOrder) {
    const std::vector<QString> expected{"Hold",   "Linear",      "Ease In",       "Ease Out", "Ease In Out",
                                        "Smooth", "Bezier Soft", "Bezier Strong", "Back Ease"};
    // Has to be an ASSERT: with a shorter list the loop below would index past its end.
    ASSERT_EQ(INTERPOLATION_MODES.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(QString(INTERPOLATION_MODES[i]), expected[i]) << i;
    EXPECT_EQ(QString(DEFAULT_INTERPOLATION), "Ease In Out");
}

struct EaseCase {
    const char* name;
    double t;
    double expected;
};

TEST(Ease, EveryCurveAtItsTableValues) {
    // The rows let each formula be checked by hand. Smooth fits t*t*(3 - 2t): at 0.25 that is
    // 0.0625 * 2.5 = 0.15625. Back Ease fits t*t*(2.35t - 1.35) with negatives cut to 0: at 0.6 it
    // is 0.36 * 0.06 = 0.0216, while at 0.57 the bracket is -0.0105, so the result is 0.
    const EaseCase cases[] = {
        {"Hold", 0.0, 0.0},
        {"Hold", 0.5, 0.0},
        {"Hold", 1.0, 0.0},
        {"Linear", 0.0, 0.0},
        {"Linear", 0.5, 0.5},
        {"Linear", 1.0, 1.0},
        {"Ease In", 0.0, 0.0},
        {"Ease In", 0.5, 0.25},
        {"Ease In", 1.0, 1.0},
        {"Ease Out", 0.0, 0.0},
        {"Ease Out", 0.5, 0.75},
        {"Ease Out", 1.0, 1.0},
        {"Ease In Out", 0.0, 0.0},
        {"Ease In Out", 0.5, 0.5},
        {"Ease In Out", 1.0, 1.0},
        {"Ease In Out", 0.25, 0.125},
        {"Ease In Out", 0.75, 0.875},
        {"Smooth", 0.0, 0.0},
        {"Smooth", 0.5, 0.5},
        {"Smooth", 1.0, 1.0},
        {"Smooth", 0.25, 0.15625},
        {"Bezier Soft", 0.0, 0.0},
        {"Bezier Soft", 0.5, 0.5},
        {"Bezier Soft", 1.0, 1.0},
        {"Bezier Soft", 0.25, 0.103515625},
        {"Bezier Strong", 0.0, 0.0},
        {"Bezier Strong", 0.5, 0.5},
        {"Bezier Strong", 1.0, 1.0},
        {"Bezier Strong", 0.25, 0.03125},
        {"Bezier Strong", 0.75, 0.96875},
        {"Back Ease", 0.0, 0.0},
        {"Back Ease", 0.5, 0.0},
        {"Back Ease", 1.0, 1.0},
        {"Back Ease", 0.8, 0.3392},
        {"Back Ease", 0.57, 0.0},
        {"Back Ease", 0.6, 0.0216},
        // Any other text, including a known name in another case, eases linearly.
        {"Bounce", 0.3, 0.3},
        {"", 0.3, 0.3},
        {"smooth", 0.25, 0.25},
        {"ease in", 0.5, 0.5},
    };
    for (const EaseCase& c : cases) {
        // A tolerance is needed because decimals such as 0.3392 have no exact double form.
        EXPECT_NEAR(ease(QString::fromLatin1(c.name), c.t), c.expected, 1e-12) << c.name << " at " << c.t;
    }
}

// Compares against the curve's own end values rather than 0 and 1, since Hold gives 0 even at t =
// 1.
TEST(Ease, ClampsTBeforeEasing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const char* name : INTERPOLATION_MODES) {
        const QString n = QString::fromLatin1(name);
        EXPECT_DOUBLE_EQ(ease(n, -0.5), ease(n, 0.0)) << name;
        EXPECT_DOUBLE_EQ(ease(n, 3.0), ease(n, 1.0)) << name;
        // NaN clamps to the upper end, so no NaN leaks into a value.
        EXPECT_DOUBLE_EQ(ease(n, nan), ease(n, 1.0)) << name;
    }
    EXPECT_DOUBLE_EQ(ease("Unknown", -2.0), 0.0);
    EXPECT_DOUBLE_EQ(ease("Unknown", 2.0), 1.0);
}

// Walks t in steps of 0.001. Starting `previous` at 0 lets the flat stretch at the beginning pass,
// while a drop between two neighbouring samples fails.
TEST(Ease, BackEaseNeverUndershootsOrOvershoots) {
    double previous = 0.0;
    for (int i = 0; i <= 1000; ++i) {
        const double v = ease("Back Ease", i / 1000.0);
        ASSERT_GE(v, 0.0) << i;
        ASSERT_LE(v, 1.0) << i;
        ASSERT_GE(v, previous) << i;
        previous = v;
    }
}

// The expected values fit start + t * d, where d = floormod(end - start + 180, 360) - 180 lies in
// [-180, 180). For 170 to -170, d is 20 and the midpoint is 180. For -90 to -720, floormod(-450,
// 360) is 270, so d is 90 and the end is 0; fmod would give -90 there and turn the wrong way.
TEST(InterpolateAngle, TurnsTheShortWayWithoutWrapping) {
    struct Case {
        double start, end, t, expected;
    };
    const Case cases[] = {
        {170, -170, 0.5, 180},                        // across the half turn
        {-170, 170, 0.5, -180}, {0, 180, 0.5, -90},   // exactly half a turn goes negative
        {0, -180, 0.5, -90},    {90, 630, 1.0, -90},  // odd multiple of half a turn
        {350, 10, 0.5, 360},                          // not wrapped
        {10, 350, 0.5, 0},      {-90, -720, 1.0, 0},  // needs floor modulo for a negative left operand
        {0, 720, 0.5, 0},       {30, 30, 0.7, 30},   {0, 90, 0.25, 22.5},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(interpolate_angle(c.start, c.end, c.t), c.expected)
            << c.start << " -> " << c.end << " at " << c.t;
    }
}

// Names are neither trimmed nor matched without regard to case, and a null QString is treated like
// an empty one.
TEST(SanitizeInterpolation, ExactNamesOnly) {
    for (const char* name : INTERPOLATION_MODES)
        EXPECT_EQ(sanitize_interpolation(QString::fromLatin1(name)), QString::fromLatin1(name));
    const char* refused[] = {"", "smooth", "SMOOTH", " Smooth", "Smooth ", "EaseInOut", "Bounce"};
    for (const char* text : refused)
        EXPECT_EQ(sanitize_interpolation(QString::fromLatin1(text)), "Ease In Out") << text;
    EXPECT_EQ(sanitize_interpolation(QString()), "Ease In Out");
}

// Only a JSON string with an exact name is kept; an array holding a valid name is refused like a
// number or null. An absent key also ends at the default.
TEST(SanitizeInterpolation, StoredValues) {
    const Json obj = Json::parse(R"({"a": "Back Ease", "b": null, "c": 3, "d": "", "e": ["Hold"], "f": "hold"})");
    struct Case {
        const char* key;
        const char* expected;
    };
    const Case cases[] = {{"a", "Back Ease"},   {"b", "Ease In Out"}, {"c", "Ease In Out"},      {"d", "Ease In Out"},
                          {"e", "Ease In Out"}, {"f", "Ease In Out"}, {"missing", "Ease In Out"}};
    for (const Case& c : cases) EXPECT_EQ(sanitize_interpolation(json_find(obj, c.key)), c.expected) << c.key;
    // The cast selects the overload that takes a Json pointer.
    EXPECT_EQ(sanitize_interpolation(static_cast<const Json*>(nullptr)), "Ease In Out");
}

}  // namespace
}  // namespace ov
