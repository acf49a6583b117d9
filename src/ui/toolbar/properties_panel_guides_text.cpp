// "Gradient, perspective, and rulers" and "Editable text layer".
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "core/layers/layer.h"
#include "core/localization/localization.h"
#include "core/numeric.h"
#include "ui/toolbar/panel_widgets.h"
#include "ui/toolbar/properties_panel.h"

namespace ov {

// Builds the guide and text groups and carries their values in both directions. The guide toggles
// and mode combo meet in emit_guide, and the text style widgets meet in emit_text_style; each
// sends the full current state rather than the one value that changed. In the other direction,
// set_text_controls loads a layer into the text widgets with their signals blocked, so showing a
// layer is not mistaken for an edit. The build methods create the widgets the other methods use,
// so they have to run first.
void PropertiesPanel::build_guide_options(QVBoxLayout* column) {
    auto* group = new QGroupBox(QStringLiteral("Gradient, perspective, and rulers"));
    auto* grid = new QGridLayout(group);
    gradient_style_combo = make_combo({QStringLiteral("Linear Gradient"), QStringLiteral("Radial Gradient")});
    gradient_button = new QPushButton(QStringLiteral("Use Gradient Tool"));
    guides_enabled_check = make_toggle_button(QStringLiteral("Perspective Guide"));
    guides_enabled_check->setToolTip(QStringLiteral("Toggle perspective guide and automatic drawing snap"));
    // The trailing 1 is the starting index, so the combo opens on "2 Point", which emit_guide
    // reports as 2.
    guide_mode_combo = make_combo({QStringLiteral("1 Point"), QStringLiteral("2 Point"), QStringLiteral("3 Point")}, 1);
    rulers_enabled_check = make_toggle_button(QStringLiteral("Cross Rulers"));
    rulers_enabled_check->setToolTip(QStringLiteral("Toggle horizontal and vertical ruler snap"));
    guide_edit_button = new QPushButton(QStringLiteral("Edit Guide on Canvas"));
    guide_reset_button = new QPushButton(QStringLiteral("Reset Guide"));
    grid->addWidget(gradient_style_combo, 0, 0);
    grid->addWidget(gradient_button, 0, 1);
    grid->addWidget(guides_enabled_check, 1, 0);
    grid->addWidget(guide_mode_combo, 1, 1);
    grid->addWidget(rulers_enabled_check, 2, 0);
    grid->addWidget(guide_edit_button, 2, 1);
    grid->addWidget(guide_reset_button, 3, 0, 1, 2);
    column->addWidget(group);

    // The style travels with the gradient request only.
    connect(gradient_button, &QPushButton::clicked, this,
            [this] { Q_EMIT gradient_requested(combo_value(gradient_style_combo)); });
    connect(guides_enabled_check, &QPushButton::toggled, this, &PropertiesPanel::emit_guide);
    connect(rulers_enabled_check, &QPushButton::toggled, this, &PropertiesPanel::emit_guide);
    connect(guide_mode_combo, &QComboBox::currentIndexChanged, this, &PropertiesPanel::emit_guide);
    connect(guide_edit_button, &QPushButton::clicked, this, [this] { Q_EMIT guide_edit_requested(); });
    connect(guide_reset_button, &QPushButton::clicked, this, [this] { Q_EMIT guide_reset_requested(); });
}

// The combo index counts from 0 while the request carries the number of points, hence the + 1:
// index 0, "1 Point", is sent as 1 and index 2 as 3. This holds only while the entries stay in
// ascending order without gaps.
void PropertiesPanel::emit_guide() {
    Q_EMIT guide_requested(guides_enabled_check->isChecked(), guide_mode_combo->currentIndex() + 1,
                           rulers_enabled_check->isChecked());
}

void PropertiesPanel::build_text_options(QVBoxLayout* column) {
    auto* group = new QGroupBox(QStringLiteral("Editable text layer"));
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(8, 10, 8, 8);
    text_font = new QFontComboBox;
    // The spin box ranges also limit what set_text_controls can show, since setValue clamps. A
    // stored line spacing of 0.1, for instance, would appear as 0.25.
    text_size = make_double_spin(1.0, 1000.0, 1.0, 72.0);
    text_letter = make_double_spin(-20.0, 200.0, 1.0, 0.0);
    text_letter->setSuffix(QStringLiteral(" px"));
    text_line = make_double_spin(0.25, 5.0, 0.05, 1.0);
    text_opacity = make_slider(0, 100, 100);
    text_alignment = make_combo({QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right")});
    edit_text_button = new QPushButton(QStringLiteral("Edit Text on Canvas"));
    rasterize_text_button = new QPushButton(QStringLiteral("Rasterize Text Layer"));
    // Labels and widgets are paired in display order, and the loop turns each pair into one grid
    // row. Adding a style field means adding a pair here, a connection below, an entry in
    // emit_text_style and a load in set_text_controls.
    const std::pair<const char*, QWidget*> rows[] = {{"Font", text_font},       {"Size", text_size},
                                                     {"Letter", text_letter},   {"Line", text_line},
                                                     {"Opacity", text_opacity}, {"Align", text_alignment}};
    int row = 0;
    for (const auto& [label, widget] : rows) {
        grid->addWidget(new QLabel(QString::fromLatin1(label)), row, 0);
        grid->addWidget(widget, row, 1);
        ++row;
    }
    // The loop leaves row at 6 after the six pairs, so this button spans row 6 and the increment
    // puts the rasterize button on row 7.
    grid->addWidget(edit_text_button, row++, 0, 1, 2);
    grid->addWidget(rasterize_text_button, row, 0, 1, 2);
    column->addWidget(group);

    connect(text_font, &QFontComboBox::currentFontChanged, this, &PropertiesPanel::emit_text_style);
    for (QDoubleSpinBox* spin : {text_size, text_letter, text_line})
        connect(spin, &QDoubleSpinBox::valueChanged, this, &PropertiesPanel::emit_text_style);
    connect(text_opacity, &QSlider::valueChanged, this, &PropertiesPanel::emit_text_style);
    connect(text_alignment, &QComboBox::currentTextChanged, this, &PropertiesPanel::emit_text_style);
    connect(edit_text_button, &QPushButton::clicked, this, [this] { Q_EMIT edit_text_requested(); });
    connect(rasterize_text_button, &QPushButton::clicked, this, [this] { Q_EMIT rasterize_text_requested(); });
}

// Sends every style field under its string key, whichever widget changed. Opacity is converted
// from the slider's percent to a fraction, so 35 becomes 0.35; set_text_controls makes the
// opposite conversion, and the two have to stay in step.
void PropertiesPanel::emit_text_style() {
    const TextLayerValues values{
        {QStringLiteral("font_family"), text_font->currentFont().family()},
        {QStringLiteral("font_size"), text_size->value()},
        {QStringLiteral("letter_spacing"), text_letter->value()},
        {QStringLiteral("line_spacing"), text_line->value()},
        {QStringLiteral("opacity"), text_opacity->value() / 100.0},
        {QStringLiteral("alignment"), combo_value(text_alignment)},
    };
    Q_EMIT text_style_requested(values);
}

// A null layer or one that is not text only disables the controls, which keep the values they last
// showed. The type test comes before text_data is read, so the pointer is never dereferenced when
// null.
void PropertiesPanel::set_text_controls(const Layer* layer) {
    const bool is_text = layer != nullptr && layer->layer_type == QStringLiteral("text");
    QWidget* const controls[] = {text_font,    text_size,      text_letter,      text_line,
                                 text_opacity, text_alignment, edit_text_button, rasterize_text_button};
    for (QWidget* control : controls) control->setEnabled(is_text);
    if (!is_text) return;
    const TextData& text = layer->text_data;
    // All six blockers stay active until the method returns. Without them, setting the font would
    // run emit_text_style at once and send the new layer's font together with the previous layer's
    // size, spacing and opacity.
    const QSignalBlocker block_font(text_font);
    const QSignalBlocker block_size(text_size);
    const QSignalBlocker block_letter(text_letter);
    const QSignalBlocker block_line(text_line);
    const QSignalBlocker block_opacity(text_opacity);
    const QSignalBlocker block_alignment(text_alignment);
    text_font->setCurrentFont(QFont(text.font_family));
    text_size->setValue(text.font_size);
    text_letter->setValue(text.letter_spacing);
    text_line->setValue(text.line_spacing);
    // The slider holds whole percents, so the product has to be rounded rather than cut off: 0.29
    // * 100.0 comes out just below 29 in double arithmetic and would truncate to 28. An exact half
    // goes to the even neighbour, so 0.125 shows as 12.
    text_opacity->setValue(round_half_even(text.opacity * 100.0));
    set_combo_source_text(text_alignment, text.alignment);
}

}  // namespace ov
