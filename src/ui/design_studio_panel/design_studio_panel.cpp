#include "ui/design_studio_panel/design_studio_panel.h"

namespace ov {

DesignStudioPanel::DesignStudioPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DesignStudioPanel"));
}

}  // namespace ov
