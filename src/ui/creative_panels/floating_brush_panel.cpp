/*
 * Builds a scrolling column of brush controls under a live preview and turns each edit into one
 * signal that carries its whole group of values. Edits run from a widget through a handler that
 * asks for a preview refresh and then emits, unless set_state is writing the widgets and has
 * raised _syncing. The preview reads the widgets rather than the stored state, so it shows an edit
 * before the owner pushes the brush back. Refreshes go through a dirty flag and a single-shot
 * timer, which show and hide events start and stop.
 */
#include "ui/creative_panels/floating_brush_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/brushes/brush_presets.h"
#include "core/localization/localization.h"
#include "core/numeric.h"
#include "ui/main_window/app_context.h"
#include "ui/toolbar/panel_widgets.h"

namespace ov {

// Labels are what the combo shows, while keys are what state and signals carry, so a label can
// change without affecting a stored brush. The first row is also the one _apply_state falls back
// to when no key matches. The header fixes the length at 19, so an added row needs that number
// raised too.
const std::array<FloatingBrushPanel::TextureChoice, 19> FloatingBrushPanel::TEXTURES{{
    {"Preset texture", ""},
    {"Dry brush", "dry"},
    {"Graphite grain", "graphite"},
    {"Charcoal", "charcoal"},
    {"Chalk", "chalk"},
    {"Canvas", "canvas"},
    {"Paper", "paper"},
    {"Grain", "grain"},
    {"Crayon wax", "crayon"},
    {"Soft pastel", "pastel"},
    {"Felt tip", "felt"},
    {"Oil bristle", "bristle"},
    {"Sponge", "sponge"},
    {"Speckle", "speckle"},
    {"Crosshatch", "crosshatch"},
    {"Noise", "noise"},
    {"Watercolour", "watercolour"},
    {"Gouache", "gouache"},
    {"Custom texture", "custom"},
}};

namespace {

constexpr int PREVIEW_DELAY_MS = 24;

// The slider position nearest value x scale, ties to even, within the range.
void set_slider_units(QSlider* slider, double value, double scale = 1.0) {
    // NaN has to leave before the clamp, because it fails both comparisons and would reach the
    // integer rounding. Clamping while still in double keeps huge values and infinities from
    // overflowing there. With scale 100, a spacing of 0.285 gives about 28.5 units and lands on a
    // whole step, and 9.0 gives 900 and stops at that slider's 400.
    const double units = value * scale;
    if (std::isnan(units)) return;
    const double lo = slider->minimum();
    const double hi = slider->maximum();
    slider->setValue(round_half_even(std::clamp(units, lo, hi)));
}

// NaN leaves the shown number as it was; other values are rounded and limited by the spin box
// itself.
void set_spin_value(QDoubleSpinBox* spin, double value) {
    if (!std::isnan(value)) spin->setValue(value);
}

// Reverses set_slider_units at scale 100, so position 28 reads as 0.28. It does not suit the
// rotation sliders, which hold degrees, or size_slider, which has its own scale.
double units(const QSlider* slider) { return slider->value() / 100.0; }

// Has no parent yet; the layout that receives the label passes it to the widget that layout
// belongs to, which then owns it.
QLabel* muted_label(const QString& text) {
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("MutedLabel"));
    return label;
}

// Passing the group to the constructor installs the form as its layout, so the rows added later
// become children of the group.
QFormLayout* group_form(QGroupBox* group) {
    auto* form = new QFormLayout(group);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setContentsMargins(4, 5, 4, 3);
    form->setHorizontalSpacing(3);
    form->setVerticalSpacing(1);
    return form;
}

// A Quick Stroke row: the slider, then 3 px apart its value label.
QLabel* add_valued_row(QFormLayout* form, const QString& label, QSlider* slider) {
    // The text is seeded from the slider here because no valueChanged arrives for a starting
    // value; _connect keeps it current afterwards. The fixed width stops the slider from changing
    // length as the text grows from 5% to 400%.
    auto* value = muted_label(QString::number(slider->value()) + QLatin1Char('%'));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setFixedWidth(34);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    row->addWidget(slider, 1);
    row->addWidget(value);
    form->addRow(label, row);
    return value;
}

QPushButton* button(const QString& text, const QString& tooltip) {
    auto* b = new QPushButton(text);
    b->setToolTip(tooltip);
    return b;
}

}  // namespace

