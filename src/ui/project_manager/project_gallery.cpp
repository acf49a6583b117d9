/*
 * Finds the project files that get a card, asks the file system for their state and turns record
 * values into text for search, tooltips and cache names. gallery_candidates() merges recent
 * entries and folder walks under resolved paths, then orders them by the modification time from
 * gallery_file_state(). gallery_cache_name() builds on the same state, so a changed file gets a
 * new name. The functions keep nothing between calls, and a path that cannot be examined yields
 * default values.
 */
#include "ui/project_manager/project_gallery.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "core/ordered_map.h"

#ifdef Q_OS_WIN
#include <chrono>
#include <filesystem>
#else
#include <sys/stat.h>
#endif

namespace ov {

namespace {

// An unread number becomes "?", while a stored 0 stays "0", so the two remain distinguishable on
// the card.
QString number_text(const std::optional<qint64>& value) {
    return value ? QString::number(*value) : QStringLiteral("?");
}

QString flag_text(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// The path with links and "." or ".." resolved; empty when it does not exist.
QString resolved_path(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

}  // namespace

GalleryFileState gallery_file_state(const QString& path) {
    GalleryFileState state;
    if (path.isEmpty()) return state;
#ifdef Q_OS_WIN
    std::error_code error;
    const std::filesystem::path native(path.toStdWString());
    const auto status = std::filesystem::status(native, error);
    if (error) return state;
    state.examined = true;
    state.is_file = std::filesystem::is_regular_file(status);
    const auto written = std::filesystem::last_write_time(native, error);
    if (!error) {
        // The file clock counts from its own epoch; without the cast to the system clock the value
        // would not be nanoseconds since 1970, as the other branch delivers.
        const auto since_epoch = std::chrono::clock_cast<std::chrono::system_clock>(written).time_since_epoch();
        state.mtime_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    }
    if (state.is_file) {
        const auto bytes = std::filesystem::file_size(native, error);
        if (!error) state.size = static_cast<qint64>(bytes);
    }
#else
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return state;
    state.examined = true;
    state.is_file = S_ISREG(st.st_mode);
    // Widening before the multiplication keeps the product in 64 bits: 5 s and 250 ns give
    // 5000000250.
    state.mtime_ns = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    state.size = qint64(st.st_size);
#endif
    return state;
}

QString ProjectRecord::size_label() const {
    return QStringLiteral("%1 × %2").arg(number_text(width), number_text(height));
}

// Neighbouring values are one space apart, so a query can span them: "1920 1080" finds a scene of
// that size. Unknown numbers take part as "?".
QString ProjectRecord::search_text() const {
    const QStringList parts{name,
                            number_text(width),
                            number_text(height),
                            number_text(fps),
                            number_text(start),
                            number_text(end),
                            number_text(current),
                            number_text(layers),
                            modified,
                            size,
                            path,
                            flag_text(exists),
                            flag_text(thumbnail)};
    return parts.join(QLatin1Char(' ')).toLower();
}

// One arg() call fills all nine places at once, so a "%1" inside a project name or path stays
// literal. Chained calls would substitute into it.
QString ProjectRecord::tooltip() const {
    return QStringLiteral("%1\n%2  •  %3 FPS  •  Frames %4-%5\n%6 layers  •  %7  •  Modified %8\n%9")
        .arg(name, size_label(), number_text(fps), number_text(start), number_text(end), number_text(layers), size,
             modified, path);
}

// Zero and negative counts give "0 B", 100 bytes round to "0 KB", 1048575 bytes give "1024 KB" and
// 1572864 give "1.5 MB".
QString gallery_size_text(qint64 bytes) {
    if (bytes <= 0) return QStringLiteral("0 B");
    constexpr double MIB = 1048576.0;
    if (bytes >= 1048576) return QStringLiteral("%1 MB").arg(QString::number(bytes / MIB, 'f', 1));
    return QStringLiteral("%1 KB").arg(QString::number(bytes / 1024.0, 'f', 0));
}

// A tilde counts when it stands alone or before a separator; "~name/x" comes back unchanged.
// mid(1) keeps the separator for the join.
QString expand_home(const QString& path) {
    if (path == QLatin1String("~")) return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")) || path.startsWith(QLatin1String("~\\")))
        return QDir::homePath() + path.mid(1);
    return path;
}

// Works on the text alone without touching the disk, so paths of missing files can be compared
// too; links stay unresolved.
QString normalized_path_text(const QString& path) {
    if (path.isEmpty()) return path;
    return QDir::toNativeSeparators(QDir::cleanPath(QDir::fromNativeSeparators(path)));
}

std::vector<QString> gallery_candidates(const QStringList& recent, const QStringList& folders) {
    OrderedMap<QString, QString> found;
    for (const QString& entry : recent) {
        if (entry.isEmpty()) continue;
        const QString path = expand_home(entry);
        const QString resolved = resolved_path(path);
        // A missing file has no resolved path and is keyed by its own text instead, so a recent
        // project that has gone still gets a card.
        found.insert_or_assign(resolved.isEmpty() ? path : resolved, path);
    }

    const QStringList extensions{QStringLiteral(".ombrevale2d"), QStringLiteral(".ombrevale2dlite")};
    QDir::Filters filters = QDir::Files | QDir::Hidden;
#ifndef Q_OS_WIN
    filters |= QDir::CaseSensitive;
#endif
    for (const QString& entry : folders) {
        if (entry.isEmpty()) continue;
        const QString folder = expand_home(entry);
        if (!QFileInfo(folder).isDir()) continue;
        // One walk serves both extensions; links to folders are not entered,
        // so a link cycle ends.
        std::vector<QString> by_extension[2];
        QDirIterator walk(folder, {QStringLiteral("*.ombrevale2d"), QStringLiteral("*.ombrevale2dlite")}, filters,
                          QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            const QString path = walk.next();
            for (int i = 0; i < 2; ++i) {
                // Without the case-sensitive filter the walk also returns names such as
                // "A.OMBREVALE2D"; this exact test drops them. The shorter extension does not
                // match the end of the longer one, so a path lands in one list.
                if (path.endsWith(extensions[i], Qt::CaseSensitive)) by_extension[i].push_back(path);
            }
        }
        for (auto& paths : by_extension) {
            // The walk's order depends on the file system; sorting makes the result repeatable.
            std::sort(paths.begin(), paths.end());
            for (const QString& path : paths) {
                const QString resolved = resolved_path(path);
                if (!resolved.isEmpty()) found.insert_or_assign(resolved, path);
            }
        }
    }

    std::vector<std::pair<qint64, QString>> dated;
    dated.reserve(found.size());
    for (const auto& [key, path] : found) {
        const GalleryFileState state = gallery_file_state(path);
        dated.emplace_back(state.mtime_ns, path);
    }
    // Files that cannot be examined carry time 0 and so fall behind those changed after 1970. The
    // stable sort keeps the collected order for equal times.
    std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<QString> out;
    out.reserve(dated.size());
    for (auto& [time, path] : dated) out.push_back(std::move(path));
    return out;
}

QString gallery_cache_name(const QString& path) {
    const GalleryFileState state = gallery_file_state(path);
    const QString resolved = resolved_path(path);
    QString key = path;
    if (state.examined && !resolved.isEmpty())
        key = QStringLiteral("%1|%2|%3").arg(resolved).arg(state.mtime_ns).arg(state.size);
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex()) +
           QStringLiteral(".png");
}

}  // namespace ov
