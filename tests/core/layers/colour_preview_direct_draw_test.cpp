// A live colour preview drawn straight from its reduced result gives the
// frame that stretching it to a full-size image first gives, byte for byte:
// blend modes, opacities, a mask, moved layers, a cropped view, low-memory
// mode, at a large and an odd canvas size.
#include <gtest/gtest.h>

#include <QPainter>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "core/layers/nearest_stretch.h"
#include "core/layers/raster_project.h"
#include "core/parallel_bands.h"
#include "support/image_assert.h"

namespace ov {
namespace {

// Translucent diagonal bands whose colour and alpha vary along both axes,
// so that a sample taken from a neighbouring pixel shows.
QImage drawing(int width, int height, int seed) {
    // The values go in as straight alpha because a colour channel here may exceed its alpha, which
    // a premultiplied pixel must not do. The conversion at the end then brings the image to the
    // format that argb32() gives.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int k = x * 7 + y * 3 + seed * 41;
            // Alpha runs from 60 to 255, so no pixel is fully transparent and able to hide a wrong
            // colour. At x = 0, y = 0 with seed 1, k is 41 and the alpha is 60 + 8 = 68. The seed
            // shifts red, blue and alpha, which gives each layer of a scene its own picture.
            row[x] = qRgba((x * 13 + seed * 50) & 255, (y * 11 + x) & 255, k & 255, 60 + (k / 5) % 196);
        }
    }
    return image.convertToFormat(argb32());
}

// Coverage climbs by 3 per column and 5 per row and wraps at 256, so a mask read one pixel off
// changes the result. At x = 80, y = 4 the sum 260 wraps to 4.
QImage gradient_mask(int width, int height) {
    QImage mask(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        uchar* row = mask.scanLine(y);
        for (int x = 0; x < width; ++x) row[x] = static_cast<uchar>((x * 3 + y * 5) & 255);
    }
    return mask;
}

::testing::AssertionResult same_bytes(const QImage& expected, const QImage& actual) {
    // Size and format are settled first because the row compare relies on both: it reads width * 4
    // bytes from each image, which fits formats of 4 bytes per pixel. Going row by row keeps
    // differing line strides out of the result. Two null images of one format would pass as equal,
    // so a caller has to rule them out.
    if (expected.size() != actual.size() || expected.format() != actual.format())
        return ::testing::AssertionFailure() << "size or format differs";
    for (int y = 0; y < expected.height(); ++y) {
        if (std::memcmp(expected.constScanLine(y), actual.constScanLine(y),
                        static_cast<std::size_t>(expected.width()) * 4) != 0) {
            return ::testing::AssertionFailure()
                   << "row " << y << " differs; " << test::images_equal(expected, actual).message();
        }
    }
    return ::testing::AssertionSuccess();
}

// One row of the table below. The rows are filled by position, so a field added in the middle
// shifts the meaning of the values after it.
struct Case {
    const char* name;
    QSize canvas;
    // The previewed layer is the lowest one drawn; otherwise a backdrop lies under it.
    bool lowest;
    const char* blend_mode;
    double opacity;
    const char* filter;
    bool mask;
    // Without a value the layer gets no transform key at all, which is a different start from a
    // key that moves it by nothing.
    std::optional<LayerTransformState> move;
    bool low_memory;
    double scale;
    std::optional<QRect> source;
    // Whether a full-size filtered image is still made: the layer's draw
    // does not move it by whole pixels. A reduced view filters at its own
    // size and stretches nothing.
    bool full_size_filtered;
};

// One drawing of this size takes 4096 * 4096 * 4 = 67,108,864 bytes, and each scene is given three
// of them.
const QSize LARGE(4096, 4096);
// Neither side is a multiple of a usual preview size, so the stretch ratio is not whole. From 768
// columns, 1001 / 768 is about 1.3: some source columns are shown twice and the others once, which
// makes a rounding difference visible.
const QSize ODD(1001, 777);

