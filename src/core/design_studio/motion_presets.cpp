/*
 * Turns a preset id into keys on the scene's timeline. apply_motion_preset finds the preset row,
 * grows the frame range, then takes the camera path or goes through the layers one by one. A
 * layer's pose is read at its own start frame, preset_keys derives the new keys from that pose,
 * and animate_layer writes them. The range has to grow first, because both paths cut their end
 * frame at project.frame_end. An unknown id leaves the project untouched.
 */
#include "core/design_studio/motion_presets.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/constants.h"
#include "core/design_studio/design_presets.h"
#include "core/numeric.h"

namespace ov {

namespace {

using Key = std::pair<int, LayerTransformState>;

// The preset's keys for one layer in writing order (key at s, keys between,
// key at e): on a shared frame the later one wins.
std::vector<Key> preset_keys(const QString& id, const LayerTransformState& b, int s, int e, double w, double h) {
    const auto with = [&](const TransformChanges& changes) { return _state_with(b, changes); };
    // The end key sets full opacity whatever the layer had, so a layer at 0.5 finishes its
    // entrance at 1.0; the other fields end at the base pose.
    const auto enter = [&](const TransformChanges& from) {
        return std::vector<Key>{{s, with(from)}, {e, with({.opacity = 1.0})}};
    };
    // The reverse of enter: base pose at full opacity first, changed state last.
    const auto leave = [&](const TransformChanges& to) {
        return std::vector<Key>{{s, with({.opacity = 1.0})}, {e, with(to)}};
    };
    const double tx = b.translate_x(), ty = b.translate_y();
    // Middle frame: s = 1 and e = 25 give 13. With e = s + 1 it falls on e, where the last key
    // replaces it.
    const int m = s + std::max(1, (e - s) / 2);

    if (id == QLatin1String("fade_in")) return enter({.opacity = 0.0});
    if (id == QLatin1String("fade_out")) return leave({.opacity = 0.0});
    // Offsets are shares of the project size added to the base position: with w = 1000 and tx = 40
    // this starts at -510 and ends at 40.
    if (id == QLatin1String("slide_left")) return enter({.translate_x = tx - 0.55 * w, .opacity = 0.0});
    if (id == QLatin1String("slide_right")) return enter({.translate_x = tx + 0.55 * w, .opacity = 0.0});
    if (id == QLatin1String("slide_up")) return enter({.translate_y = ty + 0.55 * h, .opacity = 0.0});
    if (id == QLatin1String("slide_down")) return enter({.translate_y = ty - 0.55 * h, .opacity = 0.0});
    if (id == QLatin1String("slide_out_left")) return leave({.translate_x = tx - 1.1 * w, .opacity = 0.0});
    if (id == QLatin1String("slide_out_right")) return leave({.translate_x = tx + 1.1 * w, .opacity = 0.0});
    if (id == QLatin1String("slide_out_top")) return leave({.translate_y = ty - 1.1 * h, .opacity = 0.0});
    if (id == QLatin1String("slide_out_bottom")) return leave({.translate_y = ty + 1.1 * h, .opacity = 0.0});
    // Start scales are absolute, not factors of the base: a layer at scale 2 goes from 0.12 to 2.
    if (id == QLatin1String("pop_in")) return enter({.scale_x = 0.12, .scale_y = 0.12, .opacity = 0.0});
    if (id == QLatin1String("zoom_in")) return enter({.scale_x = 0.55, .scale_y = 0.55, .opacity = 0.0});
    if (id == QLatin1String("zoom_out")) return enter({.scale_x = 1.45, .scale_y = 1.45, .opacity = 0.0});
    if (id == QLatin1String("spin_in")) {
        return enter({.scale_x = 0.35, .scale_y = 0.35, .rotation = b.rotation() - 180.0, .opacity = 0.0});
    }
    if (id == QLatin1String("wipe_x")) {
        return {{s, with({.scale_x = 0.01, .opacity = 0.0})},
                {e, with({.scale_x = std::max(0.01, b.scale_x()), .opacity = 1.0})}};
    }
    if (id == QLatin1String("wipe_y")) {
        return {{s, with({.scale_y = 0.01, .opacity = 0.0})},
                {e, with({.scale_y = std::max(0.01, b.scale_y()), .opacity = 1.0})}};
    }
    if (id == QLatin1String("pulse")) {
        // Neither this nor float sets opacity, so the layer keeps its own. First and last keys are
        // equal, so a loop over s to e closes without a jump.
        return {{s, with({})}, {m, with({.scale_x = b.scale_x() * 1.1, .scale_y = b.scale_y() * 1.1})}, {e, with({})}};
    }
    if (id == QLatin1String("float")) {
        const TransformChanges low{.translate_y = ty + 0.035 * h};
        return {{s, with(low)}, {m, with({.translate_y = ty - 0.035 * h})}, {e, with(low)}};
    }
    if (id == QLatin1String("shake")) {
        std::vector<Key> keys{{s, with({})}};
        const int span = e - s;
        // One step per two frames, held between 3 and 10: a span of 12 gives 6 steps, with keys at
        // s + 2, 4, 6, 8 and 10 between the two rest keys.
        const int steps = std::clamp(span / 2, 3, 10);
        for (int k = 1; k < steps; ++k) {
            const double d = k % 2 == 1 ? -1.0 : 1.0;
            const int frame = s + round_half_even(double(span) * k / steps);
            keys.emplace_back(frame, with({.translate_x = tx + d * 0.014 * w, .rotation = b.rotation() + d * 1.2}));
        }
        keys.emplace_back(e, with({}));
        return keys;
    }
    return {};
}

// Grows the frame range so that it ends at `required` or later.
void grow_range(RasterProject& project, std::int64_t start, std::int64_t required) {
    // The caller caps `required` at MAX_FRAME, so it fits an int.
    const int end = static_cast<int>(required);
    // The run starts at or past the range end, so both ends are set outright, even if playback_end
    // was later. With frame_end 1, a run from frame 1 for 28 frames sets both to 29.
    if (project.frame_end <= start) {
        // Reached only when the cap at MAX_FRAME leaves `required` no later than `start`; nothing
        // changes, so the project is not marked modified.
        if (project.frame_end == end && project.playback_end == end) return;
        project.frame_end = end;
        project.playback_end = end;
    } else if (required > project.frame_end) {
        project.frame_end = end;
        // Playback only moves later here: frame_end 96 and playback_end 150 become 120 and 150 for
        // a required 120.
        project.playback_end = std::max(project.playback_end, end);
    } else {
        return;
    }
    project.modified = true;
}

int animate_camera(RasterProject& project, const QString& preset_id, const MotionPreset& preset, std::int64_t start,
                   std::int64_t length) {
    const std::int64_t end = std::min<std::int64_t>(project.frame_end, start + length);
    if (end <= start) return 0;
    // Read before any key is written, since both new keys are derived from this one state.
    const CameraState base = project.camera_state(static_cast<int>(start));
    CameraState first, last;
    if (preset_id == QLatin1String("camera_pan")) {
        // The pan runs evenly through the base position: at width 1000, from pan_x - 80 to pan_x +
        // 80.
        const double shift = 0.08 * project.width;
        first = CameraState(base.pan_x() - shift, base.pan_y(), base.zoom(), base.rotation());
        last = CameraState(base.pan_x() + shift, base.pan_y(), base.zoom(), base.rotation());
    } else {
        // Every id but camera_pan lands here, including a layer preset sent to the camera by its
        // target.
        first = CameraState(base.pan_x(), base.pan_y(), std::max(0.01, base.zoom() * 0.88), base.rotation());
        last = CameraState(base.pan_x(), base.pan_y(), std::max(0.01, base.zoom() * 1.08), base.rotation());
    }
    project.set_camera_key(static_cast<int>(start), first);
    project.set_camera_key(static_cast<int>(end), last);
    project.camera_interpolation = preset.interpolation;
    project.camera_enabled = true;
    project.modified = true;
    return 1;
}

void animate_layer(RasterProject& project, const QString& preset_id, const MotionPreset& preset,
                   const QString& layer_id, int s, int e) {
    // Sampled once, before the loop below writes keys that would change what this frame evaluates
    // to.
    const LayerTransformState base = _layer_base_state(project, layer_id, s);
    for (const auto& [frame, state] : preset_keys(preset_id, base, s, e, project.width, project.height)) {
        project.set_layer_transform_key(layer_id, frame, state);
    }
    project.layer_interpolation[layer_id] = preset.interpolation;
    project.touch_layer(layer_id);
    if (preset.loop) {
        // The loop covers exactly the frames just keyed and replaces any entry the layer already
        // had under this key.
        LoopInfo loop = LoopInfo::object();
        loop["enabled"] = true;
        loop["start"] = s;
        loop["end"] = e;
        loop["mode"] = "Cycle";
        project.animation_loops[RasterProject::_loop_key(QStringLiteral("layer"), layer_id)] = std::move(loop);
    }
}

}  // namespace

// Normalizing runs on the finished state, so kept fields pass through it as well as replaced ones;
// empty changes give a normalized copy.
LayerTransformState _state_with(const LayerTransformState& state, const TransformChanges& changes) {
    return LayerTransformState(changes.translate_x.value_or(state.translate_x()),
                               changes.translate_y.value_or(state.translate_y()),
                               changes.scale_x.value_or(state.scale_x()), changes.scale_y.value_or(state.scale_y()),
                               changes.rotation.value_or(state.rotation()), changes.opacity.value_or(state.opacity()))
        .normalized();
}

LayerTransformState _layer_base_state(const RasterProject& project, const QString& layer_id, int frame) {
    return project.layer_transform_state(layer_id, frame);
}

int apply_motion_preset(RasterProject& project, const QString& preset_id, const QString& target, int start_frame,
                        int duration, const QStringList& layer_ids, int stagger) {
    const MotionPreset* preset = MOTION_PRESETS.find(preset_id);
    if (!preset) return 0;
    // 64-bit: hostile durations and staggers overflow an int.
    const std::int64_t start = std::max(start_frame, project.frame_start);
    // A duration of 0 or less counts as one frame, and a negative stagger as none.
    const std::int64_t length = std::max(1, duration);
    const std::int64_t step = std::max(0, stagger);
    const std::int64_t count = layer_ids.size();
    // Offset of the last layer: three ids with a stagger of 5 add 10 frames. Ids that are not in
    // the project still count here.
    const std::int64_t spread = count >= 2 ? step * (count - 1) : 0;
    // No key may lie past the last frame a project holds.
    grow_range(project, start, std::min<std::int64_t>(start + length + spread, MAX_FRAME));

    // A camera preset goes to the camera whatever the target says; the layer ids are then not
    // animated.
    if (target.toLower() == QLatin1String("camera") || preset->camera) {
        return animate_camera(project, preset_id, *preset, start, length);
    }

    const QStringList wanted = layer_ids.isEmpty() ? QStringList{project.active_layer().id} : layer_ids;
    int animated = 0;
    std::int64_t position = 0;
    for (const QString& id : wanted) {
        if (!project.layer(id)) continue;
        // `position` advances only for layers that exist, so a missing id leaves no gap in the
        // stagger. Stopping one frame before the range end leaves room for an end key: with
        // frame_end 100, a start of 120 becomes 99 and the run ends at 100.
        const std::int64_t s = std::min<std::int64_t>(project.frame_end - 1, start + step * position++);
        const std::int64_t e = std::min<std::int64_t>(project.frame_end, s + length);
        if (e <= s) continue;
        animate_layer(project, preset_id, *preset, id, static_cast<int>(s), static_cast<int>(e));
        ++animated;
    }
    if (animated > 0) {
        project.scene_cache.clear();
        project.modified = true;
    }
    return animated;
}

}  // namespace ov
