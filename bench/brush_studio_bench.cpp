// Brush Studio's costs: one preview paint against filling the same image
// (both against the 24 ms coalescing window), set_state alone, and the
// window's tool synchronisation without, with a hidden and with a shown
// Brush Studio. The store lives in a temporary folder.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <memory>

#include "bench_support.h"
#include "core/canvas/raster_canvas.h"
#include "ui/creative_panels/brush_design_preview.h"
#include "ui/creative_panels/floating_brush_panel.h"
#include "ui/creative_panels/floating_tool_window.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/tool_rules.h"

namespace {

constexpr int PREVIEW_WIDTH = 260;

// A 40 px textured round tip at scale 0.25: the most grain marks (225).
ov::BrushDesign busiest_design() {
    ov::BrushDesign design;
    design.preset = QStringLiteral("Pencil Rough");
    design.size = 40.0;
    design.texture_scale = 0.25;
    design.size_jitter = 0.4;
    design.opacity_jitter = 0.3;
    design.start_taper = design.end_taper = true;
    return design;
}

void BM_BrushPreviewPaint(benchmark::State& state) {
    QImage image(PREVIEW_WIDTH, ov::BRUSH_PREVIEW_HEIGHT, QImage::Format_ARGB32_Premultiplied);
    const ov::BrushDesign design = busiest_design();
    for (auto _ : state) {
        QPainter painter(&image);
        ov::paint_brush_preview(painter, ov::brush_preview_marks(design, PREVIEW_WIDTH), image.rect());
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["grain_marks"] =
        static_cast<double>(ov::brush_preview_marks(design, PREVIEW_WIDTH).grain_marks.size());
}
BENCHMARK(BM_BrushPreviewPaint)->Unit(benchmark::kMicrosecond);

// The floor: one fill of the same image.
void BM_BrushPreviewFillOnly(benchmark::State& state) {
    QImage image(PREVIEW_WIDTH, ov::BRUSH_PREVIEW_HEIGHT, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.fillRect(image.rect(), QColor(0x15, 0x1A, 0x20));
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_BrushPreviewFillOnly)->Unit(benchmark::kMicrosecond);

// set_state on a panel of its own, hidden (0) or shown (1), the flow
// alternating so every call changes a control.
void BM_BrushStudioSetState(benchmark::State& state) {
    ov::FloatingBrushPanel panel;
    if (state.range(0)) panel.show();
    ov::BrushStudioState values;
    values.preset = QStringLiteral("Ink Brush");
    values.size = 12.0;
    int i = 0;
    for (auto _ : state) {
        values.flow = ++i % 2 ? 0.5 : 0.8;
        panel.set_state(values);
    }
}
BENCHMARK(BM_BrushStudioSetState)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The window's refresh after a brush change: 0 without Brush Studio, 1 with
// it hidden, 2 with it shown.
void BM_SyncToolsBrushStudio(benchmark::State& state) {
    QTemporaryDir dir;
    ov::bench::use_user_folders_in(dir.path());
    auto window = std::make_unique<ov::MainWindow>();
    ov::MainWindow& w = *window;
    w._set_preset(QStringLiteral("Ink Brush"));
    ov::FloatingBrushPanel* studio = w.floating_brush_panel;
    if (state.range(0) == 0) w.floating_brush_panel = nullptr;
    if (state.range(0) == 2) w.floating_brush_dock->show_panel();
    int i = 0;
    for (auto _ : state) {
        w.canvas->set_brush_dynamics(++i % 2 ? 0.5 : 0.8, 1.0, 0.55, 0.0, 0.0, true);
        w._sync_tools();
    }
    w.floating_brush_panel = studio;
}
BENCHMARK(BM_SyncToolsBrushStudio)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
