/*
 * Drives a RasterCanvas with synthetic mouse, pen, key and menu events and checks which tool entry
 * point each input reaches. RecordingCanvas logs those entry points as calls with a name, point,
 * modifiers and flag, and CanvasProbe opens the internal gesture state so tests can set or read it
 * directly. The usual path is to choose a mode or set a gesture flag, clear the log, send the
 * event, then compare the logged names in order. Time comes from a manual clock, so the pen gate
 * and the menu delays are crossed by advancing it, not by waiting.
 */
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QSignalSpy>
#include <algorithm>
#include <cmath>
#include <memory>

#include "core/brushes/tile_undo.h"
#include "core/canvas/raster_canvas.h"
#include "core/monotonic_clock.h"
#include "recording_canvas.h"
#include "support/canvas_helpers.h"

namespace ov::test {
namespace {

// Failures inside this helper are reported at its own lines, not the caller's, so in a loop the
// surrounding output has to tell which case failed.
void expect_near(QPointF actual, QPointF expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

// The order matters, because tests compare whole name lists against it. A release runs the nine
// finish steps whatever the mode, so a new or moved step in the canvas has to be mirrored here.
const QStringList RELEASE_STEPS{"_finish_fill_brush", "_finish_draw",      "_finish_gradient",
                                "_finish_selection",  "_finish_shape",     "_finish_pen_curve_drag",
                                "_finish_warp_drag",  "_finish_transform", "_finish_text"};

class CanvasInput : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so the clock exists before the
    // canvas and outlives it.
    ManualClock clock{1000.0};
    // The canvas holds a pointer to this project, so the project must stay declared before it. Its
    // height of 1080 is also the limit that the horizon drag is clamped to.
    RasterProject project{1920, 1080, 24};
    RecordingCanvas canvas{&project};

    // The widget size takes part in the mapping between widget and canvas points, so it is fixed
    // before a test uses hard-coded positions.
    void SetUp() override { canvas.resize(956, 576); }

    // A spy holds one argument list per emission. The first argument is the message, so the result
    // keeps the messages in the order they were emitted, repeats included.
    QStringList status_texts(const QSignalSpy& spy) const {
        QStringList out;
        for (const QList<QVariant>& args : spy) out << args.at(0).toString();
        return out;
    }
    // Lets time pass beyond the pen gate.
    void after_pen() { clock.advance(1.0); }
    // sendEvent delivers before it returns, so an event on the stack is enough and the effect can
    // be checked on the next line. The request goes straight to the canvas, without a right press
    // before it.
    void context_menu_request(QPoint position = {50, 50}) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, position, canvas.mapToGlobal(position));
        QCoreApplication::sendEvent(&canvas, &event);
    }
};

// Modes are checked through the complete list of logged names, so a press that reached a second
// tool would fail as well. Both selection modes share one entry point.
TEST_F(CanvasInput, LeftPressReachesTheToolOfTheMode) {
    struct Case {
        const char* mode;
        const char* entry;
    };
    const Case cases[] = {
        {"draw", "_begin_draw"},         {"fill", "_begin_fill_brush"},       {"gradient", "_begin_gradient"},
        {"eyedropper", "_sample"},       {"transform", "_begin_transform"},   {"warp", "_begin_warp"},
        {"text", "_begin_text"},         {"shape", "_begin_shape"},           {"pen_curve", "_begin_pen_curve"},
        {"polyline", "_begin_polyline"}, {"select_rect", "_begin_selection"}, {"select_lasso", "_begin_selection"},
    };
    // The active layer is shifted by 50 in x, which makes scene and layer coordinates differ.
    // Without the shift a tool that received the scene point by mistake would still pass.
    ASSERT_TRUE(project.set_layer_transform_key(project.active_layer_id, 1, LayerTransformState(50, 0)));
    const QPointF press(400, 300);
    const QPointF scene = canvas.to_scene(press.x(), press.y());
    for (const Case& c : cases) {
        canvas.set_tool_mode(QString::fromLatin1(c.mode));
        // Clearing after the mode switch drops whatever the switch itself logged, leaving just the
        // calls of the press.
        canvas.clear();
        mouse_press(&canvas, press, Qt::LeftButton, Qt::ShiftModifier);
        ASSERT_EQ(canvas.names(), QStringList{QString::fromLatin1(c.entry)}) << c.mode;
        const RecordingCanvas::Call& call = canvas.calls.front();
        if (QLatin1String(c.entry) == QLatin1String("_sample")) {
            // The eyedropper samples at the widget position.
            EXPECT_EQ(call.point, press);
        } else {
            // Tools get the point in the layer's own space: with the layer moved right by 50, a
            // press at scene x lies at x - 50 on the layer.
            expect_near(call.point, scene - QPointF(50, 0));
        }
        canvas.clear();
        mouse_release(&canvas, press);
        EXPECT_EQ(canvas.names(), RELEASE_STEPS) << c.mode;
    }
    // Buttons other than the three act like the left one.
    canvas.set_tool_mode("gradient");
    canvas.clear();
    mouse_press(&canvas, press, Qt::BackButton);
    EXPECT_EQ(canvas.names(), QStringList{"_begin_gradient"});
}

