// Window shortcuts, the hotkey gate and tablet tracking.

#include "ui/main_window/main_window.h"

namespace ov {

void MainWindow::_enable_tablet_tracking() {}

bool MainWindow::_hotkeys_allowed() const { return true; }

void MainWindow::_add_shortcut(const QString& /*sequence*/, std::function<void()> /*callback*/) {}

void MainWindow::_build_shortcuts() {}

void MainWindow::_warp_nudge_or_frame(int /*direction*/) {}

void MainWindow::_adjust_brush_size(int /*direction*/) {}

void MainWindow::_previous_frame() {}

}  // namespace ov
