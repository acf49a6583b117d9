// The movie and web exports to a path, each next to a reference run in the
// same process: the MP4 at "Standard" and "Archive" (split into render,
// conversion and the rest: pipe and FFmpeg's wait) next to FFmpeg encoding
// the same frames from PNG files and from raw bytes in a file; the GIF next to
// FFmpeg reading the raw bytes from a file, with the peak memory of the
// children; the Lottie document with 120 and with 10 distinct frames next to
// the same range rendered and saved as PNG files on a pool of the same size
// (and with one encoding thread); the player page next to the Lottie export.
// One scene made in code: 1920 x 1080 at 24 fps, frames 1-120, four layers of
// seeded line art keyed every second frame, a text layer and a camera pan.
// Needs Debian's FFmpeg.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <deque>
#include <memory>

#include "../tests/support/dialog_seam_fake.h"
#include "bench_support.h"
#include "core/animation/animation.h"
#include "core/export/export_controller.h"
#include "core/export/export_settings_dialog.h"
#include "core/layers/raster_project.h"
#include "core/media_accel/media_capabilities.h"
#include "core/media_accel/media_process.h"
#include "core/media_accel/png_helpers.h"

namespace {

constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;
constexpr int FRAMES = 120;

QString ffmpeg_program() { return QStandardPaths::findExecutable(QStringLiteral("ffmpeg")); }

// distinct 120: keys every second frame under a camera pan; distinct 10: a
// new drawing every 12 frames and no camera move.
std::unique_ptr<ov::RasterProject> make_scene(bool pan, int key_step) {
    auto scene = std::make_unique<ov::RasterProject>(WIDTH, HEIGHT, 24);
    scene->frame_start = 1;
    scene->frame_end = FRAMES;
    // Keys on every second frame alone would give 60 different pictures over 120 frames. The
    // camera move makes the frames between two keys differ as well.
    if (pan) scene->set_camera_key(FRAMES, ov::CameraState(320, -40, 1.1, 0));
    while (scene->layers.size() < 4) scene->add_layer();
    scene->add_text_layer(QPointF(160, 120));
    for (const auto& layer : scene->layers) {
        // The text layer is in the same list and must not receive line art.
        if (layer->layer_type != QLatin1String("raster")) continue;
        // A step of 2 sets keys on 1, 3, up to 119, which is 60 per layer; a step of 12 sets them
        // on 1, 13, up to 109, which is 10. The seed is computed from the frame, so runs draw the
        // same scene.
        for (int frame = 1; frame <= FRAMES; frame += key_step)
            scene->set_frame_image(frame, layer->id,
                                   ov::bench::make_line_art(WIDTH, HEIGHT, 9100u + frame * 7 + layer->id.size(), 60));
    }
    return scene;
}

// The scene is built first, because the exporter takes a raw pointer to it, and the exporter is
// declared after scene and seam so that it is destroyed before them. The dialog hook captures
// this, so a Fixture must not move; the two instances are function statics.
struct Fixture {
    std::unique_ptr<ov::RasterProject> scene;
    ov::test::FakeDialogSeam seam;
    std::unique_ptr<ov::ExportController> exporter;
    QTemporaryDir dir;
    explicit Fixture(bool pan, int key_step) : scene(make_scene(pan, key_step)) {
        exporter = std::make_unique<ov::ExportController>(nullptr, scene.get());
        exporter->set_hooks({.dialogs = [this] { return &seam; }});
        exporter->set_ffmpeg_path(ffmpeg_program());
        exporter->set_gpu_media_acceleration(false);
    }
    QString file(const QString& name) const { return dir.filePath(name); }
};

// Built at the first call and then shared by the benchmarks, so whatever one of them changes on
// the scene or exporter is seen by the next.
Fixture& distinct120() {
    static Fixture fixture(true, 2);
    return fixture;
}
Fixture& distinct10() {
    static Fixture fixture(false, 12);
    return fixture;
}

// The default of -1 means that no size is known and leaves the byte count out; an empty file would
// still be shown as 0 bytes.
void label(benchmark::State& state, const std::string& what, qint64 bytes = -1) {
    std::string text = what + ", 120 frames of 1920x1080";
    if (bytes >= 0) text += ", " + std::to_string(bytes) + " bytes written";
    state.SetLabel(text);
}

qint64 file_size(const QString& path) { return QFileInfo(path).size(); }

// Linux reports the largest resident size of one finished child, in KiB, not the sum of all
// children. It is a high-water mark for the life of the process and does not fall between
// benchmarks.
double max_child_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss / 1024.0;
}

