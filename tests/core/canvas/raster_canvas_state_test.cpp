/*
 * Checks the state a raster canvas holds between events: its defaults, how setters clamp input,
 * and what is dropped or kept when the tool, project, playback or scrubbing changes. A shared
 * fixture builds a clock, a project and a RecordingCanvas. Tests put internal state in place
 * through CanvasProbe, call an entry point, then compare fields, Qt signals and the recorded
 * calls. The record and the spies accumulate, so tests clear them, or create them late, just
 * before the step being measured. Later tests leave a stroke open or make the hook throw, to check
 * that the live edit on the project is closed again.
 */
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTimer>
#include <memory>

#include "core/canvas/raster_canvas.h"
#include "core/constants.h"
#include "core/errors.h"
#include "core/monotonic_clock.h"
#include "core/tablet/tablet_bridge.h"
#include "recording_canvas.h"
#include "support/canvas_helpers.h"
#include "support/image_assert.h"

namespace ov::test {
namespace {

// A spy stores one argument list per emission, in order. Comparing the returned list with an
// expected one therefore checks the number and order of the texts as well as their wording.
QStringList status_texts(const QSignalSpy& spy) {
    QStringList out;
    for (const QList<QVariant>& args : spy) out << args.at(0).toString();
    return out;
}

class CanvasState : public ::testing::Test {
protected:
    // Members are constructed in declaration order, so the clock already stands at 1000.0 when the
    // canvas is built. NewCanvasDefaults relies on this when it expects the stroke's last_time to
    // be 1000.0.
    ManualClock clock{1000.0};
    RasterProject project{1920, 1080, 24};
    // The canvas receives a pointer to the project, so the project has to be declared first.
    // Destruction runs in reverse order, which keeps the project alive until the canvas is gone.
    RecordingCanvas canvas{&project};

    void SetUp() override { canvas.resize(956, 576); }

