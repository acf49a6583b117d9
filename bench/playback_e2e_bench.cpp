// Playback end to end: a generated scene saved to its file (drawings left in
// the archive, a new key of seeded line art on every frame of every layer, a
// click every second as its sound), opened in a workspace window built the way
// the program's start-up builds it, played through IN..OUT once by the
// window's controller. A frame counts when the canvas painted it and the
// window swapped. The sound goes to a private PulseAudio daemon's null sink
// (the sound tests' fixture) and is recorded from its monitor with parec; each
// click's onset is set against the moment the canvas showed the click's frame.
// The recorder's own lag is measured first (a click played at a time
// PulseAudio reports) and taken off: it is a few ms either way, so an offset
// is the sound's, not the measurement's.
// Run under Xvfb with QT_QPA_PLATFORM=xcb (the canvas needs a GL context).
// Per run: frames shown, skipped and the longest gap, the wall time and its
// ratio to real time, the sound's offset (median, p99), the seeks made, the
// decode pool's use and the machine's load.
#include <benchmark/benchmark.h>
#include <signal.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "click_track.h"
#include "core/canvas/raster_canvas.h"
#include "core/constants.h"
#include "core/layers/frame_decode_ahead.h"
#include "core/layers/raster_project.h"
#include "core/localization/localization.h"
#include "core/monotonic_clock.h"
#include "core/playback/media_player_port.h"
#include "core/playback/playback_controller.h"
#include "core/runtime_health/settings_store.h"
#include "core/tablet/tablet_bridge.h"
#include "core/theme/theme.h"
// The recorder and event pumps of the sound tests; their daemon folder is not
// used here (each bench run starts its own).
#define OV_PULSE_DIR ""
#include "null_sink_support.h"
#include "ui/help_dialogs/startup_splash.h"
#include "ui/main_window/app_context.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/startup.h"

namespace {

constexpr int FPS = 24;
constexpr int SOUND_RATE = ov::test::MONITOR_RATE;
// Frames before this one fill the caches and are left out of the gaps.
constexpr int STEADY_FROM = 25;

// ---- The scene ----------------------------------------------------------------------

// Distinct drawings of a layer, cycled over its keys: every frame still has a
// key of its own, stored and decoded on its own, while making the scene costs
// a tenth of the encodes.
constexpr int DRAWINGS_PER_LAYER = 97;

// The generated scenes outlive one run: encoding the drawings of 8 layers
// takes minutes. They are encoded on three threads (the machine is shared).
QString scene_path(int width, int height, int layers, int frames) {
    const QString folder = QDir::temp().filePath(QStringLiteral("ombrevale-playback-e2e"));
    QDir().mkpath(folder);
    const QString name = QStringLiteral("scene-%1x%2-%3x%4-cycled").arg(width).arg(height).arg(layers).arg(frames);
    const QString path = QDir(folder).filePath(name + QLatin1String(ov::PROJECT_EXTENSION));
    // The sound is cheap to make and written each time, so the scene always has the current clicks.
    const QString sound = QDir(folder).filePath(name + QStringLiteral(".wav"));
    QFile wav(sound);
    if (!wav.open(QIODevice::WriteOnly) || wav.write(ov::bench::click_track_wav(frames / FPS + 2, SOUND_RATE)) < 0)
        return {};
    wav.close();
    if (QFileInfo::exists(path)) return path;

    ov::RasterProject project(width, height, FPS);
    while (static_cast<int>(project.layers.size()) < layers) project.add_layer();
    for (int l = 0; l < layers; ++l) {
        std::vector<QByteArray> drawings(static_cast<std::size_t>(std::min(frames, DRAWINGS_PER_LAYER)));
        std::vector<std::thread> workers;
        for (int w = 0; w < 3; ++w) {
            workers.emplace_back([&, w] {
                for (std::size_t d = static_cast<std::size_t>(w); d < drawings.size(); d += 3) {
                    const auto seed = static_cast<unsigned>(l * 100003 + static_cast<int>(d) + 1);
                    drawings[d] = ov::png_bytes(ov::bench::make_line_art(width, height, seed, 60));
                }
            });
        }
        for (std::thread& worker : workers) worker.join();
        const QString id = project.layers[static_cast<std::size_t>(l)]->id;
        for (int frame = 1; frame <= frames; ++frame) {
            const QByteArray& drawing = drawings[static_cast<std::size_t>(frame - 1) % drawings.size()];
            project.set_frame_encoded(frame, id, drawing, {.defer_touch = true});
        }
        project.finalize_frame_batch(id);
    }
    project.frame_start = 1;
    project.frame_end = frames;
    project.playback_start = 1;
    project.playback_end = frames;
    project.playback_mode = QStringLiteral("Once");
    project.audio_path = sound;
    // Another run may look for the same scene meanwhile: it appears whole or not at all.
    const QString partial = path + QStringLiteral(".partial-%1").arg(QCoreApplication::applicationPid());
    project.save(partial);
    if (!QFile::rename(partial, path)) QFile::remove(partial);
    return path;
}

double load_average() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) return -1.0;
    return file.readAll().split(' ').value(0).toDouble();
}

