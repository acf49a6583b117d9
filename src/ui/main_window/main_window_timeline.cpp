// Timing commands, frame changes, scrubbing and the engine slots.

#include <QAction>
#include <QLabel>
#include <QSettings>
#include <QTimer>
#include <algorithm>
#include <set>

#include "core/canvas/raster_canvas.h"
#include "core/constants.h"
#include "core/monotonic_clock.h"
#include "core/playback/playback_controller.h"
#include "core/timeline/timeline_engine.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/timeline_rules.h"
#include "ui/timeline_ui/timeline_control_bar.h"
#include "ui/timeline_ui/timeline_widget.h"

namespace ov {

// ---- Transaction views --------------------------------------------------------

QSet<int> MainWindow::_timeline_visual_key_frames() const {
    // Merges drawing, camera, layer transform and group transform keys into one set, across layers
    // rather than for the active one alone. A frame keyed twice, say 12 by both the camera and a
    // layer, appears once. The set has no order, so sort it before relying on one.
    QSet<int> frames;
    for (int frame : project->union_keys()) frames.insert(frame);
    for (const auto& [frame, state] : project->camera_keys) frames.insert(frame);
    // Both containers map an id to a track keyed by frame, so one loop serves both. Pointers are
    // listed to avoid copying the maps.
    for (const auto* tracks : {&project->layer_transform_keys, &project->group_transform_keys}) {
        for (const auto& [id, track] : *tracks) {
            for (const auto& [frame, state] : track) frames.insert(frame);
        }
    }
    return frames;
}

// Shows in one pass what _frame_changed, _keys_changed and _timeline_range_changed recorded while
// a transaction was open. Each pending field is taken and reset before a widget is touched, so a
// request recorded during the refresh is kept for the next flush instead of being wiped at the end
// of this one.
void MainWindow::_flush_timeline_transaction_ui() {
    const std::optional<int> pending_frame = std::exchange(_timeline_pending_frame, std::nullopt);
    const bool keys = std::exchange(_timeline_pending_keys, false);
    const bool range = std::exchange(_timeline_pending_range, false);
    const QSet<int> dirty = std::exchange(_timeline_pending_dirty_frames, QSet<int>());
    // Dirty frames do not cause a refresh by themselves; they narrow the repaint when keys
    // changed.
    if (!pending_frame && !keys && !range) return;
    // Read after the edits, so the views land on the frame the project ended at, whatever was
    // recorded on the way.
    const int frame = project->current_frame;

    // A pure key edit moves neither the playhead nor the range, so the reference window is left
    // alone.
    if (_secondary_reference_sync_active() && (pending_frame || range)) {
        _seek_secondary_reference(frame, true);
        if (range) _sync_secondary_reference_timeline(true);
    }
    if (canvas) {
        // A range change invalidates the canvas as a whole, while a key or frame change is
        // confined to the current frame.
        if (range) {
            canvas->invalidate();
        } else {
            canvas->invalidate(frame);
        }
        // Key edits without a range change are redrawn through the deferred call, even if the
        // frame moved as well. A range change, or a frame change alone, is drawn at once.
        if (keys && !range) {
            canvas->refresh_frame_deferred(180);
        } else {
            canvas->refresh_frame();
        }
    }
    if (timeline_widget) {
        // Comes before the repaint requests below, so the markers they draw are worked out from
        // the edited keys.
        timeline_widget->invalidate_marker_cache();
        // Above 64 dirty frames one full sync replaces the single marks: 64 frames are still
        // marked one by one, 65 lead to one sync_range() call.
        if (range || dirty.size() > 64) {
            timeline_widget->sync_range();
        } else if (keys) {
            // Keys changed but nobody named the frames, so the current frame is taken as the
            // edited one.
            if (dirty.isEmpty()) {
                timeline_widget->mark_frame_dirty(frame);
            } else {
                // QSet iterates in no fixed order; the std::set makes the marks run in ascending
                // frame order.
                const std::set<int> ordered(dirty.begin(), dirty.end());
                for (int dirty_frame : ordered) timeline_widget->mark_frame_dirty(dirty_frame);
            }
        } else if (pending_frame) {
            timeline_widget->update_frame_transition(*pending_frame, frame);
        }
        // Done after whichever branch ran, so the highlighted frames match the engine's selection
        // once keys have been moved or removed.
        timeline_widget->set_selected_frames(timeline_engine->selected_frames());
    }
    if (range && timeline_controls) timeline_controls->sync_from_project();
    _update_frame_label();
    _sync_animation_panel();
    // Starting a running QTimer restarts its countdown, so edits in quick succession push the
    // thumbnail work back instead of piling it up.
    if (_thumbnail_timer) _thumbnail_timer->start();
}

// ---- Range, rate and mode -----------------------------------------------------

void MainWindow::_set_frame_range_undo(int start, int end) {
    // The edit commands below share this nesting: a named guard outside, a named transaction
    // inside, the engine call innermost. While the transaction depth is above zero the slots only
    // note the engine's signals, and _flush_timeline_transaction_ui draws the outcome once.
    _guarded("Change the timeline range", [&] {
        _timeline_transaction(QStringLiteral("timeline range change"),
                              [&] { timeline_engine->set_frame_range(start, end); });
    });
}

void MainWindow::_set_timeline_length_undo(int length) {
    _guarded("Change the timeline length", [&] {
        _timeline_transaction(QStringLiteral("timeline length change"),
                              [&] { timeline_engine->set_timeline_length(length); });
    });
}

// This range also decides where _cycle_timeline looks for keys when fewer than two exact drawings
// are selected.
void MainWindow::_set_playback_range_undo(int start, int end) {
    _guarded("Change the playback range", [&] {
        _timeline_transaction(QStringLiteral("playback range change"),
                              [&] { timeline_engine->set_playback_range(start, end); });
    });
}

// Changes the project's rate and carries the preview rate along only if the two were equal. From
// 24/24 a change to 30 gives 30/30; from 24 with a preview of 12 it gives 30 with the preview
// still at 12.
void MainWindow::_set_project_fps(int fps) {
    _guarded("Change the project frame rate", [&] {
        // Zero and negative rates become 1, and anything above MAX_FPS becomes MAX_FPS.
        const int value = std::clamp(fps, 1, MAX_FPS);
        // The controls are still synced because the entered number may have been clamped back to
        // the present rate; they would otherwise keep showing the rejected value. No transaction
        // is opened and the project is not marked modified.
        if (value == project->fps) {
            if (timeline_controls) timeline_controls->sync_from_project();
            return;
        }
        // Must be read before the transaction writes project->fps, or the old preview rate would
        // be compared with the new project rate.
        const bool preview_followed = playback->preview_fps() == project->fps;
        _timeline_transaction(QStringLiteral("project FPS change"), [&] { project->fps = value; });
        project->modified = true;
        // Follows the write, so whatever the controller reads from the project is already the new
        // rate.
        playback->project_timing_changed();
        if (preview_followed) {
            playback->set_preview_fps(value);
            // The preview rate is an application setting, not project data, so it is stored here
            // and takes no part in the transaction.
            settings->setValue(QStringLiteral("previewFps"), value);
        }
        if (timeline_controls) {
            timeline_controls->sync_from_project();
            timeline_controls->set_preview_options(playback->preview_fps(), playback->preview_mode());
        }
        // Audio is repositioned only while stopped, the same rule as in _frame_changed.
        if (!playback->playing()) playback->sync_audio(project->current_frame, true);
        if (secondary_reference_window) _sync_secondary_reference_timeline(true);
        _status(QStringLiteral("Project FPS: %1  |  Preview FPS: %2").arg(value).arg(playback->preview_fps()));
    });
}

// Affects viewing alone: no transaction, no modified flag. Choosing a rate different from the
// project's also ends the following described at _set_project_fps, until the two are equal again.
void MainWindow::_set_preview_fps(int fps) {
    _guarded("Change the preview frame rate", [&] {
        const int value = std::clamp(fps, 1, MAX_FPS);
        playback->set_preview_fps(value);
        settings->setValue(QStringLiteral("previewFps"), value);
        if (timeline_controls) timeline_controls->set_preview_options(value, playback->preview_mode());
        _status(QStringLiteral("Project FPS: %1  |  Preview FPS: %2 (%3)")
                    .arg(project->fps)
                    .arg(value)
                    .arg(playback->preview_mode()));
    });
}

void MainWindow::_set_preview_mode(const QString& mode) {
    _guarded("Change the preview mode", [&] {
        // Everything after this line reads the mode back from the controller instead of using the
        // argument, so canvas, settings and controls agree with what the controller holds.
        playback->set_preview_mode(mode);
        // _playback_state sets the same flag at each start and stop; setting it here lets a change
        // of mode take effect without waiting for that.
        if (canvas) canvas->playback_shows_every_frame = playback->frame_accurate();
        settings->setValue(QStringLiteral("previewMode"), playback->preview_mode());
        // Both settings are derived from the same controller state and written together, which
        // keeps them from contradicting each other.
        settings->setValue(QStringLiteral("frameAccurate"), playback->frame_accurate());
        if (timeline_controls)
            timeline_controls->set_preview_options(playback->preview_fps(), playback->preview_mode());
        if (playback->preview_mode() == QStringLiteral("Realtime")) {
            _status(QStringLiteral("Realtime preview: project %1 FPS, viewport up to %2 FPS")
                        .arg(project->fps)
                        .arg(playback->preview_fps()));
        } else {
            _status(QStringLiteral("Frame Accurate preview: every frame at %1 FPS").arg(playback->preview_fps()));
        }
    });
}

void MainWindow::_set_playback_mode(const QString& mode) {
    _guarded("Change the playback mode", [&] {
        // The comparison is exact and case-sensitive, so "ping pong" or an empty string falls back
        // to "Cycle".
        QString value = mode;
        if (value != QStringLiteral("Once") && value != QStringLiteral("Cycle") &&
            value != QStringLiteral("Ping Pong")) {
            value = QStringLiteral("Cycle");
        }
        _timeline_transaction(QStringLiteral("playback loop mode"), [&] { project->playback_mode = value; });
        project->modified = true;
        // The mode is written straight to the project without an engine call, and the flush syncs
        // the controls only for range changes, so they are synced here.
        if (timeline_controls) timeline_controls->sync_from_project();
        _status(QStringLiteral("Playback mode: %1").arg(value));
    });
}

// ---- Key edits ---------------------------------------------------------------

namespace {

QString retimed_text(int count, double scale) {
    return QStringLiteral("Retimed %1 selected keyframes at %2%")
        .arg(count)
        .arg(QString::number(scale * 100.0, 'f', 2));
}

}  // namespace

void MainWindow::_delete_timeline_keys() {
    _guarded("Delete timeline keys", [&] {
        _timeline_transaction(QStringLiteral("delete timeline keys"), [&] { timeline_engine->delete_key(); });
    });
}

void MainWindow::_extend_timeline_hold(int end_frame) {
    _guarded("Extend the exposure hold", [&] {
        _timeline_transaction(QStringLiteral("extend exposure hold"),
                              [&] { return timeline_engine->extend_selected_hold(end_frame); });
    });
}

// Copying runs without a transaction, unlike cut and paste, and says nothing when the engine
// reports that nothing was copied.
void MainWindow::_copy_keys() {
    _guarded("Copy frames", [&] {
        if (timeline_engine->copy_selected()) _status(QStringLiteral("Selected frames copied"));
    });
}

void MainWindow::_cut_keys() {
    _guarded("Cut frames", [&] {
        const bool cut =
            _timeline_transaction(QStringLiteral("cut timeline keys"), [&] { return timeline_engine->cut_selected(); });
        _status(cut ? QStringLiteral("Selected frames cut")
                    : QStringLiteral("No exact drawing frames are available to cut"));
    });
}

void MainWindow::_paste_keys() {
    _guarded("Paste frames", [&] {
        // The result lists the frames that were pasted; an empty list leaves the status line as it
        // was.
        const QList<int> pasted = _timeline_transaction(QStringLiteral("paste timeline keys"),
                                                        [&] { return timeline_engine->paste_at_current(); });
        if (!pasted.isEmpty()) _status(QStringLiteral("Pasted %1 frame key(s)").arg(pasted.size()));
    });
}

void MainWindow::_move_timeline_keys(const QList<int>& frames, int delta) {
    _guarded("Move timeline keys", [&] {
        // The engine moves its own selection, so the frames passed in must become that selection
        // first. They stay selected even if the move is then rejected. Keys 3 and 7 with a delta
        // of 2 ask for frames 5 and 9.
        timeline_engine->set_selection(frames);
        const QList<int> moved = _timeline_transaction(QStringLiteral("move timeline keys"),
                                                       [&] { return timeline_engine->move_selected(delta); });
        if (moved.isEmpty()) {
            _status(QStringLiteral("Key move rejected: target frames overlap or exceed the timeline range"));
        }
    });
}

// Works on whatever the engine has selected and leaves the pivot to the engine's default.
// _retime_timeline_keys is the variant for drags, which supplies both the frames and the pivot.
void MainWindow::_retime_selected(double scale, bool ripple, bool snapping) {
    _guarded("Retime keys", [&] {
        const QList<int> frames = _timeline_transaction(QStringLiteral("retime selected keys"), [&] {
            return timeline_engine->retime_selected(scale, ripple, snapping);
        });
        // An empty list is the engine's sign of refusal; otherwise its size is the number
        // reported.
        _status(frames.isEmpty()
                    ? QStringLiteral("Retime rejected: select at least two keys and avoid frame collisions")
                    : retimed_text(frames.size(), scale));
    });
}

void MainWindow::_retime_timeline_keys(const QList<int>& frames, double scale, bool ripple, bool snapping, int pivot) {
    _guarded("Retime keys", [&] {
        // Replaces the selection before the transaction, because retime_selected() takes no frame
        // list of its own.
        timeline_engine->set_selection(frames);
        const QList<int> retimed = _timeline_transaction(QStringLiteral("drag retime keys"), [&] {
            return timeline_engine->retime_selected(scale, ripple, snapping, pivot);
        });
        _status(retimed.isEmpty()
                    ? QStringLiteral("Retime rejected: target frames overlap or exceed the timeline range")
                    : retimed_text(retimed.size(), scale));
    });
}

void MainWindow::_add_frame(std::optional<int> after_frame) {
    _guarded("Add a frame", [&] {
        // Without an argument the current frame is the anchor. It is resolved before the
        // transaction starts, so a move of the playhead during the edit cannot change it.
        const int anchor = after_frame.value_or(project->current_frame);
        const std::optional<int> inserted = _timeline_transaction(
            QStringLiteral("add hold exposure"), [&] { return timeline_engine->add_exposure_frame(anchor); });
        // No value means the engine could not add the exposure; otherwise the value is the frame
        // number to report.
        if (!inserted) {
            _status(QStringLiteral("Cannot add more hold exposure beyond the %1-frame project limit").arg(MAX_FRAMES));
        } else {
            _status(QStringLiteral("Added hold exposure at frame %1 on the selected layer only").arg(*inserted));
        }
    });
}

void MainWindow::_remove_frame(std::optional<int> frame) {
    _guarded("Remove a frame", [&] {
        const int target = frame.value_or(project->current_frame);
        const TimelineEditResult result = _timeline_transaction(
            QStringLiteral("remove hold exposure"), [&] { return timeline_engine->remove_exposure_frame(target); });
        // The engine may refuse without giving a reason, so a general sentence stands in for an
        // empty one.
        if (!result.ok) {
            _status(result.reason.isEmpty() ? QStringLiteral("No removable hold exposure is available")
                                            : result.reason);
        } else {
            _status(QStringLiteral("Removed one hold exposure from the selected layer; other layers were unchanged"));
        }
    });
}

void MainWindow::_insert_blank_inbetween(std::optional<int> after_frame) {
    _guarded("Insert an in-between", [&] {
        // Same anchor rule as in _add_frame; the difference is the engine call, which puts in a
        // blank drawing instead of lengthening a hold.
        const int anchor = after_frame.value_or(project->current_frame);
        const std::optional<int> inserted = _timeline_transaction(
            QStringLiteral("insert blank in-between"), [&] { return timeline_engine->insert_blank_inbetween(anchor); });
        if (!inserted) {
            _status(QStringLiteral("Cannot insert an in-between beyond the %1-frame project limit").arg(MAX_FRAMES));
        } else {
            _status(QStringLiteral("Inserted blank in-between at frame %1 on the selected layer only").arg(*inserted));
        }
    });
}

void MainWindow::_remove_inbetween(std::optional<int> frame) {
    _guarded("Remove an in-between", [&] {
        // Kept in a local because the closing message names this frame, and the current frame may
        // have moved by then.
        const int target = frame.value_or(project->current_frame);
        const TimelineEditResult result = _timeline_transaction(
            QStringLiteral("remove in-between"), [&] { return timeline_engine->remove_inbetween(target); });
        if (!result.ok) {
            _status(result.reason.isEmpty() ? QStringLiteral("The in-between frame could not be removed")
                                            : result.reason);
        } else {
            _status(QStringLiteral("Removed in-between frame %1 from the selected layer only").arg(target));
        }
    });
}

// ---- Loops and key jumps ------------------------------------------------------

void MainWindow::_cycle_timeline(int repeats) {
    // Repeats a span of the active layer's keys. The span comes from the selection if at least two
    // selected frames hold exact drawings, otherwise from the layer's drawing and transform keys
    // inside the playback range. Selecting 4, 8 and 12 with exact drawings at 4 and 12 gives the
    // span 4 to 12.
    _guarded("Loop cycle", [&] {
        const QString layer_id = project->active_layer().id;
        std::vector<int> exact;
        for (int frame : timeline_engine->selected_frames()) {
            // Selected frames without an exact entry on this layer are dropped, so they cannot
            // become an end of the span.
            if (project->exact(layer_id, frame)) exact.push_back(frame);
        }
        std::sort(exact.begin(), exact.end());
        // A set, so a drawing key and a transform key on the same frame count as one point; one
        // such frame is not enough for a span. Being sorted, its first and last elements are the
        // span's ends.
        std::set<int> points;
        for (int frame : project->_sorted_layer_keys(layer_id)) {
            if (frame >= project->playback_start && frame <= project->playback_end) points.insert(frame);
        }
        // find() instead of operator[], which would add an empty track for a layer that has no
        // transform keys.
        if (auto track = project->layer_transform_keys.find(layer_id); track != project->layer_transform_keys.end()) {
            for (const auto& [frame, state] : track->second) {
                if (frame >= project->playback_start && frame <= project->playback_end) points.insert(frame);
            }
        }
        int start = 0;
        int end = 0;
        // A single exact drawing is not enough, so the search falls through: with frame 5 selected
        // and keys at 1 and 9 in the playback range, the span is 1 to 9.
        if (exact.size() >= 2) {
            start = exact.front();
            end = exact.back();
        } else if (points.size() >= 2) {
            start = *points.begin();
            end = *points.rbegin();
        } else {
            // Refused before the transaction opens, so nothing is edited or recorded for it.
            _status(QStringLiteral(
                "Loop Cycle requires at least two drawing or transform keys in the selected/playback range"));
            return;
        }
        const std::vector<int> written = _timeline_transaction(QStringLiteral("loop cycle"), [&] {
            std::vector<int> frames = project->cycle_keys(start, end, repeats, layer_id, true);
            // The playback mode changes only if frames were written; a rejected cycle leaves it as
            // it was.
            if (!frames.empty()) project->playback_mode = QStringLiteral("Cycle");
            return frames;
        });
        if (written.empty()) {
            _status(QStringLiteral(
                "Loop Cycle rejected: select a valid key range and ensure destination frames are empty"));
            return;
        }
        timeline_engine->set_selection(QList<int>(written.begin(), written.end()));
        // Emitted by hand because the keys were written through the project, not the engine, which
        // therefore has nothing to announce. This happens after the transaction call, so unless an
        // outer transaction is open the slots refresh the views at once.
        Q_EMIT timeline_engine->range_changed();
        Q_EMIT timeline_engine->keys_changed();
        _status(QStringLiteral("Created %1 additional drawing and transform cycle(s)").arg(repeats));
    });
}

void MainWindow::_break_timeline_cycle() {
    _guarded("Loop break", [&] {
        const QString layer_id = project->active_layer().id;
        // The mode becomes "Once" and the project modified even if no held or looped state was
        // found. The returned flag therefore speaks of the keys alone.
        const bool changed = _timeline_transaction(QStringLiteral("loop break"), [&] {
            const bool broke = project->break_cycle(project->current_frame, layer_id);
            project->playback_mode = QStringLiteral("Once");
            project->modified = true;
            return broke;
        });
        // Outside the check on `changed`, since the playback mode was written in either case. The
        // key signal below is sent only when keys really changed.
        if (timeline_controls) timeline_controls->sync_from_project();
        if (changed) {
            Q_EMIT timeline_engine->keys_changed();
            _status(QStringLiteral("Loop broken at the current frame; drawing and transform are now independent"));
        } else {
            _status(QStringLiteral("No held or looped state required breaking on this frame"));
        }
    });
}

void MainWindow::_previous_key() {
    _guarded("Previous key", [&] {
        const std::vector<int> keys = project->union_keys();
        // lower_bound finds the first key at or after the current frame, so the one before it is
        // strictly earlier. With keys 1, 8 and 15, frame 10 goes to 8 and frame 8 goes to 1. With
        // no earlier key, or no keys at all, the jump goes to the start of the timeline.
        auto it = std::lower_bound(keys.begin(), keys.end(), project->current_frame);
        timeline_engine->set_frame(it == keys.begin() ? project->frame_start : *std::prev(it));
    });
}

void MainWindow::_next_key() {
    _guarded("Next key", [&] {
        const std::vector<int> keys = project->union_keys();
        // upper_bound skips a key on the current frame itself: with keys 1, 8 and 15, frame 8 goes
        // to 15. Past the last key, or without keys, the jump goes to the end of the timeline.
        auto it = std::upper_bound(keys.begin(), keys.end(), project->current_frame);
        timeline_engine->set_frame(it == keys.end() ? project->frame_end : *it);
    });
}

void MainWindow::_toggle_onion() {
    _guarded("Onion skin", [&] {
        if (canvas) _set_onion_enabled(!canvas->onion_enabled);
    });
}

// The Edit menu's selection entries, forwarded to the canvas, which reports
// its own refusals and errors.
void MainWindow::_copy_canvas_selection() {
    if (canvas) canvas->copy_selection();
}

void MainWindow::_cut_canvas_selection() {
    if (canvas) canvas->cut_selection();
}

void MainWindow::_paste_canvas_selection() {
    if (canvas) canvas->paste_selection(true);
}

void MainWindow::_delete_canvas_selection() {
    if (canvas) canvas->delete_selection();
}

void MainWindow::timeline_widget_set_retime_options(bool ripple, bool snapping) {
    if (timeline_widget) timeline_widget->set_retime_options(ripple, snapping);
}

// ---- Engine and playback slots --------------------------------------------------

void MainWindow::_connect_engine() {
    // Borrowed pointers; the members keep ownership. `this` is receiver or context in every
    // connect() below, so Qt drops the connections when the window is destroyed. Calling this
    // twice for the same objects would run each slot twice per signal.
    TimelineEngine* engine = timeline_engine.get();
    PlaybackController* player = playback.get();
    connect(engine, &TimelineEngine::frame_changed, this, &MainWindow::_frame_changed);
    connect(engine, &TimelineEngine::keys_changed, this, &MainWindow::_keys_changed);
    connect(engine, &TimelineEngine::range_changed, this, &MainWindow::_timeline_range_changed);
    // Not held back by a transaction, unlike the frame, key and range slots: the highlight follows
    // the selection at once.
    connect(engine, &TimelineEngine::selection_changed, this, [this](const QList<int>& frames) {
        if (timeline_widget) timeline_widget->set_selected_frames(frames);
    });
    connect(player, &PlaybackController::frame_changed, this, &MainWindow::_playback_frame);
    connect(player, &PlaybackController::state_changed, this, &MainWindow::_playback_state);
    connect(player, &PlaybackController::precache_requested, this, [this](const QList<int>& frames) {
        if (canvas) canvas->prewarm_proxy(frames);
    });
    // Without a canvas each frame counts as ready, so playback does not wait for pictures nobody
    // will draw.
    player->set_frame_ready_probe([this](int frame) { return !canvas || canvas->frame_ready(frame); });
    // A second handler for the same signal. Qt calls them in the order of connection, so the
    // canvas starts prewarming before the timeline receives the list.
    connect(player, &PlaybackController::precache_requested, this, [this](const QList<int>& frames) {
        if (timeline_widget) timeline_widget->set_cache_frames(frames);
    });
    connect(player, &PlaybackController::waveform_changed, this, [this] {
        if (timeline_widget) timeline_widget->update();
    });
    connect(player, &PlaybackController::audio_status_changed, this, &MainWindow::_status);
}

// Takes one of three routes: inside a transaction the frame is only noted, with the latest
// replacing earlier ones; while scrubbing a light update runs; otherwise all dependent views are
// refreshed.
void MainWindow::_frame_changed(int frame) {
    _guarded("Show the frame", [&] {
        if (_timeline_transaction_depth > 0) {
            _timeline_pending_frame = frame;
            return;
        }
        // Seeks are skipped while scrubbing; _end_timeline_scrub makes one for the final frame.
        if (_secondary_reference_sync_active() && !playback->scrubbing()) {
            _seek_secondary_reference(frame, !playback->playing());
        }
        if (canvas) canvas->refresh_frame();
        _update_frame_label();
        if (!timeline_widget) return;
        // ensure_frame_visible() may scroll the timeline. The offset saved here shows whether it
        // did: after a scroll the whole widget has to be repainted, otherwise the old and new
        // frame positions are enough.
        const int offset = timeline_widget->offset;
        timeline_widget->ensure_frame_visible(frame);
        if (playback->scrubbing()) {
            if (timeline_widget->offset != offset) {
                timeline_widget->update();
            } else {
                timeline_widget->update_frame_transition(_last_interactive_frame, frame);
            }
            // Moves on after the repaint, so the next scrub step starts its transition from the
            // frame drawn here. The return leaves out the animation panel and thumbnails, which
            // _end_timeline_scrub catches up on, and the audio, which _flush_timeline_scrub_frame
            // handles at its own pace.
            _last_interactive_frame = frame;
            return;
        }
        timeline_widget->update();
        _sync_animation_panel();
        // Audio is not repositioned during playback, and the thumbnails wait until it has stopped.
        if (!playback->playing()) {
            playback->sync_audio(frame, true);
            if (_thumbnail_timer) _thumbnail_timer->start();
        }
    });
}

// Handles frames coming from the playback controller, not the engine. It runs once per shown
// frame, so it leaves out the animation panel, thumbnails and full canvas refresh; _playback_state
// makes up for the panel and canvas at the stop.
void MainWindow::_playback_frame(int frame) {
    _guarded("Show the playback frame", [&] {
        if (_secondary_reference_sync_active()) _seek_secondary_reference(frame, false);
        _update_frame_label();
        if (timeline_widget) {
            const int offset = timeline_widget->offset;
            timeline_widget->ensure_frame_visible(frame);
            // As in _frame_changed, a scroll forces a full repaint, while an unscrolled view
            // redraws just the step from the previous playback frame.
            if (timeline_widget->offset != offset) {
                timeline_widget->update();
            } else {
                timeline_widget->update_frame_transition(_last_playback_frame, frame);
            }
        }
        _last_playback_frame = frame;
        if (canvas) canvas->update();
    });
}

void MainWindow::_playback_state(bool playing) {
    _guarded("Playback", [&] {
        if (_secondary_reference_sync_active()) _secondary_reference_playback_state(playing);
        if (canvas) {
            // Set before set_playback(), so the canvas enters playback with the right frame
            // policy.
            canvas->playback_shows_every_frame = playback->frame_accurate();
            canvas->set_playback(playing);
        }
        if (play_action) play_action->setText(playing ? QStringLiteral("Stop") : QStringLiteral("Play"));
        if (timeline_controls) timeline_controls->set_playing(playing);
        // Playback frames took the light route in _playback_frame, so the final frame gets its
        // full refresh and panel sync here.
        if (!playing) {
            if (canvas) canvas->refresh_frame();
            _sync_animation_panel();
        }
        // Reset at both start and stop. The first transition of the next run would otherwise begin
        // at the frame where the previous run ended.
        _last_playback_frame = project->current_frame;
    });
}

// The direct route for key changes outside a transaction. No list of edited frames is available
// here, so the canvas and timeline are refreshed as a whole, where the flush can confine itself to
// dirty frames.
void MainWindow::_keys_changed() {
    _guarded("Show the keys", [&] {
        if (_timeline_transaction_depth > 0) {
            _timeline_pending_keys = true;
            return;
        }
        if (canvas) {
            canvas->invalidate();
            canvas->refresh_frame_deferred(20);
        }
        if (timeline_widget) {
            timeline_widget->invalidate_marker_cache();
            timeline_widget->sync_range();
        }
        if (timeline_controls) timeline_controls->sync_from_project();
        _update_frame_label();
        _sync_animation_panel();
    });
}

void MainWindow::_timeline_range_changed() {
    _guarded("Show the timeline range", [&] {
        if (_timeline_transaction_depth > 0) {
            _timeline_pending_range = true;
            return;
        }
        if (timeline_controls) timeline_controls->sync_from_project();
        if (timeline_widget) timeline_widget->sync_range();
        // Tests for the window itself, not for active sync as the frame seeks do, so the range is
        // passed on whenever the window exists.
        if (secondary_reference_window) _sync_secondary_reference_timeline(true);
        _update_frame_label();
        _sync_animation_panel();
    });
}

void MainWindow::_next_frame() {
    _guarded("Next frame", [&] { timeline_engine->set_frame(project->current_frame + 1); });
}

// ---- Scrubbing -------------------------------------------------------------------

void MainWindow::_begin_timeline_scrub() {
    // Prepares a scrub from a clean state: the starting frame for the first transition, no pending
    // frame, and publish times that owe nothing to an earlier scrub.
    _guarded("Start scrubbing", [&] {
        _last_interactive_frame = project->current_frame;
        _pending_scrub_frame.reset();
        // Zero stands for nothing published yet in this scrub, so the waiting intervals are not
        // measured from the previous one.
        _last_scrub_publish_time = 0.0;
        _last_scrub_audio_publish_time = 0.0;
        // A tick still due from an earlier scrub would otherwise arrive in the middle of this one.
        if (_scrub_frame_timer) _scrub_frame_timer->stop();
        if (canvas) canvas->set_scrubbing(true);
        playback->begin_scrub();
    });
}

// Limits how often pointer moves reach the engine. Only the newest frame is remembered: if 20, 21
// and 22 arrive between two publishes, 22 is shown and the other two are never drawn.
void MainWindow::_queue_timeline_scrub_frame(int frame) {
    _guarded("Scrub", [&] {
        // std::clamp is undefined when the upper bound lies below the lower one, hence the max().
        // With a start of 10 and an end of 5 both bounds are 10, so the result is 10.
        _pending_scrub_frame =
            std::clamp(frame, project->frame_start, std::max(project->frame_start, project->frame_end));
        const bool timer_active = _scrub_frame_timer && _scrub_frame_timer->isActive();
        // The rule weighs the time since the last publish against a running timer: show the frame
        // now, arm the timer, or do nothing because the frame is stored and will be picked up by
        // the next flush.
        switch (scrub_queue_action(monotonic_seconds(), _last_scrub_publish_time, timer_active)) {
            case ScrubQueueAction::publish:
                _flush_timeline_scrub_frame();
                break;
            case ScrubQueueAction::start_timer:
                if (_scrub_frame_timer) _scrub_frame_timer->start();
                break;
            case ScrubQueueAction::wait:
                break;
        }
    });
}

// Publishes the stored frame. It is called both by the queue and at the end of a scrub, so finding
// nothing pending is a normal case.
void MainWindow::_flush_timeline_scrub_frame() {
    _guarded("Scrub", [&] {
        if (!_pending_scrub_frame) return;
        // Emptied before set_frame(), so a flush triggered from within that call does not publish
        // the same frame again.
        const int frame = *std::exchange(_pending_scrub_frame, std::nullopt);
        const double now = monotonic_seconds();
        // Taken before the frame is drawn, so the interval to the next publish includes the
        // drawing time.
        _last_scrub_publish_time = now;
        timeline_engine->set_frame(frame, true);
        // Audio has its own interval, so a published picture may go without sound;
        // _end_timeline_scrub sends the final position regardless.
        if (scrub_audio_due(now, _last_scrub_audio_publish_time)) {
            playback->scrub_to_frame(frame);
            _last_scrub_audio_publish_time = now;
        }
    });
}

// The order matters. The timer stops first, then the last stored frame is published while the
// controller is still scrubbing, so _frame_changed takes its light route. Scrub mode ends after
// that, and the views skipped on the way are brought up to date.
void MainWindow::_end_timeline_scrub() {
    _guarded("End scrubbing", [&] {
        if (_scrub_frame_timer) _scrub_frame_timer->stop();
        _flush_timeline_scrub_frame();
        // Unconditional, because the flush above may have had no frame left or skipped the audio.
        playback->scrub_to_frame(project->current_frame);
        playback->end_scrub();
        if (_secondary_reference_sync_active()) _seek_secondary_reference(project->current_frame, true);
        if (canvas) canvas->set_scrubbing(false);
        _sync_animation_panel();
        // start() with a duration also becomes the timer's interval, so later calls without one
        // use this delay too.
        if (_thumbnail_timer) _thumbnail_timer->start(SCRUB_THUMBNAIL_DELAY_MS);
    });
}

void MainWindow::_canvas_content_changed(int frame) {
    _guarded("Show the canvas change", [&] {
        _update_window_title();
        if (timeline_widget) timeline_widget->mark_frame_dirty(frame);
        if (!_thumbnail_timer) return;
        // During a stroke the timer is stopped, so no thumbnail work falls into the drawing. The
        // first change reported after the stroke starts it again.
        if (canvas && canvas->drawing()) {
            _thumbnail_timer->stop();
        } else {
            _thumbnail_timer->start(SCRUB_THUMBNAIL_DELAY_MS);
        }
    });
}

void MainWindow::_update_frame_label() {
    // Called from many of the handlers above, which rely on it doing nothing while there is no
    // label.
    if (!frame_label) return;
    frame_label->setText(frame_label_text(project->current_frame, project->frame_start, project->frame_end,
                                          project->playback_start, project->playback_end));
}

}  // namespace ov
