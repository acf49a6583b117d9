// On-canvas text: least bodies until the tool is built.

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <algorithm>
#include <cmath>

#include "core/canvas/canvas_options.h"
#include "core/canvas/raster_canvas.h"
#include "core/canvas/raster_canvas_guard.h"
#include "core/monotonic_clock.h"

namespace ov {

void RasterCanvas::_begin_text(QPointF) {}
void RasterCanvas::_move_text(QPointF) {}
void RasterCanvas::_finish_text() {}
bool RasterCanvas::edit_active_text() { return false; }
void RasterCanvas::sync_text_editor() {}
void RasterCanvas::finish_text_edit() { _close_text_editor(true); }

void RasterCanvas::_close_text_editor(bool) {
    if (!_text.text_editor || _text._text_editor_committing) return;
    _text._text_editor_committing = true;
    QPlainTextEdit* editor = _text.text_editor;
    editor->blockSignals(true);
    editor->hide();
    editor->deleteLater();
    _text.text_editor = nullptr;
    _text._text_layer_id.clear();
    _text._text_before.reset();
    _text._text_editor_committing = false;
}

void RasterCanvas::_position_text_editor() {}

void RasterCanvas::_draw_text_overlay(QPainter&) {}

}  // namespace ov
