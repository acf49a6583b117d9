// Playback: one tick's work at 60 fps on a Full HD scene of 8 layers (the
// viewers' repaint is the window's and not counted); waveform extraction of a
// one-hour 16-bit WAV read directly and of a three-hour 24-bit WAV through
// FFmpeg (which must end inside its 45 s limit); the GUI-thread time of the
// scrub bus's load of a 50-minute (and a 45-minute) 48 kHz stereo file; and the
// time from an audition to its first sample on a private PulseAudio null sink.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>
#include <memory>

#include "bench_support.h"
#include "core/layers/raster_project.h"
#include "core/monotonic_clock.h"
#include "core/playback/playback_controller.h"
#include "core/playback/timeline_audio.h"
#include "core/playback/wav_scrub_bus.h"

namespace {

// One temporary folder serves every benchmark here. Being a function static, it is made on first
// use and lasts until the process exits, when QTemporaryDir deletes it with the WAVs still inside.
QTemporaryDir& work_dir() {
    static QTemporaryDir dir;
    return dir;
}

// A WAV of `seconds` of a 440 Hz tone, written one second at a time.
QString long_wav(const QString& name, int seconds, int rate, int channels, int width) {
    const QString path = work_dir().filePath(name);
    // A file is reused by name alone, with no check of its length or format, so each combination
    // of arguments needs its own name.
    if (QFile::exists(path)) return path;
    QByteArray second;
    for (int i = 0; i < rate; ++i) {
        const double v = std::sin(2 * M_PI * 440.0 * i / rate) * 0.9;
        // The scale is the largest signed value of the width: for 2 bytes 32767, so the 0.9 peak
        // comes to about 29490.
        const qint64 sample = std::llround(v * ((1LL << (8 * width - 1)) - 1));
        for (int c = 0; c < channels; ++c)
            for (int b = 0; b < width; ++b) second.append(static_cast<char>((sample >> (8 * b)) & 0xFF));
    }
    // Counted in 64 bits: three hours of 48 kHz stereo 24-bit is 288,000 x 10,800 = 3,110,400,000
    // bytes, too many for a signed 32-bit int but still within the header's unsigned 32-bit size
    // fields.
    const qint64 data_bytes = static_cast<qint64>(second.size()) * seconds;
    QByteArray head("RIFF");
    char b4[4];
    char b2[2];
    auto put32 = [&](quint32 v) { qToLittleEndian(v, b4); head.append(b4, 4); };
    auto put16 = [&](quint16 v) { qToLittleEndian(v, b2); head.append(b2, 2); };
    // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8 for the
    // data chunk's header make the 36.
    put32(static_cast<quint32>(36 + data_bytes));
    head.append("WAVEfmt ");
    put32(16);
    put16(1);
    put16(static_cast<quint16>(channels));
    put32(static_cast<quint32>(rate));
    put32(static_cast<quint32>(rate * channels * width));
    put16(static_cast<quint16>(channels * width));
    put16(static_cast<quint16>(8 * width));
    head.append("data");
    put32(static_cast<quint32>(data_bytes));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(head);
    // 440 Hz completes whole cycles in a second, so the same buffer can be repeated without a jump
    // at the joins, and memory holds one second however long the file is.
    for (int s = 0; s < seconds; ++s) file.write(second);
    return path;
}

void BM_PlaybackTick(benchmark::State& state) {
    constexpr int LAYERS = 8;
    // Static, so the 40 full-size drawings are encoded once and shared by both modes and by any
    // repeated calls the library makes to settle its iteration count.
    static std::unique_ptr<ov::RasterProject> scene = [] {
        auto made = std::make_unique<ov::RasterProject>(1920, 1080, 60);
        while (static_cast<int>(made->layers.size()) < LAYERS) made->add_layer();
        for (int i = 0; i < LAYERS; ++i) {
            const QString id = made->layers[static_cast<size_t>(i)]->id;
            // Keys fall on frames 1, 25, 49, 73 and 97. The seed 10 * i + frame differs for all 40
            // drawings, so no two keys share one.
            for (int frame = 1; frame <= 120; frame += 24) {
                const QImage art = ov::bench::make_line_art(1920, 1080, 10u * i + frame, 30);
                made->set_frame_encoded(frame, id, ov::png_bytes_with_quality(art, -1));
            }
        }
        return made;
    }();
    ov::ManualClock clock;
    ov::PlaybackController controller(scene.get());
    const bool frame_accurate = state.range(0) != 0;
    controller.set_frame_accurate(frame_accurate);
    controller.set_preview_fps(60);
    // The scene outlives the call, so the playhead has to be put back or a later run would start
    // where the last one stopped.
    scene->current_frame = 1;
    controller.start();
    for (auto _ : state) {
        clock.advance(1.0 / 60.0);
        // The tick is called directly, after moving the manual clock by exactly one frame, so the
        // time measured is the work and not the wait between ticks.
        controller._tick();
    }
    controller.shutdown();
    state.SetLabel(std::string(frame_accurate ? "Frame Accurate" : "Realtime") + ", 1920x1080, 8 layers, 60 fps");
}
BENCHMARK(BM_PlaybackTick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ExtractWaveformDirect16(benchmark::State& state) {
    const QString path = long_wav("hour16.wav", 3600, 44100, 2, 2);
    for (auto _ : state) {
        const auto result = ov::extract_waveform(path);
        if (result.first.size() != 2048) state.SkipWithError("no peaks");
        benchmark::DoNotOptimize(result.first.data());
    }
    state.SetLabel("1 h, 44.1 kHz stereo 16-bit (635 MB)");
}
BENCHMARK(BM_ExtractWaveformDirect16)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExtractWaveformFfmpeg24(benchmark::State& state) {
    // Checked before the WAV is made, so a machine without FFmpeg does not write 3 GB for nothing.
    if (!QFile::exists("/usr/bin/ffmpeg")) {
        state.SkipWithError("/usr/bin/ffmpeg is missing");
        return;
    }
    const QString path = long_wav("three_hours24.wav", 3 * 3600, 48000, 2, 3);
    for (auto _ : state) {
        const auto result = ov::extract_waveform(path, QStringLiteral("/usr/bin/ffmpeg"));
        if (result.first.size() != 2048) state.SkipWithError("FFmpeg gave no peaks inside the limit");
        benchmark::DoNotOptimize(result.first.data());
    }
    QFile::remove(path);
    state.SetLabel("3 h, 48 kHz stereo 24-bit (3.1 GB), 45 s limit");
}
BENCHMARK(BM_ExtractWaveformFfmpeg24)->Unit(benchmark::kMillisecond)->Iterations(1);

// Arg: minutes of 48 kHz stereo 16-bit sound.
void BM_ScrubBusLoad(benchmark::State& state) {
    const int minutes = static_cast<int>(state.range(0));
    const QString path = long_wav(QStringLiteral("scrub%1.wav").arg(minutes), minutes * 60, 48000, 2, 2);
    bool loaded = false;
    for (auto _ : state) {
        // A new bus for each pass, so no load finds sound left by the one before; its destruction
        // is timed too.
        ov::WavScrubBus bus;
        loaded = bus.load(path);
        benchmark::DoNotOptimize(bus.pcm().constData());
    }
    QFile::remove(path);
    state.SetLabel(std::to_string(minutes) + " min 48 kHz stereo: " +
                   (loaded ? "loaded" : "refused from the header (above 512 MiB)"));
}
BENCHMARK(BM_ScrubBusLoad)->Arg(50)->Arg(45)->Unit(benchmark::kMillisecond)->Iterations(3);

// A private daemon with a null sink, started by the tests' fixture script.
struct NullSinkDaemon {
    QTemporaryDir dir;
    QString script = QStringLiteral(OV_SOURCE_DIR "/tests/core/playback/null_sink/pulse_fixture.sh");
    bool ready = false;
    NullSinkDaemon() {
        QProcess::execute(QStringLiteral("sh"), {script, QStringLiteral("start"), dir.path()});
        // The script's exit code is not looked at: the "ready" file alone decides whether the
        // daemon counts as started.
        ready = QFile::exists(dir.filePath("ready"));
        if (ready) qputenv("PULSE_SERVER", ("unix:" + dir.filePath("run/native")).toUtf8());
    }
    // Runs before the members are destroyed, so the script still finds its folder.
    ~NullSinkDaemon() { QProcess::execute(QStringLiteral("sh"), {script, QStringLiteral("stop"), dir.path()}); }
};

void BM_AuditionToFirstSample(benchmark::State& state) {
    // Declared first and so destroyed last: the bus and the recorder are gone before the daemon is
    // stopped.
    NullSinkDaemon daemon;
    const QString parec = QStandardPaths::findExecutable(QStringLiteral("parec"));
    if (!daemon.ready || parec.isEmpty()) {
        state.SkipWithError("no PulseAudio null sink (pulseaudio and parec are needed)");
        return;
    }
    ov::WavScrubBus bus;
    if (!bus.load(long_wav("tone48.wav", 4, 48000, 1, 2))) {
        state.SkipWithError("tone not loaded");
        return;
    }
    QProcess recorder;
    recorder.start(parec, {QStringLiteral("--raw"), QStringLiteral("--device=ov_null.monitor"),
                           QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"),
                           QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=5")});
    recorder.waitForStarted(5000);
    // Waits by running the event loop instead of sleeping, so that Qt keeps reading the recorder's
    // pipe and handling its events.
    auto pump = [](int ms) {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    };
    // The stream is live once its first bytes of silence arrive.
    QDeadlineTimer live(5000);
    while (recorder.bytesAvailable() == 0 && !live.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    pump(200);
    std::vector<double> latencies;
    for (auto _ : state) {
        // Dropping what has been read so far makes the next sample number 0, at the moment the
        // timer starts. The later sum relies on these two steps staying together.
        recorder.readAllStandardOutput();
        QElapsedTimer since_drop;
        since_drop.start();
        pump(50);
        const double audition_at = since_drop.nsecsElapsed() / 1e9;
        if (!bus.audition(1000, 69)) {
            state.SkipWithError("the sink refused the snippet");
            break;
        }
        // Long enough for the 69 ms snippet to start late and still end inside this pass, not in
        // the next one's recording.
        pump(400);
        const QByteArray bytes = recorder.readAllStandardOutput();
        const auto* samples = reinterpret_cast<const qint16*>(bytes.constData());
        const qsizetype count = bytes.size() / 2;
        qsizetype first = -1;
        for (qsizetype i = 0; i < count; ++i) {
            // Full scale is 32768, and -40 dB is a hundredth of it, about 328.
            if (std::abs(samples[i]) > 328) {  // -40 dBFS
                first = i;
                break;
            }
        }
        if (first < 0) {
            state.SkipWithError(("nothing was heard in " + std::to_string(count) + " samples; parec: " +
                                 recorder.readAllStandardError().toStdString())
                                    .c_str());
            break;
        }
        // Sample index to seconds, less the moment of the audition: a first loud sample at 2880 is
        // 60 ms in, so with the audition at 50 ms the latency is 10 ms.
        const double latency = first / 48000.0 - audition_at;
        latencies.push_back(latency);
        // The reported time is held at zero or above, as the subtraction can come out slightly
        // negative.
        state.SetIterationTime(std::max(0.0, latency));
    }
    recorder.terminate();
    recorder.waitForFinished(3000);
    bus.unload();
    state.SetLabel("snippet of 69 ms, pull-mode sink per snippet, measured on the monitor stream");
}
// Manual time keeps the roughly 450 ms of pumping in each pass out of the result.
BENCHMARK(BM_AuditionToFirstSample)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
