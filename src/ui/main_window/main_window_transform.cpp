// Onion skin, selection warp and transform commands.

#include "ui/main_window/main_window.h"

namespace ov {

void MainWindow::_onion_config_changed(int /*pre*/, int /*post*/, int /*pre_opacity*/, int /*post_opacity*/,
                                       const QString& /*pre_tint*/, const QString& /*post_tint*/,
                                       const QString& /*mode*/, bool /*previous_enabled*/, bool /*next_enabled*/) {}

void MainWindow::_set_onion_enabled(bool /*enabled*/) {}

void MainWindow::_activate_selection_warp(std::optional<QString> /*mode*/) {}

void MainWindow::_commit_selection_warp() {}

void MainWindow::_cancel_selection_warp() {}

void MainWindow::_transform_mode_changed(const QString& /*name*/) {}

void MainWindow::_set_pivot_edit_mode(bool /*enabled*/) {}

void MainWindow::_toggle_pivot_edit_mode() {}

void MainWindow::_reset_transform_pivot() {}

void MainWindow::_transform_selection() {}

void MainWindow::_rotate_selection(bool /*clockwise*/) {}

void MainWindow::_flip_selection(bool /*horizontal*/) {}

void MainWindow::_symmetry_changed(bool /*x_enabled*/, bool /*y_enabled*/, bool /*radial_enabled*/, int /*copies*/) {}

void MainWindow::_reset_view() {}

void MainWindow::_toggle_view_flip() {}

}  // namespace ov