// ---- The sound server -------------------------------------------------------------------

// The private daemon, in a folder of this process's own (two runs never share
// a sink), started once for the process (the multimedia back end keeps its
// connection) and stopped by its recorded id at exit.
struct NullSink {
    QString folder;
    std::optional<QString> missing;
    ~NullSink() {
        QFile pid(folder + QStringLiteral("/pid"));
        if (pid.open(QIODevice::ReadOnly)) {
            const int id = pid.readAll().trimmed().toInt();
            if (id > 0) ::kill(id, SIGTERM);
        }
        if (!folder.isEmpty()) QDir(folder).removeRecursively();
    }
};

const NullSink& null_sink() {
    static NullSink sink = [] {
        NullSink started;
        // Short: the socket's path must fit a Unix socket address.
        started.folder =
            QDir::temp().filePath(QStringLiteral("ov-bench-pulse-%1").arg(QCoreApplication::applicationPid()));
        QProcess fixture;
        fixture.start(QStringLiteral("sh"), {QStringLiteral(OV_PULSE_SCRIPT), QStringLiteral("start"), started.folder});
        if (!fixture.waitForFinished(30000)) {
            started.missing = QStringLiteral("the sound fixture did not finish");
            return started;
        }
        // Before anything of Qt Multimedia starts.
        qputenv("PULSE_SERVER", ("unix:" + started.folder + "/run/native").toUtf8());
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        if (QFile::exists(started.folder + QStringLiteral("/ready"))) return started;
        QFile reason(started.folder + QStringLiteral("/reason"));
        started.missing = reason.open(QIODevice::ReadOnly) ? QString::fromUtf8(reason.readAll()).trimmed()
                                                           : QStringLiteral("the daemon did not start");
        return started;
    }();
    return sink;
}

// ---- The measuring chain ----------------------------------------------------------------

// What the sound's figures read too late: a click is played into the null sink
// at a moment PulseAudio itself reports (the time after a write plus the
// stream's latency, which counts to the sink's play-out), recorded and read
// back exactly as a run's sound is (parec on the monitor, sample 0 taken as the
// moment the bytes so far were dropped). The difference is the recorder's own
// lag (its fragment, the pipe) less the sink's render-ahead of its play-out
// clock; the runs' offsets are corrected by it. Uses libpulse-simple, loaded
// at run time: without it the offsets stay uncorrected.
struct ChainCalibration {
    std::optional<QString> missing;
    double late_ms = 0.0;  // median: heard as read less played as reported
    double spread_ms = 0.0;
    int clicks = 0;
};

namespace pulse_simple {
// The few declarations of libpulse-simple's C interface used here.
struct SampleSpec {
    int format;
    std::uint32_t rate;
    std::uint8_t channels;
};
struct BufferAttr {
    std::uint32_t maxlength, tlength, prebuf, minreq, fragsize;
};
constexpr int S16LE = 3;
constexpr int PLAYBACK = 1;
using New = void* (*)(const char*, const char*, int, const char*, const char*, const SampleSpec*, const void*,
                      const BufferAttr*, int*);
using Write = int (*)(void*, const void*, std::size_t, int*);
using Drain = int (*)(void*, int*);
using Latency = std::uint64_t (*)(void*, int*);
using Free = void (*)(void*);
}  // namespace pulse_simple

