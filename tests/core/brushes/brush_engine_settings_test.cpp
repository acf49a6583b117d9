/*
 * Exercises the settings side of the brush engine: presets, value limits, colour, the texture and
 * stamp caches, and custom images. Most tests share a fixture whose engine finds no asset files,
 * so results come from built-in presets alone. Settings changes act on the active preset, and
 * switching presets saves them and either restores remembered values or applies a preset's spec
 * for the first time. Many tests first put one entry in each cache and then check which of them an
 * operation empties, because a stale entry would draw with old settings. The mask tests call the
 * static conversion directly, without an engine.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <limits>

#include "core/brushes/brush_engine.h"
#include "core/layers/helpers.h"
#include "support/image_assert.h"

namespace ov {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// An engine whose asset folder is an empty temporary folder.
struct BrushEngineSettings : ::testing::Test {
    // Must stay declared before the engine: members are initialised in declaration order, and the
    // engine's initialiser reads this folder's path. Destruction runs in reverse, so the folder
    // also outlives the engine.
    test::TempDir assets;
    BrushEngine engine{assets.path()};

    // Leaves exactly one entry in each cache. It may be called again while an entry is still
    // present, because the same arguments reuse the same entry and the count stays 1. A failed
    // assertion here returns from this helper but does not stop the calling test.
    void fill_caches() {
        engine._texture_brush(10, 1, QStringLiteral("graphite"));
        engine._colored_stamp(QStringLiteral("star"), 16, 1.0);
        ASSERT_EQ(engine.texture_cache().size(), 1u);
        ASSERT_EQ(engine.stamp_cache().size(), 1u);
    }
};

TEST_F(BrushEngineSettings, NewEngineState) {
    EXPECT_EQ(engine.preset(), "Pencil Rough");
    EXPECT_STREQ(engine.spec().kind, "textured_line");
    EXPECT_EQ(engine.color(), QColor(0, 0, 0));
    EXPECT_EQ(engine.color().alpha(), 255);

    const PresetSettings& s = engine.settings();
    EXPECT_EQ(s.size, 4.0);
    EXPECT_EQ(s.pressure_curve, 1.0);
    EXPECT_EQ(s.pressure_smoothing, 0.18);
    EXPECT_TRUE(s.tilt_enabled);
    EXPECT_TRUE(s.size_pressure_enabled);
    EXPECT_TRUE(s.opacity_pressure_enabled);
    EXPECT_EQ(s.minimum_size_ratio, 0.24);
    EXPECT_EQ(s.minimum_opacity_ratio, 0.05);
    EXPECT_EQ(s.brush_opacity, 0.78);
    EXPECT_EQ(s.pressure_sensitivity, 1.15);
    EXPECT_FALSE(s.start_taper_enabled);
    EXPECT_FALSE(s.end_taper_enabled);
    EXPECT_EQ(s.taper_length_scale, 0.55);
    EXPECT_EQ(s.flow, 1.0);
    EXPECT_EQ(s.spacing_multiplier, 1.0);
    EXPECT_EQ(s.streamline, 0.35);
    EXPECT_EQ(s.scatter, 0.0);
    EXPECT_EQ(s.rotation_jitter, 0.0);
    EXPECT_TRUE(s.follow_stroke_rotation);
    EXPECT_EQ(s.size_jitter, 0.0);
    EXPECT_EQ(s.opacity_jitter, 0.0);
    EXPECT_EQ(s.tilt_influence, 0.28);
    EXPECT_EQ(s.texture_override, "graphite");
    EXPECT_EQ(s.texture_scale, 1.0);
    EXPECT_EQ(s.texture_strength, 1.0);
    EXPECT_EQ(s.texture_contrast, 1.0);
    EXPECT_EQ(s.texture_rotation, 0.0);
    EXPECT_FALSE(s.stamp_recolor_enabled);

    EXPECT_TRUE(engine.custom_texture().isNull());
    EXPECT_TRUE(engine.custom_texture_path().isEmpty());
    EXPECT_TRUE(engine.custom_stamp().isNull());
    EXPECT_TRUE(engine.custom_stamp_path().isEmpty());
    EXPECT_TRUE(engine.texture_cache().empty());
    EXPECT_TRUE(engine.stamp_cache().empty());
    // The starting preset already has a snapshot, so returning to it later counts as a restore and
    // not as a first use.
    ASSERT_EQ(engine.preset_settings_cache().size(), 1);
    EXPECT_EQ(engine.preset_settings_cache().value("Pencil Rough"), engine.snapshot_preset_settings());
}

TEST_F(BrushEngineSettings, MissingAssetsLeaveOnlyANullDryTexture) {
    // The "dry" key exists even without its file, so a lookup must test the image for null and not
    // just the key for presence.
    EXPECT_EQ(engine.texture_sources().keys(), QStringList{"dry"});
    EXPECT_TRUE(engine.texture_sources().value("dry").isNull());
    EXPECT_TRUE(engine.texture_source().isNull());
    EXPECT_TRUE(engine.stamp_sources().isEmpty());
}

TEST(BrushEngineAssets, ReadsTheSevenFilesAndSkipsUnreadableOnes) {
    test::TempDir folder;
    const char* files[] = {"dry_brush_alpha_64.png",     "paint_grain_alpha_128.png", "bristle_alpha_128.png",
                           "sponge_alpha_128.png",       "water_wash_alpha_128.png",  "paint_dab_stamp_color_128.png",
                           "foliage_stamp_color_128.png"};
    QImage image(8, 4, QImage::Format_ARGB32);
    image.fill(QColor(200, 10, 10, 128));
    for (const char* file : files) ASSERT_TRUE(image.save(folder.file(file)));
    {
        // This engine lives in its own block and is gone before the files are overwritten. A new
        // one is built afterwards to read the damaged folder.
        BrushEngine engine(folder.path());
        EXPECT_EQ(engine.texture_sources().size(), 5);
        for (const char* name : {"dry", "paint_grain", "bristle_asset", "sponge_asset", "water_wash"}) {
            const QImage& t = engine.texture_sources().value(name);
            EXPECT_EQ(t.size(), QSize(8, 4)) << name;
            EXPECT_EQ(t.format(), QImage::Format_ARGB32_Premultiplied) << name;
        }
        EXPECT_EQ(engine.texture_source().size(), QSize(8, 4));
        EXPECT_EQ(engine.stamp_sources().size(), 2);
        EXPECT_EQ(engine.stamp_sources().value("paint_dab").format(), QImage::Format_ARGB32_Premultiplied);
        const QColor c = engine.stamp_sources().value("foliage").pixelColor(0, 0);
        EXPECT_EQ(c.alpha(), 128);
        // Premultiplied storage loses some colour precision: 200 at alpha 128 is held as about
        // 100, which reads back as about 199.
        EXPECT_NEAR(c.red(), 200, 1);
    }
    // Unreadable files: "dry" stays as a null entry, the others vanish.
    for (const char* file : {"dry_brush_alpha_64.png", "paint_grain_alpha_128.png", "foliage_stamp_color_128.png"}) {
        // The file object closes at the end of each pass, so the text is on disk before the next
        // engine loads the folder.
        QFile f(folder.file(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("not an image");
    }
    BrushEngine engine(folder.path());
    EXPECT_TRUE(engine.texture_sources().contains("dry"));
    EXPECT_TRUE(engine.texture_sources().value("dry").isNull());
    EXPECT_FALSE(engine.texture_sources().contains("paint_grain"));
    // Five textures less the vanished "paint_grain" leaves four, because the null "dry" entry
    // still counts.
    EXPECT_EQ(engine.texture_sources().size(), 4);
    EXPECT_EQ(engine.stamp_sources().keys(), QStringList{"paint_dab"});
}

TEST_F(BrushEngineSettings, FirstUseOfAPresetAppliesItsSpec) {
    // Both values are changed away from the defaults so that the switch has something to override:
    // size goes from 13 to the preset's 24, and spacing from 3.0 back to 1.0.
    engine.set_size(13);
    engine.set_dynamics({.spacing = 3.0});
    engine.set_preset("Round Brush");
    EXPECT_EQ(engine.preset(), "Round Brush");
    EXPECT_EQ(engine.size(), 24.0);
    EXPECT_EQ(engine.brush_opacity(), 1.0);
    EXPECT_EQ(engine.streamline(), 0.35);
    EXPECT_EQ(engine.minimum_size_ratio(), 0.08);
    EXPECT_EQ(engine.texture_override(), "");
    EXPECT_EQ(engine.spacing_multiplier(), 1.0);
    EXPECT_EQ(engine.flow(), 1.0);
    EXPECT_EQ(engine.taper_length_scale(), 0.55);

    // A preset without a size takes over the current one, so 17 carries across from Round Brush.
    engine.set_size(17);
    engine.set_preset("Ink Brush");  // no size of its own
    EXPECT_EQ(engine.size(), 17.0);
    EXPECT_EQ(engine.minimum_size_ratio(), 0.07);

    engine.set_preset("Clean Pencil");
    // Compared with a small tolerance, so a rounding difference in the last bits does not fail the
    // test.
    EXPECT_NEAR(engine.taper_length_scale(), 1.27, 1e-12);
    EXPECT_TRUE(engine.start_taper_enabled());
    EXPECT_TRUE(engine.end_taper_enabled());
    EXPECT_EQ(engine.texture_override(), "graphite");
    EXPECT_EQ(engine.texture_strength(), 0.34);
    EXPECT_EQ(engine.texture_scale(), 0.75);
    EXPECT_EQ(engine.flow(), 0.86);

    engine.set_preset("Fine Liner");
    // The two pressure switches are independent: this preset turns off size pressure and leaves
    // opacity pressure on.
    EXPECT_FALSE(engine.size_pressure_enabled());
    EXPECT_TRUE(engine.opacity_pressure_enabled());
    EXPECT_EQ(engine.size(), 2.5);

    engine.set_preset("Paint Splatter");
    EXPECT_EQ(engine.scatter(), 0.62);
    EXPECT_EQ(engine.size_jitter(), 0.52);
    EXPECT_EQ(engine.opacity_jitter(), 0.24);
    EXPECT_EQ(engine.rotation_jitter(), 90.0);
    EXPECT_EQ(engine.texture_override(), "speckle");

    // Only the dry and textured kinds take the preset's texture.
    engine.set_preset("Soft Background Brush");
    // The previous preset left "speckle" here, so an empty value proves the override is reset and
    // not inherited.
    EXPECT_EQ(engine.texture_override(), "");
    EXPECT_EQ(engine.brush_opacity(), 0.16);
}

TEST_F(BrushEngineSettings, PresetsRememberTheirSettings) {
    engine.set_preset("Round Brush");
    engine.set_size(40);
    engine.set_advanced_dynamics({.texture_override = QStringLiteral("chalk")});
    // Leaving Round Brush stores its edited values, 40 and "chalk". Ink Pen then starts from its
    // own spec, and the edits return only when Round Brush is chosen again.
    engine.set_preset("Ink Pen");
    EXPECT_EQ(engine.size(), 8.0);
    EXPECT_EQ(engine.texture_override(), "");
    engine.set_preset("Round Brush");
    EXPECT_EQ(engine.size(), 40.0);
    EXPECT_EQ(engine.texture_override(), "chalk");
    engine.set_preset("Pencil Rough");
    EXPECT_EQ(engine.size(), 4.0);
    EXPECT_EQ(engine.brush_opacity(), 0.78);
    EXPECT_EQ(engine.preset_settings_cache().size(), 3);
}

TEST_F(BrushEngineSettings, FirstUseInheritsTheSettingsNoSpecKeySets) {
    // These are changed while Pencil Rough is active. Round Brush has no values of its own for
    // them, so its first use starts from whatever is current.
    engine.set_pressure_curve(2.0);
    engine.set_advanced_dynamics({.tilt_influence = 1.0, .texture_contrast = 2.0});
    engine.set_stamp_recolor_enabled(true);
    engine.set_preset("Round Brush");
    EXPECT_EQ(engine.pressure_curve(), 2.0);
    EXPECT_EQ(engine.tilt_influence(), 1.0);
    EXPECT_EQ(engine.texture_contrast(), 2.0);
    EXPECT_TRUE(engine.stamp_recolor_enabled());

    // From here the two presets diverge. Pencil Rough was saved with 2.0 when it was left, so
    // changing the curve to 0.5 under Round Brush must not reach it.
    engine.set_pressure_curve(0.5);
    engine.set_preset("Pencil Rough");
    EXPECT_EQ(engine.pressure_curve(), 2.0);
    engine.set_preset("Round Brush");
    EXPECT_EQ(engine.pressure_curve(), 0.5);
}

TEST_F(BrushEngineSettings, ChoosingTheActivePresetOnlyRefreshesItsSnapshot) {
    fill_caches();
    engine.set_size(9);
    // Neither the restore path nor the spec path may run here: a restore would bring back the
    // stored size 4.0 and empty both caches.
    engine.set_preset("Pencil Rough");
    EXPECT_EQ(engine.size(), 9.0);
    EXPECT_EQ(engine.preset_settings_cache().value("Pencil Rough").values.size, 9.0);
    EXPECT_EQ(engine.texture_cache().size(), 1u);
    EXPECT_EQ(engine.stamp_cache().size(), 1u);
}

TEST_F(BrushEngineSettings, UnknownPresetChangesNothing) {
    fill_caches();
    engine.set_size(9);
    const PresetSettingsSnapshot before = engine.snapshot_preset_settings();
    // Names must match exactly, including case, so "round brush" is as unknown as an empty name.
    for (const char* name : {"No Such Brush", "round brush", ""}) engine.set_preset(name);
    EXPECT_EQ(engine.snapshot_preset_settings(), before);
    // The stored snapshot was not refreshed either.
    EXPECT_EQ(engine.preset_settings_cache().value("Pencil Rough").values.size, 4.0);
    EXPECT_EQ(engine.preset_settings_cache().size(), 1);
    EXPECT_EQ(engine.texture_cache().size(), 1u);
}

TEST_F(BrushEngineSettings, PresetSwitchesEmptyTheCachesByTheirRules) {
    // Applying a spec empties the texture cache and keeps the stamps.
    fill_caches();
    // Round Brush has not been used yet, so this takes the spec path.
    engine.set_preset("Round Brush");
    EXPECT_TRUE(engine.texture_cache().empty());
    EXPECT_EQ(engine.stamp_cache().size(), 1u);
    // Restoring remembered settings empties both.
    fill_caches();
    // Pencil Rough has been remembered since construction, so this takes the restore path.
    engine.set_preset("Pencil Rough");
    EXPECT_TRUE(engine.texture_cache().empty());
    EXPECT_TRUE(engine.stamp_cache().empty());
}

TEST_F(BrushEngineSettings, ColourIsSharedByAllPresets) {
    engine.set_color(QColor(10, 20, 30, 40));
    // One switch is a first use and the other a restore, so the colour is shown to survive both
    // paths.
    engine.set_preset("Round Brush");
    engine.set_preset("Pencil Rough");
    EXPECT_EQ(engine.color(), QColor(10, 20, 30, 40));
}

TEST_F(BrushEngineSettings, SnapshotStoredFormFollowsTheFieldList) {
    const Json stored = engine.snapshot_preset_settings().to_json();
    std::vector<std::string> keys;
    for (const auto& [key, value] : stored.items()) keys.push_back(key);
    std::vector<std::string> expected{"preset"};
    // The stored keys must be "preset" followed by the field list in the same order. A field added
    // to the list but not written out, or written elsewhere, fails here.
    for (const char* field : _PERSISTENT_PRESET_FIELDS) expected.emplace_back(field);
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(stored["preset"], "Pencil Rough");
    EXPECT_EQ(stored["texture_override"], "graphite");
    EXPECT_EQ(stored["tilt_enabled"], true);
    EXPECT_EQ(stored["minimum_size_ratio"], 0.24);
}

TEST_F(BrushEngineSettings, SetDynamicsClampsEachGivenValue) {
    const PresetSettings before = engine.settings();
    engine.set_dynamics({.scatter = 5});
    // Starting from a full copy and changing one field shows two things at once: 5 is clamped to
    // 2.0, and the options that were not given leave their fields as they were.
    PresetSettings expected = before;
    expected.scatter = 2.0;
    EXPECT_EQ(engine.settings(), expected);

    // The lower limits differ: flow stops at 0.01 and spacing at 0.25, while streamline, scatter
    // and rotation jitter may reach 0.
    engine.set_dynamics({.flow = 0, .spacing = 0, .streamline = -1, .scatter = -1, .rotation_jitter = -5});
    EXPECT_EQ(engine.flow(), 0.01);
    EXPECT_EQ(engine.spacing_multiplier(), 0.25);
    EXPECT_EQ(engine.streamline(), 0.0);
    EXPECT_EQ(engine.scatter(), 0.0);
    EXPECT_EQ(engine.rotation_jitter(), 0.0);
    engine.set_dynamics({.flow = 9,
                         .spacing = 9,
                         .streamline = 9,
                         .scatter = 9,
                         .rotation_jitter = 999,
                         .follow_stroke_rotation = false});
    EXPECT_EQ(engine.flow(), 1.0);
    EXPECT_EQ(engine.spacing_multiplier(), 4.0);
    EXPECT_EQ(engine.streamline(), 0.95);
    EXPECT_EQ(engine.scatter(), 2.0);
    EXPECT_EQ(engine.rotation_jitter(), 180.0);
    EXPECT_FALSE(engine.follow_stroke_rotation());
    // A NaN leaves its field alone.
    engine.set_dynamics({.flow = NaN, .scatter = NaN});
    EXPECT_EQ(engine.flow(), 1.0);
    EXPECT_EQ(engine.scatter(), 2.0);
}

TEST_F(BrushEngineSettings, SetDynamicsKeepsTheCaches) {
    fill_caches();
    // Cached brushes and stamps do not depend on these values, so changing all of them must not
    // cost a rebuild.
    engine.set_dynamics({.flow = 0.5, .spacing = 2, .streamline = 0.1, .scatter = 1, .rotation_jitter = 10});
    EXPECT_EQ(engine.texture_cache().size(), 1u);
    EXPECT_EQ(engine.stamp_cache().size(), 1u);
}

TEST_F(BrushEngineSettings, SetAdvancedDynamicsClampsEachGivenValue) {
    engine.set_advanced_dynamics({.size_jitter = -1,
                                  .opacity_jitter = -1,
                                  .tilt_influence = -1,
                                  .texture_scale = 0,
                                  .texture_strength = 0,
                                  .texture_contrast = 0});
    EXPECT_EQ(engine.size_jitter(), 0.0);
    EXPECT_EQ(engine.opacity_jitter(), 0.0);
    EXPECT_EQ(engine.tilt_influence(), 0.0);
    // Texture scale, strength and contrast have lower limits above zero, unlike the jitters and
    // the tilt influence.
    EXPECT_EQ(engine.texture_scale(), 0.25);
    EXPECT_EQ(engine.texture_strength(), 0.05);
    EXPECT_EQ(engine.texture_contrast(), 0.25);
    engine.set_advanced_dynamics({.size_jitter = 5,
                                  .opacity_jitter = 5,
                                  .tilt_influence = 5,
                                  .texture_override = QString(),
                                  .texture_scale = 50,
                                  .texture_strength = 50,
                                  .texture_contrast = 50});
    EXPECT_EQ(engine.size_jitter(), 0.95);
    EXPECT_EQ(engine.opacity_jitter(), 0.95);
    EXPECT_EQ(engine.tilt_influence(), 1.5);
    // A null string still counts as a given value and clears the override. Leaving the option out
    // would have kept "graphite".
    EXPECT_EQ(engine.texture_override(), "");
    EXPECT_EQ(engine.texture_scale(), 4.0);
    EXPECT_EQ(engine.texture_strength(), 2.0);
    EXPECT_EQ(engine.texture_contrast(), 3.0);

    // Rotation wraps into 0 up to but not including 360, so -720.25 plus three turns gives 359.75.
    // The -1e-20 row guards a rounding edge: adding 360 to it yields exactly 360, which must be
    // stored as 0.
    const std::pair<double, double> rotations[] = {{-30, 330},     {720, 0},    {360, 0},
                                                   {359.5, 359.5}, {-1e-20, 0}, {-720.25, 359.75}};
    for (const auto& [given, stored] : rotations) {
        engine.set_advanced_dynamics({.texture_rotation = given});
        EXPECT_EQ(engine.texture_rotation(), stored) << given;
    }
    // An infinite angle is ignored, so the value from the last row of the table remains.
    engine.set_advanced_dynamics({.texture_rotation = std::numeric_limits<double>::infinity()});
    EXPECT_EQ(engine.texture_rotation(), 359.75);
}

TEST_F(BrushEngineSettings, SetAdvancedDynamicsEmptiesTheTextureCacheOnlyOnATextureChange) {
    fill_caches();
    // This also sets up the table below, whose "same rotation" row relies on 330 being the current
    // value.
    engine.set_advanced_dynamics({.texture_rotation = -30});
    EXPECT_EQ(engine.texture_rotation(), 330.0);
    EXPECT_TRUE(engine.texture_cache().empty());

    struct Case {
        const char* what;
        AdvancedDynamicsOptions options;
        bool empties;
    };
    // The rows run in order on one engine, so each starts from what the earlier ones left. The
    // rows that change nothing come first and depend on the initial "graphite" override and scale
    // 1.0; moving them below the others would change their outcome.
    const Case cases[] = {
        {"same rotation", {.texture_rotation = 330}, false},
        {"jitter and tilt only", {.size_jitter = 0.3, .opacity_jitter = 0.2, .tilt_influence = 0.9}, false},
        {"same override", {.texture_override = QStringLiteral("graphite")}, false},
        {"scale within 1e-9", {.texture_scale = 1.0 + 5e-10}, false},
        {"nothing given", {}, false},
        {"override", {.texture_override = QStringLiteral("chalk")}, true},
        {"scale", {.texture_scale = 1.5}, true},
        {"strength", {.texture_strength = 0.5}, true},
        {"contrast", {.texture_contrast = 2}, true},
        {"rotation", {.texture_rotation = 10}, true},
    };
    for (const Case& c : cases) {
        // Refills the texture cache for each row, since an earlier row may have emptied it and an
        // empty cache would prove nothing.
        engine._texture_brush(10, 1, QStringLiteral("graphite"));
        ASSERT_FALSE(engine.texture_cache().empty());
        engine.set_advanced_dynamics(c.options);
        EXPECT_EQ(engine.texture_cache().empty(), c.empties) << c.what;
        // The stamp entry made at the start must last through the whole table, as texture options
        // do not affect stamps.
        EXPECT_EQ(engine.stamp_cache().size(), 1u) << c.what;
    }
}

TEST_F(BrushEngineSettings, StampRecolourSwitchAlwaysEmptiesTheStampCache) {
    fill_caches();
    // The switch is already off by default, so the cache is emptied even when the value stays the
    // same.
    engine.set_stamp_recolor_enabled(false);  // unchanged
    EXPECT_TRUE(engine.stamp_cache().empty());
    EXPECT_EQ(engine.texture_cache().size(), 1u);
    engine._colored_stamp(QStringLiteral("star"), 16, 1.0);
    engine.set_stamp_recolor_enabled(true);
    EXPECT_TRUE(engine.stamp_recolor_enabled());
    EXPECT_TRUE(engine.stamp_cache().empty());
}

TEST_F(BrushEngineSettings, SingleValueSettersClamp) {
    engine.set_size(0.01);
    EXPECT_EQ(engine.size(), 0.05);
    engine.set_size(1000);
    EXPECT_EQ(engine.size(), 256.0);
    // NaN is ignored and not clamped, so the 256 set just before remains.
    engine.set_size(NaN);
    EXPECT_EQ(engine.size(), 256.0);
    engine.set_brush_opacity(0);
    EXPECT_EQ(engine.brush_opacity(), 0.01);
    engine.set_brush_opacity(3);
    EXPECT_EQ(engine.brush_opacity(), 1.0);
    engine.set_pressure_curve(0);
    EXPECT_EQ(engine.pressure_curve(), 0.35);
    engine.set_pressure_curve(9);
    EXPECT_EQ(engine.pressure_curve(), 2.5);
    engine.set_pressure_smoothing(-1);
    EXPECT_EQ(engine.pressure_smoothing(), 0.0);
    engine.set_pressure_smoothing(1);
    EXPECT_EQ(engine.pressure_smoothing(), 0.92);
    engine.set_tilt_enabled(false);
    EXPECT_FALSE(engine.tilt_enabled());

    // Both minimum ratios are given as 2 but end differently: the size ratio stops at 0.95, while
    // the opacity ratio may reach 1.0.
    engine.set_pressure_dynamics(false, false, 2, 2);
    EXPECT_FALSE(engine.size_pressure_enabled());
    EXPECT_FALSE(engine.opacity_pressure_enabled());
    EXPECT_EQ(engine.minimum_size_ratio(), 0.95);
    EXPECT_EQ(engine.minimum_opacity_ratio(), 1.0);
    engine.set_pressure_dynamics(true, true, -1, -1);
    EXPECT_EQ(engine.minimum_size_ratio(), 0.0);
    EXPECT_EQ(engine.minimum_opacity_ratio(), 0.0);

    // The last two arguments are the taper length scale, limited to 0.25..2.0, and the pressure
    // sensitivity, limited to 0.5..2.0. Zero and nine hit both ends of each range.
    engine.set_stroke_taper(true, true, 0, 0);
    EXPECT_TRUE(engine.start_taper_enabled());
    EXPECT_TRUE(engine.end_taper_enabled());
    EXPECT_EQ(engine.taper_length_scale(), 0.25);
    EXPECT_EQ(engine.pressure_sensitivity(), 0.5);
    engine.set_stroke_taper(false, true, 9, 9);
    EXPECT_FALSE(engine.start_taper_enabled());
    EXPECT_EQ(engine.taper_length_scale(), 2.0);
    EXPECT_EQ(engine.pressure_sensitivity(), 2.0);
}

TEST_F(BrushEngineSettings, SetColourEmptiesTheCachesThatDependOnIt) {
    fill_caches();
    engine.set_color(QColor(255, 0, 0));
    EXPECT_EQ(engine.color(), QColor(255, 0, 0));
    EXPECT_TRUE(engine.texture_cache().empty());
    EXPECT_EQ(engine.stamp_cache().size(), 1u);  // stamps keep their own colours

    // Recolouring makes stamps depend on the brush colour. The switch itself empties the stamp
    // cache, so the caches have to be filled after it for the next check to mean anything.
    engine.set_stamp_recolor_enabled(true);
    fill_caches();
    engine.set_color(QColor(0, 0, 255));
    EXPECT_TRUE(engine.stamp_cache().empty());

    fill_caches();
    // The caches are full again at this point, so the count below shows that an invalid colour
    // leaves them alone as well.
    engine.set_color(QColor());  // invalid: ignored
    EXPECT_EQ(engine.color(), QColor(0, 0, 255));
    EXPECT_EQ(engine.texture_cache().size(), 1u);
}

// ---- Custom textures -------------------------------------------------------

// A 64 x 64 opaque grey image with a line of another grey on every 8th row.
QImage striped(int background, int line) {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor(background, background, background));
    QPainter p(&image);
    // Eight of the 64 rows are lines and 56 are background, so the background clearly dominates.
    // Rows divisible by 8 are lines, which the pixel checks below rely on.
    for (int y = 0; y < 64; y += 8) p.fillRect(0, y, 64, 1, QColor(line, line, line));
    return image;
}

TEST(BrushTextureMask, LightPaperWithDarkGrainMakesTheGrainOpaque) {
    const QImage mask = BrushEngine::_normalized_texture_mask(striped(230, 40));
    ASSERT_EQ(mask.size(), QSize(64, 64));
    EXPECT_EQ(mask.format(), QImage::Format_ARGB32_Premultiplied);
    // Row 8 is a dark line and row 9 is paper. The mask is white with the grain in its alpha, so
    // the line becomes opaque white and the paper fully transparent.
    EXPECT_EQ(mask.pixel(5, 8), qRgba(255, 255, 255, 255));
    EXPECT_EQ(mask.pixel(5, 9), 0u);
    EXPECT_EQ(mask.pixel(63, 3), 0u);
}

TEST(BrushTextureMask, DarkBackgroundKeepsLightMarksOpaque) {
    // The opposite case to the light paper: here the brighter rows are the grain. Together the two
    // tests show that the mask follows contrast with the background and not brightness alone.
    const QImage mask = BrushEngine::_normalized_texture_mask(striped(30, 200));
    EXPECT_EQ(qAlpha(mask.pixel(5, 16)), 255);
    EXPECT_EQ(qAlpha(mask.pixel(5, 17)), 0);
}

TEST(BrushTextureMask, TransparencyCarriesTheGrainWhenPresent) {
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // Transparent pixels and black ones both have zero colour channels in this format, so alpha is
    // the sole difference between the square and its surroundings.
    p.fillRect(16, 16, 32, 32, QColor(0, 0, 0));
    p.end();
    const QImage mask = BrushEngine::_normalized_texture_mask(image);
    EXPECT_EQ(qAlpha(mask.pixel(30, 30)), 255);
    EXPECT_EQ(qAlpha(mask.pixel(2, 2)), 0);
}

TEST(BrushTextureMask, FlatAndEmptyImages) {
    QImage flat(20, 10, QImage::Format_RGB32);
    flat.fill(QColor(90, 140, 200));
    const QImage mask = BrushEngine::_normalized_texture_mask(flat);
    ASSERT_EQ(mask.size(), QSize(20, 10));
    QImage transparent(20, 10, QImage::Format_ARGB32_Premultiplied);
    transparent.fill(Qt::transparent);
    // With no contrast there is no grain to find, so the mask keeps the image's size but is
    // transparent everywhere. A null image gives a null mask.
    EXPECT_IMAGES_EQ(transparent, mask);
    EXPECT_TRUE(BrushEngine::_normalized_texture_mask(QImage()).isNull());
}

TEST_F(BrushEngineSettings, LoadCustomTexture) {
    test::TempDir dir;
    QImage big(2000, 1000, QImage::Format_RGB32);
    big.fill(QColor(230, 230, 230));
    {
        // The painter has its own block so that it finishes before the image is saved.
        QPainter p(&big);
        for (int x = 0; x < 2000; x += 40) p.fillRect(x, 0, 8, 1000, QColor(20, 20, 20));
    }
    ASSERT_TRUE(big.save(dir.file("paper.png")));
    fill_caches();
    ASSERT_TRUE(engine.load_custom_texture(dir.file("paper.png")));
    // The longer side is reduced to 512 and the proportions are kept: 2000 x 1000 becomes 512 x
    // 256.
    EXPECT_EQ(engine.custom_texture().size(), QSize(512, 256));
    EXPECT_TRUE(image_has_visible_alpha(engine.custom_texture()));
    EXPECT_EQ(engine.custom_texture_path(), dir.file("paper.png"));
    // Loading also selects the texture, by setting the override to "custom".
    EXPECT_EQ(engine.texture_override(), "custom");
    EXPECT_TRUE(engine.texture_cache().empty());
    EXPECT_EQ(engine.stamp_cache().size(), 1u);

    // A flat image loads as a transparent mask.
    QImage flat(30, 30, QImage::Format_RGB32);
    flat.fill(Qt::gray);
    ASSERT_TRUE(flat.save(dir.file("flat.png")));
    ASSERT_TRUE(engine.load_custom_texture(dir.file("flat.png")));
    // Small images are not enlarged to 512. The flat image counts as a successful load even though
    // its mask shows nothing.
    EXPECT_EQ(engine.custom_texture().size(), QSize(30, 30));
    EXPECT_FALSE(image_has_visible_alpha(engine.custom_texture()));

    // Clearing drops the "custom" override.
    engine.clear_custom_texture();
    EXPECT_TRUE(engine.custom_texture().isNull());
    EXPECT_EQ(engine.custom_texture_path(), "");
    EXPECT_EQ(engine.texture_override(), "");
}

TEST_F(BrushEngineSettings, UnreadableCustomImagesChangeNothing) {
    test::TempDir dir;
    QFile f(dir.file("broken.png"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The text begins like a PNG but cannot be decoded. Closing the file afterwards makes sure the
    // bytes are written before the load is tried.
    f.write("\x89PNG not really");
    f.close();
    fill_caches();
    const PresetSettingsSnapshot before = engine.snapshot_preset_settings();
    // Covers three kinds of failure: a damaged file, a missing one and an empty path. Each must
    // return false before any setting or cache is touched.
    for (const QString& path : {dir.file("broken.png"), dir.file("missing.png"), QString()}) {
        EXPECT_FALSE(engine.load_custom_texture(path));
        EXPECT_FALSE(engine.load_custom_stamp(path));
    }
    EXPECT_EQ(engine.snapshot_preset_settings(), before);
    EXPECT_TRUE(engine.custom_texture().isNull());
    EXPECT_TRUE(engine.custom_stamp().isNull());
    EXPECT_EQ(engine.texture_cache().size(), 1u);
    EXPECT_EQ(engine.stamp_cache().size(), 1u);
}

TEST_F(BrushEngineSettings, ClearingCustomTextureKeepsAnotherOverride) {
    fill_caches();
    // No custom texture is loaded, yet the call still empties the texture cache. The override
    // stays because it is not "custom".
    engine.clear_custom_texture();
    EXPECT_EQ(engine.texture_override(), "graphite");
    EXPECT_TRUE(engine.texture_cache().empty());
}

TEST_F(BrushEngineSettings, LoadCustomStampKeepsColoursAndPreset) {
    test::TempDir dir;
    QImage image(1024, 600, QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30, 100));
    ASSERT_TRUE(image.save(dir.file("stamp.png")));
    fill_caches();
    ASSERT_TRUE(engine.load_custom_stamp(dir.file("stamp.png")));
    // Scaled by the longer side as textures are: 1024 x 600 is halved to 512 x 300.
    EXPECT_EQ(engine.custom_stamp().size(), QSize(512, 300));
    EXPECT_EQ(engine.custom_stamp().format(), QImage::Format_ARGB32_Premultiplied);
    const QColor c = engine.custom_stamp().pixelColor(100, 100);
    // The tolerance covers premultiplied rounding: green 200 at alpha 100 is held as about 78,
    // which reads back as about 199.
    EXPECT_NEAR(c.green(), 200, 2);
    EXPECT_EQ(c.alpha(), 100);
    EXPECT_EQ(engine.custom_stamp_path(), dir.file("stamp.png"));
    EXPECT_TRUE(engine.stamp_cache().empty());
    EXPECT_EQ(engine.texture_cache().size(), 1u);
    EXPECT_EQ(engine.preset(), "Pencil Rough");
}

}  // namespace
}  // namespace ov
