#pragma once
// ColourAdjustmentsPanel: the drawing colours, the automatic colour commands
// and the non-destructive colour adjustments of the active layer.

#include <QColor>
#include <QString>
#include <QWidget>

#include "core/color_processing/color_adjustments.h"

class QLabel;
class QPushButton;

namespace ov {

class ColourAdjustmentsPanel : public QWidget {
    Q_OBJECT

public:
    explicit ColourAdjustmentsPanel(QWidget* parent = nullptr);

    // Shows the values without signals; unavailable disables the controls.
    void set_adjustments(const ColorAdjustments& adjustments, bool available);
    // Styles the Primary and Secondary buttons.
    void set_swatches(const QColor& primary, const QColor& secondary);

    const ColorAdjustments& adjustments() const { return _adjustments; }
    bool available() const { return _available; }

    QPushButton* primary_button = nullptr;
    QPushButton* secondary_button = nullptr;
    QPushButton* swap_button = nullptr;
    QPushButton* default_button = nullptr;
    QPushButton* reset_button = nullptr;
    QLabel* status_label = nullptr;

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
    QList<QWidget*> _layer_controls;
    ColorAdjustments _adjustments;
    bool _available = false;
};

}  // namespace ov
