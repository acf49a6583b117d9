// One live colour-slider update while the colour preview is on: the values
// reach the active layer, its filtered image is made again from the bounded
// preview copy and the frame is composed again for the canvas. The artist
// feels this on every slider tick of a drag (the panel sends one every 85 ms
// at most), so it should stay well inside a frame of 16 ms.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QSlider>
#include <QTemporaryDir>
#include <memory>

#include "bench_support.h"
#include "core/canvas/raster_canvas.h"
#include "core/layers/raster_project.h"
#include "ui/color_tools/colour_adjustments_panel.h"
#include "ui/main_window/main_window.h"

namespace {

// `direct`: the reduced preview is drawn straight into the frame; otherwise
// it is stretched into a full-size image first, as before. `backdrop`: an
// opaque layer lies under the adjusted one, which is then blended onto it.
void colour_slider_live_update(benchmark::State& state, bool direct, bool backdrop = false) {
    const int side = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    ov::bench::use_user_folders_in(dir.path());
    auto window = std::make_unique<ov::MainWindow>();
    window->_replace_project(std::make_unique<ov::RasterProject>(side, side));
    ov::RasterProject& scene = *window->project;
    scene.colour_preview_direct_draw = direct;
    if (backdrop) {
        const QString below = scene.active_layer().id;
        scene.edit_image(scene.current_frame, below)->fill(QColor(240, 236, 226));
        scene.mark_dirty(scene.current_frame, below);
        scene.add_layer();
    }
    const QString id = scene.active_layer().id;
    {
        ov::ImageHandle image = scene.edit_image(scene.current_frame, id);
        QPainter painter(image.get());
        QLinearGradient gradient(0, 0, side, side);
        gradient.setColorAt(0.0, QColor(30, 80, 160));
        gradient.setColorAt(1.0, QColor(230, 140, 40));
        painter.fillRect(image->rect(), gradient);
    }
    scene.mark_dirty(scene.current_frame, id);
    scene.touch_frame(scene.current_frame, id);
    window->canvas->refresh_frame();

    // Driven through the panel: the handle is held, each tick moves the
    // slider and the throttle fires.
    ov::ColourAdjustmentsPanel& panel = *window->colour_panel;
    QSlider* slider = panel.controls.value(QStringLiteral("exposure"));
    slider->setSliderDown(true);
    int exposure = 0;
    for (auto _ : state) {
        // A new value every tick, as a moving slider sends.
        exposure = exposure >= 200 ? 5 : exposure + 5;
        slider->setValue(exposure);
        panel._emit_values();
        benchmark::DoNotOptimize(window->canvas);
    }
    slider->setSliderDown(false);
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.counters["pixels"] = double(side) * side;
}

void BM_ColourSliderLiveUpdate(benchmark::State& state) { colour_slider_live_update(state, true); }
BENCHMARK(BM_ColourSliderLiveUpdate)->Arg(4096)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same update with the preview stretched to full size before it is composed.
void BM_ColourSliderLiveUpdateStretched(benchmark::State& state) { colour_slider_live_update(state, false); }
BENCHMARK(BM_ColourSliderLiveUpdateStretched)->Arg(4096)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ColourSliderLiveUpdateOverBackdrop(benchmark::State& state) { colour_slider_live_update(state, true, true); }
BENCHMARK(BM_ColourSliderLiveUpdateOverBackdrop)->Arg(4096)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ColourSliderLiveUpdateOverBackdropStretched(benchmark::State& state) {
    colour_slider_live_update(state, false, true);
}
BENCHMARK(BM_ColourSliderLiveUpdateOverBackdropStretched)
    ->Arg(4096)
    ->Arg(2048)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Reference: one copy of a frame of the same size, the least a new full-size
// composite costs.
void BM_ColourSliderFrameCopyReference(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    QImage frame(side, side, QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(30, 80, 160));
    for (auto _ : state) {
        QImage copy = frame.copy();
        benchmark::DoNotOptimize(copy.constBits());
    }
    state.counters["pixels"] = double(side) * side;
}
BENCHMARK(BM_ColourSliderFrameCopyReference)->Arg(4096)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
