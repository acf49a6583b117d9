// Image-sequence and movie import at 1920 x 1080, each next to its floor run
// in the same process through QProcess with argument lists:
// - the FFmpeg path over 1000 pictures next to the same FFmpeg command writing
//   its PNG stream to the null device, and next to decode and scale alone;
// - the Qt path over exact-size PNGs next to plain reads of the same files,
//   dropped (floor_s) and kept in memory as the import keeps them
//   (floor_kept_s);
// - the movie PNG path next to the same command writing to the null device.
// Counters: both times in seconds, the ratio, the frames, the bytes stored
// and the resident memory after the import.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QWidget>
#include <memory>
#include <vector>

#include "../tests/support/dialog_seam_fake.h"
#include "core/export/export_controller.h"
#include "core/layers/raster_project.h"

namespace {

constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;
constexpr int PICTURES = 1000;

QString ffmpeg_program() { return QStandardPaths::findExecutable(QStringLiteral("ffmpeg")); }

// Reads the resident size from Linux's status file, which gives it in kB: a line "VmRSS: 204800
// kB" loses its first 6 characters, is trimmed and split, and 204800 / 1024 gives 200. Without
// that file or line the result is 0.
double resident_mb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    }
    return 0;
}

// Runs the program to its end with standard output on the null device; seconds.
double run_to_null(const QString& program, const QStringList& arguments) {
    QProcess child;
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    // The clock starts before the process does, so the floor includes the cost of launching the
    // program, as an import through FFmpeg does too.
    timer.start();
    child.start(program, arguments);
    // -1 removes the default limit of 30 seconds, which a run over 1000 Full HD pictures may
    // exceed.
    child.waitForFinished(-1);
    return timer.nsecsElapsed() / 1e9;
}

// A program that cannot be started makes waitForFinished return false, so a failed launch and a
// non-zero exit code both give false.
bool run_ok(const QString& program, const QStringList& arguments) {
    QProcess child;
    child.start(program, arguments);
    return child.waitForFinished(-1) && child.exitCode() == 0;
}

// The temporary folder holds the pictures and the movie, so the paths are valid as long as this
// object lives.
struct Fixtures {
    QTemporaryDir dir;
    QStringList pictures;
    QString movie;
    bool ok = false;
};

// The files are made once, at the first call, and shared by the three benchmarks. Each calls this
// before its loop, so the making is not timed. Without FFmpeg or a valid temporary folder ok stays
// false, and the benchmarks skip themselves.
Fixtures& fixtures() {
    static Fixtures made = [] {
        Fixtures f;
        const QString program = ffmpeg_program();
        if (program.isEmpty() || !f.dir.isValid()) return f;
        const QString pattern = f.dir.filePath(QStringLiteral("f%04d.png"));
        f.ok = run_ok(program, {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                QStringLiteral("testsrc2=s=%1x%2:r=24").arg(WIDTH).arg(HEIGHT), "-frames:v",
                                QString::number(PICTURES), pattern});
        // Rebuilds the names FFmpeg wrote from its pattern: numbers start at 1 and are padded to
        // four digits, so 7 gives f0007.png and the last is f1000.png. The pattern and this
        // padding must change together.
        for (int i = 1; i <= PICTURES; ++i)
            f.pictures << f.dir.filePath(QStringLiteral("f%1.png").arg(i, 4, 10, QChar('0')));
        f.movie = f.dir.filePath(QStringLiteral("movie.mp4"));
        // Runs only if the pictures succeeded. Ten seconds at 24 frames per second make a movie of
        // 240 frames.
        f.ok = f.ok && run_ok(program, {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                        QStringLiteral("testsrc2=s=%1x%2:r=24:d=10").arg(WIDTH).arg(HEIGHT), "-c:v",
                                        "libx264", "-pix_fmt", "yuv420p", f.movie});
        return f;
    }();
    return made;
}

// The order of the members matters. The exporter receives raw pointers to parent and scene, and
// its hook points at seam, so it is declared last and destroyed first. The hook also captures
// this, so an Importer must stay where it was built.
struct Importer {
    QWidget parent;
    ov::test::FakeDialogSeam seam;
    std::unique_ptr<ov::RasterProject> scene = std::make_unique<ov::RasterProject>(WIDTH, HEIGHT, 24);
    ov::ExportController exporter{&parent, scene.get()};
    Importer() {
        exporter.set_hooks({.dialogs = [this] { return &seam; }});
        exporter.gpu_media_acceleration = false;
    }
    // Sums the encoded frames held in memory, the size of the PNG data rather than of the decoded
    // pixels.
    qint64 stored_bytes() const {
        qint64 total = 0;
        for (const auto& [key, bytes] : scene->encoded.memory()) total += bytes.size();
        return total;
    }
};

// A ratio of 1.5 means the import took half as long again as its floor; a floor of 0 gives 0
// instead of a division by zero. It must be called while the importer is alive, so that the
// resident memory includes the stored frames.
void report(benchmark::State& state, double seconds, double floor, const Importer& importer, int frames) {
    state.counters["import_s"] = seconds;
    state.counters["floor_s"] = floor;
    state.counters["ratio"] = floor > 0 ? seconds / floor : 0;
    state.counters["frames"] = frames;
    state.counters["stored_mb"] = importer.stored_bytes() / 1048576.0;
    state.counters["rss_mb"] = resident_mb();
}

