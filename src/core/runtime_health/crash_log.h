#pragma once
// The per-user state folder and the crash log inside it.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ctime>
#include <exception>

namespace ov {

inline constexpr qint64 CRASH_LOG_ROTATE_BYTES = 2097152;
inline constexpr const char* CRASH_LOG_NAME = "Ombrevale2D_crash.log";
inline constexpr const char* CRASH_LOG_PREVIOUS_NAME = "Ombrevale2D_crash.previous.log";

enum class HostSystem { Windows, MacOS, Other };
HostSystem host_system();

// What the base-folder choice reads from the environment.
struct StateFolderEnvironment {
    QString home;
    QString local_app_data;  // LOCALAPPDATA
    QString xdg_state_home;  // XDG_STATE_HOME
};

// The preferred base of the state folder on a system.
QString preferred_state_base(HostSystem system, const StateFolderEnvironment& env);

// A folder that holds private files in a place other users can write to:
// created owner-only when missing, accepted only when it is a real folder (not
// a link) owned by this user.
bool ensure_private_folder(const QString& path);

// The per-user state folder "Ombrevale2D", created on demand; its owner-only
// twin in the temporary folder when that fails, else the temporary folder.
QString application_data_dir();

// One error that no handler caught.
struct CrashReport {
    QString kind;
    QString message;
    QStringList call_chain;  // outermost call first
};

// The kind and message of an exception (the demangled dynamic type and
// what()), with the calling thread's current call chain.
CrashReport crash_report_for(std::exception_ptr error) noexcept;
CrashReport crash_report_for(const std::exception& error) noexcept;

// The calling thread's call chain, outermost call first, without this function.
QStringList current_call_chain();

// The record as written: separator line, local time, call chain, kind and
// message.
QByteArray format_crash_record(const CrashReport& report, std::time_t when);

// The "logs" folder of the state folder, prepared for writing; empty when no
// folder of this user's own can hold the log.
QString crash_log_folder();

struct CrashRecordResult {
    QString path;  // the log file addressed
    bool written = false;
};

// Appends one record to the crash log, rotating the log first when it holds
// more than CRASH_LOG_ROTATE_BYTES. Never throws.
CrashRecordResult append_crash_record(const CrashReport& report) noexcept;

}  // namespace ov
