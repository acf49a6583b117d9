#pragma once
// The layer list's context menu, built apart from its modal run so its
// entries and enabling rules can be read.

class QMenu;
class QWidget;

namespace ov {

class MainWindow;

// The entries in order, each enabled by the scene's state and running its
// command when triggered. The caller owns the menu.
QMenu* build_layer_context_menu(MainWindow& window, QWidget* parent);

}  // namespace ov
