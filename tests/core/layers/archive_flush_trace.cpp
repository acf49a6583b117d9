/*
 * Runs a program under ptrace and replays what its flushes would leave on disk. trace_flushes
 * snapshots the root folder, starts the child, and stops it at the entry and exit of each system
 * call, adding a Flush to the trace when an fsync or fdatasync returns success.
 * file_after_power_cut later applies a prefix of those flushes to the snapshot and resolves a path
 * in the result. Files and folders are linked by InodeKey throughout, so a rename shows up only
 * once its folder has been flushed.
 */
#include "archive_flush_trace.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <csignal>
#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ov::archive_test {

namespace {

struct Status {
    bool ok = false;
    InodeKey key;
    quint32 type = 0;  // S_IFMT bits
    quint32 mode = 0;
};

// Symbolic links are followed only when asked: the folder walk must see a link as itself, while a
// /proc descriptor handle has to be followed to reach the open file.
Status status_of(const QByteArray& path, bool follow) {
    struct statx stx {};
    Status out;
    if (::statx(AT_FDCWD, path.constData(), follow ? 0 : AT_SYMLINK_NOFOLLOW,
                STATX_TYPE | STATX_MODE | STATX_INO | STATX_BTIME, &stx) != 0) {
        return out;
    }
    out.ok = true;
    out.key.inode = stx.stx_ino;
    // Without a birth time birth_ns stays 0, and the inode number alone identifies the file.
    if (stx.stx_mask & STATX_BTIME) out.key.birth_ns = stx.stx_btime.tv_sec * 1000000000ll + stx.stx_btime.tv_nsec;
    out.type = stx.stx_mode & S_IFMT;
    out.mode = stx.stx_mode & 07777;
    return out;
}

QByteArray read_all(const QByteArray& path) {
    // A file that can't be opened reads as empty, the same as one with no content.
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// Names in a folder with the identity of what each names.
FolderEntries entries_of(const QByteArray& folder) {
    FolderEntries entries;
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return entries;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") continue;
        const Status st = status_of(folder + '/' + name, false);
        // A name that disappears between readdir and statx is left out.
        if (st.ok) entries[QFile::decodeName(name)] = st.key;
    }
    ::closedir(dir);
    return entries;
}

// Every file and folder under `root`, as durable.
void snapshot(const QByteArray& root, FlushTrace& trace) {
    // An explicit stack replaces recursion. Links are not followed, so a link back to a parent
    // can't make the walk endless; links and special files are kept only as folder entries.
    std::vector<QByteArray> folders{root};
    while (!folders.empty()) {
        const QByteArray folder = folders.back();
        folders.pop_back();
        const FolderEntries entries = entries_of(folder);
        trace.folders_at_start[status_of(folder, false).key] = entries;
        for (const auto& [name, key] : entries) {
            const QByteArray path = folder + '/' + QFile::encodeName(name);
            const Status st = status_of(path, false);
            if (st.type == S_IFDIR) folders.push_back(path);
            if (st.type == S_IFREG) trace.files_at_start[key] = {read_all(path), st.mode};
        }
    }
}

QByteArray link_target(const QByteArray& link) {
    QByteArray out(4096, '\0');
    const ssize_t n = ::readlink(link.constData(), out.data(), static_cast<size_t>(out.size()));
    // readlink adds no terminating zero, so the length has to come from its result.
    return n > 0 ? out.left(n) : QByteArray();
}

// What a completed flush of descriptor `fd` of process `pid` made durable.
void record_flush(pid_t pid, quint64 fd, bool data_only, const QByteArray& root, FlushTrace& trace) {
    // The /proc handle leads to the file the program has open, even if its name has since come to
    // mean another file.
    const QByteArray handle = "/proc/" + QByteArray::number(pid) + "/fd/" + QByteArray::number(fd);
    const QByteArray path = link_target(handle);
    // The slash keeps out neighbours: with root /tmp/a, the path /tmp/ab does not match.
    if (path != root && !path.startsWith(root + '/')) return;
    const Status st = status_of(handle, true);
    if (!st.ok) return;
    Flush flush;
    flush.syscall = trace.syscalls;
    flush.path = QFile::decodeName(path);
    flush.key = st.key;
    flush.data_only = data_only;
    if (st.type == S_IFDIR) {
        flush.folder = true;
        flush.entries = entries_of(handle);
    } else {
        flush.file = {read_all(handle), st.mode};
    }
    trace.flushes.push_back(std::move(flush));
}

}  // namespace

