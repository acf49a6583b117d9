/*
 * Checks the frame arithmetic and state conversions behind the animation commands as plain
 * function calls, with no window or scene. Most tests run a table of cases and stream the case
 * name into the failure message, so a failing row identifies itself. The rest compare key maps,
 * camera states and layer states directly, which makes each expected value exact.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "ui/main_window/animation_rules.h"

namespace ov::test {
namespace {

TEST(AnimationRules, InbetweenFramesRoundHalfToEvenInsideTheKeys) {
    const struct {
        const char* name;
        int left, right;
        double ratio;
        int frame;
    } cases[] = {
        {"1/2 of 1-4 ties to even", 1, 4, 0.5, 2},
        {"1/2 of 2-5 ties to even", 2, 5, 0.5, 4},
        {"1/3 of 0-12", 0, 12, 1.0 / 3.0, 4},
        {"3/4 of 0-12", 0, 12, 0.75, 9},
        {"adjacent keys give the right key", 1, 2, 0.5, 2},
        {"ratio 0 stays off the left key", 10, 20, 0.0, 11},
        {"ratio 1 stays off the right key", 10, 20, 1.0, 19},
        {"ratio above 1 is limited", 10, 20, 7.0, 19},
        {"negative ratio is limited", 10, 20, -3.0, 11},
        {"negative frames", -10, -4, 0.5, -7},
    };
    for (const auto& c : cases) EXPECT_EQ(inbetween_frame(c.left, c.right, c.ratio), c.frame) << c.name;
}

TEST(AnimationRules, RatioLabelsNameThePanelChoices) {
    EXPECT_EQ(inbetween_ratio_label(0.5), "1/2");
    EXPECT_EQ(inbetween_ratio_label(1.0 / 3.0), "1/3");
    EXPECT_EQ(inbetween_ratio_label(2.0 / 3.0), "2/3");
    EXPECT_EQ(inbetween_ratio_label(0.25), "1/4");
    EXPECT_EQ(inbetween_ratio_label(0.75), "3/4");
    // A ratio that is not one of the named fractions falls back to its decimal text.
    EXPECT_EQ(inbetween_ratio_label(0.1), "0.1");
}

// With two or more keys inside the range, the span runs from the first to the last of those.
// Otherwise the range is ignored and the outermost keys count: of 5, 70 and 90 only 5 lies in
// 1-60, so the span is 5-90. Fewer than two keys give no span.
TEST(AnimationRules, LoopsSpanTheKeysInsideThePlaybackRangeWhenThereAreTwo) {
    const struct {
        const char* name;
        std::vector<int> keys;
        int in, out;
        std::optional<std::pair<int, int>> span;
    } cases[] = {
        {"5 30 90 in 1-60", {5, 30, 90}, 1, 60, std::make_pair(5, 30)},
        {"5 90 in 1-60", {5, 90}, 1, 60, std::make_pair(5, 90)},
        {"one key inside", {5, 70, 90}, 1, 60, std::make_pair(5, 90)},
        {"keys on the bounds", {1, 60, 90}, 1, 60, std::make_pair(1, 60)},
        {"all outside", {70, 90}, 1, 60, std::make_pair(70, 90)},
        {"one key", {5}, 1, 60, std::nullopt},
        {"no keys", {}, 1, 60, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(loop_span(c.keys, c.in, c.out), c.span) << c.name;
}

// The out frame is added when the step misses it: 1, 5, 9 and then 10. The step is limited to
// 1-24, so 99 gives 1, 25, 49 and 60.
TEST(AnimationRules, BakeFramesStepThroughTheRangeAndEndOnOut) {
    const struct {
        const char* name;
        int in, out, step;
        std::vector<int> frames;
    } cases[] = {
        {"step 4 adds out", 1, 10, 4, {1, 5, 9, 10}},
        {"step lands on out", 1, 9, 4, {1, 5, 9}},
        {"step 1", 3, 6, 1, {3, 4, 5, 6}},
        {"step 0 is 1", 1, 3, 0, {1, 2, 3}},
        {"step above 24 is 24", 1, 60, 99, {1, 25, 49, 60}},
        {"one frame", 7, 7, 5, {7}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bake_frames(c.in, c.out, c.step), c.frames) << c.name;
        // The count must agree with the list, since it is worked out by a separate function.
        EXPECT_EQ(bake_frame_count(c.in, c.out, c.step), static_cast<qint64>(c.frames.size())) << c.name;
    }
    EXPECT_EQ(bake_frame_count(1, 5000, 1), 5000);
    EXPECT_EQ(bake_frame_count(1, 5001, 1), 5001);
    // Both ends count, even across zero: 900000 + 99999 + 1 is 1000000.
    EXPECT_EQ(bake_frame_count(-99999, 900000, 1), 1000000);
}

// Each key inside the range moves to in + out - frame, so in 1-10 the key at 4 lands on 7. The key
// at 20 is outside and stays put.
TEST(AnimationRules, ReversalMirrorsKeysAboutTheRangeNotTheirSpan) {
    const std::map<int, int> track{{1, 100}, {4, 400}, {10, 1000}, {20, 2000}};
    EXPECT_EQ(reversed_in_range(track, 1, 10), (std::map<int, int>{{1, 1000}, {7, 400}, {10, 100}, {20, 2000}}));
    // These two keys tell the two mirrors apart: about the range they land on 10 and 6, about
    // their own span they would only trade places on 1 and 5.
    const std::map<int, int> two{{1, 100}, {5, 500}};
    EXPECT_EQ(reversed_in_range(two, 1, 10), (std::map<int, int>{{6, 500}, {10, 100}}));
    EXPECT_EQ(keys_in_range(track, 1, 10), 3);
    EXPECT_EQ(keys_in_range(track, 11, 19), 0);
}

// Going to a camera, the first scale becomes the zoom, and the second scale and the opacity are
// dropped. Going to a layer, the zoom fills both scales and the opacity is 1.
TEST(AnimationRules, ClipboardValuesConvertBetweenCameraAndLayers) {
    const Json layer = {{"target", "layer"},
                        {"state", LayerTransformState(5, 6, 2, 3, 15, 0.4).to_json()},
                        {"interpolation", "Linear"}};
    EXPECT_EQ(clipboard_camera_state(layer), CameraState(5, 6, 2, 15));
    EXPECT_EQ(clipboard_layer_state(layer), LayerTransformState(5, 6, 2, 3, 15, 0.4));

    const Json camera = {{"target", "camera"}, {"state", CameraState(-3, 4, 0.5, 20).to_json()}};
    EXPECT_EQ(clipboard_layer_state(camera), LayerTransformState(-3, 4, 0.5, 0.5, 20, 1.0));
    EXPECT_EQ(clipboard_camera_state(camera), CameraState(-3, 4, 0.5, 20));

    // Without a source target the value is a layer's; values are clamped.
    const Json bare = {{"state", {{"translateX", 1.0}, {"scaleX", 500.0}}}};
    // The scale of 500 is cut to 100, and the fields absent from the JSON take their defaults.
    EXPECT_EQ(clipboard_camera_state(bare), CameraState(1, 0, 100, 0));
    EXPECT_EQ(clipboard_layer_state(Json::object()), LayerTransformState());
}

TEST(AnimationRules, MirroringNegatesOneOffsetAndTheRotation) {
    EXPECT_EQ(mirrored_state(CameraState(30, 40, 1.5, 10), QStringLiteral("x")), CameraState(-30, 40, 1.5, -10));
    EXPECT_EQ(mirrored_state(CameraState(30, 40, 1.5, 10), QStringLiteral("y")), CameraState(30, -40, 1.5, -10));
    EXPECT_EQ(mirrored_state(LayerTransformState(3, 4, 2, 0.5, -30, 0.7), QStringLiteral("x")),
              LayerTransformState(-3, 4, 2, 0.5, 30, 0.7));
    // The axis is matched without regard to case, so "Y" acts like "y".
    EXPECT_EQ(mirrored_state(LayerTransformState(3, 4, 2, 0.5, -30, 0.7), QStringLiteral("Y")),
              LayerTransformState(3, -4, 2, 0.5, 30, 0.7));
}

}  // namespace
}  // namespace ov::test
