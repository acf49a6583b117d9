/*
 * Checks how a brush engine turns texture and stamp names into images, and the colour helpers
 * beside them. A texture name resolves to a custom image, an asset file or a procedural recipe;
 * the resulting grain is scaled to a tile, reshaped by strength and contrast, filled with the
 * paint colour and cached under a key. Stamps take a similar path, with an extra choice between
 * their own colours and the brush colour. The fixture's engine points at a temporary directory
 * without assets, so fallbacks are the normal case, and tests that need an asset write a file and
 * build a second engine. Expected pixels are worked out from geometry and rounding rules.
 */
#include "core/brushes/brush_textures.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTransform>
#include <cmath>
#include <cstring>

#include "core/brushes/brush_engine.h"
#include "core/layers/helpers.h"
#include "support/image_assert.h"

namespace ov {
namespace {

// Alpha of every pixel, row by row.
std::vector<int> alphas(const QImage& image) {
    // The conversion gives 32-bit pixels whatever the input format, so each scan line can be read
    // as QRgb. Premultiplying changes the colour channels but not the alpha. A null image yields
    // an empty list.
    std::vector<int> out;
    const QImage img = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) out.push_back(qAlpha(row[x]));
    }
    return out;
}

int max_abs_difference(const std::vector<int>& a, const std::vector<int>& b) {
    // Lists of different length give 1048576, far above the largest possible alpha difference of
    // 255, so the caller's limit fails and the loop never reads past the shorter list.
    if (a.size() != b.size()) return 1 << 20;
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

// Each test gets a fresh engine with empty caches, which the exact cache counts below rely on.
struct BrushTextures : ::testing::Test {
    test::TempDir assets;
    // Must be declared after assets: members are initialised in declaration order, and the engine
    // takes its path from the directory.
    BrushEngine engine{assets.path()};

    // Texture patterns built from the texture name alone, at a brush size of 4 (tile 16).
    void use_plain_textures() {
        // A fresh engine has the override "graphite", which would win over the name a test asks
        // for. Clearing it lets pattern() reach other recipes.
        engine.set_advanced_dynamics({.texture_override = QString()});
        engine.set_size(4);
    }
    QImage pattern(const QString& name, const QColor& color = QColor()) {
        // Returns the image inside the brush, so tests can read pixels without painting. The
        // default, invalid colour stands for the engine's current brush colour.
        return engine._texture_brush(4, 1, name, color).textureImage();
    }
};

TEST(TextureRandomGenerator, SeedAndFirstDraws) {
    EXPECT_EQ(TextureRandom::seed_for("dry", 16), 2243u);
    TextureRandom rng("dry", 16);
    // Draws are compared exactly because the seeded sequence decides the grain; a generator that
    // is merely similar would change the look of the textures.
    EXPECT_EQ(rng.next(), 0.5976969304483836);
    EXPECT_EQ(rng.next(), 0.33236652302200276);
    EXPECT_EQ(rng.next(), 0.9116379911599858);
    // The state keeps 31 bits, so a draw never exceeds 1.
    TextureRandom wide(QString(400, QChar(0x7FFF)), 4096);
    for (int i = 0; i < 1000; ++i) {
        // The long name of high code units and the large size push the seed up, to check the
        // bounds far from ordinary names. Both ends are allowed, so code using a draw must cope
        // with exactly 1.
        const double r = wide.next();
        ASSERT_GE(r, 0.0);
        ASSERT_LE(r, 1.0);
    }
}

TEST(ProceduralTextures, EveryRecipeBuildsAWhiteTileOverItsFill) {
    // The number is the alpha of the recipe's base fill. Halftone and speckle have none and may
    // leave pixels empty. The last three names, "dry", "custom" and "impasto", share the fill of
    // the default recipe.
    const std::pair<const char*, int> recipes[] = {
        {"halftone", 0},  {"grass", 32},     {"rock", 72},    {"crosshatch", 28},   {"bristle", 45},   {"sponge", 24},
        {"speckle", 0},   {"noise", 20},     {"canvas", 170}, {"watercolour", 108}, {"charcoal", 118}, {"chalk", 142},
        {"gouache", 205}, {"graphite", 150}, {"paper", 185},  {"grain", 138},       {"crayon", 165},   {"pastel", 125},
        {"felt", 205},    {"dry", 175},      {"custom", 175}, {"impasto", 175}};
    for (const auto& [name, floor] : recipes) {
        // 12 and 128 are the smallest and largest tiles the engine asks for, as the tile size test
        // below shows.
        for (int size : {12, 16, 64, 128}) {
            const QImage tile = BrushEngine::_procedural_texture(name, size);
            ASSERT_EQ(tile.size(), QSize(size, size)) << name;
            ASSERT_EQ(tile.format(), QImage::Format_ARGB32_Premultiplied);
            EXPECT_TRUE(image_has_visible_alpha(tile)) << name << " " << size;
            bool white = true;
            int lowest = 255;
            for (int y = 0; y < size; ++y) {
                const QRgb* row = reinterpret_cast<const QRgb*>(tile.constScanLine(y));
                for (int x = 0; x < size; ++x) {
                    const int a = qAlpha(row[x]);
                    // In premultiplied form white has each colour channel equal to its alpha. The
                    // tile is a pure mask; the paint colour comes in later.
                    white = white && qRed(row[x]) == a && qGreen(row[x]) == a && qBlue(row[x]) == a;
                    lowest = std::min(lowest, a);
                }
            }
            EXPECT_TRUE(white) << name << " " << size;
            // Marks are drawn over the fill and may only raise the alpha. One step is allowed for
            // rounding.
            EXPECT_GE(lowest, floor - 1) << name << " " << size;
            // A second build must match pixel for pixel, so the random grain depends on name and
            // size and not on earlier calls.
            EXPECT_IMAGES_EQ(tile, BrushEngine::_procedural_texture(name, size));
        }
    }
    // Same recipe, other name: other fill and other seed.
    EXPECT_NE(BrushEngine::_procedural_texture("paper", 64), BrushEngine::_procedural_texture("graphite", 64));
    // These two also share the fill of 175, so the difference can only come from the seed.
    EXPECT_NE(BrushEngine::_procedural_texture("dry", 64), BrushEngine::_procedural_texture("impasto", 64));
}

TEST(ProceduralTextures, GridRecipesFollowTheirStep) {
    // Halftone at 64: step 8, discs of radius at most 3.2 centred on (4 + 8i, 4 + 8j).
    const QImage halftone = BrushEngine::_procedural_texture("halftone", 64);
    // (4, 4) is the centre of the first disc, and (60, 52) the one at i = 7, j = 6. The two empty
    // points lie 4 * sqrt(2), about 5.7 px, from the nearest centres, well outside the radius of
    // 3.2.
    EXPECT_GE(qAlpha(halftone.pixel(4, 4)), 110);
    EXPECT_GE(qAlpha(halftone.pixel(60, 52)), 110);
    EXPECT_EQ(qAlpha(halftone.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(halftone.pixel(8, 8)), 0);
    // Noise at 64: 2 x 2 squares of one alpha each.
    const QImage noise = BrushEngine::_procedural_texture("noise", 64);
    bool blocks = true;
    for (int y = 0; y < 64; y += 2) {
        for (int x = 0; x < 64; x += 2) {
            const QRgb p = noise.pixel(x, y);
            // Compares each square's top left pixel with its other three. Neighbouring squares may
            // differ or match; only the inside of a square is checked.
            blocks =
                blocks && noise.pixel(x + 1, y) == p && noise.pixel(x, y + 1) == p && noise.pixel(x + 1, y + 1) == p;
        }
    }
    EXPECT_TRUE(blocks);
    // Canvas at 48: lines every 4 px over fill 170.
    const QImage canvas = BrushEngine::_procedural_texture("canvas", 48);
    // (2, 8) lies on a horizontal line but between two vertical ones, and (8, 2) the other way
    // round, so both directions are checked separately. (2, 2) misses both and shows the bare
    // fill.
    EXPECT_GT(qAlpha(canvas.pixel(2, 8)), 170);
    EXPECT_GT(qAlpha(canvas.pixel(8, 2)), 170);
    EXPECT_LE(qAlpha(canvas.pixel(2, 2)), 171);
}

TEST_F(BrushTextures, TileSizeFollowsTheNominalBrushSize) {
    // The cases fit four times the size, rounded to a multiple of 8 with ties to even and then
    // clamped to 12 to 128. Size 5 gives 20, which is 2.5 steps and becomes 16; size 7 gives 28,
    // or 3.5 steps, and becomes 32. Size 2 gives 8 and is raised to 12.
    const std::pair<double, int> cases[] = {{0.05, 12}, {1, 12},  {2, 12},   {3, 16},   {5, 16},   {6, 24},
                                            {7, 32},    {24, 96}, {30, 120}, {31, 128}, {256, 128}};
    for (const auto& [size, tile] : cases) {
        engine.set_size(size);
        // The width passed in stays at 1 while the tile changes, so the tile depends on the size
        // set on the engine and not on the width of the current dab.
        EXPECT_EQ(engine._texture_brush(1.0, 1.0, "graphite").textureImage().size(), QSize(tile, tile)) << size;
    }
    engine.set_size(4);
    engine.set_advanced_dynamics({.texture_scale = 2});
    // 4 * 4 * 2 = 32: the texture scale multiplies the tile, and the width of 200 has no effect.
    EXPECT_EQ(engine._texture_brush(200, 1, "graphite").textureImage().size(), QSize(32, 32));
}

TEST_F(BrushTextures, RotationIsQuantisedToFiveDegrees) {
    engine.set_advanced_dynamics({.texture_rotation = 12.5});
    // 12.5 is 2.5 steps of five degrees, and the tie goes to the even step 2, hence 10.
    EXPECT_EQ(engine._texture_brush(4, 1, "graphite").transform(), QTransform().rotate(10));
    engine.set_advanced_dynamics({.texture_rotation = 357.5});
    // 357.5 is 71.5 steps and rounds to 72, a full turn. It has to wrap to 0 so that it is the
    // same as no rotation.
    EXPECT_TRUE(engine._texture_brush(4, 1, "graphite").transform().isIdentity());
    engine.set_advanced_dynamics({.texture_rotation = 93});
    EXPECT_EQ(engine._texture_brush(4, 1, "graphite").transform(), QTransform().rotate(95));
}

TEST_F(BrushTextures, ContrastAndStrengthReshapeTheAlpha) {
    use_plain_textures();
    // The untouched recipe at the tile size that pattern() produces; the expected alphas below are
    // all computed from it.
    const std::vector<int> base = alphas(BrushEngine::_procedural_texture("graphite", 16));
    // Neutral settings keep the recipe's alpha exactly.
    EXPECT_EQ(alphas(pattern("graphite")), base);

    engine.set_advanced_dynamics({.texture_strength = 2});
    std::vector<int> doubled;
    // Strength multiplies the alpha and saturates: 100 becomes 200, while 150 would be 300 and
    // stops at 255.
    for (int a : base) doubled.push_back(std::min(255, 2 * a));
    EXPECT_LE(max_abs_difference(alphas(pattern("graphite")), doubled), 1);

    // 0.125 gives strength key 2 (2.5 to even), so at most 0.1 of full alpha.
    engine.set_advanced_dynamics({.texture_strength = 0.125});
    const std::vector<int> weak = alphas(pattern("graphite"));
    // The strength works in steps of 0.05, so key 2 means 0.1, and 0.1 * 255 = 25.5 can round up
    // to 26.
    EXPECT_LE(*std::max_element(weak.begin(), weak.end()), 26);

    // Strength goes back to 1 so that contrast is measured on its own.
    engine.set_advanced_dynamics({.texture_strength = 1, .texture_contrast = 2});
    std::vector<int> contrasted;
    for (int a : base) {
        // Contrast stretches the alpha around one half. With a factor of 2 the result is 2a -
        // 127.5, so 160 becomes 192.5 and 200 saturates at 255. Unclamped results end in one half,
        // which is why the comparison allows one step either way.
        const double v = std::clamp((a / 255.0 - 0.5) * 2 + 0.5, 0.0, 1.0);
        contrasted.push_back(static_cast<int>(std::nearbyint(v * 255)));
    }
    EXPECT_LE(max_abs_difference(alphas(pattern("graphite")), contrasted), 1);
}

TEST_F(BrushTextures, PatternHoldsThePaintColourAtTheTextureAlpha) {
    use_plain_textures();
    engine.set_color(QColor(0, 0, 255, 60));  // alpha is ignored
    const QImage blue = pattern("graphite");
    const QImage red = pattern("graphite", QColor(255, 0, 0));
    EXPECT_EQ(alphas(blue), alphas(BrushEngine::_procedural_texture("graphite", 16)));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Low alpha leaves too few levels to recover the colour by unpremultiplying. The
            // graphite fill is 150, so nothing but pixels rounded below it is skipped.
            if (qAlpha(blue.pixel(x, y)) < 150) continue;
            EXPECT_EQ(qUnpremultiply(blue.pixel(x, y)) & 0xFFFFFF, 0x0000FFu);
            EXPECT_EQ(qUnpremultiply(red.pixel(x, y)) & 0xFFFFFF, 0xFF0000u);
        }
    }
    // The key holds the colour without its alpha, so two colours that differ in alpha alone share
    // a cache entry.
    EXPECT_EQ(engine.texture_key("graphite").rgb, "0000ff");
    EXPECT_EQ(engine.texture_key("graphite", QColor(255, 0, 0)).rgb, "ff0000");
}

