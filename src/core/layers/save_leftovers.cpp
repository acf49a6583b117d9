/*
 * Names the temporary files of a save, recognizes them later and deletes those whose process is
 * gone. remove_save_leftovers passes each name in the folder through save_leftover_pid, where 0
 * means the file is not a save temporary, and asks the given callback about the process id before
 * deleting. The builder and the parser must keep the same name layout, or leftovers would no
 * longer be found.
 */
#include "core/layers/save_leftovers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <exception>
#include <limits>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <sys/types.h>
#include <cerrno>
#include <csignal>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace ov {

namespace {

bool all_of(QStringView text, bool (*accepted)(char16_t)) {
    for (const QChar c : text) {
        if (!accepted(c.unicode())) return false;
    }
    return true;
}
bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool is_lower_hex(char16_t c) { return is_digit(c) || (c >= u'a' && c <= u'f'); }
bool is_alnum(char16_t c) { return is_digit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

constexpr qsizetype UUID_DIGITS = 32;
// libzip writes to "<path>.XXXXXX" and renames that onto the path.
constexpr qsizetype ZIP_SUFFIX = 6;

}  // namespace

QString save_temporary_name(const QString& file_name, qint64 pid, const QString& uuid_hex) {
    return QLatin1Char('.') + file_name + QLatin1Char('.') + QString::number(pid) + QLatin1Char('.') + uuid_hex +
           QLatin1String(".tmp");
}

qint64 save_leftover_pid(const QString& name, const QString& file_name) {
    const QString head = QLatin1Char('.') + file_name + QLatin1Char('.');
    if (file_name.isEmpty() || !name.startsWith(head)) return 0;
    QStringView rest = QStringView(name).mid(head.size());
    const qsizetype tmp_at = rest.lastIndexOf(QLatin1String(".tmp"));
    if (tmp_at < 0) return 0;
    const QStringView after = rest.mid(tmp_at + 4);
    // After ".tmp" there may be nothing, or a dot and six characters such as ".aB3xY9"; any other
    // ending is refused.
    const bool zip_temporary = after.size() == ZIP_SUFFIX + 1 && after[0] == u'.' && all_of(after.mid(1), is_alnum);
    if (!after.isEmpty() && !zip_temporary) return 0;
    rest = rest.left(tmp_at);
    const qsizetype dot = rest.indexOf(u'.');
    if (dot <= 0 || rest.size() - dot - 1 != UUID_DIGITS) return 0;
    const QStringView digits = rest.left(dot);
    if (!all_of(digits, is_digit) || !all_of(rest.mid(dot + 1), is_lower_hex)) return 0;
    // The save writes the id as QString::number does: no leading zero.
    if (digits.startsWith(u'0')) return 0;
    bool ok = false;
    const qint64 pid = digits.toLongLong(&ok);
    // toLongLong reports overflow through ok. The 32-bit limit keeps the later casts to the
    // system's id types from turning a long digit run into another id.
    if (!ok || pid <= 0 || pid > std::numeric_limits<qint32>::max()) return 0;
    return pid;
}

bool process_running(qint64 pid) {
    if (pid <= 0) return false;
#ifdef Q_OS_UNIX
    // Signal 0 delivers nothing and only checks that the process can be signalled. Of the errors,
    // only ESRCH means it does not exist; EPERM, for example, means it belongs to someone else.
    if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
    return errno != ESRCH;
#elif defined(Q_OS_WIN)
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process) return ::GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    // An exited process can still be opened while another handle to it is held, so the exit code
    // has to be checked too.
    const bool alive = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    ::CloseHandle(process);
    return alive;
#else
    // With no way to ask, each process counts as running, so its files are kept.
    return true;
#endif
}

QStringList remove_save_leftovers(const QString& folder, const QString& file_name,
                                  const std::function<bool(qint64)>& running) {
    QStringList removed;
    try {
        const QDir dir(folder);
        const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
        for (const QString& name : names) {
            const qint64 pid = save_leftover_pid(name, file_name);
            if (pid == 0 || running(pid)) continue;
            const QString path = dir.filePath(name);
#ifdef Q_OS_UNIX
            // Only a plain file: the listing and this check may see different
            // things if the folder changes in between, and a link is not ours.
            struct stat st {};
            if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
#endif
            // Only files really deleted are reported; one that fails is skipped and the loop goes
            // on.
            if (QFile::remove(path)) removed << name;
        }
    } catch (const std::exception&) {
        // Clearing old leftovers must never fail the save or the opening.
    }
    return removed;
}

}  // namespace ov
