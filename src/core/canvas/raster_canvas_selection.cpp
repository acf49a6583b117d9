// Selection and clipboard: least bodies until the tool is built.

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

void RasterCanvas::_begin_selection(QPointF, Qt::KeyboardModifiers) {}
void RasterCanvas::_update_selection(QPointF) {}
void RasterCanvas::_finish_selection() {}

void RasterCanvas::clear_selection() {
    _clear_warp_state();
    _selection.selection_path = QPainterPath();
    _selection.selection_points.clear();
    _transform.transform_preview_image = QImage();
    _transform.transform_preview_origin = QPointF();
    Q_EMIT selection_changed(false);
    update();
}

void RasterCanvas::select_all() {}
bool RasterCanvas::copy_selection() { return false; }
bool RasterCanvas::cut_selection() { return false; }
bool RasterCanvas::delete_selection() { return false; }
bool RasterCanvas::paste_selection(bool) { return false; }

}  // namespace ov
