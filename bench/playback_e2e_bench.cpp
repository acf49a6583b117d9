// Playback end to end: a generated scene saved to its file and opened again
// (drawings left in the archive, a new key of seeded line art on every frame
// of every layer), played through IN..OUT once by the controller into a shown
// canvas; a frame counts when the canvas painted it and the window swapped.
// Run under Xvfb (the canvas needs a GL context). Per run: frames shown,
// skipped and the longest gap in Realtime, the Frame Accurate wall time, the
// decode pool's peak use, and the machine's load.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <set>

#include "bench_support.h"
#include "core/canvas/raster_canvas.h"
#include "core/constants.h"
#include "core/layers/frame_decode_ahead.h"
#include "core/layers/raster_project.h"
#include "core/monotonic_clock.h"
#include "core/playback/playback_controller.h"

namespace {

// The generated scenes outlive one run: making 1000 frames of 8 layers takes minutes.
QString scene_path(int width, int height, int layers, int frames) {
    const QString folder = QDir::temp().filePath(QStringLiteral("ombrevale-playback-e2e"));
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("scene-%1x%2-%3x%4%5")
                                                   .arg(width)
                                                   .arg(height)
                                                   .arg(layers)
                                                   .arg(frames)
                                                   .arg(QLatin1String(ov::PROJECT_EXTENSION)));
    if (QFileInfo::exists(path)) return path;
    ov::RasterProject project(width, height, 24);
    while (static_cast<int>(project.layers.size()) < layers) project.add_layer();
    for (int l = 0; l < layers; ++l) {
        const QString id = project.layers[static_cast<std::size_t>(l)]->id;
        for (int frame = 1; frame <= frames; ++frame) {
            const QImage art = ov::bench::make_line_art(width, height, static_cast<unsigned>(l * 100003 + frame), 60);
            project.set_frame_encoded(frame, id, ov::png_bytes(art), {.defer_touch = true});
        }
        project.finalize_frame_batch(id);
    }
    project.frame_start = 1;
    project.frame_end = frames;
    project.save(path);
    return path;
}

double load_average() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) return -1.0;
    return file.readAll().split(' ').value(0).toDouble();
}

struct RunFigures {
    int shown = 0;
    double longest_gap_ms = 0.0;
    double wall_s = 0.0;
    int peak_decoding = 0;
};

// Plays IN..OUT once in the mode and waits until playback stops by itself.
RunFigures play_once(ov::RasterProject& project, bool frame_accurate) {
    ov::RasterCanvas canvas(&project);
    canvas.resize(1280, 720);
    canvas.show();
    ov::PlaybackController controller(&project);
    QObject::connect(&controller, &ov::PlaybackController::frame_changed, &canvas,
                     [&canvas](int) { canvas.refresh_frame(); });
    QObject::connect(&controller, &ov::PlaybackController::precache_requested, &canvas,
                     [&canvas](const QList<int>& frames) { canvas.prewarm_proxy(frames); });
    QObject::connect(&controller, &ov::PlaybackController::state_changed, &canvas,
                     [&canvas](bool playing) { canvas.set_playback(playing); });
    controller.set_frame_ready_probe([&canvas](int frame) { return canvas.frame_ready(frame); });
    controller.set_frame_accurate(frame_accurate);
    project.playback_mode = QStringLiteral("Once");
    project.current_frame = project.playback_start;

    RunFigures figures;
    std::set<int> shown;
    double last_shown = 0.0;
    QObject::connect(&canvas, &QOpenGLWidget::frameSwapped, &canvas, [&] {
        const int frame = project.current_frame;
        // A paint that showed the last frame while this one decodes does not count.
        if (!canvas.frame_ready(frame) || !shown.insert(frame).second) return;
        const double now = ov::monotonic_ms();
        // Counted from frame 25: the first second fills the caches.
        if (last_shown > 0.0 && frame - project.playback_start >= 24)
            figures.longest_gap_ms = std::max(figures.longest_gap_ms, now - last_shown);
        last_shown = now;
    });
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, &probe, [&] {
        figures.peak_decoding = std::max(figures.peak_decoding, ov::FrameDecodeAhead::decoding_now());
    });
    probe.start(5);

    QEventLoop loop;
    QObject::connect(&controller, &ov::PlaybackController::state_changed, &loop, [&loop](bool playing) {
        if (!playing) loop.quit();
    });
    QElapsedTimer wall;
    wall.start();
    controller.start();
    loop.exec();
    figures.wall_s = wall.nsecsElapsed() / 1e9;
    figures.shown = static_cast<int>(shown.size());
    controller.shutdown();
    project.decode_ahead().wait();
    return figures;
}

// Arguments: width, height, layers, frames.
void BM_PlaybackEndToEnd(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const int layers = static_cast<int>(state.range(2));
    const int frames = static_cast<int>(state.range(3));
    const QString path = scene_path(width, height, layers, frames);
    RunFigures realtime;
    RunFigures accurate;
    for (auto _ : state) {
        {
            auto project = ov::RasterProject::load(path);
            project->playback_start = 1;
            project->playback_end = frames;
            realtime = play_once(*project, false);
        }
        {
            auto project = ov::RasterProject::load(path);
            project->playback_start = 1;
            project->playback_end = frames;
            accurate = play_once(*project, true);
        }
    }
    state.counters["realtime_shown"] = realtime.shown;
    state.counters["realtime_skipped"] = frames - realtime.shown;
    state.counters["realtime_longest_gap_ms"] = realtime.longest_gap_ms;
    state.counters["accurate_wall_s"] = accurate.wall_s;
    state.counters["accurate_of_real_time"] = accurate.wall_s / (frames / 24.0);
    state.counters["peak_pool_decodes"] = std::max(realtime.peak_decoding, accurate.peak_decoding);
    state.counters["load"] = load_average();
}
BENCHMARK(BM_PlaybackEndToEnd)
    ->Args({320, 180, 1, 1000})
    ->Args({1920, 1080, 4, 1000})
    ->Args({1920, 1080, 8, 1000})
    ->Args({4096, 4096, 4, 120})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
