// Menus, the header tool strip and the window shortcuts.

#include "ui/main_window/main_window.h"

namespace ov {

void MainWindow::_build_menus() {}

QAction* MainWindow::_menu_action(QMenu* /*menu*/, const QString& /*text*/, std::function<void()> /*callback*/,
                                  const QString& /*shortcut*/, bool /*checkable*/, const QIcon& /*icon*/) {
    return nullptr;
}

QAction* MainWindow::_colour_menu_action(QMenu* /*menu*/, const QString& /*key*/, const QString& /*label*/,
                                         std::function<void()> /*callback*/, const QString& /*default_sequence*/) {
    return nullptr;
}

std::vector<ShortcutHelpRow> MainWindow::_shortcut_help_rows() const { return {}; }

void MainWindow::_show_shortcut_help() {}

void MainWindow::_show_about() {}

void MainWindow::_show_creative_quick_start() {}

void MainWindow::_open_donation_page() {}

void MainWindow::_build_top_toolbar() {}

QAction* MainWindow::_header_action(QToolBar* /*toolbar*/, const QString& /*text*/, const QIcon& /*icon*/,
                                    std::function<void()> /*callback*/, const QString& /*shortcut*/,
                                    bool /*checkable*/) {
    return nullptr;
}

QLabel* MainWindow::_toolbar_label(const QString& /*text*/) { return nullptr; }

QIcon MainWindow::_header_swatch_icon(const QColor& /*color*/) { return QIcon(); }

void MainWindow::_update_header_color_buttons() {}

void MainWindow::_enable_tablet_tracking() {}

bool MainWindow::_hotkeys_allowed() const { return true; }

void MainWindow::_add_shortcut(const QString& /*sequence*/, std::function<void()> /*callback*/) {}

void MainWindow::_build_shortcuts() {}

void MainWindow::_warp_nudge_or_frame(int /*direction*/) {}

void MainWindow::_adjust_brush_size(int /*direction*/) {}

void MainWindow::_previous_frame() {}

}  // namespace ov
