// RasterProject: construction, the field defaults and the basic accessors.

#include "core/layers/raster_project.h"

#include <cmath>

#include "core/constants.h"

namespace ov {

namespace {

// Truncates toward zero, then limits; NaN takes the upper bound like clamp().
int truncated_within(double value, int low, int high) {
    return static_cast<int>(clamp(std::trunc(value), static_cast<double>(low), static_cast<double>(high)));
}

}  // namespace

RasterProject::RasterProject(double width_value, double height_value, double fps_value)
    : width(truncated_within(width_value, MIN_CANVAS_DIMENSION, MAX_CANVAS_DIMENSION)),
      height(truncated_within(height_value, MIN_CANVAS_DIMENSION, MAX_CANVAS_DIMENSION)),
      fps(truncated_within(fps_value, 1, MAX_FPS)) {
    // On an empty stack the first free timeline colour is the table's first.
    active_layer_id = _insert_new_layer(QStringLiteral("raster"), QStringLiteral("Drawing 1"), {}, current_frame).id;
    camera_keys[frame_start] = CameraState();
    _last_evict_center = current_frame;
}

Layer& RasterProject::active_layer() {
    if (Layer* found = layer(active_layer_id)) return *found;
    Layer& top = *layers.back();
    active_layer_id = top.id;
    return top;
}

QRectF RasterProject::canvas_rect() const { return QRectF(0, 0, width, height); }

QRectF RasterProject::workspace_rect() const { return QRectF(-width, -height, 3.0 * width, 3.0 * height); }

Layer* RasterProject::layer(const QString& layer_id) {
    for (auto& item : layers) {
        if (item->id == layer_id) return item.get();
    }
    return nullptr;
}

const Layer* RasterProject::layer(const QString& layer_id) const {
    for (const auto& item : layers) {
        if (item->id == layer_id) return item.get();
    }
    return nullptr;
}

}  // namespace ov
