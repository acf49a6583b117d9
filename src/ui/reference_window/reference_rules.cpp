/*
 * Stateless helpers that sort a path by its extension, place a main frame in movie time and format
 * times; SecondaryReferenceWindow uses them to pick its page and steer its seeks.
 */
#include "ui/reference_window/reference_rules.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>

#include "core/numeric.h"

namespace ov {

ReferenceKind reference_kind(const QString& path) {
    static const QStringList images = {QStringLiteral("bmp"),  QStringLiteral("gif"), QStringLiteral("jpg"),
                                       QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("tif"),
                                       QStringLiteral("tiff"), QStringLiteral("webp")};
    static const QStringList movies = {QStringLiteral("avi"),  QStringLiteral("m4v"), QStringLiteral("mkv"),
                                       QStringLiteral("mov"),  QStringLiteral("mp4"), QStringLiteral("mpg"),
                                       QStringLiteral("mpeg"), QStringLiteral("wmv"), QStringLiteral("webm")};
    // Takes what follows the last dot: "walk.v2.MP4" gives "mp4". A name without a dot is
    // unsupported.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (images.contains(suffix)) return ReferenceKind::image;
    if (movies.contains(suffix)) return ReferenceKind::movie;
    return ReferenceKind::unsupported;
}

qint64 reference_position_ms(int frame, int start, double fps, qint64 duration_ms) {
    // Subtracting as doubles avoids integer overflow. Frame 13 with start 1 at 24 fps is 12 / 24
    // s, so 500 ms.
    const double offset = std::max(0.0, static_cast<double>(frame) - static_cast<double>(start));
    const qint64 position = static_cast<qint64>(round_half_even_d(offset / std::max(1.0, fps) * 1000.0));
    if (duration_ms > 0) return std::clamp<qint64>(position, 0, duration_ms);
    return std::max<qint64>(0, position);
}

// At 24 fps 62.5 rounds to 62 ms; at 60 fps the 25 ms are raised to 45.
int reference_seek_tolerance_ms(double fps) { return std::max(45, round_half_even(1.5 * 1000.0 / std::max(1.0, fps))); }

// The margin of 2 allows for skipped frames: in 1 to 100, a step from 99 to 2 is a wrap.
bool is_forward_wrap(int previous, int frame, int start, int end) { return previous >= end - 2 && frame <= start + 2; }

QString reference_clock_text(qint64 ms) {
    // 125999 ms is cut to 125 s and shown as "02:05".
    const qint64 seconds = std::max<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace ov
