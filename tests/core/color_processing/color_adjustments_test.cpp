/*
 * Checks how a set of colour adjustments is judged, clamped, keyed for a cache, stored as JSON and
 * merged. One rule runs through the cases: numbers are first brought into their ranges, with the
 * white point at least one above the black point, and identity, cache key and stored JSON all go
 * by that normalized form. Reading JSON ends in the same form, so a reloaded value equals
 * normalized() and not necessarily the value that was written. Each test builds its own values, so
 * their order does not matter.
 */
#include "core/color_processing/color_adjustments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ov {
namespace {

TEST(ColorAdjustmentsIdentity, DefaultsDisabledAndTinyChanges) {
    EXPECT_TRUE(ColorAdjustments{}.is_identity());
    // Switching the set off outweighs every other field, even a strong gamma together with invert.
    EXPECT_TRUE((ColorAdjustments{.enabled = false, .gamma = 3.0, .invert = true}).is_identity());
    // Together with the last entry of the list below this brackets the tolerance: 5e-7 away from
    // the default still counts as no change, 2e-6 does not.
    EXPECT_TRUE((ColorAdjustments{.gamma = 1.0 + 5e-7, .hue_shift = -5e-7}).is_identity());
    // Values outside the ranges are judged after clamping.
    EXPECT_TRUE((ColorAdjustments{.black_point = -20.0, .white_point = 900.0}).is_identity());

    // Each entry moves a single field off its default, so a field left out of the identity check
    // fails here by itself.
    const ColorAdjustments changed[] = {
        {.black_point = 1.0}, {.white_point = 254.0}, {.gamma = 1.01},      {.exposure = 0.1},
        {.brightness = -0.1}, {.contrast = 0.1},      {.hue_shift = 1.0},   {.saturation = 0.1},
        {.vibrance = 0.1},    {.temperature = -0.1},  {.tint = 0.1},        {.grayscale = true},
        {.invert = true},     {.gamma = 1.0 + 2e-6},
    };
    // The entries have no names, so the cache key is printed to tell which one failed.
    for (const ColorAdjustments& a : changed) EXPECT_FALSE(a.is_identity()) << a.cache_key().toStdString();
}

TEST(ColorAdjustmentsNormalized, ClampsEveryNumberToItsRange) {
    // Both points are -5: black goes to 0 first, then white can go no lower than black plus one,
    // which gives 1.
    const ColorAdjustments low = ColorAdjustments{.black_point = -5.0, .white_point = -5.0, .gamma = 0.0,
                                                  .exposure = -9.0, .brightness = -2.0, .contrast = -2.0,
                                                  .hue_shift = -400.0, .saturation = -2.0, .vibrance = -2.0,
                                                  .temperature = -2.0, .tint = -2.0}
                                     .normalized();
    EXPECT_EQ(low, (ColorAdjustments{.black_point = 0.0, .white_point = 1.0, .gamma = 0.1, .exposure = -4.0,
                                     .brightness = -1.0, .contrast = -1.0, .hue_shift = -180.0,
                                     .saturation = -1.0, .vibrance = -1.0, .temperature = -1.0, .tint = -1.0}));

    // Black stops at 254 and not 255, which leaves room for a white point of 255 above it.
    const ColorAdjustments high = ColorAdjustments{.black_point = 300.0, .white_point = 300.0, .gamma = 9.0,
                                                   .exposure = 9.0, .brightness = 2.0, .contrast = 2.0,
                                                   .hue_shift = 400.0, .saturation = 2.0, .vibrance = 2.0,
                                                   .temperature = 2.0, .tint = 2.0, .grayscale = true}
                                      .normalized();
    EXPECT_EQ(high, (ColorAdjustments{.black_point = 254.0, .white_point = 255.0, .gamma = 4.0, .exposure = 4.0,
                                      .brightness = 1.0, .contrast = 1.0, .hue_shift = 180.0, .saturation = 1.0,
                                      .vibrance = 1.0, .temperature = 1.0, .tint = 1.0, .grayscale = true}));

    // The white point stays above the already clamped black point.
    const ColorAdjustments crossed = ColorAdjustments{.black_point = 250.0, .white_point = 100.0}.normalized();
    // White may range from 251 to 255 once black is 250, so 100 is raised to 251 and black is not
    // lowered to meet it.
    EXPECT_EQ(crossed.black_point, 250.0);
    EXPECT_EQ(crossed.white_point, 251.0);

    // An unreadable number lands on the top of its range rather than spreading NaN.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN is unequal even to itself, so a NaN that got through would also make equal settings
    // compare as different.
    const ColorAdjustments broken = ColorAdjustments{.gamma = nan, .contrast = nan}.normalized();
    EXPECT_EQ(broken.gamma, 4.0);
    EXPECT_EQ(broken.contrast, 1.0);

    // Values inside their ranges must come back exactly: normalizing clamps but does not round,
    // unlike the cache key.
    const ColorAdjustments in_range{.black_point = 12.5, .white_point = 200.0, .gamma = 1.7, .hue_shift = -33.0};
    EXPECT_EQ(in_range.normalized(), in_range);
}

TEST(ColorAdjustmentsCacheKey, EqualExactlyWhenRoundedValuesAgree) {
    struct Case {
        const char* name;
        ColorAdjustments a, b;
        // True where both keys must agree. A false row guards the other direction, where two
        // different looks would share one cached result.
        bool same;
    };
    // Hue and black point are compared at 4 decimals, gamma and tint at 5: hues 10.00001 and
    // 10.00004 both become 10.0000, while 10.0001 and 10.0002 stay apart. A tiny negative exposure
    // must not leave a minus sign on its zero. The disabled row differs from the defaults although
    // both are identities, so equal effect does not imply equal keys.
    const Case cases[] = {
        {"defaults", {}, {}, true},
        {"hue below 4 decimals", {.hue_shift = 10.00001}, {.hue_shift = 10.00004}, true},
        {"hue at 4 decimals", {.hue_shift = 10.0001}, {.hue_shift = 10.0002}, false},
        {"black point below 4 decimals", {.black_point = 3.00001}, {.black_point = 3.0}, true},
        {"gamma below 5 decimals", {.gamma = 1.500001}, {.gamma = 1.500004}, true},
        {"gamma at 5 decimals", {.gamma = 1.50001}, {.gamma = 1.50002}, false},
        {"tint at 5 decimals", {.tint = 0.00001}, {.tint = 0.0}, false},
        {"negative zero", {.exposure = -0.000001}, {.exposure = 0.0}, true},
        {"clamped alike", {.gamma = 10.0}, {.gamma = 4.0}, true},
        {"grayscale flag", {.grayscale = true}, {}, false},
        {"invert flag", {.invert = true}, {}, false},
        {"enabled flag", {.enabled = false}, {}, false},
        {"fields not interchangeable", {.saturation = 0.5}, {.vibrance = 0.5}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.cache_key() == c.b.cache_key(), c.same)
            << c.name << ": " << c.a.cache_key().toStdString() << " vs " << c.b.cache_key().toStdString();
    }
}

TEST(ColorAdjustmentsJson, WritesNormalizedValuesInFieldOrder) {
    // White 10 lies below black 250 and hue 500 is past its limit, so the stored text must show
    // 251 and 180.
    const ColorAdjustments a{.black_point = 250.0, .white_point = 10.0, .gamma = 2.5, .hue_shift = 500.0,
                             .temperature = -0.25, .invert = true};
    const Json stored = a.to_json();
    // The whole text is compared, which pins key spelling, field order and the decimal point in
    // numbers such as 250.0.
    EXPECT_EQ(json_dump(stored).toStdString(),
              R"({"enabled":true,"blackPoint":250.0,"whitePoint":251.0,"gamma":2.5,"exposure":0.0,)"
              R"("brightness":0.0,"contrast":0.0,"hueShift":180.0,"saturation":0.0,"vibrance":0.0,)"
              R"("temperature":-0.25,"tint":0.0,"grayscale":false,"invert":true})");
    EXPECT_EQ(ColorAdjustments::from_json(stored), a.normalized());
    // The second trip goes through text as well, which would show a value that changes type or
    // precision when dumped and parsed.
    EXPECT_EQ(ColorAdjustments::from_json(json_parse(json_dump(stored))), a.normalized());

    // Every field here differs from its default and lies within its range. A field forgotten in
    // writing or reading would fall back to its default and break the equality.
    const ColorAdjustments every{.enabled = false, .black_point = 3.0, .white_point = 200.0, .gamma = 0.7,
                                 .exposure = -1.5, .brightness = 0.2, .contrast = -0.3, .hue_shift = 45.0,
                                 .saturation = 0.4, .vibrance = -0.6, .temperature = 0.8, .tint = -0.9,
                                 .grayscale = true, .invert = true};
    EXPECT_EQ(ColorAdjustments::from_json(json_parse(json_dump(every.to_json()))), every);
}

TEST(ColorAdjustmentsJson, ReadsLooseStoredValues) {
    struct Case {
        const char* name;
        const char* stored;
        ColorAdjustments expected;
    };
    // Anything but a map gives the defaults. Numbers may come as text with spaces around them or
    // as booleans, where true is 1. Flags go by truth, so the text "no" and the list [0] count as
    // true because they are not empty. One number that cannot be read discards the whole record:
    // in the last four rows the valid tint of 0.5 is lost too.
    const Case cases[] = {
        {"empty map", "{}", {}},
        {"list", "[1, 2]", {}},
        {"number", "3", {}},
        {"text", R"("gamma")", {}},
        {"null", "null", {}},
        {"gamma too large", R"({"gamma": 10})", {.gamma = 4.0}},
        {"numeric text", R"({"gamma": " 2.5 ", "hueShift": "-30"})", {.gamma = 2.5, .hue_shift = -30.0}},
        {"flag as number", R"({"exposure": true, "brightness": false})", {.exposure = 1.0}},
        {"crossed points", R"({"blackPoint": 250, "whitePoint": 100})", {.black_point = 250.0, .white_point = 251.0}},
        {"flags by truth", R"({"enabled": "", "grayscale": "no", "invert": [0]})",
         {.enabled = false, .grayscale = true, .invert = true}},
        {"flags false", R"({"enabled": 1, "grayscale": 0, "invert": null})", {}},
        {"unknown keys ignored", R"({"tint": 0.5, "sharpen": 3})", {.tint = 0.5}},
        {"bad number text", R"({"tint": 0.5, "gamma": "bright"})", {}},
        {"null number", R"({"tint": 0.5, "contrast": null})", {}},
        {"list number", R"({"tint": 0.5, "exposure": [1]})", {}},
        {"map number", R"({"tint": 0.5, "saturation": {}})", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColorAdjustments::from_json(json_parse(c.stored)), c.expected) << c.name;
    }
}

TEST(ColorAdjustmentValues, MergesOnlySetFields) {
    // Gamma is never set in the values below, so its 2.0 shows that unset fields keep what the
    // base holds.
    const ColorAdjustments base{.gamma = 2.0, .contrast = 0.3, .invert = true};
    ColorAdjustmentValues values;
    EXPECT_TRUE(values.empty());
    // With nothing set, merging hands the base back unchanged.
    EXPECT_EQ(values.merged_over(base), base);

    values.black_point = 12.0;
    values.contrast = -0.1;
    // False is a set value and not a missing one, so it must turn off the invert of the base.
    values.invert = false;
    EXPECT_FALSE(values.empty());
    // A set field replaces the base and is not added to it: contrast becomes -0.1, not 0.3 - 0.1 =
    // 0.2.
    EXPECT_EQ(values.merged_over(base),
              (ColorAdjustments{.black_point = 12.0, .gamma = 2.0, .contrast = -0.1, .invert = false}));
}

}  // namespace
}  // namespace ov
