#pragma once
// File steps the movie and web exports share: names, folders, the replace of
// a finished file over its target, the partial or temporary file removed on
// every way out, and ffprobe runs.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace ov {

// Time limits of the ffprobe checks, in ms.
inline constexpr int AUDIO_PROBE_TIMEOUT_MS = 12000;
inline constexpr int MP4_PROBE_TIMEOUT_MS = 15000;

// The path with the suffix (".gif") added unless it already ends with it in
// any letter case: "clip.png" gives "clip.png.gif".
QString with_suffix_appended(const QString& path, const QString& suffix);
// The path whose suffix, lower-cased, is one of `kept` (".json"); otherwise
// its suffix is replaced by the first of them, or that one is added.
QString with_suffix_replaced(const QString& path, const QStringList& kept);

// Creates the file's folder with its missing parents; the error text or empty.
QString make_parent_folder(const QString& file);
// Moves the file over the target in one step, replacing an existing one; the
// error text or empty.
QString replace_file(const QString& from, const QString& to);
// Removes the file, ignoring errors.
void remove_file_quietly(const QString& path);

// Removes its file when it goes out of scope, whatever happened.
class PartialFileGuard {
public:
    explicit PartialFileGuard(QString path) : _path(std::move(path)) {}
    ~PartialFileGuard() { remove_file_quietly(_path); }
    PartialFileGuard(const PartialFileGuard&) = delete;
    PartialFileGuard& operator=(const PartialFileGuard&) = delete;

private:
    QString _path;
};

// One ffprobe run, blocking up to the time limit.
struct ProbeResult {
    bool started = false;
    bool finished = false;
    int return_code = -1;
    QString output;
    QString error;  // the trimmed error output, or why it did not start or finish
};
ProbeResult run_probe(const QString& program, const QStringList& arguments, int timeout_ms);

}  // namespace ov
