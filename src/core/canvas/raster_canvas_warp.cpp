// Lattice warp: least bodies until the tool is built.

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

void RasterCanvas::_begin_warp(QPointF, Qt::KeyboardModifiers) {}
void RasterCanvas::_update_warp(QPointF, Qt::KeyboardModifiers) {}
void RasterCanvas::_finish_warp_drag() {}

void RasterCanvas::_clear_warp_state() { _warp = WarpState{}; }

bool RasterCanvas::activate_selection_warp(const QString&) { return false; }
bool RasterCanvas::reset_selection_warp() { return false; }
bool RasterCanvas::nudge_selection_warp(double, double) { return false; }
bool RasterCanvas::cancel_selection_warp() { return false; }
bool RasterCanvas::commit_selection_warp() { return false; }

}  // namespace ov