TEST_F(BrushTextures, MissingAssetTexturesUseTheDefaultRecipe) {
    use_plain_textures();
    for (const char* name : {"dry", "paint_grain", "bristle_asset", "sponge_asset", "water_wash"}) {
        // Each missing asset falls back to the same recipe but is seeded with its own name, so the
        // tiles still differ from one another.
        EXPECT_EQ(alphas(pattern(name)), alphas(BrushEngine::_procedural_texture(name, 16))) << name;
    }
    const std::vector<int> dry = alphas(pattern(QString()));  // empty name means "dry"
    EXPECT_GE(*std::min_element(dry.begin(), dry.end()), 174);
    EXPECT_EQ(engine.texture_key(QString()).name, "dry");
    const std::vector<int> graphite = alphas(pattern("graphite"));
    // Graphite keeps its own recipe with the lower fill of 150, which shows that the default
    // recipe is not used for known names.
    EXPECT_GE(*std::min_element(graphite.begin(), graphite.end()), 149);
}

TEST_F(BrushTextures, EffectiveTextureName) {
    // The preset's override wins over the name asked for.
    EXPECT_EQ(engine.texture_override(), "graphite");
    EXPECT_EQ(engine.texture_key("chalk").name, "graphite");
    // "custom" without a custom texture falls back to the name asked for.
    engine.set_advanced_dynamics({.texture_override = QStringLiteral("custom")});
    EXPECT_EQ(engine.texture_key("chalk").name, "chalk");
    EXPECT_EQ(engine.texture_key(QString()).name, "dry");
    // Segment rendering passes the override itself, which paints the default recipe seeded by "custom".
    engine.set_size(4);
    EXPECT_EQ(engine.texture_key("custom").name, "custom");
    EXPECT_EQ(alphas(pattern("custom")), alphas(BrushEngine::_procedural_texture("custom", 16)));
    // The name "custom" does not imply a loaded file: with none loaded the path in the key stays
    // empty.
    EXPECT_EQ(engine.texture_key("custom").custom_path, "");
}

