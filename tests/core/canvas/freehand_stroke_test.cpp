/*
 * Drives brush strokes on a RasterCanvas through _begin_draw, _continue_draw and _finish_draw,
 * without mouse events, then checks the pixels, keys and history they leave behind. The fixture
 * collects the undo commands, status texts and changed frames the canvas emits, so a test can
 * compare them with what the project now holds. A stroke that changes pixels should yield one
 * command whose tiles undo and redo it. A refused or empty stroke should yield no command and no
 * new key. The last tests call the image comparison and the off-canvas merge directly.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QSignalSpy>
#include <optional>
#include <vector>

#include "core/canvas/raster_canvas.h"
#include "core/layers/helpers.h"
#include "core/monotonic_clock.h"
#include "support/canvas_helpers.h"
#include "support/image_assert.h"

namespace ov::test {
namespace {

// A canvas over a small scene; strokes run through the stroke's own entry points.
class FreehandStroke : public ::testing::Test {
protected:
    // A small brush with streamline at zero, so that the pixel positions the tests check can be
    // worked out from the stroke's end points.
    void SetUp() override {
        canvas.brush.set_preset(QStringLiteral("Round Brush"));
        canvas.brush.set_size(10);
        canvas.brush.set_dynamics(DynamicsOptions{.streamline = 0.0});
        canvas.brush.set_color(QColor(255, 0, 0));
        QObject::connect(&canvas, &RasterCanvas::undo_command,
                         [this](const HistoryCommand& command) { commands.push_back(command); });
        QObject::connect(&canvas, &RasterCanvas::status_changed, [this](const QString& text) { statuses << text; });
        QObject::connect(&canvas, &RasterCanvas::content_changed, [this](int frame) { changed.push_back(frame); });
    }

    // Presses at from, then makes evenly spaced moves that end exactly on to. The loop starts at 1
    // because the press already covers from: (100,100) to (200,100) with 10 moves gives x = 110,
    // 120, up to 200. The clock advances before each move, so no two samples share a time.
    void stroke(QPointF from, QPointF to, int moves = 10) {
        canvas._begin_draw(from, mouse_sample());
        for (int i = 1; i <= moves; ++i) {
            clock.advance(1.0 / 120);
            canvas._continue_draw(from + (to - from) * (double(i) / moves), mouse_sample());
        }
        canvas._finish_draw();
    }

    // Reads the active layer at the moment of the call, so it follows a change of layer.
    QString layer_id() const { return project.active_layer_id; }

    ManualClock clock;
    // Declared before the canvas, which takes its address, so the project is built first and
    // destroyed last.
    RasterProject project{320, 240};
    RasterCanvas canvas{&project};
    std::vector<HistoryCommand> commands;
    QStringList statuses;
    std::vector<int> changed;
};

// The press alone must paint, report the frame and mark the key dirty, before any move arrives.
// The history entry comes with the finish.
TEST_F(FreehandStroke, MousePressPaintsADotAtOnce) {
    canvas._begin_draw(QPointF(100, 100), mouse_sample());
    ASSERT_TRUE(canvas.drawing());
    EXPECT_GT(qAlpha(project.decode(1, layer_id())->pixel(100, 100)), 0);
    // Comparing the whole vector also proves that the press reported the frame exactly once.
    EXPECT_EQ(changed, std::vector<int>{1});
    EXPECT_TRUE(project.dirty.count(FrameKey{1, layer_id()}));
    canvas._finish_draw();
    EXPECT_FALSE(canvas.drawing());
    EXPECT_EQ(commands.size(), 1u);
}

TEST_F(FreehandStroke, StrokePaintsAndItsBeforeTilesRestoreTheOriginal) {
    {
        // The block ends the painter and releases the handle before the key is marked dirty and
        // decoded. The half-transparent rectangle covers x 150 to 189 and y 90 to 119, right in
        // the path of the stroke at y = 100, so undo has real pixels to restore.
        ImageHandle image = project.edit_image(1, layer_id());
        QPainter painter(image.get());
        painter.fillRect(QRect(150, 90, 40, 30), QColor(0, 0, 255, 160));
    }
    project.mark_dirty(1, layer_id());
    // A deep copy, so the later stroke cannot alter the reference image.
    const QImage original = project.decode(1, layer_id())->copy();

    stroke(QPointF(40, 100), QPointF(260, 100), 22);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(statuses.back(), "Stroke committed");
    EXPECT_EQ(changed.back(), 1);
    const RasterStep* step = commands.front().raster();
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->frame, 1);
    EXPECT_EQ(step->layer, layer_id());
    EXPECT_FALSE(step->before.empty());
    // Both lists describe the same tiles, one state before and one after.
    EXPECT_EQ(step->before.size(), step->after.size());
    EXPECT_FALSE(step->offcanvas_before.has_value());
    // The flags are optionals, and an unset one does not equal false, so this also requires the
    // stroke to have filled them in.
    EXPECT_EQ(step->created_key, false);
    EXPECT_EQ(step->duplicate_held, false);

    QImage painted = project.decode(1, layer_id())->copy();
    EXPECT_GT(qAlpha(painted.pixel(100, 100)), 0);
    // Sixty pixels below the path, far beyond a brush of size 10.
    EXPECT_EQ(qAlpha(painted.pixel(100, 160)), 0);

    // Restoring the tiles over a copy of the painted image must give back the whole original. A
    // changed pixel outside the recorded tiles would show up as a difference.
    QImage undone = painted.copy();
    restore_tiles(undone, step->before);
    EXPECT_IMAGES_EQ(undone, original);
    QImage redone = undone.copy();
    restore_tiles(redone, step->after);
    EXPECT_IMAGES_EQ(redone, painted);
}

// The status list must hold exactly one text, so the refusal comes once and the ten moves and the
// finish after it stay silent.
TEST_F(FreehandStroke, RefusedLayersChangeNothing) {
    struct Case {
        const char* name;
        void (*setup)(Layer&);
        QString status;
    };
    const Case cases[] = {
        {"text", [](Layer& layer) { layer.layer_type = QStringLiteral("text"); },
         QStringLiteral("Use the Text tool or rasterize this text layer before painting")},
        {"locked", [](Layer& layer) { layer.locked = true; }, QStringLiteral("Active layer is locked")},
    };
    // Frame 5 has no key of its own, so a key made by a refused stroke would be noticed.
    project.current_frame = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layer& layer = project.active_layer();
        // The cases share one project, so the layer is copied here and put back through the
        // reference before the next case.
        const Layer saved = layer;
        c.setup(layer);
        statuses.clear();
        stroke(QPointF(100, 100), QPointF(200, 100));
        EXPECT_FALSE(canvas.drawing());
        EXPECT_EQ(statuses, QStringList{c.status});
        EXPECT_TRUE(commands.empty());
        EXPECT_FALSE(project.exact(layer.id, 5));
        EXPECT_FALSE(project.dirty.count(FrameKey{5, layer.id}));
        layer = saved;
    }
}

// Nothing on the layer can take paint, so the stroke must leave frame 4 without a key. The frame
// is still reported as changed, although no command is emitted.
TEST_F(FreehandStroke, AlphaLockedStrokeOverTransparentPixelsRemovesTheNewKey) {
    project.active_layer().alpha_locked = true;
    project.current_frame = 4;
    ASSERT_FALSE(project.exact(layer_id(), 4));
    stroke(QPointF(60, 60), QPointF(200, 120));
    EXPECT_FALSE(canvas.drawing());
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(statuses.back(), "Alpha Lock protected transparent pixels; no paint was applied");
    EXPECT_FALSE(project.exact(layer_id(), 4));
    EXPECT_EQ(changed.back(), 4);
}

// An eraser finds nothing to remove on an empty layer, which has to end like a stroke that never
// happened, with no key on frame 3.
TEST_F(FreehandStroke, EraserOverNothingOnANewFrameLeavesNoKey) {
    canvas.brush.set_preset(QStringLiteral("Hard Eraser"));
    project.current_frame = 3;
    stroke(QPointF(60, 60), QPointF(200, 60));
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(statuses.back(), "Stroke produced no pixel change");
    EXPECT_FALSE(project.exact(layer_id(), 3));
}

// Here the key exists beforehand, so it has to survive, and its bookkeeping must return to what it
// was. The flags are read before the stroke and compared afterwards instead of being assumed.
TEST_F(FreehandStroke, NoChangeOnAnExistingKeyKeepsItsEarlierDirtyMark) {
    canvas.brush.set_preset(QStringLiteral("Hard Eraser"));
    const FrameKey key{1, layer_id()};
    project.edit_image(1, layer_id());
    project.mark_dirty(1, layer_id(), false);
    const bool was_dirty = project.dirty.count(key) > 0;
    const bool was_nonempty = project.nonempty.count(key) > 0;
    stroke(QPointF(60, 60), QPointF(200, 60));
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(statuses.back(), "Stroke produced no pixel change");
    EXPECT_TRUE(project.exact(layer_id(), 1));
    EXPECT_EQ(project.dirty.count(key) > 0, was_dirty);
    EXPECT_EQ(project.nonempty.count(key) > 0, was_nonempty);
}

TEST_F(FreehandStroke, WideStrokeKeepsEveryCapturedTile) {
    canvas.brush.set_size(60);
    // Paint only the top rows; the recorder captures far more tiles.
    RasterProject big{1920, 1080};
    // The canvas keeps using this local project, so the fixture's own is set again at the end,
    // before big goes out of scope.
    canvas.set_project(&big);
    canvas._begin_draw(QPointF(20, 40), mouse_sample());
    for (int x = 40; x <= 1900; x += 20) {
        clock.advance(1.0 / 120);
        // The path jumps between two heights: y is 40 for x = 180, 340 for x = 200 and 40 again
        // for x = 400.
        canvas._continue_draw(QPointF(x, 40 + (x % 400 < 200 ? 0 : 300)), mouse_sample());
    }
    // Has to be read before the finish, while the stroke still owns its recorder. The command must
    // then carry the same number of tiles.
    const std::size_t captured = CanvasProbe::stroke(canvas).undo_builder->before.size();
    canvas._finish_draw();
    ASSERT_GT(captured, 20u);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands.front().raster()->before.size(), captured);
    canvas.set_project(&project);
}

// Frame 4 shows the key of frame 1. Under alpha lock the new key has to start as a copy of that
// drawing, because a blank one would have no pixels to paint on. The blue area ends at x = 239
// while the stroke runs on to 300, so (280, 100) lies on the path but must stay transparent.
TEST_F(FreehandStroke, AlphaLockedStrokeOnANewFrameStartsFromTheHeldDrawing) {
    {
        ImageHandle image = project.edit_image(1, layer_id());
        QPainter painter(image.get());
        painter.fillRect(QRect(40, 40, 200, 120), QColor(0, 0, 255));
    }
    project.mark_dirty(1, layer_id());
    project.active_layer().alpha_locked = true;
    project.current_frame = 4;
    stroke(QPointF(60, 100), QPointF(300, 100), 24);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(statuses.back(), "Alpha-locked stroke committed");
    const RasterStep* step = commands.front().raster();
    EXPECT_EQ(step->frame, 4);
    EXPECT_EQ(step->created_key, true);
    EXPECT_EQ(step->duplicate_held, true);
    ASSERT_TRUE(project.exact(layer_id(), 4));
    const QImage image = project.decode(4, layer_id())->copy();
    EXPECT_EQ(image.pixel(50, 50), qRgba(0, 0, 255, 255));  // copied, untouched
    EXPECT_EQ(image.pixel(100, 100), qRgba(255, 0, 0, 255));  // painted over
    EXPECT_EQ(qAlpha(image.pixel(280, 100)), 0);              // alpha lock held
}

// The whole path lies left of and above the canvas, so the on-canvas lists stay empty and the
// change is held in the off-canvas states. An empty state stands for a tile that did not exist,
// which is what undo has to return to.
TEST_F(FreehandStroke, StrokeOutsideTheCanvasRecordsOffcanvasTiles) {
    stroke(QPointF(-100, -100), QPointF(-40, -100), 6);
    ASSERT_EQ(commands.size(), 1u);
    const RasterStep* step = commands.front().raster();
    EXPECT_TRUE(step->before.empty());
    EXPECT_TRUE(step->after.empty());
    ASSERT_TRUE(step->offcanvas_before.has_value());
    ASSERT_TRUE(step->offcanvas_after.has_value());
    ASSERT_FALSE(step->offcanvas_after->empty());
    for (const auto& [tile, state] : *step->offcanvas_before) EXPECT_FALSE(state.has_value());
    for (const auto& [tile, state] : *step->offcanvas_after) EXPECT_TRUE(state.has_value());
    EXPECT_TRUE(project.has_offcanvas_tile(1, layer_id(), -1, -1));
}

// The first press is too far out even with the workspace allowed. With the workspace switched off,
// a press just 10 pixels outside is refused too.
TEST_F(FreehandStroke, PressOutsideTheWorkspaceIsIgnored) {
    canvas._begin_draw(QPointF(-1000, 100), mouse_sample());
    EXPECT_FALSE(canvas.drawing());
    EXPECT_TRUE(statuses.isEmpty());
    canvas.allow_offcanvas_workspace = false;
    canvas._begin_draw(QPointF(-10, 100), mouse_sample());
    EXPECT_FALSE(canvas.drawing());
}

// Two absent states are equal, and an absent one differs from any image. A single differing pixel,
// another size or another format makes two images unequal, while a separate copy with the same
// pixels counts as equal.
TEST(CanvasImageStates, AbsentAndPixelEquality) {
    QImage a = empty_image(4, 4);
    QImage b = a.copy();
    b.setPixel(3, 3, qRgba(1, 0, 0, 1));
    struct Case {
        std::optional<QImage> left, right;
        bool equal;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, true}, {a, std::nullopt, false}, {std::nullopt, a, false},
        {a, a.copy(), true},                {a, b, false},            {a, empty_image(4, 5), false},
        {a, a.convertToFormat(QImage::Format_ARGB32), false},
    };
    for (const Case& c : cases) EXPECT_EQ(RasterCanvas::_image_states_equal(c.left, c.right), c.equal);
}

// With nothing changed since the capture there is no command at all. The region crosses x = -128,
// a tile border, so it spans several tiles, yet the command must list just the one that was
// filled.
TEST_F(FreehandStroke, MergeOffcanvasCommandKeepsOnlyChangedTiles) {
    const QRectF region(-200, -200, 180, 100);
    const OffcanvasTileCapture before = project.capture_offcanvas_tiles(1, layer_id(), region);
    EXPECT_FALSE(canvas._merge_offcanvas_command(std::nullopt, 1, layer_id(), before, region).has_value());

    ImageHandle tile = project.edit_offcanvas_tile(1, layer_id(), -1, -1);
    tile->fill(qRgba(0, 255, 0, 255));
    project.mark_offcanvas_dirty(1, layer_id(), -1, -1);
    const std::optional<HistoryCommand> command =
        canvas._merge_offcanvas_command(std::nullopt, 1, layer_id(), before, region);
    ASSERT_TRUE(command.has_value());
    const RasterStep* step = command->raster();
    EXPECT_EQ(step->frame, 1);
    EXPECT_TRUE(step->before.empty());
    ASSERT_EQ(step->offcanvas_before->size(), 1u);
    ASSERT_TRUE(step->offcanvas_before->contains(QPoint(-1, -1)));
    EXPECT_FALSE(step->offcanvas_before->begin()->second.has_value());
    ASSERT_TRUE(step->offcanvas_after->begin()->second.has_value());
    EXPECT_EQ(step->offcanvas_after->begin()->second->pixel(5, 5), qRgba(0, 255, 0, 255));
}

}  // namespace
}  // namespace ov::test
