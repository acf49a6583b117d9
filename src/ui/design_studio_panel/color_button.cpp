/*
 * Shows one opaque colour as the button's background and name, and asks the replaceable
 * color_dialog for another on a click. Each path that stores a colour sets its alpha to 255 and
 * redraws through _apply_look, but only a choice made by click emits color_changed.
 */
#include "ui/design_studio_panel/color_button.h"

#include <QColorDialog>

namespace ov {

ColorButton::ColorButton(const QString& color, const QString& label, QWidget* parent)
    : QPushButton(parent), _color(Qt::white), _label(label) {
    color_dialog = [this](const QString& title, const QColor& initial) {
        return QColorDialog::getColor(initial, this, title);
    };
    setMinimumHeight(30);
    const QColor initial(color);
    if (initial.isValid()) {
        _color = initial;
        _color.setAlpha(255);
    }
    _apply_look();
    connect(this, &QPushButton::clicked, this, &ColorButton::_choose);
}

QString ColorButton::color_name() const { return _color.name(QColor::HexRgb).toUpper(); }

void ColorButton::set_color(const QString& color) {
    QColor parsed(color);
    if (!parsed.isValid()) return;
    parsed.setAlpha(255);
    _color = parsed;
    _apply_look();
}

void ColorButton::_choose() {
    if (!color_dialog) return;
    QColor chosen = color_dialog(_label, _color);
    // A cancelled dialog leaves the colour as it was and emits nothing.
    if (!chosen.isValid()) return;
    chosen.setAlpha(255);
    _color = chosen;
    _apply_look();
    Q_EMIT color_changed(color_name());
}

void ColorButton::_apply_look() {
    const QString name = color_name();
    // Lightness runs from 0 to 1: #E83E6C gives (232 + 62) / 510 = 0.58 and gets white text, while
    // white gives 1 and gets dark text.
    const QString text_color = _color.lightnessF() > 0.62 ? QStringLiteral("#111111") : QStringLiteral("#FFFFFF");
    setText(QStringLiteral("%1: %2").arg(_label, name));
    setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid #69727D; "
                                 "border-radius: 4px; padding: 4px 8px; }")
                      .arg(name, text_color));
}

}  // namespace ov