TEST_F(BrushTextures, CustomTexturePaintsItsMask) {
    test::TempDir dir;
    // RGB32 has no usable alpha, so the mask has to come from darkness: black becomes full grain
    // and white becomes none.
    QImage stripes(64, 64, QImage::Format_RGB32);
    stripes.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is saved.
        QPainter p(&stripes);
        p.fillRect(0, 0, 16, 64, Qt::black);  // dark grain on light paper
    }
    ASSERT_TRUE(stripes.save(dir.file("half.png")));
    ASSERT_TRUE(engine.load_custom_texture(dir.file("half.png")));
    engine.set_size(4);
    const TextureKey key = engine.texture_key("graphite");
    // The request was for "graphite". Loading a custom texture is enough to make it win, without
    // setting the override by hand.
    EXPECT_EQ(key.name, "custom");
    EXPECT_EQ(key.custom_path, dir.file("half.png"));
    const QImage tile = pattern("graphite");
    ASSERT_EQ(tile.size(), QSize(16, 16));
    // The 64 px image shrinks to 16, so the dark columns 0 to 15 become 0 to 3. Column 1 lies
    // inside them and column 13 well outside, both away from the blurred edge.
    EXPECT_EQ(qAlpha(tile.pixel(1, 8)), 255);  // the dark quarter is the grain
    EXPECT_EQ(qAlpha(tile.pixel(13, 8)), 0);
}