// "alt_pending" means that an Alt press is not yet decided between a colour pick and a rotation.
// The warp and selection tools keep Alt for themselves, so their expected navigation mode is
// empty.
TEST_F(CanvasInput, NavigationPresses) {
    auto& nav = CanvasProbe::nav(canvas);
    struct Case {
        const char* mode;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        bool temporary_pan;
        const char* navigation;
    };
    const Case cases[] = {
        {"draw", Qt::MiddleButton, Qt::NoModifier, false, "pan"},
        {"move", Qt::LeftButton, Qt::NoModifier, false, "pan"},
        {"draw", Qt::LeftButton, Qt::NoModifier, true, "pan"},
        {"draw", Qt::RightButton, Qt::NoModifier, false, "zoom"},
        {"draw", Qt::LeftButton, Qt::AltModifier, false, "alt_pending"},
        {"fill", Qt::LeftButton, Qt::AltModifier, false, "alt_pending"},
        {"warp", Qt::LeftButton, Qt::AltModifier, false, ""},
        {"select_rect", Qt::LeftButton, Qt::AltModifier, false, ""},
    };
    for (const Case& c : cases) {
        canvas.set_tool_mode(QString::fromLatin1(c.mode));
        // Set for each case, so the pan override of one row does not leak into the next.
        canvas.temporary_pan = c.temporary_pan;
        canvas.clear();
        mouse_press(&canvas, {200, 200}, c.button, c.modifiers);
        EXPECT_EQ(nav.navigation_mode, QLatin1String(c.navigation)) << c.mode << " " << c.button;
        // A non-empty mode means that navigation took the press, so no tool may have been called.
        // Rows with an empty mode skip this check because there the press belongs to the tool.
        if (*c.navigation) {
            EXPECT_TRUE(canvas.calls.empty()) << c.mode;
        }
        // The navigation mode must be empty again after the release, otherwise the next row would
        // start inside the previous gesture.
        mouse_release(&canvas, {200, 200}, c.button, c.modifiers);
        EXPECT_EQ(nav.navigation_mode, "");
    }
}

// Ctrl with a left press samples a colour in the first group of modes. The second group receives
// the press in its own entry point with the Ctrl modifier intact, so those tools can give it their
// own meaning.
TEST_F(CanvasInput, CtrlClickPicksExceptInTheCurveAndLatticeTools) {
    const QPointF press(321, 123);
    for (const char* mode :
         {"draw", "fill", "gradient", "text", "shape", "select_rect", "select_lasso", "eyedropper", "guide_edit"}) {
        canvas.set_tool_mode(QString::fromLatin1(mode));
        canvas.clear();
        mouse_press(&canvas, press, Qt::LeftButton, Qt::ControlModifier);
        ASSERT_EQ(canvas.names(), QStringList{"_sample"}) << mode;
        // Sampling takes the raw widget position, not a canvas or layer point.
        EXPECT_EQ(canvas.calls.front().point, press);
        mouse_release(&canvas, press);
    }
    for (const char* mode : {"warp", "polyline", "pen_curve", "transform"}) {
        canvas.set_tool_mode(QString::fromLatin1(mode));
        canvas.clear();
        mouse_press(&canvas, press, Qt::LeftButton, Qt::ControlModifier);
        ASSERT_EQ(canvas.calls.size(), 1u) << mode;
        EXPECT_NE(canvas.calls.front().name, "_sample") << mode;
        EXPECT_EQ(canvas.calls.front().modifiers, Qt::KeyboardModifiers(Qt::ControlModifier));
        mouse_release(&canvas, press);
    }
}

// The pick is delayed until the release, since the press alone cannot tell a click from a drag.
// Once the pointer has travelled far enough the gesture becomes a rotation and the release no
// longer samples.
TEST_F(CanvasInput, AltClickPicksAndAltDragRotates) {
    QSignalSpy status(&canvas, &RasterCanvas::status_changed);
    mouse_press(&canvas, {100, 100}, Qt::LeftButton, Qt::AltModifier);
    mouse_release(&canvas, {100, 100});
    // Counted by name instead of comparing the full list, because the release may log other steps
    // too.
    ASSERT_EQ(canvas.count("_sample"), 1);
    EXPECT_EQ(canvas.last("_sample")->point, QPointF(100, 100));
    EXPECT_EQ(status_texts(status), QStringList{"Color picked"});

    // A 3-pixel drag is still a click, picked at the press position.
    canvas.clear();
    mouse_press(&canvas, {100, 100}, Qt::LeftButton, Qt::AltModifier);
    mouse_move(&canvas, {103, 100}, Qt::LeftButton, Qt::AltModifier);
    EXPECT_DOUBLE_EQ(canvas.view_rotation, 0.0);
    mouse_release(&canvas, {103, 100});
    ASSERT_EQ(canvas.count("_sample"), 1);
    EXPECT_EQ(canvas.last("_sample")->point, QPointF(100, 100));

    canvas.clear();
    mouse_press(&canvas, {100, 100}, Qt::LeftButton, Qt::AltModifier);
    mouse_move(&canvas, {103, 100}, Qt::LeftButton, Qt::AltModifier);
    mouse_move(&canvas, {110, 100}, Qt::LeftButton, Qt::AltModifier);
    // Rotation counts from the last move before the drag was recognised, not from the press: 110 -
    // 103 = 7 pixels, and 7 * 0.35 = 2.45 degrees.
    EXPECT_NEAR(canvas.view_rotation, 2.45, 1e-12);
    EXPECT_EQ(CanvasProbe::nav(canvas).navigation_mode, "rotate");
    mouse_move(&canvas, {90, 100}, Qt::LeftButton, Qt::AltModifier);
    // Moving back 20 pixels turns by -7 degrees: 2.45 - 7 = -4.55, which is wrapped into the range
    // from 0 to 360 as 355.45.
    EXPECT_NEAR(canvas.view_rotation, 355.45, 1e-9);
    // A lower bound, because the number of repositionings is not the point here; the open text
    // editor just has to follow the turned view.
    EXPECT_GE(canvas.count("_position_text_editor"), 2);
    mouse_release(&canvas, {90, 100});
    EXPECT_EQ(canvas.count("_sample"), 0);
}

