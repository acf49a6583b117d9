/*
 * Paints a raster canvas into an image and checks chosen pixels, covering the view mapping, the
 * overlays, onion ghosts, playback and tiles beside the canvas. PaintScene holds one project and a
 * canvas bound to it, with a red block on frame 1. A test changes view fields, flags or artwork,
 * renders through paint_viewport_image, and reads colours back at scene points with at_scene. New
 * artwork has to be marked dirty, invalidated and refreshed before it is rendered.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <string>

#include "core/canvas/raster_canvas.h"
#include "core/layers/helpers.h"
#include "support/canvas_helpers.h"
#include "support/image_assert.h"

namespace ov::test {
namespace {

constexpr int W = 200;
constexpr int H = 100;
const QColor RED(220, 20, 20);
const QRgb RED_RGB = qRgb(220, 20, 20);
const QRgb WHITE_RGB = qRgb(255, 255, 255);

// Compares all four channels exactly, so a blended or rounded pixel does not count as a match.
// Rows are read as QRgb, which requires an image with 32 bits per pixel.
bool has_colour(const QImage& image, const QColor& colour) {
    const QRgb wanted = colour.rgba();
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (row[x] == wanted) return true;
        }
    }
    return false;
}

struct PaintScene {
    // Declared before canvas, which keeps a pointer to it: the project is built first and
    // destroyed last.
    RasterProject project{W, H};
    RasterCanvas canvas{&project};

    PaintScene() {
        canvas.resize(300, 200);
        // Only the fourth flag is on. It goes with the dimmed area around the canvas, which
        // NoWorkspaceWhenOffCanvasDrawingIsOff checks with the flag off.
        canvas.set_display_overlays(false, false, false, true);
        // Covers x 50 to 69 and y 25 to 34, so the tests sample (60, 30), well away from blended
        // edges.
        paint(RED, QRect(50, 25, 20, 10));
    }
    void paint(const QColor& colour, QRect rect, int frame = 1) {
        ImageHandle image = project.edit_image(frame, project.active_layer_id);
        QPainter painter(image.get());
        painter.fillRect(rect, colour);
        // Painting ends before the image is marked dirty and the canvas refreshes from it.
        painter.end();
        project.mark_dirty(frame, project.active_layer_id);
        canvas.invalidate(frame);
        canvas.refresh_frame();
    }
    // The colour shown at a scene point; transparent when it lies outside the widget.
    QRgb at_scene(const QImage& image, QPointF scene) const {
        const QPoint p = canvas.canvas_transform().map(scene).toPoint();
        return image.rect().contains(p) ? image.pixel(p) : 0u;
    }
};

TEST(CanvasPaintSteps, GridAndRulerSteps) {
    struct Case {
        int width, height, grid, ruler;
    };
    // The expected values fit height / 16 and height / 12 with floors of 25 and 50, ties going to
    // the even number: 1080 / 16 = 67.5 gives 68, 1000 / 16 = 62.5 gives 62, and 1230 / 12 = 102.5
    // gives 102. At 64 both floors apply.
    for (const Case& c : {Case{1920, 1080, 68, 90}, Case{1280, 720, 45, 60}, Case{64, 64, 25, 50},
                          Case{1000, 1000, 62, 83}, Case{1230, 1230, 77, 102}}) {
        EXPECT_EQ(grid_step_for(c.width, c.height), c.grid) << c.width;
        EXPECT_EQ(ruler_step_for(c.width, c.height), c.ruler) << c.width;
    }
}

struct ViewCase {
    const char* name;
    double zoom;
    double rotation;
    bool flip;
};

class CanvasViewportPaint : public ::testing::TestWithParam<ViewCase> {};

TEST_P(CanvasViewportPaint, TheCanvasLandsWhereTheViewMappingSays) {
    const ViewCase& c = GetParam();
    PaintScene s;
    // The view fields are set after the artwork was refreshed, and no further refresh is needed
    // before rendering.
    s.canvas.zoom = c.zoom;
    s.canvas.view_rotation = c.rotation;
    s.canvas.view_flip_x = c.flip;
    const QImage image = paint_viewport_image(s.canvas);
    EXPECT_EQ(s.at_scene(image, QPointF(60, 30)), RED_RGB);
    EXPECT_EQ(s.at_scene(image, QPointF(110, 50)), WHITE_RGB);
    // Just outside the canvas: the dimmed workspace.
    const QRgb outside = s.at_scene(image, QPointF(-4, 50));
    // Zoom or rotation can push this point off the widget, where at_scene returns 0 and there is
    // no shade to compare.
    if (outside != 0u) {
        EXPECT_EQ(outside, s.canvas.viewport_color.darker(118).rgb());
    }
    EXPECT_GT(s.canvas.performance_governor.viewport_ema_ms(), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, CanvasViewportPaint,
                         ::testing::Values(ViewCase{"fit", 1.0, 0, false}, ViewCase{"zoom2", 2.0, 0, false},
                                           ViewCase{"half", 0.5, 0, false}, ViewCase{"rot90", 1.0, 90, false},
                                           ViewCase{"rot30_flip", 1.3, 30, true}),
                         [](const ::testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.name); });

TEST(CanvasViewportPaintOverlays, GatesAndGridStayWhileTheCameraMoves) {
    PaintScene s;
    s.canvas.set_display_overlays(true, true, true, true);
    const QImage still = paint_viewport_image(s.canvas);
    s.project.set_camera_key(1, CameraState(30, 10));
    s.canvas.invalidate();
    s.canvas.refresh_frame();
    const QImage moved = paint_viewport_image(s.canvas);
    // The gate outline is where it was; the artwork moved.
    const QPoint gate_corner = s.canvas.view_transform().map(QPointF(0, 50)).toPoint();
    EXPECT_EQ(moved.pixelColor(gate_corner), still.pixelColor(gate_corner));
    const QPoint red_before = s.canvas.view_transform().map(QPointF(52, 27)).toPoint();
    EXPECT_EQ(still.pixel(red_before), RED_RGB);
    EXPECT_NE(moved.pixel(red_before), RED_RGB);
}

TEST(CanvasViewportPaintOverlays, NoWorkspaceWhenOffCanvasDrawingIsOff) {
    PaintScene s;
    s.canvas.set_display_overlays(false, false, true, false);
    const QImage image = paint_viewport_image(s.canvas);
    EXPECT_FALSE(has_colour(image, s.canvas.viewport_color.darker(118)));
    // No guard for 0 here: at the default view this point has to lie inside the widget.
    EXPECT_EQ(s.at_scene(image, QPointF(-4, 50)), s.canvas.viewport_color.rgb());
    EXPECT_EQ(s.at_scene(image, QPointF(60, 30)), RED_RGB);
}

TEST(CanvasViewportPaintOverlays, BrushCursorOutsidePlaybackOnly) {
    PaintScene s;
    s.canvas.set_brush_size(40);
    auto& nav = CanvasProbe::nav(s.canvas);
    const QImage without = paint_viewport_image(s.canvas);
    nav.last_screen = QPointF(150, 100);
    EXPECT_NE(paint_viewport_image(s.canvas), without);
    s.canvas.set_playback(true);
    const QImage played = paint_viewport_image(s.canvas);
    // Moves the cursor from the widget's centre to far outside it. Identical images show that
    // playback ignores its position.
    nav.last_screen = QPointF(-1000, -1000);
    EXPECT_EQ(paint_viewport_image(s.canvas), played);
    // Playback shows the proxy.
    EXPECT_TRUE(CanvasProbe::display(s.canvas).proxy_cache.contains({1, 500}));
    const QColor shown = QColor::fromRgb(s.at_scene(played, QPointF(60, 30)));
    // Loose bounds instead of an exact match: red may drop from 220 to 151 and green may rise from
    // 20 to 79.
    EXPECT_GT(shown.red(), 150);
    EXPECT_LT(shown.green(), 80);
}

TEST(CanvasViewportPaintOverlays, OnionGhostOfTheEarlierKey) {
    PaintScene s;
    // Filling with a fully transparent colour leaves the pixels unchanged, so this call matters
    // only for the key it creates.
    s.paint(QColor(0, 0, 0, 0), QRect(0, 0, 1, 1), 3);  // an empty key at frame 3
    s.project.current_frame = 3;
    s.canvas.set_onion_config(1, 0, 1.0, 1.0, QStringLiteral("#D94B50"), QStringLiteral("#3E9B72"),
                              QStringLiteral("filled"));
    // The refresh inside paint ran before current_frame became 3, so the frame has to be refreshed
    // again.
    s.canvas.refresh_frame();
    const QImage image = paint_viewport_image(s.canvas);
    // At full opacity the filled ghost of frame 1 has exactly the first configured colour.
    EXPECT_EQ(s.at_scene(image, QPointF(60, 30)), qRgb(0xD9, 0x4B, 0x50));
    s.canvas.set_onion_enabled(false);
    EXPECT_EQ(s.at_scene(paint_viewport_image(s.canvas), QPointF(60, 30)), WHITE_RGB);
}

TEST(CanvasViewportPaintOverlays, AHeldDrawingShowsOnceAndUntinted) {
    PaintScene s;
    // Half-transparent, so a tinted ghost beneath it would show through.
    s.paint(QColor(0, 0, 255, 128), QRect(10, 10, 20, 20));
    s.project.frame_end = 10;
    s.canvas.set_onion_config(1, 0, 1.0, 1.0, QStringLiteral("#D94B50"), QStringLiteral("#3E9B72"),
                              QStringLiteral("filled"));
    // Frame 1 holds the key itself, while frame 4 still shows that key because no later one
    // exists. Neither may add a ghost of the same drawing.
    for (int frame : {1, 4}) {
        s.project.current_frame = frame;
        s.canvas.set_onion_enabled(true);
        s.canvas.refresh_frame();
        const QImage ghosted = paint_viewport_image(s.canvas);
        s.canvas.set_onion_enabled(false);
        const QImage plain = paint_viewport_image(s.canvas);
        EXPECT_EQ(s.at_scene(ghosted, QPointF(20, 20)), s.at_scene(plain, QPointF(20, 20))) << frame;
        EXPECT_EQ(s.at_scene(ghosted, QPointF(60, 30)), RED_RGB) << frame;
    }
}

TEST(CanvasViewportPaintOverlays, FrameWithTilesPaintsTheLayersDirectly) {
    PaintScene s;
    ImageHandle tile = s.project.edit_offcanvas_tile(1, s.project.active_layer_id, -1, 0);
    {
        QPainter painter(tile.get());
        // The filled strip is local x 100 to 127. With tile -1 ending at the canvas edge, 128
        // pixels wide, that is scene x -28 to -1, which contains the sampled -10.
        painter.fillRect(QRect(100, 0, 28, 128), Qt::blue);
    }
    s.project.mark_offcanvas_dirty(1, s.project.active_layer_id, -1, 0);
    s.canvas.invalidate(1);
    s.canvas.refresh_frame();
    const QImage image = paint_viewport_image(s.canvas);
    EXPECT_EQ(s.at_scene(image, QPointF(-10, 30)), qRgb(0, 0, 255));
    EXPECT_EQ(s.at_scene(image, QPointF(60, 30)), RED_RGB);
}

}  // namespace
}  // namespace ov::test