TEST_F(BrushTextures, ReloadedCustomTextureReplacesTheOldGrain) {
    test::TempDir dir;
    // A void lambda, because ASSERT_TRUE returns from the function it stands in.
    auto save_with_dark_columns = [&](int from) {
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.fillRect(from, 0, 16, 64, Qt::black);
        // The image is still in use here, so the painter is ended by hand before saving.
        p.end();
        ASSERT_TRUE(image.save(dir.file("grain.png")));
    };
    engine.set_size(4);
    save_with_dark_columns(0);
    ASSERT_TRUE(engine.load_custom_texture(dir.file("grain.png")));
    EXPECT_EQ(qAlpha(pattern("graphite").pixel(1, 8)), 255);
    // A second colour creates a second cached tile from the same grain, so the reload below has to
    // replace more than the most recent tile.
    engine.set_color(QColor(200, 0, 0));
    EXPECT_EQ(qAlpha(pattern("graphite").pixel(1, 8)), 255);
    // Same path, new content.
    save_with_dark_columns(48);
    ASSERT_TRUE(engine.load_custom_texture(dir.file("grain.png")));
    const QImage tile = pattern("graphite");
    // The new dark columns 48 to 63 become 12 to 15 in the tile. The path, and with it the texture
    // key, is the same as before, so a tile left in the cache would still show grain at column 1.
    EXPECT_EQ(qAlpha(tile.pixel(1, 8)), 0);
    EXPECT_EQ(qAlpha(tile.pixel(14, 8)), 255);
}

TEST_F(BrushTextures, AssetTexturesAreScaledToTheTile) {
    test::TempDir dir;
    // Unlike the custom texture above, this file carries its mask in the alpha: the white half is
    // the grain and the transparent half is empty.
    QImage dry(64, 64, QImage::Format_ARGB32);
    dry.fill(Qt::transparent);
    {
        QPainter p(&dry);
        p.fillRect(0, 0, 32, 64, Qt::white);
    }
    ASSERT_TRUE(dry.save(dir.file("dry_brush_alpha_64.png")));
    // The fixture's engine looks in its own directory, so this test needs one that points at the
    // file just written.
    BrushEngine with_assets(dir.path());
    with_assets.set_advanced_dynamics({.texture_override = QString()});
    with_assets.set_size(4);
    const QImage tile = with_assets._texture_brush(4, 1, "dry").textureImage();
    ASSERT_EQ(tile.size(), QSize(16, 16));
    // Columns 0 to 31 of 64 become 0 to 7 of 16, so column 2 is grain and column 13 is not.
    EXPECT_EQ(qAlpha(tile.pixel(2, 5)), 255);
    EXPECT_EQ(qAlpha(tile.pixel(13, 5)), 0);
}

