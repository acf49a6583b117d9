#pragma once
// Finding the FFmpeg and ffprobe programs. They are never run from a folder
// the user did not install the application into: neither the working folder
// nor the parent of the application's folder is searched, and the search path
// counts only with its absolute entries. Outside Windows a candidate counts
// only when it is an executable regular file, so a stray file that cannot run
// never hides the installed program. Nothing here runs a program.

#include <QString>
#include <QStringList>

namespace ov {

// What the search reads from the process; current_ffmpeg_search() fills it.
struct FfmpegSearch {
    QString ombrevale_home;    // OMBREVALE_HOME
    QString ombrevale_ffmpeg;  // OMBREVALE_FFMPEG
    QString package_dir;       // where a self-unpacking build unpacks; none here
    QString executable_dir;
    QString application_root;  // the folder that holds the program's own files
    QStringList search_path;   // the entries of PATH, in order
};

FfmpegSearch current_ffmpeg_search();

// The runtime roots: absolute, links resolved, empty ones and repeats dropped.
QStringList _runtime_roots(const FfmpegSearch& search);
QStringList _runtime_roots();

// The absolute path of the first FFmpeg program, or empty: the explicit path,
// OMBREVALE_FFMPEG, the carried names under each runtime root, then the
// search path (ffmpeg.exe before ffmpeg).
QString find_ffmpeg(const QString& explicit_path, const FfmpegSearch& search);
QString find_ffmpeg(const QString& explicit_path = QString());

// The absolute path of ffprobe: the one beside the given FFmpeg program, else
// the first on the search path (ffprobe.exe before ffprobe), else empty. Not
// cached: each call looks again.
QString find_ffprobe(const QString& ffmpeg_path, const FfmpegSearch& search);
QString find_ffprobe(const QString& ffmpeg_path = QString());

}  // namespace ov
