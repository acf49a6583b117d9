/*
 * Holds one process-wide context object and the two last-resort error paths around it. An error
 * that escapes an event handler enters handle_uncaught(), which tries the installed handler and
 * falls back to record_uncaught_error(). Commands run inside run_command(), which logs a model or
 * standard exception before showing it through the context's dialog seam. Seam and handler are
 * both replaceable, and an empty slot stands for the default.
 */
#include "ui/main_window/app_context.h"

#include <QFile>
#include <cstdio>

#include "core/constants.h"
#include "core/errors.h"
#include "core/runtime_health/crash_log.h"
#include "ui/main_window/dialog_seam.h"

namespace ov {

AppContext::AppContext() = default;
AppContext::~AppContext() = default;

AppContext& AppContext::instance() {
    // Never destroyed: widgets and Qt objects it points to die with the
    // application, before static destruction would run.
    static AppContext* context = new AppContext();
    return *context;
}

DialogSeam& AppContext::dialogs() {
    // An empty slot is filled on demand, so after set_dialog_seam(nullptr) or reset() the next
    // call builds a QtDialogSeam again.
    if (!_dialogs) _dialogs = std::make_unique<QtDialogSeam>();
    return *_dialogs;
}

std::unique_ptr<DialogSeam> AppContext::set_dialog_seam(std::unique_ptr<DialogSeam> seam) {
    // Null comes back when no seam had been set or built yet. Dropping the result destroys the old
    // seam, and references taken earlier from dialogs() end with it.
    std::unique_ptr<DialogSeam> previous = std::move(_dialogs);
    _dialogs = std::move(seam);
    return previous;
}

void AppContext::handle_uncaught(std::exception_ptr error) noexcept {
    try {
        if (_uncaught) {
            _uncaught(error);
            return;
        }
    } catch (...) {
        // A replaced handler that fails still leaves the error recorded.
    }
    record_uncaught_error(error);
}

UncaughtErrorHandler AppContext::set_uncaught_error_handler(UncaughtErrorHandler handler) {
    UncaughtErrorHandler previous = std::move(_uncaught);
    _uncaught = std::move(handler);
    return previous;
}

void AppContext::reset() {
    _ombrevale_tablet_ui_bridge.clear();
    _ombrevale_startup_splash.clear();
    _ombrevale_main_window.clear();
    _ombrevale_workspace_windows.clear();
    _dialogs.reset();
    _uncaught = nullptr;
}

void record_uncaught_error(std::exception_ptr error) noexcept {
    const CrashReport report = crash_report_for(error);
    const CrashRecordResult result = append_crash_record(report);
    try {
        const QByteArray line = (report.kind + QStringLiteral(": ") + report.message).toUtf8();
        const QByteArray where = result.written
                                     ? QFile::encodeName(result.path)
                                     : QByteArrayLiteral("(no crash log could be written)");
        std::fprintf(stderr, "Uncaught error: %s\nCrash log: %s\n", line.constData(),
                     where.constData());
        std::fflush(stderr);
    } catch (...) {
    }
}

bool run_command(QWidget* parent, const QString& command, const std::function<void()>& body) noexcept {
    QString error_text;
    try {
        try {
            body();
            return true;
        } catch (const ModelError& error) {
            // ModelError is tried before std::exception because its text comes from message(),
            // while the general case decodes what() as UTF-8.
            append_crash_record(crash_report_for(error));
            error_text = error.message();
        } catch (const std::exception& error) {
            append_crash_record(crash_report_for(error));
            error_text = QString::fromUtf8(error.what());
        }
        // The two-argument arg() fills both places in one pass, so a "%1" or "%2" inside the
        // command or the error text is shown as it is.
        AppContext::instance().dialogs().critical(
            parent, QString::fromUtf8(APP_NAME), QStringLiteral("%1 failed.\n\n%2").arg(command, error_text));
    } catch (...) {
        // The box itself failed; the error is already in the crash log.
    }
    return false;
}

}  // namespace ov
