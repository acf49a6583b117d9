// Pixel transform: the apply of a 17-degree turn with a 1.3 scale of a
// 2048 x 2048 selection on a 4096 x 4096 layer (the undo and the new
// selection between runs untimed), and the press of an interactive drag,
// which lifts the selected pixels once for the preview.
#include <benchmark/benchmark.h>

#include <optional>

#include "bench_canvas.h"
#include "bench_support.h"
#include "core/brushes/tile_undo.h"
#include "core/canvas/raster_canvas.h"
#include "core/layers/raster_project.h"

namespace {

constexpr int LAYER_SIDE = 4096;
constexpr int SELECTION_SIDE = 2048;
const QPointF SELECTION_START(1024, 1024);
const QPointF SELECTION_END(1024 + SELECTION_SIDE, 1024 + SELECTION_SIDE);

struct TransformScene : ov::bench::LineArtCanvasScene {
    TransformScene() : LineArtCanvasScene(LAYER_SIDE, 23) {}

    // A rectangle drag of the selection tool; the pivot goes to its centre.
    void select() {
        canvas.set_tool_mode(QStringLiteral("select_rect"));
        canvas._begin_selection(SELECTION_START, Qt::NoModifier);
        canvas._update_selection(SELECTION_END);
        canvas._finish_selection();
        canvas.set_tool_mode(QStringLiteral("transform"));
    }
};

void label(benchmark::State& state) {
    state.SetLabel("4096x4096 layer, 2048x2048 selection");
    state.counters["layer_px"] = LAYER_SIDE;
    state.counters["selection_px"] = SELECTION_SIDE;
}

void BM_TransformApplyRotate17Scale13(benchmark::State& state) {
    TransformScene scene;
    bool applied = true;
    for (auto _ : state) {
        state.PauseTiming();
        scene.undo_last();
        scene.select();
        state.ResumeTiming();
        applied = scene.canvas.apply_selection_transform(0, 0, 17, 1.3, 1.3) && applied;
    }
    if (!applied) state.SkipWithError("the transform was refused");
    label(state);
    state.counters["rotation_deg"] = 17;
    state.counters["scale"] = 1.3;
}
BENCHMARK(BM_TransformApplyRotate17Scale13)->Unit(benchmark::kMillisecond);

void BM_TransformDragPressLift(benchmark::State& state) {
    TransformScene scene;
    scene.select();
    const QPointF press(200, 200);  // far from the gizmo: a move drag
    for (auto _ : state) {
        scene.canvas._begin_transform(press, Qt::NoModifier);
        state.PauseTiming();
        scene.canvas._finish_transform();  // no movement: nothing applied
        state.ResumeTiming();
    }
    label(state);
}
BENCHMARK(BM_TransformDragPressLift)->Unit(benchmark::kMillisecond);

}  // namespace
