/*
 * Applies timeline commands to the scene and tells the widgets what changed. A command usually
 * picks the active layer, passes the selected frames to the project, and on success updates
 * selection and playhead before emitting the remaining signals. When the project reports that
 * nothing was done, the command returns early without signals. The playhead lives in the project
 * while selection and clipboard live here, so edits that can move the playhead note its frame
 * beforehand and compare afterwards.
 */
#include "core/timeline/timeline_engine.h"

#include <algorithm>

namespace ov {

namespace {

QList<int> to_list(const std::vector<int>& frames) { return QList<int>(frames.begin(), frames.end()); }

}  // namespace

TimelineEngine::TimelineEngine(RasterProject* project, QObject* parent)
    : QObject(parent), _project(project), _selected_frames{project->current_frame} {}

// ---- Scene, frame and selection ----------------------------------------------

void TimelineEngine::set_project(RasterProject* project) {
    // Project, selection and clipboard are all replaced before the first signal, because slots run
    // at once and may read any of them. The pointer must not be null.
    _project = project;
    _selected_frames = {project->current_frame};
    _clipboard.clear();
    Q_EMIT frame_changed(_project->current_frame);
    Q_EMIT selection_changed(_selected_frames);
    Q_EMIT range_changed();
    Q_EMIT keys_changed();
}

// Limits first and compares second: with a range of 1 to 24 and the playhead at 24, a request for
// 50 gives false and costs neither a signal nor cache work.
bool TimelineEngine::_apply_frame(int frame, bool interactive) {
    frame = clamp(frame, _project->frame_start, _project->frame_end);
    if (frame == _project->current_frame) return false;
    _project->current_frame = frame;
    // Scrubbing skips this, so dragging the playhead does not pay for cache eviction on each step.
    if (!interactive) _project->maybe_evict_around(frame, {.minimum_interval = 0.2, .frame_stride = 8});
    return true;
}

void TimelineEngine::set_frame(int frame, bool interactive) {
    if (_apply_frame(frame, interactive)) Q_EMIT frame_changed(_project->current_frame);
}

// Limiting can create duplicates, so it comes before sorting and removing them: in a range of 1 to
// 24, {30, 5, 28} becomes {24, 5, 24} and then {5, 24}. A result equal to the present selection
// emits nothing.
void TimelineEngine::set_selection(const QList<int>& frames) {
    QList<int> selection;
    selection.reserve(frames.size());
    for (int frame : frames) selection.push_back(clamp(frame, _project->frame_start, _project->frame_end));
    std::sort(selection.begin(), selection.end());
    // std::unique drops only neighbouring duplicates and therefore relies on the sort above.
    selection.erase(std::unique(selection.begin(), selection.end()), selection.end());
    if (selection.isEmpty()) selection.push_back(_project->current_frame);
    if (selection == _selected_frames) return;
    _selected_frames = selection;
    Q_EMIT selection_changed(_selected_frames);
}

// ---- Ranges ------------------------------------------------------------------

void TimelineEngine::set_frame_range(int start, int end) {
    _project->set_frame_range(start, end);
    // Passes the selection through the limits again by way of the playhead, since the old
    // selection may lie outside the new range.
    set_selection({_project->current_frame});
    Q_EMIT frame_changed(_project->current_frame);
    Q_EMIT range_changed();
    Q_EMIT keys_changed();
}

void TimelineEngine::set_timeline_length(int length) {
    _project->set_timeline_length(length);
    set_selection({_project->current_frame});
    Q_EMIT frame_changed(_project->current_frame);
    Q_EMIT range_changed();
    Q_EMIT keys_changed();
}

void TimelineEngine::set_playback_range(int start, int end) {
    _project->set_playback_range(start, end);
    Q_EMIT range_changed();
}

// ---- Key commands ------------------------------------------------------------

Layer* TimelineEngine::_raster_active_layer() {
    Layer& active = _project->active_layer();
    return active.layer_type == QLatin1String("raster") ? &active : nullptr;
}

std::vector<int> TimelineEngine::_selection_vector() const {
    return std::vector<int>(_selected_frames.begin(), _selected_frames.end());
}

// `frames` must not be empty, as its first entry becomes the playhead; callers return before this
// when nothing moved. `frame_before` has to be read before the project edit. If the playhead was
// at 5 and the project already took it to 8, _apply_frame(8) reports no change, yet comparing with
// 5 still emits the signal.
void TimelineEngine::_after_key_move(int frame_before, const std::vector<int>& frames) {
    set_selection(to_list(frames));
    _apply_frame(frames.front(), false);
    // The scene may already have moved the playhead along with the keys.
    if (_project->current_frame != frame_before) Q_EMIT frame_changed(_project->current_frame);
    Q_EMIT range_changed();
    Q_EMIT keys_changed();
}

// Here the playhead is moved and announced before the selection, which becomes the single edited
// frame.
void TimelineEngine::_after_exposure_edit(int frame_before, int frame) {
    _apply_frame(frame, false);
    if (_project->current_frame != frame_before) Q_EMIT frame_changed(_project->current_frame);
    set_selection({frame});
    Q_EMIT range_changed();
    Q_EMIT keys_changed();
}

void TimelineEngine::delete_key() {
    Layer* target = _raster_active_layer();
    if (!target) return;
    if (_project->delete_keys(_selection_vector(), target->id) == 0) return;
    // The deleted frames are no longer worth keeping selected, so the selection shrinks to the
    // playhead.
    set_selection({_project->current_frame});
    Q_EMIT keys_changed();
}

bool TimelineEngine::copy_selected() {
    Layer* target = _raster_active_layer();
    if (!target) return false;
    _clipboard = _project->copy_keys(_selection_vector(), target->id);
    return !_clipboard.empty();
}

// Pasting starts at the playhead and leaves the clipboard filled, so it can be repeated. The
// written frames become the selection; the playhead is not moved here.
QList<int> TimelineEngine::paste_at_current() {
    Layer* target = _raster_active_layer();
    if (_clipboard.empty() || !target) return {};
    const std::vector<int> written = _project->paste_keys(_project->current_frame, _clipboard, target->id);
    if (written.empty()) return {};
    set_selection(to_list(written));
    Q_EMIT range_changed();
    Q_EMIT keys_changed();
    return to_list(written);
}

bool TimelineEngine::cut_selected() {
    Layer* target = _raster_active_layer();
    if (!target) return false;
    const QString id = target->id;
    // Held locally until the deletion has succeeded, because the copy must be taken while the keys
    // still exist.
    KeyClipboard copied = _project->copy_keys(_selection_vector(), id);
    if (copied.empty()) return false;
    // The only key at the first frame is protected; the clipboard then keeps
    // what it held.
    if (_project->delete_keys(_selection_vector(), id) == 0) return false;
    _clipboard = std::move(copied);
    set_selection({_project->current_frame});
    Q_EMIT keys_changed();
    return true;
}

QList<int> TimelineEngine::move_selected(int delta) {
    Layer* target = _raster_active_layer();
    if (!target) return {};
    const int before = _project->current_frame;
    const std::vector<int> moved = _project->move_keys(_selection_vector(), delta, target->id);
    if (moved.empty()) return {};
    _after_key_move(before, moved);
    return to_list(moved);
}

// Passes the active layer's id on without checking its type, unlike move_selected; an empty result
// from the project ends the call.
QList<int> TimelineEngine::retime_selected(double scale, bool ripple, bool snapping, std::optional<int> pivot) {
    const int before = _project->current_frame;
    const std::vector<int> retimed =
        _project->retime_keys(_selection_vector(), scale, _project->active_layer().id, pivot, ripple, snapping);
    if (retimed.empty()) return {};
    _after_key_move(before, retimed);
    return to_list(retimed);
}

bool TimelineEngine::extend_selected_hold(int end_frame) {
    Layer* target = _raster_active_layer();
    if (!target) return false;
    // The selection is ascending, so only its earliest frame has its hold extended.
    if (!_project->extend_hold(_selected_frames.front(), end_frame, target->id)) return false;
    Q_EMIT range_changed();
    Q_EMIT keys_changed();
    return true;
}

// ---- Exposure ----------------------------------------------------------------

std::optional<int> TimelineEngine::add_exposure_frame(std::optional<int> after_frame) {
    RasterProject& scene = *_project;
    const int anchor = after_frame.value_or(scene.current_frame);
    // Both ends are read before the insertion, which may lengthen the timeline.
    const int old_end = scene.frame_end;
    const int old_playback_end = scene.playback_end;
    const int before = scene.current_frame;
    const std::optional<int> inserted = scene.insert_exposure_time(anchor, 1, scene.active_layer().id);
    if (!inserted) return std::nullopt;
    // Playback that ran to the end of the timeline keeps doing so: with both ends at 24 and a
    // growth to 25, playback ends at 25. A playback end of 12 is not touched here.
    if (old_playback_end == old_end && scene.frame_end > old_end) scene.playback_end = scene.frame_end;
    _after_exposure_edit(before, *inserted);
    return inserted;
}

TimelineEditResult TimelineEngine::remove_exposure_frame(std::optional<int> frame) {
    RasterProject& scene = *_project;
    const int before = scene.current_frame;
    const ExposureRemoval removal =
        scene.remove_exposure_time(frame.value_or(scene.current_frame), 1, scene.active_layer().id);
    if (!removal.ok) return {false, removal.reason};
    _after_exposure_edit(before, removal.frame);
    return {true, QString()};
}

// Inserts exposure time as add_exposure_frame does, then turns the new frame into a key of its
// own. Key set and playback end are finished before _after_exposure_edit emits, so slots see the
// completed edit.
std::optional<int> TimelineEngine::insert_blank_inbetween(std::optional<int> after_frame) {
    RasterProject& scene = *_project;
    // A text layer keeps its single key.
    Layer* target = _raster_active_layer();
    if (!target) return std::nullopt;
    // A copy of the id, so the steps after the insertion do not depend on the layer pointer.
    const QString id = target->id;
    const int anchor = after_frame.value_or(scene.current_frame);
    const int old_end = scene.frame_end;
    const int old_playback_end = scene.playback_end;
    const int before = scene.current_frame;
    const std::optional<int> inserted = scene.insert_exposure_time(anchor, 1, id);
    if (!inserted) return std::nullopt;
    scene._clear_frame_record(id, *inserted);
    scene._keyframe_set(id).add(*inserted);
    scene.touch_frame(*inserted, id);
    if (old_playback_end == old_end && scene.frame_end > old_end) scene.playback_end = scene.frame_end;
    _after_exposure_edit(before, *inserted);
    return inserted;
}

// All refusals come before the removal call, so a refused request leaves the timeline as it was.
TimelineEditResult TimelineEngine::remove_inbetween(std::optional<int> frame) {
    RasterProject& scene = *_project;
    if (scene.frame_end <= scene.frame_start)
        return {false, QStringLiteral("The timeline must keep at least one frame.")};
    Layer* target = _raster_active_layer();
    if (!target) return {false, QStringLiteral("No editable layer is selected.")};
    const QString id = target->id;
    // The checks and the removal use this limited frame: a request for 40 in a range of 1 to 24
    // acts on 24.
    const int at = clamp(frame.value_or(scene.current_frame), scene.frame_start, scene.frame_end);
    const bool is_key = scene.exact(id, at);
    // Only a key exactly at this frame can block the removal; a held frame passes even though an
    // earlier drawing shows through it. Off-canvas content counts as well, so a key whose drawing
    // lies wholly outside the canvas is not lost.
    if (is_key && (scene.nonempty.count(FrameKey{at, id}) || !scene._offcanvas_keys_for_frame_layer(at, id).empty())) {
        return {false,
                QStringLiteral("The selected layer contains drawing data. Select a blank or held in-between frame.")};
    }
    // Uses find, since indexing the map would create an empty track for a layer that has none.
    const auto track = scene.layer_transform_keys.find(id);
    if (track != scene.layer_transform_keys.end() && track->second.count(at)) {
        return {false,
                QStringLiteral("The selected layer contains a transform key. Select a frame without a transform key.")};
    }
    const int before = scene.current_frame;
    // A blank key goes with its frame, unless it is the layer's only key.
    const bool drop_key = is_key && scene._sorted_layer_keys(id).size() > 1;
    // The returned frame becomes both playhead and selection. For a held frame `drop_key` is
    // false, as there is no key to take out.
    const int playhead = scene._remove_layer_frames(id, at, 1, drop_key);
    _after_exposure_edit(before, playhead);
    return {true, QString()};
}

}  // namespace ov
