/*
 * Checks the camera and layer matrices by mapping single points, and the test for a layer state
 * that changes nothing. Both matrices scale and turn about the canvas centre and add the offset
 * last, in unscaled, unturned canvas units.
 */
#include <gtest/gtest.h>

#include <QPointF>

#include "core/animation/animation.h"

namespace ov {
namespace {

// A canvas size, a point on it and the place where the transform must put that point.
struct MapCase {
    double width, height;
    QPointF from, to;
};

// The small tolerance absorbs rounding from the rotation and the shifts to the centre and back.
void expect_maps(const QTransform& transform, const MapCase& c) {
    const QPointF got = transform.map(c.from);
    EXPECT_NEAR(got.x(), c.to.x(), 1e-9) << c.width << "x" << c.height << " from " << c.from.x() << "," << c.from.y();
    EXPECT_NEAR(got.y(), c.to.y(), 1e-9) << c.width << "x" << c.height << " from " << c.from.x() << "," << c.from.y();
}

// Odd sizes put the centre at half pixels, such as 50.5 and 18.5 for 101 x 37; the shifts there
// and back must still cancel out.
TEST(CameraTransform, DefaultIsIdentityForAnySize) {
    for (const QSizeF size : {QSizeF(100, 100), QSizeF(101, 37), QSizeF(1920, 1080), QSizeF(1, 1)}) {
        const QTransform t = camera_transform(CameraState(), size.width(), size.height());
        EXPECT_TRUE(t.isIdentity()) << size.width() << "x" << size.height();
    }
}

TEST(CameraTransform, ZoomAndTurnAboutCentreThenPan) {
    struct Case {
        CameraState state;
        MapCase map;
    };
    // First row: (0, 0) is (-50, -50) from the centre, zoom 2 makes that (-100, -100), back from
    // the centre it is (-50, -50), and the pan of 10 gives (-40, -50). In the second row a turn of
    // 90 moves the right edge to the bottom, which is clockwise with y pointing down.
    const Case cases[] = {
        {CameraState(10, 0, 2, 0), {100, 100, {0, 0}, {-40, -50}}},
        {CameraState(0, 0, 1, 90), {100, 100, {100, 50}, {50, 100}}},
        // The pan is not turned with the camera.
        {CameraState(10, 0, 1, 90), {100, 100, {50, 50}, {60, 50}}},
        // The centre of an odd canvas is at half a pixel.
        {CameraState(0, 0, 1, 180), {101, 101, {0, 0}, {101, 101}}},
        {CameraState(0, 0, 1, 180), {101, 51, {0, 0}, {101, 51}}},
        // Stored values are normalized first: zoom 0 becomes 0.01.
        {CameraState(0, 0, 0, 0), {100, 100, {0, 0}, {49.5, 49.5}}},
    };
    for (const Case& c : cases) expect_maps(camera_transform(c.state, c.map.width, c.map.height), c.map);
}

TEST(LayerTransform, ScaleAndTurnAboutCentreThenOffset) {
    struct Case {
        LayerTransformState state;
        MapCase map;
    };
    // Third row: (0, 0) is (-100, -50) from the centre, scaled to (-200, -25), which lands at
    // (-100, 25) and with the offset at (-95, 22). In the last row the scales 0 and 1000 are
    // limited to 0.01 and 100, so y is 50 - 5000 = -4950.
    const Case cases[] = {
        {LayerTransformState(), {64, 48, {3, 7}, {3, 7}}},
        {LayerTransformState(5, -3, 2, 0.5, 0, 0.3), {200, 100, {100, 50}, {105, 47}}},
        {LayerTransformState(5, -3, 2, 0.5, 0, 0.3), {200, 100, {0, 0}, {-95, 22}}},
        {LayerTransformState(10, 0, 1, 1, 90, 1), {100, 100, {50, 50}, {60, 50}}},
        {LayerTransformState(0, 0, 1, 1, 90, 1), {100, 100, {100, 50}, {50, 100}}},
        {LayerTransformState(0, 0, 1, 1, 180, 1), {101, 101, {0, 0}, {101, 101}}},
        {LayerTransformState(0, 0, 0, 1000, 0, 1), {100, 100, {0, 0}, {49.5, -4950}}},
    };
    for (const Case& c : cases) expect_maps(layer_transform(c.state, c.map.width, c.map.height), c.map);
    // Opacity is not part of the transform.
    EXPECT_EQ(layer_transform(LayerTransformState(0, 0, 1, 1, 0, 0.2), 100, 100), QTransform());
}

TEST(IdentityLayerTransform, AllFieldsIncludingOpacity) {
    struct Case {
        LayerTransformState state;
        bool identity;
    };
    // Differences of 1e-10 count as none, while 1e-8 already counts. A rotation of 360 is not
    // identity although it looks the same, because angles are not reduced to one turn.
    const Case cases[] = {
        {LayerTransformState(), true},
        {LayerTransformState(0, 0, 1, 1, 0, 0.5), false},
        {LayerTransformState(1e-10, -1e-10, 1 + 1e-10, 1 - 1e-10, 1e-10, 1 - 1e-10), true},
        {LayerTransformState(1e-8), false},
        {LayerTransformState(0, 1e-8), false},
        {LayerTransformState(0, 0, 1.001), false},
        {LayerTransformState(0, 0, 1, 0.999), false},
        {LayerTransformState(0, 0, 1, 1, 360), false},
        // Judged after normalization: opacity 2 is opacity 1.
        {LayerTransformState(0, 0, 1, 1, 0, 2), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(identity_layer_transform(c.state), c.identity)
            << c.state.translate_x() << " " << c.state.translate_y() << " " << c.state.scale_x() << " "
            << c.state.scale_y() << " " << c.state.rotation() << " " << c.state.opacity();
    }
}

}  // namespace
}  // namespace ov
