#pragma once
// GhostingPanel: the onion-skin controls of the floating ghosting window. It
// keeps no onion state of its own: it reports changes by signal and shows the
// canvas's settings through set_state.

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QSlider;
class QSpinBox;

namespace ov {

class GhostingPanel : public QWidget {
    Q_OBJECT

public:
    // Asks for a colour (title, start); an invalid colour means cancelled.
    using ColorDialog = std::function<QColor(const QString& title, const QColor& initial)>;

    explicit GhostingPanel(QWidget* parent = nullptr);

    void set_state(bool enabled, int pre, int post, int pre_opacity, int post_opacity, const QString& pre_tint,
                   const QString& post_tint, const QString& mode, bool previous_enabled, bool next_enabled);

    // Where "Custom…" asks for its colour; Qt's colour dialog until replaced.
    ColorDialog color_dialog;

    QCheckBox* enabled_check = nullptr;
    QSpinBox* pre_spin = nullptr;
    QSlider* pre_opacity = nullptr;
    QComboBox* pre_tint = nullptr;
    QSpinBox* post_spin = nullptr;
    QSlider* post_opacity = nullptr;
    QComboBox* post_tint = nullptr;
    QComboBox* onion_mode = nullptr;
    QCheckBox* previous_enabled = nullptr;
    QCheckBox* next_enabled = nullptr;

Q_SIGNALS:
    void enabled_requested(bool enabled);
    void config_requested(int pre, int post, int pre_opacity, int post_opacity, const QString& pre_tint,
                          const QString& post_tint, const QString& mode, bool previous_enabled, bool next_enabled);

private:
    void _emit_config();
    void _color_activated(QComboBox* combo, const QString& title, int row);

    bool _suppress = false;
};

// Makes `value` the combo's current tint: its preset row, else the one
// "Custom {colour}" row before "Custom…". An invalid colour changes nothing.
void _set_combo_color(QComboBox* combo, const QString& value);

}  // namespace ov
