/*
 * Pins down how a RasterProject keeps and evaluates keyframe tracks for its camera, layers and
 * groups. The tests build a small scene, edit tracks through the public setters or write the maps
 * directly, then check the evaluated state, the stored keys and the change markers. A frame passes
 * through the target's loop first, then through the easing between the two neighbouring keys, and
 * the resulting state becomes a transform. Later tests cover edits that move time itself:
 * shifting, removing, trimming and normalizing. Direct map writes skip the clamping and marking
 * done by the setters, which lets a test set up odd states or isolate one operation.
 */
#include <gtest/gtest.h>

#include <QPointF>
#include <functional>

#include "core/layers/raster_project.h"

namespace ov {
namespace {

LayerTransformState moved(double x, double y = 0.0) { return LayerTransformState(x, y); }

// Takes the expected point first. The tolerance is needed because scaling and rotating about a
// centre leave tiny rounding errors that an exact comparison would reject.
void expect_point(const QPointF& expected, const QPointF& actual) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9) << "x";
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9) << "y";
}

// A scene of 100 x 100 with layer L (the first) and an empty group G.
struct TrackScene {
    // A new project already holds one layer, which the constructor relies on when it reads
    // layers.front().
    RasterProject scene{100, 100};
    QString l;
    QString g;

    TrackScene() {
        l = scene.layers.front()->id;
        g = scene.create_group("G");
        // The active group is cleared so that calls with a blank group id start out with no
        // target. Tests that need one set active_group_id themselves.
        scene.active_group_id.clear();
        // Reset last, so that a later true value of modified comes from the operation under test
        // and not from this setup.
        scene.modified = false;
    }
};

// ---- Camera keys -------------------------------------------------------------

TEST(Tracks, CameraKeyEdits) {
    RasterProject scene(100, 100);
    // A new project starts with a single camera key at frame 1. Refusing to delete it keeps the
    // track from becoming empty, and the refusal must not mark the project as modified.
    EXPECT_FALSE(scene.delete_camera_key(1)) << "the only key stays";
    EXPECT_FALSE(scene.modified);

    // Frame 500 is limited to the end of the default range 1..120, so the key lands on 120. The
    // zoom of 0.0 is raised to 0.01, which keeps the camera transform invertible.
    scene.set_camera_key(500, CameraState(5, 6, 0.0, 7));
    EXPECT_TRUE(scene.modified);
    ASSERT_EQ(scene.animation_keys("camera"), (std::vector<int>{1, 120}));
    EXPECT_EQ(scene.camera_keys.at(120), CameraState(5, 6, 0.01, 7)) << "stored normalized";
    // Frame -3 is limited to 1, where a key already exists, so this replaces that key and adds
    // none.
    scene.set_camera_key(-3, CameraState(1));
    EXPECT_EQ(scene.camera_keys.at(1), CameraState(1));

    // Cleared again because the edits above set it; the failed deletion at 50 has to leave it
    // false.
    scene.modified = false;
    EXPECT_FALSE(scene.delete_camera_key(50));
    EXPECT_FALSE(scene.modified);
    EXPECT_TRUE(scene.delete_camera_key(1));
    EXPECT_TRUE(scene.modified);
    EXPECT_EQ(scene.animation_keys("Camera"), std::vector<int>{120});
}

TEST(Tracks, DisabledCameraIsIdentityButStillEvaluates) {
    RasterProject scene(100, 100);
    scene.set_camera_key(1, CameraState(10, 0, 2, 0));
    // The flag only affects the transform. The state keeps its keyed values, so switching the
    // camera back on needs no restoring.
    scene.camera_enabled = false;
    EXPECT_EQ(scene.camera_qtransform(1), QTransform());
    EXPECT_EQ(scene.camera_state(1), CameraState(10, 0, 2, 0));
    scene.camera_enabled = true;
    // Zoom works about the scene centre (50, 50) and the pan is added unscaled: x is (0 - 50) * 2
    // + 50 + 10 = -40, y is (0 - 50) * 2 + 50 = -50.
    expect_point(QPointF(-40, -50), scene.camera_qtransform(1).map(QPointF(0, 0)));
}

// ---- Evaluation per easing ---------------------------------------------------

struct EasingCase {
    const char* mode;
    // Examples: Ease In gives t * t = 0.0625, Ease Out 1 - 0.75 * 0.75 = 0.4375, and Smooth 3t^2 -
    // 2t^3 = 0.15625.
    double at_quarter;  // eased fraction at t = 0.25
};

class TrackEasing : public ::testing::TestWithParam<EasingCase> {};

