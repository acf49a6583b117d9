/*
 * Builds a colour picker whose wheel, channel rows and hex field show one primary colour, beside a
 * secondary colour that has only a button. A user's edit enters through the handler of the widget
 * touched, which brings the other widgets into line and ends in _emit_primary, where the colour is
 * stored and reported. The set_ methods update the display without emitting. The shared _syncing
 * flag keeps these two paths apart: while it is set, the handlers ignore change signals from the
 * panel's own widgets.
 */
#include "ui/creative_panels/floating_color_panel.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/numeric.h"
#include "ui/color_dialog/color_swatch.h"
#include "ui/color_dialog/hsv_wheel.h"
#include "ui/color_dialog/professional_color_dialog.h"
#include "ui/creative_panels/color_buttons.h"
#include "ui/main_window/app_context.h"
#include "ui/toolbar/panel_widgets.h"

namespace ov {

namespace {

constexpr int SWATCH_COLUMNS = 8;

struct Channel {
    const char* key;
    const char* label;
    int maximum;
};

// Hue counts up to 359 and the other three in percent. _sync_channel_widgets and _sliders_changed
// scale by these same numbers, so a maximum can't change here alone. The key "v" is shown as "B".
constexpr Channel CHANNELS[] = {{"h", "H", 359}, {"s", "S", 100}, {"v", "B", 100}, {"a", "A", 100}};

QGridLayout* swatch_grid() {
    auto* grid = new QGridLayout();
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(3);
    return grid;
}

}  // namespace

// Everything that set_colors writes to, the wheel, both channel maps, the hex field and the two
// buttons, has to exist before the call near the end.
FloatingColorPanel::FloatingColorPanel(QWidget* parent) : QWidget(parent) {
    setMinimumWidth(210);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(3);

    auto* heading = new QHBoxLayout();
    heading->setSpacing(3);
    auto* title = new QLabel(QStringLiteral("Color Wheel"), this);
    title->setObjectName(QStringLiteral("PanelTitle"));
    title->setToolTip(QStringLiteral("Hue ring and saturation / brightness diamond"));
    heading->addWidget(title, 1);
    mixer_button = new QToolButton(this);
    mixer_button->setText(QStringLiteral("Mixer"));
    mixer_button->setToolTip(QStringLiteral("Open Color Mixer (Ctrl+Shift+M)"));
    heading->addWidget(mixer_button);
    column->addLayout(heading);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(3);
    primary_button = new DragColorButton(QStringLiteral("Primary"), this);
    secondary_button = new QPushButton(QStringLiteral("Secondary"), this);
    swap_button = new QToolButton(this);
    swap_button->setText(QStringLiteral("⇄"));
    swap_button->setToolTip(QStringLiteral("Swap primary and secondary colors (Alt+X)"));
    buttons->addWidget(primary_button, 1);
    buttons->addWidget(secondary_button, 1);
    buttons->addWidget(swap_button);
    column->addLayout(buttons);

    wheel = new HsvWheel(this);
    wheel->setMinimumSize(180, 180);
    column->addWidget(wheel, 1);

    details_button = new QToolButton(this);
    details_button->setText(QStringLiteral("Channels & Palettes"));
    details_button->setCheckable(true);
    details_button->setChecked(false);
    details_button->setArrowType(Qt::RightArrow);
    details_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    details_button->setToolTip(QStringLiteral("Show HSV/alpha channels, HEX, project palette, and color history"));
    column->addWidget(details_button);

    details = new QWidget(this);
    auto* details_layout = new QVBoxLayout(details);
    details_layout->setContentsMargins(4, 4, 4, 4);
    details_layout->setSpacing(3);
    auto* channels = new QGridLayout();
    channels->setHorizontalSpacing(4);
    channels->setVerticalSpacing(2);
    int row = 0;
    for (const Channel& c : CHANNELS) {
        const QString key = QString::fromLatin1(c.key);
        auto* slider = new QSlider(Qt::Horizontal, details);
        slider->setRange(0, c.maximum);
        slider->setMinimumWidth(64);
        auto* spin = new QSpinBox(details);
        spin->setRange(0, c.maximum);
        spin->setMaximumWidth(52);
        channels->addWidget(new QLabel(QString::fromLatin1(c.label), details), row, 0);
        channels->addWidget(slider, row, 1);
        channels->addWidget(spin, row, 2);
        channel_sliders.insert(key, slider);
        channel_values.insert(key, spin);
        // One slot serves all four sliders, since it reads every channel again; the spin boxes
        // pass their key because their slot moves just the matching slider.
        connect(slider, &QSlider::valueChanged, this, &FloatingColorPanel::_sliders_changed);
        connect(spin, &QSpinBox::valueChanged, this, [this, key](int value) { _spin_changed(key, value); });
        ++row;
    }
    details_layout->addLayout(channels);
    auto* hex_row = new QHBoxLayout();
    hex_row->setSpacing(3);
    hex_row->addWidget(new QLabel(QStringLiteral("HEX"), details));
    hex_edit = new QLineEdit(details);
    hex_edit->setMaxLength(9);
    hex_edit->setToolTip(QStringLiteral("#RRGGBB or #AARRGGBB"));
    hex_row->addWidget(hex_edit, 1);
    details_layout->addLayout(hex_row);

    tabs = new QTabWidget(details);
    auto* palette_page = new QWidget(tabs);
    auto* palette_layout = new QVBoxLayout(palette_page);
    palette_layout->setContentsMargins(4, 4, 4, 4);
    palette_layout->setSpacing(3);
    auto* palette_buttons = new QHBoxLayout();
    palette_buttons->setSpacing(3);
    add_palette_button = new QPushButton(QStringLiteral("Add Current"), palette_page);
    clear_palette_button = new QPushButton(QStringLiteral("Clear"), palette_page);
    palette_buttons->addWidget(add_palette_button);
    palette_buttons->addWidget(clear_palette_button);
    palette_layout->addLayout(palette_buttons);
    palette_grid = swatch_grid();
    palette_layout->addLayout(palette_grid);
    palette_layout->addStretch(1);
    tabs->addTab(palette_page, QStringLiteral("Project Palette"));
    auto* history_page = new QWidget(tabs);
    auto* history_layout = new QVBoxLayout(history_page);
    history_layout->setContentsMargins(4, 4, 4, 4);
    history_layout->setSpacing(3);
    history_grid = swatch_grid();
    history_layout->addLayout(history_grid);
    history_layout->addStretch(1);
    tabs->addTab(history_page, QStringLiteral("History"));
    details_layout->addWidget(tabs);
    column->addWidget(details);
    details->hide();

    connect(details_button, &QToolButton::toggled, this, &FloatingColorPanel::_set_details_visible);
    connect(mixer_button, &QToolButton::clicked, this, [this] { Q_EMIT mixer_requested(); });
    connect(swap_button, &QToolButton::clicked, this, [this] { Q_EMIT swap_requested(); });
    connect(primary_button, &QPushButton::clicked, this,
            [this] { run_command(this, QStringLiteral("Choose the primary colour"), [this] { _choose_primary(); }); });
    connect(secondary_button, &QPushButton::clicked, this, [this] {
        run_command(this, QStringLiteral("Choose the secondary colour"), [this] { _choose_secondary(); });
    });
    connect(wheel, &HsvWheel::color_changed, this, &FloatingColorPanel::_wheel_changed);
    connect(hex_edit, &QLineEdit::editingFinished, this, &FloatingColorPanel::_hex_changed);
    connect(add_palette_button, &QPushButton::clicked, this, [this] {
        run_command(this, QStringLiteral("Add to the palette"), [this] { add_current_to_project_palette(); });
    });
    connect(clear_palette_button, &QPushButton::clicked, this,
            [this] { run_command(this, QStringLiteral("Clear the palette"), [this] { clear_project_palette(); }); });

    set_colors(_primary, _secondary);
    _rebuild_grid(palette_grid, _project_palette, true);
    _rebuild_grid(history_grid, _history, false);
}

void FloatingColorPanel::_set_details_visible(bool visible) {
    details->setVisible(visible);
    details_button->setArrowType(visible ? Qt::DownArrow : Qt::RightArrow);
}

// The widgets are drawn from the stored members, so an invalid argument redraws the old colour.
// Setting the wheel, sliders and spin boxes can raise their change signals, and the guard makes
// the handlers return instead of reporting a colour nobody picked.
void FloatingColorPanel::set_colors(const QColor& primary, const QColor& secondary) {
    QScopedValueRollback<bool> syncing(_syncing, true);
    if (primary.isValid()) _primary = primary;
    if (secondary.isValid()) _secondary = secondary;
    wheel->set_color(_primary);
    _sync_channel_widgets(_primary);
    hex_edit->setText(_color_hex(_primary));
    _style_button(primary_button, _primary, QStringLiteral("Primary"));
    _style_button(secondary_button, _secondary, QStringLiteral("Secondary"));
}

// Only a DragColorButton is also handed the colour itself; for a plain button the cast gives null
// and just the text and style change.
void FloatingColorPanel::_style_button(QPushButton* button, const QColor& color, const QString& title) {
    button->setText(title);
    if (auto* drag = qobject_cast<DragColorButton*>(button)) drag->set_color(color);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid #606975; "
                                         "border-radius: 4px; min-height: 24px; }")
                              .arg(color.name(QColor::HexArgb), contrast_text_color(color)));
}