TEST_F(BrushTextures, TextureCacheIsLeastRecentlyUsedWithinTwentyFour) {
    use_plain_textures();
    const QBrush first = engine._texture_brush(4, 1, "graphite");
    const QBrush again = engine._texture_brush(9, 0.3, "graphite");  // width and opacity are not in the key
    EXPECT_EQ(engine.texture_cache().size(), 1u);
    // Equal cache keys mean both brushes share the same image data, not just equal pixels, so the
    // second call did not build a tile.
    EXPECT_EQ(first.textureImage().cacheKey(), again.textureImage().cacheKey());

    // Adds 23 colours to the first entry, which fills the cache to exactly 24 without evicting
    // anything.
    for (int i = 1; i < 24; ++i) engine._texture_brush(4, 1, "graphite", QColor(i, 0, 0));
    EXPECT_EQ(engine.texture_cache().size(), 24u);
    // Using the first entry makes the red-1 tile the oldest. The new colour on the next line then
    // evicts that one; a cache that dropped entries in order of insertion would lose the first
    // instead.
    engine._texture_brush(4, 1, "graphite");  // touch the oldest
    engine._texture_brush(4, 1, "graphite", QColor(0, 200, 0));
    EXPECT_EQ(engine.texture_cache().size(), 24u);
    EXPECT_TRUE(engine.texture_cache().contains(engine.texture_key("graphite")));
    EXPECT_FALSE(engine.texture_cache().contains(engine.texture_key("graphite", QColor(1, 0, 0))));
    for (int i = 0; i < 40; ++i) engine._texture_brush(4, 1, "chalk", QColor(0, 0, i));
    EXPECT_EQ(engine.texture_cache().size(), BrushEngine::TEXTURE_CACHE_LIMIT);
}

// ---- Stamps -------------------------------------------------------------------

TEST_F(BrushTextures, EveryStampBuildsAtEverySize) {
    // Covers the coded shapes as well as the names that expect an image; none is loaded here, so
    // those use their fallback.
    for (const char* name : {"star", "spark", "leaf", "cloud", "round", "paint_dab", "foliage", "custom"}) {
        for (int size : {2, 17, 64, 300}) {
            for (const QImage& image :
                 {engine._stamp_alpha(name, size), engine._stamp_source_rgba(name, size),
                  BrushEngine::_builtin_stamp_source(name, size), engine._colored_stamp(name, size, 0.8)}) {
                ASSERT_EQ(image.size(), QSize(size, size)) << name << " " << size;
                EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
                EXPECT_TRUE(image_has_visible_alpha(image)) << name << " " << size;
                // At 2 px a shape can touch the corner pixel, so the empty corner is required from
                // 17 px upwards.
                if (size >= 17) {
                    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << name << " " << size;
                }
            }
        }
    }
    // Recolouring builds the image another way, from the alpha mask and the brush colour, so it
    // gets its own pass.
    engine.set_stamp_recolor_enabled(true);
    for (const char* name : {"star", "cloud", "custom"}) {
        const QImage image = engine._colored_stamp(name, 64, 1.0);
        EXPECT_TRUE(image_has_visible_alpha(image)) << name;
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << name;
    }
}

TEST(BuiltinStamps, ColoursAndShapes) {
    const int size = 100;  // centre (50, 50), R = 43
    auto colour_at = [](const QImage& image, int x, int y) { return image.pixelColor(x, y); };
    EXPECT_EQ(colour_at(BrushEngine::_builtin_stamp_source("star", size), 50, 50), QColor("#FFD34D"));
    EXPECT_EQ(colour_at(BrushEngine::_builtin_stamp_source("spark", size), 50, 50), QColor("#FFF176"));
    // The midrib covers y 98.2 to 101.8, so rows 99 and 100 lie fully inside and show the pure
    // colour without edge blending.
    const QImage leaf = BrushEngine::_builtin_stamp_source("leaf", 200);  // midrib 3.6 px wide at y 100
    EXPECT_EQ(colour_at(leaf, 100, 80), QColor("#5CA65C"));
    EXPECT_EQ(colour_at(leaf, 100, 99), QColor("#2F6633"));
    EXPECT_EQ(colour_at(leaf, 100, 100), QColor("#2F6633"));
    const QColor cloud = colour_at(BrushEngine::_builtin_stamp_source("cloud", size), 50, 35);
    // The cloud is translucent. Its colour passes through premultiplied storage, which can shift a
    // channel by one.
    EXPECT_EQ(cloud.alpha(), 190);
    EXPECT_NEAR(cloud.red(), 245, 1);
    EXPECT_NEAR(cloud.blue(), 250, 1);
    const QImage disc = BrushEngine::_builtin_stamp_source("paint_dab", size);
    EXPECT_EQ(colour_at(disc, 50, 50), QColor("#2F7FD3"));
    // The disc's top edge is at 50 - 43 = 7, so row 6 is just outside and row 8 just inside.
    EXPECT_EQ(colour_at(disc, 50, 6).alpha(), 0);  // beyond R
    EXPECT_EQ(colour_at(disc, 50, 8), QColor("#2F7FD3"));
    // The star's outline is the dark ink at the tip; its inner notch is empty.
    EXPECT_EQ(colour_at(BrushEngine::_builtin_stamp_source("star", size), 50, 8), QColor(36, 39, 44));
    EXPECT_EQ(colour_at(BrushEngine::_builtin_stamp_source("star", size), 85, 30).alpha(), 0);
}

