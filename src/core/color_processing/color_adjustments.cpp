/*
 * Turns a layer's adjustment record into the forms the rest of the program compares and stores: a
 * clamped copy, an identity test, a text key and a JSON map. Each of these starts from
 * normalized(), so an out-of-range field counts as its nearest limit, and from_json() clamps what
 * it has read before returning it. A partial set of values is laid over a full record without
 * clamping, which leaves the limits to whichever normalizing call comes next.
 */
#include "core/color_processing/color_adjustments.h"

#include <cmath>
#include <cstdio>
#include <exception>

#include "core/errors.h"
#include "core/layers/helpers.h"

namespace ov {

namespace {

// Matches the threshold in the pipeline: a gated step such as gamma or hue is skipped there
// exactly when near() accepts its default here.
constexpr double kEpsilon = 1e-6;

// `value` rounded to `decimals` places in fixed notation; negative zero is
// written as zero so that it compares equal to it.
QString rounded_text(double value, int decimals) {
    // The longest text the callers produce is a hue such as -180.0000, so 64 bytes never truncate.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    QString text = QString::fromLatin1(buffer);
    // At 5 decimals -0.000001 prints as -0.00000 and loses its sign, while -0.00002 has a nonzero
    // digit and keeps it.
    if (text.startsWith(QLatin1Char('-'))) {
        bool all_zero = true;
        for (qsizetype i = 1; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c != QLatin1Char('0') && c != QLatin1Char('.')) {
                all_zero = false;
                break;
            }
        }
        if (all_zero) text.remove(0, 1);
    }
    return text;
}

bool near(double value, double target) { return std::abs(value - target) <= kEpsilon; }

}  // namespace

ColorAdjustments ColorAdjustments::normalized() const {
    ColorAdjustments out = *this;
    out.black_point = clamp(black_point, 0.0, 254.0);
    // Uses the already clamped black point, so the order of these two lines matters. Black 100
    // with white 50 gives white 101; black 300 gives 254 and forces white to 255. The gap is
    // therefore at least 1, which the levels step divides by.
    out.white_point = clamp(white_point, out.black_point + 1.0, 255.0);
    out.gamma = clamp(gamma, 0.1, 4.0);
    out.exposure = clamp(exposure, -4.0, 4.0);
    out.brightness = clamp(brightness, -1.0, 1.0);
    out.contrast = clamp(contrast, -1.0, 1.0);
    out.hue_shift = clamp(hue_shift, -180.0, 180.0);
    out.saturation = clamp(saturation, -1.0, 1.0);
    out.vibrance = clamp(vibrance, -1.0, 1.0);
    out.temperature = clamp(temperature, -1.0, 1.0);
    out.tint = clamp(tint, -1.0, 1.0);
    return out;
}

bool ColorAdjustments::is_identity() const {
    // Testing the clamped copy means that a black point of -5 counts as the default 0.
    const ColorAdjustments n = normalized();
    if (!n.enabled) return true;
    return near(n.black_point, 0.0) && near(n.white_point, 255.0) && near(n.gamma, 1.0) &&
           near(n.exposure, 0.0) && near(n.brightness, 0.0) && near(n.contrast, 0.0) &&
           near(n.hue_shift, 0.0) && near(n.saturation, 0.0) && near(n.vibrance, 0.0) &&
           near(n.temperature, 0.0) && near(n.tint, 0.0) && !n.grayscale && !n.invert;
}

// The separator cannot occur inside a number, so neighbouring fields cannot run together. Disabled
// records with different values still get different keys, although both are identities.
QString ColorAdjustments::cache_key() const {
    const ColorAdjustments n = normalized();
    const auto flag = [](bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); };
    const QStringList parts{
        flag(n.enabled),
        rounded_text(n.black_point, 4),
        rounded_text(n.white_point, 4),
        rounded_text(n.gamma, 5),
        rounded_text(n.exposure, 5),
        rounded_text(n.brightness, 5),
        rounded_text(n.contrast, 5),
        rounded_text(n.hue_shift, 4),
        rounded_text(n.saturation, 5),
        rounded_text(n.vibrance, 5),
        rounded_text(n.temperature, 5),
        rounded_text(n.tint, 5),
        flag(n.grayscale),
        flag(n.invert),
    };
    return parts.join(QLatin1Char('|'));
}

