#pragma once
// AnimationPanel: the transform-key controls of the "Transform Keys & Auto
// Tween" window. It edits one target at a time (the camera, the active layer
// or the active group) and keeps no animation data: every action leaves as a
// signal, and the window loads the target's state back through set_state.

#include <QString>
#include <QWidget>
#include <optional>

#include "core/json_util.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace ov {

// The six value fields, with scales and opacity as fractions.
struct AnimationPanelValues {
    double x = 0.0;
    double y = 0.0;
    double scale_x = 1.0;
    double scale_y = 1.0;
    double rotation = 0.0;
    double opacity = 1.0;

    bool operator==(const AnimationPanelValues&) const = default;
};

class AnimationPanel : public QWidget {
    Q_OBJECT

public:
    explicit AnimationPanel(QWidget* parent = nullptr);

    // "camera", "layer" or "group": the target combo's current item data.
    QString target_name() const;
    AnimationPanelValues values() const;
    // Shows a target's state; emits nothing. loop_info is the target's loop
    // record.
    void set_state(const AnimationPanelValues& values, const QString& interpolation, bool exact_key, int key_count,
                   bool camera_enabled, const std::optional<Json>& loop_info = std::nullopt,
                   bool target_available = true);

    QComboBox* target = nullptr;
    QCheckBox* camera_enabled = nullptr;
    QDoubleSpinBox* position_x = nullptr;
    QDoubleSpinBox* position_y = nullptr;
    QDoubleSpinBox* scale_x = nullptr;
    QDoubleSpinBox* scale_y = nullptr;
    QDoubleSpinBox* rotation = nullptr;
    QDoubleSpinBox* opacity = nullptr;
    QComboBox* interpolation = nullptr;
    QCheckBox* auto_key = nullptr;
    QPushButton* set_key = nullptr;
    QPushButton* delete_key = nullptr;
    QPushButton* copy_key = nullptr;
    QPushButton* paste_key = nullptr;
    QPushButton* previous_key = nullptr;
    QPushButton* next_key = nullptr;
    QPushButton* reset_values = nullptr;
    QPushButton* create_tween = nullptr;
    QComboBox* inbetween_ratio = nullptr;
    QPushButton* create_inbetween = nullptr;
    QComboBox* loop_mode = nullptr;
    QPushButton* create_loop = nullptr;
    QPushButton* break_loop = nullptr;
    QPushButton* reverse_keys = nullptr;
    QSpinBox* bake_step = nullptr;
    QPushButton* bake_tween = nullptr;
    QPushButton* mirror_x = nullptr;
    QPushButton* mirror_y = nullptr;
    QLabel* key_status = nullptr;

Q_SIGNALS:
    void target_changed(const QString& target);
    void values_edited();
    void interpolation_changed(const QString& mode);
    void camera_enabled_changed(bool enabled);
    void key_requested();
    void delete_requested();
    void previous_requested();
    void next_requested();
    void reset_requested();
    void tween_requested();
    void loop_requested(const QString& mode);
    void break_loop_requested();
    void copy_requested();
    void paste_requested();
    void reverse_requested();
    void bake_requested(int step);
    void inbetween_requested(double ratio);
    void mirror_requested(const QString& axis);

private:
    void _target_changed();
    void _value_edit_finished();

    bool _syncing = false;
};

}  // namespace ov