void FloatingColorPanel::_sync_channel_widgets(const QColor& color) {
    // The rollback puts back the former value and not false, so when set_colors calls this with
    // the flag already set, it stays set for the rest of set_colors.
    QScopedValueRollback<bool> syncing(_syncing, true);
    float h = 0, s = 0, v = 0, a = 0;
    color.getHsvF(&h, &s, &v, &a);
    // Qt gives a negative hue for greys, which have none, and that is shown as 0. The default
    // #2F7FD3 has hue 0.585, saturation 0.777 and value 0.827, so the rows read 210, 78, 83 and
    // 100.
    const QMap<QString, int> shown{{QStringLiteral("h"), h < 0 ? 0 : round_half_even(h * 359.0)},
                                   {QStringLiteral("s"), round_half_even(s * 100.0)},
                                   {QStringLiteral("v"), round_half_even(v * 100.0)},
                                   {QStringLiteral("a"), round_half_even(a * 100.0)}};
    for (auto it = shown.begin(); it != shown.end(); ++it) {
        channel_sliders[it.key()]->setValue(it.value());
        channel_values[it.key()]->setValue(it.value());
    }
}

// Stores and reports a primary colour picked by the user. The wheel and the channel rows are left
// alone, so a caller has to bring those into line first; only the hex field and the button are
// updated here.
void FloatingColorPanel::_emit_primary(const QColor& color) {
    if (!color.isValid()) return;
    _primary = color;
    {
        QScopedValueRollback<bool> syncing(_syncing, true);
        hex_edit->setText(_color_hex(_primary));
        _style_button(primary_button, _primary, QStringLiteral("Primary"));
    }
    // Sent after the guard is released. The copy keeps the argument steady for later slots when an
    // earlier one calls set_colors and so changes _primary.
    Q_EMIT primary_changed(QColor(_primary));
}