// Tracking makes valueChanged fire during a drag and not just on release, which is what lets the
// preview and the brush follow the handle. The range given here is also the limit set_slider_units
// clamps incoming state to.
QSlider* FloatingBrushPanel::_slider(int minimum, int maximum, int value, const QString& tooltip) {
    QSlider* slider = make_slider(minimum, maximum, value);
    slider->setMinimumWidth(68);
    slider->setTracking(true);
    if (!tooltip.isEmpty()) slider->setToolTip(tooltip);
    return slider;
}

// The order matters: the timer exists before anything can request a refresh, and the widgets exist
// before they are filled or connected.
FloatingBrushPanel::FloatingBrushPanel(QWidget* parent) : QWidget(parent), _categories(brush_categories()) {
    _preview_timer = new QTimer(this);
    _preview_timer->setSingleShot(true);
    _preview_timer->setInterval(PREVIEW_DELAY_MS);
    _build();
    // Filled before _connect, so the jump of the current index from none to the first row does not
    // run the category handler. The first preset list is therefore built by hand below.
    for (const auto& [category, names] : _categories) category_combo->addItem(category);
    _connect();
    _rebuild_presets(combo_source_text(category_combo));
    // The panel is not visible during construction, so this just leaves the preview marked dirty
    // and the first showEvent starts the timer.
    _request_preview_refresh();
}

