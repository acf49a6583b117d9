#pragma once
// GhostingPanel: the onion-skin controls of the floating ghosting window. It
// keeps no onion state of its own: it reports changes by signal and shows the
// canvas's settings through set_state.

#include <QColor>
#include <QString>
#include <QWidget>
#include <span>

#include "ui/toolbar/ghost_presets.h"

class QCheckBox;
class QComboBox;
class QSlider;
class QSpinBox;

namespace ov {

class GhostingPanel : public QWidget {
    Q_OBJECT

public:
    using ColorDialog = GhostColorDialog;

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

// The tint combos of both onion panels share these rules.
// One row per preset (swatch, label, "#RRGGBB"), then "Custom…".
QComboBox* _make_tint_combo(std::span<const GhostTint> presets);
// Makes `value` the combo's current tint: its preset row, else the one
// "Custom {colour}" row before "Custom…". An invalid colour changes nothing.
void _set_combo_color(QComboBox* combo, const QString& value);
// A user's pick of `row`: "Custom…" asks `dialog` for a colour starting at
// `lastGhostColor` and selects it, or that last colour again when cancelled;
// a preset or custom row becomes `lastGhostColor`.
void _pick_combo_color(QComboBox* combo, int row, const QString& title, const GhostColorDialog& dialog);
// Qt's colour dialog over `parent`: the hook until a window gives its seam.
GhostColorDialog _standard_color_dialog(QWidget* parent);
// The current row's tint, `fallback` when it carries none.
QString _combo_tint(const QComboBox* combo, const char* fallback);

}  // namespace ov
