// Baking a layer's tween into 5,000 keys through the workspace window: the
// sampling, the timeline transaction with its undo entry, and the refresh of
// the canvas, the timeline and the animation panel. The window is never
// shown; its store lives in a temporary folder.
#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <memory>

#include "bench_support.h"
#include "core/layers/raster_project.h"
#include "ui/main_window/animation_panel.h"
#include "ui/main_window/main_window.h"

namespace {

constexpr int KEYS = 5000;

void BM_BakeLayerTween5000Keys(benchmark::State& state) {
    QTemporaryDir dir;
    ov::bench::use_user_folders_in(dir.path());
    auto window = std::make_unique<ov::MainWindow>();
    ov::RasterProject& scene = *window->project;
    scene.frame_end = KEYS;
    scene.playback_start = 1;
    scene.playback_end = KEYS;
    const QString layer = scene.active_layer_id;
    window->animation_panel->target->setCurrentIndex(window->animation_panel->target->findData(QStringLiteral("layer")));
    const std::map<int, ov::LayerTransformState> track{
        {1, ov::LayerTransformState(0, 0, 1, 1, 0, 1)},
        {KEYS / 2, ov::LayerTransformState(400, -200, 2, 0.5, 180, 0.5)},
        {KEYS, ov::LayerTransformState(-300, 100, 1.5, 1.5, 360, 1)},
    };
    scene.set_animation_loop(QStringLiteral("layer"), layer, 1, KEYS / 2, QStringLiteral("Ping Pong"));
    for (auto _ : state) {
        state.PauseTiming();
        scene.layer_transform_keys[layer] = track;
        window->undo_stack.clear();
        window->redo_stack.clear();
        state.ResumeTiming();
        window->_bake_animation_keys(1);
        state.PauseTiming();
        if (scene.layer_transform_keys[layer].size() != static_cast<size_t>(KEYS)) {
            state.SkipWithError("the bake wrote another number of keys");
        }
        state.ResumeTiming();
    }
    state.counters["keys"] = KEYS;
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_BakeLayerTween5000Keys)->Unit(benchmark::kMillisecond);

}  // namespace
