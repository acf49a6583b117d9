// Drawing frame after frame with every frame left dirty. "background" 0 is
// every PNG encode on the calling thread (as a commit), 1 the background
// encodes; both run here so that the figures stand side by side.
//
// BM_FrameByFrameSteps: one layer, a new key on each frame in turn, each step
// timed from the new frame's edit_image to its mark_dirty with a fixed short
// stroke in between. Counters in ms: the median of the steps before the
// decoded cache filled, the p99 and the slowest step; p99_over_median.
//
// BM_CanvasFrameChanges: through the canvas, a 4096 x 4096 scene, a mouse
// stroke on each of 40 frames in turn; each frame change is timed from
// setting the new frame, through the canvas refresh, to the stroke's press;
// the second argument 1 refreshes at the view's scale, 0 with the full-size
// composite. Counters in ms: median, p99 and max.
//
// BM_CanvasFrameSteps: a 4096 x 4096 scene of 8 layers x 24 keys opened from
// its file (drawings stored, not decoded), shown in a 1600 x 1000 view; each
// step is timed from setting the frame, through the canvas refresh, to the
// viewport painted, with 100 ms of event-loop turns after it (the artist looks
// at the frame). Steps go one frame on ("steps") or jump about ("jumps");
// "full composite" is every refresh compositing at canvas size and the view
// scaling it down, "view scale" the refresh at the view's scale from the
// drawings' proxies with the next frames decoded ahead. Counters in ms.
//
// BM_SaveAfterIdleDrawing: 1920 x 1080, 4 layers x 120 frames drawn the same
// way with 300 ms of event-loop turns after each frame, as an artist gives
// it; the time is the save right after the last frame.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "core/brushes/brush_engine.h"
#include "core/canvas/raster_canvas.h"
#include "core/monotonic_clock.h"
#include "core/layers/raster_project.h"
#include "core/tablet/tablet_sample.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The same short brush stroke on every frame, moved a little with the frame:
// "Round Brush" size 24, 60 segments along 240 px, as the canvas paints it.
void draw_stroke(QImage& image, int frame) {
    static ov::BrushEngine brush = [] {
        ov::BrushEngine engine;
        engine.set_preset(QStringLiteral("Round Brush"));
        engine.set_size(24);
        engine.set_color(QColor(30, 60, 140));
        return engine;
    }();
    const QPointF start(200 + (frame * 37) % 600, 200 + (frame * 53) % 400);
    const QPointF step(4, 1.5);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    ov::SegmentOptions options;
    options.painter = &painter;
    options.capture_undo = false;
    brush.begin_stroke(image, start);
    for (int i = 0; i < 60; ++i) {
        brush.render_segment(image, start + step * i, start + step * (i + 1), ov::mouse_sample(), nullptr, options);
    }
    brush.end_stroke();
}

// One frame's step on the active layer: a new key, a stroke, its dirty mark.
void draw_frame(ov::RasterProject& project, int frame) {
    const QString layer_id = project.active_layer_id;
    ov::ImageHandle image = project.edit_image(frame, layer_id);
    draw_stroke(*image, frame);
    project.mark_dirty(frame, layer_id);
}

void idle(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(std::ceil(fraction * double(values.size())) - 1);
    return values[std::min(index, values.size() - 1)];
}

