#include "ui/color_tools/colour_adjustments_panel.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/toolbar/panel_widgets.h"

namespace ov {

namespace {

struct AutoButton {
    const char* label;
    const char* mode;
};

constexpr AutoButton AUTO_BUTTONS[] = {
    {"Auto Enhance", "enhance"},         {"Auto Levels", "levels"},         {"Auto Contrast", "contrast"},
    {"Auto White Balance", "white_balance"}, {"Auto Saturation", "saturation"}, {"Extract Palette", "palette"},
};

}  // namespace

ColourAdjustmentsPanel::ColourAdjustmentsPanel(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    auto* colours = new QGridLayout;
    primary_button = new QPushButton(QStringLiteral("Primary"));
    secondary_button = new QPushButton(QStringLiteral("Secondary"));
    swap_button = new QPushButton(QStringLiteral("Swap"));
    default_button = new QPushButton(QStringLiteral("Black / White"));
    colours->addWidget(primary_button, 0, 0);
    colours->addWidget(secondary_button, 0, 1);
    colours->addWidget(swap_button, 1, 0);
    colours->addWidget(default_button, 1, 1);
    column->addLayout(colours);

    auto* autos = new QGridLayout;
    int index = 0;
    for (const AutoButton& entry : AUTO_BUTTONS) {
        auto* button = new QPushButton(QString::fromLatin1(entry.label));
        const QString mode = QString::fromLatin1(entry.mode);
        connect(button, &QPushButton::clicked, this, [this, mode] { Q_EMIT auto_requested(mode); });
        autos->addWidget(button, index / 2, index % 2);
        _layer_controls.append(button);
        ++index;
    }
    column->addLayout(autos);
    reset_button = new QPushButton(QStringLiteral("Reset Active Layer Colour"));
    _layer_controls.append(reset_button);
    column->addWidget(reset_button);
    status_label = new QLabel;
    status_label->setWordWrap(true);
    column->addWidget(status_label);
    column->addStretch(1);

    connect(primary_button, &QPushButton::clicked, this, [this] { Q_EMIT primary_requested(); });
    connect(secondary_button, &QPushButton::clicked, this, [this] { Q_EMIT secondary_requested(); });
    connect(swap_button, &QPushButton::clicked, this, [this] { Q_EMIT swap_requested(); });
    connect(default_button, &QPushButton::clicked, this, [this] { Q_EMIT default_colors_requested(); });
    connect(reset_button, &QPushButton::clicked, this, [this] { Q_EMIT reset_requested(); });
    set_adjustments(ColorAdjustments(), false);
}

void ColourAdjustmentsPanel::set_adjustments(const ColorAdjustments& adjustments, bool available) {
    _adjustments = adjustments;
    _available = available;
    for (QWidget* control : _layer_controls) control->setEnabled(available);
    status_label->setText(available ? QString() : QStringLiteral("Select a raster or text layer to edit its colour."));
}

void ColourAdjustmentsPanel::set_swatches(const QColor& primary, const QColor& secondary) {
    if (primary.isValid()) primary_button->setStyleSheet(color_button_style(primary));
    if (secondary.isValid()) secondary_button->setStyleSheet(color_button_style(secondary));
}

}  // namespace ov
