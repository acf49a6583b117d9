#pragma once
// Small builders and text rules shared by the panels of this module.

#include <QColor>
#include <QString>
#include <QStringList>
#include <Qt>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QSlider;
class QSpinBox;
class QWidget;

namespace ov {

QSlider* make_slider(int minimum, int maximum, int value, QWidget* parent = nullptr);
QSpinBox* make_spin(int minimum, int maximum, int value, QWidget* parent = nullptr);
QDoubleSpinBox* make_double_spin(double minimum, double maximum, double step, double value, QWidget* parent = nullptr);
QCheckBox* make_check(const QString& text, bool checked, QWidget* parent = nullptr);
QComboBox* make_combo(const QStringList& items, int current = 0, QWidget* parent = nullptr);
// A push button that stays down while on.
QPushButton* make_toggle_button(const QString& text, QWidget* parent = nullptr);

// The value a combo sends: the English source text of its current entry,
// whatever language the entries show.
QString combo_value(const QComboBox* combo);

// "#FFFFFF" on colours whose HSL lightness is below 128, else "#111111".
QString contrast_text_color(const QColor& color);
// "background:#rrggbb;color:<contrast text>;"
QString color_button_style(const QColor& color);
// "#RRGGBB" in upper case.
QString upper_hex_rgb(const QColor& color);

}  // namespace ov
