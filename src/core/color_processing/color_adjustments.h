#pragma once
// Non-destructive colour adjustments of a layer: the record, its stored form,
// the per-pixel pipeline, and the automatic-colour analyses.

#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/json_util.h"

namespace ov {

// The adjustments of one layer. The defaults are the identity.
struct ColorAdjustments {
    bool enabled = true;
    double black_point = 0.0;    // 0 .. 254
    double white_point = 255.0;  // black_point + 1 .. 255
    double gamma = 1.0;          // 0.1 .. 4
    double exposure = 0.0;       // stops, -4 .. 4
    double brightness = 0.0;     // -1 .. 1
    double contrast = 0.0;       // -1 .. 1
    double hue_shift = 0.0;      // degrees, -180 .. 180
    double saturation = 0.0;     // -1 .. 1
    double vibrance = 0.0;       // -1 .. 1
    double temperature = 0.0;    // -1 .. 1, warm positive
    double tint = 0.0;           // -1 .. 1, magenta positive
    bool grayscale = false;
    bool invert = false;

    // A copy with every number clamped to its range.
    ColorAdjustments normalized() const;
    // True when disabled, or every value is at its default (within 1e-6).
    bool is_identity() const;
    // Text that is equal for two records exactly when their normalized values,
    // rounded to 4 or 5 decimals, are equal.
    QString cache_key() const;

    // The normalized values under their stored keys, in field order.
    Json to_json() const;
    // Reads a stored form; anything that is not a map counts as empty, missing
    // keys take their defaults, and any unreadable value gives the defaults.
    // Never throws.
    static ColorAdjustments from_json(const Json& value);

    bool operator==(const ColorAdjustments&) const = default;
};

// A partial set of values by field name, as the adjustments panel emits them
// and the auto analysis suggests them. Unset fields are left alone.
struct ColorAdjustmentValues {
    std::optional<bool> enabled;
    std::optional<double> black_point;
    std::optional<double> white_point;
    std::optional<double> gamma;
    std::optional<double> exposure;
    std::optional<double> brightness;
    std::optional<double> contrast;
    std::optional<double> hue_shift;
    std::optional<double> saturation;
    std::optional<double> vibrance;
    std::optional<double> temperature;
    std::optional<double> tint;
    std::optional<bool> grayscale;
    std::optional<bool> invert;

    // True when no field is set.
    bool empty() const;
    // `base` with every set field replaced.
    ColorAdjustments merged_over(ColorAdjustments base) const;

    bool operator==(const ColorAdjustmentValues&) const = default;
};

// The adjusted image. A null image, or adjustments that are an identity, give
// back `image` itself (same cacheKey()). Otherwise the result is a new
// argb32() image; `image` is never written.
QImage apply_color_adjustments(const QImage& image, const ColorAdjustments& adjustments);

// Suggested values for mode "levels", "contrast", "white_balance",
// "saturation" or "enhance" (case and surrounding spaces ignored); an unknown
// mode gives an empty set. No value when the image has fewer than 8 visible
// sampled pixels.
std::optional<ColorAdjustmentValues> analyze_auto_adjustments(const QImage& image, const QString& mode);

// Up to max(2, min(32, count)) distinct dominant colours as "#FFRRGGBB",
// most frequent first; empty when the image has fewer than 8 visible sampled
// pixels.
QStringList extract_dominant_palette(const QImage& image, int count = 8);

}  // namespace ov
