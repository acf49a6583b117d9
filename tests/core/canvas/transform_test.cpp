/*
 * Checks the pixel edits of a RasterCanvas on a raster layer: numeric transforms, flips, crops and
 * the interactive transform drag, along with the pivot, the gizmo and the readout. Tests paint
 * solid blocks into a project, set the selection and pivot directly, run one edit and compare the
 * whole workspace, off-canvas tiles included, with an image built from expected rectangles.
 * Recorded commands are undone and redone on the project to prove that they restore the pixels
 * exactly. A drag runs through _begin_transform, _update_transform and _finish_transform; until
 * the last call the layer stays untouched and just a preview moves.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QTimer>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "core/canvas/raster_canvas.h"
#include "core/layers/helpers.h"
#include "core/monotonic_clock.h"
#include "support/canvas_helpers.h"
#include "support/image_assert.h"
#include "support/raster_history.h"

namespace ov::test {
namespace {

// Opaque and clearly different, so swapped or turned halves show up in an exact image comparison.
const QColor RED(255, 0, 0);
const QColor BLUE(0, 0, 255);

// A 320 x 240 scene whose workspace reaches one canvas size beyond each edge.
class PixelTransform : public ::testing::Test {
protected:
    // Connected before any painting or selecting, so a test that needs a clean list clears
    // statuses or commands itself.
    void SetUp() override {
        QObject::connect(&canvas, &RasterCanvas::undo_command,
                         [this](const HistoryCommand& command) { commands.push_back(command); });
        QObject::connect(&canvas, &RasterCanvas::status_changed, [this](const QString& text) { statuses << text; });
        QObject::connect(&canvas, &RasterCanvas::selection_changed, [this](bool) { ++selection_signals; });
    }

    // Read from the project on each call, so it follows a change of the active layer.
    QString layer_id() const { return project.active_layer_id; }
    QRectF workspace() const { return project.workspace_rect(); }

    // Paints a block anywhere in the workspace of the key at `frame`.
    void paint_block(int frame, const QRect& rect, const QColor& color) {
        // Rendering the region first yields an image of the right size for the write; its old
        // content is then filled over, so a block replaces whatever was there.
        QImage patch = project.render_layer_workspace_region(frame, layer_id(), QRectF(rect));
        patch.fill(color);
        project.write_layer_workspace_region(frame, layer_id(), QRectF(rect), patch);
        // The pixels were written to the project behind the canvas's back, so the canvas is told
        // to pick them up.
        canvas.refresh_frame();
    }

    // The two-colour block the edits move: red left half, blue right half.
    void paint_pattern(int frame = 1) {
        // Together the halves cover (100, 100) to (140, 110). They meet at x = 120, and the centre
        // (120, 105) is the pivot that most tests below pass to select.
        paint_block(frame, QRect(100, 100, 20, 10), RED);
        paint_block(frame, QRect(120, 100, 20, 10), BLUE);
    }

    void select(const QRectF& rect, QPointF pivot) {
        QPainterPath path;
        path.addRect(rect);
        // The path is set directly in the canvas state instead of through a selection tool, so the
        // pivot has to be given too; nothing derives it from the rectangle here.
        CanvasProbe::selection(canvas).selection_path = path;
        canvas.transform_pivot = pivot;
    }
    QRectF selection_bounds() { return CanvasProbe::selection(canvas).selection_path.boundingRect(); }

    // The layer over the whole workspace: canvas image and tiles.
    QImage layer_image(int frame) { return project.render_layer_workspace_region(frame, layer_id(), workspace()); }

    // A workspace image with the given blocks (layer coordinates).
    QImage expected_image(const std::vector<std::pair<QRect, QColor>>& blocks) {
        // The workspace starts at negative coordinates, (-320, -240) for this scene, so blocks are
        // shifted by (320, 240) when drawn: layer point (100, 100) is image point (420, 340).
        // Anything not covered by a block stays clear, which makes stray pixels fail the
        // comparison.
        const QRect area = workspace().toRect();
        QImage image = empty_image(area.width(), area.height());
        QPainter painter(&image);
        for (const auto& [rect, color] : blocks) painter.fillRect(rect.translated(-area.topLeft()), color);
        return image;
    }

    // Runs one edit that must record one command: undo gives back the before
    // pixels, redo the after pixels, and the canvas composite matches the scene.
    void expect_one_exact_command(int frame, const std::function<bool()>& edit) {
        const KeyPixels before = key_pixels(project, frame, layer_id());
        // Cleared so that the count below belongs to this edit alone, even when a test calls this
        // helper several times.
        commands.clear();
        ASSERT_TRUE(edit());
        ASSERT_EQ(commands.size(), 1u);
        // Compared before the undo and redo below, which are applied to the project and not
        // through the canvas.
        EXPECT_IMAGES_EQ(project.composite(frame), settled_composite(canvas));
        const KeyPixels after = key_pixels(project, frame, layer_id());
        // False undoes the command and true redoes it. compare_key_pixels returns an empty string
        // when both sides agree. The helper ends on the redo, so callers find the edited pixels in
        // place.
        apply_raster_command(project, commands.front(), false);
        EXPECT_EQ(compare_key_pixels(before, key_pixels(project, frame, layer_id())), "");
        apply_raster_command(project, commands.front(), true);
        EXPECT_EQ(compare_key_pixels(after, key_pixels(project, frame, layer_id())), "");
    }

    // Declared ahead of the project and the canvas, so it exists before them and outlives them.
    ManualClock clock;
    RasterProject project{320, 240};
    RasterCanvas canvas{&project};
    std::vector<HistoryCommand> commands;
    QStringList statuses;
    // Counts emissions of selection_changed; the value it carries is ignored.
    int selection_signals = 0;
};

TEST_F(PixelTransform, NumericTransformsAreExact) {
    struct Case {
        const char* name;
        // The expected blocks follow from scaling and turning about the pivot, then moving.
        // Rotating by 90 about (120, 105) takes (x, y) to (225 - y, x - 15), so the red block at x
        // 100 to 120, y 100 to 110 lands at x 115 to 125, y 85 to 105. Rotating by 450 must give
        // the same.
        double tx, ty, rotation, sx, sy;
        // Without a value the canvas's own pivot is used. A given one replaces it: after the turn
        // about (0, 0) the canvas's pivot is expected to be (0, 0) and no longer (120, 105).
        std::optional<QPointF> pivot;
        std::vector<std::pair<QRect, QColor>> blocks;
        // The selection and the pivot are carried along unclipped, even where pixels are lost.
        // Moved by -430, the red block would start at -330; the workspace ends at -320, so 10 of
        // its 20 columns go, but the selection still starts at -330.
        QRectF selection;
        QPointF pivot_after;
        // When false, the canvas edge is the limit instead of the workspace edge: a move by -110
        // puts the red block at -10 to 10, and the part left of 0 is dropped.
        bool allow_offcanvas = true;
    };
    const Case cases[] = {
        {"move",
         10,
         -5,
         0,
         1,
         1,
         std::nullopt,
         {{QRect(110, 95, 20, 10), RED}, {QRect(130, 95, 20, 10), BLUE}},
         QRectF(110, 95, 40, 10),
         QPointF(130, 100)},
        {"rotate 90 about the pivot",
         0,
         0,
         90,
         1,
         1,
         std::nullopt,
         {{QRect(115, 85, 10, 20), RED}, {QRect(115, 105, 10, 20), BLUE}},
         QRectF(115, 85, 10, 40),
         QPointF(120, 105)},
        {"rotate 450, a quarter turn",
         0,
         0,
         450,
         1,
         1,
         std::nullopt,
         {{QRect(115, 85, 10, 20), RED}, {QRect(115, 105, 10, 20), BLUE}},
         QRectF(115, 85, 10, 40),
         QPointF(120, 105)},
        {"rotate -180 with a move",
         5,
         0,
         -180,
         1,
         1,
         std::nullopt,
         {{QRect(125, 100, 20, 10), RED}, {QRect(105, 100, 20, 10), BLUE}},
         QRectF(105, 100, 40, 10),
         QPointF(125, 105)},
        {"rotate -90 about the pivot",
         0,
         0,
         -90,
         1,
         1,
         std::nullopt,
         {{QRect(115, 105, 10, 20), RED}, {QRect(115, 85, 10, 20), BLUE}},
         QRectF(115, 85, 10, 40),
         QPointF(120, 105)},
        {"mirror x",
         0,
         0,
         0,
         -1,
         1,
         std::nullopt,
         {{QRect(120, 100, 20, 10), RED}, {QRect(100, 100, 20, 10), BLUE}},
         QRectF(100, 100, 40, 10),
         QPointF(120, 105)},
        {"rotate 90 about the origin, into off-canvas tiles",
         0,
         0,
         90,
         1,
         1,
         QPointF(0, 0),
         {{QRect(-110, 100, 10, 20), RED}, {QRect(-110, 120, 10, 20), BLUE}},
         QRectF(-110, 100, 10, 40),
         QPointF(0, 0)},
        {"move partly beyond the workspace drops the rest",
         -430,
         0,
         0,
         1,
         1,
         std::nullopt,
         {{QRect(-320, 100, 10, 10), RED}, {QRect(-310, 100, 20, 10), BLUE}},
         QRectF(-330, 100, 40, 10),
         QPointF(-310, 105)},
        {"move partly off the canvas without off-canvas drawing drops the rest",
         -110,
         0,
         0,
         1,
         1,
         std::nullopt,
         {{QRect(0, 100, 10, 10), RED}, {QRect(10, 100, 20, 10), BLUE}},
         QRectF(-10, 100, 40, 10),
         QPointF(10, 105),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        canvas.allow_offcanvas_workspace = c.allow_offcanvas;
        // Cases share one project, so the key is cleared, off-canvas tiles included, before the
        // pattern is painted afresh. The selection and pivot are set again as well because the
        // last case moved them.
        project.clear_frame_key(1, layer_id());
        paint_pattern();
        select(QRectF(100, 100, 40, 10), QPointF(120, 105));
        statuses.clear();
        selection_signals = 0;
        expect_one_exact_command(
            1, [&] { return canvas.apply_selection_transform(c.tx, c.ty, c.rotation, c.sx, c.sy, c.pivot); });
        // A second undo and redo of the same command shows that applying it does not use it up or
        // alter it.
        apply_raster_command(project, commands.front(), false);
        apply_raster_command(project, commands.front(), true);
        EXPECT_IMAGES_EQ(expected_image(c.blocks), layer_image(1));
        const RasterStep* step = commands.front().raster();
        // Frame 1 already had a key, so the command must not claim to have made one; its undo
        // would otherwise have to remove that key.
        EXPECT_FALSE(step->created_key.value_or(false));
        EXPECT_TRUE(statuses.isEmpty());
        // The selection has moved with the pixels, yet no selection_changed is expected for it.
        EXPECT_EQ(selection_signals, 0);
        const QRectF bounds = selection_bounds();
        // Compared with a small tolerance because the corners pass through a rotation matrix in
        // floating point, while the pixels above must match exactly.
        EXPECT_NEAR(bounds.x(), c.selection.x(), 1e-9);
        EXPECT_NEAR(bounds.y(), c.selection.y(), 1e-9);
        EXPECT_NEAR(bounds.width(), c.selection.width(), 1e-9);
        EXPECT_NEAR(bounds.height(), c.selection.height(), 1e-9);
        EXPECT_NEAR(canvas.transform_pivot.x(), c.pivot_after.x(), 1e-9);
        EXPECT_NEAR(canvas.transform_pivot.y(), c.pivot_after.y(), 1e-9);
    }
}

TEST_F(PixelTransform, FlipsMirrorAboutThePivotAndKeepTheReadoutValues) {
    paint_pattern();
    // The red and blue halves look the same upside down. This mark in one corner makes a vertical
    // flip visible: about y = 105, its rows 100 to 105 become 105 to 110.
    paint_block(1, QRect(100, 100, 5, 5), QColor(0, 255, 0));
    select(QRectF(100, 100, 40, 10), QPointF(120, 105));
    expect_one_exact_command(1, [&] { return canvas.flip_selection(false); });
    EXPECT_IMAGES_EQ(expected_image({{QRect(100, 100, 20, 10), RED},
                                     {QRect(120, 100, 20, 10), BLUE},
                                     {QRect(100, 105, 5, 5), QColor(0, 255, 0)}}),
                     layer_image(1));
    // A vertical flip is reported as a scale of -1 in y, and the uniform scale stays at 1 because
    // the two axes differ.
    const auto& state = CanvasProbe::transform(canvas);
    EXPECT_EQ(state.transform_scale_x, 1.0);
    EXPECT_EQ(state.transform_scale_y, -1.0);
    EXPECT_EQ(state.transform_scale, 1.0);

    // Flips the result of the first flip: about x = 120, the mark's columns 100 to 105 become 135
    // to 140 while its rows stay where the first flip put them.
    expect_one_exact_command(1, [&] { return canvas.flip_selection(true); });
    EXPECT_IMAGES_EQ(expected_image({{QRect(120, 100, 20, 10), RED},
                                     {QRect(100, 100, 20, 10), BLUE},
                                     {QRect(135, 105, 5, 5), QColor(0, 255, 0)}}),
                     layer_image(1));
}

TEST_F(PixelTransform, ScalingKeepsTheInteriorAndLeavesTheRestClear) {
    paint_block(1, QRect(100, 100, 20, 10), RED);
    paint_block(1, QRect(200, 50, 10, 10), BLUE);  // outside the selection: untouched
    select(QRectF(100, 100, 20, 10), QPointF(100, 100));
    // Doubling about the top-left corner turns the 20 x 10 block into one from (100, 100) to (140,
    // 120).
    expect_one_exact_command(1, [&] { return canvas.apply_selection_transform(0, 0, 0, 2, 2); });
    const QImage image = layer_image(1);
    // Offset from layer coordinates to pixels of the workspace image, (320, 240) in this scene.
    const QPoint o = (-workspace().topLeft()).toPoint();
    // The outer two pixels on each side are left out, since resampling may soften the edges; the
    // interior must be pure red.
    for (int y = 102; y < 118; ++y) {
        for (int x = 102; x < 138; ++x) ASSERT_EQ(image.pixel(QPoint(x, y) + o), QColor(RED).rgba()) << x << "," << y;
    }
    // These two points lie 5 pixels beyond the right edge at 140 and the bottom edge at 120, where
    // nothing may have been spread.
    EXPECT_EQ(qAlpha(image.pixel(QPoint(145, 105) + o)), 0);
    EXPECT_EQ(qAlpha(image.pixel(QPoint(110, 125) + o)), 0);
    EXPECT_EQ(image.pixel(QPoint(205, 55) + o), QColor(BLUE).rgba());
    // Equal factors in x and y are also reported as the uniform scale.
    EXPECT_EQ(CanvasProbe::transform(canvas).transform_scale, 2.0);
    EXPECT_EQ(canvas.transform_pivot, QPointF(100, 100));
}

TEST_F(PixelTransform, RefusalsChangeNothing) {
    struct Case {
        const char* name;
        // Puts the layer, or the group around it, into the state that should cause the refusal.
        // The cases that refuse because of their numbers leave it alone.
        std::function<void(Layer&)> setup;
        double tx, rotation, sx, sy;
        QString status;
    };
    // A NaN compares unequal to everything, so it needs a check of its own and is expected to get
    // a message different from the one for an identity transform. The identity case uses 1e-10 to
    // show that a tiny move also counts as no change.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"text layer", [](Layer& layer) { layer.layer_type = QStringLiteral("text"); }, 10, 0, 1, 1,
         "Pixel transforms require a raster layer; use layer transform keys for text"},
        {"locked layer", [](Layer& layer) { layer.locked = true; }, 10, 0, 1, 1, "Active layer is locked"},
        {"locked group",
         [this](Layer& layer) {
             const QString group = project.create_group();
             project.assign_layers_to_group({layer.id}, group);
             project.group(group)->locked = true;
         },
         10, 0, 1, 1, "Active layer is locked"},
        {"identity", [](Layer&) {}, 1e-10, 0, 1, 1, "No transform change"},
        {"scale x 0", [](Layer&) {}, 0, 0, 0, 1, "Transform refused: a scale of 0 would collapse the selection"},
        {"scale y 0 with a turn", [](Layer&) {}, 0, 30, 1, 0,
         "Transform refused: a scale of 0 would collapse the selection"},
        {"not a number", [](Layer&) {}, nan, 0, 1, 1, "Transform refused: every value must be a finite number"},
    };
    paint_pattern();
    // Frame 5 has no key and shows the one of frame 1. A refusal that came too late, after making
    // a key for the edit, would be caught by the exact() check below.
    project.current_frame = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layer& layer = project.active_layer();
        // A full copy of the layer, so type, lock and the like can be put back whatever the setup
        // changed.
        const Layer saved = layer;
        c.setup(layer);
        select(QRectF(100, 100, 40, 10), QPointF(120, 105));
        const QImage before = layer_image(5);
        statuses.clear();
        EXPECT_FALSE(canvas.apply_selection_transform(c.tx, 0, c.rotation, c.sx, c.sy));
        // Exactly one message, so the check that refuses first must also be the last one to
        // report.
        EXPECT_EQ(statuses, QStringList{c.status});
        EXPECT_TRUE(commands.empty());
        EXPECT_FALSE(project.exact(layer_id(), 5));
        EXPECT_IMAGES_EQ(before, layer_image(5));
        EXPECT_EQ(selection_bounds(), QRectF(100, 100, 40, 10));
        EXPECT_EQ(canvas.transform_pivot, QPointF(120, 105));
        // A group made by a case stays in the project, so its lock is cleared here before the
        // saved layer is put back.
        for (auto& group : project.groups) group->locked = false;
        project.active_layer() = saved;
    }
}

TEST_F(PixelTransform, SingularTransformLeavesAnActiveWarpAlone) {
    paint_pattern();
    select(QRectF(100, 100, 40, 10), QPointF(120, 105));
    // Just the flag is set; no warp is prepared, because this test looks only at whether the flag
    // survives.
    CanvasProbe::warp(canvas).warp_active = true;
    // The scale of 0 has to be refused before the active warp is ended. An accepted transform, as
    // in the second call, does end it.
    EXPECT_FALSE(canvas.apply_selection_transform(0, 0, 0, 0, 1));
    EXPECT_TRUE(canvas.warp_active());
    EXPECT_TRUE(canvas.apply_selection_transform(5, 0));
    EXPECT_FALSE(canvas.warp_active());
}

TEST_F(PixelTransform, TransformOnAHeldFrameMakesAKeyWithTheHeldTiles) {
    paint_pattern();
    paint_block(1, QRect(-60, 20, 10, 10), QColor(0, 255, 0));  // off-canvas drawing of key 1
    // Frame 4 has no key of its own and holds key 1, so the edit must first make one.
    project.current_frame = 4;
    select(QRectF(100, 100, 40, 10), QPointF(120, 105));
    ASSERT_TRUE(canvas.apply_selection_transform(0, 20));
    ASSERT_EQ(commands.size(), 1u);
    const RasterStep* step = commands.front().raster();
    EXPECT_TRUE(step->created_key.value_or(false));
    // The new key starts as a copy of what the frame held. Without that copy the green block,
    // which lies outside the selection and off the canvas, would vanish from frame 4.
    EXPECT_TRUE(step->duplicate_held.value_or(false));
    EXPECT_IMAGES_EQ(expected_image({{QRect(100, 120, 20, 10), RED},
                                     {QRect(120, 120, 20, 10), BLUE},
                                     {QRect(-60, 20, 10, 10), QColor(0, 255, 0)}}),
                     layer_image(4));
    EXPECT_IMAGES_EQ(project.composite(4), settled_composite(canvas));
    const KeyPixels after = key_pixels(project, 4, layer_id());

    apply_raster_command(project, commands.front(), false);
    // Undo takes away the key itself, not just the moved pixels, so the frame holds key 1 again.
    EXPECT_FALSE(project.exact(layer_id(), 4));
    apply_raster_command(project, commands.front(), true);
    // Redo has to make the key again with both the canvas image and the copied off-canvas tiles.
    EXPECT_EQ(compare_key_pixels(after, key_pixels(project, 4, layer_id())), "");
}

TEST_F(PixelTransform, MovingEmptyPixelsReportsNoChangeAndLeavesNoKey) {
    paint_pattern();
    project.current_frame = 3;
    // This area lies clear of the pattern, so the move is valid but shifts nothing visible.
    select(QRectF(10, 10, 30, 30), QPointF(25, 25));
    EXPECT_FALSE(canvas.apply_selection_transform(15, 0));
    EXPECT_EQ(statuses.back(), "Transform made no pixel change");
    EXPECT_TRUE(commands.empty());
    // Frame 3 was a held frame. If a key was made for the attempt, it has to be gone once no pixel
    // has changed.
    EXPECT_FALSE(project.exact(layer_id(), 3));
    // The pivot stays too; it is not shifted by the 15 units of the requested move.
    EXPECT_EQ(canvas.transform_pivot, QPointF(25, 25));
}

// ---- Interactive drag ------------------------------------------------------------

class TransformDrag : public PixelTransform {
protected:
    void SetUp() override {
        PixelTransform::SetUp();
        canvas.set_tool_mode(QStringLiteral("transform"));
        paint_pattern();
        select(QRectF(100, 100, 40, 10), QPointF(120, 105));
        // Switching the tool may report a status of its own, so the list is emptied at the end for
        // the tests that check it whole.
        statuses.clear();
    }
    // Layer units per screen pixel.
    double unit() { return 1.0 / std::max(0.02, canvas.view_scale()); }
    // A press point below the pivot that meets no gizmo part.
    QPointF away() { return QPointF(120, 105) + QPointF(0, 150 * unit()); }
};

TEST_F(TransformDrag, HitTestFindsEachGizmoPart) {
    // The gizmo sits at the pivot and not at the selection, so moving the pivot far from the
    // selected block must move all of its parts.
    canvas.transform_pivot = QPointF(500, 500);
    // The offsets below are in screen pixels. Along x, 30 meets the arrow, 50 the rotation part
    // and 72 the scale handle; the uniform handle lies on the diagonal at 51.84 each way.
    const double s = unit();
    const struct {
        QPointF offset;
        const char* part;
    } cases[] = {
        {{72, 0}, "scale_x"}, {{0, -72}, "scale_y"}, {{51.84, -51.84}, "scale"}, {{5, 3}, "move"},
        {{50, 0}, "rotate"},  {{30, 0}, "move_x"},   {{0, -30}, "move_y"},       {{200, 200}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(canvas._hit_transform_gizmo(QPointF(500, 500) + c.offset * s), QString::fromLatin1(c.part))
            << c.offset.x() << "," << c.offset.y();
    }
    // With nothing selected there is no gizmo to hit, even exactly at the pivot.
    CanvasProbe::selection(canvas).selection_path = QPainterPath();
    EXPECT_EQ(canvas._hit_transform_gizmo(QPointF(500, 500)), "");
}

TEST_F(TransformDrag, BoundedInteractiveScale) {
    // The size is kept between 0.02 and 20 and the sign is preserved, so a mirror stays a mirror.
    // Negative zero counts as zero and gives a positive 0.02.
    const struct {
        double in, out;
    } cases[] = {{0.0, 0.02}, {-0.0, 0.02}, {0.01, 0.02}, {-0.01, -0.02}, {25, 20}, {-25, -20}, {-1.5, -1.5}};
    for (const auto& c : cases) EXPECT_EQ(RasterCanvas::_bounded_interactive_scale(c.in), c.out) << c.in;
}

TEST_F(TransformDrag, MoveDragLiftsOnceAndCommitsOneCommandAtTheRelease) {
    const QPointF start = away();
    // Kept to show that the drag changes no layer pixel before the release.
    const QImage before = layer_image(1);
    canvas._begin_transform(start, Qt::NoModifier);
    const auto& state = CanvasProbe::transform(canvas);
    ASSERT_TRUE(state.transforming);
    EXPECT_EQ(state.transform_kind, "move");
    EXPECT_EQ(statuses.back(), "Transform: Translate XY");
    // The press already lifts the selected pixels into a preview image, which the updates then
    // move by matrix alone.
    EXPECT_FALSE(state.transform_preview_image.isNull());
    // The preview starts 3 units up and left of the selection's corner at (100, 100), so it
    // carries a small margin.
    EXPECT_EQ(state.transform_preview_origin, QPointF(97, 97));
    // Each update gives the offset from the press. The last one is (20, 10), and the matrix must
    // equal exactly that; adding up all five steps would give (60, 30).
    for (int i = 1; i <= 5; ++i) canvas._update_transform(start + QPointF(4 * i, 2 * i));
    EXPECT_EQ(state.transform_matrix, QTransform::fromTranslate(20, 10));
    EXPECT_IMAGES_EQ(before, layer_image(1));
    EXPECT_TRUE(commands.empty());

    const KeyPixels pixels_before = key_pixels(project, 1, layer_id());
    canvas._finish_transform();
    EXPECT_FALSE(state.transforming);
    EXPECT_TRUE(state.transform_preview_image.isNull());
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_IMAGES_EQ(expected_image({{QRect(120, 110, 20, 10), RED}, {QRect(140, 110, 20, 10), BLUE}}), layer_image(1));
    EXPECT_EQ(state.transform_translate, QPointF(20, 10));
    // The pivot moves along with the pixels at the release, from (120, 105) by (20, 10).
    EXPECT_EQ(canvas.transform_pivot, QPointF(140, 115));
    EXPECT_IMAGES_EQ(project.composite(1), settled_composite(canvas));
    apply_raster_command(project, commands.front(), false);
    EXPECT_EQ(compare_key_pixels(pixels_before, key_pixels(project, 1, layer_id())), "");

    // The release above cleared the transforming flag, so a second one must not commit again.
    canvas._finish_transform();  // no drag: nothing
    EXPECT_EQ(commands.size(), 1u);
}

TEST_F(TransformDrag, ClickWithoutMovementRecordsNothing) {
    canvas._begin_transform(away(), Qt::NoModifier);
    // No update came in between, so the matrix is still the identity; the release is expected to
    // report this and record no command.
    canvas._finish_transform();
    EXPECT_EQ(statuses.back(), "No transform change");
    EXPECT_TRUE(commands.empty());
}

TEST_F(TransformDrag, DragsThroughTheModifiersAndHandles) {
    const double s = unit();
    const QPointF pivot(120, 105);
    struct Case {
        const char* name;
        // The operation chosen in the tool. A modifier key or a press on a handle overrides it for
        // one drag, which the expected kind shows.
        QString operation;  // the default operation
        Qt::KeyboardModifiers modifiers;
        QPointF start;
        QPointF end;
        QString kind;
        // Scales are ratios of distances from the pivot: 150 to 300 pixels gives 2, and the x
        // handle taken from 72 to -72 gives -1. Onto the pivot the ratio is 0 and becomes 0.02; 30
        // times out stops at 20. The shift drag goes from below the pivot to its left, which is 90
        // degrees clockwise.
        double rotation, scale_x, scale_y;
        // The arrows drop the other axis: a drag by (17, 9) on the x arrow moves by (17, 0).
        QPointF translate = {};
    };
    // In the case starting on the pivot line, the press is 0.3 units from the pivot, too little to
    // divide by: 20.3 / 0.3 would be about 68. Half the selection's width, 20, serves as the base
    // instead, so a drag of 20 units gives 1 + 20 / 20 = 2.
    const Case cases[] = {
        {"shift turns", "move", Qt::ShiftModifier, pivot + QPointF(0, 150 * s), pivot + QPointF(-150 * s, 0), "rotate",
         90, 1, 1},
        {"ctrl scales", "move", Qt::ControlModifier, pivot + QPointF(0, 150 * s), pivot + QPointF(0, 300 * s), "scale",
         0, 2, 2},
        {"ctrl scale onto the pivot stays above zero", "move", Qt::ControlModifier, pivot + QPointF(0, 150 * s), pivot,
         "scale", 0, 0.02, 0.02},
        {"ctrl scale far out stops at 20", "move", Qt::ControlModifier, pivot + QPointF(0, 150 * s),
         pivot + QPointF(0, 150 * s * 30), "scale", 0, 20, 20},
        {"x handle across the pivot mirrors", "move", Qt::NoModifier, pivot + QPointF(72 * s, 0),
         pivot - QPointF(72 * s, 0), "scale_x", 0, -1, 1},
        {"x handle far across stays bounded", "move", Qt::NoModifier, pivot + QPointF(72 * s, 0),
         pivot - QPointF(72 * s * 50, 0), "scale_x", 0, -20, 1},
        {"x handle onto the pivot line stays off zero", "move", Qt::NoModifier, pivot + QPointF(72 * s, 0), pivot,
         "scale_x", 0, 0.02, 1},
        {"scale_x from the pivot line uses half the width", "scale_x", Qt::NoModifier, pivot + QPointF(0.3, 150 * s),
         pivot + QPointF(20.3, 150 * s), "scale_x", 0, 2, 1},
        {"scale_y", "scale_y", Qt::NoModifier, pivot + QPointF(150 * s, 150 * s), pivot + QPointF(150 * s, 75 * s),
         "scale_y", 0, 1, 0.5},
        {"x arrow moves along x only", "move", Qt::NoModifier, pivot + QPointF(30 * s, 0),
         pivot + QPointF(30 * s, 0) + QPointF(17, 9), "move_x", 0, 1, 1, QPointF(17, 0)},
        {"y arrow moves along y only", "move", Qt::NoModifier, pivot + QPointF(0, -30 * s),
         pivot + QPointF(0, -30 * s) + QPointF(6, -11), "move_y", 0, 1, 1, QPointF(0, -11)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        canvas.transform_operation = c.operation;
        // Set again for each case, since all start and end points are measured from this pivot.
        canvas.transform_pivot = pivot;
        canvas._begin_transform(c.start, c.modifiers);
        const auto& state = CanvasProbe::transform(canvas);
        ASSERT_TRUE(state.transforming);
        EXPECT_EQ(state.transform_kind, c.kind);
        canvas._update_transform(c.end);
        EXPECT_NEAR(state.transform_rotation, c.rotation, 1e-9);
        EXPECT_NEAR(state.transform_scale_x, c.scale_x, 1e-9);
        EXPECT_NEAR(state.transform_scale_y, c.scale_y, 1e-9);
        // The uniform value follows the drag just for the uniform kind; scaling a single axis
        // leaves it at 1.
        EXPECT_NEAR(state.transform_scale, c.kind == "scale" ? c.scale_x : 1.0, 1e-9);
        EXPECT_EQ(state.transform_translate, c.translate);
        // Turns and scales keep the pivot; moves carry it along.
        EXPECT_NEAR(state.transform_matrix.map(pivot).x(), pivot.x() + c.translate.x(), 1e-9);
        EXPECT_NEAR(state.transform_matrix.map(pivot).y(), pivot.y() + c.translate.y(), 1e-9);
        // The drag is dropped by hand instead of being finished, so no pixels, selection or pivot
        // are committed and the next case starts from the same scene.
        CanvasProbe::transform(canvas).transforming = false;
        CanvasProbe::transform(canvas).transform_preview_image = QImage();
    }
}

TEST_F(TransformDrag, MirroringDragMatchesTheFlip) {
    const double s = unit();
    canvas._begin_transform(QPointF(120, 105) + QPointF(72 * s, 0), Qt::NoModifier);
    canvas._update_transform(QPointF(120, 105) - QPointF(72 * s, 0));
    canvas._finish_transform();
    ASSERT_EQ(commands.size(), 1u);
    // Dragging the x handle from one side of the pivot to the other is a scale of -1 in x, so the
    // halves swap places as in the numeric mirror case.
    EXPECT_IMAGES_EQ(expected_image({{QRect(120, 100, 20, 10), RED}, {QRect(100, 100, 20, 10), BLUE}}), layer_image(1));
}

TEST_F(TransformDrag, PressWithoutASelectionSelectsAllFirst) {
    paint_block(1, QRect(-60, 20, 10, 10), QColor(0, 255, 0));  // an occupied off-canvas square
    CanvasProbe::selection(canvas).selection_path = QPainterPath();
    // With the lock the press cannot start a drag, but the selecting comes first and is not taken
    // back. No message is expected either.
    project.active_layer().locked = true;
    canvas._begin_transform(away(), Qt::NoModifier);
    EXPECT_FALSE(CanvasProbe::transform(canvas).transforming);
    EXPECT_FALSE(CanvasProbe::selection(canvas).selection_path.isEmpty());  // the select-all stays
    EXPECT_TRUE(statuses.isEmpty());
    project.active_layer().locked = false;

    // Emptied again so that the second press, on the unlocked layer, also has to select everything
    // itself.
    CanvasProbe::selection(canvas).selection_path = QPainterPath();
    // Selecting all replaces the fixture's small selection, so the press point is measured from
    // the canvas centre and not from (120, 105).
    const QPointF start = project.canvas_rect().center() + QPointF(0, 150 * unit());
    canvas._begin_transform(start, Qt::NoModifier);
    ASSERT_TRUE(CanvasProbe::transform(canvas).transforming);
    canvas._update_transform(start + QPointF(10, 5));
    canvas._finish_transform();
    ASSERT_EQ(commands.size(), 1u);
    // The off-canvas square moves by the same (10, 5), from (-60, 20) to (-50, 25), which shows
    // that selecting all reaches occupied tiles beyond the canvas edge.
    EXPECT_IMAGES_EQ(expected_image({{QRect(110, 105, 20, 10), RED},
                                     {QRect(130, 105, 20, 10), BLUE},
                                     {QRect(-50, 25, 10, 10), QColor(0, 255, 0)}}),
                     layer_image(1));
    EXPECT_IMAGES_EQ(project.composite(1), settled_composite(canvas));
}

TEST_F(TransformDrag, PressRefusalsAndPivotDrag) {
    project.active_layer().layer_type = QStringLiteral("text");
    canvas._begin_transform(QPointF(110, 160), Qt::NoModifier);
    EXPECT_EQ(statuses, QStringList{"Pixel transforms require a raster layer; use layer transform keys for text"});
    EXPECT_FALSE(CanvasProbe::transform(canvas).transforming);
    project.active_layer().layer_type = QStringLiteral("raster");

    statuses.clear();
    project.active_layer().locked = true;
    canvas._begin_transform(QPointF(110, 160), Qt::NoModifier);
    // A locked layer refuses the press without a message, unlike the text layer above and unlike
    // apply_selection_transform, which reports the lock.
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_FALSE(CanvasProbe::transform(canvas).transforming);
    project.active_layer().locked = false;

    // With Alt held, the press moves the pivot to the pointer and starts no transform, so there is
    // no preview and nothing to commit.
    canvas._begin_transform(QPointF(30, 40), Qt::AltModifier);
    const auto& state = CanvasProbe::transform(canvas);
    EXPECT_TRUE(state.pivot_dragging);
    EXPECT_FALSE(state.transforming);
    EXPECT_EQ(canvas.transform_pivot, QPointF(30, 40));
    EXPECT_EQ(state.transform_hover_kind, "pivot");
    EXPECT_EQ(statuses.back(), "Transform pivot moving");
    EXPECT_EQ(canvas.cursor().shape(), Qt::CrossCursor);
    // The release ends the pivot drag. Moving the pivot changes no pixels, so no undo command is
    // expected.
    canvas._release();
    EXPECT_FALSE(state.pivot_dragging);
    EXPECT_TRUE(commands.empty());
}

TEST_F(TransformDrag, HoverFollowsTheGizmo) {
    const double s = unit();
    canvas._update_transform_cursor(QPointF(120, 105) + QPointF(0, -72 * s));
    EXPECT_EQ(CanvasProbe::transform(canvas).transform_hover_kind, "scale_y");
    EXPECT_EQ(canvas.cursor().shape(), Qt::SizeVerCursor);
    // Far from every gizmo part the hover kind is empty, and the cursor falls back to that of the
    // chosen operation, which is still a move.
    canvas._update_transform_cursor(QPointF(10, 10));
    EXPECT_EQ(CanvasProbe::transform(canvas).transform_hover_kind, "");
    EXPECT_EQ(canvas.cursor().shape(), Qt::SizeAllCursor);
    canvas.transform_operation = QStringLiteral("rotate");
    // The operation was written directly, which does not touch the cursor. Calling this without a
    // point refreshes it from the operation.
    canvas._update_transform_cursor();
    EXPECT_EQ(canvas.cursor().shape(), Qt::CrossCursor);
}

// ---- Pivot and operation ---------------------------------------------------------

TEST_F(PixelTransform, PivotEditingAndReset) {
    // The return value tells whether the mode is on afterwards, not whether the call succeeded: it
    // is false for this refusal and also when the mode is switched off normally further down.
    EXPECT_FALSE(canvas.set_pivot_edit_mode(true));
    EXPECT_EQ(statuses.back(), "Create a rectangle or lasso selection before editing its pivot");
    EXPECT_FALSE(canvas.reset_transform_pivot());
    EXPECT_EQ(statuses.back(), "Create a selection before resetting its pivot");

    select(QRectF(100, 100, 40, 10), QPointF(5, 5));
    EXPECT_TRUE(canvas.set_pivot_edit_mode(true));
    // The base fixture does not choose a tool, so the switch to the transform tool comes from
    // turning the mode on.
    EXPECT_EQ(canvas.tool_mode(), "transform");
    EXPECT_TRUE(CanvasProbe::transform(canvas).pivot_edit_mode);
    EXPECT_EQ(statuses.back(), "Edit Pivot: drag anywhere to reposition; Shift+D resets to selection center");

    // In this mode a plain press places the pivot, with no need for Alt.
    canvas._begin_transform(QPointF(60, 70), Qt::NoModifier);
    EXPECT_TRUE(CanvasProbe::transform(canvas).pivot_dragging);
    EXPECT_EQ(canvas.transform_pivot, QPointF(60, 70));
    canvas._release();

    EXPECT_FALSE(canvas.set_pivot_edit_mode(false));
    EXPECT_EQ(statuses.back(), "Pivot editing finished");
    EXPECT_TRUE(canvas.reset_transform_pivot());
    // The centre of the selection: 100 + 40 / 2 and 100 + 10 / 2.
    EXPECT_EQ(canvas.transform_pivot, QPointF(120, 105));
    EXPECT_EQ(statuses.back(), "Transform pivot reset to selection center");
}

TEST_F(PixelTransform, OperationChoice) {
    // Spaces around the name are dropped and its case is ignored before it is looked up.
    canvas.set_transform_operation(QStringLiteral("  Scale_X "));
    EXPECT_EQ(canvas.transform_operation, "scale_x");
    EXPECT_EQ(CanvasProbe::transform(canvas).transform_kind, "scale_x");
    EXPECT_EQ(canvas.tool_mode(), "transform");
    EXPECT_EQ(statuses.back(), "Transform: Scale X");
    EXPECT_EQ(canvas.cursor().shape(), Qt::SizeHorCursor);

    statuses.clear();
    canvas.set_transform_operation(QStringLiteral("shear"));
    // An unknown name is ignored without a message and the earlier choice stays. The two static
    // helpers below instead fall back to the values for a move.
    EXPECT_EQ(canvas.transform_operation, "scale_x");
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_EQ(RasterCanvas::_transform_label(QStringLiteral("shear")), "Translate XY");
    EXPECT_EQ(RasterCanvas::_cursor_for_transform(QStringLiteral("shear")), Qt::SizeAllCursor);

    const struct {
        const char* operation;
        const char* label;
        Qt::CursorShape cursor;
    } operations[] = {
        {"move", "Translate XY", Qt::SizeAllCursor}, {"move_x", "Translate X", Qt::SizeHorCursor},
        {"move_y", "Translate Y", Qt::SizeVerCursor}, {"scale", "Scale Uniform", Qt::SizeFDiagCursor},
        {"scale_x", "Scale X", Qt::SizeHorCursor},    {"scale_y", "Scale Y", Qt::SizeVerCursor},
        {"rotate", "Rotate", Qt::CrossCursor},
    };
    for (const auto& o : operations) {
        SCOPED_TRACE(o.operation);
        EXPECT_EQ(RasterCanvas::_transform_label(QString::fromLatin1(o.operation)), o.label);
        EXPECT_EQ(RasterCanvas::_cursor_for_transform(QString::fromLatin1(o.operation)), o.cursor);
        // Choosing an operation must report the same label and show the same cursor as the static
        // helpers give for its name.
        canvas.set_transform_operation(QString::fromLatin1(o.operation));
        EXPECT_EQ(statuses.back(), QStringLiteral("Transform: %1").arg(QString::fromLatin1(o.label)));
        EXPECT_EQ(canvas.cursor().shape(), o.cursor);
    }
}

// ---- Crop ------------------------------------------------------------------------

TEST_F(PixelTransform, CropKeepsTheSelectedCanvasPixelsOnly) {
    paint_pattern();
    paint_block(1, QRect(10, 10, 20, 20), QColor(0, 255, 0));
    paint_block(1, QRect(-60, 20, 10, 10), QColor(0, 255, 0));  // off-canvas
    // Covers x 110 to 210 and y 90 to 120: the left half of the red block is cut off, the blue
    // block is kept whole, and the green one at (10, 10) lies outside and is cleared.
    select(QRectF(110, 90, 100, 30), QPointF(0, 0));
    const KeyPixels before = key_pixels(project, 1, layer_id());
    expect_one_exact_command(1, [&] { return canvas.crop_active_layer_to_selection(); });
    EXPECT_EQ(statuses.back(), "Active layer cropped to the drawing selection");
    EXPECT_IMAGES_EQ(expected_image({{QRect(110, 100, 10, 10), RED},
                                     {QRect(120, 100, 20, 10), BLUE},
                                     {QRect(-60, 20, 10, 10), QColor(0, 255, 0)}}),
                     layer_image(1));
    // Cropping works on the canvas image alone. The off-canvas square is outside the selection
    // too, yet its tile stays.
    EXPECT_EQ(key_pixels(project, 1, layer_id()).tiles.size(), before.tiles.size());
}

TEST_F(PixelTransform, CropOnAHeldFrameMakesAKeyOfTheCanvasImage) {
    paint_pattern();
    paint_block(1, QRect(-60, 20, 10, 10), QColor(0, 255, 0));
    project.current_frame = 6;
    select(QRectF(100, 100, 20, 10), QPointF(0, 0));
    ASSERT_TRUE(canvas.crop_active_layer_to_selection());
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_TRUE(commands.front().raster()->created_key.value_or(false));
    const KeyPixels key = key_pixels(project, 6, layer_id());
    // Here the new key gets no tiles, unlike a transform on a held frame, which copies them. The
    // off-canvas square is therefore absent from frame 6.
    EXPECT_TRUE(key.tiles.empty());
    EXPECT_IMAGES_EQ(expected_image({{QRect(100, 100, 20, 10), RED}}), layer_image(6));
    apply_raster_command(project, commands.front(), false);
    // The key came from the crop, so undoing removes it and frame 6 holds key 1 again.
    EXPECT_FALSE(project.exact(layer_id(), 6));
}

TEST_F(PixelTransform, CropRefusals) {
    struct Case {
        const char* name;
        std::function<void(Layer&)> setup;
        // No value means that the selection is emptied for the case.
        std::optional<QRectF> selection;
        QString status;
    };
    const Case cases[] = {
        {"text layer", [](Layer& layer) { layer.layer_type = QStringLiteral("text"); }, QRectF(0, 0, 50, 50),
         "Crop requires an active raster layer"},
        {"locked", [](Layer& layer) { layer.locked = true; }, QRectF(0, 0, 50, 50), "Active layer is locked"},
        {"no selection", [](Layer&) {}, std::nullopt, "Create a rectangle or lasso selection before cropping"},
        {"outside", [](Layer&) {}, QRectF(-100, -100, 50, 50), "The selection is outside the active layer"},
        {"everything selected", [](Layer&) {}, QRectF(0, 0, 320, 240), "Crop made no pixel change"},
    };
    paint_pattern();
    // A held frame again, so a refusal that leaves a key behind is noticed. This matters most when
    // everything is selected: that request is valid and fails only because no pixel differs.
    project.current_frame = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layer& layer = project.active_layer();
        const Layer saved = layer;
        c.setup(layer);
        if (c.selection) {
            select(*c.selection, QPointF(0, 0));
        } else {
            CanvasProbe::selection(canvas).selection_path = QPainterPath();
        }
        const QImage before = layer_image(7);
        statuses.clear();
        EXPECT_FALSE(canvas.crop_active_layer_to_selection());
        EXPECT_EQ(statuses, QStringList{c.status});
        EXPECT_TRUE(commands.empty());
        EXPECT_FALSE(project.exact(layer_id(), 7));
        EXPECT_IMAGES_EQ(before, layer_image(7));
        // Takes back the type or lock set by the case, so the next refusal has a single cause.
        project.active_layer() = saved;
    }
}

// ---- Overlays ----------------------------------------------------------------------

TEST_F(TransformDrag, GizmoShowsOnlyInTheTransformTool) {
    canvas.resize(400, 300);
    // Looks for one exact colour anywhere in the image, so it does not depend on where the gizmo
    // is drawn. Rows are read as 32-bit pixels, which needs an image in such a format; qRgb
    // includes full alpha in the comparison.
    auto has_highlight = [](const QImage& image) {
        for (int y = 0; y < image.height(); ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if (line[x] == qRgb(0xF5, 0xD3, 0x4F)) return true;
            }
        }
        return false;
    };
    // The centre of the canvas is chosen as pivot so that the gizmo falls within the small widget.
    canvas.transform_pivot = project.canvas_rect().center();
    EXPECT_TRUE(has_highlight(paint_viewport_image(canvas)));
    canvas.set_tool_mode(QStringLiteral("draw"));
    EXPECT_FALSE(has_highlight(paint_viewport_image(canvas)));
}

TEST_F(TransformDrag, ReadoutStaysInsideTheWidget) {
    canvas.resize(400, 300);
    // Without a selection there is no gizmo, so the difference between the two paintings comes
    // down to the readout.
    CanvasProbe::selection(canvas).selection_path = QPainterPath();
    // The widget is 400 x 300 and the box keeps 6 pixels from its edges, so it may reach to about
    // x = 394 and y = 294. For a pointer beyond the lower right, (390, 290) is inside it, while x
    // = 397 and y = 297 fall in the margins.
    const struct {
        QPointF pointer;
        QPoint inside;  // within the box
        // In the 6-pixel margins beside and above or below the box.
        QPoint beside;
        QPoint over;
    } cases[] = {
        {{1000, 1000}, {390, 290}, {397, 285}, {385, 297}},
        {{-500, -500}, {9, 9}, {3, 12}, {12, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pointer.x());
        // The pointer position is stored directly, since these points lie outside the widget.
        CanvasProbe::nav(canvas).last_screen = c.pointer;
        // The same view painted in the draw tool serves as the background: a pixel that differs
        // belongs to the box, and one that is equal was left uncovered.
        canvas.set_tool_mode(QStringLiteral("draw"));
        const QImage without = paint_viewport_image(canvas);
        canvas.set_tool_mode(QStringLiteral("transform"));
        const QImage with = paint_viewport_image(canvas);
        EXPECT_NE(with.pixel(c.inside), without.pixel(c.inside));
        EXPECT_EQ(with.pixel(c.beside), without.pixel(c.beside));
        EXPECT_EQ(with.pixel(c.over), without.pixel(c.over));
    }
}

}  // namespace
}  // namespace ov::test