// Creates the widgets with their starting values and connects none of them, so nothing is emitted
// while they are set up. Most are made without a parent and get one when their layout is attached.
void FloatingBrushPanel::_build() {
    setMinimumWidth(226);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(2, 2, 2, 2);
    root->setSpacing(2);

    auto* title = new QLabel(QStringLiteral("Brush Studio"));
    title->setObjectName(QStringLiteral("PanelTitle"));
    title->setToolTip(QStringLiteral("Preset, stroke, pressure and grain controls"));
    root->addWidget(title);
    preview = new BrushDesignPreview;
    root->addWidget(preview);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 1, 1);
    column->setSpacing(2);
    scroll->setWidget(content);
    root->addWidget(scroll, 1);

    // Category, tip and diameter.
    category_combo = new QComboBox;
    preset_combo = new QComboBox;
    preset_combo->setMinimumContentsLength(12);
    // Positions 0 to 1000 are converted by brush_to_slider and slider_to_brush and are not
    // percents. Slider and spin box both start from 4.0 px so that they agree before the first
    // state arrives.
    size_slider = _slider(0, 1000, brush_to_slider(4.0), QStringLiteral("Realtime logarithmic brush diameter"));
    size = new QDoubleSpinBox;
    size->setDecimals(3);
    size->setSingleStep(0.25);
    size->setSuffix(QStringLiteral(" px"));
    size->setFixedWidth(70);
    size->setRange(0.05, 256.0);
    size->setValue(4.0);
    auto* top = new QFormLayout;
    top->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    top->setHorizontalSpacing(4);
    top->setVerticalSpacing(2);
    top->addRow(QStringLiteral("Category"), category_combo);
    top->addRow(QStringLiteral("Brush tip"), preset_combo);
    auto* diameter = new QHBoxLayout;
    diameter->setContentsMargins(0, 0, 0, 0);
    diameter->addWidget(size_slider, 1);
    diameter->addWidget(size);
    top->addRow(QStringLiteral("Diameter"), diameter);
    column->addLayout(top);

    auto* quick = new QGroupBox(QStringLiteral("Quick Stroke"));
    QFormLayout* quick_form = group_form(quick);
    // These positions are hundredths: StreamLine starts at 0.55 and ends at 0.95, Spacing covers
    // 0.25 to 4.0, and Scatter goes up to 2.0.
    streamline = _slider(0, 95, 55, QStringLiteral("Stroke stabilization"));
    spacing = _slider(25, 400, 100, QStringLiteral("Stamp spacing multiplier"));
    scatter = _slider(0, 200, 0, QStringLiteral("Random offset around the stroke path"));
    streamline_value = add_valued_row(quick_form, QStringLiteral("StreamLine"), streamline);
    spacing_value = add_valued_row(quick_form, QStringLiteral("Spacing"), spacing);
    scatter_value = add_valued_row(quick_form, QStringLiteral("Scatter"), scatter);
    column->addWidget(quick);

    // Starts unchecked with a right arrow, matching the hidden controls below; _set_advanced_shown
    // changes arrow and visibility together from then on.
    advanced_button = new QToolButton;
    advanced_button->setCheckable(true);
    advanced_button->setText(QStringLiteral("Advanced Brush Controls"));
    advanced_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    advanced_button->setArrowType(Qt::RightArrow);
    column->addWidget(advanced_button);

    advanced_controls = new QWidget;
    auto* advanced = new QVBoxLayout(advanced_controls);
    advanced->setContentsMargins(0, 0, 0, 0);
    advanced->setSpacing(2);

    auto* paint = new QGroupBox(QStringLiteral("Paint"));
    QFormLayout* paint_form = group_form(paint);
    // Opacity and flow start at 1, so neither can be set to zero here; a state with flow 0 is
    // shown, and read back, as 0.01.
    brush_opacity = _slider(1, 100, 100, QStringLiteral("Final brush opacity"));
    flow = _slider(1, 100, 100, QStringLiteral("Paint deposited by each stamp"));
    // Holds whole degrees, so it is read as a plain number and not through units().
    rotation = _slider(0, 180, 0, QStringLiteral("Random stamp rotation"));
    follow = make_check(QStringLiteral("Rotate tip along stroke"), true);
    recolor_stamp = make_check(QStringLiteral("Recolor Stamp With Brush Color"), false);
    recolor_stamp->setToolTip(
        QStringLiteral("OFF preserves original stamp RGB/alpha exactly. ON tints stamps with the active brush color."));
    paint_form->addRow(QStringLiteral("Opacity"), brush_opacity);
    paint_form->addRow(QStringLiteral("Flow"), flow);
    paint_form->addRow(QStringLiteral("Rotation jitter"), rotation);
    paint_form->addRow(follow);
    paint_form->addRow(recolor_stamp);
    advanced->addWidget(paint);

    auto* pressure = new QGroupBox(QStringLiteral("Pressure and Taper"));
    QFormLayout* pressure_form = group_form(pressure);
    pressure_curve = make_double_spin(0.35, 2.5, 0.05, 1.0);
    pressure_smoothing = _slider(0, 92, 18, QStringLiteral("Pressure packet smoothing"));
    tilt_enabled = make_check(QStringLiteral("Tablet tilt enabled"), true);
    size_pressure = make_check(QStringLiteral("Pressure controls thickness"), true);
    opacity_pressure = make_check(QStringLiteral("Pressure controls opacity"), true);
    // The state holds minimum thickness, minimum opacity, taper length and sensitivity as whole
    // percents, as it does brush opacity. They go to and from these sliders unscaled, and just the
    // preview divides them by 100.
    minimum_size = _slider(0, 100, 2, QStringLiteral("Minimum pressure thickness"));
    minimum_opacity = _slider(0, 100, 5, QStringLiteral("Minimum pressure opacity"));
    start_taper = make_check(QStringLiteral("Thin stroke start"), false);
    end_taper = make_check(QStringLiteral("Thin stroke end"), false);
    taper_length = _slider(5, 200, 100, QStringLiteral("Pressure taper length"));
    pressure_sensitivity = _slider(50, 200, 115, QStringLiteral("Pressure response sensitivity"));
    pressure_form->addRow(QStringLiteral("Pressure curve"), pressure_curve);
    pressure_form->addRow(QStringLiteral("Smoothing"), pressure_smoothing);
    pressure_form->addRow(tilt_enabled);
    pressure_form->addRow(size_pressure);
    pressure_form->addRow(opacity_pressure);
    pressure_form->addRow(QStringLiteral("Minimum thickness"), minimum_size);
    pressure_form->addRow(QStringLiteral("Minimum opacity"), minimum_opacity);
    pressure_form->addRow(start_taper);
    pressure_form->addRow(end_taper);
    pressure_form->addRow(QStringLiteral("Taper length"), taper_length);
    pressure_form->addRow(QStringLiteral("Sensitivity"), pressure_sensitivity);
    advanced->addWidget(pressure);

    auto* dynamics = new QGroupBox(QStringLiteral("Dynamics"));
    QFormLayout* dynamics_form = group_form(dynamics);
    size_jitter = _slider(0, 95, 0, QStringLiteral("Random size variation"));
    opacity_jitter = _slider(0, 95, 0, QStringLiteral("Random opacity variation"));
    tilt_influence = _slider(0, 150, 28, QStringLiteral("Tablet tilt influence"));
    dynamics_form->addRow(QStringLiteral("Size jitter"), size_jitter);
    dynamics_form->addRow(QStringLiteral("Opacity jitter"), opacity_jitter);
    dynamics_form->addRow(QStringLiteral("Tilt influence"), tilt_influence);
    advanced->addWidget(dynamics);

    auto* texture = new QGroupBox(QStringLiteral("Texture"));
    QFormLayout* texture_form = group_form(texture);
    texture_override = new QComboBox;
    // The key travels as item data, so lookups do not depend on the visible label.
    for (const TextureChoice& choice : TEXTURES)
        texture_override->addItem(QString::fromLatin1(choice.label), QString::fromLatin1(choice.key));
    texture_scale = _slider(25, 400, 100, QStringLiteral("Texture scale"));
    texture_strength = _slider(5, 200, 100, QStringLiteral("Texture alpha strength"));
    texture_contrast = _slider(25, 300, 100, QStringLiteral("Texture alpha contrast"));
    // Ends at 359 because 360 degrees is the same angle as 0; _apply_state wraps incoming angles
    // to fit.
    texture_rotation = _slider(0, 359, 0, QStringLiteral("Texture rotation"));
    texture_form->addRow(QStringLiteral("Texture"), texture_override);
    texture_form->addRow(QStringLiteral("Scale"), texture_scale);
    texture_form->addRow(QStringLiteral("Strength"), texture_strength);
    texture_form->addRow(QStringLiteral("Contrast"), texture_contrast);
    texture_form->addRow(QStringLiteral("Rotation"), texture_rotation);
    advanced->addWidget(texture);

    texture_status = muted_label(QStringLiteral("No custom grain texture loaded"));
    texture_status->setWordWrap(true);
    // Both names point to the same label, so a text set through one shows through the other.
    custom_texture_label = texture_status;
    advanced->addWidget(texture_status);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(2);
    stamp_button = button(QStringLiteral("Import Stamp…"), QStringLiteral("Import custom stamp"));
    grain_button = button(QStringLiteral("Grain…"), QStringLiteral("Import custom grain texture"));
    clear_grain_button = button(QStringLiteral("Clear"), QStringLiteral("Remove custom grain texture"));
    buttons->addWidget(stamp_button);
    buttons->addWidget(grain_button);
    buttons->addWidget(clear_grain_button);
    advanced->addLayout(buttons);
    // An explicit hide stays in force when the panel itself is shown, so the section remains
    // closed until the button is toggled.
    advanced_controls->hide();
    column->addWidget(advanced_controls);
    column->addStretch(1);
}

