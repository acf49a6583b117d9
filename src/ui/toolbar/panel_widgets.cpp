/*
 * Creates preset Qt widgets and derives button colours and hex texts for the panels. The builders
 * set limits before values and connect no signals, so callers can attach theirs once the starting
 * state is in place.
 */
#include "ui/toolbar/panel_widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include "core/localization/localization.h"

namespace ov {

QSlider* make_slider(int minimum, int maximum, int value, QWidget* parent) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    // The range comes before the value because Qt clamps to the current range: under the default 0
    // to 99, a start of 115 would become 99.
    slider->setRange(minimum, maximum);
    slider->setSingleStep(1);
    slider->setValue(value);
    return slider;
}

QSpinBox* make_spin(int minimum, int maximum, int value, QWidget* parent) {
    auto* spin = new QSpinBox(parent);
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    return spin;
}

QDoubleSpinBox* make_double_spin(double minimum, double maximum, double step, double value, QWidget* parent) {
    auto* spin = new QDoubleSpinBox(parent);
    // Set first, since Qt rounds the limits and the value to this many decimals.
    spin->setDecimals(2);
    spin->setRange(minimum, maximum);
    spin->setSingleStep(step);
    spin->setValue(value);
    return spin;
}

QCheckBox* make_check(const QString& text, bool checked, QWidget* parent) {
    auto* check = new QCheckBox(text, parent);
    check->setChecked(checked);
    return check;
}

QComboBox* make_combo(const QStringList& items, int current, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->addItems(items);
    combo->setCurrentIndex(current);
    return combo;
}

QPushButton* make_toggle_button(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setCheckable(true);
    return button;
}

QString combo_value(const QComboBox* combo) { return combo_source_text(combo); }

QString contrast_text_color(const QColor& color) {
    // HSL lightness is the mean of the largest and smallest channel: (200, 100, 0) gives 100 and
    // white text, (255, 200, 100) gives about 177 and dark text.
    return color.lightness() < 128 ? QStringLiteral("#FFFFFF") : QStringLiteral("#111111");
}

QString color_button_style(const QColor& color) {
    // Alpha is dropped, so a translucent colour gets an opaque background.
    return QStringLiteral("background:%1;color:%2;").arg(color.name(QColor::HexRgb), contrast_text_color(color));
}

QString upper_hex_rgb(const QColor& color) { return color.name(QColor::HexRgb).toUpper(); }

}  // namespace ov
