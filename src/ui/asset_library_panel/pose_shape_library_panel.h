#pragma once
// PoseShapeLibraryPanel: the pose and shape library's panel. For now an empty
// panel that carries the library's requests.

#include <QString>
#include <QWidget>

#include "core/json_util.h"

namespace ov {

class PoseShapeLibraryPanel : public QWidget {
    Q_OBJECT

public:
    explicit PoseShapeLibraryPanel(QWidget* parent = nullptr);

    // Reloads the lists of the current kind.
    void refresh(bool force = false);
    int refresh_count() const { return _refreshes; }

Q_SIGNALS:
    void save_pose_requested(const QString& name, const QString& target);
    void save_shape_requested(const QString& name);
    void apply_pose_requested(const ov::Json& record);
    void apply_shape_requested(const ov::Json& record);
    void import_requested();
    void import_images_requested();
    void export_requested();

private:
    int _refreshes = 0;
};

}  // namespace ov