// The last value is true for the three rows whose transform has a fractional move, a turn or a
// scale, and false for the others. In moved_off_canvas the shift of 1200 exceeds the canvas width
// of 1001, so nothing of the previewed layer is left in view.
const Case CASES[] = {
    {"large_normal", LARGE, false, "Normal", 1.0, "None", false, std::nullopt, false, 1.0, std::nullopt, false},
    {"large_multiply_masked_moved", LARGE, false, "Multiply", 0.6, "None", true, LayerTransformState(-37, 21), false,
     1.0, std::nullopt, false},
    {"large_overlay_low_memory", LARGE, false, "Overlay", 0.8, "Color Tint", false, std::nullopt, true, 1.0,
     std::nullopt, false},
    {"large_screen_moved_far", LARGE, false, "Screen", 0.45, "None", false, LayerTransformState(1500, -2600), false,
     1.0, std::nullopt, false},
    {"normal", ODD, false, "Normal", 1.0, "None", false, std::nullopt, false, 1.0, std::nullopt, false},
    {"normal_translucent", ODD, false, "Normal", 0.35, "None", false, std::nullopt, false, 1.0, std::nullopt, false},
    {"multiply", ODD, false, "Multiply", 1.0, "None", false, std::nullopt, false, 1.0, std::nullopt, false},
    {"multiply_translucent", ODD, false, "Multiply", 0.7, "None", false, std::nullopt, false, 1.0, std::nullopt, false},
    {"screen", ODD, false, "Screen", 0.9, "Shadow", false, std::nullopt, false, 1.0, std::nullopt, false},
    {"overlay", ODD, false, "Overlay", 1.0, "Blur", false, std::nullopt, false, 1.0, std::nullopt, false},
    {"unknown_mode_draws_normally", ODD, false, "Hue", 0.5, "None", false, std::nullopt, false, 1.0, std::nullopt,
     false},
    {"masked", ODD, false, "Normal", 1.0, "None", true, std::nullopt, false, 1.0, std::nullopt, false},
    {"masked_overlay_translucent", ODD, false, "Overlay", 0.55, "Noise", true, std::nullopt, false, 1.0, std::nullopt,
     false},
    {"moved", ODD, false, "Normal", 1.0, "None", false, LayerTransformState(23, -11), false, 1.0, std::nullopt, false},
    {"moved_masked_screen", ODD, false, "Screen", 0.8, "None", true, LayerTransformState(-301, 250), false, 1.0,
     std::nullopt, false},
    {"moved_with_transform_opacity", ODD, false, "Multiply", 0.9, "None", false,
     LayerTransformState(5, 7, 1.0, 1.0, 0.0, 0.6), false, 1.0, std::nullopt, false},
    {"moved_off_canvas", ODD, false, "Normal", 1.0, "None", false, LayerTransformState(1200, 0), false, 1.0,
     std::nullopt, false},
    {"low_memory", ODD, false, "Normal", 0.75, "None", true, LayerTransformState(9, 4), true, 1.0, std::nullopt, false},
    {"cropped_view", ODD, false, "Overlay", 0.8, "None", true, LayerTransformState(-4, 13), false, 1.0,
     QRect(101, 57, 613, 401), false},
    {"moved_by_fractions", ODD, false, "Normal", 1.0, "None", false, LayerTransformState(10.5, -4.25), false, 1.0,
     std::nullopt, true},
    {"turned", ODD, false, "Screen", 0.8, "None", true, LayerTransformState(3, 2, 1.0, 1.0, 17.0), false, 1.0,
     std::nullopt, true},
    {"scaled_layer", ODD, false, "Normal", 1.0, "None", false, LayerTransformState(0, 0, 1.2, 0.9), false, 1.0,
     std::nullopt, true},
    {"half_scale_view", ODD, false, "Multiply", 0.8, "None", true, std::nullopt, false, 0.5, std::nullopt, false},
    {"lowest_large", LARGE, true, "Normal", 1.0, "None", false, std::nullopt, false, 1.0, std::nullopt, false},
    {"lowest_large_masked_moved", LARGE, true, "Normal", 1.0, "Glow", true, LayerTransformState(-613, 407), false, 1.0,
     std::nullopt, false},
    {"lowest", ODD, true, "Normal", 1.0, "None", false, std::nullopt, false, 1.0, std::nullopt, false},
    {"lowest_masked", ODD, true, "Normal", 1.0, "None", true, std::nullopt, false, 1.0, std::nullopt, false},
    {"lowest_moved_in_bands_edges", ODD, true, "Normal", 1.0, "None", false, LayerTransformState(17, 333), false, 1.0,
     std::nullopt, false},
    {"lowest_moved_off_canvas", ODD, true, "Hue", 1.0, "None", true, LayerTransformState(-2000, 5), true, 1.0,
     std::nullopt, false},
    {"lowest_translucent", ODD, true, "Normal", 0.6, "None", false, LayerTransformState(-8, -9), false, 1.0,
     std::nullopt, false},
    {"lowest_transform_opacity", ODD, true, "Normal", 1.0, "None", false, LayerTransformState(0, 0, 1.0, 1.0, 0.0, 0.5),
     false, 1.0, std::nullopt, false},
    {"lowest_multiply", ODD, true, "Multiply", 1.0, "None", true, std::nullopt, false, 1.0, std::nullopt, false},
    {"lowest_cropped_view", ODD, true, "Normal", 1.0, "None", true, LayerTransformState(30, 2), false, 1.0,
     QRect(250, 100, 500, 600), false},
};

