#pragma once
// Readers of the option arguments the main window passes to the canvas.

#include <QString>

namespace ov {

// The value truncated toward zero and clamped; `fallback` for a NaN.
int truncate_clamp(double value, int low, int high, int fallback);

// A percentage truncated and clamped as an integer, as a fraction (NaN stays NaN,
// which the brush setters ignore).
double percent_fraction(double percent, int low, int high);

// "replace", "add", "subtract" or "intersect" from the text (trimmed, any case);
// "new" is "replace", "remove" is "subtract", anything else "replace".
QString normalized_selection_operation(const QString& text);

// "radial" when the text, lower-cased, begins with "rad", else "linear".
QString gradient_style_from_text(const QString& text);

// "all", "current" or "reference"; anything else is "all".
QString colordrop_reference_mode_from_text(const QString& text);

// An onion tint as upper-case "#RRGGBB". Unreadable text falls back by its first
// letter: earlier ghosts "m" -> "#C94BA8", else "#D94B50"; later ghosts
// "b" -> "#4A8FE7", else "#3E9B72".
QString onion_tint_from_text(const QString& text, bool earlier);

// "filled" when the text, lower-cased, begins with "fill", else "line".
QString onion_mode_from_text(const QString& text);

}  // namespace ov
