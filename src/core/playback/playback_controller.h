#pragma once
// The preview clock and the timeline-audio engine of one main window: moves the
// project's current frame through IN..OUT, keeps the media player in step with
// the picture, plays scrub snippets, asks the viewers to pre-render frames and
// has the linked WAV's waveform extracted on a background thread.

#include <QList>
#include <QMediaPlayer>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QThread;
class QTimer;

namespace ov {

class MediaPlayerPort;
class RasterProject;
class WavScrubBus;

class PlaybackController : public QObject {
    Q_OBJECT
public:
    static constexpr int SEEK_TOLERANCE_MS = 120;
    static constexpr int REQUEST_TOLERANCE_MS = 18;
    static constexpr double CORRECTION_INTERVAL = 0.35;
    static constexpr double PRECACHE_INTERVAL = 0.04;
    static constexpr double CACHE_MAINTENANCE_INTERVAL = 0.12;
    static constexpr int CACHE_MAINTENANCE_STRIDE = 3;
    static constexpr int SCRUB_SEEK_INTERVAL_MS = 18;
    static constexpr double SCRUB_MEDIA_SYNC_INTERVAL = 0.12;
    // A playing player's last report is brought up to now for at most this
    // long (reports come about every 0.1 s, up to 0.3 s apart on a busy
    // machine); an older one is a player that stopped reporting: stalled.
    static constexpr double REPORT_EXTRAPOLATION_LIMIT = 0.4;

    // Makes the player for a freshly prepared sound, as a child of `parent`.
    using PlayerFactory = std::function<MediaPlayerPort*(QObject* parent)>;
    // Receives an error caught at one of the controller's own entry points.
    using ErrorReporter = std::function<void(const QString& command, const QString& text)>;
    // Whether the views can show the frame now; Frame Accurate holds its
    // tick on a frame they cannot show yet.
    using FrameReadyProbe = std::function<bool(int frame)>;

    explicit PlaybackController(RasterProject* project);
    ~PlaybackController() override;

    // ---- State other parts read -----------------------------------------------

    RasterProject* project() const { return _project; }
    bool playing() const { return _playing; }
    bool scrubbing() const { return _scrubbing; }
    const QString& preview_mode() const { return _preview_mode; }
    bool frame_accurate() const { return _frame_accurate; }
    int preview_fps() const { return _preview_fps; }
    const QString& ffmpeg_path() const { return _ffmpeg_path; }
    const QString& loaded_audio_path() const { return _loaded_audio_path; }
    MediaPlayerPort* audio_player() const { return _audio_player; }
    WavScrubBus* scrub_bus() const { return _scrub_bus; }

    // ---- Configuration --------------------------------------------------------

    void set_project(RasterProject* project);
    void set_ffmpeg_path(const QString& path);
    void project_timing_changed();
    void set_preview_fps(int fps);
    void set_preview_mode(const QString& mode);
    void set_frame_accurate(bool enabled);

    // ---- Transport ------------------------------------------------------------

    void toggle();
    void start();
    void stop();
    void shutdown();

    // ---- Audio ----------------------------------------------------------------

    void prepare_audio(bool force = false);
    int frame_position_ms(int frame) const;
    void sync_audio(std::optional<int> frame = std::nullopt, bool force = true);

    // ---- Scrubbing ------------------------------------------------------------

    void begin_scrub();
    void scrub_to_frame(int frame);
    void end_scrub();

    // ---- Rules shared with the views and tests --------------------------------

    // The shortest wait between two ticks at a preview rate.
    static int tick_interval_ms(int fps);
    // Milliseconds from `now` to the next tick due on a grid of `fps` ticks a
    // second counted from `origin`; never under the shortest wait.
    static int next_tick_delay_ms(double origin, double now, int fps);
    // Snippet length in ms for one scrub position at the project rate.
    static int scrub_snippet_ms(int fps);
    // The four frames from `frame` on, wrapping inside IN..OUT.
    static QList<int> precache_frames(int frame, int range_start, int range_end);

    // ---- Seams ----------------------------------------------------------------

    void set_player_factory(PlayerFactory factory);
    void set_error_reporter(ErrorReporter reporter);
    void set_frame_ready_probe(FrameReadyProbe probe);
    void set_waveform_timeout_ms(int timeout_ms);

    // ---- Entry points driven by timers and the player (called directly by tests)

