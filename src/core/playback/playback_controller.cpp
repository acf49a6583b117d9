/*
 * Moves a project's current frame during playback and keeps sound, cache upkeep and look-ahead
 * requests in step with it. A single-shot timer runs the tick, which picks a frame, publishes it
 * and arms the timer again only if playback still runs. Realtime derives the frame from elapsed
 * time and may skip frames; Frame Accurate steps one frame at a time and may fall behind the
 * clock. Both publish through one method, which compares with the last frame shown. A start, a
 * mode change or a timing change sets a new clock origin.
 */
#include "core/playback/playback_controller.h"

#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "core/layers/raster_project.h"
#include "core/monotonic_clock.h"
#include "core/numeric.h"
#include "core/playback/ffmpeg_program.h"
#include "core/playback/media_player_port.h"
#include "core/playback/playback_controller_guard.h"
#include "core/playback/timeline_audio.h"
#include "core/playback/wav_scrub_bus.h"

namespace ov {

PlaybackController::PlaybackController(RasterProject* project)
    : _project(project), _waveform_timeout_ms(WAVEFORM_FFMPEG_TIMEOUT_MS) {
    // The project may be null; the preview rate is then 24.
    _preview_fps = std::clamp(project ? project->fps : 24, 1, 240);
    _scrub_bus = new WavScrubBus(this);

    _timer = new QTimer(this);
    _timer->setTimerType(Qt::PreciseTimer);
    // Single shot, because each tick works out its own delay to the next due time; time spent in a
    // tick then does not add up as drift.
    _timer->setSingleShot(true);
    // A tick that fails would fail again 4 to 1000 ms later: playback stops.
    connect(_timer, &QTimer::timeout, this, [this] {
        if (!_guarded("Playback", [this] { _tick(); })) _guarded("Playback", [this] { stop(); });
    });

    _scrub_seek_timer = new QTimer(this);
    _scrub_seek_timer->setSingleShot(true);
    _scrub_seek_timer->setInterval(SCRUB_SEEK_INTERVAL_MS);
    connect(_scrub_seek_timer, &QTimer::timeout, this, [this] { _guarded("Scrub", [this] { _flush_scrub(false); }); });

    _scrub_audition_timer = new QTimer(this);
    _scrub_audition_timer->setSingleShot(true);
    connect(_scrub_audition_timer, &QTimer::timeout, this,
            [this] { _guarded("Scrub", [this] { _audition_timeout(); }); });

    // Queued, so the result is handled from the event loop of the controller's thread, whichever
    // thread emits it.
    connect(this, &PlaybackController::_waveform_ready, this, &PlaybackController::_waveform_result,
            Qt::QueuedConnection);
}

PlaybackController::~PlaybackController() {
    // No extraction may outlive the controller or deliver to it.
    _reap_waveform_jobs(true);
}

// A reporter, when set, replaces the status signal. Everything is caught because an exception
// leaving a noexcept function ends the program.
void PlaybackController::_report(const QString& command, const QString& text) noexcept {
    try {
        const QString detail = text.isEmpty() ? QStringLiteral("Unexpected error") : text;
        if (_error_reporter)
            _error_reporter(command, detail);
        else
            Q_EMIT audio_status_changed(detail);
    } catch (...) {
        // Nothing more can be reported.
    }
}

void PlaybackController::set_player_factory(PlayerFactory factory) { _player_factory = std::move(factory); }
void PlaybackController::set_error_reporter(ErrorReporter reporter) { _error_reporter = std::move(reporter); }
void PlaybackController::set_frame_ready_probe(FrameReadyProbe probe) { _frame_ready = std::move(probe); }
void PlaybackController::set_waveform_timeout_ms(int timeout_ms) { _waveform_timeout_ms = std::max(1, timeout_ms); }

// ---- Rules --------------------------------------------------------------------

int PlaybackController::tick_interval_ms(int fps) { return std::max(4, round_half_even(1000.0 / std::max(1, fps))); }

namespace {

// Readings this close to a grid point count as on it, so that floating-point
// noise in a reading taken exactly at a due time neither repeats nor skips.
constexpr double GRID_SLACK = 1e-6;
constexpr int SHORTEST_TICK_MS = 4;

// Rounds up so the timer is not set short of the due time. A due time already past gives 4 ms, and
// the upper limit of 1000 ms is one period at 1 fps.
int delay_until_ms(double due, double now) {
    const double ms = std::ceil((due - now) * 1000.0 - GRID_SLACK);
    return static_cast<int>(std::clamp(ms, static_cast<double>(SHORTEST_TICK_MS), 1000.0));
}

}  // namespace

// Aims at the first grid point after now, so missed points are dropped instead of fired in a
// burst. At 25 fps with origin 0 and now 0.09 s, the next point is 0.12 s and the delay 30 ms.
int PlaybackController::next_tick_delay_ms(double origin, double now, int fps) {
    const double period = 1.0 / std::clamp(fps, 1, 240);
    const double index = std::floor(std::max(0.0, now - origin) / period + GRID_SLACK) + 1.0;
    return delay_until_ms(origin + index * period, now);
}

int PlaybackController::scrub_snippet_ms(int fps) {
    // 24 fps gives 69 ms; 60 fps is raised to 42 and 10 fps cut to 115.
    return std::clamp(round_half_even(1000.0 / std::max(1, fps) * 1.65), 42, 115);
}

QList<int> PlaybackController::precache_frames(int frame, int range_start, int range_end) {
    const int span = std::max(1, range_end - range_start + 1);
    QList<int> frames;
    // The frame itself comes first, and the list wraps at the range end: frame 9 in 1..10 gives 9,
    // 10, 1, 2. A range of fewer than four frames repeats some.
    for (int k = 0; k < 4; ++k) frames.append(range_start + floor_mod(frame - range_start + k, span));
    return frames;
}

int PlaybackController::_range_start() const { return _project->playback_start; }
// Never before the start, which keeps spans at least 1 and the clamp in _publish valid.
int PlaybackController::_range_end() const { return std::max(_project->playback_start, _project->playback_end); }
int PlaybackController::_project_fps() const { return std::max(1, _project->fps); }

// ---- Configuration --------------------------------------------------------------

void PlaybackController::set_project(RasterProject* project) {
    // Playback stops while the old project is still in place. The look-ahead record is then
    // cleared, so an old frame number cannot hold back a request for the new project.
    stop();
    _project = project;
    _precache_state = {};
    project_timing_changed();
    prepare_audio(true);
}

void PlaybackController::set_ffmpeg_path(const QString& path) { _ffmpeg_path = locate_ffmpeg(path); }

void PlaybackController::_restart_clock() {
    _started_at = monotonic_seconds();
    _start_frame = _project->current_frame;
    // One step behind the current frame, so the next Frame Accurate step lands on the current
    // frame again.
    _last_frame = _project->current_frame - _direction;
    _restart_ticks();
}

void PlaybackController::_restart_ticks() {
    // Moves only the tick grid. _started_at stays, so a new preview rate does not disturb the
    // Realtime position.
    _tick_origin = monotonic_seconds();
    // A Frame Accurate tick that shows again the frame already on show (the
    // first after a start) falls due at once: each frame after it then comes
    // when its sound does, not one period later.
    _accurate_frames = _frame_accurate && _last_frame != _project->current_frame ? -1 : 0;
    _schedule_tick();
}

void PlaybackController::_schedule_tick() {
    const double now = monotonic_seconds();
    if (_frame_accurate) {
        // Frame n of this run is due n periods after the origin; a late one
        // is followed at the shortest wait until the run is back on time.
        const double due = _tick_origin + static_cast<double>(_accurate_frames + 1) / _preview_fps;
        _timer->start(delay_until_ms(due, now));
    } else {
        _timer->start(next_tick_delay_ms(_tick_origin, now, _preview_fps));
    }
}

void PlaybackController::project_timing_changed() {
    if (!_playing || !_project) return;
    // Without a new origin, the time already played would be counted again at the new rate and the
    // frame would jump.
    _restart_clock();
    _audio_request(frame_position_ms(_project->current_frame), true, true);
}

void PlaybackController::set_preview_fps(int fps) {
    _preview_fps = std::clamp(fps, 1, 240);
    if (_playing) _restart_ticks();
}

void PlaybackController::set_preview_mode(const QString& mode) {
    // Any other mode name falls back to Realtime.
    _preview_mode =
        mode == QLatin1String("Frame Accurate") ? QStringLiteral("Frame Accurate") : QStringLiteral("Realtime");
    _frame_accurate = _preview_mode == QLatin1String("Frame Accurate");
    // Frame Accurate may have fallen behind the clock; a fresh origin keeps a switch to Realtime
    // from jumping ahead.
    if (_playing && _project) _restart_clock();
}

void PlaybackController::set_frame_accurate(bool enabled) {
    set_preview_mode(enabled ? QStringLiteral("Frame Accurate") : QStringLiteral("Realtime"));
}

// ---- Transport ------------------------------------------------------------------

void PlaybackController::toggle() {
    _guarded("Play / Stop", [this] {
        if (_playing)
            stop();
        else
            start();
    });
}

void PlaybackController::start() {
    if (_playing || !_project) return;
    _scrubbing = false;
    _scrub_bus->stop();
    _project->commit_all();
    _playing = true;
    _started_at = monotonic_seconds();
    const int in = _range_start();
    const int out = _range_end();
    // A current frame outside the range moves to its start, and this is announced here because
    // _publish is not involved.
    if (_project->current_frame < in || _project->current_frame > out) {
        _project->current_frame = in;
        Q_EMIT frame_changed(in);
    }
    _start_frame = _project->current_frame;
    _direction = 1;
    // One behind, so the first tick publishes the starting frame instead of taking it for a
    // repeat.
    _last_frame = _project->current_frame - 1;
    _audio.last_correction = 0.0;
    _restart_ticks();
    _audio_request(frame_position_ms(_project->current_frame), true, true);
    _precache(_project->current_frame, true);
    // Sent last, when the clock, timer and sound request are already set up for listeners.
    Q_EMIT state_changed(true);
}

void PlaybackController::stop() {
    const bool was_playing = _playing;
    _playing = false;
    _audio.should_play = false;
    _timer->stop();
    _precache_state.last_frame.reset();
    _scrub_bus->stop();
    _pause_player();
    // Sent after everything has stopped, and only on a real change: stopping twice emits once.
    if (was_playing) Q_EMIT state_changed(false);
}

void PlaybackController::shutdown() {
    stop();
    _scrubbing = false;
    // Pending scrub work is dropped before the audio is disposed, so no timer starts a scrub
    // afterwards.
    _scrub_seek_timer->stop();
    _scrub_audition_timer->stop();
    _scrub.queued_frame.reset();
    _dispose_audio();
    _reap_waveform_jobs(true);
}

// ---- Tick and publishing --------------------------------------------------------

void PlaybackController::_tick() {
    if (!_playing || !_project) return;
    _advance();
    // Checked again because the advance itself can stop playback, as Once does at its last frame.
    if (_playing) _schedule_tick();
}

void PlaybackController::_advance() {
    // An empty mode means Cycle, and so does any name not tested for below.
    const QString mode = _project->playback_mode.isEmpty() ? QStringLiteral("Cycle") : _project->playback_mode;
    const int start = _range_start();
    const int end = _range_end();
    const int span = std::max(1, end - start + 1);

    if (!_frame_accurate) {
        const double elapsed = std::max(0.0, monotonic_seconds() - _started_at);
        const long long base = std::clamp(_start_frame - start, 0, span - 1);
        // Counted at the project's rate, not the preview rate that spaces the ticks: 0.5 s at 24
        // fps is 12 steps. Using the total elapsed time lets a late tick skip frames without
        // building up drift.
        const long long steps = static_cast<long long>(std::floor(elapsed * _project_fps() + GRID_SLACK));
        if (mode == QLatin1String("Ping Pong")) {
            // A single frame would make the period below zero and the modulo undefined.
            if (span <= 1) {
                _direction = 1;
                _publish(start);
                return;
            }
            // One round trip shows each end once. For 1..5 the period is 8: positions 0 to 4 give
            // frames 1 to 5, positions 5 to 7 give 4, 3 and 2, and position 8 is frame 1 again.
            const long long period = 2LL * (span - 1);
            const long long position = floor_mod(base + steps, period);
            const int previous = _direction;
            int frame = 0;
            if (position <= span - 1) {
                _direction = 1;
                frame = start + static_cast<int>(position);
            } else {
                _direction = -1;
                frame = end - static_cast<int>(position - (span - 1));
            }
            _publish(frame, _direction != previous);
            return;
        }
        const long long offset = base + steps;
        if (mode == QLatin1String("Once")) {
            _direction = 1;
            _publish(start + static_cast<int>(std::min<long long>(span - 1, offset)));
            // The last frame is published first. Playback then ends as that frame is reached, not
            // one period later.
            if (offset >= span - 1) stop();
            return;
        }
        const int frame = start + static_cast<int>(offset % span);
        // A frame number lower than the last means the loop came round, so the sound must jump
        // too: in 1..10, frame 10 followed by 2 is a wrap.
        const bool wrapped = _last_frame >= start && frame < _last_frame;
        _direction = 1;
        _publish(frame, wrapped);
        return;
    }

    // The frame on show is still decoding: it is shown before the next one.
    if (_frame_ready && _last_frame >= start && _last_frame <= end && !_frame_ready(_last_frame)) return;
    // Counted only when the run moves on. While a frame is still decoding its due time stays put,
    // soon lies in the past, and the retries then come at the shortest wait.
    ++_accurate_frames;
    int frame = _last_frame + _direction;
    if (_direction > 0 && frame > end) {
        if (mode == QLatin1String("Once")) {
            _direction = 1;
            _publish(end);
            stop();
            return;
        }
        // The end frame was just shown, so the way back begins one before it: 4, 5, 4 in 1..5. The
        // player is paused for the backward run.
        if (mode == QLatin1String("Ping Pong") && end > start) {
            _direction = -1;
            frame = end - 1;
            _last_frame = end;
            _pause_player();
        } else {
            frame = start;
            _direction = 1;
            // Keeps a one-frame range from looking like a repeat in _publish, so its frame is
            // announced on each loop.
            _last_frame = start - 1;
            _audio_request(frame_position_ms(start), true, true);
        }
    } else if (_direction < 0 && frame < start) {
        _direction = 1;
        // The start was just shown, so the forward run resumes one after it, with the sound sent
        // to that same frame. The minimum keeps this inside the range.
        frame = std::min(end, start + 1);
        _last_frame = start;
        _audio_request(frame_position_ms(frame), true, true);
    }
    _publish(frame);
}

void PlaybackController::_publish(int frame, bool force_audio_seek) {
    frame = std::clamp(frame, _range_start(), _range_end());
    // A repeat only keeps the sound in step and sends no signal. This is common in Realtime when
    // ticks outpace frames: at 48 ticks and 24 frames a second, about every second tick repeats.
    if (frame == _last_frame) {
        if (_direction > 0)
            _audio_upkeep(frame);
        else
            sync_audio(frame, false);
        return;
    }
    // Both are set before the signal, so listeners already read the new frame.
    _last_frame = frame;
    _project->current_frame = frame;
    // Frame Accurate forces cache upkeep at each new frame; Realtime limits it by an interval and
    // a frame stride.
    if (_frame_accurate)
        _project->maybe_evict_around(frame, EvictOptions{.frame_stride = 1, .force = true});
    else
        _project->maybe_evict_around(frame, EvictOptions{.minimum_interval = CACHE_MAINTENANCE_INTERVAL,
                                                         .frame_stride = CACHE_MAINTENANCE_STRIDE});
    Q_EMIT frame_changed(frame);
    _precache(frame, false);
    if (force_audio_seek)
        _audio_request(frame_position_ms(frame), _direction == 1, true);
    else if (_direction > 0)
        _audio_upkeep(frame);
    else
        sync_audio(frame, false);
}

void PlaybackController::_precache(int frame, bool forced) {
    const double now = monotonic_seconds();
    // Unless forced, a request needs both a different frame and PRECACHE_INTERVAL since the last
    // one. A start forces it, so look-ahead begins at once.
    if (!forced && (_precache_state.last_frame == frame || now - _precache_state.last_time < PRECACHE_INTERVAL)) return;
    _precache_state.last_frame = frame;
    _precache_state.last_time = now;
    Q_EMIT precache_requested(precache_frames(frame, _range_start(), _range_end()));
}

}  // namespace ov
