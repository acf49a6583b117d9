// Freehand strokes through the real widget: synthetic pen and mouse events with
// the manual clock, then the project's pixels, the emitted command and its
// undo and redo read back.

#include <gtest/gtest.h>

#include <QPainter>
#include <QTimer>
#include <cctype>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "core/brushes/brush_engine.h"
#include "core/canvas/raster_canvas.h"
#include "core/constants.h"
#include "core/layers/helpers.h"
#include "core/monotonic_clock.h"
#include "support/canvas_helpers.h"
#include "support/image_assert.h"
#include "support/raster_history.h"

namespace ov::test {
namespace {

constexpr double PEN_INTERVAL = 1.0 / 240.0;

// A 320 x 240 scene shown at scale 1: layer pixel p sits at widget p + (18, 18).
class StrokeEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        canvas.resize(356, 276);
        canvas.brush.set_preset(QStringLiteral("Round Brush"));
        canvas.brush.set_size(10);
        canvas.brush.set_color(QColor(200, 20, 20));
        QObject::connect(&canvas, &RasterCanvas::undo_command,
                         [this](const HistoryCommand& command) { commands.push_back(command); });
        QObject::connect(&canvas, &RasterCanvas::status_changed, [this](const QString& text) { statuses << text; });
    }

    QString layer_id() const { return project.active_layer_id; }
    QPointF widget(QPointF layer_point) const {
        return (project.effective_layer_qtransform(layer_id()) * canvas.canvas_transform()).map(layer_point);
    }

    void pen_press(QPointF at, const PenState& pen = {.pressure = 0.6}) {
        pen_down(&canvas, widget(at), Qt::LeftButton, pen);
    }
    // Pen moves at 240 Hz along the line, `moves` of them, the last one at `to`.
    void pen_moves(QPointF from, QPointF to, int moves, const PenState& pen = {.pressure = 0.6}) {
        for (int i = 1; i <= moves; ++i) {
            clock.advance(PEN_INTERVAL);
            pen_drag(&canvas, widget(from + (to - from) * (double(i) / moves)), Qt::LeftButton, pen);
        }
    }
    void pen_release(QPointF at, const PenState& pen = {.pressure = 0.6}) {
        clock.advance(PEN_INTERVAL);
        pen_up(&canvas, widget(at), Qt::LeftButton, pen);
    }
    void pen_stroke(QPointF from, QPointF to, int moves = 24, const PenState& pen = {.pressure = 0.6}) {
        pen_press(from, pen);
        pen_moves(from, to, moves, pen);
        pen_release(to, pen);
    }

    // Mouse input after the pen gate has passed.
    void mouse_stroke(QPointF from, QPointF to, int moves, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        clock.advance(1.0);
        mouse_press(&canvas, widget(from), Qt::LeftButton, modifiers);
        for (int i = 1; i <= moves; ++i) {
            clock.advance(1.0 / 120);
            mouse_move(&canvas, widget(from + (to - from) * (double(i) / moves)), Qt::LeftButton, modifiers);
        }
        mouse_release(&canvas, widget(to), Qt::LeftButton, modifiers);
    }

    // Edits made before the stroke, as a finished edit leaves them.
    void paint_key(int frame, const QRect& area, const QColor& color) {
        project.begin_live_edit(frame, layer_id());
        ImageHandle image = project.edit_image(frame, layer_id());
        QPainter painter(image.get());
        painter.fillRect(area, color);
        painter.end();
        project.mark_dirty(frame, layer_id());
        project.end_live_edit(frame, layer_id());
        canvas.invalidate();
        canvas.refresh_frame();
    }
    void paint_tile(int frame, int tile_x, int tile_y, const QColor& color) {
        ImageHandle tile = project.edit_offcanvas_tile(frame, layer_id(), tile_x, tile_y);
        tile->fill(color);
        project.mark_offcanvas_dirty(frame, layer_id(), tile_x, tile_y);
        canvas.invalidate();
        canvas.refresh_frame();
    }