// from_json() looks up these same key strings; a key changed on one side only would silently load
// as its default.
Json ColorAdjustments::to_json() const {
    const ColorAdjustments n = normalized();
    Json out = Json::object();
    out["enabled"] = n.enabled;
    out["blackPoint"] = n.black_point;
    out["whitePoint"] = n.white_point;
    out["gamma"] = n.gamma;
    out["exposure"] = n.exposure;
    out["brightness"] = n.brightness;
    out["contrast"] = n.contrast;
    out["hueShift"] = n.hue_shift;
    out["saturation"] = n.saturation;
    out["vibrance"] = n.vibrance;
    out["temperature"] = n.temperature;
    out["tint"] = n.tint;
    out["grayscale"] = n.grayscale;
    out["invert"] = n.invert;
    return out;
}

ColorAdjustments ColorAdjustments::from_json(const Json& value) {
    // Static, so that the reference below can bind to it without a copy.
    static const Json empty = Json::object();
    const Json& payload = value.is_object() ? value : empty;
    // Declared outside the try block because the handler returns it too.
    const ColorAdjustments d;
    try {
        // Filled locally, so an exception halfway through discards the fields already read and the
        // caller never gets a half-loaded record.
        ColorAdjustments out;
        out.enabled = json_flag_or(payload, "enabled", d.enabled);
        out.black_point = json_number_or(payload, "blackPoint", d.black_point);
        out.white_point = json_number_or(payload, "whitePoint", d.white_point);
        out.gamma = json_number_or(payload, "gamma", d.gamma);
        out.exposure = json_number_or(payload, "exposure", d.exposure);
        out.brightness = json_number_or(payload, "brightness", d.brightness);
        out.contrast = json_number_or(payload, "contrast", d.contrast);
        out.hue_shift = json_number_or(payload, "hueShift", d.hue_shift);
        out.saturation = json_number_or(payload, "saturation", d.saturation);
        out.vibrance = json_number_or(payload, "vibrance", d.vibrance);
        out.temperature = json_number_or(payload, "temperature", d.temperature);
        out.tint = json_number_or(payload, "tint", d.tint);
        out.grayscale = json_flag_or(payload, "grayscale", d.grayscale);
        out.invert = json_flag_or(payload, "invert", d.invert);
        return out.normalized();
    } catch (const std::exception&) {
        return d;
    }
}

// A field explicitly set to its default value still counts as set, so such a record is not empty.
bool ColorAdjustmentValues::empty() const { return *this == ColorAdjustmentValues{}; }

// Each test asks whether the optional holds a value, not what it holds, so a set false or 0.0 does
// overwrite the base. The result may break the ranges: black point 200 over a base white point of
// 100 stays that way until normalized() raises white to 201.
ColorAdjustments ColorAdjustmentValues::merged_over(ColorAdjustments base) const {
    if (enabled) base.enabled = *enabled;
    if (black_point) base.black_point = *black_point;
    if (white_point) base.white_point = *white_point;
    if (gamma) base.gamma = *gamma;
    if (exposure) base.exposure = *exposure;
    if (brightness) base.brightness = *brightness;
    if (contrast) base.contrast = *contrast;
    if (hue_shift) base.hue_shift = *hue_shift;
    if (saturation) base.saturation = *saturation;
    if (vibrance) base.vibrance = *vibrance;
    if (temperature) base.temperature = *temperature;
    if (tint) base.tint = *tint;
    if (grayscale) base.grayscale = *grayscale;
    if (invert) base.invert = *invert;
    return base;
}

}  // namespace ov
