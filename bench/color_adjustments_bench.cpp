// Colour adjustment pipeline with every step active, and the two colour
// analyses, on layer-sized images.
#include <benchmark/benchmark.h>

#include <QImage>

#include "core/color_processing/color_adjustments.h"
#include "core/layers/helpers.h"

namespace {

// A premultiplied image with varied colours and alpha, so that no step is
// trivially constant.
QImage varied_image(int width, int height) {
    QImage image(width, height, ov::argb32());
    for (int y = 0; y < height; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int a = 64 + (x * 7 + y * 3) % 192;
            // Each channel is scaled by a / 255 and so never exceeds alpha, as premultiplied
            // pixels require: at x = 255, y = 0 alpha is 121, red and blue are 121 and green is 0.
            row[x] = qRgba(a * (x % 256) / 255, a * (y % 256) / 255, a * ((x ^ y) % 256) / 255, a);
        }
    }
    return image;
}

// A step left at a value that changes nothing could drop out of the measurement, so a new
// adjustment needs a value here too.
const ov::ColorAdjustments EVERY_STEP{.black_point = 8.0, .white_point = 240.0, .gamma = 1.3, .exposure = 0.25,
                                      .brightness = 0.05, .contrast = 0.2, .hue_shift = 30.0, .saturation = 0.15,
                                      .vibrance = 0.3, .temperature = 0.1, .tint = -0.05, .grayscale = true,
                                      .invert = true};

void label_size(benchmark::State& state, const QImage& image) {
    state.SetLabel(std::to_string(image.width()) + "x" + std::to_string(image.height()));
    state.counters["pixels"] = static_cast<double>(image.width()) * image.height();
    // The counter takes the megapixels of one pass and multiplies by the iterations itself; 1920 x
    // 1080 gives 2.0736. Passing a total here would count the iterations twice.
    state.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(image.width()) * image.height() / 1e6,
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ApplyColorAdjustmentsEveryStep(benchmark::State& state) {
    const QImage image = varied_image(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        QImage result = ov::apply_color_adjustments(image, EVERY_STEP);
        benchmark::DoNotOptimize(result.constBits());
    }
    label_size(state, image);
}
// Wall-clock time is used, so work done on other threads counts in the result; the rates of the
// two analyses below rest on the CPU time of the benchmark's own thread.
BENCHMARK(BM_ApplyColorAdjustmentsEveryStep)
    ->Args({768, 432})
    ->Args({1920, 1080})
    ->Args({4096, 4096})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The image is made once outside the loop, so only the analysis is timed, over 16777216 pixels a
// pass.
void BM_AnalyzeAutoAdjustmentsEnhance(benchmark::State& state) {
    const QImage image = varied_image(4096, 4096);
    for (auto _ : state) {
        auto values = ov::analyze_auto_adjustments(image, QStringLiteral("enhance"));
        benchmark::DoNotOptimize(values);
    }
    label_size(state, image);
}
BENCHMARK(BM_AnalyzeAutoAdjustmentsEnhance)->Unit(benchmark::kMillisecond);

void BM_ExtractDominantPalette(benchmark::State& state) {
    const QImage image = varied_image(4096, 4096);
    for (auto _ : state) {
        QStringList palette = ov::extract_dominant_palette(image, 12);
        benchmark::DoNotOptimize(palette);
    }
    label_size(state, image);
}
BENCHMARK(BM_ExtractDominantPalette)->Unit(benchmark::kMillisecond);

}  // namespace
