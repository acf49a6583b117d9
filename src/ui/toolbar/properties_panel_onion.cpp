// "Ghost frames / Onion skin".
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <span>

#include "core/constants.h"
#include "ui/main_window/app_context.h"
#include "ui/toolbar/ghost_presets.h"
#include "ui/toolbar/ghosting_panel.h"
#include "ui/toolbar/panel_widgets.h"
#include "ui/toolbar/properties_panel.h"

namespace ov {

namespace {

// Builds the ghost frame group and reports its settings as one combined request. Counts,
// opacities, mode and the two switches trigger emit_onion directly, while a tint picked by the
// user first passes through tint_activated, which may update the combo's colour before the request
// is sent. set_onion_colors is the way back: it shows outside colours in the tint combos without
// sending a request. build_onion_options has to run first, since it creates the widgets and the
// colour dialog the other methods use.
QComboBox* make_tint_combo(std::span<const GhostTint> presets, const QString& tooltip) {
    QComboBox* combo = _make_tint_combo(presets);
    combo->setToolTip(tooltip);
    return combo;
}

}  // namespace

void PropertiesPanel::build_onion_options(QVBoxLayout* column) {
    // Set up once here and used by tint_activated for both tint combos.
    color_dialog = _standard_color_dialog(this);
    auto* group = new QGroupBox(QStringLiteral("Ghost frames / Onion skin"));
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(8, 10, 8, 8);
    grid->setHorizontalSpacing(7);
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(0, 1);

    pre_spin = make_spin(0, ONION_MAX_PRE, 1);
    pre_opacity = make_slider(0, 100, 100);
    pre_opacity->setToolTip(QStringLiteral("Previous ghost opacity (default 100%)"));
    pre_tint = make_tint_combo(GHOST_PREVIOUS_PRESETS, QStringLiteral("Previous ghost color"));
    post_spin = make_spin(0, ONION_MAX_POST, 1);
    post_opacity = make_slider(0, 100, 100);
    post_opacity->setToolTip(QStringLiteral("Next ghost opacity (default 100%)"));
    post_tint = make_tint_combo(GHOST_NEXT_PRESETS, QStringLiteral("Next ghost color"));
    // The trailing 1 selects the second entry, "Filled ghost", which the tooltip names as the
    // default. Reordering the entries means changing this index too.
    onion_mode = make_combo({QStringLiteral("Line-only ghost"), QStringLiteral("Filled ghost")}, 1);
    onion_mode->setToolTip(QStringLiteral("Filled ghost is the default; line-only remains available"));
    onion_previous_enabled = make_check(QStringLiteral("Previous frames"), true);
    onion_next_enabled = make_check(QStringLiteral("Next frames"), true);

    grid->addWidget(new QLabel(QStringLiteral("Previous")), 0, 0);
    grid->addWidget(pre_spin, 0, 1);
    grid->addWidget(pre_opacity, 1, 0, 1, 2);
    grid->addWidget(pre_tint, 2, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Next")), 3, 0);
    grid->addWidget(post_spin, 3, 1);
    grid->addWidget(post_opacity, 4, 0, 1, 2);
    grid->addWidget(post_tint, 5, 0, 1, 2);
    grid->addWidget(onion_mode, 6, 0, 1, 2);
    grid->addWidget(onion_previous_enabled, 7, 0);
    grid->addWidget(onion_next_enabled, 7, 1);
    column->addWidget(group);

    for (QSpinBox* spin : {pre_spin, post_spin})
        connect(spin, &QSpinBox::valueChanged, this, &PropertiesPanel::emit_onion);
    for (QSlider* slider : {pre_opacity, post_opacity})
        connect(slider, &QSlider::valueChanged, this, &PropertiesPanel::emit_onion);
    connect(onion_mode, &QComboBox::currentTextChanged, this, &PropertiesPanel::emit_onion);
    for (QCheckBox* check : {onion_previous_enabled, onion_next_enabled})
        connect(check, &QCheckBox::toggled, this, &PropertiesPanel::emit_onion);
    // Only the user's pick activates an entry; programmatic selection stays silent.
    for (QComboBox* combo : {pre_tint, post_tint})
        connect(combo, &QComboBox::activated, this, [this, combo](int index) { tint_activated(combo, index); });
}

// Both tint combos share this handler, and comparing with pre_tint picks the dialog title; any
// other combo is treated as the next ghost.
void PropertiesPanel::tint_activated(QComboBox* combo, int index) {
    const QString title = combo == pre_tint ? QStringLiteral("Previous ghost") : QStringLiteral("Next ghost");
    // The lambda captures the parameters and title by reference, so it is valid only while this
    // method is running and must not be stored for later.
    run_command(this, QStringLiteral("Choose a ghost colour"), [&] {
        _pick_combo_color(combo, index, title, color_dialog);
        // Tint combos have no other connection to emit_onion, so this call is what reports a new
        // tint. It comes after the pick so that the request reads the updated colour.
        emit_onion();
    });
}

// Reads each control afresh, so the request is complete whichever one changed. Opacities go out as
// whole percents from 0 to 100, not as the fractions used for text layers.
void PropertiesPanel::emit_onion() {
    Q_EMIT onion_requested(pre_spin->value(), post_spin->value(), pre_opacity->value(), post_opacity->value(),
                           _combo_tint(pre_tint, "#D94B50"), _combo_tint(post_tint, "#3E9B72"), combo_value(onion_mode),
                           onion_previous_enabled->isChecked(), onion_next_enabled->isChecked());
}

// Each combo is silenced while its own colour is set, so listeners are not told of a change the
// user did not make. The first blocker ends with its inner scope, the second with the method.
void PropertiesPanel::set_onion_colors(const QString& previous, const QString& next) {
    {
        const QSignalBlocker blocker(pre_tint);
        _set_combo_color(pre_tint, previous);
    }
    const QSignalBlocker blocker(post_tint);
    _set_combo_color(post_tint, next);
}

}  // namespace ov
