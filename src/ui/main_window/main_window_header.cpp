// The header tool strip.

#include "ui/main_window/main_window.h"

namespace ov {

void MainWindow::_build_top_toolbar() {}

QAction* MainWindow::_header_action(QToolBar* /*toolbar*/, const QString& /*text*/, const QIcon& /*icon*/,
                                    std::function<void()> /*callback*/, const QString& /*shortcut*/,
                                    bool /*checkable*/) {
    return nullptr;
}

QLabel* MainWindow::_toolbar_label(const QString& /*text*/) { return nullptr; }

QIcon MainWindow::_header_swatch_icon(const QColor& /*color*/) { return QIcon(); }

void MainWindow::_update_header_color_buttons() {}

}  // namespace ov
