// The program's start-up with a window chosen by OV_PROBE_WINDOW, for the
// start-up tests. Message boxes are printed to standard output instead of
// shown; "report" prints what start-up configured.
//   plain          a widget that builds
//   report         plain, and prints the configuration when built
//   throwing       the window's construction fails
//   painter_throws the waveform painter fails
//   event_throws   an event handler fails while events are processed
//   event_then_run plain; an event handler fails, then the program quits by
//                  itself after printing that it still runs
//   opengl         plain, started as the program is: only with OpenGL
//   qfatal         plain, then a fatal Qt message
//   thread_throws  plain, then an error escapes a worker thread

#include <QApplication>
#include <QStyle>
#include <QSurfaceFormat>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "core/errors.h"
#include "support/dialog_seam_fake.h"
#include "ui/main_window/app_context.h"
#include "ui/main_window/startup.h"

namespace {

class PrintingSeam : public ov::test::FakeDialogSeam {
public:
    QMessageBox::StandardButton message(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons choices,
                                        QMessageBox::StandardButton default_button) override {
        std::printf("BOX icon=%d parent=%d title=[%s] text=[%s]\n", int(icon), parent ? 1 : 0,
                    title.toUtf8().constData(), text.toUtf8().constData());
        std::fflush(stdout);
        return FakeDialogSeam::message(icon, parent, title, text, choices, default_button);
    }
};

QByteArray variable(const char* name) {
    return qEnvironmentVariableIsSet(name) ? "[" + qgetenv(name) + "]" : QByteArray("absent");
}

ov::StartupWindow build(const QByteArray& kind) {
    if (kind == "throwing") throw ov::InvalidValueError("window construction failed");
    auto* widget = new QWidget();
    widget->setWindowTitle(QStringLiteral("probe"));
    ov::StartupWindow window;
    window.widget = widget;
    window.paint_waveform = [kind](QPainter&, int, int) {
        if (kind == "painter_throws") throw std::runtime_error("waveform painter failed");
    };
    if (kind == "event_throws" || kind == "event_then_run") {
        QTimer::singleShot(0, widget, [] { throw std::logic_error("event handler failed"); });
    }
    if (kind == "event_then_run") {
        QTimer::singleShot(50, widget, [] {
            std::printf("STILL RUNNING\n");
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    }
    if (kind == "qfatal") {
        QTimer::singleShot(0, widget, [] { qFatal("probe fatal message"); });
    }
    if (kind == "thread_throws") {
        QTimer::singleShot(0, widget, [] {
            std::thread worker([] { throw std::runtime_error("worker failed"); });
            worker.join();
        });
    }
    if (kind == "opengl") {
        // Started after all: end at once (the test expects no start).
        QTimer::singleShot(0, widget, [] { QCoreApplication::exit(0); });
    }
    if (kind == "report") {
        // The theme's style sheet wraps the application style; look beneath it.
        const QString sheet = qApp->styleSheet();
        qApp->setStyleSheet(QString());
        const QByteArray style = QApplication::style()->metaObject()->className();
        qApp->setStyleSheet(sheet);
        std::printf("REPORT samples=%d software=%d platform=%s opengl=%s media=%s name=[%s] "
                    "display=[%s] version=[%s] organisation=[%s] style=[%s] icon=%d "
                    "compress_tablet=%d compress_high=%d\n",
                    QSurfaceFormat::defaultFormat().samples(),
                    int(QCoreApplication::testAttribute(Qt::AA_UseSoftwareOpenGL)),
                    variable("QT_QPA_PLATFORM").constData(), variable("QT_OPENGL").constData(),
                    variable("QT_MEDIA_BACKEND").constData(),
                    QCoreApplication::applicationName().toUtf8().constData(),
                    QGuiApplication::applicationDisplayName().toUtf8().constData(),
                    QCoreApplication::applicationVersion().toUtf8().constData(),
                    QCoreApplication::organizationName().toUtf8().constData(),
                    style.constData(),
                    int(!QApplication::windowIcon().isNull()),
                    int(QCoreApplication::testAttribute(Qt::AA_CompressTabletEvents)),
                    int(QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents)));
        std::fflush(stdout);
    }
    return window;
}

}  // namespace

int main(int argc, char** argv) {
    const QByteArray kind = qgetenv("OV_PROBE_WINDOW");
    ov::AppContext::instance().set_dialog_seam(std::make_unique<PrintingSeam>());
    // Only "opengl" asks for OpenGL as the program does; the probe's own
    // windows need none.
    const auto factory = [kind] { return build(kind); };
    return ov::run_startup(argc, argv, factory, kind == "opengl");
}