// Runs once, after the widgets hold their starting values. Calling it again would double the
// connections and so send each edit twice.
void FloatingBrushPanel::_connect() {
    // The emitter is a pointer to one of the _emit methods and is captured by value, since the
    // inner lambda outlives this call. The panel is the context object, so the connection ends
    // with it.
    const auto on_slider = [this](QSlider* slider, Emitter emitter) {
        connect(slider, &QSlider::valueChanged, this, [this, emitter] { _changed(emitter); });
    };
    const auto on_check = [this](QCheckBox* box, Emitter emitter) {
        connect(box, &QCheckBox::toggled, this, [this, emitter] { _changed(emitter); });
    };

    // Relists the presets but sends no preset_requested, because _rebuild_presets blocks the
    // preset combo while it works.
    connect(category_combo, &QComboBox::currentIndexChanged, this, [this] {
        run_command(this, QStringLiteral("Brush category"),
                    [this] { _rebuild_presets(combo_source_text(category_combo)); });
    });
    connect(preset_combo, &QComboBox::currentIndexChanged, this, &FloatingBrushPanel::_preset_changed);
    connect(size, &QDoubleSpinBox::valueChanged, this, &FloatingBrushPanel::_size_typed);
    connect(size_slider, &QSlider::valueChanged, this, &FloatingBrushPanel::_size_dragged);

    // These sliders get a second connection that bypasses _changed, so the percent labels also
    // follow values written by set_state.
    for (auto [slider, label] : {std::pair{streamline, streamline_value}, std::pair{spacing, spacing_value},
                                 std::pair{scatter, scatter_value}}) {
        connect(slider, &QSlider::valueChanged, label,
                [label](int value) { label->setText(QString::number(value) + QLatin1Char('%')); });
    }

    on_slider(brush_opacity, &FloatingBrushPanel::_emit_brush_opacity);
    // Any one of these controls sends the values of the whole dynamics group, the follow check box
    // included.
    for (QSlider* slider : {flow, spacing, streamline, scatter, rotation})
        on_slider(slider, &FloatingBrushPanel::_emit_dynamics);
    on_check(follow, &FloatingBrushPanel::_emit_dynamics);
    on_check(recolor_stamp, &FloatingBrushPanel::_emit_stamp_recolor);
    connect(pressure_curve, &QDoubleSpinBox::valueChanged, this,
            [this] { _changed(&FloatingBrushPanel::_emit_pressure); });
    on_slider(pressure_smoothing, &FloatingBrushPanel::_emit_pressure);
    on_check(tilt_enabled, &FloatingBrushPanel::_emit_pressure);
    for (QCheckBox* box : {size_pressure, opacity_pressure})
        on_check(box, &FloatingBrushPanel::_emit_pressure_dynamics);
    for (QSlider* slider : {minimum_size, minimum_opacity})
        on_slider(slider, &FloatingBrushPanel::_emit_pressure_dynamics);
    for (QCheckBox* box : {start_taper, end_taper}) on_check(box, &FloatingBrushPanel::_emit_stroke_taper);
    for (QSlider* slider : {taper_length, pressure_sensitivity})
        on_slider(slider, &FloatingBrushPanel::_emit_stroke_taper);
    for (QSlider* slider : {size_jitter, opacity_jitter, tilt_influence, texture_scale, texture_strength,
                            texture_contrast, texture_rotation})
        on_slider(slider, &FloatingBrushPanel::_emit_advanced);
    // This fires for selections made in code too, which is how set_texture_override gets its
    // signal sent.
    connect(texture_override, &QComboBox::currentIndexChanged, this,
            [this] { _changed(&FloatingBrushPanel::_emit_advanced); });

    connect(advanced_button, &QToolButton::toggled, this, &FloatingBrushPanel::_set_advanced_shown);
    // The three buttons skip _changed: a click alters no value shown here, and set_state never
    // clicks them, so neither a refresh nor the _syncing test is needed.
    connect(stamp_button, &QPushButton::clicked, this, [this] { Q_EMIT custom_stamp_requested(); });
    connect(grain_button, &QPushButton::clicked, this, [this] { Q_EMIT custom_texture_requested(); });
    connect(clear_grain_button, &QPushButton::clicked, this, [this] { Q_EMIT custom_texture_clear_requested(); });
    connect(_preview_timer, &QTimer::timeout, this, &FloatingBrushPanel::_refresh_preview);
}

