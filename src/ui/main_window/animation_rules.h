#pragma once
// The arithmetic of the transform-key commands, free of the window: where an
// in-between lands, which keys a loop spans, the frames a bake samples, the
// reversal of a key range, the clipboard conversions, mirroring and the key
// status line of the animation panel.

#include <QString>
#include <QtGlobal>
#include <array>
#include <iterator>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/animation/animation.h"
#include "core/json_util.h"

namespace ov {

struct InbetweenRatio {
    const char* label;
    double value;
};

// The ratio choices of the animation panel, in their order.
inline const std::array<InbetweenRatio, 5> INBETWEEN_RATIOS{{
    {"1/4", 0.25},
    {"1/3", 1.0 / 3.0},
    {"1/2", 0.5},
    {"2/3", 2.0 / 3.0},
    {"3/4", 0.75},
}};
inline constexpr int DEFAULT_INBETWEEN_RATIO_INDEX = 2;

// The label of the choice with that value; other values are written as numbers.
QString inbetween_ratio_label(double ratio);

// The frame of an in-between between the keys at `left` and `right`: the ratio
// is limited to 0..1, the position rounded half to even, then kept inside
// left + 1 .. right - 1 with the lower bound winning (adjacent keys give right).
int inbetween_frame(int left, int right, double ratio);

// The loop of a track with these key frames (ascending) under the playback
// range: the first and last keys inside in..out when there are two of them,
// else the first and last of all. Nothing with fewer than two keys.
std::optional<std::pair<int, int>> loop_span(const std::vector<int>& keys, int in, int out);

// A bake refuses to write more keys than this.
inline constexpr int BAKE_KEY_LIMIT = 5000;
inline constexpr int BAKE_STEP_MIN = 1;
inline constexpr int BAKE_STEP_MAX = 24;

// The step limited to 1..24.
int bake_stride(int step);
// How many frames bake_frames gives, without building them.
qint64 bake_frame_count(int in, int out, int step);
// in, in + stride, ... up to out, and out itself when the stride skips it.
std::vector<int> bake_frames(int in, int out, int step);

// How many keys lie inside in..out.
template <class S>
int keys_in_range(const std::map<int, S>& track, int in, int out) {
    if (out < in) return 0;
    return static_cast<int>(std::distance(track.lower_bound(in), track.upper_bound(out)));
}

// The track with every key inside in..out moved to in + out - frame; keys
// outside stay where they are.
template <class S>
std::map<int, S> reversed_in_range(const std::map<int, S>& track, int in, int out) {
    std::map<int, S> result = track;
    if (out < in) return result;
    result.erase(result.lower_bound(in), result.upper_bound(out));
    for (auto key = track.lower_bound(in); key != track.end() && key->first <= out; ++key) {
        result[in + out - key->first] = key->second;
    }
    return result;
}

// The animation clipboard's value as a key of the camera or of a layer or
// group track. A clipboard without a source target counts as a layer's.
CameraState clipboard_camera_state(const Json& clipboard);
LayerTransformState clipboard_layer_state(const Json& clipboard);

// Mirrors across "x" (the horizontal offset changes sign) or "y" (the
// vertical one); the rotation always changes sign. The result is normalized.
CameraState mirrored_state(const CameraState& state, const QString& axis);
LayerTransformState mirrored_state(const LayerTransformState& state, const QString& axis);

// The key status of the animation panel, with the loop's part when the loop
// record is given and enabled.
QString animation_key_status(bool exact_key, int key_count, const std::optional<Json>& loop_info);
// The mode of an enabled loop record, "Cycle" when it names none; nothing for
// a missing or disabled loop.
std::optional<QString> enabled_loop_mode(const std::optional<Json>& loop_info);

}  // namespace ov
