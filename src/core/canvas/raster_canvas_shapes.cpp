// Shapes, pen curves and polylines: least bodies until the tool is built.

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

void RasterCanvas::_begin_shape(QPointF) {}
void RasterCanvas::_finish_shape() {}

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
    _shapes.pen_curve_drag_index = -1;
    _shapes.pen_curve_drag_kind.clear();
    _shapes.pen_curve_selected_index = -1;
    update();
}

bool RasterCanvas::commit_polyline(bool) { return false; }
bool RasterCanvas::delete_polyline_point() { return false; }

void RasterCanvas::cancel_polyline() {
    _shapes.polyline_points.clear();
    _shapes.polyline_closed = false;
    update();
}

void RasterCanvas::_draw_curve_overlays(QPainter&) {}

}  // namespace ov
