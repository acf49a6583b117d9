#pragma once
// Frame-movement rules of the workspace window that need no window: the scrub
// throttle, the frame label's text and the key markers a timing edit changed.

#include <QSet>
#include <QString>

namespace ov {

// A scrub frame is published at once when this long has passed since the last
// publication, else by the trailing timer.
inline constexpr double SCRUB_PUBLISH_INTERVAL = 0.014;
// Scrub audio moves at most this often.
inline constexpr double SCRUB_AUDIO_INTERVAL = 0.04;
// The trailing timer, milliseconds.
inline constexpr int SCRUB_TRAILING_MS = 12;
// Layer thumbnails follow a scrub or a canvas change after this long.
inline constexpr int SCRUB_THUMBNAIL_DELAY_MS = 220;

// What a newly queued scrub frame asks for.
enum class ScrubQueueAction {
    publish,      // flush now
    start_timer,  // hold it back for the trailing timer
    wait,         // the trailing timer already runs and will take it
};
ScrubQueueAction scrub_queue_action(double now, double last_publish, bool timer_active);
// Whether scrub audio may move again.
bool scrub_audio_due(double now, double last_audio_publish);

// "Frame 12  |  Timeline 1-120  |  Play 1-48".
QString frame_label_text(int current, int frame_start, int frame_end, int playback_start, int playback_end);

// The frames that hold a key marker on one side only.
QSet<int> changed_key_frames(const QSet<int>& before, const QSet<int>& after);

}  // namespace ov
