// The live colour preview paints its full-size images into buffers kept from
// one update to the next: no update may show an earlier update's pixels, and
// no image handed out may change afterwards.
#include <gtest/gtest.h>

#include <QPainter>
#include <memory>
#include <vector>

#include "core/layers/raster_project.h"
#include "core/numeric.h"
#include "support/image_assert.h"

namespace ov {
namespace {

// Opaque bands and a half-transparent square, so that both the colour and
// the alpha of a stale pixel would show.
QImage drawing(int width, int height) {
    QImage image(width, height, argb32());
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) row[x] = qRgb((x * 11) & 255, (y * 7) & 255, ((x + 2 * y) * 5) & 255);
    }
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(width / 4, height / 4, width / 2, height / 3), QColor(40, 200, 90, 120));
    return image;
}

struct PreviewScene {
    std::unique_ptr<RasterProject> scene;
    QString id;

    PreviewScene(int width, int height, const QString& filter) : scene(std::make_unique<RasterProject>(width, height)) {
        scene->colour_preview_max_dimension = 16;
        Layer& layer = scene->active_layer();
        id = layer.id;
        layer.filter_name = filter;
        layer.filter_strength = 0.6;
        {
            ImageHandle image = scene->edit_image(scene->current_frame, id);
            *image = drawing(width, height);
        }
        scene->mark_dirty(scene->current_frame, id);
        scene->touch_frame(scene->current_frame, id);
    }

    // What the window does on a slider tick.
    QImage update(const ColorAdjustments& values) {
        scene->active_layer().color_adjustments = values;
        scene->invalidate_layer_filter_cache(id);
        return scene->composite(scene->current_frame);
    }
};

ColorAdjustments exposure(double value) {
    ColorAdjustments values;
    values.exposure = value;
    return values;
}

ColorAdjustments inverted_and_bright() {
    ColorAdjustments values;
    values.invert = true;
    values.brightness = 0.3;
    return values;
}

TEST(ColourPreviewBuffers, EachUpdateMatchesAFreshScene) {
    const std::vector<ColorAdjustments> ticks{exposure(0.4),         exposure(-0.7), exposure(0.4),
                                              inverted_and_bright(), exposure(1.5),  exposure(0.05),
                                              inverted_and_bright()};
    for (const char* filter : {"None", "Color Tint", "Shadow"}) {
        SCOPED_TRACE(filter);
        PreviewScene live(61, 47, filter);
        live.scene->set_colour_preview(true, live.id);
        // Held throughout, as a caller keeping an old frame would.
        const QImage first = live.update(ticks.front());
        const QImage first_pixels = first.copy();
        QImage shown;  // the canvas keeps only the latest
        for (std::size_t i = 1; i < ticks.size(); ++i) {
            SCOPED_TRACE(i);
            shown = live.update(ticks[i]);
            PreviewScene fresh(61, 47, filter);
            fresh.scene->set_colour_preview(true, fresh.id);
            EXPECT_IMAGES_EQ(fresh.update(ticks[i]), shown);
        }
        EXPECT_IMAGES_EQ(first_pixels, first) << "an earlier frame changed under its holder";

        // After the preview the full-resolution result is drawn again.
        live.scene->set_colour_preview(false, live.id);
        PreviewScene fresh(61, 47, filter);
        EXPECT_IMAGES_EQ(fresh.update(ticks.back()), live.update(ticks.back()));
    }
}

// The reduced result is stretched back exactly as a fast QImage scale does,
// whatever the ratio, also when the stretch is painted into a kept buffer.
TEST(ColourPreviewBuffers, StretchMatchesAFastScale) {
    struct Case {
        const char* name;
        QSize size;
    };
    const std::vector<Case> cases{
        {"odd ratio", QSize(61, 47)},
        {"one column", QSize(1, 53)},
        {"wide strip", QSize(257, 3)},
        {"square", QSize(96, 96)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RasterProject scene(64, 64);
        scene.colour_preview_max_dimension = 16;
        Layer& layer = scene.active_layer();
        const QImage image = drawing(c.size.width(), c.size.height());
        scene.set_colour_preview(true, layer.id);
        for (double value : {0.6, -0.4}) {
            layer.color_adjustments = exposure(value);
            scene.invalidate_layer_filter_cache(layer.id);
            const double scale = 16.0 / std::max(c.size.width(), c.size.height());
            const QSize reduced(std::max(1, round_half_even(c.size.width() * scale)),
                                std::max(1, round_half_even(c.size.height() * scale)));
            const QImage expected =
                apply_color_adjustments(image.scaled(reduced, Qt::IgnoreAspectRatio, Qt::FastTransformation),
                                        layer.color_adjustments)
                    .scaled(c.size, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                    .convertToFormat(argb32());
            EXPECT_IMAGES_EQ(expected, scene._apply_filter(image, layer, 1));
        }
    }
}

}  // namespace
}  // namespace ov