// ---- The shared parts: render and conversion --------------------------------------------

void BM_MovieExportRender(benchmark::State& state) {
    Fixture& f = distinct120();
    for (auto _ : state) {
        // Without this the second iteration could take finished composites from the cache and time
        // lookups instead of rendering.
        f.scene->scene_cache.clear();
        for (int frame = 1; frame <= FRAMES; ++frame) benchmark::DoNotOptimize(f.exporter->frame_image(frame, true));
    }
    f.scene->cleanup_memory(1, true);
    label(state, "render with the background");
}
BENCHMARK(BM_MovieExportRender)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_MovieExportConversion(benchmark::State& state) {
    Fixture& f = distinct120();
    // One frame is rendered before the loop and converted 120 times, so the time holds the
    // conversion alone.
    const QImage image = f.exporter->frame_image(1, true);
    for (auto _ : state)
        for (int i = 0; i < FRAMES; ++i) benchmark::DoNotOptimize(f.exporter->_rgba_frame(image));
    label(state, "conversion to raw RGBA");
}
BENCHMARK(BM_MovieExportConversion)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// ---- MP4 ----------------------------------------------------------------------------------

void BM_Mp4Export(benchmark::State& state) {
    if (ffmpeg_program().isEmpty()) return state.SkipWithError("ffmpeg is not installed");
    Fixture& f = distinct120();
    const QString quality = state.range(0) == 0 ? QStringLiteral("Standard") : QStringLiteral("Archive");
    const QString path = f.file(QStringLiteral("movie.mp4"));
    for (auto _ : state) {
        // Writes to the same path on each iteration, so the size in the label is that of the last
        // file.
        const auto result = f.exporter->_export_mp4_file(
            path, {.codec = QStringLiteral("libx264"), .quality = quality, .fallback = false});
        if (!result.ok) return state.SkipWithError(result.detail.toStdString().c_str());
    }
    label(state, "_export_mp4_file libx264 " + quality.toStdString(), file_size(path));
}
BENCHMARK(BM_Mp4Export)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The frames once as PNG files and once as one raw file.
struct SavedFrames {
    // Takes its frames from distinct120 and the export's own conversion, so the references encode
    // the same pixels as the export. The raw file has no headers: at 1920 x 1080 x 4 = 8294400
    // bytes a frame, 120 frames take about 1 GB of temporary space.
    QTemporaryDir dir;
    QString raw;
    SavedFrames() {
        Fixture& f = distinct120();
        raw = dir.filePath(QStringLiteral("frames.rgba"));
        QFile file(raw);
        file.open(QIODevice::WriteOnly);
        for (int frame = 1; frame <= FRAMES; ++frame) {
            const QImage image = f.exporter->frame_image(frame, true);
            // Six padded digits, as in frame_000001.png, match the frame_%06d.png pattern that the
            // PNG reference hands to FFmpeg.
            ov::save_png(dir.filePath(QStringLiteral("frame_%1.png").arg(frame, 6, 10, QLatin1Char('0'))), image);
            file.write(f.exporter->_rgba_bytes(image));
        }
        f.scene->cleanup_memory(1, true);
    }
};
SavedFrames& saved_frames() {
    // The files are written at the first call. The benchmarks make that call before their loops,
    // so the writing is not timed, and after the check for FFmpeg, so nothing is written without
    // it.
    static SavedFrames frames;
    return frames;
}

// The export's own command with its raw pipe input replaced by `input`.
QStringList mp4_reference(const QStringList& input, const QString& quality, const QString& output) {
    Fixture& f = distinct120();
    QStringList command = f.exporter->_build_mp4_command(
        ffmpeg_program(), QStringLiteral("libx264"), {.codec = QStringLiteral("libx264"), .quality = quality}, output);
    // The input part is ten items long and ends with pipe:0, so it begins nine before it. With
    // pipe:0 at index 14, items 5 to 14 go. The export's command must contain pipe:0 and keep
    // exactly this input part, or the wrong arguments are removed.
    const qsizetype pipe = command.indexOf(QStringLiteral("pipe:0"));
    // "-f rawvideo -pix_fmt rgba -video_size WxH -framerate 24 -i pipe:0"
    command.remove(pipe - 9, 10);
    // The position rises with i, so the new items take the place of the old ones in their given
    // order, ahead of the filter and encoder options.
    for (qsizetype i = 0; i < input.size(); ++i) command.insert(pipe - 9 + i, input[i]);
    return command;
}

