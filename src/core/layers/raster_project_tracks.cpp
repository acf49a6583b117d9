// RasterProject: camera, layer and group transform tracks, their loops, and the
// timing functions that keep them in step with exposure and range edits.

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/errors.h"
#include "core/layers/raster_project.h"

namespace ov {

namespace {

using TransformTrack = std::map<int, LayerTransformState>;

enum class Target { Camera, Group, Layer };

// Matching ignores case, and any text other than "camera" or "group" counts as a layer, so no
// caller has to handle an unknown kind.
Target target_kind(const QString& target) {
    const QString lowered = target.toLower();
    if (lowered == QLatin1String("camera")) return Target::Camera;
    if (lowered == QLatin1String("group")) return Target::Group;
    return Target::Layer;
}

const QString LAYER_TARGET = QStringLiteral("layer");
const QString GROUP_TARGET = QStringLiteral("group");
const QString CAMERA_TARGET = QStringLiteral("camera");
const QString PING_PONG = QStringLiteral("Ping Pong");

// An integer field of a loop record: missing, null or unreadable values give
// the fallback, fractions are dropped.
int loop_int(const LoopInfo& loop, const char* key, int fallback) {
    const Json* value = json_find(loop, key);
    if (!value || value->is_null()) return fallback;
    double number = 0.0;
    // json_number throws on a value it cannot read as a number. Catching that here lets one bad
    // field fall back without stopping the evaluation of the whole track.
    try {
        number = json_number(*value);
    } catch (const InvalidValueError&) {
        return fallback;
    }
    // NaN and infinities must go before the cast, since converting them to int is undefined. The
    // clamp below does the same for huge values: 1e12 becomes INT_MAX, while -2.7 simply becomes
    // -2.
    if (!std::isfinite(number)) return fallback;
    return static_cast<int>(std::trunc(std::clamp(number, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX))));
}

bool loop_enabled(const LoopInfo& loop) { return loop.is_object() && json_flag_or(loop, "enabled", false); }

// A missing mode or one that is not a string gives an empty result, which _looped_frame plays as a
// plain cycle because it tests only for Ping Pong.
QString loop_mode(const LoopInfo& loop) {
    const Json* mode = json_find(loop, "mode");
    return mode && mode->is_string() ? to_qstring(mode->get<std::string>()) : QString();
}

QString easing_of(const std::map<QString, QString>& easing, const QString& id) {
    auto found = easing.find(id);
    return found == easing.end() ? QString::fromLatin1(DEFAULT_INTERPOLATION) : found->second;
}

// Keeps at least one key in a track, so deleting keys one by one cannot empty it. False means
// nothing was erased, and the callers then leave the modified flag alone.
template <class S>
bool erase_key_unless_last(std::map<int, S>& track, int frame) {
    auto key = track.find(frame);
    if (key == track.end() || track.size() <= 1) return false;
    track.erase(key);
    return true;
}

// Both ends are kept: with first 1 and last 50, keys at 0, 1, 50 and 51 leave those at 1 and 50.
template <class S>
void drop_outside(std::map<int, S>& track, int first, int last) {
    track.erase(track.begin(), track.lower_bound(first));
    track.erase(track.upper_bound(last), track.end());
}

std::vector<int> frames_of(const TransformTrack& track) {
    std::vector<int> frames;
    frames.reserve(track.size());
    for (const auto& key : track) frames.push_back(key.first);
    return frames;
}

}  // namespace

// ---- Loops -------------------------------------------------------------------

QString RasterProject::_loop_key(const QString& target, const QString& target_id) {
    // The camera has a single loop, so its id is ignored. Other targets get a key such as
    // "layer:abc"; only the kind is lowered, the id keeps its case. _normalize_animation_tracks
    // takes these keys apart again and relies on this form.
    const QString lowered = target.toLower();
    if (lowered == CAMERA_TARGET) return CAMERA_TARGET;
    return lowered + QLatin1Char(':') + target_id;
}