    void _tick();
    void _flush_scrub(bool forced = false);
    void _audition_timeout();
    void _media_status_changed(QMediaPlayer::MediaStatus status);
    void _player_error(QMediaPlayer::Error error, const QString& message);
    void _player_position_changed(qint64 position);
    void _waveform_result(const QString& path, int generation, const QList<double>& peaks, int duration_ms);

    QTimer* tick_timer() const { return _timer; }
    QTimer* scrub_seek_timer() const { return _scrub_seek_timer; }
    QTimer* scrub_audition_timer() const { return _scrub_audition_timer; }

    // Internal state, read by tests.
    int last_frame() const { return _last_frame; }
    int direction() const { return _direction; }
    std::optional<int> pending_audio_position() const { return _audio.pending_position; }
    bool audio_should_play() const { return _audio.should_play; }
    int waveform_generation() const { return _waveform_generation; }
    // Extraction threads not yet joined.
    int waveform_threads() const { return static_cast<int>(_waveform_jobs.size()); }

Q_SIGNALS:
    void frame_changed(int frame);
    void state_changed(bool playing);
    void precache_requested(const QList<int>& frames);
    void waveform_changed();
    void audio_status_changed(const QString& text);
    // Emitted on the waveform thread; reaches _waveform_result queued.
    void _waveform_ready(const QString& path, int generation, const QList<double>& peaks, int duration_ms);

private:
    struct AudioState {
        std::optional<int> pending_position;
        bool should_play = false;
        double last_correction = 0.0;
        QString last_error;
        // The last seek made, and whether the player has reported another
        // position since: until it has, its position is only that target.
        std::optional<qint64> seek_target;
        bool moved_since_seek = false;
        // The last position the playing player reported since the last seek
        // or pause, and when: a back end that reads out only its last report
        // is that much further on by now.
        std::optional<qint64> reported_position;
        double reported_at = 0.0;
    };
    struct ScrubState {
        std::optional<int> queued_frame;
        double last_seek = 0.0;
        double last_media_sync = 0.0;
        std::optional<int> last_auditioned_frame;
    };
    struct PrecacheState {
        std::optional<int> last_frame;
        double last_time = 0.0;
    };
    struct WaveformJob {
        QThread* thread = nullptr;
        std::shared_ptr<std::atomic<bool>> abort;
        std::shared_ptr<std::atomic<bool>> done;
        int generation = 0;
    };

    // Runs one entry point; an error is reported and gives false.
    template <class F>
    bool _guarded(const char* command, F&& body) noexcept;
    void _report(const QString& command, const QString& text) noexcept;

    int _range_start() const;
    int _range_end() const;
    int _project_fps() const;
    void _restart_clock();
    void _restart_ticks();
    void _advance();
    void _schedule_tick();
    void _seek_player(int target_ms);
    void _pause_player();
    qint64 _player_position() const;
    void _publish(int frame, bool force_audio_seek = false);
    void _precache(int frame, bool forced);
    void _dispose_audio();
    void _audio_request(int target_ms, bool play, bool forced);
    void _audio_upkeep(int frame);
    int _audio_duration_ms() const;
    int _bounded_position(int ms) const;
    bool _media_ready() const;
    void _report_audio_error(const QString& detail);
    void _audition(int frame, int target_ms, bool forced);
    void _start_waveform_extraction(const QString& path);
    void _reap_waveform_jobs(bool abort_all);

    RasterProject* _project = nullptr;
    bool _playing = false;
    bool _scrubbing = false;
    QString _preview_mode = QStringLiteral("Realtime");
    bool _frame_accurate = false;
    int _preview_fps = 24;
    QString _ffmpeg_path;
    QString _loaded_audio_path;
    MediaPlayerPort* _audio_player = nullptr;

    double _started_at = 0.0;
    // Ticks fall on a grid counted from this reading; Frame Accurate counts
    // the frames it has shown on that grid, from -1 when its first tick
    // shows again the frame on show.
    double _tick_origin = 0.0;
    long long _accurate_frames = 0;
    int _start_frame = 0;
    int _last_frame = -1;
    int _direction = 1;

    AudioState _audio;
    ScrubState _scrub;
    PrecacheState _precache_state;
    int _waveform_generation = 0;
    int _waveform_timeout_ms;
    std::vector<WaveformJob> _waveform_jobs;

    WavScrubBus* _scrub_bus = nullptr;
    QTimer* _timer = nullptr;
    QTimer* _scrub_seek_timer = nullptr;
    QTimer* _scrub_audition_timer = nullptr;
    PlayerFactory _player_factory;
    ErrorReporter _error_reporter;
    FrameReadyProbe _frame_ready;
};

}  // namespace ov
