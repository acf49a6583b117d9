/*
 * Runs the window's animation commands on camera, layer and group tracks and checks three results:
 * the keys in the scene, the status text and the undo stack. Most tests pick a target in the
 * panel, write keys straight into the scene's maps, go to a frame and then call the command. Keys
 * written that way leave no undo entry, so the entries counted afterwards come from commands.
 * Changes that must be undoable go through a helper that also undoes and redoes them, which leaves
 * the redo's message in the status bar. Tests that need the command's own message therefore often
 * undo and run the command a second time.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QMetaMethod>
#include <QPushButton>
#include <QSpinBox>
#include <functional>

#include "ui/creative_panels/floating_tool_window.h"
#include "ui/main_window/animation_fixture.h"

namespace ov::test {
namespace {

using Command = std::function<void(MainWindow&)>;

// Adds direct access to the tracks on top of the shared window fixture. These writes bypass the
// commands and do not refresh the panel, so a test that reads the panel afterwards must choose the
// target, change the frame or sync first.
class AnimationCommands : public AnimationWindowTest {
protected:
    // Looks the track up on every call, so it follows a replaced scene. The index operator creates
    // an empty track if the layer has none.
    std::map<int, LayerTransformState>& layer_track() { return scene().layer_transform_keys[layer_id()]; }
    void key_layer(int frame, const LayerTransformState& state) {
        layer_track()[frame] = state;
        // try_emplace fills in an easing only where the layer has none, so one that a test set
        // earlier is kept.
        scene().layer_interpolation.try_emplace(layer_id(), QStringLiteral("Ease In Out"));
    }
    void key_camera(int frame, const CameraState& state) { scene().camera_keys[frame] = state; }
    // Runs a command and checks that it made exactly one entry, that undo gives
    // back the scene before it and redo the scene after it.
    void run_recorded(const Command& command, const QString& label = QString()) {
        // Takes snapshots around the command and compares the number of entries with the number
        // before it, so entries made during set-up do no harm.
        const QString before = animation_fingerprint();
        const size_t entries = w().undo_stack.size();
        command(w());
        const QString after = animation_fingerprint();
        // A refused command usually changes nothing and stops here, with its refusal printed. The
        // ASSERT leaves this helper only; the calling test goes on.
        ASSERT_NE(after, before) << status().toStdString();
        ASSERT_EQ(w().undo_stack.size(), entries + 1);
        if (!label.isEmpty()) {
            EXPECT_EQ(last_label(), label);
        }
        // Ends on a redo, so callers find the command's result in the scene but "Redo complete" in
        // the status bar.
        expect_undo_redo(before, after);
    }
};

TEST_F(AnimationCommands, TheToolWindowHoldsThePanelHiddenWithItsNameSizeAndKey) {
    ASSERT_NE(w().animation_dock, nullptr);
    FloatingToolWindow& dock = *w().animation_dock;
    EXPECT_EQ(dock.windowTitle(), "Transform Keys & Auto Tween");
    EXPECT_EQ(dock.objectName(), "TransformKeysAutoTweenWindow");
    EXPECT_EQ(dock.size(), QSize(390, 720));
    EXPECT_EQ(dock.minimumSize(), QSize(280, 360));
    EXPECT_EQ(dock.geometry_key(), "floatingWindows/TransformKeysAutoTweenWindow/geometry");
    EXPECT_EQ(dock.content(), w().animation_panel);
    EXPECT_EQ(dock.parentWidget(), &w());
    EXPECT_FALSE(dock.isVisible());
    // Loaded from the scene once built: the camera's key at the first frame.
    EXPECT_EQ(panel().key_status->text(), "Keyframe on current frame  |  1 key");
}

TEST_F(AnimationCommands, ShowingTheWindowGivesTheTargetChoiceTheFocus) {
    w()._show_animation_controls();
    EXPECT_TRUE(w().animation_dock->isVisible());
    // focusWidget() names the child that holds the focus within its own window, so the check does
    // not depend on the desktop making that window active.
    EXPECT_EQ(w().animation_dock->focusWidget(), panel().target);
    w().animation_dock->hide();
}

// No receiver would mean a control that does nothing, and two would run its command twice for one
// click.
TEST_F(AnimationCommands, EveryPanelSignalHasOneReceiver) {
    const QMetaObject& meta = AnimationPanel::staticMetaObject;
    int signal_count = 0;
    // Starting at methodOffset() leaves out the signals inherited from the base classes.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() != QMetaMethod::Signal) continue;
        ++signal_count;
        EXPECT_EQ(ReceiverCount::of(&panel(), method), 1) << method.name().toStdString();
    }
    // Fixes the number of signals, so a new one must be noted here, and a loop that found none
    // cannot pass.
    EXPECT_EQ(signal_count, 18);
}

// The panel takes scales and opacity in percent and the keys store them as factors: 150, 50 and 25
// become 1.5, 0.5 and 0.25. The camera has one scale and no opacity, so the 50 and the 25 do not
// appear in its key.
TEST_F(AnimationCommands, SetKeyRecordsTheKeyItChangedWithItsEasing) {
    const struct {
        const char* target;
        bool group;
        const char* label;
        Json after;
    } cases[] = {
        {"camera", false, "Camera", CameraState(12, -4, 1.5, 30).to_json()},
        {"layer", false, "Layer", LayerTransformState(12, -4, 1.5, 0.5, 30, 0.25).to_json()},
        {"group", true, "Group", LayerTransformState(12, -4, 1.5, 0.5, 30, 0.25).to_json()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // A new scene for each target, so that frame 9 has no key and the easing is still the
        // default.
        fresh_scene();
        const QString target = QString::fromLatin1(c.target);
        // Stays empty for the camera, whose track belongs to no layer; the recorded step must
        // carry the same empty id.
        QString id;
        if (c.group) {
            id = make_active_group();
            // Done before the first snapshot, so whatever normalising changes is not counted as
            // the command's work.
            scene()._normalize_animation_tracks();
        } else if (target == "layer") {
            id = layer_id();
        }
        choose_target(target);
        go_to(9);
        // This only shows the easing in the panel. The step still records "Ease In Out" as the
        // easing before, so it is the command that writes "Linear" to the scene.
        show_interpolation(QStringLiteral("Linear"));
        type_values(12, -4, 150, 50, 30, 25);
        const size_t entries = w().undo_stack.size();
        const QString before = animation_fingerprint();
        EXPECT_TRUE(w()._set_animation_key());
        EXPECT_EQ(status(), QStringLiteral("%1 animation key set on frame 9").arg(c.label));
        ASSERT_EQ(w().undo_stack.size(), entries + 1);
        const AnimationStep* step = last_animation_step();
        ASSERT_NE(step, nullptr);
        EXPECT_EQ(w().undo_stack.back().type(), "animation");
        EXPECT_EQ(step->target, QString::fromLatin1(c.target));
        EXPECT_EQ(step->layer, id);
        EXPECT_EQ(step->frame, 9);
        // Null stands for no key at this frame, so undo has to remove the key and not restore a
        // value.
        EXPECT_TRUE(step->before.is_null());
        EXPECT_EQ(step->after, c.after);
        EXPECT_EQ(step->before_interpolation, "Ease In Out");
        EXPECT_EQ(step->after_interpolation, "Linear");
        expect_undo_redo(before, animation_fingerprint());
    }
}

// The second call changes nothing and adds no entry, yet it returns true and reports success,
// because the key is there as asked.
TEST_F(AnimationCommands, SettingTheSameKeyTwiceRecordsOnceButReportsBothTimes) {
    choose_target(QStringLiteral("layer"));
    go_to(4);
    type_values(5, 6, 100, 100, 0, 100);
    ASSERT_TRUE(w()._set_animation_key());
    ASSERT_EQ(w().undo_stack.size(), 1u);
    // Cleared so that the message checked below must come from the second call.
    w()._status_bar->clearMessage();
    EXPECT_TRUE(w()._set_animation_key());
    EXPECT_EQ(w().undo_stack.size(), 1u);
    EXPECT_EQ(status(), "Layer animation key set on frame 4");
    // A new easing alone is a change.
    show_interpolation(QStringLiteral("Hold"));
    w()._set_animation_key();
    ASSERT_EQ(w().undo_stack.size(), 2u);
    // The key's value is the same on both sides, so this entry exists for the easing alone.
    EXPECT_EQ(last_animation_step()->before, last_animation_step()->after);
    EXPECT_EQ(last_animation_step()->after_interpolation, "Hold");
}

TEST_F(AnimationCommands, GroupCommandsWithoutAGroupAreRefusedAndChangeNothing) {
    choose_target(QStringLiteral("group"));
    // The layer gets keys on both sides of frame 5. A command that fell back to the layer for want
    // of a group would find something to change or jump to, and the checks would show it.
    key_layer(1, LayerTransformState(3));
    key_layer(10, LayerTransformState(9));
    // Paste refuses an empty clipboard with another message, so a valid value is put there to
    // reach the refusal for the missing group.
    w()._animation_clipboard = Json{{"target", "camera"}, {"state", CameraState().to_json()}};
    // Auto tween gives the same refusal as setting a key, since it starts by setting one. The
    // remaining commands name their own action or report that there is nothing to find.
    const struct {
        const char* name;
        Command run;
        const char* refusal;
    } cases[] = {
        {"set key", [](MainWindow& m) { EXPECT_FALSE(m._set_animation_key()); },
         "Create or select a layer group before setting a group animation key"},
        {"delete key", [](MainWindow& m) { m._delete_animation_key(); }, "No active group"},
        {"auto tween", [](MainWindow& m) { m._create_auto_tween(); },
         "Create or select a layer group before setting a group animation key"},
        {"loop", [](MainWindow& m) { m._create_animation_loop(QStringLiteral("Cycle")); },
         "Create or select a group before looping group motion"},
        {"break loop", [](MainWindow& m) { m._break_animation_loop(); }, "No active transform loop for this target"},
        {"copy", [](MainWindow& m) { m._copy_animation_key(); }, "Select a group before copying animation"},
        {"paste", [](MainWindow& m) { m._paste_animation_key(); }, "Select a group before pasting animation"},
        {"reverse", [](MainWindow& m) { m._reverse_animation_keys(); }, "Select a group before reversing animation"},
        {"bake", [](MainWindow& m) { m._bake_animation_keys(1); }, "Select a group before baking animation"},
        {"in-between", [](MainWindow& m) { m._create_ratio_inbetween(0.5); },
         "Select a group before creating an in-between"},
        {"mirror", [](MainWindow& m) { m._mirror_animation_value(QStringLiteral("x")); },
         "Select a group before mirroring animation"},
        {"previous", [](MainWindow& m) { m._jump_animation_key(-1); }, "No previous animation key"},
        {"next", [](MainWindow& m) { m._jump_animation_key(1); }, "No next animation key"},
    };
    go_to(5);
    const QString before = animation_fingerprint();
    for (const auto& c : cases) {
        // Without this, a command that said nothing could pass on the message of the one before.
        w()._status_bar->clearMessage();
        c.run(w());
        EXPECT_EQ(status(), QString::fromUtf8(c.refusal)) << c.name;
        EXPECT_EQ(animation_fingerprint(), before) << c.name;
        EXPECT_TRUE(w().undo_stack.empty()) << c.name;
    }
    // Refusals go to the status bar and never open a dialog.
    EXPECT_TRUE(seam->requests.empty());
    EXPECT_EQ(panel().key_status->text(), "No active group. Create or select a layer group first.");
    EXPECT_FALSE(panel().set_key->isEnabled());
    // Stepping stays enabled without a group, while setting a key does not; the step then answers
    // with its own message.
    EXPECT_TRUE(panel().previous_key->isEnabled());
}

TEST_F(AnimationCommands, DeletingTheOnlyKeyOfATrackIsRefused) {
    const struct {
        const char* target;
        const char* refusal;
    } cases[] = {
        {"camera", "The current frame has no removable camera key"},
        {"layer", "The current frame has no removable layer-transform key"},
        {"group", "The current frame has no removable group-transform key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        fresh_scene();
        const QString group = make_active_group();
        scene()._normalize_animation_tracks();
        // Frame 1 holds the only key of the layer and of the group, and the same goes for the
        // camera, so whichever target is chosen has nothing it may lose.
        key_layer(1, LayerTransformState(4));
        scene().group_transform_keys[group][1] = LayerTransformState(7);
        choose_target(QString::fromLatin1(c.target));
        const QString before = animation_fingerprint();
        w()._delete_animation_key();
        EXPECT_EQ(status(), QString::fromUtf8(c.refusal));
        EXPECT_EQ(animation_fingerprint(), before);
        EXPECT_TRUE(w().undo_stack.empty());
        // A frame without a key is refused the same way.
        key_camera(6, CameraState(1));
        key_layer(6, LayerTransformState(1));
        scene().group_transform_keys[group][6] = LayerTransformState(1);
        // Each track now has a second key at frame 6, so the refusal here comes from the empty
        // frame 3 and no longer from a key being the last one.
        go_to(3);
        w()._status_bar->clearMessage();
        w()._delete_animation_key();
        EXPECT_EQ(status(), QString::fromUtf8(c.refusal));
    }
}

TEST_F(AnimationCommands, DeletingAKeyRecordsItsValueAndComesBackOnUndo) {
    choose_target(QStringLiteral("layer"));
    key_layer(1, LayerTransformState(4));
    key_layer(8, LayerTransformState(20, 5, 2));
    // An easing other than the default shows that the step records the track's own easing, which
    // deleting a key leaves as it was.
    scene().layer_interpolation[layer_id()] = QStringLiteral("Smooth");
    go_to(8);
    run_recorded([](MainWindow& m) { m._delete_animation_key(); });
    EXPECT_EQ(status(), "Redo complete");
    const AnimationStep* step = last_animation_step();
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->before, LayerTransformState(20, 5, 2).to_json());
    // Null after the step marks a removal, the reverse of setting a key on an empty frame.
    EXPECT_TRUE(step->after.is_null());
    EXPECT_EQ(step->before_interpolation, "Smooth");
    EXPECT_EQ(step->after_interpolation, "Smooth");
    EXPECT_EQ(layer_track().count(8), 0u);
}

TEST_F(AnimationCommands, AutoTweenWithOneKeySetsTheKeyThenRefuses) {
    // The track's only key is the one at the first frame.
    choose_target(QStringLiteral("layer"));
    // The typed 10 replaces the value at the first frame. The tween is then refused for want of a
    // second key, but the key and its undo entry stay.
    type_values(10, 0, 100, 100, 0, 100);
    w()._create_auto_tween();
    EXPECT_EQ(status(), "Set a second animation key on another frame to create the auto tween");
    ASSERT_EQ(w().undo_stack.size(), 1u);
    EXPECT_EQ(layer_track(), (std::map<int, LayerTransformState>{{1, LayerTransformState(10)}}));
}

TEST_F(AnimationCommands, AutoTweenAcrossTwoKeysTakesThePanelsEasing) {
    choose_target(QStringLiteral("camera"));
    key_camera(1, CameraState(0));
    // Frame 12 has no key yet. The command makes it from the values in the panel and only then
    // counts two keys, so one call is enough to complete the tween.
    go_to(12);
    show_interpolation(QStringLiteral("Back Ease"));
    type_values(50, 0, 100, 100, 0, 100);
    w()._create_auto_tween();
    EXPECT_EQ(status(), "Auto Tween active across 2 camera keys");
    EXPECT_EQ(scene().camera_interpolation, "Back Ease");
    EXPECT_EQ(scene().camera_keys.at(12), CameraState(50));
}

TEST_F(AnimationCommands, LoopsRunBetweenTheKeysInsideThePlaybackRange) {
    // Playback runs from 5 to 60. Of 5, 30 and 90 two keys lie inside, so the loop is 5 to 30 and
    // 90 is left out. With 5 and 90, or 5, 70 and 90, only one lies inside, so the first and last
    // keys of the whole track are used instead.
    const struct {
        const char* name;
        std::vector<int> keys;
        const char* mode;
        int start, end;
        const char* status;
    } cases[] = {
        {"keys 5 30 90", {5, 30, 90}, "Cycle", 5, 30, "Cycle transform loop active from frame 5 to 30"},
        {"keys 5 90", {5, 90}, "Ping Pong", 5, 90, "Ping Pong transform loop active from frame 5 to 90"},
        {"keys 5 70 90", {5, 70, 90}, "Cycle", 5, 90, "Cycle transform loop active from frame 5 to 90"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The timeline starts at the first key, where every track has one.
        fresh_scene();
        w()._set_frame_range_undo(5, 120);
        w()._set_playback_range_undo(5, 60);
        // Range changes are recorded too, so the stack is emptied to leave the loop as the only
        // entry.
        w().undo_stack.clear();
        choose_target(QStringLiteral("layer"));
        for (int frame : c.keys) key_layer(frame, LayerTransformState(frame));
        run_recorded([&](MainWindow& m) { m._create_animation_loop(QString::fromLatin1(c.mode)); },
                     QStringLiteral("create transform loop"));
        const Json loop = scene().animation_loop(QStringLiteral("layer"), layer_id());
        EXPECT_EQ(loop, (Json{{"enabled", true}, {"start", c.start}, {"end", c.end}, {"mode", c.mode}}));
        w()._undo();
        w()._redo();
        // Run again over the existing loop just for its message, which the redo had replaced.
        w()._create_animation_loop(QString::fromLatin1(c.mode));
        EXPECT_EQ(status(), QString::fromUtf8(c.status));
    }
}

TEST_F(AnimationCommands, ALoopOfATrackWithoutAStartKeyUsesThePlaybackRangeKeys) {
    // A group track made by a key set after the last range change holds only its own keys.
    const QString group = make_active_group();
    choose_target(QStringLiteral("group"));
    w()._set_playback_range_undo(1, 60);
    const struct {
        std::vector<int> keys;
        int start, end;
    } cases[] = {{{5, 30, 90}, 5, 30}, {{5, 90}, 5, 90}};
    for (const auto& c : cases) {
        // The group's track is emptied and refilled with exactly the keys of the case, so no key
        // at the first frame comes in between.
        scene().group_transform_keys[group].clear();
        scene().animation_loops.clear();
        for (int frame : c.keys) scene().group_transform_keys[group][frame] = LayerTransformState(frame);
        w()._create_animation_loop(QStringLiteral("Cycle"));
        EXPECT_EQ(scene().animation_loop(QStringLiteral("group"), group),
                  (Json{{"enabled", true}, {"start", c.start}, {"end", c.end}, {"mode", "Cycle"}}))
            << c.keys.size();
        // The loop was the last entry, so undo must take it away again and leave no empty record.
        w()._undo();
        EXPECT_TRUE(scene().animation_loops.empty());
    }
}

TEST_F(AnimationCommands, ALoopNeedsTwoKeys) {
    choose_target(QStringLiteral("layer"));
    // A new layer has one key from the start, so nothing needs to be set up to fall short of two.
    ASSERT_EQ(layer_track().size(), 1u);
    w()._create_animation_loop(QStringLiteral("Cycle"));
    EXPECT_EQ(status(), "Set at least two transform keys before creating a motion loop");
    EXPECT_TRUE(scene().animation_loops.empty());
    EXPECT_TRUE(w().undo_stack.empty());
}

TEST_F(AnimationCommands, BreakingALoopKeysTheLoopedPoseAndRemovesTheLoop) {
    choose_target(QStringLiteral("camera"));
    key_camera(1, CameraState(0));
    key_camera(5, CameraState(40));
    ASSERT_TRUE(scene().set_animation_loop(QStringLiteral("camera"), QString(), 1, 5, QStringLiteral("Cycle")));
    go_to(7);
    const CameraState looped = scene().camera_state(7);
    // The loop has five frames, 1 to 5 with both ends counted, so frame 7 is six steps in: 6
    // modulo 5 is 1, which lands on frame 2.
    ASSERT_EQ(looped, scene().camera_state(2));
    run_recorded([](MainWindow& m) { m._break_animation_loop(); }, QStringLiteral("break transform loop"));
    // The pose was read while the loop was still there. Breaking it writes that pose as a key, so
    // the picture at frame 7 does not jump when the loop goes.
    EXPECT_EQ(scene().camera_keys.at(7), looped.normalized());
    EXPECT_TRUE(scene().animation_loops.empty());
    w()._break_animation_loop();
    EXPECT_EQ(status(), "No active transform loop for this target");
}

TEST_F(AnimationCommands, ReverseMirrorsKeysAboutThePlaybackRange) {
    w()._set_playback_range_undo(1, 10);
    w().undo_stack.clear();
    choose_target(QStringLiteral("layer"));
    // Each value is its frame times 100, so a key's origin can be read from it. In the range 1 to
    // 10 a frame moves to 11 minus itself: 1 to 10, 4 to 7 and 10 to 1. Frame 20 lies outside and
    // keeps both place and value.
    for (int frame : {1, 4, 10, 20}) key_layer(frame, LayerTransformState(frame * 100));
    run_recorded([](MainWindow& m) { m._reverse_animation_keys(); }, QStringLiteral("reverse animation keys"));
    EXPECT_EQ(layer_track(), (std::map<int, LayerTransformState>{{1, LayerTransformState(1000)},
                                                                 {7, LayerTransformState(400)},
                                                                 {10, LayerTransformState(100)},
                                                                 {20, LayerTransformState(2000)}}));
    // Back to the original keys, so that the second run does the same work and leaves its own
    // message.
    w()._undo();
    w()._reverse_animation_keys();
    EXPECT_EQ(status(), "Reversed 3 animation keys in frames 1-10");
}

// Of the two keys added, 5 is inside the range 2 to 10 and 50 is not. Counting the whole track
// would wrongly find enough keys.
TEST_F(AnimationCommands, ReverseNeedsTwoKeysInsideThePlaybackRange) {
    w()._set_playback_range_undo(2, 10);
    w().undo_stack.clear();
    choose_target(QStringLiteral("layer"));
    key_layer(5, LayerTransformState(5));
    key_layer(50, LayerTransformState(50));
    w()._reverse_animation_keys();
    EXPECT_EQ(status(), "At least two animation keys are required inside the playback range");
    EXPECT_TRUE(w().undo_stack.empty());
}

TEST_F(AnimationCommands, BakeWritesTheEvaluatedValueAtEveryStep) {
    w()._set_playback_range_undo(1, 10);
    w().undo_stack.clear();
    choose_target(QStringLiteral("layer"));
    key_layer(1, LayerTransformState(0));
    key_layer(10, LayerTransformState(90, 0, 2));
    key_layer(30, LayerTransformState(7));
    // The key at 30 is outside the playback range, and baking must leave it alone.
    std::map<int, LayerTransformState> expected{{30, LayerTransformState(7)}};
    // Steps of 4 from frame 1 give 1, 5 and 9. The end frame 10 is added although it is off the
    // step, which makes four keys. The values are read before baking, from the original curve.
    for (int frame : {1, 5, 9, 10}) expected[frame] = scene().layer_transform_state(layer_id(), frame).normalized();
    run_recorded([](MainWindow& m) { m._bake_animation_keys(4); }, QStringLiteral("bake animation tween"));
    EXPECT_EQ(layer_track(), expected);
    w()._undo();
    w()._bake_animation_keys(4);
    EXPECT_EQ(status(), "Baked 4 transform keys at 4-frame intervals");
}

TEST_F(AnimationCommands, BakeSamplesEveryFrameBeforeWritingAndKeepsTheLoop) {
    // Eased keys, so a key written early would change the frames after it.
    choose_target(QStringLiteral("camera"));
    w()._set_playback_range_undo(1, 12);
    w().undo_stack.clear();
    key_camera(1, CameraState(0));
    key_camera(6, CameraState(100, 50, 2, 40));
    // The loop ends at 6 but the range at 12, so the second half of the baked frames gets its
    // values from the loop and not from keys.
    ASSERT_TRUE(scene().set_animation_loop(QStringLiteral("camera"), QString(), 1, 6, QStringLiteral("Ping Pong")));
    const Json loop = scene().animation_loops.at(QStringLiteral("camera"));
    std::map<int, CameraState> expected;
    // All twelve values are taken from the untouched curve. The comparison below covers the whole
    // map, so a missing or extra key also fails.
    for (int frame = 1; frame <= 12; ++frame) expected[frame] = scene().camera_state(frame).normalized();
    w()._bake_animation_keys(1);
    EXPECT_EQ(scene().camera_keys, expected);
    EXPECT_EQ(scene().animation_loops.at(QStringLiteral("camera")), loop);
}

TEST_F(AnimationCommands, BakeAllowsExactly5000Keys) {
    choose_target(QStringLiteral("layer"));
    // The range from 1 to 5001 at a step of 1 would give 5001 keys, one more than allowed. The
    // command must refuse before it changes anything.
    w()._set_frame_range_undo(1, 5001);
    w()._set_playback_range_undo(1, 5001);
    key_layer(1, LayerTransformState(0));
    key_layer(5001, LayerTransformState(100));
    const QString before = animation_fingerprint();
    const size_t entries = w().undo_stack.size();
    w()._bake_animation_keys(1);
    ASSERT_EQ(seam->of_kind("message").size(), 1u);
    const DialogRequest warning = seam->of_kind("message").front();
    EXPECT_EQ(warning.icon, QMessageBox::Warning);
    EXPECT_EQ(warning.title, "Bake Tween");
    EXPECT_EQ(warning.text,
              "This bake would create more than 5,000 keys. Increase the bake step or shorten the playback range.");
    EXPECT_EQ(animation_fingerprint(), before);
    EXPECT_EQ(w().undo_stack.size(), entries);

    // Exactly 5000 keys are allowed. The count of messages stays at one, which is the warning from
    // the first try.
    w()._set_playback_range_undo(1, 5000);
    w()._bake_animation_keys(1);
    EXPECT_EQ(seam->of_kind("message").size(), 1u);
    EXPECT_EQ(status(), "Baked 5000 transform keys at 1-frame intervals");
    // The 5000 baked keys and the old one at 5001, which now lies outside the range.
    EXPECT_EQ(layer_track().size(), 5001u);
}

TEST_F(AnimationCommands, InbetweensLandByRatioAndBecomeTheCurrentSelectedFrame) {
    // The frame is left plus ratio times distance. A half goes to the even frame: 1 to 4 gives 2.5
    // and then 2, while 2 to 5 gives 3.5 and then 4. Between 1 and 2 the result 1.5 becomes 2, so
    // the right key itself is replaced.
    const struct {
        const char* name;
        int left, right, at;
        double ratio;
        int frame;
        const char* label;
    } cases[] = {
        {"1/2 of 1-4", 1, 4, 1, 0.5, 2, "1/2"},
        {"1/2 of 2-5", 2, 5, 3, 0.5, 4, "1/2"},
        {"1/3 of 0-12", 0, 12, 6, 1.0 / 3.0, 4, "1/3"},
        {"3/4 of 0-12", 0, 12, 0, 0.75, 9, "3/4"},
        {"adjacent keys replace the right key", 1, 2, 1, 0.5, 2, "1/2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The timeline starts on the left key, so the track holds the two keys alone.
        fresh_scene();
        w()._set_frame_range_undo(c.left, 120);
        w().undo_stack.clear();
        choose_target(QStringLiteral("layer"));
        // Assigning the whole map drops every key that was there before, so these two are sure to
        // be the neighbours.
        layer_track() = {{c.left, LayerTransformState(0, 0, 1, 1, 0, 0.2)},
                         {c.right, LayerTransformState(120, 60, 3, 2, 90, 1.0)}};
        go_to(c.at);
        // Read before the command, because the new key must hold what the curve already showed at
        // that frame.
        const LayerTransformState value = scene().layer_transform_state(layer_id(), c.frame).normalized();
        run_recorded([&](MainWindow& m) { m._create_ratio_inbetween(c.ratio); },
                     QStringLiteral("assisted transform in-between"));
        EXPECT_EQ(status(), "Redo complete");
        EXPECT_EQ(layer_track().at(c.frame), value);
        EXPECT_EQ(scene().current_frame, c.frame);
        w()._undo();
        // The neighbours are looked up around the current frame, which the first run had moved, so
        // it is set back before the second.
        go_to(c.at);
        w()._create_ratio_inbetween(c.ratio);
        EXPECT_EQ(status(), QStringLiteral("Created %1 transform in-between on frame %2").arg(c.label).arg(c.frame));
        EXPECT_EQ(scene().current_frame, c.frame);
        EXPECT_EQ(w().timeline_engine->selected_frames(), QList<int>{c.frame});
    }
}

TEST_F(AnimationCommands, AnInbetweenNeedsKeysOnBothSides) {
    choose_target(QStringLiteral("layer"));
    // A track made after the last range change need not start on the first frame.
    layer_track() = {{3, LayerTransformState(0)}, {9, LayerTransformState(10)}};
    // Frame 9 is on the last key, 2 is before the first and 40 is after the last. A key on the
    // current frame can serve as the left side but not as the right one, so 9 is refused too.
    for (int frame : {9, 2, 40}) {
        go_to(frame);
        w()._status_bar->clearMessage();
        w()._create_ratio_inbetween(0.5);
        EXPECT_EQ(status(), "Set transform keys on both sides before creating an assisted in-between") << frame;
    }
    EXPECT_TRUE(w().undo_stack.empty());
}

TEST_F(AnimationCommands, PasteConvertsBetweenCameraAndLayerValues) {
    go_to(3);
    // Nothing has been copied yet, and that is reported before the target matters.
    w()._paste_animation_key();
    EXPECT_EQ(status(), "Copy an animation key or evaluated transform first");

    choose_target(QStringLiteral("layer"));
    key_layer(3, LayerTransformState(5, 6, 2, 3, 15, 0.4));
    scene().layer_interpolation[layer_id()] = QStringLiteral("Hold");
    w()._copy_animation_key();
    EXPECT_EQ(status(), "Copied evaluated layer transform from frame 3");
    choose_target(QStringLiteral("camera"));
    go_to(8);
    run_recorded([](MainWindow& m) { m._paste_animation_key(); }, QStringLiteral("paste animation key"));
    // The camera takes the layer's first scale, 2, together with position and rotation; the second
    // scale, 3, and the opacity, 0.4, have no place in it and are dropped. The easing is copied
    // along with the key.
    EXPECT_EQ(scene().camera_keys.at(8), CameraState(5, 6, 2, 15));
    EXPECT_EQ(scene().camera_interpolation, "Hold");

    key_camera(20, CameraState(-3, 4, 0.5, 20));
    go_to(20);
    w()._copy_animation_key();
    EXPECT_EQ(status(), "Copied evaluated camera transform from frame 20");
    choose_target(QStringLiteral("layer"));
    go_to(11);
    run_recorded([](MainWindow& m) { m._paste_animation_key(); });
    // In the other direction the camera's one scale, 0.5, fills both scales of the layer, and the
    // opacity becomes 1.
    EXPECT_EQ(layer_track().at(11), LayerTransformState(-3, 4, 0.5, 0.5, 20, 1.0));
    w()._paste_animation_key();
    EXPECT_EQ(status(), "Pasted animation key on frame 11");
}

// The clipboard belongs to the window and not to the project, so a key copied in one project can
// be pasted into the next. From here on scene() reads the new project.
TEST_F(AnimationCommands, TheClipboardSurvivesAProjectSwitch) {
    choose_target(QStringLiteral("camera"));
    key_camera(1, CameraState(25, 0, 3));
    w()._copy_animation_key();
    w()._replace_project(std::make_unique<RasterProject>(192, 128));
    go_to(6);
    w()._paste_animation_key();
    EXPECT_EQ(status(), "Pasted animation key on frame 6");
    EXPECT_EQ(scene().camera_keys.at(6), CameraState(25, 0, 3));
}

TEST_F(AnimationCommands, AnUnreadableClipboardValueFailsInABoxAndChangesNothing) {
    choose_target(QStringLiteral("camera"));
    // The position holds text where a number is needed, so reading the state fails in the middle
    // of the paste.
    w()._animation_clipboard = Json{{"target", "camera"}, {"state", {{"panX", "far left"}}}};
    const QString before = animation_fingerprint();
    w()._paste_animation_key();
    ASSERT_EQ(boxes->of_kind("message").size(), 1u);
    EXPECT_EQ(boxes->of_kind("message").front().icon, QMessageBox::Critical);
    EXPECT_TRUE(boxes->of_kind("message").front().text.startsWith("Paste a transform key failed."));
    EXPECT_EQ(animation_fingerprint(), before);
    EXPECT_TRUE(w().undo_stack.empty());
    // The failure must also unwind the transaction count to 0, the same as when no command is
    // running.
    EXPECT_EQ(w()._timeline_transaction_depth, 0);
}

// From 30, 40 and rotation 10, mirroring x gives -30, 40 and -10. Mirroring y then gives -30, -40
// and 10: the rotation changes its sign each time, so two mirrors bring it back.
TEST_F(AnimationCommands, MirrorNegatesOneAxisAndTheRotation) {
    choose_target(QStringLiteral("camera"));
    key_camera(1, CameraState(30, 40, 1.5, 10));
    run_recorded([](MainWindow& m) { m._mirror_animation_value(QStringLiteral("x")); },
                 QStringLiteral("mirror animation x"));
    EXPECT_EQ(scene().camera_keys.at(1), CameraState(-30, 40, 1.5, -10));
    EXPECT_EQ(status(), "Redo complete");
    w()._mirror_animation_value(QStringLiteral("y"));
    EXPECT_EQ(status(), "Mirrored current transform across the Y axis");
    EXPECT_EQ(last_label(), "mirror animation y");
    EXPECT_EQ(scene().camera_keys.at(1), CameraState(-30, -40, 1.5, 10));
}

// These settings reach the scene at once and mark it as modified, but the undo stack stays empty,
// so undo never touches them.
TEST_F(AnimationCommands, EasingChangesAndTheCameraSwitchAreNotRecorded) {
    choose_target(QStringLiteral("layer"));
    choose_interpolation(QStringLiteral("Bezier Soft"));
    EXPECT_EQ(scene().layer_interpolation.at(layer_id()), "Bezier Soft");
    choose_target(QStringLiteral("camera"));
    choose_interpolation(QStringLiteral("Hold"));
    EXPECT_EQ(scene().camera_interpolation, "Hold");
    panel().camera_enabled->setChecked(false);
    EXPECT_FALSE(scene().camera_enabled);
    EXPECT_TRUE(scene().modified);
    EXPECT_EQ(status(), "Camera animation bypassed");
    panel().camera_enabled->setChecked(true);
    EXPECT_EQ(status(), "Camera animation enabled");
    EXPECT_TRUE(w().undo_stack.empty());
}

TEST_F(AnimationCommands, AnEasingChangeForTheGroupTargetWithoutAGroupIsIgnored) {
    choose_target(QStringLiteral("group"));
    const QString before = animation_fingerprint();
    // Cleared first, because the flag may already be set and would then hide whether the ignored
    // choice touched it.
    scene().modified = false;
    choose_interpolation(QStringLiteral("Linear"));
    EXPECT_EQ(animation_fingerprint(), before);
    // No easing may be stored under an empty group id either.
    EXPECT_TRUE(scene().group_interpolation.empty());
    EXPECT_FALSE(scene().modified);

    const QString group = make_active_group();
    choose_interpolation(QStringLiteral("Smooth"));
    EXPECT_EQ(scene().group_interpolation.at(group), "Smooth");
}

TEST_F(AnimationCommands, JumpsMoveToTheNeighbouringKeys) {
    choose_target(QStringLiteral("camera"));
    key_camera(5, CameraState(1));
    key_camera(10, CameraState(2));
    go_to(7);
    // From frame 7, between two keys, each direction finds the nearest one. The search leaves out
    // the current frame, so at 10, the last key, there is no next one and the frame stays put.
    w()._jump_animation_key(-1);
    EXPECT_EQ(scene().current_frame, 5);
    w()._jump_animation_key(1);
    EXPECT_EQ(scene().current_frame, 10);
    w()._jump_animation_key(1);
    EXPECT_EQ(status(), "No next animation key");
    EXPECT_EQ(scene().current_frame, 10);
    go_to(1);
    w()._jump_animation_key(-1);
    EXPECT_EQ(status(), "No previous animation key");
    // Moving through the timeline is no edit, so the jumps leave nothing to undo.
    EXPECT_TRUE(w().undo_stack.empty());
}

TEST_F(AnimationCommands, ResetKeysTheIdentityAndShowsIt) {
    key_layer(1, LayerTransformState(10, 20, 2, 2, 45, 0.5));
    choose_target(QStringLiteral("layer"));
    // Makes sure the panel showed the old value first; otherwise the default values at the end
    // would not prove a refresh.
    ASSERT_EQ(panel().position_x->value(), 10);
    run_recorded([](MainWindow& m) { m._reset_animation_values(); });
    // Reset stores the default state as a key. It does not delete the key at this frame.
    EXPECT_EQ(layer_track().at(1), LayerTransformState());
    EXPECT_EQ(panel().values(), AnimationPanelValues());
}

TEST_F(AnimationCommands, FinishedEditsSetAKeyOnlyWithAutoKey) {
    choose_target(QStringLiteral("layer"));
    go_to(3);
    panel().position_x->setValue(42);
    // setValue alone does not emit editingFinished, so the test sends the signal that ends an edit
    // by hand.
    Q_EMIT panel().position_x->editingFinished();
    EXPECT_TRUE(w().undo_stack.empty());
    // Without auto key the typed value must stay in the box, so the user can still set a key from
    // it.
    EXPECT_EQ(panel().position_x->value(), 42);
    panel().auto_key->setChecked(true);
    Q_EMIT panel().position_x->editingFinished();
    ASSERT_EQ(w().undo_stack.size(), 1u);
    EXPECT_EQ(layer_track().at(3), LayerTransformState(42));
}

TEST_F(AnimationCommands, ThePanelShowsTheTargetsEvaluatedStateAtTheFrame) {
    key_camera(1, CameraState(0));
    key_camera(11, CameraState(100, 0, 3, 0));
    scene().camera_interpolation = QStringLiteral("Linear");
    choose_target(QStringLiteral("camera"));
    go_to(6);
    // Frame 6 is halfway from 1 to 11, so with linear easing 0 to 100 gives 50 and a scale of 1 to
    // 3 gives 2. The camera's single scale fills both scale fields, and the opacity it lacks reads
    // 1.
    EXPECT_EQ(panel().values(), (AnimationPanelValues{50, 0, 2, 2, 0, 1}));
    EXPECT_EQ(panel().interpolation->currentText(), "Linear");
    EXPECT_EQ(panel().key_status->text(), "Interpolated value on current frame  |  2 keys");

    choose_target(QStringLiteral("layer"));
    EXPECT_EQ(panel().values(), AnimationPanelValues());
    EXPECT_EQ(panel().key_status->text(), "Interpolated value on current frame  |  1 key");
    key_layer(6, LayerTransformState(1, 2, 0.5, 0.25, 3, 0.5));
    ASSERT_TRUE(scene().set_animation_loop(QStringLiteral("layer"), layer_id(), 1, 24, QStringLiteral("Ping Pong")));
    // The key and the loop were written straight into the scene, which does not refresh the panel,
    // so it has to be synced by hand.
    w()._sync_animation_panel();
    EXPECT_EQ(panel().values(), (AnimationPanelValues{1, 2, 0.5, 0.25, 3, 0.5}));
    EXPECT_EQ(panel().key_status->text(), "Keyframe on current frame  |  2 keys  |  Ping Pong loop 1-24");
}

}  // namespace
}  // namespace ov::test
