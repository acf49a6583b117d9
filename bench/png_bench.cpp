// PNG cost of one Full HD line-art frame: the stored form (quality 3) next to
// Qt's default level, and the decode.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <map>
#include <random>
#include <string>

#include "core/layers/helpers.h"

namespace {

constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;

struct Frame {
    QImage image;
    double coverage = 0;  // share of pixels with any alpha
    double quality3_bytes = 0;
    double default_bytes = 0;
};

const Frame& frame(int strokes) {
    static std::map<int, Frame> frames;
    auto it = frames.find(strokes);
    if (it != frames.end()) return it->second;
    Frame f;
    f.image = ov::bench::make_line_art(WIDTH, HEIGHT, 20240611u, strokes);
    qint64 painted = 0;
    for (int row = 0; row < f.image.height(); ++row) {
        const QRgb* line = reinterpret_cast<const QRgb*>(f.image.constScanLine(row));
        for (int col = 0; col < f.image.width(); ++col) painted += qAlpha(line[col]) != 0;
    }
    f.coverage = static_cast<double>(painted) / (static_cast<double>(WIDTH) * HEIGHT);
    f.quality3_bytes = static_cast<double>(ov::png_bytes(f.image).size());
    f.default_bytes = static_cast<double>(ov::png_bytes_with_quality(f.image, -1).size());
    return frames.emplace(strokes, std::move(f)).first->second;
}

void set_size_counters(benchmark::State& state, const Frame& f) {
    state.SetLabel("1920x1080 line art, " + std::to_string(state.range(0)) + " strokes");
    state.counters["coverage"] = f.coverage;
    state.counters["q3_bytes"] = f.quality3_bytes;
    state.counters["default_bytes"] = f.default_bytes;
    state.counters["raw_bytes"] = static_cast<double>(f.image.sizeInBytes());
}

void BM_PngBytesQuality3(benchmark::State& state) {
    const Frame& f = frame(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const QByteArray png = ov::png_bytes(f.image);
        benchmark::DoNotOptimize(png.constData());
    }
    set_size_counters(state, f);
}
BENCHMARK(BM_PngBytesQuality3)->Arg(120)->Arg(360)->Unit(benchmark::kMillisecond);

void BM_PngBytesDefaultLevel(benchmark::State& state) {
    const Frame& f = frame(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const QByteArray png = ov::png_bytes_with_quality(f.image, -1);
        benchmark::DoNotOptimize(png.constData());
    }
    set_size_counters(state, f);
}
BENCHMARK(BM_PngBytesDefaultLevel)->Arg(120)->Arg(360)->Unit(benchmark::kMillisecond);

void BM_ImageFromPng(benchmark::State& state) {
    const Frame& f = frame(static_cast<int>(state.range(0)));
    const QByteArray png = ov::png_bytes(f.image);
    for (auto _ : state) {
        const QImage image = ov::image_from_png(png, WIDTH, HEIGHT);
        benchmark::DoNotOptimize(image.constBits());
    }
    set_size_counters(state, f);
}
BENCHMARK(BM_ImageFromPng)->Arg(120)->Arg(360)->Unit(benchmark::kMillisecond);

}  // namespace
