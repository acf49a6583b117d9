#pragma once
// View maths of the canvas: how the camera frame is fitted, zoomed, rotated,
// mirrored and panned into the widget.

#include <QPointF>
#include <QTransform>

namespace ov {

inline constexpr double MIN_VIEW_ZOOM = 0.1;
inline constexpr double MAX_VIEW_ZOOM = 16.0;
// Screen distances in canvas units divide by the view scale bounded below by this.
inline constexpr double MIN_VIEW_SCALE = 0.02;
// Widget pixels left free on each side of the tighter dimension at zoom 1.
inline constexpr double VIEW_FIT_MARGIN = 18.0;

// The scale that fits the frame into the widget with the margin, times zoom;
// never below MIN_VIEW_SCALE.
double fit_view_scale(double widget_width, double widget_height, double frame_width, double frame_height, double zoom);

// Frame to widget: the frame centre moved to the origin, scaled (x mirrored when
// flip_x), rotated clockwise on screen by rotation_degrees, then moved to the
// widget centre plus pan.
QTransform frame_to_widget_transform(double widget_width, double widget_height, double frame_width, double frame_height,
                                     double scale, QPointF pan, double rotation_degrees, bool flip_x);

// The angle in [0, 360).
double wrap_degrees(double degrees);

// N screen pixels in canvas units.
inline double screen_distance(double pixels, double view_scale) {
    return pixels / (view_scale > MIN_VIEW_SCALE ? view_scale : MIN_VIEW_SCALE);
}

}  // namespace ov