// Maps a timeline frame to the frame whose track value is shown there. The state getters call this
// before evaluating, so a loop repeats existing keys and never writes new ones.
int RasterProject::_looped_frame(const QString& target, const QString& target_id, int frame) const {
    auto entry = animation_loops.find(_loop_key(target, target_id));
    if (entry == animation_loops.end() || !loop_enabled(entry->second)) return frame;
    const LoopInfo& loop = entry->second;
    const int start = loop_int(loop, "start", frame_start);
    // A record without an end gets end equal to start, which the next test treats as no loop.
    const int end = loop_int(loop, "end", start);
    // Frames before the loop play as they are. There is no upper limit: after the loop's end the
    // pattern repeats for all later frames.
    if (frame < start || end <= start) return frame;
    // 64-bit so that far-away frames cannot overflow the offset.
    const qint64 span = static_cast<qint64>(end) - start + 1;
    const qint64 offset = static_cast<qint64>(frame) - start;
    if (loop_mode(loop) == PING_PONG && span > 1) {
        // The end frames are not doubled when the direction turns. For a loop 5 to 8, span is 4
        // and period 6: frame 9 has phase 4 and gives 5 + 6 - 4 = 7, frame 10 gives 6, and frame
        // 11 starts again at 5.
        const qint64 period = 2 * (span - 1);
        const qint64 phase = offset % period;
        return static_cast<int>(phase < span ? start + phase : start + period - phase);
    }
    // For a loop 5 to 8 the span is 4, so frame 9 has offset 4 and returns to 5, and frame 10
    // gives 6.
    return static_cast<int>(start + offset % span);
}

LoopInfo RasterProject::animation_loop(const QString& target, const QString& target_id) const {
    auto entry = animation_loops.find(_loop_key(target, target_id));
    return entry == animation_loops.end() ? LoopInfo::object() : entry->second;
}

// Stores a loop cut to the timeline, replacing any earlier one of the same target. A disabled loop
// is stored too, so its range and mode are kept. Any mode other than exactly "Ping Pong" is saved
// as "Cycle".
bool RasterProject::set_animation_loop(const QString& target, const QString& target_id, int start, int end,
                                       const QString& mode, bool enabled) {
    const int first = clamp(start, frame_start, frame_end);
    const int last = clamp(end, first, frame_end);
    // A loop needs at least two frames after clamping. On a timeline 1 to 50, a request for 40 to
    // 80 becomes 40 to 50, but 60 to 80 collapses to 50 to 50 and is refused with nothing changed.
    if (last <= first) return false;
    LoopInfo loop = LoopInfo::object();
    loop["enabled"] = enabled;
    loop["start"] = first;
    loop["end"] = last;
    loop["mode"] = mode == PING_PONG ? "Ping Pong" : "Cycle";
    animation_loops[_loop_key(target, target_id)] = std::move(loop);
    modified = true;
    return true;
}

// Ends a loop while holding the pose it shows at the given frame, or at the current frame if none
// is given. Returns false and writes no key when the target has no loop record.
bool RasterProject::break_animation_loop(const QString& target, const QString& target_id, std::optional<int> frame) {
    auto entry = animation_loops.find(_loop_key(target, target_id));
    if (entry == animation_loops.end()) return false;
    const int at = clamp(frame.value_or(current_frame), frame_start, frame_end);
    // The key must be written while the loop still exists, because the state getters read through
    // it. With a cycle from 5 to 8 and a break at frame 10, the new key at 10 takes the value of
    // frame 6; erasing the loop first would store the unlooped value instead.
    switch (target_kind(target)) {
        case Target::Camera:
            camera_keys[at] = camera_state(at).normalized();
            break;
        case Target::Group:
            group_transform_keys[target_id][at] = group_transform_state(target_id, at).normalized();
            break;
        case Target::Layer:
            layer_transform_keys[target_id][at] = layer_transform_state(target_id, at).normalized();
            break;
    }
    animation_loops.erase(_loop_key(target, target_id));
    modified = true;
    return true;
}

// ---- Evaluation --------------------------------------------------------------

CameraState RasterProject::camera_state(std::optional<int> frame) const {
    // Without a frame the current one is used. The loop is applied to the frame first, and the
    // track is then evaluated at the result.
    const int at = _looped_frame(CAMERA_TARGET, {}, frame.value_or(current_frame));
    return evaluate_track(camera_keys, at, camera_interpolation, CameraState());
}

QTransform RasterProject::camera_qtransform(std::optional<int> frame) const {
    // Turning the camera off gives the identity but leaves its keys and loop in place.
    if (!camera_enabled) return QTransform();
    return camera_transform(camera_state(frame), width, height);
}

LayerTransformState RasterProject::layer_transform_state(const QString& layer_id, std::optional<int> frame) const {
    auto track = layer_transform_keys.find(layer_id);
    // A layer without a track has the default state at all frames, whatever its loop says.
    if (track == layer_transform_keys.end()) return LayerTransformState();
    const int at = _looped_frame(LAYER_TARGET, layer_id, frame.value_or(current_frame));
    return evaluate_track(track->second, at, easing_of(layer_interpolation, layer_id), LayerTransformState());
}

