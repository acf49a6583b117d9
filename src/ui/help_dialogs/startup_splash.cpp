/*
 * Builds a frameless splash dialog and brings it to a single end. The countdown timer, the Open
 * Workspace button and a window close all lead to finish(), which sets _completed, emits
 * continue_requested and accepts the dialog. _completed is the shared guard: once it is set, no
 * method starts the timer or emits the signal again. Opening About suspends the countdown and
 * starts a fresh one afterwards. The constructor only prepares the timer; it runs after
 * begin_auto_close is called.
 */
#include "ui/help_dialogs/startup_splash.h"

#include <algorithm>

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/constants.h"
#include "ui/help_dialogs/help_dialogs.h"
#include "ui/main_window/app_context.h"
#include "ui/main_window/dialog_seam.h"

namespace ov {

StartupSplash::StartupSplash(QWidget* parent) : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    // The object outlives its end: start-up keeps a reference to it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowIcon(_application_icon());
    setFixedSize(560, 330);

    // The dialog itself has no layout, so the frame takes its size from rect(). The fixed size
    // above has to be set first.
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("SplashFrame"));
    frame->setStyleSheet(
        QStringLiteral("#SplashFrame { background:#202328; border:2px solid #C79B2F; border-radius:10px; }"));
    frame->setGeometry(rect());
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(28, 24, 28, 20);
    layout->setSpacing(10);

    auto* logo = new QLabel;
    logo->setObjectName(QStringLiteral("SplashLogo"));
    logo->setAlignment(Qt::AlignCenter);
    logo->setPixmap(_logo_pixmap(100));
    layout->addWidget(logo);

    auto* title = new QLabel(QString::fromUtf8(APP_NAME));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size:28px; font-weight:700; color:#F1C75B;"));
    layout->addWidget(title);

    auto* subtitle =
        new QLabel(QStringLiteral("Professional 2D Animation Software  |  Version ") + QString::fromUtf8(APP_VERSION));
    subtitle->setObjectName(QStringLiteral("SplashSubtitle"));
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setStyleSheet(QStringLiteral("color:#D2D6DA; font-size:12px;"));
    layout->addWidget(subtitle);

    auto* credit = new QLabel(QStringLiteral("Made by the Ombrevale 2D team"));
    credit->setAlignment(Qt::AlignCenter);
    credit->setStyleSheet(QStringLiteral("color:#AEB4BA;"));
    layout->addWidget(credit);

    progress = new QProgressBar;
    // A range of 0 to 0 makes Qt draw a busy indicator, so no progress values need to be reported.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedHeight(7);
    layout->addWidget(progress);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    about_button = new QPushButton(QStringLiteral("About"));
    about_button->setMinimumWidth(110);
    buttons->addWidget(about_button);
    open_button = new QPushButton(QStringLiteral("Open Workspace"));
    open_button->setMinimumWidth(145);
    buttons->addWidget(open_button);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    _timer = new QTimer(this);
    _timer->setSingleShot(true);
    connect(_timer, &QTimer::timeout, this, &StartupSplash::finish);
    connect(open_button, &QPushButton::clicked, this, &StartupSplash::finish);
    connect(about_button, &QPushButton::clicked, this, &StartupSplash::_show_about);
}

void StartupSplash::begin_auto_close(int milliseconds) {
    if (_completed) return;
    // Starting a running QTimer restarts it, so a second call replaces the remaining time. A
    // request for 100 ms waits 500.
    _timer->start(std::max(500, milliseconds));
}

void StartupSplash::finish() {
    if (_completed) return;
    // Set before the signal goes out, so a listener that calls finish() or closes the splash stops
    // at the guard instead of emitting twice.
    _completed = true;
    _timer->stop();
    // What listens to the end (the reveal of the window) must not take the splash down with it.
    run_command(this, QStringLiteral("Open Workspace"), [this] { Q_EMIT continue_requested(); });
    accept();
}

void StartupSplash::_show_about() {
    if (_completed) return;
    _timer->stop();
    run_command(this, QStringLiteral("About"), [this] {
        AboutDialog about(this);
        AppContext::instance().dialogs().exec(&about);
    });
    // finish() may have run while About was open; the countdown must then stay off.
    if (!_completed) _timer->start(1200);
}

void StartupSplash::closeEvent(QCloseEvent* event) {
    // Closing the window counts as finishing, so listeners still get continue_requested.
    if (!_completed) finish();
    event->accept();
}

}  // namespace ov