// ---- State ---------------------------------------------------------------------------

void FloatingBrushPanel::set_state(const BrushStudioState& state) {
    // The flag goes up before the first widget is written, because Qt calls the handlers
    // synchronously from inside each setter. The scope guard lowers it on every way out, an
    // exception included, and then asks for one refresh, which also covers a state that changed
    // nothing but the preview colour.
    _state = state;
    _syncing = true;
    const auto done = qScopeGuard([this] {
        _syncing = false;
        _request_preview_refresh();
    });
    _apply_state(state);
}

// Relies on set_state having raised _syncing. Most widgets are not blocked, so their handlers run
// for each changed value and would otherwise send the brush back in pieces.
void FloatingBrushPanel::_apply_state(const BrushStudioState& s) {
    // An unknown preset gives null here and falls back to the Pencils category.
    const BrushSpec* spec = find_brush_preset(s.preset);
    const QString category = spec ? spec->category_or("Other") : QStringLiteral("Pencils");
    // The same category lists the same presets: no rebuild then.
    if (combo_source_text(category_combo) != category) set_combo_source_text(category_combo, category);
    // Must follow the category: changing that refills this combo through its signal, and the
    // preset's row may not exist before then.
    set_combo_source_text(preset_combo, s.preset);

    // A changed size already moves the slider through _size_typed. The slider is set again below
    // for the case where the number stayed the same and no signal came, and is blocked so that its
    // coarser position cannot overwrite the exact size.
    set_spin_value(size, s.size);
    {
        const QSignalBlocker blocker(size_slider);
        size_slider->setValue(brush_to_slider(s.size));
    }
    set_slider_units(flow, s.flow, 100.0);
    set_slider_units(spacing, s.spacing, 100.0);
    set_slider_units(streamline, s.streamline, 100.0);
    set_slider_units(scatter, s.scatter, 100.0);
    // Already in degrees, so the default scale of 1 applies.
    set_slider_units(rotation, s.rotation_jitter);
    follow->setChecked(s.follow_stroke_rotation);
    set_slider_units(size_jitter, s.size_jitter, 100.0);
    set_slider_units(opacity_jitter, s.opacity_jitter, 100.0);
    set_slider_units(tilt_influence, s.tilt_influence, 100.0);
    // A key that no row has selects the first row here, whereas set_texture_override leaves the
    // selection alone.
    int texture_row = 0;
    for (int row = 0; row < texture_override->count(); ++row)
        if (texture_override->itemData(row).toString() == s.texture_override) texture_row = row;
    texture_override->setCurrentIndex(texture_row);
    set_slider_units(texture_scale, s.texture_scale, 100.0);
    set_slider_units(texture_strength, s.texture_strength, 100.0);
    set_slider_units(texture_contrast, s.texture_contrast, 100.0);
    // Rounding comes before wrapping: 359.6 becomes 360 and then 0, while wrapping first would
    // leave 360 to be clamped to 359. Negative angles wrap upward, so -90 shows as 270. NaN keeps
    // the angle shown.
    if (!std::isnan(s.texture_rotation))
        set_slider_units(texture_rotation, floor_mod(round_half_even_d(s.texture_rotation), 360.0));
    brush_opacity->setValue(s.brush_opacity);
    recolor_stamp->setChecked(s.stamp_recolor);
    set_spin_value(pressure_curve, s.pressure_curve);
    set_slider_units(pressure_smoothing, s.pressure_smoothing, 100.0);
    tilt_enabled->setChecked(s.tilt_enabled);
    size_pressure->setChecked(s.size_pressure);
    opacity_pressure->setChecked(s.opacity_pressure);
    minimum_size->setValue(s.minimum_size);
    minimum_opacity->setValue(s.minimum_opacity);
    start_taper->setChecked(s.start_taper);
    end_taper->setChecked(s.end_taper);
    taper_length->setValue(s.taper_length);
    pressure_sensitivity->setValue(s.pressure_sensitivity);
    // Needs no refresh request of its own, since the guard in set_state makes one afterwards.
    if (s.color.isValid()) _preview_color = s.color;
}

