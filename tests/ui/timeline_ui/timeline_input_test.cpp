// Mouse, pen, wheel and context-menu input of the timeline widget, sent as
// synthetic events to the unshown widget.

#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>
#include <memory>

#include "support/dialog_seam_fake.h"
#include "support/tablet_events.h"
#include "ui/main_window/app_context.h"
#include "ui/timeline_ui/timeline_fixture.h"

namespace ov::test {
namespace {

// Checks how the timeline widget turns pointer gestures into state changes and request signals.
// The fixture connects signal spies to one widget, the helpers deliver events synchronously
// through sendEvent, and the tests then read both the recorded signals and public fields such as
// mode, offset and selected_frames. Table-driven tests reuse that widget, so a case starts by
// resetting the state it depends on. The menu tests build the context menu and trigger its actions
// directly, or replace run_menu so that no menu has to be shown.
QList<int> ints(const QVariant& value) { return value.value<QList<int>>(); }

class TimelineInput : public TimelineFixture {
protected:
    // The spies connect here and record only what is emitted afterwards, so signals from the base
    // SetUp stay uncounted.
    void SetUp() override {
        TimelineFixture::SetUp();
        spies.frame = std::make_unique<QSignalSpy>(widget.get(), &TimelineWidget::frame_requested);
        spies.selection = std::make_unique<QSignalSpy>(widget.get(), &TimelineWidget::selection_requested);
        spies.move = std::make_unique<QSignalSpy>(widget.get(), &TimelineWidget::move_requested);
        spies.retime = std::make_unique<QSignalSpy>(widget.get(), &TimelineWidget::retime_requested);
        spies.scrub_started = std::make_unique<QSignalSpy>(widget.get(), &TimelineWidget::scrub_started);
        spies.scrubbed = std::make_unique<QSignalSpy>(widget.get(), &TimelineWidget::scrubbed);
        spies.scrub_finished = std::make_unique<QSignalSpy>(widget.get(), &TimelineWidget::scrub_finished);
    }

    // Fills in the button state as Qt does for real input: a move names no button but reports the
    // held one, a release names its button with none held any more. A move sent through here is
    // therefore a drag, not a hover. sendEvent bypasses the event queue, so the widget has handled
    // the event when this returns.
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, at, widget->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                          modifiers);
        QCoreApplication::sendEvent(widget.get(), &event);
    }
    void press(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, modifiers);
    }
    void move(QPointF at) { mouse(QEvent::MouseMove, at); }
    void release(QPointF at) { mouse(QEvent::MouseButtonRelease, at); }
    void click(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        press(at, modifiers);
        release(at);
    }
    // The angle is in Qt's eighths of a degree, where a usual wheel notch is 120; the pixel delta
    // stands for touchpad input and is null for a plain wheel.
    void wheel(QPoint pixel, QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QPointF at = {100, 60}) {
        QWheelEvent event(at, widget->mapToGlobal(at), pixel, angle, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(widget.get(), &event);
    }
    // The pen helpers are given global positions, while the mouse helpers above take widget
    // coordinates.
    QPointF global(QPointF local) const { return widget->mapToGlobal(local); }
    double ruler_y() const { return bands().ruler_height / 2.0; }
    // Frame 1 only supplies the height; the tests combine it with an x of their own.
    double cell_y() const { return cell_centre(1).y(); }
    // The list has to name each spy in spies. One left out would carry its count from one table
    // case into the next.
    void clear_spies() {
        for (QSignalSpy* spy : {spies.frame.get(), spies.selection.get(), spies.move.get(), spies.retime.get(),
                                spies.scrub_started.get(), spies.scrubbed.get(), spies.scrub_finished.get()}) {
            spy->clear();
        }
    }

    // A QSignalSpy takes its sender and signal in the constructor, hence the pointers that SetUp
    // fills.
    struct {
        std::unique_ptr<QSignalSpy> frame, selection, move, retime, scrub_started, scrubbed, scrub_finished;
    } spies;
};

