#include "core/runtime_health/crash_recorder.h"

#include <QFile>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(__GLIBC__)
#include <execinfo.h>
#endif
#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace ov {

namespace {

std::terminate_handler g_previous_terminate = nullptr;
std::once_flag g_terminate_once;
thread_local std::exception_ptr t_recorded;

[[noreturn]] void recording_terminate() {
    static std::atomic_flag entered = ATOMIC_FLAG_INIT;
    // A second terminate (from another thread, or from the previous handler)
    // goes straight on.
    if (!entered.test_and_set()) record_exception_once(std::current_exception());
    if (g_previous_terminate) g_previous_terminate();
    std::abort();
}

#if defined(Q_OS_UNIX)
constexpr int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction g_previous_actions[sizeof(FATAL_SIGNALS) / sizeof(FATAL_SIGNALS[0])];
// The log path, prepared before any signal arrives.
char g_signal_log_path[4096] = {0};
std::once_flag g_signal_once;

void write_text(int fd, const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(fd, text, left);
        if (n <= 0) return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

void recording_signal_handler(int signal_number) {
    const int fd = ::open(g_signal_log_path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    if (fd >= 0) {
        // A minimal record: no time and no allocation.
        char line[160];
        char* p = line;
        *p++ = '\n';
        for (int i = 0; i < 72; ++i) *p++ = '=';
        *p++ = '\n';
        const char* kind = "fatal signal ";
        while (*kind) *p++ = *kind++;
        char digits[12];
        int n = 0;
        int value = signal_number;
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0 && n < 11);
        while (n > 0) *p++ = digits[--n];
        *p++ = '\n';
        *p = '\0';
        write_text(fd, line);
#if defined(__GLIBC__)
        void* frames[64];
        const int count = ::backtrace(frames, 64);
        ::backtrace_symbols_fd(frames, count, fd);
#endif
        ::close(fd);
    }
    // Give the signal back to whoever handled it before us.
    for (size_t i = 0; i < sizeof(FATAL_SIGNALS) / sizeof(FATAL_SIGNALS[0]); ++i) {
        if (FATAL_SIGNALS[i] == signal_number) ::sigaction(signal_number, &g_previous_actions[i], nullptr);
    }
    ::raise(signal_number);
}
#endif

}  // namespace

CrashRecordResult record_exception_once(std::exception_ptr error) noexcept {
    if (error && error == t_recorded) return {};
    t_recorded = error;
    return append_crash_record(crash_report_for(error));
}

void install_exception_recording() {
    std::call_once(g_terminate_once, [] { g_previous_terminate = std::set_terminate(recording_terminate); });
}

void install_fatal_signal_recording() {
#if defined(Q_OS_UNIX)
    std::call_once(g_signal_once, [] {
        // Prepare the folder and path now; the handler may not allocate.
        const QString logs = crash_log_folder();
        if (logs.isEmpty()) return;
        const QByteArray path =
            QFile::encodeName(logs + QLatin1Char('/') + QString::fromLatin1(CRASH_LOG_NAME));
        if (path.size() >= static_cast<qsizetype>(sizeof(g_signal_log_path))) return;
        std::memcpy(g_signal_log_path, path.constData(), static_cast<size_t>(path.size()) + 1);
#if defined(__GLIBC__)
        // backtrace loads libgcc on first use; do that outside the handler.
        void* frames[2];
        ::backtrace(frames, 2);
#endif
        for (size_t i = 0; i < sizeof(FATAL_SIGNALS) / sizeof(FATAL_SIGNALS[0]); ++i) {
            struct sigaction action;
            std::memset(&action, 0, sizeof(action));
            action.sa_handler = recording_signal_handler;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESETHAND | SA_NODEFER;
            ::sigaction(FATAL_SIGNALS[i], &action, &g_previous_actions[i]);
        }
    });
#endif
}

}  // namespace ov
