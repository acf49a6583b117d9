/*
 * Streams text pieces and base64 PNG payloads into a temporary file, then moves it over the target
 * once all of it has been written. Each piece goes through one step that keeps the first error and
 * turns later writes into no-ops, so the move happens only after a clean run. Write failures come
 * back as text, while a marker that does not occur exactly once throws.
 */
#include "core/export/export_web_files.h"

#include <QFile>
#include <stdexcept>

#include "core/export/export_media_files.h"

namespace ov {

QByteArray png_data_uri(const QByteArray& png) { return QByteArrayLiteral("data:image/png;base64,") + png.toBase64(); }

std::pair<QByteArray, QByteArray> split_at_marker(const QByteArray& text, const QByteArray& marker) {
    const qsizetype at = text.indexOf(marker);
    // The second search starts one byte after the first hit, so a repeated marker throws as well,
    // even one that overlaps the first.
    if (at < 0 || text.indexOf(marker, at + 1) >= 0) throw std::logic_error("web export marker not found once");
    return {text.left(at), text.mid(at + marker.size())};
}

QString write_web_file(const QString& target, const QByteArray& head, const std::vector<QByteArray>& payloads,
                       const std::function<std::pair<QByteArray, QByteArray>(std::size_t)>& wrap,
                       const QByteArray& tail) {
    const QString temporary = target + QStringLiteral(".tmp");
    QString error;
    {
        QFile file(temporary);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return QStringLiteral("Could not write %1: %2").arg(temporary, file.errorString());
        }
        // The temporary file goes on every way out but the final move.
        const PartialFileGuard guard(temporary);
        auto put = [&](const QByteArray& bytes) {
            if (error.isEmpty() && file.write(bytes) != bytes.size())
                error = QStringLiteral("Could not write %1: %2").arg(temporary, file.errorString());
        };
        put(head);
        for (std::size_t j = 0; j < payloads.size() && error.isEmpty(); ++j) {
            if (j > 0) put(QByteArrayLiteral(","));
            const auto [before, after] = wrap(j);
            put(before);
            put(png_data_uri(payloads[j]));
            put(after);
        }
        put(tail);
        // Writes are buffered, so a full disk may first show up here rather than in put.
        if (error.isEmpty() && !file.flush())
            error = QStringLiteral("Could not write %1: %2").arg(temporary, file.errorString());
        // Closed before the move because Windows generally refuses to rename an open file.
        file.close();
        if (error.isEmpty()) {
            const QString moved = replace_file(temporary, target);
            if (!moved.isEmpty()) error = QStringLiteral("Could not replace %1: %2").arg(target, moved);
        }
    }
    return error;
}

}  // namespace ov
