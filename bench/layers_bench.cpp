// Rebuilding the layer list of a full scene: 128 layers at 4096 x 4096, each
// holding a line drawing. The list is rebuilt after frame changes and at the
// end of every scrub. Cold: no thumbnail cached, every held drawing decoded
// from its PNG bytes again. Warm: every thumbnail cached, one lookup a row.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <memory>

#include "bench_support.h"
#include "core/constants.h"
#include "core/layers/helpers.h"
#include "core/layers/raster_project.h"
#include "ui/main_window/main_window.h"

namespace {

struct LayerScene {
    QTemporaryDir dir;
    std::unique_ptr<ov::MainWindow> window;

    LayerScene() {
        ov::bench::use_user_folders_in(dir.path());
        window = std::make_unique<ov::MainWindow>();
        auto scene = std::make_unique<ov::RasterProject>(4096, 4096);
        while (static_cast<int>(scene->layers.size()) < ov::MAX_LAYERS) scene->add_layer();
        // Encoded once per process; plain bytes outlive the application safely.
        static const QByteArray drawing = ov::png_bytes(ov::bench::make_line_art(4096, 4096, 7, 120));
        for (const auto& layer : scene->layers) scene->set_frame_encoded(scene->current_frame, layer->id, drawing);
        scene->decoded.clear();
        window->_replace_project(std::move(scene));
    }
};

// Each benchmark builds its own scene, so no window outlives the application.
void BM_SyncLayersCold(benchmark::State& state) {
    LayerScene scene;
    ov::MainWindow& window = *scene.window;
    for (auto _ : state) {
        state.PauseTiming();
        window._layer_thumbnail_cache.clear();
        window.project->decoded.clear();
        state.ResumeTiming();
        window._sync_layers();
    }
}
BENCHMARK(BM_SyncLayersCold)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SyncLayersWarm(benchmark::State& state) {
    LayerScene scene;
    ov::MainWindow& window = *scene.window;
    window._sync_layers();
    for (auto _ : state) window._sync_layers();
}
BENCHMARK(BM_SyncLayersWarm)->Unit(benchmark::kMillisecond);

}  // namespace