TEST_F(BrushTextures, CloudShapesBuildUpWhereTheyOverlap) {
    const QImage alpha = engine._stamp_alpha("cloud", 100);  // c = (50, 50), R = 43
    // 0.72 * 255 = 183.6, which rounds to 184. Where shapes overlap they are painted over each
    // other, so the alpha climbs above that of one shape.
    EXPECT_NEAR(qAlpha(alpha.pixel(50, 26)), 184, 1);        // the middle ellipse alone: 0.72
    EXPECT_GT(qAlpha(alpha.pixel(50, 54)), 200);             // middle ellipse and the base rectangle
    EXPECT_EQ(qAlpha(engine._stamp_alpha("star", 100).pixel(50, 50)), 255);
}

TEST_F(BrushTextures, MissingColourStampsAreDiscs) {
    for (const char* name : {"paint_dab", "foliage", "custom"}) {
        EXPECT_EQ(engine._colored_stamp(name, 64, 1.0).pixelColor(32, 32), QColor("#2F7FD3")) << name;
        // The key records where the picture comes from. Strcmp gives zero for "custom", whose
        // source is the path of the loaded file and so is empty here; the other two report
        // "builtin".
        EXPECT_EQ(engine.stamp_key(name, 64, 1.0).source, QString(std::strcmp(name, "custom") ? "builtin" : ""));
    }
    engine.set_color(QColor(255, 0, 0));
    engine.set_stamp_recolor_enabled(true);
    const QImage red = engine._colored_stamp("paint_dab", 64, 1.0);
    // Recolouring replaces the disc's blue but keeps its outline, so the corner stays empty.
    EXPECT_EQ(red.pixelColor(32, 32), QColor(255, 0, 0));
    EXPECT_EQ(red.pixelColor(1, 1).alpha(), 0);
}

TEST(StampOpacity, ScalesAlphaAndKeepsColour) {
    QImage source(3, 1, QImage::Format_ARGB32);
    source.setPixel(0, 0, qRgba(200, 100, 50, 255));
    source.setPixel(1, 0, qRgba(255, 255, 255, 5));
    source.setPixel(2, 0, qRgba(255, 255, 255, 3));
    const QImage half = BrushEngine::_apply_stamp_opacity(source, 0.5);
    EXPECT_EQ(half.format(), QImage::Format_ARGB32_Premultiplied);
    // Products are rounded with ties to even: 127.5 becomes 128, 2.5 becomes 2 and 1.5 becomes 2.
    // Rounding halves up would give 3 for the middle pixel.
    EXPECT_EQ(qAlpha(half.pixel(0, 0)), 128);
    EXPECT_EQ(qAlpha(half.pixel(1, 0)), 2);
    EXPECT_EQ(qAlpha(half.pixel(2, 0)), 2);
    const QColor kept = half.pixelColor(0, 0);
    EXPECT_NEAR(kept.red(), 200, 1);
    EXPECT_NEAR(kept.green(), 100, 1);
    EXPECT_NEAR(kept.blue(), 50, 1);

    const QImage premultiplied = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // 0.999 is too close to 1 to change any of these alphas, 7 clamps to 1 and -1 clamps to 0, so
    // out-of-range opacities act like the nearest end.
    EXPECT_IMAGES_EQ(premultiplied, BrushEngine::_apply_stamp_opacity(source, 0.999));
    EXPECT_IMAGES_EQ(premultiplied, BrushEngine::_apply_stamp_opacity(source, 7));
    EXPECT_FALSE(image_has_visible_alpha(BrushEngine::_apply_stamp_opacity(source, -1)));
    EXPECT_TRUE(BrushEngine::_apply_stamp_opacity(QImage(), 0.5).isNull());
    // The source is not written.
    EXPECT_EQ(qAlpha(source.pixel(0, 0)), 255);
}

TEST_F(BrushTextures, ColouredStampCache) {
    const QImage a = engine._colored_stamp("star", 32, 0.5);
    // The opacity enters the key as a step of 255: 0.5 gives 127.5 and 0.501 gives 127.8, both
    // 128, while 0.51 further down gives 130 and needs an entry of its own.
    const QImage b = engine._colored_stamp("star", 32, 0.501);  // same 1/255 step
    EXPECT_EQ(engine.stamp_cache().size(), 1u);
    EXPECT_EQ(a.cacheKey(), b.cacheKey());
    engine._colored_stamp("star", 32, 0.51);
    engine._colored_stamp("star", 33, 0.5);
    EXPECT_EQ(engine.stamp_cache().size(), 3u);
    EXPECT_EQ(qAlpha(a.pixel(16, 16)), 128);

    // 58 different sizes push the earlier stamps out. The star goes first as the oldest, and the
    // spark of size 59, made last, stays.
    for (int size = 2; size < 60; ++size) engine._colored_stamp("spark", size, 1.0);
    EXPECT_EQ(engine.stamp_cache().size(), BrushEngine::STAMP_CACHE_LIMIT);
    EXPECT_FALSE(engine.stamp_cache().contains(engine.stamp_key("star", 32, 0.5)));
    EXPECT_TRUE(engine.stamp_cache().contains(engine.stamp_key("spark", 59, 1.0)));
}

