// Lattice warp: the commit of a 4 x 4 lattice warp of a 2048 x 2048 selection
// on a 4096 x 4096 layer (activation, drags and the undo between runs
// untimed); the activation itself (read, mask and 768-pixel preview); and one
// preview paint of a 768 x 768 image through a 5 x 5 lattice into a
// 1920 x 1080 image.
#include <benchmark/benchmark.h>

#include <QPainter>
#include <QPainterPath>
#include <optional>
#include <string>

#include "bench_canvas.h"
#include "bench_support.h"
#include "core/brushes/tile_undo.h"
#include "core/canvas/raster_canvas.h"
#include "core/layers/raster_project.h"

namespace {

// Times three stages of a lattice warp: activating it on a selection, committing it, and painting
// its preview. The first two drive a real canvas through WarpScene, which sets the selection path
// directly and then activates, drags and commits in that order. The preview benchmark needs no
// canvas and calls the static grid and paint functions on images of its own.
constexpr int LAYER_SIDE = 4096;
constexpr int SELECTION_SIDE = 2048;
const QRectF SELECTION_RECT(1024, 1024, SELECTION_SIDE, SELECTION_SIDE);

struct WarpScene : ov::bench::LineArtCanvasScene {
    WarpScene() : LineArtCanvasScene(LAYER_SIDE, 17) {}

    void select() {
        QPainterPath path;
        path.addRect(SELECTION_RECT);
        ov::CanvasProbe::selection_path(canvas) = path;
    }

    // The selection has to be in place first, since the warp is activated on it.
    bool activate() {
        select();
        return canvas.activate_selection_warp(QStringLiteral("Lattice 4 x 4"));
    }

    // Drags the four inner points apart and bends the right column, as the
    // pointer would.
    void deform() {
        // Points count row by row, four to a row: 5 is row 1, column 1, and 7 is row 1, column 3,
        // on the right edge.
        const std::pair<int, QPointF> moves[] = {{5, QPointF(-90, -60)}, {6, QPointF(110, -40)},
                                                 {9, QPointF(-70, 80)},  {10, QPointF(60, 95)},
                                                 {7, QPointF(140, 0)},   {11, QPointF(140, 30)}};
        for (const auto& [index, delta] : moves) {
            // Copies the point's current position, so that the press lands exactly on it and the
            // drag moves it by delta.
            const QPointF from = ov::CanvasProbe::warp_target_points(canvas)[index];
            canvas._begin_warp(from, Qt::NoModifier);
            canvas._update_warp(from + delta, Qt::NoModifier);
            canvas._finish_warp_drag();
        }
    }
};

void BM_WarpCommit4x4(benchmark::State& state) {
    WarpScene scene;
    for (auto _ : state) {
        state.PauseTiming();
        // Takes back the previous round's commit, so that each round warps the same pixels instead
        // of an already warped layer.
        scene.undo_last();
        const bool ready = scene.activate();
        if (ready) scene.deform();
        state.ResumeTiming();
        // A failed activation short-circuits, so commit is never called without a warp.
        if (!ready || !scene.canvas.commit_selection_warp()) {
            state.SkipWithError("the warp did not commit");
            break;
        }
    }
    state.counters["selection_px"] = SELECTION_SIDE;
    state.counters["layer_px"] = LAYER_SIDE;
    state.SetLabel("4 x 4 lattice, 2048 x 2048 selection on a 4096 x 4096 layer");
}
BENCHMARK(BM_WarpCommit4x4)->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_WarpActivate4x4(benchmark::State& state) {
    WarpScene scene;
    for (auto _ : state) {
        state.PauseTiming();
        scene.select();
        state.ResumeTiming();
        // Nothing is committed here, so the rounds need no undo between them.
        benchmark::DoNotOptimize(scene.canvas.activate_selection_warp(QStringLiteral("Lattice 4 x 4")));
    }
    const QImage& preview = ov::CanvasProbe::warp_preview_image(scene.canvas);
    state.counters["preview_w"] = preview.width();
    state.counters["preview_h"] = preview.height();
    state.SetLabel("read, mask and preview of a 2048 x 2048 selection");
}
BENCHMARK(BM_WarpActivate4x4)->Unit(benchmark::kMillisecond);

void BM_WarpPreviewPaint5x5(benchmark::State& state) {
    const QImage source = ov::bench::make_line_art(768, 768, 5, 60);
    const QList<QPointF> rest = ov::RasterCanvas::_warp_grid_points(QRectF(0, 0, 768, 768), 5, 5);
    QList<QPointF> targets = ov::RasterCanvas::_warp_grid_points(QRectF(500, 120, 900, 820), 5, 5);
    // Shifts the points by a fixed pattern of at most 20 pixels across and 18 down: point 0 by
    // (-20, -18), point 1 by (17, -2). With points 225 and 205 pixels apart, the cells become
    // uneven without folding over, and the lattice stays inside the target.
    for (int i = 0; i < targets.size(); ++i) targets[i] += QPointF((i * 37) % 41 - 20, (i * 53) % 37 - 18);
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    const bool smooth = state.range(0) != 0;
    for (auto _ : state) {
        // Clears the previous round's paint, which would otherwise show through; the fill is part
        // of the time.
        target.fill(Qt::transparent);
        QPainter painter(&target);
        painter.setRenderHint(QPainter::Antialiasing);
        ov::RasterCanvas::_paint_warp_image(painter, source, rest, targets, 5, 5, 0.82, smooth);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    // Five points a side make 4 x 4 cells of two triangles each.
    state.counters["triangles"] = 32;
    state.SetLabel(std::string("768 x 768 preview, 5 x 5 lattice, into 1920 x 1080") +
                   (smooth ? ", smooth" : ", fast"));
}
BENCHMARK(BM_WarpPreviewPaint5x5)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
