/*
 * Paints colour onto stock Qt buttons and sliders through generated style sheets, and empties
 * layouts so that their rows can be filled again.
 */
#include "ui/color_dialog/color_swatch.h"

#include <QLayout>
#include <QLayoutItem>
#include <algorithm>

#include "ui/creative_panels/color_drag.h"

namespace ov {

ColorSwatch::ColorSwatch(const QColor& c, QWidget* parent) : QToolButton(parent), color(c) {
    setFixedSize(30, 26);
    setToolTip(_color_hex(color));
    setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid #59616B; border-radius: 5px; }"
                                 "QToolButton:hover { border: 2px solid #F04A78; }")
                      .arg(color.name(QColor::HexRgb)));
    // The signal carries a copy, so a receiver's reference does not depend on this chip's own
    // member.
    connect(this, &QToolButton::clicked, this, [this] { Q_EMIT color_selected(QColor(color)); });
}

GradientSlider::GradientSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

QString gradient_slider_style(const QList<QColor>& colors) {
    QStringList stops;
    const qsizetype n = colors.size();
    for (qsizetype i = 0; i < n; ++i) {
        // The first stop sits at 0 and the last at 1: three colours give 0, 0.5 and 1. A single
        // colour divides by 1 instead of 0 and lands at 0.
        const double at = static_cast<double>(i) / static_cast<double>(std::max<qsizetype>(1, n - 1));
        stops << QStringLiteral("stop:%1 %2").arg(at, 0, 'f', 4).arg(colors[i].name(QColor::HexArgb));
    }
    return QStringLiteral(
               "QSlider::groove:horizontal { height: 10px; border: 1px solid #4A515B; border-radius: 5px; "
               "background: qlineargradient(x1:0, y1:0, x2:1, y2:0, %1); }"
               "QSlider::handle:horizontal { width: 14px; margin: -4px 0; border: 2px solid #F7F8FA; "
               "background: #242830; border-radius: 7px; }")
        .arg(stops.join(QStringLiteral(", ")));
}

void GradientSlider::set_colors(const QList<QColor>& colors) {
    if (colors.isEmpty()) return;
    setStyleSheet(gradient_slider_style(colors));
}

void clear_layout(QLayout* layout) {
    if (layout == nullptr) return;
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Deletion waits for the event loop, so without hiding, the old widget would stay
            // visible beside its replacements.
            widget->hide();
            widget->deleteLater();
        }
        // For a nested layout the item is the layout itself, so its contents must go before the
        // delete below.
        if (QLayout* nested = item->layout()) clear_layout(nested);
        delete item;
    }
}

}  // namespace ov