FlushTrace trace_flushes(const QString& root_path, const QString& program, const QStringList& arguments,
                         const QProcessEnvironment& environment) {
    FlushTrace trace;
    const QByteArray root = QFile::encodeName(root_path);
    trace.root = status_of(root, false).key;
    // Taken before the fork, so nothing the program does can slip into the starting state.
    snapshot(root, trace);

    std::vector<QByteArray> arg_bytes{QFile::encodeName(program)};
    for (const QString& argument : arguments) arg_bytes.push_back(argument.toLocal8Bit());
    std::vector<QByteArray> env_bytes;
    for (const QString& entry : environment.toStringList()) env_bytes.push_back(entry.toLocal8Bit());
    // These hold raw pointers into the byte arrays above, so they are filled only once those
    // vectors have stopped growing. Building them before the fork also spares the child any
    // allocation before execve.
    std::vector<char*> argv, envp;
    for (QByteArray& a : arg_bytes) argv.push_back(a.data());
    for (QByteArray& e : env_bytes) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    const pid_t child = ::fork();
    if (child < 0) {
        trace.error = QStringLiteral("fork failed");
        return trace;
    }
    if (child == 0) {
        // Asking to be traced makes a successful execve stop the child, which is the stop the
        // parent waits for. If this or execve fails, the child exits instead and the parent
        // reports an error. _exit skips the exit handlers inherited from the test process.
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(126);
        // The program's own report would mix with the test's.
        const int quiet = ::open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            ::dup2(quiet, STDOUT_FILENO);
            ::dup2(quiet, STDERR_FILENO);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) {
        trace.error = QStringLiteral("the program could not be traced (ptrace refused?)");
        return trace;
    }
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr,
             reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACECLONE));
    ::ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);

    // The exit stop reports only a result, so the number and first argument are kept from the
    // entry stop.
    struct Call {
        quint64 nr = 0;
        quint64 fd = 0;
    };
    std::map<pid_t, Call> calls;  // the call each thread is in
    // The loop lasts until every known thread has ended, not just the first.
    std::set<pid_t> known{child};
    while (!known.empty()) {
        // __WALL includes threads made by clone, which a plain wait would pass over.
        const pid_t tid = ::waitpid(-1, &status, __WALL);
        if (tid < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            known.erase(tid);
            // Death by a signal is given as 128 plus its number, so SIGALRM, 14, becomes 142.
            if (tid == child) trace.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            continue;
        }
        if (!WIFSTOPPED(status)) continue;
        // A new thread's first stop can arrive before its creator's clone event, so threads are
        // registered by whichever stop is seen first.
        const bool fresh = known.insert(tid).second;
        const int signal = WSTOPSIG(status);
        int deliver = 0;
        // PTRACE_O_TRACESYSGOOD sets bit 0x80 on system call stops, which tells them from a real
        // SIGTRAP.
        if (signal == (SIGTRAP | 0x80)) {
            __ptrace_syscall_info info{};
            if (::ptrace(PTRACE_GET_SYSCALL_INFO, tid, reinterpret_cast<void*>(sizeof(info)), &info) <= 0) {
                trace.error = QStringLiteral("the kernel gives no system call information");
            } else if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
                ++trace.syscalls;
                calls[tid] = {info.entry.nr, info.entry.args[0]};
            } else if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
                const Call call = calls[tid];
                const bool flush = call.nr == SYS_fsync || call.nr == SYS_fdatasync;
                // Recorded at the exit stop, while the calling thread is still held. A failed
                // flush promises nothing and is skipped. The child's process id serves for its
                // threads too, as they share its descriptors.
                if (flush && info.exit.rval == 0) record_flush(child, call.fd, call.nr == SYS_fdatasync, root, trace);
            }
        } else if ((status >> 16) != 0) {
            // A new thread or an exec: nothing to deliver.
        } else if (!(fresh && signal == SIGSTOP)) {
            // Other signals are passed on, so the program reacts as it would untraced. The SIGSTOP
            // that starts a traced thread is withheld, or the thread would stay stopped.
            deliver = signal;
        }
        ::ptrace(PTRACE_SYSCALL, tid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
    }
    return trace;
}

std::optional<DurableFile> file_after_power_cut(const FlushTrace& trace, std::size_t flushes,
                                                const QString& relative) {
    // Working on copies leaves the trace unchanged, so one recording can be replayed for each
    // possible cut.
    std::map<InodeKey, DurableFile> files = trace.files_at_start;
    std::map<InodeKey, FolderEntries> folders = trace.folders_at_start;
    for (std::size_t i = 0; i < std::min(flushes, trace.flushes.size()); ++i) {
        const Flush& flush = trace.flushes[i];
        if (flush.folder) {
            folders[flush.key] = flush.entries;
            continue;
        }
        auto known = files.find(flush.key);
        // If a file was durable with mode 0600 and is then changed to 0644, fdatasync leaves 0600
        // here and fsync gives 0644. A file not known before takes the recorded mode in both
        // cases.
        const quint32 mode = flush.data_only && known != files.end() ? known->second.mode : flush.file.mode;
        files[flush.key] = {flush.file.content, mode};
    }
    // The path is resolved through durable folder entries, one part at a time. A part that is
    // missing, or whose folder has no durable entries, means the file can't be found after the
    // cut.
    InodeKey at = trace.root;
    for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const auto folder = folders.find(at);
        if (folder == folders.end()) return std::nullopt;
        const auto entry = folder->second.find(part);
        if (entry == folder->second.end()) return std::nullopt;
        at = entry->second;
    }
    const auto file = files.find(at);
    return file == files.end() ? DurableFile{} : file->second;
}

}  // namespace ov::archive_test
