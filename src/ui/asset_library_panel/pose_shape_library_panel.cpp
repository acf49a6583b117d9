#include "ui/asset_library_panel/pose_shape_library_panel.h"

namespace ov {

PoseShapeLibraryPanel::PoseShapeLibraryPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PoseShapeLibraryPanel"));
}

void PoseShapeLibraryPanel::refresh(bool /*force*/) { ++_refreshes; }

}  // namespace ov
