/*
 * Builds display strings from plain arguments and shared constants, reading no window or project
 * state.
 */
#include "ui/main_window/main_window_text.h"

#include <algorithm>

#include "core/constants.h"

namespace ov {

// For path "C:/art/walk.ext" and separator '\', the location is "C:\art\walk.ext" and the file
// name "walk.ext".
QString window_title_text(const QString& path, bool modified, QChar separator) {
    QString filename = QStringLiteral("Untitled");
    QString location = QStringLiteral("Unsaved project");
    if (!path.isEmpty()) {
        location = path;
        // Must come before section(), which splits on the same separator.
        location.replace(QLatin1Char('/'), separator);
        filename = location.section(separator, -1);
    }
    // One arg() call fills every place in a single pass, so a "%1" inside a file name stays
    // literal.
    return QStringLiteral("%1%2 | %3 | %4 %5")
        .arg(filename, modified ? QStringLiteral(" *") : QString(), location, QString::fromUtf8(APP_NAME),
             QString::fromUtf8(APP_VERSION));
}

QString unreadable_drawing_text(int frame, const QString& layer_name) {
    // The layer name goes in last, so percent signs in it are not taken for places.
    return QStringLiteral(
               "The drawing at frame %1 of layer \"%2\" could not be read. The file may be damaged; the stored "
               "drawing is kept unchanged until you draw on this frame.")
        .arg(frame)
        .arg(layer_name);
}

QString unreadable_mask_text(const QString& layer_name) {
    return QStringLiteral(
               "The mask of layer \"%1\" could not be read. The file may be damaged; the layer is shown without "
               "it, and the stored mask is kept unchanged until you replace or remove the mask.")
        .arg(layer_name);
}

int clamp_progress(int value) { return std::clamp(value, 0, 100); }

QString progress_label_text(const QString& label, int value) {
    return QStringLiteral("%1  %2%").arg(label).arg(clamp_progress(value));
}

}  // namespace ov
