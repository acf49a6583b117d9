// Pixel transform: least bodies until the tool is built.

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

void RasterCanvas::_begin_transform(QPointF, Qt::KeyboardModifiers) {}
void RasterCanvas::_update_transform(QPointF) {}
void RasterCanvas::_finish_transform() {}

void RasterCanvas::_update_transform_cursor(std::optional<QPointF>) {
    if (_transform.pivot_edit_mode || _transform.pivot_dragging) {
        _transform.transform_hover_kind = QStringLiteral("pivot");
    } else {
        _transform.transform_hover_kind.clear();
    }
    if (_tool_mode == QLatin1String("transform")) setCursor(_transform_cursor());
}

bool RasterCanvas::apply_selection_transform(double, double, double, double, double, std::optional<QPointF>) {
    return false;
}
bool RasterCanvas::flip_selection(bool) { return false; }
bool RasterCanvas::crop_active_layer_to_selection() { return false; }
bool RasterCanvas::set_pivot_edit_mode(bool) { return _transform.pivot_edit_mode; }
bool RasterCanvas::reset_transform_pivot() { return false; }
void RasterCanvas::set_transform_operation(const QString&) {}

void RasterCanvas::_draw_transform_gizmo(QPainter&) {}

}  // namespace ov