ChainCalibration calibrate_sound_chain(const QString& server) {
    ChainCalibration result;
    QLibrary library(QStringLiteral("pulse-simple"), 0);
    const auto open = reinterpret_cast<pulse_simple::New>(library.resolve("pa_simple_new"));
    const auto write = reinterpret_cast<pulse_simple::Write>(library.resolve("pa_simple_write"));
    const auto drain = reinterpret_cast<pulse_simple::Drain>(library.resolve("pa_simple_drain"));
    const auto latency = reinterpret_cast<pulse_simple::Latency>(library.resolve("pa_simple_get_latency"));
    const auto close = reinterpret_cast<pulse_simple::Free>(library.resolve("pa_simple_free"));
    if (!open || !write || !drain || !latency || !close) {
        result.missing = QStringLiteral("libpulse-simple is not there");
        return result;
    }
    // Half a second of silence lets the stream settle before the first click.
    constexpr int SECONDS = 6;
    const int lead = SOUND_RATE / 2;
    std::vector<std::int16_t> samples(static_cast<std::size_t>(lead), 0);
    const std::vector<std::int16_t> clicks = ov::bench::click_track_samples(SECONDS, SOUND_RATE);
    samples.insert(samples.end(), clicks.begin(), clicks.end());
    std::vector<double> played(SECONDS, 0.0);

    ov::test::MonitorRecorder recorder;
    if (!recorder.start()) {
        result.missing = QStringLiteral("parec did not record");
        return result;
    }
    recorder.restart_here();
    const double recording_start_ms = ov::monotonic_ms();
    std::atomic<bool> finished{false};
    std::atomic<bool> failed{false};
    std::thread player([&] {
        const pulse_simple::SampleSpec spec{pulse_simple::S16LE, static_cast<std::uint32_t>(SOUND_RATE), 1};
        const std::uint32_t chunk_bytes = SOUND_RATE / 100 * 2;
        const pulse_simple::BufferAttr attr{~0U, 2 * chunk_bytes, ~0U, ~0U, ~0U};
        int error = 0;
        void* stream = open(server.toUtf8().constData(), "ombrevale-bench", pulse_simple::PLAYBACK, "ov_null",
                            "calibration", &spec, nullptr, &attr, &error);
        if (!stream) {
            failed = true;
            finished = true;
            return;
        }
        const std::size_t chunk = chunk_bytes / 2;
        for (std::size_t from = 0; from < samples.size(); from += chunk) {
            const std::size_t to = std::min(samples.size(), from + chunk);
            if (write(stream, samples.data() + from, (to - from) * 2, &error) < 0) {
                failed = true;
                break;
            }
            // The stream's last sample plays this long after now.
            const double last_played = ov::monotonic_ms() + static_cast<double>(latency(stream, &error)) / 1000.0;
            for (int second = 0; second < SECONDS; ++second) {
                const std::size_t onset = static_cast<std::size_t>(lead + second * SOUND_RATE);
                if (onset >= from && onset < to)
                    played[static_cast<std::size_t>(second)] =
                        last_played - static_cast<double>(to - 1 - onset) * 1000.0 / SOUND_RATE;
            }
        }
        drain(stream, &error);
        close(stream);
        finished = true;
    });
    ov::test::pump_until([&] { return finished.load(); }, 30000);
    player.join();
    ov::test::pump_for(300);
    const std::vector<std::int16_t> heard = recorder.finish();
    if (failed) {
        result.missing = QStringLiteral("the calibration stream did not play");
        return result;
    }
    std::vector<double> late;
    for (const ov::bench::HeardClick& click : ov::bench::heard_clicks(heard, SOUND_RATE)) {
        if (click.second < 0 || click.second >= SECONDS) continue;
        const double read_ms = recording_start_ms + static_cast<double>(click.sample) * 1000.0 / SOUND_RATE;
        late.push_back(read_ms - played[static_cast<std::size_t>(click.second)]);
    }
    result.clicks = static_cast<int>(late.size());
    if (late.empty()) {
        result.missing = QStringLiteral("no calibration click was heard");
        return result;
    }
    result.late_ms = ov::bench::percentile(late, 0.5);
    result.spread_ms = ov::bench::percentile(late, 1.0) - ov::bench::percentile(late, 0.0);
    return result;
}

// Once per process, on the run's daemon.
const ChainCalibration& sound_chain(const NullSink& sink) {
    static const ChainCalibration calibration = [&sink] {
        ChainCalibration made =
            sink.missing ? ChainCalibration{.missing = sink.missing}
                         : calibrate_sound_chain(QStringLiteral("unix:") + sink.folder + QStringLiteral("/run/native"));
        if (made.missing)
            std::fprintf(stderr, "Sound chain not calibrated (%s): offsets as read\n",
                         made.missing->toUtf8().constData());
        else
            std::fprintf(stderr,
                         "Sound chain: a click is read %+.1f ms after PulseAudio plays it (%d clicks, spread %.1f ms, "
                         "load %.2f); offsets corrected by it\n",
                         made.late_ms, made.clicks, made.spread_ms, load_average());
        return made;
    }();
    return calibration;
}

// The window's player with every seek recorded (time and target).
class RecordingPlayerPort : public ov::MediaPlayerPort {
public:
    struct Seek {
        double at_ms;
        qint64 target_ms;
        qint64 from_ms;  // the player's position when asked
    };