    // The one command of the stroke: the composite settles on the project's,
    // undo gives back `before` and redo the stroke's pixels.
    void expect_exact_history(const KeyPixels& before, int frame, const QString& layer) {
        ASSERT_EQ(commands.size(), 1u);
        ASSERT_FALSE(canvas.drawing());
        EXPECT_IMAGES_EQ(settled_composite(canvas), project.composite(project.current_frame));
        const KeyPixels after = key_pixels(project, frame, layer);
        EXPECT_NE(compare_key_pixels(before, after), "") << "the stroke changed nothing";
        apply_raster_command(project, commands.front(), false);
        EXPECT_EQ(compare_key_pixels(before, key_pixels(project, frame, layer)), "") << "after undo";
        apply_raster_command(project, commands.front(), true);
        EXPECT_EQ(compare_key_pixels(after, key_pixels(project, frame, layer)), "") << "after redo";
    }

    ManualClock clock;
    RasterProject project{320, 240};
    QString other_layer;
    RasterCanvas canvas{&project};
    std::vector<HistoryCommand> commands;
    QStringList statuses;
};

// ---- One stroke per brush kind ------------------------------------------------

class StrokeEachKind : public StrokeEndToEnd, public ::testing::WithParamInterface<const char*> {};

TEST_P(StrokeEachKind, PaintsAndUndoesExactly) {
    // Opaque colour on both sides of the path, so that erasers and blenders change pixels too.
    paint_key(1, QRect(0, 0, 160, 240), QColor(30, 60, 200));
    paint_key(1, QRect(160, 0, 160, 240), QColor(240, 210, 40));
    canvas.brush.set_preset(QString::fromLatin1(GetParam()));
    canvas.brush.set_size(14);
    const KeyPixels before = key_pixels(project, 1, layer_id());

    pen_stroke(QPointF(60, 80), QPointF(260, 150), 30);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(statuses.back(), "Stroke committed");
    const RasterStep* step = commands.front().raster();
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->frame, 1);
    EXPECT_EQ(step->layer, layer_id());
    EXPECT_EQ(step->created_key, false);
    expect_exact_history(before, 1, layer_id());
}

// One preset of every kind, shaped tips and wet textures included.
INSTANTIATE_TEST_SUITE_P(Presets, StrokeEachKind,
                         ::testing::Values("Round Brush", "Square Brush", "Star Brush", "Sketch Pencil", "Dry Brush",
                                           "Watercolour Wash", "Soft Round", "Marker Brush", "Studio Eraser",
                                           "Soft Eraser", "Star Stamp", "Soft Colour Blender", "Wet Colour Blender",
                                           "Colour Mixer", "Smudge Blender"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name;
                             for (const char* c = info.param; *c; ++c) {
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             }
                             return name;
                         });

// ---- How the view follows the stroke ---------------------------------------------

// Each way the canvas shows a stroke while it runs: straight over the layers
// below, patched into the composite under drawn layers, recomposited whole
// for a blend mode or a moved layer, or with the layer's filter left out.
TEST_F(StrokeEndToEnd, CompositeSettlesOnTheProjectsForEveryRefreshPath) {
    struct Case {
        const char* name;
        std::function<void(Layer&)> setup;
    };
    const Case cases[] = {
        {"alone", [](Layer&) {}},
        {"under a drawn layer", [](Layer&) {}},
        {"multiply", [](Layer& layer) { layer.blend_mode = QStringLiteral("Multiply"); }},
        {"blurred", [](Layer& layer) { layer.filter_name = QStringLiteral("Blur"); }},
        {"moved",
         [this](Layer& layer) {
             project.set_layer_transform_key(layer.id, 1, LayerTransformState(30, -12, 1.2, 1.2, 15));
         }},
    };
    const QString below = layer_id();
    project.add_layer();
    const QString above = layer_id();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool covered = c.name != std::string("alone");
        project.layer(above)->visible = covered;
        project.active_layer_id = above;
        paint_key(1, QRect(0, 0, 320, 240), QColor(250, 250, 250, covered ? 120 : 0));
        project.active_layer_id = below;
        Layer& layer = project.active_layer();
        const Layer saved = layer;
        c.setup(layer);
        paint_key(1, QRect(0, 0, 320, 240), QColor(30, 60, 200));
        commands.clear();
        const KeyPixels before = key_pixels(project, 1, below);

        pen_stroke(QPointF(40, 100), QPointF(250, 150));
        expect_exact_history(before, 1, below);
        // After undo and redo the canvas shows what the project composes.
        canvas.invalidate();
        canvas.refresh_frame();
        EXPECT_IMAGES_EQ(settled_composite(canvas), project.composite(1));
        layer = saved;
        project.delete_layer_transform_key(below, 1);
    }
}

