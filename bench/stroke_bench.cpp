// Stroke segment rendering on a 4096 x 4096 layer with tile undo capture: one
// 2,000-pixel stroke of 400 five-pixel segments per iteration, as a pen
// delivers it at 240 packets per second; painted one by one, in batches of a
// pen packet's four segments as the canvas paints them, or in one batch.
#include <benchmark/benchmark.h>

#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "bench_support.h"
#include "core/brushes/brush_engine.h"
#include "core/brushes/tile_undo.h"
#include "core/layers/helpers.h"
#include "core/layers/raster_project.h"
#include "core/parallel_bands.h"

namespace {

constexpr int LAYER = 4096;
constexpr int SEGMENTS = 400;
constexpr double SEGMENT_LENGTH = 5.0;
// Segments of one pen packet on a 4096 x 4096 layer.
constexpr int PACKET = 4;

// One preset per kind, shaped tips and wet textures included.
const char* const PRESETS[] = {
    "Round Brush",      "Square Brush",        "Star Brush",         "Sketch Pencil", "Dry Brush",
    "Watercolour Wash", "Soft Round",          "Marker Brush",       "Studio Eraser", "Soft Eraser",
    "Star Stamp",       "Soft Colour Blender", "Wet Colour Blender", "Colour Mixer",  "Smudge Blender",
};

QString empty_assets() {
    static QTemporaryDir dir;
    return dir.path();
}

// A painted layer: an opaque gradient under dense line art, so that the
// blending kinds have colour to pick up and the erasers something to remove.
const QImage& painted_layer() {
    static const QImage image = [] {
        QImage out(LAYER, LAYER, ov::argb32());
        QPainter painter(&out);
        QLinearGradient gradient(0, 0, LAYER, LAYER);
        gradient.setColorAt(0, QColor(230, 190, 120));
        gradient.setColorAt(0.5, QColor(90, 160, 210));
        gradient.setColorAt(1, QColor(200, 80, 110));
        painter.fillRect(out.rect(), gradient);
        painter.drawImage(0, 0, ov::bench::make_line_art(LAYER, LAYER, 42u, 1500));
        return out;
    }();
    return image;
}

// A gently curving path of SEGMENTS + 1 points, SEGMENT_LENGTH apart, with a
// pen whose pressure swells and fades.
struct Stroke {
    std::vector<QPointF> points;
    std::vector<ov::TabletSample> samples;
};

const Stroke& stroke() {
    static const Stroke s = [] {
        Stroke out;
        QPointF p(1000, 2048);
        out.points.push_back(p);
        for (int i = 0; i < SEGMENTS; ++i) {
            const double angle = 0.5 * std::sin(i / 60.0);
            p += SEGMENT_LENGTH * QPointF(std::cos(angle), std::sin(angle));
            out.points.push_back(p);
            ov::TabletSample sample;
            sample.device = QStringLiteral("tablet");
            sample.pressure = 0.75 + 0.25 * std::sin(i / 25.0);
            sample.tilt_amount = 0.2;
            out.samples.push_back(sample);
        }
        return out;
    }();
    return s;
}

void BM_StrokeSegments(benchmark::State& state) {
    const char* preset = PRESETS[state.range(0)];
    const double size = static_cast<double>(state.range(1));
    // Band threads: 0 the machine's default, 1 the one-thread path for the ratio.
    const ov::BandThreadsScope threads(static_cast<int>(state.range(2)));
    // Segments a batch holds: 0 none, PACKET or the whole stroke.
    const int batch_length = static_cast<int>(state.range(3));
    ov::BrushEngine engine(empty_assets());
    engine.set_preset(QString::fromLatin1(preset));
    engine.set_size(size);
    engine.set_color(QColor(30, 60, 140));
    ov::RasterProject project(LAYER, LAYER);
    auto image = std::make_shared<QImage>(painted_layer().copy());
    const Stroke& path = stroke();

    std::size_t tiles = 0;
    for (auto _ : state) {
        ov::TileUndo undo(project, 1, QStringLiteral("layer"), image);
        engine.begin_stroke(*image, path.points.front());
        const int step = batch_length > 0 ? batch_length : SEGMENTS;
        for (int first = 0; first < SEGMENTS; first += step) {
            std::optional<ov::SegmentBatchScope> batch;
            if (batch_length > 0) batch.emplace(engine);
            for (int i = first; i < std::min(SEGMENTS, first + step); ++i) {
                engine.render_segment(*image, path.points[i], path.points[i + 1], path.samples[i], &undo);
            }
            if (batch) batch->finish();
        }
        engine.end_stroke();
        tiles = undo.before.size();
        std::optional<ov::HistoryCommand> command = undo.finish();
        state.PauseTiming();
        if (command) ov::restore_tiles(*image, command->raster()->before);
        state.ResumeTiming();
    }
    state.counters["segments_per_s"] = benchmark::Counter(SEGMENTS, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["tiles"] = static_cast<double>(tiles);
    state.counters["threads"] = ov::band_threads();
    state.SetLabel(std::string(preset) + " (" + engine.spec().kind + ") at " + std::to_string(state.range(1)) +
                   " px on 4096x4096, " + std::to_string(ov::band_threads()) + " threads" +
                   (batch_length == PACKET     ? ", packet batches"
                    : batch_length == SEGMENTS ? ", one batch"
                                               : ""));
}

void stroke_arguments(benchmark::internal::Benchmark* b) {
    // Every preset and size on the default band threads and on one thread,
    // side by side; the plain line, soft line, eraser and stamp also on 4, 8
    // and 12 threads, for the scaling, and in packet batches and one batch.
    const int scaling[] = {0, 6, 8, 10};
    for (int size : {8, 64, 256}) {
        for (int preset = 0; preset < static_cast<int>(std::size(PRESETS)); ++preset) {
            const bool scaled =
                size > 8 && std::find(std::begin(scaling), std::end(scaling), preset) != std::end(scaling);
            b->Args({preset, size, 0, 0});
            if (scaled) {
                for (int threads : {4, 8, 12}) b->Args({preset, size, threads, 0});
            }
            b->Args({preset, size, 1, 0});
            if (scaled) {
                for (int batch : {PACKET, SEGMENTS}) {
                    b->Args({preset, size, 0, batch});
                    b->Args({preset, size, 1, batch});
                }
            }
        }
    }
}

// Wall time: what the pen waits for, pool hand-offs inside the raster engine included.
BENCHMARK(BM_StrokeSegments)->Apply(stroke_arguments)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
