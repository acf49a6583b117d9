// The still, per-layer, PNG-sequence and layered exports, each next to its
// reference measured in the same run: ImageMagick and FFmpeg as programs
// (argument lists), Qt's writer alone as the floor. The row's time is ours;
// reference_ms, ratio (ours / reference) and the sizes are counters. Scene:
// 1920 x 1080 at 24 fps, frames 1-120, four layers of line art with a key
// every second frame, a text layer and a camera pan; a 16-layer variant and
// an 8-layer 4096 x 4096 one. Needs ImageMagick and FFmpeg.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "../tests/support/dialog_seam_fake.h"
#include "bench_support.h"
#include "core/animation/animation.h"
#include "core/export/export_controller.h"
#include "core/layers/raster_project.h"
#include "core/media_accel/png_helpers.h"

namespace {

// raster_layers counts the line-art layers only; make_scene adds a text layer as well, so 16 here
// becomes the 17 layers of the labels.
struct Variant {
    int width;
    int height;
    int raster_layers;
    int frames;
};
constexpr Variant FULL_HD{1920, 1080, 4, 120};
constexpr Variant FULL_HD_16{1920, 1080, 16, 2};
constexpr Variant LARGE_8{4096, 4096, 8, 2};

std::unique_ptr<ov::RasterProject> make_scene(const Variant& v) {
    auto scene = std::make_unique<ov::RasterProject>(v.width, v.height, 24);
    scene->frame_start = 1;
    scene->frame_end = v.frames;
    while (static_cast<int>(scene->layers.size()) < v.raster_layers) scene->add_layer();
    for (size_t i = 0; i < scene->layers.size(); ++i) {
        const auto& layer = scene->layers[i];
        layer->name = QStringLiteral("Ink %1").arg(i + 1);
        if (i % 3 == 1) layer->blend_mode = QStringLiteral("Multiply");
        // Keys fall on odd frames: 60 per layer for 120 frames, one for the two-frame variants.
        // Successive keys move the seed by 62, more than the highest layer index of 15, so no two
        // drawings of a scene share a seed.
        for (int frame = 1; frame <= v.frames; frame += 2)
            scene->set_frame_image(
                frame, layer->id,
                ov::bench::make_line_art(v.width, v.height, 9100u + static_cast<unsigned>(frame * 31 + i), 120));
    }
    // Added after the drawing loop, which would otherwise put line art on the text layer too.
    scene->add_text_layer(QPointF(v.width * 0.1, v.height * 0.1));
    scene->set_camera_key(1, ov::CameraState(0, 0));
    scene->set_camera_key(v.frames, ov::CameraState(160, -40, 1.1));
    scene->current_frame = 1;
    scene->commit_all();
    return scene;
}

// The members are built in this order because the exporter takes the raw scene pointer. They are
// destroyed in reverse, so the exporter goes before the scene and the seam it uses.
struct Scene {
    std::unique_ptr<ov::RasterProject> scene;
    ov::test::FakeDialogSeam seam;
    ov::ExportController exporter;
    explicit Scene(const Variant& v) : scene(make_scene(v)), exporter(nullptr, scene.get()) {
        // The hook captures this, so a Scene must stay at one address; scene_of holds it by
        // unique_ptr, which meets that.
        exporter.set_hooks({.dialogs = [this] { return &seam; }});
    }
};

// Scenes are built on first use and shared by the benchmarks that name the same variant, so a
// benchmark that changes a setting has to put it back.
Scene& scene_of(const Variant& v) {
    static std::map<int, std::unique_ptr<Scene>> scenes;
    // FULL_HD gives 192004, FULL_HD_16 192016 and LARGE_8 409608. Height and frame count are left
    // out of the key, so a new variant needs its own width or layer count, and fewer than 100
    // layers, to get a scene of its own.
    const int key = v.width * 100 + v.raster_layers;
    auto& slot = scenes[key];
    if (!slot) slot = std::make_unique<Scene>(v);
    return *slot;
}

QString program(const char* name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

// Returns -1 when the program cannot start within 30 seconds, runs past 30 minutes or exits with a
// nonzero code. The time includes starting the process. With an empty environment argument the
// child inherits this process's own.
double run_ms(const QString& command, const QStringList& arguments, const QProcessEnvironment& environment = {}) {
    QElapsedTimer timer;
    timer.start();
    QProcess child;
    if (!environment.isEmpty()) child.setProcessEnvironment(environment);
    child.start(command, arguments);
    if (!child.waitForStarted(30000) || !child.waitForFinished(1800000) || child.exitCode() != 0) return -1;
    return timer.nsecsElapsed() / 1e6;
}

double time_ms(const std::function<void()>& body) {
    QElapsedTimer timer;
    timer.start();
    body();
    return timer.nsecsElapsed() / 1e6;
}

qint64 file_size(const QString& path) { return QFileInfo(path).size(); }

// Peak resident memory since the last reset, in MiB (Linux).
void reset_peak_memory() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    // Writing 5 makes Linux set the peak back to the current resident size. If the file cannot be
    // opened, the old peak stays.
    if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}
// A memory line of /proc/self/status ("VmHWM", "VmRSS") in MiB.
double status_mib(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    const QByteArray key = QByteArray(field) + ':';
    // A line such as "VmRSS:   204800 kB" loses its key, then its outer spaces, then its unit;
    // 204800 / 1024 gives 200 MiB.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').front().toDouble() / 1024.0;
    return -1;
}

void report(benchmark::State& state, double ours_ms, double reference_ms, const std::string& label) {
    state.counters["reference_ms"] = reference_ms;
    // Above 1 means slower than the reference: 300 ms against 200 gives 1.5. A reference that
    // failed or was not run arrives as -1, and the ratio is then -1 too.
    state.counters["ratio"] = reference_ms > 0 ? ours_ms / reference_ms : -1;
    state.SetLabel(label);
}

// ---- Stills of a 4096 x 4096 composite --------------------------------------------------

const char* const STILL_SUFFIXES[] = {"png", "jpg", "tif", "webp", "bmp", "pdf"};

void BM_StillOf4096Composite(benchmark::State& state) {
    const QString convert = program("convert");
    if (convert.isEmpty()) return state.SkipWithError("ImageMagick is not installed");
    // The argument indexes STILL_SUFFIXES, so the DenseRange at the registration has to change
    // along with that list.
    const char* suffix = STILL_SUFFIXES[state.range(0)];
    Scene& s = scene_of(LARGE_8);
    const QImage composite = s.exporter.frame_image(1, false);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("composite.png"));
    // ImageMagick needs a file to read, so its time includes starting a process and decoding this
    // PNG, while ours begins with the pixels in memory.
    composite.save(source);
    const QString ours = dir.filePath(QStringLiteral("ours.") + QLatin1String(suffix));
    double ours_ms = 0;
    for (auto _ : state) {
        // Each pass overwrites ours_ms: the row's time averages the three passes, the ratios use
        // the last.
        ours_ms = time_ms([&] { s.exporter._write_still(composite, ours); });
        state.SetIterationTime(ours_ms / 1000.0);
    }
    const QString theirs = dir.filePath(QStringLiteral("magick.") + QLatin1String(suffix));
    const double magick_ms = run_ms(convert, {source, QStringLiteral("-quality"), QStringLiteral("95"), theirs});
    double floor_ms = -1;
    // QImageWriter has no PDF output, so that row keeps -1 for both floor counters.
    if (QLatin1String(suffix) != QLatin1String("pdf")) {
        const QString floor = dir.filePath(QStringLiteral("floor.") + QLatin1String(suffix));
        floor_ms = time_ms([&] {
            QImageWriter writer(floor);
            writer.setQuality(95);
            writer.write(composite);
        });
    }
    state.counters["floor_ms"] = floor_ms;
    state.counters["floor_ratio"] = floor_ms > 0 ? ours_ms / floor_ms : -1;
    state.counters["bytes"] = static_cast<double>(file_size(ours));
    state.counters["magick_bytes"] = static_cast<double>(file_size(theirs));
    report(state, ours_ms, magick_ms, std::string("4096x4096 .") + suffix + " vs convert -quality 95");
}
BENCHMARK(BM_StillOf4096Composite)->DenseRange(0, 5)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The two commands that write one still of the 1080p scene.
void BM_StillCommands(benchmark::State& state) {
    Scene& s = scene_of(FULL_HD);
    QTemporaryDir dir;
    const bool layer = state.range(0) == 1;
    const QString path = dir.filePath(layer ? QStringLiteral("layer.png") : QStringLiteral("frame.png"));
    double ours_ms = 0;
    for (auto _ : state) {
        // One answer is queued for each run, since the command takes its file name from the dialog
        // seam instead of asking a user.
        s.seam.file_names.push_back(path);
        ours_ms = time_ms([&] { layer ? s.exporter.active_layer_still() : s.exporter.current_png(); });
        state.SetIterationTime(ours_ms / 1000.0);
    }
    // The image is made outside the timer, so the floor is the saving alone, while the command's
    // time covers everything it does.
    const QImage image = layer ? s.exporter._layer_export_image(s.scene->active_layer(), true)
                               : s.exporter.frame_image(s.scene->current_frame);
    const double floor_ms = time_ms([&] { image.save(dir.filePath(QStringLiteral("floor.png"))); });
    state.counters["bytes"] = static_cast<double>(file_size(path));
    report(state, ours_ms, floor_ms,
           layer ? "active-layer still, 1080p, vs QImage::save of its image"
                 : "current-frame PNG, 1080p, vs QImage::save of the frame");
}
BENCHMARK(BM_StillCommands)->DenseRange(0, 1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- Visible layers ---------------------------------------------------------------------

void BM_VisibleLayers16(benchmark::State& state) {
    Scene& s = scene_of(FULL_HD_16);
    QTemporaryDir dir;
    double ours_ms = 0;
    for (auto _ : state) {
        s.seam.directories.push_back(dir.path());
        ours_ms = time_ms([&] { s.exporter.visible_layers_png(); });
        state.SetIterationTime(ours_ms / 1000.0);
    }
    QTemporaryDir floor;
    // This reference renders and saves one layer after another, so the ratio shows what the export
    // gains or loses against a plain loop.
    const double floor_ms = time_ms([&] {
        int n = 0;
        for (const auto& layer : s.scene->layers)
            s.exporter._layer_export_image(*layer, true).save(floor.filePath(QStringLiteral("%1.png").arg(++n)));
    });
    qint64 bytes = 0;
    for (const QFileInfo& info : QDir(dir.path()).entryInfoList(QDir::Files)) bytes += info.size();
    state.counters["bytes"] = static_cast<double>(bytes);
    report(state, ours_ms, floor_ms, "17 layers at 1080p vs render + QImage::save in a loop");
}
BENCHMARK(BM_VisibleLayers16)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- PNG sequence -----------------------------------------------------------------------

void BM_PngSequence120(benchmark::State& state) {
    const bool one_worker = state.range(0) == 1;
    Scene& s = scene_of(FULL_HD);
    // Critical memory pressure is the lever that brings the export down to one worker; the workers
    // counter shows the number really used.
    s.scene->memory_pressure_level = one_worker ? QStringLiteral("critical") : QStringLiteral("normal");
    double ours_ms = 0;
    int workers = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        s.scene->scene_cache.clear();
        s.seam.directories.push_back(dir.path());
        ours_ms = time_ms([&] { s.exporter.png_sequence(); });
        workers = s.exporter.png_sequence_stats.workers;
        state.SetIterationTime(ours_ms / 1000.0);
    }
    // The scene is shared, so the level goes back to normal for whatever runs next.
    s.scene->memory_pressure_level = QStringLiteral("normal");
    state.counters["workers"] = workers;
    state.counters["peak_frames"] = s.exporter.png_sequence_stats.peak_frames;
    double ffmpeg_ms = -1;
    const QString ffmpeg = program("ffmpeg");
    if (!ffmpeg.isEmpty() && !one_worker) {
        QTemporaryDir dir;
        const QString raw = dir.filePath(QStringLiteral("frames.rgba"));
        {
            // The enclosing block closes the file, and so flushes it, before FFmpeg opens it.
            QFile file(raw);
            file.open(QIODevice::WriteOnly);
            // Each frame is 1920 x 1080 x 4 = 8,294,400 bytes, so 120 of them take nearly 1 GB of
            // temporary space. Composing them is not part of FFmpeg's time.
            for (int frame = 1; frame <= FULL_HD.frames; ++frame)
                file.write(s.exporter._rgba_bytes(s.exporter.frame_image(frame)));
        }
        // Raw video has no header, so the pixel format and size must be given, and have to match
        // _rgba_bytes and FULL_HD.
        ffmpeg_ms = run_ms(
            ffmpeg, {"-hide_banner", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt", "rgba", "-s", "1920x1080",
                     "-r", "24", "-i", raw, "-f", "image2", dir.filePath(QStringLiteral("frame_%06d.png"))});
    }
    report(
        state, ours_ms, ffmpeg_ms,
        one_worker ? "120 frames at 1080p, one worker" : "120 frames at 1080p vs ffmpeg -f image2 of the raw frames");
}
BENCHMARK(BM_PngSequence120)->DenseRange(0, 1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- Layered PSD and SVG ----------------------------------------------------------------

void BM_LayeredPsd(benchmark::State& state) {
    const QString convert = program("convert");
    if (convert.isEmpty()) return state.SkipWithError("ImageMagick is not installed");
    const Variant& v = state.range(0) == 0 ? FULL_HD_16 : LARGE_8;
    Scene& s = scene_of(v);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("layers.psd"));
    double ours_ms = 0;
    double peak_over_start = 0;
    // One export first, so the scene's own caches hold their drawings and
    // the peak below is the export's alone.
    s.exporter._export_layered_psd(path);
    for (auto _ : state) {
        const double before = status_mib("VmRSS");
        // The order matters: the resident size is read, the peak is lowered to the current size,
        // then the export runs. 500 MiB before and a peak of 740 give 240 for the export.
        reset_peak_memory();
        ours_ms = time_ms([&] { s.exporter._export_layered_psd(path); });
        peak_over_start = status_mib("VmHWM") - before;
        state.SetIterationTime(ours_ms / 1000.0);
    }
    QStringList arguments;
    const QString composite = dir.filePath(QStringLiteral("composite.png"));
    s.exporter.frame_image(1).save(composite);
    // ImageMagick takes the first image of a PSD as the merged picture and the others as layers,
    // so the composite leads the list.
    arguments << composite;
    int n = 0;
    for (const auto& layer : s.scene->layers) {
        const QString file = dir.filePath(QStringLiteral("layer%1.png").arg(++n));
        s.exporter._layer_export_image(*layer, false).save(file);
        arguments << file;
    }
    const QString theirs = dir.filePath(QStringLiteral("magick.psd"));
    arguments << QStringLiteral("-compress") << QStringLiteral("RLE") << theirs;
    // Debian's policy caps ImageMagick's pixel cache at 1 GiB of disk, too
    // little for the large variant: a policy of its own lifts the caps.
    QFile policy(dir.filePath(QStringLiteral("policy.xml")));
    if (policy.open(QIODevice::WriteOnly))
        policy.write(
            "<policymap>\n"
            "  <policy domain=\"resource\" name=\"memory\" value=\"8GiB\"/>\n"
            "  <policy domain=\"resource\" name=\"map\" value=\"8GiB\"/>\n"
            "  <policy domain=\"resource\" name=\"disk\" value=\"16GiB\"/>\n"
            "  <policy domain=\"resource\" name=\"area\" value=\"1GP\"/>\n"
            "</policymap>\n");
    // policy lives until the function ends, so it is closed by hand to have the text written out
    // before convert starts.
    policy.close();
    // An environment set on a child replaces the inherited one entirely, so the system's is copied
    // first and one variable added.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MAGICK_CONFIGURE_PATH"), dir.path());
    const double magick_ms = run_ms(convert, arguments, environment);
    // 7.9 MiB at 1920 x 1080 and 64 MiB at 4096 x 4096. Set beside peak_mib, this shows roughly
    // how many layers' worth of pixels the export added at its peak.
    const double raw_layer_mib = static_cast<double>(v.width) * v.height * 4 / (1024.0 * 1024.0);
    state.counters["peak_mib"] = peak_over_start;
    state.counters["raw_layer_mib"] = raw_layer_mib;
    state.counters["all_raw_layers_mib"] = raw_layer_mib * static_cast<double>(s.scene->layers.size());
    state.counters["file_mib"] = static_cast<double>(file_size(path)) / (1024.0 * 1024.0);
    state.counters["magick_file_mib"] = static_cast<double>(file_size(theirs)) / (1024.0 * 1024.0);
    report(state, ours_ms, magick_ms,
           std::to_string(s.scene->layers.size()) + " layers at " + std::to_string(v.width) + "x" +
               std::to_string(v.height) + " vs convert ... -compress RLE out.psd");
}
BENCHMARK(BM_LayeredPsd)->DenseRange(0, 1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LayeredSvg16(benchmark::State& state) {
    Scene& s = scene_of(FULL_HD_16);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("layers.svg"));
    double ours_ms = 0;
    for (auto _ : state) {
        s.scene->scene_cache.clear();
        ours_ms = time_ms([&] { s.exporter._export_layered_svg(path); });
        state.SetIterationTime(ours_ms / 1000.0);
    }
    QTemporaryDir pngs;
    // The cache is emptied here as in the loop above, so that both sides start without cached
    // frames.
    s.scene->scene_cache.clear();
    const double reference_ms = time_ms([&] {
        s.seam.directories.push_back(pngs.path());
        s.exporter.visible_layers_png();
        for (const QFileInfo& info : QDir(pngs.path()).entryInfoList(QDir::Files)) {
            QFile file(info.filePath());
            file.open(QIODevice::ReadOnly);
            // Each PNG is read back and turned into base64, four characters for three bytes; the
            // text is dropped, and the reference writes no SVG.
            benchmark::DoNotOptimize(file.readAll().toBase64());
        }
    });
    state.counters["file_mib"] = static_cast<double>(file_size(path)) / (1024.0 * 1024.0);
    report(state, ours_ms, reference_ms, "17 layers at 1080p vs visible layers as PNG plus base64 of the files");
}
BENCHMARK(BM_LayeredSvg16)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
