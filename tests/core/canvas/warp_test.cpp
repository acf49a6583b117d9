/*
 * Checks the selection warp of RasterCanvas from activation to commit, reset or cancel, through
 * pixels, status texts and undo commands. A typical test paints a layer, writes a selection
 * straight into the canvas state, activates a lattice, moves target points and then commits. The
 * selection has to stand before activation, because the source points, source image and source
 * region are taken from it at that moment. Points move either through the press, update and
 * release calls or by direct writes to the target list, which skip the picking and the clamping.
 * The fixture records what the canvas signals, and several tests apply the recorded command
 * backwards and forwards to compare the stored pixels.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <vector>

#include "core/canvas/raster_canvas.h"
#include "core/layers/helpers.h"
#include "support/canvas_helpers.h"
#include "support/image_assert.h"
#include "support/raster_history.h"

namespace ov::test {
namespace {

// select_all is another tool's; these stand-ins keep the warp's tests on
// their own: one selects nothing, the other a fixed rectangle.
class NoSelectAllCanvas : public RasterCanvas {
public:
    using RasterCanvas::RasterCanvas;
    // Leaves the selection as it was, so activation still finds nothing to warp after the call.
    // The count lets the refusal test show which of its cases fall back to selecting everything.
    void select_all() override { ++select_all_calls; }
    int select_all_calls = 0;
};

class FixedSelectAllCanvas : public RasterCanvas {
public:
    using RasterCanvas::RasterCanvas;
    // Writes the path into the canvas's own selection state, so a caller has to read the selection
    // again after this returns to see the rectangle.
    void select_all() override {
        QPainterPath path;
        path.addRect(QRectF(10, 20, 100, 50));
        CanvasProbe::selection(*this).selection_path = path;
    }
};

// Fully opaque, so a pixel can be compared exactly with its rgba value and an alpha of 0 means
// that nothing was painted there.
const QColor RED(255, 0, 0);

// Every test gets a new fixture, and so its own project, canvas and empty recorders. Tests that
// need another project size, or a fresh project for each pass of a loop, build their own pair and
// leave the canvas here idle.
class LatticeWarp : public ::testing::Test {
protected:
    // The recorders are connected before a test does anything, so they also hold the texts of
    // activation. Tests that compare the whole status list therefore clear it right before the
    // step they look at.
    void SetUp() override {
        QObject::connect(&canvas, &RasterCanvas::undo_command,
                         [this](const HistoryCommand& command) { commands.push_back(command); });
        QObject::connect(&canvas, &RasterCanvas::status_changed, [this](const QString& text) { statuses << text; });
        QObject::connect(&canvas, &RasterCanvas::content_changed, [this](int frame) { changed.push_back(frame); });
        QObject::connect(&canvas, &RasterCanvas::selection_changed,
                         [this](bool has) { selection_signals.push_back(has); });
    }

    QString layer_id() const { return project.active_layer_id; }

    // Paints straight into the layer image, past the canvas's tools, so no undo command comes from
    // it. The project is then told that the image changed, and the canvas is made to drop and
    // rebuild what it shows.
    void paint_rect(const QRect& rect, const QColor& color, int frame = 1) {
        ImageHandle image = project.edit_image(frame, layer_id());
        QPainter painter(image.get());
        painter.fillRect(rect, color);
        // Ended by hand because the painter would otherwise stay active on the image until the
        // function returns, while the project and the canvas are already being told about the new
        // pixels.
        painter.end();
        project.mark_dirty(frame, layer_id());
        canvas.invalidate();
        canvas.refresh_frame();
    }

    // Replaces the selection by plain assignment, which sends no selection_changed. Calling it
    // again discards the former rectangle instead of adding to it.
    void select_rect(const QRectF& rect) {
        QPainterPath path;
        path.addRect(rect);
        CanvasProbe::selection(canvas).selection_path = path;
    }

    // Gives the live warp state by reference, so tests can write target points through it. It has
    // to stay above drag_point: its return type is deduced, and the compiler must know it before
    // the first use.
    auto& warp() { return CanvasProbe::warp(canvas); }

    // Moves one lattice point the way a drag does.
    void drag_point(int index, QPointF delta) {
        // Copied, not referenced, since the updates change this very list. Pressing exactly on the
        // point gives a distance of zero, so the press picks it unless a later point lies at the
        // same place. A delta of (0, 0) picks a point without moving it.
        const QPointF from = warp().warp_target_points[index];
        canvas._begin_warp(from, Qt::NoModifier);
        canvas._update_warp(from + delta, Qt::NoModifier);
        canvas._finish_warp_drag();
    }

    // Reads the active layer at the current frame, not the composite, so other layers cannot hide
    // a wrong pixel.
    QRgb layer_pixel(int x, int y) { return project.decode(project.current_frame, layer_id())->pixel(x, y); }

    // Declared before the canvas, which keeps a pointer to it: members are built in this order and
    // destroyed in reverse, so the project outlives the canvas.
    RasterProject project{320, 240};
    RasterCanvas canvas{&project};
    std::vector<HistoryCommand> commands;
    QStringList statuses;
    std::vector<int> changed;
    std::vector<bool> selection_signals;
};

// The cases share one canvas, so from the second on each activation meets a warp that is still
// active. That the list holds just the ready text shows that such a restart does not report a
// cancel first.
TEST_F(LatticeWarp, ModeTextsGiveTheirLatticeOverTheSelection) {
    struct Case {
        QString mode;
        int size;
        QString stored;
    };
    // The size comes from a digit found in the text, and capitals, spaces and the multiplication
    // sign do not matter. In "52" the 5 wins over the 2, and a text with no digit, such as
    // "perspective", gives 2. The stored mode keeps the text as it was passed, untrimmed, in these
    // cases.
    const Case cases[] = {
        {"Free Warp 2 x 2", 2, "Free Warp 2 x 2"},
        {"Lattice 3 x 3", 3, "Lattice 3 x 3"},
        {"Lattice 4 x 4", 4, "Lattice 4 x 4"},
        {"Lattice 5 x 5", 5, "Lattice 5 x 5"},
        {QString::fromUtf8("  LATTICE 5 \u00D7 5 "), 5, QString::fromUtf8("  LATTICE 5 \u00D7 5 ")},
        {"52", 5, "52"},
        {"perspective", 2, "perspective"},
        {"", 3, "Lattice 3 x 3"},
    };
    const QRectF box(40, 30, 120, 60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode.toStdString());
        select_rect(box);
        statuses.clear();
        ASSERT_TRUE(canvas.activate_selection_warp(c.mode));
        EXPECT_EQ(canvas.warp_rows, c.size);
        EXPECT_EQ(canvas.warp_columns, c.size);
        EXPECT_EQ(canvas.warp_mode, c.stored);
        EXPECT_EQ(canvas.tool_mode(), "warp");
        EXPECT_TRUE(canvas.warp_active());
        EXPECT_EQ(statuses, QStringList{QStringLiteral("Selection Warp ready: %1 x %1 lattice. Drag points, Ctrl-drag "
                                                       "moves mesh, Enter applies, Esc cancels")
                                            .arg(c.size)});
        const auto& points = warp().warp_source_points;
        ASSERT_EQ(points.size(), c.size * c.size);
        EXPECT_EQ(points.front(), box.topLeft());
        EXPECT_EQ(points.back(), box.bottomRight());
        // Points are stored row by row, so index size - 1 ends the top row. With 3 x 3 that is
        // index 2 at (160, 30); a column-first order would have the bottom-left corner there.
        EXPECT_EQ(points[c.size - 1], box.topRight());
        EXPECT_EQ(warp().warp_target_points, points);
        // The source region is the box grown by 2; image points are relative to it.
        EXPECT_EQ(warp().warp_source_region, QRect(38, 28, 124, 64));
        // The first lattice point (40, 30) less the region's corner (38, 28) gives (2, 2). The
        // preview points on the next line are equal to these because the image, 124 pixels wide,
        // is too small to be reduced.
        EXPECT_EQ(warp().warp_source_image_points.front(), QPointF(2, 2));
        EXPECT_EQ(warp().warp_preview_image_points, warp().warp_source_image_points);
        EXPECT_EQ(canvas.cursor().shape(), Qt::CrossCursor);
    }
}

TEST_F(LatticeWarp, TriangleAffineMapsCornersAndRefusesDegenerateTriangles) {
    const std::array<QPointF, 3> source{QPointF(0, 0), QPointF(1, 0), QPointF(0, 1)};
    const std::array<QPointF, 3> target{QPointF(1, 2), QPointF(3, 3), QPointF(0, 5)};
    const auto affine = RasterCanvas::_triangle_affine(source, target);
    ASSERT_TRUE(affine.has_value());
    // Worked by hand from the corners. The step from (0, 0) to (1, 0) becomes (3, 3) - (1, 2) =
    // (2, 1), the first row; the step to (0, 1) becomes (0, 5) - (1, 2) = (-1, 3), the second; the
    // origin itself lands on (1, 2), the shift.
    const QTransform expected(2, 1, -1, 3, 1, 2);
    EXPECT_NEAR(affine->m11(), expected.m11(), 1e-9);
    EXPECT_NEAR(affine->m12(), expected.m12(), 1e-9);
    EXPECT_NEAR(affine->m21(), expected.m21(), 1e-9);
    EXPECT_NEAR(affine->m22(), expected.m22(), 1e-9);
    EXPECT_NEAR(affine->dx(), expected.dx(), 1e-9);
    EXPECT_NEAR(affine->dy(), expected.dy(), 1e-9);
    // A general triangle: every corner lands on its target.
    const std::array<QPointF, 3> p{QPointF(10, 5), QPointF(40, 12), QPointF(18, 50)};
    const std::array<QPointF, 3> q{QPointF(-3, 7), QPointF(55, 1), QPointF(20, 80)};
    const auto general = RasterCanvas::_triangle_affine(p, q);
    ASSERT_TRUE(general.has_value());
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(general->map(p[i]).x(), q[i].x(), 1e-9);
        EXPECT_NEAR(general->map(p[i]).y(), q[i].y(), 1e-9);
    }
    // The three corners lie on one line, so the triangle has no area: 1 * 3 - 3 * 1 = 0. No affine
    // map can be solved from it, and the result is an empty optional, which callers have to test
    // before use.
    EXPECT_FALSE(RasterCanvas::_triangle_affine({QPointF(0, 0), QPointF(1, 1), QPointF(3, 3)}, target).has_value());
}

// Each refusal must give exactly one status text and leave both the tool mode and the warp state
// as they were.
TEST_F(LatticeWarp, ActivationRefusals) {
    NoSelectAllCanvas bare{&project};
    QStringList bare_statuses;
    QObject::connect(&bare, &RasterCanvas::status_changed, [&](const QString& text) { bare_statuses << text; });
    struct Case {
        const char* name;
        void (*setup)(Layer&);
        std::optional<QRectF> selection;
        QString status;
    };
    // The last two cases are about size. An 80 x 1 rectangle is refused for its height. The other
    // is 381.5 wide but ends at x = -700 + 381.5 = -318.5, so what counts is the width left inside
    // the workspace and not that of the selection itself.
    const Case cases[] = {
        {"text layer", [](Layer& layer) { layer.layer_type = QStringLiteral("text"); }, QRectF(10, 10, 50, 50),
         "Selection Warp requires an active raster layer"},
        {"locked layer", [](Layer& layer) { layer.locked = true; }, QRectF(10, 10, 50, 50), "Active layer is locked"},
        {"no selection", [](Layer&) {}, std::nullopt, "Create a rectangle or lasso selection before using Warp"},
        {"one pixel high", [](Layer&) {}, QRectF(10, 10, 80, 1), "Selection is too small to warp"},
        {"thin inside the workspace", [](Layer&) {}, QRectF(-700, 10, 381.5, 80), "Selection is too small to warp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layer& layer = project.active_layer();
        // A full copy, put back at the end of the pass, so that a text type or a lock set by one
        // case does not cause the refusal in the next.
        const Layer saved = layer;
        c.setup(layer);
        auto& selection = CanvasProbe::selection(bare).selection_path;
        selection = QPainterPath();
        if (c.selection) selection.addRect(*c.selection);
        bare_statuses.clear();
        EXPECT_FALSE(bare.activate_selection_warp(QStringLiteral("Lattice 3 x 3")));
        EXPECT_EQ(bare_statuses, QStringList{c.status});
        EXPECT_FALSE(bare.warp_active());
        EXPECT_EQ(bare.tool_mode(), "draw");
        layer = saved;
    }
    // Five activations but one call: just the case with an empty selection falls back to
    // select_all, and the selections that are too small do not.
    EXPECT_EQ(bare.select_all_calls, 1);
}

// Activation with an empty selection must call select_all and then go on with the rectangle it
// finds, here (10, 20) to (110, 70).
TEST_F(LatticeWarp, ActivationWithoutASelectionWarpsWhatSelectAllSelects) {
    FixedSelectAllCanvas selecting{&project};
    paint_rect(QRect(0, 0, 320, 240), RED);
    ASSERT_TRUE(selecting.activate_selection_warp(QStringLiteral("Free Warp 2 x 2")));
    const auto& state = CanvasProbe::warp(selecting);
    EXPECT_EQ(state.warp_source_points,
              (QList<QPointF>{QPointF(10, 20), QPointF(110, 20), QPointF(10, 70), QPointF(110, 70)}));
    EXPECT_EQ(state.warp_original_selection.boundingRect(), QRectF(10, 20, 100, 50));
    // The source image holds only the selected pixels.
    const QImage& source = state.warp_source_image;
    // The region is the selection grown by 2 on each side, so the image starts at canvas (8, 18)
    // and measures 104 x 54. The whole layer is red, so the clear corners below, canvas (8, 18)
    // and (111, 71), come from masking with the selection. Image pixel (52, 27) is canvas (60,
    // 45), well inside.
    ASSERT_EQ(source.size(), QSize(104, 54));
    EXPECT_EQ(source.pixel(52, 27), RED.rgba());
    EXPECT_EQ(qAlpha(source.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(source.pixel(103, 53)), 0);
}

TEST_F(LatticeWarp, PreviewIsReducedToAtMost768Pixels) {
    RasterProject large{2000, 1000};
    RasterCanvas big{&large};
    QPainterPath path;
    path.addRect(QRectF(0, 0, 2000, 1000));
    CanvasProbe::selection(big).selection_path = path;
    // Set before activation, since the source region is fixed there. With no workspace around the
    // canvas the margin of 2 is cut off, and the source measures 2000 x 1000 instead of 2004 x
    // 1004.
    big.allow_offcanvas_workspace = false;
    ASSERT_TRUE(big.activate_selection_warp(QStringLiteral("Lattice 3 x 3")));
    const auto& state = CanvasProbe::warp(big);
    EXPECT_EQ(state.warp_source_image.size(), QSize(2000, 1000));
    EXPECT_EQ(state.warp_preview_image.size(), QSize(768, 384));
    // The longer side sets the factor: 768 / 2000 = 0.384, and 1000 * 0.384 = 384 for the height.
    // The preview points shrink by the same factor, so the last one lies at (768, 384), while the
    // source image keeps its full size for the commit.
    const double scale = 768.0 / 2000.0;
    ASSERT_EQ(state.warp_preview_image_points.size(), 9);
    EXPECT_DOUBLE_EQ(state.warp_preview_image_points[8].x(), 2000 * scale);
    EXPECT_DOUBLE_EQ(state.warp_preview_image_points[8].y(), 1000 * scale);
}

// A commit needs target points that differ from the source points. After a reset the lattice is at
// rest again, so it is refused just like one that was never touched, and both refusals leave the
// warp active.
TEST_F(LatticeWarp, UntouchedOrResetLatticeHasNothingToApply) {
    paint_rect(QRect(50, 50, 60, 60), RED);
    select_rect(QRectF(50, 50, 60, 60));
    ASSERT_TRUE(canvas.activate_selection_warp(QStringLiteral("Lattice 3 x 3")));
    const KeyPixels before = key_pixels(project, 1, layer_id());
    statuses.clear();
    EXPECT_FALSE(canvas.commit_selection_warp());
    // Index 4 is the middle of the 3 x 3 lattice, at (80, 80). The drag gives the reset something
    // to undo, and its release adds the second text in the list below.
    drag_point(4, QPointF(10, 5));
    ASSERT_TRUE(canvas.reset_selection_warp());
    EXPECT_EQ(warp().warp_selected_index, -1);
    EXPECT_FALSE(canvas.commit_selection_warp());
    EXPECT_EQ(statuses, (QStringList{"Selection Warp has no deformation to apply",
                                     "Selection Warp preview updated. Enter applies, Esc cancels",
                                     "Selection Warp mesh reset", "Selection Warp has no deformation to apply"}));
    EXPECT_TRUE(canvas.warp_active());
    EXPECT_EQ(canvas.tool_mode(), "warp");
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(compare_key_pixels(before, key_pixels(project, 1, layer_id())), "");
}

TEST_F(LatticeWarp, MovedCornerWarpsPixelsAsOneUndoableCommand) {
    // At frame 1 the key exists; at frame 3 the commit makes a copy of it.
    for (const int frame : {1, 3}) {
        SCOPED_TRACE(frame);
        // A new project for each pass: the commit of the pass at frame 1 changes the key there,
        // and the pass at frame 3 needs an untouched key at frame 1 and none of its own.
        RasterProject scene{320, 240};
        RasterCanvas tool{&scene};
        std::vector<HistoryCommand> emitted;
        QStringList texts;
        std::vector<int> contents;
        std::vector<bool> selections;
        QObject::connect(&tool, &RasterCanvas::undo_command, [&](const HistoryCommand& c) { emitted.push_back(c); });
        QObject::connect(&tool, &RasterCanvas::status_changed, [&](const QString& t) { texts << t; });
        QObject::connect(&tool, &RasterCanvas::content_changed, [&](int f) { contents.push_back(f); });
        QObject::connect(&tool, &RasterCanvas::selection_changed, [&](bool has) { selections.push_back(has); });
        const QString id = scene.active_layer_id;
        {
            // The braces end the painter first and then release the image handle, both before the
            // layer is marked dirty.
            ImageHandle image = scene.edit_image(1, id);
            QPainter painter(image.get());
            painter.fillRect(QRect(100, 60, 60, 60), RED);
            painter.fillRect(QRect(20, 20, 10, 10), QColor(0, 0, 255));
        }
        scene.mark_dirty(1, id);
        // The frame has to be set before activation, because a commit on another frame than the
        // one the warp began on is turned into a cancel.
        scene.current_frame = frame;
        tool.invalidate();
        tool.refresh_frame();
        QPainterPath path;
        path.addRect(QRectF(100, 60, 60, 60));
        CanvasProbe::selection(tool).selection_path = path;
        ASSERT_TRUE(tool.activate_selection_warp(QStringLiteral("Free Warp 2 x 2")));
        EXPECT_FALSE(scene.exact(id, frame) && frame == 3) << "activation must not make a key";
        // Taken after activation and before the commit, this is what undo must bring back. At
        // frame 3 that means no key of its own, so undo has to remove the copy as well as the
        // warped pixels.
        const KeyPixels before = key_pixels(scene, frame, id);

        auto& state = CanvasProbe::warp(tool);
        // Written directly, so no press, release or clamping plays a part. The corner starts at
        // (160, 120), and the other three stay where they are.
        state.warp_target_points[3] += QPointF(50, 30);  // bottom-right corner to (210, 150)
        texts.clear();
        ASSERT_TRUE(tool.commit_selection_warp());
        ASSERT_EQ(emitted.size(), 1u);
        EXPECT_EQ(texts.back(), "Selection Warp committed");
        EXPECT_EQ(contents, std::vector<int>{frame});
        EXPECT_EQ(selections, std::vector<bool>{true});
        EXPECT_FALSE(tool.warp_active());
        EXPECT_EQ(tool.tool_mode(), "transform");
        const RasterStep* step = emitted.front().raster();
        ASSERT_NE(step, nullptr);
        EXPECT_EQ(step->frame, frame);
        // At frame 3 the step has to record that the commit made the key and that it began as a
        // copy of the held drawing; at frame 1 both flags stay false.
        EXPECT_EQ(step->created_key, frame == 3);
        EXPECT_EQ(step->duplicate_held, frame == 3);

        // A deep copy, so the checks below do not depend on an image that the undo and redo
        // further down may change.
        const QImage after_image = scene.decode(frame, id)->copy();
        // Both triangles meet on the TL-BR diagonal without a seam.
        for (double t = 0.05; t < 0.91; t += 0.05) {
            const QPointF p = QPointF(100, 60) + (QPointF(210, 150) - QPointF(100, 60)) * t;
            EXPECT_EQ(after_image.pixel(int(p.x()), int(p.y())), RED.rgba()) << p.x() << "," << p.y();
        }
        EXPECT_EQ(after_image.pixel(195, 140), RED.rgba());  // newly covered
        EXPECT_EQ(after_image.pixel(105, 65), RED.rgba());   // near the fixed corner
        // At y = 70 the moved right edge lies at x = 160 + 50 * 10 / 90, about 165.6, so x = 200
        // is outside. On the next line, the bottom edge at x = 110 lies at y = 120 + 30 * 10 /
        // 110, about 122.7, so y = 140 is below it.
        EXPECT_EQ(qAlpha(after_image.pixel(200, 70)), 0);    // right of the moved right edge
        EXPECT_EQ(qAlpha(after_image.pixel(110, 140)), 0);   // below the lattice
        EXPECT_EQ(after_image.pixel(25, 25), QColor(0, 0, 255).rgba());  // outside the selection

        // The selection takes the shape of the warped lattice, and the transform pivot moves to
        // the centre of its new bounds, ready for the transform tool that the commit switches to.
        const QPainterPath& selection = CanvasProbe::selection(tool).selection_path;
        EXPECT_TRUE(selection.contains(QPointF(195, 140)));
        EXPECT_FALSE(selection.contains(QPointF(200, 70)));
        EXPECT_EQ(tool.transform_pivot, selection.boundingRect().center());
        EXPECT_IMAGES_EQ(settled_composite(tool), scene.composite(frame));

        const KeyPixels after = key_pixels(scene, frame, id);
        // The last argument picks the direction: false restores the pixels from before the commit,
        // true puts the warped ones back. The command acts on the project alone, so the selection
        // keeps its warped shape after the undo.
        apply_raster_command(scene, emitted.front(), false);
        EXPECT_EQ(compare_key_pixels(before, key_pixels(scene, frame, id)), "");
        EXPECT_TRUE(CanvasProbe::selection(tool).selection_path.contains(QPointF(195, 140)));
        apply_raster_command(scene, emitted.front(), true);
        EXPECT_EQ(compare_key_pixels(after, key_pixels(scene, frame, id)), "");
    }
}

TEST_F(LatticeWarp, WarpAcrossTheCanvasEdgeRecordsOffCanvasTiles) {
    paint_rect(QRect(270, 100, 50, 40), RED);
    select_rect(QRectF(270, 100, 50, 40));
    ASSERT_TRUE(canvas.activate_selection_warp(QStringLiteral("Free Warp 2 x 2")));
    const KeyPixels before = key_pixels(project, 1, layer_id());
    // No tiles exist outside the canvas yet, so the ones found after the commit can only come from
    // the warp.
    ASSERT_TRUE(before.tiles.empty());
    // Indices 1 and 3 are the two right corners. Moving both by 60 stretches the square from 50 to
    // 110 pixels wide, so its right edge goes from the canvas edge at 320 to 380.
    warp().warp_target_points[1] += QPointF(60, 0);
    warp().warp_target_points[3] += QPointF(60, 0);
    ASSERT_TRUE(canvas.commit_selection_warp());
    ASSERT_EQ(commands.size(), 1u);
    const RasterStep* step = commands.front().raster();
    // The tiles outside the canvas are part of the step; without them a redo would bring back only
    // the pixels inside the canvas.
    ASSERT_TRUE(step->offcanvas_after.has_value());
    const KeyPixels after = key_pixels(project, 1, layer_id());
    EXPECT_FALSE(after.tiles.empty());
    // x = 340 is 20 pixels beyond the canvas edge, where the layer's own image has no pixel, so
    // the workspace has to be rendered to see it.
    const QImage patch = project.render_layer_workspace_region(1, layer_id(), QRectF(340, 110, 1, 1));
    EXPECT_EQ(patch.pixel(0, 0), RED.rgba());
    EXPECT_IMAGES_EQ(settled_composite(canvas), project.composite(1));

    apply_raster_command(project, commands.front(), false);
    EXPECT_EQ(compare_key_pixels(before, key_pixels(project, 1, layer_id())), "");
    apply_raster_command(project, commands.front(), true);
    EXPECT_EQ(compare_key_pixels(after, key_pixels(project, 1, layer_id())), "");
}

TEST_F(LatticeWarp, MeshDragMovesOnlyTheLassoedPixels) {
    // Blue square with a red triangle; only the triangle is selected.
    paint_rect(QRect(100, 50, 100, 100), QColor(0, 0, 255));
    // The slanted side runs along x + y = 250. The lattice spans the bounds of the path, the full
    // 100 x 100 square, so the blue half lies inside the mesh and stays put only because the path
    // masks it.
    QPainterPath triangle;
    triangle.addPolygon(QPolygonF({QPointF(100, 50), QPointF(200, 50), QPointF(100, 150)}));
    triangle.closeSubpath();
    {
        ImageHandle image = project.edit_image(1, layer_id());
        QPainter painter(image.get());
        painter.fillPath(triangle, RED);
    }
    project.mark_dirty(1, layer_id());
    canvas.invalidate();
    canvas.refresh_frame();
    CanvasProbe::selection(canvas).selection_path = triangle;
    ASSERT_TRUE(canvas.activate_selection_warp(QStringLiteral("Lattice 3 x 3")));
    const KeyPixels before = key_pixels(project, 1, layer_id());

    // Ctrl counts at the press alone: it makes the drag move the whole mesh, and the update
    // without it still shifts all points by (30, 0).
    canvas._begin_warp(QPointF(120, 70), Qt::ControlModifier);
    canvas._update_warp(QPointF(150, 70), Qt::NoModifier);
    canvas._finish_warp_drag();
    ASSERT_TRUE(canvas.commit_selection_warp());
    ASSERT_EQ(commands.size(), 1u);
    // To check a pixel, step back 30 in x. (110, 80) comes from (80, 80), outside the triangle, so
    // it is cleared; (145, 60) comes from (115, 60), with a sum of 175, inside it. (190, 140)
    // comes from (160, 140), with a sum of 300, so the moved triangle does not reach it and the
    // blue remains.
    EXPECT_EQ(qAlpha(layer_pixel(110, 80)), 0);             // left behind by the triangle
    EXPECT_EQ(layer_pixel(145, 60), RED.rgba());            // where it went
    EXPECT_EQ(layer_pixel(190, 140), QColor(0, 0, 255).rgba());  // unselected, untouched
    EXPECT_EQ(layer_pixel(120, 145), QColor(0, 0, 255).rgba());
    EXPECT_IMAGES_EQ(settled_composite(canvas), project.composite(1));
    const KeyPixels after = key_pixels(project, 1, layer_id());
    apply_raster_command(project, commands.front(), false);
    EXPECT_EQ(compare_key_pixels(before, key_pixels(project, 1, layer_id())), "");
    apply_raster_command(project, commands.front(), true);
    EXPECT_EQ(compare_key_pixels(after, key_pixels(project, 1, layer_id())), "");
}

// Here the lattice did move, so the commit gets past the deformation check, but the warped result
// equals the old pixels. No command may be sent and no key may be left at frame 4, and the warp
// stays open for another try.
TEST_F(LatticeWarp, WarpOfEmptyPixelsMakesNoChangeAndKeepsTheWarp) {
    project.current_frame = 4;
    select_rect(QRectF(50, 50, 60, 60));
    ASSERT_TRUE(canvas.activate_selection_warp(QStringLiteral("Lattice 3 x 3")));
    drag_point(4, QPointF(12, -7));
    statuses.clear();
    EXPECT_FALSE(canvas.commit_selection_warp());
    EXPECT_EQ(statuses, QStringList{"Selection Warp made no pixel change"});
    EXPECT_TRUE(commands.empty());
    EXPECT_FALSE(project.exact(layer_id(), 4));
    EXPECT_TRUE(canvas.warp_active());
}

// A warp belongs to the frame and layer it was activated on. If either differs at commit time,
// nothing is written: the cancel reports itself first and the reason follows as a second text.
TEST_F(LatticeWarp, CommitAfterFrameOrLayerChangeCancels) {
    struct Case {
        const char* name;
        void (*change)(RasterProject&);
    };
    // ASSERT_TRUE leaves just the function it stands in, here the lambda, so a failed add_layer
    // marks the test as failed but the loop goes on.
    const Case cases[] = {
        {"frame", [](RasterProject& p) { p.current_frame = 2; }},
        {"layer", [](RasterProject& p) { ASSERT_TRUE(p.add_layer()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RasterProject scene{320, 240};
        RasterCanvas tool{&scene};
        std::vector<HistoryCommand> emitted;
        QStringList texts;
        QObject::connect(&tool, &RasterCanvas::undo_command, [&](const HistoryCommand& cmd) { emitted.push_back(cmd); });
        QObject::connect(&tool, &RasterCanvas::status_changed, [&](const QString& t) { texts << t; });
        // Kept from the start, because the layer case makes another layer active. The comparison
        // at the end has to read the layer that was being warped, at frame 1, whatever is current
        // by then.
        const QString id = scene.active_layer_id;
        {
            ImageHandle image = scene.edit_image(1, id);
            // The painter is a temporary that ends with this statement, so painting is finished
            // before the handle is released and the layer marked dirty.
            QPainter(image.get()).fillRect(QRect(50, 50, 60, 60), RED);
        }
        scene.mark_dirty(1, id);
        const KeyPixels before = key_pixels(scene, 1, id);
        QPainterPath path;
        path.addRect(QRectF(50, 50, 60, 60));
        CanvasProbe::selection(tool).selection_path = path;
        ASSERT_TRUE(tool.activate_selection_warp(QStringLiteral("Lattice 3 x 3")));
        CanvasProbe::warp(tool).warp_target_points[4] += QPointF(9, 9);
        c.change(scene);
        texts.clear();
        EXPECT_FALSE(tool.commit_selection_warp());
        EXPECT_EQ(texts, (QStringList{"Selection Warp cancelled",
                                      "Selection Warp cancelled because the active frame or layer changed"}));
        EXPECT_TRUE(emitted.empty());
        EXPECT_FALSE(tool.warp_active());
        EXPECT_EQ(tool.tool_mode(), "transform");
        EXPECT_EQ(compare_key_pixels(before, key_pixels(scene, 1, id)), "");
    }
}

// The lock is checked again at commit and not just at activation. The refusal keeps the moved
// points, so once the layer is unlocked the same warp can be committed without starting over.
TEST_F(LatticeWarp, LockAfterActivationRefusesTheCommitAndKeepsTheWarp) {
    paint_rect(QRect(50, 50, 60, 60), RED);
    select_rect(QRectF(50, 50, 60, 60));
    ASSERT_TRUE(canvas.activate_selection_warp(QStringLiteral("Lattice 3 x 3")));
    warp().warp_target_points[4] += QPointF(9, 9);
    const KeyPixels before = key_pixels(project, 1, layer_id());
    project.active_layer().locked = true;
    statuses.clear();
    EXPECT_FALSE(canvas.commit_selection_warp());
    EXPECT_EQ(statuses, QStringList{"Active layer is locked"});
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(canvas.warp_active());
    EXPECT_EQ(compare_key_pixels(before, key_pixels(project, 1, layer_id())), "");
    project.active_layer().locked = false;
    EXPECT_TRUE(canvas.commit_selection_warp());
    EXPECT_EQ(commands.size(), 1u);
}

TEST_F(LatticeWarp, PressPicksTheNearestPointLaterOnTies) {
    select_rect(QRectF(100, 100, 4, 40));
    ASSERT_TRUE(canvas.activate_selection_warp(QStringLiteral("Free Warp 2 x 2")));
    // (102, 100) is 2 px from both top corners.
    canvas._begin_warp(QPointF(102, 100), Qt::NoModifier);
    // The drag index lives only as long as the drag and goes back to -1 on release, while the
    // selected index stays, as nudging needs to know the picked point afterwards.
    EXPECT_TRUE(warp().warp_dragging);
    EXPECT_EQ(warp().warp_drag_index, 1);
    EXPECT_EQ(warp().warp_selected_index, 1);
    EXPECT_EQ(canvas.cursor().shape(), Qt::ClosedHandCursor);
    canvas._finish_warp_drag();
    EXPECT_FALSE(warp().warp_dragging);
    EXPECT_EQ(warp().warp_drag_index, -1);
    EXPECT_EQ(warp().warp_selected_index, 1);
    EXPECT_EQ(canvas.cursor().shape(), Qt::CrossCursor);

    // The pick reach is 12 px on screen, whatever the zoom.
    canvas.zoom = 3.0;
    // Turns 12 screen pixels into layer pixels; the lower limit keeps the divisor from getting
    // near zero. With a view scale of 3, for example, the reach is 4, so a press at y = 144.4
    // misses the point at (100, 140) and one at y = 143.6 picks it.
    const double reach = 12.0 / std::max(0.02, canvas.view_scale());
    // The far press lies at 1.1 times the reach, which is then under 11 and would still fall
    // within 12 unscaled pixels.
    ASSERT_LT(reach, 10.0);  // so a reach of 12 layer pixels would pick the far press
    statuses.clear();
    canvas._begin_warp(QPointF(100, 140 + 1.1 * reach), Qt::NoModifier);
    EXPECT_FALSE(warp().warp_dragging);
    EXPECT_EQ(statuses, QStringList{"Drag a lattice point, or Ctrl-drag inside the mesh to move all points"});
    canvas._begin_warp(QPointF(100, 140 + 0.9 * reach), Qt::NoModifier);
    EXPECT_TRUE(warp().warp_dragging);
    EXPECT_EQ(warp().warp_drag_index, 2);
    canvas._finish_warp_drag();
}

TEST_F(LatticeWarp, DragsFollowShiftAndStayInTheWorkspace) {
    select_rect(QRectF(40, 40, 100, 100));
    ASSERT_TRUE(canvas.activate_selection_warp(QStringLiteral("Lattice 3 x 3")));
    // A copy of the lattice at rest, with its middle point, index 4, at (90, 90). Expected
    // positions are worked out from it, not from the targets that the drags change.
    const QList<QPointF> rest = warp().warp_source_points;
    const QRectF workspace = canvas._workspace_rect();

    // Shift keeps the larger component; x wins a tie.
    canvas._begin_warp(rest[4], Qt::NoModifier);
    canvas._update_warp(rest[4] + QPointF(5, 5), Qt::ShiftModifier);
    EXPECT_EQ(warp().warp_target_points[4], rest[4] + QPointF(5, 0));
    // Each update counts from the press and not from the last update: the point ends at (90, 83),
    // with nothing left of the 5 pixels in x from the call before.
    canvas._update_warp(rest[4] + QPointF(2, -7), Qt::ShiftModifier);
    EXPECT_EQ(warp().warp_target_points[4], rest[4] + QPointF(0, -7));
    // Far off, the point stops at the workspace edge; the others stay.
    canvas._update_warp(rest[4] + QPointF(-5000, 9000), Qt::NoModifier);
    // Each axis is clamped by itself, so a move too far to the left and too far down ends in the
    // bottom-left corner of the workspace.
    EXPECT_EQ(warp().warp_target_points[4], QPointF(workspace.left(), workspace.bottom()));
    for (int i = 0; i < rest.size(); ++i) {
        if (i != 4) {
            EXPECT_EQ(warp().warp_target_points[i], rest[i]);
        }
    }
    canvas._finish_warp_drag();

    // A miss without Ctrl only hints; nothing is picked or moved.
    const QList<QPointF> moved = warp().warp_target_points;
    statuses.clear();
    canvas._begin_warp(QPointF(70, 70), Qt::NoModifier);
    EXPECT_EQ(statuses, QStringList{"Drag a lattice point, or Ctrl-drag inside the mesh to move all points"});
    EXPECT_FALSE(warp().warp_dragging);
    EXPECT_EQ(warp().warp_selected_index, 4);
    // Ctrl outside the mesh hints too.
    canvas._begin_warp(QPointF(300, 20), Qt::ControlModifier);
    EXPECT_FALSE(warp().warp_dragging);

    // Ctrl inside the mesh moves every point and unpicks the picked one.
    canvas.reset_selection_warp();
    // Picks a point first, so that the change of the selected index to -1 by the mesh drag below
    // can be seen.
    canvas._begin_warp(rest[0], Qt::NoModifier);
    canvas._finish_warp_drag();
    ASSERT_EQ(warp().warp_selected_index, 0);
    canvas._begin_warp(QPointF(70, 70), Qt::ControlModifier);
    ASSERT_TRUE(warp().warp_dragging);
    EXPECT_TRUE(warp().warp_drag_all);
    EXPECT_EQ(warp().warp_selected_index, -1);
    // From (70, 70) to (80, 65) is a shift of (10, -5), which each point gets in full, with no
    // falloff from the press.
    canvas._update_warp(QPointF(80, 65), Qt::NoModifier);
    for (int i = 0; i < rest.size(); ++i) EXPECT_EQ(warp().warp_target_points[i], rest[i] + QPointF(10, -5));
    canvas._update_warp(QPointF(70, -5000), Qt::NoModifier);
    // Points are clamped one by one and the mesh is not stopped as a whole, so all three rows
    // collapse onto the top edge.
    for (const QPointF& p : warp().warp_target_points) EXPECT_EQ(p.y(), workspace.top());
    statuses.clear();
    canvas._finish_warp_drag();
    EXPECT_EQ(statuses, QStringList{"Selection Warp preview updated. Enter applies, Esc cancels"});
    // Without a drag the release says nothing.
    canvas._finish_warp_drag();
    EXPECT_EQ(statuses.size(), 1);
}

TEST_F(LatticeWarp, OutlineFollowsTheLatticeBilinearly) {
    select_rect(QRectF(0, 0, 100, 100));
    // With no warp active the outline is the selection itself and the boundary is empty, so both
    // can be asked for at any time.
    EXPECT_EQ(canvas._warped_selection_path(), CanvasProbe::selection(canvas).selection_path);
    EXPECT_TRUE(canvas._warp_boundary_path().isEmpty());
    ASSERT_TRUE(canvas.activate_selection_warp(QStringLiteral("Free Warp 2 x 2")));
    EXPECT_EQ(canvas._warp_map_point(QPointF(30, 70)), QPointF(30, 70));
    warp().warp_target_points[3] = QPointF(140, 120);
    // The corner moved by (40, 20). In the middle of the cell each corner weighs a quarter, so the
    // point shifts by (10, 5), from (50, 50) to (60, 55); at the corner itself the weight is 1 and
    // the full shift applies.
    EXPECT_EQ(canvas._warp_map_point(QPointF(50, 50)), QPointF(60, 55));
    EXPECT_EQ(canvas._warp_map_point(QPointF(100, 100)), QPointF(140, 120));
    EXPECT_EQ(canvas._warp_map_point(QPointF(-50, 0)), QPointF(0, 0));  // clamped to the lattice
    const QPainterPath outline = canvas._warped_selection_path();
    // At y = 110 the right edge from (100, 0) to (140, 120) lies at x of about 136.7, so 130 is
    // inside. At y = 20 it lies at about 106.7, so 130 is outside.
    EXPECT_TRUE(outline.contains(QPointF(130, 110)));
    EXPECT_FALSE(outline.contains(QPointF(130, 20)));
    const QPainterPath boundary = canvas._warp_boundary_path();
    // The boundary goes round the lattice and not through the points in stored order: indices 0,
    // 1, 3, 2 and back to 0. Stored order would cross over itself.
    EXPECT_EQ(boundary.toFillPolygon(),
              QPolygonF({QPointF(0, 0), QPointF(100, 0), QPointF(140, 120), QPointF(0, 100), QPointF(0, 0)}));
}

TEST_F(LatticeWarp, NudgeResetAndCancelLeaveTheLayerAlone) {
    paint_rect(QRect(50, 50, 60, 60), RED);
    select_rect(QRectF(50, 50, 60, 60));
    const QPainterPath selection = CanvasProbe::selection(canvas).selection_path;
    const KeyPixels before = key_pixels(project, 1, layer_id());
    // Before an activation there is no warp to act on, and all three calls have to refuse.
    EXPECT_FALSE(canvas.cancel_selection_warp());
    EXPECT_FALSE(canvas.reset_selection_warp());
    EXPECT_FALSE(canvas.commit_selection_warp());
    ASSERT_TRUE(canvas.activate_selection_warp(QStringLiteral("Lattice 3 x 3")));
    EXPECT_FALSE(canvas.nudge_selection_warp(1, 0));  // nothing picked

    drag_point(8, QPointF(0, 0));  // picks the bottom-right point
    statuses.clear();
    ASSERT_TRUE(canvas.nudge_selection_warp(1, 0));
    ASSERT_TRUE(canvas.nudge_selection_warp(0, -10));
    // The point starts at (110, 110), and the nudges add up: 1 to the right, then 10 up. A nudge
    // too far is clamped to the workspace like a drag and still returns true.
    EXPECT_EQ(warp().warp_target_points[8], QPointF(111, 100));
    EXPECT_TRUE(canvas.nudge_selection_warp(-9000, 0));
    EXPECT_EQ(warp().warp_target_points[8].x(), canvas._workspace_rect().left());
    EXPECT_EQ(statuses.back(), "Selection Warp point nudged");
    ASSERT_TRUE(canvas.reset_selection_warp());
    EXPECT_EQ(warp().warp_target_points, warp().warp_source_points);
    // The reset also dropped the picked point, so there is nothing left to nudge until another
    // press picks one.
    EXPECT_FALSE(canvas.nudge_selection_warp(1, 0));

    drag_point(0, QPointF(-8, 3));
    statuses.clear();
    ASSERT_TRUE(canvas.cancel_selection_warp());
    EXPECT_EQ(statuses, QStringList{"Selection Warp cancelled"});
    EXPECT_FALSE(canvas.warp_active());
    // A cancel empties the points and the source image, but the lattice size stays at 3 and the
    // selection keeps its unwarped shape.
    EXPECT_TRUE(warp().warp_target_points.isEmpty());
    EXPECT_TRUE(warp().warp_source_image.isNull());
    EXPECT_EQ(canvas.tool_mode(), "transform");
    EXPECT_EQ(canvas.warp_rows, 3);
    EXPECT_EQ(CanvasProbe::selection(canvas).selection_path, selection);
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(changed.empty());
    EXPECT_EQ(compare_key_pixels(before, key_pixels(project, 1, layer_id())), "");
}

// Goes through a null image, a 1 x 4 lattice, whose count of four points fits but whose single row
// forms no cell, and a target list one point short. All of them must leave the target clear.
TEST_F(LatticeWarp, PaintWarpImageDrawsNothingForBadInput) {
    QImage target = empty_image(40, 40);
    QImage source = empty_image(10, 10);
    source.fill(RED);
    const QList<QPointF> four{QPointF(0, 0), QPointF(10, 0), QPointF(0, 10), QPointF(10, 10)};
    const QList<QPointF> moved{QPointF(0, 0), QPointF(30, 0), QPointF(0, 30), QPointF(30, 30)};
    QPainter painter(&target);
    RasterCanvas::_paint_warp_image(painter, QImage(), four, moved, 2, 2);
    RasterCanvas::_paint_warp_image(painter, source, four, moved, 1, 4);
    RasterCanvas::_paint_warp_image(painter, source, four, moved.mid(0, 3), 2, 2);
    EXPECT_FALSE(image_has_visible_alpha(target));
    // The same call with good input scales the image three times, seamlessly.
    RasterCanvas::_paint_warp_image(painter, source, four, moved, 2, 2, 1.0, false);
    painter.end();
    // The corner at (10, 10) goes to (30, 30), so pixels 0 to 29 must be exactly red on both axes,
    // including those on the diagonal where the two triangles meet. ASSERT_EQ stops at the first
    // wrong pixel instead of reporting up to 900.
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) ASSERT_EQ(target.pixel(x, y), RED.rgba()) << x << "," << y;
    }
    EXPECT_EQ(qAlpha(target.pixel(31, 31)), 0);
}

}  // namespace
}  // namespace ov::test
