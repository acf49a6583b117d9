/*
 * Clamps, blends and serializes camera and layer key values, and turns them into Qt matrices.
 * Between two keys, evaluate_track passes the raw fraction through ease, then hands the result to
 * the state's interpolate, which blends each field and normalizes the outcome. States may hold
 * out-of-range numbers until normalized() runs, so the JSON, interpolation and matrix functions
 * each call it themselves. Easing names are resolved by their position in INTERPOLATION_MODES,
 * which ties that table to the Easing enum.
 */
#include "core/animation/animation.h"

#include <QLatin1String>
#include <cmath>

#include "core/layers/helpers.h"
#include "core/numeric.h"

namespace ov {

namespace {

// Bounds rotation in degrees as well as offsets in pixels, since both normalized() methods pass
// rotation through position().
constexpr double POSITION_LIMIT = 100000.0;
constexpr double MIN_SCALE = 0.01;
constexpr double MAX_SCALE = 100.0;

// Same order as INTERPOLATION_MODES.
enum class Easing { Hold, Linear, EaseIn, EaseOut, EaseInOut, Smooth, BezierSoft, BezierStrong, BackEase };

// Index into INTERPOLATION_MODES of an exact name, or -1.
int mode_index(const QString& name) {
    for (std::size_t i = 0; i < INTERPOLATION_MODES.size(); ++i) {
        if (name == QLatin1String(INTERPOLATION_MODES[i])) return static_cast<int>(i);
    }
    return -1;
}

double position(double value) { return clamp(value, -POSITION_LIMIT, POSITION_LIMIT); }
double scale_factor(double value) { return clamp(value, MIN_SCALE, MAX_SCALE); }
double lerp(double first, double second, double t) { return first + (second - first) * t; }

double field(const Json& obj, const char* key, double fallback) { return json_number_or(obj, key, fallback); }

}  // namespace

// The result stays in 0..1 for each curve, so a blend never leaves the range between its two keys.
double ease(const QString& name, double t) {
    t = clamp(t, 0.0, 1.0);
    const int index = mode_index(name);
    // An unknown name is linear here, while sanitize_interpolation turns it into "Ease In Out";
    // skipping the sanitizer therefore changes the curve.
    if (index < 0) return t;
    switch (static_cast<Easing>(index)) {
        case Easing::Hold:
            // Zero even at t = 1. The jump to the next key happens because evaluate_track returns
            // a stored key on its own frame without calling ease.
            return 0.0;
        case Easing::Linear:
            return t;
        case Easing::EaseIn:
            return t * t;
        case Easing::EaseOut:
            return 1.0 - (1.0 - t) * (1.0 - t);
        case Easing::EaseInOut: {
            // Two mirrored parabolas that meet at 0.5: t = 0.25 gives 0.125, and t = 0.75 gives u
            // = 0.5 and so 0.875.
            if (t < 0.5) return 2.0 * t * t;
            const double u = 2.0 - 2.0 * t;
            return 1.0 - u * u / 2.0;
        }
        case Easing::Smooth:
            return t * t * (3.0 - 2.0 * t);
        case Easing::BezierSoft:
            return t * t * t * (t * (6.0 * t - 15.0) + 10.0);
        case Easing::BezierStrong: {
            // Same mirrored form with fourth powers, so the ends are flatter: t = 0.25 gives
            // 0.03125.
            if (t < 0.5) return 8.0 * t * t * t * t;
            const double u = 1.0 - t;
            return 1.0 - 8.0 * u * u * u * u;
        }
        case Easing::BackEase: {
            constexpr double c1 = 1.35;
            constexpr double c3 = c1 + 1.0;
            // The cubic is negative until t = c1 / c3, about 0.574, and the clamp holds it at 0
            // there: t = 0.5 gives -0.04375, so 0, while t = 0.8 gives 0.3392.
            return clamp(c3 * t * t * t - c1 * t * t, 0.0, 1.0);
        }
    }
    return t;
}

double interpolate_angle(double start, double end, double t) {
    // Shifting by 180 before the modulo and back after it picks the short way: 350 to 10 gives
    // -160, then 200, then d = 20. Whole turns drop out, so 0 to 720 gives d = 0 and no spin.
    const double d = floor_mod(end - start + 180.0, 360.0) - 180.0;
    return start + d * t;
}

// ---- CameraState ----

CameraState CameraState::normalized() const {
    // Rotation is limited but not wrapped to one turn, so a stored 720 stays 720.
    return CameraState(position(_pan_x), position(_pan_y), scale_factor(_zoom), position(_rotation));
}

Json CameraState::to_json() const {
    const CameraState n = normalized();
    Json out = Json::object();
    out["panX"] = n._pan_x;
    out["panY"] = n._pan_y;
    out["zoom"] = n._zoom;
    out["rotation"] = n._rotation;
    return out;
}

CameraState CameraState::from_json(const Json& value) {
    // A default-constructed state supplies the fallbacks, keeping them in step with the member
    // initializers.
    const CameraState d;
    return CameraState(field(value, "panX", d._pan_x), field(value, "panY", d._pan_y), field(value, "zoom", d._zoom),
                       field(value, "rotation", d._rotation))
        .normalized();
}

CameraState CameraState::interpolate(const CameraState& first, const CameraState& second, double amount) {
    const double t = clamp(amount, 0.0, 1.0);
    // Only the result is clamped, not the inputs: zoom 1 and 300 at t = 0.5 blend to 150.5, which
    // becomes 100.
    return CameraState(lerp(first._pan_x, second._pan_x, t), lerp(first._pan_y, second._pan_y, t),
                       lerp(first._zoom, second._zoom, t), interpolate_angle(first._rotation, second._rotation, t))
        .normalized();
}

// ---- LayerTransformState ----

LayerTransformState LayerTransformState::normalized() const {
    return LayerTransformState(position(_translate_x), position(_translate_y), scale_factor(_scale_x),
                               scale_factor(_scale_y), position(_rotation), clamp(_opacity, 0.0, 1.0));
}

Json LayerTransformState::to_json() const {
    const LayerTransformState n = normalized();
    Json out = Json::object();
    out["translateX"] = n._translate_x;
    out["translateY"] = n._translate_y;
    out["scaleX"] = n._scale_x;
    out["scaleY"] = n._scale_y;
    out["rotation"] = n._rotation;
    out["opacity"] = n._opacity;
    return out;
}

LayerTransformState LayerTransformState::from_json(const Json& value) {
    const LayerTransformState d;
    return LayerTransformState(field(value, "translateX", d._translate_x), field(value, "translateY", d._translate_y),
                               field(value, "scaleX", d._scale_x), field(value, "scaleY", d._scale_y),
                               field(value, "rotation", d._rotation), field(value, "opacity", d._opacity))
        .normalized();
}

LayerTransformState LayerTransformState::interpolate(const LayerTransformState& first,
                                                     const LayerTransformState& second, double amount) {
    const double t = clamp(amount, 0.0, 1.0);
    return LayerTransformState(
               lerp(first._translate_x, second._translate_x, t), lerp(first._translate_y, second._translate_y, t),
               lerp(first._scale_x, second._scale_x, t), lerp(first._scale_y, second._scale_y, t),
               interpolate_angle(first._rotation, second._rotation, t), lerp(first._opacity, second._opacity, t))
        .normalized();
}

// ---- Transforms ----

QTransform camera_transform(const CameraState& state, double width, double height) {
    // Normalizing first keeps the scale at 0.01 or more, so the matrix stays invertible.
    const CameraState s = state.normalized();
    const double cx = width / 2.0;
    const double cy = height / 2.0;
    QTransform transform;
    // QTransform applies the last call to a point first, so read these upwards: centre to origin,
    // zoom, rotate, move back with the pan. On a 200 x 100 canvas with zoom 2 and pan_x 10, (150,
    // 50) goes to (50, 0), (100, 0), then (210, 50).
    transform.translate(cx + s.pan_x(), cy + s.pan_y());
    transform.rotate(s.rotation());
    transform.scale(s.zoom(), s.zoom());
    transform.translate(-cx, -cy);
    return transform;
}

QTransform layer_transform(const LayerTransformState& state, double width, double height) {
    const LayerTransformState s = state.normalized();
    const double cx = width / 2.0;
    const double cy = height / 2.0;
    QTransform transform;
    transform.translate(cx + s.translate_x(), cy + s.translate_y());
    transform.rotate(s.rotation());
    // Points are scaled before they are rotated, so unequal scales stretch along the layer's own
    // axes and do not skew it.
    transform.scale(s.scale_x(), s.scale_y());
    transform.translate(-cx, -cy);
    return transform;
}

bool identity_layer_transform(const LayerTransformState& state) {
    // The tolerance absorbs rounding left by interpolation. Rotation is compared as a plain angle,
    // so 360 counts as a change.
    constexpr double eps = 1e-9;
    const LayerTransformState s = state.normalized();
    return std::abs(s.translate_x()) < eps && std::abs(s.translate_y()) < eps && std::abs(s.scale_x() - 1.0) < eps &&
           std::abs(s.scale_y() - 1.0) < eps && std::abs(s.rotation()) < eps && std::abs(s.opacity() - 1.0) < eps;
}

// ---- Names ----

QString sanitize_interpolation(const QString& value) {
    const int index = mode_index(value);
    return QString::fromLatin1(index < 0 ? DEFAULT_INTERPOLATION
                                         : INTERPOLATION_MODES[static_cast<std::size_t>(index)]);
}

QString sanitize_interpolation(const Json* value) {
    // The null pointer test must come first, because is_string() dereferences the pointer.
    if (!value || !value->is_string()) return QString::fromLatin1(DEFAULT_INTERPOLATION);
    return sanitize_interpolation(to_qstring(value->get<std::string>()));
}

}  // namespace ov