void BM_Mp4ReferencePng(benchmark::State& state) {
    if (ffmpeg_program().isEmpty()) return state.SkipWithError("ffmpeg is not installed");
    SavedFrames& frames = saved_frames();
    const QString quality = state.range(0) == 0 ? QStringLiteral("Standard") : QStringLiteral("Archive");
    const QString output = frames.dir.filePath(QStringLiteral("reference.mp4"));
    // The rate stands before -i and so applies to the pictures; FFmpeg would otherwise read an
    // image sequence at 25 frames per second, and the movie would differ from the export.
    const QStringList command = mp4_reference({QStringLiteral("-framerate"), QStringLiteral("24"), QStringLiteral("-i"),
                                               frames.dir.filePath(QStringLiteral("frame_%06d.png"))},
                                              quality, output);
    for (auto _ : state) {
        // The list starts with the program, which run takes apart from its arguments, hence front
        // and mid(1).
        const auto run = ov::MediaProcess::run(command.front(), command.mid(1), {}, 600000);
        if (run.return_code != 0) return state.SkipWithError("ffmpeg failed on the PNG files");
    }
    label(state, "ffmpeg -framerate 24 -i frame_%06d.png, same filter and encoder, " + quality.toStdString(),
          file_size(output));
}
BENCHMARK(BM_Mp4ReferencePng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_Mp4ReferenceRawFile(benchmark::State& state) {
    if (ffmpeg_program().isEmpty()) return state.SkipWithError("ffmpeg is not installed");
    SavedFrames& frames = saved_frames();
    const QString quality = state.range(0) == 0 ? QStringLiteral("Standard") : QStringLiteral("Archive");
    const QString output = frames.dir.filePath(QStringLiteral("floor.mp4"));
    // Raw bytes describe nothing about themselves, so format, pixel layout, size and rate must
    // come before -i. These are the same ten items that mp4_reference takes out, with the file in
    // place of the pipe.
    const QStringList command = mp4_reference(
        {QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("rgba"),
         QStringLiteral("-video_size"), QStringLiteral("%1x%2").arg(WIDTH).arg(HEIGHT), QStringLiteral("-framerate"),
         QStringLiteral("24"), QStringLiteral("-i"), frames.raw},
        quality, output);
    for (auto _ : state) {
        const auto run = ov::MediaProcess::run(command.front(), command.mid(1), {}, 600000);
        if (run.return_code != 0) return state.SkipWithError("ffmpeg failed on the raw file");
    }
    label(state, "the same command fed the raw bytes from a file (the encode floor), " + quality.toStdString(),
          file_size(output));
}
BENCHMARK(BM_Mp4ReferenceRawFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// ---- GIF ----------------------------------------------------------------------------------

void BM_GifExport(benchmark::State& state) {
    if (ffmpeg_program().isEmpty()) return state.SkipWithError("ffmpeg is not installed");
    Fixture& f = distinct120();
    const QString path = f.file(QStringLiteral("loop.gif"));
    for (auto _ : state) {
        const auto [ok, detail] = f.exporter->_export_gif_file(path);
        if (!ok) return state.SkipWithError(detail.toStdString().c_str());
    }
    // Read after the loop, when the FFmpeg runs have ended, since a child counts only once it has
    // been waited for.
    state.counters["max_child_rss_mib"] = max_child_rss_mib();
    label(state, "_export_gif_file", file_size(path));
}
BENCHMARK(BM_GifExport)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_GifReferenceRawFile(benchmark::State& state) {
    if (ffmpeg_program().isEmpty()) return state.SkipWithError("ffmpeg is not installed");
    SavedFrames& frames = saved_frames();
    const QString output = frames.dir.filePath(QStringLiteral("reference.gif"));
    // The export's own arguments, reading the file instead of the pipe.
    QStringList command = distinct120().exporter->_raw_pipe_command(ffmpeg_program());
    // The raw input options stay as the exporter built them, and just the input name changes, so
    // pipe:0 must be in the list.
    command.replace(command.indexOf(QStringLiteral("pipe:0")), frames.raw);
    // The stream is split: one copy builds the palette, the other is drawn with it. The palette is
    // ready only after the last frame, so FFmpeg has to hold the second copy until then, which is
    // why the children's peak memory is reported.
    command << QStringLiteral("-filter_complex")
            << QStringLiteral("[0:v]split[a][b];[a]palettegen=stats_mode=diff[p];[b][p]paletteuse=dither=sierra2_4a")
            << QStringLiteral("-loop") << QStringLiteral("0") << output;
    const QStringList arguments = command.mid(1);
    for (auto _ : state) {
        const auto run = ov::MediaProcess::run(ffmpeg_program(), arguments, {}, 600000);
        if (run.return_code != 0) return state.SkipWithError("ffmpeg failed on the raw file");
    }
    state.counters["max_child_rss_mib"] = max_child_rss_mib();
    label(state, "ffmpeg -f rawvideo -i frames.rgba, same -filter_complex and -loop 0", file_size(output));
}
BENCHMARK(BM_GifReferenceRawFile)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// ---- Lottie and the player page -----------------------------------------------------------

Fixture& web_fixture(benchmark::State& state) { return state.range(0) == 120 ? distinct120() : distinct10(); }

void BM_LottieExport(benchmark::State& state) {
    Fixture& f = web_fixture(state);
    const bool one_thread = state.range(1) == 1;
    // The pressure level steers how many threads the exporter encodes with: "critical" stands for
    // the run with one thread.
    f.scene->memory_pressure_level = one_thread ? QStringLiteral("critical") : QStringLiteral("normal");
    const QString path = f.file(QStringLiteral("anim.json"));
    for (auto _ : state) {
        f.scene->scene_cache.clear();
        const auto outcome = f.exporter->_export_lottie_file(path);
        // Two failures are caught here: no outcome at all, and an outcome whose first member is
        // false.
        if (!outcome || !outcome->first) return state.SkipWithError("the Lottie export failed");
    }
    // The fixture is shared, so the level goes back before another benchmark uses it, and before
    // the label below asks for the worker count.
    f.scene->memory_pressure_level = QStringLiteral("normal");
    label(state,
          "_export_lottie_file, " + std::to_string(state.range(0)) + " distinct frames, " +
              (one_thread ? "one encoding thread"
                          : std::to_string(f.exporter->_worker_count(WIDTH * HEIGHT * 4)) + " encoding threads"),
          file_size(path));
}
BENCHMARK(BM_LottieExport)
    ->Args({120, 0})
    ->Args({120, 1})
    ->Args({10, 0})
    ->Args({10, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

// The same range rendered on the GUI thread and saved by save_png on a pool
// of the same size, at most twice its size in flight.
void BM_LottieReferencePngFiles(benchmark::State& state) {
    Fixture& f = web_fixture(state);
    // Asks the exporter for the thread count it would use for frames of 1920 x 1080 x 4 = 8294400
    // bytes, so the pool matches the export's.
    const int workers = f.exporter->_worker_count(WIDTH * HEIGHT * 4);
    QTemporaryDir dir;
    for (auto _ : state) {
        f.scene->scene_cache.clear();
        QThreadPool pool;
        pool.setMaxThreadCount(workers);
        std::deque<QFuture<bool>> in_flight;
        for (int frame = 1; frame <= FRAMES; ++frame) {
            const QImage image = f.exporter->frame_image(frame);
            const QString path = dir.filePath(QStringLiteral("frame_%1.png").arg(frame, 6, 10, QLatin1Char('0')));
            // The lambda holds its own path and QImage. Copying a QImage shares the pixels and
            // keeps them alive after the loop has moved on to the next frame.
            in_flight.push_back(QtConcurrent::run(&pool, [path, image] { return ov::save_png(path, image); }));
            // Limits the rendered frames waiting for the encoders. With 4 workers, the eighth
            // queued frame makes the loop wait for the oldest, so at most 8 frames, about 66 MB of
            // pixels, are held in flight.
            if (static_cast<int>(in_flight.size()) >= 2 * workers) {
                in_flight.front().waitForFinished();
                in_flight.pop_front();
            }
        }
        // Up to 2 * workers - 1 saves are still open here, 7 with 4 workers. Waiting inside the
        // iteration counts their time too.
        for (auto& done : in_flight) done.waitForFinished();
        f.scene->cleanup_memory(1, false);
    }
    label(state, "render and save_png on " + std::to_string(workers) + " threads, " + std::to_string(state.range(0)) +
                     " distinct frames");
}
BENCHMARK(BM_LottieReferencePngFiles)
    ->Args({120})
    ->Args({10})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

void BM_Html5Export(benchmark::State& state) {
    Fixture& f = web_fixture(state);
    const QString path = f.file(QStringLiteral("page.html"));
    for (auto _ : state) {
        // Clearing the composites makes both iterations render the range anew, as in the Lottie
        // benchmark, so the two times can be compared.
        f.scene->scene_cache.clear();
        const auto outcome = f.exporter->_export_html5_file(path);
        if (!outcome || !outcome->first) return state.SkipWithError("the HTML5 export failed");
    }
    label(state, "_export_html5_file, " + std::to_string(state.range(0)) + " distinct frames", file_size(path));
}
BENCHMARK(BM_Html5Export)->Args({120})->Args({10})->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
