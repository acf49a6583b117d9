// Scrubbing a long Full HD scene under each memory pressure level: every frame
// decodes the drawing each layer holds there and its off-canvas tiles, and the
// scene is asked for eviction as the timeline asks when the playhead moves.
// The peak bytes held by the caches are printed beside the time.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <QString>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/constants.h"
#include "core/layers/raster_project.h"

namespace {

constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;
constexpr int FRAMES = 500;
constexpr int LAYERS = 4;
// Drawings change every fourth frame; a layer holds each for four frames.
constexpr int KEY_STEP = 4;
constexpr int DRAWINGS_PER_LAYER = 4;
constexpr double MIB = 1024.0 * 1024.0;

// Off-canvas art of every key: tiles along the canvas's left and top edges.
const std::vector<QPoint> TILE_POSITIONS = {{-1, 0}, {-1, 1}, {-1, 2}, {0, -1}, {1, -1}, {2, -1}};

struct Level {
    const char* name;
    const char* pressure;
    bool low_memory;
};
const Level LEVELS[] = {
    {"normal", "normal", false},
    {"low-memory", "normal", true},
    {"constrained", "constrained", false},
    {"critical", "critical", false},
};

// PNG bytes of the drawings, made once: a few distinct line-art frames per
// layer, reused by its keys in turn.
struct Drawings {
    std::vector<std::vector<QByteArray>> frames;  // [layer][drawing]
    QByteArray tile;
};

const Drawings& drawings() {
    static const Drawings made = [] {
        Drawings d;
        for (int layer = 0; layer < LAYERS; ++layer) {
            d.frames.emplace_back();
            for (int i = 0; i < DRAWINGS_PER_LAYER; ++i) {
                const QImage art = ov::bench::make_line_art(WIDTH, HEIGHT, 100u + 10u * layer + i, 120);
                d.frames.back().push_back(ov::png_bytes_with_quality(art, -1));
            }
        }
        d.tile = ov::png_bytes(ov::bench::make_line_art(ov::TILE_SIZE, ov::TILE_SIZE, 7u, 4));
        return d;
    }();
    return made;
}

std::unique_ptr<ov::RasterProject> make_scene(const Level& level) {
    auto scene = std::make_unique<ov::RasterProject>(WIDTH, HEIGHT);
    scene->frame_end = FRAMES;
    scene->playback_end = FRAMES;
    while (static_cast<int>(scene->layers.size()) < LAYERS) scene->add_layer();
    const Drawings& d = drawings();
    for (int layer = 0; layer < LAYERS; ++layer) {
        const QString id = scene->layers[static_cast<std::size_t>(layer)]->id;
        for (int frame = 1, n = 0; frame <= FRAMES; frame += KEY_STEP, ++n) {
            scene->set_frame_encoded(frame, id, d.frames[static_cast<std::size_t>(layer)][n % DRAWINGS_PER_LAYER],
                                     {.defer_touch = true});
            for (const QPoint& tile : TILE_POSITIONS) {
                scene->offcanvas_encoded[{frame, id, tile.x(), tile.y()}] = d.tile;
            }
        }
        scene->finalize_frame_batch(id);
    }
    scene->memory_pressure_level = level.pressure;
    scene->low_memory_mode = level.low_memory;
    scene->current_frame = 1;
    return scene;
}

std::int64_t cache_bytes(const ov::RasterProject& scene) {
    return scene.decoded.bytes() + scene.offcanvas_decoded.bytes() + scene.filter_cache.bytes() +
           scene.scene_cache.bytes() + scene.text_cache.bytes() + scene.raster_proxy_cache.bytes();
}

void BM_ScrubFullHdScene(benchmark::State& state) {
    const Level& level = LEVELS[state.range(0)];
    drawings();
    std::int64_t peak = 0;
    std::int64_t passes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<ov::RasterProject> scene = make_scene(level);
        std::vector<QString> ids;
        for (const auto& layer : scene->layers) ids.push_back(layer->id);
        const QRectF workspace = scene->workspace_rect();
        state.ResumeTiming();

        for (int frame = 1; frame <= FRAMES; ++frame) {
            scene->current_frame = frame;
            for (const QString& id : ids) {
                benchmark::DoNotOptimize(scene->display_image(frame, id).get());
                benchmark::DoNotOptimize(scene->display_offcanvas_tiles(frame, id, workspace).size());
                peak = std::max(peak, cache_bytes(*scene));
            }
            passes += scene->maybe_evict_around(frame, {.minimum_interval = 0.2, .frame_stride = 8});
            peak = std::max(peak, cache_bytes(*scene));
        }

        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    const ov::RasterProject::CacheBudgets budgets =
        ov::RasterProject::cache_budgets_for(level.pressure, level.low_memory, WIDTH, HEIGHT);
    state.SetLabel(std::string(level.name) + ", " + std::to_string(FRAMES) + " frames x " + std::to_string(LAYERS) +
                   " layers at 1920x1080, a key every " + std::to_string(KEY_STEP) + " frames");
    state.counters["peak_cache_MiB"] = static_cast<double>(peak) / MIB;
    state.counters["budget_MiB"] = static_cast<double>(budgets.decoded_bytes + budgets.offcanvas_bytes) / MIB;
    // Seconds per scrubbed frame (printed with an "m" for milliseconds).
    state.counters["time_per_frame"] =
        benchmark::Counter(static_cast<double>(FRAMES) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["evictions"] = static_cast<double>(passes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ScrubFullHdScene)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
