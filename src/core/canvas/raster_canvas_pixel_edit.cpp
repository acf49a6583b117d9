// The pixel-edit steps shared by the tools that change the active layer's
// pixels in one go: gradient, fill, selection patches, crop, transform, warp,
// shapes and curves.

#include <QPainter>
#include <cmath>

#include "core/canvas/raster_canvas.h"

namespace ov {

namespace {

// The smallest whole-pixel rectangle holding `rect`.
QRectF whole_pixels(const QRectF& rect) {
    // Edges are rounded outwards so that partly covered pixels are included. A rectangle from
    // (10.2, 5.5) to (30.3, 9.5) becomes (10, 5) to (31, 10), which is 21 by 5. Zero or negative
    // sizes give an empty result.
    if (rect.isEmpty()) return {};
    const double left = std::floor(rect.left());
    const double top = std::floor(rect.top());
    const double right = std::ceil(rect.right());
    const double bottom = std::ceil(rect.bottom());
    return QRectF(left, top, right - left, bottom - top);
}

}  // namespace

// Returns true when the edit must not go ahead, after sending the reason as a status. The text
// check comes first, so a locked text layer reports the text message.
bool RasterCanvas::_pixel_edit_refused(const QString& text_layer_status, const QString& locked_status) {
    const Layer& active = _project->active_layer();
    if (active.layer_type == QLatin1String("text")) {
        Q_EMIT status_changed(text_layer_status);
        return true;
    }
    if (_project->effective_layer_locked(active)) {
        Q_EMIT status_changed(locked_status);
        return true;
    }
    return false;
}

// Records the flags as they stand before an edit, so that an edit without effect can put them
// back. A frame counts as nonempty if it is in that set or has stored bytes that are not empty.
RasterCanvas::SaveMarks RasterCanvas::_save_marks(int frame, const QString& layer_id) {
    const FrameKey key{frame, layer_id};
    SaveMarks marks;
    marks.dirty = _project->dirty.count(key) > 0;
    marks.nonempty = _project->nonempty.count(key) > 0 ||
                     (_project->encoded.contains(key) && !_project->_stored_frame_bytes(key).isEmpty());
    marks.modified = _project->modified;
    return marks;
}

void RasterCanvas::_restore_save_marks(int frame, const QString& layer_id, const SaveMarks& marks) {
    const FrameKey key{frame, layer_id};
    auto restore = [&](FrameKeySet& set, bool was_set) {
        if (was_set) {
            set.insert(key);
        } else {
            set.erase(key);
        }
    };
    restore(_project->dirty, marks.dirty);
    restore(_project->nonempty, marks.nonempty);
    // These tiles existed and were not dirty before the edit, so their dirty entries are taken out
    // again.
    for (const auto& [tile_x, tile_y] : marks.clean_tiles) {
        _project->offcanvas_dirty.erase(OffCanvasKey{frame, layer_id, tile_x, tile_y});
    }
    _project->modified = marks.modified;
}

void RasterCanvas::_remove_blank_tiles(int frame, const QString& layer_id, const std::vector<QPoint>& tiles) {
    OffcanvasTileCapture removed;
    for (const QPoint& tile : tiles) {
        if (!_project->has_offcanvas_tile(frame, layer_id, tile.x(), tile.y())) continue;
        const ImageHandle image = _project->decode_offcanvas_tile(frame, layer_id, tile.x(), tile.y());
        // An entry without a state tells restore_offcanvas_tiles that the tile should not exist. A
        // tile that decodes to no image is treated like one with no visible alpha.
        if (!image || !image_has_visible_alpha(*image)) removed.emplace_back(tile, std::nullopt);
    }
    if (!removed.empty()) _project->restore_offcanvas_tiles(frame, layer_id, removed);
}

// Starts an edit that continues through _capture_pixel_edit, _paint_pixel_edit and
// _finish_pixel_edit, with the PixelEdit carrying the state between them. The marks and the
// created flag are read before edit_image, because that call can add the key and would hide how
// things stood.
RasterCanvas::PixelEdit RasterCanvas::_open_pixel_edit(bool duplicate_held, bool copy_held_tiles) {
    PixelEdit edit;
    const Layer& active = _project->active_layer();
    edit.frame = _project->current_frame;
    edit.layer_id = active.id;
    edit.marks = _save_marks(edit.frame, edit.layer_id);
    edit.alpha_locked = active.alpha_locked;
    edit.duplicate_held = duplicate_held;
    edit.created = !_project->exact(edit.layer_id, edit.frame);
    // The frame before is used to find the source, since that is the drawing held into this one
    // when it has no key of its own.
    edit.held = _project->source_frame(edit.layer_id, edit.frame - 1);
    edit.image = _project->edit_image(edit.frame, edit.layer_id, duplicate_held);
    if (edit.created && duplicate_held && copy_held_tiles) {
        edit.held_tiles_copied = true;
        try {
            _project->duplicate_offcanvas_frame(edit.held, edit.frame, edit.layer_id);
        } catch (...) {
            // A failed copy must not leave a half-filled new key behind, so the key is removed
            // before the exception goes on.
            _roll_back_pixel_edit(edit);
            throw;
        }
    }
    return edit;
}

// Limits the edit to whole pixels inside the workspace and stores what is there, so it must run
// before any painting. It returns false when nothing is left to edit, and then also removes a key
// that _open_pixel_edit created.
bool RasterCanvas::_capture_pixel_edit(PixelEdit& edit, const QRectF& bounds) {
    edit.region = whole_pixels(bounds.intersected(_workspace_rect()));
    if (edit.region.isEmpty() || !edit.image) {
        if (edit.created && _project->exact(edit.layer_id, edit.frame)) {
            _project->clear_frame_key(edit.frame, edit.layer_id);
        }
        return false;
    }
    try {
        edit.undo = std::make_unique<TileUndo>(*_project, edit.frame, edit.layer_id, edit.image);
        edit.undo->capture(edit.region);
        edit.offcanvas_before = _project->capture_offcanvas_tiles(edit.frame, edit.layer_id, edit.region);
        for (const auto& [tile, state] : edit.offcanvas_before) {
            // Tiles that exist but are not yet dirty are noted, so that _restore_save_marks can
            // clear the flag if the edit changes nothing.
            if (state && !_project->offcanvas_dirty.count(OffCanvasKey{edit.frame, edit.layer_id, tile.x(), tile.y()})) {
                edit.marks.clean_tiles.emplace(tile.x(), tile.y());
            }
        }
    } catch (...) {
        // Nothing has been painted yet. Without the undo object the rollback removes a newly
        // created key and leaves an existing one untouched.
        edit.undo.reset();
        _roll_back_pixel_edit(edit);
        throw;
    }
    return true;
}

bool RasterCanvas::_paint_pixel_edit(PixelEdit& edit, const std::function<void(QPainter&)>& paint) {
    try {
        const QRectF canvas_rect(0, 0, _project->width, _project->height);
        // A region wholly inside the canvas is painted straight into the frame image. One that
        // reaches outside is rendered to a patch, painted there and written back, because its
        // pixels are divided between the image and the off-canvas tiles.
        if (canvas_rect.contains(edit.region)) {
            QPainter painter(edit.image.get());
            painter.setRenderHint(QPainter::Antialiasing);
            // SourceAtop keeps the alpha of the pixels already there, which is what an alpha lock
            // requires.
            if (edit.alpha_locked) painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            paint(painter);
            return true;
        }
        QImage patch = _project->render_layer_workspace_region(edit.frame, edit.layer_id, edit.region);
        if (patch.isNull()) {
            if (edit.created && _project->exact(edit.layer_id, edit.frame)) {
                _project->clear_frame_key(edit.frame, edit.layer_id);
            }
            return false;
        }
        {
            // This painter has its own scope so that it has finished with the patch before the
            // patch is written back.
            QPainter painter(&patch);
            painter.setRenderHint(QPainter::Antialiasing);
            // Lets the callback use the same coordinates on both routes. With a region starting at
            // (-40, 10) the shift is (40, -10), so that corner lands on patch pixel (0, 0).
            painter.translate(-edit.region.topLeft());
            if (edit.alpha_locked) painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            paint(painter);
        }
        _project->write_layer_workspace_region(edit.frame, edit.layer_id, edit.region, patch);
        return true;
    } catch (...) {
        _roll_back_pixel_edit(edit);
        throw;
    }
}

// Called from catch blocks that rethrow the first error, so errors raised here are swallowed; one
// leaving a noexcept function would end the program. A key made by this edit is simply removed.
// For an existing key the saved image tiles are put back, followed by the off-canvas ones.
void RasterCanvas::_roll_back_pixel_edit(PixelEdit& edit) noexcept {
    try {
        if (edit.created && _project->exact(edit.layer_id, edit.frame)) {
            _project->clear_frame_key(edit.frame, edit.layer_id);
        } else if (edit.undo && edit.image) {
            if (std::optional<HistoryCommand> partial = edit.undo->finish(false)) {
                restore_tiles(*edit.image, partial->raster()->before);
                _project->mark_dirty(edit.frame, edit.layer_id);
            }
            _project->restore_offcanvas_tiles(edit.frame, edit.layer_id, edit.offcanvas_before);
        }
    } catch (...) {
    }
    edit.undo.reset();
}

std::optional<HistoryCommand> RasterCanvas::_finish_pixel_edit(PixelEdit& edit, const QRectF& bounds,
                                                               const QString& success_status,
                                                               const QString& no_change_status) {
    std::optional<HistoryCommand> command;
    if (edit.undo) command = edit.undo->finish();
    // Changes outside the canvas are joined to those inside, so a single undo step covers both. An
    // edit that touched just one of them still gives a command.
    command =
        _merge_offcanvas_command(std::move(command), edit.frame, edit.layer_id, edit.offcanvas_before, edit.region);
    edit.undo.reset();
    if (command) {
        RasterStep* step = command->raster();
        step->created_key = edit.created;
        step->duplicate_held = edit.created && edit.duplicate_held;
        step->held_tiles_copied = edit.held_tiles_copied;
        _project->mark_dirty(edit.frame, edit.layer_id);
        Q_EMIT undo_command(*command);
        Q_EMIT content_changed(edit.frame);
        // Cached proxies and ghosts of this frame show the old pixels, so they are dropped before
        // the repaint is requested.
        invalidate(edit.frame);
        refresh_region(bounds);
        if (!success_status.isEmpty()) Q_EMIT status_changed(success_status);
        return command;
    }
    // No command means that no pixel changed, so the key and flags go back to their earlier state
    // and no undo step is sent.
    _discard_pixel_edit(edit);
    invalidate(edit.frame);
    refresh_region(bounds);
    if (!no_change_status.isEmpty()) Q_EMIT status_changed(no_change_status);
    return std::nullopt;
}

void RasterCanvas::_discard_pixel_edit(PixelEdit& edit) {
    // A key made for this edit is removed entirely, which leaves just the project's modified flag
    // to put back. An existing key gets its saved marks back instead.
    if (edit.created && _project->exact(edit.layer_id, edit.frame)) {
        _project->clear_frame_key(edit.frame, edit.layer_id);
        _project->modified = edit.marks.modified;
    } else {
        _restore_save_marks(edit.frame, edit.layer_id, edit.marks);
    }
}

}  // namespace ov
