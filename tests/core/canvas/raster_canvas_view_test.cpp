/*
 * Checks how the raster canvas maps between widget pixels, scene coordinates and a layer's own
 * coordinates, and how navigation input changes that mapping. The expected chain runs from scene
 * through the optional camera and then the view transform (fit scale, zoom, pan, flip, rotation)
 * to the widget; to_scene runs it backwards, and to_canvas also undoes the layer transform for
 * some tools. A parameterised suite covers the fit scale alone, while the fixture tests share one
 * 1920 x 1080 project in a 956 x 576 widget. The last tests drive wheel, drag and paint through
 * the widget and compare zoom, anchor points and pixels.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWheelEvent>
#include <cmath>
#include <string>

#include "core/canvas/raster_canvas.h"
#include "core/monotonic_clock.h"
#include "recording_canvas.h"
#include "support/canvas_helpers.h"

namespace ov::test {
namespace {

void expect_near(QPointF actual, QPointF expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

// The expected scale is the tighter of (widget - 36) / project over both axes, times the zoom. For
// 1920 x 1080 in 956 x 576 that is min(920 / 1920, 540 / 1080) = 0.479. The 4096 square at zoom
// 0.1 would come to 0.0044, so its 0.02 pins the lower bound of the scale.
struct ViewCase {
    int project_w, project_h, widget_w, widget_h;
    double zoom;
    double expected_scale;
};

class ViewScale : public ::testing::TestWithParam<ViewCase> {};

TEST_P(ViewScale, FitsTheFrameIntoTheWidget) {
    const ViewCase& c = GetParam();
    RasterProject project(c.project_w, c.project_h);
    RasterCanvas canvas(&project);
    canvas.resize(c.widget_w, c.widget_h);
    canvas.zoom = c.zoom;
    EXPECT_DOUBLE_EQ(canvas.view_scale(), c.expected_scale);
    // At zoom 1 the frame is centred with 18 pixels to spare on the tighter side.
    if (c.zoom == 1.0) {
        const QRectF frame = canvas.canvas_polygon().boundingRect();
        EXPECT_NEAR(frame.center().x(), c.widget_w / 2.0, 1e-9);
        EXPECT_NEAR(frame.center().y(), c.widget_h / 2.0, 1e-9);
        // The tighter side differs by case, hence the minimum: for 956 x 576 the left margin is 18
        // while the top one is 29.25.
        EXPECT_NEAR(std::min(frame.left(), frame.top()), 18.0, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ViewScale,
                         ::testing::Values(ViewCase{1920, 1080, 956, 576, 1.0, 0.4791666666666667},
                                           ViewCase{1920, 1080, 956, 576, 2.0, 0.9583333333333334},
                                           ViewCase{4096, 4096, 356, 216, 0.1, 0.02},
                                           ViewCase{1000, 500, 1036, 536, 1.0, 1.0}),
                         [](const ::testing::TestParamInfo<ViewCase>& info) {
                             // Test names may hold just letters, digits and underscores, so the
                             // zoom goes in as a whole percentage: 0.1 gives "zoom10".
                             const ViewCase& c = info.param;
                             return std::to_string(c.project_w) + "x" + std::to_string(c.project_h) + "_in_" +
                                    std::to_string(c.widget_w) + "x" + std::to_string(c.widget_h) + "_zoom" +
                                    std::to_string(static_cast<int>(c.zoom * 100));
                         });

// The canvas keeps a pointer to the project, so the project must be declared first: members are
// destroyed in reverse order, and the canvas has to go before what it points to.
class CanvasView : public ::testing::Test {
protected:
    ManualClock clock{1000.0};
    RasterProject project{1920, 1080, 24};
    RecordingCanvas canvas{&project};

    void SetUp() override { canvas.resize(956, 576); }
    // Half of the 956 x 576 set in SetUp; a change to that size must change this point too.
    QPointF centre() const { return QPointF(478, 288); }
};

TEST_F(CanvasView, ViewTransformPlacesFlipsAndRotates) {
    // About 0.479 here, so ten project pixels to the right of the centre appear about 4.79 widget
    // pixels away.
    const double s = canvas.view_scale();
    const QPointF frame_centre(960, 540);
    expect_near(canvas.view_transform().map(frame_centre), centre());
    canvas.pan = QPointF(10, -5);
    expect_near(canvas.view_transform().map(frame_centre), centre() + QPointF(10, -5));
    canvas.pan = QPointF();

    const QPointF right_of_centre(970, 540);
    expect_near(canvas.view_transform().map(right_of_centre), centre() + QPointF(10 * s, 0));
    canvas.view_flip_x = true;
    expect_near(canvas.view_transform().map(right_of_centre), centre() + QPointF(-10 * s, 0));
    // A positive angle turns the picture clockwise on screen.
    canvas.view_rotation = 90;
    // The flip acts before the rotation: the point first goes to the left of the centre, and a
    // quarter turn clockwise then carries left to up, which is negative y on screen. In the
    // opposite order it would end up below.
    expect_near(canvas.view_transform().map(right_of_centre), centre() + QPointF(0, -10 * s));
    canvas.view_flip_x = false;
    expect_near(canvas.view_transform().map(right_of_centre), centre() + QPointF(0, 10 * s));
}

TEST_F(CanvasView, WidgetToSceneRoundTrips) {
    struct Case {
        double zoom;
        QPointF pan;
        double rotation;
        bool flip;
        bool camera;
    };
    const Case cases[] = {
        {1.0, {0, 0}, 0, false, false},    {3.5, {40, -12}, 0, false, false}, {0.3, {-7, 9}, 33, false, false},
        {1.7, {5, 5}, 271.5, true, false}, {2.0, {-20, 30}, 123, true, true},
    };
    // The key is set before the loop and stays for the cases with the camera off, which shows that
    // camera_enabled alone decides whether it counts.
    project.set_camera_key(1, CameraState(120, -40, 1.6, 25));
    for (const Case& c : cases) {
        canvas.zoom = c.zoom;
        canvas.pan = c.pan;
        canvas.view_rotation = c.rotation;
        canvas.view_flip_x = c.flip;
        project.camera_enabled = c.camera;
        if (!c.camera) {
            // Exact equality is meant: with the camera off nothing may be multiplied in, not even
            // a rounding error.
            EXPECT_EQ(canvas.canvas_transform(), canvas.view_transform());
        }
        for (const QPointF widget : {QPointF(0, 0), QPointF(478, 288), QPointF(955, 10), QPointF(123.25, 400.5)}) {
            const QPointF scene = canvas.to_scene(widget.x(), widget.y());
            // Mapping back must give the starting widget point. The tolerance is wider than
            // elsewhere because an inverted matrix with rotation and scale is involved.
            expect_near(canvas.canvas_transform().map(scene), widget, 1e-7);
            // Without a layer transform the draw tool works in scene coordinates.
            expect_near(canvas.to_canvas(widget.x(), widget.y()), scene, 1e-9);
        }
    }
}

TEST_F(CanvasView, CameraMovesTheSceneInsideTheFrame) {
    project.camera_enabled = true;
    project.set_camera_key(1, CameraState(100, 0));
    // The camera's pan moves a scene point by 100 frame pixels.
    const QPointF scene(500, 500);
    // The camera offset is added in frame pixels before the view transform, so on screen it
    // shrinks with the view scale: 100 becomes about 47.9.
    const QPointF expected = canvas.view_transform().map(scene + QPointF(100, 0));
    expect_near(canvas.canvas_transform().map(scene), expected);
    expect_near(canvas.to_scene(expected.x(), expected.y()), scene);
    // The frame outline does not move with the camera.
    EXPECT_EQ(canvas.canvas_polygon(), canvas.view_transform().map(QPolygonF(QRectF(0, 0, 1920, 1080))));
}

TEST_F(CanvasView, ToCanvasUndoesTheLayerTransformInLayerTools) {
    // The layer is shifted 100 to the right, so a tool that paints into the layer has to see the
    // pointer 100 further left than in the scene.
    ASSERT_TRUE(project.set_layer_transform_key(project.active_layer_id, 1, LayerTransformState(100, 0)));
    canvas.zoom = 1.4;
    canvas.view_rotation = 20;
    const QPointF widget(300, 200);
    const QPointF scene = canvas.to_scene(widget.x(), widget.y());

    for (const char* mode : {"draw", "fill", "text", "warp", "shape", "gradient", "polyline", "pen_curve", "transform",
                             "eyedropper", "select_rect", "select_lasso"}) {
        canvas.set_tool_mode(QString::fromLatin1(mode));
        expect_near(canvas.to_canvas(widget.x(), widget.y()), scene - QPointF(100, 0));
    }
    // These two modes keep scene coordinates although the active layer has a transform.
    for (const char* mode : {"move", "guide_edit"}) {
        canvas.set_tool_mode(QString::fromLatin1(mode));
        expect_near(canvas.to_canvas(widget.x(), widget.y()), scene);
    }
    canvas.set_tool_mode("draw");
    // Playback overrides the tool: "draw" subtracted the layer offset in the loop above and yields
    // the plain scene point now.
    canvas.set_playback(true);
    expect_near(canvas.to_canvas(widget.x(), widget.y()), scene);
    canvas.set_playback(false);
}

TEST_F(CanvasView, DirtyRectanglesGrowAndRoundOutward) {
    RasterProject small(1000, 500);
    canvas.set_project(&small);
    // The rectangle moves by the frame offset, grows by 6 on each side and is rounded outward. In
    // x, 10.5 + 18 - 6 = 22.5 goes down to 22 and 15.5 + 18 + 6 = 39.5 goes up to 40, hence a
    // width of 18.
    canvas.resize(1036, 536);
    // View scale 1, frame at (18, 18).
    EXPECT_EQ(canvas.dirty_to_screen(QRectF(10.5, 20.25, 5, 5)), QRect(22, 32, 18, 18));
    canvas.zoom = 2.0;
    const QRectF mapped = canvas.canvas_transform().mapRect(QRectF(0, 0, 10, 10));
    // The margin stays at 6 screen pixels at zoom 2; it is added after mapping and does not scale
    // with the zoom.
    EXPECT_EQ(canvas.dirty_to_screen(QRectF(0, 0, 10, 10)), mapped.adjusted(-6, -6, 6, 6).toAlignedRect());
}

TEST_F(CanvasView, WheelZoomsAboutThePointer) {
    const QPointF pointer(200, 150);
    // Taken before the zoom changes; the pan has to be adjusted so that this scene point stays
    // under the pointer.
    const QPointF anchor = canvas.to_scene(pointer.x(), pointer.y());
    EXPECT_TRUE(wheel(&canvas, pointer, 120));
    EXPECT_DOUBLE_EQ(canvas.zoom, 1.12);
    expect_near(canvas.to_scene(pointer.x(), pointer.y()), anchor);
    // Any positive or negative delta is one step.
    EXPECT_TRUE(wheel(&canvas, pointer, -15));
    EXPECT_NEAR(canvas.zoom, 1.0, 1e-12);
    expect_near(canvas.to_scene(pointer.x(), pointer.y()), anchor);
    // An open text editor must follow the view, so both zoom steps above have to reach it.
    EXPECT_GE(canvas.count("sync_text_editor"), 2);

    // Forty steps of 1.12 would reach about 93 and run into the limit of 16. From there 45 steps
    // down are enough to meet the lower limit of 0.1, so 60 leave some to spare.
    for (int i = 0; i < 40; ++i) wheel(&canvas, pointer, 120);
    EXPECT_DOUBLE_EQ(canvas.zoom, 16.0);
    for (int i = 0; i < 60; ++i) wheel(&canvas, pointer, -120);
    EXPECT_DOUBLE_EQ(canvas.zoom, 0.1);
}

// An ignored wheel event is what the toolkit hands on to the parent widget.
TEST_F(CanvasView, WheelWithoutVerticalDeltaIsIgnored) {
    QWheelEvent sideways(QPointF(50, 50), canvas.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(120, 0), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&canvas, &sideways);
    EXPECT_FALSE(sideways.isAccepted());
    EXPECT_FALSE(wheel(&canvas, {50, 50}, 0));
    EXPECT_DOUBLE_EQ(canvas.zoom, 1.0);
}

TEST_F(CanvasView, RightDragZoomsAboutThePointer) {
    const QPointF press(300, 300);
    // The anchor is the scene point under the position the drag moves to, not under the press.
    const QPointF anchor_scene = canvas.to_scene(320, 250);
    mouse_press(&canvas, press, Qt::RightButton);
    EXPECT_EQ(CanvasProbe::nav(canvas).navigation_mode, "zoom");
    mouse_move(&canvas, QPointF(320, 250), Qt::RightButton);
    // Dragging up by 50 pixels zooms in by e^0.4, about the pointer.
    EXPECT_NEAR(canvas.zoom, std::exp(0.4), 1e-12);
    expect_near(canvas.to_scene(320, 250), anchor_scene, 1e-7);
    mouse_release(&canvas, QPointF(320, 250), Qt::RightButton);
    EXPECT_EQ(CanvasProbe::nav(canvas).navigation_mode, "");
}

TEST_F(CanvasView, ViewportPaintShowsTheSurroundingsAndTheBackground) {
    RasterProject small(1000, 500);
    canvas.set_project(&small);
    canvas.resize(1036, 536);
    // Overlays are switched off so that nothing but surroundings and background reaches the
    // sampled pixels.
    canvas.set_display_overlays(false, false, false, false);
    QImage image = paint_viewport_image(canvas);
    EXPECT_EQ(image.pixelColor(5, 5), QColor("#202225"));
    EXPECT_EQ(image.pixelColor(17, 17), QColor("#202225"));
    EXPECT_EQ(image.pixelColor(18, 18), QColor("#FFFFFF"));
    // At scale 1 the frame covers x 18 to 1017 and y 18 to 517, so this is its last pixel and
    // (1018, 518) is already outside.
    EXPECT_EQ(image.pixelColor(1017, 517), QColor("#FFFFFF"));
    EXPECT_EQ(image.pixelColor(1018, 518), QColor("#202225"));

    // A transparent background shows the checker, tiled from the frame's corner.
    small.transparent_background = true;
    canvas.set_viewport_color(QColor());
    canvas.set_viewport_color(QColor("#102030"));
    image = paint_viewport_image(canvas);
    EXPECT_EQ(image.pixelColor(5, 5), QColor("#102030"));
    EXPECT_EQ(image.pixelColor(18, 18), QColor("#EEEEEE"));
    // The checker squares are 12 pixels wide: 18 + 12 = 30 starts a dark one, a step in both
    // directions is light again, and so is 42, two squares along.
    EXPECT_EQ(image.pixelColor(30, 18), QColor("#D7D7D7"));
    EXPECT_EQ(image.pixelColor(30, 30), QColor("#EEEEEE"));
    EXPECT_EQ(image.pixelColor(42, 18), QColor("#EEEEEE"));
}

}  // namespace
}  // namespace ov::test
