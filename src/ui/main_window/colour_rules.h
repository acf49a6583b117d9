#pragma once
// The rules of the drawing colours, the colour history, the project palette
// and the automatic colour commands, apart from the window that applies them.

#include <QColor>
#include <QString>
#include <QStringList>

namespace ov {

inline constexpr int COLOR_HISTORY_LIMIT = 24;
inline constexpr int PROJECT_PALETTE_LIMIT = 32;
inline constexpr int COLOR_HISTORY_DELAY_MS = 420;
inline constexpr int DOMINANT_PALETTE_COUNT = 12;
// The primary colour the defaults command gives.
inline constexpr const char* DEFAULT_PRIMARY_COLOR = "#2F7FD3";

// "#AARRGGBB" in upper case: the primary colour, history and palette form.
QString argb_text(const QColor& color);
// Qt's "#aarrggbb" in lower case: the stored secondary colour.
QString secondary_color_text(const QColor& color);

// The history with `text` first: entries equal to it ignoring case removed,
// the first COLOR_HISTORY_LIMIT kept.
QStringList push_color_history(const QStringList& history, const QString& text);

// Each entry read as a colour; invalid ones dropped, the rest as argb_text,
// later repeats dropped, the first `limit` kept.
QStringList normalized_palette(const QStringList& colors, int limit = PROJECT_PALETTE_LIMIT);

// The title of an automatic mode: underscores as spaces, each word
// capitalised ("white_balance" gives "White Balance").
QString auto_colour_title(const QString& mode);
// The history label of an automatic mode: "auto " and the title in lower case.
QString auto_colour_label(const QString& mode);

}  // namespace ov
