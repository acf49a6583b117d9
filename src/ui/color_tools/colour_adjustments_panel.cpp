/*
 * Builds the colour panel from two small tables and turns control movement into signals; it
 * changes no layer itself. Each slider change goes through _slider_changed, which refreshes the
 * labels and starts a short timer, and _emit_values then sends one full set of values read from
 * the controls. Edits are bracketed by edit_started and edit_finished, opened in one of three
 * ways: a held slider, a slider moved without being held, or a toggle press. A value edit still
 * open is closed before a slider or toggle edit starts, so the brackets do not nest.
 * set_adjustments goes the other way and raises _syncing, so that loading a record is not reported
 * as an edit.
 */
#include "ui/color_tools/colour_adjustments_panel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "core/numeric.h"
#include "ui/toolbar/panel_widgets.h"

namespace ov {

namespace {

// One automatic command: the button text, and the mode string that auto_requested carries to the
// receiver. The receiver sees the mode alone, so a label can change freely while a mode cannot.
struct AutoButton {
    const char* label;
    const char* mode;
};

constexpr AutoButton AUTO_BUTTONS[] = {
    {"Auto Enhance", "enhance"},       {"Auto Levels", "levels"},
    {"Auto Contrast", "contrast"},     {"Auto White Balance", "white_balance"},
    {"Auto Saturation", "saturation"}, {"Build Palette", "palette"},
};

// How a slider's whole number is written in its label. It affects the text alone; the value handed
// out comes from SliderRow::scale.
enum class Shown { Integer, Gamma, Exposure, Percent, Degrees };

// One adjustment slider. The name is the key in controls and labels and is also spelled out in
// values() and set_adjustments, so renaming or adding a row means changing those two as well.
struct SliderRow {
    const char* name;
    const char* label;
    int minimum, maximum, initial;
    Shown shown;
    double scale;  // slider value x scale = the field's value
};

// Sliders hold whole numbers, so fractional fields are stored in hundredths: gamma 10 to 400
// stands for 0.10 to 4.00. Black stops at 254 and white starts at 1, which leaves room for white
// to stay at least one step above black at both ends.
constexpr SliderRow SLIDERS[] = {
    {"black_point", "Black point", 0, 254, 0, Shown::Integer, 1.0},
    {"white_point", "White point", 1, 255, 255, Shown::Integer, 1.0},
    {"gamma", "Gamma", 10, 400, 100, Shown::Gamma, 0.01},
    {"exposure", "Exposure", -400, 400, 0, Shown::Exposure, 0.01},
    {"brightness", "Brightness", -100, 100, 0, Shown::Percent, 0.01},
    {"contrast", "Contrast", -100, 100, 0, Shown::Percent, 0.01},
    {"hue_shift", "Hue", -180, 180, 0, Shown::Degrees, 1.0},
    {"saturation", "Saturation", -100, 100, 0, Shown::Percent, 0.01},
    {"vibrance", "Vibrance", -100, 100, 0, Shown::Percent, 0.01},
    {"temperature", "Temperature", -100, 100, 0, Shown::Percent, 0.01},
    {"tint", "Tint", -100, 100, 0, Shown::Percent, 0.01},
};

// Linear search by key. The reference points into the constant table, so it stays valid for the
// whole run.
const SliderRow& row_of(const QString& name) {
    for (const SliderRow& row : SLIDERS)
        if (name == QLatin1String(row.name)) return row;
    // An unknown name falls back to the first row, whose scale is 1.0.
    return SLIDERS[0];
}

// Zero counts as positive and reads "+0"; a negative number brings its own minus sign.
QString signed_integer(int value) { return (value >= 0 ? QStringLiteral("+") : QString()) + QString::number(value); }

// Formats a raw slider position, not the scaled value: 125 reads "1.25" as Gamma, "+1.25 EV" as
// Exposure and "+125%" as Percent.
QString label_text(Shown shown, int value) {
    switch (shown) {
        case Shown::Integer:
            return QString::number(value);
        case Shown::Gamma:
            return QString::number(value / 100.0, 'f', 2);
        case Shown::Exposure:
            return (value >= 0 ? QStringLiteral("+") : QString()) + QString::number(value / 100.0, 'f', 2) +
                   QStringLiteral(" EV");
        case Shown::Percent:
            return signed_integer(value) + QStringLiteral("%");
        case Shown::Degrees:
            return signed_integer(value) + QStringLiteral("°");
    }
    // Reached only by a value outside the enumeration; the switch returns for each of the five
    // kinds.
    return QString();
}

// A check box that reports a left press and its release, clicked or not.
class EditToggle : public QCheckBox {
public:
    using QCheckBox::QCheckBox;
    // Runs after each left release, also when the pointer has left the box and no click follows.
    // May be empty.
    std::function<void()> on_release;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        const bool left = event->button() == Qt::LeftButton;
        // The base handler must run first: it emits clicked, so _finish_toggle has closed the edit
        // before on_release asks whether one is still open.
        QCheckBox::mouseReleaseEvent(event);
        if (left && on_release) on_release();
    }
};

}  // namespace

