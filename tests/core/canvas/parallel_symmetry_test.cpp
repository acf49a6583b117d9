// Strokes with 8 radial copies that overlap at the centre: with row bands on
// the pool the layer ends exactly as when one thread paints the copies one
// by one in order.
#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>
#include <string>

#include "core/canvas/raster_canvas.h"
#include "core/monotonic_clock.h"
#include "core/parallel_bands.h"
#include "support/canvas_helpers.h"
#include "support/image_assert.h"

namespace ov::test {
namespace {

constexpr int SIDE = 420;

struct SymmetryCase {
    const char* name;
    const char* preset;
    double size;
    bool pen;
    bool alpha_locked;
};
const SymmetryCase CASES[] = {
    {"round_mouse", "Round Brush", 64, false, false},      {"round_pen", "Round Brush", 90, true, false},
    {"soft_pen", "Soft Round", 120, true, false},          {"eraser_pen", "Studio Eraser", 70, true, false},
    {"star_tip_mouse", "Star Brush", 48, false, false},    {"stamp_mouse", "Star Stamp", 40, false, false},
    {"round_alpha_locked", "Round Brush", 80, true, true},
};

TabletSample pen_sample(double pressure) {
    TabletSample s;
    s.device = QStringLiteral("stylus");
    s.pressure = pressure;
    return s;
}

// The layer after one stroke from near the centre outwards and back across
// it; `before` gets the layer as it was.
QImage stroke_layer(const SymmetryCase& c, int threads, QImage* before = nullptr) {
    const BandThreadsScope scope(threads);
    ManualClock clock;
    RasterProject project(SIDE, SIDE);
    {
        // Something under the stroke for the eraser and alpha lock.
        ImageHandle image = project.edit_image(1, project.active_layer_id);
        QPainter painter(image.get());
        painter.fillRect(QRect(60, 60, 300, 300), QColor(200, 150, 40, 220));
        painter.fillRect(QRect(150, 0, 40, SIDE), QColor(20, 90, 200));
        painter.end();
        project.mark_dirty(1, project.active_layer_id);
        if (before) *before = image->copy();
    }
    project.active_layer().alpha_locked = c.alpha_locked;
    RasterCanvas canvas(&project);
    canvas.brush.set_preset(QString::fromLatin1(c.preset));
    canvas.brush.set_size(c.size);
    canvas.brush.set_color(QColor(30, 60, 140, 200));
    canvas.set_symmetry(false, false, true, 8);

    auto sample = [&](int i) { return c.pen ? pen_sample(0.45 + 0.05 * (i % 9)) : mouse_sample(); };
    canvas._begin_draw(QPointF(214.5, 203.25), sample(0));
    for (int i = 1; i <= 40; ++i) {
        clock.advance(1.0 / 240);
        const double t = i / 40.0;
        canvas._continue_filtered_draw(QPointF(214.5 + 150 * t, 203.25 + 60 * std::sin(6 * t)), sample(i));
    }
    for (int i = 1; i <= 30; ++i) {
        clock.advance(1.0 / 240);
        canvas._continue_filtered_draw(QPointF(364.5 - 10.0 * i, 203.25 + 1.5 * i), sample(i));
    }
    canvas._finish_draw();
    const ImageHandle layer = project.decode(1, project.active_layer_id);
    return layer ? layer->copy() : QImage();
}

class ParallelSymmetry : public ::testing::TestWithParam<SymmetryCase> {};

TEST_P(ParallelSymmetry, BandsEqualCopiesPaintedInOrderOnOneThread) {
    QImage before;
    const QImage one = stroke_layer(GetParam(), 1, &before);
    ASSERT_FALSE(one.isNull());
    EXPECT_NE(one, before);
    EXPECT_IMAGES_EQ(one, stroke_layer(GetParam(), 6));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ParallelSymmetry, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<SymmetryCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace ov::test