    RecordingPlayerPort(QObject* parent, std::vector<Seek>* seeks)
        : MediaPlayerPort(parent), _inner(new ov::QtMediaPlayerPort(this)), _seeks(seeks) {
        connect(_inner, &MediaPlayerPort::media_status_changed, this, &MediaPlayerPort::media_status_changed);
        connect(_inner, &MediaPlayerPort::error_occurred, this, &MediaPlayerPort::error_occurred);
        connect(_inner, &MediaPlayerPort::position_changed, this, &MediaPlayerPort::position_changed);
    }
    qint64 position() const override { return _inner->position(); }
    qint64 duration() const override { return _inner->duration(); }
    void set_position(qint64 ms) override {
        _seeks->push_back({ov::monotonic_ms(), ms, _inner->position()});
        _inner->set_position(ms);
    }
    void play() override { _inner->play(); }
    void pause() override { _inner->pause(); }
    void stop() override { _inner->stop(); }
    QMediaPlayer::PlaybackState playback_state() const override { return _inner->playback_state(); }
    QMediaPlayer::MediaStatus media_status() const override { return _inner->media_status(); }
    QString error_string() const override { return _inner->error_string(); }
    void set_source(const QUrl& source) override { _inner->set_source(source); }
    bool has_audio_output() const override { return _inner->has_audio_output(); }

private:
    ov::QtMediaPlayerPort* _inner;
    std::vector<Seek>* _seeks;
};

// ---- The window ---------------------------------------------------------------------------

// Start-up's steps after the application object exists (the bench's own is
// already there): configuration, settings store, theme, language, the tablet
// bridge, then the splash and the first workspace window, shown maximised.
ov::MainWindow* start_workspace(const QString& user_folder) {
    ov::bench::use_user_folders_in(user_folder);
    ov::configure_before_application();
    ov::configure_application(*qApp);
    std::unique_ptr<QSettings> settings = ov::open_settings_store();
    ov::apply_theme(qApp, ov::normalize_theme(
                              ov::read_text_setting(*settings, QStringLiteral("appearance"), QStringLiteral("dark"))));
    const QString language = ov::load_language_preference(settings.get());
    ov::AppContext& context = ov::AppContext::instance();
    if (!context._ombrevale_tablet_ui_bridge) {
        auto* bridge = new ov::TabletUiBridge(qApp);
        qApp->installEventFilter(bridge);
        context._ombrevale_tablet_ui_bridge = bridge;
    }
    if (ov::open_first_workspace(ov::build_workspace_window, language) != 0) return nullptr;
    ov::MainWindow* window = context._ombrevale_main_window.data();
    // The splash hands over to the window after its auto-close.
    const bool shown = ov::test::pump_until(
        [window] { return window && window->isVisible() && window->canvas && window->canvas->isVisible(); }, 30000);
    if (!shown) return nullptr;
    ov::test::pump_for(500);
    return window;
}