void BM_ImageSequenceFfmpegPath(benchmark::State& state) {
    Fixtures& f = fixtures();
    if (!f.ok) return state.SkipWithError("ffmpeg is not installed");
    const QString program = ffmpeg_program();
    for (auto _ : state) {
        // The same list and filter, written by this benchmark.
        QTemporaryFile list(QDir::temp().absoluteFilePath(QStringLiteral("bench_XXXXXX.ffconcat")));
        // The file gets its final name on opening, and closing it flushes the text so that FFmpeg
        // reads the whole list. It stays on disk until the object goes at the end of the
        // iteration.
        list.open();
        QString text = QStringLiteral("ffconcat version 1.0\n");
        for (const QString& path : f.pictures)
            text += ov::ExportController::_concat_file_line(path) + QStringLiteral("\nduration 0.041666667\n");
        list.write(text.toUtf8());
        list.close();
        const QString fit = ov::ExportController::_fit_to_project_filter(WIDTH, HEIGHT);
        // Both floor commands share these arguments and differ only in their output. "-safe 0"
        // lets the list name absolute paths, and "-vsync 0" passes frames through without
        // duplicating or dropping them to fit a rate.
        const QStringList head{"-hide_banner",
                               "-loglevel",
                               "error",
                               "-f",
                               "concat",
                               "-safe",
                               "0",
                               "-i",
                               list.fileName(),
                               "-vf",
                               fit,
                               "-vsync",
                               "0",
                               "-frames:v",
                               QString::number(PICTURES)};
        // pipe:1 is standard output, which run_to_null sends to the null device: FFmpeg does its
        // full encoding, but nobody reads or stores the stream.
        const double floor = run_to_null(
            program, head + QStringList{"-f", "image2pipe", "-vcodec", "png", "-compression_level", "1", "pipe:1"});
        // The null muxer takes the frames without PNG encoding, so the difference between the two
        // floors is roughly the cost of the encoder.
        const double decode_scale = run_to_null(program, head + QStringList{"-f", "null", "-"});

        Importer importer;
        importer.exporter.ffmpeg_path = program;
        QElapsedTimer timer;
        timer.start();
        const auto result = importer.exporter._store_images_ffmpeg(f.pictures, 1, importer.scene->active_layer().id);
        const double seconds = timer.nsecsElapsed() / 1e9;
        // With manual time this value alone is the reported time; the two reference runs in the
        // same iteration do not count.
        state.SetIterationTime(seconds);
        report(state, seconds, floor, importer, result.count);
        state.counters["decode_scale_s"] = decode_scale;
    }
}
BENCHMARK(BM_ImageSequenceFfmpegPath)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void BM_ImageSequenceQtPath(benchmark::State& state) {
    Fixtures& f = fixtures();
    if (!f.ok) return state.SkipWithError("ffmpeg is not installed");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        qint64 read = 0;
        for (const QString& path : f.pictures) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) read += file.readAll().size();
        }
        const double floor = timer.nsecsElapsed() / 1e9;
        // Keeps the compiler from treating the sum, and with it the reads, as unused.
        benchmark::DoNotOptimize(read);
        // The same reads keeping every file, as the import keeps its frames.
        timer.restart();
        {
            // The block frees these copies before the import begins, so they and the import's own
            // frames are not held together. The time is taken inside it, before the release.
            std::vector<QByteArray> kept;
            for (const QString& path : f.pictures) {
                QFile file(path);
                if (file.open(QIODevice::ReadOnly)) kept.push_back(file.readAll());
            }
            state.counters["floor_kept_s"] = timer.nsecsElapsed() / 1e9;
        }

        Importer importer;
        timer.restart();
        const int count = importer.exporter._store_images_qt(f.pictures, 1, importer.scene->active_layer().id);
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        report(state, seconds, floor, importer, count);
        state.counters["ratio_kept"] = seconds / state.counters["floor_kept_s"];
    }
}
BENCHMARK(BM_ImageSequenceQtPath)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void BM_MoviePngPath(benchmark::State& state) {
    Fixtures& f = fixtures();
    if (!f.ok) return state.SkipWithError("ffmpeg is not installed");
    const QString program = ffmpeg_program();
    for (auto _ : state) {
        const QString filter = QStringLiteral("fps=24,") + ov::ExportController::_fit_to_project_filter(WIDTH, HEIGHT);
        // The frame limit is far above the 240 frames of the movie, so it does not cut the run
        // short. The rate in the filter matches the project's 24.
        const double floor = run_to_null(
            program, {"-hide_banner", "-loglevel", "error", "-threads", "0", "-i", f.movie, "-vf", filter, "-frames:v",
                      "999999", "-f", "image2pipe", "-vcodec", "png", "-compression_level", "1", "pipe:1"});
        Importer importer;
        importer.exporter.ffmpeg_path = program;
        // Queues the answer to the file dialog that import_movie opens, so the import runs through
        // its public entry without waiting for a click.
        importer.seam.file_names.push_back(f.movie);
        QElapsedTimer timer;
        timer.start();
        const int count = importer.exporter.import_movie();
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        report(state, seconds, floor, importer, count);
    }
}
BENCHMARK(BM_MoviePngPath)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace
