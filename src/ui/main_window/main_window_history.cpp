// The undo/redo history and the timeline transaction.

#include "ui/main_window/main_window.h"

namespace ov {

void MainWindow::_push_undo(const HistoryCommand& /*command*/) {}

void MainWindow::_undo() {}

void MainWindow::_redo() {}

void MainWindow::_trim_undo_history() {}

void MainWindow::_discard_archive_dependent_history() {}

int MainWindow::_undo_limit() const { return 0; }

std::int64_t MainWindow::_undo_byte_limit() const { return 0; }

std::int64_t MainWindow::_history_command_bytes(const HistoryCommand& /*command*/) const { return 0; }

void MainWindow::_trim_history(std::vector<HistoryCommand>& /*stack*/) {}

void MainWindow::_finish_pending_history_interaction() {}

bool MainWindow::_apply_undo(const HistoryCommand& /*command*/, const QString& /*state*/) { return false; }

void MainWindow::_refresh_after_history(const HistoryCommand& /*command*/, const QString& /*action*/) {}

void MainWindow::_run_timeline_transaction(const QString& /*label*/, const std::function<void()>& operation) {
    operation();
}

}  // namespace ov