TEST_F(CanvasInput, PanDragsMoveTheView) {
    canvas.clear();
    mouse_drag(&canvas, {100, 100}, {130, 80}, 3, Qt::MiddleButton);
    // Pan is measured in widget pixels, so the drag from (100, 100) to (130, 80) shows up unscaled
    // as (30, -20).
    expect_near(canvas.pan, QPointF(30, -20));
    EXPECT_EQ(canvas.count("_position_text_editor"), 3);
    // Panning draws nothing.
    EXPECT_EQ(canvas.count("_begin_draw"), 0);
    canvas.set_tool_mode("move");
    mouse_drag(&canvas, {100, 100}, {90, 100}, 2);
    // The pan adds to the earlier one: 30 - 10 = 20 in x, while y stays at -20.
    expect_near(canvas.pan, QPointF(20, -20));
}

// Gesture flags are set by hand, so the dispatch of moves is tested without depending on how a
// press starts each gesture. A move must reach exactly one handler.
TEST_F(CanvasInput, MovesReachTheRunningGesture) {
    auto& fill = CanvasProbe::gradient_fill(canvas);
    auto& selection = CanvasProbe::selection(canvas);
    auto& shapes = CanvasProbe::shapes(canvas);
    auto& warp = CanvasProbe::warp(canvas);
    auto& transform = CanvasProbe::transform(canvas);
    auto& text = CanvasProbe::text(canvas);
    struct Case {
        const char* name;
        std::function<void()> set;
        std::function<void()> reset;
        const char* entry;
    };
    const Case cases[] = {
        {"fill drag", [&] { fill.fill_stroking = true; }, [&] { fill.fill_stroking = false; }, "_continue_fill_brush"},
        {"gradient", [&] { fill.gradient_dragging = true; }, [&] { fill.gradient_dragging = false; },
         "_update_gradient"},
        {"selection", [&] { selection.selecting = true; }, [&] { selection.selecting = false; }, "_update_selection"},
        {"pen curve", [&] { shapes.pen_curve_dragging = true; }, [&] { shapes.pen_curve_dragging = false; },
         "_update_pen_curve"},
        {"warp", [&] { warp.warp_dragging = true; }, [&] { warp.warp_dragging = false; }, "_update_warp"},
        {"transform", [&] { transform.transforming = true; }, [&] { transform.transforming = false; },
         "_update_transform"},
        {"text box", [&] { text._text_interaction = "move"; }, [&] { text._text_interaction.clear(); }, "_move_text"},
        {"transform hover", [&] { canvas.set_tool_mode("transform"); }, [&] { canvas.set_tool_mode("draw"); },
         "_update_transform_cursor"},
        {"polyline hover",
         [&] {
             canvas.set_tool_mode("polyline");
             // A single point is enough for the hover preview; the mode alone is not what this row
             // sets up.
             shapes.polyline_points = {{1, 1}};
         },
         [&] {
             // The points go before the mode changes, so the switch does not meet an unfinished
             // polyline.
             shapes.polyline_points.clear();
             canvas.set_tool_mode("draw");
         },
         "_update_polyline_hover"},
    };
    for (const Case& c : cases) {
        // Set before the log is cleared, as some of these steps switch the tool mode and may log
        // calls of their own.
        c.set();
        canvas.clear();
        mouse_move(&canvas, {250, 260});
        EXPECT_EQ(canvas.names(), QStringList{QString::fromLatin1(c.entry)}) << c.name;
        // Without the reset a flag left on could win the dispatch in a later row and hide that
        // row's own handler.
        c.reset();
    }
    // The fill drag comes first in the order.
    fill.fill_stroking = true;
    // Two gestures running at once would not arise from one press; they are forced here to show
    // that the order of the checks decides and that just the first match runs.
    selection.selecting = true;
    canvas.clear();
    mouse_move(&canvas, {250, 260});
    EXPECT_EQ(canvas.names(), QStringList{"_continue_fill_brush"});
    fill.fill_stroking = false;
    selection.selecting = false;

    // Hovering without a gesture only moves the brush cursor.
    canvas.clear();
    mouse_move(&canvas, {260, 260});
    EXPECT_TRUE(canvas.calls.empty());
    // The position is remembered even without a gesture, so the test can tell a handled hover from
    // a move that was dropped.
    EXPECT_EQ(CanvasProbe::nav(canvas).last_screen, QPointF(260, 260));
}

TEST_F(CanvasInput, PivotDragReportsThePivot) {
    canvas.set_tool_mode("transform");
    auto& transform = CanvasProbe::transform(canvas);
    transform.pivot_dragging = true;
    // The spy is attached after the mode switch, so it records just the messages of the pivot
    // drag.
    QSignalSpy status(&canvas, &RasterCanvas::status_changed);
    // Chosen in canvas coordinates and mapped to the widget, so the move has to run the inverse
    // mapping to get back to 12.34 and 45.66.
    const QPointF widget = canvas.canvas_transform().map(QPointF(12.34, 45.66));
    mouse_move(&canvas, widget, Qt::LeftButton);
    expect_near(canvas.transform_pivot, QPointF(12.34, 45.66), 1e-9);
    EXPECT_EQ(transform.transform_hover_kind, "pivot");
    canvas.clear();
    mouse_release(&canvas, widget);
    EXPECT_FALSE(transform.pivot_dragging);
    // The move and the release word their messages differently. Both show one decimal: 12.34
    // becomes 12.3 and 45.66 becomes 45.7.
    EXPECT_EQ(status_texts(status), (QStringList{"Pivot X 12.3  Y 45.7", "Transform pivot set: X 12.3, Y 45.7"}));
    EXPECT_EQ(canvas.names().front(), "_update_transform_cursor");
}