// Leaves _syncing alone, so a new row is treated like a user's choice. Selecting the row that is
// already current makes Qt emit nothing.
void FloatingBrushPanel::set_texture_override(const QString& key) {
    for (int row = 0; row < texture_override->count(); ++row) {
        if (texture_override->itemData(row).toString() == key) {
            texture_override->setCurrentIndex(row);
            return;
        }
    }
}

// Shows just the file name, without its folder, and touches neither the texture combo nor the
// stored state.
void FloatingBrushPanel::set_custom_texture_status(const QString& path) {
    texture_status->setText(path.isEmpty() ? QStringLiteral("No custom grain texture loaded")
                                           : QStringLiteral("Custom grain: %1").arg(QFileInfo(path).fileName()));
}

void FloatingBrushPanel::set_preview_color(const QColor& color) {
    if (!color.isValid()) return;
    _preview_color = color;
    _request_preview_refresh();
}

// The scales must mirror those in _apply_state: a tilt influence of 0.28 is shown as 28 and comes
// back as 0.28, while the rotation stays in degrees. Values finer than a slider step come back
// rounded.
AdvancedDynamicsOptions FloatingBrushPanel::advanced_dynamics() const {
    AdvancedDynamicsOptions out;
    out.size_jitter = units(size_jitter);
    out.opacity_jitter = units(opacity_jitter);
    out.tilt_influence = units(tilt_influence);
    out.texture_override = texture_override->currentData().toString();
    out.texture_scale = units(texture_scale);
    out.texture_strength = units(texture_strength);
    out.texture_contrast = units(texture_contrast);
    out.texture_rotation = double(texture_rotation->value());
    return out;
}

