#include "core/export/ffmpeg_discovery.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace ov {

namespace {

// The candidate as an absolute path when it is an existing regular file.
// A relative candidate would resolve against the working folder: passed over.
QString existing_file(const QString& candidate) {
    if (candidate.isEmpty() || !QDir::isAbsolutePath(candidate)) return {};
    const QFileInfo info(candidate);
    return info.isFile() ? info.absoluteFilePath() : QString();
}

}  // namespace

FfmpegSearch current_ffmpeg_search() {
    FfmpegSearch search;
    search.ombrevale_home = qEnvironmentVariable("OMBREVALE_HOME");
    search.ombrevale_ffmpeg = qEnvironmentVariable("OMBREVALE_FFMPEG");
    if (QCoreApplication::instance()) {
        search.executable_dir = QCoreApplication::applicationDirPath();
        // The program's own files (assets/) sit beside the executable.
        search.application_root = search.executable_dir;
    }
    search.search_path =
        qEnvironmentVariable("PATH").split(QDir::listSeparator(), Qt::KeepEmptyParts);
    return search;
}

QStringList _runtime_roots(const FfmpegSearch& search) {
    QStringList roots;
    for (const QString& value : {search.ombrevale_home, search.package_dir, search.executable_dir,
                                 search.application_root}) {
        if (value.isEmpty()) continue;
        const QFileInfo info(value);
        QString root = info.canonicalFilePath();
        if (root.isEmpty()) root = QDir::cleanPath(info.absoluteFilePath());
        if (!roots.contains(root)) roots.append(root);
    }
    return roots;
}

QStringList _runtime_roots() { return _runtime_roots(current_ffmpeg_search()); }

QString find_ffmpeg(const QString& explicit_path, const FfmpegSearch& search) {
    if (QString found = existing_file(explicit_path); !found.isEmpty()) return found;
    if (QString found = existing_file(search.ombrevale_ffmpeg); !found.isEmpty()) return found;
    static const char* const CARRIED[] = {"tools/ffmpeg/ffmpeg.exe", "tools/ffmpeg/bin/ffmpeg.exe",
                                          "ffmpeg.exe", "ffmpeg"};
    for (const QString& root : _runtime_roots(search)) {
        for (const char* name : CARRIED) {
            if (QString found = existing_file(QDir(root).filePath(QString::fromLatin1(name)));
                !found.isEmpty())
                return found;
        }
    }
    QStringList absolute_entries;
    for (const QString& entry : search.search_path)
        if (!entry.isEmpty() && QDir::isAbsolutePath(entry)) absolute_entries.append(entry);
    if (absolute_entries.isEmpty()) return {};
    for (const char* name : {"ffmpeg.exe", "ffmpeg"}) {
        const QString found =
            QStandardPaths::findExecutable(QString::fromLatin1(name), absolute_entries);
        if (!found.isEmpty()) return existing_file(found);
    }
    return {};
}

QString find_ffmpeg(const QString& explicit_path) {
    return find_ffmpeg(explicit_path, current_ffmpeg_search());
}

}  // namespace ov
