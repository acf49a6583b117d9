// Tool operations in their least form: each keeps its final name and
// signature, and does only what the routing and the canvas state around it
// rely on. The tools' own files replace these bodies one by one; a public
// operation runs its body through _guarded, as the other entry points do.

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QPlainTextEdit>
#include <algorithm>
#include <cmath>

#include "core/canvas/canvas_options.h"
#include "core/canvas/raster_canvas.h"
#include "core/canvas/raster_canvas_guard.h"
#include "core/monotonic_clock.h"

namespace ov {

// ---- Gradient, fill and eyedropper ------------------------------------------------

void RasterCanvas::_begin_gradient(QPointF) {}
void RasterCanvas::_update_gradient(QPointF) {}
void RasterCanvas::_finish_gradient() {}
void RasterCanvas::_begin_fill_brush(QPointF) {}
void RasterCanvas::_continue_fill_brush(QPointF) {}
void RasterCanvas::_finish_fill_brush() {}
// Answering false refuses each point as a fill target.
bool RasterCanvas::_validate_fill_target(QPointF) { return false; }
void RasterCanvas::_request_fill_commit(const QList<QPointF>&, double, const QColor&) {}
// A null image, so a caller has to test for it before reading pixels.
QImage RasterCanvas::_fill_reference_image() { return {}; }

// The result itself is dropped. Only the bookkeeping is settled: the request's context goes and
// the busy mark is cleared, so that the canvas does not wait for a fill that has ended. Erasing an
// unknown id does nothing.
void RasterCanvas::_fill_ready(int request_id, FillResultPtr) {
    _gradient_fill.fill_request_context.erase(request_id);
    _gradient_fill.fill_busy = false;
}

void RasterCanvas::_fill_failed(const QString&) {
    // No request id comes with a failure, so the contexts of all requests are dropped, not just
    // one.
    _gradient_fill.fill_request_context.clear();
    _gradient_fill.fill_busy = false;
}

void RasterCanvas::_sample(double, double) {}

// ---- Selection and clipboard ---------------------------------------------------------

void RasterCanvas::_begin_selection(QPointF, Qt::KeyboardModifiers) {}
void RasterCanvas::_update_selection(QPointF) {}
void RasterCanvas::_finish_selection() {}

void RasterCanvas::clear_selection() {
    // The warp state and the preview belong to the selected pixels, so they are dropped together
    // with the path. Leaving them would keep a lifted image for a selection that is gone.
    _clear_warp_state();
    _selection.selection_path = QPainterPath();
    _selection.selection_points.clear();
    _transform.transform_preview_image = QImage();
    _transform.transform_preview_origin = QPointF();
    // Sent after the fields are cleared, so a receiver that reads the selection finds it empty. It
    // is sent even if nothing was selected before.
    Q_EMIT selection_changed(false);
    update();
}

void RasterCanvas::select_all() {}
// False means that nothing was copied, cut, deleted or pasted; these bodies leave the canvas and
// the clipboard alone.
bool RasterCanvas::copy_selection() { return false; }
bool RasterCanvas::cut_selection() { return false; }
bool RasterCanvas::delete_selection() { return false; }
bool RasterCanvas::paste_selection(bool) { return false; }

// ---- Pixel transform -----------------------------------------------------------------

void RasterCanvas::_begin_transform(QPointF, Qt::KeyboardModifiers) {}
void RasterCanvas::_update_transform(QPointF) {}
void RasterCanvas::_finish_transform() {}

void RasterCanvas::_update_transform_cursor(std::optional<QPointF>) {
    // The point is not used, so no handle is hit-tested: the hover kind is either the pivot or
    // empty. The cursor changes only while the transform tool is active, which leaves the cursors
    // of other tools alone.
    if (_transform.pivot_edit_mode || _transform.pivot_dragging) {
        _transform.transform_hover_kind = QStringLiteral("pivot");
    } else {
        _transform.transform_hover_kind.clear();
    }
    if (_tool_mode == QLatin1String("transform")) setCursor(_transform_cursor());
}

// Reports that no pixels were changed, whatever the values.
bool RasterCanvas::apply_selection_transform(double, double, double, double, double, std::optional<QPointF>) {
    return false;
}
bool RasterCanvas::flip_selection(bool) { return false; }
bool RasterCanvas::crop_active_layer_to_selection() { return false; }
// The argument is ignored and the current mode returned, so a caller that goes by the result stays
// in step with the state.
bool RasterCanvas::set_pivot_edit_mode(bool) { return _transform.pivot_edit_mode; }
bool RasterCanvas::reset_transform_pivot() { return false; }
void RasterCanvas::set_transform_operation(const QString&) {}

// ---- Lattice warp --------------------------------------------------------------------

void RasterCanvas::_begin_warp(QPointF, Qt::KeyboardModifiers) {}
void RasterCanvas::_update_warp(QPointF, Qt::KeyboardModifiers) {}
void RasterCanvas::_finish_warp_drag() {}

// Assigning a fresh WarpState resets each of its fields to its default, including fields added to
// the struct later.
void RasterCanvas::_clear_warp_state() { _warp = WarpState{}; }

bool RasterCanvas::activate_selection_warp(const QString&) { return false; }
bool RasterCanvas::reset_selection_warp() { return false; }
bool RasterCanvas::nudge_selection_warp(double, double) { return false; }
bool RasterCanvas::cancel_selection_warp() { return false; }
bool RasterCanvas::commit_selection_warp() { return false; }

// ---- Shapes, pen curves and polylines ------------------------------------------------

void RasterCanvas::_begin_shape(QPointF) {}
void RasterCanvas::_finish_shape() {}

// A straight line between the two points, whichever shape is asked for, so a caller gets a usable
// path.
QPainterPath RasterCanvas::_shape_path(QPointF start, QPointF end) const {
    QPainterPath path(start);
    path.lineTo(end);
    return path;
}

void RasterCanvas::_begin_pen_curve(QPointF, Qt::KeyboardModifiers) {}
void RasterCanvas::_update_pen_curve(QPointF, Qt::KeyboardModifiers) {}
void RasterCanvas::_finish_pen_curve_drag() {}
void RasterCanvas::_begin_polyline(QPointF, Qt::KeyboardModifiers) {}
void RasterCanvas::_update_polyline_hover(QPointF, Qt::KeyboardModifiers) {}
bool RasterCanvas::commit_pen_curve(bool) { return false; }
bool RasterCanvas::delete_pen_curve_point() { return false; }

void RasterCanvas::cancel_pen_curve() {
    _shapes.pen_curve_nodes.clear();
    _shapes.pen_curve_closed = false;
    _shapes.pen_curve_dragging = false;
    // The index -1 stands for no node. Both indices must be reset along with the node list, or
    // they would point into a list that is now empty.
    _shapes.pen_curve_drag_index = -1;
    _shapes.pen_curve_drag_kind.clear();
    _shapes.pen_curve_selected_index = -1;
    update();
}

bool RasterCanvas::commit_polyline(bool) { return false; }
bool RasterCanvas::delete_polyline_point() { return false; }

void RasterCanvas::cancel_polyline() {
    // The points and the closed mark go together, so the next polyline starts open and empty.
    _shapes.polyline_points.clear();
    _shapes.polyline_closed = false;
    update();
}

// ---- On-canvas text ------------------------------------------------------------------

void RasterCanvas::_begin_text(QPointF) {}
void RasterCanvas::_move_text(QPointF) {}
void RasterCanvas::_finish_text() {}
// False says that no editor was opened.
bool RasterCanvas::edit_active_text() { return false; }
void RasterCanvas::sync_text_editor() {}
void RasterCanvas::finish_text_edit() { _close_text_editor(true); }

void RasterCanvas::_close_text_editor(bool) {
    // Returns when there is no editor, and also when a close is already running: hiding the widget
    // can cause focus events that lead back here.
    if (!_text.text_editor || _text._text_editor_committing) return;
    _text._text_editor_committing = true;
    QPlainTextEdit* editor = _text.text_editor;
    // Signals are blocked before the editor is hidden, so the loss of focus cannot ask for another
    // commit. The deletion is deferred because the call may come from one of the editor's own
    // handlers.
    editor->blockSignals(true);
    editor->hide();
    editor->deleteLater();
    _text.text_editor = nullptr;
    _text._text_layer_id.clear();
    _text._text_before.reset();
    // Cleared last, once the editor pointer is null, so a later call ends at the first test. The
    // commit argument has no effect: no text is restored and no command is sent.
    _text._text_editor_committing = false;
}

void RasterCanvas::_position_text_editor() {}

// ---- Context menu and drops ----------------------------------------------------------

void RasterCanvas::_show_canvas_context_menu(QPoint) {}

// An ignored enter event refuses the drag for this widget, and Qt goes on to offer it to the
// parent widgets.
void RasterCanvas::dragEnterEvent(QDragEnterEvent* event) { event->ignore(); }
void RasterCanvas::dragMoveEvent(QDragMoveEvent* event) { event->ignore(); }
void RasterCanvas::dragLeaveEvent(QDragLeaveEvent* event) { event->accept(); }
void RasterCanvas::dropEvent(QDropEvent* event) { event->ignore(); }

}  // namespace ov