// ---- Off-canvas tiles and new keys --------------------------------------------

TEST_F(StrokeEndToEnd, CrossingTheCanvasEdgeCreatesTilesThatUndoRemoves) {
    const KeyPixels before = key_pixels(project, 1, layer_id());
    pen_stroke(QPointF(260, 100), QPointF(380, 110));
    ASSERT_EQ(commands.size(), 1u);
    const RasterStep* step = commands.front().raster();
    EXPECT_FALSE(step->after.empty());  // the canvas part
    ASSERT_TRUE(step->offcanvas_after.has_value());
    ASSERT_TRUE(step->offcanvas_after->contains(QPoint(2, 0)));
    EXPECT_FALSE(step->offcanvas_before->find(QPoint(2, 0))->has_value());
    EXPECT_TRUE(project.has_offcanvas_tile(1, layer_id(), 2, 0));
    // No pixel inside the canvas goes into a tile: tile (2, 0) starts at x 256 and
    // reaches x 320 only from its column 64 on.
    const QImage tile = project.decode_offcanvas_tile(1, layer_id(), 2, 0)->copy();
    for (int y = 0; y < TILE_SIZE; ++y) {
        for (int x = 0; x < 64; ++x) ASSERT_EQ(qAlpha(tile.pixel(x, y)), 0) << x << ", " << y;
    }
    EXPECT_GT(qAlpha(tile.pixel(100, 108)), 0);  // x 356

    expect_exact_history(before, 1, layer_id());
    apply_raster_command(project, commands.front(), false);
    EXPECT_FALSE(project.has_offcanvas_tile(1, layer_id(), 2, 0));
}

TEST_F(StrokeEndToEnd, StrokeOnAFrameWithoutKeyCreatesABlankKey) {
    paint_key(1, QRect(0, 0, 320, 60), QColor(30, 60, 200));
    project.current_frame = 3;
    const KeyPixels before = key_pixels(project, 3, layer_id());
    ASSERT_FALSE(before.is_key);

    pen_stroke(QPointF(40, 30), QPointF(280, 30));
    ASSERT_EQ(commands.size(), 1u);
    const RasterStep* step = commands.front().raster();
    EXPECT_EQ(step->frame, 3);
    EXPECT_EQ(step->created_key, true);
    EXPECT_EQ(step->duplicate_held, false);
    ASSERT_TRUE(project.exact(layer_id(), 3));
    const QImage image = project.decode(3, layer_id())->copy();
    EXPECT_EQ(qAlpha(image.pixel(10, 10)), 0);  // the held drawing is not copied
    EXPECT_GT(qAlpha(image.pixel(160, 30)), 0);
    expect_exact_history(before, 3, layer_id());
    // Undo gives the frame back to the held drawing.
    apply_raster_command(project, commands.front(), false);
    EXPECT_FALSE(project.exact(layer_id(), 3));
    EXPECT_EQ(project.composite(3).pixel(160, 30), project.composite(1).pixel(160, 30));
}

