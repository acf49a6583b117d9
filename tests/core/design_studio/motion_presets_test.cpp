// Motion presets: the keys each recipe writes, the range they grow, stagger,
// shake steps, loops, the camera branch and the last allowed frame.

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <vector>

#include "core/constants.h"
#include "core/design_studio/motion_presets.h"
#include "core/layers/raster_project.h"
#include "support/image_assert.h"

namespace ov {
namespace {

using Track = std::map<int, LayerTransformState>;

// Passed as the target argument. The camera cases show that the preset name can override it:
// camera_push with this target still moves the camera.
const QString LAYER = QStringLiteral("layer");

// The presets derive their values by multiplying canvas sizes and factors, so fields are compared
// within 1e-9. Plain EXPECT_EQ on a state is kept for keys that must come through unchanged.
void expect_state(const LayerTransformState& got, const LayerTransformState& want) {
    EXPECT_NEAR(got.translate_x(), want.translate_x(), 1e-9);
    EXPECT_NEAR(got.translate_y(), want.translate_y(), 1e-9);
    EXPECT_NEAR(got.scale_x(), want.scale_x(), 1e-9);
    EXPECT_NEAR(got.scale_y(), want.scale_y(), 1e-9);
    EXPECT_NEAR(got.rotation(), want.rotation(), 1e-9);
    EXPECT_NEAR(got.opacity(), want.opacity(), 1e-9);
}

// A std::map iterates in ascending key order, so the list is sorted. Comparing it whole also
// catches stray keys that a lookup of single frames would miss.
std::vector<int> frames_of(const Track& track) {
    std::vector<int> out;
    for (const auto& [frame, state] : track) out.push_back(frame);
    return out;
}

// A scene whose range runs 1 to `end` with `count` raster layers (bottom first).
struct Scene {
    // A new project already holds one layer, so the loop starts at 1 and adds count - 1 more. The
    // default 200 x 100 canvas has unequal sides, so an offset taken from the wrong side gives a
    // different number.
    explicit Scene(int end = 120, int count = 1, int width = 200, int height = 100) : project(width, height) {
        project.frame_end = end;
        project.playback_end = end;
        for (int i = 1; i < count; ++i) project.add_layer();
        for (const auto& item : project.layers) ids << item->id;
        // Cleared last, after the setup above, so that a later true value can only come from the
        // preset call under test.
        project.modified = false;
    }
    // Returns a reference into the project rather than a copy, so a track fetched once also shows
    // keys written by later preset calls.
    const Track& track(int i) { return project.layer_transform_keys[ids[i]]; }

