// Drawing colours, colour history, project palette and colour adjustments.

#include "ui/main_window/main_window.h"

namespace ov {

void MainWindow::_choose_color() {}

void MainWindow::_set_color_display(const QColor& /*color*/) {}

void MainWindow::_commit_color_history() {}

void MainWindow::_project_palette_changed(const QStringList& /*colors*/) {}

void MainWindow::_sync_project_palette() {}

void MainWindow::_set_secondary_color(const QColor& /*color*/) {}

void MainWindow::_choose_secondary_color() {}

void MainWindow::_swap_colours() {}

void MainWindow::_default_colours() {}

void MainWindow::_choose_shape_fill_color() {}

void MainWindow::_choose_canvas_color() {}

void MainWindow::_choose_viewport_color() {}

void MainWindow::_transparent_changed(bool /*active*/) {}

void MainWindow::_sync_colour_panel() {}

void MainWindow::_colour_values_changed(const ColorAdjustmentValues& /*values*/) {}

void MainWindow::_begin_colour_edit() {}

void MainWindow::_finish_colour_edit() {}

QImage MainWindow::_active_colour_source() { return QImage(); }

bool MainWindow::_commit_colour_adjustment(const QString& /*label*/, const ColorAdjustments& /*updated*/) {
    return false;
}

void MainWindow::_auto_colour(const QString& /*mode*/) {}

void MainWindow::_reset_colour_adjustments() {}

void MainWindow::_toggle_grayscale() {}

void MainWindow::_toggle_invert() {}

void MainWindow::_edit_colour_hotkeys() {}

}  // namespace ov
