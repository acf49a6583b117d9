// Canvas display: the viewport paint into a 1920 x 1080 image at three zooms,
// right after a full refresh with the scene cache dropped ("cold") and
// repeated ("warm"); a region refresh of a 64 x 64 stroke area;
// a proxy render at 0.42 and the onion images of 4 + 4 keys. Scenes of 8
// raster layers at 1920 x 1080 and 4096 x 4096.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QPainter>
#include <QTimer>
#include <memory>

#include "core/canvas/raster_canvas.h"
#include "core/layers/raster_project.h"

namespace {

// Eight layers with one translucent ellipse each per key, then a full refresh, so a benchmark
// starts from a composed frame. The project is declared before the canvas that points to it, and
// so outlives it.
struct DisplayScene {
    DisplayScene(int width, int height, int keys = 1) : project(width, height, 24), canvas(&project) {
        canvas.resize(1920, 1080);
        while (project.layers.size() < 8) project.add_layer();
        for (int frame = 1; frame <= keys; ++frame) {
            int index = 0;
            for (const auto& layer : project.layers) {
                ov::ImageHandle image = project.edit_image(frame, layer->id);
                QPainter painter(image.get());
                painter.setRenderHint(QPainter::Antialiasing);
                // Hue steps by 45 degrees a layer and 7 a frame, wrapping at 360: index 7 in frame
                // 9 gives 378, so 18. Alpha 200 lets lower layers show through.
                painter.setBrush(QColor::fromHsv((index * 45 + frame * 7) % 360, 180, 220, 200));
                painter.setPen(Qt::NoPen);
                // Each layer moves on by 5% of the width but is 40% wide, so neighbours overlap:
                // at 1920 the step is 96 pixels and the ellipse 768.
                painter.drawEllipse(QRectF(width * 0.05 * index + frame * 4, height * 0.1, width * 0.4, height * 0.5));
                painter.end();
                project.mark_dirty(frame, layer->id);
                ++index;
            }
        }
        // With several keys the playhead sits in the middle: 9 keys give 9 / 2 + 1 = 5, with four
        // keys on each side for the onion ghosts.
        project.current_frame = keys > 1 ? keys / 2 + 1 : 1;
        canvas.refresh_frame();
    }
    // The coalescing timer of region refreshes.
    QTimer* refresh_timer() {
        // Picks the first child timer of precise type, and null when there is none; another
        // precise timer under the canvas could be found instead.
        for (QTimer* timer : canvas.findChildren<QTimer*>()) {
            if (timer->timerType() == Qt::PreciseTimer) return timer;
        }
        return nullptr;
    }
    ov::RasterProject project;
    ov::RasterCanvas canvas;
};

void BM_CanvasViewportPaint(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    const double zoom = static_cast<double>(state.range(1)) / 100.0;
    const bool warm = state.range(2) != 0;
    DisplayScene scene(side == 1920 ? 1920 : side, side == 1920 ? 1080 : side);
    scene.canvas.zoom = zoom;
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        if (!warm) {
            // The refresh is done with the clock stopped, so a cold pass times only the first
            // paint after it. Warm passes skip this and repaint the same state.
            state.PauseTiming();
            scene.project.scene_cache.clear();
            scene.canvas.invalidate();
            scene.canvas.refresh_frame_deferred(0);
            scene.canvas.refresh_frame();
            state.ResumeTiming();
        }
        QPainter painter(&target);
        scene.canvas.paint_viewport(painter, target.rect());
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.SetLabel(std::to_string(scene.project.width) + "x" + std::to_string(scene.project.height) +
                   " scene, 8 layers, zoom " + std::to_string(zoom).substr(0, 4) + (warm ? " warm" : " cold"));
}
BENCHMARK(BM_CanvasViewportPaint)
    ->ArgsProduct({{1920, 4096}, {25, 100, 400}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_CanvasRegionRefresh64(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    DisplayScene scene(side == 1920 ? 1920 : side, side == 1920 ? 1080 : side);
    QTimer* timer = scene.refresh_timer();
    double x = 100;
    for (auto _ : state) {
        // The patch moves 3 pixels a pass, so successive passes refresh different areas: 103, 106
        // and so on to 1003, then back to 100.
        x = x > 1000 ? 100 : x + 3;
        scene.canvas.refresh_region(QRectF(x, 200, 64, 64));
        // Restarting the timer at 0 takes its coalescing delay out of the figure; the loop then
        // runs events until the timer has stopped, so the refresh falls inside the timed pass.
        timer->start(0);
        while (timer->isActive()) QCoreApplication::processEvents();
    }
    state.SetLabel(std::to_string(scene.project.width) + "x" + std::to_string(scene.project.height) +
                   " scene, 8 layers, 64x64 patch");
}
BENCHMARK(BM_CanvasRegionRefresh64)->Arg(1920)->Arg(4096)->Unit(benchmark::kMillisecond);

void BM_CanvasProxyRender042(benchmark::State& state) {
    DisplayScene scene(1920, 1080);
    for (auto _ : state) {
        // Both clears count in the time; without them a later pass could find the earlier pass's
        // composite.
        scene.canvas.invalidate();
        scene.project.scene_cache.clear();
        benchmark::DoNotOptimize(scene.canvas._store_proxy_image(
            {1, 420}, scene.project.frame_image(1, 0.42, true, {.reference_mode = {}, .include_text = true,
                                                                .interactive = true})));
    }
    state.SetLabel("1920x1080 scene, 8 layers, scale 0.42");
}
BENCHMARK(BM_CanvasProxyRender042)->Unit(benchmark::kMillisecond);

void BM_CanvasOnionBuild4x4(benchmark::State& state) {
    DisplayScene scene(1920, 1080, 9);
    scene.canvas.set_onion_config(4, 4, 1, 1, QStringLiteral("#D94B50"), QStringLiteral("#3E9B72"),
                                  QStringLiteral("line"));
    // One pass first, so that the keys' drawings are decoded and settled.
    for (const ov::OnionGhost& ghost : scene.canvas._onion_plan()) {
        scene.canvas._onion_image(ghost.frame, QColor::fromString(ghost.tint));
    }
    for (auto _ : state) {
        // Without this a pass could return the ghosts kept from the one before.
        scene.canvas.invalidate();
        for (const ov::OnionGhost& ghost : scene.canvas._onion_plan()) {
            benchmark::DoNotOptimize(scene.canvas._onion_image(ghost.frame, QColor::fromString(ghost.tint)));
        }
    }
    state.SetLabel("1920x1080 scene, 8 layers, 4 + 4 line ghosts");
}
BENCHMARK(BM_CanvasOnionBuild4x4)->Unit(benchmark::kMillisecond);

}  // namespace
