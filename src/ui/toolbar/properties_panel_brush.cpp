// Brush preset, size and colour; "Tablet response"; "Smooth brush dynamics".
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "core/brushes/brush_presets.h"
#include "core/numeric.h"
#include "ui/toolbar/color_drop_button.h"
#include "ui/toolbar/panel_widgets.h"
#include "ui/toolbar/properties_panel.h"

namespace ov {

// Appends the preset combo, the size row with its slider, and the colour row. The widgets are
// created without parents and get one from the layout they are added to, which belongs to the
// column's widget.
void PropertiesPanel::build_brush_options(QVBoxLayout* column) {
    column->addWidget(new QLabel(QStringLiteral("Brush preset")));
    preset_combo = new QComboBox;
    preset_combo->setMaxVisibleItems(24);
    // Flattens the categories into one list in their given order; the category survives as the
    // tooltip of each entry.
    for (const auto& [category, names] : brush_categories()) {
        for (const QString& name : names) {
            preset_combo->addItem(name);
            // The entry just added is the last one, so its index is the count minus one.
            preset_combo->setItemData(preset_combo->count() - 1, category, Qt::ToolTipRole);
        }
    }
    column->addWidget(preset_combo);

    auto* size_row = new QHBoxLayout;
    size_row->addWidget(new QLabel(QStringLiteral("Size")));
    size_row->addStretch(1);
    // Must agree with the 4.0 that sets the slider's start below, as nothing here derives one from
    // the other.
    size_label = new QLabel(QStringLiteral("4.0 px"));
    size_row->addWidget(size_label);
    column->addLayout(size_row);
    size_slider = make_slider(0, 1000, brush_to_slider(4.0));
    column->addWidget(size_slider);

    auto* color_row = new QHBoxLayout;
    color_button = new ColorDropButton;
    color_row->addWidget(color_button, 1);
    eyedropper_button = new QPushButton(QStringLiteral("Eyedropper"));
    color_row->addWidget(eyedropper_button);
    column->addLayout(color_row);

    // Connected after filling, so building the combo emits nothing.
    connect(preset_combo, &QComboBox::currentTextChanged, this,
            [this] { Q_EMIT preset_requested(combo_value(preset_combo)); });
    // valueChanged also fires when code calls setValue, so writing the size back without blocking
    // signals would send another request.
    connect(size_slider, &QSlider::valueChanged, this, &PropertiesPanel::size_requested);
    connect(color_button, &QPushButton::clicked, this, [this] { Q_EMIT color_requested(); });
    connect(eyedropper_button, &QPushButton::clicked, this, [this] { Q_EMIT eyedropper_requested(); });
}

// Creates the widgets with their starting values, lays them out in a form, and connects them last.
// The connections fall into three sets, one for each emitter, so moving one control resends just
// the values of its own set.
void PropertiesPanel::build_tablet_options(QVBoxLayout* column) {
    auto* group = new QGroupBox(QStringLiteral("Tablet response"));
    auto* form = new QFormLayout(group);
    form->setContentsMargins(8, 10, 8, 8);
    form->setHorizontalSpacing(8);
    form->setVerticalSpacing(6);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    pressure_curve = make_double_spin(0.35, 2.5, 0.05, 1.0);
    pressure_smoothing = make_slider(0, 92, 18);
    size_pressure_check = make_check(QStringLiteral("Pressure controls size"), true);
    minimum_pressure_size = make_slider(0, 95, 2);
    minimum_pressure_size->setToolTip(QStringLiteral("Minimum stroke width at the lightest tablet pressure"));
    opacity_pressure_check = make_check(QStringLiteral("Pressure controls opacity"), true);
    minimum_pressure_opacity = make_slider(0, 100, 5);
    minimum_pressure_opacity->setToolTip(QStringLiteral("Minimum brush opacity at the lightest tablet pressure"));
    start_taper_check = make_check(QStringLiteral("Thin stroke start"), false);
    end_taper_check = make_check(QStringLiteral("Thin stroke ending"), false);
    taper_length = make_slider(25, 200, 100);
    taper_length->setToolTip(QStringLiteral("Length of the pressure taper at both ends"));
    pressure_sensitivity = make_slider(50, 200, 115);
    pressure_sensitivity->setToolTip(
        QStringLiteral("Higher values keep light pressure thinner and preserve firm-pressure thickness"));
    tilt_check = make_check(QStringLiteral("Use pen tilt"), true);

    form->addRow(QStringLiteral("Curve"), pressure_curve);
    form->addRow(QStringLiteral("Smoothing"), pressure_smoothing);
    // A row with a single widget spans both columns; the check box brings its own text.
    form->addRow(size_pressure_check);
    form->addRow(QStringLiteral("Minimum size"), minimum_pressure_size);
    form->addRow(opacity_pressure_check);
    form->addRow(QStringLiteral("Minimum opacity"), minimum_pressure_opacity);
    form->addRow(start_taper_check);
    form->addRow(end_taper_check);
    form->addRow(QStringLiteral("Taper length"), taper_length);
    form->addRow(QStringLiteral("Pressure sensitivity"), pressure_sensitivity);
    form->addRow(tilt_check);
    column->addWidget(group);

    // Starting values are set before this point, so building sends nothing. Connected any earlier,
    // a change could call emit_pressure while tilt_check is still null.
    connect(pressure_curve, &QDoubleSpinBox::valueChanged, this, &PropertiesPanel::emit_pressure);
    connect(pressure_smoothing, &QSlider::valueChanged, this, &PropertiesPanel::emit_pressure);
    connect(tilt_check, &QCheckBox::toggled, this, &PropertiesPanel::emit_pressure);
    // Checks and sliders need separate loops because they signal through toggled and valueChanged.
    // Either one resends all four values.
    for (QCheckBox* check : {size_pressure_check, opacity_pressure_check})
        connect(check, &QCheckBox::toggled, this, &PropertiesPanel::emit_pressure_dynamics);
    for (QSlider* slider : {minimum_pressure_size, minimum_pressure_opacity})
        connect(slider, &QSlider::valueChanged, this, &PropertiesPanel::emit_pressure_dynamics);
    // The same pattern for the taper: changing the length also resends both checks and the
    // sensitivity.
    for (QCheckBox* check : {start_taper_check, end_taper_check})
        connect(check, &QCheckBox::toggled, this, &PropertiesPanel::emit_stroke_taper);
    for (QSlider* slider : {taper_length, pressure_sensitivity})
        connect(slider, &QSlider::valueChanged, this, &PropertiesPanel::emit_stroke_taper);
}

// Follows the same order as the tablet group: create, lay out, connect. Brush opacity sits in this
// form but has a signal of its own.
void PropertiesPanel::build_dynamics_options(QVBoxLayout* column) {
    auto* group = new QGroupBox(QStringLiteral("Smooth brush dynamics"));
    auto* form = new QFormLayout(group);
    form->setContentsMargins(8, 10, 8, 8);

    // The lower limit of 1 keeps the brush from becoming fully transparent through this slider.
    brush_opacity = make_slider(1, 100, 100);
    brush_opacity->setToolTip(
        QStringLiteral("Independent brush opacity. This does not change layer opacity or selected colour."));
    brush_flow = make_slider(1, 100, 100);
    // Starts at 100, sent as 1.0; the lower limit of 25 keeps the spacing from reaching zero.
    brush_spacing = make_slider(25, 400, 100);
    brush_streamline = make_slider(0, 95, 55);
    brush_scatter = make_slider(0, 200, 0);
    brush_rotation_jitter = make_slider(0, 180, 0);
    follow_stroke_rotation = make_check(QStringLiteral("Rotate stamp along stroke"), true);
    import_stamp_button = new QPushButton(QStringLiteral("Import Custom Stamp PNG"));
    import_stamp_button->setToolTip(QStringLiteral("Load a PNG/JPG alpha shape and activate Custom Stamp"));

    form->addRow(QStringLiteral("Brush opacity"), brush_opacity);
    form->addRow(QStringLiteral("Flow"), brush_flow);
    form->addRow(QStringLiteral("Spacing"), brush_spacing);
    form->addRow(QStringLiteral("StreamLine"), brush_streamline);
    form->addRow(QStringLiteral("Scatter"), brush_scatter);
    form->addRow(QStringLiteral("Rotation"), brush_rotation_jitter);
    form->addRow(follow_stroke_rotation);
    form->addRow(import_stamp_button);
    column->addWidget(group);

    // Connected straight to the signal, so the whole slider value goes out undivided.
    connect(brush_opacity, &QSlider::valueChanged, this, &PropertiesPanel::brush_opacity_requested);
    // Five sliders share one emitter, so dragging any of them resends all six dynamics values at
    // each step.
    for (QSlider* slider : {brush_flow, brush_spacing, brush_streamline, brush_scatter, brush_rotation_jitter})
        connect(slider, &QSlider::valueChanged, this, &PropertiesPanel::emit_brush_dynamics);
    connect(follow_stroke_rotation, &QCheckBox::toggled, this, &PropertiesPanel::emit_brush_dynamics);
    // Just passes on the request; no file is chosen or loaded here.
    connect(import_stamp_button, &QPushButton::clicked, this, [this] { Q_EMIT custom_stamp_requested(); });
}

void PropertiesPanel::emit_pressure() {
    // Dividing by 100.0 rather than 100 keeps the fraction: 18 becomes 0.18, where whole-number
    // division would give 0. The starting state is sent as 1.0, 0.18 and true.
    Q_EMIT pressure_requested(pressure_curve->value(), pressure_smoothing->value() / 100.0, tilt_check->isChecked());
}

void PropertiesPanel::emit_pressure_dynamics() {
    // Sent undivided; the starting state gives true, true, 2 and 5. A minimum is sent even when
    // its check is off, so the receiver has to heed the flags.
    Q_EMIT pressure_dynamics_requested(size_pressure_check->isChecked(), opacity_pressure_check->isChecked(),
                                       minimum_pressure_size->value(), minimum_pressure_opacity->value());
}

void PropertiesPanel::emit_stroke_taper() {
    // The starting state gives false, false, 100 and 115. The length goes out even with both
    // tapers off.
    Q_EMIT stroke_taper_requested(start_taper_check->isChecked(), end_taper_check->isChecked(),
                                  taper_length->value(), pressure_sensitivity->value());
}

void PropertiesPanel::emit_brush_dynamics() {
    // The starting state gives 1.0, 1.0, 0.55, 0.0, 0.0 and true. Rotation is merely cast, so 90
    // on the slider arrives as 90.0 and not as 0.9.
    Q_EMIT brush_dynamics_requested(brush_flow->value() / 100.0, brush_spacing->value() / 100.0,
                                    brush_streamline->value() / 100.0, brush_scatter->value() / 100.0,
                                    static_cast<double>(brush_rotation_jitter->value()),
                                    follow_stroke_rotation->isChecked());
}

// Writes the text, style and drag colour of the button without emitting, so the window can call it
// in answer to color_requested without causing a loop.
void PropertiesPanel::set_color(const QColor& color) {
    // An alpha of 128 out of 255 is about 50.2 percent and shows as 50.
    const int alpha_percent = round_half_even(color.alphaF() * 100.0);
    // The first arg call inserts the hex text, which holds no percent sign, so the second still
    // finds its marker. The last percent sign is literal, giving for example "#FF8000  50%".
    color_button->setText(QStringLiteral("%1  %2%").arg(upper_hex_rgb(color)).arg(alpha_percent));
    // The style ignores alpha, so the percentage in the text is the one sign of transparency on
    // the button.
    color_button->setStyleSheet(color_button_style(color));
    // Receives the colour itself, alpha included, and not the opaque form used for the style.
    color_button->set_drag_color(color);
}

}  // namespace ov
