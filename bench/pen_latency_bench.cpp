// End-to-end pen latency: 1,000 pen packets at 240 Hz sent as tablet events
// into the canvas (the manual clock moves 1/240 s per packet), "Round Brush"
// size 64 on a 4096 x 4096 scene of 8 drawn layers, painting the fourth layer
// from the bottom so that the region refresh recomposites the layers above.
// Each packet is timed from sending its event until the canvas composite holds
// its pixels (the pending region refresh flushed at once). Without symmetry
// and with 8 radial copies.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QPainter>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "bench_canvas.h"
#include "bench_support.h"
#include "core/brushes/tile_undo.h"
#include "core/canvas/raster_canvas.h"
#include "core/layers/raster_project.h"
#include "core/monotonic_clock.h"
#include "core/parallel_bands.h"

namespace {

constexpr int SIDE = 4096;
constexpr int LAYERS = 8;
constexpr int ACTIVE_LAYER = 3;  // from the bottom
constexpr int PACKETS = 1000;
constexpr double PACKET_INTERVAL = 1.0 / 240.0;

constexpr QInputDevice::Capabilities STYLUS_CAPABILITIES =
    QInputDevice::Capability::Position | QInputDevice::Capability::Pressure | QInputDevice::Capability::XTilt |
    QInputDevice::Capability::YTilt | QInputDevice::Capability::Rotation;

struct PenScene {
    PenScene() : project(SIDE, SIDE, 24), canvas(&project) {
        canvas.resize(1600, 1000);
        while (static_cast<int>(project.layers.size()) < LAYERS) project.add_layer();
        unsigned seed = 11;
        for (const auto& layer : project.layers) {
            ov::ImageHandle image = project.edit_image(1, layer->id);
            *image = ov::bench::make_line_art(SIDE, SIDE, seed++, 240);
            project.mark_dirty(1, layer->id);
        }
        project.active_layer_id = project.layers[ACTIVE_LAYER]->id;
        canvas.set_tool_mode(QStringLiteral("draw"));
        canvas.set_preset(QStringLiteral("Round Brush"));
        canvas.set_brush_size(64);
        canvas.set_color(QColor(30, 60, 140));
        canvas.refresh_frame();
        // The drawn layers' background encodes would otherwise run beside
        // the stroke and time the PNG encoder instead of the pen.
        project.wait_for_encodes();
        QObject::connect(&canvas, &ov::RasterCanvas::undo_command,
                         [this](const ov::HistoryCommand& command) { last_command = command; });
    }

    // Puts the layer back as it was before the stroke and rebuilds the composite.
    void undo_stroke() {
        if (!last_command) return;
        ov::bench::undo_raster_step(project, last_command);
        canvas.invalidate();
        canvas.refresh_frame();
        project.wait_for_encodes();
    }

    ov::RasterProject project;
    ov::RasterCanvas canvas;
    std::optional<ov::HistoryCommand> last_command;
};

// A wide S-curve across the middle of the scene, about 4 px per packet
// (roughly 1,000 px/s) with the pressure swelling and fading.
QPointF path_point(int i) {
    const double t = static_cast<double>(i) / (PACKETS - 1);
    return {400 + 3300 * t, 2048 + 700 * std::sin(t * 2 * M_PI)};
}
double path_pressure(int i) { return 0.6 + 0.3 * std::sin(i / 40.0); }

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t index =
        std::min(values.size() - 1, static_cast<std::size_t>(std::ceil(fraction * values.size())) - 1);
    return values[index];
}

void BM_PenLatency(benchmark::State& state) {
    const bool symmetric = state.range(0) != 0;
    // 0 the default band threads, 1 the one-thread figure beside it.
    const ov::BandThreadsScope threads(static_cast<int>(state.range(1)));
    ov::ManualClock clock;
    PenScene scene;
    if (symmetric) scene.canvas.set_symmetry(false, false, true, 8);
    QPointingDevice pen(QStringLiteral("pen"), 21, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
                        STYLUS_CAPABILITIES, 1, 3);
    const QTransform to_widget = scene.canvas.canvas_transform();
    auto send = [&](QEvent::Type type, int i) {
        const QPointF position = to_widget.map(path_point(i));
        const Qt::MouseButton button = type == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton;
        QTabletEvent event(type, &pen, position, scene.canvas.mapToGlobal(position), path_pressure(i), 12.0f, -6.0f,
                           0.0f, 0.0, 0.0f, Qt::NoModifier, button, buttons);
        QCoreApplication::sendEvent(&scene.canvas, &event);
    };
    using Clock = std::chrono::steady_clock;
    auto milliseconds = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };

    std::vector<double> packets;
    std::vector<double> inputs;  // the event's handling alone, without the refresh
    std::vector<double> releases;
    for (auto _ : state) {
        double stroke_ms = 0;
        for (int i = 0; i < PACKETS; ++i) {
            clock.advance(PACKET_INTERVAL);
            const Clock::time_point start = Clock::now();
            send(i == 0 ? QEvent::TabletPress : QEvent::TabletMove, i);
            inputs.push_back(milliseconds(Clock::now() - start));
            ov::CanvasProbe::flush_refresh_now(scene.canvas);
            const double ms = milliseconds(Clock::now() - start);
            packets.push_back(ms);
            stroke_ms += ms;
        }
        clock.advance(PACKET_INTERVAL);
        const Clock::time_point start = Clock::now();
        send(QEvent::TabletRelease, PACKETS - 1);
        ov::CanvasProbe::flush_refresh_now(scene.canvas);
        const double release_ms = milliseconds(Clock::now() - start);
        releases.push_back(release_ms);
        state.SetIterationTime((stroke_ms + release_ms) / 1000.0);
        if (!scene.last_command) state.SkipWithError("the stroke made no undo command");
        state.PauseTiming();
        scene.undo_stroke();
        state.ResumeTiming();
    }
    state.counters["median_ms"] = percentile(packets, 0.5);
    state.counters["p99_ms"] = percentile(packets, 0.99);
    state.counters["max_ms"] = percentile(packets, 1.0);
    state.counters["input_p99_ms"] = percentile(inputs, 0.99);
    state.counters["release_ms"] = percentile(releases, 0.5);
    state.counters["packets"] = static_cast<double>(packets.size());
    state.counters["threads"] = ov::band_threads();
    state.SetLabel(std::string("4096x4096, 8 layers, Round Brush 64, ") +
                   (symmetric ? "radial symmetry 8 copies, " : "no symmetry, ") + std::to_string(ov::band_threads()) +
                   " threads");
}
BENCHMARK(BM_PenLatency)->ArgsProduct({{0, 1}, {0, 1}})->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
