#pragma once
// The one reach into the canvas's private state for the benchmarks (the
// canvas names CanvasProbe a friend; the tests have their own in their
// support library, linked into other programs).

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QTimer>

#include "core/canvas/raster_canvas.h"

namespace ov {

struct CanvasProbe {
    // Runs the pending region refresh at once.
    static void flush_refresh_now(RasterCanvas& canvas) {
        canvas._refresh_timer->stop();
        canvas._flush_refresh_region();
    }
    static QPainterPath& selection_path(RasterCanvas& canvas) { return canvas._selection.selection_path; }
    static QImage& warp_preview_image(RasterCanvas& canvas) { return canvas._warp.warp_preview_image; }
    static QList<QPointF>& warp_target_points(RasterCanvas& canvas) { return canvas._warp.warp_target_points; }
};

}  // namespace ov
