// The undo/redo history and the two transactions that record edits in it.

#include <QListWidget>
#include <QSettings>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>

#include "core/canvas/raster_canvas.h"
#include "core/design_studio/design_snapshot.h"
#include "core/errors.h"
#include "core/history_apply.h"
#include "core/playback/playback_controller.h"
#include "core/timeline/timeline_engine.h"
#include "ui/main_window/design_refresh.h"
#include "ui/main_window/history_rules.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/timeline_rules.h"
#include "ui/timeline_ui/timeline_control_bar.h"
#include "ui/timeline_ui/timeline_widget.h"
#include "ui/toolbar/layer_list_widget.h"
#include "ui/toolbar/properties_panel.h"

namespace ov {

// ---- Push, limits and trimming ----------------------------------------------

void MainWindow::_push_undo(const HistoryCommand& command) {
    _guarded("Record the edit", [&] { _record_undo(command); });
}

// Taken by value so the payload can be moved into the stack. Pushing a new edit empties the redo
// stack, because its entries would step forward from a state that this edit has replaced.
void MainWindow::_record_undo(HistoryCommand command) {
    history_command_bytes(command);
    // The frame is read before the move below, after which the command must not be used. An entry
    // without a frame of its own marks the frame now shown.
    const int frame = history_entry_frame(command).value_or(project->current_frame);
    undo_stack.push_back(std::move(command));
    _trim_history(undo_stack);
    redo_stack.clear();
    if (timeline_widget) timeline_widget->mark_frame_dirty(frame);
}

// The limits are worked out anew from the project's memory settings at each call, so a change in
// pressure counts from the next push or trim on.
int MainWindow::_undo_limit() const {
    return history_limits(project->memory_pressure_level, project->low_memory_mode).step_limit;
}

std::int64_t MainWindow::_undo_byte_limit() const {
    return history_limits(project->memory_pressure_level, project->low_memory_mode).byte_budget;
}

std::int64_t MainWindow::_history_command_bytes(const HistoryCommand& command) const {
    // A stored estimate of 0 is accepted as it is; a missing or negative one counts as unknown,
    // and the payload is measured instead.
    if (command.estimated_bytes && *command.estimated_bytes >= 0) return *command.estimated_bytes;
    return history_payload_bytes(command);
}

void MainWindow::_trim_history(std::vector<HistoryCommand>& stack) {
    trim_history(stack, history_limits(project->memory_pressure_level, project->low_memory_mode));
}

void MainWindow::_trim_undo_history() {
    // Both stacks are held to the same limits, each on its own.
    _trim_history(undo_stack);
    _trim_history(redo_stack);
}

void MainWindow::_discard_archive_dependent_history() {
    // The layer commands call this before they add, duplicate or rasterize layers, so an entry
    // pushed later survives while the snapshot entries from before are dropped.
    discard_snapshot_entries(undo_stack, redo_stack);
    _trim_undo_history();
}

// ---- Undo and redo ------------------------------------------------------------

void MainWindow::_undo() {
    _guarded("Undo", [this] { _step_history(false); });
}

void MainWindow::_redo() {
    _guarded("Redo", [this] { _step_history(true); });
}

void MainWindow::_finish_pending_history_interaction() {
    // Playback stops first, so the current frame no longer moves while the canvas commits its
    // pending work.
    if (playback && playback->playing()) playback->stop();
    if (canvas) canvas->finish_pending_interaction();
}

namespace {

// What the layer list shows of the stack: the active layer, each layer with
// its group from the bottom up, then the groups.
QStringList layer_stack_outline(const RasterProject& project) {
    // Layer "a" in group "g" gives "a/g", so moving a layer to another group changes the outline
    // even when the order stays. Names and visibility are left out: changing them does not count
    // as a changed stack.
    QStringList outline{project.active_layer_id};
    for (const auto& layer : project.layers) outline << layer->id + QLatin1Char('/') + layer->group_id;
    // The empty entry parts the layers from the groups, so two different stacks cannot give the
    // same run of strings by shifting an id from one part to the other.
    outline << QString();
    for (const auto& group : project.groups) outline << group->id;
    return outline;
}

// The list's current row (the active layer's, or the selected group's) becomes
// its only selected row, without the list's signals.
void select_only_current_layer_row(QListWidget* list) {
    if (!list) return;
    const QSignalBlocker blocker(list);
    // Clearing the selection leaves the current item in place, so the row taken here can be
    // selected again afterwards.
    QListWidgetItem* current = list->currentItem();
    list->clearSelection();
    if (current) current->setSelected(true);
}

}  // namespace

// Undo and redo share this loop with the stacks swapped. Entries are popped until one applies;
// those that cannot apply are dropped. With A, B, C on the undo stack and the layer of C gone, C
// is discarded, B is undone and moves to the redo stack, and A stays.
void MainWindow::_step_history(bool redo) {
    // A commit here pushes its own entry (clearing redo) before the lists are read.
    _finish_pending_history_interaction();
    // Taken after the pending work is finished, so a layer which that work added belongs to the
    // starting point and is not mistaken for a change made by this step.
    const QStringList outline = layer_stack_outline(*project);
    std::vector<HistoryCommand>& from = redo ? redo_stack : undo_stack;
    std::vector<HistoryCommand>& to = redo ? undo_stack : redo_stack;
    const QString state = redo ? QStringLiteral("after") : QStringLiteral("before");
    while (!from.empty()) {
        HistoryCommand entry = std::move(from.back());
        from.pop_back();
        // Kept apart from the entry until the step has succeeded, so an entry put back after an
        // error is unchanged.
        std::shared_ptr<const DesignSnapshot> refreshed_side;
        bool applied = false;
        try {
            // Layers and groups this step removes keep their latest state in
            // the entry, so stepping back brings them back as they went.
            if (const auto* step = std::get_if<DesignStep>(&entry.step); step && step->before && step->after) {
                // The target is the side being stepped to, the other the side being left. The side
                // being left has to be refreshed before the entry is applied, while its layers are
                // still in the project.
                const DesignSnapshot& target = redo ? *step->after : *step->before;
                const DesignSnapshot& other = redo ? *step->before : *step->after;
                if (auto side = refreshed_design_side(*project, other, target))
                    refreshed_side = std::make_shared<const DesignSnapshot>(std::move(*side));
            }
            applied = _apply_undo(entry, state);
        } catch (...) {
            // An error no rule names: the entry stays where it was.
            from.push_back(std::move(entry));
            throw;
        }
        // The entry is given up here and the next older one is tried, so one press still has an
        // effect when the newest entry has lost its layer.
        if (!applied) continue;
        if (refreshed_side) {
            // A refreshed side exists only for a design step, so this access cannot fail. An undo
            // rewrites the after side, which is the one a later redo will apply.
            DesignStep& step = std::get<DesignStep>(entry.step);
            (redo ? step.before : step.after) = std::move(refreshed_side);
        }
        // Copied, not moved, because the refresh below still reads the entry's frame.
        to.push_back(entry);
        _trim_history(to);
        const bool stack_changed = layer_stack_outline(*project) != outline;
        // A group that the step removed must not stay selected, or the layer commands would go on
        // looking for it.
        if (stack_changed && !project->group(selected_group_id)) selected_group_id.clear();
        _refresh_after_history(entry, redo ? QStringLiteral("Redo") : QStringLiteral("Undo"));
        // Rows the artist had selected may name other layers now; a later
        // delete must act on the active layer alone.
        if (stack_changed && properties) select_only_current_layer_row(properties->layer_list);
        return;
    }
    // Reached with an empty stack, and also when every entry left in it was dropped as impossible
    // to apply.
    _status(redo ? QStringLiteral("Nothing to redo") : QStringLiteral("Nothing to undo"));
}

bool MainWindow::_apply_undo(const HistoryCommand& command, const QString& state) {
    try {
        // The errors caught below mean that the entry no longer fits the project, and false makes
        // the caller drop it. Other errors pass through, and the caller puts the entry back.
        return _apply_history_entry(command, state == QStringLiteral("after"));
    } catch (const MissingEntryError&) {
        return false;
    } catch (const WrongTypeError&) {
        return false;
    } catch (const InvalidValueError&) {
        return false;
    } catch (const nlohmann::json::exception&) {
        // A stored value of the wrong kind.
        return false;
    }
}

bool MainWindow::_apply_history_entry(const HistoryCommand& command, bool redo) {
    // Design and timeline steps replace wider state and go on to the shared ending below. The
    // other kinds touch one layer, track or frame, do their own refresh and return from their
    // branch.
    if (const auto* step = std::get_if<DesignStep>(&command.step)) {
        const auto& payload = redo ? step->after : step->before;
        const auto& other = redo ? step->before : step->after;
        if (!payload || !other) return false;
        // Only what the entry changed; later unrecorded edits stay.
        if (!apply_design_change(*project, *payload, *other)) return false;
    } else if (const auto* step = std::get_if<TimelineStep>(&command.step)) {
        // The whole state is restored from one side, so unlike a design step this needs no
        // comparison with the other side.
        const auto& payload = redo ? step->after : step->before;
        if (!payload) return false;
        project->restore_timeline_state(*payload);
    } else if (const auto* step = std::get_if<AnimationStep>(&command.step)) {
        _apply_animation_entry(*step, redo);
        return true;
    } else if (const auto* step = std::get_if<ColourStep>(&command.step)) {
        Layer* layer = project->layer(step->layer);
        // The layer may have been deleted since the edit; false lets the caller go on to an older
        // entry.
        if (!layer) return false;
        // The stored value is parsed before the assignment, so a malformed one throws while the
        // layer still has its old adjustments.
        layer->color_adjustments = ColorAdjustments::from_json(redo ? step->after : step->before);
        project->touch_layer(step->layer);
        project->modified = true;
        if (canvas) {
            canvas->invalidate();
            canvas->refresh_frame();
        }
        if (timeline_widget) timeline_widget->update();
        _sync_colour_panel();
        if (_thumbnail_timer) _thumbnail_timer->start();
        return true;
    } else if (const auto* step = std::get_if<TextStep>(&command.step)) {
        Layer* layer = project->layer(step->layer);
        if (!layer) return false;
        layer->text_data = TextData::from_json(redo ? step->after : step->before);
        project->touch_layer(step->layer);
        project->modified = true;
        if (canvas) {
            canvas->invalidate();
            canvas->refresh_frame();
        }
        _sync_layers();
        return true;
    } else if (const RasterStep* step = command.raster()) {
        if (!apply_raster_step(*project, *step, redo)) return false;
        if (canvas) canvas->invalidate(step->frame);
        if (timeline_widget) timeline_widget->mark_frame_dirty(step->frame);
        // A step on frame 12 undone while frame 5 is shown marks frame 12 as stale but leaves the
        // visible picture alone.
        if (canvas && step->frame == project->current_frame) canvas->refresh_frame();
        return true;
    }
    // The snapshot entries.
    if (playback) playback->project_timing_changed();
    // The old selection may name frames that the restored state no longer has. The refresh that
    // follows hands this selection to the timeline widget.
    timeline_engine->set_selection({project->current_frame});
    return true;
}

namespace {

// Erases the key at the frame, or sets it to the payload's value; an emptied
// track gets an identity key at the first frame.
template <class State>
void apply_track_key(std::map<int, State>& track, int frame, const Json& payload, int frame_start) {
    std::optional<State> value;
    // A null payload means that there was no key at this frame. Parsing comes before the erase, so
    // a bad payload throws with the old key still in the track.
    if (!payload.is_null()) value = State::from_json(payload);
    track.erase(frame);
    // Emplacing does not overwrite an existing key, which is why the old one has to be erased
    // first.
    if (value) track.emplace(frame, value->normalized());
    // Undoing the only key, at frame 8, in a project that starts at frame 1 leaves one default key
    // at frame 1, so the track does not end up empty.
    if (track.empty()) track.emplace(frame_start, State());
}

}  // namespace

void MainWindow::_apply_animation_entry(const AnimationStep& step, bool redo) {
    const int frame = step.frame.value_or(project->current_frame);
    const Json& payload = redo ? step.after : step.before;
    const QString interpolation = sanitize_interpolation(redo ? step.after_interpolation : step.before_interpolation);
    const QString target = step.target.toLower();
    // An empty target means the camera, and case does not matter.
    if (target.isEmpty() || target == QStringLiteral("camera")) {
        apply_track_key(project->camera_keys, frame, payload, project->frame_start);
        project->camera_interpolation = interpolation;
    } else if (target == QStringLiteral("group")) {
        apply_track_key(project->group_transform_keys[step.layer], frame, payload, project->frame_start);
        project->group_interpolation[step.layer] = interpolation;
        if (LayerGroup* group = project->group(step.layer)) group->touch();
    } else {
        apply_track_key(project->layer_transform_keys[step.layer], frame, payload, project->frame_start);
        project->layer_interpolation[step.layer] = interpolation;
        // The keys are written even when the layer is gone; only the touch needs a living layer.
        if (project->layer(step.layer)) project->touch_layer(step.layer);
    }
    project->modified = true;
    _refresh_animation();
}

void MainWindow::_refresh_after_history(const HistoryCommand& command, const QString& action) {
    const int frame = history_entry_frame(command).value_or(project->current_frame);
    // The cached scenes show the state before the step, so they go before the canvas composes the
    // frame again.
    project->scene_cache.clear();
    if (canvas) {
        canvas->invalidate();
        canvas->refresh_frame();
        canvas->sync_text_editor();
    }
    if (timeline_widget) {
        timeline_widget->sync_range();
        // The range is brought up to date first, so the selection is set on a timeline that
        // already has the restored length.
        timeline_widget->set_selected_frames(timeline_engine->selected_frames());
        timeline_widget->mark_frame_dirty(frame);
    }
    if (timeline_controls) timeline_controls->sync_from_project();
    _update_frame_label();
    _sync_layers();
    _sync_tools();
    _sync_animation_panel();
    _sync_colour_panel();
    // A repaint draws at once, where an update would wait for the event loop, so the result is on
    // screen before the status message is set.
    if (canvas) canvas->repaint();
    if (timeline_widget) timeline_widget->repaint();
    _status(QStringLiteral("%1 complete").arg(action));
}

// ---- Transactions -------------------------------------------------------------

namespace {

// Lowers the depth however the operation ends; never below 0.
class DepthGuard {
public:
    explicit DepthGuard(int& depth) : _depth(depth) { ++_depth; }
    ~DepthGuard() { _depth = std::max(0, _depth - 1); }
    // A copy would lower the same counter a second time when it is destroyed.
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& _depth;
};

}  // namespace

void MainWindow::_run_timeline_transaction(const QString& label, const std::function<void()>& operation) {
    // Read before the guard raises the depth, so it is true only for the transaction that no other
    // one encloses.
    const bool outermost = _timeline_transaction_depth == 0;
    const TimelineSignature signature = project->timeline_state_signature();
    const QSet<int> key_frames = _timeline_visual_key_frames();
    auto before = std::make_shared<const TimelineSnapshot>(project->snapshot_timeline_state());
    {
        // If the operation throws, the guard restores the depth and the error goes on to the
        // caller; the recording and the flush below do not run.
        DepthGuard depth(_timeline_transaction_depth);
        operation();
    }
    if (!(project->timeline_state_signature() == signature)) {
        // The frames gather over nested transactions, and the flush of the outermost one deals
        // with them together.
        _timeline_pending_dirty_frames.unite(changed_key_frames(key_frames, _timeline_visual_key_frames()));
        HistoryCommand entry;
        entry.step = TimelineStep{project->current_frame, std::move(before),
                                  std::make_shared<const TimelineSnapshot>(project->snapshot_timeline_state())};
        entry.label = label;
        _record_undo(std::move(entry));
    }
    // Runs even when the signature did not change; a nested transaction leaves the flush to the
    // one around it.
    if (outermost) _flush_timeline_transaction_ui();
}

void MainWindow::_run_design_transaction(const QString& label, const std::function<void()>& operation) {
    // A stroke or text still in progress is committed before the first snapshot, so it is not
    // counted as part of this edit.
    if (canvas) canvas->finish_pending_interaction();
    auto before = std::make_shared<const DesignSnapshot>(snapshot_design_state(*project));
    // A failing edit may have changed part of the scene: record that part so
    // it can be undone, then let the error go on to the caller.
    std::exception_ptr failure;
    try {
        operation();
    } catch (...) {
        failure = std::current_exception();
    }
    std::shared_ptr<const DesignSnapshot> after;
    try {
        after = std::make_shared<const DesignSnapshot>(snapshot_design_state(*project));
    } catch (...) {
        // When the edit has already failed, its own error is more useful than the one from the
        // snapshot, so it goes out in its place.
        if (failure) std::rethrow_exception(failure);
        throw;
    }
    // The snapshots are compared by value, not by pointer. An edit that changed nothing adds no
    // entry, and so it leaves the redo stack usable.
    if (*before == *after) {
        if (failure) std::rethrow_exception(failure);
        return;
    }
    HistoryCommand entry;
    entry.step = DesignStep{project->current_frame, std::move(before), std::move(after)};
    entry.label = label;
    _record_undo(std::move(entry));
    refresh_design_views(*this);
    _sync_layers();
    _sync_animation_panel();
    _sync_project_palette();
    // Rethrown last, after the partial change has been recorded and the views show it.
    if (failure) std::rethrow_exception(failure);
}

}  // namespace ov
