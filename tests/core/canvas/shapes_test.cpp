/*
 * Exercises the shape, pen curve and polyline tools of a raster canvas, from the geometry they
 * build to the pixels, status texts and history commands they leave. A typical test presses points
 * into the tool state, commits, then reads the active layer's pixels from the project and looks at
 * what the canvas emitted. Commands and statuses pile up in the fixture, so a test that draws more
 * than once clears them or counts on from the earlier ones. The history check demands exactly one
 * recorded command and finishes with the edit redone. Tests about refused or empty edits work on a
 * frame without a key, where a key created by mistake would show.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QTimer>
#include <cmath>
#include <functional>
#include <vector>

#include "core/canvas/raster_canvas.h"
#include "core/layers/helpers.h"
#include "core/monotonic_clock.h"
#include "support/canvas_helpers.h"
#include "support/image_assert.h"
#include "support/raster_history.h"

namespace ov::test {
namespace {

const QColor RED(255, 0, 0);
const QColor BLUE(0, 0, 255);
const QColor GREEN(0, 160, 0);
// Fully transparent with zero colour channels. Comparing a pixel with it is an exact test, so even
// a faint trace of paint fails.
constexpr QRgb CLEAR = 0;

// A 64 x 64 scene (the smallest a project takes) with an opaque red 2-pixel
// brush; shapes, curves and polylines run through the tools' own entry points.
class Shapes : public ::testing::Test {
protected:
    void SetUp() override {
        // The widget size sets the view scale, and the scale sets how close a press must be to a
        // curve part to pick it up. Clicks such as (10.5, 10.5) on a point at (10, 10) are 0.7
        // layer pixels off and count as hits only because of this size.
        canvas.resize(640, 480);  // 10 px on screen is about 1.4 layer pixels
        canvas.set_brush_opacity(100);
        canvas.brush.set_size(2);
        canvas.brush.set_color(RED);
        canvas.shape_fill_color = BLUE;
        // Connected after the setters above, so anything they emit goes unrecorded and both lists
        // start empty. Tests that expect no status at all rely on this.
        QObject::connect(&canvas, &RasterCanvas::undo_command,
                         [this](const HistoryCommand& command) { commands.push_back(command); });
        QObject::connect(&canvas, &RasterCanvas::status_changed, [this](const QString& text) { statuses << text; });
    }

    QString layer_id() const { return project.active_layer_id; }
    // The probe hands out the tool's live state by reference, so tests can preset points and flags
    // as well as read them.
    auto& shapes() { return CanvasProbe::shapes(canvas); }

    // Writes the end point straight into the tool state between press and release, so no pointer
    // move or modifier key takes part and the shape spans exactly the two given points.
    void draw_shape(const QString& type, QPointF start, QPointF end) {
        canvas.shape_type = type;
        canvas._begin_shape(start);
        shapes().shape_end = end;
        canvas._finish_shape();
    }

    // A press leaves the new node in dragging state, ready for its handle to be pulled out. Ending
    // the drag at once makes it a plain click, and the node keeps its automatic handles.
    void click_curve(QPointF point, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        canvas._begin_pen_curve(point, modifiers);
        canvas._finish_pen_curve_drag();
    }

    // Paints into the project behind the canvas's back; the refresh is what brings the canvas up
    // to date with it.
    void paint_key(int frame, const QRect& rect, const QColor& color) {
        paint_key_rect(project, frame, layer_id(), rect, color);
        canvas.refresh_frame();
    }

    // Frame 1 back to a blank key, as the canvas sees it.
    void reset_key() {
        // Always writes frame 1, whatever the current frame is, so it suits tests that stay on
        // that frame. Statuses are kept; only the recorded commands are dropped, which lets the
        // next edit be counted as the first.
        project.set_frame_image(1, layer_id(), empty_image(64, 64));
        canvas.refresh_frame();
        commands.clear();
    }

    // Reads what the project holds for the current frame, not what the canvas shows. Moving
    // current_frame therefore moves what is being read.
    QRgb pixel(int x, int y) { return project.decode(project.current_frame, layer_id())->pixel(x, y); }

    // After an edit: the composite readers see the project's composite, undo
    // gives back `before` and redo the edit's pixels.
    void expect_exact_history(const KeyPixels& before) {
        // Compared first, because the undo and redo below are applied to the project with no
        // canvas refresh after them.
        EXPECT_IMAGES_EQ(project.composite(project.current_frame), settled_composite(canvas));
        // With more than one command, undoing the last would not lead back to the caller's pixels.
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_EQ(commands.size(), 1u);
        const int frame = project.current_frame;
        // Has to be captured before the undo, since it is the reference for the redo.
        const KeyPixels after = key_pixels(project, frame, layer_id());
        apply_raster_command(project, commands.back(), false);
        EXPECT_EQ(compare_key_pixels(before, key_pixels(project, frame, layer_id())), "") << "after undo";
        apply_raster_command(project, commands.back(), true);
        EXPECT_EQ(compare_key_pixels(after, key_pixels(project, frame, layer_id())), "") << "after redo";
    }

    // Declared before the canvas, which takes its address on construction; members are destroyed
    // in reverse order, so the project also outlives the canvas.
    RasterProject project{64, 64};
    RasterCanvas canvas{&project};
    std::vector<HistoryCommand> commands;
    QStringList statuses;
};

// Lists the raw path elements, so a curve segment contributes its two control points as well as
// its end. One cubic segment therefore gives four points: the start, two controls and the end.
std::vector<QPointF> path_points(const QPainterPath& path) {
    std::vector<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i) points.emplace_back(path.elementAt(i));
    return points;
}

// The default tolerance fits expected values written with three decimals, such as 92.936 for 100 -
// 8 * cos(28°) = 92.9364.
void expect_near(QPointF expected, QPointF actual, double tolerance = 1e-3) {
    EXPECT_NEAR(expected.x(), actual.x(), tolerance);
    EXPECT_NEAR(expected.y(), actual.y(), tolerance);
}

TEST_F(Shapes, ShapeGeometry) {
    canvas.shape_type = QStringLiteral("Line");
    EXPECT_EQ(path_points(canvas._shape_path({3, 4}, {20, 9})), (std::vector<QPointF>{{3, 4}, {20, 9}}));

    // A zero-length arrow points left: its direction counts as 0 degrees.
    // (The path drops the zero-length shaft.)
    canvas.shape_type = QStringLiteral("Arrow");
    const auto arrow = path_points(canvas._shape_path({100, 100}, {100, 100}));
    // Guards the end() - 4 below, which would step before the beginning of a shorter list.
    ASSERT_GE(arrow.size(), 4u);
    // Each barb is its own stroke starting at the tip, so the tip appears twice. The barbs have
    // the minimum length of 8 at 28 degrees: 8 * cos(28°) = 7.064 back and 8 * sin(28°) = 3.756 to
    // either side.
    const std::vector<QPointF> barbs(arrow.end() - 4, arrow.end());
    expect_near({100, 100}, barbs[0]);
    expect_near({92.936, 103.756}, barbs[1]);
    expect_near({100, 100}, barbs[2]);
    expect_near({92.936, 96.244}, barbs[3]);
    // Long arrows cap their barbs at 48.
    const auto long_arrow = path_points(canvas._shape_path({0, 0}, {1000, 0}));
    // Elements 0 and 1 are the shaft and element 2 the tip again, so 3 is the end of the first
    // barb. It comes to about (957.6, 22.5).
    expect_near({1000 - 48 * std::cos(28 * M_PI / 180), 48 * std::sin(28 * M_PI / 180)}, long_arrow[3]);

    // Dragged right to left, the circle keeps to the top-left corner with the shorter side.
    canvas.shape_type = QStringLiteral("Circle");
    // The dragged box is 100 x 50 with its corner at (100, 100), whichever end the drag began at,
    // so the circle gets a 50 x 50 box in that corner.
    EXPECT_EQ(canvas._shape_path({200, 100}, {100, 150}).boundingRect(), QRectF(100, 100, 50, 50));
    canvas.shape_type = QStringLiteral("Ellipse");
    EXPECT_EQ(canvas._shape_path({200, 100}, {100, 150}).boundingRect(), QRectF(100, 100, 100, 50));
    canvas.shape_type = QStringLiteral("Rectangle");
    EXPECT_EQ(canvas._shape_path({30, 40}, {10, 5}).boundingRect(), QRectF(10, 5, 20, 35));

    canvas.shape_type = QStringLiteral("Speech Bubble");
    const QPainterPath bubble = canvas._shape_path({0, 0}, {100, 100});
    // The tail is part of the given box: the body stops at y = 84 and the tail fills the remaining
    // 16 down to 100.
    EXPECT_EQ(bubble.boundingRect(), QRectF(0, 0, 100, 100));
    const auto bubble_points = path_points(bubble);
    ASSERT_GE(bubble_points.size(), 4u);
    const std::vector<QPointF> tail(bubble_points.end() - 4, bubble_points.end());
    EXPECT_EQ(tail, (std::vector<QPointF>{{34, 84}, {42, 100}, {54, 84}, {34, 84}}));
    EXPECT_FALSE(bubble.contains(QPointF(2, 2)));  // the rounded corner
    EXPECT_TRUE(bubble.contains(QPointF(12, 1)));
    // At y = 95 the tail runs from x = 39.5 to 45.75, so 42 lies inside it, while x = 80 at the
    // same height is below the body and outside.
    EXPECT_TRUE(bubble.contains(QPointF(42, 95)));  // the tail
    EXPECT_FALSE(bubble.contains(QPointF(80, 95)));

    // A burst in a wide rectangle is circular and reaches beyond it.
    canvas.shape_type = QStringLiteral("Comic Burst");
    const auto burst = path_points(canvas._shape_path({0, 0}, {200, 100}));
    // Twenty vertices, alternating outer and inner, plus the closing point that repeats the first.
    ASSERT_EQ(burst.size(), 21u);
    // The centre is (100, 50) and the outer radius is half the longer side, 100, so the top spike
    // ends at y = 50 - 100 = -50. Inner vertices sit at radius 58, and each vertex is 18 degrees
    // on from the last, which puts number 10 at the bottom.
    expect_near({100, -50}, burst[0]);
    expect_near({100 + 58 * std::cos(-72 * M_PI / 180), 50 + 58 * std::sin(-72 * M_PI / 180)}, burst[1]);
    expect_near({100, 150}, burst[10]);
    EXPECT_EQ(burst.front(), burst.back());

    // A type name the canvas doesn't know draws the same pentagon as "Polygon" rather than
    // nothing.
    for (const char* name : {"Polygon", "Unknown"}) {
        SCOPED_TRACE(name);
        canvas.shape_type = QString::fromLatin1(name);
        // The press is the centre and the drag length the radius, unlike the box shapes, where
        // both points are corners. Here that gives radius 10 with the first vertex straight up at
        // (0, -10); the sixth point closes the path.
        const auto pentagon = path_points(canvas._shape_path({0, 0}, {0, -10}));
        ASSERT_EQ(pentagon.size(), 6u);
        for (int i = 0; i < 5; ++i) {
            const double a = (-90 + 72 * i) * M_PI / 180;
            expect_near({10 * std::cos(a), 10 * std::sin(a)}, pentagon[i]);
        }
    }
}

TEST_F(Shapes, ShapePixelsByKindAndOption) {
    // One pixel to look at and the exact colour it must have.
    struct Probe {
        int x, y;
        QRgb expected;
    };
    // One drawn shape with its outline and fill switches. The probes are chosen well inside or
    // clearly outside the shape, so blended edge pixels don't decide the result.
    struct Case {
        const char* name;
        const char* type;
        QPointF start, end;
        bool stroke, fill;
        std::vector<Probe> probes;
    };
    const QRgb red = RED.rgba();
    const QRgb blue = BLUE.rgba();
    // The less obvious numbers: the leftward circle has the box (10, 10) to (40, 40), so (45, 25)
    // is within the drag but outside the circle. The burst has centre (30, 25) and radius 20, so
    // it paints at y = 10 although its rectangle starts at 20. The pentagon has radius 14 and its
    // top at (30, 10).
    const Case cases[] = {
        // A 2-pixel outline covers one pixel on each side of the edge.
        {"outline",
         "Rectangle",
         {10, 10},
         {30, 20},
         true,
         false,
         {{9, 15, red}, {10, 15, red}, {8, 15, CLEAR}, {11, 15, CLEAR}, {20, 15, CLEAR}}},
        {"outline and fill", "Rectangle", {10, 10}, {30, 20}, true, true, {{10, 15, red}, {20, 15, blue}}},
        {"fill only", "Rectangle", {10, 10}, {30, 20}, false, true, {{9, 15, CLEAR}, {10, 15, blue}, {20, 15, blue}}},
        {"line", "Line", {5, 10}, {40, 10}, true, false, {{20, 9, red}, {20, 10, red}, {20, 11, CLEAR}}},
        {"line ignores fill", "Line", {5, 10}, {40, 10}, true, true, {{20, 8, CLEAR}, {20, 11, CLEAR}}},
        {"ellipse", "Ellipse", {10, 10}, {50, 40}, false, true, {{30, 25, blue}, {11, 11, CLEAR}}},
        {"circle dragged leftwards",
         "Circle",
         {50, 10},
         {10, 40},
         false,
         true,
         {{25, 25, blue}, {45, 25, CLEAR}, {38, 38, CLEAR}}},
        {"burst above its rectangle", "Comic Burst", {10, 20}, {50, 30}, false, true, {{30, 25, blue}, {30, 10, blue}}},
        {"pentagon around the press", "Polygon", {30, 24}, {30, 10}, false, true, {{30, 24, blue}, {30, 12, blue}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a blank key and an empty command list; otherwise paint from the
        // case before would satisfy or spoil the probes.
        reset_key();
        canvas.shape_stroke = c.stroke;
        canvas.shape_fill = c.fill;
        draw_shape(QString::fromLatin1(c.type), c.start, c.end);
        EXPECT_EQ(commands.size(), 1u);
        for (const Probe& p : c.probes) {
            EXPECT_EQ(pixel(p.x, p.y), p.expected) << "at " << p.x << ", " << p.y;
        }
    }
}

TEST_F(Shapes, ZeroLengthArrowDrawsTwoBarbsToTheLeft) {
    draw_shape(QStringLiteral("Arrow"), {30, 20}, {30, 20});
    ASSERT_EQ(commands.size(), 1u);
    // The barbs run from (30, 20) to about (22.9, 16.2) and (22.9, 23.8). They are slanted, so
    // their pixels may be only partly covered, and the test asks for some alpha rather than pure
    // red.
    EXPECT_GT(qAlpha(pixel(26, 21)), 0);
    EXPECT_GT(qAlpha(pixel(26, 18)), 0);
    EXPECT_EQ(pixel(24, 20), CLEAR);  // between the barbs
    EXPECT_EQ(pixel(33, 20), CLEAR);
}

TEST_F(Shapes, ShapeCommitIsOneExactRasterCommand) {
    // Existing paint under part of the ellipse makes the undo check meaningful: it must bring back
    // green pixels, not merely clear the area.
    paint_key(1, QRect(0, 0, 20, 20), GREEN);
    const KeyPixels before = key_pixels(project, 1, layer_id());
    canvas.shape_fill = true;
    draw_shape(QStringLiteral("Ellipse"), {10, 10}, {40, 30});
    ASSERT_EQ(commands.size(), 1u);
    // A shape that lands is silent, while curve and polyline commits announce themselves.
    EXPECT_TRUE(statuses.isEmpty());
    const RasterStep* step = commands.front().raster();
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->frame, 1);
    // Frame 1 already has a key, so the edit goes into that key; neither a new key nor a copy of a
    // held drawing is involved.
    EXPECT_EQ(step->created_key, false);
    EXPECT_EQ(step->duplicate_held, false);
    EXPECT_FALSE(shapes().shaping);
    expect_exact_history(before);
}

TEST_F(Shapes, ShapeAcrossTheCanvasEdgeKeepsItsOffCanvasPart) {
    canvas.shape_fill = true;
    // The outline reaches x = 62, so this shape still fits the canvas. It provides the earlier
    // content that the undo of the next shape must preserve.
    draw_shape(QStringLiteral("Rectangle"), {55, 10}, {61, 30});  // 3 px from the right edge
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(pixel(58, 20), BLUE.rgba());
    const KeyPixels before = key_pixels(project, 1, layer_id());

    commands.clear();
    draw_shape(QStringLiteral("Rectangle"), {50, 30}, {80, 40});
    ASSERT_EQ(commands.size(), 1u);
    const RasterStep* step = commands.front().raster();
    // The rectangle runs to x = 80 on a canvas 64 wide. The part beyond the edge is kept in tiles,
    // and the command carries them too, so that redo can restore them along with the visible
    // pixels.
    ASSERT_TRUE(step->offcanvas_after.has_value());
    EXPECT_FALSE(step->offcanvas_after->empty());
    EXPECT_FALSE(key_pixels(project, 1, layer_id()).tiles.empty());
    expect_exact_history(before);
}

TEST_F(Shapes, ShapeOnAHeldFrameLandsOnANewBlankKey) {
    paint_key(1, QRect(0, 0, 20, 20), GREEN);
    // Frame 3 has no key of its own and shows the drawing of frame 1 until something is drawn on
    // it.
    project.current_frame = 3;
    const KeyPixels before = key_pixels(project, 3, layer_id());
    draw_shape(QStringLiteral("Line"), {30, 30}, {50, 30});
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_TRUE(project.exact(layer_id(), 3));
    // The green of frame 1 covered this pixel while it was held. It is clear now because the new
    // key starts blank instead of from a copy.
    EXPECT_EQ(pixel(5, 5), CLEAR);
    EXPECT_EQ(pixel(40, 30), RED.rgba());
    EXPECT_EQ(commands.front().raster()->created_key, true);
    EXPECT_EQ(commands.front().raster()->duplicate_held, false);
    expect_exact_history(before);
    // The history check ended with a redo, so the key exists again here. Undoing once more shows
    // that the key itself goes, not only its pixels.
    apply_raster_command(project, commands.front(), false);
    EXPECT_FALSE(project.exact(layer_id(), 3));
}

TEST_F(Shapes, AlphaLockedShapePaintsOnlyOverExistingPixels) {
    paint_key(1, QRect(0, 0, 20, 48), GREEN);
    // Alpha lock needs existing pixels to paint on, so on a held frame the new key starts as a
    // copy of the held drawing. A blank key would leave nothing that could be painted.
    project.active_layer().alpha_locked = true;
    project.current_frame = 2;
    const KeyPixels before = key_pixels(project, 2, layer_id());
    draw_shape(QStringLiteral("Line"), {5, 10}, {40, 10});
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands.front().raster()->created_key, true);
    EXPECT_EQ(commands.front().raster()->duplicate_held, true);
    EXPECT_EQ(pixel(10, 10), RED.rgba());
    EXPECT_EQ(pixel(10, 30), GREEN.rgba());  // the held drawing was copied
    // The line runs to x = 40 but the green ends at x = 20, so this stretch is protected.
    EXPECT_EQ(pixel(30, 10), CLEAR);
    expect_exact_history(before);
}

TEST_F(Shapes, ShapesThatChangeNothingLeaveNoKey) {
    // Two ways for a shape to have no effect, each with its own status text.
    struct Case {
        const char* name;
        bool alpha_locked, stroke, fill;
        QString status;
    };
    const Case cases[] = {
        {"alpha lock over transparency", true, true, true,
         QStringLiteral("Alpha Lock protected transparent pixels; shape made no change")},
        {"outline and fill off", false, false, false, QStringLiteral("Shape made no pixel change")},
    };
    // A frame without a key, so that a key created for the attempt and then left behind would be
    // found.
    project.current_frame = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The exact list comparison below needs a fresh list; the message of the previous case
        // would otherwise still be in it.
        statuses.clear();
        project.active_layer().alpha_locked = c.alpha_locked;
        canvas.shape_stroke = c.stroke;
        canvas.shape_fill = c.fill;
        draw_shape(QStringLiteral("Rectangle"), {10, 10}, {30, 30});
        EXPECT_TRUE(commands.empty());
        EXPECT_EQ(statuses, QStringList{c.status});
        EXPECT_FALSE(project.exact(layer_id(), 4));
    }
}

TEST_F(Shapes, ShapeWhollyOutsideTheWorkspaceEndsSilently) {
    // With the off-canvas area turned off, the workspace ends at the 64 x 64 canvas, and a line at
    // (100, 100) has no part in it. Unlike a shape that changes nothing inside the canvas, it
    // gives no status.
    canvas.allow_offcanvas_workspace = false;
    project.current_frame = 2;
    draw_shape(QStringLiteral("Line"), {100, 100}, {120, 100});
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_FALSE(project.exact(layer_id(), 2));
}

// Refusals of every entry point: a status each, nothing drawn, points kept.
TEST_F(Shapes, RefusedLayers) {
    // One way to make the active layer refuse edits. The text flag picks the expected wording, as
    // a text layer gets a message per tool and both kinds of lock share one.
    struct Layout {
        const char* name;
        std::function<void(RasterProject&)> setup;
        bool text;
    };
    const Layout layouts[] = {
        {"text", [](RasterProject& p) { p.active_layer().layer_type = QStringLiteral("text"); }, true},
        {"locked", [](RasterProject& p) { p.active_layer().locked = true; }, false},
        {"locked group",
         [](RasterProject& p) {
             const QString group = p.create_group();
             p.assign_layers_to_group({p.active_layer_id}, group);
             p.group(group)->locked = true;
         },
         false},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        // Each layout gets a project and canvas of its own, because the setup alters layers and
        // groups in ways the fixture would carry over to the next case.
        RasterProject local{64, 64};
        RasterCanvas c{&local};
        QStringList texts;
        int emitted = 0;
        QObject::connect(&c, &RasterCanvas::status_changed, [&](const QString& text) { texts << text; });
        QObject::connect(&c, &RasterCanvas::undo_command, [&](const HistoryCommand&) { ++emitted; });
        const bool text = l.text;
        local.current_frame = 3;

        // Points built before the layer was refused stay after a refused commit.
        CanvasProbe::shapes(c).pen_curve_nodes = {{{5, 5}, {5, 5}, {5, 5}}, {{20, 5}, {20, 5}, {20, 5}}};
        CanvasProbe::shapes(c).polyline_points = {{5, 5}, {20, 5}};
        l.setup(local);

        c.shape_type = QStringLiteral("Rectangle");
        c._begin_shape({10, 10});
        CanvasProbe::shapes(c).shape_end = QPointF(30, 30);
        // The refused press never started a shape, so this call does nothing and adds no status.
        // That is why the seven calls give only five... texts below.
        c._finish_shape();
        c._begin_pen_curve({40, 40}, Qt::NoModifier);
        c._begin_polyline({40, 40}, Qt::NoModifier);
        EXPECT_FALSE(c.commit_pen_curve());
        EXPECT_FALSE(c.commit_polyline(true));

        const QString locked = QStringLiteral("Active layer is locked");
        EXPECT_EQ(texts, (QStringList{text ? QStringLiteral("Shapes require a raster layer; rasterize the text layer first")
                                           : locked,
                                      text ? QStringLiteral("Pen Curve requires a raster layer") : locked,
                                      text ? QStringLiteral("Polyline requires a raster layer") : locked,
                                      QStringLiteral("Pen Curve could not be committed to the active layer"),
                                      QStringLiteral("Polyline could not be committed to the active layer")}));
        EXPECT_EQ(emitted, 0);
        EXPECT_FALSE(local.exact(local.active_layer_id, 3));
        // Still the two preset points: the refused presses added none and the refused commits
        // removed none, so the path can be committed once the layer accepts edits.
        EXPECT_EQ(CanvasProbe::shapes(c).pen_curve_nodes.size(), 2);
        EXPECT_EQ(CanvasProbe::shapes(c).polyline_points.size(), 2);
        EXPECT_FALSE(CanvasProbe::shapes(c).shaping);
    }
}

TEST_F(Shapes, ShapesIgnoreSymmetrySelectionAndOpacityWhileCurvesTakeThem) {
    canvas.set_symmetry(true, false, false);
    canvas.set_brush_opacity(50);
    QPainterPath left;
    // The selection covers x from 0 to 20 and the mirror axis is x = 32, so its mirrored
    // counterpart covers 44 to 64. Pixel 10 mirrors to 53 and pixel 25 to 38.
    left.addRect(0, 0, 20, 48);
    CanvasProbe::selection(canvas).selection_path = left;

    draw_shape(QStringLiteral("Line"), {5, 10}, {30, 10});
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(pixel(10, 10), RED.rgba());
    // A shape ignores all three settings: this pixel lies outside the selection, yet it is painted
    // at full opacity.
    EXPECT_EQ(pixel(25, 10), RED.rgba());  // outside the selection
    EXPECT_EQ(pixel(64 - 11, 10), CLEAR);  // no mirror copy

    const KeyPixels before = key_pixels(project, 1, layer_id());
    // The shape's command must go, or the count of one here and in the history check would fail.
    commands.clear();
    shapes().polyline_points = {{5, 30}, {30, 30}};
    EXPECT_TRUE(canvas.commit_polyline());
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(statuses.back(), "Polyline committed");
    // Half of 255 is about 128; the margin of 2 allows for rounding in the blend.
    EXPECT_NEAR(qAlpha(pixel(10, 30)), 128, 2);    // half the brush opacity
    EXPECT_EQ(pixel(25, 30), CLEAR);               // clipped to the selection
    EXPECT_NEAR(qAlpha(pixel(53, 30)), 128, 2);    // the mirrored copy ...
    EXPECT_EQ(pixel(38, 30), CLEAR);               // ... clipped to the mirrored selection
    expect_exact_history(before);
}

TEST_F(Shapes, CurveCommitThroughTheRadialCopiesReachesEveryCopy) {
    canvas.set_symmetry(false, false, true, 4);
    // A short vertical stroke near the top edge, 24 to 28 pixels from the centre. The quarter
    // turns put it at x = 56 to 60, y = 56 to 60 and x = 4 to 8, where the four pixels below lie.
    click_curve({32, 4});
    click_curve({32, 8});
    ASSERT_TRUE(canvas.commit_pen_curve());
    // Copies a quarter turn apart about the centre (32, 32).
    for (const QPoint& at : {QPoint(32, 5), QPoint(58, 32), QPoint(32, 58), QPoint(5, 32)}) {
        EXPECT_GT(qAlpha(pixel(at.x(), at.y())), 0) << at.x() << ", " << at.y();
    }
}

TEST_F(Shapes, PenCurveNodesAndHandles) {
    // Clicks give straight segments: handles a third of the way along.
    click_curve({0, 0});
    click_curve({30, 0});
    // A reference into the live state, so it follows every later press, drag and removal in this
    // test.
    auto& nodes = shapes().pen_curve_nodes;
    ASSERT_EQ(nodes.size(), 2);
    EXPECT_EQ(nodes[0].out, QPointF(10, 0));
    EXPECT_EQ(nodes[1].in, QPointF(20, 0));
    // The last node has no next one to aim at, so its "out" handle rests on its own anchor until
    // another node is added.
    EXPECT_EQ(nodes[1].out, QPointF(30, 0));
    EXPECT_EQ(statuses.back(), "Pen Curve: drag handles, Enter commits, Shift+RMB ends, click first point closes");
    const auto path = path_points(canvas._pen_curve_path());
    EXPECT_EQ(path, (std::vector<QPointF>{{0, 0}, {10, 0}, {20, 0}, {30, 0}}));

    // Dragging out a fresh node mirrors its "in" handle, unless Alt is held.
    struct Case {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        QPointF pointer, out, in;
    };
    // Shift changes the direction of the handle but keeps its length. The pointer at (70, 9) is
    // sqrt(181) = 13.45 away from (60, 0), and turned to 45 degrees that is about 9.51 along each
    // axis.
    const double d = std::hypot(10.0, 9.0) / std::sqrt(2.0);
    // Mirroring is about the anchor: an offset of (10, 10) for "out" gives (-10, -10) for "in".
    // With Alt the "in" handle stays where the press put it, a third of the way back to (30, 0),
    // which is (50, 0).
    const Case cases[] = {
        {"mirrored", Qt::NoModifier, {70, 10}, {70, 10}, {50, -10}},
        {"alt keeps in", Qt::AltModifier, {70, 10}, {70, 10}, {50, 0}},
        {"shift snaps to 45 degrees", Qt::ShiftModifier, {70, 9}, {60 + d, d}, {60 - d, -d}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        canvas._begin_pen_curve({60, 0}, Qt::NoModifier);
        ASSERT_TRUE(shapes().pen_curve_dragging);
        canvas._update_pen_curve(c.pointer, c.modifiers);
        canvas._finish_pen_curve_drag();
        expect_near(c.out, nodes.back().out);
        expect_near(c.in, nodes.back().in);
        EXPECT_EQ(shapes().pen_curve_selected_index, nodes.size() - 1);
        // A handle that was dragged out keeps its place when the next node is clicked.
        click_curve({90, 0});
        // An untouched handle would have been moved to (70, 0), a third of the way to the new
        // node. The new node's own "in" is still placed automatically, at (80, 0).
        expect_near(c.out, nodes[nodes.size() - 2].out);
        expect_near({80, 0}, nodes.back().in);
        // Takes off the dragged node and the one after it, so every case starts from the same two
        // nodes.
        nodes.removeLast();
        nodes.removeLast();
    }

    // A press on a part picks and drags it; the anchor carries its handles.
    canvas._begin_pen_curve({30.5, 0.5}, Qt::NoModifier);
    // Status texts number the points from 1, the stored index from 0.
    EXPECT_EQ(statuses.back(), "Pen Curve point 2: anchor");
    EXPECT_EQ(shapes().pen_curve_drag_kind, "anchor");
    canvas._update_pen_curve({35, 5}, Qt::NoModifier);
    canvas._finish_pen_curve_drag();
    // The anchor lands on the pointer itself, without keeping the half pixel by which the press
    // missed it. It moves by (5, 5) in all, and the handle moves by the same amount from (20, 0).
    EXPECT_EQ(nodes[1].anchor, QPointF(35, 5));
    EXPECT_EQ(nodes[1].in, QPointF(25, 5));
    EXPECT_FALSE(shapes().pen_curve_dragging);
    EXPECT_EQ(shapes().pen_curve_selected_index, 1);
    canvas._begin_pen_curve({10.5, 0.5}, Qt::NoModifier);
    EXPECT_EQ(statuses.back(), "Pen Curve point 1: out");
    canvas._finish_pen_curve_drag();
}

TEST_F(Shapes, CurveHitTestAndConstraint) {
    // Nodes are given as anchor, "in", "out". The "in" of the first and the anchor of the second
    // share (14, 10) on purpose, to create a tie.
    shapes().pen_curve_nodes = {{{10, 10}, {14, 10}, {6, 10}}, {{14, 10}, {14, 10}, {30, 10}}};
    // Equally near parts: the first tested wins (node 0's "in" before node 1's anchor).
    EXPECT_EQ(canvas._curve_hit_test({14, 10.5}), std::make_pair(0, QStringLiteral("in")));
    EXPECT_EQ(canvas._curve_hit_test({6.5, 10}), std::make_pair(0, QStringLiteral("out")));
    EXPECT_EQ(canvas._curve_hit_test({29.5, 10}), std::make_pair(1, QStringLiteral("out")));
    // Ten screen pixels turned into layer units; the lower limit on the scale keeps the reach
    // finite when zoomed far out. Half a unit past it there is no hit, which is reported as index
    // -1 with an empty name.
    const double tolerance = 10.0 / std::max(0.02, canvas.view_scale());
    EXPECT_EQ(canvas._curve_hit_test({30 + tolerance + 0.5, 10}), std::make_pair(-1, QString()));

    // A handle on its anchor has no direction to snap and comes back unchanged.
    EXPECT_EQ(RasterCanvas::_constrain_curve_handle({5, 5}, {5, 5}), QPointF(5, 5));
    // The direction goes to the nearest multiple of 45 degrees and the length stays: (1, 10) is at
    // about 84 degrees, so it turns to 90 with length 10.05.
    expect_near({0, std::hypot(1.0, 10.0)}, RasterCanvas::_constrain_curve_handle({0, 0}, {1, 10}));
    expect_near({-std::hypot(10.0, 0.5), 0}, RasterCanvas::_constrain_curve_handle({0, 0}, {-10, -0.5}));
    // Exactly between 0 and 45 degrees (22.5) goes to the even multiple, 0.
    const double a = 22.5 * M_PI / 180;
    expect_near({10, 0}, RasterCanvas::_constrain_curve_handle({0, 0}, {10 * std::cos(a), 10 * std::sin(a)}));
}

TEST_F(Shapes, PenCurveCommitOpenAndClosed) {
    // One way of ending a three-node curve, and whether the side back to the start must then be
    // painted.
    struct Case {
        const char* name;
        bool close_by_click;
        bool close_request;
        bool closing_side_painted;
    };
    const Case cases[] = {
        {"open", false, false, false},
        {"closed by request", false, true, true},
        {"closed by a click on the first anchor", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_key();
        const KeyPixels before = key_pixels(project, 1, layer_id());
        click_curve({10, 10});
        click_curve({50, 10});
        click_curve({50, 40});
        if (c.close_by_click) {
            // This press alone commits the curve; no commit call follows. It is within reach of
            // the first anchor, and with three nodes in place it closes the path instead of
            // picking that anchor.
            canvas._begin_pen_curve({10.5, 10.5}, Qt::NoModifier);
        } else {
            EXPECT_TRUE(canvas.commit_pen_curve(c.close_request));
        }
        EXPECT_EQ(statuses.back(), "Pen Curve committed");
        EXPECT_TRUE(shapes().pen_curve_nodes.isEmpty());
        EXPECT_FALSE(shapes().pen_curve_closed);
        EXPECT_EQ(shapes().pen_curve_selected_index, -1);
        EXPECT_EQ(pixel(30, 10), RED.rgba());
        EXPECT_EQ(pixel(50, 25), RED.rgba());
        // The closing side runs from (50, 40) back to (10, 10).
        EXPECT_EQ(qAlpha(pixel(30, 25)) > 0, c.closing_side_painted);
        expect_exact_history(before);
    }
}

TEST_F(Shapes, PenCurveDeleteAndCancel) {
    // With no nodes there is nothing to remove, and the call reports that by returning false.
    EXPECT_FALSE(canvas.delete_pen_curve_point());
    for (const QPointF& p : {QPointF(5, 5), QPointF(20, 5), QPointF(20, 20), QPointF(5, 20)}) click_curve(p);
    // Set directly, because closing by a click would commit the curve and empty it.
    shapes().pen_curve_closed = true;
    auto& s = shapes();

    // The picked node goes; the pick stays at its place.
    s.pen_curve_selected_index = 1;
    EXPECT_TRUE(canvas.delete_pen_curve_point());
    EXPECT_EQ(statuses.back(), "Pen Curve point removed");
    ASSERT_EQ(s.pen_curve_nodes.size(), 3);
    EXPECT_EQ(s.pen_curve_nodes[1].anchor, QPointF(20, 20));
    // Index 1 now means the node that followed the removed one. Three nodes are left, enough for
    // the path to stay closed.
    EXPECT_EQ(s.pen_curve_selected_index, 1);
    EXPECT_TRUE(s.pen_curve_closed);

    // The last picked node goes; the pick moves to the new last; under three nodes it opens.
    s.pen_curve_selected_index = 2;
    EXPECT_TRUE(canvas.delete_pen_curve_point());
    EXPECT_EQ(s.pen_curve_selected_index, 1);
    EXPECT_FALSE(s.pen_curve_closed);

    // Without a pick the last goes.
    s.pen_curve_selected_index = -1;
    // Simulates a removal in the middle of a drag: the drag must end, or it would go on with a
    // node that is gone.
    s.pen_curve_dragging = true;
    EXPECT_TRUE(canvas.delete_pen_curve_point());
    ASSERT_EQ(s.pen_curve_nodes.size(), 1);
    EXPECT_EQ(s.pen_curve_nodes[0].anchor, QPointF(5, 5));
    EXPECT_FALSE(s.pen_curve_dragging);
    EXPECT_TRUE(canvas.delete_pen_curve_point());
    EXPECT_EQ(s.pen_curve_selected_index, -1);

    // Cancel leaves nothing behind, on a frame that is no key.
    project.current_frame = 6;
    click_curve({5, 5});
    click_curve({30, 30});
    canvas.cancel_pen_curve();
    EXPECT_EQ(statuses.back(), "Pen Curve cancelled");
    EXPECT_TRUE(s.pen_curve_nodes.isEmpty());
    EXPECT_EQ(s.pen_curve_selected_index, -1);
    EXPECT_FALSE(s.pen_curve_dragging);
    // Nothing is left to commit after the cancel, so the call fails and creates no key.
    EXPECT_FALSE(canvas.commit_pen_curve());
    EXPECT_TRUE(commands.empty());
    EXPECT_FALSE(project.exact(layer_id(), 6));

    // A single node is cancelled by a commit.
    click_curve({5, 5});
    // Drops the hint from the press, so the comparison sees only what the commit itself says.
    statuses.clear();
    EXPECT_FALSE(canvas.commit_pen_curve());
    EXPECT_EQ(statuses, QStringList{"Pen Curve cancelled"});
    EXPECT_TRUE(s.pen_curve_nodes.isEmpty());
}

TEST_F(Shapes, PolylinePoints) {
    canvas._begin_polyline({10, 10}, Qt::NoModifier);
    canvas._begin_polyline({10, 10}, Qt::NoModifier);  // the same point twice is stored once
    // Points count as the same within a small distance, here 0.005, which stops a double press
    // from adding a segment of almost no length.
    canvas._begin_polyline({10.005, 10}, Qt::NoModifier);
    auto& s = shapes();
    EXPECT_EQ(s.polyline_points.size(), 1);
    EXPECT_EQ(statuses.back(),
              "Polyline: click points, Shift constrains, Enter commits, Shift+RMB ends, click first point closes");
    canvas._begin_polyline({30, 11}, Qt::ShiftModifier);
    ASSERT_EQ(s.polyline_points.size(), 2);
    // Shift snaps the new segment measured from the last point: the offset (20, 1) turns to 0
    // degrees and keeps its length of about 20.02.
    expect_near({10 + std::hypot(20.0, 1.0), 10}, s.polyline_points[1]);
    EXPECT_EQ(s.polyline_hover, s.polyline_points[1]);

    canvas._update_polyline_hover({40, 20}, Qt::NoModifier);
    EXPECT_EQ(s.polyline_hover, QPointF(40, 20));
    canvas._update_polyline_hover({40, 19}, Qt::ShiftModifier);
    // Seen from the last point, about (30.02, 10), the pointer is at 42 degrees, so the hover
    // point snaps to 45 and comes to roughly (39.5, 19.5).
    expect_near(s.polyline_points[1] + QPointF(1, 1) * (std::hypot(40 - s.polyline_points[1].x(), 9.0) / std::sqrt(2)),
                s.polyline_hover);
    // With true the path also runs on to the hover point as a preview; with false it has the
    // stored points only.
    EXPECT_EQ(canvas._polyline_path(true).elementCount(), 3);
    EXPECT_EQ(canvas._polyline_path(false).elementCount(), 2);

    // Presses outside the workspace are ignored.
    canvas.allow_offcanvas_workspace = false;
    canvas._begin_polyline({70, 10}, Qt::NoModifier);
    canvas._begin_pen_curve({70, 10}, Qt::NoModifier);
    EXPECT_EQ(s.polyline_points.size(), 2);
    EXPECT_TRUE(s.pen_curve_nodes.isEmpty());

    canvas._begin_polyline({20, 30}, Qt::NoModifier);
    s.polyline_closed = true;
    EXPECT_TRUE(canvas.delete_polyline_point());
    EXPECT_EQ(statuses.back(), "Polyline point removed");
    // Two points are left, too few for a closed outline, so the flag is dropped. The hover point
    // moves back to the last stored one, so the preview has no leftover segment.
    EXPECT_FALSE(s.polyline_closed);
    EXPECT_EQ(s.polyline_hover, s.polyline_points.back());
    canvas.cancel_polyline();
    EXPECT_EQ(statuses.back(), "Polyline cancelled");
    EXPECT_TRUE(s.polyline_points.isEmpty());
    EXPECT_EQ(s.polyline_hover, QPointF());
    EXPECT_FALSE(canvas.delete_polyline_point());
    EXPECT_TRUE(commands.empty());
}

TEST_F(Shapes, PolylineCommitOpenAndClosed) {
    // One polyline and the way it is ended. Closing can be asked for in the commit call or by a
    // press near the first point.
    struct Case {
        const char* name;
        std::vector<QPointF> points;
        bool close_request;
        bool close_by_click;
        bool closing_side_painted;
    };
    const std::vector<QPointF> triangle{{10, 10}, {50, 10}, {50, 40}};
    // Closing takes at least three points, so the last case asks for it and still gets an open
    // line. The closing side of the triangle passes through (30, 25).
    const Case cases[] = {
        {"open", triangle, false, false, false},
        {"closed by request", triangle, true, false, true},
        {"closed by a click on the first point", triangle, false, true, true},
        {"two points stay open", {{10, 10}, {50, 10}}, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_key();
        const KeyPixels before = key_pixels(project, 1, layer_id());
        for (const QPointF& p : c.points) canvas._begin_polyline(p, Qt::NoModifier);
        if (c.close_by_click) {
            canvas._begin_polyline({10.5, 10.5}, Qt::NoModifier);
        } else {
            EXPECT_TRUE(canvas.commit_polyline(c.close_request));
        }
        EXPECT_EQ(statuses.back(), "Polyline committed");
        EXPECT_TRUE(shapes().polyline_points.isEmpty());
        EXPECT_FALSE(shapes().polyline_closed);
        EXPECT_EQ(pixel(30, 10), RED.rgba());
        EXPECT_EQ(qAlpha(pixel(30, 25)) > 0, c.closing_side_painted);
        expect_exact_history(before);
    }
}

TEST_F(Shapes, CurvesThatChangeNothingLeaveNoKeyAndEmptyThePath) {
    // Alpha lock on an empty layer protects every pixel, so both paths below come out with no
    // change.
    project.active_layer().alpha_locked = true;
    project.current_frame = 5;
    canvas._begin_polyline({10, 10}, Qt::NoModifier);
    canvas._begin_polyline({40, 10}, Qt::NoModifier);
    EXPECT_FALSE(canvas.commit_polyline());
    EXPECT_EQ(statuses.back(), "Polyline made no pixel change");
    // The path is given up even though nothing was painted, in contrast to a refused layer, where
    // the points are kept for another try.
    EXPECT_TRUE(shapes().polyline_points.isEmpty());

    click_curve({10, 10});
    click_curve({40, 10});
    EXPECT_FALSE(canvas.commit_pen_curve());
    EXPECT_EQ(statuses.back(), "Pen Curve made no pixel change");
    EXPECT_TRUE(shapes().pen_curve_nodes.isEmpty());

    EXPECT_TRUE(commands.empty());
    EXPECT_FALSE(project.exact(layer_id(), 5));
}

TEST_F(Shapes, CurveOutsideTheWorkspaceIsCancelled) {
    project.current_frame = 2;
    // Set directly rather than pressed, so that the commit itself has to deal with points far
    // outside the 64 x 64 scene. It drops them and reports a cancel, where a shape outside the
    // workspace says nothing.
    shapes().polyline_points = {{300, 300}, {320, 300}};
    EXPECT_FALSE(canvas.commit_polyline());
    EXPECT_EQ(statuses.back(), "Polyline cancelled");
    EXPECT_TRUE(shapes().polyline_points.isEmpty());
    EXPECT_TRUE(commands.empty());
    EXPECT_FALSE(project.exact(layer_id(), 2));
}

// The tools as the input routing drives them, from widget events.
TEST_F(Shapes, DrivenByMouseInput) {
    ManualClock clock;
    // QTransform products apply the left factor first: layer coordinates go to the canvas, then to
    // the widget. Mouse events need widget positions, while the tests think in layer pixels.
    const QTransform to_widget =
        project.effective_layer_qtransform(layer_id(), project.current_frame) * canvas.canvas_transform();
    auto screen = [&](QPointF p) { return to_widget.map(p); };

    canvas.set_shape_type(QStringLiteral("Rectangle"));
    canvas.set_shape_options(true, true, BLUE);
    mouse_drag(&canvas, screen({10, 10}), screen({30, 20}));
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_FALSE(shapes().shaping);
    EXPECT_EQ(pixel(20, 15), BLUE.rgba());
    EXPECT_EQ(pixel(10, 15), RED.rgba());

    canvas.set_tool_mode(QStringLiteral("polyline"));
    for (const QPointF& p : {QPointF(10, 40), QPointF(50, 40), QPointF(50, 60)}) {
        mouse_press(&canvas, screen(p));
        mouse_release(&canvas, screen(p));
    }
    EXPECT_EQ(shapes().polyline_points.size(), 3);
    // Shift+right-click on the first point ends the polyline closed.
    mouse_press(&canvas, screen({10.3, 40.3}), Qt::RightButton, Qt::ShiftModifier);
    mouse_release(&canvas, screen({10.3, 40.3}), Qt::RightButton, Qt::ShiftModifier);
    // The rectangle's command is still in the list, so the polyline adds the second.
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(statuses.back(), "Polyline committed");
    EXPECT_TRUE(shapes().polyline_points.isEmpty());
    // The closing side runs from (50, 60) back to (10, 40), with its midpoint at (30, 50).
    EXPECT_GT(qAlpha(pixel(30, 50)), 0);  // on the closing side
    EXPECT_IMAGES_EQ(project.composite(project.current_frame), settled_composite(canvas));
}

TEST_F(Shapes, CurveAndPolylineOverlays) {
    canvas.resize(320, 240);
    // The handles are kept away from both anchors and from the polyline, so no other marker covers
    // the pixels sampled below.
    shapes().pen_curve_nodes = {{{10, 10}, {10, 20}, {20, 10}}, {{40, 10}, {30, 20}, {50, 20}}};
    shapes().pen_curve_selected_index = 1;
    canvas._begin_polyline({20, 35}, Qt::NoModifier);
    canvas._begin_polyline({50, 35}, Qt::NoModifier);
    const QImage view = paint_viewport_image(canvas);
    const QTransform to_widget =
        project.effective_layer_qtransform(layer_id(), project.current_frame) * canvas.canvas_transform();
    // Samples the painted widget at a layer position, rounded to the nearest pixel. The marker
    // centres are flat colour, so the exact comparisons hold.
    auto at = [&](QPointF p) { return view.pixel(to_widget.map(p).toPoint()); };
    EXPECT_EQ(at({40, 10}), QColor(0xE8, 0x3E, 0x6C).rgba());  // the picked node
    EXPECT_EQ(at({10, 10}), QColor(0xF4, 0xF6, 0xF8).rgba());
    EXPECT_EQ(at({20, 35}), QColor(0xE8, 0x3E, 0x6C).rgba());  // the first polyline point
    EXPECT_EQ(at({50, 35}), QColor(0xF4, 0xF6, 0xF8).rgba());
}

}  // namespace
}  // namespace ov::test
