#pragma once
// Small pieces of the colour choosers: a clickable colour chip, a slider whose
// groove shows a colour gradient, and the clearing of swatch rows.

#include <QColor>
#include <QList>
#include <QSlider>
#include <QString>
#include <QToolButton>

class QLayout;

namespace ov {

// A 30 x 26 chip showing a colour without its alpha; the tooltip carries the
// alpha. A click reports the colour.
class ColorSwatch : public QToolButton {
    Q_OBJECT

public:
    explicit ColorSwatch(const QColor& color, QWidget* parent = nullptr);

    const QColor color;

Q_SIGNALS:
    void color_selected(const QColor& color);
};

// A horizontal slider whose groove is a left-to-right gradient.
class GradientSlider : public QSlider {
    Q_OBJECT

public:
    explicit GradientSlider(QWidget* parent = nullptr);

    // Evenly spaced stops, alpha included; an empty list changes nothing.
    void set_colors(const QList<QColor>& colors);
};

// The style sheet of a gradient groove with these stops.
QString gradient_slider_style(const QList<QColor>& colors);

// Takes every item out of the layout, deletes its widget later (a swatch may
// still be emitting the click that led here) and clears nested layouts alike.
void clear_layout(QLayout* layout);

}  // namespace ov