// Keys at 1 (0) and 5 (100) on every kind of track; frame 2 is t = 0.25.
TEST_P(TrackEasing, AtBetweenAndBeyondKeys) {
    const EasingCase& c = GetParam();
    TrackScene t;
    RasterProject& scene = t.scene;
    // Only the keys at 5 are set here, because the three tracks already start with an identity key
    // at frame 1.
    scene.set_camera_key(5, CameraState(100));
    ASSERT_TRUE(scene.set_layer_transform_key(t.l, 5, moved(100)));
    ASSERT_TRUE(scene.set_group_transform_key(t.g, 5, moved(100)));
    scene.set_animation_interpolation("camera", c.mode);
    scene.set_animation_interpolation("layer", c.mode, t.l);
    scene.set_animation_interpolation("group", c.mode, t.g);

    // Frame 2 gives t = (2 - 1) / (5 - 1) = 0.25. Frames outside the keys hold the nearest key's
    // value without extrapolating: 60 gives 100 and -4 gives 0.
    const std::vector<std::pair<int, double>> expected{
        {1, 0.0}, {2, 100.0 * c.at_quarter}, {5, 100.0}, {60, 100.0}, {-4, 0.0}};
    for (const auto& [frame, value] : expected) {
        SCOPED_TRACE(frame);
        EXPECT_NEAR(scene.camera_state(frame).pan_x(), value, 1e-9);
        EXPECT_NEAR(scene.layer_transform_state(t.l, frame).translate_x(), value, 1e-9);
        EXPECT_NEAR(scene.group_transform_state(t.g, frame).translate_x(), value, 1e-9);
    }
    // Leaving out the frame argument evaluates at current_frame.
    scene.current_frame = 2;
    EXPECT_NEAR(scene.layer_transform_state(t.l).translate_x(), 100.0 * c.at_quarter, 1e-9) << "current frame";
}

INSTANTIATE_TEST_SUITE_P(Modes, TrackEasing,
                         ::testing::Values(EasingCase{"Hold", 0.0}, EasingCase{"Linear", 0.25},
                                           EasingCase{"Ease In", 0.0625}, EasingCase{"Ease Out", 0.4375},
                                           EasingCase{"Ease In Out", 0.125}, EasingCase{"Smooth", 0.15625},
                                           EasingCase{"Bezier Soft", 0.103515625}, EasingCase{"Bezier Strong", 0.03125},
                                           EasingCase{"Back Ease", 0.0},
                                           EasingCase{"linear", 0.125}),  // unknown: sanitized to Ease In Out
                         [](const auto& info) {
                             // Test name suffixes may not contain spaces, so they are removed. The
                             // suffix for a lower-case mode keeps "linear" and "Linear" apart by
                             // more than letter case, since test names must be unique.
                             QString name = QString::fromLatin1(info.param.mode);
                             return (name.remove(' ') + (name.at(0).isLower() ? "Lower" : "")).toStdString();
                         });

TEST(Tracks, MissingTrackOrEasing) {
    TrackScene t;
    RasterProject& scene = t.scene;
    // An unknown id and a known layer whose track is missing both evaluate to the identity state,
    // so callers need no check of their own.
    EXPECT_EQ(scene.layer_transform_state("nobody", 3), LayerTransformState());
    EXPECT_EQ(scene.layer_qtransform("nobody", 3), QTransform());
    scene.layer_transform_keys.erase(t.l);
    EXPECT_EQ(scene.layer_transform_state(t.l, 3), LayerTransformState());

    // The whole track is written directly to get exactly these two keys. With no easing stored,
    // frame 2 is t = 0.25, and Ease In Out gives 2 * 0.25 * 0.25 = 0.125 of 100, which is 12.5.
    scene.layer_transform_keys[t.l] = {{1, moved(0)}, {5, moved(100)}};
    scene.layer_interpolation.erase(t.l);
    EXPECT_NEAR(scene.layer_transform_state(t.l, 2).translate_x(), 12.5, 1e-9) << "Ease In Out without a name";
}

TEST(Tracks, InterpolationTargets) {
    TrackScene t;
    RasterProject& scene = t.scene;
    // The target kind is matched without regard to case, unlike the easing names, where "linear"
    // counts as unknown.
    scene.set_animation_interpolation("CAMERA", "Linear");
    EXPECT_EQ(scene.camera_interpolation, "Linear");
    EXPECT_TRUE(scene.modified);
    // Changing the easing marks the project as modified but leaves the layer's revision alone.
    const int revision = scene.layers.front()->revision;
    scene.set_animation_interpolation("layer", "Hold");  // the active layer
    EXPECT_EQ(scene.layer_interpolation.at(t.l), "Hold");
    EXPECT_EQ(scene.layers.front()->revision, revision);
    // With a blank id and no active group there is nothing to change, so the easing given at
    // creation stays.
    scene.set_animation_interpolation("group", "Smooth");  // no active group
    EXPECT_EQ(scene.group_interpolation.at(t.g), "Ease In Out");
    scene.active_group_id = t.g;
    scene.set_animation_interpolation("Group", "Smooth");
    EXPECT_EQ(scene.group_interpolation.at(t.g), "Smooth");
    // An unknown id must not create an entry, or the easing map would collect names without a
    // layer.
    scene.set_animation_interpolation("layer", "Hold", "nobody");
    EXPECT_FALSE(scene.layer_interpolation.count("nobody"));
}

