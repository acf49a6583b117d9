// Window title, the project progress dialog and loading under it.

#include <QCoreApplication>
#include <QPointer>
#include <QProgressDialog>

#include "core/dialog_seam/dialog_seam.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/main_window_text.h"

namespace ov {

void MainWindow::_update_window_title() {
    if (!project) return;
    setWindowTitle(window_title_text(project->path, project->modified));
}

ProjectProgress MainWindow::_project_progress_dialog(const QString& title) {
    auto* dialog = new QProgressDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setLabelText(QStringLiteral("Preparing..."));
    dialog->setCancelButton(nullptr);
    dialog->setRange(0, 100);
    dialog->setWindowTitle(title);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumDuration(0);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    // The value before the explicit show: the other order makes every later
    // setValue process all pending events.
    dialog->setValue(0);
    dialog->show();

    QPointer<QProgressDialog> guard(dialog);
    auto pump = progress_event_pump;
    ProjectProgress progress;
    progress.dialog = dialog;
    progress.report = [guard, pump](int value, const QString& label) {
        if (!guard) return;
        const int clamped = clamp_progress(value);
        guard->setLabelText(progress_label_text(label, clamped));
        set_progress_bar_value(guard, clamped);
        guard->repaint();
        if (pump) pump(QEventLoop::ExcludeUserInputEvents);
    };
    return progress;
}

std::unique_ptr<RasterProject> MainWindow::_load_project_with_progress(const QString& path) {
    ProjectProgress progress = _project_progress_dialog(QStringLiteral("Loading Project"));
    // Done and closed on every way out, before a failure reaches the caller.
    struct Finish {
        QPointer<QProgressDialog> dialog;
        ~Finish() {
            if (!dialog) return;
            set_progress_bar_value(dialog, 100);
            // close() would reset the value through the dialog's cancel path.
            dialog->hide();
            dialog->deleteLater();
        }
    } finish{progress.dialog};
    return RasterProject::load(path, progress.report);
}

}  // namespace ov
