// The secondary reference window and its timeline glue.

#include "ui/main_window/main_window.h"

namespace ov {

void MainWindow::_build_secondary_reference_window() {}

bool MainWindow::_secondary_reference_sync_active() const { return false; }

void MainWindow::_sync_secondary_reference_timeline(bool /*force_seek*/) {}

void MainWindow::_secondary_reference_frame_requested(int /*frame*/) {}

void MainWindow::_begin_secondary_reference_scrub() {}

void MainWindow::_end_secondary_reference_scrub() {}

void MainWindow::_show_secondary_reference_window() {}

void MainWindow::_add_secondary_reference() {}

void MainWindow::_seek_secondary_reference(int /*frame*/, bool /*force*/) {}

void MainWindow::_secondary_reference_playback_state(bool /*playing*/) {}

}  // namespace ov