TEST_F(BrushTextures, RecolouredStampIsTheBrushColourAtOpacityTimesShape) {
    engine.set_color(QColor(0, 128, 255));
    engine.set_stamp_recolor_enabled(true);
    const StampKey key = engine.stamp_key("star", 64, 0.5);
    EXPECT_TRUE(key.recolor);
    // With recolouring on, the brush colour is part of the key, so changing the colour cannot
    // return a stamp in the old one.
    EXPECT_EQ(key.color, QColor(0, 128, 255).name(QColor::HexArgb));
    EXPECT_EQ(key.opacity, 128);
    const QImage stamp = engine._colored_stamp("star", 64, 0.5);
    const QImage shape = engine._stamp_alpha("star", 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // The alpha is the shape's alpha scaled by the opacity step: 255 gives 128, and 100
            // gives 50.2, so 50.
            const int expected = static_cast<int>(std::lround(qAlpha(shape.pixel(x, y)) * 128 / 255.0));
            ASSERT_NEAR(qAlpha(stamp.pixel(x, y)), expected, 1) << x << "," << y;
        }
    }
    const QColor centre = stamp.pixelColor(32, 32);
    // At alpha 128 a green of 128 is stored as about 64, and reading it back doubles the rounding
    // error. Blue is full, so it comes back exactly.
    EXPECT_NEAR(centre.green(), 128, 2);
    EXPECT_EQ(centre.blue(), 255);
}

TEST_F(BrushTextures, CustomStampIsFittedAndCentred) {
    test::TempDir dir;
    QImage wide(100, 50, QImage::Format_ARGB32);
    wide.fill(QColor(0, 160, 0));
    ASSERT_TRUE(wide.save(dir.file("wide.png")));
    ASSERT_TRUE(engine.load_custom_stamp(dir.file("wide.png")));
    // The scale is 64 / 100, set by the longer side, and the offset is (64 - 32) / 2 = 16. The
    // image fills rows 16 to 47, so rows 10 and 53 are empty.
    const QImage source = engine._stamp_source_rgba("custom", 64);  // 64 x 32 at y 16
    EXPECT_EQ(source.pixelColor(32, 32), QColor(0, 160, 0));
    EXPECT_EQ(source.pixelColor(32, 10).alpha(), 0);
    EXPECT_EQ(source.pixelColor(32, 53).alpha(), 0);
    EXPECT_EQ(alphas(engine._stamp_alpha("custom", 64)), alphas(source));
    // The path is part of the key, so stamps from different files do not share a cache entry.
    EXPECT_EQ(engine.stamp_key("custom", 64, 1).source, dir.file("wide.png"));
    EXPECT_EQ(engine.stamp_key("star", 64, 1).source, "builtin");
}

TEST_F(BrushTextures, AssetStampsReplaceTheCodedOnes) {
    test::TempDir dir;
    QImage dab(128, 128, QImage::Format_ARGB32);
    // The asset is opaque to its corners, unlike the coded disc, so the corner pixels show which
    // of the two was drawn.
    dab.fill(QColor(250, 120, 10));
    ASSERT_TRUE(dab.save(dir.file("paint_dab_stamp_color_128.png")));
    BrushEngine with_assets(dir.path());
    EXPECT_EQ(with_assets.stamp_key("paint_dab", 32, 1).source, "paint_dab");
    // Each stamp falls back on its own: one asset being present does not affect another that is
    // missing.
    EXPECT_EQ(with_assets.stamp_key("foliage", 32, 1).source, "builtin");
    const QImage stamp = with_assets._colored_stamp("paint_dab", 32, 1.0);
    EXPECT_EQ(stamp.pixelColor(0, 0), QColor(250, 120, 10));
    EXPECT_EQ(stamp.pixelColor(31, 31), QColor(250, 120, 10));
}

// ---- Colour helpers -------------------------------------------------------------

TEST(BrushColourHelpers, DeterministicUnit) {
    // Pins one value of the sequence, so that a changed formula is noticed even if it stays within
    // range.
    EXPECT_NEAR(BrushEngine::_deterministic_unit(0), 0.6510125945200473, 1e-15);
    for (int i = -500; i <= 500; ++i) {
        // Covers negative and fractional inputs from -1850 to 1850. The repeated call must match
        // exactly, as the helper stands in for randomness that has to be reproducible.
        const double u = BrushEngine::_deterministic_unit(i * 3.7);
        ASSERT_GE(u, 0.0);
        ASSERT_LE(u, 1.0);
        ASSERT_EQ(u, BrushEngine::_deterministic_unit(i * 3.7));
    }
}