TEST_F(StrokeEndToEnd, AlphaLockedStrokeOnAFrameWithoutKeyCopiesTheHeldDrawingAndItsTiles) {
    paint_key(1, QRect(0, 0, 320, 120), QColor(30, 60, 200));
    paint_tile(1, -1, 0, QColor(20, 160, 60));
    project.active_layer().alpha_locked = true;
    project.current_frame = 4;
    const KeyPixels before = key_pixels(project, 4, layer_id());

    // From the tile across the canvas edge into the drawing.
    pen_stroke(QPointF(-60, 60), QPointF(200, 60), 30);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(statuses.back(), "Alpha-locked stroke committed");
    const RasterStep* step = commands.front().raster();
    EXPECT_EQ(step->frame, 4);
    EXPECT_EQ(step->created_key, true);
    EXPECT_EQ(step->duplicate_held, true);
    ASSERT_TRUE(project.exact(layer_id(), 4));
    const QImage image = project.decode(4, layer_id())->copy();
    EXPECT_EQ(image.pixel(10, 10), qRgba(30, 60, 200, 255));   // copied, untouched
    EXPECT_NE(image.pixel(100, 60), qRgba(30, 60, 200, 255));  // painted over
    EXPECT_EQ(qAlpha(image.pixel(100, 200)), 0);
    ASSERT_TRUE(project.has_offcanvas_tile(4, layer_id(), -1, 0));
    const QImage tile = project.decode_offcanvas_tile(4, layer_id(), -1, 0)->copy();
    EXPECT_EQ(tile.pixel(10, 10), qRgba(20, 160, 60, 255));  // copied, untouched
    EXPECT_NE(tile.pixel(98, 60), qRgba(20, 160, 60, 255));  // painted over, x -30
    // The held key keeps its own pixels.
    EXPECT_EQ(project.decode_offcanvas_tile(1, layer_id(), -1, 0)->pixel(98, 60), qRgba(20, 160, 60, 255));
    expect_exact_history(before, 4, layer_id());
}

TEST_F(StrokeEndToEnd, SymmetricCopiesAcrossTheEdgesUndoExactly) {
    paint_key(1, QRect(0, 0, 320, 240), QColor(30, 60, 200));
    paint_tile(1, -1, 0, QColor(20, 160, 60));
    // Both mirrors and 4 radial copies: 8 copies, the turned ones reaching out
    // of the landscape canvas.
    canvas.set_symmetry(true, true, true, 4);
    for (const char* preset : {"Round Brush", "Star Stamp", "Smudge Blender"}) {
        SCOPED_TRACE(preset);
        canvas.brush.set_preset(QString::fromLatin1(preset));
        canvas.brush.set_size(16);
        commands.clear();
        const KeyPixels before = key_pixels(project, 1, layer_id());
        pen_stroke(QPointF(-30, 40), QPointF(120, 20), 30);
        ASSERT_EQ(commands.size(), 1u);
        const RasterStep* step = commands.front().raster();
        ASSERT_TRUE(step->offcanvas_after.has_value());
        // The turned copies reach tiles above and below the canvas.
        EXPECT_TRUE(project.has_offcanvas_tile(1, layer_id(), 0, -1) ||
                    project.has_offcanvas_tile(1, layer_id(), 1, -1));
        expect_exact_history(before, 1, layer_id());
    }
}

// ---- Strokes over nothing at the canvas edge ------------------------------------

