// Timeline audio of the playback controller: preparation, requests, the
// continuous upkeep during playback, the player's signals and the waveform.

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "core/layers/raster_project.h"
#include "core/monotonic_clock.h"
#include "core/numeric.h"
#include "core/playback/audio_path.h"
#include "core/playback/media_player_port.h"
#include "core/playback/playback_controller.h"
#include "core/playback/playback_controller_guard.h"
#include "core/playback/timeline_audio.h"
#include "core/playback/wav_scrub_bus.h"
#include "core/thread_handoff.h"

namespace ov {

namespace {

// A thread that runs one function. QThread::create runs its function inside
// std::call_once, where the thread checker ignores synchronisation, so the
// thread's end could not be seen to happen before its join.
class FunctionThread : public QThread {
public:
    explicit FunctionThread(std::function<void()> body) : _body(std::move(body)) {}

protected:
    void run() override { _body(); }

private:
    std::function<void()> _body;
};

}  // namespace

int PlaybackController::frame_position_ms(int frame) const {
    if (!_project) return 0;
    return std::max(0, round_half_even(static_cast<double>(frame - _project->frame_start) / _project_fps() * 1000.0));
}

int PlaybackController::_audio_duration_ms() const {
    const qint64 player = _audio_player ? _audio_player->duration() : 0;
    return static_cast<int>(std::max<qint64>(player, _project ? _project->audio_duration_ms : 0));
}

int PlaybackController::_bounded_position(int ms) const {
    int bounded = std::max(0, ms);
    const int duration = _audio_duration_ms();
    if (duration > 1) bounded = std::min(bounded, duration - 1);
    return bounded;
}

bool PlaybackController::_media_ready() const {
    if (!_audio_player) return false;
    switch (_audio_player->media_status()) {
        case QMediaPlayer::LoadedMedia:
        case QMediaPlayer::BufferingMedia:
        case QMediaPlayer::BufferedMedia:
        case QMediaPlayer::StalledMedia:
        case QMediaPlayer::EndOfMedia:
            return true;
        default:
            return false;
    }
}

// ---- Preparation ------------------------------------------------------------------

void PlaybackController::_dispose_audio() {
    MediaPlayerPort* old = _audio_player;
    _audio_player = nullptr;
    _loaded_audio_path.clear();
    _audio.pending_position.reset();
    _audio.should_play = false;
    _audio.seek_target.reset();
    _audio.moved_since_seek = false;
    _audio.reported_position.reset();
    ++_waveform_generation;
    for (WaveformJob& job : _waveform_jobs) job.abort->store(true);
    _scrub_seek_timer->stop();
    _scrub_audition_timer->stop();
    _scrub.queued_frame.reset();
    _scrub_bus->unload();
    if (old) {
        disconnect(old, nullptr, this, nullptr);
        old->stop();
        old->set_source(QUrl());
        old->deleteLater();
    }
}

void PlaybackController::prepare_audio(bool force) {
    if (!_project) return;
    const QString path = resolved_audio_path(_project->audio_path);
    if (!force && path == _loaded_audio_path && _audio_player) return;
    _dispose_audio();
    _audio.last_error.clear();
    if (path.isEmpty()) return;
    const QFileInfo file(path);
    if (!file.isFile()) {
        Q_EMIT audio_status_changed(QStringLiteral("Audio file not found: %1").arg(file.fileName()));
        return;
    }
    if (!is_supported_timeline_audio(path)) {
        Q_EMIT audio_status_changed(QStringLiteral("Only WAV timeline audio is supported"));
        return;
    }
    MediaPlayerPort* player = _player_factory ? _player_factory(this) : new QtMediaPlayerPort(this);
    connect(player, &MediaPlayerPort::media_status_changed, this,
            [this](QMediaPlayer::MediaStatus status) { _guarded("Audio", [&] { _media_status_changed(status); }); });
    connect(player, &MediaPlayerPort::error_occurred, this, [this](QMediaPlayer::Error error, const QString& message) {
        _guarded("Audio", [&] { _player_error(error, message); });
    });
    connect(player, &MediaPlayerPort::position_changed, this,
            [this](qint64 position) { _player_position_changed(position); });
    // Kept before the source is set: a back end may report the load at once.
    _audio_player = player;
    _loaded_audio_path = path;
    // A file the bus cannot hold is scrubbed through the player instead.
    _scrub_bus->load(path);
    _audio.pending_position = frame_position_ms(_project->current_frame);
    player->set_source(QUrl::fromLocalFile(path));
    if (force || _project->audio_waveform.empty()) _start_waveform_extraction(path);
}

// ---- Requests and upkeep ------------------------------------------------------------

void PlaybackController::_seek_player(int target_ms) {
    _audio_player->set_position(target_ms);
    _audio.seek_target = target_ms;
    _audio.moved_since_seek = false;
    _audio.reported_position.reset();
    _audio.last_correction = monotonic_seconds();
}

void PlaybackController::_pause_player() {
    if (!_audio_player) return;
    _audio_player->pause();
    _audio.reported_position.reset();
}

void PlaybackController::_player_position_changed(qint64 position) {
    // A back end may echo the seek target itself; only another position shows it moving.
    if (!_audio.seek_target || position != *_audio.seek_target) _audio.moved_since_seek = true;
    if (_audio_player && _audio_player->playback_state() == QMediaPlayer::PlayingState) {
        _audio.reported_position = position;
        _audio.reported_at = monotonic_seconds();
    } else {
        _audio.reported_position.reset();
    }
}

qint64 PlaybackController::_player_position() const {
    const qint64 position = _audio_player->position();
    // The player reports about ten times a second and reads out its last
    // report in between; taken as it is, that reading trails the sound by the
    // report's age and looks like a drift.
    if (!_audio.moved_since_seek || _audio.reported_position != position ||
        _audio_player->playback_state() != QMediaPlayer::PlayingState)
        return position;
    const double age = monotonic_seconds() - _audio.reported_at;
    if (age < 0.0 || age > REPORT_EXTRAPOLATION_LIMIT) return position;
    return position + std::llround(age * 1000.0);
}

void PlaybackController::_audio_request(int target_ms, bool play, bool forced) {
    prepare_audio(false);
    if (!_audio_player) return;
    const int target = _bounded_position(target_ms);
    _audio.pending_position = target;
    _audio.should_play = play;
    if (_media_ready()) {
        if (forced || std::llabs(_player_position() - target) > REQUEST_TOLERANCE_MS) _seek_player(target);
        _audio.pending_position.reset();
    }
    if (play && _audio_player->playback_state() != QMediaPlayer::PlayingState) _audio_player->play();
}

void PlaybackController::sync_audio(std::optional<int> frame, bool force) {
    if (!_project) return;
    _audio_request(frame_position_ms(frame.value_or(_project->current_frame)), false, force);
}

void PlaybackController::_audio_upkeep(int frame) {
    // A player without an output runs silent and its position stands still, so
    // correcting its drift would only seek it over and over.
    if (!_audio_player || !_playing || !_audio_player->has_audio_output()) return;
    const int target = frame_position_ms(frame);
    const int duration = _audio_duration_ms();
    if (duration > 0 && target >= duration) return;
    const bool ready = _media_ready();
    if (ready && _audio_player->playback_state() != QMediaPlayer::PlayingState) _audio_player->play();
    const int bounded = _bounded_position(target);
    if (!ready) {
        _audio.pending_position = bounded;
        _audio.should_play = true;
        return;
    }
    // A position still at the last seek target, not yet reported moving, is a
    // player that has not caught up with that seek (a blocked GUI thread holds
    // its reports back), not a drift: seeking again would only silence it.
    if (!_audio.moved_since_seek && _audio.seek_target == _audio_player->position()) return;
    const qint64 position = _player_position();
    if (std::llabs(position - bounded) > SEEK_TOLERANCE_MS &&
        monotonic_seconds() - _audio.last_correction >= CORRECTION_INTERVAL) {
        _seek_player(bounded);
        _audio_player->play();
    }
}

// ---- Player signals -------------------------------------------------------------------

void PlaybackController::_report_audio_error(const QString& detail) {
    if (detail == _audio.last_error) return;
    _audio.last_error = detail;
    Q_EMIT audio_status_changed(QStringLiteral("Audio error: %1").arg(detail));
}

void PlaybackController::_media_status_changed(QMediaPlayer::MediaStatus status) {
    if (!_audio_player) return;
    if (status == QMediaPlayer::InvalidMedia) {
        const QString text = _audio_player->error_string().trimmed();
        _report_audio_error(text.isEmpty() ? QStringLiteral("Unsupported or unreadable audio file") : text);
        return;
    }
    if (status != QMediaPlayer::LoadedMedia && status != QMediaPlayer::BufferedMedia &&
        status != QMediaPlayer::BufferingMedia)
        return;
    if (_audio.pending_position) {
        _seek_player(_bounded_position(*_audio.pending_position));
        _audio.pending_position.reset();
    }
    if (_audio.should_play && (_playing || _scrubbing)) _audio_player->play();
    if (status != QMediaPlayer::BufferingMedia)
        Q_EMIT audio_status_changed(QStringLiteral("Audio ready: %1").arg(QFileInfo(_loaded_audio_path).fileName()));
}

void PlaybackController::_player_error(QMediaPlayer::Error /*error*/, const QString& message) {
    if (!_audio_player) return;
    QString detail = message.trimmed();
    if (detail.isEmpty()) detail = _audio_player->error_string().trimmed();
    if (detail.isEmpty()) detail = QStringLiteral("Audio playback failed");
    _report_audio_error(detail);
}

// ---- Waveform -------------------------------------------------------------------------

void PlaybackController::_start_waveform_extraction(const QString& path) {
    _reap_waveform_jobs(false);
    // A superseded extraction could only be dropped on arrival: end it now.
    for (WaveformJob& job : _waveform_jobs) job.abort->store(true);
    const int generation = ++_waveform_generation;
    WaveformJob job;
    job.generation = generation;
    job.abort = std::make_shared<std::atomic<bool>>(false);
    job.done = std::make_shared<std::atomic<bool>>(false);
    const WaveformOptions options{
        .target = WAVEFORM_DEFAULT_TARGET, .timeout_ms = _waveform_timeout_ms, .abort = job.abort.get()};
    // The thread gets copies only; it touches neither the controller's state nor
    // the project, and the controller joins it before it goes.
    job.thread = new FunctionThread(
        [this, path, program = _ffmpeg_path, generation, options, abort = job.abort, done = job.done] {
            const WaveformResult result = extract_waveform(path, program, options);
            if (!abort->load()) Q_EMIT _waveform_ready(path, generation, result.first, result.second);
            done->store(true);
            OV_HANDED_OVER(done.get());
        });
    job.thread->setObjectName(QStringLiteral("OmbrevaleWaveform"));
    // The result can arrive before the thread marks itself done; its end reaps it.
    connect(
        job.thread, &QThread::finished, this, [this] { _guarded("Waveform", [&] { _reap_waveform_jobs(false); }); },
        Qt::QueuedConnection);
    job.thread->start();
    _waveform_jobs.push_back(std::move(job));
}

void PlaybackController::_reap_waveform_jobs(bool abort_all) {
    for (auto it = _waveform_jobs.begin(); it != _waveform_jobs.end();) {
        if (abort_all) it->abort->store(true);
        if (abort_all || it->done->load()) {
            // The join happens inside Qt, out of the thread checker's sight.
            it->thread->wait();
            OV_TAKEN_OVER(it->done.get());
            delete it->thread;
            it = _waveform_jobs.erase(it);
        } else {
            ++it;
        }
    }
}

void PlaybackController::_waveform_result(const QString& path, int generation, const QList<double>& peaks,
                                          int duration_ms) {
    _guarded("Waveform", [&] {
        // The emitting thread ends right after the emit; joining it first
        // orders its copy of the result before this read, for the thread
        // checker too (the queue's own lock lies inside Qt, out of its sight).
        for (WaveformJob& job : _waveform_jobs)
            if (job.generation == generation) job.thread->wait();
        _reap_waveform_jobs(false);
        if (generation != _waveform_generation || path != _loaded_audio_path || !_project) return;
        if (peaks.isEmpty()) return;
        const qsizetype count = std::min<qsizetype>(peaks.size(), 4096);
        std::vector<double> stored;
        stored.reserve(count);
        for (qsizetype i = 0; i < count; ++i) stored.push_back(std::clamp(peaks[i], 0.0, 1.0));
        _project->audio_waveform = std::move(stored);
        _project->audio_duration_ms = std::max(0, duration_ms);
        Q_EMIT waveform_changed();
    });
}

}  // namespace ov
