// The frame feed of an MP4 or GIF export: 120 frames of a 1920 x 1080 scene
// rendered, converted to raw RGBA and written into FFmpeg's standard input
// (`ffmpeg -f rawvideo ... -i - -f null -`), each part on its own, next to the
// floor of the same command reading the same bytes from a file; the whole
// feed with the longest gap between event slices; and the steps before the
// MP4 settings dialog (preparation, the program, the encoder lists and the
// preferred encoder) with cold and warm caches. Needs Debian's FFmpeg.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "../tests/support/dialog_seam_fake.h"
#include "bench_support.h"
#include "core/animation/animation.h"
#include "core/export/export_controller.h"
#include "core/layers/raster_project.h"
#include "core/media_accel/media_capabilities.h"
#include "core/media_accel/media_process.h"

namespace {

constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;
// Also the length of one timed pass: each figure of the feed benchmarks covers 120 frames, so
// divide by 120 for the cost of one.
constexpr int FRAMES = 120;

QString ffmpeg_program() { return QStandardPaths::findExecutable(QStringLiteral("ffmpeg")); }

// The program comes first and its arguments after it, so callers split the list with front() and
// mid(1) where the two are passed apart. Raw video carries no header: pixel format, size and rate
// must be stated before -i and must match the bytes fed in. `input` is a file path, or "-" for
// standard input.
QStringList null_command(const QString& input) {
    return {ffmpeg_program(),
            QStringLiteral("-hide_banner"),
            QStringLiteral("-loglevel"),
            QStringLiteral("error"),
            QStringLiteral("-f"),
            QStringLiteral("rawvideo"),
            QStringLiteral("-pix_fmt"),
            QStringLiteral("rgba"),
            QStringLiteral("-s"),
            QStringLiteral("%1x%2").arg(WIDTH).arg(HEIGHT),
            QStringLiteral("-r"),
            QStringLiteral("24"),
            QStringLiteral("-i"),
            input,
            QStringLiteral("-f"),
            QStringLiteral("null"),
            QStringLiteral("-")};
}

// A 120-frame scene: two layers of line art with a new drawing every 12
// frames under a slow camera move, so every frame is a render of its own.
std::unique_ptr<ov::RasterProject> make_scene() {
    auto scene = std::make_unique<ov::RasterProject>(WIDTH, HEIGHT, 24);
    scene->frame_start = 1;
    scene->frame_end = FRAMES;
    scene->set_camera_key(FRAMES, ov::CameraState(240, -60, 1.2, 4));
    scene->add_layer();
    for (const auto& layer : scene->layers) {
        // Drawings start at frames 1, 13, 25 and so on up to 109, ten for each layer.
        for (int frame = 1; frame <= FRAMES; frame += 12)
            scene->set_frame_image(frame, layer->id,
                                   ov::bench::make_line_art(WIDTH, HEIGHT, 7000u + frame + layer->id.size(), 120));
    }
    return scene;
}

// The exporter takes the scene's raw pointer, so `scene` must stay declared before it: built
// first, destroyed last. The hook captures `this`, so a Feed must stay at the address where it was
// built.
struct Feed {
    std::unique_ptr<ov::RasterProject> scene = make_scene();
    ov::test::FakeDialogSeam seam;
    ov::ExportController exporter{nullptr, scene.get()};
    Feed() {
        exporter.set_hooks({.dialogs = [this] { return &seam; }});
    }
};

// Built on the first call and shared by the feed benchmarks. They call it before their timing
// loops, so making the scene is not timed, but whatever one leaves in the scene's caches is there
// for the next.
Feed& feed() {
    static Feed instance;
    return instance;
}

// The byte count follows the constants (1920 * 1080 * 4 = 8294400), but the frame count and size
// in the text are literals and must be changed along with them.
void label(benchmark::State& state, const char* what) {
    state.SetLabel(std::string(what) + ", 120 frames of 1920x1080 (" + std::to_string(WIDTH * HEIGHT * 4) +
                   " bytes each)");
}

void BM_FrameFeedRender(benchmark::State& state) {
    Feed& f = feed();
    for (auto _ : state) {
        // Without this the second and third passes could be answered from composites the first one
        // left behind.
        f.scene->scene_cache.clear();
        for (int frame = 1; frame <= FRAMES; ++frame) benchmark::DoNotOptimize(f.exporter.frame_image(frame, true));
    }
    f.scene->cleanup_memory(1, true);
    label(state, "render with the background");
}
BENCHMARK(BM_FrameFeedRender)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_FrameFeedConversion(benchmark::State& state) {
    Feed& f = feed();
    std::vector<QImage> frames;
    // Ten frames, one for each drawing, are rendered ahead so that the loop times the conversion
    // alone. The index wraps around them: i = 25 takes frames[5], which is frame 61.
    for (int frame = 1; frame <= FRAMES; frame += 12) frames.push_back(f.exporter.frame_image(frame, true));
    for (auto _ : state) {
        for (int i = 0; i < FRAMES; ++i) benchmark::DoNotOptimize(f.exporter._rgba_frame(frames[i % frames.size()]));
    }
    label(state, "conversion to raw RGBA");
}
BENCHMARK(BM_FrameFeedConversion)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

QByteArray one_raw_frame() {
    Feed& f = feed();
    return f.exporter._rgba_bytes(f.exporter.frame_image(1, true));
}

void BM_FrameFeedPipeWrites(benchmark::State& state) {
    // SkipWithError returns void, so reporting and leaving fit in one statement; leaving at once
    // is also what the library requires after a skip inside the timing loop.
    if (ffmpeg_program().isEmpty()) return state.SkipWithError("ffmpeg is not installed");
    const QByteArray raw = one_raw_frame();
    for (auto _ : state) {
        // FFmpeg ends with its input, so each pass needs a process of its own.
        ov::MediaProcess child;
        if (!child.start(null_command(QStringLiteral("-")).front(), null_command(QStringLiteral("-")).mid(1),
                         {.input = true, .errors = ov::MediaProcess::Errors::File}))
            return state.SkipWithError("ffmpeg did not start");
        ov::SliceControl control;
        // The same frame 120 times over, 995328000 bytes in all, so no render or conversion is
        // mixed into the figure.
        for (int i = 0; i < FRAMES; ++i) child.write_all(raw, control);
        // End of input is what lets FFmpeg finish. With the pipe left open it would go on waiting
        // for frames, and the wait below for it.
        child.close_input();
        child.wait_sliced(-1, control);
        if (child.return_code() != 0) return state.SkipWithError(child.error_tail().toStdString().c_str());
    }
    label(state, "pipe writes of one frame repeated, FFmpeg start and end included");
}
BENCHMARK(BM_FrameFeedPipeWrites)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_FrameFeedFileFloor(benchmark::State& state) {
    if (ffmpeg_program().isEmpty()) return state.SkipWithError("ffmpeg is not installed");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("frames.rgba"));
    {
        // The inner scope closes the file, and so flushes it, before FFmpeg opens it by path; it
        // also frees the frame's bytes.
        const QByteArray raw = one_raw_frame();
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return state.SkipWithError("no room for the frames");
        for (int i = 0; i < FRAMES; ++i) file.write(raw);
    }
    const QStringList command = null_command(path);
    for (auto _ : state) {
        const ov::MediaProcess::RunResult run = ov::MediaProcess::run(command.front(), command.mid(1), {}, 600000);
        if (run.return_code != 0) return state.SkipWithError("ffmpeg failed on the file");
    }
    label(state, "the same bytes read from a file (the floor)");
}
BENCHMARK(BM_FrameFeedFileFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_FrameFeedWhole(benchmark::State& state) {
    if (ffmpeg_program().isEmpty()) return state.SkipWithError("ffmpeg is not installed");
    Feed& f = feed();
    // The largest gap over all passes, not a mean. It stays 0 if the probe never fires.
    double longest_gap_ms = 0;
    for (auto _ : state) {
        f.scene->scene_cache.clear();
        // Fires only inside an event slice.
        QElapsedTimer since;
        since.start();
        QTimer probe;
        // A zero-interval timer fires whenever events are processed, so the time between two
        // firings is how long the feed kept the event loop waiting. Firings at 5 ms and 40 ms give
        // gaps of 5 and 35, and 35 is kept.
        QObject::connect(&probe, &QTimer::timeout, [&] {
            longest_gap_ms = std::max(longest_gap_ms, since.nsecsElapsed() / 1e6);
            since.restart();
        });
        probe.start(0);
        // Restarted so that setting up the probe does not count towards the first gap.
        since.restart();
        const auto [ok, detail] =
            f.exporter._stream_frames_to_ffmpeg(null_command(QStringLiteral("-")), QStringLiteral("Exporting MP4"));
        probe.stop();
        if (!ok) return state.SkipWithError(detail.toStdString().c_str());
    }
    state.counters["longest_event_gap_ms"] = longest_gap_ms;
    label(state, "the whole feed: render, conversion, writes");
}
BENCHMARK(BM_FrameFeedWhole)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The steps of "MP4 Movie" before its settings dialog opens.
void before_settings_dialog(ov::ExportController& exporter) {
    benchmark::DoNotOptimize(exporter._prepare_export_state());
    benchmark::DoNotOptimize(exporter._ffmpeg(true));
    benchmark::DoNotOptimize(exporter.available_encoders());
    benchmark::DoNotOptimize(exporter.preferred_encoder());
}

void BM_Mp4ToSettingsDialog(benchmark::State& state) {
    if (ffmpeg_program().isEmpty()) return state.SkipWithError("ffmpeg is not installed");
    const int caches = static_cast<int>(state.range(0));  // 0 cold, 1 process caches warm, 2 all warm
    ov::RasterProject scene(WIDTH, HEIGHT, 24);
    ov::test::FakeDialogSeam seam;
    // A new exporter on the same scene stands for another window: it holds nothing from earlier
    // exporters, while the process-wide caches stay as they are.
    auto fresh = [&] {
        auto exporter = std::make_unique<ov::ExportController>(nullptr, &scene);
        exporter->set_hooks({.dialogs = [&seam] { return &seam; }});
        exporter->set_ffmpeg_path(QString());
        return exporter;
    };
    std::unique_ptr<ov::ExportController> kept = fresh();
    // An untimed run that fills the process caches and those of `kept`, so cases 1 and 2 are warm
    // from their first pass.
    before_settings_dialog(*kept);
    for (auto _ : state) {
        state.PauseTiming();
        if (caches == 0) ov::clear_media_caches();
        // Case 2 reuses the exporter that has already run the steps; cases 0 and 1 start with a
        // new one. After the move `kept` is null until it is handed back below.
        std::unique_ptr<ov::ExportController> exporter = caches == 2 ? std::move(kept) : fresh();
        state.ResumeTiming();
        before_settings_dialog(*exporter);
        state.PauseTiming();
        // Done with the clock paused because, in cases 0 and 1, this assignment destroys the
        // previous exporter. It also leaves `kept` set for the next pass and for the label after
        // the loop.
        kept = std::move(exporter);
        state.ResumeTiming();
    }
    // Indexed by the benchmark's argument, so a new Arg needs a name here too.
    static const char* const NAMES[] = {"cold caches", "warm process caches, another window", "warm caches"};
    state.SetLabel(std::string(NAMES[caches]) + ", preferred " + kept->preferred_encoder().toStdString());
}
BENCHMARK(BM_Mp4ToSettingsDialog)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
