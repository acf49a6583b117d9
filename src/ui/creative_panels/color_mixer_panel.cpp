/*
 * Blends two colours by a slider and offers the result as a button that can be clicked or dragged.
 * Slider moves and set_colors both lead to _refresh, which restyles the three colour buttons from
 * the stored pair and the slider position. The mix itself is not stored in the panel: mixed_color
 * computes it on demand, for the display as well as for the signal sent on a click.
 */
#include "ui/creative_panels/color_mixer_panel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "ui/creative_panels/color_buttons.h"
#include "ui/main_window/app_context.h"
#include "ui/toolbar/panel_widgets.h"

namespace ov {

namespace {

void style_button(QPushButton* button, const QString& caption, const QColor& color) {
    button->setText(caption);
    button->setStyleSheet(color_button_style(color));
}

}  // namespace

ColorMixerPanel::ColorMixerPanel(QWidget* parent) : QWidget(parent) {
    setMinimumWidth(300);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(9);
    auto* row = new QHBoxLayout;
    primary = new QPushButton(QStringLiteral("Primary"));
    secondary = new QPushButton(QStringLiteral("Secondary"));
    row->addWidget(primary, 1);
    row->addWidget(secondary, 1);
    column->addLayout(row);
    mix = make_slider(0, 100, 50);
    column->addWidget(mix);
    preview = new DragColorButton(QStringLiteral("Use Mixed Color"));
    preview->setMinimumHeight(64);
    column->addWidget(preview);
    brush_button = new QPushButton(QStringLiteral("Use Colour Mixer Brush"));
    column->addWidget(brush_button);
    column->addStretch(1);

    connect(mix, &QSlider::valueChanged, this,
            [this] { run_command(this, QStringLiteral("Mix colours"), [this] { _refresh(); }); });
    connect(preview, &QPushButton::clicked, this, [this] { Q_EMIT mixed_color_requested(mixed_color()); });
    connect(brush_button, &QPushButton::clicked, this, [this] { Q_EMIT mixer_brush_requested(); });
    // Gives the buttons their colours at once, since the slider's starting value was set before
    // the connection existed.
    _refresh();
}

void ColorMixerPanel::set_colors(const QColor& primary_color, const QColor& secondary_color) {
    // Each colour is checked separately, so an invalid one keeps its previous value while the
    // other still changes.
    if (primary_color.isValid()) _primary = primary_color;
    if (secondary_color.isValid()) _secondary = secondary_color;
    _refresh();
}

QColor ColorMixerPanel::mixed_color() const {
    const double t = mix->value() / 100.0;
    // Linear blend per channel, alpha included: at slider 25, t is 0.25, and channels of 0.8 and
    // 0.4 give 0.6 + 0.1 = 0.7. Position 0 is purely primary, 100 purely secondary.
    const auto channel = [t](float a, float b) { return a * (1.0 - t) + b * t; };
    return QColor::fromRgbF(
        channel(_primary.redF(), _secondary.redF()), channel(_primary.greenF(), _secondary.greenF()),
        channel(_primary.blueF(), _secondary.blueF()), channel(_primary.alphaF(), _secondary.alphaF()));
}

void ColorMixerPanel::_refresh() {
    style_button(primary, QStringLiteral("Primary"), _primary);
    style_button(secondary, QStringLiteral("Secondary"), _secondary);
    const QColor mixed = mixed_color();
    style_button(preview, QStringLiteral("Use Mixed Color  ") + upper_hex_rgb(mixed), mixed);
    // The style sheet changes only the look; without this call a drag would still carry the
    // previous mix.
    preview->set_color(mixed);
}

}  // namespace ov
