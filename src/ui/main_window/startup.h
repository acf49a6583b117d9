#pragma once
// Start-up of the program: the environment defaults, the process and
// application configuration, the splash and the first workspace window, the
// self tests. main() only hands its arguments and a window factory to
// run_startup, so tests run the same start-up with windows of their own.

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

class QApplication;
class QPainter;
class QWidget;

namespace ov {

class MainWindow;

// A first window as start-up sees it.
struct StartupWindow {
    QWidget* widget = nullptr;          // built hidden; start-up keeps it alive
    MainWindow* main_window = nullptr;  // the same object when it is a workspace window
    // The timeline widget's waveform painter.
    std::function<void(QPainter& painter, int top, int height)> paint_waveform;
    // Sets the full-screen action's check without triggering it.
    std::function<void(bool checked)> set_fullscreen_action_state;
};

// Builds the first window; throws when it cannot.
using WindowFactory = std::function<StartupWindow()>;

// The program's first window: a workspace window, built hidden.
StartupWindow build_workspace_window();

// True when one argument equals the switch exactly.
bool has_switch(int argc, char** argv, const char* name);
bool _runtime_self_test_requested(int argc, char** argv);
bool _startup_self_test_requested(int argc, char** argv);

// Sets the variables that have defaults, each only when absent (a present
// empty value stays). Must run before Qt is initialised.
void apply_environment_defaults(bool startup_self_test);

// The multisample count of OMBREVALE_OPENGL_SAMPLES: decimal, blanks ignored,
// clamped to 0..8; 4 when absent or not a decimal whole number.
int opengl_samples(const std::optional<QByteArray>& value);
// Whether OMBREVALE_FORCE_SOFTWARE_OPENGL asks for software OpenGL.
bool software_opengl_requested(const std::optional<QByteArray>& value);

// Event compression off, software OpenGL when asked, the default surface.
// Before the application object exists.
void configure_before_application();
// Names, version, organisation and style of the application object.
void configure_application(QApplication& app);

// The splash, the first window behind it and its reveal. 0 when the window
// stands (the caller runs the event loop); 1 after the failure box.
int open_first_workspace(const WindowFactory& factory, const QString& language);

// Builds a window that is never shown, paints its waveform, processes events,
// closes and deletes it. 0 when nothing failed, else 1.
int _run_startup_self_test(const WindowFactory& factory);

// Whether OpenGL widgets can be shown: the platform draws them into windows
// (not "offscreen" or "minimal") and an OpenGL context can be made current
// on an offscreen surface of its display.
bool opengl_available();

// The whole start-up over the command line; the process's exit status. A
// normal start whose windows need OpenGL ends with status 1 before any
// window when there is none.
int run_startup(int& argc, char** argv, const WindowFactory& factory, bool require_opengl = true);

}  // namespace ov
