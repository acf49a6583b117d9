// Rebuilding the layer list of a full scene: 128 layers at 4096 x 4096, each
// holding a line drawing. The list is rebuilt after frame changes and at the
// end of every scrub.
// Cold: no thumbnail cached and no drawing decoded, as after opening the
// file. "ListShown" is the rebuild itself, rows with placeholder thumbnails;
// "AllThumbnails" runs from the rebuild until the last thumbnail decoded on
// the pool has landed in its row, the GUI thread turning its event loop
// meanwhile (counter longest_gui_ms: its longest single turn).
// "OneThreadDecodes" decodes the same drawings one after another on one
// thread; its counter goal_ms is 1.3 x that time / the decodes run at once.
// Warm: every thumbnail cached, one lookup a row.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

#include "bench_support.h"
#include "core/constants.h"
#include "core/layers/helpers.h"
#include "core/layers/layer_thumbnails.h"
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
        for (const auto& layer : scene->layers) scene->set_frame_encoded(scene->current_frame, layer->id, drawing());
        scene->decoded.clear();
        window->_replace_project(std::move(scene));
        // The replacement's own rebuild asks for every thumbnail.
        window->_thumbnail_decodes().wait();
    }

    // Encoded once per process; plain bytes outlive the application safely.
    static const QByteArray& drawing() {
        static const QByteArray bytes = ov::png_bytes(ov::bench::make_line_art(4096, 4096, 7, 120));
        return bytes;
    }

    // As after opening the file: nothing cached, nothing decoded.
    void make_cold() {
        window->_layer_thumbnail_cache.clear();
        window->project->decoded.clear();
    }
};

double ms_since(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

// Each benchmark builds its own scene, so no window outlives the application.
void BM_SyncLayersCold_ListShown(benchmark::State& state) {
    LayerScene scene;
    ov::MainWindow& window = *scene.window;
    for (auto _ : state) {
        state.PauseTiming();
        scene.make_cold();
        state.ResumeTiming();
        window._sync_layers();
        state.PauseTiming();
        window._thumbnail_decodes().wait();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SyncLayersCold_ListShown)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SyncLayersCold_AllThumbnails(benchmark::State& state) {
    LayerScene scene;
    ov::MainWindow& window = *scene.window;
    ov::ThumbnailDecodes& decodes = window._thumbnail_decodes();
    double longest = 0.0;
    for (auto _ : state) {
        scene.make_cold();
        QElapsedTimer total;
        total.start();
        window._sync_layers();
        while (decodes.in_flight() > 0) {
            QElapsedTimer turn;
            turn.start();
            QCoreApplication::processEvents();
            longest = std::max(longest, ms_since(turn));
        }
        state.SetIterationTime(ms_since(total) / 1000.0);
    }
    state.counters["longest_gui_ms"] = longest;
    state.counters["at_once"] = decodes.running_limit();
}
BENCHMARK(BM_SyncLayersCold_AllThumbnails)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void BM_SyncLayersCold_OneThreadDecodes(benchmark::State& state) {
    LayerScene scene;
    ov::RasterProject& project = *scene.window->project;
    const int at_once = scene.window->_thumbnail_decodes().running_limit();
    double total_ms = 0.0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        for (std::size_t i = 0; i < project.layers.size(); ++i) {
            bool undecodable = false;
            benchmark::DoNotOptimize(
                ov::image_from_png(LayerScene::drawing(), project.width, project.height, undecodable));
        }
        total_ms += ms_since(timer);
    }
    state.counters["at_once"] = at_once;
    state.counters["goal_ms"] = 1.3 * total_ms / static_cast<double>(state.iterations()) / std::max(1, at_once);
}
BENCHMARK(BM_SyncLayersCold_OneThreadDecodes)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SyncLayersWarm(benchmark::State& state) {
    LayerScene scene;
    ov::MainWindow& window = *scene.window;
    window._sync_layers();
    for (auto _ : state) window._sync_layers();
}
BENCHMARK(BM_SyncLayersWarm)->Unit(benchmark::kMillisecond);

}  // namespace
