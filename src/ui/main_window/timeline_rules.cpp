/*
 * Answers from its arguments alone and keeps no state, so the caller stores the publish times and
 * passes them on one clock.
 */
#include "ui/main_window/timeline_rules.h"

namespace ov {

ScrubQueueAction scrub_queue_action(double now, double last_publish, bool timer_active) {
    if (now - last_publish >= SCRUB_PUBLISH_INTERVAL) return ScrubQueueAction::publish;
    // At 10.010 after a publish at 10.000 the gap is under 0.014: the first frame starts the
    // timer, and later ones wait for it.
    return timer_active ? ScrubQueueAction::wait : ScrubQueueAction::start_timer;
}

bool scrub_audio_due(double now, double last_audio_publish) { return now - last_audio_publish >= SCRUB_AUDIO_INTERVAL; }

QString frame_label_text(int current, int frame_start, int frame_end, int playback_start, int playback_end) {
    return QStringLiteral("Frame %1  |  Timeline %2-%3  |  Play %4-%5")
        .arg(current)
        .arg(frame_start)
        .arg(frame_end)
        .arg(playback_start)
        .arg(playback_end);
}

QSet<int> changed_key_frames(const QSet<int>& before, const QSet<int>& after) {
    // Added and removed markers both count: {1, 5} against {5, 9} gives {1, 9}.
    QSet<int> out;
    for (int frame : before) {
        if (!after.contains(frame)) out.insert(frame);
    }
    for (int frame : after) {
        if (!before.contains(frame)) out.insert(frame);
    }
    return out;
}

}  // namespace ov