void BM_FrameByFrameSteps(benchmark::State& state) {
    const int side_w = static_cast<int>(state.range(0));
    const int side_h = side_w == 4096 ? 4096 : 1080;
    const int frames = static_cast<int>(state.range(1));
    const bool background = state.range(2) != 0;
    std::vector<double> steps;
    int filled_at = frames;
    for (auto _ : state) {
        ov::RasterProject project(side_w, side_h, 24);
        project.background_encodes = background;
        project.frame_end = frames + 1;
        const std::int64_t frame_bytes = std::int64_t(side_w) * side_h * 4;
        filled_at = static_cast<int>(std::min<std::int64_t>(frames, project.decoded_cache_budget() / frame_bytes));
        steps.clear();
        double total = 0.0;
        for (int frame = 1; frame <= frames; ++frame) {
            project.current_frame = frame;
            const auto start = Clock::now();
            draw_frame(project, frame);
            const double step = ms_since(start);
            steps.push_back(step);
            total += step;
        }
        state.SetIterationTime(total / 1000.0);
        project.wait_for_encodes();
    }
    const std::vector<double> before_full(steps.begin(), steps.begin() + std::max(1, filled_at - 1));
    const double median = percentile(before_full, 0.5);
    const double p99 = percentile(steps, 0.99);
    state.counters["median_before_full_ms"] = median;
    state.counters["p99_ms"] = p99;
    state.counters["max_ms"] = *std::max_element(steps.begin(), steps.end());
    state.counters["p99_over_median"] = median > 0 ? p99 / median : 0.0;
    state.SetLabel(QStringLiteral("%1x%2, %3 frames, %4")
                       .arg(side_w)
                       .arg(side_h)
                       .arg(frames)
                       .arg(background ? "background" : "on the calling thread")
                       .toStdString());
}
BENCHMARK(BM_FrameByFrameSteps)
    ->Args({4096, 40, 0})
    ->Args({4096, 40, 1})
    ->Args({1920, 200, 0})
    ->Args({1920, 200, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_CanvasFrameChanges(benchmark::State& state) {
    const bool background = state.range(0) != 0;
    const bool view_scale = state.range(1) != 0;
    constexpr int FRAMES = 40;
    ov::ManualClock clock;
    std::vector<double> changes;
    for (auto _ : state) {
        ov::RasterProject project(4096, 4096, 24);
        project.background_encodes = background;
        ov::RasterCanvas canvas(&project);
        canvas.resize(1600, 1000);
        if (!view_scale) canvas.view_scale_refresh_pixels = std::numeric_limits<qint64>::max();
        canvas.set_tool_mode(QStringLiteral("draw"));
        canvas.set_preset(QStringLiteral("Round Brush"));
        canvas.set_brush_size(24);
        canvas.refresh_frame();
        changes.clear();
        double total = 0.0;
        for (int frame = 1; frame <= FRAMES; ++frame) {
            const QPointF from(600 + (frame * 37) % 2000, 600 + (frame * 53) % 2000);
            clock.advance(1.0);
            const auto start = Clock::now();
            project.current_frame = frame;
            canvas.refresh_frame();
            // The press makes the new key, where a trim may meet a dirty frame.
            canvas._begin_draw(from, ov::mouse_sample());
            const double change = ms_since(start);
            changes.push_back(change);
            total += change;
            for (int i = 1; i <= 40; ++i) {
                clock.advance(1.0 / 120);
                canvas._continue_draw(from + QPointF(6 * i, 2 * i), ov::mouse_sample());
            }
            canvas._finish_draw();
        }
        state.SetIterationTime(total / 1000.0);
        project.wait_for_encodes();
    }
    state.counters["median_ms"] = percentile(changes, 0.5);
    state.counters["p99_ms"] = percentile(changes, 0.99);
    state.counters["max_ms"] = *std::max_element(changes.begin(), changes.end());
    state.SetLabel(QStringLiteral("4096x4096, 40 frames, %1, %2")
                       .arg(background ? "background" : "on the calling thread")
                       .arg(view_scale ? "view scale" : "full composite")
                       .toStdString());
}
BENCHMARK(BM_CanvasFrameChanges)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_CanvasFrameSteps(benchmark::State& state) {
    const bool view_scale = state.range(0) != 0;
    const bool jumps = state.range(1) != 0;
    constexpr int LAYERS = 8;
    constexpr int FRAMES = 24;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("steps.ombrevale2d"));
    {
        ov::RasterProject scene(4096, 4096, 24);
        scene.frame_end = FRAMES;
        while (static_cast<int>(scene.layers.size()) < LAYERS) scene.add_layer();
        for (int frame = 1; frame <= FRAMES; ++frame) {
            for (std::size_t l = 0; l < scene.layers.size(); ++l) {
                const QString id = scene.layers[l]->id;
                ov::ImageHandle image = scene.edit_image(frame, id);
                for (int stroke = 0; stroke < 4; ++stroke) {
                    draw_stroke(*image, frame * 97 + static_cast<int>(l) * 31 + stroke * 7);
                }
                scene.mark_dirty(frame, id);
            }
            scene.commit_all();
            scene.evict_around(frame);
        }
        scene.save(path);
    }
    std::vector<int> order;
    if (jumps) {
        for (int i = 0; i < FRAMES; ++i) order.push_back(1 + (i * 7) % FRAMES);
    } else {
        for (int frame = 1; frame <= FRAMES; ++frame) order.push_back(frame);
    }
    std::vector<double> steps;
    for (auto _ : state) {
        std::unique_ptr<ov::RasterProject> project = ov::RasterProject::load(path);
        project->background_encodes = true;
        ov::RasterCanvas canvas(project.get());
        canvas.resize(1600, 1000);
        if (!view_scale) canvas.view_scale_refresh_pixels = std::numeric_limits<qint64>::max();
        QImage viewport(canvas.size(), QImage::Format_ARGB32_Premultiplied);
        const auto show = [&](int frame) {
            project->current_frame = frame;
            canvas.refresh_frame();
            QPainter painter(&viewport);
            canvas.paint_viewport(painter, viewport.rect());
        };
        show(order.front());
        idle(100);
        steps.clear();
        double total = 0.0;
        for (std::size_t i = 1; i < order.size(); ++i) {
            const auto start = Clock::now();
            show(order[i]);
            const double step = ms_since(start);
            steps.push_back(step);
            total += step;
            idle(100);
        }
        state.SetIterationTime(total / 1000.0);
        project->wait_for_encodes();
    }
    state.counters["median_ms"] = percentile(steps, 0.5);
    state.counters["p99_ms"] = percentile(steps, 0.99);
    state.counters["max_ms"] = *std::max_element(steps.begin(), steps.end());
    state.SetLabel(QStringLiteral("4096x4096, %1 layers x %2 keys, %3, %4")
                       .arg(LAYERS)
                       .arg(FRAMES)
                       .arg(jumps ? "jumps" : "steps")
                       .arg(view_scale ? "view scale" : "full composite")
                       .toStdString());
}
BENCHMARK(BM_CanvasFrameSteps)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_SaveAfterIdleDrawing(benchmark::State& state) {
    const bool background = state.range(0) != 0;
    constexpr int LAYERS = 4;
    constexpr int FRAMES = 120;
    QTemporaryDir dir;
    for (auto _ : state) {
        ov::RasterProject project(1920, 1080, 24);
        project.background_encodes = background;
        while (static_cast<int>(project.layers.size()) < LAYERS) project.add_layer();
        for (int frame = 1; frame <= FRAMES; ++frame) {
            project.current_frame = frame;
            for (const auto& layer : project.layers) {
                project.active_layer_id = layer->id;
                draw_frame(project, frame);
            }
            idle(300);
        }
        const auto start = Clock::now();
        project.save(dir.filePath(QStringLiteral("idle.ombrevale2d")));
        state.SetIterationTime(ms_since(start) / 1000.0);
    }
    state.SetLabel(QStringLiteral("1920x1080, %1 layers x %2 frames, 300 ms idle per frame, save, %3")
                       .arg(LAYERS)
                       .arg(FRAMES)
                       .arg(background ? "background" : "on the calling thread")
                       .toStdString());
}
BENCHMARK(BM_SaveAfterIdleDrawing)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
