// Canvas input routing: the cost of one pen packet or pointer move from the Qt
// handler to the tool operation, and of the widget-to-layer mapping each
// packet needs. The tool bodies here are cheap, so the figures are the
// routing's own. A 1920 x 1080 project in a 956 x 576 widget.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>
#include <memory>

#include "core/canvas/raster_canvas.h"
#include "core/layers/raster_project.h"

namespace {

constexpr QInputDevice::Capabilities STYLUS_CAPABILITIES =
    QInputDevice::Capability::Position | QInputDevice::Capability::Pressure | QInputDevice::Capability::XTilt |
    QInputDevice::Capability::YTilt | QInputDevice::Capability::Rotation;

// The canvas is built on a pointer to the project, so the project is declared first: members are
// constructed in that order and destroyed in reverse, and the canvas is gone before the project
// is.
struct CanvasScene {
    CanvasScene() : project(1920, 1080, 24), canvas(&project) {
        canvas.resize(956, 576);
        // The layer key, the zoom and the view rotation together keep the widget-to-layer mapping
        // from being a plain identity or shift.
        project.set_layer_transform_key(project.active_layer_id, 1, ov::LayerTransformState(40, -12, 1.2, 1.2, 15));
        canvas.zoom = 1.7;
        canvas.view_rotation = 12;
    }
    ov::RasterProject project;
    ov::RasterCanvas canvas;
};

// Call this after the timing loop, once the iteration count is final; kIsRate divides that count
// by the measured time to give packets per second.
void label(benchmark::State& state) {
    state.SetLabel("1920x1080 project, 956x576 widget");
    state.counters["packets"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_CanvasPenMoveRouting(benchmark::State& state) {
    CanvasScene scene;
    QPointingDevice pen(QStringLiteral("pen"), 11, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
                        STYLUS_CAPABILITIES, 1, 3);
    // The press is sent before the loop and released only after it, so the timed moves all belong
    // to one held stroke.
    QTabletEvent press(QEvent::TabletPress, &pen, QPointF(300, 300), QPointF(300, 300), 0.5, 0, 0, 0, 0, 0,
                       Qt::NoModifier, Qt::LeftButton, Qt::LeftButton);
    QCoreApplication::sendEvent(&scene.canvas, &press);
    int i = 0;
    for (auto _ : state) {
        // The path wraps inside the widget: x runs from 300 to 499 and y from 300 to 324.5, so
        // pass 199 is at (499, 324.5) and pass 200 back at (300, 300).
        const QPointF position(300 + (i % 200), 300 + (i % 50) * 0.5);
        QTabletEvent move(QEvent::TabletMove, &pen, position, position, 0.5, 10, 5, 0, 0, 0, Qt::NoModifier,
                          Qt::NoButton, Qt::LeftButton);
        QCoreApplication::sendEvent(&scene.canvas, &move);
        ++i;
    }
    QTabletEvent release(QEvent::TabletRelease, &pen, QPointF(300, 300), QPointF(300, 300), 0.0, 0, 0, 0, 0, 0,
                         Qt::NoModifier, Qt::LeftButton, Qt::NoButton);
    QCoreApplication::sendEvent(&scene.canvas, &release);
    label(state);
}
BENCHMARK(BM_CanvasPenMoveRouting)->Unit(benchmark::kMicrosecond);

void BM_CanvasIdleMouseMove(benchmark::State& state) {
    CanvasScene scene;
    int i = 0;
    for (auto _ : state) {
        const QPointF position(100 + (i % 400), 200);
        // No button is given as changed or held, so the canvas sees hovering.
        QMouseEvent move(QEvent::MouseMove, position, position, position, Qt::NoButton, Qt::NoButton, Qt::NoModifier,
                         QPointingDevice::primaryPointingDevice());
        QCoreApplication::sendEvent(&scene.canvas, &move);
        ++i;
    }
    label(state);
}
BENCHMARK(BM_CanvasIdleMouseMove)->Unit(benchmark::kMicrosecond);

void BM_CanvasToCanvas(benchmark::State& state) {
    CanvasScene scene;
    double x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(scene.canvas.to_canvas(x, 288));
        // x sweeps from 0 to 901 and restarts: 900 still steps to 901, and only then does the test
        // send it to 0.
        x = x > 900 ? 0 : x + 1;
    }
    label(state);
}
BENCHMARK(BM_CanvasToCanvas)->Unit(benchmark::kMicrosecond);

}  // namespace