struct Preview {
    std::unique_ptr<RasterProject> scene;
    QString id;
};

// A backdrop unless the case says lowest, the previewed layer and a
// translucent layer over it, the preview on with the values of a moving slider.
Preview preview_scene(const Case& c, bool direct) {
    // The scene is built the same way for both values of direct, from the same seeds and the same
    // case. A byte that differs between two frames therefore comes from the way the preview was
    // drawn.
    Preview preview{std::make_unique<RasterProject>(c.canvas.width(), c.canvas.height()), QString()};
    RasterProject& scene = *preview.scene;
    scene.colour_preview_direct_draw = direct;
    // The drawings stay in memory: no encode runs beside the composite.
    scene.background_encodes = false;
    scene.low_memory_mode = c.low_memory;
    while (scene.layers.size() < 3) scene.add_layer();
    for (std::size_t i = 0; i < scene.layers.size(); ++i) {
        const QString id = scene.layers[i]->id;
        {
            // The inner block ends the handle's life before the drawing is reported as changed.
            ImageHandle image = scene.edit_image(scene.current_frame, id);
            *image = drawing(c.canvas.width(), c.canvas.height(), static_cast<int>(i));
        }
        scene.mark_dirty(scene.current_frame, id);
        scene.touch_frame(scene.current_frame, id);
    }
    // This layer is blended at 0.7 over the previewed one, so the preview is not the last thing
    // drawn and an error in it still reaches the finished frame.
    Layer& top = *scene.layers[2];
    top.blend_mode = QStringLiteral("Screen");
    top.opacity = 0.7;

    // The backdrop keeps its drawing and is only hidden, so the previewed layer has index 1 and
    // the same seed in both kinds of case.
    if (c.lowest) scene.layers[0]->visible = false;
    Layer& layer = *scene.layers[1];
    preview.id = layer.id;
    scene.active_layer_id = layer.id;
    layer.blend_mode = QString::fromLatin1(c.blend_mode);
    layer.opacity = c.opacity;
    layer.filter_name = QString::fromLatin1(c.filter);
    layer.filter_strength = 0.6;
    if (c.mask) scene.add_layer_mask(layer.id, gradient_mask(c.canvas.width(), c.canvas.height()));
    if (c.move) scene.set_layer_transform_key(layer.id, scene.current_frame, *c.move);

    // The preview is on before the values change, as during a slider drag. The values are written
    // straight into the layer, so the invalidation has to come after them; otherwise a result
    // cached for the old values could be used.
    scene.set_colour_preview(true, layer.id);
    layer.color_adjustments.exposure = 0.35;
    layer.color_adjustments.saturation = -0.4;
    scene.invalidate_layer_filter_cache(layer.id);
    return preview;
}

QImage frame_of(const Case& c, RasterProject& scene) {
    CompositeOptions options;
    options.source_rect = c.source;
    return scene.composite(scene.current_frame, c.scale, options);
}

// What the window does on a slider tick.
void set_exposure(Preview& preview, double value) {
    // Only the exposure moves; the saturation of -0.4 from the set-up stays, so a tick changes one
    // value of an already adjusted layer.
    preview.scene->layer(preview.id)->color_adjustments.exposure = value;
    preview.scene->invalidate_layer_filter_cache(preview.id);
}

class ColourPreviewDirectDraw : public ::testing::TestWithParam<Case> {};

