/*
 * Drives the main window's timeline, playback and design edits and checks what they leave on the
 * undo stack, in the status line and in the views. A transaction that changes something pushes one
 * entry, one that changes nothing pushes none, and timeline refreshes wait in pending fields until
 * the outermost transaction ends. The later tests follow the current frame through scrubbing,
 * where a clock moved by hand decides what is published at once and what is held back. Expected
 * numbers rest on keys at 1, 5 and 9 in a timeline of 1 to 120 at 24 FPS.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QSettings>
#include <QTimer>

#include "core/errors.h"
#include "core/playback/playback_controller.h"
#include "core/timeline/timeline_engine.h"
#include "support/canvas_helpers.h"
#include "support/raster_history.h"
#include "ui/main_window/history_fixture.h"
#include "ui/timeline_ui/timeline_control_bar.h"
#include "ui/timeline_ui/timeline_widget.h"

namespace ov::test {
namespace {

class Transactions : public HistoryWindowTest {
protected:
    // The base set-up comes first because reset_scene reaches the window through w().
    void SetUp() override {
        HistoryWindowTest::SetUp();
        reset_scene();
    }
    // A fresh scene with drawings at 1, 5 and 9.
    void reset_scene() {
        w()._replace_project(std::make_unique<RasterProject>(192, 128));
        // Set before the first drawing is painted, so that the painting below already runs without
        // background encodes.
        scene().background_encodes = false;
        // Read after the project is replaced, since the id has to name a layer of the new project.
        const QString id = scene().active_layer_id;
        // The frame number doubles as the x position, so the three drawings start at x 1, 5 and 9
        // and differ from one another.
        for (int frame : {1, 5, 9}) paint_key_rect(scene(), frame, id, QRect(frame, 4, 10, 10), Qt::black);
    }
    // A missing label gives an empty text, so a comparison fails instead of the test crashing on a
    // null pointer.
    QString label_text() { return w().frame_label ? w().frame_label->text() : QString(); }
};

// The range is set to the values it already has. No entry may result, yet the views must still be
// brought up to date, which the planted label text makes visible.
TEST_F(Transactions, ARangeEditThatChangesNothingPushesNothingAndStillRefreshes) {
    ASSERT_NE(w().frame_label, nullptr);
    QSignalSpy ranges(w().timeline_engine.get(), &TimelineEngine::range_changed);
    w().frame_label->setText(QStringLiteral("stale"));
    w()._set_frame_range_undo(scene().frame_start, scene().frame_end);
    // Only a lower bound is checked, so a refresh that signals the range more than once still
    // passes.
    EXPECT_GE(ranges.count(), 1);
    EXPECT_TRUE(w().undo_stack.empty());
    EXPECT_EQ(label_text(), "Frame 1  |  Timeline 1-120  |  Play 1-120");
}

// An entry is pushed when its own transaction ends, so inner ones come before the outer one on the
// stack. The views are different: they are refreshed once, after the depth is back at 0.
TEST_F(Transactions, NestedTransactionsPushOneEntryEachAndRefreshOnceAtTheEnd) {
    w().frame_label->setText(QStringLiteral("stale"));
    QStringList seen_inside;
    w()._timeline_transaction(QStringLiteral("outer"), [&] {
        w()._set_playback_range_undo(2, 40);
        w()._timeline_transaction(QStringLiteral("inner"), [&] { w().timeline_engine->set_frame(7); });
        // Both inner edits are complete here but the outer transaction is still open, so the
        // planted text must not have been replaced yet.
        seen_inside << label_text();
        // The inner transaction has raised the depth to 2 and taken it back to 1. The range and
        // frame changes it left behind stay pending for the outer one.
        EXPECT_EQ(w()._timeline_transaction_depth, 1);
        EXPECT_TRUE(w()._timeline_pending_range);
        EXPECT_EQ(w()._timeline_pending_frame, 7);
    });
    EXPECT_EQ(seen_inside, QStringList{QStringLiteral("stale")});
    // One refresh shows both edits: frame 7 from the inner transaction and range 2-40 from the
    // playback edit.
    EXPECT_EQ(label_text(), "Frame 7  |  Timeline 1-120  |  Play 2-40");
    EXPECT_EQ(w()._timeline_transaction_depth, 0);
    EXPECT_FALSE(w()._timeline_pending_range);
    EXPECT_FALSE(w()._timeline_pending_frame.has_value());
    // The size has to be right before the entries are read by index, so a wrong count ends the
    // test here.
    ASSERT_EQ(w().undo_stack.size(), 3u);
    EXPECT_EQ(w().undo_stack[0].label, "playback range change");
    EXPECT_EQ(w().undo_stack[1].label, "inner");
    EXPECT_EQ(w().undo_stack[2].label, "outer");
}

// An exception leaves through the transaction unchanged. The depth must still return to 0, or the
// next transaction would take itself for a nested one and never refresh. The pending frame
// survives the failure and is delivered by the next transaction that succeeds.
TEST_F(Transactions, AFailingOperationPushesNothingAndKeepsItsPendingViews) {
    EXPECT_THROW(w()._timeline_transaction(QStringLiteral("failing"),
                                           [&] {
                                               // The frame moves before the throw, which leaves a
                                               // pending view update behind although no entry is
                                               // pushed.
                                               w().timeline_engine->set_frame(4);
                                               throw FileError("gone");
                                           }),
                 FileError);
    EXPECT_EQ(w()._timeline_transaction_depth, 0);
    EXPECT_TRUE(w().undo_stack.empty());
    EXPECT_EQ(w()._timeline_pending_frame, 4);
    // An unrelated edit that succeeds as the outermost transaction also flushes the frame left
    // over from the failure.
    w()._set_playback_range_undo(1, 30);
    EXPECT_FALSE(w()._timeline_pending_frame.has_value());
}

// Moving key 5 by 3 removes the marker at 5 and adds one at 8, so both frames need repainting.
// Keys 1 and 9 stay put and must not be in the set.
TEST_F(Transactions, KeyMarkersThatAppearOrGoAreMarkedDirty) {
    // Optional, so that a callback that never ran leaves no value and cannot be mistaken for an
    // empty set.
    std::optional<QSet<int>> dirty;
    w()._timeline_transaction(QStringLiteral("outer"), [&] {
        w()._move_timeline_keys({5}, 3);
        // Copied while the outer transaction is open, because the pending set is emptied when it
        // ends.
        dirty = w()._timeline_pending_dirty_frames;
    });
    EXPECT_EQ(dirty, (QSet<int>{5, 8}));
    EXPECT_TRUE(w()._timeline_pending_dirty_frames.isEmpty());
}

TEST_F(Transactions, ProjectRateIsClampedAndTheSameRatePushesNothing) {
    struct Case {
        int requested;
        int fps;
        bool pushes;
    };
    // The rows build on one another, so their order matters. 0 is raised to 1 and 500 lowered to
    // 240, both real changes; asking for 240 next pushes nothing only because the row before left
    // the rate there.
    const Case cases[] = {{24, 24, false}, {0, 1, true}, {500, 240, true}, {240, 240, false}, {30, 30, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        const std::size_t before = w().undo_stack.size();
        w()._set_project_fps(c.requested);
        EXPECT_EQ(scene().fps, c.fps);
        EXPECT_EQ(w().undo_stack.size(), before + (c.pushes ? 1 : 0));
    }
    EXPECT_EQ(status(), "Project FPS: 30  |  Preview FPS: 30");
}

// The preview rate follows while it equals the project rate: 24 and 24 become 30 and 30. Once it
// is set to 12 it differs from 30, so the change to 25 leaves it, and the stored setting, at 12.
TEST_F(Transactions, ThePreviewRateFollowsTheProjectRateOnlyWhenItDidBefore) {
    w()._set_project_fps(30);
    EXPECT_EQ(w().playback->preview_fps(), 30);
    EXPECT_EQ(w().settings->value(QStringLiteral("previewFps")).toInt(), 30);
    w()._set_preview_fps(12);
    EXPECT_EQ(status(), "Project FPS: 30  |  Preview FPS: 12 (Realtime)");
    w()._set_project_fps(25);
    EXPECT_EQ(w().playback->preview_fps(), 12);
    EXPECT_EQ(w().settings->value(QStringLiteral("previewFps")).toInt(), 12);
    EXPECT_EQ(status(), "Project FPS: 25  |  Preview FPS: 12");
}

// The mode goes to the settings under two keys, a name and a flag, which must agree. An unknown
// name such as "anything" is stored as "Realtime" rather than kept, and neither call touches the
// undo stack.
TEST_F(Transactions, PreviewModeIsStoredAndNotRecorded) {
    w()._set_preview_mode(QStringLiteral("Frame Accurate"));
    EXPECT_EQ(w().settings->value(QStringLiteral("previewMode")).toString(), "Frame Accurate");
    EXPECT_TRUE(w().settings->value(QStringLiteral("frameAccurate")).toBool());
    EXPECT_EQ(status(), "Frame Accurate preview: every frame at 24 FPS");
    w()._set_preview_mode(QStringLiteral("anything"));
    EXPECT_EQ(w().settings->value(QStringLiteral("previewMode")).toString(), "Realtime");
    EXPECT_FALSE(w().settings->value(QStringLiteral("frameAccurate")).toBool());
    EXPECT_EQ(status(), "Realtime preview: project 24 FPS, viewport up to 24 FPS");
    EXPECT_TRUE(w().undo_stack.empty());
}

// An unknown mode ends as "Cycle", which the scene already had, so nothing is pushed.
TEST_F(Transactions, PlaybackModesAndLoopBreak) {
    w()._set_playback_mode(QStringLiteral("Sideways"));
    EXPECT_EQ(scene().playback_mode, "Cycle");
    EXPECT_TRUE(w().undo_stack.empty());
    w()._set_playback_mode(QStringLiteral("Ping Pong"));
    EXPECT_EQ(status(), "Playback mode: Ping Pong");
    ASSERT_EQ(w().undo_stack.size(), 1u);

    // A key with its transform key: nothing to break.
    w().timeline_engine->set_frame(1);
    // Although no hold had to be broken, the mode still goes from "Ping Pong" to "Once", and that
    // change alone earns the second entry.
    w()._break_timeline_cycle();
    EXPECT_EQ(scene().playback_mode, "Once");
    EXPECT_EQ(status(), "No held or looped state required breaking on this frame");
    EXPECT_EQ(w().undo_stack.size(), 2u);
    // The mode is "Once" by now, so a repeated break changes nothing and the count stays at 2.
    w()._break_timeline_cycle();
    EXPECT_EQ(w().undo_stack.size(), 2u);
}

TEST_F(Transactions, StatusTextsOfTheKeyCommands) {
    struct Case {
        const char* name;
        std::function<void(MainWindow&)> command;
        const char* text;
    };
    // Some texts depend on the scene's keys: moving 5 by 4 would land on the key at 9, so that
    // move is rejected. A row with a null text only requires that the command says something.
    const std::vector<Case> cases = {
        {"cut on a text layer",
         [](MainWindow& m) {
             // The new text layer becomes the active one, and it has no drawings to cut.
             m.project->add_text_layer();
             m._cut_keys();
         },
         "No exact drawing frames are available to cut"},
        {"cut",
         [](MainWindow& m) {
             m.timeline_engine->set_frame(5);
             m._cut_keys();
         },
         "Selected frames cut"},
        {"copy",
         [](MainWindow& m) {
             m.timeline_engine->set_frame(5);
             m._copy_keys();
         },
         "Selected frames copied"},
        {"paste",
         [](MainWindow& m) {
             m.timeline_engine->set_frame(5);
             m._copy_keys();
             m.timeline_engine->set_frame(30);
             m._paste_keys();
         },
         "Pasted 1 frame key(s)"},
        {"move onto a key", [](MainWindow& m) { m._move_timeline_keys({5}, 4); },
         "Key move rejected: target frames overlap or exceed the timeline range"},
        {"retime",
         [](MainWindow& m) {
             // The factor 1.5 appears in the text as 150.00%, and the 2 counts the keys passed in.
             m._retime_timeline_keys({1, 5}, 1.5, false, false, 1);
         },
         "Retimed 2 selected keyframes at 150.00%"},
        {"add frame", [](MainWindow& m) { m._add_frame(9); },
         "Added hold exposure at frame 10 on the selected layer only"},
        {"remove a frame that is no hold", [](MainWindow& m) { m._remove_frame(1); }, nullptr},
        {"insert in-between", [](MainWindow& m) { m._insert_blank_inbetween(1); },
         "Inserted blank in-between at frame 2 on the selected layer only"},
        {"cycle without keys",
         [](MainWindow& m) {
             // This range lies beyond the last key at 9, so it holds fewer than the two keys a
             // cycle needs.
             m.project->set_playback_range(100, 110);
             m._cycle_timeline(2);
         },
         "Loop Cycle requires at least two drawing or transform keys in the selected/playback range"},
        {"cycle", [](MainWindow& m) { m._cycle_timeline(2); }, "Created 2 additional drawing and transform cycle(s)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_scene();
        // Cleared after the reset and just before the command, so that a text from an earlier row
        // cannot satisfy the checks below, above all the one that accepts any text.
        w()._status(QString());
        c.command(w());
        if (c.text) {
            EXPECT_EQ(status(), c.text);
        } else {
            EXPECT_FALSE(status().isEmpty());
        }
    }
}

// With no key left in the chosen direction the frame goes to the end of the range: from 9 forwards
// to 120, from 1 backwards it stays at 1.
TEST_F(Transactions, NextAndPreviousKeyStopAtTheRangeEnds) {
    struct Case {
        int from;
        bool next;
        int to;
    };
    const Case cases[] = {{1, true, 5}, {5, true, 9}, {9, true, 120}, {9, false, 5}, {5, false, 1}, {1, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        w().timeline_engine->set_frame(c.from);
        if (c.next) {
            w()._next_key();
        } else {
            w()._previous_key();
        }
        EXPECT_EQ(scene().current_frame, c.to);
    }
    w().timeline_engine->set_frame(120);
    w()._next_frame();
    EXPECT_EQ(scene().current_frame, 120);
}

// The transaction hands back what its callback returns, here 7, even when there is nothing to
// record. A callback without a result is accepted too, as the second call shows.
TEST_F(Transactions, ADesignEditThatChangesNothingPushesAndRefreshesNothing) {
    const int result = w()._design_transaction(QStringLiteral("apply brand palette"), [&] {
        scene().project_palette = scene().project_palette;
        return 7;
    });
    EXPECT_EQ(result, 7);
    EXPECT_TRUE(w().undo_stack.empty());
    w()._design_transaction(QStringLiteral("apply brand palette"),
                            [&] { scene().project_palette = QStringList{QStringLiteral("#FF000000")}; });
    ASSERT_EQ(w().undo_stack.size(), 1u);
    EXPECT_EQ(w().undo_stack.back().type(), "design");
    EXPECT_EQ(w().undo_stack.back().label, "apply brand palette");
    // The palette was empty before the recorded edit, so undo has to empty it again.
    w()._undo();
    EXPECT_TRUE(scene().project_palette.isEmpty());
}

// ---- Frame movement -------------------------------------------------------------

TEST_F(Transactions, ScrubFramesArePublishedAtOnceOrByTheTrailingTimer) {
    // Traced in fake time: frame 10 is published at 0 ms, 11 arrives at 5 ms and is held, 12
    // replaces it at 9 ms, and the timer publishes 12 at 17 ms.
    QTimer* timer = w()._scrub_frame_timer;
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 12);
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->timerType(), Qt::PreciseTimer);

    w()._begin_timeline_scrub();
    EXPECT_TRUE(w().playback->scrubbing());
    EXPECT_TRUE(w().canvas->scrubbing());
    w()._queue_timeline_scrub_frame(10);
    EXPECT_EQ(scene().current_frame, 10);
    EXPECT_FALSE(timer->isActive());
    // 5 ms is less than the 12 ms gap, so the next frame waits for the timer.
    clock.advance(0.005);
    w()._queue_timeline_scrub_frame(11);
    EXPECT_EQ(scene().current_frame, 10);
    EXPECT_TRUE(timer->isActive());
    // A third event before the timer fires replaces the held-back frame.
    clock.advance(0.004);
    w()._queue_timeline_scrub_frame(12);
    clock.advance(0.008);
    // The timer runs on real time while the test moves its own clock. It is stopped so that it
    // cannot fire by itself, and its signal is then raised by name because QTimer keeps timeout
    // private to its own class.
    timer->stop();
    QMetaObject::invokeMethod(timer, "timeout");
    EXPECT_EQ(scene().current_frame, 12);
    EXPECT_DOUBLE_EQ(w()._last_scrub_publish_time, clock.now());
    // 17 ms after the first publication: within the 40 ms of scrub audio.
    EXPECT_DOUBLE_EQ(w()._last_scrub_audio_publish_time, clock.now() - 0.017);
    w()._end_timeline_scrub();
    EXPECT_FALSE(w().playback->scrubbing());
    EXPECT_FALSE(w().canvas->scrubbing());
    EXPECT_EQ(w()._thumbnail_timer->interval(), 220);
}

// Ending a scrub must not lose the held-back frame: 20 is published straight away, and the timer
// and the pending value are cleared so that nothing arrives late.
TEST_F(Transactions, AScrubEndingBeforeTheTimerFiresPublishesItsNewestFrame) {
    w()._begin_timeline_scrub();
    w()._queue_timeline_scrub_frame(10);
    clock.advance(0.005);
    w()._queue_timeline_scrub_frame(20);
    ASSERT_EQ(scene().current_frame, 10);
    w()._end_timeline_scrub();
    EXPECT_EQ(scene().current_frame, 20);
    EXPECT_FALSE(w()._scrub_frame_timer->isActive());
    EXPECT_FALSE(w()._pending_scrub_frame.has_value());
    EXPECT_FALSE(w().playback->scrubbing());
}

TEST_F(Transactions, ScrubFramesBeyondTheRangeAreClamped) {
    w()._begin_timeline_scrub();
    w()._queue_timeline_scrub_frame(500);
    EXPECT_EQ(scene().current_frame, 120);
    // 20 ms is more than the 12 ms gap, so the next frame is published at once; held back, it
    // would leave the scene at 120.
    clock.advance(0.02);
    w()._queue_timeline_scrub_frame(-40);
    EXPECT_EQ(scene().current_frame, 1);
    w()._end_timeline_scrub();
}

TEST_F(Transactions, TheFrameLabelFollowsFrameAndRanges) {
    w()._set_playback_range_undo(1, 48);
    w().timeline_engine->set_frame(12);
    EXPECT_EQ(label_text(), "Frame 12  |  Timeline 1-120  |  Play 1-48");
    w()._playback_frame(13);
    EXPECT_EQ(w()._last_playback_frame, 13);
}

// The handler is called directly, so only its effect on the action text and the canvas is checked,
// with no playback started.
TEST_F(Transactions, PlaybackStateSwitchesThePlayTextAndTheCanvas) {
    ASSERT_NE(w().play_action, nullptr);
    w()._playback_state(true);
    EXPECT_EQ(w().play_action->text(), "Stop");
    EXPECT_TRUE(w().canvas->playback());
    w()._playback_state(false);
    EXPECT_EQ(w().play_action->text(), "Play");
    EXPECT_FALSE(w().canvas->playback());
}

TEST_F(Transactions, CanvasChangesScheduleThumbnailsUnlessAStrokeIsOpen) {
    // Stopped first, so that an active timer below can only come from the content change.
    w()._thumbnail_timer->stop();
    w()._canvas_content_changed(1);
    EXPECT_TRUE(w()._thumbnail_timer->isActive());
    EXPECT_EQ(w()._thumbnail_timer->interval(), 220);
    // From here a stroke is open, and the timer started above must no longer be running after the
    // next content change.
    w().canvas->_begin_draw({10, 10}, mouse_sample());
    w()._canvas_content_changed(1);
    EXPECT_FALSE(w()._thumbnail_timer->isActive());
    // Closes the stroke so that it is not still open when the fixture is torn down.
    w().canvas->_finish_draw();
}

}  // namespace
}  // namespace ov::test