void FloatingColorPanel::_wheel_changed(const QColor& color) {
    if (_syncing) return;
    QColor next = color;
    // The alpha comes from its slider and replaces whatever the wheel's colour carries, so turning
    // the wheel keeps the opacity: a slider at 50 gives 0.5.
    next.setAlphaF(static_cast<float>(channel_sliders[QStringLiteral("a")]->value() / 100.0));
    _sync_channel_widgets(next);
    _emit_primary(next);
}

// Builds the colour from all four sliders, whichever one moved. The spin boxes and the wheel
// follow under the guard, but the sliders are not set again from the colour, so rounding can't
// shift a handle being dragged. Hue 210 becomes 210 / 359 = 0.585, the inverse of the scaling in
// _sync_channel_widgets.
void FloatingColorPanel::_sliders_changed() {
    if (_syncing) return;
    const auto value = [this](const char* key) { return channel_sliders[QString::fromLatin1(key)]->value(); };
    const QColor next =
        QColor::fromHsvF(static_cast<float>(value("h") / 359.0), static_cast<float>(value("s") / 100.0),
                         static_cast<float>(value("v") / 100.0), static_cast<float>(value("a") / 100.0));
    {
        QScopedValueRollback<bool> syncing(_syncing, true);
        for (auto it = channel_sliders.begin(); it != channel_sliders.end(); ++it)
            channel_values[it.key()]->setValue(it.value()->value());
        wheel->set_color(next);
    }
    _emit_primary(next);
}

// Only moves the slider, whose own signal then runs _sliders_changed and does the reporting. A
// value the slider already has raises no signal, so nothing is reported.
void FloatingColorPanel::_spin_changed(const QString& key, int value) {
    if (_syncing) return;
    channel_sliders[key]->setValue(value);
}

// Runs when editing ends, on Return or when the field loses focus. Text that is no colour is
// replaced by the current primary, and nothing is emitted. A six-digit value such as #2F7FD3
// carries no alpha and so makes the colour opaque, moving the alpha row to 100.
void FloatingColorPanel::_hex_changed() {
    if (_syncing) return;
    const QColor parsed = QColor::fromString(hex_edit->text().trimmed());
    if (!parsed.isValid()) {
        QScopedValueRollback<bool> syncing(_syncing, true);
        hex_edit->setText(_color_hex(_primary));
        return;
    }
    set_colors(parsed, _secondary);
    _emit_primary(parsed);
}

