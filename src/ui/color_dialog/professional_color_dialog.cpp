/*
 * Keeps one current colour in step across a wheel, seven sliders, a hex field, previews and rows
 * of swatches. Each control's handler builds a complete colour and hands it to _set_color, which
 * writes it back to all the controls and then emits color_changed. While it does so, _updating
 * makes the handlers ignore the signals caused by those writes. The recent and palette lists hold
 * colours as text and are loaded in the constructor. Palette edits are stored at once, while the
 * recent list and last colour are stored only on acceptance.
 */
#include "ui/color_dialog/professional_color_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <climits>
#include <cmath>

#include "core/localization/localization.h"
#include "core/numeric.h"
#include "core/runtime_health/settings_store.h"
#include "ui/color_dialog/color_swatch.h"
#include "ui/color_dialog/hsv_wheel.h"
#include "ui/creative_panels/color_drag.h"

namespace ov {

namespace {

constexpr int RECENT_LIMIT = 12;
constexpr int PALETTE_LIMIT = 32;
// A full palette of 32 therefore takes four rows.
constexpr int PALETTE_COLUMNS = 8;

// Saved colours are found by these names, so a changed key would leave the earlier values unread.
const QString RECENT_KEY = QStringLiteral("recentColors");
const QString PALETTE_KEY = QStringLiteral("paletteColors");
const QString LAST_KEY = QStringLiteral("lastColor");

QString preview_style(const QColor& color) {
    // The form with alpha lets a preview show transparency.
    return QStringLiteral("background: %1; border: 1px solid #69717D; border-radius: 5px;")
        .arg(color.name(QColor::HexArgb));
}

// Hue, saturation and value of a colour; an undefined hue reads 0.
struct Hsv {
    double h, s, v, a;
};

Hsv hsv_of(const QColor& color) {
    float h = 0, s = 0, v = 0, a = 0;
    color.getHsvF(&h, &s, &v, &a);
    // Qt reports a negative hue for greys, which have none; the other results are fractions from 0
    // to 1.
    return {h < 0 ? 0.0 : h, s, v, a};
}

QColor hsv_color(double h, double s, double v, double a = 1.0) {
    // Wrapping lets callers add or subtract parts of a turn freely. Without it, a hue such as 1.25
    // would be out of range for fromHsvF and yield an invalid colour.
    return QColor::fromHsvF(static_cast<float>(HsvWheel::wrap_hue(h)), static_cast<float>(s), static_cast<float>(v),
                            static_cast<float>(a));
}

GradientSlider* channel_slider(int maximum, QWidget* parent) {
    auto* slider = new GradientSlider(parent);
    slider->setRange(0, maximum);
    return slider;
}

// A list shorter than count comes back whole.
QStringList first(const QStringList& list, int count) { return list.mid(0, count); }

}  // namespace

// An invalid starting colour is replaced by a default blue. _previous is copied from _color, so
// _color has to be declared before it in the class. It keeps the starting colour for the whole
// life of the dialog, so the previous-colour button can return to it.
ProfessionalColorDialog::ProfessionalColorDialog(const QColor& color, QWidget* parent)
    : QDialog(parent),
      settings(open_settings_store()),
      _color(color.isValid() ? color : QColor(QStringLiteral("#2F7FD3"))),
      _previous(_color) {
    setWindowTitle(QStringLiteral("Color Studio"));
    setModal(true);
    setMinimumSize(570, 520);
    recent_colors =
        _load_colors(RECENT_KEY, {QStringLiteral("#2F7FD3"), QStringLiteral("#202020"), QStringLiteral("#FFFFFF")});
    palette_colors =
        _load_colors(PALETTE_KEY, {QStringLiteral("#000000"), QStringLiteral("#FFFFFF"), QStringLiteral("#D94444"),
                                   QStringLiteral("#E39A35"), QStringLiteral("#E6D34B"), QStringLiteral("#4FAF67"),
                                   QStringLiteral("#4396D8"), QStringLiteral("#7655C6")});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Color Studio"), this);
    title->setObjectName(QStringLiteral("PanelTitle"));
    layout->addWidget(title);
    auto* subtitle =
        new QLabel(QStringLiteral("Hue ring, saturation/value diamond, precise channels and reusable palettes"), this);
    subtitle->setObjectName(QStringLiteral("MutedLabel"));
    layout->addWidget(subtitle);

    auto* top = new QHBoxLayout();
    wheel = new HsvWheel(this);
    top->addWidget(wheel, 3);
    auto* form_holder = new QWidget(this);
    auto* form = new QFormLayout(form_holder);
    form->setContentsMargins(6, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // These maxima are also the scale factors in _set_color and the divisors in _hsv_changed, so a
    // changed range must be changed there too.
    hue_slider = channel_slider(359, form_holder);
    saturation_slider = channel_slider(100, form_holder);
    value_slider = channel_slider(100, form_holder);
    red_slider = channel_slider(255, form_holder);
    green_slider = channel_slider(255, form_holder);
    blue_slider = channel_slider(255, form_holder);
    opacity_slider = channel_slider(255, form_holder);
    form->addRow(QStringLiteral("H"), hue_slider);
    form->addRow(QStringLiteral("S"), saturation_slider);
    form->addRow(QStringLiteral("B"), value_slider);
    form->addRow(QStringLiteral("R"), red_slider);
    form->addRow(QStringLiteral("G"), green_slider);
    form->addRow(QStringLiteral("B"), blue_slider);
    form->addRow(QStringLiteral("A"), opacity_slider);
    hex_edit = new QLineEdit(form_holder);
    // Nine characters are enough for a # and eight digits, alpha included.
    hex_edit->setMaxLength(9);
    form->addRow(QStringLiteral("HEX"), hex_edit);
    auto* previews = new QHBoxLayout();
    previous_preview = new QToolButton(form_holder);
    previous_preview->setFixedHeight(38);
    previous_preview->setToolTip(QStringLiteral("Previous color"));
    previous_preview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    preview = new QFrame(form_holder);
    preview->setFixedHeight(38);
    previews->addWidget(previous_preview, 1);
    previews->addWidget(preview, 1);
    form->addRow(QStringLiteral("Previous / Current"), previews);
    top->addWidget(form_holder, 2);
    layout->addLayout(top, 1);

    tabs = new QTabWidget(this);
    auto* recent_page = new QWidget(tabs);
    recent_row = new QHBoxLayout(recent_page);
    recent_row->setContentsMargins(8, 8, 8, 8);
    tabs->addTab(recent_page, QStringLiteral("Recent"));
    auto* palette_page = new QWidget(tabs);
    auto* palette_layout = new QVBoxLayout(palette_page);
    palette_grid = new QGridLayout();
    palette_layout->addLayout(palette_grid);
    auto* palette_buttons = new QHBoxLayout();
    add_palette_button = new QPushButton(QStringLiteral("Add Current"), palette_page);
    remove_palette_button = new QPushButton(QStringLiteral("Remove Last"), palette_page);
    // Push buttons in a QDialog are auto-default, so without this Enter could trigger a palette
    // button instead of OK.
    add_palette_button->setAutoDefault(false);
    remove_palette_button->setAutoDefault(false);
    palette_buttons->addWidget(add_palette_button);
    palette_buttons->addWidget(remove_palette_button);
    palette_buttons->addStretch(1);
    palette_layout->addLayout(palette_buttons);
    tabs->addTab(palette_page, QStringLiteral("Palette"));
    auto* harmony_page = new QWidget(tabs);
    auto* harmony_layout = new QVBoxLayout(harmony_page);
    harmony_combo = new QComboBox(harmony_page);
    // _harmony_colors compares the mode with these same texts, and a mode it does not match gets
    // the monochrome shades.
    for (const char* mode : {"Complementary", "Analogous", "Triadic", "Split Complementary", "Monochrome"})
        harmony_combo->addItem(QString::fromLatin1(mode));
    harmony_layout->addWidget(harmony_combo);
    harmony_row = new QHBoxLayout();
    harmony_layout->addLayout(harmony_row);
    tabs->addTab(harmony_page, QStringLiteral("Harmony"));
    layout->addWidget(tabs);

    auto* bottom = new QHBoxLayout();
    eyedropper_button = new QPushButton(QStringLiteral("Eyedropper"), this);
    eyedropper_button->setAutoDefault(false);
    bottom->addWidget(eyedropper_button);
    bottom->addStretch(1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_button = buttons->button(QDialogButtonBox::Ok);
    cancel_button = buttons->button(QDialogButtonBox::Cancel);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);

    // Connections are made only after the controls have been filled. Adding the first item to the
    // combo box changes its index, which would otherwise rebuild the harmony row during
    // construction.
    connect(wheel, &HsvWheel::color_changed, this, &ProfessionalColorDialog::_wheel_changed);
    for (GradientSlider* s : {hue_slider, saturation_slider, value_slider})
        connect(s, &QSlider::valueChanged, this, &ProfessionalColorDialog::_hsv_changed);
    for (GradientSlider* s : {red_slider, green_slider, blue_slider})
        connect(s, &QSlider::valueChanged, this, &ProfessionalColorDialog::_rgb_changed);
    connect(opacity_slider, &QSlider::valueChanged, this, &ProfessionalColorDialog::_opacity_changed);
    // This fires on Enter or when the field loses focus, so half-typed text is not parsed at each
    // key.
    connect(hex_edit, &QLineEdit::editingFinished, this, &ProfessionalColorDialog::_hex_changed);
    connect(previous_preview, &QToolButton::clicked, this, [this] { _set_color(_previous); });
    connect(add_palette_button, &QPushButton::clicked, this, &ProfessionalColorDialog::_add_palette);
    connect(remove_palette_button, &QPushButton::clicked, this, &ProfessionalColorDialog::_remove_palette);
    connect(harmony_combo, &QComboBox::currentIndexChanged, this, &ProfessionalColorDialog::_rebuild_harmony);
    connect(eyedropper_button, &QPushButton::clicked, this, &ProfessionalColorDialog::_choose_eyedropper);
    // Going through this class's own accept stores the colours before the dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &ProfessionalColorDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    _rebuild_swatches();
    // Brings the controls to the starting colour without reporting it as a change.
    _set_color(_color, false);
}

QStringList ProfessionalColorDialog::_load_colors(const QString& key, const QStringList& fallback) const {
    // An emptied list reads back as no value at all: presence alone decides.
    const QStringList stored = settings->contains(key) ? read_text_list_setting(*settings, key) : fallback;
    return _normalized_colors(stored, INT_MAX);
}

void ProfessionalColorDialog::_set_color(const QColor& color, bool emit) {
    // A call made while the controls are being written, or with an invalid colour, leaves
    // everything as it was.
    if (_updating || !color.isValid()) return;
    // Setting a slider runs its handler straight away. Without this flag the first changed slider
    // would build a colour from its new position and the old positions of the others, and
    // overwrite the one being set.
    _updating = true;
    _color = color;
    wheel->set_color(_color);
    const Hsv hsv = hsv_of(_color);
    // Sliders hold rounded steps while _color keeps the finer value: a hue of 0.25 gives 89.75 and
    // shows as 90.
    hue_slider->setValue(round_half_even(hsv.h * 359.0));
    saturation_slider->setValue(round_half_even(hsv.s * 100.0));
    value_slider->setValue(round_half_even(hsv.v * 100.0));
    red_slider->setValue(_color.red());
    green_slider->setValue(_color.green());
    blue_slider->setValue(_color.blue());
    opacity_slider->setValue(_color.alpha());
    hex_edit->setText(_color_hex(_color));
    preview->setStyleSheet(preview_style(_color));
    previous_preview->setStyleSheet(preview_style(_previous));
    _update_gradients();
    // The flag must drop before the signal below, or a listener that sets another colour in
    // response would be ignored.
    _updating = false;
    _rebuild_harmony();
    // Listeners get a copy, so their argument stays the same if one of them changes the current
    // colour.
    if (emit) Q_EMIT color_changed(QColor(_color));
}

void ProfessionalColorDialog::_wheel_changed(const QColor& color) {
    if (_updating) return;
    QColor next = color;
    // The wheel picks only hue, saturation and value, so the opacity comes from its slider.
    next.setAlpha(opacity_slider->value());
    _set_color(next);
}

void ProfessionalColorDialog::_hsv_changed() {
    if (_updating) return;
    // Moving one slider rebuilds the colour from all of them, so the other channels take their
    // rounded slider steps too: a saturation of 0.704 is shown as 70 and becomes 0.70.
    _set_color(hsv_color(hue_slider->value() / 359.0, saturation_slider->value() / 100.0, value_slider->value() / 100.0,
                         opacity_slider->value() / 255.0));
}

void ProfessionalColorDialog::_rgb_changed() {
    if (_updating) return;
    _set_color(QColor(red_slider->value(), green_slider->value(), blue_slider->value(), opacity_slider->value()));
}

void ProfessionalColorDialog::_opacity_changed() {
    if (_updating) return;
    // Starting from _color instead of the sliders keeps the exact hue, saturation and value while
    // the opacity changes.
    QColor next = _color;
    next.setAlpha(opacity_slider->value());
    _set_color(next);
}

void ProfessionalColorDialog::_hex_changed() {
    if (_updating) return;
    QString text = hex_edit->text().trimmed();
    // The # is optional, so 2F7FD3 is read as #2F7FD3. A colour name is not accepted: red becomes
    // #red, which is invalid.
    if (!text.isEmpty() && !text.startsWith(QLatin1Char('#'))) text.prepend(QLatin1Char('#'));
    QColor parsed = QColor::fromString(text);
    if (!parsed.isValid()) {
        // Empty or unreadable text restores the current colour's text and changes nothing else.
        hex_edit->setText(_color_hex(_color));
        return;
    }
    // Up to seven characters, as in #RGB or #RRGGBB, the text has no alpha and the opacity
    // slider's value is kept. The nine-character form brings its own alpha.
    if (text.size() <= 7) parsed.setAlpha(opacity_slider->value());
    _set_color(parsed);
}

void ProfessionalColorDialog::_update_gradients() {
    // Each groove previews what moving that slider alone would give, with the other channels held
    // at the current colour. The grooves therefore have to be redone after each colour change.
    const Hsv c = hsv_of(_color);
    const int r = _color.red(), g = _color.green(), b = _color.blue();
    QList<QColor> hues;
    // Seven stops, a sixth of a turn apart, run from red round to red. Neighbours differ in one
    // RGB channel, so plain blending between them gives the hues in between. The last stop uses
    // hue 0 for the full turn.
    for (int i = 0; i <= 6; ++i) hues << QColor::fromHsvF(i == 6 ? 0.0f : static_cast<float>(i / 6.0), 1.0f, 1.0f);
    hue_slider->set_colors(hues);
    saturation_slider->set_colors({hsv_color(c.h, 0, c.v), hsv_color(c.h, 1, c.v)});
    value_slider->set_colors({QColor(QStringLiteral("#000000")), hsv_color(c.h, c.s, 1)});
    red_slider->set_colors({QColor(0, g, b), QColor(255, g, b)});
    green_slider->set_colors({QColor(r, 0, b), QColor(r, 255, b)});
    blue_slider->set_colors({QColor(r, g, 0), QColor(r, g, 255)});
    opacity_slider->set_colors({QColor(r, g, b, 0), QColor(r, g, b, 255)});
}

QList<QColor> ProfessionalColorDialog::_harmony_colors() const {
    const Hsv c = hsv_of(_color);
    const QString mode = combo_source_text(harmony_combo);
    QList<double> hues;
    // Offsets are parts of a turn: 1/12 is 30 degrees, and 5/12 and 7/12 are 150 and 210. Sums may
    // leave the range, as hsv_color wraps them: a current hue of 0.75 has its complement at 1.25,
    // which becomes 0.25.
    if (mode == QLatin1String("Complementary")) {
        hues = {c.h, c.h + 0.5};
    } else if (mode == QLatin1String("Analogous")) {
        hues = {c.h - 1.0 / 12.0, c.h, c.h + 1.0 / 12.0};
    } else if (mode == QLatin1String("Triadic")) {
        hues = {c.h, c.h + 1.0 / 3.0, c.h + 2.0 / 3.0};
    } else if (mode == QLatin1String("Split Complementary")) {
        hues = {c.h, c.h + 5.0 / 12.0, c.h + 7.0 / 12.0};
    } else {
        QList<QColor> shades;
        // The shades keep the hue, saturation and alpha but use four fixed brightness values, so
        // the current brightness plays no part.
        for (double v : {0.28, 0.5, 0.72, 0.94}) shades << hsv_color(c.h, c.s, v, c.a);
        return shades;
    }
    QList<QColor> colors;
    for (double h : hues) colors << hsv_color(h, c.s, c.v, c.a);
    return colors;
}

void ProfessionalColorDialog::_rebuild_swatches() {
    // Old chips and the trailing stretch must go first, or each rebuild would append another set.
    clear_layout(recent_row);
    for (const QString& text : first(recent_colors, RECENT_LIMIT)) {
        auto* swatch = new ColorSwatch(QColor::fromString(text), recent_row->parentWidget());
        connect(swatch, &ColorSwatch::color_selected, this, [this](const QColor& c) { _set_color(c); });
        recent_row->addWidget(swatch);
    }
    // The stretch takes up the spare width and keeps the chips together on the left.
    recent_row->addStretch(1);
    clear_layout(palette_grid);
    const QStringList shown = first(palette_colors, PALETTE_LIMIT);
    for (int i = 0; i < shown.size(); ++i) {
        auto* swatch = new ColorSwatch(QColor::fromString(shown[i]), palette_grid->parentWidget());
        connect(swatch, &ColorSwatch::color_selected, this, [this](const QColor& c) { _set_color(c); });
        // Cells fill row by row: index 10 goes to row 1, column 2.
        palette_grid->addWidget(swatch, i / PALETTE_COLUMNS, i % PALETTE_COLUMNS);
    }
    _rebuild_harmony();
}

void ProfessionalColorDialog::_rebuild_harmony() {
    if (harmony_row == nullptr) return;
    clear_layout(harmony_row);
    for (const QColor& color : _harmony_colors()) {
        auto* swatch = new ColorSwatch(color, harmony_combo->parentWidget());
        // A click here makes the chosen colour the base of a new harmony, so this row is replaced
        // while the clicked chip is still sending its signal. That relies on the deferred deletion
        // in clear_layout.
        connect(swatch, &ColorSwatch::color_selected, this, [this](const QColor& c) { _set_color(c); });
        harmony_row->addWidget(swatch);
    }
    harmony_row->addStretch(1);
}

void ProfessionalColorDialog::_save_palette_colors() {
    settings->setValue(PALETTE_KEY, first(palette_colors, PALETTE_LIMIT));
    // Writing at once means a palette edit stays even if the dialog is then cancelled.
    settings->sync();
}

void ProfessionalColorDialog::_add_palette() {
    const QString text = _color_hex(_color);
    // Removing the colour before putting it in front moves an existing entry instead of
    // duplicating it. With 32 other colours already present, the last one drops out.
    palette_colors.removeAll(text);
    palette_colors.prepend(text);
    palette_colors = first(palette_colors, PALETTE_LIMIT);
    _save_palette_colors();
    _rebuild_swatches();
}

void ProfessionalColorDialog::_remove_palette() {
    // removeLast must not be called on an empty list.
    if (palette_colors.isEmpty()) return;
    palette_colors.removeLast();
    _save_palette_colors();
    _rebuild_swatches();
}

void ProfessionalColorDialog::_choose_eyedropper() {
    // Set before reject, so code that reacts to the closing can already tell this from a plain
    // cancel. The recent list is not stored on this path.
    eyedropper_selected = true;
    reject();
}

void ProfessionalColorDialog::accept() {
    // The accepted colour moves to the front of the recent list without a duplicate, and entries
    // beyond twelve are dropped.
    const QString text = _color_hex(_color);
    recent_colors.removeAll(text);
    recent_colors.prepend(text);
    recent_colors = first(recent_colors, RECENT_LIMIT);
    settings->setValue(RECENT_KEY, recent_colors);
    settings->setValue(PALETTE_KEY, first(palette_colors, PALETTE_LIMIT));
    settings->setValue(LAST_KEY, text);
    settings->sync();
    // Closing comes last, so whoever reacts to the acceptance finds the settings already written.
    QDialog::accept();
}

}  // namespace ov
