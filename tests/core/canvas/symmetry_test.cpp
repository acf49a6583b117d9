/*
 * Checks how a canvas builds the transforms that repeat a stroke around the scene centre, and how
 * it snaps a stroke to guide directions. Symmetry tests set the options, read the transform list
 * and compare counts or mapped points. Snapping tests pass a start, a point and an optional locked
 * direction, then check the returned point and direction. Points go in and come out in layer
 * coordinates, while the symmetry centre and guide directions belong to the scene, so several
 * tests move the layer to tell the two apart.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <algorithm>
#include <cmath>

#include "core/canvas/raster_canvas.h"
#include "core/canvas/symmetry.h"
#include "support/canvas_helpers.h"

namespace ov::test {
namespace {

void expect_near(QPointF actual, QPointF expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

// Where each transform sends one probe point, rounded to 1e-6.
std::vector<std::pair<double, double>> images_of(const std::vector<QTransform>& transforms, QPointF p) {
    std::vector<std::pair<double, double>> result;
    for (const QTransform& t : transforms) {
        const QPointF q = t.map(p);
        result.emplace_back(std::nearbyint(q.x() * 1e6) / 1e6, std::nearbyint(q.y() * 1e6) / 1e6);
    }
    // Sorting makes comparisons independent of transform order and puts equal images side by side,
    // which std::unique needs later.
    std::sort(result.begin(), result.end());
    return result;
}

class Symmetry : public ::testing::Test {
protected:
    // The canvas is given a pointer to the project, so the project is declared first: it is built
    // before the canvas and destroyed after it.
    RasterProject project{1920, 1080};
    RasterCanvas canvas{&project};
};

struct SymmetryCase {
    bool x, y, radial;
    double copies;
    const char* status;
    int transforms;
};

TEST_F(Symmetry, StatusAndTransformCounts) {
    // Radial counts are clamped to 2..24, so 30 becomes 24 and 1 becomes 2. One mirror doubles the
    // set. With an even count the second mirror adds nothing, because X followed by Y is a half
    // turn the set already holds: 4 copies give 8 transforms, not 16.
    const SymmetryCase cases[] = {
        {false, false, false, 6, "Symmetry: off", 1},
        {true, false, true, 30, "Symmetry: X, radial 24", 48},
        {true, false, true, 8, "Symmetry: X, radial 8", 16},
        {true, true, false, 6, "Symmetry: X, Y", 4},
        {true, true, true, 4, "Symmetry: X, Y, radial 4", 8},
        {true, true, true, 2, "Symmetry: X, Y, radial 2", 4},
        {false, false, true, 1, "Symmetry: radial 2", 2},
        {false, true, false, 6, "Symmetry: Y", 2},
        // Odd counts with both mirrors: the largest whole set within 48.
        {true, true, true, 23, "Symmetry: X, Y, radial 23", 44},
        {true, true, true, 13, "Symmetry: X, Y, radial 13", 24},
    };
    for (const SymmetryCase& c : cases) {
        QSignalSpy status(&canvas, &RasterCanvas::status_changed);
        canvas.set_symmetry(c.x, c.y, c.radial, c.copies);
        // The spy is new for each case, so this proves one signal per call, and it stops the test
        // before takeFirst could run on an empty list.
        ASSERT_EQ(status.count(), 1);
        EXPECT_EQ(status.takeFirst().at(0).toString(), QString::fromLatin1(c.status));
        const std::vector<QTransform> transforms = canvas._symmetry_transforms();
        ASSERT_EQ(static_cast<int>(transforms.size()), c.transforms) << c.status;
        EXPECT_TRUE(transforms.front().isIdentity()) << c.status;
    }
}

TEST_F(Symmetry, MirrorsAndTurnsAboutTheSceneCentre) {
    canvas.set_symmetry(true, true, false);
    // The order is fixed: identity, X, Y, then both. X sends 100 to 1920 - 100 = 1820, and Y sends
    // 200 to 1080 - 200 = 880.
    const std::vector<QTransform> transforms = canvas._symmetry_transforms();
    ASSERT_EQ(transforms.size(), 4u);
    const QPointF p(100, 200);
    expect_near(transforms[0].map(p), QPointF(100, 200));
    expect_near(transforms[1].map(p), QPointF(1820, 200));
    expect_near(transforms[2].map(p), QPointF(100, 880));
    expect_near(transforms[3].map(p), QPointF(1820, 880));

    // A quarter turn on screen is clockwise: right of the centre goes below it.
    canvas.set_symmetry(false, false, true, 4);
    const std::vector<QTransform> radial = canvas._symmetry_transforms();
    ASSERT_EQ(radial.size(), 4u);
    expect_near(radial[1].map(QPointF(1060, 540)), QPointF(960, 640));
}

TEST_F(Symmetry, ReducedSetStaysClosedUnderBothMirrors) {
    canvas.set_symmetry(true, true, true, 23);
    const std::vector<QTransform> transforms = canvas._symmetry_transforms();
    // The probe lies off both mirror axes; on an axis, a point and its mirror image would coincide
    // and the distinctness check below would fail.
    const QPointF probe(1000, 300);
    const auto images = images_of(transforms, probe);
    // Qt applies the left factor first: move the centre to the origin, flip, move back. For the
    // same reason t * mirror_x below mirrors the result of t.
    const QTransform mirror_x = QTransform::fromTranslate(-960, -540) * QTransform::fromScale(-1, 1) *
                                QTransform::fromTranslate(960, 540);
    const QTransform mirror_y = QTransform::fromTranslate(-960, -540) * QTransform::fromScale(1, -1) *
                                QTransform::fromTranslate(960, 540);
    std::vector<QTransform> mirrored_x, mirrored_y;
    for (const QTransform& t : transforms) {
        mirrored_x.push_back(t * mirror_x);
        mirrored_y.push_back(t * mirror_y);
    }
    EXPECT_EQ(images_of(mirrored_x, probe), images);
    EXPECT_EQ(images_of(mirrored_y, probe), images);
    // All images distinct: no copy is painted twice.
    auto distinct = images;
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_EQ(distinct.size(), images.size());
}

TEST_F(Symmetry, LocalCentreFollowsTheLayerTransform) {
    ASSERT_TRUE(project.set_layer_transform_key(project.active_layer_id, 1, LayerTransformState(100, 0)));
    // The layer is shifted by 100, so the scene centre at x 960 is x 860 in layer coordinates.
    expect_near(canvas._symmetry_local_center(), QPointF(860, 540));
    canvas.set_symmetry(true, false, false);
    const std::vector<QTransform> transforms = canvas._symmetry_transforms();
    ASSERT_EQ(transforms.size(), 2u);
    // The mirror axis passes through the scene centre: scene x 960 - d maps to 960 + d.
    const QTransform layer_to_scene = project.effective_layer_qtransform(project.active_layer_id, 1);
    const QPointF local(300, 100);
    const QPointF scene = layer_to_scene.map(local);
    // The transforms act on layer coordinates, so both sides are mapped to the scene first. Local
    // x 300 mirrors about 860 to 1420, which is scene 1520, or 1920 - 400.
    expect_near(layer_to_scene.map(transforms[1].map(local)), QPointF(1920 - scene.x(), scene.y()));
}

TEST(SymmetryGeometry, SingularLayerTransformKeepsThePointAndLock) {
    const QTransform singular(0, 0, 0, 0, 0, 0);
    // A singular transform cannot be inverted, so no snapping takes place. Otherwise the locked
    // vertical direction would have moved the point to (0, 3).
    const auto [point, direction] =
        snap_to_guide(singular, {QPointF(1, 0)}, QPointF(0, 0), QPointF(5, 3), QPointF(0, 1));
    expect_near(point, QPointF(5, 3));
    ASSERT_TRUE(direction.has_value());
    expect_near(*direction, QPointF(0, 1));
}

// locked is a direction chosen earlier in the stroke, and direction is the one expected back; both
// are empty while nothing has been chosen.
struct SnapCase {
    QPointF point;
    std::optional<QPointF> locked;
    QPointF expected;
    std::optional<QPointF> direction;
};

TEST_F(Symmetry, RulerSnapping) {
    canvas.set_guide_options(false, 2, true);
    const QPointF start(100, 100);
    // Snapping projects the offset from the start onto the chosen line: (10, 1) along x gives
    // (110, 100). A move of about 0.7 px is too short to choose, so the start comes back. A lock
    // wins even when the other axis is much closer, as in the third row.
    const SnapCase cases[] = {
        {{110, 101}, std::nullopt, {110, 100}, QPointF(1, 0)},
        {{100.5, 100.5}, std::nullopt, {100, 100}, std::nullopt},
        {{130, 101}, QPointF(0, 1), {100, 101}, QPointF(0, 1)},
        // A tie goes to the first candidate.
        {{105, 105}, std::nullopt, {105, 100}, QPointF(1, 0)},
        {{99, 90}, std::nullopt, {100, 90}, QPointF(0, 1)},
        // Backwards along the chosen line passes through the start.
        {{80, 102}, QPointF(1, 0), {80, 100}, QPointF(1, 0)},
    };
    for (const SnapCase& c : cases) {
        const auto [point, direction] = canvas._snap_to_active_guide(start, c.point, c.locked);
        expect_near(point, c.expected);
        // Both optionals must agree before the next line dereferences the expected one.
        ASSERT_EQ(direction.has_value(), c.direction.has_value()) << c.point.x() << "," << c.point.y();
        if (direction) expect_near(*direction, *c.direction);
    }
}

TEST_F(Symmetry, RulerSnappingIsInSceneSpaceOnARotatedLayer) {
    canvas.set_guide_options(false, 2, true);
    ASSERT_TRUE(project.set_layer_transform_key(project.active_layer_id, 1, LayerTransformState(50, 20, 1, 1, 30)));
    const QTransform layer_to_scene = project.effective_layer_qtransform(project.active_layer_id, 1);
    const QTransform scene_to_layer = layer_to_scene.inverted();
    const QPointF start_scene(400, 300);
    const QPointF start = scene_to_layer.map(start_scene);
    // In the scene the offset is (20, 3), nearest to horizontal. Snapping along the layer's own
    // axes, turned by 30 degrees, would miss (420, 300).
    const auto [point, direction] = canvas._snap_to_active_guide(start, scene_to_layer.map(QPointF(420, 303)), {});
    expect_near(layer_to_scene.map(point), QPointF(420, 300), 1e-7);
    ASSERT_TRUE(direction.has_value());
    expect_near(*direction, QPointF(1, 0));
}

TEST_F(Symmetry, GuidePointsAttractInTheirMode) {
    canvas.set_guide_options(true, 1, false);
    const QPointF g0 = canvas.guide_points[0];
    const QPointF g1 = canvas.guide_points[1];
    // Only the first point counts in mode 1.
    const std::vector<QPointF> directions = canvas._guide_directions(QPointF(g0.x(), g0.y() - 100));
    ASSERT_EQ(directions.size(), 1u);
    expect_near(directions[0], QPointF(0, 1));
    // A start on the point gives no direction towards it.
    EXPECT_TRUE(canvas._guide_directions(g0).empty());
    // With no candidate directions the point passes through unchanged and nothing is locked.
    const auto [unchanged, none] = canvas._snap_to_active_guide(g0, g0 + QPointF(40, 3), {});
    expect_near(unchanged, g0 + QPointF(40, 3));
    EXPECT_FALSE(none.has_value());

    // Mode 2: a stroke heading roughly at the second point runs straight at it.
    canvas.set_guide_options(true, 2, false);
    // The second point lies at offset (300, 40), about 7.6 degrees off horizontal, and the trial
    // move (10, 2) heads about 11.3 degrees, close but not aligned.
    const QPointF start(g1.x() - 300, g1.y() - 40);
    const QPointF towards = (g1 - start) / std::hypot(g1.x() - start.x(), g1.y() - start.y());
    const auto [snapped, direction] = canvas._snap_to_active_guide(start, start + QPointF(10, 2), {});
    ASSERT_TRUE(direction.has_value());
    expect_near(*direction, towards);
    const QPointF offset = snapped - start;
    // A zero cross product means the snapped offset is parallel to the direction, whatever its
    // length.
    EXPECT_NEAR(offset.x() * towards.y() - offset.y() * towards.x(), 0.0, 1e-9);
}

}  // namespace
}  // namespace ov::test
