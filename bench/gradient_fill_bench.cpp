// The canvas's share of a fill on a 4096 x 4096 scene of anti-aliased rings:
// the reference image (plain and through a moved layer's inverse transform),
// applying a ready mask with tile undo, and a click's whole round trip through
// the fill worker. The mask alone is measured in fill_bench.cpp.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>
#include <memory>

#include "core/canvas/raster_canvas.h"
#include "core/fill_brush/fill_brush_mask.h"

namespace {

constexpr int SIDE = 4096;

// Seeds: 0 the background around the rings (about 70 % of the canvas), 1 the
// inside of one ring (about 45,000 pixels).
QPointF seed_for(int64_t which) { return which == 0 ? QPointF(10, 10) : QPointF(200, 200); }

struct FillScene {
    ov::RasterProject project{SIDE, SIDE};
    ov::RasterCanvas canvas{&project};
    QString layer_id = project.active_layer_id;
    QImage original;
    int last_request_id = 0;
    int commands = 0;

    FillScene() {
        {
            ov::ImageHandle image = project.edit_image(1, layer_id);
            QPainter painter(image.get());
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(Qt::black, 3));
            for (int y = 200; y < SIDE; y += 400) {
                for (int x = 200; x < SIDE; x += 400) painter.drawEllipse(QPointF(x, y), 120, 120);
            }
        }
        project.mark_dirty(1, layer_id);
        original = project.decode(1, layer_id)->copy();
        canvas.brush.set_color(QColor(220, 40, 40));
        QObject::connect(&canvas, &ov::RasterCanvas::undo_command, [this](const ov::HistoryCommand&) { ++commands; });
        canvas.refresh_frame();
    }

    // The drawing as it was, and the canvas's composite brought up to date.
    void restore() {
        *project.decode(1, layer_id) = original.copy();
        project.mark_dirty(1, layer_id);
        canvas.refresh_frame();
    }

    // Ids run 1, 2, 3, ... per controller.
    int request(QPointF seed) {
        canvas._request_fill_commit({seed}, 18, canvas.color());
        return ++last_request_id;
    }

    // Runs the event loop until the worker's outcome has been handled.
    void wait_for_worker() {
        QEventLoop loop;
        QObject::connect(canvas.fill_controller, &ov::FillBrushController::fill_ready, &loop, &QEventLoop::quit);
        QObject::connect(canvas.fill_controller, &ov::FillBrushController::failed, &loop, &QEventLoop::quit);
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        loop.exec();
    }
};

void BM_CanvasFillReference(benchmark::State& state) {
    FillScene scene;
    const bool moved = state.range(0) != 0;
    if (moved) {
        scene.project.set_layer_transform_key(scene.layer_id, 1, ov::LayerTransformState(13.5, 7.25, 1.0, 1.0, 3.0));
        scene.canvas.refresh_frame();
    }
    for (auto _ : state) {
        QImage reference = scene.canvas._fill_reference_image();
        benchmark::DoNotOptimize(reference);
    }
    state.counters["side"] = SIDE;
    state.SetLabel(moved ? "moved layer: inverse transform" : "identity: the canvas composite");
}
BENCHMARK(BM_CanvasFillReference)->ArgName("moved")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// _fill_ready with a mask computed beforehand: context checks, the mask and
// patch, tile capture, compositing, undo finish and the frame refresh.
void BM_CanvasFillApply(benchmark::State& state) {
    FillScene scene;
    const QPointF seed = seed_for(state.range(0));
    const std::optional<ov::FillBrushResult> mask =
        ov::build_fill_brush_mask(scene.canvas._fill_reference_image(), {seed}, 18, 0, true, 1, 0);
    if (!mask) {
        state.SkipWithError("no fill region");
        return;
    }
    const auto result = std::make_shared<const ov::FillBrushResult>(*mask);
    for (auto _ : state) {
        state.PauseTiming();
        scene.restore();
        const int request_id = scene.request(seed);
        state.ResumeTiming();
        scene.canvas._fill_ready(request_id, result);
        state.PauseTiming();
        // The worker's own late result finds no context and is dropped.
        scene.wait_for_worker();
        state.ResumeTiming();
    }
    state.counters["side"] = SIDE;
    state.counters["filled_px"] = mask->pixel_count;
    state.counters["applied"] = benchmark::Counter(scene.commands, benchmark::Counter::kAvgIterations);
    state.SetLabel(state.range(0) == 0 ? "background" : "inside one ring");
}
BENCHMARK(BM_CanvasFillApply)->ArgName("seed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A click: the request on the GUI thread, the worker's mask, the result applied.
void BM_CanvasFillRoundTrip(benchmark::State& state) {
    FillScene scene;
    const QPointF seed = seed_for(state.range(0));
    double request_ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scene.restore();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        scene.request(seed);
        request_ms += timer.nsecsElapsed() / 1e6;
        scene.wait_for_worker();
    }
    state.counters["side"] = SIDE;
    state.counters["gui_request_ms"] = benchmark::Counter(request_ms, benchmark::Counter::kAvgIterations);
    state.counters["applied"] = benchmark::Counter(scene.commands, benchmark::Counter::kAvgIterations);
    state.SetLabel(state.range(0) == 0 ? "background" : "inside one ring");
}
BENCHMARK(BM_CanvasFillRoundTrip)->ArgName("seed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