QTransform RasterProject::layer_qtransform(const QString& layer_id, std::optional<int> frame) const {
    return layer_transform(layer_transform_state(layer_id, frame), width, height);
}

LayerTransformState RasterProject::group_transform_state(const QString& group_id, std::optional<int> frame) const {
    auto track = group_transform_keys.find(group_id);
    if (track == group_transform_keys.end()) return LayerTransformState();
    const int at = _looped_frame(GROUP_TARGET, group_id, frame.value_or(current_frame));
    return evaluate_track(track->second, at, easing_of(group_interpolation, group_id), LayerTransformState());
}

QTransform RasterProject::group_qtransform(const QString& group_id, std::optional<int> frame) const {
    return layer_transform(group_transform_state(group_id, frame), width, height);
}

QTransform RasterProject::effective_layer_qtransform(const QString& layer_id, std::optional<int> frame) const {
    const Layer* target = layer(layer_id);
    if (!target) return QTransform();
    const QTransform own = layer_qtransform(layer_id, frame);
    // A group id that matches no existing group is treated like no group, so the layer still gets
    // its own transform.
    if (target->group_id.isEmpty() || !group(target->group_id)) return own;
    // QTransform products apply the left factor first: the layer moves within its group, then the
    // group moves the result. Swapping the factors would change the picture as soon as rotation or
    // scale is involved.
    return own * group_qtransform(target->group_id, frame);
}

// ---- Key edits ---------------------------------------------------------------

void RasterProject::set_camera_key(int frame, const CameraState& state) {
    // A frame outside the timeline is moved to its nearest end: with a range of 1 to 50, a key for
    // frame 60 lands on 50 and replaces one already there.
    camera_keys[clamp(frame, frame_start, frame_end)] = state.normalized();
    modified = true;
}

bool RasterProject::delete_camera_key(int frame) {
    if (!erase_key_unless_last(camera_keys, frame)) return false;
    modified = true;
    return true;
}

bool RasterProject::set_layer_transform_key(const QString& layer_id, int frame, const LayerTransformState& state) {
    const Layer* target = layer(layer_id);
    if (!target) return false;
    layer_transform_keys[layer_id][clamp(frame, frame_start, frame_end)] = state.normalized();
    // try_emplace sets the default easing only for a layer that has none, so adding further keys
    // does not reset a chosen easing.
    layer_interpolation.try_emplace(layer_id, QString::fromLatin1(DEFAULT_INTERPOLATION));
    // Images cached under the old revision can never be used again.
    touch_layer(target->id);
    modified = true;
    return true;
}

bool RasterProject::delete_layer_transform_key(const QString& layer_id, int frame) {
    auto track = layer_transform_keys.find(layer_id);
    if (track == layer_transform_keys.end() || !erase_key_unless_last(track->second, frame)) return false;
    // The track may still exist when its layer does not, so the layer is looked up before it is
    // touched.
    if (layer(layer_id)) touch_layer(layer_id);
    modified = true;
    return true;
}

bool RasterProject::set_group_transform_key(const QString& group_id, int frame, const LayerTransformState& state) {
    LayerGroup* target = group(group_id);
    if (!target) return false;
    group_transform_keys[group_id][clamp(frame, frame_start, frame_end)] = state.normalized();
    group_interpolation.try_emplace(group_id, QString::fromLatin1(DEFAULT_INTERPOLATION));
    // Marks the group itself as changed, as touch_layer does for a layer key.
    target->touch();
    modified = true;
    return true;
}

bool RasterProject::delete_group_transform_key(const QString& group_id, int frame) {
    auto track = group_transform_keys.find(group_id);
    if (track == group_transform_keys.end() || !erase_key_unless_last(track->second, frame)) return false;
    if (LayerGroup* target = group(group_id)) target->touch();
    modified = true;
    return true;
}

// Key frames in ascending order, as the maps hold them. An empty id means the active layer or
// group, and a target without a track gives an empty list.
std::vector<int> RasterProject::animation_keys(const QString& target, const QString& layer_id) const {
    switch (target_kind(target)) {
        case Target::Camera: {
            std::vector<int> frames;
            frames.reserve(camera_keys.size());
            for (const auto& key : camera_keys) frames.push_back(key.first);
            return frames;
        }
        case Target::Group: {
            auto track = group_transform_keys.find(layer_id.isEmpty() ? active_group_id : layer_id);
            return track == group_transform_keys.end() ? std::vector<int>{} : frames_of(track->second);
        }
        case Target::Layer: {
            auto track = layer_transform_keys.find(layer_id.isEmpty() ? active_layer_id : layer_id);
            return track == layer_transform_keys.end() ? std::vector<int>{} : frames_of(track->second);
        }
    }
    return {};
}