// Renders the case once with the stretched preview as the reference and once drawn directly, then
// repeats this for two slider ticks. The direct scene lives through all the rounds while each
// reference is built anew, so anything left over from an earlier tick shows as a difference.
TEST_P(ColourPreviewDirectDraw, FrameEqualsTheStretchedPreview) {
    const Case& c = GetParam();
    Preview stretched = preview_scene(c, false);
    const QImage expected = frame_of(c, *stretched.scene);
    // The reference scene is dropped before the next one is built, so that two sets of large
    // drawings are not held at once. The frame itself is kept in expected.
    stretched.scene.reset();
    Preview direct = preview_scene(c, true);
    const QImage actual = frame_of(c, *direct.scene);
    // Two null frames would satisfy the byte compare without a single row being read.
    ASSERT_FALSE(expected.isNull());
    EXPECT_TRUE(same_bytes(expected, actual));
    const std::int64_t full_bytes = std::int64_t(c.canvas.width()) * c.canvas.height() * 4;
    // The cache size tells which path was taken. On the odd canvas a full image is 1001 * 777 * 4
    // = 3,111,108 bytes, while a reduced one of 768 by 596 is 1,830,912, so reaching the full
    // figure means that a full-size filtered image was kept.
    EXPECT_EQ(c.full_size_filtered, direct.scene->filter_cache.bytes() >= full_bytes)
        << direct.scene->filter_cache.bytes();

    // The next slider ticks still match, on one thread and in bands.
    for (int threads : {1, 5}) {
        SCOPED_TRACE(threads);
        // The thread count holds until the end of this round, so the reference and the direct
        // frame are drawn under the same setting.
        const BandThreadsScope scope(threads);
        // Each round uses a value that differs from the one before it (0.35, then -0.5, then 0.8),
        // so a frame kept from an earlier tick cannot pass.
        const double exposure = threads == 1 ? -0.5 : 0.8;
        Preview reference = preview_scene(c, false);
        set_exposure(reference, exposure);
        const QImage reference_frame = frame_of(c, *reference.scene);
        reference.scene.reset();
        set_exposure(direct, exposure);
        EXPECT_TRUE(same_bytes(reference_frame, frame_of(c, *direct.scene)));
    }
}

// The case name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ColourPreviewDirectDraw, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Rows written strip by strip equal the whole stretch, whatever the ratio
// and wherever the strip starts.
TEST(NearestStretch, RowsEqualTheWholeStretch) {
    struct Ratio {
        const char* name;
        QSize source;
        QSize target;
    };
    // The pairs cover enlarging, shrinking, equal sizes and sources a single pixel wide or high,
    // where every target column or row must come from the same source line.
    const std::vector<Ratio> ratios{
        {"preview_of_large", QSize(768, 768), LARGE}, {"preview_of_odd", QSize(768, 596), ODD},
        {"low_memory_of_odd", QSize(640, 497), ODD},  {"one_column", QSize(1, 9), QSize(1, 53)},
        {"thin_strip", QSize(40, 1), QSize(257, 3)},  {"reduced_both_ways", QSize(30, 70), QSize(17, 29)},
        {"same_size", QSize(33, 21), QSize(33, 21)},
    };
    for (const Ratio& r : ratios) {
        SCOPED_TRACE(r.name);
        const QImage source = drawing(r.source.width(), r.source.height(), 3);
        // A new QImage has undefined contents, so the scale has to write every pixel of it for the
        // comparison to hold.
        QImage whole(r.target, argb32());
        fast_scale_into(whole, source);
        const NearestStretch stretch = NearestStretch::between(r.source, r.target);
        // The strip starts inside the target, so the offsets have to be counted in. For the odd
        // canvas it starts at column 333 and row 194. Narrow targets fall back to zero: a width of
        // 1 gives left 0, and a height of 3 gives top 0.
        const int left = r.target.width() / 3;
        const int top = r.target.height() / 4;
        QImage part(r.target.width() - left, r.target.height() - top, argb32());
        // The row offset comes before the column offset here, the reverse of the order that copy
        // takes below.
        stretch.write_rows(source, top, left, part);
        EXPECT_TRUE(same_bytes(whole.copy(left, top, part.width(), part.height()), part));
    }
}

}  // namespace
}  // namespace ov