// The state's whole percents become fractions here, so a sensitivity of 115 is drawn as 1.15. The
// two rotations stay in degrees and the size in pixels.
BrushDesignValues FloatingBrushPanel::preview_values() const {
    BrushDesignValues v;
    v.preset = combo_source_text(preset_combo);
    v.size = size->value();
    v.color = _preview_color;
    v.brush_opacity = units(brush_opacity);
    v.flow = units(flow);
    v.spacing = units(spacing);
    v.streamline = units(streamline);
    v.scatter = units(scatter);
    v.rotation_jitter = double(rotation->value());
    v.follow = follow->isChecked();
    v.size_jitter = units(size_jitter);
    v.opacity_jitter = units(opacity_jitter);
    v.tilt_influence = units(tilt_influence);
    v.texture = texture_override->currentData().toString();
    v.texture_scale = units(texture_scale);
    v.texture_strength = units(texture_strength);
    v.texture_contrast = units(texture_contrast);
    v.texture_rotation = double(texture_rotation->value());
    v.pressure_curve = pressure_curve->value();
    v.pressure_smoothing = units(pressure_smoothing);
    v.size_pressure = size_pressure->isChecked();
    v.opacity_pressure = opacity_pressure->isChecked();
    v.minimum_size = units(minimum_size);
    v.minimum_opacity = units(minimum_opacity);
    v.start_taper = start_taper->isChecked();
    v.end_taper = end_taper->isChecked();
    v.taper_length = units(taper_length);
    v.pressure_sensitivity = units(pressure_sensitivity);
    return v;
}

// ---- Lists ----------------------------------------------------------------------------

void FloatingBrushPanel::_rebuild_presets(const QString& category) {
    // Read before the list is cleared, since clearing loses the selection.
    const QString current = combo_source_text(preset_combo);
    // Null for a category that is not listed; the combo then ends up empty.
    const QStringList* names = _categories.find(category);
    {
        // Clearing and refilling move the current index, and without the blocker _preset_changed
        // would request whichever preset came first.
        const QSignalBlocker blocker(preset_combo);
        preset_combo->clear();
        if (names) preset_combo->addItems(*names);
        // Falls back to the first row when the earlier preset is not in this category.
        if (!set_combo_source_text(preset_combo, current) && preset_combo->count() > 0)
            preset_combo->setCurrentIndex(0);
    }
    apply_language(preset_combo, current_language());
    // Needed because the blocked combo could not trigger the refresh through _preset_changed.
    _request_preview_refresh();
}

void FloatingBrushPanel::_preset_changed() {
    // The refresh is requested even while syncing, since the preview must follow a pushed state as
    // well; only the signal is held back. A name with no known preset, such as that of an empty
    // list, is not sent.
    run_command(this, QStringLiteral("Choose a brush"), [this] {
        _request_preview_refresh();
        if (_syncing) return;
        const QString name = combo_source_text(preset_combo);
        if (find_brush_preset(name)) Q_EMIT preset_requested(name);
    });
}

// ---- Handlers -------------------------------------------------------------------------

void FloatingBrushPanel::_changed(Emitter emit_group) {
    // The widget already holds its new value when its signal arrives, so the emitter can read the
    // whole group straight from the controls.
    run_command(this, QStringLiteral("Brush Studio"), [this, emit_group] {
        _request_preview_refresh();
        if (!_syncing) (this->*emit_group)();
    });
}

