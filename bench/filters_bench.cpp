// Layer filters on a line-art layer, cache miss and hit; the reduced colour
// preview against full-size adjustment; text layer rendering. One plain
// full-frame QPainter::drawImage gives a reference for the figures.
#include <benchmark/benchmark.h>

#include <QPainter>
#include <array>

#include "bench_support.h"
#include "core/layers/raster_project.h"

namespace {

// Times single calls on a scene by repeating them in a loop, with the scene and the input image
// built once before it. The steps that force a miss, emptying the scene's cache and touching the
// layer, sit inside the timed loop, so their cost is part of the figure. The two reference
// benchmarks run no scene code and use the same sizes as the filter runs, so their times can be
// set against those. Each benchmark reads its result's pixels through DoNotOptimize, which keeps
// the work from being dropped, and ends in label().
struct FilterCase {
    const char* name;
    double strength;
};
// Picked by position: the first benchmark argument, 0 to 3, indexes this array unchecked, so a
// change in its length or order must be matched in both ArgsProduct lists.
constexpr std::array<FilterCase, 4> FILTERS{{{"Blur", 0.5}, {"Glow", 0.5}, {"Shadow", 1.0}, {"Line Sharpen", 0.5}}};

// The counter is multiplied by the iteration count and divided by the elapsed time. A 1920 x 1080
// image is 2.0736 Mpx, so 10 ms per pass shows as about 207 Mpx/s.
void label(benchmark::State& state, const QImage& image, const QString& what) {
    state.SetLabel(what.toStdString() + " " + std::to_string(image.width()) + "x" + std::to_string(image.height()));
    state.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(image.width()) * image.height() / 1e6,
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

// Args: filter index, width, height, hit (0 or 1).
void BM_ApplyFilter(benchmark::State& state) {
    const FilterCase& filter = FILTERS[static_cast<std::size_t>(state.range(0))];
    const int width = static_cast<int>(state.range(1));
    const int height = static_cast<int>(state.range(2));
    const bool hit = state.range(3) != 0;
    ov::RasterProject scene(width, height);
    ov::Layer& layer = *scene.layers.front();
    layer.filter_name = QString::fromLatin1(filter.name);
    layer.filter_strength = filter.strength;
    const QImage image = ov::bench::make_line_art(width, height, 7, 160);
    // Runs once untimed, so that a hit run has its entry from the first timed pass on.
    QImage result = scene._apply_filter(image, layer, 1);
    for (auto _ : state) {
        if (!hit) {
            scene.filter_cache.clear();
            layer.touch();
        }
        result = scene._apply_filter(image, layer, 1);
        benchmark::DoNotOptimize(result.constBits());
    }
    label(state, image, QString::fromLatin1(filter.name) + (hit ? " hit" : " miss"));
}
// Twelve runs: four filters by miss and hit at 1920 x 1080, then four misses at 4096 x 2160.
// Wall-clock time is reported, so work done on other threads counts as well.
BENCHMARK(BM_ApplyFilter)
    ->ArgsProduct({{0, 1, 2, 3}, {1920}, {1080}, {0, 1}})
    ->ArgsProduct({{0, 1, 2, 3}, {4096}, {2160}, {0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Arg: 1 under the colour preview (768 px), 0 at full size. Every pass misses.
void BM_ColourAdjustmentDrag(benchmark::State& state) {
    const bool preview = state.range(0) != 0;
    ov::RasterProject scene(4096, 2160);
    ov::Layer& layer = *scene.layers.front();
    layer.color_adjustments.brightness = 0.1;
    layer.color_adjustments.saturation = 0.3;
    if (preview) scene.set_colour_preview(true, layer.id);
    const QImage image = ov::bench::make_line_art(4096, 2160, 7, 300);
    for (auto _ : state) {
        layer.touch();
        QImage result = scene._apply_filter(image, layer, 1);
        benchmark::DoNotOptimize(result.constBits());
        // Leaves the cache empty for the next pass; the first pass starts with the new scene's
        // own.
        scene.filter_cache.clear();
    }
    // The rate is worked out from the full-size input in both runs, 8.85 Mpx a pass, so the
    // preview's figure compares directly but is not a count of pixels it processed.
    label(state, image, preview ? QStringLiteral("preview 768") : QStringLiteral("full size"));
}
BENCHMARK(BM_ColourAdjustmentDrag)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Twenty lines of 36 px text in a box covering most of a 1920 x 1080 canvas.
void BM_RenderTextLayer(benchmark::State& state) {
    ov::RasterProject scene(1920, 1080);
    scene.add_text_layer(QPointF(80, 40));
    // Taken after the text layer is added, and relies on that layer being the last in the list.
    ov::Layer& layer = *scene.layers.back();
    QStringList lines;
    for (int i = 0; i < 20; ++i) lines << QStringLiteral("Line %1: the quick brown fox jumps over the lazy dog").arg(i);
    layer.text_data.text = lines.join(QLatin1Char('\n'));
    // Qt substitutes another font where this one is not installed, which changes the glyphs being
    // timed.
    layer.text_data.font_family = QStringLiteral("DejaVu Sans");
    layer.text_data.font_size = 36;
    layer.text_data.box_width = 1700;
    layer.text_data.box_height = 1000;
    // Declared outside the loop because label() reads the size of the last rendered image.
    QImage result;
    for (auto _ : state) {
        layer.touch();
        scene.text_cache.clear();
        result = scene.render_text_layer(layer);
        benchmark::DoNotOptimize(result.constBits());
    }
    label(state, result, QStringLiteral("20 lines"));
}
BENCHMARK(BM_RenderTextLayer)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: one full-frame drawImage of the same layer onto a buffer.
void BM_FilterReferenceDrawImage(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const QImage image = ov::bench::make_line_art(width, height, 7, 160);
    QImage target(width, height, ov::argb32());
    target.fill(Qt::white);
    for (auto _ : state) {
        // Setting up and ending the painter is timed too. The target is not refilled, so each pass
        // blends over the previous one's pixels.
        QPainter painter(&target);
        painter.drawImage(0, 0, image);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    label(state, image, QStringLiteral("drawImage"));
}
BENCHMARK(BM_FilterReferenceDrawImage)
    ->Args({1920, 1080})
    ->Args({4096, 2160})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Floor of every miss: a new transparent image of the layer's size, first touch
// of its memory included.
void BM_FilterReferenceNewImage(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    QImage image;
    for (auto _ : state) {
        // The new image is allocated before the assignment releases the previous one, so from the
        // second pass on two buffers exist for a moment.
        image = QImage(width, height, ov::argb32());
        image.fill(Qt::transparent);
        benchmark::DoNotOptimize(image.constBits());
    }
    label(state, image, QStringLiteral("new image"));
}
BENCHMARK(BM_FilterReferenceNewImage)
    ->Args({1920, 1080})
    ->Args({4096, 2160})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