TEST_F(CanvasInput, ShapeDragSnapsLinesToGuidesOnly) {
    auto& shapes = CanvasProbe::shapes(canvas);
    canvas.set_tool_mode("shape");
    const QPointF locked(0.0, 1.0);
    canvas.snap = [&](QPointF, QPointF point, std::optional<QPointF>) {
        return std::pair<QPointF, std::optional<QPointF>>(QPointF(point.x(), 0), locked);
    };
    const QPointF widget(400, 300);
    const QPointF point = canvas.to_canvas(widget.x(), widget.y());

    // The drag is switched on directly and the shape type keeps its default, which has to be one
    // that snaps for the first part of the test.
    shapes.shaping = true;
    canvas.rulers_enabled = true;
    mouse_move(&canvas, widget, Qt::LeftButton);
    EXPECT_EQ(canvas.count("_snap_to_active_guide"), 1);
    expect_near(shapes.shape_end, QPointF(point.x(), 0));
    // The direction returned by the snap is stored with the drag. ASSERT stops the test here if it
    // is absent, because the next line dereferences it.
    ASSERT_TRUE(shapes._shape_constraint_vector.has_value());
    EXPECT_EQ(*shapes._shape_constraint_vector, locked);

    canvas.shape_type = "Circle";
    shapes._shape_constraint_vector.reset();
    canvas.clear();
    // The rulers are still on, so the missing snap comes from the shape type alone.
    mouse_move(&canvas, widget, Qt::LeftButton);
    EXPECT_EQ(canvas.count("_snap_to_active_guide"), 0);
    expect_near(shapes.shape_end, point);

    canvas.shape_type = "Arrow";
    canvas.rulers_enabled = false;
    mouse_move(&canvas, widget, Qt::LeftButton);
    // The log is not cleared after the circle, but its count was already 0, so any snap seen here
    // would come from the arrow.
    EXPECT_EQ(canvas.count("_snap_to_active_guide"), 0);
}

// The drag index tells what is held: 0 or higher is a vanishing point, -2 the horizon and -1
// nothing.
TEST_F(CanvasInput, GuideHandlesAreDraggedInSceneCoordinates) {
    canvas.set_tool_mode("guide_edit");
    auto& nav = CanvasProbe::nav(canvas);
    // The grab distance is 36 widget pixels, so in canvas units it shrinks as the view is
    // enlarged. At a scale of 0.5 it would be 72 units.
    const double reach = 36.0 / canvas.view_scale();
    const QTransform to_widget = canvas.canvas_transform();

    // Within reach of vanishing point 0.
    const QPointF near0 = to_widget.map(canvas.guide_points[0] + QPointF(reach * 0.9, 0));
    // The press lies 90 percent of the grab distance to the right, about 32 pixels, so it still
    // catches the point without hitting it exactly.
    mouse_press(&canvas, near0);
    EXPECT_EQ(nav.guide_drag_index, 0);
    const double other_height = canvas.guide_points[1].y();
    const QPointF down = to_widget.map(QPointF(300, 700));
    mouse_move(&canvas, down, Qt::LeftButton);
    // The point jumps to the pointer; the offset between press and point is not kept during the
    // drag.
    expect_near(canvas.guide_points[0], QPointF(300, 700), 1e-7);
    EXPECT_NEAR(canvas.guide_horizon_y, 700, 1e-7);
    // Dragging one point takes the horizon value to its height but leaves the second point where
    // it was.
    EXPECT_DOUBLE_EQ(canvas.guide_points[1].y(), other_height);
    mouse_release(&canvas, down);
    EXPECT_EQ(nav.guide_drag_index, -1);

    // Equal distances: the lower index wins; the third point only counts in mode 3.
    canvas.guide_points[1] = canvas.guide_points[0];
    canvas.guide_points[2] = canvas.guide_points[0];
    mouse_press(&canvas, to_widget.map(canvas.guide_points[0]));
    EXPECT_EQ(nav.guide_drag_index, 0);
    mouse_release(&canvas, {0, 0});

    // Beyond reach the horizon is dragged, clamped to the canvas.
    canvas.reset_guides();
    mouse_press(&canvas, to_widget.map(QPointF(960, 1000)));
    EXPECT_EQ(nav.guide_drag_index, -2);
    mouse_move(&canvas, to_widget.map(QPointF(960, 5000)), Qt::LeftButton);
    // The pointer goes to y = 5000, far below the canvas, and the horizon stops at the height of
    // 1080. The first two points follow it there.
    EXPECT_DOUBLE_EQ(canvas.guide_horizon_y, 1080);
    EXPECT_DOUBLE_EQ(canvas.guide_points[0].y(), 1080);
    EXPECT_DOUBLE_EQ(canvas.guide_points[1].y(), 1080);
    // The third point is not on the horizon and ends at its own height, 1080 * 0.18 = 194.4.
    EXPECT_DOUBLE_EQ(canvas.guide_points[2].y(), 1080 * 0.18);
    mouse_release(&canvas, {0, 0});
}

TEST_F(CanvasInput, MouseIsIgnoredInsideThePenGate) {
    pen_down(&canvas, {100, 100});
    // The gate is already closed while the pen is down, not just after it lifts.
    EXPECT_TRUE(canvas._mouse_input_blocked_by_tablet());
    pen_up(&canvas, {100, 100});
    canvas.clear();

    // Of the two waits, 20 ms after the last pen packet is still inside the gate, while the 40 ms
    // reached below is outside it. The clock has to be moved in these steps to hit both sides.
    clock.advance(0.020);
    mouse_press(&canvas, {200, 200});
    mouse_move(&canvas, {210, 200}, Qt::LeftButton);
    EXPECT_TRUE(canvas.calls.empty());
    // No interaction runs and the pen still blocks: the release is ignored too.
    mouse_release(&canvas, {210, 200});
    EXPECT_TRUE(canvas.calls.empty());

    clock.advance(0.020);
    mouse_press(&canvas, {200, 200});
    EXPECT_EQ(canvas.names(), QStringList{"_begin_draw"});
    mouse_release(&canvas, {200, 200});
    EXPECT_FALSE(canvas.drawing());

    // A hovering pen is no contact.
    after_pen();
    pen_drag(&canvas, {300, 300}, Qt::NoButton, PenState{.pressure = 0.0});
    canvas.clear();
    // No time passes between the hover packet and this press, so it shows that hovering does not
    // close the gate at all.
    mouse_press(&canvas, {200, 200});
    EXPECT_EQ(canvas.names(), QStringList{"_begin_draw"});
    mouse_release(&canvas, {200, 200});
}

