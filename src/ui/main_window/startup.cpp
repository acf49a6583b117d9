/*
 * Takes the process from its arguments to an exit code. run_startup sets environment defaults and
 * crash recording first, then the Qt attributes that must precede the application object, then the
 * application, settings, theme and tablet bridge. From there it either runs the self test or opens
 * the first window behind a splash and enters the event loop. Windows come from a factory, so both
 * paths work on a StartupWindow and its optional callbacks. AppContext and g_first_window hold
 * what has to be deleted before the application object goes.
 */
#include "ui/main_window/startup.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPainter>
#include <QPointer>
#include <QSettings>
#include <QStringList>
#include <QSurfaceFormat>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/constants.h"
#include "core/localization/localization.h"
#include "core/runtime_health/crash_log.h"
#include "core/runtime_health/crash_recorder.h"
#include "core/runtime_health/settings_store.h"
#include "core/tablet/tablet_bridge.h"
#include "core/theme/theme.h"
#include "ui/help_dialogs/startup_splash.h"
#include "ui/main_window/app_context.h"
#include "ui/main_window/dialog_seam.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/ombrevale_application.h"
#include "ui/timeline_ui/timeline_widget.h"

namespace ov {

namespace {

// The first window of run_startup, deleted before the application goes.
QPointer<QWidget> g_first_window;

// Keeps an unset variable apart from one set to an empty value: the first gives nullopt, the
// second an empty array.
std::optional<QByteArray> environment_value(const char* name) {
    if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
    return qgetenv(name);
}

// A variable that is already set wins, even when it is empty, so the user's environment can
// override each default.
void default_variable(const char* name, const QByteArray& value) {
    if (!qEnvironmentVariableIsSet(name)) qputenv(name, value);
}

// The path is shown only when the record was written; otherwise the text says that there is no log
// to look for.
QString failure_text(const CrashRecordResult& record) {
    if (!record.written)
        return QStringLiteral("The workspace could not be opened. No diagnostic log could be written.");
    return QStringLiteral("The workspace could not be opened. A diagnostic log was saved to:\n") +
           record.path;
}

}  // namespace

// Matches whole arguments only: "--startup-self-test=1" does not count as "--startup-self-test".
// Null entries are skipped, and an argc of 0 gives false.
bool has_switch(int argc, char** argv, const char* name) {
    for (int i = 0; i < argc; ++i)
        if (argv[i] && std::strcmp(argv[i], name) == 0) return true;
    return false;
}

bool _runtime_self_test_requested(int argc, char** argv) {
    return has_switch(argc, argv, "--runtime-self-test");
}

bool _startup_self_test_requested(int argc, char** argv) {
    return has_switch(argc, argv, "--startup-self-test");
}

// Has to run before configure_before_application, which reads the software OpenGL variable set
// here, and before the application object, which picks its platform plugin from the environment.
void apply_environment_defaults(bool startup_self_test) {
    // The media back end the program is built and tested with.
    default_variable("QT_MEDIA_BACKEND", "ffmpeg");
    if (startup_self_test) {
        // Lets the self test run on a machine without a display or a graphics driver.
        default_variable("QT_QPA_PLATFORM", "offscreen");
        default_variable("QT_OPENGL", "software");
        default_variable("OMBREVALE_FORCE_SOFTWARE_OPENGL", "1");
    }
}

// Gives the multisample count for the default surface format. Unset, empty or non-numeric text
// gives 4; numbers are held to 0 through 8, so " 16 " becomes 8 and "-2" becomes 0.
int opengl_samples(const std::optional<QByteArray>& value) {
    if (!value) return 4;
    bool ok = false;
    const int samples = value->trimmed().toInt(&ok, 10);
    if (!ok) return 4;
    return std::clamp(samples, 0, 8);
}

// Case and outer blanks don't matter: " TRUE " counts as a request, while "0" and an empty value
// do not.
bool software_opengl_requested(const std::optional<QByteArray>& value) {
    if (!value) return false;
    const QByteArray text = value->trimmed().toLower();
    return text == "1" || text == "yes" || text == "true";
}

// Must run before the application object is built, since Qt reads the software OpenGL attribute
// and the default format while it sets up its windows and contexts.
void configure_before_application() {
    // Every pen packet reaches the canvas as its own event.
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    QCoreApplication::setAttribute(Qt::AA_CompressTabletEvents, false);
    if (software_opengl_requested(environment_value("OMBREVALE_FORCE_SOFTWARE_OPENGL")))
        QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL, true);
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setSamples(opengl_samples(environment_value("OMBREVALE_OPENGL_SAMPLES")));
    format.setSwapInterval(1);
    // Contexts and OpenGL widgets made later start from this format, the probe context in
    // opengl_available included.
    QSurfaceFormat::setDefaultFormat(format);
}