    RasterProject project;
    QStringList ids;
};

// Slides in start 0.55 of the canvas side away (0.55 * 200 = 110, 0.55 * 100 = 55), and slides out
// travel 1.1 of it (220 and 110). Float starts 0.035 of the height down, which is 3.5.
TEST(MotionPresets, EachRecipeKeysItsStartAndEnd) {
    // 200 x 100 canvas, identity base, s = 10, e = 30.
    const struct {
        const char* preset;
        LayerTransformState at_s, at_e;
        QString easing;
    } cases[] = {
        {"fade_in", LayerTransformState(0, 0, 1, 1, 0, 0), LayerTransformState(), "Ease Out"},
        {"fade_out", LayerTransformState(), LayerTransformState(0, 0, 1, 1, 0, 0), "Ease In"},
        {"slide_left", LayerTransformState(-110, 0, 1, 1, 0, 0), LayerTransformState(), "Ease Out"},
        {"slide_right", LayerTransformState(110, 0, 1, 1, 0, 0), LayerTransformState(), "Ease Out"},
        {"slide_up", LayerTransformState(0, 55, 1, 1, 0, 0), LayerTransformState(), "Ease Out"},
        {"slide_down", LayerTransformState(0, -55, 1, 1, 0, 0), LayerTransformState(), "Ease Out"},
        {"slide_out_left", LayerTransformState(), LayerTransformState(-220, 0, 1, 1, 0, 0), "Ease In"},
        {"slide_out_right", LayerTransformState(), LayerTransformState(220, 0, 1, 1, 0, 0), "Ease In"},
        {"slide_out_top", LayerTransformState(), LayerTransformState(0, -110, 1, 1, 0, 0), "Ease In"},
        {"slide_out_bottom", LayerTransformState(), LayerTransformState(0, 110, 1, 1, 0, 0), "Ease In"},
        {"pop_in", LayerTransformState(0, 0, 0.12, 0.12, 0, 0), LayerTransformState(), "Back Ease"},
        {"zoom_in", LayerTransformState(0, 0, 0.55, 0.55, 0, 0), LayerTransformState(), "Ease Out"},
        {"zoom_out", LayerTransformState(0, 0, 1.45, 1.45, 0, 0), LayerTransformState(), "Ease In Out"},
        {"spin_in", LayerTransformState(0, 0, 0.35, 0.35, -180, 0), LayerTransformState(), "Ease Out"},
        {"wipe_x", LayerTransformState(0, 0, 0.01, 1, 0, 0), LayerTransformState(), "Ease In Out"},
        {"wipe_y", LayerTransformState(0, 0, 1, 0.01, 0, 0), LayerTransformState(), "Ease In Out"},
        {"pulse", LayerTransformState(), LayerTransformState(), "Ease In Out"},
        {"float", LayerTransformState(0, 3.5, 1, 1, 0, 1), LayerTransformState(0, 3.5, 1, 1, 0, 1), "Ease In Out"},
        {"shake", LayerTransformState(), LayerTransformState(), "Linear"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        // A fresh scene per recipe, so the base state is identity and no key or easing is left
        // over from the previous row.
        Scene scene;
        ASSERT_EQ(apply_motion_preset(scene.project, c.preset, LAYER, 10, 20, {scene.ids[0]}), 1);
        const Track& track = scene.track(0);
        // Stops here if a key is missing, because at() below would throw instead of reporting
        // which recipe failed.
        ASSERT_TRUE(track.count(10) && track.count(30));
        expect_state(track.at(10), c.at_s);
        expect_state(track.at(30), c.at_e);
        // Easing is stored once per layer, not per key, so applying a second preset to the layer
        // replaces it for the whole track.
        EXPECT_EQ(scene.project.layer_interpolation[scene.ids[0]], c.easing);
        EXPECT_TRUE(scene.project.modified);
        // The animation ends at 10 + 20 = 30, inside the range, so the range is neither grown nor
        // cut down to fit.
        EXPECT_EQ(scene.project.frame_end, 120);
    }
}

// The middle key sits half a span after the start. A span of 20 gives 10 + 10 = 20; the odd span
// 21 would give 20.5 and lands on 20, while the end key is still at 31. Frame 1 in both lists is
// the key a layer has from the start.
TEST(MotionPresets, MiddleKeysOfPulseAndFloat) {
    Scene scene(120, 2);
    apply_motion_preset(scene.project, QStringLiteral("pulse"), LAYER, 10, 20, {scene.ids[0]});
    apply_motion_preset(scene.project, QStringLiteral("float"), LAYER, 10, 21, {scene.ids[1]});
    EXPECT_EQ(frames_of(scene.track(0)), (std::vector<int>{1, 10, 20, 30}));
    EXPECT_DOUBLE_EQ(scene.track(0).at(20).scale_x(), 1.1);
    EXPECT_DOUBLE_EQ(scene.track(0).at(20).scale_y(), 1.1);
    EXPECT_EQ(frames_of(scene.track(1)), (std::vector<int>{1, 10, 20, 31}));
    EXPECT_DOUBLE_EQ(scene.track(1).at(20).translate_y(), -3.5);
}

// Starting at 1 with length 24 ends at 25, so both range ends move from 1 to 25. The start key
// replaces the one the layer already had on frame 1, which is why only two frames are listed and
// frame 1 is now fully transparent. No ids are passed here, yet the scene's one layer is animated.
TEST(MotionPresets, ASingleFramePosterGrowsToHoldTheAnimation) {
    Scene scene(1);
    EXPECT_EQ(apply_motion_preset(scene.project, QStringLiteral("fade_in"), LAYER, 1, 24), 1);
    EXPECT_EQ(scene.project.frame_end, 25);
    EXPECT_EQ(scene.project.playback_end, 25);
    EXPECT_EQ(frames_of(scene.track(0)), (std::vector<int>{1, 25}));
    EXPECT_DOUBLE_EQ(scene.track(0).at(1).opacity(), 0.0);
    EXPECT_DOUBLE_EQ(scene.track(0).at(25).opacity(), 1.0);
    EXPECT_EQ(scene.project.layer_interpolation[scene.ids[0]], QStringLiteral("Ease Out"));
}

// Layer i starts at 10 + 4 * i, so the third runs 18 to 42 and the range must reach 42. The two
// ends grow separately: a playback end of 60 is already late enough and stays, while 20 is raised
// to 42.
TEST(MotionPresets, StaggerSpreadsTheLayersAndTheRange) {
    const struct {
        int frame_end, playback_end;
        int want_end, want_playback;
    } cases[] = {{120, 120, 120, 120}, {30, 30, 42, 42}, {30, 60, 42, 60}, {30, 20, 42, 42}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.frame_end) + "/" + std::to_string(c.playback_end));
        Scene scene(c.frame_end, 3);
        scene.project.playback_end = c.playback_end;
        EXPECT_EQ(apply_motion_preset(scene.project, QStringLiteral("fade_in"), LAYER, 10, 24, scene.ids, 4), 3);
        EXPECT_EQ(scene.project.frame_end, c.want_end);
        EXPECT_EQ(scene.project.playback_end, c.want_playback);
        EXPECT_EQ(frames_of(scene.track(0)), (std::vector<int>{1, 10, 34}));
        EXPECT_EQ(frames_of(scene.track(1)), (std::vector<int>{1, 14, 38}));
        EXPECT_EQ(frames_of(scene.track(2)), (std::vector<int>{1, 18, 42}));
    }
}

// The range is worked out from the number of ids given, before checking that they exist: 1 + 2 *
// 10 + 10 = 31 for three ids. Only the real layer is counted in the result, and it keeps its own
// end at 11.
TEST(MotionPresets, UnknownIdsCountForTheRangeOnly) {
    Scene scene(5);
    EXPECT_EQ(apply_motion_preset(scene.project, QStringLiteral("fade_in"), LAYER, 1, 10,
                                  {scene.ids[0], "gone", "gone too"}, 10),
              1);
    EXPECT_EQ(scene.project.frame_end, 31);
    EXPECT_EQ(frames_of(scene.track(0)), (std::vector<int>{1, 11}));

    // The range grows even when nothing ends up animated.
    Scene none(5);
    EXPECT_EQ(apply_motion_preset(none.project, QStringLiteral("fade_in"), LAYER, 1, 10, {"gone"}), 0);
    EXPECT_EQ(none.project.frame_end, 11);
    EXPECT_EQ(none.project.playback_end, 11);

    // An unknown preset name is turned down before anything is touched, unlike an unknown layer
    // id, so neither the range nor the modified flag changes.
    Scene unknown(5);
    EXPECT_EQ(apply_motion_preset(unknown.project, QStringLiteral("teleport"), LAYER, 1, 10), 0);
    EXPECT_EQ(unknown.project.frame_end, 5);
    EXPECT_FALSE(unknown.project.modified);
}

TEST(MotionPresets, ShakeStepsRoundToTheEvenFrame) {
    // Offsets from s; the sign alternates from -1.
    const struct {
        int span;
        std::vector<int> steps;
    } cases[] = {
        {24, {2, 5, 7, 10, 12, 14, 17, 19, 22}},
        {25, {2, 5, 8, 10, 12, 15, 18, 20, 22}},
        {48, {5, 10, 14, 19, 24, 29, 34, 38, 43}},
        {6, {2, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.span);
        Scene scene(200);
        const int s = 10;
        ASSERT_EQ(apply_motion_preset(scene.project, QStringLiteral("shake"), LAYER, s, c.span), 1);
        // The expected list opens with the layer's own key on frame 1, then the start, the steps
        // and the end. Comparing it whole fixes the number of steps too.
        std::vector<int> want{1, s};
        for (int step : c.steps) want.push_back(s + step);
        want.push_back(s + c.span);
        EXPECT_EQ(frames_of(scene.track(0)), want);
        for (std::size_t k = 0; k < c.steps.size(); ++k) {
            const LayerTransformState& key = scene.track(0).at(s + c.steps[k]);
            // k counts from 0, so even k is the first, third and later odd-numbered steps, which
            // go left and turn by -1.2.
            const double d = k % 2 == 0 ? -1.0 : 1.0;
            EXPECT_NEAR(key.translate_x(), d * 0.014 * 200, 1e-9) << "step " << k + 1;
            EXPECT_NEAR(key.rotation(), d * 1.2, 1e-9) << "step " << k + 1;
        }
        // Both ends hold the untouched base exactly, so the shake starts and stops without a jump.
        EXPECT_EQ(scene.track(0).at(s), LayerTransformState());
        EXPECT_EQ(scene.track(0).at(s + c.span), LayerTransformState());
    }
}

// With a span of 1 there is no frame between start and end, so inner keys collide with the outer
// ones. The 1.1 scale of pulse and the -3.5 lift of float survive on neither frame. For shake,
// thirds of 1 round to 0 and 1: step one overwrites the start key, and the end key overwrites step
// two.
TEST(MotionPresets, OneFrameSpansLetTheEndKeyWin) {
    const struct {
        const char* preset;
        LayerTransformState at_s, at_e;
    } cases[] = {
        {"pulse", LayerTransformState(), LayerTransformState()},
        {"float", LayerTransformState(0, 3.5), LayerTransformState(0, 3.5)},
        // The first step falls on s with the -1 offset, the second on e.
        {"shake", LayerTransformState(-2.8, 0, 1, 1, -1.2), LayerTransformState()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        Scene scene;
        ASSERT_EQ(apply_motion_preset(scene.project, c.preset, LAYER, 10, 1), 1);
        EXPECT_EQ(frames_of(scene.track(0)), (std::vector<int>{1, 10, 11}));
        expect_state(scene.track(0).at(10), c.at_s);
        expect_state(scene.track(0).at(11), c.at_e);
    }
}

TEST(MotionPresets, LoopingPresetsCycleFromStartToEnd) {
    for (const char* preset : {"pulse", "float", "shake"}) {
        SCOPED_TRACE(preset);
        Scene scene;
        // Seeds a disabled loop without start or end, to show that the preset replaces the whole
        // entry instead of keeping the old flag.
        scene.project.animation_loops[QStringLiteral("layer:") + scene.ids[0]] = LoopInfo{{"enabled", false}};
        ASSERT_EQ(apply_motion_preset(scene.project, preset, LAYER, 12, 20), 1);
        const LoopInfo& loop = scene.project.animation_loops.at(QStringLiteral("layer:") + scene.ids[0]);
        EXPECT_EQ(loop, (LoopInfo{{"enabled", true}, {"start", 12}, {"end", 32}, {"mode", "Cycle"}}));
        const QString& id = scene.ids[0];
        // Both loop ends belong to the cycle, so 12 to 32 is 21 frames long. Frame 33 is therefore
        // 12 again, and 40 maps to 12 + (40 - 12) % 21 = 19.
        EXPECT_EQ(scene.project.layer_transform_state(id, 33), scene.project.layer_transform_state(id, 12));
        EXPECT_EQ(scene.project.layer_transform_state(id, 40), scene.project.layer_transform_state(id, 19));
    }
    // A preset that plays once leaves no loop entry at all, not even a disabled one.
    Scene once;
    apply_motion_preset(once.project, QStringLiteral("fade_in"), LAYER, 12, 20);
    EXPECT_TRUE(once.project.animation_loops.empty());
}

TEST(MotionPresets, BaseStateCarriesIntoTheKeys) {
    Scene scene;
    const QString& id = scene.ids[0];
    scene.project.set_layer_transform_key(id, 1, LayerTransformState(30, -20, 2, 2, 15, 0.5));
    // An existing key between s and e stays and takes part in the tween.
    const LayerTransformState between(50, -20, 2, 2, 15, 0.5);
    scene.project.set_layer_transform_key(id, 15, between);
    // Sampled before the preset runs, because the new key on frame 10 would change what this
    // lookup returns.
    const LayerTransformState base = scene.project.layer_transform_state(id, 10);
    ASSERT_EQ(apply_motion_preset(scene.project, QStringLiteral("fade_in"), LAYER, 10, 10), 1);
    const Track& track = scene.track(0);
    EXPECT_EQ(frames_of(track), (std::vector<int>{1, 10, 15, 20}));
    expect_state(track.at(10), _state_with(base, {.opacity = 0.0}));
    EXPECT_EQ(track.at(15), between);
    // The end key takes its position, scale and rotation from the base at frame 10, not from the
    // key at 15. Its opacity is a full 1.0 although the base had 0.5.
    expect_state(track.at(20), _state_with(base, {.opacity = 1.0}));
    EXPECT_EQ(scene.project.layer_transform_state(id, 15), between);
    // Frame 12 lies between opacity 0 at frame 10 and 0.5 at frame 15, so it must already be
    // partly visible.
    EXPECT_GT(scene.project.layer_transform_state(id, 12).opacity(), 0.0);

    // Spins and wipes are relative to the base as well.
    const LayerTransformState later = scene.project.layer_transform_state(id, 40);
    EXPECT_DOUBLE_EQ(later.opacity(), 1.0);
    apply_motion_preset(scene.project, QStringLiteral("spin_in"), LAYER, 40, 10);
    // Rotation is offset from the base, but the scale is not: 0.35 replaces the base scale of 2
    // instead of multiplying it.
    expect_state(track.at(40), LayerTransformState(later.translate_x(), later.translate_y(), 0.35, 0.35,
                                                   later.rotation() - 180, 0.0));
    apply_motion_preset(scene.project, QStringLiteral("wipe_x"), LAYER, 60, 10);
    // The spin ended on the base at frame 50, so the wipe at 60 starts from the same state. Only
    // the x scale is squeezed; the y scale stays at the base's 2.
    expect_state(track.at(60), _state_with(later, {.scale_x = 0.01, .opacity = 0.0}));
    expect_state(track.at(70), later);
}

// Each occurrence takes its own stagger slot: the first writes 10 and 20, the second 15 and 25.
// The second pass does not clear the first, so its end key at 20 remains inside the second span.
TEST(MotionPresets, ARepeatedLayerIsAnimatedTwice) {
    Scene scene;
    const QString& id = scene.ids[0];
    EXPECT_EQ(apply_motion_preset(scene.project, QStringLiteral("slide_up"), LAYER, 10, 10, {id, id}, 5), 2);
    EXPECT_EQ(frames_of(scene.track(0)), (std::vector<int>{1, 10, 15, 20, 25}));
    EXPECT_DOUBLE_EQ(scene.track(0).at(15).opacity(), 0.0);
    EXPECT_DOUBLE_EQ(scene.track(0).at(25).opacity(), 1.0);
}

// The base pan of 5 and zoom of 2 show how offsets combine: zoom is multiplied (2 * 0.88 = 1.76, 2
// * 1.08 = 2.16), while pan is shifted by 0.08 of the width (5 - 16 = -11, 5 + 16 = 21).
TEST(MotionPresets, TheCameraGetsTwoKeys) {
    const struct {
        const char* preset;
        const char* target;
        CameraState first, last;
        QString easing;
    } cases[] = {
        {"camera_push", "layer", CameraState(5, 0, 1.76, 0), CameraState(5, 0, 2.16, 0), "Ease In Out"},
        {"camera_pan", "layer", CameraState(-11, 0, 2, 0), CameraState(21, 0, 2, 0), "Ease In Out"},
        // A layer preset sent to the camera pushes in with its own easing.
        {"fade_out", "Camera", CameraState(5, 0, 1.76, 0), CameraState(5, 0, 2.16, 0), "Ease In"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        Scene scene(30, 2);
        // Switched off first, so the check below proves that the preset turns the camera on.
        scene.project.camera_enabled = false;
        scene.project.set_camera_key(1, CameraState(5, 0, 2, 0));
        scene.project.set_camera_key(3, CameraState(5, 0, 2, 0));
        // A copy, not a reference, so the final comparison can detect a layer key written by the
        // camera branch.
        const auto layers_before = scene.project.layer_transform_keys;
        // The result is 1 although two ids are passed, since the single camera is what gets
        // animated. The range still uses both ids: 5 + 4 + 48 = 57, against a camera end of 53.
        EXPECT_EQ(apply_motion_preset(scene.project, c.preset, c.target, 5, 48, scene.ids, 4), 1);
        // The range holds the stagger of both ids; the camera ends at start + length.
        EXPECT_EQ(scene.project.frame_end, 57);
        const auto& keys = scene.project.camera_keys;
        ASSERT_EQ(keys.size(), 4u);
        EXPECT_NEAR(keys.at(5).pan_x(), c.first.pan_x(), 1e-9);
        EXPECT_NEAR(keys.at(5).zoom(), c.first.zoom(), 1e-9);
        EXPECT_NEAR(keys.at(53).pan_x(), c.last.pan_x(), 1e-9);
        EXPECT_NEAR(keys.at(53).zoom(), c.last.zoom(), 1e-9);
        EXPECT_EQ(keys.at(3), CameraState(5, 0, 2, 0));
        EXPECT_EQ(scene.project.camera_interpolation, c.easing);
        EXPECT_TRUE(scene.project.camera_enabled);
        EXPECT_EQ(scene.project.layer_transform_keys, layers_before);
    }
}

// The unclamped ends would be 1000000, 1000004 and 1000008. They all come to rest on MAX_FRAME
// while the staggered starts are kept, so later layers simply get shorter animations.
TEST(MotionPresets, NoKeyPastTheLastAllowedFrame) {
    test::TempDir dir;
    const QString path = dir.file("late.ombrevale2d");
    Scene scene(120, 3, 64, 64);
    EXPECT_EQ(apply_motion_preset(scene.project, QStringLiteral("slide_left"), LAYER, 999000, 1000, scene.ids, 4), 3);
    EXPECT_EQ(scene.project.frame_end, MAX_FRAME);
    EXPECT_EQ(scene.project.playback_end, MAX_FRAME);
    const std::vector<int> starts{999000, 999004, 999008};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(frames_of(scene.track(i)), (std::vector<int>{1, starts[static_cast<std::size_t>(i)], MAX_FRAME}));
    }
    // The round trip shows that keys on the last allowed frame survive saving and loading
    // unchanged.
    scene.project.save(path);
    const std::unique_ptr<RasterProject> loaded = RasterProject::load(path);
    EXPECT_EQ(loaded->frame_end, MAX_FRAME);
    for (const QString& id : scene.ids)
        EXPECT_EQ(loaded->layer_transform_keys.at(id), scene.project.layer_transform_keys.at(id));

    // Hostile lengths and staggers neither overflow nor pass the last frame.
    Scene hostile(120, 3, 64, 64);
    EXPECT_EQ(
        apply_motion_preset(hostile.project, QStringLiteral("fade_in"), LAYER, INT_MAX, INT_MAX, hostile.ids, INT_MAX),
        3);
    EXPECT_EQ(hostile.project.frame_end, MAX_FRAME);
    // Only the upper bound is checked, because a start this large leaves no room to expect
    // separate start and end frames.
    for (int i = 0; i < 3; ++i) EXPECT_LE(frames_of(hostile.track(i)).back(), MAX_FRAME);
    // The camera's span is empty there.
    EXPECT_EQ(apply_motion_preset(hostile.project, QStringLiteral("camera_push"), LAYER, MAX_FRAME, 24), 0);
    EXPECT_EQ(hostile.project.camera_keys.size(), 1u);
}

// Fields left out of the braces keep the base value. The result is brought into range as well:
// opacity 2.0 becomes 1.0 and scale 0.0 becomes 0.01, so a scale never reaches zero.
TEST(MotionPresets, StateWithReplacesAndNormalizes) {
    const LayerTransformState base(10, 20, 2, 3, 45, 0.8);
    EXPECT_EQ(_state_with(base, {}), base);
    EXPECT_EQ(_state_with(base, {.translate_y = -5, .opacity = 2.0}), LayerTransformState(10, -5, 2, 3, 45, 1.0));
    EXPECT_EQ(_state_with(base, {.scale_x = 0.0}), LayerTransformState(10, 20, 0.01, 3, 45, 0.8));
}

}  // namespace
}  // namespace ov
