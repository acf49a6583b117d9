/*
 * Checks how RasterProject filters a layer image, makes its noise tile and caches the results.
 * Expected pictures are painted here with plain QImage and QPainter calls from factors and alphas
 * given as numbers, then compared with what _apply_filter returns. FilterScene carries the layer
 * settings into that call, and the tests read filter_cache afterwards to see what was kept.
 * EXPECT_IMAGES_EQ compares pixels, while equal cacheKey values mean that the very same image data
 * came back. The last tests switch the colour preview, which affects both the working size and
 * which cache entries are dropped.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QPainter>

#include "core/layers/raster_project.h"
#include "support/image_assert.h"

namespace ov {
namespace {

// 52 x 46, transparent, with an opaque red 12 x 12 square at (4, 4) and a
// blue pixel column at x = 30; no blur size here lands on a whole number.
QImage fixture() {
    QImage image(52, 46, argb32());
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(QRect(4, 4, 12, 12), QColor(255, 0, 0));
    painter.fillRect(QRect(30, 2, 1, 40), QColor(0, 0, 255));
    return image;
}

// The blur written out with its scale factor given directly.
QImage blurred(const QImage& image, double factor) {
    // The cast cuts the fraction off instead of rounding, and max keeps a side from reaching zero.
    // For the fixture at 1/6, 52 gives 8.67 and so 8, and 46 gives 7.67 and so 7.
    const int w = std::max(1, static_cast<int>(image.width() * factor));
    const int h = std::max(1, static_cast<int>(image.height() * factor));
    return image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(argb32());
}

// Covers the whole image with the brush. Under SourceIn, which both callers pass, the brush
// replaces the colours and its alpha is multiplied by the alpha already there, so the blurred
// shape survives as a silhouette.
void fill(QImage& image, const QBrush& brush, QPainter::CompositionMode mode) {
    QPainter painter(&image);
    painter.setCompositionMode(mode);
    painter.fillRect(image.rect(), brush);
}

QColor with_alpha(QColor colour, double alpha) {
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

// The tinted blur goes down first and the untouched image over it. Plus onto a cleared canvas
// leaves the glow as it is; the mode must go back to SourceOver before the image is drawn, or the
// two would add up.
QImage glow_reference(const QImage& image, double factor, QColor colour) {
    QImage glow = blurred(image, factor);
    fill(glow, colour, QPainter::CompositionMode_SourceIn);
    QImage out(image.size(), argb32());
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.drawImage(0, 0, glow);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(0, 0, image);
    return out;
}

QImage shadow_reference(const QImage& image, double factor, int alpha, int offset) {
    QImage shadow = blurred(image, factor);
    fill(shadow, QColor(0, 0, 0, alpha), QPainter::CompositionMode_SourceIn);
    QImage out(image.size(), argb32());
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.drawImage(offset, offset, shadow);
    painter.drawImage(0, 0, image);
    return out;
}

// The copy is multiplied by the image itself, which darkens it by the share in multiply, and the
// blurred version is then laid over it. Opacity stays on the painter between draws, so it has to
// be set again.
QImage sharpen_reference(const QImage& image, double factor, double multiply, double over) {
    QImage out = image.copy();
    const QImage soft = blurred(image, factor);
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    painter.setOpacity(multiply);
    painter.drawImage(0, 0, image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(over);
    painter.drawImage(0, 0, soft);
    return out;
}

// Pairs a project with a reference to its first layer. scene has to be declared before layer,
// since members are built in that order and the reference is taken from scene.layers.
struct FilterScene {
    RasterProject scene{64, 64};
    Layer& layer;

    FilterScene() : layer(*scene.layers.front()) {}

    // Writes name and strength into the layer first, so a change a test made to either of them is
    // overwritten here. Colour and adjustments stay as the test set them, and the source frame is
    // 1.
    QImage apply(const QImage& image, const QString& name, double strength, const QString& suffix = {}) {
        layer.filter_name = name;
        layer.filter_strength = strength;
        return scene._apply_filter(image, layer, 1, suffix);
    }
};

// ---- Blur --------------------------------------------------------------------

TEST(Filters, BlurScaleFactors) {
    struct Case {
        double amount;
        double factor;  // 0 for a plain copy
    };
    // Above 0.01 the factors follow 1 / (1 + 10 * amount), held between 0.08 and 0.85: 0.5 gives
    // 1/6, 0.011 would give about 0.90 and is held at 0.85, and 5.0 would give about 0.02 and is
    // held at 0.08. Smaller and negative amounts expect the picture unchanged.
    const std::vector<Case> cases{{0.0, 0},          {0.01, 0},         {-1.0, 0},     {0.5, 1.0 / 6.0},
                                  {1.0, 1.0 / 11.0}, {0.02, 1.0 / 1.2}, {0.011, 0.85}, {5.0, 0.08}};
    const QImage image = fixture();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        const QImage out = RasterProject::_blur_image(image, c.amount);
        EXPECT_IMAGES_EQ(c.factor == 0 ? image : blurred(image, c.factor), out);
        EXPECT_EQ(out.format(), argb32());
    }
    EXPECT_TRUE(RasterProject::_blur_image(QImage(), 0.5).isNull());
    const QImage tiny = RasterProject::_blur_image(QImage(3, 1, argb32()), 1.0);
    EXPECT_EQ(tiny.size(), QSize(3, 1)) << "each side at least one pixel on the way down";
}

// ---- Each filter against its definition -------------------------------------

TEST(Filters, EachFilterOnAFixture) {
    const QImage image = fixture();
    const QColor gold(0xF3, 0xB4, 0x3F);
    struct Case {
        const char* name;
        double strength;
        QImage expected;
    };
    // For Shadow at 0.5, alpha 140 and offset 11 lie halfway between the values at strengths 0 and
    // 1, but the blur does not: its divisor is 5, not the 5.6 halfway between 2.2 and 9. The last
    // two names expect the picture back unchanged.
    const std::vector<Case> cases{
        {"Blur", 0.0, image},
        {"Blur", 0.5, blurred(image, 1.0 / 6.0)},
        {"Glow", 0.0, glow_reference(image, 1.0 / 2.5, with_alpha(gold, 0.25))},
        {"Glow", 1.0, glow_reference(image, 1.0 / 11.0, with_alpha(gold, 0.8))},
        {"Shadow", 0.0, shadow_reference(image, 1.0 / 2.2, 80, 3)},
        {"Shadow", 1.0, shadow_reference(image, 1.0 / 9.0, 200, 19)},
        {"Shadow", 0.5, shadow_reference(image, 1.0 / 5.0, 140, 11)},
        {"Line Sharpen", 0.5, sharpen_reference(image, 1.0 / 3.0, 0.325, 0.17)},
        {"Opacity FX", 0.7, image},
        {"Sepia", 0.7, image},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.strength);
        FilterScene f;
        // copy() makes separate pixels. A plain assignment would share them with image, and a
        // write that went round Qt's detaching would then alter both sides of the comparison.
        const QImage before = image.copy();
        const QImage out = f.apply(image, c.name, c.strength);
        EXPECT_IMAGES_EQ(c.expected, out);
        EXPECT_EQ(out.format(), argb32());
        // Rows that expect an unchanged picture must also get an image of their own, and it is
        // cached. The name "None" without adjustments hands back its input instead.
        EXPECT_NE(out.cacheKey(), image.cacheKey());
        EXPECT_IMAGES_EQ(before, image) << "the caller's image is never painted into";
        EXPECT_EQ(f.scene.filter_cache.size(), 1u);
    }
}

TEST(Filters, ColorTintKeepsTransparentPixels) {
    FilterScene f;
    f.layer.filter_color = "#0000FF";
    const QImage image = fixture();
    const QImage out = f.apply(image, "Color Tint", 0.5);  // tint alpha 0.5
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* in_row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const QRgb* out_row = reinterpret_cast<const QRgb*>(out.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            ASSERT_EQ(qAlpha(out_row[x]), qAlpha(in_row[x])) << x << "," << y;
            if (qAlpha(in_row[x]) == 0) {
                // The whole pixel has to be zero, not only its alpha, so tint colour left behind
                // in a transparent pixel fails.
                ASSERT_EQ(out_row[x], 0u) << x << "," << y;
            }
        }
    }
    const QRgb red_tinted = out.pixel(8, 8);
    EXPECT_NEAR(qRed(red_tinted), 128, 1);
    EXPECT_EQ(qGreen(red_tinted), 0);
    EXPECT_NEAR(qBlue(red_tinted), 128, 1);

    f.layer.filter_color = "#00FF00";
    // Strength 0 still tints: a tenth of full green is 25.5, which comes out as 26.
    EXPECT_EQ(qGreen(f.apply(image, "Color Tint", 0.0).pixel(8, 8)), 26) << "alpha 0.1 at strength 0";
}

TEST(Filters, NoiseTileIsFixed) {
    RasterProject first(64, 64);
    // This call fills _noise_tile, so it has to come before the tile is examined. tile refers to
    // the project's member and is not a copy.
    const QBrush brush = first._noise_brush();
    const QImage& tile = first._noise_tile;
    ASSERT_EQ(tile.size(), QSize(64, 64));
    EXPECT_EQ(tile.format(), argb32());
    EXPECT_EQ(brush.style(), Qt::TexturePattern);
    int lowest = 255, highest = 0;
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (int y = 0; y < 64; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(tile.constScanLine(y));
        for (int x = 0; x < 64; ++x) {
            ASSERT_EQ(qAlpha(row[x]), 255);
            ASSERT_TRUE(qRed(row[x]) == qGreen(row[x]) && qGreen(row[x]) == qBlue(row[x]));
            lowest = std::min(lowest, qRed(row[x]));
            highest = std::max(highest, qRed(row[x]));
            // One byte per pixel is enough, because the checks above proved the three channels
            // equal and alpha 255. Hashing greys instead of raw scan lines also keeps the byte
            // order of a pixel out of the digest.
            const char grey = static_cast<char>(qRed(row[x]));
            hash.addData(QByteArrayView(&grey, 1));
        }
    }
    EXPECT_LE(lowest, 2);
    EXPECT_GE(highest, 253);
    // The greys row by row, recorded once; a change would alter every saved
    // "Noise" layer's look.
    EXPECT_EQ(hash.result().toHex().toStdString(), "46040831fc6f9e86e5b1a6e328963459de48226b");

    const qint64 kept = tile.cacheKey();
    first._noise_brush();
    EXPECT_EQ(first._noise_tile.cacheKey(), kept) << "made once per project";
    RasterProject second(64, 64);
    second._noise_brush();
    EXPECT_IMAGES_EQ(first._noise_tile, second._noise_tile);
}

TEST(Filters, NoiseOverlaysTheTile) {
    FilterScene f;
    QImage grey(52, 46, argb32());
    grey.fill(QColor(128, 128, 128));
    EXPECT_IMAGES_EQ(grey, f.apply(grey, "Noise", 0.0));

    QImage expected = grey.copy();
    {
        QPainter painter(&expected);
        painter.setCompositionMode(QPainter::CompositionMode_Overlay);
        painter.setOpacity(0.22);
        // _noise_tile is read without a _noise_brush call in this test, so it relies on the
        // strength 0 call above having made it.
        painter.fillRect(expected.rect(), QBrush(f.scene._noise_tile));
    }
    EXPECT_IMAGES_EQ(expected, f.apply(grey, "Noise", 1.0));
}

// ---- Cache -------------------------------------------------------------------

TEST(Filters, NothingToApplyGivesTheImageItself) {
    FilterScene f;
    const QImage image = fixture();
    const QImage out = f.apply(image, "None", 0.5);
    EXPECT_EQ(out.cacheKey(), image.cacheKey());
    EXPECT_TRUE(f.scene.filter_cache.empty());
    EXPECT_TRUE(f.apply(QImage(), "Blur", 0.5).isNull());
    EXPECT_TRUE(f.scene.filter_cache.empty());
}

TEST(Filters, AdjustmentsWithoutFilter) {
    FilterScene f;
    f.layer.color_adjustments.invert = true;
    const QImage image = fixture();
    const QImage out = f.apply(image, "None", 0.5);
    EXPECT_IMAGES_EQ(apply_color_adjustments(image, f.layer.color_adjustments), out);
    EXPECT_EQ(f.scene.filter_cache.size(), 1u);
    // Adjustments come before the filter.
    EXPECT_IMAGES_EQ(blurred(apply_color_adjustments(image, f.layer.color_adjustments), 1.0 / 6.0),
                     f.apply(image, "Blur", 0.5));
}

TEST(Filters, CacheHitsUntilSomethingChanges) {
    struct Case {
        const char* name;
        std::function<void(FilterScene&)> change;
        QString suffix;
    };
    // Each row changes one thing the cached result depends on and expects a miss. The last row
    // leaves layer and frame alone and passes only a suffix, which must separate two images that
    // share both.
    const std::vector<Case> cases{
        {"layer touched", [](FilterScene& f) { f.layer.touch(); }, {}},
        {"frame touched", [](FilterScene& f) { f.scene.touch_frame(1, f.layer.id); }, {}},
        {"strength", [](FilterScene& f) { f.layer.filter_strength = 0.6; }, {}},
        {"colour", [](FilterScene& f) { f.layer.filter_color = "#112233"; }, {}},
        {"adjustments", [](FilterScene& f) { f.layer.color_adjustments.gamma = 2.0; }, {}},
        {"another image of the key", [](FilterScene&) {}, "offcanvas:1:-2"},
    };
    const QImage image = fixture();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilterScene f;
        f.layer.filter_color = "#445566";
        const QImage first = f.apply(image, "Glow", 0.5);
        const QImage again = f.apply(image, "Glow", 0.5);
        EXPECT_EQ(again.cacheKey(), first.cacheKey()) << "hit";
        EXPECT_EQ(f.scene.filter_cache.size(), 1u);

        c.change(f);
        // The scene is called directly, since f.apply would write strength 0.5 back and undo the
        // "strength" row.
        const QImage changed = f.scene._apply_filter(image, f.layer, 1, c.suffix);
        EXPECT_NE(changed.cacheKey(), first.cacheKey()) << "miss";
    }

    // A strength differing only past the fourth decimal shares the entry.
    FilterScene f;
    const QImage first = f.apply(image, "Blur", 0.5);
    EXPECT_EQ(f.apply(image, "Blur", 0.50000001).cacheKey(), first.cacheKey());
    EXPECT_EQ(f.apply(image, "Blur", 0.5, "offcanvas:0:0").cacheKey() == first.cacheKey(), false);
}

TEST(Filters, ClampedStrength) {
    FilterScene f;
    const QImage image = fixture();
    EXPECT_IMAGES_EQ(shadow_reference(image, 1.0 / 9.0, 200, 19), f.apply(image, "Shadow", 7.0));
    EXPECT_IMAGES_EQ(image, f.apply(image, "Blur", -3.0));
}

// ---- Colour preview ----------------------------------------------------------

QImage banded(int width, int height) {
    QImage image(width, height, argb32());
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Each step changes red by 7 across, green by 5 down and blue by 3 either way, and & 255
        // wraps the values, so x = 40 gives 280 and is stored as 24. Picking a source pixel one
        // column or row off therefore shows.
        for (int x = 0; x < width; ++x) row[x] = qRgb((x * 7) & 255, (y * 5) & 255, ((x + y) * 3) & 255);
    }
    return image;
}

TEST(Filters, ColourPreviewFiltersAReducedImage) {
    struct Case {
        const char* name;
        QSize size;
        bool low_memory;
        QSize reduced;
    };
    // Reducing 4096 to 768 is a scale of 0.1875, and 2160 * 0.1875 is exactly 405. The low memory
    // row goes to 640 at scale 0.5, where 675 gives 337.5 and the tie goes to the even 338.
    const std::vector<Case> cases{
        {"large layer", QSize(4096, 2160), false, QSize(768, 405)},
        {"low memory, ties to even", QSize(1280, 675), true, QSize(640, 338)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilterScene f;
        f.scene.low_memory_mode = c.low_memory;
        f.layer.color_adjustments.brightness = 0.25;
        const QImage image = banded(c.size.width(), c.size.height());
        f.scene.set_colour_preview(true, f.layer.id);

        const QImage preview = f.apply(image, "None", 0.5);
        const QImage small = image.scaled(c.reduced, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        const QImage expected = apply_color_adjustments(small, f.layer.color_adjustments)
                                    .scaled(c.size, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                    .convertToFormat(argb32());
        EXPECT_IMAGES_EQ(expected, preview);
        // The size must be asserted before begin() is read, as an empty cache has no first entry.
        // The key holds the scale to four decimals, 0.1875 and 0.5 for the two rows.
        ASSERT_EQ(f.scene.filter_cache.size(), 1u);
        EXPECT_DOUBLE_EQ(f.scene.filter_cache.begin()->key.preview_scale,
                         std::nearbyint(c.reduced.width() * 10000.0 / c.size.width()) / 10000.0);

        f.scene.set_colour_preview(false);
        const QImage full = f.apply(image, "None", 0.5);
        EXPECT_IMAGES_EQ(apply_color_adjustments(image, f.layer.color_adjustments), full);
        EXPECT_EQ(f.scene.filter_cache.size(), 1u) << "the preview entry was dropped at the switch";
        EXPECT_EQ(f.scene.filter_cache.begin()->key.preview_scale, 1.0);
    }
}

TEST(Filters, ColourPreviewNeedsAdjustmentsAndItsLayer) {
    FilterScene f;
    // 1536 pixels is twice the 768 that the large layer above is reduced to, so the image would
    // shrink if the preview applied. It must not, as the layer has no adjustments yet.
    const QImage image = banded(1536, 40);
    f.scene.set_colour_preview(true, f.layer.id);
    EXPECT_IMAGES_EQ(blurred(image, 1.0 / 6.0), f.apply(image, "Blur", 0.5)) << "identity adjustments";

    f.layer.color_adjustments.invert = true;
    f.scene.set_colour_preview(true, "other");
    f.apply(image, "None", 0.5);
    EXPECT_EQ(f.scene.filter_cache.begin()->key.preview_scale, 1.0) << "another layer's preview";
}

TEST(Filters, ColourPreviewSwitchDropsEntries) {
    RasterProject scene(64, 64);
    ASSERT_TRUE(scene.add_layer());
    ASSERT_TRUE(scene.add_layer());
    Layer& a = *scene.layers[0];
    Layer& b = *scene.layers[1];
    Layer& c = *scene.layers[2];
    const QImage image = fixture();
    // Brings the cache back to one entry for each of the three layers before the next switch;
    // layers that are still cached are hits and add nothing.
    auto fill_cache = [&] {
        for (Layer* item : {&a, &b, &c}) {
            item->filter_name = "Blur";
            scene._apply_filter(image, *item, 1);
        }
    };
    auto cached = [&](const Layer& item) {
        int count = 0;
        for (const auto& node : scene.filter_cache) count += node.key.layer_id == item.id;
        return count;
    };

    fill_cache();
    scene.set_colour_preview(true, a.id);
    EXPECT_EQ(cached(a), 0);
    EXPECT_EQ(cached(b), 1);
    fill_cache();
    scene.set_colour_preview(true, b.id);
    EXPECT_EQ(cached(a), 1) << "from A to B drops only B's entries";
    EXPECT_EQ(cached(b), 0);
    EXPECT_EQ(cached(c), 1);
    EXPECT_EQ(scene.colour_preview_layer_id, b.id);

    fill_cache();
    scene.set_colour_preview(true);  // same layer, no change
    EXPECT_EQ(scene.filter_cache.size(), 3u);
    scene.set_colour_preview(false);
    EXPECT_EQ(cached(b), 0);
    EXPECT_EQ(scene.filter_cache.size(), 2u);
    EXPECT_FALSE(scene.colour_preview_active);
    EXPECT_EQ(scene.colour_preview_layer_id, "");

    fill_cache();
    scene.set_colour_preview(true);  // no id given and none current
    // Without a layer id there is no single layer whose entries could be picked out, so the whole
    // cache goes.
    EXPECT_TRUE(scene.filter_cache.empty());
    EXPECT_TRUE(scene.colour_preview_active);
    EXPECT_EQ(scene.colour_preview_layer_id, "");
}

}  // namespace
}  // namespace ov