void configure_application(QApplication& app) {
    Q_UNUSED(app);
    QApplication::setApplicationName(QString::fromUtf8(APP_NAME));
    QApplication::setApplicationDisplayName(QString::fromUtf8(APP_NAME));
    QApplication::setApplicationVersion(QString::fromUtf8(APP_VERSION));
    QApplication::setOrganizationName(QStringLiteral("Ombrevale"));
    QApplication::setStyle(QStringLiteral("Fusion"));
}

// Shows the splash, builds the window and leaves it to be revealed when the splash asks to
// continue. Returns 0 once the event loop can take over, or 1 when the window could not be built,
// after recording the error and telling the user.
int open_first_workspace(const WindowFactory& factory, const QString& language) {
    AppContext& context = AppContext::instance();
    auto* splash = new StartupSplash();
    apply_language(splash, language);
    splash->show();
    // Paint the splash before the long construction of the window.
    QCoreApplication::processEvents();

    StartupWindow window;
    try {
        window = factory();
        // Throwing here sends a factory that returns no widget down the same path as one that
        // fails with an exception.
        if (!window.widget) throw std::runtime_error("the workspace window was not built");
    } catch (...) {
        const CrashRecordResult record = append_crash_record(crash_report_for(std::current_exception()));
        // Nothing is connected to the splash yet, so closing it reveals nothing.
        splash->close();
        // Stored on this path too, because run_startup deletes the splash through the context.
        context._ombrevale_startup_splash = splash;
        context.dialogs().critical(nullptr, QStringLiteral("Ombrevale 2D startup failed"),
                                   failure_text(record));
        return 1;
    }

    QPointer<QWidget> target = window.widget;
    // Shared, because the lambda is copied into the connection and its captures are const; all
    // copies then see one flag. A second continue_requested finds it set and does nothing.
    auto done = std::make_shared<bool>(false);
    const auto set_fullscreen_action_state = window.set_fullscreen_action_state;
    auto reveal_workspace = [target, done, set_fullscreen_action_state] {
        if (*done) return;
        *done = true;
        // The pointer turns null if the window was destroyed meanwhile. The check also protects
        // the full screen callback below, which may hold a plain pointer to that window.
        if (!target) return;
        run_command(nullptr, QStringLiteral("Opening the workspace"), [&] {
            // Clearing an unset flag keeps the window as it is; setting one would hide it.
            if (target->windowFlags().testFlag(Qt::FramelessWindowHint))
                target->setWindowFlag(Qt::FramelessWindowHint, false);
            target->setWindowState(target->windowState() & ~Qt::WindowFullScreen);
            target->showMaximized();
            // Again on the next turn, where the window system applies the first request late.
            QTimer::singleShot(0, target, [target] {
                if (target) target->showMaximized();
            });
            // The window is now maximized, so the action must not stay checked.
            if (set_fullscreen_action_state) set_fullscreen_action_state(false);
            target->raise();
            target->activateWindow();
        });
    };
    // The window is the context object, so its destruction also drops this connection. Connecting
    // before the auto close starts means no request from it can be missed.
    QObject::connect(splash, &StartupSplash::continue_requested, window.widget, reveal_workspace);
    splash->begin_auto_close(2200);

    context._ombrevale_startup_splash = splash;
    context._ombrevale_main_window = window.main_window;
    context._ombrevale_workspace_windows.clear();
    // A factory may supply a plain widget without a main window; the list then stays empty instead
    // of holding a null.
    if (window.main_window) context._ombrevale_workspace_windows.append(window.main_window);
    g_first_window = window.widget;
    return 0;
}

