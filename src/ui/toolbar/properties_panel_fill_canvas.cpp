// "Fill Brush" and "Canvas".
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/toolbar/panel_widgets.h"
#include "ui/toolbar/properties_panel.h"

namespace ov {

// Builds the fill and canvas groups of the panel and turns their widget changes into request
// signals. Each fill control leads to emit_colordrop_options, which rereads all of them and sends
// one complete set of options, so a receiver never has to merge partial changes. The canvas group
// sends its clicks and toggles straight out, while set_canvas_color and set_transparent bring
// outside state back into the widgets. Those setters and the emitter use the widget pointers
// directly, so the matching build method has to run first.
void PropertiesPanel::build_fill_options(QVBoxLayout* column) {
    auto* group = new QGroupBox(QStringLiteral("Fill Brush"));
    group->setToolTip(QStringLiteral("Click or drag across enclosed regions, then release to apply the final fill."));
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(8, 10, 8, 8);
    grid->setHorizontalSpacing(7);
    grid->setVerticalSpacing(5);

    // The label text repeats the slider's starting value by hand, because only
    // emit_colordrop_options rewrites it and that runs on a change. A new start value has to be
    // entered in both places.
    colordrop_threshold = make_slider(0, 100, 18);
    colordrop_threshold_label = new QLabel(QStringLiteral("18%"));
    colordrop_gap = make_spin(0, 8, 0);
    colordrop_reference = new QComboBox;
    // The second argument is the item data and is what gets sent, so the visible text can be
    // reworded without affecting receivers.
    colordrop_reference->addItem(QStringLiteral("All visible layers"), QStringLiteral("all"));
    colordrop_reference->addItem(QStringLiteral("Current layer"), QStringLiteral("current"));
    colordrop_reference->addItem(QStringLiteral("Reference layers"), QStringLiteral("reference"));
    colordrop_contiguous = make_check(QStringLiteral("Contiguous region"), true);
    colordrop_expand = make_spin(0, 12, 1);
    colordrop_feather = make_spin(0, 12, 0);

    grid->addWidget(new QLabel(QStringLiteral("Threshold")), 0, 0);
    grid->addWidget(colordrop_threshold, 0, 1);
    grid->addWidget(colordrop_threshold_label, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Close gap")), 1, 0);
    grid->addWidget(colordrop_gap, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Reference")), 2, 0);
    grid->addWidget(colordrop_reference, 2, 1, 1, 2);
    grid->addWidget(colordrop_contiguous, 3, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Expand")), 4, 0);
    grid->addWidget(colordrop_expand, 4, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Feather")), 5, 0);
    grid->addWidget(colordrop_feather, 5, 1, 1, 2);
    column->addWidget(group);

    // Connected after the starting values are set, so building the group sends no request.
    connect(colordrop_threshold, &QSlider::valueChanged, this, &PropertiesPanel::emit_colordrop_options);
    for (QSpinBox* spin : {colordrop_gap, colordrop_expand, colordrop_feather})
        connect(spin, &QSpinBox::valueChanged, this, &PropertiesPanel::emit_colordrop_options);
    connect(colordrop_reference, &QComboBox::currentIndexChanged, this, &PropertiesPanel::emit_colordrop_options);
    connect(colordrop_contiguous, &QCheckBox::toggled, this, &PropertiesPanel::emit_colordrop_options);
}

void PropertiesPanel::emit_colordrop_options() {
    const int threshold = colordrop_threshold->value();
    colordrop_threshold_label->setText(QStringLiteral("%1%").arg(threshold));
    const QVariant data = colordrop_reference->currentData();
    // currentData() is invalid when the combo has no current item; the request then falls back to
    // "all" instead of carrying an empty string.
    const QString reference = data.isValid() ? data.toString() : QStringLiteral("all");
    Q_EMIT colordrop_options_requested(threshold, colordrop_gap->value(), colordrop_contiguous->isChecked(), reference,
                                       colordrop_expand->value(), colordrop_feather->value());
}

void PropertiesPanel::build_canvas_options(QVBoxLayout* column) {
    auto* group = new QGroupBox(QStringLiteral("Canvas"));
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(8, 10, 8, 8);
    row->setSpacing(7);
    canvas_color_button = new QPushButton(QStringLiteral("Canvas Color"));
    transparent_check = make_check(QStringLiteral("Transparent"), false);
    row->addWidget(canvas_color_button);
    row->addWidget(transparent_check);
    column->addWidget(group);

    connect(canvas_color_button, &QPushButton::clicked, this, [this] { Q_EMIT canvas_color_requested(); });
    connect(transparent_check, &QCheckBox::toggled, this, &PropertiesPanel::transparent_requested);
}

// Replaces the button's initial caption with the colour's hex text. Only a click emits
// canvas_color_requested, so no signal blocking is needed here.
void PropertiesPanel::set_canvas_color(const QColor& color) {
    canvas_color_button->setText(upper_hex_rgb(color));
    canvas_color_button->setStyleSheet(color_button_style(color));
}

void PropertiesPanel::set_transparent(bool active) {
    // setChecked emits toggled when the state changes, which would send the update straight back
    // out as transparent_requested. The blocker lifts at the end of the method.
    const QSignalBlocker blocker(transparent_check);
    transparent_check->setChecked(active);
}

}  // namespace ov