void close_workspace(ov::MainWindow* window) {
    ov::AppContext& context = ov::AppContext::instance();
    if (window) {
        if (window->playback) window->playback->shutdown();
        if (window->project) window->project->modified = false;
        delete window;
    }
    delete context._ombrevale_startup_splash.data();
    context._ombrevale_main_window.clear();
    context._ombrevale_workspace_windows.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ---- One run ------------------------------------------------------------------------------

struct RunFigures {
    bool opened = false;
    int shown = 0;
    int steady_shown = 0;
    double longest_gap_ms = 0.0;
    double wall_s = 0.0;
    int peak_decoding = 0;
    double mean_decoding = 0.0;
    bool sound = false;
    int clicks_heard = 0;
    int clicks_unread = 0;
    double offset_median_ms = 0.0;  // + : the sound ahead of the picture
    double offset_abs_median_ms = 0.0;
    double offset_abs_p99_ms = 0.0;
    int seeks = 0;
    double seek_jump_median_ms = 0.0;  // target less the player's position
    int swaps = 0;
    int steady_seeks = 0;
    double steady_s = 0.0;
    double load_before = 0.0;
    double load_after = 0.0;
    // The player's reports in steady playback: the wait between two, and the
    // reported position less the position the picture's clock had reached.
    double report_interval_median_ms = 0.0;
    double report_interval_max_ms = 0.0;
    double report_lead_median_ms = 0.0;
    double report_lead_min_ms = 0.0;
    // The player's position less the sound heard at that moment.
    double position_lead_median_ms = 0.0;
    // The first report of the player moving after start: when, and its
    // position against the picture's clock then.
    double first_move_ms = 0.0;
    double first_move_lead_ms = 0.0;
    // Seeks whose position read equals the last report, and that report's age.
    int seeks_on_last_report = 0;
    double seek_report_age_median_ms = 0.0;
    double paint_latency_median_ms = 0.0;
    double paint_latency_p99_ms = 0.0;
    double paint_latency_max_ms = 0.0;
    int paint_latency_max_frame = 0;
    // The window's composition and swap, of that.
    double compose_median_ms = 0.0;
    double compose_p99_ms = 0.0;
    // Per steady frame never shown: when it was published against when it was due.
    std::vector<std::string> skipped;
};

// For each click heard whose code checks: the moment the picture first showed
// the click's frame or a later one, less the click's onset.
std::vector<double> sound_offsets(const std::vector<ov::bench::HeardClick>& clicks, double recording_start_ms,
                                  const std::map<int, double>& shown_at, int first_frame) {
    std::vector<double> offsets;
    for (const ov::bench::HeardClick& click : clicks) {
        if (click.second < 0) continue;
        const auto shown = shown_at.lower_bound(first_frame + click.second * FPS);
        if (shown == shown_at.end()) continue;
        double picture = shown->second;
        for (auto it = shown; it != shown_at.end(); ++it) picture = std::min(picture, it->second);
        offsets.push_back(picture - (recording_start_ms + static_cast<double>(click.sample) * 1000.0 / SOUND_RATE));
    }
    return offsets;
}

// Opens the scene in the window and plays IN..OUT once in the mode until
// playback stops by itself.
// Calls `seen` as each paint event reaches the watched widget, before it paints.
RunFigures play_once(ov::MainWindow& window, const QString& path, bool frame_accurate, bool record_sound,
                     double chain_late_ms, std::vector<RecordingPlayerPort::Seek>& seeks) {
    RunFigures figures;
    seeks.clear();
    if (window.project) window.project->modified = false;
    window._open_project_path(path);
    if (!window.project || QFileInfo(window.project->path) != QFileInfo(path)) return figures;
    ov::RasterProject& project = *window.project;
    ov::PlaybackController& controller = *window.playback;
    ov::RasterCanvas& canvas = *window.canvas;
    controller.set_frame_accurate(frame_accurate);
    project.current_frame = project.playback_start;
    figures.opened = true;
    const int first = project.playback_start;

    if (record_sound) {
        figures.sound = ov::test::pump_until(
            [&controller] {
                ov::MediaPlayerPort* player = controller.audio_player();
                return player && player->has_audio_output() && player->media_status() == QMediaPlayer::LoadedMedia;
            },
            15000);
    }
    controller.sync_audio(first, true);
    ov::test::pump_for(300);

    std::map<int, double> shown_at;
    std::map<int, double> published_at;
    std::vector<std::pair<double, qint64>> reports;
    double last_shown = 0.0;
    double steady_start = 0.0;
    QMetaObject::Connection publishes =
        QObject::connect(&controller, &ov::PlaybackController::frame_changed, &canvas,
                         [&](int frame) { published_at.emplace(frame, ov::monotonic_ms()); });
    QMetaObject::Connection positions;
    if (ov::MediaPlayerPort* player = controller.audio_player())
        positions = QObject::connect(player, &ov::MediaPlayerPort::position_changed, &canvas,
                                     [&](qint64 ms) { reports.emplace_back(ov::monotonic_ms(), ms); });
    // Each window composition: when it began, and how long until its swap.
    double compose_began = 0.0;
    std::vector<double> composing;
    QMetaObject::Connection composes =
        QObject::connect(&canvas, &QOpenGLWidget::aboutToCompose, &canvas, [&] { compose_began = ov::monotonic_ms(); });
    QMetaObject::Connection swaps = QObject::connect(&canvas, &QOpenGLWidget::frameSwapped, &canvas, [&] {
        ++figures.swaps;
        if (compose_began > 0.0) composing.push_back(ov::monotonic_ms() - compose_began);
        // What the swapped paint drew itself: the playhead may have moved on
        // since, and a paint that kept the last frame while this one decoded
        // does not count.
        const int frame = canvas.frame_painted().value_or(-1);
        if (frame < 0 || shown_at.count(frame)) return;
        const double now = ov::monotonic_ms();
        shown_at[frame] = now;
        if (frame - first >= STEADY_FROM - 1) {
            if (steady_start == 0.0) steady_start = now;
            if (last_shown > 0.0) figures.longest_gap_ms = std::max(figures.longest_gap_ms, now - last_shown);
            ++figures.steady_shown;
        }
        last_shown = now;
    });
    long long samples = 0;
    long long decoding_sum = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, &probe, [&] {
        const int now = ov::FrameDecodeAhead::decoding_now();
        figures.peak_decoding = std::max(figures.peak_decoding, now);
        decoding_sum += now;
        ++samples;
    });

    ov::test::MonitorRecorder recorder;
    const bool recording = figures.sound && recorder.start();
    figures.load_before = load_average();
    QEventLoop loop;
    QMetaObject::Connection stops =
        QObject::connect(&controller, &ov::PlaybackController::state_changed, &loop, [&loop](bool playing) {
            if (!playing) loop.quit();
        });
    if (recording) recorder.restart_here();
    const double start_ms = ov::monotonic_ms();
    const std::size_t seeks_before = seeks.size();
    QElapsedTimer wall;
    wall.start();
    probe.start(5);
    controller.start();
    if (controller.playing()) loop.exec();
    figures.wall_s = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    const double end_ms = ov::monotonic_ms();
    probe.stop();
    figures.load_after = load_average();
    // "Once" stops as it publishes OUT: that frame's paint and swap come after.
    ov::test::pump_until([&] { return shown_at.count(project.current_frame) > 0; }, 500);
    QObject::disconnect(swaps);
    QObject::disconnect(stops);
    QObject::disconnect(publishes);
    QObject::disconnect(composes);
    QObject::disconnect(positions);
    figures.shown = static_cast<int>(shown_at.size());
    figures.mean_decoding = samples ? static_cast<double>(decoding_sum) / static_cast<double>(samples) : 0.0;
    project.decode_ahead().wait();

    std::vector<RecordingPlayerPort::Seek> played(seeks.begin() + static_cast<std::ptrdiff_t>(seeks_before),
                                                  seeks.end());
    figures.seeks = static_cast<int>(played.size());
    std::vector<double> jumps;
    for (const auto& seek : played) jumps.push_back(static_cast<double>(seek.target_ms - seek.from_ms));
    figures.seek_jump_median_ms = ov::bench::percentile(jumps, 0.5);
    for (const auto& seek : played)
        if (steady_start > 0.0 && seek.at_ms >= steady_start) ++figures.steady_seeks;
    figures.steady_s = steady_start > 0.0 ? (end_ms - steady_start) / 1000.0 : 0.0;

    const double period_ms = 1000.0 / FPS;
    // Each steady frame never shown, with its neighbours: when each was
    // published and swapped, against its own due time.
    const auto due = [&](int frame) { return start_ms + (frame - first) * period_ms; };
    const auto since_due = [&](const std::map<int, double>& times, int frame) -> long {
        const auto found = times.find(frame);
        return found == times.end() ? -99999 : std::lround(found->second - due(frame));
    };
    for (int frame = first + STEADY_FROM - 1; frame <= project.playback_end; ++frame) {
        if (shown_at.count(frame)) continue;
        // -99999: never.
        char line[256];
        int used = std::snprintf(line, sizeof line, "frame %d (published/swapped ms after due):", frame);
        for (int near = std::max(first, frame - 2); near <= std::min(project.playback_end, frame + 1); ++near)
            used += std::snprintf(line + used, sizeof line - static_cast<std::size_t>(used), " %d: %ld/%ld", near,
                                  since_due(published_at, near), since_due(shown_at, near));
        figures.skipped.emplace_back(line);
    }
    // From publishing a steady frame to the swap that showed it.
    std::vector<double> latencies;
    for (const auto& [frame, shown] : shown_at) {
        const auto published = published_at.find(frame);
        if (frame - first < STEADY_FROM - 1 || published == published_at.end()) continue;
        latencies.push_back(shown - published->second);
        if (shown - published->second > figures.paint_latency_max_ms) {
            figures.paint_latency_max_ms = shown - published->second;
            figures.paint_latency_max_frame = frame;
        }
    }
    figures.paint_latency_median_ms = ov::bench::percentile(latencies, 0.5);
    figures.compose_median_ms = ov::bench::percentile(composing, 0.5);
    figures.compose_p99_ms = ov::bench::percentile(composing, 0.99);
    figures.paint_latency_p99_ms = ov::bench::percentile(latencies, 0.99);
    // The picture's clock at a moment: the position of the frame last
    // published, moved on by the time since, for at most one period.
    const auto picture_clock = [&](double at) {
        int frame = first;
        double since = at - start_ms;
        for (const auto& [published, when] : published_at)
            if (when <= at && when >= at - since) {
                frame = published;
                since = at - when;
            }
        return controller.frame_position_ms(frame) + std::min(period_ms, std::max(0.0, since));
    };
    std::vector<double> intervals;
    std::vector<double> leads;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const auto [at, position] = reports[i];
        if (steady_start == 0.0 || at < steady_start) continue;
        if (i > 0) intervals.push_back(at - reports[i - 1].first);
        leads.push_back(static_cast<double>(position) - picture_clock(at));
    }
    // Whether the position read at a seek was only the last report, and how old that report was.
    std::vector<double> report_ages;
    for (const auto& seek : played) {
        const auto after = std::lower_bound(reports.begin(), reports.end(), std::make_pair(seek.at_ms, qint64{0}));
        if (after == reports.begin()) continue;
        const auto [at, position] = *std::prev(after);
        if (position == seek.from_ms) ++figures.seeks_on_last_report;
        report_ages.push_back(seek.at_ms - at);
    }
    figures.seek_report_age_median_ms = ov::bench::percentile(report_ages, 0.5);
    for (const auto& [at, position] : reports) {
        if (at < start_ms || (!played.empty() && position == played.front().target_ms)) continue;
        figures.first_move_ms = at - start_ms;
        figures.first_move_lead_ms = static_cast<double>(position) - picture_clock(at);
        break;
    }
    figures.report_interval_median_ms = ov::bench::percentile(intervals, 0.5);
    figures.report_interval_max_ms = ov::bench::percentile(intervals, 1.0);
    figures.report_lead_median_ms = ov::bench::percentile(leads, 0.5);
    figures.report_lead_min_ms = ov::bench::percentile(leads, 0.0);

    if (recording) {
        ov::test::pump_for(300);
        const std::vector<std::int16_t> sound = recorder.finish();
        const std::vector<ov::bench::HeardClick> clicks = ov::bench::heard_clicks(sound, SOUND_RATE);
        figures.clicks_unread = static_cast<int>(
            std::count_if(clicks.begin(), clicks.end(), [](const auto& click) { return click.second < 0; }));
        // Sample 0 was taken the chain's lag before the recording's start was read.
        const double recording_start_ms = start_ms - chain_late_ms;
        const std::vector<double> offsets = sound_offsets(clicks, recording_start_ms, shown_at, first);
        // The player's position when each click was heard, from its last report
        // before then (none across a seek), less the click's own position.
        std::vector<double> position_leads;
        for (const ov::bench::HeardClick& click : clicks) {
            if (click.second < 0) continue;
            const double heard = recording_start_ms + static_cast<double>(click.sample) * 1000.0 / SOUND_RATE;
            const auto after = std::lower_bound(reports.begin(), reports.end(), std::make_pair(heard, qint64{0}));
            if (after == reports.begin()) continue;
            const auto [at, position] = *std::prev(after);
            const bool seek_between = std::any_of(played.begin(), played.end(), [&](const auto& seek) {
                return seek.at_ms >= at && seek.at_ms <= heard;
            });
            if (!seek_between)
                position_leads.push_back(static_cast<double>(position) + (heard - at) - click.second * 1000.0);
        }
        figures.position_lead_median_ms = ov::bench::percentile(position_leads, 0.5);
        std::vector<double> magnitudes;
        for (double offset : offsets) magnitudes.push_back(std::abs(offset));
        figures.clicks_heard = static_cast<int>(offsets.size());
        figures.offset_median_ms = ov::bench::percentile(offsets, 0.5);
        figures.offset_abs_median_ms = ov::bench::percentile(magnitudes, 0.5);
        figures.offset_abs_p99_ms = ov::bench::percentile(magnitudes, 0.99);
    }
    return figures;
}

