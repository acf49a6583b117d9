#include "core/runtime_health/crash_recorder.h"

#include <QFile>
#include <QtGlobal>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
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

// Set once the error that ends the process has its record, so that the abort
// which follows (terminate, qFatal) adds none of its own.
std::atomic<bool> g_end_recorded{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read inside a signal handler");

[[noreturn]] void recording_terminate() {
    static std::atomic_flag entered = ATOMIC_FLAG_INIT;
    // A second terminate (from another thread, or from the previous handler)
    // goes straight on.
    if (!entered.test_and_set()) {
        record_exception_once(std::current_exception());
        g_end_recorded = true;
    }
    if (g_previous_terminate) g_previous_terminate();
    std::abort();
}

QtMessageHandler g_previous_message_handler = nullptr;
std::once_flag g_message_once;

void recording_message_handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        static std::atomic_flag entered = ATOMIC_FLAG_INIT;
        if (!entered.test_and_set()) {
            append_crash_record(CrashReport{QStringLiteral("qFatal"), message, current_call_chain()});
            g_end_recorded = true;
        }
    }
    if (g_previous_message_handler) g_previous_message_handler(type, context, message);
}

#if defined(Q_OS_UNIX)
struct FatalSignal {
    int number;
    const char* name;
};
constexpr FatalSignal FATAL_SIGNALS[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGFPE, "SIGFPE"}, {SIGILL, "SIGILL"}, {SIGABRT, "SIGABRT"},
};
constexpr std::size_t FATAL_SIGNAL_COUNT = sizeof(FATAL_SIGNALS) / sizeof(FATAL_SIGNALS[0]);
struct sigaction g_previous_actions[FATAL_SIGNAL_COUNT];
// The log path and the local time's offset from UTC, prepared before any
// signal arrives: the handler may neither allocate nor read the time zone.
char g_signal_log_path[4096] = {0};
long g_utc_offset_seconds = 0;
std::once_flag g_signal_once;

// Appends a number with at least `width` digits (zero-padded).
char* put_number(char* p, long value, int width) {
    char digits[24];
    int n = 0;
    const bool negative = value < 0;
    unsigned long rest = negative ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        digits[n++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest > 0 && n < 23);
    while (n < width && n < 23) digits[n++] = '0';
    if (negative) *p++ = '-';
    while (n > 0) *p++ = digits[--n];
    return p;
}

// "%Y-%m-%d %H:%M:%S" of a local time given as seconds since the epoch,
// computed without the C library (civil date from the day count).
char* put_local_time(char* p, long long local) {
    long long days = local / 86400;
    long long seconds = local % 86400;
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    const long long z = days + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    p = put_number(p, static_cast<long>(year), 4);
    *p++ = '-';
    p = put_number(p, static_cast<long>(month), 2);
    *p++ = '-';
    p = put_number(p, static_cast<long>(day), 2);
    *p++ = ' ';
    p = put_number(p, static_cast<long>(seconds / 3600), 2);
    *p++ = ':';
    p = put_number(p, static_cast<long>(seconds / 60 % 60), 2);
    *p++ = ':';
    p = put_number(p, static_cast<long>(seconds % 60), 2);
    return p;
}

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
    std::size_t which = 0;
    while (which < FATAL_SIGNAL_COUNT && FATAL_SIGNALS[which].number != signal_number) ++which;
    const int fd =
        g_end_recorded ? -1 : ::open(g_signal_log_path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        // The record as every other: separator, local time, call chain
        // (outermost first), then the kind and message.
        char head[128];
        char* p = head;
        *p++ = '\n';
        for (int i = 0; i < 72; ++i) *p++ = '=';
        *p++ = '\n';
        p = put_local_time(p, static_cast<long long>(::time(nullptr)) + g_utc_offset_seconds);
        *p++ = '\n';
        *p = '\0';
        write_text(fd, head);
#if defined(__GLIBC__)
        void* frames[64];
        const int count = ::backtrace(frames, 64);
        for (int i = count - 1; i >= 0; --i) ::backtrace_symbols_fd(&frames[i], 1, fd);
#endif
        char tail[64];
        p = tail;
        for (const char* kind = "fatal signal "; *kind;) *p++ = *kind++;
        p = put_number(p, signal_number, 1);
        *p++ = ':';
        *p++ = ' ';
        if (which < FATAL_SIGNAL_COUNT) {
            for (const char* name = FATAL_SIGNALS[which].name; *name;) *p++ = *name++;
        }
        *p++ = '\n';
        *p = '\0';
        write_text(fd, tail);
        ::close(fd);
    }
    // Give the signal back to whoever handled it before us.
    if (which < FATAL_SIGNAL_COUNT) ::sigaction(signal_number, &g_previous_actions[which], nullptr);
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

void install_fatal_message_recording() {
    std::call_once(g_message_once,
                   [] { g_previous_message_handler = qInstallMessageHandler(recording_message_handler); });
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
        const std::time_t now = std::time(nullptr);
        struct tm local {};
        if (::localtime_r(&now, &local)) g_utc_offset_seconds = local.tm_gmtoff;
        for (std::size_t i = 0; i < FATAL_SIGNAL_COUNT; ++i) {
            struct sigaction action;
            std::memset(&action, 0, sizeof(action));
            action.sa_handler = recording_signal_handler;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESETHAND | SA_NODEFER;
            ::sigaction(FATAL_SIGNALS[i].number, &action, &g_previous_actions[i]);
        }
    });
#endif
}

}  // namespace ov
