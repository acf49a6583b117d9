// Context menu and drops: least bodies until the tool is built.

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

void RasterCanvas::_show_canvas_context_menu(QPoint) {}

void RasterCanvas::dragEnterEvent(QDragEnterEvent* event) { event->ignore(); }
void RasterCanvas::dragMoveEvent(QDragMoveEvent* event) { event->ignore(); }
void RasterCanvas::dragLeaveEvent(QDragLeaveEvent* event) { event->accept(); }
void RasterCanvas::dropEvent(QDropEvent* event) { event->ignore(); }

}  // namespace ov
