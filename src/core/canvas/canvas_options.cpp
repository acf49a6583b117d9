/*
 * Turns loosely typed option arguments into the values the canvas stores: numbers cut to a range,
 * words reduced to a few fixed spellings. No reader reports an error; unusable input becomes a
 * fallback or a default.
 */
#include "core/canvas/canvas_options.h"

#include <QColor>
#include <cmath>
#include <limits>

namespace ov {

int truncate_clamp(double value, int low, int high, int fallback) {
    if (std::isnan(value)) return fallback;
    // Clamp in double first: converting an out-of-range double is undefined.
    if (value <= low) return low;
    // Only values strictly between the bounds reach the cast, so infinities clamp too. With 0 to
    // 8, 7.9 gives 7.
    if (value >= high) return high;
    return static_cast<int>(value);
}

double percent_fraction(double percent, int low, int high) {
    if (std::isnan(percent)) return std::numeric_limits<double>::quiet_NaN();
    // Truncation happens in whole percents: with 1 to 100, 45.9 gives 0.45 and 0.4 gives 0.01.
    return truncate_clamp(percent, low, high, low) / 100.0;
}

QString normalized_selection_operation(const QString& text) {
    const QString word = text.trimmed().toLower();
    if (word == QLatin1String("add")) return QStringLiteral("add");
    if (word == QLatin1String("subtract") || word == QLatin1String("remove")) return QStringLiteral("subtract");
    if (word == QLatin1String("intersect")) return QStringLiteral("intersect");
    return QStringLiteral("replace");
}

QString gradient_style_from_text(const QString& text) {
    return text.toLower().startsWith(QLatin1String("rad")) ? QStringLiteral("radial") : QStringLiteral("linear");
}

QString colordrop_reference_mode_from_text(const QString& text) {
    // The match is exact, so "Current" gives "all".
    if (text == QLatin1String("current") || text == QLatin1String("reference")) return text;
    return QStringLiteral("all");
}

QString onion_tint_from_text(const QString& text, bool earlier) {
    // Colour names count as readable: "blue" gives "#0000FF", and only text that is no colour
    // reaches the letter test. Any alpha is dropped.
    const QColor color = QColor::fromString(text);
    if (color.isValid()) return color.name(QColor::HexRgb).toUpper();
    if (earlier) {
        return text.startsWith(QLatin1Char('m'), Qt::CaseInsensitive) ? QStringLiteral("#C94BA8")
                                                                      : QStringLiteral("#D94B50");
    }
    return text.startsWith(QLatin1Char('b'), Qt::CaseInsensitive) ? QStringLiteral("#4A8FE7")
                                                                  : QStringLiteral("#3E9B72");
}

QString onion_mode_from_text(const QString& text) {
    return text.toLower().startsWith(QLatin1String("fill")) ? QStringLiteral("filled") : QStringLiteral("line");
}

}  // namespace ov