ColourAdjustmentsPanel::ColourAdjustmentsPanel(QWidget* parent) : QWidget(parent) {
    _pending_emit.setSingleShot(true);
    _pending_emit.setInterval(85);
    // The timeout reads the controls when it fires, so the one emission carries the latest
    // positions and not those that started the timer.
    connect(&_pending_emit, &QTimer::timeout, this, &ColourAdjustmentsPanel::_emit_values);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(7);

    auto* colours_group = new QGroupBox(QStringLiteral("Drawing colours"), this);
    auto* colours = new QGridLayout(colours_group);
    primary_button = new QPushButton(QStringLiteral("Primary"), colours_group);
    secondary_button = new QPushButton(QStringLiteral("Secondary"), colours_group);
    swap_button = new QPushButton(QStringLiteral("Swap"), colours_group);
    default_button = new QPushButton(QStringLiteral("Black / White"), colours_group);
    colours->addWidget(primary_button, 0, 0);
    colours->addWidget(secondary_button, 0, 1);
    colours->addWidget(swap_button, 1, 0);
    colours->addWidget(default_button, 1, 1);
    column->addWidget(colours_group);

    auto* auto_group = new QGroupBox(QStringLiteral("Automatic colour"), this);
    auto* autos = new QGridLayout(auto_group);
    int index = 0;
    for (const AutoButton& entry : AUTO_BUTTONS) {
        auto* button = new QPushButton(QString::fromLatin1(entry.label), auto_group);
        // The lambda captures its own copy of the mode, as the loop variable is gone by the time
        // the button is clicked.
        const QString mode = QString::fromLatin1(entry.mode);
        connect(button, &QPushButton::clicked, this, [this, mode] { Q_EMIT auto_requested(mode); });
        // Two buttons to a row: index 3 lands in row 1, column 1.
        autos->addWidget(button, index / 2, index % 2);
        auto_buttons.append(button);
        ++index;
    }
    column->addWidget(auto_group);

    auto* layer_group = new QGroupBox(QStringLiteral("Active layer colour adjustments"), this);
    auto* grid = new QGridLayout(layer_group);
    grid->setColumnStretch(1, 1);
    int row = 0;
    for (const SliderRow& entry : SLIDERS) {
        const QString name = QString::fromLatin1(entry.name);
        auto* slider = new QSlider(Qt::Horizontal, layer_group);
        // Range and start value are set before valueChanged is connected. For gamma the range
        // alone moves the value from 0 to 10, and _slider_changed would then reach for labels and
        // sliders that do not exist yet.
        slider->setRange(entry.minimum, entry.maximum);
        slider->setValue(entry.initial);
        auto* value = new QLabel(layer_group);
        value->setMinimumWidth(54);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(new QLabel(QString::fromLatin1(entry.label), layer_group), row, 0);
        grid->addWidget(slider, row, 1);
        grid->addWidget(value, row, 2);
        controls.insert(name, slider);
        labels.insert(name, value);
        // A QMap iterates in key order, so this list is what keeps the order of the rows on
        // screen.
        control_order.append(name);
        connect(slider, &QSlider::valueChanged, this, [this, name] { _slider_changed(name); });
        connect(slider, &QSlider::sliderPressed, this, &ColourAdjustmentsPanel::_start_slider);
        connect(slider, &QSlider::sliderReleased, this, &ColourAdjustmentsPanel::_finish_slider);
        ++row;
    }
    // Starts as checked or not before the signals are connected. Three paths end up in the edit
    // bracket: pressed opens it, clicked closes it with new values, and a release without a click
    // closes it without values.
    auto make_toggle = [&](const QString& text, bool checked) {
        auto* toggle = new EditToggle(text, layer_group);
        toggle->setChecked(checked);
        toggle->on_release = [this] { _cancel_toggle(); };
        connect(toggle, &QCheckBox::pressed, this, &ColourAdjustmentsPanel::_start_toggle);
        connect(toggle, &QCheckBox::clicked, this, &ColourAdjustmentsPanel::_finish_toggle);
        return toggle;
    };
    enabled = make_toggle(QStringLiteral("Enable colour adjustments"), true);
    grayscale = make_toggle(QStringLiteral("Grayscale"), false);
    invert = make_toggle(QStringLiteral("Invert"), false);
    // The row counter now stands just past the last slider, so the toggles follow however many
    // sliders the table holds.
    grid->addWidget(enabled, row, 0, 1, 3);
    grid->addWidget(grayscale, row + 1, 0, 1, 2);
    grid->addWidget(invert, row + 1, 2);
    column->addWidget(layer_group);

    reset_button = new QPushButton(QStringLiteral("Reset Active Layer Colour"), this);
    column->addWidget(reset_button);
    status = new QLabel(QStringLiteral("Fast proxy preview while dragging; full-quality colour is rebuilt on release."),
                        this);
    status->setWordWrap(true);
    column->addWidget(status);
    column->addStretch(1);

    connect(primary_button, &QPushButton::clicked, this, [this] { Q_EMIT primary_requested(); });
    connect(secondary_button, &QPushButton::clicked, this, [this] { Q_EMIT secondary_requested(); });
    connect(swap_button, &QPushButton::clicked, this, [this] { Q_EMIT swap_requested(); });
    connect(default_button, &QPushButton::clicked, this, [this] { Q_EMIT default_colors_requested(); });
    connect(reset_button, &QPushButton::clicked, this, [this] { Q_EMIT reset_requested(); });
    // No label has text until now; this first fill needs every slider and label to be in the maps.
    _refresh_labels();
}

