// Preferences, memory clean-up, the health check and window events.

#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include "ui/main_window/main_window.h"

namespace ov {

void MainWindow::_preferences() {}

void MainWindow::_cleanup_memory() {}

void MainWindow::_check_runtime_health() {}

void MainWindow::keyPressEvent(QKeyEvent* event) { QMainWindow::keyPressEvent(event); }

void MainWindow::showEvent(QShowEvent* event) { QMainWindow::showEvent(event); }

void MainWindow::resizeEvent(QResizeEvent* event) { QMainWindow::resizeEvent(event); }

void MainWindow::changeEvent(QEvent* event) { QMainWindow::changeEvent(event); }

void MainWindow::closeEvent(QCloseEvent* event) { QMainWindow::closeEvent(event); }

}  // namespace ov
