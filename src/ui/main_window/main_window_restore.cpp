// Restore of the saved tool settings.

#include "ui/main_window/main_window.h"

namespace ov {

void MainWindow::_restore_creative_settings() {}

}  // namespace ov