TEST(Tracks, AnimationKeysTargets) {
    TrackScene t;
    RasterProject& scene = t.scene;
    scene.set_layer_transform_key(t.l, 7, moved(1));
    scene.set_group_transform_key(t.g, 9, moved(1));
    // Without arguments the camera is read; its one key at 1 tells it apart from the layer track,
    // which now has 1 and 7.
    EXPECT_EQ(scene.animation_keys(), std::vector<int>{1});
    EXPECT_EQ(scene.animation_keys("layer"), (std::vector<int>{1, 7}));
    // A kind that is neither camera nor group is handled as a layer.
    EXPECT_EQ(scene.animation_keys("anything", t.l), (std::vector<int>{1, 7}));
    EXPECT_EQ(scene.animation_keys("group"), std::vector<int>{}) << "no active group";
    EXPECT_EQ(scene.animation_keys("group", t.g), (std::vector<int>{1, 9}));
    scene.active_group_id = t.g;
    EXPECT_EQ(scene.animation_keys("GROUP"), (std::vector<int>{1, 9}));
    EXPECT_EQ(scene.animation_keys("layer", "nobody"), std::vector<int>{});
}

// ---- Layer and group keys ----------------------------------------------------

TEST(Tracks, LayerAndGroupKeyEdits) {
    TrackScene t;
    RasterProject& scene = t.scene;
    // Setting a key needs an existing layer or group. A refused call leaves modified false.
    EXPECT_FALSE(scene.set_layer_transform_key("nobody", 3, moved(1)));
    EXPECT_FALSE(scene.set_group_transform_key("nobody", 3, moved(1)));
    EXPECT_FALSE(scene.modified);

    // Easing is erased first to show that setting a key also fills in a missing easing, so a keyed
    // track has one.
    scene.layer_interpolation.erase(t.l);
    // Both scales are limited to 0.01..100 and the last value to at most 1: 0 becomes 0.01, 500
    // becomes 100 and 7 becomes 1. Frame 999 becomes 120.
    ASSERT_TRUE(scene.set_layer_transform_key(t.l, 999, LayerTransformState(1, 2, 0, 500, 3, 7)));
    EXPECT_EQ(scene.layer_transform_keys.at(t.l).at(120), LayerTransformState(1, 2, 0.01, 100, 3, 1));
    EXPECT_EQ(scene.layer_interpolation.at(t.l), "Ease In Out");
    scene.group_interpolation[t.g] = "Hold";
    ASSERT_TRUE(scene.set_group_transform_key(t.g, 0, moved(4)));
    EXPECT_EQ(scene.group_transform_keys.at(t.g).at(1), moved(4));
    EXPECT_EQ(scene.group_interpolation.at(t.g), "Hold") << "an existing easing stays";

    EXPECT_FALSE(scene.delete_layer_transform_key(t.l, 50));
    EXPECT_TRUE(scene.delete_layer_transform_key(t.l, 120));
    EXPECT_FALSE(scene.delete_layer_transform_key(t.l, 1)) << "the only key stays";
    EXPECT_FALSE(scene.delete_group_transform_key(t.g, 1));

    // A track left behind by a vanished layer can still lose keys.
    scene.layer_transform_keys["gone"] = {{1, moved(0)}, {4, moved(1)}};
    // Cleared so that the next check sees only the deletion. Deleting looks at the track alone and
    // does not require the layer to exist, unlike setting a key.
    scene.modified = false;
    EXPECT_TRUE(scene.delete_layer_transform_key("gone", 4));
    EXPECT_TRUE(scene.modified);
}

