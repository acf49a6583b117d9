/*
 * Computes the view's scale, matrix and angle from plain numbers, keeping no state. Pan is applied
 * last in the matrix, so it counts in widget pixels, untouched by scale or rotation.
 */
#include "core/canvas/canvas_view.h"

#include <algorithm>
#include <cmath>

namespace ov {

double fit_view_scale(double widget_width, double widget_height, double frame_width, double frame_height, double zoom) {
    // A 1000 x 600 widget and a 1920 x 1080 frame give min(964 / 1920, 564 / 1080), about 0.502.
    // The floor of 1 keeps a tiny widget from producing a negative scale.
    const double fit = std::min(std::max(1.0, widget_width - 2 * VIEW_FIT_MARGIN) / frame_width,
                                std::max(1.0, widget_height - 2 * VIEW_FIT_MARGIN) / frame_height);
    return std::max(MIN_VIEW_SCALE, fit * zoom);
}

QTransform frame_to_widget_transform(double widget_width, double widget_height, double frame_width, double frame_height,
                                     double scale, QPointF pan, double rotation_degrees, bool flip_x) {
    // With Qt's row vectors the left factor applies first.
    return QTransform::fromTranslate(-frame_width / 2.0, -frame_height / 2.0) *
           QTransform::fromScale(flip_x ? -scale : scale, scale) * QTransform().rotate(rotation_degrees) *
           QTransform::fromTranslate(widget_width / 2.0 + pan.x(), widget_height / 2.0 + pan.y());
}

double wrap_degrees(double degrees) {
    if (!std::isfinite(degrees)) return 0.0;
    // fmod keeps the sign: -450 leaves -90, which becomes 270.
    double wrapped = std::fmod(degrees, 360.0);
    if (wrapped < 0.0) wrapped += 360.0;
    // A tiny negative value wraps to exactly 360.
    return wrapped >= 360.0 ? 0.0 : wrapped;
}

}  // namespace ov