// Builds a window, paints a waveform, handles events and tears the window down, collecting errors
// instead of stopping at the first. Returns 0 with no failures and 1 otherwise: a factory that
// throws adds one entry, teardown is skipped for the null widget, and the result is 1.
int _run_startup_self_test(const WindowFactory& factory) {
    AppContext& context = AppContext::instance();
    QStringList failures;
    const auto capture = [&failures](std::exception_ptr error) {
        const CrashReport report = crash_report_for(error);
        failures.append(report.kind + QStringLiteral(": ") + report.message);
        append_crash_record(report);
    };
    // Errors thrown inside event handlers don't reach the catch blocks below, because notify stops
    // them; this handler collects them in the same list.
    UncaughtErrorHandler previous = context.set_uncaught_error_handler(capture);

    StartupWindow window;
    try {
        window = factory();
        if (!window.widget) throw std::runtime_error("the workspace window was not built");
        // The image is 44 pixels high to match the top of 0 and height of 44 passed to the
        // waveform painter.
        QImage image(640, 44, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(QStringLiteral("#24272B")));
        {
            QPainter painter(&image);
            // The painter ends with this scope, also when painting throws.
            if (window.paint_waveform) window.paint_waveform(painter, 0, 44);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    } catch (...) {
        capture(std::current_exception());
    }
    // A separate try, so a window that failed while painting is still closed and deleted.
    try {
        if (window.widget) {
            window.widget->close();
            window.widget->deleteLater();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        // processEvents outside exec runs no deferred delete.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    } catch (...) {
        capture(std::current_exception());
    }
    // The handler refers to the local failure list, so it must be replaced before this function
    // returns.
    context.set_uncaught_error_handler(std::move(previous));
    for (const QString& failure : failures)
        std::fprintf(stderr, "Startup self test failed: %s\n", failure.toUtf8().constData());
    return failures.isEmpty() ? 0 : 1;
}

// Needs a running application object, as it asks for the platform name and creates a surface. It
// succeeds only if a context can be both created and made current.
bool opengl_available() {
    // These platforms never show an OpenGL widget in a window, even where
    // they can make a context (offscreen over an X display).
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return false;
    QOffscreenSurface surface;
    surface.create();
    if (!surface.isValid()) return false;
    // Declared after the surface, so it is destroyed first, while the surface it was used with
    // still exists.
    QOpenGLContext context;
    if (!context.create()) return false;
    if (!context.makeCurrent(&surface)) return false;
    context.doneCurrent();
    return true;
}

namespace {

// Without OpenGL the canvas would take the process down at its first paint.
int refuse_without_opengl(AppContext& context) {
    const QString text =
        QStringLiteral("Ombrevale 2D needs OpenGL; no OpenGL context could be created on this display.");
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
        context.dialogs().critical(nullptr, QString::fromUtf8(APP_NAME), text);
    return 1;
}

}  // namespace

// The switches are read before the application is built, since QApplication may remove arguments
// it recognizes. `argc` is a reference because Qt keeps using it for as long as the application
// lives.
int run_startup(int& argc, char** argv, const WindowFactory& factory, bool require_opengl) {
    const bool startup_self_test = _startup_self_test_requested(argc, argv);
    apply_environment_defaults(startup_self_test);
    // Ends before crash recording, the application object or the settings are touched; only the
    // environment defaults have been applied.
    if (_runtime_self_test_requested(argc, argv)) return 0;

    install_exception_recording();
    install_fatal_signal_recording();
    install_fatal_message_recording();
    configure_before_application();

    OmbrevaleApplication app(argc, argv);
    configure_application(app);
    AppContext& context = AppContext::instance();
    int status = 0;
    if (!startup_self_test && require_opengl && !opengl_available()) {
        // Before the settings store and any window: nothing is written.
        status = refuse_without_opengl(context);
    } else {
        // Lives to the end of this branch, so the store stays open until the event loop has
        // returned.
        std::unique_ptr<QSettings> settings = open_settings_store();
        apply_theme(&app, normalize_theme(read_text_setting(*settings, QStringLiteral("appearance"),
                                                            QStringLiteral("dark"))));
        const QString language = load_language_preference(settings.get());
        const QString logo =
            QCoreApplication::applicationDirPath() + QStringLiteral("/assets/icons/ombrevale_logo.png");
        if (QFile::exists(logo)) QApplication::setWindowIcon(QIcon(logo));

        // Owned by the application and installed on it, so it sees events for all objects of the
        // main thread.
        auto* bridge = new TabletUiBridge(&app);
        app.installEventFilter(bridge);
        context._ombrevale_tablet_ui_bridge = bridge;

        if (startup_self_test) {
            status = _run_startup_self_test(factory);
        } else {
            status = open_first_workspace(factory, language);
            // A failed opening skips the loop and its 1 becomes the exit code; otherwise the
            // loop's own result does.
            if (status == 0) status = QApplication::exec();
        }
    }
    // Windows die before the application object does.
    delete g_first_window.data();
    // Deleting a null pointer does nothing, so a splash or window that is already gone needs no
    // check.
    delete context._ombrevale_startup_splash.data();
    // Comes after both deletions, so their destructors still find the context filled, and before
    // `app` is destroyed on return.
    context.reset();
    return status;
}

// The production factory. The caller takes over the window, and both callbacks hold a plain
// pointer to it, so they may be called only while it lives.
StartupWindow build_workspace_window() {
    auto* window = new MainWindow();
    StartupWindow built;
    built.widget = window;
    built.main_window = window;
    built.paint_waveform = [window](QPainter& painter, int top, int height) {
        // A window without a timeline paints nothing.
        if (window->timeline_widget) window->timeline_widget->_paint_waveform(painter, top, height);
    };
    built.set_fullscreen_action_state = [window](bool checked) { window->_set_fullscreen_action_state(checked); };
    return built;
}

}  // namespace ov
