// Scrub audio of the playback controller: snippets from the scrub bus while the
// playhead is dragged, with the media player as the fallback.

#include <QTimer>
#include <algorithm>

#include "core/layers/raster_project.h"
#include "core/monotonic_clock.h"
#include "core/playback/media_player_port.h"
#include "core/playback/playback_controller.h"
#include "core/playback/wav_scrub_bus.h"

namespace ov {

// Turns a dragged playhead into short bursts of sound. begin_scrub opens the session,
// scrub_to_frame keeps just the newest frame, and _flush_scrub hands it to _audition, which tries
// the scrub bus first and falls back to the media player. Outside a session, frames are ignored.
// end_scrub flushes what is still queued and leaves the player paused at the project's current
// frame.
void PlaybackController::begin_scrub() {
    if (!_project) return;
    if (_playing) stop();
    _scrubbing = true;
    _scrub.queued_frame = _project->current_frame;
    _scrub.last_seek = 0.0;
    _scrub.last_media_sync = 0.0;
    _scrub.last_auditioned_frame.reset();
    prepare_audio();
    _scrub_bus->stop();
    _pause_player();
    _flush_scrub(true);
}

void PlaybackController::scrub_to_frame(int frame) {
    if (!_scrubbing) return;
    _scrub.queued_frame = frame;
    // Sooner than 18 ms after the last flush, the frame waits for the timer and later ones
    // overwrite it.
    if (monotonic_seconds() - _scrub.last_seek >= SCRUB_SEEK_INTERVAL_MS / 1000.0)
        _flush_scrub(false);
    else if (!_scrub_seek_timer->isActive())
        _scrub_seek_timer->start();
}

void PlaybackController::_flush_scrub(bool forced) {
    if (!_scrubbing || !_scrub.queued_frame || !_project) return;
    const int frame = *_scrub.queued_frame;
    _scrub.queued_frame.reset();
    const double now = monotonic_seconds();
    _scrub.last_seek = now;
    const int target = frame_position_ms(frame);
    // With flushes 18 ms apart, about every seventh (126 ms) moves the player; the others just
    // leave the target pending.
    if (forced || now - _scrub.last_media_sync >= SCRUB_MEDIA_SYNC_INTERVAL) {
        _audio_request(target, false, true);
        _scrub.last_media_sync = now;
    } else {
        _audio.pending_position = target;
        _audio.should_play = false;
    }
    _audition(frame, target, forced);
}

void PlaybackController::_audition(int frame, int target_ms, bool forced) {
    // A first or repeated frame counts as forward.
    const int direction = _scrub.last_auditioned_frame && frame < *_scrub.last_auditioned_frame ? -1 : 1;
    _scrub.last_auditioned_frame = frame;
    const int length = scrub_snippet_ms(_project_fps());
    if (_scrub_bus->audition(target_ms, length, direction)) return;
    _audio_request(target_ms, true, forced);
    // Each fallback snippet restarts the countdown: a length of 40 gives the 70 ms floor, 60 gives
    // 85.
    if (_audio_player) _scrub_audition_timer->start(std::max(70, length + 25));
}

void PlaybackController::_audition_timeout() {
    if (_scrubbing && !_playing) _pause_player();
}

void PlaybackController::end_scrub() {
    // Has to come before _scrubbing is cleared, or _flush_scrub would return without using the
    // frame.
    if (_scrub.queued_frame) _flush_scrub(true);
    _scrub_seek_timer->stop();
    _scrub_audition_timer->stop();
    _scrubbing = false;
    _audio.should_play = false;
    _scrub.last_auditioned_frame.reset();
    _scrub_bus->stop();
    _pause_player();
    sync_audio(std::nullopt, true);
}

}  // namespace ov