// Erasing, or painting a transparent colour, over empty pixels across each
// canvas edge (and with mirrored copies across the opposite ones) creates blank
// tiles and maybe a blank key; none of it may survive as a change.
TEST_F(StrokeEndToEnd, StrokeOverNothingAcrossTheEdgeChangesNothing) {
    struct Path {
        const char* name;
        QPointF from, to;
        bool mirrored;
    };
    const Path paths[] = {
        {"left", {40, 120}, {-40, 125}, false},   {"right", {280, 120}, {360, 115}, false},
        {"top", {160, 40}, {165, -40}, false},    {"bottom", {160, 200}, {155, 280}, false},
        {"mirrored", {30, 30}, {-40, -30}, true},
    };
    struct Brush {
        const char* name;
        const char* preset;
        QColor color;
    };
    const Brush brushes[] = {
        {"eraser", "Hard Eraser", QColor(200, 20, 20)},
        {"transparent colour", "Round Brush", QColor(200, 20, 20, 0)},
    };
    // The held drawing, clear of every path.
    paint_key(1, QRect(120, 90, 80, 60), QColor(30, 60, 200));
    project.commit(FrameKey{1, layer_id()});
    for (const bool own_key : {true, false}) {
        const int frame = own_key ? 1 : 3;
        project.current_frame = frame;
        canvas.invalidate();
        canvas.refresh_frame();
        const QImage shown = project.composite(frame);
        for (const Brush& b : brushes) {
            for (const Path& p : paths) {
                SCOPED_TRACE(std::string(own_key ? "own key, " : "held key, ") + b.name + ", " + p.name);
                canvas.brush.set_preset(QString::fromLatin1(b.preset));
                canvas.brush.set_size(16);
                canvas.brush.set_color(b.color);
                canvas.set_symmetry(p.mirrored, p.mirrored, false);
                project.modified = false;
                commands.clear();
                statuses.clear();
                const KeyPixels before = key_pixels(project, frame, layer_id());

                pen_stroke(p.from, p.to, 30);
                EXPECT_TRUE(commands.empty());
                EXPECT_EQ(statuses, QStringList{"Stroke produced no pixel change"});
                EXPECT_EQ(project.exact(layer_id(), frame), own_key);
                EXPECT_TRUE(project._offcanvas_keys_for_frame_layer(frame, layer_id()).empty());
                EXPECT_TRUE(project.offcanvas_dirty.empty());
                EXPECT_FALSE(project.dirty.count(FrameKey{frame, layer_id()}));
                EXPECT_FALSE(project.modified);
                EXPECT_EQ(compare_key_pixels(before, key_pixels(project, frame, layer_id())), "");
                EXPECT_IMAGES_EQ(settled_composite(canvas), shown);
            }
        }
    }
}

// An eraser stroke that removes paint inside the canvas and runs on past the
// edge over nothing: one command, exact undo and redo, and no blank tile kept
// or saved.
TEST_F(StrokeEndToEnd, ErasingAcrossTheEdgeKeepsNoBlankTile) {
    paint_key(1, QRect(200, 100, 120, 40), QColor(30, 60, 200));
    canvas.brush.set_preset(QStringLiteral("Hard Eraser"));
    canvas.brush.set_size(16);
    const KeyPixels before = key_pixels(project, 1, layer_id());

    pen_stroke(QPointF(220, 120), QPointF(380, 120), 30);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(statuses.back(), "Stroke committed");
    EXPECT_TRUE(project._offcanvas_keys_for_frame_layer(1, layer_id()).empty());
    expect_exact_history(before, 1, layer_id());
    EXPECT_TRUE(project._offcanvas_keys_for_frame_layer(1, layer_id()).empty()) << "after redo";

    TempDir dir;
    const QString path = dir.file(QStringLiteral("erased.ombrevale2d"));
    project.save(path);
    const std::unique_ptr<RasterProject> loaded = RasterProject::load(path);
    EXPECT_TRUE(loaded->offcanvas_archive_entries.empty());
    EXPECT_IMAGES_EQ(*loaded->decode(1, layer_id()), *project.decode(1, layer_id()));
}

// ---- Tap dot and straight lines -------------------------------------------------

// The counts k of equal sub-segments from start to end that, painted with the
// brush as one stroke into a blank layer, give exactly `painted`.
std::vector<int> matching_sub_segment_counts(BrushEngine& brush, const QImage& painted, QPointF start, QPointF end,
                                             int from, int to) {
    std::vector<int> out;
    for (int k = from; k <= to; ++k) {
        QImage image = empty_image(painted.width(), painted.height());
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        SegmentOptions options;
        options.painter = &painter;
        options.capture_undo = false;
        for (int i = 0; i < k; ++i) {
            const QPointF a = start + (end - start) * (double(i) / k);
            const QPointF b = start + (end - start) * (double(i + 1) / k);
            brush.render_segment(image, a, b, mouse_sample(), nullptr, options);
        }
        painter.end();
        if (image == painted) out.push_back(k);
    }
    return out;
}