ColorAdjustmentValues ColourAdjustmentsPanel::values() const {
    const auto field = [this](const char* name) {
        const QString key = QString::fromLatin1(name);
        // Slider position times scale: gamma at 125 gives 1.25. The key must be one of the table's
        // names, since a missing slider would be a null pointer here.
        return controls.value(key)->value() * row_of(key).scale;
    };
    ColorAdjustmentValues v;
    v.enabled = enabled->isChecked();
    v.black_point = field("black_point");
    v.white_point = field("white_point");
    v.gamma = field("gamma");
    v.exposure = field("exposure");
    v.brightness = field("brightness");
    v.contrast = field("contrast");
    v.hue_shift = field("hue_shift");
    v.saturation = field("saturation");
    v.vibrance = field("vibrance");
    v.temperature = field("temperature");
    v.tint = field("tint");
    v.grayscale = grayscale->isChecked();
    v.invert = invert->isChecked();
    return v;
}

// Runs for user changes and for setValue alike, including the setValue calls it makes itself.
// While _syncing is set it only refreshes the labels.
void ColourAdjustmentsPanel::_slider_changed(const QString& name) {
    if (!_syncing && !_value_edit_open) {
        // A held slider already has its edit from _start_slider. With none held, the change came
        // from a key, the wheel or a groove click, so the edit is opened here and stays open until
        // the next emission; further steps before that join it.
        const bool held = std::any_of(controls.begin(), controls.end(), [](QSlider* s) { return s->isSliderDown(); });
        if (!held) {
            _value_edit_open = true;
            Q_EMIT edit_started();
        }
    }
    // Keeps black below white by pushing the other slider: black moved to 180 with white at 180
    // sets white to 181. That setValue re-enters this method under the other name, finds the pair
    // in order and goes no further. When a record is loaded the push is off, or setting one point
    // could shift the other halfway through.
    if (!_syncing) {
        QSlider* black = controls.value(QStringLiteral("black_point"));
        QSlider* white = controls.value(QStringLiteral("white_point"));
        if (name == QLatin1String("black_point") && black->value() >= white->value())
            white->setValue(std::min(255, black->value() + 1));
        else if (name == QLatin1String("white_point") && white->value() <= black->value())
            black->setValue(std::max(0, white->value() - 1));
    }
    _refresh_labels();
    // A running timer is not restarted. Restarting would put the emission off for as long as the
    // slider keeps moving, and the live preview would stall.
    if (!_syncing && !_pending_emit.isActive()) _pending_emit.start();
}

// Sends the current values, then closes a value edit if one is open. During a drag none is open,
// so just values_changed goes out and the edit lasts until the release.
void ColourAdjustmentsPanel::_emit_values() {
    if (_syncing) return;
    Q_EMIT values_changed(values());
    if (_value_edit_open) {
        _value_edit_open = false;
        Q_EMIT edit_finished();
    }
}

// Flushes a value edit at once instead of waiting for the timer, so its values and its
// edit_finished come before the next edit_started.
void ColourAdjustmentsPanel::_close_value_edit() {
    if (!_value_edit_open) return;
    _pending_emit.stop();
    _emit_values();
    _value_edit_open = false;
}

