// PNG cost of one Full HD line-art frame: the stored form (quality 3) next to
// Qt's default level, and the decode; stored drawings read by Qt beside the
// program's own reader, full size and at proxy sizes.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <map>
#include <random>
#include <string>

#include "core/layers/frame_decode_ahead.h"
#include "core/layers/helpers.h"
#include "core/layers/png_decode.h"

namespace {

// Qt's PNG reader scaling while it reads (smooth, aspect ignored): the proxy
// read before the program's own.
QImage qt_read_scaled_png(const QByteArray& bytes, QSize target) {
    // QBuffer takes a pointer to a non-const array, so the const argument goes through a local,
    // which also has to outlive the buffer and the reader.
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    reader.setAutoTransform(false);
    // The size has to be set before read(), which then returns an image stretched to it if the
    // proportions differ, or a null image when decoding fails.
    reader.setScaledSize(target);
    return reader.read();
}

constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;

struct Frame {
    QImage image;
    double coverage = 0;  // share of pixels with any alpha
    double quality3_bytes = 0;
    double default_bytes = 0;
};

// The benchmark library may call a benchmark function several times while it settles the iteration
// count, so the drawing and its two trial encodings are made once for each stroke count and kept.
// The returned reference stays good when other counts are added, because a std::map does not move
// its elements.
const Frame& frame(int strokes) {
    static std::map<int, Frame> frames;
    auto it = frames.find(strokes);
    if (it != frames.end()) return it->second;
    Frame f;
    f.image = ov::bench::make_line_art(WIDTH, HEIGHT, 20240611u, strokes);
    qint64 painted = 0;
    // Each comparison adds 0 or 1 to the count. Reading a row as QRgb needs a 32-bit ARGB image,
    // which make_line_art must therefore return.
    for (int row = 0; row < f.image.height(); ++row) {
        const QRgb* line = reinterpret_cast<const QRgb*>(f.image.constScanLine(row));
        for (int col = 0; col < f.image.width(); ++col) painted += qAlpha(line[col]) != 0;
    }
    f.coverage = static_cast<double>(painted) / (static_cast<double>(WIDTH) * HEIGHT);
    f.quality3_bytes = static_cast<double>(ov::png_bytes(f.image).size());
    f.default_bytes = static_cast<double>(ov::png_bytes_with_quality(f.image, -1).size());
    return frames.emplace(strokes, std::move(f)).first->second;
}

// Runs after the timed loop. The sizes come from the cached Frame, so the encoding rows and the
// decoding row for one stroke count report the same figures and can be compared directly.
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
        // DoNotOptimize makes the result count as used, so the compiler cannot drop the encoding.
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
    // Encoded once before the loop, so that the row times the decoding alone.
    const QByteArray png = ov::png_bytes(f.image);
    for (auto _ : state) {
        const QImage image = ov::image_from_png(png, WIDTH, HEIGHT);
        benchmark::DoNotOptimize(image.constBits());
    }
    set_size_counters(state, f);
}
BENCHMARK(BM_ImageFromPng)->Arg(120)->Arg(360)->Unit(benchmark::kMillisecond);

// ---- Stored drawings: Qt's reader beside the program's ----------------------------

// range(0): 1920 for 1920 x 1080, 4096 for 4096 x 4096; range(1): 0 line art
// (mostly transparent), 1 a dense translucent painting.
struct Drawing {
    QByteArray png;
    int width = 0, height = 0;
    std::string label;
};

// Lays 400 translucent radial gradients over a translucent ground. One generator feeds every draw,
// so a fixed seed repeats the picture, and adding or removing one draw changes the circles after
// it.
QImage dense_painting(int width, int height, unsigned seed) {
    QImage image = ov::empty_image(width, height);
    // fill() with a qRgba value stores that number in each pixel as it is, without converting it
    // to the image's format.
    image.fill(qRgba(180, 170, 150, 230));
    std::mt19937 rng(seed);
    // The radii follow the width, 19.2 to 384 pixels at 1920 and about 41 to 819 at 4096, so both
    // sizes get circles of similar proportion.
    std::uniform_real_distribution<double> x(0.0, width), y(0.0, height), r(width * 0.01, width * 0.2);
    std::uniform_int_distribution<int> c(0, 255), a(40, 220);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 400; ++i) {
        const QPointF at(x(rng), y(rng));
        const double radius = r(rng);
        QRadialGradient gradient(at, radius);
        gradient.setColorAt(0, QColor(c(rng), c(rng), c(rng), a(rng)));
        // Alpha 0 at the rim lets each circle fade out, so neighbouring pixels keep changing
        // slowly instead of meeting at hard edges.
        gradient.setColorAt(1, QColor(c(rng), c(rng), c(rng), 0));
        painter.setBrush(gradient);
        painter.drawEllipse(at, radius, radius);
    }
    return image;
}

