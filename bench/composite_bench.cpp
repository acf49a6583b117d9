// Compositing a Full HD frame of 16 visible raster layers (mixed blend modes
// and opacities, two filtered, one masked): cold (every image decoded from
// PNG), warm (the scene cache missed but every layer's images cached) and a
// scene-cache hit, next to 16 plain QPainter::drawImage calls of the same
// images onto one buffer, and the same calls with the layers' modes and
// opacities.
#include <benchmark/benchmark.h>

#include <QPainter>
#include <array>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "core/layers/raster_project.h"
#include "core/parallel_bands.h"

namespace {

constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;
constexpr int LAYERS = 16;

struct LayerLook {
    const char* blend_mode;
    double opacity;
    const char* filter;
};
// Bottom first: an opaque paper, then line art.
constexpr std::array<LayerLook, LAYERS> LOOKS{{{"Normal", 1.0, "None"},
                                               {"Normal", 1.0, "None"},
                                               {"Multiply", 1.0, "None"},
                                               {"Normal", 0.8, "None"},
                                               {"Screen", 1.0, "None"},
                                               {"Normal", 1.0, "Blur"},
                                               {"Normal", 1.0, "None"},
                                               {"Overlay", 0.7, "None"},
                                               {"Normal", 1.0, "None"},
                                               {"Multiply", 0.9, "None"},
                                               {"Normal", 1.0, "Color Tint"},
                                               {"Normal", 0.6, "None"},
                                               {"Normal", 1.0, "None"},
                                               {"Screen", 0.5, "None"},
                                               {"Normal", 1.0, "None"},
                                               {"Normal", 1.0, "None"}}};
constexpr int MASKED_LAYER = 12;

struct Fixture {
    std::unique_ptr<ov::RasterProject> scene;
    std::vector<QImage> images;  // the decoded drawings, bottom first
};

// One scene for every benchmark: PNG encoding 16 Full HD layers takes seconds.
Fixture& fixture() {
    static Fixture made = [] {
        Fixture f;
        f.scene = std::make_unique<ov::RasterProject>(WIDTH, HEIGHT);
        ov::RasterProject& scene = *f.scene;
        while (static_cast<int>(scene.layers.size()) < LAYERS) scene.add_layer();
        for (int i = 0; i < LAYERS; ++i) {
            ov::Layer& layer = *scene.layers[static_cast<std::size_t>(i)];
            const LayerLook& look = LOOKS[static_cast<std::size_t>(i)];
            QImage image(WIDTH, HEIGHT, ov::argb32());
            if (i == 0) {
                image.fill(QColor(236, 228, 212));
            } else {
                image = ov::bench::make_line_art(WIDTH, HEIGHT, 100u + static_cast<unsigned>(i), 120);
            }
            scene.set_frame_encoded(1, layer.id, ov::png_bytes_with_quality(image, -1));
            f.images.push_back(scene.decode(1, layer.id)->copy());
            layer.blend_mode = QString::fromLatin1(look.blend_mode);
            layer.opacity = look.opacity;
            layer.filter_name = QString::fromLatin1(look.filter);
        }
        const QString masked = scene.layers[MASKED_LAYER]->id;
        QImage mask(WIDTH, HEIGHT, QImage::Format_Grayscale8);
        for (int y = 0; y < HEIGHT; ++y) {
            uchar* row = mask.scanLine(y);
            for (int x = 0; x < WIDTH; ++x) row[x] = static_cast<uchar>(x * 255 / (WIDTH - 1));
        }
        scene.add_layer_mask(masked, mask);
        return f;
    }();
    return made;
}

void label(benchmark::State& state, const char* what) {
    state.SetLabel(std::string(what) + " " + std::to_string(WIDTH) + "x" + std::to_string(HEIGHT) + ", " +
                   std::to_string(LAYERS) + " layers");
    state.counters["layers"] = LAYERS;
}

// Args: 0 cold, 1 warm (scene cache missed), 2 scene-cache hit; then the
// band threads (0 the default, 1 the one-thread figure beside it).
void BM_Composite(benchmark::State& state) {
    Fixture& f = fixture();
    ov::RasterProject& scene = *f.scene;
    const int mode = static_cast<int>(state.range(0));
    const ov::BandThreadsScope threads(static_cast<int>(state.range(1)));
    scene.scene_cache.clear();
    QImage out = scene.composite(1);
    for (auto _ : state) {
        if (mode == 0) {
            state.PauseTiming();
            scene.decoded.clear();
            scene.filter_cache.clear();
            scene.scene_cache.clear();
            state.ResumeTiming();
        } else if (mode == 1) {
            scene.scene_cache.clear();
        }
        out = scene.composite(1);
        benchmark::DoNotOptimize(out.constBits());
    }
    label(state, mode == 0 ? "cold" : mode == 1 ? "warm" : "scene-cache hit");
    state.counters["threads"] = ov::band_threads();
}
BENCHMARK(BM_Composite)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

// Warm as above with every layer Normal at full opacity (filters and mask
// kept): the machinery's own cost next to the plain reference.
void BM_CompositePlainLooks(benchmark::State& state) {
    Fixture& f = fixture();
    ov::RasterProject& scene = *f.scene;
    for (auto& layer : scene.layers) {
        layer->blend_mode = QStringLiteral("Normal");
        layer->opacity = 1.0;
    }
    QImage out = scene.composite(1);
    for (auto _ : state) {
        scene.scene_cache.clear();
        out = scene.composite(1);
        benchmark::DoNotOptimize(out.constBits());
    }
    for (int i = 0; i < LAYERS; ++i) {
        ov::Layer& layer = *scene.layers[static_cast<std::size_t>(i)];
        layer.blend_mode = QString::fromLatin1(LOOKS[static_cast<std::size_t>(i)].blend_mode);
        layer.opacity = LOOKS[static_cast<std::size_t>(i)].opacity;
    }
    scene.scene_cache.clear();
    label(state, "warm, all Normal at full opacity");
}
BENCHMARK(BM_CompositePlainLooks)->Unit(benchmark::kMillisecond)->UseRealTime();

// The interactive composite of a scaled-down view (scale 0.42), warm.
void BM_CompositeInteractive(benchmark::State& state) {
    Fixture& f = fixture();
    ov::RasterProject& scene = *f.scene;
    ov::CompositeOptions options;
    options.interactive = true;
    QImage out = scene.composite(1, 0.42, options);
    for (auto _ : state) {
        scene.scene_cache.clear();
        out = scene.composite(1, 0.42, options);
        benchmark::DoNotOptimize(out.constBits());
    }
    label(state, "interactive 0.42 warm");
}
BENCHMARK(BM_CompositeInteractive)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arg: 0 plain SourceOver draws, 1 with each layer's blend mode and opacity.
void BM_CompositeReference(benchmark::State& state) {
    Fixture& f = fixture();
    const bool looks = state.range(0) != 0;
    for (auto _ : state) {
        QImage out(WIDTH, HEIGHT, ov::argb32());
        out.fill(Qt::transparent);
        QPainter painter(&out);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int i = 0; i < LAYERS; ++i) {
            if (looks) {
                const LayerLook& look = LOOKS[static_cast<std::size_t>(i)];
                painter.setOpacity(look.opacity);
                painter.setCompositionMode(ov::RasterProject::_composition_mode(QString::fromLatin1(look.blend_mode)));
            }
            painter.drawImage(0, 0, f.images[static_cast<std::size_t>(i)]);
        }
        painter.end();
        benchmark::DoNotOptimize(out.constBits());
    }
    label(state, looks ? "reference, modes and opacities" : "reference, plain drawImage");
}
BENCHMARK(BM_CompositeReference)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
