#pragma once
// File helpers shared by the store and its bundle reader and writer.

#include <QFile>
#include <limits>
#include <vector>

#include <QString>
#include <filesystem>
#include <system_error>
#include "core/json_util.h"

namespace ov::user_library {

inline std::filesystem::path fs_path(const QString& path) {
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

inline QString error_text(const std::error_code& error) { return QString::fromStdString(error.message()); }

// True when `path` is a regular file (a link to one counts).
inline bool is_regular_file(const QString& path) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(fs_path(path), ignored);
}

// Removes `path` when it is a regular file; never a folder. Failures are ignored.
void remove_regular_file(const QString& path);

// Moves `from` over `to` in one step; FileError with the system's text.
void replace_file(const QString& from, const QString& to);

// Writes `data` to `path` (truncating); the system's text when it fails, else empty.
QString write_file(const QString& path, const QByteArray& data);

// The objects of the list under `key`, at most `limit` of them; anything but a
// list reads as empty.
std::vector<Json> object_entries(const Json& parent, const char* key,
                                 size_t limit = std::numeric_limits<size_t>::max());

// Wall-clock seconds since the Unix epoch, with microseconds.
double now_seconds();

// Seconds later than `last` (at least a microsecond), updating `last`.
double later_than(double& last);

}  // namespace ov::user_library
