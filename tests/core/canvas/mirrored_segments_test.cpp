/*
 * Drives a raster canvas through whole brush strokes and checks the pixels, off-canvas tiles and
 * undo records they leave. Apart from the straight-mode test, each test sets brush and canvas
 * options first, opens a stroke through the fixture, then feeds it points, usually with the manual
 * clock moved on before each one. Results are read from the stroke state behind CanvasProbe and
 * from the project, which holds the tiles beyond the 1920x1080 frame.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/canvas/raster_canvas.h"
#include "core/monotonic_clock.h"
#include "support/canvas_helpers.h"

namespace ov::test {
namespace {

// A canvas with an open stroke recording tile undo, as the stroke start leaves it.
class StrokeCanvas : public ::testing::Test {
protected:
    void SetUp() override {
        canvas.brush.set_preset(QStringLiteral("Round Brush"));
        canvas.brush.set_size(10);
        // With streamline at 0 the tests can expect exact travelled distances, such as 200.0 for a
        // move from x = 100 to x = 300.
        canvas.brush.set_dynamics(DynamicsOptions{.streamline = 0.0});
        canvas.brush.set_color(QColor(255, 0, 0));
    }

    // Options such as symmetry must be set before this call, because the transforms are stored on
    // the stroke here. The undo builder is given the stroke image, so that image has to be fetched
    // first. A failed ASSERT leaves only this helper, not the calling test.
    void open_stroke(QPointF point, const TabletSample& sample) {
        canvas._begin_draw(point, sample);
        ASSERT_TRUE(canvas.drawing());
        auto& stroke = CanvasProbe::stroke(canvas);
        const QString layer_id = project.active_layer_id;
        stroke._stroke_image = project.edit_image(project.current_frame, layer_id);
        stroke.undo_builder = std::make_unique<TileUndo>(project, project.current_frame, layer_id, stroke._stroke_image);
        stroke._stroke_symmetry_transforms = canvas._symmetry_transforms();
    }

    // Reads the open stroke's image, so a stroke must have its image set, and the coordinates must
    // lie inside the frame. Zero means that no paint reached the pixel.
    int alpha_at(int x, int y) { return qAlpha(CanvasProbe::stroke(canvas)._stroke_image->pixel(x, y)); }

    ManualClock clock;
    // Declared before the canvas, which keeps a pointer to it: members are built in this order and
    // destroyed in reverse, so the project outlives the canvas.
    RasterProject project{1920, 1080};
    RasterCanvas canvas{&project};
};

TEST_F(StrokeCanvas, MouseMovesPaintAlongTheLine) {
    open_stroke({100, 100}, mouse_sample());
    for (int x = 110; x <= 300; x += 10) {
        clock.advance(1.0 / 120);
        canvas._continue_filtered_draw(QPointF(x, 100), mouse_sample());
    }
    // A mouse stroke is never held back.
    EXPECT_TRUE(CanvasProbe::stroke(canvas)._pressure_tail_packets.empty());
    EXPECT_TRUE(CanvasProbe::stroke(canvas)._stroke_had_motion);
    EXPECT_DOUBLE_EQ(CanvasProbe::stroke(canvas)._stroke_distance, 200.0);
    EXPECT_GT(alpha_at(200, 100), 0);
    // 40 pixels below the line, far outside a brush of size 10.
    EXPECT_EQ(alpha_at(200, 140), 0);
    EXPECT_EQ(alpha_at(400, 100), 0);
    EXPECT_FALSE(CanvasProbe::stroke(canvas).undo_builder->before.empty());
}

TEST_F(StrokeCanvas, PressureOnlyChangeWhileStillPaintsNothing) {
    TabletSample pen;
    pen.device = QStringLiteral("stylus");
    pen.pressure = 0.3;
    canvas.brush.set_stroke_taper(true, false, 1.0, 1.0);  // no press dot
    open_stroke({100, 100}, pen);
    for (double pressure : {0.5, 0.7, 0.9}) {
        pen.pressure = pressure;
        clock.advance(1.0 / 120);
        canvas._continue_filtered_draw(QPointF(100, 100), pen);
    }
    EXPECT_TRUE(CanvasProbe::stroke(canvas)._pressure_tail_packets.empty());
    EXPECT_EQ(alpha_at(100, 100), 0);
    // The filter still follows the pen from its 0.3 start although no paint is laid, so a later
    // move does not begin from stale pressure.
    EXPECT_GT(CanvasProbe::stroke(canvas)._pressure_filter_sample.pressure, 0.3);
}

TEST_F(StrokeCanvas, PenTaperHoldsTheTailUntilTheEnd) {
    canvas.brush.set_stroke_taper(true, true, 1.0, 1.0);
    canvas.brush.set_pressure_dynamics(true, false, 0.1, 1.0);
    const double configured = canvas.brush.taper_length_pixels();
    // The rest of the test relies on the 20 pixel stroke being shorter than this taper, so a
    // different length stops it here.
    ASSERT_DOUBLE_EQ(configured, 25.0);
    TabletSample pen;
    pen.device = QStringLiteral("stylus");
    pen.pressure = 0.8;
    open_stroke({100, 100}, pen);
    for (int x = 102; x <= 120; x += 2) {
        clock.advance(1.0 / 120);
        canvas._continue_filtered_draw(QPointF(x, 100), pen);
    }
    auto& stroke = CanvasProbe::stroke(canvas);
    // Shorter than the taper: every packet waits.
    EXPECT_FALSE(stroke._pressure_tail_packets.empty());
    EXPECT_EQ(alpha_at(110, 100), 0);
    const double total = stroke._stroke_distance;
    // Ending the stroke releases the held packets, and only then does paint appear.
    const QRectF painted = canvas._flush_pressure_tail(true);
    EXPECT_FALSE(painted.isEmpty());
    EXPECT_TRUE(stroke._pressure_tail_packets.empty());
    EXPECT_DOUBLE_EQ(total, 20.0);
    // The 25 pixel taper does not fit at both ends of a 20 pixel stroke, so each end gets 0.45 *
    // 20 = 9 pixels, leaving 2 in the middle.
    EXPECT_DOUBLE_EQ(stroke._stroke_symmetric_taper_length, 0.45 * total);
    EXPECT_GT(alpha_at(110, 100), 0);
}

TEST_F(StrokeCanvas, XMirrorPaintsTheMirroredCopy) {
    canvas.set_symmetry(true, false, false);
    open_stroke({10, 500}, mouse_sample());
    for (int x = 12; x <= 30; x += 2) {
        clock.advance(1.0 / 120);
        canvas._continue_filtered_draw(QPointF(x, 500), mouse_sample());
    }
    EXPECT_GT(alpha_at(20, 500), 0);
    // The mirror maps x to 1920 - x, so 20 lands on 1900, while the axis at 960 stays untouched.
    EXPECT_GT(alpha_at(1900, 500), 0);
    EXPECT_EQ(alpha_at(960, 500), 0);
}

TEST_F(StrokeCanvas, SegmentOutsideTheWorkspacePaintsNothing) {
    open_stroke({100, 100}, mouse_sample());
    // Called directly to get the painted rectangle, which is null when the segment is skipped.
    const QRectF rect = canvas._render_brush_segment(*CanvasProbe::stroke(canvas)._stroke_image, QPointF(-4000, 0),
                                                     QPointF(-3990, 0), mouse_sample(), nullptr);
    EXPECT_TRUE(rect.isNull());
}

TEST_F(StrokeCanvas, StraightModeDefersPainting) {
    // Opened by hand because open_stroke passes no modifier. The image is still needed for
    // alpha_at to read.
    canvas._begin_draw(QPointF(100, 100), mouse_sample(), Qt::ShiftModifier);
    auto& stroke = CanvasProbe::stroke(canvas);
    stroke._stroke_image = project.edit_image(project.current_frame, project.active_layer_id);
    stroke.undo_builder =
        std::make_unique<TileUndo>(project, project.current_frame, project.active_layer_id, stroke._stroke_image);
    canvas._continue_filtered_draw(QPointF(200, 100), mouse_sample());
    // The end point follows the pointer even though the line between is not painted yet.
    EXPECT_EQ(stroke.last_canvas, QPointF(200, 100));
    EXPECT_TRUE(stroke._pressure_tail_packets.empty());
    EXPECT_EQ(alpha_at(150, 100), 0);
}

TEST_F(StrokeCanvas, RulersHoldTheStrokeOnAStraightLine) {
    canvas.set_guide_options(false, 2, true);
    open_stroke({100, 100}, mouse_sample());
    // Offsets from the start are (10, 1), (50, 4) and (100, -4), all mainly horizontal, so the
    // direction is (1, 0) and y stays at 100.
    const QPointF moves[] = {{110, 101}, {150, 104}, {200, 96}};
    for (QPointF p : moves) {
        clock.advance(1.0 / 120);
        canvas._continue_filtered_draw(p, mouse_sample());
    }
    auto& stroke = CanvasProbe::stroke(canvas);
    ASSERT_TRUE(stroke._stroke_constraint_vector.has_value());
    EXPECT_EQ(*stroke._stroke_constraint_vector, QPointF(1, 0));
    EXPECT_DOUBLE_EQ(stroke.last_canvas.y(), 100.0);
    EXPECT_GT(alpha_at(180, 100), 0);
}


TEST_F(StrokeCanvas, LineAcrossTheRightEdgePaintsFrameAndTiles) {
    canvas.brush.set_size(20);
    open_stroke({1900, 500}, mouse_sample());
    for (int x = 1910; x <= 1960; x += 10) {
        clock.advance(1.0 / 120);
        canvas._continue_filtered_draw(QPointF(x, 500), mouse_sample());
    }
    const QString layer_id = project.active_layer_id;
    EXPECT_GT(alpha_at(1910, 500), 0);
    EXPECT_GT(alpha_at(1919, 500), 0);
    // Tiles are 128 pixels wide and high: column 15 starts at 15 * 128 = 1920, the first column
    // past the frame, and row 3 starts at 384.
    ASSERT_TRUE(project.has_offcanvas_tile(1, layer_id, 15, 3));
    const ImageHandle tile = project.decode_offcanvas_tile(1, layer_id, 15, 3);
    EXPECT_GT(qAlpha(tile->pixel(1940 - 1920, 500 - 384)), 0);
    // Tiles wholly inside the canvas are never created.
    EXPECT_FALSE(project.has_offcanvas_tile(1, layer_id, 14, 3));

    // The tile is captured once, as absent, and reported changed.
    auto& stroke = CanvasProbe::stroke(canvas);
    ASSERT_TRUE(stroke._offcanvas_undo_before.has_value());
    const auto& before = *stroke._offcanvas_undo_before;
    ASSERT_EQ(before.count({15, 3}), 1u);
    // A key with an empty value means the tile did not exist before the stroke, whereas a missing
    // key means it was not captured.
    EXPECT_FALSE(before.at({15, 3}).has_value());
    const auto [changed_before, changed_after] = canvas._offcanvas_undo_after(1, layer_id);
    ASSERT_EQ(changed_before.count({15, 3}), 1u);
    EXPECT_FALSE(changed_before.at({15, 3}).has_value());
    ASSERT_TRUE(changed_after.at({15, 3}).has_value());
    EXPECT_GT(qAlpha(changed_after.at({15, 3})->pixel(20, 116)), 0);
}

TEST_F(StrokeCanvas, WithoutOffcanvasDrawingNothingLeavesTheCanvas) {
    canvas.allow_offcanvas_workspace = false;
    canvas.brush.set_size(20);
    open_stroke({1900, 500}, mouse_sample());
    QRectF painted;
    for (int x = 1910; x <= 1960; x += 10) {
        clock.advance(1.0 / 120);
        canvas._continue_filtered_draw(QPointF(x, 500), mouse_sample());
    }
    // Paints the whole line again in one segment to get its rectangle. Unclipped, it would reach
    // past x = 1960.
    painted = canvas._render_brush_segment(*CanvasProbe::stroke(canvas)._stroke_image, QPointF(1900, 500),
                                           QPointF(1960, 500), mouse_sample(), nullptr);
    EXPECT_GT(alpha_at(1915, 500), 0);
    EXPECT_FALSE(project.has_offcanvas_tile(1, project.active_layer_id, 15, 3));
    EXPECT_FALSE(CanvasProbe::stroke(canvas)._offcanvas_undo_before.has_value());
    // QRectF::contains is false for a null rectangle, so this also requires that something was
    // painted.
    EXPECT_TRUE(QRectF(0, 0, 1920, 1080).contains(painted));
}


TEST_F(StrokeCanvas, MirroredCopiesTakeTheirOwnPaths) {
    canvas.set_symmetry(true, false, false);
    canvas.brush.set_size(20);
    open_stroke({30, 500}, mouse_sample());
    for (int x = 20; x >= -40; x -= 10) {
        clock.advance(1.0 / 120);
        canvas._continue_filtered_draw(QPointF(x, 500), mouse_sample());
    }
    const QString layer_id = project.active_layer_id;
    // Left of the canvas: tile (-1, 3); its mirror right of it: tile (15, 3).
    EXPECT_TRUE(project.has_offcanvas_tile(1, layer_id, -1, 3));
    EXPECT_TRUE(project.has_offcanvas_tile(1, layer_id, 15, 3));
    EXPECT_GT(alpha_at(5, 500), 0);
    // Pixel 5 spans 5 to 6, which mirrors to 1914 to 1915, hence pixel 1914.
    EXPECT_GT(alpha_at(1914, 500), 0);
    const auto& before = *CanvasProbe::stroke(canvas)._offcanvas_undo_before;
    EXPECT_EQ(before.count({-1, 3}), 1u);
    EXPECT_EQ(before.count({15, 3}), 1u);
}

}  // namespace
}  // namespace ov::test