TEST_F(CanvasInput, MouseReleaseStillEndsARunningInteraction) {
    canvas._begin_draw({5, 5}, mouse_sample());
    // No button is held here, yet a pressure of 0.3 counts as contact and closes the gate. The
    // stroke was begun as a mouse stroke, so without the exception for running interactions it
    // would stay open for good.
    pen_drag(&canvas, {300, 300}, Qt::NoButton, PenState{.pressure = 0.3});
    ASSERT_TRUE(canvas._mouse_input_blocked_by_tablet());
    mouse_release(&canvas, {300, 300});
    EXPECT_FALSE(canvas.drawing());
}

TEST_F(CanvasInput, PenStrokeReachesTheDrawTool) {
    const PenState pen{.pressure = 0.6, .x_tilt = 30.0f, .modifiers = Qt::ShiftModifier};
    EXPECT_TRUE(pen_down(&canvas, {100, 100}, Qt::LeftButton, pen).accepted);
    ASSERT_EQ(canvas.names(), QStringList{"_begin_draw"});
    EXPECT_EQ(canvas.calls.front().modifiers, Qt::KeyboardModifiers(Qt::ShiftModifier));
    EXPECT_TRUE(canvas.drawing());
    const TabletSample& start = CanvasProbe::stroke(canvas)._stroke_start_sample;
    // The tolerance is wider than elsewhere because the pressure may pass through single precision
    // on its way into the sample.
    EXPECT_NEAR(start.pressure, 0.6, 1e-6);
    EXPECT_EQ(start.device, "pen");

    EXPECT_TRUE(pen_drag(&canvas, {140, 100}, Qt::LeftButton, pen).accepted);
    EXPECT_EQ(canvas.count("_continue_draw"), 1);
    expect_near(canvas.last("_continue_draw")->point, canvas.to_canvas(140, 100));

    canvas.clear();
    EXPECT_TRUE(pen_up(&canvas, {140, 100}, Qt::LeftButton, pen).accepted);
    // The pen lifts at the last drag point with unchanged pressure, so no extra stroke piece comes
    // before the finish steps.
    EXPECT_EQ(canvas.names(), RELEASE_STEPS);
    EXPECT_FALSE(canvas.drawing());
    EXPECT_FALSE(CanvasProbe::nav(canvas)._tablet_contact_active);
    // Every packet is accepted, hovering ones too.
    EXPECT_TRUE(pen_drag(&canvas, {150, 100}, Qt::NoButton, PenState{.pressure = 0.0}).accepted);
}

// A pen stroke whose press has opened an undo record, as a real stroke does.
class PenRelease : public CanvasInput {
protected:
    // The two points are 40 pixels apart, which gives the stroke a direction. A tail needs one,
    // since it extends the stroke along it.
    const QPointF press{300, 300};
    const QPointF last{340, 300};

    // Leaves a running stroke with one drag behind it and an empty log. The ASSERT in here returns
    // from this helper only, so a failed press does not stop the calling test.
    void open_stroke(double last_pressure) {
        canvas.brush.set_dynamics(DynamicsOptions{.streamline = 0.0});
        pen_down(&canvas, press, Qt::LeftButton, PenState{.pressure = last_pressure});
        ASSERT_TRUE(canvas.drawing());
        const QString layer_id = project.active_layer_id;
        // The undo record is put in place by hand between press and drag, because the canvas draws
        // a last piece on release just when the stroke has one.
        CanvasProbe::stroke(canvas).undo_builder =
            std::make_unique<TileUndo>(project, project.current_frame, layer_id, project.decode(1, layer_id));
        pen_drag(&canvas, last, Qt::LeftButton, PenState{.pressure = last_pressure});
        canvas.clear();
        // Emptied together with the calls, so the first sample found afterwards belongs to the
        // release.
        canvas.continue_samples.clear();
    }
};

TEST_F(PenRelease, ReleaseAwayFromTheLastPointDrawsTheLastPiece) {
    open_stroke(0.5);
    pen_up(&canvas, {350, 310}, Qt::LeftButton, PenState{.pressure = 0.2, .modifiers = Qt::ShiftModifier});
    // The last piece has to come before the finish steps, since those end the stroke. Release and
    // last point differ by (10, 10) pixels here.
    ASSERT_EQ(canvas.names().front(), "_continue_draw");
    expect_near(canvas.calls.front().point, canvas.to_canvas(350, 310));
    // The packet's own modifiers.
    EXPECT_EQ(canvas.calls.front().modifiers, Qt::KeyboardModifiers(Qt::ShiftModifier));
    EXPECT_NEAR(canvas.continue_samples.front().pressure, 0.2, 1e-6);
    // The pressure also falls sharply, from 0.5 to 0.2, yet one piece is drawn: a release
    // elsewhere does not add a tail on top.
    EXPECT_EQ(canvas.names().mid(1), RELEASE_STEPS);
}

