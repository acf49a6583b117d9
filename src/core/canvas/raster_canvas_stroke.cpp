// The freehand stroke: its start with the refusals, the editable key, the
// live edit and the tile recorder; its moves; its end with the undo command.

#include <QScopeGuard>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/canvas/raster_canvas.h"
#include "core/canvas/stroke_input_filter.h"
#include "core/constants.h"
#include "core/monotonic_clock.h"
#include "core/layers/helpers.h"

namespace ov {

namespace {

// Beyond this many captured tiles the end of a stroke keeps every tile.
constexpr std::size_t COMPARED_TILE_LIMIT = 20;

// Gives a press without movement a real segment to paint, since a segment with equal ends has no
// direction. The start dot, the dot at the end of a still tablet stroke and a too short straight
// line share it.
const QPointF DOT_OFFSET(0.02, 0.02);

// Stops at the first captured tile whose pixels differ from the same rectangle of the current
// image. Without an image there is nothing to compare, so having captured a tile at all counts as
// a change.
bool any_tile_changed(const TileUndo& undo) {
    if (!undo.image) return !undo.before.empty();
    for (const auto& [key, tile] : undo.before) {
        if (!TileUndo::_images_equal(tile, undo.image->copy(TileUndo::_tile_rect(key.x(), key.y())))) return true;
    }
    return false;
}

// Takes the states by value so that each image can be moved out instead of copied. The pair key
// becomes a point with first as x and second as y.
OffcanvasTileMap to_tile_map(OffcanvasTileStates states) {
    OffcanvasTileMap map;
    for (auto& [key, state] : states) map.insert_or_assign(QPoint(key.first, key.second), std::move(state));
    return map;
}

}  // namespace

// Two absent states are equal, and an absent one never equals an image, so a tile that appears or
// vanishes counts as a change.
bool RasterCanvas::_image_states_equal(const std::optional<QImage>& left, const std::optional<QImage>& right) {
    if (left.has_value() != right.has_value()) return false;
    if (!left) return true;
    if (left->size() != right->size() || left->format() != right->format()) return false;
    // Only the bytes that hold pixels are compared, because the padding at the end of a scan line
    // may differ between equal images. A row of 3 pixels at 24 bits has 72 bits, so 9 bytes are
    // compared although the row occupies 12.
    const std::size_t bits = static_cast<std::size_t>(left->width()) * static_cast<std::size_t>(left->depth());
    const std::size_t bytes = (bits + 7) / 8;
    for (int y = 0; y < left->height(); ++y) {
        if (std::memcmp(left->constScanLine(y), right->constScanLine(y), bytes) != 0) return false;
    }
    return true;
}

// Adds the off-canvas part of an edit to its undo command. It captures the tiles under the
// rectangle again, compares them with the earlier capture and stores only those that differ, as
// matching before and after entries.
std::optional<HistoryCommand> RasterCanvas::_merge_offcanvas_command(std::optional<HistoryCommand> command, int frame,
                                                                     const QString& layer_id,
                                                                     const OffcanvasTileCapture& before_state,
                                                                     const QRectF& rect) {
    // A tile without an earlier state may have been created by the edit. These candidates go
    // through the blank removal before the second capture, so a tile dropped there does not show
    // up in the after state.
    std::vector<QPoint> created;
    for (const auto& [tile, state] : before_state) {
        if (!state) created.push_back(tile);
    }
    _remove_blank_tiles(frame, layer_id, created);
    const OffcanvasTileCapture after_state = _project->capture_offcanvas_tiles(frame, layer_id, rect);
    OffcanvasTileMap before;
    OffcanvasTileMap after;
    for (const auto& [tile, state] : before_state) before.insert_or_assign(tile, state);
    for (const auto& [tile, state] : after_state) after.insert_or_assign(tile, state);
    // The union of both captures, each tile once: first those known before, then those that only
    // the later capture has.
    std::vector<QPoint> tiles;
    for (const auto& [tile, state] : before) tiles.push_back(tile);
    for (const auto& [tile, state] : after) {
        if (!before.contains(tile)) tiles.push_back(tile);
    }
    OffcanvasTileMap changed_before;
    OffcanvasTileMap changed_after;
    for (const QPoint& tile : tiles) {
        // A tile missing from one map is read as absent, the same as a stored empty state, so both
        // forms compare alike.
        const std::optional<QImage> old_state = before.contains(tile) ? before[tile] : std::nullopt;
        const std::optional<QImage> new_state = after.contains(tile) ? after[tile] : std::nullopt;
        if (_image_states_equal(old_state, new_state)) continue;
        changed_before.insert_or_assign(tile, old_state);
        changed_after.insert_or_assign(tile, new_state);
    }
    // With no off-canvas change the command goes back as it came, which may be no command at all.
    if (changed_before.empty()) return command;
    // The edit may have changed pixels only outside the canvas. A step without canvas tiles is
    // then made to carry the off-canvas ones.
    if (!command) {
        RasterStep step;
        step.frame = frame;
        step.layer = layer_id;
        command.emplace();
        command->step = std::move(step);
    }
    // Only a raster step can hold these tiles; a command of another kind is returned without them.
    if (RasterStep* step = command->raster()) {
        step->offcanvas_before = std::move(changed_before);
        step->offcanvas_after = std::move(changed_after);
    }
    return command;
}

// Opens a stroke and paints its first dot where that is due. All refusals come before the first
// change to the project, so a refused press leaves nothing to undo. From then on the shared stroke
// state stays open for the moves until _finish_draw closes the live edit with the same frame and
// layer.
void RasterCanvas::_begin_draw(QPointF point, const TabletSample& sample, Qt::KeyboardModifiers modifiers) {
    if (_stroke.drawing) return;
    const Layer& active = _project->active_layer();
    if (active.layer_type == QLatin1String("text")) {
        Q_EMIT status_changed(QStringLiteral("Use the Text tool or rasterize this text layer before painting"));
        return;
    }
    if (_project->effective_layer_locked(active)) {
        Q_EMIT status_changed(QStringLiteral("Active layer is locked"));
        return;
    }
    if (!_workspace_rect().contains(point)) return;

    const int frame = _project->current_frame;
    const QString layer_id = active.id;
    const bool alpha_locked = active.alpha_locked;
    // Must be read before edit_image, as it tells whether the frame lacked a key of its own when
    // the stroke began. If the stroke changes nothing, _finish_draw clears such a key again.
    const bool created = !_project->exact(layer_id, frame);
    const std::optional<int> held = _project->source_frame(layer_id, frame - 1);
    // Saved ahead of the first edit, so that a stroke without effect can put the marks back.
    SaveMarks marks = _save_marks(frame, layer_id);

    ImageHandle image = _project->edit_image(frame, layer_id, alpha_locked);
    // An alpha-locked stroke on a new key works on a duplicate of the held drawing, so the
    // off-canvas tiles of the held frame are duplicated with it. The undo step records this as
    // held_tiles_copied.
    if (created && alpha_locked) _project->duplicate_offcanvas_frame(held, frame, layer_id);
    _project->begin_live_edit(frame, layer_id);

    const double now = monotonic_seconds();
    _stroke = StrokeState{};
    StrokeState& s = _stroke;
    // Open at once, so that an error from here on still closes the live edit.
    s.drawing = true;
    s._stroke_frame = frame;
    s._stroke_layer_id = layer_id;
    s._stroke_created_key = created;
    s._stroke_alpha_locked = alpha_locked;
    s._stroke_marks = std::move(marks);
    s._offcanvas_undo_before.reset();
    s._stroke_start = point;
    s._stroke_preview_end = point;
    s._stroke_straight_mode = modifiers.testFlag(Qt::ShiftModifier);
    s._stroke_start_sample = sample;
    s._stroke_current_sample = sample;
    s._pressure_filter_sample = sample;
    s.last_canvas = point;
    s.last_sample = sample;
    s.last_time = now;
    s._last_input_time = now;
    s._stroke_image = image;

    _prepare_direct_stroke_preview();

    // The copies are fixed here for the whole stroke. The packets read this stored list, so
    // changing the symmetry settings meanwhile does not move them.
    s._stroke_symmetry_transforms = _symmetry_transforms();
    const bool has_selection = !_selection.selection_path.isEmpty();
    // One entry per transform, at the same index. The selection is mapped with its copy, so a
    // mirrored stroke is held to the mirrored selection; an empty entry means no clip.
    for (const QTransform& t : s._stroke_symmetry_transforms) {
        s._stroke_clip_paths.push_back(has_selection ? std::optional<QPainterPath>(t.map(_selection.selection_path))
                                                     : std::nullopt);
    }

    s._stroke_requires_full_refresh = active.blend_mode != QLatin1String("Normal") || _has_live_composite_transform();
    _project->decode_ahead().cancel();

    s._stroke_filter_bypass = active.filter_name != QLatin1String("None") || !active.color_adjustments.is_identity();
    // While such a stroke is open the layer is composited without its filter and colour
    // adjustments. _finish_draw keeps the flag and refreshes the frame in full to bring them back.
    if (s._stroke_filter_bypass) {
        CompositeOptions options;
        options.bypass_filter_layer_ids = QSet<QString>{layer_id};
        _display.composite = _project->composite(frame, 1.0, options);
        _display.composite_frame = frame;
        update();
    }
    // Without alpha lock the new key does not take over the held drawing, so the picture of the
    // frame changes before any paint lands. The bypass case has just built its own composite.
    if (created && !alpha_locked && !s._stroke_filter_bypass && !_preview._stroke_direct_preview) {
        invalidate(frame);
        refresh_frame();
    }

    // Has to exist before the first segment is painted, because it records the tiles as they were
    // before the stroke.
    s.undo_builder = std::make_unique<TileUndo>(*_project, frame, layer_id, image);

    // The brush needs pixels around the starting point. On the canvas it gets the layer image;
    // outside it gets a substitute image, with the point converted to the coordinates of that
    // image.
    const QRectF bounds(0, 0, _project->width, _project->height);
    if (bounds.contains(point)) {
        brush.begin_stroke(*image, point);
    } else if (is_sampling_kind(brush.spec().kind_name())) {
        // The region reaches 48 pixels to each side of the point, which puts the point at (48, 48)
        // in the 96 by 96 patch.
        const QImage patch =
            _project->render_layer_workspace_region(frame, layer_id, QRectF(point.x() - 48, point.y() - 48, 96, 96));
        brush.begin_stroke(patch, QPointF(48, 48));
    } else {
        // Rounding down matters left of and above the canvas. For x = -10 it gives tile -1 and an
        // inner x of TILE_SIZE - 10, while a plain cast would give tile 0 and an inner x of -10.
        const int tile_x = static_cast<int>(std::floor(point.x() / TILE_SIZE));
        const int tile_y = static_cast<int>(std::floor(point.y() / TILE_SIZE));
        const QPointF inside(point.x() - tile_x * TILE_SIZE, point.y() - tile_y * TILE_SIZE);
        ImageHandle tile;
        if (_project->has_offcanvas_tile(frame, layer_id, tile_x, tile_y)) {
            tile = _project->decode_offcanvas_tile(frame, layer_id, tile_x, tile_y);
        }
        // Where no off-canvas tile is stored, an empty image of tile size stands in.
        brush.begin_stroke(tile ? *tile : empty_image(TILE_SIZE, TILE_SIZE), inside);
    }

    // A straight stroke paints nothing until its end; the moves only shift the previewed end
    // point.
    if (s._stroke_straight_mode) {
        update();
        return;
    }
    // A full-size dot here would spoil the thin start of a tapered tablet stroke. If the pen never
    // moves, _finish_draw paints the dot instead.
    if (!sample.is_mouse() && brush.start_taper_enabled()) return;
    const QPainterPath* clip = has_selection ? &_selection.selection_path : nullptr;
    const QRectF dirty = _render_brush_segment(*image, point, point + DOT_OFFSET, sample, s.undo_builder.get(),
                                               alpha_locked, clip);
    _project->mark_dirty(frame, layer_id);
    Q_EMIT content_changed(frame);
    refresh_region(dirty);
}

// The modifiers are ignored, so pressing or releasing Shift during a stroke does not switch
// straight mode, which _begin_draw settled.
void RasterCanvas::_continue_draw(QPointF point, const TabletSample& sample, Qt::KeyboardModifiers) {
    if (!_stroke.drawing) return;
    _continue_filtered_draw(point, sample);
}

// Paints what is still held back, turns the captured tiles into an undo command, closes the live
// edit and resets the stroke state. Only then are the command and the messages sent, so receivers
// find no open stroke.
void RasterCanvas::_finish_draw() {
    // The refreshes inside the end run through the error guard, which would
    // end the same stroke again once the project's frame or layer has moved.
    if (!_stroke.drawing || _stroke_ending) return;
    _stroke_ending = true;
    // Clears the flag on every way out, including an exception; left set, it would make later
    // calls return at once.
    const auto ended = qScopeGuard([this] { _stroke_ending = false; });
    StrokeState& s = _stroke;
    const int frame = s._stroke_frame;
    const QString layer_id = s._stroke_layer_id;

    // The segments below still paint through the stroke's copies and key.
    if (!s._stroke_straight_mode) {
        // The final flush releases the packets held for the end taper, now that the total length
        // is known.
        if (s._stroke_had_motion) {
            _flush_pressure_tail(true);
        } else {
            // Packets shorter than 0.05 can be queued without counting as motion. They are
            // dropped, and a tablet press becomes a dot with the latest sample. A mouse press
            // already got its dot in _begin_draw.
            s._pressure_tail_packets.clear();
            if (!s._stroke_start_sample.is_mouse() && s.undo_builder && s._stroke_image) {
                const QPainterPath* clip = _selection.selection_path.isEmpty() ? nullptr : &_selection.selection_path;
                const QRectF dirty =
                    _render_brush_segment(*s._stroke_image, s._stroke_start, s._stroke_start + DOT_OFFSET,
                                          s._stroke_current_sample, s.undo_builder.get(), s._stroke_alpha_locked, clip);
                _project->mark_dirty(frame, layer_id);
                refresh_region(dirty);
            }
        }
    } else if (s.undo_builder) {
        // The whole line becomes a single packet from the first to the last sample, so pressure
        // and tapers run through the same code as a freehand stroke. A length below 0.05 turns
        // into a dot.
        QPointF end = s._stroke_preview_end;
        double length = std::hypot(end.x() - s._stroke_start.x(), end.y() - s._stroke_start.y());
        if (length < 0.05) {
            end = s._stroke_start + DOT_OFFSET;
            length = 0.02;
        }
        const double width = brush.pressure_width(s._stroke_current_sample);
        // With a width of 10 the spacing is 1.8, so a length of 100 needs 56 steps. A length of 5
        // would need 3 and is raised to 4; a length of 1000 would need 556 and is cut to 96.
        const double spacing = std::max(0.4, 0.18 * width);
        const int steps = std::clamp(static_cast<int>(std::ceil(length / spacing)), 4, 96);
        PressurePacket packet;
        packet.start = s._stroke_start;
        packet.end = end;
        packet.start_sample = s._stroke_start_sample;
        packet.end_sample = s._stroke_current_sample;
        packet.steps = steps;
        packet.kind = brush.spec().kind_name();
        packet.distance_start = 0.0;
        packet.distance_end = length;
        // The flush takes this value as the total length, from which the end taper is placed.
        s._stroke_distance = length;
        s._pressure_tail_packets.clear();
        s._pressure_tail_packets.push_back(packet);
        _flush_pressure_tail(true);
    }
    s.drawing = false;

    std::optional<HistoryCommand> command;
    if (s.undo_builder) {
        // Up to 20 tiles, or under alpha lock, unchanged tiles are sorted out. With 21 tiles of
        // which one changed, all 21 are kept.
        bool compare = s._stroke_alpha_locked || s.undo_builder->before.size() <= COMPARED_TILE_LIMIT;
        // Nothing changed at all: the comparison drops every tile.
        if (!compare && !any_tile_changed(*s.undo_builder)) compare = true;
        command = s.undo_builder->finish(compare);
    }
    auto [offcanvas_before, offcanvas_after] = _offcanvas_undo_after(frame, layer_id);
    // Paint may have landed only outside the canvas, in which case there is no command yet and one
    // is made for the off-canvas tiles.
    if (!offcanvas_after.empty()) {
        if (!command) {
            RasterStep step;
            step.frame = frame;
            step.layer = layer_id;
            command.emplace();
            command->step = std::move(step);
        }
        command->raster()->offcanvas_before = to_tile_map(std::move(offcanvas_before));
        command->raster()->offcanvas_after = to_tile_map(std::move(offcanvas_after));
    }

    s._offcanvas_undo_before.reset();
    brush.end_stroke();
    s.undo_builder.reset();
    _project->end_live_edit(frame, layer_id);
    if (command) _commit_direct_stroke_composite();

    // Copied out first, because the reset below wipes the stroke and preview states that hold
    // these values.
    const bool created = s._stroke_created_key;
    const bool alpha_locked = s._stroke_alpha_locked;
    const SaveMarks marks = std::move(s._stroke_marks);
    const bool filter_bypass = s._stroke_filter_bypass;
    const bool direct_preview = _preview._stroke_direct_preview;
    const double now = monotonic_seconds();
    _stroke = StrokeState{};
    _stroke._pressure_filter_sample = mouse_sample();
    _stroke.last_time = now;
    _stroke._last_input_time = now;
    _preview = StrokePreviewState{};

    bool removed_key = false;
    if (command) {
        RasterStep* step = command->raster();
        // The step records whether the key is new and, if so, whether it began as a duplicate of
        // the held drawing, matching what _begin_draw did.
        step->created_key = created;
        step->duplicate_held = created && alpha_locked;
        step->held_tiles_copied = created && alpha_locked;
        Q_EMIT undo_command(*command);
        Q_EMIT status_changed(alpha_locked ? QStringLiteral("Alpha-locked stroke committed")
                                           : QStringLiteral("Stroke committed"));
    } else {
        // Nothing changed, so a key made by this stroke is removed again and the project's
        // modified flag gets its earlier value. On a key that existed before, the saved marks are
        // restored.
        if (created && _project->exact(layer_id, frame)) {
            _project->clear_frame_key(frame, layer_id);
            _project->modified = marks.modified;
            removed_key = true;
        } else {
            _restore_save_marks(frame, layer_id, marks);
        }
        Q_EMIT status_changed(alpha_locked
                                  ? QStringLiteral("Alpha Lock protected transparent pixels; no paint was applied")
                                  : QStringLiteral("Stroke produced no pixel change"));
    }

    invalidate(frame);
    if (filter_bypass || removed_key) {
        // The held drawing shows again at once.
        _refresh_timer->stop();
        _display._pending_dirty = QRectF();
        _display._pending_dirty_parts.clear();
        refresh_frame();
    } else if (direct_preview) {
        // The waiting partial refresh is dropped and a repaint requested. Strokes in neither
        // branch leave the timer and the waiting areas as they are.
        _refresh_timer->stop();
        _display._pending_dirty = QRectF();
        _display._pending_dirty_parts.clear();
        update();
    }
    _cache_current_proxy_from_composite();
    _schedule_idle_maintenance(frame);
    Q_EMIT content_changed(frame);
}

}  // namespace ov
