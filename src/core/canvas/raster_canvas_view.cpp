// View mapping: widget, camera frame, scene and active-layer coordinates, and zoom.

#include <QPolygonF>
#include <cmath>

#include "core/canvas/canvas_tool_modes.h"
#include "core/canvas/canvas_view.h"
#include "core/canvas/raster_canvas.h"
#include "core/canvas/raster_canvas_guard.h"
#include "core/layers/helpers.h"

namespace ov {

double RasterCanvas::view_scale() const {
    return fit_view_scale(width(), height(), _project->width, _project->height, zoom);
}

QTransform RasterCanvas::view_transform() const {
    return frame_to_widget_transform(width(), height(), _project->width, _project->height, view_scale(), pan,
                                     view_rotation, view_flip_x);
}

// Qt applies the left factor first, so a scene point passes through the camera transform and then
// the view transform. One inverse of this product therefore takes a widget point straight back to
// the scene.
QTransform RasterCanvas::canvas_transform() const { return _project->camera_qtransform() * view_transform(); }

QPolygonF RasterCanvas::canvas_polygon() const {
    return view_transform().map(QPolygonF(QRectF(0, 0, _project->width, _project->height)));
}

QPointF RasterCanvas::to_scene(double x, double y) const {
    bool invertible = false;
    const QTransform inverse = canvas_transform().inverted(&invertible);
    return invertible ? inverse.map(QPointF(x, y)) : QPointF();
}

// Layer coordinates are returned only outside playback and only for a tool mode that asks for
// layer points. A canvas transform that can't be inverted gives the origin, while a layer
// transform that can't be inverted falls back to the scene point.
QPointF RasterCanvas::to_canvas(double x, double y) const {
    bool invertible = false;
    const QTransform inverse = canvas_transform().inverted(&invertible);
    if (!invertible) return {};
    const QPointF scene = inverse.map(QPointF(x, y));
    if (_playback) return scene;
    const ToolModeInfo* info = find_tool_mode(_tool_mode);
    if (!info || !info->layer_points) return scene;
    const QTransform layer_inverse =
        _project->effective_layer_qtransform(_project->active_layer().id).inverted(&invertible);
    return invertible ? layer_inverse.map(scene) : scene;
}

// The margin is added after mapping, so it stays 6 widget pixels at every zoom.
QRect RasterCanvas::dirty_to_screen(const QRectF& rect) const {
    return canvas_transform().mapRect(rect).adjusted(-6, -6, 6, 6).toAlignedRect();
}

void RasterCanvas::_set_zoom_around(QPointF screen_point, double value) {
    _guarded([&] {
        if (std::isnan(value)) return;
        // The scene point under the cursor has to be read before zoom changes, because
        // canvas_transform depends on zoom.
        const QPointF anchor = to_scene(screen_point.x(), screen_point.y());
        zoom = clamp(value, MIN_VIEW_ZOOM, MAX_VIEW_ZOOM);
        // If the anchor now maps to x 140 and the cursor is at 100, pan.x drops by 40.
        pan += screen_point - canvas_transform().map(anchor);
        sync_text_editor();
        update();
    });
}

}  // namespace ov
