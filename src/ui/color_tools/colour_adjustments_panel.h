#pragma once
// ColourAdjustmentsPanel: the drawing colours, the automatic colour commands
// and the non-destructive colour adjustments of the active layer. It shows
// what set_adjustments gives it and reports edits through signals; every
// value change is one edit between edit_started and edit_finished.

#include <QColor>
#include <QMap>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "core/color_processing/color_adjustments.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;

namespace ov {

class ColourAdjustmentsPanel : public QWidget {
    Q_OBJECT

public:
    explicit ColourAdjustmentsPanel(QWidget* parent = nullptr);

    // Shows the record normalised, without signals; unavailable disables the
    // sliders, the toggles and the reset button.
    void set_adjustments(const ColorAdjustments& adjustments, bool available = true);
    // Paints the colours on the Primary and Secondary buttons.
    void set_swatches(const QColor& primary, const QColor& secondary);
    // Every field, read from the controls.
    ColorAdjustmentValues values() const;

    // The record and availability last given to set_adjustments.
    const ColorAdjustments& adjustments() const { return _adjustments; }
    bool available() const { return _available; }

    // The throttle of values_changed while sliders move: 85 ms, single shot,
    // started only when not running.
    QTimer _pending_emit;
    // Keyed by the adjustment's field name, in display order.
    QMap<QString, QSlider*> controls;
    QMap<QString, QLabel*> labels;
    QList<QString> control_order;
    QCheckBox* enabled = nullptr;
    QCheckBox* grayscale = nullptr;
    QCheckBox* invert = nullptr;
    QPushButton* primary_button = nullptr;
    QPushButton* secondary_button = nullptr;
    QPushButton* swap_button = nullptr;
    QPushButton* default_button = nullptr;
    QList<QPushButton*> auto_buttons;
    QPushButton* reset_button = nullptr;
    QLabel* status = nullptr;

    void _slider_changed(const QString& name);
    void _emit_values();
    void _start_slider();
    void _finish_slider();
    void _start_toggle();
    void _finish_toggle();
    // A toggle released without a click.
    void _cancel_toggle();
    void _refresh_labels();

Q_SIGNALS:
    void values_changed(const ov::ColorAdjustmentValues& values);
    void edit_started();
    void edit_finished();
    void auto_requested(const QString& mode);
    void reset_requested();
    void primary_requested();
    void secondary_requested();
    void swap_requested();
    void default_colors_requested();

private:
    void _close_value_edit();

    bool _syncing = false;
    // An edit opened by a value change no pointer holds (keys, wheel, groove
    // click); closed right after the emission that carries it.
    bool _value_edit_open = false;
    bool _toggle_edit_open = false;
    ColorAdjustments _adjustments;
    bool _available = true;
};

}  // namespace ov
