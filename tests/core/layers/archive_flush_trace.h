#pragma once
// Power cuts replayed from a recorded run. A program runs under ptrace; each
// fsync or fdatasync it completes on a file or folder under a root folder is
// recorded with what it made durable (the file's bytes and mode, or the
// folder's entries). A power cut after any number of those flushes is then
// the pessimistic one: every file and folder as its last completed flush (or
// the start of the run) left it, every other write lost.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <compare>
#include <map>
#include <optional>
#include <vector>

namespace ov::archive_test {

// A file's identity: inode number and, where the file system keeps it, birth
// time, so that a reused inode number is another file.
struct InodeKey {
    quint64 inode = 0;
    qint64 birth_ns = 0;
    auto operator<=>(const InodeKey&) const = default;
};

struct DurableFile {
    QByteArray content;
    quint32 mode = 0;  // permission bits
};

using FolderEntries = std::map<QString, InodeKey>;

struct Flush {
    qint64 syscall = 0;  // index of the flushing call among all the run's calls
    QString path;        // where the flushed file or folder was at the time
    InodeKey key;
    bool folder = false;
    bool data_only = false;  // fdatasync: the mode is not made durable
    DurableFile file;
    FolderEntries entries;
};

struct FlushTrace {
    QString error;  // why tracing failed; empty on success
    int exit_code = -1;
    qint64 syscalls = 0;
    InodeKey root;
    std::map<InodeKey, DurableFile> files_at_start;
    std::map<InodeKey, FolderEntries> folders_at_start;
    std::vector<Flush> flushes;
};

// Runs `program` under ptrace to its end, recording the flushes under `root`
// (an existing folder, canonical path). The state of `root` when the program
// starts counts as durable.
FlushTrace trace_flushes(const QString& root, const QString& program, const QStringList& arguments,
                         const QProcessEnvironment& environment);

// The file at `relative` (to the root) after a power cut that followed the
// first `flushes` recorded flushes; nullopt when no file is there. A file
// whose name survived but whose data was never flushed is empty, mode 0.
std::optional<DurableFile> file_after_power_cut(const FlushTrace& trace, std::size_t flushes, const QString& relative);

}  // namespace ov::archive_test