// A press and release without movement still form a whole scrub: one start, the frame reported at
// the press and again at the release, and one finish. The widget reports the frame through
// scrubbed and does not also send frame_requested.
TEST_F(TimelineInput, PressesInTheRulerAndLowerBandsScrub) {
    const TimelineBands bb = bands();
    struct Case {
        const char* name;
        double y;
    };
    const Case cases[] = {
        {"ruler top", 0},
        {"ruler bottom edge", double(bb.ruler_height)},
        {"minimap", bb.lower_top() + 1.0},
        {"waveform band", bb.lower_top() + bb.minimap_height + 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_spies();
        click(QPointF(cell_centre(4).x(), c.y));
        EXPECT_EQ(spies.scrub_started->count(), 1);
        // An assertion, because at(1) below would read past the end of a shorter list.
        ASSERT_EQ(spies.scrubbed->count(), 2);
        EXPECT_EQ(spies.scrubbed->at(0).at(0).toInt(), 4);
        EXPECT_EQ(spies.scrubbed->at(1).at(0).toInt(), 4);
        EXPECT_EQ(spies.scrub_finished->count(), 1);
        EXPECT_EQ(spies.frame->count(), 0);
        EXPECT_EQ(widget->mode, TimelineMode::idle);
    }
    // Just below the ruler is the cell band.
    clear_spies();
    // The row at y == ruler_height still scrubbed in the table above; one pixel lower the same x
    // requests a frame instead.
    click(QPointF(cell_centre(4).x(), bb.ruler_height + 1.0));
    EXPECT_EQ(spies.scrub_started->count(), 0);
    EXPECT_EQ(spies.frame->count(), 1);
}

// While scrubbing, a move is reported when it reaches another frame, not for each pixel. The
// release reports its frame even if it is unchanged.
TEST_F(TimelineInput, ScrubEmitsOnlyWhenTheFrameChanges) {
    press(QPointF(cell_centre(2).x(), ruler_y()));
    move(QPointF(cell_centre(2).x() + 3, ruler_y()));
    move(QPointF(cell_centre(3).x(), ruler_y()));
    move(QPointF(cell_centre(3).x() + 2, ruler_y()));
    // Far to the right of the widget, so the frame is clamped instead of being computed from x.
    move(QPointF(5000, ruler_y()));
    release(QPointF(5000, ruler_y()));
    QList<int> frames;
    for (const auto& args : *spies.scrubbed) frames << args.at(0).toInt();
    // The press gives 2, the 3 px move stays in cell 2 and is silent, cell 3 gives 3 and its 2 px
    // move is silent. The clamped move gives 29, and the release repeats 29.
    EXPECT_EQ(frames, (QList<int>{2, 3, 29, 29}));
    EXPECT_EQ(spies.scrub_finished->count(), 1);
    // The release empties the remembered frame, so the next scrub starts with nothing to compare
    // against.
    EXPECT_FALSE(widget->_last_scrub_frame.has_value());
}

TEST_F(TimelineInput, PressRightOfTheLastCellActsOnTheEnd) {
    project->frame_end = 12;
    // The new end was written straight into the project, so the widget has to take it over before
    // the click.
    widget->sync_range();
    // Twelve cells of 28 px take 336 px, so x 700 is well past the last one and the request falls
    // back to frame 12.
    click(QPointF(700, cell_y()));
    ASSERT_EQ(spies.frame->count(), 1);
    EXPECT_EQ(spies.frame->at(0).at(0).toInt(), 12);
}

// In each case the click requests the clicked frame, whatever happens to the selection. The
// selection signal is missing only for Ctrl on a frame without a key; Ctrl on the sole selected
// key emits it although the set stays the same, since the selection is not allowed to become empty
// that way.
TEST_F(TimelineInput, ClickSelectionRules) {
    struct Case {
        const char* name;
        std::set<int> selected;
        // The frame from which a Shift click measures distances to the selected frames.
        int current;
        int frame;
        Qt::KeyboardModifiers modifiers;
        std::set<int> result;
        bool selection_signal;
    };
    // The fixture's keys here are 3, 5 and 8. With {3, 8} selected and current frame 7, the
    // nearest selected frame is 8, so Shift on 5 spans 5 to 8. With {3, 7} and current frame 5
    // both are 2 away; the earlier one wins, and Shift on 8 spans 3 to 8. Starting from 7 would
    // have given 8 alone.
    const Case cases[] = {
        {"plain click on a key", {3, 8}, 1, 5, Qt::NoModifier, {5}, true},
        {"plain click on an empty frame", {3, 8}, 1, 6, Qt::NoModifier, {6}, true},
        {"Ctrl adds a key", {3}, 1, 8, Qt::ControlModifier, {3, 8}, true},
        {"Ctrl removes a selected key", {3, 8}, 1, 8, Qt::ControlModifier, {3}, true},
        {"Ctrl on the only selected key keeps it", {5}, 1, 5, Qt::ControlModifier, {5}, true},
        {"Ctrl on an empty frame leaves the selection", {3, 8}, 1, 6, Qt::ControlModifier, {3, 8}, false},
        {"Shift spans keys from the frame nearest the current one", {3, 8}, 7, 5, Qt::ShiftModifier, {5, 8}, true},
        {"Shift tie goes to the earlier frame", {3, 7}, 5, 8, Qt::ShiftModifier, {3, 5, 8}, true},
        {"Shift on an empty frame selects it alone", {3, 8}, 1, 6, Qt::ShiftModifier, {6}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project->current_frame = c.current;
        widget->selected_frames = c.selected;
        // Cleared after the state is set, so that the counts below belong to the click.
        clear_spies();
        click(cell_centre(c.frame), c.modifiers);
        EXPECT_EQ(widget->selected_frames, c.result);
        ASSERT_EQ(spies.frame->count(), 1);
        EXPECT_EQ(spies.frame->at(0).at(0).toInt(), c.frame);
        ASSERT_EQ(spies.selection->count(), c.selection_signal ? 1 : 0);
        if (c.selection_signal) {
            // The comparison is of lists, so the signal must carry the frames in ascending order,
            // as the set iterates.
            EXPECT_EQ(ints(spies.selection->at(0).at(0)), QList<int>(c.result.begin(), c.result.end()));
        }
    }
}

// A press on a key waits in key_pending until the pointer has moved far enough to count as a drag.
// Only then does drag_delta follow the pointer, and the release turns it into one move request and
// resets it.
TEST_F(TimelineInput, KeyDragMovesTheSelectionByWholeCells) {
    widget->selected_frames = {3};
    press(cell_centre(5), Qt::ControlModifier);  // adds 5 to the selection
    ASSERT_EQ(widget->mode, TimelineMode::key_pending);
    move(cell_centre(5) + QPointF(2, 0));
    EXPECT_EQ(widget->mode, TimelineMode::key_pending);  // under the threshold
    // 2.6 cells of 28 px are 72.8 px, which round to 3 whole cells.
    move(cell_centre(5) + QPointF(2.6 * 28, 0));
    EXPECT_EQ(widget->mode, TimelineMode::key_drag);
    EXPECT_EQ(widget->drag_delta, 3);
    release(cell_centre(5) + QPointF(2.6 * 28, 0));
    ASSERT_EQ(spies.move->count(), 1);
    // The request names the frames where the keys were before the drag, with the distance as its
    // second argument.
    EXPECT_EQ(ints(spies.move->at(0).at(0)), (QList<int>{3, 5}));
    EXPECT_EQ(spies.move->at(0).at(1).toInt(), 3);
    EXPECT_EQ(widget->mode, TimelineMode::idle);
    EXPECT_EQ(widget->drag_delta, 0);
}

// 42 px are 1.5 cells and round up to 2, while 14 px are 0.5 cells and round down to 0. Rounding
// halves away from zero would give 1 for the second, and the release would then request a move.
TEST_F(TimelineInput, KeyDragRoundsHalvesToEvenAndBackToZeroEmitsNothing) {
    press(cell_centre(5));
    move(cell_centre(5) + QPointF(1.5 * 28, 0));
    EXPECT_EQ(widget->drag_delta, 2);
    move(cell_centre(5) + QPointF(0.5 * 28, 0));
    EXPECT_EQ(widget->drag_delta, 0);
    release(cell_centre(5) + QPointF(0.5 * 28, 0));
    EXPECT_EQ(spies.move->count(), 0);
}

TEST_F(TimelineInput, BoxSelectionReplacesTheSelectionAlsoWithCtrl) {
    widget->selected_frames = {10};
    // Frame 2 has no key, so the press prepares a box instead of a key drag. With Ctrl held it
    // leaves the selection as it was until the pointer moves.
    press(cell_centre(2), Qt::ControlModifier);
    EXPECT_EQ(widget->mode, TimelineMode::box_pending);
    EXPECT_EQ(spies.selection->count(), 0);
    move(cell_centre(6));
    EXPECT_EQ(widget->mode, TimelineMode::box_select);
    // The box from 2 to 6 covers keys 3 and 5. Frame 10 is dropped although Ctrl was held at the
    // press.
    EXPECT_EQ(widget->selected_frames, (std::set<int>{3, 5}));
    move(cell_centre(9));
    EXPECT_EQ(widget->selected_frames, (std::set<int>{3, 5, 8}));
    // One signal for each of the two moves; the press sent none.
    ASSERT_EQ(spies.selection->count(), 2);
    EXPECT_EQ(ints(spies.selection->at(1).at(0)), (QList<int>{3, 5, 8}));
    release(cell_centre(9));
    EXPECT_EQ(widget->mode, TimelineMode::idle);

    // Over no keys, the frame under the pointer.
    press(cell_centre(12));
    // No key lies in 12 to 14. The selection then takes the moving end alone, not the three frames
    // the box spans.
    move(cell_centre(14));
    EXPECT_EQ(widget->selected_frames, (std::set<int>{14}));
    release(cell_centre(14));
}

// Grabbing a handle makes the opposite end of the selection the pivot and requests no frame, even
// where a key lies under the pointer. A press in the ruler is a scrub, also at the x of a handle.
TEST_F(TimelineInput, RetimeHandlesWinOverKeysAndCellsButNotTheRuler) {
    widget->selected_frames = {3, 5, 8};
    const double left = widget->x_for_frame(3);
    // The right handle stands behind the last selected cell, hence the added cell width.
    const double right = widget->x_for_frame(8) + widget->cell_width;
    struct Case {
        const char* name;
        double x;
        double y;
        TimelineMode mode;
        // The selected frame that stays in place; -1 skips the checks that hold for retiming
        // alone.
        int pivot;
    };
    const Case cases[] = {
        {"left handle", left + 2, cell_y(), TimelineMode::retime_left, 8},
        {"left handle over key 3", left + 5, cell_y(), TimelineMode::retime_left, 8},
        {"right handle over an empty cell", right + 4, cell_y(), TimelineMode::retime_right, 3},
        {"left handle in the ruler", left, ruler_y(), TimelineMode::scrub, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_spies();
        widget->selected_frames = {3, 5, 8};
        press(QPointF(c.x, c.y));
        // Read between press and release, while the gesture is still active.
        EXPECT_EQ(widget->mode, c.mode);
        if (c.pivot >= 0) {
            EXPECT_EQ(widget->retime_pivot, c.pivot);
            EXPECT_EQ(spies.frame->count(), 0);
        }
        release(QPointF(c.x, c.y));
    }
}

TEST_F(TimelineInput, RetimeDragsGiveScalesAroundThePivot) {
    struct Case {
        const char* name;
        bool left_handle;
        // The frame at whose centre the handle is dropped.
        int target;
        // The distance from pivot to target divided by the distance from pivot to the dragged key.
        // Right to 13 gives (13 - 3) / (8 - 3) = 2.0, left to 1 gives (8 - 1) / (8 - 3) = 1.4.
        // Beyond the pivot the distance counts without its sign, so 1 gives 2 / 5 = 0.4, and on
        // the pivot the result is raised from 0 to 0.01.
        double scale;
        bool emitted;
    };
    // Keys 3 and 8 selected: the right handle moves 8 around 3, the left 3 around 8.
    const Case cases[] = {
        {"stretch right", false, 13, 2.0, true},   {"onto the pivot", false, 3, 0.01, true},
        {"past the pivot", false, 1, 0.4, true},   {"stretch left", true, 1, 1.4, true},
        {"back to scale 1", false, 8, 1.0, false},
    };
    // The two options differ, so a swapped order in the signal's arguments would show below.
    widget->set_retime_options(true, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_spies();
        widget->selected_frames = {3, 8};
        const double handle = c.left_handle ? widget->x_for_frame(3) : widget->x_for_frame(8) + widget->cell_width;
        press(QPointF(handle, cell_y()));
        move(cell_centre(c.target));
        EXPECT_NEAR(widget->retime_scale, c.scale, 1e-9);
        release(cell_centre(c.target));
        // A final scale of 1.0 would change nothing, so that release sends no request.
        ASSERT_EQ(spies.retime->count(), c.emitted ? 1 : 0);
        if (c.emitted) {
            const QList<QVariant> args = spies.retime->at(0);
            EXPECT_EQ(ints(args.at(0)), (QList<int>{3, 8}));
            EXPECT_NEAR(args.at(1).toDouble(), c.scale, 1e-9);
            EXPECT_TRUE(args.at(2).toBool());
            EXPECT_FALSE(args.at(3).toBool());
            EXPECT_EQ(args.at(4).toInt(), c.left_handle ? 8 : 3);
        }
        // The preview scale returns to 1.0 whether or not a request went out.
        EXPECT_EQ(widget->retime_scale, 1.0);
    }
}

TEST_F(TimelineInput, OtherMouseButtonsDoNothing) {
    // A left press at this spot would request frame 5 and enter key_pending, so both checks below
    // would notice a button that is let through.
    mouse(QEvent::MouseButtonPress, cell_centre(5), Qt::MiddleButton);
    mouse(QEvent::MouseButtonPress, cell_centre(5), Qt::RightButton);
    EXPECT_EQ(spies.frame->count(), 0);
    EXPECT_EQ(widget->mode, TimelineMode::idle);
}

// Qt can synthesize mouse events from pen input, and acting on both would carry out a gesture
// twice. The test moves a fake clock, in seconds, to either side of the limit without waiting.
TEST_F(TimelineInput, MouseEventsWithin80msOfAPenEventAreDropped) {
    pen_move(widget.get(), global(QPointF(10, cell_y())), Qt::NoButton, PenState{.pressure = 0.0});
    clock.advance(0.079);
    click(cell_centre(5));
    EXPECT_EQ(spies.frame->count(), 0);
    // Now 0.081 s after the pen event. The click dropped at 0.079 s must not have restarted the
    // interval, or this one would be lost too.
    clock.advance(0.002);
    click(cell_centre(5));
    EXPECT_EQ(spies.frame->count(), 1);
}

// The pen goes through the same modes as the mouse: from key 3 to cell 5 it drags by 2 frames, and
// the release also ends the tablet grab.
TEST_F(TimelineInput, PenTipActsLikeTheMouse) {
    pen_press(widget.get(), global(cell_centre(3)));
    EXPECT_EQ(widget->mode, TimelineMode::key_pending);
    pen_move(widget.get(), global(cell_centre(5)));
    EXPECT_EQ(widget->mode, TimelineMode::key_drag);
    pen_release(widget.get(), global(cell_centre(5)));
    ASSERT_EQ(spies.move->count(), 1);
    EXPECT_EQ(spies.move->at(0).at(1).toInt(), 2);
    EXPECT_FALSE(widget->_tablet_grabbed);
    // A hovering pen does nothing.
    pen_move(widget.get(), global(cell_centre(9)), Qt::NoButton, PenState{.pressure = 0.0});
    EXPECT_EQ(widget->mode, TimelineMode::idle);
}

TEST_F(TimelineInput, PenCtrlOrBarrelZoomsWithoutSelecting) {
    struct Case {
        const char* name;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {"Ctrl with the tip", Qt::LeftButton, Qt::ControlModifier},
        {"barrel button", Qt::MiddleButton, Qt::NoModifier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_spies();
        // The case before this one changed the width and may have scrolled. Both are reset before
        // the start point is computed, since cell positions depend on them.
        widget->cell_width = 28;
        widget->offset = 0;
        const PenState pen{.modifiers = c.modifiers};
        const QPointF start = cell_centre(5);
        pen_press(widget.get(), global(start), c.button, pen);
        EXPECT_TRUE(widget->_tablet_zooming);
        EXPECT_EQ(widget->cursor().shape(), Qt::SizeHorCursor);
        // 5 px stay below one 6 px step but are kept, so the next 8 px bring the sum to 13.
        pen_move(widget.get(), global(start + QPointF(5, 0)), c.button, pen);
        EXPECT_EQ(widget->cell_width, 28);
        pen_move(widget.get(), global(start + QPointF(13, 0)), c.button, pen);
        EXPECT_EQ(widget->cell_width, 32);  // 13 px: two 6 px steps of 2
        // Upward travel counts when it is the larger motion.
        pen_move(widget.get(), global(start + QPointF(14, -6)), c.button, pen);
        // Since the last event the pen went 1 px right and 6 px up, so 6 counts. With the 1 px
        // left over from 13 that makes 7, one more step from 32 to 34.
        EXPECT_EQ(widget->cell_width, 34);
        pen_release(widget.get(), global(start + QPointF(14, -6)), c.button, pen);
        EXPECT_FALSE(widget->_tablet_zooming);
        // The release discards the unused pixel, so that a later zoom starts from zero.
        EXPECT_EQ(widget->_tablet_zoom_accumulator, 0.0);
        EXPECT_EQ(spies.frame->count(), 0);
        EXPECT_EQ(spies.selection->count(), 0);
        EXPECT_EQ(widget->mode, TimelineMode::idle);
        // The anchor frame stays under the pen.
        EXPECT_EQ(widget->frame_at(start.x()), 5);
    }
}

TEST_F(TimelineInput, PenRightPressOpensTheMenuAndNothingElse) {
    int menus = 0;
    QStringList first_entries;
    // Replaces the showing of the menu and copies the text while the menu exists.
    widget->run_menu = [&](QMenu& menu, const QPoint&) {
        ++menus;
        first_entries << menu.actions().first()->text();
    };
    const TabletDelivery delivery = pen_press(widget.get(), global(cell_centre(5)), Qt::RightButton);
    // Qt synthesizes a mouse event from a tablet event that was not accepted, so acceptance keeps
    // a second press from following.
    EXPECT_TRUE(delivery.accepted);
    EXPECT_EQ(menus, 0);  // posted, so it opens after the pen event
    // Delivers just the posted context-menu event for this widget, which fixes the moment at which
    // the menu may open.
    QCoreApplication::sendPostedEvents(widget.get(), QEvent::ContextMenu);
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(first_entries, (QStringList{QStringLiteral("Copy Selected Frames (Alt+C)")}));
    EXPECT_EQ(spies.frame->count(), 0);
    EXPECT_EQ(spies.selection->count(), 0);
    EXPECT_FALSE(widget->_tablet_grabbed);
    EXPECT_EQ(widget->mode, TimelineMode::idle);
}

// _set_cell_width_anchored returns whether the width changed. It limits the width to 16 to 96 and
// scrolls so that the frame at the given x stays there.
TEST_F(TimelineInput, AnchoredZoomKeepsTheFrameUnderTheAnchorWithinLimits) {
    widget->offset = 20;
    // The offset was written as a plain field, so the scrollbar is brought in line before the
    // zoom.
    widget->_sync_scrollbar();
    const double anchor = 300;
    const int frame = widget->frame_at(anchor);
    EXPECT_TRUE(widget->_set_cell_width_anchored(40, anchor));
    EXPECT_EQ(widget->frame_at(anchor), frame);
    // The width is already 40, so nothing changes and the result is false.
    EXPECT_FALSE(widget->_set_cell_width_anchored(40, anchor));

    widget->cell_width = 96;
    const int offset = widget->offset;
    // 100 is limited to 96, the present width. The call must then leave the offset alone too, or
    // zooming at the limit would shift the view.
    EXPECT_FALSE(widget->_set_cell_width_anchored(100, anchor));
    EXPECT_EQ(widget->cell_width, 96);
    EXPECT_EQ(widget->offset, offset);
    widget->cell_width = 16;
    EXPECT_FALSE(widget->_set_cell_width_anchored(10, anchor));
    EXPECT_EQ(widget->cell_width, 16);
    // A step past a limit stops at it.
    EXPECT_TRUE(widget->_set_cell_width_anchored(200, anchor));
    EXPECT_EQ(widget->cell_width, 96);
}

// One notch of 120 moves 3 frames, so 40 units make one frame, and Shift doubles the distance.
// Fractions of a frame are carried over in _wheel_accumulator.
TEST_F(TimelineInput, WheelScrollsByNotchesAndAddsUpFractions) {
    struct Case {
        const char* name;
        // A pixel delta takes precedence over the angle: 40 px give 2 frames, whereas an angle of
        // 40 by itself would give 1.
        QPoint pixel;
        QPoint angle;
        Qt::KeyboardModifiers modifiers;
        int offset_change;
    };
    const Case cases[] = {
        {"notch toward the user", {}, {0, -120}, Qt::NoModifier, 3},
        {"notch away", {}, {0, 120}, Qt::NoModifier, -3},
        {"Shift notch", {}, {0, -120}, Qt::ShiftModifier, 6},
        {"horizontal notch", {}, {-120, 0}, Qt::NoModifier, 3},
        {"touchpad pixels", {0, -40}, {0, -40}, Qt::NoModifier, 2},  // 40 / 18.2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        widget->offset = 30;
        widget->_wheel_accumulator = 0.0;
        wheel(c.pixel, c.angle, c.modifiers);
        EXPECT_EQ(widget->offset, 30 + c.offset_change);
        // The scrollbar has to follow the offset, since both describe the same position.
        EXPECT_EQ(widget->h_scrollbar->value(), widget->offset);
    }
    // A third of a notch three times makes one frame.
    widget->offset = 30;
    // The touchpad case comes to about 2.2 frames, and its rest would count towards the small
    // steps below.
    widget->_wheel_accumulator = 0.0;
    // Two steps of 13 make 26 of the 40 units a frame needs, so the view stands still; the 14 that
    // follow complete it.
    for (int i = 0; i < 2; ++i) wheel({}, {0, -13});
    EXPECT_EQ(widget->offset, 30);
    wheel({}, {0, -14});
    EXPECT_EQ(widget->offset, 31);
    // The offset stays within its range.
    widget->offset = 1;
    // Four notches would go back 12 frames from offset 1, so the result is held at 0.
    wheel({}, {0, 120 * 4});
    EXPECT_EQ(widget->offset, 0);
}

TEST_F(TimelineInput, CtrlWheelZoomsAroundThePointer) {
    struct Case {
        const char* name;
        QPoint pixel;
        QPoint angle;
        // A notch changes the width by 2 px in its direction. A pixel delta of 5 still gives 1 px,
        // so slow touchpad motion is not lost.
        int width;
    };
    const Case cases[] = {
        {"notch up", {}, {0, 120}, 30},
        {"notch down", {}, {0, -120}, 26},
        {"horizontal notch", {}, {120, 0}, 30},
        {"pixel delta", {0, 100}, {0, 100}, 32},
        {"small pixel delta", {0, 5}, {0, 5}, 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        widget->cell_width = 28;
        // Zooming out shows more frames left of the pointer, so the offset needs room to fall; at
        // 0 it could not hold the frame in place.
        widget->offset = 10;
        // Taken before the event, because the answer depends on both width and offset.
        const int frame = widget->frame_at(300);
        wheel(c.pixel, c.angle, Qt::ControlModifier, QPointF(300, cell_y()));
        EXPECT_EQ(widget->cell_width, c.width);
        EXPECT_EQ(widget->frame_at(300), frame);
    }
}

class TimelineMenu : public TimelineInput {
protected:
    // The caller owns the menu that _build_context_menu returns. It reflects the project and
    // widget as they were when it was built.
    std::unique_ptr<QMenu> menu_at(QPointF at) { return std::unique_ptr<QMenu>(widget->_build_context_menu(at)); }
    // Separators become "-", so that order and grouping can be compared as one list.
    static QStringList texts(const QMenu& menu) {
        QStringList out;
        for (const QAction* action : menu.actions())
            out << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return out;
    }
    // Returns the first match, or null. The action may die with its menu, so the menu must outlive
    // its use; a temporary from menu_at lasts to the end of the full expression, long enough to
    // trigger the action in it.
    static QAction* find(const QMenu& menu, const QString& text) {
        for (QAction* action : menu.actions())
            if (action->text() == text) return action;
        return nullptr;
    }
};

TEST_F(TimelineMenu, EntriesInOrderAndTheAudioEntriesOverTheLowerBands) {
    const QStringList common = {QStringLiteral("Copy Selected Frames (Alt+C)"),
                                QStringLiteral("Cut Selected Frames (Alt+X)"),
                                QStringLiteral("Paste at Current Frame (Alt+V)"),
                                QStringLiteral("Delete Selected Frames"),
                                QStringLiteral("-"),
                                QStringLiteral("Numeric Retime Selected..."),
                                QStringLiteral("Ripple Retime"),
                                QStringLiteral("Snap Retime to Frames"),
                                QStringLiteral("-"),
                                QStringLiteral("Add Frame (Hold Exposure) After 7"),
                                QStringLiteral("Remove Frame (Hold Exposure) at 7"),
                                QStringLiteral("Extend Hold to Frame 7")};
    EXPECT_EQ(texts(*menu_at(cell_centre(7))), common);

    // Same x as before, so the frame numbers in the common entries stay at 7 and the difference
    // comes from the band alone.
    const QPointF lower(cell_centre(7).x(), bands().lower_top() + 2.0);
    auto audio_menu = menu_at(lower);
    QStringList expected = {QStringLiteral("Change / Replace Timeline WAV Audio"),
                            QStringLiteral("Remove Timeline Audio"), QStringLiteral("-")};
    expected << common;
    EXPECT_EQ(texts(*audio_menu), expected);
    EXPECT_FALSE(find(*audio_menu, QStringLiteral("Remove Timeline Audio"))->isEnabled());
    project->audio_path = QStringLiteral("   ");
    // A path of blanks counts as no sound. The menu is built anew, because audio_menu dates from
    // before the change.
    EXPECT_FALSE(find(*menu_at(lower), QStringLiteral("Remove Timeline Audio"))->isEnabled());
    project->audio_path = QStringLiteral("/sounds/beat.wav");
    EXPECT_TRUE(find(*menu_at(lower), QStringLiteral("Remove Timeline Audio"))->isEnabled());
}

TEST_F(TimelineMenu, EntriesEmitTheirRequests) {
    // Without a path the remove entry is disabled, and triggering a disabled action emits nothing.
    project->audio_path = QStringLiteral("/sounds/beat.wav");
    struct Case {
        const char* text;
        // Signal names as strings let one table hold signals with different parameters. A misspelt
        // name is noticed at run time, as a spy that records nothing.
        const char* signal;
        int frame;  // -1: no argument
    };
    const Case cases[] = {
        {"Change / Replace Timeline WAV Audio", SIGNAL(audio_replace_requested()), -1},
        {"Remove Timeline Audio", SIGNAL(audio_clear_requested()), -1},
        {"Copy Selected Frames (Alt+C)", SIGNAL(copy_requested()), -1},
        {"Cut Selected Frames (Alt+X)", SIGNAL(cut_requested()), -1},
        {"Paste at Current Frame (Alt+V)", SIGNAL(paste_requested()), -1},
        {"Delete Selected Frames", SIGNAL(delete_requested()), -1},
        {"Add Frame (Hold Exposure) After 7", SIGNAL(add_frame_requested(int)), 7},
        {"Remove Frame (Hold Exposure) at 7", SIGNAL(remove_frame_requested(int)), 7},
        {"Extend Hold to Frame 7", SIGNAL(hold_requested(int)), 7},
    };
    // Over the lower bands the menu holds the audio entries as well as the common ones, so one
    // position serves the whole table.
    const QPointF lower(cell_centre(7).x(), bands().lower_top() + 2.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto menu = menu_at(lower);
        QSignalSpy spy(widget.get(), c.signal);
        QAction* action = find(*menu, QString::fromLatin1(c.text));
        ASSERT_NE(action, nullptr);
        action->trigger();
        ASSERT_EQ(spy.count(), 1);
        if (c.frame >= 0) {
            EXPECT_EQ(spy.at(0).at(0).toInt(), c.frame);
        }
    }
}

// Ripple starts off and snapping on. Triggering an entry writes to the widget, and a menu built
// later reads its check marks from there, so the choice outlives the menu.
TEST_F(TimelineMenu, RetimeTogglesBelongToTheWidget) {
    auto menu = menu_at(cell_centre(4));
    QAction* ripple = find(*menu, QStringLiteral("Ripple Retime"));
    QAction* snap = find(*menu, QStringLiteral("Snap Retime to Frames"));
    ASSERT_TRUE(ripple->isCheckable());
    EXPECT_FALSE(ripple->isChecked());
    EXPECT_TRUE(snap->isChecked());
    ripple->trigger();
    snap->trigger();
    EXPECT_TRUE(widget->retime_ripple);
    EXPECT_FALSE(widget->retime_snapping);
    auto again = menu_at(cell_centre(4));
    EXPECT_TRUE(find(*again, QStringLiteral("Ripple Retime"))->isChecked());
    EXPECT_FALSE(find(*again, QStringLiteral("Snap Retime to Frames"))->isChecked());
}

TEST_F(TimelineMenu, NumericRetimeAsksThroughTheSeam) {
    // The raw pointer stays usable for reading the requests after the context has taken ownership
    // of the fake.
    auto* seam = new FakeDialogSeam;
    auto previous = AppContext::instance().set_dialog_seam(std::unique_ptr<DialogSeam>(seam));
    // One answer for each dialog in turn: 50 percent first, then a cancelled one.
    seam->reals = {50.0, std::nullopt};
    widget->selected_frames = {8, 3};
    widget->set_retime_options(true, true);
    find(*menu_at(cell_centre(4)), QStringLiteral("Numeric Retime Selected..."))->trigger();
    ASSERT_EQ(spies.retime->count(), 1);
    const QList<QVariant> args = spies.retime->at(0);
    // The selection was given as 8, 3 and arrives sorted. 50 percent becomes the scale 0.5, and
    // the first selected frame, 3, is the pivot.
    EXPECT_EQ(ints(args.at(0)), (QList<int>{3, 8}));
    EXPECT_DOUBLE_EQ(args.at(1).toDouble(), 0.5);
    EXPECT_TRUE(args.at(2).toBool());
    EXPECT_TRUE(args.at(3).toBool());
    EXPECT_EQ(args.at(4).toInt(), 3);
    ASSERT_EQ(seam->of_kind(QStringLiteral("double")).size(), 1u);
    const DialogRequest request = seam->of_kind(QStringLiteral("double")).front();
    EXPECT_EQ(request.title, QStringLiteral("Retime Selected Frames"));
    EXPECT_EQ(request.text, QStringLiteral("Timing scale (%)"));
    // The dialog starts at 100 percent, which is no change, and accepts 1 to 10000 percent, scales
    // from 0.01 to 100.
    EXPECT_EQ(request.value.toDouble(), 100.0);
    EXPECT_EQ(request.minimum.toDouble(), 1.0);
    EXPECT_EQ(request.maximum.toDouble(), 10000.0);
    // A cancelled dialog emits nothing.
    find(*menu_at(cell_centre(4)), QStringLiteral("Numeric Retime Selected..."))->trigger();
    EXPECT_EQ(spies.retime->count(), 1);
    // The seam is shared through the AppContext instance, so the previous one goes back for later
    // tests. The fake is given up here, and seam is not used afterwards.
    AppContext::instance().set_dialog_seam(std::move(previous));
}

TEST_F(TimelineMenu, ContextMenuEventRunsTheMenuAtTheGlobalPosition) {
    QPoint shown_at;
    // Triggers the entry inside the callback, while the menu is sure to exist. At this position
    // the first entry is the copy command.
    widget->run_menu = [&](QMenu& menu, const QPoint& global_position) {
        shown_at = global_position;
        menu.actions().first()->trigger();
    };
    QSignalSpy copy(widget.get(), &TimelineWidget::copy_requested);
    // The global point is given on its own, not mapped from the local one, so the check shows that
    // the event's own global position is passed on.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(50, 60), QPoint(450, 660));
    QCoreApplication::sendEvent(widget.get(), &event);
    EXPECT_TRUE(event.isAccepted());
    EXPECT_EQ(shown_at, QPoint(450, 660));
    EXPECT_EQ(copy.count(), 1);
}

}  // namespace
}  // namespace ov::test
