/*
 * Supplies the file steps that let an export build its result under a temporary name and put it in
 * place when it is complete: the suffix is settled, the folder created, the finished file renamed
 * over the target and any leftover removed. Errors come back as text, with an empty string for
 * success, so callers test isEmpty() and no exception handling is needed for failed file
 * operations. The ffprobe runner likewise reports failure through its result.
 */
#include "core/export/export_media_files.h"

#include <QDir>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

#include "core/media_accel/media_process.h"

namespace ov {

namespace {

// Goes through UTF-16 so that names outside the local code page survive on Windows.
std::filesystem::path fs_path(const QString& path) { return std::filesystem::path(path.toStdU16String()); }

QString error_text(const std::error_code& error) { return QString::fromLocal8Bit(error.message().c_str()); }

}  // namespace

QString with_suffix_appended(const QString& path, const QString& suffix) {
    return path.endsWith(suffix, Qt::CaseInsensitive) ? path : path + suffix;
}

QString with_suffix_replaced(const QString& path, const QStringList& kept) {
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    // Only the comparison is lower-cased: "Clip.JSON" is returned with its letters unchanged.
    if (!suffix.isEmpty() && kept.contains(QLatin1Char('.') + suffix.toLower())) return path;
    if (suffix.isEmpty()) return path + kept.front();
    // The extra 1 removes the dot: "clip.png" loses four characters and becomes "clip.json".
    return path.left(path.size() - suffix.size() - 1) + kept.front();
}

QString make_parent_folder(const QString& file) {
    const QString folder = QFileInfo(file).absolutePath();
    std::error_code error;
    std::filesystem::create_directories(fs_path(folder), error);
    if (error) return error_text(error);
    if (!QFileInfo(folder).isDir()) return QStringLiteral("%1 is not a folder").arg(folder);
    return {};
}

QString replace_file(const QString& from, const QString& to) {
    std::error_code error;
    // A rename works within one file system, so the source has to lie on the same one as the
    // target.
    std::filesystem::rename(fs_path(from), fs_path(to), error);
    return error ? error_text(error) : QString();
}

void remove_file_quietly(const QString& path) {
    if (path.isEmpty()) return;
    std::error_code error;
    // The error_code overloads do not throw on file system errors, which matters because
    // PartialFileGuard calls this from its destructor. A file already moved away is simply not
    // found.
    if (std::filesystem::is_regular_file(fs_path(path), error)) std::filesystem::remove(fs_path(path), error);
}

ProbeResult run_probe(const QString& program, const QStringList& arguments, int timeout_ms) {
    ProbeResult result;
    MediaProcess child;
    if (!child.start(program, arguments,
                     {.output = MediaProcess::Output::Capture, .errors = MediaProcess::Errors::File})) {
        result.error = child.start_error();
        return result;
    }
    result.started = true;
    result.finished = child.wait_finished(timeout_ms);
    if (!result.finished) {
        // The second wait gives the killed child a limited time to end before its object is
        // destroyed.
        child.kill();
        child.wait_finished(media_time_limits().cancel_kill_wait_ms);
        result.error = QStringLiteral("ffprobe did not finish within %1 s").arg(timeout_ms / 1000.0);
        return result;
    }
    result.return_code = child.return_code();
    result.output = decode_child_text(child.captured_output());
    result.error = child.error_tail();
    return result;
}

}  // namespace ov