TEST_F(PenRelease, SharpPressureDropInPlaceAddsATail) {
    struct Case {
        double release_pressure;
        bool tail;
    };
    // The two rows bracket the limit from a last pressure of 0.5: a drop of 0.04 adds a tail, a
    // drop of 0.02 does not.
    for (const Case& c : {Case{0.46, true}, Case{0.48, false}}) {
        open_stroke(0.5);
        const auto& stroke = CanvasProbe::stroke(canvas);
        // Copied before the pen lifts, because drawing the tail and ending the stroke may change
        // the state that the reference points to.
        const QPointF from = stroke.last_canvas;
        const QPointF direction = stroke._stroke_last_direction;
        const TabletSample last_sample = stroke.last_sample;
        pen_up(&canvas, last, Qt::LeftButton, PenState{.pressure = c.release_pressure});
        EXPECT_EQ(canvas.count("_continue_draw"), c.tail ? 1 : 0) << c.release_pressure;
        if (c.tail) {
            // The width comes from the last sample before the release, not from the lighter
            // release packet. A width of 10 would give 0.75, within the limits.
            const double length = std::clamp(canvas.brush.pressure_width(last_sample) * 0.075, 0.35, 1.35);
            expect_near(canvas.last("_continue_draw")->point, from + direction * length);
        }
        EXPECT_FALSE(canvas.drawing());
    }
}

TEST_F(PenRelease, TailLengthFollowsTheBrushWidthWithinLimits) {
    struct Case {
        double size;
        double expected;  // -1: the width's own share
    };
    // The limits of 0.35 and 1.35 are reached at widths of about 4.67 and 18. Size 1 falls below
    // them, size 200 above, and 14 is meant to land between.
    for (const Case& c : {Case{1, 0.35}, Case{14, -1}, Case{200, 1.35}}) {
        canvas.set_brush_size(c.size);
        open_stroke(0.5);
        const QPointF from = CanvasProbe::stroke(canvas).last_canvas;
        const double width = canvas.brush.pressure_width(CanvasProbe::stroke(canvas).last_sample);
        pen_up(&canvas, last, Qt::LeftButton, PenState{.pressure = 0.1});
        ASSERT_EQ(canvas.count("_continue_draw"), 1) << c.size;
        const double length = std::hypot(canvas.last("_continue_draw")->point.x() - from.x(),
                                         canvas.last("_continue_draw")->point.y() - from.y());
        if (c.expected < 0) {
            // Checks that the middle size really is unclamped, so that the comparison below tests
            // the 0.075 share and not one of the limits.
            ASSERT_GT(width * 0.075, 0.35);
            ASSERT_LT(width * 0.075, 1.35);
            EXPECT_NEAR(length, width * 0.075, 1e-9);
        } else {
            EXPECT_NEAR(length, c.expected, 1e-9) << c.size;
        }
    }
}

TEST_F(PenRelease, NoTailWithEndTaperOrWithoutMotionOrUndoRecord) {
    // The end taper is on for the first stroke alone. The pressure drop from 0.5 to 0.1 would
    // otherwise be well enough for a tail.
    canvas.set_stroke_taper(false, true, 100, 100);
    open_stroke(0.5);
    pen_up(&canvas, last, Qt::LeftButton, PenState{.pressure = 0.1});
    EXPECT_EQ(canvas.count("_continue_draw"), 0);

    canvas.set_stroke_taper(false, false, 100, 100);
    // Taper is off and the undo record is present, but there is no drag between press and release,
    // so the lack of a direction is what prevents the tail.
    pen_down(&canvas, press, Qt::LeftButton, PenState{.pressure = 0.5});
    CanvasProbe::stroke(canvas).undo_builder = std::make_unique<TileUndo>(
        project, project.current_frame, project.active_layer_id, project.decode(1, project.active_layer_id));
    canvas.clear();
    pen_up(&canvas, press, Qt::LeftButton, PenState{.pressure = 0.1});
    EXPECT_EQ(canvas.count("_continue_draw"), 0);

    // A stroke without its undo record gets no last piece at all.
    pen_down(&canvas, press, Qt::LeftButton, PenState{.pressure = 0.5});
    CanvasProbe::stroke(canvas).undo_builder.reset();
    canvas.clear();
    // The release is far from the press, which would normally draw a last piece. The stroke must
    // still end without one.
    pen_up(&canvas, {400, 400}, Qt::LeftButton, PenState{.pressure = 0.1});
    EXPECT_EQ(canvas.count("_continue_draw"), 0);
    EXPECT_FALSE(canvas.drawing());
}

TEST_F(CanvasInput, PenBarrelPressOpensTheMenuOnTheNextPass) {
    canvas.set_tool_mode("polyline");
    // Two open points are present to show that a barrel press without Shift neither commits nor
    // changes the polyline.
    CanvasProbe::shapes(canvas).polyline_points = {{1, 1}, {2, 2}};
    canvas.clear();
    const QPointF position(120.75, 80.5);
    pen_down(&canvas, position, Qt::RightButton);
    // The menu is not opened from within the tablet event. It is queued and appears once
    // processEvents runs.
    EXPECT_TRUE(canvas.calls.empty());
    EXPECT_FALSE(CanvasProbe::nav(canvas)._tablet_contact_active);
    QCoreApplication::processEvents();
    ASSERT_EQ(canvas.names(), QStringList{"_show_canvas_context_menu"});
    const QPointF global = canvas.mapToGlobal(position);
    // The global position is cut to whole pixels, not rounded: a coordinate of 120.75 becomes 120,
    // not 121.
    EXPECT_EQ(canvas.calls.front().point, QPointF(static_cast<int>(global.x()), static_cast<int>(global.y())));
}