const Drawing& drawing(int size, int kind) {
    static std::map<std::pair<int, int>, Drawing> drawings;
    auto it = drawings.find({size, kind});
    if (it != drawings.end()) return it->second;
    Drawing d;
    d.width = size;
    d.height = size == 4096 ? 4096 : 1080;
    const QImage image = kind == 0 ? ov::bench::make_line_art(d.width, d.height, 20240611u, size == 4096 ? 1600 : 360)
                                   : dense_painting(d.width, d.height, 20240611u);
    // Only the PNG is kept: the pixels, 64 MiB for 4096 x 4096 at four bytes each, go when this
    // function returns.
    d.png = ov::png_bytes(image);
    d.label = std::to_string(d.width) + "x" + std::to_string(d.height) + (kind == 0 ? " line art" : " painting");
    return drawings.emplace(std::make_pair(size, kind), std::move(d)).first->second;
}

void label_drawing(benchmark::State& state, const Drawing& d, const std::string& extra = {}) {
    state.SetLabel(d.label + extra);
    state.counters["png_bytes"] = static_cast<double>(d.png.size());
}

void drawing_sizes(benchmark::internal::Benchmark* b) {
    for (int size : {1920, 4096})
        for (int kind : {0, 1}) b->Args({size, kind});
    // Wall-clock time is used because the default, the CPU time of the calling thread, would miss
    // work done on other threads.
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The full-size decode as the program made it before its own reader.
void BM_StoredDrawingDecodeQt(benchmark::State& state) {
    const Drawing& d = drawing(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        // The conversion is timed with the decode; it costs a pass over the pixels only when the
        // decoded format differs.
        const QImage image = QImage::fromData(d.png, "PNG").convertToFormat(ov::argb32());
        benchmark::DoNotOptimize(image.constBits());
    }
    label_drawing(state, d);
}
BENCHMARK(BM_StoredDrawingDecodeQt)->Apply(drawing_sizes);

void BM_StoredDrawingDecode(benchmark::State& state) {
    const Drawing& d = drawing(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        const QImage image = ov::image_from_png(d.png, d.width, d.height);
        benchmark::DoNotOptimize(image.constBits());
    }
    label_drawing(state, d);
}
BENCHMARK(BM_StoredDrawingDecode)->Apply(drawing_sizes);

// range(2): the proxy scale in thousandths.
void proxy_sizes(benchmark::internal::Benchmark* b) {
    for (int size : {1920, 4096})
        for (int kind : {0, 1})
            for (int scale : {500, 250}) b->Args({size, kind, scale});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

QSize proxy_target(const Drawing& d, int scale) {
    // Adding 500 before the division by 1000 rounds to nearest: a width of 1083 at 250 gives
    // 271250 / 1000 = 271, where plain division gives 270. The lower bound of 1 keeps a tiny
    // drawing from getting an empty target.
    return QSize(std::max(1, (d.width * scale + 500) / 1000), std::max(1, (d.height * scale + 500) / 1000));
}

void BM_StoredDrawingProxyQt(benchmark::State& state) {
    const Drawing& d = drawing(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const QSize target = proxy_target(d, static_cast<int>(state.range(2)));
    for (auto _ : state) {
        const QImage image = qt_read_scaled_png(d.png, target);
        benchmark::DoNotOptimize(image.constBits());
    }
    label_drawing(state, d, " to " + std::to_string(target.width()) + "x" + std::to_string(target.height()));
}
BENCHMARK(BM_StoredDrawingProxyQt)->Apply(proxy_sizes);

void BM_StoredDrawingProxy(benchmark::State& state) {
    const Drawing& d = drawing(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    // The target is the one the Qt row gets for the same arguments, so the two rows differ only in
    // the reader.
    const QSize target = proxy_target(d, static_cast<int>(state.range(2)));
    for (auto _ : state) {
        const QImage image = ov::read_scaled_png(d.png, target);
        benchmark::DoNotOptimize(image.constBits());
    }
    label_drawing(state, d, " to " + std::to_string(target.width()) + "x" + std::to_string(target.height()));
}
BENCHMARK(BM_StoredDrawingProxy)->Apply(proxy_sizes);

}  // namespace
