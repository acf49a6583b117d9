#include "ui/creative_panels/floating_brush_panel.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ov {

FloatingBrushPanel::FloatingBrushPanel(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    auto* stamp = new QPushButton(QStringLiteral("Custom Stamp"));
    auto* texture = new QPushButton(QStringLiteral("Load Grain"));
    auto* clear = new QPushButton(QStringLiteral("Clear Grain"));
    auto* row = new QHBoxLayout;
    row->addWidget(texture);
    row->addWidget(clear);
    column->addWidget(stamp);
    column->addLayout(row);
    custom_texture_label = new QLabel;
    custom_texture_label->setWordWrap(true);
    column->addWidget(custom_texture_label);
    column->addStretch(1);
    set_custom_texture_status(QString());

    connect(stamp, &QPushButton::clicked, this, [this] { Q_EMIT custom_stamp_requested(); });
    connect(texture, &QPushButton::clicked, this, [this] { Q_EMIT custom_texture_requested(); });
    connect(clear, &QPushButton::clicked, this, [this] { Q_EMIT custom_texture_clear_requested(); });
}

void FloatingBrushPanel::set_state(const BrushStudioState& state) {
    _state = state;
    set_preview_color(state.color);
}

void FloatingBrushPanel::set_texture_override(const QString& key) {
    if (key == _state.texture_override) return;
    _state.texture_override = key;
    Q_EMIT advanced_dynamics_requested(advanced_dynamics());
}

void FloatingBrushPanel::set_custom_texture_status(const QString& path) {
    custom_texture_label->setText(path.isEmpty()
                                      ? QStringLiteral("No custom grain texture loaded")
                                      : QStringLiteral("Custom grain: %1").arg(QFileInfo(path).fileName()));
}

void FloatingBrushPanel::set_preview_color(const QColor& color) {
    if (color.isValid()) _preview_color = color;
}

AdvancedDynamicsOptions FloatingBrushPanel::advanced_dynamics() const {
    AdvancedDynamicsOptions out;
    out.size_jitter = _state.size_jitter;
    out.opacity_jitter = _state.opacity_jitter;
    out.tilt_influence = _state.tilt_influence;
    out.texture_override = _state.texture_override;
    out.texture_scale = _state.texture_scale;
    out.texture_strength = _state.texture_strength;
    out.texture_contrast = _state.texture_contrast;
    out.texture_rotation = _state.texture_rotation;
    return out;
}

}  // namespace ov
