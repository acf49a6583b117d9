#pragma once
// FloatingBrushPanel: the Brush Studio panel of its floating window. It
// reports brush edits by signal and shows the brush through set_state.

#include <QColor>
#include <QString>
#include <QWidget>

#include "core/brushes/brush_engine.h"

class QLabel;

namespace ov {

// Everything Brush Studio shows, in set_state's order.
struct BrushStudioState {
    QString preset;
    double size = 0.0;
    double flow = 1.0;
    double spacing = 1.0;
    double streamline = 0.0;
    double scatter = 0.0;
    double rotation_jitter = 0.0;
    bool follow_stroke_rotation = true;
    double size_jitter = 0.0;
    double opacity_jitter = 0.0;
    double tilt_influence = 0.0;
    QString texture_override;
    double texture_scale = 1.0;
    double texture_strength = 0.0;
    double texture_contrast = 1.0;
    double texture_rotation = 0.0;
    int brush_opacity = 100;
    bool stamp_recolor = true;
    double pressure_curve = 1.0;
    double pressure_smoothing = 0.0;
    bool tilt_enabled = false;
    bool size_pressure = true;
    bool opacity_pressure = false;
    int minimum_size = 0;
    int minimum_opacity = 0;
    bool start_taper = false;
    bool end_taper = false;
    int taper_length = 100;
    int pressure_sensitivity = 100;
    QColor color;

    bool operator==(const BrushStudioState&) const = default;
};

class FloatingBrushPanel : public QWidget {
    Q_OBJECT

public:
    explicit FloatingBrushPanel(QWidget* parent = nullptr);

    // Shows the values without sending any change signal.
    void set_state(const BrushStudioState& state);
    const BrushStudioState& state() const { return _state; }
    // Selects the texture entry with that key; a changed selection sends
    // advanced_dynamics_requested.
    void set_texture_override(const QString& key);
    // "Custom grain: {file name}", or "No custom grain texture loaded".
    void set_custom_texture_status(const QString& path);
    // A valid colour becomes the stroke preview's colour.
    void set_preview_color(const QColor& color);
    QColor preview_color() const { return _preview_color; }
    // The advanced dynamics of the values shown.
    AdvancedDynamicsOptions advanced_dynamics() const;

    QLabel* custom_texture_label = nullptr;

Q_SIGNALS:
    void preset_requested(const QString& name);
    void size_requested(double size);
    void brush_opacity_requested(int percent);
    void pressure_requested(double curve, double smoothing, bool tilt);
    void pressure_dynamics_requested(bool size_enabled, bool opacity_enabled, int minimum_size, int minimum_opacity);
    void stroke_taper_requested(bool start_enabled, bool end_enabled, int length, int sensitivity);
    void dynamics_requested(double flow, double spacing, double streamline, double scatter, double rotation,
                            bool follow);
    void advanced_dynamics_requested(const ov::AdvancedDynamicsOptions& settings);
    void custom_stamp_requested();
    void stamp_recolor_requested(bool enabled);
    void custom_texture_requested();
    void custom_texture_clear_requested();

private:
    BrushStudioState _state;
    QColor _preview_color{QStringLiteral("#2F7FD3")};
};

}  // namespace ov
