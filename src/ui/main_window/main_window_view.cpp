// Full screen and view overlays, workspace presets, theme and language
// switching and screen fit.

#include "ui/main_window/main_window.h"

namespace ov {

void MainWindow::_toggle_fullscreen() {}

void MainWindow::_enter_fullscreen() {}

void MainWindow::_exit_fullscreen() {}

void MainWindow::_set_fullscreen_action_state(bool /*checked*/) {}

void MainWindow::_toggle_resolution_gate() {}

void MainWindow::_toggle_safe_action_gate() {}

void MainWindow::_toggle_grid() {}

void MainWindow::_toggle_offcanvas_workspace() {}

void MainWindow::_apply_view_overlay_state() {}

void MainWindow::_set_workspace_preset(const QString& /*name*/, bool /*persist*/) {}

void MainWindow::_set_interface_theme(const QString& /*value*/) {}

void MainWindow::_cycle_interface_theme() {}

void MainWindow::_set_interface_language(const QString& /*code*/) {}

void MainWindow::_configure_responsive_workspace() {}

void MainWindow::_register_responsive_screen(QScreen* /*screen*/) {}

void MainWindow::_schedule_workspace_fit() {}

void MainWindow::_fit_workspace_to_screen() {}

QScreen* MainWindow::_screen_for_widget(QWidget* /*widget*/) const { return nullptr; }

void MainWindow::_fit_floating_widget_to_screen(QWidget* /*widget*/) {}

}  // namespace ov