TEST(BrushColourHelpers, MixColoursRoundsTiesToEven) {
    // Halfway values are 10.5, 20.5 and 30.5; ties to even give 10, 20 and 30, where rounding up
    // would give 11, 21 and 31.
    EXPECT_EQ(BrushEngine::_mix_colors(QColor(10, 20, 30), QColor(11, 21, 31), 0.5), QColor(10, 20, 30));
    EXPECT_EQ(BrushEngine::_mix_colors(QColor(0, 0, 0, 0), QColor(255, 255, 255, 255), 0.25), QColor(64, 64, 64, 64));
    // An amount outside 0 to 1 clamps, so -3 returns the first colour unchanged and 3 the second,
    // alpha included.
    EXPECT_EQ(BrushEngine::_mix_colors(QColor(1, 2, 3, 4), QColor(200, 100, 50, 25), -3), QColor(1, 2, 3, 4));
    EXPECT_EQ(BrushEngine::_mix_colors(QColor(1, 2, 3, 4), QColor(200, 100, 50, 25), 3), QColor(200, 100, 50, 25));
}

TEST(BrushColourHelpers, SampleAverageColour) {
    QImage image(300, 300, QImage::Format_ARGB32_Premultiplied);
    const QColor none(0, 0, 0, 0);
    auto reset = [&] { image.fill(Qt::transparent); };

    reset();
    image.setPixelColor(10, 10, QColor(255, 0, 0, 255));
    image.setPixelColor(11, 10, QColor(0, 0, 255, 51));
    // Colours are weighted by alpha: red is 255 * 255 / 306 = 212.5 and blue is 255 * 51 / 306 =
    // 42.5, both ties that go to even. The alpha is (255 + 51) / 2 = 153, averaged over the two
    // visible pixels; the empty pixels in the window do not dilute it.
    EXPECT_EQ(BrushEngine::_sample_average_color(image, QPointF(10, 10), 2), QColor(212, 0, 42, 153));

    reset();
    image.setPixelColor(20, 20, QColor(100, 150, 200, 128));
    // Storing the colour premultiplied may already change it slightly, so the expected value is
    // read back from the image.
    const QRgb read_back = qUnpremultiply(image.pixel(20, 20));
    EXPECT_EQ(BrushEngine::_sample_average_color(image, QPointF(19.6, 20.4), 3).rgba(), read_back);
    EXPECT_EQ(qAlpha(read_back), 128);

    reset();
    EXPECT_EQ(BrushEngine::_sample_average_color(image, QPointF(50, 50), 5), none);
    image.fill(QColor(9, 9, 9));
    // A window that lies wholly outside the image finds nothing and gives the same result as an
    // empty area.
    EXPECT_EQ(BrushEngine::_sample_average_color(image, QPointF(-50, -50), 5), none);
    // This coordinate does not fit in an int, and converting it directly would be undefined in
    // C++. It and NaN have to end as no colour.
    EXPECT_EQ(BrushEngine::_sample_average_color(image, QPointF(1e300, 5), 5), none);
    EXPECT_EQ(BrushEngine::_sample_average_color(image, QPointF(std::nan(""), 5), 5), none);
    EXPECT_EQ(BrushEngine::_sample_average_color(QImage(), QPointF(0, 0), 5), none);

    // The radius clamps to 96; a 193-px window is visited every 22 px.
    const std::pair<QPoint, bool> probes[] = {
        {QPoint(54, 54), true}, {QPoint(53, 53), false}, {QPoint(55, 55), false}, {QPoint(76, 54), true}};
    // The window runs from 150 - 96 = 54 to 246. (54, 54) is the first point visited and 76 = 54 +
    // 22 the next. 53 lies outside the window, and 55 lies inside but between two steps, so a
    // large radius can miss small details.
    for (const auto& [where, found] : probes) {
        reset();
        image.setPixelColor(where, QColor(0, 255, 0));
        const QColor got = BrushEngine::_sample_average_color(image, QPointF(150, 150), 500);
        EXPECT_EQ(got, found ? QColor(0, 255, 0) : none) << where.x() << "," << where.y();
    }

    // Straight-alpha and other formats read the same colours.
    QImage straight(5, 5, QImage::Format_ARGB32);
    straight.fill(QColor(40, 80, 120, 200));
    EXPECT_EQ(BrushEngine::_sample_average_color(straight, QPointF(2, 2), 2), QColor(40, 80, 120, 200));
    QImage rgb(5, 5, QImage::Format_RGB888);
    rgb.fill(QColor(40, 80, 120));
    // A format without alpha counts as opaque, so the result has alpha 255.
    EXPECT_EQ(BrushEngine::_sample_average_color(rgb, QPointF(2, 2), 2), QColor(40, 80, 120));
}

}  // namespace
}  // namespace ov
