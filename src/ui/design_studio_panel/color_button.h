#pragma once
// ColorButton: a push button that shows a colour by name and lets the user
// choose another in Qt's standard colour dialog.

#include <QColor>
#include <QPushButton>
#include <QString>
#include <functional>

namespace ov {

class ColorButton : public QPushButton {
    Q_OBJECT

public:
    // Asks for a colour (title, start); an invalid colour means cancelled.
    using ColorDialog = std::function<QColor(const QString& title, const QColor& initial)>;

    ColorButton(const QString& color, const QString& label, QWidget* parent = nullptr);

    // The colour as upper-case "#RRGGBB".
    QString color_name() const;
    QColor color() const { return _color; }
    QString label() const { return _label; }
    // Shows a colour given in any form Qt reads, without its alpha; an invalid
    // name is ignored. Emits nothing.
    void set_color(const QString& color);

    // Where a click asks for the colour; Qt's colour dialog until replaced.
    ColorDialog color_dialog;

Q_SIGNALS:
    void color_changed(const QString& color);

private:
    void _choose();
    void _apply_look();

    QColor _color;
    QString _label;
};

}  // namespace ov