void RasterProject::set_animation_interpolation(const QString& target, const QString& mode, const QString& layer_id) {
    const QString easing = sanitize_interpolation(mode);
    switch (target_kind(target)) {
        case Target::Camera:
            camera_interpolation = easing;
            break;
        case Target::Group: {
            // Easing of an id that is no group would only linger until the
            // next normalization.
            const QString id = layer_id.isEmpty() ? active_group_id : layer_id;
            // Leaves before the modified flag is set, so a refused call does not mark the project
            // as changed.
            if (!group(id)) return;
            group_interpolation[id] = easing;
            break;
        }
        case Target::Layer: {
            const QString id = layer_id.isEmpty() ? active_layer_id : layer_id;
            if (!layer(id)) return;
            layer_interpolation[id] = easing;
            break;
        }
    }
    modified = true;
}

// ---- Timing of one layer -----------------------------------------------------

void RasterProject::_shift_layer_animation_track(const QString& layer_id, int start_frame, int delta) {
    if (delta == 0) return;
    TransformTrack& track = layer_transform_keys[layer_id];
    // Builds a second map so that moved keys cannot overwrite ones still waiting to move. With
    // start_frame 10 and delta 3, keys 5, 10 and 12 become 5, 13 and 15. If a negative delta lands
    // a key on an earlier one, the moved key wins.
    TransformTrack shifted(track.begin(), track.lower_bound(start_frame));
    for (auto key = track.lower_bound(start_frame); key != track.end(); ++key)
        shifted.insert_or_assign(key->first + delta, key->second);
    track = std::move(shifted);

    auto entry = animation_loops.find(_loop_key(LAYER_TARGET, layer_id));
    if (entry == animation_loops.end() || !entry->second.is_object()) return;
    LoopInfo& loop = entry->second;
    const int start = loop_int(loop, "start", frame_start);
    const int end = loop_int(loop, "end", start);
    // With start_frame 10 and delta 3, a loop 12 to 20 moves whole to 15 to 23, a loop 5 to 20
    // stretches to 5 to 23, and a loop 2 to 8 stays.
    if (start >= start_frame) {
        loop["start"] = start + delta;
        loop["end"] = end + delta;
    } else if (end >= start_frame) {
        loop["end"] = end + delta;
    }
}

void RasterProject::_remove_layer_animation_time(const QString& layer_id, int start_frame, int end_frame) {
    // Both ends belong to the removed range, hence the + 1. A reversed range gives a count of zero
    // or less and changes nothing.
    const int count = end_frame - start_frame + 1;
    if (count <= 0) return;
    if (auto found = layer_transform_keys.find(layer_id); found != layer_transform_keys.end()) {
        TransformTrack& track = found->second;
        TransformTrack kept(track.begin(), track.lower_bound(start_frame));
        // Keys inside the range are dropped and later ones close the gap: removing 11 to 15 turns
        // keys 10, 12 and 20 into 10 and 15. The first key that can move lands on start_frame, so
        // it never meets a kept one.
        for (auto key = track.upper_bound(end_frame); key != track.end(); ++key)
            kept.insert_or_assign(key->first - count, key->second);
        track = std::move(kept);
    }

    auto entry = animation_loops.find(_loop_key(LAYER_TARGET, layer_id));
    if (entry == animation_loops.end() || !entry->second.is_object()) return;
    LoopInfo& loop = entry->second;
    const int start = loop_int(loop, "start", frame_start);
    const int end = loop_int(loop, "end", start);
    // Only ends that lie after the removed range move. Removing 11 to 15 turns a loop 20 to 30
    // into 15 to 25, and a loop 5 to 30 into 5 to 25.
    const int new_start = start > end_frame ? start - count : start;
    loop["start"] = new_start;
    loop["end"] = end > end_frame ? end - count : std::max(new_start, end);
}

