// The animation panel's window and the transform-key commands.

#include <QCheckBox>
#include <QComboBox>
#include <QTimer>
#include <algorithm>
#include <type_traits>

#include "core/canvas/raster_canvas.h"
#include "core/localization/localization.h"
#include "core/timeline/timeline_engine.h"
#include "ui/creative_panels/floating_tool_window.h"
#include "ui/main_window/animation_panel.h"
#include "ui/main_window/animation_rules.h"
#include "ui/main_window/dialog_seam.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/tool_window_factory.h"
#include "ui/timeline_ui/timeline_widget.h"

namespace ov {

namespace {

// Lower-case kind names that is_camera, is_group and target_kind compare against or return. The
// same strings are the track kinds passed to the project's key, easing and loop calls, and they go
// into the history steps and the clipboard, so changing one affects stored steps as well as this
// file.
const QString CAMERA = QStringLiteral("camera");
const QString GROUP = QStringLiteral("group");
const QString LAYER = QStringLiteral("layer");

// Case is ignored because the target may arrive as a display name: "Camera" and "camera" both
// match. Every target test in this file goes through these two helpers, so raw and normalised
// names can be mixed freely.
bool is_camera(const QString& target) { return target.toLower() == CAMERA; }
bool is_group(const QString& target) { return target.toLower() == GROUP; }

// "camera", "group" or "layer", as the history and the clipboard store it.
QString target_kind(const QString& target) {
    if (is_camera(target)) return CAMERA;
    if (is_group(target)) return GROUP;
    // Anything that is neither camera nor group counts as a layer, so an unknown or empty target
    // falls into the layer branch here and in the other helpers instead of being refused.
    return LAYER;
}

// A target with no entry of its own has the default easing. The lookup uses find, so asking for an
// easing never adds an entry to the map.
QString easing_in(const std::map<QString, QString>& easing, const QString& id) {
    auto found = easing.find(id);
    return found == easing.end() ? QString::fromLatin1(DEFAULT_INTERPOLATION) : found->second;
}

// The camera has a single easing for the whole project, so the id is ignored for it. Groups and
// layers each keep one easing per id, which applies to the whole track and not to a single key.
QString track_easing(const RasterProject& project, const QString& target, const QString& id) {
    if (is_camera(target)) return project.camera_interpolation;
    return easing_in(is_group(target) ? project.group_interpolation : project.layer_interpolation, id);
}

// A null Json stands for "no key on this frame". The before and after values of an AnimationStep
// rely on that, so setting a first key gives null to value and a deletion gives value to null.
template <class S>
Json stored_key_json(const std::map<int, S>& track, int frame) {
    auto key = track.find(frame);
    return key == track.end() ? Json() : key->second.to_json();
}

// The stored key at the frame as JSON, null when there is none.
Json key_json(const RasterProject& project, const QString& target, const QString& id, int frame) {
    if (is_camera(target)) return stored_key_json(project.camera_keys, frame);
    // Read-only lookup with find, unlike _animation_track, which creates a missing track. A target
    // without any track therefore reports null and the project stays unchanged.
    const auto& tracks = is_group(target) ? project.group_transform_keys : project.layer_transform_keys;
    auto track = tracks.find(id);
    return track == tracks.end() ? Json() : stored_key_json(track->second, frame);
}

// The target's value at the frame, loop and easing applied.
template <class S>
S evaluated(const RasterProject& project, const QString& target, const QString& id, int frame);

// The camera has one track, so target and id go unused. They stay in the signature so that the
// generic lambdas passed to std::visit can call evaluated<State> the same way for both state
// types.
template <>
CameraState evaluated<CameraState>(const RasterProject& project, const QString&, const QString&, int frame) {
    return project.camera_state(frame);
}

// Must not be called for the camera: a camera target would fall through to the layer branch.
// Callers keep to this by checking is_camera first or by taking State from the track that
// _animation_track returned for the same target.
template <>
LayerTransformState evaluated<LayerTransformState>(const RasterProject& project, const QString& target,
                                                   const QString& id, int frame) {
    return is_group(target) ? project.group_transform_state(id, frame) : project.layer_transform_state(id, frame);
}

// Gives a value on every frame, keyed or not, where key_json gives one only on a stored key. That
// is why copying works between keys.
Json evaluated_json(const RasterProject& project, const QString& target, const QString& id, int frame) {
    if (is_camera(target)) return project.camera_state(frame).to_json();
    return evaluated<LayerTransformState>(project, target, id, frame).to_json();
}

// After a direct write into a track: the owner's caches go stale with its
// revision, as they do after the project's own key setters.
void mark_track_written(RasterProject& project, const QString& target, const QString& id) {
    // The group or layer is looked up first and skipped when it no longer resolves. The camera has
    // no owner to touch, so for it only the project's modified flag is raised.
    if (is_group(target)) {
        if (LayerGroup* group = project.group(id)) group->touch();
    } else if (!is_camera(target) && project.layer(id)) {
        project.touch_layer(id);
    }
    project.modified = true;
}

QString target_label(const QString& target) {
    if (is_camera(target)) return QStringLiteral("Camera");
    return is_group(target) ? QStringLiteral("Group") : QStringLiteral("Layer");
}

QString key_kind_name(const QString& target) {
    if (is_camera(target)) return QStringLiteral("camera");
    return is_group(target) ? QStringLiteral("group-transform") : QStringLiteral("layer-transform");
}

// The Animate choice, the camera before the panel exists.
QString panel_target(const MainWindow& window) {
    // Returns a copy of the panel's own spelling of the target, so callers pass it through
    // target_kind before handing it to the project.
    return window.animation_panel ? window.animation_panel->target_name() : CAMERA;
}

struct ChosenTarget {
    QString target;
    QString id;
};

// The panel's target with its id; nothing, with the refusal posted, for the
// group target without an active group.
std::optional<ChosenTarget> chosen_target(MainWindow& window, const QString& group_refusal) {
    // The id is resolved from the target once, and callers use this pair for the whole command so
    // that reading, writing and history all address the same track. For the camera the id is
    // empty, which is valid; an empty id is refused only for a group.
    ChosenTarget chosen{panel_target(window), QString()};
    chosen.id = window._animation_target_id(chosen.target);
    if (is_group(chosen.target) && chosen.id.isEmpty()) {
        window._status(group_refusal);
        return std::nullopt;
    }
    return chosen;
}

}  // namespace

// ---- The panel and its window -------------------------------------------------

void MainWindow::_build_animation_dock() {
    // The panel is created before its window because make_tool_window takes it as content. From
    // here on panel_target reads the panel's choice instead of falling back to the camera.
    animation_panel = new AnimationPanel(this);
    animation_dock = make_tool_window(this, QStringLiteral("Transform Keys & Auto Tween"), animation_panel,
                                      QStringLiteral("TransformKeysAutoTweenWindow"), {390, 720}, {280, 360});

    AnimationPanel* p = animation_panel;
    connect(p, &AnimationPanel::target_changed, this, [this] { _sync_animation_panel(); });
    connect(p, &AnimationPanel::values_edited, this, &MainWindow::_animation_values_edited);
    connect(p, &AnimationPanel::interpolation_changed, this, &MainWindow::_animation_interpolation_changed);
    connect(p, &AnimationPanel::camera_enabled_changed, this, &MainWindow::_camera_enabled_changed);
    connect(p, &AnimationPanel::key_requested, this, [this] { _set_animation_key(); });
    connect(p, &AnimationPanel::delete_requested, this, &MainWindow::_delete_animation_key);
    // Both jump buttons share one handler, and the sign of the argument picks the side: -1 looks
    // for an earlier key, 1 for a later one.
    connect(p, &AnimationPanel::previous_requested, this, [this] { _jump_animation_key(-1); });
    connect(p, &AnimationPanel::next_requested, this, [this] { _jump_animation_key(1); });
    connect(p, &AnimationPanel::reset_requested, this, &MainWindow::_reset_animation_values);
    connect(p, &AnimationPanel::tween_requested, this, &MainWindow::_create_auto_tween);
    connect(p, &AnimationPanel::loop_requested, this, &MainWindow::_create_animation_loop);
    connect(p, &AnimationPanel::break_loop_requested, this, &MainWindow::_break_animation_loop);
    connect(p, &AnimationPanel::copy_requested, this, &MainWindow::_copy_animation_key);
    connect(p, &AnimationPanel::paste_requested, this, &MainWindow::_paste_animation_key);
    connect(p, &AnimationPanel::reverse_requested, this, &MainWindow::_reverse_animation_keys);
    connect(p, &AnimationPanel::bake_requested, this, &MainWindow::_bake_animation_keys);
    connect(p, &AnimationPanel::inbetween_requested, this, &MainWindow::_create_ratio_inbetween);
    connect(p, &AnimationPanel::mirror_requested, this, &MainWindow::_mirror_animation_value);
    // The panel announced its first target before anything listened.
    _sync_animation_panel();
}

// Pushes the project's state into the panel: the evaluated values at the current frame, the
// easing, whether a key sits exactly there, the key count, the camera switch and the loop. It
// overwrites whatever the fields held, so values typed without Auto Key last only until the next
// call unless a key is set first.
void MainWindow::_sync_animation_panel() {
    if (!animation_panel || !project) return;
    _guarded("Show the transform keys", [&] {
        RasterProject& scene = *project;
        const QString target = animation_panel->target_name();
        const int frame = scene.current_frame;
        const QString id = _animation_target_id(target);
        // Only the group target can lack its owner.
        const bool available = !is_group(target) || !id.isEmpty();
        AnimationPanelValues shown;
        std::vector<int> keys;
        if (is_camera(target)) {
            const CameraState value = scene.camera_state(frame);
            // The panel has two scale fields but the camera has one zoom, so the zoom fills both.
            // Opacity does not apply to the camera and is shown as 1. _animation_state_from_panel
            // reads the zoom back from scale_x.
            shown = {value.pan_x(), value.pan_y(), value.zoom(), value.zoom(), value.rotation(), 1.0};
            keys = scene.animation_keys(CAMERA);
        } else {
            LayerTransformState value;
            // For a group target without an active group the state stays at its defaults and the
            // key list stays empty, so the panel gets a count of 0 and no exact key, along with
            // available set to false.
            if (available) {
                value = evaluated<LayerTransformState>(scene, target, id, frame);
                keys = scene.animation_keys(target_kind(target), id);
            }
            shown = {value.translate_x(), value.translate_y(), value.scale_x(),
                     value.scale_y(),     value.rotation(),    value.opacity()};
        }
        // The binary search needs the frames in ascending order, as do the bound searches in the
        // jump and in-between commands. With keys on 1, 10 and 20, frame 10 is exact and frame 12
        // is not.
        const bool exact = std::binary_search(keys.begin(), keys.end(), frame);
        animation_panel->set_state(shown, track_easing(scene, target, id), exact, static_cast<int>(keys.size()),
                                   scene.camera_enabled, scene.animation_loop(target_kind(target), id), available);
    });
}

// ---- Targets and tracks ---------------------------------------------------------

QString MainWindow::_animation_target_id(const QString& target) {
    if (is_camera(target)) return QString();
    if (is_group(target)) {
        LayerGroup* group = project->active_group();
        return group ? group->id : QString();
    }
    return project->active_layer_id;
}

// Differs from _animation_target_id when a group target has no active group, and for the camera:
// both yield the active layer's id here instead of an empty string. Use the other method where a
// missing group has to be noticed.
QString MainWindow::_animation_owner_id(const QString& target) {
    if (is_group(target)) {
        if (LayerGroup* group = project->active_group()) return group->id;
    }
    return project->active_layer_id;
}

// Returns a pointer into the project, and the subscript creates an empty track when the id has
// none. Callers therefore settle the target with chosen_target first and call this inside the
// transaction that writes the keys. The pointer's type follows the target, which lets std::visit
// pick the matching State.
MainWindow::AnimationTrack MainWindow::_animation_track(const QString& target, const QString& id) {
    if (is_camera(target)) return &project->camera_keys;
    if (is_group(target)) return &project->group_transform_keys[id];
    return &project->layer_transform_keys[id];
}

std::variant<CameraState, LayerTransformState> MainWindow::_animation_state_from_panel(const QString& target) {
    // Without a panel the default values are used. For the camera only scale_x counts: fields of
    // scale_x 2 and scale_y 3 pass a zoom of 2 on to normalized(), and opacity is dropped.
    const AnimationPanelValues values = animation_panel ? animation_panel->values() : AnimationPanelValues();
    if (is_camera(target)) return CameraState(values.x, values.y, values.scale_x, values.rotation).normalized();
    return LayerTransformState(values.x, values.y, values.scale_x, values.scale_y, values.rotation, values.opacity)
        .normalized();
}

// The common last step after a change to keys, easing or loops. The canvas is invalidated before
// it is refreshed so that the frame is drawn from the new values, and the panel is synced at the
// end so its fields show what the project now holds.
void MainWindow::_refresh_animation() {
    if (canvas) {
        canvas->invalidate();
        canvas->refresh_frame();
        canvas->sync_text_editor();
    }
    if (timeline_widget) timeline_widget->update();
    // Starting a QTimer that is already running restarts its interval, so a run of quick edits
    // keeps pushing the thumbnail update back instead of triggering one per edit.
    if (_thumbnail_timer) _thumbnail_timer->start();
    _sync_animation_panel();
}

// ---- Keys -------------------------------------------------------------------------

bool MainWindow::_set_animation_key() {
    bool stored = false;
    _guarded("Set an animation key", [&] { stored = _store_animation_key(); });
    return stored;
}

// Does the actual work of setting a key from the panel's fields, without a _guarded call of its
// own; auto key, reset and auto tween call it from inside theirs. Returns false when nothing was
// stored, which _create_auto_tween uses to stop.
bool MainWindow::_store_animation_key() {
    if (!project) return false;
    RasterProject& scene = *project;
    const std::optional<ChosenTarget> chosen =
        chosen_target(*this, QStringLiteral("Create or select a layer group before setting a group animation key"));
    if (!chosen) return false;
    const QString& target = chosen->target;
    const QString& id = chosen->id;
    const QString easing =
        sanitize_interpolation(animation_panel ? combo_source_text(animation_panel->interpolation) : QString());
    const int frame = scene.current_frame;
    // The old key and old easing have to be read before the setters below run, since those
    // overwrite both. Together they form the undo side of the history step.
    const Json before = key_json(scene, target, id, frame);
    const QString before_easing = track_easing(scene, target, id);
    const auto value = _animation_state_from_panel(target);
    Json after;
    if (is_camera(target)) {
        const CameraState& state = std::get<CameraState>(value);
        scene.set_camera_key(frame, state);
        after = state.to_json();
    } else {
        const LayerTransformState& state = std::get<LayerTransformState>(value);
        const bool set = is_group(target) ? scene.set_group_transform_key(id, frame, state)
                                          : scene.set_layer_transform_key(id, frame, state);
        // A refused key leaves before the easing is changed, so a failed call records no history
        // and posts no success message.
        if (!set) return false;
        after = state.to_json();
    }
    // Easing belongs to the track, so setting one key also applies the panel's easing to the
    // track's other keys. That is why the history step carries an easing pair next to the key
    // pair.
    scene.set_animation_interpolation(target_kind(target), easing, id);
    // Setting the same value with the same easing on an existing key adds no undo entry. A new key
    // always does, because before is null and after is not. A change of easing alone is also
    // recorded.
    if (before != after || before_easing != easing) {
        HistoryCommand entry;
        entry.step = AnimationStep{target_kind(target), id, frame, before, after, before_easing, easing};
        _record_undo(std::move(entry));
    }
    _refresh_animation();
    _status(QStringLiteral("%1 animation key set on frame %2").arg(target_label(target)).arg(frame));
    return true;
}

void MainWindow::_delete_animation_key() {
    if (!project) return;
    _guarded("Delete an animation key", [&] {
        RasterProject& scene = *project;
        const std::optional<ChosenTarget> chosen = chosen_target(*this, QStringLiteral("No active group"));
        if (!chosen) return;
        const QString& target = chosen->target;
        const QString& id = chosen->id;
        const int frame = scene.current_frame;
        // Captured before the deletion, since afterwards the value is gone and undo could not
        // bring the key back.
        const Json before = key_json(scene, target, id, frame);
        const QString easing = track_easing(scene, target, id);
        bool removed = false;
        if (is_camera(target)) {
            // The camera deletion is attempted only when a key is stored on exactly this frame.
            // For groups and layers the project's own return value decides.
            removed = !before.is_null() && scene.delete_camera_key(frame);
        } else if (is_group(target)) {
            removed = scene.delete_group_transform_key(id, frame);
        } else {
            removed = scene.delete_layer_transform_key(id, frame);
        }
        if (!removed) {
            _status(QStringLiteral("The current frame has no removable %1 key").arg(key_kind_name(target)));
            return;
        }
        HistoryCommand entry;
        // The null after value marks the key as gone. Easing is the same on both sides because
        // deleting a key leaves the track's easing alone.
        entry.step = AnimationStep{target_kind(target), id, frame, before, Json(), easing, easing};
        _record_undo(std::move(entry));
        _refresh_animation();
        _status(QStringLiteral("Animation key removed from frame %1").arg(frame));
    });
}

void MainWindow::_animation_values_edited() {
    _guarded("Auto key the edited values", [&] {
        // With Auto Key off the edit stays in the panel's fields until a key is requested. With it
        // on, each edit writes the current frame's key through the same path as the key button,
        // history included.
        if (animation_panel && animation_panel->auto_key->isChecked()) _store_animation_key();
    });
}

void MainWindow::_animation_interpolation_changed(const QString& mode) {
    if (!project) return;
    _guarded("Change the interpolation", [&] {
        const QString target = panel_target(*this);
        // Without a group there is no track whose easing could change.
        if (is_group(target) && !project->active_group()) return;
        project->set_animation_interpolation(target_kind(target), mode, _animation_owner_id(target));
        _refresh_animation();
    });
}

void MainWindow::_camera_enabled_changed(bool enabled) {
    if (!project) return;
    _guarded("Switch the camera", [&] {
        project->camera_enabled = enabled;
        // The switch is a plain field, so no setter raises the modified flag and it has to be set
        // here.
        project->modified = true;
        _refresh_animation();
        _status(enabled ? QStringLiteral("Camera animation enabled") : QStringLiteral("Camera animation bypassed"));
    });
}

void MainWindow::_jump_animation_key(int direction) {
    if (!project) return;
    _guarded("Jump to an animation key", [&] {
        const QString target = panel_target(*this);
        const std::vector<int> keys = project->animation_keys(target_kind(target), _animation_owner_id(target));
        const int frame = project->current_frame;
        std::optional<int> destination;
        // The two searches differ so that a key on the current frame is skipped in both
        // directions. With keys on 1, 10 and 20 and the playhead on 10, lower_bound finds 10 and
        // the step back gives 1, while upper_bound gives 20. From frame 12 the results are 10 and
        // 20.
        if (direction < 0) {
            auto before = std::lower_bound(keys.begin(), keys.end(), frame);
            if (before != keys.begin()) destination = *std::prev(before);
        } else {
            auto after = std::upper_bound(keys.begin(), keys.end(), frame);
            if (after != keys.end()) destination = *after;
        }
        if (!destination) {
            _status(direction < 0 ? QStringLiteral("No previous animation key") : QStringLiteral("No next animation key"));
            return;
        }
        // Moves through the timeline engine instead of assigning current_frame.
        timeline_engine->set_frame(*destination);
    });
}

void MainWindow::_reset_animation_values() {
    if (!project || !animation_panel) return;
    _guarded("Reset the transform values", [&] {
        const QString target = animation_panel->target_name();
        const std::vector<int> keys = project->animation_keys(target_kind(target), _animation_owner_id(target));
        const bool exact = std::binary_search(keys.begin(), keys.end(), project->current_frame);
        // The defaults go into the panel first because _store_animation_key takes its value from
        // the fields; in the other order the old values would be keyed. The easing is passed back
        // unchanged, so a reset affects the transform but not the interpolation.
        animation_panel->set_state(AnimationPanelValues(), combo_source_text(animation_panel->interpolation), exact,
                                   static_cast<int>(keys.size()), project->camera_enabled, std::nullopt, true);
        _store_animation_key();
    });
}

void MainWindow::_create_auto_tween() {
    if (!project) return;
    _guarded("Create an auto tween", [&] {
        // The current pose is keyed first, so that key counts towards the two needed below. If the
        // store was refused, its own message stands and nothing more happens.
        if (!_store_animation_key()) return;
        const QString target = panel_target(*this);
        const QString id = _animation_target_id(target);
        const std::vector<int> keys = project->animation_keys(target_kind(target), id);
        // One key has nothing to tween towards. The key just stored is kept, so moving to another
        // frame and repeating the command supplies the second one.
        if (keys.size() < 2) {
            _status(QStringLiteral("Set a second animation key on another frame to create the auto tween"));
            return;
        }
        project->set_animation_interpolation(
            target_kind(target), animation_panel ? combo_source_text(animation_panel->interpolation) : QString(), id);
        _refresh_animation();
        _status(QStringLiteral("Auto Tween active across %1 %2 keys").arg(keys.size()).arg(key_kind_name(target)));
    });
}

// ---- Loops ------------------------------------------------------------------------

void MainWindow::_create_animation_loop(const QString& mode) {
    if (!project) return;
    _guarded("Create a transform loop", [&] {
        RasterProject& scene = *project;
        const std::optional<ChosenTarget> chosen = chosen_target(*this, QStringLiteral("Create or select a group before looping group motion"));
        if (!chosen) return;
        const QString& target = chosen->target;
        const QString& id = chosen->id;
        // One message serves two failures: no usable span from the keys and playback range, and a
        // project that declines the loop inside the transaction.
        const QString refusal = QStringLiteral("Set at least two transform keys before creating a motion loop");
        const std::optional<std::pair<int, int>> span =
            loop_span(scene.animation_keys(target_kind(target), id), scene.playback_start, scene.playback_end);
        if (!span) {
            _status(refusal);
            return;
        }
        // The lambda's result comes back through _timeline_transaction, so the project's answer
        // decides whether the command reports success.
        const bool looped = _timeline_transaction(QStringLiteral("create transform loop"), [&] {
            return scene.set_animation_loop(target_kind(target), id, span->first, span->second, mode, true);
        });
        if (!looped) {
            _status(refusal);
            return;
        }
        // The message is built from the loop as the project now holds it, not from what was asked
        // for. The span's ends serve only as fallbacks for missing numbers.
        const Json loop = scene.animation_loop(target_kind(target), id);
        _refresh_animation();
        _status(QStringLiteral("%1 transform loop active from frame %2 to %3")
                    .arg(json_text_or(loop, "mode", QStringLiteral("Cycle")))
                    .arg(static_cast<int>(json_number_or(loop, "start", span->first)))
                    .arg(static_cast<int>(json_number_or(loop, "end", span->second))));
    });
}

void MainWindow::_break_animation_loop() {
    if (!project) return;
    _guarded("Break a transform loop", [&] {
        const QString target = panel_target(*this);
        const QString id = _animation_target_id(target);
        // The loop is broken at the current frame, so the playhead position is an input to this
        // command and not just a display detail.
        const bool broken = _timeline_transaction(QStringLiteral("break transform loop"), [&] {
            return project->break_animation_loop(target_kind(target), id, project->current_frame);
        });
        if (!broken) {
            _status(QStringLiteral("No active transform loop for this target"));
            return;
        }
        _refresh_animation();
        _status(QStringLiteral("Transform loop broken at the current evaluated pose"));
    });
}

// ---- Clipboard --------------------------------------------------------------------

void MainWindow::_copy_animation_key() {
    if (!project) return;
    _guarded("Copy a transform key", [&] {
        const std::optional<ChosenTarget> chosen = chosen_target(*this, QStringLiteral("Select a group before copying animation"));
        if (!chosen) return;
        const QString& target = chosen->target;
        const QString& id = chosen->id;
        const int frame = project->current_frame;
        Json clipboard = Json::object();
        clipboard["target"] = to_std(target_kind(target));
        // Stores the evaluated pose and not the key, so a copy taken between two keys holds the
        // tweened value at that frame. The clipboard stays in memory on the window and does not
        // touch the project, hence no transaction.
        clipboard["state"] = evaluated_json(*project, target, id, frame);
        clipboard["interpolation"] = to_std(track_easing(*project, target, id));
        _animation_clipboard = std::move(clipboard);
        _status(QStringLiteral("Copied evaluated %1 transform from frame %2").arg(target_kind(target)).arg(frame));
    });
}

void MainWindow::_paste_animation_key() {
    if (!project) return;
    _guarded("Paste a transform key", [&] {
        // Checked before the target is resolved, so an empty clipboard gives its own message even
        // when there is also no active group.
        if (!_animation_clipboard || !_animation_clipboard->is_object()) {
            _status(QStringLiteral("Copy an animation key or evaluated transform first"));
            return;
        }
        const std::optional<ChosenTarget> chosen = chosen_target(*this, QStringLiteral("Select a group before pasting animation"));
        if (!chosen) return;
        const QString& target = chosen->target;
        const QString& id = chosen->id;
        const Json clipboard = *_animation_clipboard;
        const QString easing = sanitize_interpolation(json_find(clipboard, "interpolation"));
        const int frame = project->current_frame;
        // The current target, not the kind saved in the clipboard, decides which conversion runs,
        // so a pose copied from the camera can be pasted onto a layer or group and the other way
        // round. Key and easing change in one transaction and so belong to one step.
        _timeline_transaction(QStringLiteral("paste animation key"), [&] {
            if (is_camera(target)) {
                project->set_camera_key(frame, clipboard_camera_state(clipboard));
            } else if (is_group(target)) {
                project->set_group_transform_key(id, frame, clipboard_layer_state(clipboard));
            } else {
                project->set_layer_transform_key(id, frame, clipboard_layer_state(clipboard));
            }
            project->set_animation_interpolation(target_kind(target), easing, id);
        });
        _refresh_animation();
        _status(QStringLiteral("Pasted animation key on frame %1").arg(frame));
    });
}

// ---- Range operations -------------------------------------------------------------

void MainWindow::_reverse_animation_keys() {
    if (!project) return;
    _guarded("Reverse animation keys", [&] {
        RasterProject& scene = *project;
        const std::optional<ChosenTarget> chosen = chosen_target(*this, QStringLiteral("Select a group before reversing animation"));
        if (!chosen) return;
        const QString& target = chosen->target;
        const QString& id = chosen->id;
        const int in = scene.playback_start;
        const int out = scene.playback_end;
        const std::vector<int> keys = scene.animation_keys(target_kind(target), id);
        // Both ends of the playback range count. With a range of 5 to 20 and keys on 1, 5, 12 and
        // 20, three keys are inside. Fewer than two would leave nothing to swap.
        const auto inside = std::count_if(keys.begin(), keys.end(), [&](int f) { return f >= in && f <= out; });
        if (inside < 2) {
            _status(QStringLiteral("At least two animation keys are required inside the playback range"));
            return;
        }
        _timeline_transaction(QStringLiteral("reverse animation keys"), [&] {
            // The lambda is generic because camera tracks and transform tracks are different map
            // types. The whole map is replaced by the one reversed_in_range returns. This bypasses
            // the project's key setters, so mark_track_written has to follow.
            std::visit([&](auto* track) { *track = reversed_in_range(*track, in, out); }, _animation_track(target, id));
            mark_track_written(scene, target, id);
        });
        _refresh_animation();
        _status(QStringLiteral("Reversed %1 animation keys in frames %2-%3").arg(inside).arg(in).arg(out));
    });
}

void MainWindow::_bake_animation_keys(int step) {
    if (!project) return;
    _guarded("Bake the tween", [&] {
        RasterProject& scene = *project;
        const std::optional<ChosenTarget> chosen = chosen_target(*this, QStringLiteral("Select a group before baking animation"));
        if (!chosen) return;
        const QString& target = chosen->target;
        const QString& id = chosen->id;
        const int in = scene.playback_start;
        const int out = scene.playback_end;
        // The count is worked out before the frame list is built, so an oversized request is
        // turned away before memory is spent or the project is touched. Exactly BAKE_KEY_LIMIT
        // keys still pass.
        if (bake_frame_count(in, out, step) > BAKE_KEY_LIMIT) {
            dialogs().warning(this, QStringLiteral("Bake Tween"),
                              QStringLiteral("This bake would create more than 5,000 keys. Increase the bake step or "
                                             "shorten the playback range."));
            return;
        }
        const std::vector<int> frames = bake_frames(in, out, step);
        _timeline_transaction(QStringLiteral("bake animation tween"), [&] {
            std::visit(
                [&](auto* track) {
                    using State = typename std::remove_pointer_t<decltype(track)>::mapped_type;
                    // Every value is taken before the first one is written.
                    std::vector<State> values;
                    // Evaluation reads the very track being written. If keys were stored along the
                    // way, later frames would be eased from the new keys and not the original
                    // ones, and the baked motion would drift from the tween.
                    values.reserve(frames.size());
                    for (int frame : frames) values.push_back(evaluated<State>(scene, target, id, frame).normalized());
                    // Existing keys on baked frames are overwritten; keys on frames between the
                    // baked ones stay as they are. When the step is above 1, those leftovers still
                    // shape the motion.
                    for (size_t i = 0; i < frames.size(); ++i) (*track)[frames[i]] = values[i];
                },
                _animation_track(target, id));
            mark_track_written(scene, target, id);
        });
        _refresh_animation();
        // Reports bake_stride(step), not the raw step, so the message gives the interval as the
        // helper derives it.
        _status(QStringLiteral("Baked %1 transform keys at %2-frame intervals").arg(frames.size()).arg(bake_stride(step)));
    });
}

void MainWindow::_create_ratio_inbetween(double ratio) {
    if (!project) return;
    _guarded("Create an in-between", [&] {
        RasterProject& scene = *project;
        const std::optional<ChosenTarget> chosen = chosen_target(*this, QStringLiteral("Select a group before creating an in-between"));
        if (!chosen) return;
        const QString& target = chosen->target;
        const QString& id = chosen->id;
        const int frame = scene.current_frame;
        const std::vector<int> keys = scene.animation_keys(target_kind(target), id);
        auto right = std::upper_bound(keys.begin(), keys.end(), frame);
        // Needs a key at or before the current frame and another strictly after it. With keys on
        // 1, 10 and 20, frame 10 works between 10 and 20, while frame 20 is refused because
        // nothing follows it, as is frame 0 because nothing precedes it.
        if (right == keys.begin() || right == keys.end()) {
            _status(QStringLiteral("Set transform keys on both sides before creating an assisted in-between"));
            return;
        }
        const int left = *std::prev(right);
        // The ratio only chooses where between the two keys the new key goes. Its value is then
        // the track's own evaluated pose on that frame, so easing still decides the pose.
        const int placed = inbetween_frame(left, *right, ratio);
        _timeline_transaction(QStringLiteral("assisted transform in-between"), [&] {
            std::visit(
                [&](auto* track) {
                    using State = typename std::remove_pointer_t<decltype(track)>::mapped_type;
                    // Taken into a local before the subscript below creates the key; otherwise the
                    // evaluation could pick up the fresh default entry.
                    const State value = evaluated<State>(scene, target, id, placed).normalized();
                    (*track)[placed] = value;
                },
                _animation_track(target, id));
            // The playhead moves to the new key inside the same transaction. It is assigned
            // directly, so the timeline selection and the frame label are updated by hand
            // afterwards.
            scene.current_frame = placed;
            mark_track_written(scene, target, id);
        });
        timeline_engine->set_selection({placed});
        _update_frame_label();
        _refresh_animation();
        _status(QStringLiteral("Created %1 transform in-between on frame %2").arg(inbetween_ratio_label(ratio)).arg(placed));
    });
}

void MainWindow::_mirror_animation_value(const QString& axis) {
    if (!project) return;
    _guarded("Mirror the transform", [&] {
        RasterProject& scene = *project;
        const std::optional<ChosenTarget> chosen = chosen_target(*this, QStringLiteral("Select a group before mirroring animation"));
        if (!chosen) return;
        const QString& target = chosen->target;
        const QString& id = chosen->id;
        const int frame = scene.current_frame;
        const QString name = axis.toLower();
        // The lower-case axis name goes to mirrored_state and into the history label; the status
        // message shows it in upper case.
        _timeline_transaction(QStringLiteral("mirror animation %1").arg(name), [&] {
            // Mirrors the evaluated pose, so this works on a frame without a key and creates one
            // there. In C++17 the right side of an assignment is evaluated before the left, so the
            // pose is read before the subscript can insert an empty key. Splitting the line must
            // keep that order.
            std::visit(
                [&](auto* track) {
                    using State = typename std::remove_pointer_t<decltype(track)>::mapped_type;
                    (*track)[frame] = mirrored_state(evaluated<State>(scene, target, id, frame), name);
                },
                _animation_track(target, id));
            mark_track_written(scene, target, id);
        });
        _refresh_animation();
        _status(QStringLiteral("Mirrored current transform across the %1 axis").arg(name.toUpper()));
    });
}

}  // namespace ov