TEST_F(CanvasInput, ShiftRightClickEndsPolylinesAndCurves) {
    auto& shapes = CanvasProbe::shapes(canvas);
    const double s = canvas.view_scale();
    const QTransform to_widget = canvas.canvas_transform();
    const QPointF first(500, 500);
    struct Case {
        const char* mode;
        int points;
        double screen_offset;  // from the first point, in widget pixels
        bool closed;
    };
    // Closing needs at least three points and a click near the first one; 11 pixels are near
    // enough and 14 are not. Two points stay open even with a click right on the first.
    const Case cases[] = {
        {"polyline", 2, 5, false},  {"polyline", 3, 11, true},  {"polyline", 3, 14, false},
        {"pen_curve", 3, 11, true}, {"pen_curve", 2, 0, false},
    };
    for (const Case& c : cases) {
        canvas.set_tool_mode(QString::fromLatin1(c.mode));
        shapes.polyline_points.clear();
        shapes.pen_curve_nodes.clear();
        for (int i = 0; i < c.points; ++i) {
            const QPointF p = first + QPointF(200 * i, 50 * i);
            shapes.polyline_points << p;
            // Both containers are filled in each case, so the mode alone must decide which of them
            // is committed.
            shapes.pen_curve_nodes << PenCurveNode{p, p, p};
        }
        canvas.clear();
        // The offset is given in widget pixels, so it is divided by the view scale before the
        // mapping multiplies it again. The catch distance therefore does not depend on the zoom.
        const QPointF click = to_widget.map(first + QPointF(c.screen_offset / s, 0));
        mouse_press(&canvas, click, Qt::RightButton, Qt::ShiftModifier);
        const char* commit =
            QLatin1String(c.mode) == QLatin1String("polyline") ? "commit_polyline" : "commit_pen_curve";
        ASSERT_EQ(canvas.names(), QStringList{QString::fromLatin1(commit)}) << c.mode << c.points;
        EXPECT_EQ(canvas.calls.front().flag, c.closed) << c.mode << c.points << " " << c.screen_offset;
        // The right button would start a zoom without Shift, so the commit has to take the press
        // before navigation does.
        EXPECT_EQ(CanvasProbe::nav(canvas).navigation_mode, "");
        mouse_release(&canvas, click, Qt::RightButton);
    }

    // The menu request that follows is swallowed for 0.35 s.
    canvas.clear();
    const double pressed = clock.now();
    mouse_press(&canvas, {300, 300}, Qt::RightButton, Qt::ShiftModifier);
    clock.set(pressed + 0.3);
    context_menu_request();
    EXPECT_EQ(canvas.count("_show_canvas_context_menu"), 0);
    // Measured from the press, not from the previous step. After a plain right press a request at
    // this moment would still be swallowed, as that delay is longer.
    clock.set(pressed + 0.4);
    context_menu_request();
    EXPECT_EQ(canvas.count("_show_canvas_context_menu"), 1);
}

TEST_F(CanvasInput, RightPressStartsAZoomAndSwallowsTheMenu) {
    // The delay counts from the press: the request at 0.45 s is dropped and the one at 0.55 s
    // opens the menu. The release in between does not end it.
    const double pressed = clock.now();
    mouse_press(&canvas, {300, 300}, Qt::RightButton);
    mouse_release(&canvas, {300, 300}, Qt::RightButton);
    clock.set(pressed + 0.45);
    context_menu_request();
    EXPECT_EQ(canvas.count("_show_canvas_context_menu"), 0);
    clock.set(pressed + 0.55);
    context_menu_request();
    EXPECT_EQ(canvas.count("_show_canvas_context_menu"), 1);

    // A pen moved with the barrel button and Shift starts the same zoom.
    after_pen();
    canvas.clear();
    pen_drag(&canvas, {300, 300}, Qt::RightButton, PenState{.pressure = 0.4, .modifiers = Qt::ShiftModifier});
    EXPECT_EQ(CanvasProbe::nav(canvas).navigation_mode, "zoom");
    // Unlike the plain barrel press that opens the menu, this zoom counts as pen contact.
    EXPECT_TRUE(CanvasProbe::nav(canvas)._tablet_contact_active);
    pen_drag(&canvas, {300, 250}, Qt::RightButton, PenState{.pressure = 0.4, .modifiers = Qt::ShiftModifier});
    // Moving up by 50 pixels enlarges by exp(50 * 0.008) = exp(0.4), about 1.49, starting from a
    // zoom of 1. The earlier mouse press and release did not move, so they left the zoom alone.
    EXPECT_NEAR(canvas.zoom, std::exp(0.4), 1e-12);
    pen_up(&canvas, {300, 250}, Qt::RightButton);
    EXPECT_EQ(CanvasProbe::nav(canvas).navigation_mode, "");
}

// Releases must get through during playback, otherwise a gesture that was running when playback
// began could not be finished.
TEST_F(CanvasInput, PlaybackIgnoresPressesButNotReleases) {
    canvas.set_playback(true);
    canvas.clear();
    mouse_press(&canvas, {200, 200});
    mouse_move(&canvas, {220, 200}, Qt::LeftButton);
    EXPECT_TRUE(canvas.calls.empty());
    pen_down(&canvas, {200, 200});
    pen_drag(&canvas, {230, 200});
    EXPECT_TRUE(canvas.calls.empty());
    // The pen's bookkeeping still runs.
    EXPECT_TRUE(canvas._mouse_input_blocked_by_tablet());
    pen_up(&canvas, {230, 200});
    EXPECT_EQ(canvas.names(), RELEASE_STEPS);
}