// A key step made less than 85 ms before the press may still wait for its emission; it is finished
// first as an edit of its own.
void ColourAdjustmentsPanel::_start_slider() {
    _close_value_edit();
    Q_EMIT edit_started();
}

void ColourAdjustmentsPanel::_finish_slider() {
    // The final values are sent here directly. A timer left running would send them again after
    // edit_finished, outside any edit.
    _pending_emit.stop();
    if (!_syncing) Q_EMIT values_changed(values());
    Q_EMIT edit_finished();
}

void ColourAdjustmentsPanel::_start_toggle() {
    // Qt emits pressed again when the pointer is dragged off the box and back with the button
    // down; that is still the same edit.
    if (_toggle_edit_open) return;
    _close_value_edit();
    _toggle_edit_open = true;
    Q_EMIT edit_started();
}

// The box already has its new state when clicked arrives, so values() includes it. The flag is
// cleared first, which makes the release callback that follows do nothing.
void ColourAdjustmentsPanel::_finish_toggle() {
    _toggle_edit_open = false;
    Q_EMIT values_changed(values());
    Q_EMIT edit_finished();
}

// After a normal click the flag is already down and this returns. Otherwise the edit is closed
// with no values_changed, because the toggle did not change.
void ColourAdjustmentsPanel::_cancel_toggle() {
    if (!_toggle_edit_open) return;
    _toggle_edit_open = false;
    Q_EMIT edit_finished();
}

void ColourAdjustmentsPanel::_refresh_labels() {
    for (const SliderRow& entry : SLIDERS) {
        const QString name = QString::fromLatin1(entry.name);
        labels.value(name)->setText(label_text(entry.shown, controls.value(name)->value()));
    }
}

void ColourAdjustmentsPanel::set_adjustments(const ColorAdjustments& adjustments, bool available) {
    _adjustments = adjustments;
    _available = available;
    // Set before the first setValue and put back to its earlier state on leaving, by whichever
    // path.
    QScopedValueRollback<bool> syncing(_syncing, true);
    const ColorAdjustments a = adjustments.normalized();
    // The inverse of the table's scales: fields with scale 0.01 are multiplied by 100, so a gamma
    // of 1.25 becomes 125. Finer fractions are rounded to a whole step on the slider, while
    // adjustments() still returns the record as it was given.
    const std::pair<const char*, int> slider_values[] = {
        {"black_point", round_half_even(a.black_point)},
        {"white_point", round_half_even(a.white_point)},
        {"gamma", round_half_even(a.gamma * 100.0)},
        {"exposure", round_half_even(a.exposure * 100.0)},
        {"brightness", round_half_even(a.brightness * 100.0)},
        {"contrast", round_half_even(a.contrast * 100.0)},
        {"hue_shift", round_half_even(a.hue_shift)},
        {"saturation", round_half_even(a.saturation * 100.0)},
        {"vibrance", round_half_even(a.vibrance * 100.0)},
        {"temperature", round_half_even(a.temperature * 100.0)},
        {"tint", round_half_even(a.tint * 100.0)},
    };
    for (const auto& [name, value] : slider_values) controls.value(QString::fromLatin1(name))->setValue(value);
    // setChecked emits neither pressed nor clicked, so no toggle edit opens here.
    enabled->setChecked(a.enabled);
    grayscale->setChecked(a.grayscale);
    invert->setChecked(a.invert);
    // The drawing colour and automatic buttons stay usable when no layer can be adjusted.
    for (QSlider* slider : controls) slider->setEnabled(available);
    for (QCheckBox* toggle : {enabled, grayscale, invert}) toggle->setEnabled(available);
    reset_button->setEnabled(available);
    status->setText(available ? QStringLiteral("Fast proxy preview while dragging; full quality is rebuilt on release.")
                              : QStringLiteral("Select a raster or text layer to edit its colour."));
    _refresh_labels();
}

void ColourAdjustmentsPanel::set_swatches(const QColor& primary, const QColor& secondary) {
    const auto style = [](QPushButton* button, const QColor& color, const QString& title) {
        // An invalid colour leaves the button with the text and style it already has.
        if (!color.isValid()) return;
        button->setText(title + QStringLiteral("  ") + upper_hex_rgb(color));
        button->setStyleSheet(color_button_style(color));
    };
    style(primary_button, primary, QStringLiteral("Primary"));
    style(secondary_button, secondary, QStringLiteral("Secondary"));
}

}  // namespace ov
