/*
 * Turns an error that nobody handled into a text record and appends it to a log file in a folder
 * belonging to the current user. An exception becomes a report through crash_report_for,
 * format_crash_record renders it, and append_crash_record finds the folder, rotates the file if
 * needed and writes. The folder search goes from the platform's usual place to the temporary
 * folder, and an empty folder name means that nothing may be written. Nothing is remembered
 * between calls, so every append resolves and checks the folder again. The noexcept functions
 * swallow whatever is thrown inside them and return what was filled in so far.
 */
#include "core/runtime_health/crash_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#define OV_HAVE_CXXABI 1
#endif
#if defined(__GLIBC__)
#include <execinfo.h>
#endif
#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace ov {

namespace {

QString demangled(const char* name) {
    if (!name) return QStringLiteral("unknown exception");
#if defined(OV_HAVE_CXXABI)
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free on both paths; it is null on
    // failure, where free does nothing and the raw name is returned instead.
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status == 0 && readable) {
        const QString result = QString::fromUtf8(readable);
        std::free(readable);
        return result;
    }
    std::free(readable);
#endif
    return QString::fromUtf8(name);
}

#if defined(Q_OS_UNIX)
// Opens the log for appending without following a link; only a regular file
// of this user is accepted. -1 when not.
int open_log(const QByteArray& path, struct stat* info) {
    // O_APPEND places each write at the current end of the file, even when another process is
    // appending too. The mode 0600 matters only when this call creates the file.
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    if (fd < 0) return -1;
    // The checks use the descriptor, not the path, so the file that was checked is the one written
    // to. The caller also reads the size for rotation from the same info.
    if (::fstat(fd, info) != 0 || !S_ISREG(info->st_mode) || info->st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool write_all(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // A write may accept fewer bytes than asked: if 200 of 500 are taken, the next round
        // offers the remaining 300. An interrupting signal only causes a retry.
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}
#endif

}  // namespace

HostSystem host_system() {
#if defined(Q_OS_WIN)
    return HostSystem::Windows;
#elif defined(Q_OS_MACOS)
    return HostSystem::MacOS;
#else
    return HostSystem::Other;
#endif
}

// Depends on its arguments alone, so the choice for any system can be computed on any host. For
// Other, a home of "/home/u" and an empty xdg_state_home give "/home/u/.local/state".
QString preferred_state_base(HostSystem system, const StateFolderEnvironment& env) {
    switch (system) {
    case HostSystem::Windows:
        if (!env.local_app_data.isEmpty()) return env.local_app_data;
        return QDir(env.home).filePath(QStringLiteral("AppData/Local"));
    case HostSystem::MacOS:
        return QDir(env.home).filePath(QStringLiteral("Library/Application Support"));
    case HostSystem::Other:
        break;
    }
    if (!env.xdg_state_home.isEmpty()) return env.xdg_state_home;
    return QDir(env.home).filePath(QStringLiteral(".local/state"));
}

bool ensure_private_folder(const QString& path) {
#if defined(Q_OS_UNIX)
    const QByteArray native = QFile::encodeName(path);
    // EEXIST is not yet a failure, because the lstat below judges whatever already has that name.
    // Only the last path component is created, so the parent must exist.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info;
    // lstat reports a link as a link; stat would follow it and accept a folder somewhere else.
    if (::lstat(native.constData(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
#else
    return QDir().mkpath(path) && QFileInfo(path).isDir() && !QFileInfo(path).isSymLink();
#endif
}

QString application_data_dir() {
    StateFolderEnvironment env;
    env.home = QDir::homePath();
    env.local_app_data = qEnvironmentVariable("LOCALAPPDATA");
    env.xdg_state_home = qEnvironmentVariable("XDG_STATE_HOME");
    const QString preferred =
        QDir(preferred_state_base(host_system(), env)).filePath(QStringLiteral("Ombrevale2D"));
    if (QDir().mkpath(preferred) && QFileInfo(preferred).isDir()) return preferred;
    const QString fallback = QDir(QDir::tempPath()).filePath(QStringLiteral("Ombrevale2D"));
    if (ensure_private_folder(fallback)) return fallback;
    // Last resort, which crash_log_folder recognises by comparing paths and refuses for the log.
    return QDir::tempPath();
}

QStringList current_call_chain() {
    QStringList chain;
#if defined(__GLIBC__)
    void* frames[64];
    // Frames arrive innermost first and stop at 64, so a deeper stack loses its outermost calls.
    // The loop below walks backwards to put the outermost call first.
    const int count = ::backtrace(frames, 64);
    char** names = ::backtrace_symbols(frames, count);
    if (!names) return chain;
    // Frame 0 is this function.
    for (int i = count - 1; i >= 1; --i) chain.append(QString::fromLocal8Bit(names[i]));
    // The strings live in the same block as the pointer array, so one free releases them all, and
    // only after they have been copied into the chain.
    std::free(names);
#endif
    return chain;
}

CrashReport crash_report_for(const std::exception& error) noexcept {
    CrashReport report;
    try {
        report.kind = demangled(typeid(error).name());
        report.message = QString::fromUtf8(error.what());
        report.call_chain = current_call_chain();
    } catch (...) {
    }
    return report;
}

CrashReport crash_report_for(std::exception_ptr error) noexcept {
    CrashReport report;
    try {
        if (!error) {
            report.kind = QStringLiteral("std::terminate");
            report.message = QStringLiteral("terminate called without an active exception");
        } else {
            try {
                // An exception_ptr cannot be inspected directly; throwing it again lets the
                // handlers below see the object and its type.
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                report.kind = demangled(typeid(e).name());
                report.message = QString::fromUtf8(e.what());
            } catch (...) {
#if defined(OV_HAVE_CXXABI)
                // Answers only while a handler is active, so it has to be called inside this
                // catch. It names types outside std::exception, for example "int" for a thrown
                // int; a null type becomes "unknown exception".
                const std::type_info* type = abi::__cxa_current_exception_type();
                report.kind = demangled(type ? type->name() : nullptr);
#else
                report.kind = QStringLiteral("unknown exception");
#endif
            }
        }
        // Taken after the inner handlers have finished, so it shows the stack at this call. If the
        // exception was caught earlier, the frames that threw it are already gone.
        report.call_chain = current_call_chain();
    } catch (...) {
    }
    return report;
}

QByteArray format_crash_record(const CrashReport& report, std::time_t when) {
    char stamp[32] = {0};
    struct tm local {};
#if defined(Q_OS_WIN)
    localtime_s(&local, &when);
#else
    localtime_r(&when, &local);
#endif
    std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", &local);
    QString text;
    // The leading newline keeps the separator on a line of its own even if the previous record was
    // cut off midway.
    text += QLatin1Char('\n') + QString(72, QLatin1Char('=')) + QLatin1Char('\n');
    text += QString::fromLatin1(stamp) + QLatin1Char('\n');
    for (const QString& call : report.call_chain) text += call + QLatin1Char('\n');
    text += report.kind + QStringLiteral(": ") + report.message + QLatin1Char('\n');
    // toUtf8 writes what UTF-8 cannot encode (a lone surrogate) as "?".
    return text.toUtf8();
}

QString crash_log_folder() {
    const QString base = application_data_dir();
    // The bare temporary folder is shared with other users: no log there.
    if (QDir(base) == QDir(QDir::tempPath())) return {};
    const QString logs = QDir(base).filePath(QStringLiteral("logs"));
    return ensure_private_folder(logs) ? logs : QString();
}

CrashRecordResult append_crash_record(const CrashReport& report) noexcept {
    CrashRecordResult result;
    try {
        // Set before anything can fail, so the caller has a path to name even when written stays
        // false. The real location replaces it once the folder is known.
        result.path = QDir(QDir::tempPath()).filePath(QString::fromLatin1(CRASH_LOG_NAME));
        const QString logs = crash_log_folder();
        if (logs.isEmpty()) return result;
        result.path = QDir(logs).filePath(QString::fromLatin1(CRASH_LOG_NAME));
        const QByteArray record = format_crash_record(report, std::time(nullptr));
#if defined(Q_OS_UNIX)
        const QByteArray current = QFile::encodeName(result.path);
        const QByteArray previous =
            QFile::encodeName(QDir(logs).filePath(QString::fromLatin1(CRASH_LOG_PREVIOUS_NAME)));
        struct stat info;
        int fd = open_log(current, &info);
        if (fd < 0) return result;
        // The size is checked before appending, so a file of exactly the limit still takes one
        // more record and may end up above it. One older file is kept: the previous one is
        // deleted, the current one takes its name, and open_log then creates an empty file.
        if (info.st_size > CRASH_LOG_ROTATE_BYTES) {
            ::close(fd);
            ::unlink(previous.constData());
            if (::rename(current.constData(), previous.constData()) != 0) return result;
            fd = open_log(current, &info);
            if (fd < 0) return result;
        }
        result.written = write_all(fd, record);
        ::close(fd);
#else
        QFile file(result.path);
        if (file.exists() && file.size() > CRASH_LOG_ROTATE_BYTES) {
            const QString previous =
                QDir(logs).filePath(QString::fromLatin1(CRASH_LOG_PREVIOUS_NAME));
            // QFile::rename refuses to overwrite an existing file, so the older log must be
            // removed first.
            QFile::remove(previous);
            if (!QFile::rename(result.path, previous)) return result;
        }
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return result;
        result.written = file.write(record) == record.size();
#endif
    } catch (...) {
    }
    return result;
}

}  // namespace ov
