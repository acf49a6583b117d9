// The tool refresh that follows every brush option change: the rail, the
// Tools tab, Brush Studio's thirty values and the header strip, on a window
// that is never shown. The store lives in a temporary folder.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <memory>

#include "bench_support.h"
#include "core/canvas/raster_canvas.h"
#include "ui/creative_panels/floating_brush_panel.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/tool_rules.h"

namespace {

struct ToolsWindow {
    ToolsWindow() {
        ov::bench::use_user_folders_in(dir.path());
        window = std::make_unique<ov::MainWindow>();
        window->_set_preset(QStringLiteral("Ink Brush"));
    }
    // Alternates the flow so every change is a real one.
    void change_option(int i) { window->canvas->set_brush_dynamics(i % 2 ? 0.5 : 0.8, 1.0, 0.55, 0.0, 0.0, true); }

    QTemporaryDir dir;
    std::unique_ptr<ov::MainWindow> window;
};

// The refresh as the window runs it today.
void BM_SyncToolsAfterBrushOption(benchmark::State& state) {
    ToolsWindow tools;
    int i = 0;
    for (auto _ : state) {
        tools.change_option(++i);
        tools.window->_sync_tools();
    }
}
BENCHMARK(BM_SyncToolsAfterBrushOption)->Unit(benchmark::kMicrosecond);

// The same with Brush Studio's step: its state made from the brush and set.
void BM_SyncToolsWithBrushStudio(benchmark::State& state) {
    ToolsWindow tools;
    ov::MainWindow& w = *tools.window;
    int i = 0;
    for (auto _ : state) {
        tools.change_option(++i);
        w._sync_tools();
        w.floating_brush_panel->set_state(ov::brush_studio_state(w.canvas->brush));
    }
}
BENCHMARK(BM_SyncToolsWithBrushStudio)->Unit(benchmark::kMicrosecond);

// The whole option handler: canvas, six saved keys and the refresh.
void BM_BrushDynamicsHandler(benchmark::State& state) {
    ToolsWindow tools;
    int i = 0;
    for (auto _ : state) {
        ++i;
        tools.window->_brush_dynamics_changed(i % 2 ? 0.5 : 0.8, 1.0, 0.55, 0.0, 0.0, true);
    }
}
BENCHMARK(BM_BrushDynamicsHandler)->Unit(benchmark::kMicrosecond);

}  // namespace