// The last frame that drawings, transform keys or loops still use, and frame_start when there are
// none. _trim_timeline_tail_after_layer_edit uses it as the lower limit for the new timeline end.
int RasterProject::_highest_existing_animation_frame() const {
    int highest = frame_start;
    for (const auto& entry : keys) {
        if (entry.second && !entry.second->empty()) highest = std::max(highest, *std::prev(entry.second->end()));
    }
    if (!camera_keys.empty()) highest = std::max(highest, camera_keys.rbegin()->first);
    for (const auto& track : layer_transform_keys) {
        if (!track.second.empty()) highest = std::max(highest, track.second.rbegin()->first);
    }
    for (const auto& track : group_transform_keys) {
        if (!track.second.empty()) highest = std::max(highest, track.second.rbegin()->first);
    }
    // Disabled loops count as well, since their stored range would otherwise be cut by a shorter
    // timeline.
    for (const auto& entry : animation_loops) {
        if (!entry.second.is_object()) continue;
        const int start = loop_int(entry.second, "start", frame_start);
        highest = std::max(highest, loop_int(entry.second, "end", start));
    }
    return highest;
}

void RasterProject::_trim_timeline_tail_after_layer_edit(int count) {
    if (count <= 0) return;
    // Shortens by count, but not past content that is still in use: with an end of 120, a count of
    // 10 and a key at 115, the new end is 115. This comes first because the clamps below use the
    // new frame_end, and playback_end in turn needs the new playback_start.
    frame_end = std::max(std::max(frame_start, frame_end - count), _highest_existing_animation_frame());
    current_frame = clamp(current_frame, frame_start, frame_end);
    playback_start = clamp(playback_start, frame_start, frame_end);
    playback_end = clamp(playback_end, playback_start, frame_end);
}

// ---- Normalization -----------------------------------------------------------

void RasterProject::_normalize_animation_tracks() {
    const int start = frame_start;
    const int end = frame_end;

    // Read before the keys are cut, because keys ahead of the new start still shape the value
    // there. try_emplace then uses it only if no key sits on the start already.
    const CameraState camera_at_start = camera_state(start);
    drop_outside(camera_keys, start, end);
    camera_keys.try_emplace(start, camera_at_start);

    auto normalize_tracks = [&](auto& tracks, std::map<QString, QString>& easing, const QStringList& ids) {
        for (auto track = tracks.begin(); track != tracks.end();) {
            if (ids.contains(track->first)) {
                drop_outside(track->second, start, end);
                ++track;
            } else {
                track = tracks.erase(track);
            }
        }
        for (const QString& id : ids) {
            // Creates the track if the id has none; being empty, it then receives one default key
            // at the start.
            TransformTrack& track = tracks[id];
            // Every remaining key lies at or after the start, so the value at
            // the start is that of the first one.
            if (!track.count(start))
                track.emplace(start, track.empty() ? LayerTransformState() : track.begin()->second);
            easing[id] = sanitize_interpolation(easing_of(easing, id));
        }
        for (auto name = easing.begin(); name != easing.end();)
            name = ids.contains(name->first) ? std::next(name) : easing.erase(name);
    };
    QStringList layer_ids;
    for (const auto& item : layers) layer_ids << item->id;
    normalize_tracks(layer_transform_keys, layer_interpolation, layer_ids);
    QStringList group_ids;
    for (const auto& item : groups) group_ids << item->id;
    normalize_tracks(group_transform_keys, group_interpolation, group_ids);

    for (auto entry = animation_loops.begin(); entry != animation_loops.end();) {
        const QString& key = entry->first;
        // Camera loops always have an owner. For the others, the prefix and the colon are cut off
        // and the rest must be the id of an existing layer or group.
        const bool owned =
            key == CAMERA_TARGET ||
            (key.startsWith(LAYER_TARGET + QLatin1Char(':')) && layer_ids.contains(key.mid(LAYER_TARGET.size() + 1))) ||
            (key.startsWith(GROUP_TARGET + QLatin1Char(':')) && group_ids.contains(key.mid(GROUP_TARGET.size() + 1)));
        if (!owned || !entry->second.is_object()) {
            entry = animation_loops.erase(entry);
            continue;
        }
        LoopInfo& loop = entry->second;
        // On a timeline 1 to 50, a loop 10 to 80 becomes 10 to 50. One at 60 to 80 becomes 50 to
        // 50: the record stays, but _looped_frame ignores it because its end is not after its
        // start.
        const int loop_start = clamp(loop_int(loop, "start", start), start, end);
        loop["start"] = loop_start;
        loop["end"] = clamp(loop_int(loop, "end", end), loop_start, end);
        ++entry;
    }
}

}  // namespace ov
