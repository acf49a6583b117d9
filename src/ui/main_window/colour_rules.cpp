/*
 * Formats colours as text, maintains the bounded history and palette lists, and builds the wording
 * of automatic modes.
 */
#include "ui/main_window/colour_rules.h"

#include "ui/creative_panels/color_drag.h"

namespace ov {

QString argb_text(const QColor& color) { return _color_hex(color); }

QString secondary_color_text(const QColor& color) { return color.name(QColor::HexArgb); }

QStringList push_color_history(const QStringList& history, const QString& text) {
    QStringList out{text};
    for (const QString& entry : history) {
        // The new text already takes one place, so a full history of 24 without it loses its last
        // entry.
        if (out.size() >= COLOR_HISTORY_LIMIT) break;
        if (entry.compare(text, Qt::CaseInsensitive) != 0) out.append(entry);
    }
    return out;
}

QStringList normalized_palette(const QStringList& colors, int limit) {
    if (limit < 1) return {};
    return _normalized_colors(colors, limit);
}

QString auto_colour_title(const QString& mode) {
    QStringList words = mode.trimmed().toLower().split(QLatin1Char('_'), Qt::SkipEmptyParts);
    // SkipEmptyParts leaves no empty word, so word[0] exists even for "__auto_levels", which gives
    // "Auto Levels".
    for (QString& word : words) word[0] = word[0].toUpper();
    return words.join(QLatin1Char(' '));
}

QString auto_colour_label(const QString& mode) { return QStringLiteral("auto ") + auto_colour_title(mode).toLower(); }

}  // namespace ov