// Which counters each operation moves, driven by the table itself.
TEST(Tracks, RevisionRules) {
    // One row per operation. The flags say whether the layer's revision, the group's revision and
    // the modified mark change. Key edits on a layer or group move that target's own revision,
    // while camera, easing and loop edits only mark the project.
    struct Case {
        const char* name;
        std::function<void(TrackScene&)> run;
        bool layer_bumped;
        bool group_bumped;
        bool sets_modified;
    };
    const std::vector<Case> cases{
        {"set layer key", [](TrackScene& t) { t.scene.set_layer_transform_key(t.l, 4, moved(1)); }, true, false, true},
        {"delete layer key",
         [](TrackScene& t) {
             // The key is written straight into the map, so any change in the counters comes from
             // the deletion alone.
             t.scene.layer_transform_keys[t.l][4] = moved(1);
             t.scene.delete_layer_transform_key(t.l, 4);
         },
         true, false, true},
        {"set group key", [](TrackScene& t) { t.scene.set_group_transform_key(t.g, 4, moved(1)); }, false, true, true},
        {"delete group key",
         [](TrackScene& t) {
             t.scene.group_transform_keys[t.g][4] = moved(1);
             t.scene.delete_group_transform_key(t.g, 4);
         },
         false, true, true},
        {"set camera key", [](TrackScene& t) { t.scene.set_camera_key(4, CameraState(1)); }, false, false, true},
        {"delete camera key",
         [](TrackScene& t) {
             t.scene.camera_keys[4] = CameraState(1);
             t.scene.delete_camera_key(4);
         },
         false, false, true},
        {"set easing", [](TrackScene& t) { t.scene.set_animation_interpolation("layer", "Linear", t.l); }, false, false,
         true},
        {"set loop", [](TrackScene& t) { t.scene.set_animation_loop("layer", t.l, 2, 5); }, false, false, true},
        {"break loop",
         [](TrackScene& t) {
             // Loops are stored directly so that only breaking them can set modified. Breaking
             // also bakes a key, yet neither revision is expected to move.
             t.scene.animation_loops["layer:" + t.l] = Json{{"enabled", true}, {"start", 2}, {"end", 5}};
             t.scene.animation_loops["group:" + t.g] = Json{{"enabled", true}, {"start", 2}, {"end", 5}};
             t.scene.break_animation_loop("layer", t.l, 7);
             t.scene.break_animation_loop("group", t.g, 7);
         },
         false, false, true},
        {"evaluate and read",
         [](TrackScene& t) {
             // The loop covers 2..5 and frame 9 lies past it, so reading goes through the loop
             // path and still must change nothing.
             t.scene.animation_loops["layer:" + t.l] = Json{{"enabled", true}, {"start", 2}, {"end", 5}};
             (void)t.scene.effective_layer_qtransform(t.l, 9);
             (void)t.scene.camera_qtransform(9);
             (void)t.scene.animation_keys("layer", t.l);
             (void)t.scene.animation_loop("layer", t.l);
         },
         false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackScene t;
        // The layer is put into the group so that a group edit which wrongly bumped its member
        // layers, or the reverse, would show. The marks are read after this step so that joining
        // does not count.
        t.scene.assign_layers_to_group({t.l}, t.g);
        t.scene.modified = false;
        const int layer_revision = t.scene.layers.front()->revision;
        const int group_revision = t.scene.group(t.g)->revision;
        c.run(t);
        // Only whether the revision changed is compared, so an operation may bump it more than
        // once.
        EXPECT_EQ(t.scene.layers.front()->revision != layer_revision, c.layer_bumped);
        EXPECT_EQ(t.scene.group(t.g)->revision != group_revision, c.group_bumped);
        EXPECT_EQ(t.scene.modified, c.sets_modified);
    }
}

// ---- Placement ---------------------------------------------------------------

TEST(Tracks, EffectiveLayerTransformIsLayerThenGroup) {
    TrackScene t;
    RasterProject& scene = t.scene;
    scene.set_layer_transform_key(t.l, 1, moved(10));
    // A quarter turn about the scene centre (50, 50), with unit scales. It makes the order
    // visible, because rotating and moving do not commute.
    scene.set_group_transform_key(t.g, 1, LayerTransformState(0, 0, 1, 1, 90));
    // Not in the group yet: the layer's own transform.
    expect_point(QPointF(60, 50), scene.effective_layer_qtransform(t.l, 1).map(QPointF(50, 50)));

    scene.assign_layers_to_group({t.l}, t.g);
    // The layer moves (50, 50) to (60, 50), then the group turns that to (50, 60). In the other
    // order the centre would stay put under the turn and end at (60, 50).
    expect_point(QPointF(50, 60), scene.effective_layer_qtransform(t.l, 1).map(QPointF(50, 50)));
    // QTransform products apply the left operand first, so the layer must stand on the left.
    EXPECT_EQ(scene.effective_layer_qtransform(t.l, 1),
              scene.layer_qtransform(t.l, 1) * scene.group_qtransform(t.g, 1));

    // A group id that no longer resolves is ignored, and the layer keeps its own transform.
    scene.layers.front()->group_id = "vanished";
    expect_point(QPointF(60, 50), scene.effective_layer_qtransform(t.l, 1).map(QPointF(50, 50)));
    EXPECT_EQ(scene.effective_layer_qtransform("nobody", 1), QTransform());
}

// ---- Loops -------------------------------------------------------------------

TEST(Tracks, LoopKeys) {
    // The camera has a single loop, so its id is dropped from the key. For the others the kind is
    // lower-cased and prefixed, which keeps a layer and a group with the same id apart.
    EXPECT_EQ(RasterProject::_loop_key("Camera", "ignored"), "camera");
    EXPECT_EQ(RasterProject::_loop_key("Layer", "layer_1"), "layer:layer_1");
    EXPECT_EQ(RasterProject::_loop_key("GROUP", "g"), "group:g");
}

TEST(Tracks, LoopedFrames) {
    struct Case {
        const char* name;
        // Kept as raw Json so that rows can hold damaged or partial records, which must be read
        // without failing.
        Json loop;
        std::vector<std::pair<int, int>> frames;  // frame -> looped frame
    };
    // Frames up to the end are unchanged. Cycle repeats every end - start + 1 frames: 100 gives 90
    // % 3 = 0, so 10. Ping Pong repeats every 2 * (end - start) frames, so the turning points are
    // not doubled: 17 gives 7 % 4 = 3, one step back from the end, so 11. Fractions are cut: an
    // end of 12.9 acts as 12, and 13 wraps to 10.
    const std::vector<Case> cases{
        {"cycle",
         {{"enabled", true}, {"start", 10}, {"end", 12}, {"mode", "Cycle"}},
         {{1, 1}, {9, 9}, {10, 10}, {11, 11}, {12, 12}, {13, 10}, {14, 11}, {15, 12}, {16, 10}, {100, 10}}},
        {"ping pong",
         {{"enabled", true}, {"start", 10}, {"end", 12}, {"mode", "Ping Pong"}},
         {{9, 9}, {12, 12}, {13, 11}, {14, 10}, {15, 11}, {16, 12}, {17, 11}}},
        {"ping pong of two frames",
         {{"enabled", true}, {"start", 10}, {"end", 11}, {"mode", "Ping Pong"}},
         {{11, 11}, {12, 10}, {13, 11}, {14, 10}}},
        {"other mode text is cycle",
         {{"enabled", true}, {"start", 10}, {"end", 12}, {"mode", "ping pong"}},
         {{13, 10}, {14, 11}}},
        {"disabled", {{"enabled", false}, {"start", 10}, {"end", 12}}, {{13, 13}}},
        {"no enabled flag", {{"start", 10}, {"end", 12}}, {{13, 13}}},
        {"end not after start", {{"enabled", true}, {"start", 10}, {"end", 10}}, {{13, 13}}},
        {"start defaults to the range start", {{"enabled", 1}, {"end", 3}}, {{4, 1}, {5, 2}}},
        {"stored text numbers", {{"enabled", "yes"}, {"start", "10"}, {"end", 12.9}}, {{13, 10}}},
        {"unreadable start", {{"enabled", true}, {"start", "x"}, {"end", 2}}, {{3, 1}}},
        {"not a map", Json::array({1, 2}), {{13, 13}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RasterProject scene(100, 100);
        // Written directly, because set_animation_loop refuses or tidies records such as these.
        scene.animation_loops["camera"] = c.loop;
        for (const auto& [frame, looped] : c.frames)
            EXPECT_EQ(scene._looped_frame("camera", "", frame), looped) << frame;
    }
}

TEST(Tracks, EvaluationFollowsEachTargetsLoop) {
    TrackScene t;
    RasterProject& scene = t.scene;
    scene.set_animation_interpolation("layer", "Linear", t.l);
    scene.set_layer_transform_key(t.l, 10, moved(0));
    scene.set_layer_transform_key(t.l, 12, moved(20));
    scene.set_camera_key(12, CameraState(20));
    ASSERT_TRUE(scene.set_animation_loop("layer", t.l, 10, 12));
    // Frame 14 loops to 10 + 4 % 3 = 11, halfway between the keys at 10 and 12, so the value is
    // 10. Without the loop it would hold 20.
    EXPECT_NEAR(scene.layer_transform_state(t.l, 14).translate_x(), 10.0, 1e-9);
    EXPECT_NEAR(scene.camera_state(14).pan_x(), 20.0, 1e-9) << "the camera has no loop";
    // The id is not checked against the groups. The loop is stored under "group:" plus the id, so
    // it cannot disturb the layer's own loop.
    ASSERT_TRUE(scene.set_animation_loop("group", t.l, 10, 11)) << "a group loop under the same id";
    EXPECT_NEAR(scene.layer_transform_state(t.l, 14).translate_x(), 10.0, 1e-9);
}

TEST(Tracks, SetAnimationLoop) {
    TrackScene t;
    RasterProject& scene = t.scene;
    // A loop needs at least two frames after limiting: 10..4 becomes 10..10 and 120..500 becomes
    // 120..120, so both are refused and nothing is stored.
    EXPECT_FALSE(scene.set_animation_loop("camera", "", 10, 10));
    EXPECT_FALSE(scene.set_animation_loop("camera", "", 10, 4)) << "end limited to the start";
    EXPECT_FALSE(scene.set_animation_loop("camera", "", 120, 500));
    EXPECT_FALSE(scene.modified);
    EXPECT_EQ(scene.animation_loop("camera"), Json::object());

    ASSERT_TRUE(scene.set_animation_loop("Camera", "", 10, 11));
    EXPECT_EQ(json_dump(scene.animation_loop("camera")), R"({"enabled":true,"start":10,"end":11,"mode":"Cycle"})");
    EXPECT_TRUE(scene.modified);

    // The ends are limited to 1..120, and a loop can be stored switched off.
    ASSERT_TRUE(scene.set_animation_loop("Layer", t.l, -5, 900, "Ping Pong", false));
    EXPECT_EQ(json_dump(scene.animation_loops.at("layer:" + t.l)),
              R"({"enabled":false,"start":1,"end":120,"mode":"Ping Pong"})");
    // The mode must match exactly, so "PingPong" falls back to Cycle. The whole record is
    // replaced, and enabled returns to its default of true.
    ASSERT_TRUE(scene.set_animation_loop("layer", t.l, 3, 5, "PingPong"));
    EXPECT_EQ(json_dump(scene.animation_loop("layer", t.l)), R"({"enabled":true,"start":3,"end":5,"mode":"Cycle"})");

    LoopInfo copy = scene.animation_loop("layer", t.l);
    copy["start"] = 99;
    EXPECT_EQ(scene.animation_loops.at("layer:" + t.l)["start"], 3) << "a copy is given";
}

TEST(Tracks, BreakAnimationLoop) {
    TrackScene t;
    RasterProject& scene = t.scene;
    // With no loop stored there is nothing to break, so the call reports false.
    EXPECT_FALSE(scene.break_animation_loop("layer", t.l, 14));

    scene.set_animation_interpolation("layer", "Linear", t.l);
    scene.set_layer_transform_key(t.l, 10, moved(0));
    scene.set_layer_transform_key(t.l, 12, moved(20));
    scene.set_animation_loop("layer", t.l, 10, 12);
    scene.modified = false;
    const int revision = scene.layers.front()->revision;
    ASSERT_TRUE(scene.break_animation_loop("LAYER", t.l, 14));
    // The loop has to be applied before it is removed: 14 maps to 11, whose value is 10. Baking
    // after removal would store 20, the held value of the last key.
    EXPECT_EQ(scene.layer_transform_keys.at(t.l).at(14), moved(10)) << "baked with the loop applied";
    EXPECT_TRUE(scene.animation_loops.empty());
    EXPECT_TRUE(scene.modified);
    EXPECT_EQ(scene.layers.front()->revision, revision);

    // A loop without "enabled" bakes the plain value and is removed.
    scene.camera_interpolation = "Linear";
    // With Linear easing from 0 at frame 1 to 119 at frame 120, the pan equals frame - 1, so frame
    // 30 gives 29. Had the 1..5 loop been applied, 30 would map to 5 and give 4.
    scene.set_camera_key(120, CameraState(119));
    scene.animation_loops["camera"] = Json{{"start", 1}, {"end", 5}};
    // The call below passes no frame, so the key is baked at current_frame.
    scene.current_frame = 30;
    ASSERT_TRUE(scene.break_animation_loop("camera", ""));
    EXPECT_NEAR(scene.camera_keys.at(30).pan_x(), 29.0, 1e-9);
    EXPECT_FALSE(scene.animation_loops.count("camera"));

    // A missing track is created; the frame is limited to the range.
    scene.animation_loops["group:" + t.g] = Json{{"enabled", true}, {"start", 1}, {"end", 3}};
    // With the track gone, the evaluated value is identity. It becomes the only key, placed at
    // 120, the limit for 500.
    scene.group_transform_keys.erase(t.g);
    ASSERT_TRUE(scene.break_animation_loop("group", t.g, 500));
    EXPECT_EQ(scene.group_transform_keys.at(t.g).size(), 1u);
    EXPECT_EQ(scene.group_transform_keys.at(t.g).at(120), LayerTransformState());
}

// ---- Timing of one layer -----------------------------------------------------

TEST(Tracks, ShiftLayerAnimationTrack) {
    // Keys at or after the shift frame move, and loop ends follow the same rule separately. So
    // 5..6 becomes 8..9, 3..7 stretches to 3..10 because only its end is late enough, and 1..4
    // stays.
    struct LoopCase {
        int start, end;
        int shifted_start, shifted_end;
    };
    // Shifting from frame 5 by 3.
    const std::vector<LoopCase> loops{{6, 9, 9, 12}, {5, 6, 8, 9}, {3, 7, 3, 10}, {3, 5, 3, 8}, {1, 4, 1, 4}};
    for (const LoopCase& c : loops) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
        TrackScene t;
        RasterProject& scene = t.scene;
        scene.layer_transform_keys[t.l] = {{1, moved(1)}, {5, moved(5)}, {10, moved(10)}};
        scene.animation_loops["layer:" + t.l] = Json{{"enabled", true}, {"start", c.start}, {"end", c.end}};
        scene._shift_layer_animation_track(t.l, 5, 3);
        EXPECT_EQ(scene.layer_transform_keys.at(t.l),
                  (std::map<int, LayerTransformState>{{1, moved(1)}, {8, moved(5)}, {13, moved(10)}}));
        const LoopInfo& loop = scene.animation_loops.at("layer:" + t.l);
        EXPECT_EQ(loop["start"], c.shifted_start);
        EXPECT_EQ(loop["end"], c.shifted_end);
        // This helper changes the track and loop only; marking the project is left to its caller.
        EXPECT_FALSE(scene.modified);
    }

    TrackScene t;
    t.scene.layer_transform_keys.erase(t.l);
    // The zero check comes before the track lookup, so not even an empty track is created.
    t.scene._shift_layer_animation_track(t.l, 5, 0);
    EXPECT_FALSE(t.scene.layer_transform_keys.count(t.l)) << "a zero shift does nothing";
    t.scene._shift_layer_animation_track(t.l, 5, 2);
    EXPECT_TRUE(t.scene.layer_transform_keys.at(t.l).empty()) << "a missing track is created empty";
}

TEST(Tracks, RemoveLayerAnimationTime) {
    // Keys inside 5..7 are dropped and later ones move back by 3, so 10 becomes 7. Loop ends past
    // the stretch move as well: 2..9 becomes 2..6. An end inside the stretch stays, as in 2..6.
    struct LoopCase {
        int start, end;
        int kept_start, kept_end;
    };
    // Removing frames 5..7 (three frames).
    const std::vector<LoopCase> loops{{10, 12, 7, 9}, {2, 6, 2, 6}, {2, 9, 2, 6}, {1, 3, 1, 3}, {8, 9, 5, 6}};
    for (const LoopCase& c : loops) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
        TrackScene t;
        RasterProject& scene = t.scene;
        scene.layer_transform_keys[t.l] = {{1, moved(1)}, {5, moved(5)}, {7, moved(7)}, {10, moved(10)}};
        scene.animation_loops["layer:" + t.l] = Json{{"enabled", true}, {"start", c.start}, {"end", c.end}};
        scene._remove_layer_animation_time(t.l, 5, 7);
        EXPECT_EQ(scene.layer_transform_keys.at(t.l),
                  (std::map<int, LayerTransformState>{{1, moved(1)}, {7, moved(10)}}));
        const LoopInfo& loop = scene.animation_loops.at("layer:" + t.l);
        EXPECT_EQ(loop["start"], c.kept_start);
        EXPECT_EQ(loop["end"], c.kept_end);
    }

    TrackScene t;
    t.scene.layer_transform_keys[t.l] = {{1, moved(1)}, {5, moved(5)}};
    // An end before the start means zero frames, so both keys must survive, including the one at
    // 5.
    t.scene._remove_layer_animation_time(t.l, 5, 4);
    EXPECT_EQ(t.scene.layer_transform_keys.at(t.l).size(), 2u) << "an empty stretch removes nothing";
}

TEST(Tracks, TrimTimelineTail) {
    struct Case {
        const char* name;
        std::function<void(TrackScene&)> occupy;
        int count;
        // The expected end is the later of 120 - count and the last occupied frame, and not below
        // the range start. Removing 30 gives 90, but a key at 100 holds it at 100; removing 500
        // gives 1.
        int frame_end;
    };
    const std::vector<Case> cases{
        {"nothing late", [](TrackScene&) {}, 30, 90},
        {"no count", [](TrackScene&) {}, 0, 120},
        {"never before the start", [](TrackScene&) {}, 500, 1},
        {"drawing key", [](TrackScene& t) { t.scene.keys.at(t.l)->add(100); }, 30, 100},
        {"camera key", [](TrackScene& t) { t.scene.camera_keys[95] = CameraState(); }, 30, 95},
        {"group key", [](TrackScene& t) { t.scene.group_transform_keys[t.g][97] = moved(1); }, 30, 97},
        {"layer key", [](TrackScene& t) { t.scene.layer_transform_keys[t.l][98] = moved(1); }, 30, 98},
        {"loop end",
         [](TrackScene& t) {
             // This loop has no enabled flag, so a loop that does not run still keeps its frames
             // from being trimmed.
             t.scene.animation_loops["camera"] = Json{{"start", 3}, {"end", 110}};
         },
         30, 110},
        {"loop start without end",
         [](TrackScene& t) {
             t.scene.animation_loops["camera"] = Json{{"start", 105}};
         },
         30, 105},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackScene t;
        c.occupy(t);
        // These three start near the old end so that a trim has to pull them in. An end of 90
        // moves all of them to 90, while an end of 120 leaves them as they are.
        t.scene.current_frame = 119;
        t.scene.playback_start = 115;
        t.scene.playback_end = 118;
        t.scene._trim_timeline_tail_after_layer_edit(c.count);
        EXPECT_EQ(t.scene.frame_end, c.frame_end);
        EXPECT_EQ(t.scene.current_frame, std::min(119, c.frame_end));
        EXPECT_EQ(t.scene.playback_start, std::min(115, c.frame_end));
        EXPECT_EQ(t.scene.playback_end, std::min(118, c.frame_end));
    }
}

// ---- Normalization -----------------------------------------------------------

TEST(Tracks, NormalizeAfterRangeShrink) {
    TrackScene t;
    RasterProject& scene = t.scene;
    scene.set_animation_interpolation("camera", "Linear");
    scene.set_camera_key(100, CameraState(99));
    scene.set_layer_transform_key(t.l, 100, moved(7));
    scene.set_layer_transform_key(t.l, 110, moved(8));
    scene.set_group_transform_key(t.g, 10, moved(3));
    // The range is changed directly, so the tracks still hold keys before 50 until they are
    // normalized.
    scene.frame_start = 50;
    scene._normalize_animation_tracks();

    EXPECT_EQ(scene.animation_keys("camera"), (std::vector<int>{50, 100}));
    // The camera is evaluated at the new start before its early keys are dropped. With pan equal
    // to frame - 1 that gives 49; evaluating afterwards would give 99 from the key at 100.
    EXPECT_NEAR(scene.camera_keys.at(50).pan_x(), 49.0, 1e-9) << "the value frame 50 showed before";
    EXPECT_EQ(scene.animation_keys("layer", t.l), (std::vector<int>{50, 100, 110}));
    // Layers and groups work differently from the camera: the start key copies the first key left
    // in range, with no interpolation from the dropped ones.
    EXPECT_EQ(scene.layer_transform_keys.at(t.l).at(50), moved(7)) << "the first remaining key";
    EXPECT_EQ(scene.animation_keys("group", t.g), std::vector<int>{50});
    EXPECT_EQ(scene.group_transform_keys.at(t.g).at(50), LayerTransformState()) << "no key left: identity";
}

TEST(Tracks, NormalizeDropsVanishedIdsAndClampsLoops) {
    TrackScene t;
    RasterProject& scene = t.scene;
    const QString l = t.l;
    // A second real group, so that its array-shaped loop below is dropped for its shape and not
    // for a missing owner.
    const QString other_group = scene.create_group("H");
    scene.frame_end = 60;
    scene.camera_keys = {{5, CameraState(5)}, {80, CameraState(80)}};
    scene.layer_transform_keys["gone"] = {{1, moved(1)}};
    scene.layer_interpolation["gone"] = "Linear";
    // An unknown easing name on a living layer is replaced, while the entry of a vanished layer is
    // removed.
    scene.layer_interpolation[t.l] = "Bouncy";
    scene.group_transform_keys.erase(t.g);
    scene.group_interpolation.erase(t.g);
    scene.group_transform_keys["gone_group"] = {{1, moved(1)}};
    // Covers both fates of a loop. It is dropped if its owner is gone, its kind is unknown, its id
    // belongs to another kind, or its value is not a map. Otherwise it stays, with missing ends
    // filled from the range 1..60.
    scene.animation_loops = {
        {"camera", Json{{"enabled", true}, {"start", 0}, {"end", 200}, {"mode", "Cycle"}}},
        {"layer:" + t.l, Json{{"enabled", true}, {"start", 70}, {"end", 80}}},
        {"group:" + t.g, Json{{"enabled", true}}},
        {"layer:gone", Json{{"enabled", true}, {"start", 2}, {"end", 4}}},
        {"group:" + t.l, Json{{"enabled", true}, {"start", 2}, {"end", 4}}},
        {"sky", Json{{"enabled", true}, {"start", 2}, {"end", 4}}},
        {"group:" + other_group, Json::array({2, 4})},
    };

    scene._normalize_animation_tracks();

    EXPECT_EQ(scene.animation_keys("camera"), (std::vector<int>{1, 5}));
    // The key at 80 lies past the new end and is dropped. Frame 1 lies before the first key, so it
    // takes the value held there, 5.
    EXPECT_EQ(scene.camera_keys.at(1), CameraState(5));
    EXPECT_FALSE(scene.layer_transform_keys.count("gone"));
    EXPECT_FALSE(scene.layer_interpolation.count("gone"));
    EXPECT_EQ(scene.layer_interpolation.at(l), "Ease In Out");
    EXPECT_FALSE(scene.group_transform_keys.count("gone_group"));
    EXPECT_EQ(scene.group_transform_keys.at(t.g), (std::map<int, LayerTransformState>{{1, LayerTransformState()}}));
    EXPECT_EQ(scene.group_interpolation.at(t.g), "Ease In Out");

    ASSERT_EQ(scene.animation_loops.size(), 3u);
    EXPECT_EQ(json_dump(scene.animation_loops.at("camera")), R"({"enabled":true,"start":1,"end":60,"mode":"Cycle"})");
    // Both ends, 70 and 80, are limited to 60. The one-frame loop is kept although
    // set_animation_loop would refuse it; it has no effect, since looping needs an end after the
    // start. No mode is added.
    EXPECT_EQ(json_dump(scene.animation_loops.at("layer:" + l)), R"({"enabled":true,"start":60,"end":60})");
    EXPECT_EQ(json_dump(scene.animation_loops.at("group:" + t.g)), R"({"enabled":true,"start":1,"end":60})");
}

TEST(Tracks, NormalizeGivesNewLayersATrack) {
    TrackScene t;
    RasterProject& scene = t.scene;
    // Emptying both maps imitates layers that have no track yet. Normalizing gives them an
    // identity key at the range start and the default easing, which later lookups by id depend on.
    scene.layer_transform_keys.clear();
    scene.layer_interpolation.clear();
    scene._normalize_animation_tracks();
    EXPECT_EQ(scene.layer_transform_keys.at(t.l), (std::map<int, LayerTransformState>{{1, LayerTransformState()}}));
    EXPECT_EQ(scene.layer_interpolation.at(t.l), "Ease In Out");
}

}  // namespace
}  // namespace ov