TEST_F(StrokeEndToEnd, ShiftTapAndStraightLinePaintOnePacketOfTheirStepCount) {
    // Below full opacity every sub-segment adds to the pixels it overlaps.
    canvas.brush.set_brush_opacity(0.3);
    ASSERT_DOUBLE_EQ(canvas.brush.pressure_width(mouse_sample()), 10.0);
    struct Case {
        const char* name;
        QPointF start;
        QPointF end;      // where the pointer goes with Shift held
        QPointF painted;  // the packet's end
        int steps;
    };
    const Case cases[] = {
        // Length below 0.05: a 0.02 px packet of 4 steps.
        {"tap", {100.5, 80.5}, {100.5, 80.5}, {100.52, 80.52}, 4},
        // 100 px at width 10: spacing 1.8, ceil(100 / 1.8) = 56 steps.
        {"line", {100.5, 80.5}, {200.5, 80.5}, {200.5, 80.5}, 56},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project.clear_frame_key(1, layer_id());
        commands.clear();
        mouse_stroke(c.start, c.end, c.start == c.end ? 0 : 8, Qt::ShiftModifier);
        ASSERT_EQ(commands.size(), 1u);
        const QImage painted = project.decode(1, layer_id())->copy();
        EXPECT_EQ(matching_sub_segment_counts(canvas.brush, painted, c.start, c.painted, c.steps - 3, c.steps + 3),
                  std::vector<int>{c.steps});
    }
}

TEST_F(StrokeEndToEnd, PenTapPaintsItsDotAtTheReleaseWithTheLatestSample) {
    canvas.brush.set_brush_opacity(0.3);
    const QPointF at(100.5, 80.5);
    const QPointF dot_end = at + QPointF(0.02, 0.02);
    for (const bool start_taper : {true, false}) {
        SCOPED_TRACE(start_taper ? "start taper" : "no start taper");
        canvas.set_stroke_taper(start_taper, false, 100, 100);
        project.clear_frame_key(1, layer_id());
        commands.clear();
        clock.advance(1.0);
        pen_press(at, {.pressure = 0.9});
        ASSERT_TRUE(canvas.drawing());
        EXPECT_EQ(image_has_visible_alpha(*project.decode(1, layer_id())), !start_taper);
        // A pressure change in place builds no packet; the tap dot takes its sample.
        clock.advance(PEN_INTERVAL);
        pen_drag(&canvas, widget(at), Qt::LeftButton, {.pressure = 0.3});
        const auto& stroke = CanvasProbe::stroke(canvas);
        const TabletSample press = stroke._stroke_start_sample;
        const TabletSample latest = stroke._stroke_current_sample;
        ASSERT_NE(press.pressure, latest.pressure);
        pen_release(at, {.pressure = 0.3});
        ASSERT_EQ(commands.size(), 1u);

        // The press dot when the start taper is off, then the tap dot.
        QImage expected = empty_image(project.width, project.height);
        if (!start_taper) canvas.brush.render_segment(expected, at, dot_end, press, nullptr);
        canvas.brush.render_segment(expected, at, dot_end, latest, nullptr);
        EXPECT_IMAGES_EQ(project.decode(1, layer_id())->copy(), expected);
    }
}

// ---- Colour sampling outside the canvas ------------------------------------------

TEST_F(StrokeEndToEnd, SmudgePressedOutsideTheCanvasSamplesTheWorkspacePatch) {
    paint_key(1, QRect(0, 0, 320, 240), QColor(30, 60, 200));
    paint_tile(1, -1, 0, QColor(20, 160, 60));
    canvas.brush.set_preset(QStringLiteral("Smudge Blender"));
    canvas.brush.set_size(12);
    const KeyPixels before = key_pixels(project, 1, layer_id());

    // Two pixels left of the canvas: the sampled circle reaches into the canvas.
    const QPointF press(-2, 100);
    const QImage patch = project.render_layer_workspace_region(1, layer_id(), QRectF(-50, 52, 96, 96));
    const QColor expected = BrushEngine::_sample_average_color(patch, QPointF(48, 48), std::max(2.0, 0.55 * 12));
    pen_press(press);
    ASSERT_TRUE(canvas.drawing());
    // Smudging leaves the colour picked up at the press alone.
    ASSERT_TRUE(canvas.brush.stroke_mix_color().has_value());
    const QColor start = *canvas.brush.stroke_mix_color();
    EXPECT_EQ(start, expected);
    // Both sides of the edge took part.
    EXPECT_GT(start.green(), 70);
    EXPECT_GT(start.blue(), 70);

    pen_moves(press, QPointF(60, 100), 20);
    pen_release(QPointF(60, 100));
    expect_exact_history(before, 1, layer_id());
}

