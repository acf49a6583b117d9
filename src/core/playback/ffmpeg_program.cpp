#include "core/playback/ffmpeg_program.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtGlobal>
#include <mutex>

namespace ov {

namespace {

std::mutex finder_mutex;
FfmpegFinder& finder_slot() {
    static FfmpegFinder finder;
    return finder;
}

QString runnable(const QString& candidate) {
    const QFileInfo info(candidate);
    return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
}

// The explicit program, else "ffmpeg" on the absolute entries of the search
// path only: a relative or empty entry would run a program planted in
// whatever folder the process was started from.
QString default_search(const QString& explicit_path) {
    const QString given = explicit_path.trimmed();
    if (QDir::isAbsolutePath(given)) {
        if (QString found = runnable(given); !found.isEmpty()) return found;
    }
    QStringList absolute_entries;
    for (const QString& entry : qEnvironmentVariable("PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(entry)) absolute_entries << entry;
    }
    if (absolute_entries.isEmpty()) return {};
    return runnable(QStandardPaths::findExecutable(QStringLiteral("ffmpeg"), absolute_entries));
}

}  // namespace

QString locate_ffmpeg(const QString& explicit_path) {
    FfmpegFinder finder;
    {
        std::lock_guard lock(finder_mutex);
        finder = finder_slot();
    }
    return finder ? finder(explicit_path) : default_search(explicit_path);
}

void set_ffmpeg_finder(FfmpegFinder finder) {
    std::lock_guard lock(finder_mutex);
    finder_slot() = std::move(finder);
}

}  // namespace ov