TEST_F(CanvasInput, ToolKeys) {
    struct Case {
        const char* mode;
        bool warp_selected;
        int key;
        Qt::KeyboardModifiers modifiers;
        // In the rows below, arrows move a selected lattice point by 1, or by 10 with Shift, and
        // Ctrl with Enter or Return sets the commit flag to true.
        const char* entry;  // null: not handled
        QPointF point;
        bool flag;
    };
    const Case cases[] = {
        {"warp", false, Qt::Key_Escape, {}, "cancel_selection_warp", {}, false},
        {"warp", false, Qt::Key_Return, {}, "commit_selection_warp", {}, false},
        {"warp", false, Qt::Key_Enter, {}, "commit_selection_warp", {}, false},
        {"warp", false, Qt::Key_R, {}, "reset_selection_warp", {}, false},
        {"warp", false, Qt::Key_Left, {}, nullptr, {}, false},
        {"warp", true, Qt::Key_Left, {}, "nudge_selection_warp", {-1, 0}, false},
        {"warp", true, Qt::Key_Up, Qt::ShiftModifier, "nudge_selection_warp", {0, -10}, false},
        {"warp", true, Qt::Key_Down, {}, "nudge_selection_warp", {0, 1}, false},
        {"warp", true, Qt::Key_Right, Qt::ShiftModifier, "nudge_selection_warp", {10, 0}, false},
        {"warp", true, Qt::Key_A, {}, nullptr, {}, false},
        {"pen_curve", false, Qt::Key_Escape, {}, "cancel_pen_curve", {}, false},
        {"pen_curve", false, Qt::Key_Return, {}, "commit_pen_curve", {}, false},
        {"pen_curve", false, Qt::Key_Enter, Qt::ControlModifier, "commit_pen_curve", {}, true},
        {"pen_curve", false, Qt::Key_Backspace, {}, "delete_pen_curve_point", {}, false},
        {"pen_curve", false, Qt::Key_Delete, {}, "delete_pen_curve_point", {}, false},
        {"polyline", false, Qt::Key_Escape, {}, "cancel_polyline", {}, false},
        {"polyline", false, Qt::Key_Return, Qt::ControlModifier, "commit_polyline", {}, true},
        {"polyline", false, Qt::Key_Delete, {}, "delete_polyline_point", {}, false},
        {"draw", false, Qt::Key_Escape, {}, nullptr, {}, false},
        {"draw", false, Qt::Key_Delete, {}, nullptr, {}, false},
    };
    for (const Case& c : cases) {
        canvas.set_tool_mode(QString::fromLatin1(c.mode));
        auto& warp = CanvasProbe::warp(canvas);
        // Written after the mode switch, so the row's values are the ones in force when the key
        // arrives. Index 2 stands for a selected lattice point and -1 for none.
        warp.warp_active = QLatin1String(c.mode) == QLatin1String("warp");
        warp.warp_selected_index = c.warp_selected ? 2 : -1;
        canvas.clear();
        const bool accepted = key_press(&canvas, c.key, c.modifiers);
        if (!c.entry) {
            // An unaccepted key event can travel on to the parent widget, so a tool must not claim
            // keys that it does not use.
            EXPECT_FALSE(accepted) << c.mode << " " << c.key;
            EXPECT_TRUE(canvas.calls.empty()) << c.mode << " " << c.key;
            continue;
        }
        EXPECT_TRUE(accepted) << c.mode << " " << c.key;
        ASSERT_EQ(canvas.names(), QStringList{QString::fromLatin1(c.entry)}) << c.mode << " " << c.key;
        EXPECT_EQ(canvas.calls.front().point, c.point);
        EXPECT_EQ(canvas.calls.front().flag, c.flag);
    }
    // Without an active lattice the warp tool leaves the keys alone.
    canvas.set_tool_mode("warp");
    CanvasProbe::warp(canvas).warp_active = false;
    EXPECT_FALSE(key_press(&canvas, Qt::Key_Escape));
}

// Running gestures are released first, then open curves, polylines and the warp are committed.
// This order is part of what the test fixes.
TEST_F(CanvasInput, FinishPendingInteractionSettlesEachItemOnce) {
    // Makes the recorded commits report success, which decides whether a warp is settled or goes
    // on to be cancelled.
    canvas.commit_result = true;
    auto& shapes = CanvasProbe::shapes(canvas);
    shapes.pen_curve_nodes = {PenCurveNode{{1, 1}, {1, 1}, {1, 1}}};
    shapes.polyline_points = {{1, 1}, {3, 3}};
    CanvasProbe::warp(canvas).warp_active = true;
    canvas._begin_draw({5, 5}, mouse_sample());
    canvas.clear();

    canvas.finish_pending_interaction();
    QStringList expected = RELEASE_STEPS;
    expected << "commit_pen_curve"
             << "commit_polyline"
             << "commit_selection_warp";
    EXPECT_EQ(canvas.names(), expected);
    EXPECT_FALSE(canvas.drawing());

    canvas.clear();
    canvas.finish_pending_interaction();
    // With no gesture running and the earlier items settled, the second call just closes the text
    // editor. No commit may be repeated.
    ASSERT_EQ(canvas.names(), QStringList{"_close_text_editor"});
    EXPECT_TRUE(canvas.calls.front().flag);

    // A warp that cannot be committed is cancelled; one being dragged is left alone.
    canvas.commit_result = false;
    auto& warp = CanvasProbe::warp(canvas);
    warp.warp_active = true;
    canvas.clear();
    canvas.finish_pending_interaction();
    // The failed commit is tried first and the cancel follows it, so the warp does not stay
    // pending.
    EXPECT_EQ(canvas.names(), (QStringList{"_close_text_editor", "commit_selection_warp", "cancel_selection_warp"}));
    warp.warp_dragging = true;
    canvas.clear();
    canvas.finish_pending_interaction();
    EXPECT_EQ(canvas.count("commit_selection_warp"), 0);
    // The drag counts as a running interaction, so the release steps run in place of closing the
    // text editor.
    EXPECT_EQ(canvas.count("_finish_warp_drag"), 1);
}

}  // namespace
}  // namespace ov::test
