/*
 * Locates the FFmpeg and ffprobe programs by testing candidate paths in a fixed order. A snapshot
 * of the environment and the executable's folder is taken first, and the searches read that
 * snapshot, so a caller can pass its own. Every result passes through one file check, and a
 * candidate that fails it yields an empty string, which lets the explicit, environment and carried
 * candidates fall through to the next.
 */
#include "core/export/ffmpeg_discovery.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <initializer_list>

namespace ov {

namespace {

// The candidate as an absolute path when it is a regular file that can run
// (on Windows any existing file). A relative candidate would resolve against
// the working folder: passed over.
QString program_file(const QString& candidate) {
    if (candidate.isEmpty() || !QDir::isAbsolutePath(candidate)) return {};
    const QFileInfo info(candidate);
    if (!info.isFile()) return {};
#ifndef Q_OS_WIN
    if (!info.isExecutable()) return {};
#endif
    return info.absoluteFilePath();
}

// The first of the names found on the absolute entries of the search path.
QString on_search_path(const FfmpegSearch& search, std::initializer_list<const char*> names) {
    QStringList absolute_entries;
    for (const QString& entry : search.search_path)
        if (!entry.isEmpty() && QDir::isAbsolutePath(entry)) absolute_entries.append(entry);
    // findExecutable given an empty list searches the process's own PATH, relative entries
    // included, so the search has to end here.
    if (absolute_entries.isEmpty()) return {};
    // Names are the outer loop: the first name in a late folder wins over the second name in an
    // early one.
    for (const char* name : names) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name), absolute_entries);
        if (!found.isEmpty()) return program_file(found);
    }
    return {};
}

}  // namespace

FfmpegSearch current_ffmpeg_search() {
    FfmpegSearch search;
    search.ombrevale_home = qEnvironmentVariable("OMBREVALE_HOME");
    search.ombrevale_ffmpeg = qEnvironmentVariable("OMBREVALE_FFMPEG");
    // applicationDirPath needs an application object. Without one both folders stay empty and
    // _runtime_roots skips them.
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
        // The canonical path is empty for a folder that does not exist, hence the cleaned absolute
        // path as a fallback. Resolving links first lets two spellings of one folder count as a
        // repeat; executable_dir and application_root, set equal above, give one root.
        QString root = info.canonicalFilePath();
        if (root.isEmpty()) root = QDir::cleanPath(info.absoluteFilePath());
        if (!roots.contains(root)) roots.append(root);
    }
    return roots;
}

QStringList _runtime_roots() { return _runtime_roots(current_ffmpeg_search()); }

QString find_ffmpeg(const QString& explicit_path, const FfmpegSearch& search) {
    if (QString found = program_file(explicit_path); !found.isEmpty()) return found;
    if (QString found = program_file(search.ombrevale_ffmpeg); !found.isEmpty()) return found;
    static const char* const CARRIED[] = {"tools/ffmpeg/ffmpeg.exe", "tools/ffmpeg/bin/ffmpeg.exe",
                                          "ffmpeg.exe", "ffmpeg"};
    // All carried names are tried in one root before the next root is looked at, so root order
    // outweighs name order.
    for (const QString& root : _runtime_roots(search)) {
        for (const char* name : CARRIED) {
            if (QString found = program_file(QDir(root).filePath(QString::fromLatin1(name)));
                !found.isEmpty())
                return found;
        }
    }
    return on_search_path(search, {"ffmpeg.exe", "ffmpeg"});
}

QString find_ffprobe(const QString& ffmpeg_path, const FfmpegSearch& search) {
    if (!ffmpeg_path.isEmpty() && QDir::isAbsolutePath(ffmpeg_path)) {
#ifdef Q_OS_WIN
        const QString name = QStringLiteral("ffprobe.exe");
#else
        const QString name = QStringLiteral("ffprobe");
#endif
        // absoluteDir does not resolve links, so for a linked ffmpeg this looks beside the link,
        // not beside its destination.
        const QString beside = QFileInfo(ffmpeg_path).absoluteDir().filePath(name);
        if (QString found = program_file(beside); !found.isEmpty()) return found;
    }
    return on_search_path(search, {"ffprobe.exe", "ffprobe"});
}

QString find_ffprobe(const QString& ffmpeg_path) { return find_ffprobe(ffmpeg_path, current_ffmpeg_search()); }

QString find_ffmpeg(const QString& explicit_path) {
    return find_ffmpeg(explicit_path, current_ffmpeg_search());
}

}  // namespace ov
