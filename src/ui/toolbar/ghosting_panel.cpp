/*
 * Builds the onion-skin controls and turns user edits into signals, while set_state writes outside
 * values into the same widgets. Frame counts, opacities, mode and the two direction checks lead to
 * _emit_config, which reads the whole configuration afresh and sends it in one signal. A tint pick
 * goes through _color_activated first, so that the chosen colour is in the combo before it is
 * read. _suppress silences both signals during set_state. Each tint combo carries its last colour
 * as a dynamic property.
 */
#include "ui/toolbar/ghosting_panel.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/constants.h"
#include "core/localization/localization.h"
#include "ui/main_window/app_context.h"
#include "ui/toolbar/ghost_presets.h"
#include "ui/toolbar/icons.h"
#include "ui/toolbar/panel_widgets.h"

namespace ov {

namespace {

const char* const LAST_GHOST_COLOR = "lastGhostColor";
// The mark has its own role because findData searches Qt::UserRole, where the rows keep their
// colour.
constexpr int CUSTOM_MARK_ROLE = Qt::UserRole + 1;
const QString CUSTOM_MARK = QStringLiteral("custom");
// Item data of the "Custom…" row: no colour text equals it.
const QString CUSTOM_CHOOSER = QStringLiteral("__custom__");

// A stored boolean guard that survives an exception.
struct Raised {
    // The destructor writes false, not the earlier value, so two guards on one flag must not be
    // nested.
    explicit Raised(bool& flag) : _flag(flag) { _flag = true; }
    ~Raised() { _flag = false; }
    bool& _flag;
};

}  // namespace

// presets must not be empty, since front() supplies the first remembered colour, for example
// "#D94B50" for the previous frames.
QComboBox* _make_tint_combo(std::span<const GhostTint> presets) {
    auto* combo = new QComboBox;
    for (const GhostTint& tint : presets) {
        const QString color = QString::fromLatin1(tint.color);
        combo->addItem(_color_swatch_icon(color), QString::fromLatin1(tint.label), color);
    }
    // Has to stay the last row: _set_combo_color inserts the custom colour at count() - 1, just
    // before it.
    combo->addItem(QStringLiteral("Custom…"), CUSTOM_CHOOSER);
    combo->setProperty(LAST_GHOST_COLOR, QString::fromLatin1(presets.front().color));
    return combo;
}

// The returned function keeps the bare pointer, so parent must outlive it. Cancelling Qt's dialog
// yields an invalid colour, which _pick_combo_color takes as a cancel.
GhostColorDialog _standard_color_dialog(QWidget* parent) {
    return [parent](const QString& title, const QColor& initial) {
        return QColorDialog::getColor(initial, parent, title);
    };
}

QString _combo_tint(const QComboBox* combo, const char* fallback) {
    const QString value = combo->currentData().toString();
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

void _pick_combo_color(QComboBox* combo, int row, const QString& title, const GhostColorDialog& dialog) {
    const QString data = combo->itemData(row).toString();
    // After a user's pick the chooser row itself is current, so even a cancel has to select a real
    // colour again; otherwise _combo_tint would return the chooser's marker as a tint.
    if (data == CUSTOM_CHOOSER) {
        QString last = combo->property(LAST_GHOST_COLOR).toString();
        if (last.isEmpty()) last = QStringLiteral("#808080");
        const QColor chosen = dialog ? dialog(title, QColor(last)) : QColor();
        _set_combo_color(combo, chosen.isValid() ? upper_hex_rgb(chosen) : last);
    } else if (QColor(data).isValid()) {
        combo->setProperty(LAST_GHOST_COLOR, upper_hex_rgb(QColor(data)));
    }
}

void _set_combo_color(QComboBox* combo, const QString& value) {
    const QColor color(value);
    if (!combo || !color.isValid()) return;
    // findData compares the text exactly, so the value is brought to the presets' upper-case form
    // first: "#d94b50" then finds the Red row instead of adding a custom one.
    const QString normalized = upper_hex_rgb(color);
    int row = combo->findData(normalized);
    if (row < 0) {
        // Runs from the end because removeItem moves later rows up, which would make a forward
        // loop skip one.
        for (int index = combo->count() - 1; index >= 0; --index) {
            if (combo->itemData(index, CUSTOM_MARK_ROLE).toString() == CUSTOM_MARK) combo->removeItem(index);
        }
        // With five presets and the chooser, count() is 6 and row is 5: the new row takes index 5
        // and the chooser moves to 6.
        row = combo->count() - 1;
        combo->insertItem(row, _color_swatch_icon(normalized), QStringLiteral("Custom ") + normalized, normalized);
        combo->setItemData(row, CUSTOM_MARK, CUSTOM_MARK_ROLE);
    }
    // Does not emit activated, so selecting a row in code cannot reopen the dialog.
    combo->setCurrentIndex(row);
    combo->setProperty(LAST_GHOST_COLOR, normalized);
}

GhostingPanel::GhostingPanel(QWidget* parent) : QWidget(parent) {
    color_dialog = _standard_color_dialog(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(7);
    auto* title = new QLabel(QStringLiteral("Ghosting / Onion Skin"));
    title->setObjectName(QStringLiteral("PanelTitle"));
    column->addWidget(title);
    enabled_check = make_check(QStringLiteral("Enable Ghosting"), true);
    column->addWidget(enabled_check);

    auto* group = new QGroupBox(QStringLiteral("Ghost Frames"));
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(8, 10, 8, 8);
    grid->setHorizontalSpacing(7);
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(0, 1);
    pre_spin = make_spin(0, ONION_MAX_PRE, 1);
    pre_opacity = make_slider(0, 100, 100);
    pre_tint = _make_tint_combo(GHOST_PREVIOUS_PRESETS);
    post_spin = make_spin(0, ONION_MAX_POST, 1);
    post_opacity = make_slider(0, 100, 100);
    post_tint = _make_tint_combo(GHOST_NEXT_PRESETS);
    onion_mode = make_combo({QStringLiteral("Line-only ghost"), QStringLiteral("Filled ghost")}, 1);
    previous_enabled = make_check(QStringLiteral("Previous frames"), true);
    next_enabled = make_check(QStringLiteral("Next frames"), true);
    grid->addWidget(new QLabel(QStringLiteral("Previous")), 0, 0);
    grid->addWidget(pre_spin, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Opacity")), 1, 0);
    grid->addWidget(pre_opacity, 1, 1);
    grid->addWidget(pre_tint, 2, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Next")), 3, 0);
    grid->addWidget(post_spin, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Opacity")), 4, 0);
    grid->addWidget(post_opacity, 4, 1);
    grid->addWidget(post_tint, 5, 0, 1, 2);
    grid->addWidget(onion_mode, 6, 0, 1, 2);
    grid->addWidget(previous_enabled, 7, 0);
    grid->addWidget(next_enabled, 7, 1);
    column->addWidget(group);
    column->addStretch(1);

    connect(enabled_check, &QCheckBox::toggled, this, [this](bool checked) {
        if (!_suppress) Q_EMIT enabled_requested(checked);
    });
    for (QSpinBox* spin : {pre_spin, post_spin})
        connect(spin, &QSpinBox::valueChanged, this, &GhostingPanel::_emit_config);
    for (QSlider* slider : {pre_opacity, post_opacity})
        connect(slider, &QSlider::valueChanged, this, &GhostingPanel::_emit_config);
    connect(onion_mode, &QComboBox::currentIndexChanged, this, &GhostingPanel::_emit_config);
    for (QCheckBox* check : {previous_enabled, next_enabled})
        connect(check, &QCheckBox::toggled, this, &GhostingPanel::_emit_config);
    // activated fires only for a user's pick, even of the row already current; currentIndexChanged
    // would also fire when _set_combo_color changes the row.
    connect(pre_tint, &QComboBox::activated, this,
            [this](int row) { _color_activated(pre_tint, QStringLiteral("Previous ghost"), row); });
    connect(post_tint, &QComboBox::activated, this,
            [this](int row) { _color_activated(post_tint, QStringLiteral("Next ghost"), row); });
}

void GhostingPanel::set_state(bool enabled, int pre, int post, int pre_opacity_value, int post_opacity_value,
                              const QString& pre_tint_value, const QString& post_tint_value, const QString& mode,
                              bool previous_on, bool next_on) {
    // The setters below emit their change signals at once. Without the guard, a change could
    // report a mix of new and old values before the rest are set.
    const Raised raised(_suppress);
    enabled_check->setChecked(enabled);
    pre_spin->setValue(pre);
    post_spin->setValue(post);
    pre_opacity->setValue(pre_opacity_value);
    post_opacity->setValue(post_opacity_value);
    _set_combo_color(pre_tint, pre_tint_value);
    _set_combo_color(post_tint, post_tint_value);
    set_combo_source_text(onion_mode, mode);
    previous_enabled->setChecked(previous_on);
    next_enabled->setChecked(next_on);
}

void GhostingPanel::_emit_config() {
    if (_suppress) return;
    Q_EMIT config_requested(pre_spin->value(), post_spin->value(), pre_opacity->value(), post_opacity->value(),
                            _combo_tint(pre_tint, "#D94B50"), _combo_tint(post_tint, "#3E9B72"),
                            combo_source_text(onion_mode), previous_enabled->isChecked(), next_enabled->isChecked());
}

// The pick must finish before the emit, which reads the tint from the combo. A cancelled dialog
// still emits, with the remembered colour.
void GhostingPanel::_color_activated(QComboBox* combo, const QString& title, int row) {
    run_command(this, QStringLiteral("Choose a ghost colour"), [&] {
        _pick_combo_color(combo, row, title, color_dialog);
        _emit_config();
    });
}

}  // namespace ov