struct DecodeTimes {
    double shown_ms = 0.0;      // read at the size the canvas shows them
    double full_size_ms = 0.0;  // read whole, unscaled
};

// Decoding one frame's drawings on one thread: the median of a few frames.
DecodeTimes one_thread_frame_decode(const QString& path, QSize shown) {
    auto project = ov::RasterProject::load(path);
    const double fit = std::min(1.0, std::min(static_cast<double>(shown.width()) / project->width,
                                              static_cast<double>(shown.height()) / project->height));
    const QSize target(std::max(1, static_cast<int>(project->width * fit)),
                       std::max(1, static_cast<int>(project->height * fit)));
    std::vector<double> times;
    std::vector<double> full_times;
    for (int frame = project->playback_start; frame < project->playback_start + 5; ++frame) {
        std::vector<QByteArray> stored;
        for (const auto& layer : project->layers)
            stored.push_back(project->_stored_frame_bytes(ov::FrameKey{frame, layer->id}));
        QElapsedTimer timer;
        timer.start();
        for (const QByteArray& bytes : stored) benchmark::DoNotOptimize(ov::read_scaled_png(bytes, target));
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        for (const QByteArray& bytes : stored) benchmark::DoNotOptimize(QImage::fromData(bytes, "PNG"));
        full_times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    return {ov::bench::percentile(times, 0.5), ov::bench::percentile(full_times, 0.5)};
}

void print_run(const char* mode, const char* scene, int frames, const RunFigures& f) {
    std::fprintf(stderr,
                 "[%s %s] shown %d of %d (skipped %d; from frame %d: %d of %d), longest gap %.0f ms, wall %.1f s "
                 "(%.3f x real time), pool decodes peak %d mean %.1f, ",
                 scene, mode, f.shown, frames, frames - f.shown, STEADY_FROM, f.steady_shown, frames - STEADY_FROM + 1,
                 f.longest_gap_ms, f.wall_s, f.wall_s / (frames / static_cast<double>(FPS)), f.peak_decoding,
                 f.mean_decoding);
    if (f.sound)
        std::fprintf(stderr, "sound %d clicks (%d unread): offset median %+.0f ms, |offset| median %.0f p99 %.0f ms, ",
                     f.clicks_heard, f.clicks_unread, f.offset_median_ms, f.offset_abs_median_ms, f.offset_abs_p99_ms);
    else
        std::fprintf(stderr, "no sound, ");
    std::fprintf(stderr, "seeks %d (steady %d in %.1f s, median jump %+.0f ms), swaps %d, load %.2f -> %.2f\n", f.seeks,
                 f.steady_seeks, f.steady_s, f.seek_jump_median_ms, f.swaps, f.load_before, f.load_after);
    std::fprintf(stderr,
                 "  player reports every %.0f ms (longest %.0f), reported position against the picture's clock "
                 "median %+.0f ms (lowest %+.0f), first moving %.0f ms after start at %+.0f ms, position less "
                 "the sound heard then %+.0f ms\n",
                 f.report_interval_median_ms, f.report_interval_max_ms, f.report_lead_median_ms, f.report_lead_min_ms,
                 f.first_move_ms, f.first_move_lead_ms, f.position_lead_median_ms);
    std::fprintf(stderr, "  seeks on a position equal to the last report %d of %d, that report's age median %.0f ms\n",
                 f.seeks_on_last_report, f.seeks, f.seek_report_age_median_ms);
    std::fprintf(stderr,
                 "  publish to swap median %.0f ms, p99 %.0f, longest %.0f (frame %d); of it composing and swapping "
                 "the window median %.0f, p99 %.0f\n",
                 f.paint_latency_median_ms, f.paint_latency_p99_ms, f.paint_latency_max_ms, f.paint_latency_max_frame,
                 f.compose_median_ms, f.compose_p99_ms);
    for (const std::string& line : f.skipped) std::fprintf(stderr, "  not shown: %s\n", line.c_str());
}

// Arguments: width, height, layers, frames.
void BM_PlaybackEndToEnd(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const int layers = static_cast<int>(state.range(2));
    const int frames = static_cast<int>(state.range(3));
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        state.SkipWithError("needs the window on an X server: run under xvfb-run with QT_QPA_PLATFORM=xcb");
        return;
    }
    const NullSink& sink = null_sink();
    if (sink.missing) std::fprintf(stderr, "No sound: %s\n", sink.missing->toUtf8().constData());
    const ChainCalibration& chain = sound_chain(sink);
    const QString path = scene_path(width, height, layers, frames);
    if (path.isEmpty()) {
        state.SkipWithError("the scene could not be written");
        return;
    }
    QTemporaryDir user_folder;
    ov::MainWindow* window = start_workspace(user_folder.path());
    if (!window) {
        state.SkipWithError("the workspace window did not open");
        close_workspace(window);
        return;
    }
    std::vector<RecordingPlayerPort::Seek> seeks;
    window->playback->set_player_factory(
        [&seeks](QObject* parent) -> ov::MediaPlayerPort* { return new RecordingPlayerPort(parent, &seeks); });
    const QString scene = QStringLiteral("%1x%2x%3").arg(width).arg(height).arg(layers);
    RunFigures realtime;
    RunFigures accurate;
    for (auto _ : state) {
        realtime = play_once(*window, path, false, !sink.missing, chain.late_ms, seeks);
        print_run("Realtime", scene.toUtf8().constData(), frames, realtime);
        accurate = play_once(*window, path, true, !sink.missing, chain.late_ms, seeks);
        print_run("Frame Accurate", scene.toUtf8().constData(), frames, accurate);
    }
    const DecodeTimes decode = one_thread_frame_decode(path, window->canvas->size());
    const double decode_ms = decode.shown_ms;
    const int cores = QThread::idealThreadCount();
    close_workspace(window);
    if (!realtime.opened || !accurate.opened) {
        state.SkipWithError("the scene did not open in the window");
        return;
    }
    const double accurate_fps = frames / accurate.wall_s;
    std::fprintf(stderr,
                 "[%s] one-thread decode of one frame %.1f ms at the shown size (%.1f ms whole, unscaled); Frame "
                 "Accurate %.2f fps against 0.8 x %d cores / decode = %.2f fps\n",
                 scene.toUtf8().constData(), decode_ms, decode.full_size_ms, accurate_fps, cores,
                 0.8 * cores * 1000.0 / decode_ms);
    state.counters["rt_shown"] = realtime.shown;
    state.counters["rt_skipped"] = frames - realtime.shown;
    state.counters["rt_steady_shown"] = realtime.steady_shown;
    state.counters["rt_gap_ms"] = realtime.longest_gap_ms;
    state.counters["fa_wall_s"] = accurate.wall_s;
    state.counters["fa_of_real_time"] = accurate.wall_s / (frames / static_cast<double>(FPS));
    state.counters["fa_fps"] = accurate_fps;
    state.counters["decode_ms_1thread"] = decode_ms;
    state.counters["pool_peak"] = std::max(realtime.peak_decoding, accurate.peak_decoding);
    state.counters["rt_offset_med_ms"] = realtime.offset_median_ms;
    state.counters["rt_offset_p99_ms"] = realtime.offset_abs_p99_ms;
    state.counters["rt_seeks"] = realtime.seeks;
    state.counters["fa_offset_med_ms"] = accurate.offset_median_ms;
    state.counters["fa_offset_p99_ms"] = accurate.offset_abs_p99_ms;
    state.counters["fa_seeks"] = accurate.seeks;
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