// Blocking the slider breaks the loop: its move would otherwise call _size_dragged, which would
// replace the typed number with the size of the nearest slider position.
void FloatingBrushPanel::_size_typed(double value) {
    {
        const QSignalBlocker blocker(size_slider);
        size_slider->setValue(brush_to_slider(value));
    }
    _size_changed(value);
}

// The mirror image of _size_typed. The spin box rounds to three decimals, but the signal carries
// the unrounded size computed from the position.
void FloatingBrushPanel::_size_dragged(int position) {
    const double value = slider_to_brush(position);
    {
        const QSignalBlocker blocker(size);
        size->setValue(value);
    }
    _size_changed(value);
}

// Reached once per edit, since the caller has blocked the other size control.
void FloatingBrushPanel::_size_changed(double value) {
    run_command(this, QStringLiteral("Brush size"), [this, value] {
        _request_preview_refresh();
        if (!_syncing) Q_EMIT size_requested(value);
    });
}

void FloatingBrushPanel::_set_advanced_shown(bool shown) {
    advanced_controls->setVisible(shown);
    advanced_button->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
}

// Sends the whole percent, 1 to 100, unlike flow, which leaves as a fraction.
void FloatingBrushPanel::_emit_brush_opacity() { Q_EMIT brush_opacity_requested(brush_opacity->value()); }

// The first four values are fractions and the rotation is in degrees; the argument order must
// match the signal, as the compiler cannot tell the doubles apart.
void FloatingBrushPanel::_emit_dynamics() {
    Q_EMIT dynamics_requested(units(flow), units(spacing), units(streamline), units(scatter), double(rotation->value()),
                              follow->isChecked());
}

void FloatingBrushPanel::_emit_stamp_recolor() { Q_EMIT stamp_recolor_requested(recolor_stamp->isChecked()); }

void FloatingBrushPanel::_emit_pressure() {
    Q_EMIT pressure_requested(pressure_curve->value(), units(pressure_smoothing), tilt_enabled->isChecked());
}

// The two minimums leave as whole percents, the form BrushStudioState holds them in.
void FloatingBrushPanel::_emit_pressure_dynamics() {
    Q_EMIT pressure_dynamics_requested(size_pressure->isChecked(), opacity_pressure->isChecked(), minimum_size->value(),
                                       minimum_opacity->value());
}

// Length and sensitivity leave as whole percents too, so 115 is sent as 115 and not 1.15.
void FloatingBrushPanel::_emit_stroke_taper() {
    Q_EMIT stroke_taper_requested(start_taper->isChecked(), end_taper->isChecked(), taper_length->value(),
                                  pressure_sensitivity->value());
}

void FloatingBrushPanel::_emit_advanced() { Q_EMIT advanced_dynamics_requested(advanced_dynamics()); }

// ---- Preview --------------------------------------------------------------------------

void FloatingBrushPanel::_request_preview_refresh() {
    // Set even while hidden, so that showEvent knows a refresh is owed.
    _preview_dirty = true;
    if (!isVisible()) return;
    // A running timer is not restarted. During a steady drag the preview thus updates about every
    // 24 ms, whereas a restart on each change would postpone it until the drag paused.
    if (!_preview_timer->isActive()) _preview_timer->start();
}

void FloatingBrushPanel::_refresh_preview() {
    run_command(this, QStringLiteral("Brush preview"), [this] {
        // Returning here leaves the dirty flag set, so the refresh is made up for at the next
        // show.
        if (!isVisible()) return;
        preview->set_design(preview_values());
        // Cleared after the preview has taken the values, so a failure in set_design leaves the
        // refresh pending.
        _preview_dirty = false;
    });
}

void FloatingBrushPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Picks up changes made while the panel was hidden, as well as the first drawing after
    // construction.
    if (_preview_dirty && !_preview_timer->isActive()) _preview_timer->start();
}

void FloatingBrushPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Drops the pending tick but keeps _preview_dirty, so a refresh cut off by hiding is done when
    // the panel is shown again.
    _preview_timer->stop();
}

}  // namespace ov