void FloatingColorPanel::_apply_swatch(const QColor& color) {
    if (_syncing || !color.isValid()) return;
    set_colors(color, _secondary);
    _emit_primary(color);
}

int FloatingColorPanel::_run(QDialog* dialog) { return run_dialog ? run_dialog(dialog) : dialog->exec(); }

void FloatingColorPanel::_choose_primary() {
    // Kept for a cancel: the dialog's changes are previewed through set_colors, which overwrites
    // _primary without a signal. Listeners hear of one change at most, after the dialog is
    // accepted.
    const QColor before = _primary;
    ProfessionalColorDialog dialog(_primary, this);
    connect(&dialog, &ProfessionalColorDialog::color_changed, this,
            [this](const QColor& color) { set_colors(color, _secondary); });
    if (_run(&dialog) == QDialog::Accepted) {
        set_colors(dialog.selected_color(), _secondary);
        _emit_primary(dialog.selected_color());
    } else {
        set_colors(before, _secondary);
    }
}

void FloatingColorPanel::_choose_secondary() {
    ProfessionalColorDialog dialog(_secondary, this);
    if (_run(&dialog) != QDialog::Accepted) return;
    _secondary = dialog.selected_color();
    _style_button(secondary_button, _secondary, QStringLiteral("Secondary"));
    Q_EMIT secondary_changed(QColor(_secondary));
}

void FloatingColorPanel::set_history(const QStringList& colors) {
    const QStringList normalized = normalized_color_list(colors, MAX_HISTORY_COLORS);
    // Compared after normalising, so a list that differs only in letter case or in repeats counts
    // as the same and the swatches stay.
    if (normalized == _history) return;
    _history = normalized;
    ++_history_builds;
    _rebuild_grid(history_grid, _history, false);
}

void FloatingColorPanel::set_project_palette(const QStringList& colors) {
    const QStringList normalized = normalized_color_list(colors, MAX_PROJECT_COLORS);
    if (normalized == _project_palette) return;
    _project_palette = normalized;
    ++_palette_builds;
    _rebuild_grid(palette_grid, _project_palette, true);
}

// A colour already in the palette moves to the front instead of appearing twice: with A, B, C
// stored and B current the result is B, A, C. The comparison is by text, so it needs _color_hex to
// write colours in the same form as the stored entries.
void FloatingColorPanel::add_current_to_project_palette() {
    const QString current = _color_hex(_primary);
    QStringList colors{current};
    for (const QString& entry : _project_palette)
        if (entry != current) colors.append(entry);
    // A new colour on a full palette makes one entry too many, and the cut drops the last one.
    set_project_palette(colors.mid(0, MAX_PROJECT_COLORS));
    Q_EMIT project_palette_changed(QStringList(_project_palette));
}

void FloatingColorPanel::clear_project_palette() {
    if (_project_palette.isEmpty()) return;
    set_project_palette({});
    Q_EMIT project_palette_changed(QStringList());
}

void FloatingColorPanel::_remove_project_color(const QString& value) {
    QStringList colors = _project_palette;
    colors.removeAll(value);
    set_project_palette(colors);
    Q_EMIT project_palette_changed(QStringList(_project_palette));
}

// Replaces the swatches of one grid. The grid must already sit in a page's layout, as parentWidget
// supplies the parent for the new buttons. Only the palette is built removable; history swatches
// can just be chosen.
void FloatingColorPanel::_rebuild_grid(QGridLayout* layout, const QStringList& colors, bool removable) {
    clear_layout(layout);
    QWidget* owner = layout->parentWidget();
    for (int i = 0; i < colors.size(); ++i) {
        auto* swatch = new SwatchButton(QColor::fromString(colors[i]), removable, owner);
        connect(swatch, &SwatchButton::color_selected, this, &FloatingColorPanel::_apply_swatch);
        if (removable) {
            connect(swatch, &SwatchButton::remove_requested, this, [this](const QString& value) {
                run_command(this, QStringLiteral("Remove from the palette"),
                            [this, value] { _remove_project_color(value); });
            });
        }
        // Fills row by row: with eight columns, index 10 lands in row 1, column 2.
        layout->addWidget(swatch, i / SWATCH_COLUMNS, i % SWATCH_COLUMNS);
    }
}

}  // namespace ov
