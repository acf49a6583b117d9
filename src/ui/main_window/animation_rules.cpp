/*
 * Computes frames, clipboard conversions and status text for the key commands without touching any
 * widget. The functions keep no changing state: results depend on the arguments, and out-of-range
 * steps and ratios are limited rather than rejected. The bake functions share one stride rule so
 * that the predicted count matches the list, and the panel and the status line share one test for
 * an enabled loop.
 */
#include "ui/main_window/animation_rules.h"

#include <algorithm>
#include <cmath>

#include "core/errors.h"
#include "core/numeric.h"

namespace ov {

QString inbetween_ratio_label(double ratio) {
    for (const InbetweenRatio& choice : INBETWEEN_RATIOS) {
        // The tolerance accepts a ratio such as 1/3 after small rounding differences; 0.4 matches
        // no choice and gives "0.4".
        if (std::abs(choice.value - ratio) < 1e-9) return QString::fromLatin1(choice.label);
    }
    return QString::number(ratio);
}

int inbetween_frame(int left, int right, double ratio) {
    // NaN and infinities count as 0, which ends up at left + 1.
    const double amount = std::clamp(std::isfinite(ratio) ? ratio : 0.0, 0.0, 1.0);
    // Converting to double first keeps the subtraction from overflowing int. Keys at 10 and 15
    // with ratio 0.5 give 12.5, which rounds to 12.
    const int rounded = round_half_even(left + (static_cast<double>(right) - left) * amount);
    return std::max(left + 1, std::min(right - 1, rounded));
}

std::optional<std::pair<int, int>> loop_span(const std::vector<int>& keys, int in, int out) {
    if (keys.size() < 2) return std::nullopt;
    std::vector<int> inside;
    for (int frame : keys) {
        if (frame >= in && frame <= out) inside.push_back(frame);
    }
    // With keys 1, 10, 20, the range 5..25 gives 10 to 20, but 5..15 holds only one key and gives
    // 1 to 20. Reading front and back relies on ascending keys.
    const std::vector<int>& chosen = inside.size() >= 2 ? inside : keys;
    return std::make_pair(chosen.front(), chosen.back());
}

int bake_stride(int step) { return std::clamp(step, BAKE_STEP_MIN, BAKE_STEP_MAX); }

qint64 bake_frame_count(int in, int out, int step) {
    if (out < in) return 0;
    const qint64 stride = bake_stride(step);
    const qint64 span = static_cast<qint64>(out) - in;
    const qint64 count = span / stride + 1;
    // For 1..10 with step 4 the stride reaches 1, 5, 9, and the remainder adds 10: four frames.
    return span % stride == 0 ? count : count + 1;
}

// BAKE_KEY_LIMIT is not applied here; bake_frame_count lets a caller check the size before
// anything is allocated.
std::vector<int> bake_frames(int in, int out, int step) {
    std::vector<int> frames;
    if (out < in) return frames;
    const int stride = bake_stride(step);
    frames.reserve(static_cast<size_t>(bake_frame_count(in, out, step)));
    // The 64-bit counter can step past the largest int without overflowing. As out is not below
    // in, at least one frame is added and back() is valid.
    for (qint64 frame = in; frame <= out; frame += stride) frames.push_back(static_cast<int>(frame));
    if (frames.back() != out) frames.push_back(out);
    return frames;
}

namespace {

bool copied_from_camera(const Json& clipboard) {
    return json_text_or(clipboard, "target", QStringLiteral("layer")).toLower() == QLatin1String("camera");
}

const Json& clipboard_state(const Json& clipboard) {
    // Static, so the returned reference remains valid after the call.
    static const Json empty = Json::object();
    const Json* state = json_find(clipboard, "state");
    return state ? *state : empty;
}

}  // namespace

CameraState clipboard_camera_state(const Json& clipboard) {
    const Json& state = clipboard_state(clipboard);
    if (copied_from_camera(clipboard)) return CameraState::from_json(state);
    const LayerTransformState layer = LayerTransformState::from_json(state);
    // A camera has one zoom, so the layer's X scale supplies it; Y scale and opacity are dropped.
    return CameraState(layer.translate_x(), layer.translate_y(), layer.scale_x(), layer.rotation()).normalized();
}

LayerTransformState clipboard_layer_state(const Json& clipboard) {
    const Json& state = clipboard_state(clipboard);
    if (!copied_from_camera(clipboard)) return LayerTransformState::from_json(state);
    const CameraState camera = CameraState::from_json(state);
    // The single zoom fills both scales, and the opacity becomes full.
    return LayerTransformState(camera.pan_x(), camera.pan_y(), camera.zoom(), camera.zoom(), camera.rotation(), 1.0)
        .normalized();
}

// The axis is compared without regard to case. Any other text leaves both offsets alone but still
// turns the rotation around.
CameraState mirrored_state(const CameraState& state, const QString& axis) {
    const bool x = axis.toLower() == QLatin1String("x");
    const bool y = axis.toLower() == QLatin1String("y");
    return CameraState(x ? -state.pan_x() : state.pan_x(), y ? -state.pan_y() : state.pan_y(), state.zoom(),
                       -state.rotation())
        .normalized();
}

LayerTransformState mirrored_state(const LayerTransformState& state, const QString& axis) {
    const bool x = axis.toLower() == QLatin1String("x");
    const bool y = axis.toLower() == QLatin1String("y");
    return LayerTransformState(x ? -state.translate_x() : state.translate_x(),
                               y ? -state.translate_y() : state.translate_y(), state.scale_x(), state.scale_y(),
                               -state.rotation(), state.opacity())
        .normalized();
}

namespace {

// A loop bound as written in the status: whole numbers without a fraction.
QString loop_bound(const Json& loop, const char* key) {
    const Json* value = json_find(loop, key);
    if (!value || value->is_null()) return QString();
    try {
        const double number = json_number(*value);
        // The bound keeps the cast within qint64. Fractions are cut off, so 12.7 is written as 12.
        if (std::isfinite(number) && std::abs(number) < 1e15) {
            return QString::number(static_cast<qint64>(std::trunc(number)));
        }
    } catch (const InvalidValueError&) {
    }
    return json_text(*value);
}

}  // namespace

// The mode is present only when loop_info holds an object, which lets animation_key_status
// dereference loop_info after this test.
std::optional<QString> enabled_loop_mode(const std::optional<Json>& loop_info) {
    if (!loop_info || !loop_info->is_object() || !json_flag_or(*loop_info, "enabled", false)) return std::nullopt;
    return json_text_or(*loop_info, "mode", QStringLiteral("Cycle"));
}

QString animation_key_status(bool exact_key, int key_count, const std::optional<Json>& loop_info) {
    QString text = exact_key ? QStringLiteral("Keyframe on current frame")
                             : QStringLiteral("Interpolated value on current frame");
    text += QStringLiteral("  |  %1 key%2").arg(key_count).arg(key_count == 1 ? QString() : QStringLiteral("s"));
    if (const std::optional<QString> mode = enabled_loop_mode(loop_info)) {
        // One arg call with three texts fills the places in a single pass, so a percent marker
        // inside the mode is not replaced. A result reads "Cycle loop 1-24".
        text += QStringLiteral("  |  %1 loop %2-%3")
                    .arg(*mode, loop_bound(*loop_info, "start"), loop_bound(*loop_info, "end"));
    }
    return text;
}

}  // namespace ov
