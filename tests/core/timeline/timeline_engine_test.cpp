/*
 * Drives a TimelineEngine over a real RasterProject and checks three things after each command:
 * the return value, the project's keys and ranges, and the exact order of the signals. Fixture
 * ties together the project, its single layer, the engine and a SignalLog that records each signal
 * as text. Tests prepare keys straight on the project, which logs nothing, then set playhead and
 * selection through helpers that discard their signals. What remains in the log therefore belongs
 * to the command under test.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <string>
#include <vector>

#include "core/constants.h"
#include "core/layers/raster_project.h"
#include "core/monotonic_clock.h"
#include "core/timeline/timeline_engine.h"

namespace ov {
namespace {

// Gives each frame its own opaque colour, so a test can tell which drawing a key holds after it
// moved. Frame 5 gives red 265 % 256 = 9 and green 185; frame 9 gives red 221 and green 45. Red
// repeats only after 256 frames.
QColor colour_for(int frame) { return QColor::fromRgb((frame * 53) % 256, (frame * 29 + 40) % 256, 90, 255); }

QImage filled(QColor colour) {
    QImage image(64, 64, argb32());
    image.fill(colour);
    return image;
}

// Every signal of the engine in the order it arrived.
struct SignalLog {
    std::vector<std::string> events;

    // The lambdas capture this, so the log must not be copied or moved once connected, and the
    // engine must not emit after the log is gone.
    explicit SignalLog(TimelineEngine& engine) {
        QObject::connect(&engine, &TimelineEngine::frame_changed,
                         [this](int frame) { events.push_back("frame " + std::to_string(frame)); });
        QObject::connect(&engine, &TimelineEngine::keys_changed, [this] { events.push_back("keys"); });
        QObject::connect(&engine, &TimelineEngine::range_changed, [this] { events.push_back("range"); });
        QObject::connect(&engine, &TimelineEngine::selection_changed, [this](const QList<int>& frames) {
            std::string text = "selection";
            for (int frame : frames) text += " " + std::to_string(frame);
            events.push_back(text);
        });
    }
    // Returns the recorded events and leaves the list empty, so each check sees only what happened
    // since the previous one.
    std::vector<std::string> take() { return std::exchange(events, {}); }
};

using Events = std::vector<std::string>;

// One raster layer on a 64 x 64 canvas, frames 1..120, with stored keys.
struct Fixture {
    // Declaration order matters: id reads the project, the engine points to it and the log
    // connects to the engine.
    RasterProject project{64, 64};
    QString id = project.layers.front()->id;
    TimelineEngine engine{&project};
    SignalLog log{engine};

    // Replaces the layer's keys with exactly these frames, including the key on frame 1 that a new
    // project starts with. The old keys are copied first because clearing changes the set being
    // read.
    void keys_at(const std::vector<int>& frames) {
        const std::vector<int> old = project._sorted_layer_keys(id);
        for (int frame : old) project.clear_frame_key(frame, id);
        for (int frame : frames) project.set_frame_image(frame, id, filled(colour_for(frame)));
        // Clears the flag so that the setup does not count as an edit.
        project.modified = false;
    }
    std::vector<int> keys() { return project._sorted_layer_keys(id); }
    // Drops the signals of the setup step, as go_to does, so they do not mix with those of the
    // command being tested.
    void select(const QList<int>& frames) {
        engine.set_selection(frames);
        log.take();
    }
    void go_to(int frame) {
        engine.set_frame(frame);
        log.take();
    }
};

// ---- Scene, frame and selection ----------------------------------------------

TEST(TimelineEngine, ConstructionAndNewProject) {
    RasterProject first(64, 64);
    first.current_frame = 7;
    TimelineEngine engine(&first);
    SignalLog log(engine);
    // The initial selection is the project's current frame, not frame 1.
    EXPECT_EQ(engine.selected_frames(), QList<int>{7});
    EXPECT_TRUE(engine.clipboard().empty());
    EXPECT_FALSE(engine.copy_selected());  // frame 7 holds no key
    first.current_frame = 1;
    engine.set_selection({1});
    ASSERT_TRUE(engine.copy_selected());
    log.take();

    RasterProject second(64, 64);
    second.current_frame = 30;
    engine.set_project(&second);
    EXPECT_EQ(engine.project(), &second);
    // Switching projects announces everything, in this order, and drops the clipboard filled from
    // the first project.
    EXPECT_EQ(log.take(), (Events{"frame 30", "selection 30", "range", "keys"}));
    EXPECT_EQ(engine.selected_frames(), QList<int>{30});
    EXPECT_TRUE(engine.clipboard().empty());
}

// Requests are clamped to 1..120, and a signal follows only if the clamped frame differs from the
// current one. The interactive flag does not suppress it.
TEST(TimelineEngine, SetFrameClampsAndSignalsOnlyChanges) {
    Fixture f;
    f.engine.set_frame(1);
    EXPECT_TRUE(f.log.take().empty());
    f.engine.set_frame(500);
    EXPECT_EQ(f.log.take(), Events{"frame 120"});
    EXPECT_EQ(f.project.current_frame, 120);
    f.engine.set_frame(-3, true);
    EXPECT_EQ(f.log.take(), Events{"frame 1"});
}

// The eviction centre moves once 0.2 seconds have passed or the frame is at least 8 away from the
// last centre. Frame 5 is 3 from centre 2, so nothing happens; frame 6 qualifies by time and 14 by
// distance (14 - 6 = 8). An interactive change leaves the centre alone, even 26 frames and 5
// seconds on.
TEST(TimelineEngine, SetFrameEvictsAtMostEveryFifthSecondOrEightFrames) {
    // Time moves only through advance(), so the steps do not depend on how fast the test runs.
    ManualClock clock;
    Fixture f;
    struct Step {
        const char* name;
        double advance;
        int frame;
        bool interactive;
        int evict_center;
    };
    const std::vector<Step> steps = {
        {"first change", 0.0, 2, false, 2},
        {"three frames on, no time passed", 0.0, 5, false, 2},
        {"a fifth of a second later", 0.2, 6, false, 6},
        {"eight frames on", 0.0, 14, false, 14},
        {"scrubbing never evicts", 5.0, 40, true, 14},
        {"no change, no eviction", 5.0, 40, false, 14},
    };
    for (const Step& step : steps) {
        clock.advance(step.advance);
        f.engine.set_frame(step.frame, step.interactive);
        EXPECT_EQ(f.project._last_evict_center, step.evict_center) << step.name;
    }
}

// Frames are clamped, sorted and stripped of duplicates: {-10, 500, 0} becomes 1, 120, 1 and then
// {1, 120}. An empty list falls back to the current frame. Each row starts from the selection the
// row before it left, which is why {3, 5} and {120, 1} emit nothing.
TEST(TimelineEngine, SetSelectionOverTable) {
    struct Case {
        QList<int> frames;
        QList<int> selection;
        bool signalled;
    };
    const std::vector<Case> cases = {
        {{5, 3, 5}, {3, 5}, true},       {{3, 5}, {3, 5}, false},     {{}, {1}, true},
        {{-10, 500, 0}, {1, 120}, true}, {{120, 1}, {1, 120}, false},
    };
    Fixture f;
    QSignalSpy spy(&f.engine, &TimelineEngine::selection_changed);
    for (const Case& c : cases) {
        spy.clear();
        f.engine.set_selection(c.frames);
        EXPECT_EQ(f.engine.selected_frames(), c.selection);
        // Fatal, since the next block reads the first recorded emission.
        ASSERT_EQ(spy.count(), c.signalled ? 1 : 0);
        if (c.signalled) {
            EXPECT_EQ(spy.at(0).at(0).value<QList<int>>(), c.selection);
        }
    }
}

// A slot may call back into the engine while a method is still running; the
// method carries on from its own results.
TEST(TimelineEngine, SelectionSlotMayReenter) {
    Fixture f;
    f.keys_at({1, 3, 4});
    f.select({3, 4});
    QObject::connect(&f.engine, &TimelineEngine::selection_changed, [&](const QList<int>& frames) {
        // The size check ends the recursion: the nested call selects one frame, so its own signal
        // does not start another.
        if (frames.size() > 1) f.engine.set_selection({frames.back()});
    });
    EXPECT_EQ(f.engine.move_selected(2), (QList<int>{5, 6}));
    // The log was connected first, so it records "selection 5 6" before the second slot narrows
    // the selection. The move then continues with its own result: it returns both frames and puts
    // the playhead on 5.
    EXPECT_EQ(f.log.take(), (Events{"selection 5 6", "selection 6", "frame 5", "range", "keys"}));
    EXPECT_EQ(f.engine.selected_frames(), QList<int>{6});
    EXPECT_EQ(f.project.current_frame, 5);
}

TEST(TimelineEngine, RangeEdits) {
    Fixture f;
    f.keys_at({1, 100});
    f.go_to(100);
    f.select({50, 100});
    f.engine.set_frame_range(1, 60);
    // Shortening to 60 removes key 100 and clamps the playhead. The selection collapses to the
    // playhead, although frame 50 would still fit.
    EXPECT_EQ(f.log.take(), (Events{"selection 60", "frame 60", "range", "keys"}));
    EXPECT_EQ(f.keys(), std::vector<int>{1});

    // The frame is announced even when it did not change.
    f.engine.set_timeline_length(80);
    EXPECT_EQ(f.log.take(), (Events{"frame 60", "range", "keys"}));
    EXPECT_EQ(f.project.frame_end, 80);

    // An end before the start is raised to the start, giving 50..50.
    f.engine.set_playback_range(50, 20);
    EXPECT_EQ(f.log.take(), Events{"range"});
    EXPECT_EQ(f.project.playback_start, 50);
    EXPECT_EQ(f.project.playback_end, 50);
}

// ---- Key commands ------------------------------------------------------------

TEST(TimelineEngine, DeleteCopyPasteAndCut) {
    Fixture f;
    f.keys_at({1, 4, 6});
    f.go_to(4);
    f.select({4, 6});

    ASSERT_TRUE(f.engine.copy_selected());
    EXPECT_EQ(f.engine.clipboard().size(), 2u);
    EXPECT_TRUE(f.log.take().empty());

    f.go_to(20);
    // The clipboard keeps the spacing of the keys, so 4 and 6 land on 20 and 22, with the first
    // one at the playhead.
    EXPECT_EQ(f.engine.paste_at_current(), (QList<int>{20, 22}));
    EXPECT_EQ(f.log.take(), (Events{"selection 20 22", "range", "keys"}));
    // Pasting again works: the clipboard is not used up.
    f.go_to(30);
    EXPECT_EQ(f.engine.paste_at_current(), (QList<int>{30, 32}));
    f.log.take();

    // Frame 7 has no key and is simply skipped. After a delete the selection returns to the
    // playhead at 30.
    f.select({4, 6, 7});
    f.engine.delete_key();
    EXPECT_EQ(f.log.take(), (Events{"selection 30", "keys"}));
    EXPECT_EQ(f.keys(), (std::vector<int>{1, 20, 22, 30, 32}));
    f.select({7});
    f.engine.delete_key();
    // With nothing to delete, neither the selection nor the keys are announced.
    EXPECT_TRUE(f.log.take().empty());

    f.select({20, 22});
    ASSERT_TRUE(f.engine.cut_selected());
    EXPECT_EQ(f.log.take(), (Events{"selection 30", "keys"}));
    EXPECT_EQ(f.keys(), (std::vector<int>{1, 30, 32}));
    EXPECT_EQ(f.engine.clipboard().size(), 2u);

    // A selection without keys: copying empties the clipboard.
    f.select({50});
    EXPECT_FALSE(f.engine.copy_selected());
    EXPECT_TRUE(f.engine.clipboard().empty());
    EXPECT_TRUE(f.engine.paste_at_current().isEmpty());
    EXPECT_TRUE(f.log.take().empty());
}

TEST(TimelineEngine, CutOfTheProtectedKeyKeepsTheClipboard) {
    Fixture f;
    f.keys_at({1, 5});
    f.select({5});
    ASSERT_TRUE(f.engine.copy_selected());
    // A copy by value, so the later comparison would notice any change the refused cut made.
    const KeyClipboard kept = f.engine.clipboard();
    // Leaves key 1 as the only key of the layer. The cut is refused before the clipboard is
    // touched, unlike a copy from a frame without keys, which empties it.
    f.project.delete_keys({5}, f.id);

    f.select({1});
    EXPECT_FALSE(f.engine.cut_selected());
    EXPECT_EQ(f.engine.clipboard(), kept);
    EXPECT_EQ(f.keys(), std::vector<int>{1});
    EXPECT_TRUE(f.log.take().empty());
}

TEST(TimelineEngine, MoveAndRetimeSelected) {
    Fixture f;
    f.keys_at({1, 3, 4, 9});
    f.go_to(3);
    f.select({3, 4});

    // A move by zero still counts as success: it returns the selection and emits range and keys.
    EXPECT_EQ(f.engine.move_selected(0), (QList<int>{3, 4}));
    EXPECT_EQ(f.log.take(), (Events{"range", "keys"}));

    // The keys carry the playhead along; the move is announced as a frame change.
    EXPECT_EQ(f.engine.move_selected(2), (QList<int>{5, 6}));
    EXPECT_EQ(f.log.take(), (Events{"selection 5 6", "frame 5", "range", "keys"}));
    EXPECT_EQ(f.project.current_frame, 5);

    // One blocked key stops the whole move, so neither key shifts and nothing is signalled.
    EXPECT_TRUE(f.engine.move_selected(3).isEmpty());  // 6 + 3 lands on key 9
    EXPECT_TRUE(f.log.take().empty());

    f.go_to(40);
    // Distances grow from the first selected key, which stays: 5 + (6 - 5) * 2 = 7. The playhead
    // jumps from 40 to that first key.
    EXPECT_EQ(f.engine.retime_selected(2.0), (QList<int>{5, 7}));
    EXPECT_EQ(f.log.take(), (Events{"selection 5 7", "frame 5", "range", "keys"}));
    // With the flag set, later keys make room: 7 goes to 5 + 2 * 2 = 9, and the key already on 9
    // shifts by the same 2 frames to 11.
    EXPECT_EQ(f.engine.retime_selected(2.0, true), (QList<int>{5, 9}));
    EXPECT_EQ(f.keys(), (std::vector<int>{1, 5, 9, 11}));
}

TEST(TimelineEngine, ExtendSelectedHold) {
    Fixture f;
    f.keys_at({10, 12});
    f.select({10, 12});
    // The key on 10 is held through frame 14, so the key on 12 moves to 15, the first frame after
    // the hold.
    EXPECT_TRUE(f.engine.extend_selected_hold(14));
    EXPECT_EQ(f.log.take(), (Events{"range", "keys"}));
    EXPECT_EQ(f.keys(), (std::vector<int>{10, 15}));

    // The selection is still {10, 12}, but 15 is now taken by an unselected key, so the command
    // refuses and emits nothing.
    f.keys_at({10, 12, 15});
    EXPECT_FALSE(f.engine.extend_selected_hold(14));
    EXPECT_TRUE(f.log.take().empty());
}

// With a text layer added, each of these commands must refuse in its own way: false, an empty
// list, nullopt or a reason. The signature taken beforehand shows that the timeline is unchanged
// as well.
TEST(TimelineEngine, TextLayerRefusesRasterKeyCommands) {
    Fixture f;
    ASSERT_TRUE(f.project.add_text_layer());
    f.go_to(1);
    f.select({1});
    const TimelineSignature before = f.project.timeline_state_signature();

    f.engine.delete_key();
    EXPECT_FALSE(f.engine.copy_selected());
    EXPECT_TRUE(f.engine.paste_at_current().isEmpty());
    EXPECT_FALSE(f.engine.cut_selected());
    EXPECT_TRUE(f.engine.move_selected(3).isEmpty());
    EXPECT_FALSE(f.engine.extend_selected_hold(30));
    EXPECT_TRUE(f.engine.retime_selected(2.0).isEmpty());
    EXPECT_EQ(f.engine.insert_blank_inbetween(), std::nullopt);
    EXPECT_EQ(f.engine.remove_inbetween().reason, QStringLiteral("No editable layer is selected."));
    EXPECT_TRUE(f.log.take().empty());
    EXPECT_TRUE(f.project.timeline_state_signature() == before);
}

// ---- Exposure ----------------------------------------------------------------

TEST(TimelineEngine, AddExposureFrameAndThePlaybackRange) {
    struct Case {
        int playback_end;
        int expect_playback_end;
    };
    // The playback end follows the longer timeline only when it sat on the last frame: 120 becomes
    // 121, but 100 stays.
    for (const Case& c : {Case{120, 121}, Case{100, 100}}) {
        Fixture f;
        f.keys_at({1, 5});
        f.project.playback_end = c.playback_end;
        // The frame goes in after the playhead on 1, so it becomes frame 2 and the key on 5 shifts
        // to 6.
        EXPECT_EQ(f.engine.add_exposure_frame(), 2);
        EXPECT_EQ(f.log.take(), (Events{"frame 2", "selection 2", "range", "keys"}));
        EXPECT_EQ(f.project.frame_end, 121);
        EXPECT_EQ(f.project.playback_end, c.expect_playback_end);
        EXPECT_EQ(f.keys(), (std::vector<int>{1, 6}));
    }

    Fixture f;
    // A timeline at its maximum length cannot grow, so the call returns nullopt without a signal.
    f.project.frame_end = MAX_FRAME;
    EXPECT_EQ(f.engine.add_exposure_frame(7), std::nullopt);
    EXPECT_TRUE(f.log.take().empty());
}

TEST(TimelineEngine, RemoveExposureFrame) {
    Fixture f;
    f.keys_at({1, 5, 6, 9});
    // The key on 6 follows directly, so the drawing on 5 has no held frame to give up.
    const TimelineEditResult refused = f.engine.remove_exposure_frame(5);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.reason,
              QStringLiteral("The selected layer has a key in the next frame; no exposure time can be removed."));
    EXPECT_TRUE(f.log.take().empty());

    // The drawing on 6 is held until 9, so frame 7 can go: key 9 moves to 8 and the playhead lands
    // on 7.
    const TimelineEditResult removed = f.engine.remove_exposure_frame(6);
    EXPECT_TRUE(removed.ok);
    EXPECT_EQ(removed.reason, QString());
    EXPECT_EQ(f.log.take(), (Events{"frame 7", "selection 7", "range", "keys"}));
    EXPECT_EQ(f.keys(), (std::vector<int>{1, 5, 6, 8}));

    f.engine.set_frame_range(1, 1);
    f.log.take();
    EXPECT_EQ(f.engine.remove_exposure_frame().reason, QStringLiteral("The timeline must keep at least one frame."));
}

TEST(TimelineEngine, InsertBlankInbetween) {
    Fixture f;
    f.keys_at({1, 5});
    ASSERT_TRUE(f.project.set_layer_transform_key(f.id, 5, LayerTransformState(5.0)));
    f.go_to(3);
    f.project.playback_end = 120;

    // The blank frame goes in after the playhead on 3. The drawing on 5 and its transform key both
    // move to 6, so they stay together.
    EXPECT_EQ(f.engine.insert_blank_inbetween(), 4);
    EXPECT_EQ(f.log.take(), (Events{"frame 4", "selection 4", "range", "keys"}));
    EXPECT_EQ(f.keys(), (std::vector<int>{1, 4, 6}));
    const FrameKey blank{4, f.id};
    // A blank key is listed among the keys but has no entry in nonempty or encoded, and decoding
    // it gives a transparent image.
    EXPECT_FALSE(f.project.nonempty.count(blank));
    EXPECT_FALSE(f.project.encoded.contains(blank));
    EXPECT_EQ(f.project.decode(4, f.id)->pixelColor(3, 3).alpha(), 0);
    EXPECT_EQ(f.project.decode(6, f.id)->pixelColor(3, 3), colour_for(5));
    EXPECT_EQ(f.project.layer_transform_keys.at(f.id).count(6), 1u);
    EXPECT_EQ(f.project.frame_end, 121);
    EXPECT_EQ(f.project.playback_end, 121);

    f.project.frame_end = MAX_FRAME;
    EXPECT_EQ(f.engine.insert_blank_inbetween(), std::nullopt);
}

TEST(TimelineEngine, RemoveInbetweenOverTable) {
    const QString drawing =
        QStringLiteral("The selected layer contains drawing data. Select a blank or held in-between frame.");
    const QString transform =
        QStringLiteral("The selected layer contains a transform key. Select a frame without a transform key.");
    struct Case {
        const char* name;
        int frame;
        bool ok;
        QString reason;
        std::vector<int> after;
    };
    // Before each case the keys are 1, 5, blank 7 and 9, with a transform key on 8. Removing held
    // frame 3 pulls all later keys back by one; removing 7 drops the blank key and moves only 9 to
    // 8. Refused cases must leave the keys as they were.
    const std::vector<Case> cases = {
        {"held frame", 3, true, {}, {1, 4, 6, 8}},
        {"blank key", 7, true, {}, {1, 5, 8}},
        {"drawing key", 5, false, drawing, {1, 5, 7, 9}},
        {"transform key on a held frame", 8, false, transform, {1, 5, 7, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.keys_at({1, 5, 9});
        // The frame is added to the key set without an image, which is what makes it blank.
        f.project._keyframe_set(f.id).add(7);  // blank
        ASSERT_TRUE(f.project.set_layer_transform_key(f.id, 8, LayerTransformState(8.0)));
        const TimelineEditResult got = f.engine.remove_inbetween(c.frame);
        EXPECT_EQ(got.ok, c.ok);
        EXPECT_EQ(got.reason, c.reason);
        EXPECT_EQ(f.keys(), c.after);
        if (c.ok) {
            EXPECT_EQ(f.log.take(), (Events{"frame " + std::to_string(c.frame), "selection " + std::to_string(c.frame),
                                            "range", "keys"}));
            // The last key now sits on frame 8 but must still show the colour painted for frame 9,
            // so the image moved with its key.
            EXPECT_EQ(f.project.decode(c.after.back(), f.id)->pixelColor(3, 3), colour_for(9));
        } else {
            EXPECT_TRUE(f.log.take().empty());
        }
    }

    // The only key of a layer stays, even when blank.
    Fixture f;
    // Clears the default key too, so the blank key on 5 is the only one. The removal succeeds and
    // shortens the timeline from 120 to 119, yet the key remains on 5.
    f.keys_at({});
    f.project._keyframe_set(f.id).add(5);
    EXPECT_TRUE(f.engine.remove_inbetween(5).ok);
    EXPECT_EQ(f.keys(), std::vector<int>{5});
    EXPECT_EQ(f.project.frame_end, 119);
}

}  // namespace
}  // namespace ov
