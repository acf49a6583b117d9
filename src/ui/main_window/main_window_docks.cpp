// The floating-only dock policy, the tool windows of the main window and the
// restore of saved tool settings.

#include <QDockWidget>
#include <QPointer>
#include <QTimer>

#include "ui/main_window/main_window.h"

namespace ov {

void MainWindow::addDockWidget(Qt::DockWidgetArea area, QDockWidget* dock) {
    QMainWindow::addDockWidget(area, dock);
    _force_dock_floating_only(dock);
}

void MainWindow::addDockWidget(Qt::DockWidgetArea area, QDockWidget* dock, Qt::Orientation orientation) {
    QMainWindow::addDockWidget(area, dock, orientation);
    _force_dock_floating_only(dock);
}

bool MainWindow::restoreDockWidget(QDockWidget* dock) {
    const bool restored = QMainWindow::restoreDockWidget(dock);
    _force_dock_floating_only(dock);
    return restored;
}

void MainWindow::_force_dock_floating_only(QWidget* widget) {
    auto* dock = qobject_cast<QDockWidget*>(widget);
    if (!dock) return;
    dock->setAllowedAreas(Qt::NoDockWidgetArea);
    dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                      QDockWidget::DockWidgetFloatable);
    if (!dock->property("ombrevaleFloatingOnly").toBool()) {
        dock->setProperty("ombrevaleFloatingOnly", true);
        // A dock dragged back into the window floats again on the next turn.
        connect(dock, &QDockWidget::topLevelChanged, dock, [this, dock](bool floating) {
            if (floating) return;
            QTimer::singleShot(0, dock, [this, dock] { _guarded("Float a dock", [&] { _refloat_dock(dock); }); });
        });
        connect(dock, &QDockWidget::topLevelChanged, this, &MainWindow::_schedule_workspace_fit);
        connect(dock, &QDockWidget::visibilityChanged, this, &MainWindow::_schedule_workspace_fit);
    }
    _refloat_dock(dock);
}

void MainWindow::_refloat_dock(QWidget* widget) {
    auto* dock = qobject_cast<QDockWidget*>(widget);
    if (!dock) return;
    if (!dock->isFloating()) dock->setFloating(true);
    _fit_floating_widget_to_screen(dock);
}

void MainWindow::_hide_animation_dock() {}

void MainWindow::_build_colour_dock() {}

void MainWindow::_build_creative_docks() {}

void MainWindow::_build_ghosting_dock() {}

void MainWindow::_show_colour_adjustments() {}

void MainWindow::_show_color_wheel() {}

void MainWindow::_show_brush_studio() {}

void MainWindow::_show_color_mixer() {}

void MainWindow::_activate_color_mixer_brush() {}

void MainWindow::_show_animation_controls() {}

void MainWindow::_show_ghosting_tools() {}

void MainWindow::_sync_ghosting_panel() {}

void MainWindow::_restore_creative_settings() {}

}  // namespace ov
