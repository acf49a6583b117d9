#include "ui/help_dialogs/startup_splash.h"

#include <algorithm>

#include <QCloseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace ov {

StartupSplash::StartupSplash(QWidget* parent) : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(560, 330);
    _timer = new QTimer(this);
    _timer->setSingleShot(true);
    connect(_timer, &QTimer::timeout, this, &StartupSplash::finish);
    progress = new QProgressBar(this);
    about_button = new QPushButton(QStringLiteral("About"), this);
    open_button = new QPushButton(QStringLiteral("Open Workspace"), this);
    connect(open_button, &QPushButton::clicked, this, &StartupSplash::finish);
    connect(about_button, &QPushButton::clicked, this, &StartupSplash::_show_about);
}

void StartupSplash::begin_auto_close(int milliseconds) {
    if (_completed) return;
    _timer->start(std::max(500, milliseconds));
}

void StartupSplash::finish() {
    if (_completed) return;
    _completed = true;
    _timer->stop();
    Q_EMIT continue_requested();
    accept();
}

void StartupSplash::_show_about() {}

void StartupSplash::closeEvent(QCloseEvent* event) {
    if (!_completed) finish();
    event->accept();
}

}  // namespace ov
