#pragma once
// The process-wide state that start-up leaves behind: the objects it keeps
// alive, the open workspace windows, the dialog seam of process-level boxes,
// the handler of errors that escaped an event handler, and the last line for
// commands that fail with an error nobody expected.

#include <QList>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <memory>

class QWidget;

namespace ov {

class DialogSeam;
class MainWindow;
class StartupSplash;
class TabletUiBridge;

// Called with an error that escaped an event handler; the event loop goes on.
using UncaughtErrorHandler = std::function<void(std::exception_ptr)>;

class AppContext {
public:
    static AppContext& instance();

    QPointer<TabletUiBridge> _ombrevale_tablet_ui_bridge;
    QPointer<StartupSplash> _ombrevale_startup_splash;
    QPointer<MainWindow> _ombrevale_main_window;
    QList<QPointer<MainWindow>> _ombrevale_workspace_windows;

    // The seam for boxes that belong to no window (start-up failure, the last
    // line below). Qt's real dialogs unless a test replaced it.
    DialogSeam& dialogs();
    // nullptr puts Qt's dialogs back; returns the seam replaced.
    std::unique_ptr<DialogSeam> set_dialog_seam(std::unique_ptr<DialogSeam> seam);

    // The default handler appends a crash record and prints it to stderr.
    void handle_uncaught(std::exception_ptr error) noexcept;
    // Replaces the handler; an empty one puts the default back. Returns the
    // handler replaced (empty when it was the default).
    UncaughtErrorHandler set_uncaught_error_handler(UncaughtErrorHandler handler);

    // Drops the kept objects (not deleting them) and the replaced seam and
    // handler; for tests.
    void reset();

private:
    AppContext();
    ~AppContext();
    std::unique_ptr<DialogSeam> _dialogs;
    UncaughtErrorHandler _uncaught;
};

// Records an error in the crash log and prints the record's summary to stderr.
void record_uncaught_error(std::exception_ptr error) noexcept;

// Runs a command's body. A model error or any other std::exception escaping it
// is appended to the crash log and shown in a critical box titled with the
// application name: "{command} failed.\n\n{error text}". Returns whether the
// body finished. Catches everything, so it may wrap any slot, handler or timer.
bool run_command(QWidget* parent, const QString& command, const std::function<void()>& body) noexcept;

}  // namespace ov
