// Timeline widget painting, 1920 px wide, into an image through the widget's
// paint routine:
// - the repaint after a playhead move (two full-height columns and the minimap
//   band) over a 1,000,000-frame range;
// - the first paint after mark_frame_dirty on a scene with 100,000 keys, as a
//   200-segment stroke on one frame causes it (one paint per segment);
// - a full paint with warm caches, and with both band images dropped.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <memory>

#include "core/layers/raster_project.h"
#include "ui/timeline_ui/timeline_widget.h"

namespace {

// Times the timeline's paint routine by painting a widget that these benchmarks never show into an
// image, without the event loop. The scene fills a project with evenly spaced keys and a waveform,
// then builds the widget on it and an image of the same size. The benchmarks paint the whole
// widget once before their loop, so first-time work stays out of the timing. Two then change the
// project, tell the widget and repaint only the damaged region; the third repaints everything.
struct TimelineScene {
    TimelineScene(int frame_end, int key_count) : project(256, 256, 24) {
        project.frame_end = frame_end;
        project.playback_end = frame_end;
        const QString layer = project.active_layer_id;
        auto keys = std::make_shared<ov::KeyframeSet>();
        // Spreads the keys over the range: 1,000,000 frames and 2,000 keys give a step of 500 and
        // keys at 1, 501 and so on up to 999,501. The inner max avoids a division by zero, the
        // outer one keeps the frames distinct when keys outnumber frames.
        const int step = std::max(1, frame_end / std::max(1, key_count));
        std::vector<int> frames;
        for (int i = 0; i < key_count; ++i) frames.push_back(1 + i * step);
        keys->update(frames);
        project.keys[layer] = keys;
        for (int i = 0; i < key_count; i += 3) project.nonempty.insert(ov::FrameKey{frames[i], layer});
        project.camera_keys[1] = ov::CameraState();
        project.audio_path = QStringLiteral("/sounds/track.wav");
        project.audio_duration_ms = 600000;
        project.audio_waveform.assign(4096, 0.4);
        widget = std::make_unique<ov::TimelineWidget>(&project);
        widget->resize(1920, widget->minimumHeight());
        widget->sync_range();
        // Sized after the resize so that it covers the whole widget; a new QImage has undefined
        // pixels until it is filled.
        image = QImage(widget->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
    }

    void paint(const QRegion& damaged) {
        QPainter painter(&image);
        widget->paint_region(painter, damaged);
    }

    // What update_frame_transition and mark_frame_dirty ask to repaint.
    QRect minimap_band() const {
        const ov::TimelineBands b = widget->bands();
        return {0, b.lower_top(), widget->width(), b.minimap_height + 2};
    }
    QRect column(int frame) const {
        const int x = widget->x_for_frame(frame);
        return {x - 7, 0, widget->cell_width + 14, widget->height()};
    }
    // Runs from ruler_height - 2 down to cell_bottom + 3, hence the 5 in the height, with 3 pixels
    // to spare on either side.
    QRect cell_column(int frame) const {
        const ov::TimelineBands b = widget->bands();
        const int x = widget->x_for_frame(frame);
        return {x - 3, b.ruler_height - 2, widget->cell_width + 6, b.cell_bottom - b.ruler_height + 5};
    }

    ov::RasterProject project;
    // Holds the address of project, so it is declared later and destroyed first.
    std::unique_ptr<ov::TimelineWidget> widget;
    QImage image;
};

void BM_TimelinePlayheadColumns(benchmark::State& state) {
    TimelineScene scene(1000000, 2000);
    scene.project.current_frame = 500000;
    scene.widget->ensure_frame_visible(500000);
    scene.paint(scene.widget->rect());
    int frame = 500000;
    for (auto _ : state) {
        const int previous = frame;
        frame = previous + 1;
        scene.project.current_frame = frame;
        scene.widget->ensure_frame_visible(frame);
        scene.widget->update_frame_transition(previous, frame);
        const QRegion damaged = QRegion(scene.column(previous)) + scene.column(frame) + scene.minimap_band();
        scene.paint(damaged);
        // Walks from 500,001 to 500,041 and starts over, so the view stays in one stretch however
        // many iterations run.
        if (frame > 500040) frame = 500000;
    }
}
BENCHMARK(BM_TimelinePlayheadColumns)->Unit(benchmark::kMicrosecond);

void BM_TimelineStrokeSegmentPaint(benchmark::State& state) {
    TimelineScene scene(200000, 100000);
    const QString layer = scene.project.active_layer_id;
    scene.project.current_frame = 3;
    scene.paint(scene.widget->rect());
    for (auto _ : state) {
        // Frame 3 is the second key (1 + 1 * 2). An iteration holds 200 paints, so one of 40 ms
        // reports 0.0002 s per paint.
        for (int segment = 0; segment < 200; ++segment) {
            scene.project.nonempty.insert(ov::FrameKey{3, layer});
            scene.widget->mark_frame_dirty(3);
            const QRegion damaged = QRegion(scene.cell_column(3)) + scene.minimap_band();
            scene.paint(damaged);
        }
    }
    // Seconds per paint.
    state.counters["per_paint"] =
        benchmark::Counter(200, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TimelineStrokeSegmentPaint)->Unit(benchmark::kMillisecond);

void BM_TimelineFullPaint(benchmark::State& state) {
    const bool cold = state.range(0) != 0;
    TimelineScene scene(1000, 300);
    scene.project.current_frame = 20;
    scene.widget->selected_frames = {4, 7, 10};
    scene.widget->cache_frames = {21, 22, 23, 24};
    scene.paint(scene.widget->rect());
    for (auto _ : state) {
        if (cold) {
            // Without its key a cached band image no longer counts as current, so the next paint
            // rebuilds it.
            scene.widget->_waveform_cache_key.reset();
            scene.widget->_minimap_cache_key.reset();
        }
        scene.paint(scene.widget->rect());
    }
    state.SetLabel(cold ? "band images rebuilt" : "warm");
}
BENCHMARK(BM_TimelineFullPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