// ---- Strokes abandoned by playback, frame or layer changes ----------------------

TEST_F(StrokeEndToEnd, WhatWouldAbandonAStrokeEndsItAsAReleaseWould) {
    struct Case {
        const char* name;
        std::function<void()> interrupt;
    };
    const Case cases[] = {
        {"playback", [this] { canvas.set_playback(true); }},
        {"frame", [this] { project.current_frame = 2; }},
        {"layer", [this] { project.active_layer_id = other_layer; }},
    };
    // Held tail packets wait for the end, which must still paint them.
    canvas.set_stroke_taper(false, true, 100, 100);
    project.add_layer();
    other_layer = project.active_layer_id;
    const QString stroke_layer = project.layers.front()->id;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project.active_layer_id = stroke_layer;
        project.current_frame = 1;
        canvas.set_playback(false);
        project.clear_frame_key(1, stroke_layer);
        commands.clear();
        statuses.clear();
        const KeyPixels before = key_pixels(project, 1, stroke_layer);

        pen_press(QPointF(40, 100));
        pen_moves(QPointF(40, 100), QPointF(200, 120), 20);
        ASSERT_TRUE(canvas.drawing());
        c.interrupt();
        // The canvas notices a changed frame or layer at its next input.
        pen_moves(QPointF(200, 120), QPointF(220, 120), 2);
        pen_release(QPointF(220, 120));

        EXPECT_FALSE(canvas.drawing());
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(statuses, QStringList{"Stroke committed"});
        // Marked for the next save.
        EXPECT_TRUE(project.dirty.count(FrameKey{1, stroke_layer}));
        EXPECT_TRUE(project.nonempty.count(FrameKey{1, stroke_layer}));
        const RasterStep* step = commands.front().raster();
        EXPECT_EQ(step->frame, 1);
        EXPECT_EQ(step->layer, stroke_layer);
        // Nothing reached the frame or layer the project moved to.
        EXPECT_FALSE(project.exact(other_layer, 1) && image_has_visible_alpha(*project.decode(1, other_layer)));
        EXPECT_FALSE(project.exact(stroke_layer, 2));

        const KeyPixels after = key_pixels(project, 1, stroke_layer);
        EXPECT_GT(qAlpha(after.image.pixel(120, 110)), 0);  // the pixels stay
        EXPECT_EQ(qAlpha(after.image.pixel(215, 120)), 0);  // the moves after it paint nothing
        apply_raster_command(project, commands.front(), false);
        EXPECT_EQ(compare_key_pixels(before, key_pixels(project, 1, stroke_layer)), "") << "after undo";
        apply_raster_command(project, commands.front(), true);
        EXPECT_EQ(compare_key_pixels(after, key_pixels(project, 1, stroke_layer)), "") << "after redo";
    }
}

// ---- Layer states ----------------------------------------------------------------

TEST_F(StrokeEndToEnd, HiddenLayerPaintsLockedGroupRefuses) {
    project.active_layer().visible = false;
    const KeyPixels before = key_pixels(project, 1, layer_id());
    pen_stroke(QPointF(40, 100), QPointF(200, 120));
    EXPECT_EQ(statuses.back(), "Stroke committed");
    expect_exact_history(before, 1, layer_id());

    project.active_layer().visible = true;
    const QString group = project.create_group();
    ASSERT_EQ(project.assign_layers_to_group({layer_id()}, group), 1);
    project.group(group)->locked = true;
    commands.clear();
    statuses.clear();
    const KeyPixels locked_before = key_pixels(project, 1, layer_id());
    pen_stroke(QPointF(40, 200), QPointF(200, 200));
    EXPECT_FALSE(canvas.drawing());
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(statuses, QStringList{"Active layer is locked"});
    EXPECT_EQ(compare_key_pixels(locked_before, key_pixels(project, 1, layer_id())), "");
}

}  // namespace
}  // namespace ov::test
