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
#include "ui/toolbar/ghost_presets.h"
#include "ui/toolbar/panel_widgets.h"
#include "ui/toolbar/properties_panel.h"

namespace ov {

namespace {

const char* const LAST_GHOST_COLOR_PROPERTY = "lastGhostColor";
constexpr int CUSTOM_MARK_ROLE = Qt::UserRole + 1;
const QString CUSTOM_MARK = QStringLiteral("custom");

QComboBox* make_tint_combo(std::span<const GhostTint> presets, const QString& tooltip) {
    auto* combo = new QComboBox;
    for (const GhostTint& tint : presets)
        combo->addItem(QString::fromLatin1(tint.label), QString::fromLatin1(tint.color));
    combo->setToolTip(tooltip);
    combo->setProperty(LAST_GHOST_COLOR_PROPERTY, QString::fromLatin1(presets.front().color));
    return combo;
}

// Makes `value` the current tint: a matching entry, else the one custom entry.
void select_tint(QComboBox* combo, const QString& value) {
    const QColor color(value);
    if (!color.isValid()) return;
    const QString normalized = upper_hex_rgb(color);
    int target = combo->findData(normalized);
    if (target < 0) {
        for (int row = combo->count() - 1; row >= 0; --row) {
            if (combo->itemData(row, CUSTOM_MARK_ROLE).toString() == CUSTOM_MARK) combo->removeItem(row);
        }
        target = combo->count();
        combo->insertItem(target, QStringLiteral("Custom ") + normalized, normalized);
        combo->setItemData(target, CUSTOM_MARK, CUSTOM_MARK_ROLE);
    }
    combo->setCurrentIndex(target);
    combo->setProperty(LAST_GHOST_COLOR_PROPERTY, normalized);
}

QString tint_value(const QComboBox* combo, const char* fallback) {
    const QVariant data = combo->currentData();
    return data.isValid() ? data.toString() : QString::fromLatin1(fallback);
}

}  // namespace

void PropertiesPanel::build_onion_options(QVBoxLayout* column) {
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

void PropertiesPanel::tint_activated(QComboBox* combo, int index) {
    const QColor color(combo->itemData(index).toString());
    if (color.isValid()) combo->setProperty(LAST_GHOST_COLOR_PROPERTY, upper_hex_rgb(color));
    emit_onion();
}

void PropertiesPanel::emit_onion() {
    Q_EMIT onion_requested(pre_spin->value(), post_spin->value(), pre_opacity->value(), post_opacity->value(),
                           tint_value(pre_tint, "#D94B50"), tint_value(post_tint, "#3E9B72"), combo_value(onion_mode),
                           onion_previous_enabled->isChecked(), onion_next_enabled->isChecked());
}

void PropertiesPanel::set_onion_colors(const QString& previous, const QString& next) {
    {
        const QSignalBlocker blocker(pre_tint);
        select_tint(pre_tint, previous);
    }
    const QSignalBlocker blocker(post_tint);
    select_tint(post_tint, next);
}

}  // namespace ov
