#include "ui/creative_panels/floating_color_panel.h"

#include <QGridLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/main_window/app_context.h"
#include "ui/toolbar/panel_widgets.h"

namespace ov {

FloatingColorPanel::FloatingColorPanel(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    primary_button = new QPushButton(QStringLiteral("Primary"));
    secondary_button = new QPushButton(QStringLiteral("Secondary"));
    swap_button = new QPushButton(QStringLiteral("Swap"));
    mixer_button = new QPushButton(QStringLiteral("Mixer"));
    add_palette_button = new QPushButton(QStringLiteral("Add"));
    clear_palette_button = new QPushButton(QStringLiteral("Clear"));
    grid->addWidget(primary_button, 0, 0);
    grid->addWidget(secondary_button, 0, 1);
    grid->addWidget(swap_button, 1, 0);
    grid->addWidget(mixer_button, 1, 1);
    grid->addWidget(add_palette_button, 2, 0);
    grid->addWidget(clear_palette_button, 2, 1);
    column->addLayout(grid);
    column->addStretch(1);

    connect(swap_button, &QPushButton::clicked, this, [this] { Q_EMIT swap_requested(); });
    connect(mixer_button, &QPushButton::clicked, this, [this] { Q_EMIT mixer_requested(); });
    connect(add_palette_button, &QPushButton::clicked, this, [this] {
        run_command(this, QStringLiteral("Add to the palette"), [this] {
            QStringList colors = _palette;
            colors.append(_primary.name(QColor::HexArgb));
            set_project_palette(colors);
            Q_EMIT project_palette_changed(_palette);
        });
    });
    connect(clear_palette_button, &QPushButton::clicked, this, [this] {
        set_project_palette({});
        Q_EMIT project_palette_changed(_palette);
    });
    _show_colors();
}

void FloatingColorPanel::set_colors(const QColor& primary, const QColor& secondary) {
    if (primary.isValid()) _primary = primary;
    if (secondary.isValid()) _secondary = secondary;
    _show_colors();
}

void FloatingColorPanel::set_history(const QStringList& colors) {
    const QStringList normalized = normalized_color_list(colors, MAX_HISTORY_COLORS);
    if (normalized == _history) return;
    _history = normalized;
    ++_history_builds;
}

void FloatingColorPanel::set_project_palette(const QStringList& colors) {
    const QStringList normalized = normalized_color_list(colors, MAX_PROJECT_COLORS);
    if (normalized == _palette) return;
    _palette = normalized;
    ++_palette_builds;
}

void FloatingColorPanel::_show_colors() {
    primary_button->setStyleSheet(color_button_style(_primary));
    secondary_button->setStyleSheet(color_button_style(_secondary));
}

}  // namespace ov