    // Writes the path straight into the canvas state, so no selection_changed signal results. A
    // spy that is already listening counts just what the canvas emits itself.
    void give_selection() {
        QPainterPath path;
        path.addRect(10, 10, 50, 50);
        CanvasProbe::selection(canvas).selection_path = path;
    }
};

TEST_F(CanvasState, NewCanvasDefaults) {
    EXPECT_EQ(canvas.project(), &project);
    EXPECT_EQ(canvas.tool_mode(), "draw");
    EXPECT_DOUBLE_EQ(canvas.zoom, 1.0);
    EXPECT_EQ(canvas.pan, QPointF());
    EXPECT_DOUBLE_EQ(canvas.view_rotation, 0.0);
    EXPECT_FALSE(canvas.view_flip_x);
    EXPECT_TRUE(canvas.onion_enabled);
    EXPECT_EQ(canvas.onion_pre, 1);
    EXPECT_EQ(canvas.onion_post, 1);
    EXPECT_EQ(canvas.onion_mode, "filled");
    EXPECT_EQ(canvas.onion_pre_tint, "#D94B50");
    EXPECT_EQ(canvas.onion_post_tint, "#3E9B72");
    EXPECT_EQ(canvas.colordrop_threshold, 18);
    EXPECT_EQ(canvas.colordrop_expand, 1);
    EXPECT_EQ(canvas.colordrop_reference_mode, "all");
    EXPECT_EQ(canvas.shape_type, "Line");
    EXPECT_EQ(canvas.shape_fill_color, QColor("#FFFFFF"));
    EXPECT_EQ(canvas.viewport_color, QColor("#202225"));
    EXPECT_EQ(canvas.guide_mode, 2);
    EXPECT_DOUBLE_EQ(canvas.guide_horizon_y, 540.0);
    // Guide points scale with the project size: 1920 * 0.22 = 422.4 and 1920 * 0.78 = 1497.6 on
    // the horizon at 540, with the third point at x 960 and y 1080 * 0.18 = 194.4.
    EXPECT_EQ(canvas.guide_points[0], QPointF(1920 * 0.22, 540));
    EXPECT_EQ(canvas.guide_points[1], QPointF(1920 * 0.78, 540));
    EXPECT_EQ(canvas.guide_points[2], QPointF(960, 1080 * 0.18));
    EXPECT_EQ(canvas.transform_pivot, QPointF(960, 540));
    EXPECT_FALSE(canvas.playback());
    EXPECT_FALSE(canvas.scrubbing());
    EXPECT_FALSE(canvas.drawing());
    EXPECT_EQ(canvas.color(), canvas.brush.color());
    EXPECT_EQ(canvas.brush_preset(), canvas.brush.preset());
    // The target comes from the project's frame rate, the third constructor argument of the
    // fixture's project, and not from a constant in the canvas.
    EXPECT_EQ(canvas.performance_governor.target_fps(), 24);

    const auto& nav = CanvasProbe::nav(canvas);
    // Neither start value can be mistaken for real state: the point lies outside the widget, and
    // -1 is not an index into guide_points.
    EXPECT_EQ(nav.last_screen, QPointF(-1000, -1000));
    EXPECT_EQ(nav.guide_drag_index, -1);
    const auto& stroke = CanvasProbe::stroke(canvas);
    EXPECT_EQ(stroke.last_canvas, QPointF());
    EXPECT_DOUBLE_EQ(stroke.last_time, 1000.0);
    EXPECT_TRUE(stroke.last_sample.is_mouse());
    // The direction starts as a unit vector and not as a zero vector, so it has a defined angle
    // before the pointer has moved.
    EXPECT_EQ(stroke._stroke_last_direction, QPointF(1, 0));
    // The first refresh builds the composite of the current frame.
    EXPECT_EQ(CanvasProbe::display(canvas).composite_frame, project.current_frame);
    EXPECT_EQ(CanvasProbe::display(canvas)._idle_maintenance_frame, project.current_frame);
    EXPECT_EQ(CanvasProbe::transform(canvas).transform_kind, "move");
    EXPECT_EQ(CanvasProbe::selection(canvas).selection_drag_operation, "replace");
}

TEST_F(CanvasState, WidgetSettings) {
    EXPECT_EQ(canvas.minimumSize(), QSize(320, 180));
    EXPECT_TRUE(canvas.property(NATIVE_TABLET_INPUT_PROPERTY).toBool());
    // With PartialUpdate, Qt keeps the framebuffer contents between paints instead of discarding
    // them, so a paint may redraw just part of the widget.
    EXPECT_EQ(canvas.updateBehavior(), QOpenGLWidget::PartialUpdate);
    // Mouse tracking delivers move events with no button held, and WA_TabletTracking below does
    // the same for a pen hovering near the surface.
    EXPECT_TRUE(canvas.hasMouseTracking());
    EXPECT_EQ(canvas.focusPolicy(), Qt::StrongFocus);
    EXPECT_TRUE(canvas.testAttribute(Qt::WA_TabletTracking));
    EXPECT_TRUE(canvas.acceptDrops());
    // Being a QObject child of the canvas, the controller is deleted together with it. The same
    // ownership is checked for the timers below.
    EXPECT_EQ(canvas.fill_controller->parent(), &canvas);

    struct TimerCase {
        QTimer* timer;
        int interval;
    };
    // These are the intervals set at construction. Calling start with a number replaces a timer's
    // interval, as the scrubbing test shows, so this check needs a canvas on which nothing has
    // restarted them.
    for (const TimerCase& t : {TimerCase{CanvasProbe::refresh_timer(canvas), BRUSH_REFRESH_INTERVAL_MS},
                               TimerCase{CanvasProbe::proxy_render_timer(canvas), 22},
                               TimerCase{CanvasProbe::deferred_full_refresh_timer(canvas), 28},
                               TimerCase{CanvasProbe::idle_maintenance_timer(canvas), 420}}) {
        ASSERT_NE(t.timer, nullptr);
        // A single-shot timer that is started again before it fires begins its wait anew, so a
        // burst of requests ends in one timeout.
        EXPECT_TRUE(t.timer->isSingleShot());
        EXPECT_EQ(t.timer->interval(), t.interval);
        EXPECT_EQ(t.timer->parent(), &canvas);
    }
    EXPECT_EQ(CanvasProbe::refresh_timer(canvas)->timerType(), Qt::PreciseTimer);
    // Qt lets a coarse timer drift by about 5 percent, roughly 21 ms on 420, which background work
    // tolerates. The refresh timer above asks for millisecond accuracy.
    EXPECT_EQ(CanvasProbe::idle_maintenance_timer(canvas)->timerType(), Qt::CoarseTimer);
}

TEST_F(CanvasState, ColorDropCursorAndChecker) {
    const QCursor& cursor = CanvasProbe::colordrop_cursor(canvas);
    EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
    EXPECT_EQ(cursor.hotSpot(), QPoint(9, 9));
    const QImage drop = cursor.pixmap().toImage();
    // The size is asserted and not merely expected, because the pixel reads below are meaningful
    // only inside a 32 by 32 image.
    ASSERT_EQ(drop.size(), QSize(32, 32));
    EXPECT_EQ(drop.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(drop.pixelColor(24, 23), QColor("#E8BE45"));
    EXPECT_EQ(drop.pixelColor(15, 12), QColor("#394149"));

    // The tile holds two by two squares of 12 pixels, so it repeats without a seam. Pixel (11, 11)
    // is the last of the first light square, (12, 0) and (0, 12) begin the dark ones, and (23, 23)
    // is light again on the diagonal.
    const QImage tile = CanvasProbe::checker(canvas).textureImage();
    ASSERT_EQ(tile.size(), QSize(24, 24));
    EXPECT_EQ(tile.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(tile.pixelColor(0, 0), QColor("#EEEEEE"));
    EXPECT_EQ(tile.pixelColor(11, 11), QColor("#EEEEEE"));
    EXPECT_EQ(tile.pixelColor(12, 0), QColor("#D7D7D7"));
    EXPECT_EQ(tile.pixelColor(0, 12), QColor("#D7D7D7"));
    EXPECT_EQ(tile.pixelColor(23, 23), QColor("#EEEEEE"));
}

TEST_F(CanvasState, EveryToolModeSetsItsStatusAndCursor) {
    struct Case {
        const char* mode;
        const char* status;
        Qt::CursorShape cursor;
    };
    // Rows run in order on one canvas, so each starts in the mode the previous row left, and the
    // first one leaves the default draw mode. The transform row holds for the default operation;
    // TransformCursorFollowsTheOperationAndPivotMode covers others.
    const Case cases[] = {
        {"fill", "Fill", Qt::BitmapCursor},
        {"move", "Move", Qt::OpenHandCursor},
        {"text", "Text", Qt::ArrowCursor},
        {"warp", "Warp", Qt::CrossCursor},
        {"shape", "Shape", Qt::ArrowCursor},
        {"gradient", "Gradient", Qt::CrossCursor},
        {"polyline", "Polyline", Qt::CrossCursor},
        {"pen_curve", "Pen Curve", Qt::CrossCursor},
        {"transform", "Transform", Qt::SizeAllCursor},
        {"eyedropper", "Eyedropper", Qt::CrossCursor},
        {"guide_edit", "Guide Edit", Qt::CrossCursor},
        {"select_rect", "Select Rect", Qt::CrossCursor},
        {"select_lasso", "Select Lasso", Qt::CrossCursor},
        {"draw", "Draw", Qt::ArrowCursor},
    };
    for (const Case& c : cases) {
        // A new spy for each row keeps earlier texts out, so comparing with a one-element list
        // proves that a switch reports exactly once.
        QSignalSpy status(&canvas, &RasterCanvas::status_changed);
        canvas.set_tool_mode(QString::fromLatin1(c.mode));
        EXPECT_EQ(canvas.tool_mode(), QLatin1String(c.mode));
        EXPECT_EQ(status_texts(status), QStringList{QString::fromLatin1(c.status)}) << c.mode;
        EXPECT_EQ(canvas.cursor().shape(), c.cursor) << c.mode;
    }
}

TEST_F(CanvasState, UnknownModeChangesNothing) {
    // Starts from gradient instead of the default, so a fallback to draw would show up in the mode
    // and in the cursor.
    canvas.set_tool_mode("gradient");
    QSignalSpy status(&canvas, &RasterCanvas::status_changed);
    canvas.set_tool_mode("bogus");
    // Mode names are matched exactly: a capital D is enough to have the name ignored.
    canvas.set_tool_mode("Draw");
    EXPECT_EQ(status.count(), 0);
    EXPECT_EQ(canvas.tool_mode(), "gradient");
    EXPECT_EQ(canvas.cursor().shape(), Qt::CrossCursor);
}

TEST_F(CanvasState, TransformCursorFollowsTheOperationAndPivotMode) {
    // Assigning the field does not update the cursor by itself. The cursor is worked out inside
    // set_tool_mode, which is why the mode is set again after each change, even when it is already
    // transform.
    canvas.transform_operation = "scale_x";
    canvas.set_tool_mode("transform");
    EXPECT_EQ(canvas.cursor().shape(), Qt::SizeHorCursor);
    CanvasProbe::transform(canvas).pivot_edit_mode = true;
    canvas.set_tool_mode("transform");
    // Pivot editing takes precedence over the operation: transform_operation is still scale_x
    // here, yet the horizontal resize cursor gives way to the cross.
    EXPECT_EQ(canvas.cursor().shape(), Qt::CrossCursor);
    // Any other mode switches pivot editing off.
    canvas.set_tool_mode("draw");
    EXPECT_FALSE(CanvasProbe::transform(canvas).pivot_edit_mode);

    // The mapping is static and can be checked without a canvas state. A name it does not know
    // falls back to SizeAllCursor.
    EXPECT_EQ(RasterCanvas::_cursor_for_transform("move_y"), Qt::SizeVerCursor);
    EXPECT_EQ(RasterCanvas::_cursor_for_transform("scale"), Qt::SizeFDiagCursor);
    EXPECT_EQ(RasterCanvas::_cursor_for_transform("rotate"), Qt::CrossCursor);
    EXPECT_EQ(RasterCanvas::_cursor_for_transform("anything"), Qt::SizeAllCursor);
}

TEST_F(CanvasState, LeavingPenCurveCommitsOrCancels) {
    // The probe hands out a reference to the live state, so nodes assigned here are what the
    // canvas finds when the mode changes.
    auto& shapes = CanvasProbe::shapes(canvas);
    canvas.set_tool_mode("pen_curve");
    shapes.pen_curve_nodes = {PenCurveNode{{1, 1}, {1, 1}, {1, 1}}, PenCurveNode{{5, 5}, {5, 5}, {5, 5}}};

    // Selecting the same mode again keeps the curve.
    canvas.clear();
    canvas.set_tool_mode("pen_curve");
    EXPECT_EQ(canvas.count("commit_pen_curve"), 0);
    EXPECT_EQ(shapes.pen_curve_nodes.size(), 2);

    // A curve that cannot be committed is cancelled.
    canvas.commit_result = false;
    canvas.clear();
    canvas.set_tool_mode("draw");
    // The order matters: a commit is tried first, cancelling follows because it reported failure,
    // and the text editor is closed last. Cancelling first would throw away a curve that could
    // have been kept.
    EXPECT_EQ(canvas.names(), (QStringList{"commit_pen_curve", "cancel_pen_curve", "_close_text_editor"}));
    EXPECT_TRUE(shapes.pen_curve_nodes.isEmpty());

    // A committed polyline is not cancelled.
    canvas.set_tool_mode("polyline");
    shapes.polyline_points = {{1, 1}, {4, 4}};
    canvas.clear();
    canvas.commit_result = true;
    canvas.set_tool_mode("draw");
    EXPECT_EQ(canvas.count("commit_polyline"), 1);
    EXPECT_EQ(canvas.count("cancel_polyline"), 0);
}

TEST_F(CanvasState, LeavingToolsEndsTheirGestures) {
    auto& warp = CanvasProbe::warp(canvas);
    auto& selection = CanvasProbe::selection(canvas);
    auto& fill = CanvasProbe::gradient_fill(canvas);

    canvas.set_tool_mode("warp");
    warp.warp_active = true;
    warp.warp_target_points = {{1, 2}};
    // The row count is an option and not part of the gesture, so it has to survive while the
    // active flag and the target points are dropped.
    canvas.warp_rows = 5;
    canvas.set_tool_mode("transform");
    EXPECT_FALSE(warp.warp_active);
    EXPECT_TRUE(warp.warp_target_points.isEmpty());
    EXPECT_EQ(canvas.warp_rows, 5);

    // From select_lasso to draw: the drag ends, the selection stays.
    canvas.set_tool_mode("select_lasso");
    give_selection();
    selection.selecting = true;
    selection.selection_points = {{1, 1}, {2, 2}};
    // Created after the selection is in place, so the zero count below speaks for the switch to
    // draw alone. Leaving a selection tool this way is silent, unlike a preset change, which
    // clears the selection and signals it.
    QSignalSpy selection_spy(&canvas, &RasterCanvas::selection_changed);
    canvas.set_tool_mode("draw");
    EXPECT_FALSE(selection.selecting);
    EXPECT_TRUE(selection.selection_points.isEmpty());
    EXPECT_FALSE(selection.selection_path.isEmpty());
    EXPECT_EQ(selection_spy.count(), 0);

    // Between the two selection tools the drag goes on.
    canvas.set_tool_mode("select_rect");
    selection.selecting = true;
    canvas.set_tool_mode("select_lasso");
    EXPECT_TRUE(selection.selecting);

    // Set while another tool is active, so the next two switches show both sides: entering fill
    // leaves the stroke alone, and leaving fill ends it and empties its points.
    fill.fill_stroking = true;
    fill.fill_stroke_points = {{3, 3}};
    canvas.set_tool_mode("fill");
    EXPECT_TRUE(fill.fill_stroking);
    canvas.set_tool_mode("draw");
    EXPECT_FALSE(fill.fill_stroking);
    EXPECT_TRUE(fill.fill_stroke_points.isEmpty());

    // Any mode but text closes the text editor with its text committed.
    canvas.clear();
    canvas.set_tool_mode("text");
    EXPECT_EQ(canvas.count("_close_text_editor"), 0);
    canvas.set_tool_mode("shape");
    // Asserted because the next line dereferences the pointer returned by last.
    ASSERT_EQ(canvas.count("_close_text_editor"), 1);
    EXPECT_TRUE(canvas.last("_close_text_editor")->flag);
}

TEST_F(CanvasState, PresetChangeLeavesSelectionWork) {
    canvas.set_tool_mode("select_lasso");
    give_selection();
    QSignalSpy selection_spy(&canvas, &RasterCanvas::selection_changed);
    QSignalSpy status(&canvas, &RasterCanvas::status_changed);
    // From a selection tool, picking a preset does three things: it clears the selection, switches
    // to draw and then reports the preset. The status list below fixes the order of the last two.
    canvas.set_preset("Round Brush");
    EXPECT_EQ(canvas.brush_preset(), "Round Brush");
    EXPECT_EQ(canvas.tool_mode(), "draw");
    ASSERT_EQ(selection_spy.count(), 1);
    EXPECT_FALSE(selection_spy.at(0).at(0).toBool());
    EXPECT_TRUE(CanvasProbe::selection(canvas).selection_path.isEmpty());
    EXPECT_EQ(status_texts(status), (QStringList{"Draw", "Round Brush"}));

    // Unknown names change nothing.
    canvas.set_tool_mode("gradient");
    // Switching to gradient has just reported its own text. Without clearing it, the zero count
    // below would fail for the wrong reason.
    status.clear();
    canvas.set_preset("No Such Brush");
    EXPECT_EQ(status.count(), 0);
    EXPECT_EQ(canvas.tool_mode(), "gradient");
    EXPECT_EQ(canvas.brush_preset(), "Round Brush");

    // Outside selection work the selection stays.
    give_selection();
    // The spy still holds the emission from the first preset change, so it is emptied before
    // counting again. The tool is now gradient, which is why the same call leaves the selection
    // alone.
    selection_spy.clear();
    canvas.set_preset("Round Brush");
    EXPECT_EQ(selection_spy.count(), 0);
    EXPECT_FALSE(CanvasProbe::selection(canvas).selection_path.isEmpty());
}

TEST_F(CanvasState, CancelSelectionForFreeDrawingEmitsOnlyForASelection) {
    QSignalSpy selection_spy(&canvas, &RasterCanvas::selection_changed);
    auto& transform = CanvasProbe::transform(canvas);
    // Transform state is reset even when nothing is selected. The signal depends solely on whether
    // there was a selection path, as the second half shows.
    transform.transforming = true;
    transform.pivot_dragging = true;
    transform.transform_matrix = QTransform::fromTranslate(4, 4);
    canvas.cancel_selection_for_free_drawing();
    EXPECT_EQ(selection_spy.count(), 0);
    EXPECT_FALSE(transform.transforming);
    EXPECT_FALSE(transform.pivot_dragging);
    EXPECT_TRUE(transform.transform_matrix.isIdentity());

    give_selection();
    canvas.cancel_selection_for_free_drawing();
    EXPECT_EQ(selection_spy.count(), 1);
}

TEST_F(CanvasState, OptionSettersClamp) {
    QSignalSpy status(&canvas, &RasterCanvas::status_changed);

    // Each value but the flag is out of range: 150 becomes 100, 9 becomes 8, 20 becomes 12, -1
    // becomes 0, and the unknown reference mode falls back to all.
    canvas.set_colordrop_options(150, 9, false, "weird", 20, -1);
    EXPECT_EQ(canvas.colordrop_threshold, 100);
    EXPECT_EQ(canvas.colordrop_gap_close, 8);
    EXPECT_FALSE(canvas.colordrop_contiguous);
    EXPECT_EQ(canvas.colordrop_reference_mode, "all");
    EXPECT_EQ(canvas.colordrop_expand, 12);
    EXPECT_EQ(canvas.colordrop_feather, 0);
    // Fractions are cut off, not rounded: 99.9 gives 99 and 2.5 gives 2. The omitted expand
    // argument goes back to its default of 1 instead of keeping the 12 from the call above.
    canvas.set_colordrop_options(99.9, 2.5, true, "reference");
    EXPECT_EQ(canvas.colordrop_threshold, 99);
    EXPECT_EQ(canvas.colordrop_gap_close, 2);
    EXPECT_EQ(canvas.colordrop_reference_mode, "reference");
    EXPECT_EQ(canvas.colordrop_expand, 1);

    // The minimums arrive in percent and are stored as ratios. 120 is held at 0.95, so some
    // pressure range remains, and -5 is held at 0.
    canvas.set_pressure_dynamics(false, true, 120, -5);
    EXPECT_FALSE(canvas.brush.size_pressure_enabled());
    EXPECT_TRUE(canvas.brush.opacity_pressure_enabled());
    EXPECT_DOUBLE_EQ(canvas.brush.minimum_size_ratio(), 0.95);
    EXPECT_DOUBLE_EQ(canvas.brush.minimum_opacity_ratio(), 0.0);

    // Opacity never reaches zero through this setter: 0 becomes 0.01. The percentage is cut to a
    // whole number before division, so 55.7 gives 0.55 and not 0.557.
    canvas.set_brush_opacity(0);
    EXPECT_DOUBLE_EQ(canvas.brush.brush_opacity(), 0.01);
    canvas.set_brush_opacity(55.7);
    EXPECT_DOUBLE_EQ(canvas.brush.brush_opacity(), 0.55);

    // Both numbers are percentages with a floor or a ceiling: 10 is raised to a scale of 0.25, and
    // 500 is lowered to 2.0.
    canvas.set_stroke_taper(true, false, 10, 500);
    EXPECT_TRUE(canvas.brush.start_taper_enabled());
    EXPECT_FALSE(canvas.brush.end_taper_enabled());
    EXPECT_DOUBLE_EQ(canvas.brush.taper_length_scale(), 0.25);
    EXPECT_DOUBLE_EQ(canvas.brush.pressure_sensitivity(), 2.0);

    // These arguments are plain factors, not percentages. 9 is cut to the upper limit of 2.5,
    // while 0.5 is in range and passes unchanged.
    canvas.set_pressure_options(9, 0.5, false);
    EXPECT_DOUBLE_EQ(canvas.brush.pressure_curve(), 2.5);
    EXPECT_DOUBLE_EQ(canvas.brush.pressure_smoothing(), 0.5);
    EXPECT_FALSE(canvas.brush.tilt_enabled());

    canvas.set_brush_dynamics(0.5, 2, 0.3, 1, 45, false);
    EXPECT_DOUBLE_EQ(canvas.brush.flow(), 0.5);
    EXPECT_DOUBLE_EQ(canvas.brush.spacing_multiplier(), 2.0);
    EXPECT_DOUBLE_EQ(canvas.brush.rotation_jitter(), 45.0);
    EXPECT_FALSE(canvas.brush.follow_stroke_rotation());

    // The fields not named in the initializer take their default values, so this call describes a
    // complete set of dynamics and not a change to one field.
    canvas.set_brush_advanced_dynamics({.size_jitter = 0.4});
    EXPECT_DOUBLE_EQ(canvas.brush.size_jitter(), 0.4);

    canvas.set_brush_size(1000);
    EXPECT_DOUBLE_EQ(canvas.brush.size(), MAX_BRUSH_SIZE);

    // The mode is limited to 1 through 3 as a whole number: 7.9 ends at 3, and the 0 below ends at
    // 1.
    canvas.set_guide_options(true, 7.9, true);
    EXPECT_TRUE(canvas.guides_enabled);
    EXPECT_TRUE(canvas.rulers_enabled);
    EXPECT_EQ(canvas.guide_mode, 3);
    canvas.set_guide_options(false, 0, false);
    EXPECT_EQ(canvas.guide_mode, 1);

    canvas.set_display_overlays(false, false, true, false);
    EXPECT_FALSE(canvas.show_resolution_gate);
    EXPECT_FALSE(canvas.show_safe_action_gate);
    EXPECT_TRUE(canvas.show_grid);
    EXPECT_FALSE(canvas.allow_offcanvas_workspace);
    // Called without arguments, the setter applies its defaults, which turns the off-canvas
    // workspace back on after the explicit false above.
    canvas.set_display_overlays();
    EXPECT_TRUE(canvas.allow_offcanvas_workspace);

    // An invalid colour means no change, so the white default stays while both flags are still
    // taken over.
    canvas.set_shape_options(false, true, QColor());
    EXPECT_FALSE(canvas.shape_stroke);
    EXPECT_TRUE(canvas.shape_fill);
    EXPECT_EQ(canvas.shape_fill_color, QColor("#FFFFFF"));
    canvas.set_shape_options(true, true, QColor("#123456"));
    EXPECT_EQ(canvas.shape_fill_color, QColor("#123456"));

    // None of these reports a status.
    EXPECT_EQ(status.count(), 0);
}

TEST_F(CanvasState, SettersThatSwitchTools) {
    QSignalSpy status(&canvas, &RasterCanvas::status_changed);
    canvas.set_shape_type("Comic Burst");
    EXPECT_EQ(canvas.shape_type, "Comic Burst");
    EXPECT_EQ(canvas.tool_mode(), "shape");
    // The tool switch reports first and the shape second, so the more specific text is the one
    // left standing.
    EXPECT_EQ(status_texts(status), (QStringList{"Shape", "Shape: Comic Burst"}));
    status.clear();
    // An unknown shape is refused as a whole: no status, and the previous shape is kept.
    canvas.set_shape_type("Hexagon");
    EXPECT_EQ(status.count(), 0);
    EXPECT_EQ(canvas.shape_type, "Comic Burst");

    canvas.set_gradient_options("Radial", QColor("#00FF00"));
    EXPECT_EQ(canvas.gradient_style, "radial");
    EXPECT_EQ(canvas.gradient_secondary_color, QColor("#00FF00"));
    EXPECT_EQ(canvas.tool_mode(), "gradient");
    // The two arguments treat bad input differently: an unknown style falls back to linear, while
    // an invalid colour keeps the previous one. The accepted style above also shows that case is
    // ignored.
    canvas.set_gradient_options("whatever", QColor());
    EXPECT_EQ(canvas.gradient_style, "linear");
    EXPECT_EQ(canvas.gradient_secondary_color, QColor("#00FF00"));

    status.clear();
    // The operation is trimmed, lowercased and then mapped from an alias: remove stands for
    // subtract, and new stands for replace. The status text uses the mapped name, not the one
    // passed in.
    canvas.set_selection_operation(" Remove ");
    EXPECT_EQ(canvas.selection_operation, "subtract");
    canvas.set_selection_operation("new");
    EXPECT_EQ(canvas.selection_operation, "replace");
    EXPECT_EQ(status_texts(status), (QStringList{"Selection mode: Subtract", "Selection mode: Replace"}));
}

TEST_F(CanvasState, ColorAndCustomImages) {
    QSignalSpy colors(&canvas, &RasterCanvas::color_changed);
    canvas.set_color(QColor(10, 20, 30, 40));
    canvas.set_color(QColor());
    ASSERT_EQ(colors.count(), 2);
    EXPECT_EQ(colors.at(0).at(0).value<QColor>(), QColor(10, 20, 30, 40));
    // An invalid colour keeps the drawing colour, and the signal still carries it.
    EXPECT_EQ(colors.at(1).at(0).value<QColor>(), QColor(10, 20, 30, 40));
    EXPECT_EQ(canvas.color(), QColor(10, 20, 30, 40));

    QSignalSpy status(&canvas, &RasterCanvas::status_changed);
    canvas.set_tool_mode("gradient");
    status.clear();
    // A failed load must return before it touches the tool or reports a status, so the user stays
    // in gradient.
    EXPECT_FALSE(canvas.load_custom_texture("/no/such/file.png"));
    EXPECT_FALSE(canvas.load_custom_stamp("/no/such/file.png"));
    EXPECT_EQ(status.count(), 0);
    EXPECT_EQ(canvas.tool_mode(), "gradient");

    TempDir dir;
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(200, 40, 40, 255));
    // Clears every second pixel of one column, eight in all, so the image has both opaque and
    // fully transparent parts.
    for (int y = 0; y < 16; y += 2) image.setPixelColor(3, y, QColor(0, 0, 0, 0));
    ASSERT_TRUE(image.save(dir.file("tex.png")));
    EXPECT_TRUE(canvas.load_custom_texture(dir.file("tex.png")));
    EXPECT_EQ(canvas.tool_mode(), "draw");
    // Going back to gradient makes the stamp loader switch to draw itself, which accounts for the
    // second Draw in the list below.
    canvas.set_tool_mode("gradient");
    EXPECT_TRUE(canvas.load_custom_stamp(dir.file("tex.png")));
    EXPECT_EQ(canvas.brush_preset(), "Custom Stamp");
    canvas.clear_custom_texture();
    EXPECT_EQ(status_texts(status), (QStringList{"Draw", "Custom brush texture loaded", "Gradient", "Draw",
                                                 "Custom stamp loaded", "Custom brush texture removed"}));
    // Taking the stamp preset does not announce a colour.
    EXPECT_EQ(colors.count(), 2);
}

TEST_F(CanvasState, OnionConfig) {
    auto& onion = CanvasProbe::display(canvas).onion_cache;
    // A placeholder entry makes the clearing visible: cached images made with the old settings
    // must not outlive a configuration change.
    onion.put(OnionCacheKey{3, "#D94B50", "filled"}, QImage(4, 4, QImage::Format_ARGB32_Premultiplied), 64);
    // Counts are limited to 0 through 4 and opacities to 0 through 1, so 9 becomes 4, -2 becomes
    // 0, 1.5 becomes 1.0 and -1 becomes 0.0. The display label is reduced to the short mode name
    // filled.
    canvas.set_onion_config(9, -2, 1.5, -1, "nope", "bogus", "Filled ghost", false, true);
    EXPECT_EQ(canvas.onion_pre, 4);
    EXPECT_EQ(canvas.onion_post, 0);
    EXPECT_DOUBLE_EQ(canvas.onion_pre_opacity, 1.0);
    EXPECT_DOUBLE_EQ(canvas.onion_post_opacity, 0.0);
    EXPECT_EQ(canvas.onion_pre_tint, "#D94B50");
    EXPECT_EQ(canvas.onion_post_tint, "#4A8FE7");
    EXPECT_EQ(canvas.onion_mode, "filled");
    EXPECT_FALSE(canvas.onion_previous_enabled);
    EXPECT_TRUE(canvas.onion_next_enabled);
    EXPECT_TRUE(onion.empty());

    // The fraction is dropped, so 2.7 gives 2, and a valid hex tint is stored in upper case. Tints
    // are part of OnionCacheKey, so one spelling per colour avoids duplicate entries.
    canvas.set_onion_config(2.7, 3, 0.25, 0.5, "#abcdef", "mauve", "Line-only ghost");
    EXPECT_EQ(canvas.onion_pre, 2);
    EXPECT_EQ(canvas.onion_pre_tint, "#ABCDEF");
    EXPECT_EQ(canvas.onion_post_tint, "#3E9B72");
    EXPECT_EQ(canvas.onion_mode, "line");

    // The configuration change emptied the cache, so it is filled again. Enabling keeps the entry,
    // and disabling releases it.
    onion.put(OnionCacheKey{3, "#D94B50", "filled"}, QImage(4, 4, QImage::Format_ARGB32_Premultiplied), 64);
    canvas.set_onion_enabled(true);
    EXPECT_FALSE(onion.empty());
    canvas.set_onion_enabled(false);
    EXPECT_TRUE(onion.empty());
}

TEST_F(CanvasState, TemporaryPanEndsAPanUnlessDrawing) {
    auto& nav = CanvasProbe::nav(canvas);
    canvas.set_temporary_pan(true);
    nav.navigation_mode = "pan";
    canvas.set_temporary_pan(false);
    EXPECT_FALSE(canvas.temporary_pan);
    EXPECT_EQ(nav.navigation_mode, "");

    nav.navigation_mode = "pan";
    // With a stroke open, ending the temporary pan must leave the navigation mode untouched. The
    // first half shows the same call clearing it when nothing is being drawn.
    canvas._begin_draw({10, 10}, mouse_sample());
    canvas.set_temporary_pan(false);
    EXPECT_EQ(nav.navigation_mode, "pan");
    canvas._finish_draw();
}

TEST_F(CanvasState, SetProjectResetsViewGuidesSelectionAndPendingWork) {
    // Everything that should be reset is first moved away from its default; otherwise the checks
    // below would pass without any reset taking place.
    canvas.zoom = 3.0;
    canvas.pan = QPointF(40, -20);
    canvas.view_rotation = 33.0;
    canvas.view_flip_x = true;
    canvas.guide_points[0] = QPointF(1, 1);
    canvas.set_tool_mode("gradient");
    canvas.onion_pre = 3;
    auto& fill = CanvasProbe::gradient_fill(canvas);
    fill.fill_busy = true;
    // Id 4 is used again at the end of the test, where a late result with that number must no
    // longer find this entry.
    fill.fill_request_context[4] = FillRequestContext{};
    auto& display = CanvasProbe::display(canvas);
    display.proxy_cache.put(ProxyCacheKey{1, 500}, QImage(2, 2, QImage::Format_ARGB32_Premultiplied), 16);
    display._awaiting_decodes = 2;
    display._last_interactive_frame = 3;
    display._pending_proxy_frame = 5;
    // One second is far longer than the test needs, so an inactive timer below means it was
    // stopped and not that it fired.
    CanvasProbe::proxy_render_timer(canvas)->start(1000);
    // The serial is compared for inequality alone. What counts is that it differs after the
    // replacement, not how it is counted.
    const auto serial = CanvasProbe::project_serial(canvas);

    RasterProject other(640, 480, 12);
    canvas.clear();
    QSignalSpy selection_spy(&canvas, &RasterCanvas::selection_changed);
    canvas.set_project(&other);

    EXPECT_EQ(canvas.project(), &other);
    EXPECT_NE(CanvasProbe::project_serial(canvas), serial);
    EXPECT_EQ(canvas.performance_governor.target_fps(), 12);
    // Emitted although there was no selection.
    ASSERT_EQ(selection_spy.count(), 1);
    EXPECT_FALSE(selection_spy.at(0).at(0).toBool());
    EXPECT_DOUBLE_EQ(canvas.zoom, 1.0);
    EXPECT_EQ(canvas.pan, QPointF());
    EXPECT_DOUBLE_EQ(canvas.view_rotation, 0.0);
    EXPECT_FALSE(canvas.view_flip_x);
    // Recomputed from the new size: the horizon is 480 / 2 = 240, the side points lie at x 140.8
    // and 499.2, and the upper one at y 480 * 0.18 = 86.4.
    EXPECT_DOUBLE_EQ(canvas.guide_horizon_y, 240.0);
    EXPECT_EQ(canvas.guide_points[0], QPointF(640 * 0.22, 240));
    EXPECT_EQ(canvas.guide_points[1], QPointF(640 * 0.78, 240));
    EXPECT_EQ(canvas.guide_points[2], QPointF(320, 480 * 0.18));
    EXPECT_EQ(canvas.transform_pivot, QPointF(320, 240));
    EXPECT_FALSE(fill.fill_busy);
    EXPECT_TRUE(fill.fill_request_context.empty());
    // Only the proxy seeded from the new composite is left.
    ASSERT_EQ(display.proxy_cache.size(), 1u);
    // The seeded proxy is half of 640 by 480. The 2 by 2 image put in earlier belonged to the old
    // project, and its survival would show a stale picture.
    EXPECT_EQ(display.proxy_cache.begin()->value.size(), QSize(320, 240));
    EXPECT_FALSE(display._awaiting_decodes.has_value());
    EXPECT_EQ(display._last_interactive_frame, -1);
    EXPECT_FALSE(display._pending_proxy_frame.has_value());
    EXPECT_FALSE(CanvasProbe::proxy_render_timer(canvas)->isActive());
    // Tool and options stay.
    EXPECT_EQ(canvas.tool_mode(), "gradient");
    EXPECT_EQ(canvas.onion_pre, 3);
    // The text editor closes without committing, and the frame is refreshed last.
    ASSERT_NE(canvas.last("_close_text_editor"), nullptr);
    EXPECT_FALSE(canvas.last("_close_text_editor")->flag);
    EXPECT_EQ(canvas.names().last(), "refresh_frame");

    // A fill result for the old project finds no context.
    canvas._fill_ready(4, nullptr);
    // The context table was emptied with the old project, so the result for id 4 is dropped before
    // its null payload matters.
    EXPECT_FALSE(fill.fill_busy);
}

TEST_F(CanvasState, ScrubbingEntersAndLeavesOnce) {
    auto* deferred = CanvasProbe::deferred_full_refresh_timer(canvas);
    auto* render = CanvasProbe::proxy_render_timer(canvas);
    auto* idle = CanvasProbe::idle_maintenance_timer(canvas);
    // The long waits keep both timers pending until scrubbing starts, so being inactive afterwards
    // proves they were cancelled.
    deferred->start(500);
    render->start(500);
    CanvasProbe::display(canvas)._pending_proxy_frame = 7;

    canvas.clear();
    canvas.set_scrubbing(true);
    EXPECT_TRUE(canvas.scrubbing());
    EXPECT_FALSE(deferred->isActive());
    EXPECT_FALSE(render->isActive());
    EXPECT_FALSE(CanvasProbe::display(canvas)._pending_proxy_frame.has_value());
    EXPECT_EQ(canvas.count("_close_text_editor"), 1);
    // Repeating the current state does nothing: the count stays at 1, so the entry work is not run
    // twice.
    canvas.set_scrubbing(true);
    EXPECT_EQ(canvas.count("_close_text_editor"), 1);

    // The frame moves while scrubbing is on, so the maintenance frame checked at the end has to be
    // read when scrubbing stops, not when it starts.
    project.current_frame = 9;
    canvas.set_scrubbing(false);
    EXPECT_FALSE(canvas.scrubbing());
    // A proxy now, full quality after 180 ms; maintenance of the frame after 520 ms.
    EXPECT_TRUE(CanvasProbe::display(canvas)._deferred_preview);
    EXPECT_TRUE(deferred->isActive());
    // The canvas restarts the timer with its own delay, which replaces the 500 set above. In the
    // same way the idle timer shows 520 here and not the 420 it was built with.
    EXPECT_EQ(deferred->interval(), 180);
    EXPECT_TRUE(idle->isActive());
    EXPECT_EQ(idle->interval(), 520);
    EXPECT_EQ(CanvasProbe::display(canvas)._idle_maintenance_frame, 9);
}

TEST_F(CanvasState, PlaybackEndsGesturesAndPendingFills) {
    auto& fill = CanvasProbe::gradient_fill(canvas);
    canvas.set_tool_mode("fill");
    fill.fill_busy = true;
    fill.fill_stroking = true;
    fill.fill_request_context[1] = FillRequestContext{};
    CanvasProbe::shapes(canvas).shaping = true;
    CanvasProbe::selection(canvas).selecting = true;
    CanvasProbe::warp(canvas).warp_active = true;
    CanvasProbe::display(canvas)._pending_dirty = QRectF(0, 0, 5, 5);
    CanvasProbe::refresh_timer(canvas)->start();
    // Changing the field does not notify the canvas. The governor still aims at 24 until
    // set_playback reads the rate again, hence the 30 expected below.
    project.fps = 30;

    canvas.clear();
    canvas.set_playback(true);
    EXPECT_TRUE(canvas.playback());
    EXPECT_EQ(canvas.performance_governor.target_fps(), 30);
    EXPECT_FALSE(fill.fill_busy);
    EXPECT_FALSE(fill.fill_stroking);
    EXPECT_TRUE(fill.fill_request_context.empty());
    EXPECT_FALSE(CanvasProbe::shapes(canvas).shaping);
    EXPECT_FALSE(CanvasProbe::selection(canvas).selecting);
    EXPECT_FALSE(canvas.warp_active());
    EXPECT_FALSE(CanvasProbe::refresh_timer(canvas)->isActive());
    EXPECT_TRUE(CanvasProbe::display(canvas)._pending_dirty.isNull());
    // The fill tool is still selected, but its bitmap cursor is hidden while frames are running
    // and comes back when playback stops.
    EXPECT_EQ(canvas.cursor().shape(), Qt::ArrowCursor);
    ASSERT_NE(canvas.last("_close_text_editor"), nullptr);
    EXPECT_TRUE(canvas.last("_close_text_editor")->flag);

    // Set by hand to stand for a playback that was waiting on decodes. Stopping must drop it, or
    // the canvas would go on waiting for frames it no longer needs.
    CanvasProbe::display(canvas)._awaiting_decodes = 4;
    canvas.set_playback(false);
    EXPECT_FALSE(canvas.playback());
    EXPECT_FALSE(CanvasProbe::display(canvas)._awaiting_decodes.has_value());
    // The fill tool gets its cursor back.
    EXPECT_EQ(canvas.cursor().shape(), Qt::BitmapCursor);
}

// Whatever would abandon an open stroke ends it as a release would.
TEST_F(CanvasState, AbandoningAStrokeFinishesItFirst) {
    // Remembered because one case below adds a layer, and each round has to start on the original
    // one.
    const QString layer_id = project.active_layer_id;
    struct Case {
        const char* name;
        std::function<void(RecordingCanvas&, RasterProject&, RasterProject&)> abandon;
    };
    RasterProject other(640, 480, 24);
    const Case cases[] = {
        {"playback", [](RecordingCanvas& c, RasterProject&, RasterProject&) { c.set_playback(true); }},
        {"set_project", [](RecordingCanvas& c, RasterProject&, RasterProject& o) { c.set_project(&o); }},
        {"frame change then a move",
         [](RecordingCanvas& c, RasterProject& p, RasterProject&) {
             // Assigning the frame does not end the stroke by itself. The canvas notices the
             // change at the next input, here a move, and finishes the stroke before handling it.
             p.current_frame = 5;
             c._move(40, 40, mouse_sample(), Qt::NoModifier);
         }},
        {"layer change then a key",
         [](RecordingCanvas& c, RasterProject& p, RasterProject&) {
             // The same late detection, this time triggered by a key and a changed active layer,
             // so it is not limited to pointer input.
             p.add_layer();
             key_press(&c, Qt::Key_A);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes whatever the previous case left behind: the other project, running playback, a
        // different frame or another layer. Without this, the new stroke would not start from the
        // same conditions.
        canvas.set_project(&project);
        canvas.set_playback(false);
        project.current_frame = 1;
        project.active_layer_id = layer_id;
        canvas._begin_draw({20, 20}, mouse_sample());
        ASSERT_TRUE(canvas.drawing());
        // A depth of 1 means the stroke holds a live edit open on the project. It must be back at
        // 0 afterwards, or the edit would stay open with nobody left to close it.
        ASSERT_EQ(project._live_edit_depth, 1);
        // Drops the record of the stroke's start, so the first entry below is the first thing the
        // abandoning call did.
        canvas.clear();

        c.abandon(canvas, project, other);
        // The stroke was finished while it was still open, on its own project.
        ASSERT_NE(canvas.last("_finish_draw"), nullptr);
        // Looks at the first call and not just any: finishing has to come before other work, while
        // the stroke's frame, layer and project can still be reached.
        EXPECT_TRUE(canvas.calls.front().name == "_finish_draw");
        EXPECT_TRUE(canvas.calls.front().flag);
        EXPECT_FALSE(canvas.drawing());
        // Read from the fixture's project, even in the case where the canvas has already moved to
        // the other one.
        EXPECT_EQ(project._live_edit_depth, 0);
        EXPECT_FALSE(project._live_edit_key.has_value());
    }
}

TEST_F(CanvasState, OldProjectIsNotTouchedAfterReplacement) {
    // Allocated on the heap so that it can be freed in mid-test, while the canvas lives on.
    auto old_project = std::make_unique<RasterProject>(800, 600, 24);
    canvas.set_project(old_project.get());
    // The stroke left open here is the likeliest holder of a leftover reference to the old
    // project, since it has to be finished during the replacement.
    canvas._begin_draw({20, 20}, mouse_sample());
    canvas.set_project(&project);
    old_project.reset();
    // Under the address sanitizer, any read of the old project fails here.
    pen_down(&canvas, {100, 100});
    pen_drag(&canvas, {120, 110});
    pen_up(&canvas, {120, 110});
    canvas.finish_pending_interaction();
    EXPECT_EQ(canvas.project(), &project);
}

// No model error leaves an entry point: it becomes a status text.
TEST_F(CanvasState, ModelErrorsBecomeStatusTexts) {
    QSignalSpy status(&canvas, &RasterCanvas::status_changed);
    // The hook is called with the name of a recorded method, and throwing from it makes that step
    // fail. One error is a project type and the other a plain standard exception, so both kinds
    // must be caught.
    canvas.hook = [](const QString& name) {
        if (name == "_begin_draw") throw PermissionError("Active layer is locked");
        if (name == "_begin_gradient") throw std::runtime_error("plain failure");
    };
    mouse_press(&canvas, {100, 100});
    mouse_release(&canvas, {100, 100});
    canvas.set_tool_mode("gradient");
    mouse_press(&canvas, {100, 100});
    // The middle text comes from the tool switch. The release after the failed press adds nothing,
    // which the exact comparison also proves.
    EXPECT_EQ(status_texts(status), (QStringList{"Active layer is locked", "Gradient", "plain failure"}));

    // A failure inside an open stroke still closes it.
    canvas.hook = [](const QString& name) {
        // Replacing the hook lets the stroke begin normally again, so the failure now comes with a
        // live edit already open.
        if (name == "_continue_draw") throw InvalidValueError("bad sample");
    };
    canvas.set_tool_mode("draw");
    mouse_press(&canvas, {100, 100});
    ASSERT_TRUE(canvas.drawing());
    mouse_move(&canvas, {120, 100}, Qt::LeftButton);
    EXPECT_FALSE(canvas.drawing());
    // Reporting the error is not enough: the edit opened at the press must be closed too, or the
    // project would stay in a half-finished edit.
    EXPECT_EQ(project._live_edit_depth, 0);
    // Searches the list instead of comparing it, because the switch back to draw may add texts of
    // its own.
    EXPECT_TRUE(status_texts(status).contains("bad sample"));
}

}  // namespace
}  // namespace ov::test
