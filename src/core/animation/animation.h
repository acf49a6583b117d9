#pragma once
// Camera and layer transform key values, the easing curves, evaluation of a
// track of keys at any frame, and the transforms about the canvas centre.
// Everything here is a pure function of its arguments.

#include <QString>
#include <QTransform>
#include <array>
#include <iterator>
#include <map>

#include "core/json_util.h"

namespace ov {

// The easing names in the order the animation panel lists them.
inline constexpr std::array<const char*, 9> INTERPOLATION_MODES{
    "Hold", "Linear", "Ease In", "Ease Out", "Ease In Out", "Smooth", "Bezier Soft", "Bezier Strong", "Back Ease"};
inline constexpr const char* DEFAULT_INTERPOLATION = "Ease In Out";

// One camera key value. Construction does not clamp; normalized() does.
class CameraState {
public:
    constexpr CameraState() = default;
    constexpr explicit CameraState(double pan_x, double pan_y = 0.0, double zoom = 1.0, double rotation = 0.0)
        : _pan_x(pan_x), _pan_y(pan_y), _zoom(zoom), _rotation(rotation) {}

    constexpr double pan_x() const { return _pan_x; }
    constexpr double pan_y() const { return _pan_y; }
    constexpr double zoom() const { return _zoom; }
    constexpr double rotation() const { return _rotation; }

    bool operator==(const CameraState&) const = default;

    CameraState normalized() const;
    // {"panX", "panY", "zoom", "rotation"} of the normalized value, in that order.
    Json to_json() const;
    // Missing keys take the defaults and the result is normalized; a value that
    // is no map reads as an empty map. An unreadable number raises InvalidValueError.
    static CameraState from_json(const Json& value);
    // amount is clamped to 0..1; rotation turns the short way.
    static CameraState interpolate(const CameraState& first, const CameraState& second, double amount);

private:
    double _pan_x = 0.0;
    double _pan_y = 0.0;
    double _zoom = 1.0;
    double _rotation = 0.0;
};

// One layer or group transform key value. Construction does not clamp.
class LayerTransformState {
public:
    constexpr LayerTransformState() = default;
    constexpr explicit LayerTransformState(double translate_x, double translate_y = 0.0, double scale_x = 1.0,
                                           double scale_y = 1.0, double rotation = 0.0, double opacity = 1.0)
        : _translate_x(translate_x),
          _translate_y(translate_y),
          _scale_x(scale_x),
          _scale_y(scale_y),
          _rotation(rotation),
          _opacity(opacity) {}

    constexpr double translate_x() const { return _translate_x; }
    constexpr double translate_y() const { return _translate_y; }
    constexpr double scale_x() const { return _scale_x; }
    constexpr double scale_y() const { return _scale_y; }
    constexpr double rotation() const { return _rotation; }
    constexpr double opacity() const { return _opacity; }

    bool operator==(const LayerTransformState&) const = default;

    LayerTransformState normalized() const;
    // {"translateX", "translateY", "scaleX", "scaleY", "rotation", "opacity"}.
    Json to_json() const;
    static LayerTransformState from_json(const Json& value);
    static LayerTransformState interpolate(const LayerTransformState& first, const LayerTransformState& second,
                                           double amount);

private:
    double _translate_x = 0.0;
    double _translate_y = 0.0;
    double _scale_x = 1.0;
    double _scale_y = 1.0;
    double _rotation = 0.0;
    double _opacity = 1.0;
};

// The eased fraction of t (clamped to 0..1 first) under the named curve; a
// name that is none of INTERPOLATION_MODES eases linearly.
double ease(const QString& name, double t);

// start + d * t with d the short-way difference in -180..180 (exactly half a
// turn gives -180). The result is not wrapped.
double interpolate_angle(double start, double end, double t);

// The value of a track at `frame`: `fallback` for an empty track, the stored
// key on a key frame or outside the keyed range, otherwise the eased value
// between the neighbouring keys.
template <class S>
S evaluate_track(const std::map<int, S>& keys, int frame, const QString& interpolation, const S& fallback) {
    if (keys.empty()) return fallback;
    auto right = keys.lower_bound(frame);
    if (right == keys.end()) return std::prev(right)->second;
    if (right->first == frame || right == keys.begin()) return right->second;
    auto left = std::prev(right);
    const double t = (static_cast<double>(frame) - left->first) / (static_cast<double>(right->first) - left->first);
    return S::interpolate(left->second, right->second, ease(interpolation, t));
}

// Zoom and rotation about the canvas centre, then the pan.
QTransform camera_transform(const CameraState& state, double width, double height);
// Scale and rotation about the canvas centre, then the offset. Opacity is not
// part of the transform.
QTransform layer_transform(const LayerTransformState& state, double width, double height);
// True when the normalized state changes nothing, opacity included.
bool identity_layer_transform(const LayerTransformState& state);

// The value when it is exactly one of INTERPOLATION_MODES (case matters), else
// "Ease In Out".
QString sanitize_interpolation(const QString& value);
// Missing (nullptr), null and anything but one of the names give "Ease In Out".
QString sanitize_interpolation(const Json* value);

}  // namespace ov
