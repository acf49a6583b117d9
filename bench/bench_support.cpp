/*
 * Draws reproducible line art and redirects per-user storage for benchmarks. The two functions
 * share no state, but the redirection changes process-wide settings and environment variables and
 * does not restore them, so it has to run before the code that looks those folders up.
 */
#include "bench_support.h"

#include <QDir>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>
#include <QStandardPaths>
#include <random>

#include "core/layers/helpers.h"

namespace ov::bench {

QImage make_line_art(int width, int height, unsigned seed, int strokes) {
    QImage image = empty_image(width, height);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> x(0.0, width), y(0.0, height), step(-50.0, 50.0), pen_width(0.8, 5.0);
    std::uniform_int_distribution<int> shade(0, 40), points(4, 24);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int stroke = 0; stroke < strokes; ++stroke) {
        QPainterPath path(QPointF(x(rng), y(rng)));
        QPointF p = path.currentPosition();
        const int count = points(rng);
        for (int i = 0; i < count; ++i) {
            const QPointF c(p.x() + step(rng), p.y() + step(rng));
            // Each curve starts where the last one ended, up to 50 pixels away on each axis.
            // Points may wander outside the image, where the painter clips them.
            p = QPointF(p.x() + step(rng), p.y() + step(rng));
            path.quadTo(c, p);
        }
        const int ink = shade(rng);
        QPen pen(QColor(ink, ink, ink + 20), pen_width(rng));
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.strokePath(path, pen);
    }
    return image;
}

void use_user_folders_in(const QString& folder) {
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    // Covers both the Windows and the XDG variable names, so one list serves every platform.
    for (const char* name : {"APPDATA", "LOCALAPPDATA", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME"}) {
        qputenv(name, folder.toUtf8());
    }
    // The test mode of the data folders lives under the home folder, where
    // every window's library panel creates its store.
    QDir(folder).mkpath(QStringLiteral("home"));
    qputenv("HOME", QDir(folder).filePath(QStringLiteral("home")).toUtf8());
}

}  // namespace ov::bench
