/*
 * Checks how evaluate_track picks a value from a map of frame to key: the fallback for an empty
 * track, the stored key on or beyond the ends, and an eased mix of the two neighbouring keys in
 * between. Camera and layer tracks go through the same function.
 */
#include <gtest/gtest.h>

#include <map>

#include "core/animation/animation.h"
#include "state_print.h"

namespace ov {
namespace {

using CameraTrack = std::map<int, CameraState>;
using LayerTrack = std::map<int, LayerTransformState>;

TEST(EvaluateTrack, EmptyTrackGivesDefault) {
    const CameraState fallback(1, 2, 3, 4);
    for (int frame : {-100, 0, 1, 999999})
        EXPECT_EQ(evaluate_track(CameraTrack{}, frame, "Linear", fallback), fallback);
}

TEST(EvaluateTrack, OneKeyHoldsEverywhere) {
    const CameraTrack keys{{7, CameraState(5, 6, 2, 30)}};
    for (int frame : {-50, 6, 7, 8, 1000}) {
        // The fallback passed here differs from the key, so returning it by mistake would fail.
        EXPECT_EQ(evaluate_track(keys, frame, "Ease In Out", CameraState()), CameraState(5, 6, 2, 30)) << frame;
    }
}

// Frame 19 still shows the first key in full; the change comes at frame 20 itself.
TEST(EvaluateTrack, HoldKeepsEarlierKeyUntilNext) {
    const LayerTrack keys{{10, LayerTransformState(1)}, {20, LayerTransformState(2)}};
    for (int frame = 10; frame < 20; ++frame) {
        EXPECT_EQ(evaluate_track(keys, frame, "Hold", LayerTransformState()), LayerTransformState(1)) << frame;
    }
    EXPECT_EQ(evaluate_track(keys, 20, "Hold", LayerTransformState()), LayerTransformState(2));
}

TEST(EvaluateTrack, EasesBetweenNeighbouringKeys) {
    const CameraTrack keys{{-10, CameraState(0)}, {10, CameraState(100)}, {30, CameraState(0)}, {31, CameraState(50)}};
    struct Case {
        int frame;
        const char* interpolation;
        double pan_x;
    };
    // Frame 5 lies 15 of 20 frames into the first segment, so t = 0.75; Ease In Out makes that
    // 0.875 and pan_x 87.5. Frame 15 has t = 0.25 on the way from 100 down to 0; Ease Out gives
    // 0.4375, leaving 56.25.
    const Case cases[] = {
        {-5, "Linear", 25},                                                         // negative frames
        {0, "Linear", 50},       {0, "Ease In", 25},     {5, "Ease In Out", 87.5},  // t = 0.75
        {15, "Linear", 75},                                                         // the second segment counts down
        {15, "Ease Out", 56.25}, {20, "Back Ease", 100},                            // t = 0.5 stays at the left key
        {5, "ease in", 75},  // a name in another case eases linearly
        {5, "Whatever", 75},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(evaluate_track(keys, c.frame, c.interpolation, CameraState()).pan_x(), c.pan_x)
            << c.interpolation << " at " << c.frame;
    }
}

TEST(EvaluateTrack, ExactAndOutOfRangeFramesGiveTheStoredKey) {
    // Keys are normally stored normalized; one that is not comes back unchanged
    // on its own frame and past the ends, and normalized between keys.
    const CameraTrack keys{{0, CameraState(0, 0, 0, 0)}, {10, CameraState(0, 0, 500, 0)}};
    EXPECT_EQ(evaluate_track(keys, 0, "Linear", CameraState()).zoom(), 0.0);
    EXPECT_EQ(evaluate_track(keys, -3, "Linear", CameraState()).zoom(), 0.0);
    EXPECT_EQ(evaluate_track(keys, 10, "Linear", CameraState()).zoom(), 500.0);
    EXPECT_EQ(evaluate_track(keys, 11, "Linear", CameraState()).zoom(), 500.0);
    // Shows that the mix is made from the raw keys and limited afterwards: halfway from 0 to 500
    // is 250, cut to 100. Limiting the keys first would give about 50.
    EXPECT_EQ(evaluate_track(keys, 5, "Linear", CameraState()).zoom(), 100.0);
    EXPECT_EQ(evaluate_track(keys, 1, "Hold", CameraState()), CameraState(0, 0, 0.01, 0));
}

TEST(EvaluateTrack, LayerTrackInterpolatesEveryField) {
    const LayerTrack keys{{0, LayerTransformState(0, 0, 1, 1, 170, 1)}, {4, LayerTransformState(8, 4, 2, 3, -170, 0)}};
    // Rotation goes from 170 to -170 through 180, not back through 0.
    EXPECT_EQ(evaluate_track(keys, 2, "Linear", LayerTransformState()), LayerTransformState(4, 2, 1.5, 2, 180, 0.5));
    // Frame 1 of 4 is t = 0.25, which Smooth turns into 0.15625; interpolate receives that already
    // eased fraction.
    EXPECT_EQ(evaluate_track(keys, 1, "Smooth", LayerTransformState()),
              LayerTransformState::interpolate(keys.at(0), keys.at(4), 0.15625));
}

}  // namespace
}  // namespace ov
