// Workspace windows, canvas transfer, drops and imports.

#include "ui/main_window/app_context.h"
#include "ui/main_window/main_window.h"

namespace ov {

QList<QPointer<MainWindow>> MainWindow::_workspace_windows() {
    QList<QPointer<MainWindow>>& windows = AppContext::instance()._ombrevale_workspace_windows;
    windows.removeAll(QPointer<MainWindow>());
    return windows;
}

MainWindow* MainWindow::_spawn_workspace_window(std::unique_ptr<RasterProject> /*scene*/) { return nullptr; }

void MainWindow::_new_workspace_window() {}

void MainWindow::_open_in_new_workspace_window() {}

QImage MainWindow::_current_merged_canvas() { return QImage(); }

void MainWindow::_copy_merged_canvas() {}

void MainWindow::_paste_canvas_as_new_layer() {}

void MainWindow::_duplicate_merged_canvas_to_new_window() {}

bool MainWindow::_insert_canvas_image_as_layer(const QImage& /*image*/, std::optional<QPointF> /*point*/,
                                               const QString& /*name*/) {
    return false;
}

void MainWindow::_handle_canvas_image_dropped(const QImage& /*image*/, QPointF /*point*/) {}

void MainWindow::_handle_canvas_files_dropped(const QStringList& /*paths*/, QPointF /*point*/) {}

void MainWindow::_import_image() {}

void MainWindow::_import_image_as_new_layer() {}

void MainWindow::_import_image_as_reference_layer() {}

void MainWindow::_import_image_into_layer(bool /*new_layer*/, bool /*reference_layer*/) {}

void MainWindow::_import_image_sequence() {}

void MainWindow::_import_movie() {}

QString MainWindow::_audio_file_dialog(const QString& /*title*/) { return QString(); }

bool MainWindow::_set_timeline_audio(const QString& /*path*/, const QString& /*status_prefix*/) { return false; }

void MainWindow::_replace_timeline_audio() {}

void MainWindow::_clear_timeline_audio() {}

void MainWindow::_import_audio() {}

}  // namespace ov
