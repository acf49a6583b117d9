/*
 * Checks gradients, fills and colour picks on a RasterCanvas by comparing pixels, emitted signals
 * and undo results. A gradient is painted when its drag finishes. A fill takes longer: the request
 * stores a context under its number, a worker computes the region, and the result paints once the
 * event loop delivers it and the context still matches the project. Most fill tests therefore
 * request, then wait, and the stale ones change something in between. Scene holds the canvas, its
 * projects and everything emitted, and is built anew for each case so that no state carries over.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QSignalSpy>
#include <QTimer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/canvas/raster_canvas.h"
#include "core/layers/helpers.h"
#include "support/canvas_helpers.h"
#include "support/image_assert.h"
#include "support/raster_history.h"

namespace ov::test {
namespace {

// Both projects in a Scene have this size, so the last column is 319 and the last row 239.
constexpr int W = 320;
constexpr int H = 240;
// Fully opaque, so premultiplied and plain values are the same and can be compared with stored
// pixels directly.
constexpr QRgb RED = 0xFFFF0000;
constexpr QRgb BLUE = 0xFF0000FF;

// Returns the stored 32-bit value without undoing premultiplication. It checks no bounds, so x and
// y must lie inside the image.
QRgb at(const QImage& image, int x, int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]; }

// A canvas over a small scene, with everything it emits collected.
struct Scene {
    // Both projects come before the canvas so that they outlive it. The second one exists for the
    // case that replaces the project during a fill.
    RasterProject project{W, H};
    RasterProject other{W, H};
    RasterCanvas canvas{&project};
    std::vector<HistoryCommand> commands;
    QStringList statuses;
    std::vector<int> changed;
    std::vector<QColor> colors;

    // Gradients run from the brush colour, red, to the secondary colour, blue, which is why the
    // checks below read red as the start and blue as the end.
    Scene() {
        canvas.resize(400, 300);
        canvas.brush.set_color(QColor(255, 0, 0));
        canvas.gradient_secondary_color = QColor(0, 0, 255);
        QObject::connect(&canvas, &RasterCanvas::undo_command,
                         [this](const HistoryCommand& command) { commands.push_back(command); });
        QObject::connect(&canvas, &RasterCanvas::status_changed, [this](const QString& text) { statuses << text; });
        QObject::connect(&canvas, &RasterCanvas::content_changed, [this](int frame) { changed.push_back(frame); });
        QObject::connect(&canvas, &RasterCanvas::color_changed, [this](const QColor& color) { colors.push_back(color); });
    }

    QString id() const { return project.active_layer_id; }
    Layer& layer() { return project.active_layer(); }

    // Edits the drawing directly, without a history entry. The painter is ended before the key is
    // marked dirty, so the project sees finished pixels.
    void paint(const std::function<void(QPainter&)>& body, int frame = 1) {
        ImageHandle image = project.edit_image(frame, id());
        QPainter painter(image.get());
        painter.setRenderHint(QPainter::Antialiasing);
        body(painter);
        painter.end();
        project.mark_dirty(frame, id());
        // As the main window does after changing a drawing behind the canvas.
        canvas.refresh_frame();
    }
    // An antialiased black ring: a closed outline with soft edges.
    void ring(QPointF center = QPointF(160, 120), double radius = 50, int frame = 1) {
        // The 3 pixel pen reaches from 48.5 to 51.5 around the default radius of 50. With the
        // default centre, row 120 is clear inside from about x = 112 to 208.
        paint(
            [&](QPainter& painter) {
                painter.setPen(QPen(Qt::black, 3));
                painter.drawEllipse(center, radius, radius);
            },
            frame);
    }

    // A deep copy, so a snapshot taken before an edit keeps its pixels.
    QImage image(int frame = 1) { return project.decode(frame, id())->copy(); }
    KeyPixels pixels(int frame = 1) { return key_pixels(project, frame, id()); }

    // Runs a whole drag with a single move. Painting and the history entry are complete when it
    // returns.
    void gradient(QPointF start, QPointF end) {
        canvas._begin_gradient(start);
        canvas._update_gradient(end);
        canvas._finish_gradient();
    }

    // A reference to the live state, so each call after an action shows the current values.
    auto& state() { return CanvasProbe::gradient_fill(canvas); }

    // Runs the event loop until the fill worker's newest outcome is delivered.
    bool wait_for_fill() {
        // The spies see only signals sent after this point, so call this before anything else runs
        // the event loop for the same request.
        QSignalSpy ready(canvas.fill_controller, &FillBrushController::fill_ready);
        QSignalSpy failed(canvas.fill_controller, &FillBrushController::failed);
        // True means that an outcome arrived, not that it painted something. A failure counts as
        // well, and so does a result that the canvas then drops.
        return ready.wait(20000) || !failed.isEmpty();
    }
    // Requests a fill from one seed with the canvas's current threshold and colour, going round
    // the tool and its validation.
    void fill(QPointF point) {
        canvas._request_fill_commit({point}, canvas.colordrop_threshold, canvas.color());
    }
    // Gives the number of the first waiting request, or -1 when there is none, so that a test can
    // answer it by hand. The cast is needed because the probe takes a canvas that is not const.
    int pending_request() const {
        const auto& contexts = CanvasProbe::gradient_fill(const_cast<RasterCanvas&>(canvas)).fill_request_context;
        return contexts.empty() ? -1 : contexts.begin()->first;
    }

    // Undo gives back `before`, redo `after`, each exactly.
    void expect_undo_redo(const HistoryCommand& command, const KeyPixels& before, const KeyPixels& after,
                          int frame = 1) {
        // Undo runs first, because the project is expected to be in the after state. The redo
        // leaves it there again, so a caller can go on from the painted drawing.
        apply_raster_command(project, command, false);
        EXPECT_EQ(compare_key_pixels(before, pixels(frame)), "") << "after undo";
        apply_raster_command(project, command, true);
        EXPECT_EQ(compare_key_pixels(after, pixels(frame)), "") << "after redo";
    }
    // Compares the project's composite with the one settled for the canvas. The tests call this
    // before the undo check, since that changes the project without telling the canvas.
    void expect_settled_composite() {
        EXPECT_IMAGES_EQ(project.composite(project.current_frame), settled_composite(canvas));
    }
};

// ---- Gradient ------------------------------------------------------------------

TEST(Gradient, MainCasesPaintTheirAreaAndUndoExactly) {
    // A case without a selection covers the whole canvas. The check gets a copy of the drawing
    // before it is undone.
    struct Case {
        const char* name;
        QString style;
        QPointF start;
        QPointF end;
        std::optional<QRectF> selection;
        const char* status;
        std::function<void(const QImage&)> check;
    };
    const std::vector<Case> cases{
        {"short linear drag runs one pixel to the right", "linear", {10, 10}, {10.2, 10}, {},
         "Linear gradient applied",
         [](const QImage& image) {
             // The drag of 0.2 pixels is treated as running from x = 10 to 11. Column 9 lies
             // before the start and stays pure red, column 11 lies past the end and is pure blue,
             // and the centre of column 10, at 10.5, is halfway between. The three rows show that
             // the ramp fills the full height.
             for (int y : {0, 120, H - 1}) {
                 EXPECT_EQ(at(image, 0, y), RED);
                 EXPECT_EQ(at(image, 9, y), RED);
                 EXPECT_EQ(at(image, 11, y), BLUE);
                 EXPECT_EQ(at(image, W - 1, y), BLUE);
                 const QRgb mid = at(image, 10, y);
                 EXPECT_EQ(qAlpha(mid), 255);
                 EXPECT_GT(qRed(mid), 60);
                 EXPECT_GT(qBlue(mid), 60);
             }
         }},
        {"radial without a drag has radius one", "radial", {100, 100}, {100, 100}, {}, "Radial gradient applied",
         [](const QImage& image) {
             // The centre of pixel (100, 100) is about 0.71 away from the start, so with radius
             // one it is a mix, roughly red 75 and blue 180. The pixels two steps away are beyond
             // the radius and take the end colour.
             const QRgb centre = at(image, 100, 100);
             EXPECT_GT(qRed(centre), 40);
             EXPECT_GT(qBlue(centre), 40);
             EXPECT_EQ(at(image, 102, 100), BLUE);
             EXPECT_EQ(at(image, 100, 98), BLUE);
             EXPECT_EQ(at(image, 0, 0), BLUE);
             EXPECT_EQ(at(image, W - 1, H - 1), BLUE);
         }},
        {"linear across the canvas blends evenly", "linear", {0, 0}, {W, 0}, {}, "Linear gradient applied",
         [](const QImage& image) {
             // Pixels are judged at their centres: for x = 161 the position is 161.5 / 320 =
             // 0.505, which gives red 126 and blue 129. The tolerance of 3 leaves room for
             // rounding.
             for (int x = 0; x < W; x += 7) {
                 const QRgb pixel = at(image, x, 50);
                 const double t = (x + 0.5) / W;
                 EXPECT_EQ(qAlpha(pixel), 255);
                 EXPECT_NEAR(qRed(pixel), 255 * (1 - t), 3.0) << x;
                 EXPECT_NEAR(qBlue(pixel), 255 * t, 3.0) << x;
             }
         }},
        {"a selection limits the area", "linear", {0, 0}, {W, 0}, QRectF(50, 60, 40, 30), "Linear gradient applied",
         [](const QImage& image) {
             // The rectangle covers columns 50 to 89 and rows 60 to 89. Both extreme corners must
             // be painted and the neighbours just past each side left empty.
             EXPECT_EQ(qAlpha(at(image, 50, 60)), 255);
             EXPECT_EQ(qAlpha(at(image, 89, 89)), 255);
             EXPECT_EQ(at(image, 49, 70), 0u);
             EXPECT_EQ(at(image, 90, 70), 0u);
             EXPECT_EQ(at(image, 60, 59), 0u);
             EXPECT_EQ(at(image, 60, 90), 0u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.canvas.gradient_style = c.style;
        if (c.selection) CanvasProbe::selection(s.canvas).selection_path.addRect(*c.selection);
        // Taken before the drag, as the state that undo has to reproduce.
        const KeyPixels before = s.pixels();
        s.gradient(c.start, c.end);
        EXPECT_FALSE(s.state().gradient_dragging);
        ASSERT_EQ(s.commands.size(), 1u);
        ASSERT_FALSE(s.statuses.isEmpty());
        EXPECT_EQ(s.statuses.back(), c.status);
        // One drag reports the frame once, not for every step.
        EXPECT_EQ(s.changed, std::vector<int>{1});
        const RasterStep* step = s.commands.front().raster();
        ASSERT_NE(step, nullptr);
        EXPECT_EQ(step->frame, 1);
        EXPECT_EQ(step->layer, s.id());
        // The default of true makes an unset flag fail here, so the step has to say explicitly
        // that the key already existed.
        EXPECT_FALSE(step->created_key.value_or(true));
        c.check(s.image());
        // Without a selection the gradient stays on the canvas.
        EXPECT_TRUE(s.pixels().tiles.empty());
        s.expect_settled_composite();
        const KeyPixels after = s.pixels();
        s.expect_undo_redo(s.commands.front(), before, after);
    }
}

// The selection spans x -60 to 39 and y 20 to 59, so one drag paints both the canvas and the tile
// to its left. A single command has to carry both parts.
TEST(Gradient, SelectionIntoTheWorkspacePaintsOffCanvasTilesWithUndo) {
    Scene s;
    CanvasProbe::selection(s.canvas).selection_path.addRect(QRectF(-60, 20, 100, 40));
    const KeyPixels before = s.pixels();
    s.gradient({-60, 0}, {40, 0});
    ASSERT_EQ(s.commands.size(), 1u);
    const RasterStep* step = s.commands.front().raster();
    ASSERT_TRUE(step->offcanvas_before.has_value());
    ASSERT_TRUE(step->offcanvas_after.has_value());
    EXPECT_FALSE(step->offcanvas_after->empty());
    const KeyPixels after = s.pixels();
    ASSERT_EQ(after.tiles.count({-1, 0}), 1u);
    // Tile (-1, 0) covers x -128..-1; x = -30 is its column 98.
    EXPECT_EQ(qAlpha(at(after.tiles.at({-1, 0}), 98, 30)), 255);
    // Row 10 is above the selection, so this part of the tile stays empty.
    EXPECT_EQ(at(after.tiles.at({-1, 0}), 98, 10), 0u);
    // The last selected pixel. Its centre is at (39.5 + 60) / 100 = 0.995 of the drag, which gives
    // blue of about 254. Column 40 is already outside.
    EXPECT_GT(qBlue(at(after.image, 39, 59)), 250);
    EXPECT_EQ(qAlpha(at(after.image, 39, 59)), 255);
    EXPECT_EQ(at(after.image, 40, 30), 0u);
    s.expect_settled_composite();
    s.expect_undo_redo(s.commands.front(), before, after);
}

TEST(Gradient, AlphaLockColoursOnlyExistingPixels) {
    // Frame 1 holds the key itself. Frame 5 merely shows it, so there the gradient must first make
    // a key that copies the held drawing.
    for (const int frame : {1, 5}) {
        SCOPED_TRACE(frame == 1 ? "on the key" : "on a frame holding an earlier key");
        Scene s;
        s.paint([](QPainter& painter) { painter.fillRect(QRect(20, 20, 30, 30), QColor(0, 255, 0)); });
        // Drawing left of the canvas, in the off-canvas tile (-1, 0).
        const QRectF outside(-40, 20, 20, 30);
        // The patch covers x -40 to -21 and y 20 to 49. It is rendered, filled and written back as
        // a workspace region, which puts it into the off-canvas tile.
        QImage patch = s.project.render_layer_workspace_region(1, s.id(), outside);
        patch.fill(QColor(0, 255, 0));
        s.project.write_layer_workspace_region(1, s.id(), outside, patch);
        // Set after the drawing is in place, because the lock protects transparent pixels.
        s.layer().alpha_locked = true;
        s.project.current_frame = frame;
        // The selection reaches into the workspace over the off-canvas drawing.
        CanvasProbe::selection(s.canvas).selection_path.addRect(QRectF(-60, 0, 120, 100));
        const KeyPixels before = s.pixels(frame);
        s.gradient({0, 0}, {W, 0});
        ASSERT_EQ(s.commands.size(), 1u);
        const RasterStep* step = s.commands.front().raster();
        EXPECT_EQ(step->frame, frame);
        EXPECT_EQ(step->created_key.value_or(false), frame == 5);
        EXPECT_EQ(step->duplicate_held.value_or(false), frame == 5);
        const QImage image = s.image(frame);
        // The green square covers 20 to 49 in both directions. At x = 49 the drag has gone 49.5 /
        // 320 = 0.15 of its way, so red is still about 215 and no green may remain.
        for (const QPoint p : {QPoint(20, 20), QPoint(35, 35), QPoint(49, 49)}) {
            const QRgb pixel = at(image, p.x(), p.y());
            EXPECT_EQ(qAlpha(pixel), 255);
            EXPECT_EQ(qGreen(pixel), 0);
            EXPECT_GT(qRed(pixel), 200);
        }
        // Both points are inside the selection but transparent, the second one directly beside the
        // square.
        EXPECT_EQ(at(image, 10, 10), 0u);
        EXPECT_EQ(at(image, 50, 35), 0u);
        // Off the canvas too only the existing drawing takes colour; a new key
        // carries the held key's tiles.
        const KeyPixels after = s.pixels(frame);
        ASSERT_EQ(after.tiles.count({-1, 0}), 1u);
        const QImage& tile = after.tiles.at({-1, 0});
        // x = -30 is column 98 of the tile, x = -50 column 78.
        EXPECT_EQ(at(tile, 98, 30), RED);
        EXPECT_EQ(at(tile, 78, 30), 0u);
        EXPECT_EQ(at(tile, 98, 60), 0u);
        // The new key on frame 5 needs tiles of its own. If it shared them with frame 1, the green
        // there would be gone as well.
        EXPECT_EQ(qGreen(at(s.pixels(1).tiles.at({-1, 0}), 98, 30)), frame == 1 ? 0 : 255);
        s.expect_settled_composite();
        s.expect_undo_redo(s.commands.front(), before, after, frame);
        // The redo has just brought the key back, so it is undone once more. Without its own key,
        // frame 5 must show frame 1 again.
        if (frame == 5) {
            apply_raster_command(s.project, s.commands.front(), false);
            EXPECT_EQ(s.project.source_frame(s.id(), 5), 1);
        }
    }
}

// Unlike the alpha-locked case, the new key starts empty and the gradient covers all of it. With
// no drag the ramp ends one pixel from the start, so (30, 30) is plain blue, while the green
// square on frame 1 stays as it was.
TEST(Gradient, NewKeyOnAHeldFrameStartsBlankWithoutAlphaLock) {
    Scene s;
    s.paint([](QPainter& painter) { painter.fillRect(QRect(20, 20, 30, 30), QColor(0, 255, 0)); });
    s.project.current_frame = 5;
    const KeyPixels before = s.pixels(5);
    s.gradient({10, 10}, {10, 10});
    ASSERT_EQ(s.commands.size(), 1u);
    const RasterStep* step = s.commands.front().raster();
    EXPECT_TRUE(step->created_key.value_or(false));
    EXPECT_FALSE(step->duplicate_held.value_or(true));
    EXPECT_EQ(at(s.image(5), 30, 30), BLUE);
    EXPECT_EQ(qGreen(at(s.image(1), 30, 30)), 255);
    s.expect_settled_composite();
    s.expect_undo_redo(s.commands.front(), before, s.pixels(5), 5);
}

// The layer is empty and alpha locked, so nothing can be coloured. Frame 1 keeps the key it
// already had and frame 5 must not gain one. No status is given either, but the frame is still
// reported once.
TEST(Gradient, NoPixelChangeLeavesNoKeyNoEntryButContentChanged) {
    for (const int frame : {1, 5}) {
        SCOPED_TRACE(frame);
        Scene s;
        s.layer().alpha_locked = true;
        s.project.current_frame = frame;
        s.gradient({0, 0}, {W, 0});
        EXPECT_TRUE(s.commands.empty());
        EXPECT_TRUE(s.statuses.isEmpty());
        EXPECT_EQ(s.changed, std::vector<int>{frame});
        EXPECT_EQ(s.project.exact(s.id(), frame), frame == 1);
        s.expect_settled_composite();
    }
}

TEST(Gradient, RefusalsStartNoDrag) {
    {
        Scene s;
        // The new text layer is made active explicitly, so that the check looks at its type and
        // not at the raster layer.
        s.project.add_text_layer();
        s.project.active_layer_id = s.project.layers.back()->id;
        ASSERT_EQ(s.layer().layer_type, "text");
        s.canvas._begin_gradient({10, 10});
        EXPECT_FALSE(s.state().gradient_dragging);
        EXPECT_EQ(s.statuses, QStringList{"Gradient works on raster layers"});
    }
    {
        Scene s;
        s.layer().locked = true;
        s.canvas._begin_gradient({10, 10});
        // Finishing after a refused start must do nothing, as when the mouse button is released
        // after the refusal.
        s.canvas._finish_gradient();
        EXPECT_FALSE(s.state().gradient_dragging);
        EXPECT_EQ(s.statuses, QStringList{"Active layer is locked"});
        EXPECT_TRUE(s.commands.empty());
        EXPECT_FALSE(image_has_visible_alpha(s.image()));
    }
}

TEST(Gradient, DragThroughTheGradientTool) {
    Scene s;
    s.canvas.set_tool_mode(QStringLiteral("gradient"));
    // Mouse events use widget coordinates, so the canvas points are mapped first. Five pixels from
    // each end the ramp is about 251 of 255, and the limit of 240 leaves room for small shifts
    // from the mapping.
    const QTransform to_widget = s.canvas.canvas_transform();
    mouse_drag(&s.canvas, to_widget.map(QPointF(0, 100)), to_widget.map(QPointF(W, 100)));
    ASSERT_EQ(s.commands.size(), 1u);
    const QImage image = s.image();
    EXPECT_GT(qRed(at(image, 5, 5)), 240);
    EXPECT_GT(qBlue(at(image, W - 5, 5)), 240);
}

// ---- Fill ------------------------------------------------------------------------

TEST(FillBrush, ValidationRefusesInOrder) {
    // Several cases break more than one rule at once, and only the first rule in the order may
    // speak. An invisible colour is combined with a pending request, a text layer and a point
    // outside, and each of these wins over it. A missing status means that the refusal is silent.
    struct Case {
        const char* name;
        std::function<void(Scene&)> setup;
        QPointF point;
        bool valid;
        std::optional<QString> status;
    };
    const QColor invisible(255, 0, 0, 0);
    const std::vector<Case> cases{
        {"pending request first", [&](Scene& s) { s.fill({160, 120}); s.canvas.brush.set_color(invisible); },
         {-5, 10}, false, "Fill Brush is processing"},
        {"text layer before the colour",
         [&](Scene& s) {
             s.project.add_text_layer();
             s.project.active_layer_id = s.project.layers.back()->id;
             s.canvas.brush.set_color(invisible);
         },
         {10, 10}, false, "Fill Brush requires a raster layer"},
        {"locked", [](Scene& s) { s.layer().locked = true; }, {10, 10}, false, "Active layer is locked"},
        {"hidden", [](Scene& s) { s.layer().visible = false; }, {10, 10}, false,
         "Active layer is hidden or fully transparent"},
        {"opacity zero", [](Scene& s) { s.layer().opacity = 0.0; }, {10, 10}, false,
         "Active layer is hidden or fully transparent"},
        {"outside the canvas, silently", [&](Scene& s) { s.canvas.brush.set_color(invisible); }, {-0.5, 10}, false,
         std::nullopt},
        {"invisible colour", [&](Scene& s) { s.canvas.brush.set_color(invisible); }, {10, 10}, false,
         "Choose a visible fill color"},
        {"far edge counts as inside", [](Scene&) {}, {W, H}, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        c.setup(s);
        // The setup may have emitted texts of its own, so the check counts from here.
        const qsizetype before = s.statuses.size();
        EXPECT_EQ(s.canvas._validate_fill_target(c.point), c.valid);
        if (c.status) {
            ASSERT_EQ(s.statuses.size(), before + 1);
            EXPECT_EQ(s.statuses.back(), *c.status);
        } else {
            EXPECT_EQ(s.statuses.size(), before);
        }
        // A press runs the same checks and starts no drag when they fail.
        s.canvas._begin_fill_brush(c.point);
        EXPECT_EQ(s.state().fill_stroking, c.valid);
        s.canvas._finish_fill_brush();
        // The pending case and the valid one leave a request running, which is waited for before
        // the scene is destroyed.
        if (s.state().fill_busy) s.wait_for_fill();
    }
}

// The moves come one pixel apart, and a point becomes a seed once it is far enough from the last
// one: 6 pixels for size 8, 18 for size 40 and 4 for size 2. With size 40 that gives 10, 28 and
// 46, and the next seed at 64 would be past the end of the drag at 60.
TEST(FillBrush, DragCollectsSeedsSpacedByBrushSize) {
    struct Case {
        double size;
        std::vector<double> xs;
    };
    for (const Case& c : {Case{8, {10, 16, 22, 28, 34, 40, 46, 52, 58}}, Case{40, {10, 28, 46}}, Case{2, {10, 14, 18, 22, 26, 30, 34, 38, 42, 46, 50, 54, 58}}}) {
        SCOPED_TRACE(c.size);
        Scene s;
        s.canvas.set_brush_size(c.size);
        s.canvas._begin_fill_brush({10, 100});
        for (int x = 11; x <= 60; ++x) {
            s.canvas._continue_fill_brush({double(x), 100});
            // A skipped point must not move the place the distance is measured from either. If it
            // did, the next point inside would be far away and accepted at once.
            s.canvas._continue_fill_brush({-double(x), 100});  // outside: skipped
        }
        std::vector<double> xs;
        for (const QPointF& p : s.state().fill_stroke_points) xs.push_back(p.x());
        EXPECT_EQ(xs, c.xs);
        // Finishing hands the seeds to a request and clears the list, so the next drag starts
        // empty.
        s.canvas._finish_fill_brush();
        EXPECT_FALSE(s.state().fill_stroking);
        EXPECT_TRUE(s.state().fill_stroke_points.isEmpty());
        EXPECT_TRUE(s.state().fill_busy);
        ASSERT_TRUE(s.wait_for_fill());
    }
}

// After the switch the finish finds no drag, so it must not turn the abandoned seeds into a
// request.
TEST(FillBrush, SwitchingToolEndsADragWithoutARequest) {
    Scene s;
    s.ring();
    s.canvas.set_tool_mode(QStringLiteral("fill"));
    s.canvas._begin_fill_brush({160, 120});
    ASSERT_TRUE(s.state().fill_stroking);
    s.canvas.set_tool_mode(QStringLiteral("draw"));
    EXPECT_FALSE(s.state().fill_stroking);
    s.canvas._finish_fill_brush();
    EXPECT_FALSE(s.state().fill_busy);
    EXPECT_TRUE(s.state().fill_request_context.empty());
}

TEST(FillBrush, ThresholdIsTruncatedAndClampedForTheWorker) {
    for (const auto& [given, used] : std::vector<std::pair<double, int>>{{17.9, 17}, {250, 100}, {-5, 0}}) {
        SCOPED_TRACE(given);
        Scene s;
        s.ring();
        // A spy of its own instead of wait_for_fill, because the test needs the delivered result,
        // which is the second argument of the signal.
        QSignalSpy ready(s.canvas.fill_controller, &FillBrushController::fill_ready);
        s.canvas._request_fill_commit({QPointF(160, 120)}, given, s.canvas.color());
        ASSERT_TRUE(ready.wait(20000));
        const FillResultPtr result = ready.front().at(1).value<FillResultPtr>();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->threshold, used);
    }
}

// The context is what a late result is compared with, so it has to hold the state at the time of
// the request.
TEST(FillBrush, RequestRecordsItsContextAndShowsBusy) {
    Scene s;
    s.ring();
    QPainterPath selection;
    selection.addRect(QRectF(100, 60, 60, 120));
    CanvasProbe::selection(s.canvas).selection_path = selection;
    s.fill({160, 120});
    ASSERT_TRUE(s.state().fill_busy);
    EXPECT_EQ(s.canvas.cursor().shape(), Qt::BusyCursor);
    ASSERT_EQ(s.state().fill_request_context.size(), 1u);
    // This refers to the stored entry, which is removed when the result is delivered. All reads of
    // it must therefore come before the wait.
    const FillRequestContext& context = s.state().fill_request_context.begin()->second;
    EXPECT_EQ(context.project_serial, CanvasProbe::project_serial(s.canvas));
    EXPECT_EQ(context.frame, 1);
    EXPECT_EQ(context.layer_id, s.id());
    EXPECT_EQ(context.layer_revision, s.layer().revision);
    EXPECT_EQ(context.color, RED);
    EXPECT_EQ(context.selection, selection);
    EXPECT_EQ(context.source_frame, 1);
    ASSERT_TRUE(s.wait_for_fill());
    EXPECT_FALSE(s.state().fill_busy);
    EXPECT_TRUE(s.state().fill_request_context.empty());
}

TEST(FillBrush, ResultsFromTheWorkerPaintWithExactUndo) {
    // The setup leaves the scene on the frame given in the case, and the seed is the one point the
    // fill starts from. The shared checks after the wait apply to every case, and check adds those
    // of its own.
    struct Case {
        const char* name;
        std::function<void(Scene&)> setup;
        QPointF seed;
        int frame;
        std::function<void(Scene&, const QImage& before, const QImage& after)> check;
    };
    const std::vector<Case> cases{
        {"transparent target fills under the ring's soft pixels", [](Scene& s) { s.ring(); }, {160, 120}, 1,
         [](Scene&, const QImage& before, const QImage& after) {
             EXPECT_EQ(at(after, 160, 120), RED);
             EXPECT_EQ(at(after, 130, 120), RED);
             EXPECT_EQ(at(after, 10, 10), 0u);
             EXPECT_EQ(at(after, 160, 20), 0u);
             // Counts the partly transparent line pixels that changed, so the loop cannot pass
             // without having met any. Black over red leaves red of at most 255 minus the line's
             // alpha, with one added for rounding: alpha 100 allows up to 156.
             int soft_filled = 0;
             for (int y = 0; y < H; ++y) {
                 for (int x = 0; x < W; ++x) {
                     const QRgb old_pixel = at(before, x, y);
                     const QRgb new_pixel = at(after, x, y);
                     // Pixels that were empty or did not change say nothing about the line lying
                     // on top.
                     if (qAlpha(old_pixel) == 0 || new_pixel == old_pixel) continue;
                     // The line stays on top: red only shows through its transparency.
                     EXPECT_LE(qRed(new_pixel), 256 - qAlpha(old_pixel)) << x << "," << y;
                     if (qAlpha(old_pixel) < 255) ++soft_filled;
                 }
             }
             EXPECT_GT(soft_filled, 0);
         }},
        {"coloured target is painted over",
         [](Scene& s) { s.paint([](QPainter& p) { p.fillRect(QRect(100, 80, 120, 80), QColor(0, 0, 255)); }); },
         {160, 120}, 1,
         [](Scene&, const QImage&, const QImage& after) {
             // The corners (100, 80) and (219, 159) are the first and last pixels of the blue
             // rectangle, so the whole area has to be recoloured.
             EXPECT_EQ(at(after, 160, 120), RED);
             EXPECT_EQ(at(after, 100, 80), RED);
             EXPECT_EQ(at(after, 219, 159), RED);
             EXPECT_EQ(at(after, 90, 120), 0u);
         }},
        {"a selection clips the fill",
         [](Scene& s) {
             s.ring();
             CanvasProbe::selection(s.canvas).selection_path.addRect(QRectF(100, 60, 60, 120));
         },
         {150, 120}, 1,
         [](Scene&, const QImage&, const QImage& after) {
             // The selection ends at column 159. Column 160 is inside the ring and would be filled
             // without it.
             EXPECT_EQ(at(after, 130, 120), RED);
             EXPECT_EQ(at(after, 159, 120), RED);
             EXPECT_EQ(at(after, 160, 120), 0u);
             EXPECT_EQ(at(after, 190, 120), 0u);
         }},
        {"line art on another layer bounds the fill",
         [](Scene& s) {
             // The ring stays on the first layer and the fill goes to the new, empty one. The
             // outline has to hold the fill although the target layer has no line.
             s.ring();
             s.project.add_layer();
             s.canvas.refresh_frame();
         },
         {160, 120}, 1,
         [](Scene&, const QImage&, const QImage& after) {
             EXPECT_EQ(at(after, 160, 120), RED);
             EXPECT_EQ(at(after, 10, 10), 0u);
         }},
        {"reference mode current sees only the active layer",
         [](Scene& s) {
             s.ring();
             s.project.add_layer();
             s.canvas.colordrop_reference_mode = QStringLiteral("current");
             s.canvas.refresh_frame();
         },
         {160, 120}, 1,
         [](Scene&, const QImage&, const QImage& after) {
             // With the ring out of sight nothing bounds the fill, so it also reaches the corner
             // outside the ring.
             EXPECT_EQ(at(after, 160, 120), RED);
             EXPECT_EQ(at(after, 10, 10), RED);
         }},
        {"reference mode reference sees reference layers",
         [](Scene& s) {
             s.ring();
             // Set before the new layer is added, since layer() means the active one and would
             // then pick the wrong layer.
             s.layer().reference = true;
             s.project.add_layer();
             s.canvas.colordrop_reference_mode = QStringLiteral("reference");
             s.canvas.refresh_frame();
         },
         {160, 120}, 1,
         [](Scene&, const QImage&, const QImage& after) {
             EXPECT_EQ(at(after, 160, 120), RED);
             EXPECT_EQ(at(after, 10, 10), 0u);
         }},
        {"reference mode reference skips other layers",
         [](Scene& s) {
             s.ring();
             s.project.add_layer();
             s.canvas.colordrop_reference_mode = QStringLiteral("reference");
             s.canvas.refresh_frame();
         },
         {160, 120}, 1,
         [](Scene&, const QImage&, const QImage& after) {
             // No layer is marked as a reference here, so the ring is ignored and the fill spreads
             // over everything.
             EXPECT_EQ(at(after, 160, 120), RED);
             EXPECT_EQ(at(after, 10, 10), RED);
         }},
        {"non-contiguous fill takes every matching pixel",
         [](Scene& s) {
             s.ring();
             s.canvas.colordrop_contiguous = false;
         },
         {160, 120}, 1,
         [](Scene&, const QImage&, const QImage& after) {
             // The corner is cut off from the seed by the ring but has the same transparent
             // colour, which is enough when the fill need not be connected.
             EXPECT_EQ(at(after, 160, 120), RED);
             EXPECT_EQ(at(after, 10, 10), RED);
         }},
        {"feather softens the edge",
         [](Scene& s) {
             s.canvas.colordrop_feather = 3;
             s.paint([](QPainter& p) { p.fillRect(QRect(100, 80, 120, 80), QColor(0, 0, 255)); });
         },
         {160, 120}, 1,
         [](Scene&, const QImage&, const QImage& after) {
             // Column 98 is two pixels outside the rectangle and receives part of the colour,
             // while column 100, just inside, keeps some of its blue. Ten pixels away nothing may
             // arrive.
             EXPECT_EQ(at(after, 160, 120), RED);
             const QRgb outside = at(after, 98, 120);
             EXPECT_GT(qAlpha(outside), 0);
             EXPECT_LT(qAlpha(outside), 255);
             EXPECT_GT(qBlue(at(after, 100, 120)), 0);
             EXPECT_EQ(at(after, 90, 120), 0u);
         }},
        {"the reference follows the layer's transform",
         [](Scene& s) {
             // In the layer's own pixels the ring is centred at x = 100, but the transform shows
             // it 100 further right. The seed and the checked pixels are in layer coordinates. A
             // reference that did not follow the transform would put the outline in the wrong
             // place and let the fill out to x = 30.
             s.ring({100, 120}, 40);
             s.project.set_layer_transform_key(s.id(), 1, LayerTransformState(100, 0));
             s.canvas.refresh_frame();
         },
         {100, 120}, 1,
         [](Scene&, const QImage&, const QImage& after) {
             EXPECT_EQ(at(after, 100, 120), RED);
             EXPECT_EQ(at(after, 30, 120), 0u);
             EXPECT_EQ(at(after, 250, 120), 0u);
         }},
        {"a frame holding an earlier key gets a new key",
         [](Scene& s) {
             s.ring();
             s.project.current_frame = 5;
         },
         {160, 120}, 5,
         [](Scene& s, const QImage&, const QImage& after) {
             // Without alpha lock the new key holds the fill alone, and the ring stays on frame 1.
             EXPECT_EQ(at(after, 160, 120), RED);
             const RasterStep* step = s.commands.front().raster();
             EXPECT_TRUE(step->created_key.value_or(false));
             EXPECT_FALSE(step->duplicate_held.value_or(true));
         }},
        {"alpha lock on a held frame copies the drawing and keeps transparent pixels",
         [](Scene& s) {
             s.paint([](QPainter& p) { p.fillRect(QRect(100, 80, 120, 80), QColor(0, 0, 255)); });
             s.layer().alpha_locked = true;
             s.project.current_frame = 5;
         },
         {160, 120}, 5,
         [](Scene& s, const QImage&, const QImage& after) {
             EXPECT_EQ(at(after, 160, 120), RED);
             EXPECT_EQ(at(after, 100, 80), RED);
             // These two pixels touch the rectangle on its left and upper sides, where a spread of
             // the fill would first become visible.
             EXPECT_EQ(at(after, 99, 120), 0u);
             EXPECT_EQ(at(after, 160, 79), 0u);
             const RasterStep* step = s.commands.front().raster();
             EXPECT_TRUE(step->created_key.value_or(false));
             EXPECT_TRUE(step->duplicate_held.value_or(false));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        c.setup(s);
        const KeyPixels before = s.pixels(c.frame);
        // A frame without its own key has no image to hand over, so the check gets an empty one of
        // the same size.
        const QImage before_image =
            before.is_key ? before.image : empty_image(W, H);
        s.fill(c.seed);
        ASSERT_TRUE(s.state().fill_busy);
        // The request alone must not touch the drawing. Until the event loop runs there is no
        // command and no changed pixel.
        EXPECT_TRUE(s.commands.empty());
        EXPECT_EQ(compare_key_pixels(before, s.pixels(c.frame)), "") << "nothing before the result";
        ASSERT_TRUE(s.wait_for_fill());
        EXPECT_FALSE(s.state().fill_busy);
        ASSERT_EQ(s.commands.size(), 1u);
        // A successful fill gives no status text. Its sign is the changed frame and the command.
        EXPECT_TRUE(s.statuses.isEmpty());
        EXPECT_EQ(s.changed, std::vector<int>{c.frame});
        const RasterStep* step = s.commands.front().raster();
        EXPECT_EQ(step->frame, c.frame);
        // Fills stay on the canvas, so the step has no off-canvas part.
        EXPECT_FALSE(step->offcanvas_after.has_value());
        const KeyPixels after = s.pixels(c.frame);
        c.check(s, before_image, after.image);
        s.expect_settled_composite();
        s.expect_undo_redo(s.commands.front(), before, after, c.frame);
    }
}

TEST(FillBrush, FillOfTheSameColourMakesNoChange) {
    for (const int frame : {1, 5}) {
        SCOPED_TRACE(frame);
        Scene s;
        // An expanded fill would reach past the edge of the red rectangle and colour transparent
        // pixels, which would be a real change.
        s.canvas.colordrop_expand = 0;
        s.paint([](QPainter& p) { p.fillRect(QRect(100, 80, 120, 80), QColor(255, 0, 0)); });
        s.layer().alpha_locked = frame == 5;  // a held frame copies the drawing only under alpha lock
        s.project.current_frame = frame;
        s.fill({160, 120});
        ASSERT_TRUE(s.wait_for_fill());
        EXPECT_TRUE(s.commands.empty());
        EXPECT_EQ(s.statuses, QStringList{"Fill made no pixel change"});
        // The key on frame 1 stays, while one made on frame 5 for this fill must be removed again.
        EXPECT_EQ(s.project.exact(s.id(), frame), frame == 1);
        s.expect_settled_composite();
    }
}

TEST(FillBrush, PressAndReleaseWithTheFillTool) {
    Scene s;
    s.ring();
    s.canvas.set_tool_mode(QStringLiteral("fill"));
    // The ring's centre in widget coordinates, where the mouse helpers send their events.
    const QPointF at_centre = s.canvas.canvas_transform().map(QPointF(160, 120));
    mouse_press(&s.canvas, at_centre);
    mouse_release(&s.canvas, at_centre);
    ASSERT_TRUE(s.state().fill_busy);
    // A second press during the work is refused, and its release must not add another request. One
    // command at the end proves it.
    mouse_press(&s.canvas, at_centre);
    EXPECT_EQ(s.statuses.back(), "Fill Brush is processing");
    mouse_release(&s.canvas, at_centre);
    ASSERT_TRUE(s.wait_for_fill());
    ASSERT_EQ(s.commands.size(), 1u);
    EXPECT_EQ(at(s.image(), 160, 120), RED);
    // The busy cursor must give way to the fill tool's own cursor once the result is in.
    EXPECT_EQ(s.canvas.cursor().shape(), CanvasProbe::colordrop_cursor(s.canvas).shape());
}

// Changes made after the request, before its result arrives.
struct StaleCase {
    // The change runs between the request and its result. A missing status means that the result
    // is dropped without a word, as for a deleted layer, a replaced project or running playback.
    const char* name;
    std::function<void(Scene&)> change;
    std::optional<QString> status;
};

// Lets the test framework show the name of a case instead of its raw bytes.
void PrintTo(const StaleCase& c, std::ostream* out) { *out << c.name; }

class StaleFill : public ::testing::TestWithParam<StaleCase> {};

TEST_P(StaleFill, ResultIsDropped) {
    Scene s;
    // Added before the ring, so there is a second layer to switch to.
    s.project.add_layer();
    s.ring();
    // An earlier edit of the key, to undo while the fill is pending.
    CanvasProbe::selection(s.canvas).selection_path.addRect(QRectF(0, 0, 20, 20));
    // Small and confined by the selection, so it leaves the ring alone and provides the command
    // that the undo case takes back.
    s.gradient({0, 0}, {20, 0});
    CanvasProbe::selection(s.canvas).selection_path = QPainterPath();
    ASSERT_EQ(s.commands.size(), 1u);
    // The gradient has reported a status of its own, which must not be counted with those of the
    // fill.
    s.statuses.clear();
    // Kept as a copy, since the change may switch or delete the active layer.
    const QString layer_id = s.id();

    s.fill({160, 120});
    ASSERT_TRUE(s.state().fill_busy);
    GetParam().change(s);
    // Taken after the change, so the comparison below shows what the late result does and not what
    // the change did.
    const KeyPixels before = key_pixels(s.project, 1, layer_id);
    ASSERT_TRUE(s.wait_for_fill());
    EXPECT_FALSE(s.state().fill_busy);
    // The one command is the gradient from the setup. The dropped fill adds none.
    EXPECT_EQ(s.commands.size(), 1u);
    if (GetParam().status) {
        EXPECT_EQ(s.statuses, QStringList{*GetParam().status});
    } else {
        EXPECT_TRUE(s.statuses.isEmpty()) << s.statuses.join(", ").toStdString();
    }
    // A deleted layer has no pixels left to compare.
    if (s.project.layer(layer_id)) {
        EXPECT_EQ(compare_key_pixels(before, key_pixels(s.project, 1, layer_id)), "");
    }
}

// The last argument names each test after its case, so the names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, StaleFill,
    ::testing::Values(
        StaleCase{"frame_switched", [](Scene& s) { s.project.current_frame = 2; },
                  "Fill cancelled because the target changed"},
        StaleCase{"active_layer_switched",
                  [](Scene& s) { s.project.active_layer_id = s.project.layers.front()->id; },
                  "Fill cancelled because the target changed"},
        StaleCase{"layer_touched", [](Scene& s) { s.layer().touch(); }, "Fill cancelled because the drawing changed"},
        StaleCase{"stroke_on_the_key",
                  [](Scene& s) {
                      // Painting pixels leaves the layer's revision as it was. This case proves
                      // that the fill notices a changed drawing by something other than that
                      // number.
                      const int revision = s.layer().revision;
                      s.paint([](QPainter& p) { p.fillRect(QRect(150, 110, 20, 20), QColor(0, 128, 0)); });
                      ASSERT_EQ(s.layer().revision, revision);
                  },
                  "Fill cancelled because the drawing changed"},
        StaleCase{"undo_on_the_key",
                  [](Scene& s) { apply_raster_command(s.project, s.commands.front(), false); },
                  "Fill cancelled because the drawing changed"},
        StaleCase{"key_removed_under_the_frame",
                  [](Scene& s) { s.project.clear_frame_key(1, s.id()); },
                  "Fill cancelled because the drawing changed"},
        StaleCase{"layer_locked", [](Scene& s) { s.layer().locked = true; },
                  "Fill cancelled because the layer is locked"},
        StaleCase{"layer_deleted", [](Scene& s) { s.project.delete_layers({s.id()}); }, std::nullopt},
        StaleCase{"project_replaced", [](Scene& s) { s.canvas.set_project(&s.other); }, std::nullopt},
        StaleCase{"playback_started", [](Scene& s) { s.canvas.set_playback(true); }, std::nullopt}),
    [](const ::testing::TestParamInfo<StaleCase>& info) { return std::string(info.param.name); });

// The request is made while frame 5 shows the key of frame 1. A key that appears there in the
// meantime changes what the fill was based on, so the result is dropped and the new key stays
// blank.
TEST(FillBrush, NewKeyOnTheHeldFrameCancelsAPendingFill) {
    Scene s;
    s.ring();
    s.project.current_frame = 5;
    s.fill({160, 120});
    s.project.edit_image(5, s.id());
    ASSERT_TRUE(s.wait_for_fill());
    EXPECT_TRUE(s.commands.empty());
    EXPECT_EQ(s.statuses, QStringList{"Fill cancelled because the drawing changed"});
    EXPECT_FALSE(image_has_visible_alpha(s.image(5)));
}

TEST(FillBrush, OutcomesWithoutARegionOrWithABadMask) {
    // Each case builds the outcome handed to the canvas in place of the worker's. An empty pointer
    // stands for a search that found no region.
    struct Case {
        const char* name;
        std::function<FillResultPtr()> result;
        const char* status;
    };
    const std::vector<Case> cases{
        {"no region", [] { return FillResultPtr(); }, "No enclosed fill region found"},
        {"null mask",
         [] {
             auto result = std::make_shared<FillBrushResult>();
             // The rectangle is valid but the mask is left as the default null image, so the mask
             // alone has to cause the refusal.
             result->dirty = QRect(10, 10, 20, 20);
             return FillResultPtr(result);
         },
         "Fill produced an invalid mask"},
        {"dirty outside the image",
         [] {
             auto result = std::make_shared<FillBrushResult>();
             result->mask = QImage(20, 20, QImage::Format_RGBA8888);
             result->mask.fill(Qt::white);
             // The reverse case: the mask is fine, but its rectangle starts 10 pixels past the
             // right edge.
             result->dirty = QRect(W + 10, 10, 20, 20);
             return FillResultPtr(result);
         },
         "Fill produced an invalid mask"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.ring();
        // A frame that holds an earlier key, so that a key left over from the failed fill could be
        // seen.
        s.project.current_frame = 5;
        s.fill({160, 120});
        // Answering under the real request number makes the canvas accept the handmade outcome and
        // use up the context.
        const int request = s.pending_request();
        ASSERT_GT(request, 0);
        s.canvas._fill_ready(request, c.result());
        EXPECT_EQ(s.statuses, QStringList{c.status});
        EXPECT_FALSE(s.state().fill_busy);
        EXPECT_TRUE(s.commands.empty());
        // A key made for a fill that painted nothing is gone again.
        EXPECT_FALSE(s.project.exact(s.id(), 5));
        // The worker's own late result finds no context and is dropped.
        ASSERT_TRUE(s.wait_for_fill());
        EXPECT_EQ(s.statuses.size(), 1);
        EXPECT_TRUE(s.commands.empty());
    }
}

// The mask has 5 by 5 pixels and the rectangle 10 by 10, so each mask pixel covers two by two on
// the canvas. Columns 40 and 49 must both be filled and columns 39 and 50 left empty.
TEST(FillBrush, SmallerMaskIsStretchedOverItsRectangle) {
    Scene s;
    s.fill({160, 120});
    const int request = s.pending_request();
    auto result = std::make_shared<FillBrushResult>();
    result->mask = QImage(5, 5, QImage::Format_RGBA8888);
    result->mask.fill(Qt::white);
    result->dirty = QRect(40, 40, 10, 10);
    result->transparent_target = true;
    s.canvas._fill_ready(request, result);
    ASSERT_EQ(s.commands.size(), 1u);
    const QImage image = s.image();
    EXPECT_EQ(at(image, 40, 40), RED);
    EXPECT_EQ(at(image, 49, 49), RED);
    EXPECT_EQ(at(image, 50, 45), 0u);
    EXPECT_EQ(at(image, 39, 45), 0u);
    // The worker still delivers its own result for the same request. Its context is gone, so the
    // number of commands must not grow.
    ASSERT_TRUE(s.wait_for_fill());
    EXPECT_EQ(s.commands.size(), 1u);
}

TEST(FillBrush, FailureIsReportedOnlyForAPendingRequest) {
    Scene s;
    // With no request waiting, a failure has nothing to end and is not shown.
    s.canvas._fill_failed(QStringLiteral("nothing asked"));
    EXPECT_TRUE(s.statuses.isEmpty());

    s.canvas.set_tool_mode(QStringLiteral("fill"));
    // Choosing the tool may emit a status, so the list is emptied before the part that counts
    // texts.
    s.statuses.clear();
    s.fill({160, 120});
    s.canvas._fill_failed(QStringLiteral("out of memory"));
    EXPECT_EQ(s.statuses, QStringList{"Fill failed safely: out of memory"});
    EXPECT_FALSE(s.state().fill_busy);
    EXPECT_TRUE(s.state().fill_request_context.empty());
    EXPECT_EQ(s.canvas.cursor().shape(), CanvasProbe::colordrop_cursor(s.canvas).shape());
    // The worker's own result comes after the reported failure and must neither paint nor add a
    // second text.
    ASSERT_TRUE(s.wait_for_fill());
    EXPECT_TRUE(s.commands.empty());
    EXPECT_EQ(s.statuses.size(), 1);
}

// ---- Eyedropper ------------------------------------------------------------------

TEST(Eyedropper, PicksTheColourTheViewportShows) {
    // The point is given in scene coordinates and mapped to the widget before the pick. A missing
    // colour means that the pick must change nothing.
    struct Case {
        const char* name;
        std::function<void(Scene&)> setup;
        QPointF scene_point;  // where to click, in scene coordinates
        std::optional<QRgb> picked;
    };
    auto red_square = [](Scene& s) {
        s.paint([](QPainter& p) { p.fillRect(QRect(50, 50, 10, 10), QColor(255, 0, 0)); });
    };
    const std::vector<Case> cases{
        {"layer pixel", red_square, {55.5, 55.5}, RED},
        {"opaque background under a transparent pixel",
         [](Scene& s) { s.project.background_color = QStringLiteral("#336699"); }, {5.5, 5.5}, 0xFF336699},
        {"half-transparent pixel gives its unpremultiplied colour",
         [](Scene& s) {
             // With a transparent background the layer's pixel is not blended with anything, so
             // its own alpha reaches the picked colour.
             s.project.transparent_background = true;
             s.paint([](QPainter& p) {
                 // Source mode writes the colour with its alpha of 128 as it is. The pixel is
                 // stored with red scaled down to about 128, and the pick has to bring it back to
                 // 255.
                 p.setCompositionMode(QPainter::CompositionMode_Source);
                 p.fillRect(QRect(50, 50, 10, 10), QColor(255, 0, 0, 128));
             });
         },
         {55.5, 55.5}, 0x80FF0000},
        {"transparent background under a transparent pixel",
         [](Scene& s) { s.project.transparent_background = true; }, {5.5, 5.5}, std::nullopt},
        {"column and row truncate toward zero",
         [](Scene& s) { s.paint([](QPainter& p) { p.fillRect(QRect(0, 3, 1, 1), QColor(0, 255, 0)); }); },
         {-0.5, 3.2}, 0xFF00FF00},
        {"outside the frame", [](Scene& s) { s.paint([](QPainter& p) { p.fillRect(QRect(0, 0, 5, 5), Qt::green); }); },
         {-1.5, 2}, std::nullopt},
        {"moved layer",
         [&](Scene& s) {
             // The square is painted at x = 50 to 59 and shown 30 further right, so 55.5 becomes
             // 85.5. The next case clicks the old place, where nothing is shown any more.
             red_square(s);
             s.project.transparent_background = true;
             s.project.set_layer_transform_key(s.id(), 1, LayerTransformState(30, 0));
         },
         {85.5, 55.5}, RED},
        {"moved layer leaves its old place",
         [&](Scene& s) {
             red_square(s);
             s.project.transparent_background = true;
             s.project.set_layer_transform_key(s.id(), 1, LayerTransformState(30, 0));
         },
         {55.5, 55.5}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        c.setup(s);
        // Remembered so that a pick of nothing can be shown to keep the colour.
        const QColor before = s.canvas.color();
        const QPointF widget = s.canvas.view_transform().map(c.scene_point);
        s.canvas._sample(widget.x(), widget.y());
        EXPECT_TRUE(s.statuses.isEmpty());
        if (c.picked) {
            // The signal and the canvas's own colour have to agree, and the signal may come just
            // once.
            ASSERT_EQ(s.colors.size(), 1u);
            EXPECT_EQ(s.colors.front().rgba(), *c.picked);
            EXPECT_EQ(s.canvas.color().rgba(), *c.picked);
        } else {
            EXPECT_TRUE(s.colors.empty());
            EXPECT_EQ(s.canvas.color(), before);
        }
    }
}

TEST(Eyedropper, ZoomedCameraPicksThroughTheCamera) {
    Scene s;
    // Makes a miss pick nothing, so the second click cannot add the background colour to the list.
    s.project.transparent_background = true;
    s.paint([](QPainter& p) { p.fillRect(QRect(150, 110, 20, 20), QColor(0, 0, 255)); });
    s.project.set_camera_key(1, CameraState(0, 0, 3.0));
    const QTransform camera = s.project.camera_qtransform(1);
    ASSERT_FALSE(camera.isIdentity());
    // The square's corner region: near it on the scene, far apart in the frame.
    const QPointF frame_point = camera.map(QPointF(151, 111));
    const QPointF widget = s.canvas.view_transform().map(frame_point);
    s.canvas._sample(widget.x(), widget.y());
    ASSERT_EQ(s.colors.size(), 1u);
    EXPECT_EQ(s.colors.front().rgba(), BLUE);

    // Three pixels left of the square on the scene. It goes through the same camera as the first
    // point, so a pick that ignored the zoom would read other places than these two.
    const QPointF outside = s.canvas.view_transform().map(camera.map(QPointF(147, 111)));
    s.canvas._sample(outside.x(), outside.y());
    EXPECT_EQ(s.colors.size(), 1u);
}

// The draw tool is active, so the press could also start a stroke. An empty command list shows
// that the modifier turned it into a pick.
TEST(Eyedropper, CtrlClickInAnotherToolPicks) {
    Scene s;
    s.paint([](QPainter& p) { p.fillRect(QRect(50, 50, 10, 10), QColor(0, 255, 0)); });
    s.canvas.set_tool_mode(QStringLiteral("draw"));
    const QPointF widget = s.canvas.view_transform().map(QPointF(55.5, 55.5));
    mouse_press(&s.canvas, widget, Qt::LeftButton, Qt::ControlModifier);
    mouse_release(&s.canvas, widget, Qt::LeftButton, Qt::ControlModifier);
    ASSERT_FALSE(s.colors.empty());
    EXPECT_EQ(s.colors.back().rgba(), 0xFF00FF00);
    EXPECT_TRUE(s.commands.empty());
}

}  // namespace
}  // namespace ov::test
