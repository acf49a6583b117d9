/*
 * Pins the constant tables and their lookups: sizes, chosen entries, unique labels and exact name
 * matching. Position matters as well as content, since entries are checked by index and at both
 * ends, so inserting or reordering rows means updating these expectations.
 */
#include "core/constants.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

TEST(Constants, TablesHaveTheirCountsAndEnds) {
    // The sizes are asserted, not just expected, because indexing past the end below would be
    // undefined behaviour.
    ASSERT_EQ(PROJECT_PRESETS.size(), 12u);
    EXPECT_STREQ(PROJECT_PRESETS.front().label, "Half HD 960 x 540");
    EXPECT_EQ(PROJECT_PRESETS.front().width, 960);
    EXPECT_EQ(PROJECT_PRESETS.front().height, 540);
    EXPECT_STREQ(PROJECT_PRESETS[7].label, "Instagram Story / Reels 1080 x 1920");
    EXPECT_STREQ(PROJECT_PRESETS.back().label, "Custom");
    EXPECT_EQ(PROJECT_PRESETS.back().width, 1920);
    EXPECT_EQ(PROJECT_PRESETS.back().height, 1080);

    ASSERT_EQ(BLEND_MODES.size(), 4u);
    EXPECT_STREQ(BLEND_MODES.front(), "Normal");
    EXPECT_STREQ(BLEND_MODES.back(), "Overlay");

    ASSERT_EQ(LAYER_FILTERS.size(), 8u);
    EXPECT_STREQ(LAYER_FILTERS.front(), "None");
    EXPECT_STREQ(LAYER_FILTERS[4], "Opacity FX");
    EXPECT_STREQ(LAYER_FILTERS.back(), "Line Sharpen");

    ASSERT_EQ(EXPORT_CODECS.size(), 11u);
    EXPECT_STREQ(EXPORT_CODECS.front().label, "H.264 - CPU");
    EXPECT_STREQ(EXPORT_CODECS.front().encoder, "libx264");
    EXPECT_STREQ(EXPORT_CODECS[6].encoder, "mpeg4");
    EXPECT_STREQ(EXPORT_CODECS.back().label, "H.265 - AMD AMF");
    EXPECT_STREQ(EXPORT_CODECS.back().encoder, "hevc_amf");

    // Two names for one limit; changing one without the other fails here.
    EXPECT_EQ(MAX_FRAMES, MAX_FRAME);
}

TEST(Constants, LabelsAreUnique) {
    // Starting j at i + 1 compares each pair once and no label with itself: 66 pairs for 12
    // presets.
    for (std::size_t i = 0; i < PROJECT_PRESETS.size(); ++i)
        for (std::size_t j = i + 1; j < PROJECT_PRESETS.size(); ++j)
            EXPECT_STRNE(PROJECT_PRESETS[i].label, PROJECT_PRESETS[j].label);
    for (std::size_t i = 0; i < EXPORT_CODECS.size(); ++i)
        for (std::size_t j = i + 1; j < EXPORT_CODECS.size(); ++j)
            EXPECT_STRNE(EXPORT_CODECS[i].label, EXPORT_CODECS[j].label);
}

TEST(Constants, NamesMatchExactly) {
    struct Case {
        const char* text;
        bool blend, filter;
    };
    // Near misses show that case, a trailing space and a missing inner space each prevent a match.
    const Case cases[] = {
        {"Normal", true, false},       {"Overlay", true, false},      {"normal", false, false},
        {"Normal ", false, false},     {"MULTIPLY", false, false},    {"", false, false},
        {"None", false, true},         {"Opacity FX", false, true},   {"opacity fx", false, false},
        {"Line Sharpen", false, true}, {"LineSharpen", false, false},
    };
    for (const Case& c : cases) {
        // Both lookups see each text, so a filter name accepted as a blend mode fails too.
        EXPECT_EQ(is_blend_mode(c.text), c.blend) << c.text;
        EXPECT_EQ(is_layer_filter(c.text), c.filter) << c.text;
    }
    EXPECT_EQ(export_codec_encoder("H.265 - Intel Quick Sync"), "hevc_qsv");
    // QString equality treats null and empty alike, so this asks only for an empty result.
    EXPECT_EQ(export_codec_encoder("h.264 - cpu"), QString());
    EXPECT_EQ(export_codec_encoder(""), QString());
}

}  // namespace
}  // namespace ov
