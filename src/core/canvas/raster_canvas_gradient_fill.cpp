// Gradient, fill and eyedropper: least bodies until the tool is built.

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

void RasterCanvas::_begin_gradient(QPointF) {}
void RasterCanvas::_update_gradient(QPointF) {}
void RasterCanvas::_finish_gradient() {}
void RasterCanvas::_begin_fill_brush(QPointF) {}
void RasterCanvas::_continue_fill_brush(QPointF) {}
void RasterCanvas::_finish_fill_brush() {}
bool RasterCanvas::_validate_fill_target(QPointF) { return false; }
void RasterCanvas::_request_fill_commit(const QList<QPointF>&, double, const QColor&) {}
QImage RasterCanvas::_fill_reference_image() { return {}; }

void RasterCanvas::_fill_ready(int request_id, FillResultPtr) {
    _gradient_fill.fill_request_context.erase(request_id);
    _gradient_fill.fill_busy = false;
}

void RasterCanvas::_fill_failed(const QString&) {
    _gradient_fill.fill_request_context.clear();
    _gradient_fill.fill_busy = false;
}

void RasterCanvas::_sample(double, double) {}

}  // namespace ov
