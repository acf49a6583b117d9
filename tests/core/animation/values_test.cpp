/*
 * Pins down how the camera and layer transform values are built, clamped, stored as JSON, read
 * back and blended. Constructors keep raw numbers and normalized() applies the ranges. The
 * expected results show that to_json, from_json and interpolate also yield clamped values, so an
 * out-of-range state can exist in memory but does not survive storing or blending. Comparisons are
 * exact throughout, so a change in rounding or in the order of arithmetic can fail a test.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/animation/animation.h"
#include "core/errors.h"
#include "state_print.h"

namespace ov {
namespace {

TEST(CameraState, DefaultsConstructionAndEquality) {
    constexpr CameraState d;
    EXPECT_EQ(d, CameraState(0.0, 0.0, 1.0, 0.0));
    EXPECT_EQ(CameraState(5.0), CameraState(5.0, 0.0, 1.0, 0.0));
    // Construction keeps values as given.
    const CameraState raw(0, 0, 0, 500000);
    EXPECT_EQ(raw.zoom(), 0.0);
    EXPECT_EQ(raw.rotation(), 500000.0);
    // Equality has no tolerance: a difference of 1e-7 in one field is enough to make two states
    // unequal.
    EXPECT_NE(CameraState(1, 2, 3, 4), CameraState(1, 2, 3, 4.0000001));
    EXPECT_NE(CameraState(1, 2, 3, 4), CameraState(2, 1, 3, 4));
}

TEST(LayerTransformState, DefaultsConstructionAndEquality) {
    constexpr LayerTransformState d;
    EXPECT_EQ(d, LayerTransformState(0, 0, 1, 1, 0, 1));
    const LayerTransformState s(1, 2, 3, 4, 5, 0.5);
    EXPECT_EQ(s.translate_x(), 1);
    EXPECT_EQ(s.translate_y(), 2);
    EXPECT_EQ(s.scale_x(), 3);
    EXPECT_EQ(s.scale_y(), 4);
    EXPECT_EQ(s.rotation(), 5);
    EXPECT_EQ(s.opacity(), 0.5);
    EXPECT_NE(s, LayerTransformState(1, 2, 3, 4, 5, 0.6));
}

TEST(Normalized, ClampsEveryFieldToItsRange) {
    // Pan and rotation are limited to ±100000 and zoom to 0.01..100. Rotation is clamped, not
    // wrapped, so 3e5 becomes 100000.
    EXPECT_EQ(CameraState(-2e5, 2e5, 0, 3e5).normalized(), CameraState(-100000, 100000, 0.01, 100000));
    EXPECT_EQ(CameraState(1, 2, 500, -3e5).normalized(), CameraState(1, 2, 100, -100000));
    EXPECT_EQ(CameraState(1, 2, 3, 4).normalized(), CameraState(1, 2, 3, 4));

    EXPECT_EQ(LayerTransformState(-2e5, 2e5, 0.001, 101, -3e5, 1.5).normalized(),
              LayerTransformState(-100000, 100000, 0.01, 100, -100000, 1));
    EXPECT_EQ(LayerTransformState(0, 0, 1, 1, 0, -0.2).normalized().opacity(), 0.0);
}

TEST(ToJson, NormalizedValuesInTableOrder) {
    // The text shows both clamping (zoom 0 is written as 0.01) and number type: the integer
    // argument -2 comes out as -2.0.
    EXPECT_EQ(json_dump(CameraState(1.5, -2, 0, 45).to_json()),
              R"({"panX":1.5,"panY":-2.0,"zoom":0.01,"rotation":45.0})");
    EXPECT_EQ(json_dump(LayerTransformState(3, 4, 200, 0.5, -90, 2).to_json()),
              R"({"translateX":3.0,"translateY":4.0,"scaleX":100.0,"scaleY":0.5,"rotation":-90.0,"opacity":1.0})");
    // The JSON needs a name here, because items() refers to it and a temporary could be gone
    // before the loop reads it.
    const Json stored = CameraState().to_json();
    for (const auto& [key, value] : stored.items()) EXPECT_TRUE(value.is_number_float()) << key;
}

TEST(FromJson, CameraDefaultsCoercionAndClamping) {
    struct Case {
        const char* text;
        CameraState expected;
    };
    // Anything that is not an object gives the defaults, as does a missing key. Numeric strings
    // are accepted with spaces around them, and true and false count as 1 and 0, so a false zoom
    // is then clamped to 0.01.
    const Case cases[] = {
        {"{}", CameraState()},
        {"[]", CameraState()},
        {"null", CameraState()},
        {"\"panX\"", CameraState()},
        {"12", CameraState()},
        {R"({"zoom": 0})", CameraState(0, 0, 0.01, 0)},
        {R"({"panX": 3, "rotation": -30.5})", CameraState(3, 0, 1, -30.5)},
        {R"({"panX": "0.5", "panY": " 7 ", "zoom": true})", CameraState(0.5, 7, 1, 0)},
        {R"({"zoom": false})", CameraState(0, 0, 0.01, 0)},
        {R"({"panX": 1e9, "zoom": 1000, "other": "ignored"})", CameraState(100000, 0, 100, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(CameraState::from_json(Json::parse(c.text)), c.expected) << c.text;
}

TEST(FromJson, LayerTransformDefaultsCoercionAndClamping) {
    struct Case {
        const char* text;
        LayerTransformState expected;
    };
    const Case cases[] = {
        {"{}", LayerTransformState()},
        {"[1, 2]", LayerTransformState()},
        {R"({"opacity": 0.25})", LayerTransformState(0, 0, 1, 1, 0, 0.25)},
        {R"({"opacity": 7, "scaleX": 0, "scaleY": "250"})", LayerTransformState(0, 0, 0.01, 100, 0, 1)},
        {R"({"translateX": -5, "translateY": "-6.5", "rotation": 720})", LayerTransformState(-5, -6.5, 1, 1, 720, 1)},
    };
    for (const Case& c : cases) EXPECT_EQ(LayerTransformState::from_json(Json::parse(c.text)), c.expected) << c.text;
}

TEST(FromJson, UnreadableNumbersRaise) {
    // A key that is present with null raises, unlike a missing key, which takes its default. A
    // decimal comma is not accepted either.
    const char* bad[] = {R"({"zoom": "big"})", R"({"panX": null})", R"({"rotation": [1]})", R"({"panY": {}})",
                         R"({"zoom": "0,5"})"};
    for (const char* text : bad) {
        EXPECT_THROW(CameraState::from_json(Json::parse(text)), InvalidValueError) << text;
    }
    EXPECT_THROW(LayerTransformState::from_json(Json::parse(R"({"opacity": "half"})")), InvalidValueError);
}

TEST(FromJson, RoundTripsNormalizedValues) {
    const CameraState cameras[] = {CameraState(), CameraState(0.1, -0.7, 2.5, 359.9), CameraState(3e5, 0, 0, 1)};
    for (const CameraState& c : cameras) EXPECT_EQ(CameraState::from_json(c.to_json()), c.normalized());
    const LayerTransformState layers[] = {LayerTransformState(), LayerTransformState(1.25, 2, 0.3, 4, -45, 0.125),
                                          LayerTransformState(0, 0, -1, 1e3, 0, -1)};
    // Layers also pass through text, so this covers the printing and parsing of doubles as well as
    // the conversion.
    for (const LayerTransformState& l : layers)
        EXPECT_EQ(LayerTransformState::from_json(json_parse(json_dump(l.to_json()))), l.normalized());
}

TEST(Interpolate, CameraFieldsLinearRotationShortWay) {
    const CameraState a(0, 10, 1, 170);
    const CameraState b(100, -10, 3, -170);
    // From 170 to -170 the difference of -340 is taken as +20, so halfway is 180. The end is
    // therefore 190, not -170.
    EXPECT_EQ(CameraState::interpolate(a, b, 0.5), CameraState(50, 0, 2, 180));
    EXPECT_EQ(CameraState::interpolate(a, b, 0.0), a);
    // Values of t outside 0..1 are held at the nearest end instead of extrapolating.
    EXPECT_EQ(CameraState::interpolate(a, b, -1.0), a);
    EXPECT_EQ(CameraState::interpolate(a, b, 2.0), CameraState(100, -10, 3, 190));
    // The result is normalized even between stored values out of range.
    EXPECT_EQ(CameraState::interpolate(CameraState(0, 0, 0, 0), CameraState(0, 0, 0, 0), 0.5),
              CameraState(0, 0, 0.01, 0));
}

TEST(Interpolate, LayerFieldsIncludingOpacity) {
    const LayerTransformState a(0, 0, 1, 2, 350, 1);
    const LayerTransformState b(10, -20, 3, 1, 10, 0);
    EXPECT_EQ(LayerTransformState::interpolate(a, b, 0.25), LayerTransformState(2.5, -5, 1.5, 1.75, 355, 0.75));
    // The result is not wrapped: 350 + 20 * 0.5 stays 360 and does not become 0.
    EXPECT_EQ(LayerTransformState::interpolate(a, b, 0.5).rotation(), 360.0);
    EXPECT_EQ(LayerTransformState::interpolate(a, LayerTransformState(0, 0, 1, 1, 0, 5), 1.0).opacity(), 1.0);
}

TEST(Interpolate, UsesFirstPlusDifferenceTimesT) {
    // Values spanning zero, where std::lerp rounds differently.
    const double first = -38.11034831140924;
    const double second = 57.71365375199602;
    const double t = 0.93553907270468017;
    // The expected value repeats the formula in the same order, since the comparison is exact to
    // the last bit.
    const double expected = first + (second - first) * t;
    EXPECT_EQ(CameraState::interpolate(CameraState(first), CameraState(second), t).pan_x(), expected);
    EXPECT_EQ(LayerTransformState::interpolate(LayerTransformState(0, first), LayerTransformState(0, second), t)
                  .translate_y(),
              expected);
}

}  // namespace
}  // namespace ov
