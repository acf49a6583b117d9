#pragma once
// FloatingBrushPanel: the Brush Studio panel of its floating window, an
// editor for every setting of the active brush with a live preview. It owns
// widgets only: each change leaves as one signal carrying its whole group,
// and the window pushes the brush back through set_state, which never emits.

#include <QColor>
#include <QString>
#include <QWidget>
#include <array>

#include "core/brushes/brush_engine.h"
#include "core/ordered_map.h"
#include "ui/creative_panels/brush_design_preview.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QHideEvent;
class QLabel;
class QPushButton;
class QShowEvent;
class QSlider;
class QTimer;
class QToolButton;

namespace ov {

// Everything Brush Studio shows, in set_state's order. Fractions and degrees
// as the engine keeps them, except the five whole percents.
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
    double tilt_influence = 0.28;
    QString texture_override;
    double texture_scale = 1.0;
    double texture_strength = 1.0;
    double texture_contrast = 1.0;
    double texture_rotation = 0.0;
    int brush_opacity = 100;
    bool stamp_recolor = false;
    double pressure_curve = 1.0;
    double pressure_smoothing = 0.18;
    bool tilt_enabled = true;
    bool size_pressure = true;
    bool opacity_pressure = true;
    int minimum_size = 2;
    int minimum_opacity = 5;
    bool start_taper = false;
    bool end_taper = false;
    int taper_length = 100;
    int pressure_sensitivity = 115;
    QColor color;  // invalid: keep the preview colour

    bool operator==(const BrushStudioState&) const = default;
};

class FloatingBrushPanel : public QWidget {
    Q_OBJECT

public:
    struct TextureChoice {
        const char* label;
        const char* key;  // empty: the preset's own texture
    };
    // The rows of the texture combo, the key as item data.
    static const std::array<TextureChoice, 19> TEXTURES;

    explicit FloatingBrushPanel(QWidget* parent = nullptr);

    // Shows the values without sending any change signal.
    void set_state(const BrushStudioState& state);
    // The state last given to set_state.
    const BrushStudioState& state() const { return _state; }
    // Selects the texture row with that key and sends advanced_dynamics_requested
    // when the row changed; a key no row has changes nothing.
    void set_texture_override(const QString& key);
    // "Custom grain: {file name}", or "No custom grain texture loaded".
    void set_custom_texture_status(const QString& path = QString());
    // A valid colour becomes the preview's colour.
    void set_preview_color(const QColor& color);
    QColor preview_color() const { return _preview_color; }
    // The Dynamics and Texture values shown, all eight set.
    AdvancedDynamicsOptions advanced_dynamics() const;
    // The 28 values the preview draws, read from the controls.
    BrushDesignValues preview_values() const;

    // A horizontal, tracking slider of the panel's look.
    static QSlider* _slider(int minimum, int maximum, int value, const QString& tooltip = QString());

    QComboBox* category_combo = nullptr;
    QComboBox* preset_combo = nullptr;
    QSlider* size_slider = nullptr;
    QDoubleSpinBox* size = nullptr;  // hides QWidget::size(); read geometry through QWidget
    QSlider* streamline = nullptr;
    QSlider* spacing = nullptr;
    QSlider* scatter = nullptr;
    QLabel* streamline_value = nullptr;
    QLabel* spacing_value = nullptr;
    QLabel* scatter_value = nullptr;
    QSlider* brush_opacity = nullptr;
    QSlider* flow = nullptr;
    QSlider* rotation = nullptr;
    QCheckBox* follow = nullptr;
    QCheckBox* recolor_stamp = nullptr;
    QDoubleSpinBox* pressure_curve = nullptr;
    QSlider* pressure_smoothing = nullptr;
    QCheckBox* tilt_enabled = nullptr;
    QCheckBox* size_pressure = nullptr;
    QCheckBox* opacity_pressure = nullptr;
    QSlider* minimum_size = nullptr;
    QSlider* minimum_opacity = nullptr;
    QCheckBox* start_taper = nullptr;
    QCheckBox* end_taper = nullptr;
    QSlider* taper_length = nullptr;
    QSlider* pressure_sensitivity = nullptr;
    QSlider* size_jitter = nullptr;
    QSlider* opacity_jitter = nullptr;
    QSlider* tilt_influence = nullptr;
    QComboBox* texture_override = nullptr;
    QSlider* texture_scale = nullptr;
    QSlider* texture_strength = nullptr;
    QSlider* texture_contrast = nullptr;
    QSlider* texture_rotation = nullptr;
    QToolButton* advanced_button = nullptr;
    QWidget* advanced_controls = nullptr;
    QLabel* texture_status = nullptr;
    QLabel* custom_texture_label = nullptr;  // texture_status under its older name
    QPushButton* stamp_button = nullptr;
    QPushButton* grain_button = nullptr;
    QPushButton* clear_grain_button = nullptr;
    BrushDesignPreview* preview = nullptr;

    // True only while set_state runs; the handlers then emit nothing.
    bool _syncing = false;
    // The preview lags behind the controls.
    bool _preview_dirty = true;
    // Single shot, 24 ms: coalesces preview refreshes while the panel is shown.
    QTimer* _preview_timer = nullptr;
    QColor _preview_color{0x2F, 0x7F, 0xD3};

    // Marks the preview dirty and, while shown, starts the timer unless it runs.
    void _request_preview_refresh();
    // The timer's slot: hands the values to the preview while shown.
    void _refresh_preview();
    // Lists the category's presets, keeping the current one when it is listed;
    // never emits.
    void _rebuild_presets(const QString& category);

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

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    using Emitter = void (FloatingBrushPanel::*)();

    void _build();
    void _connect();
    void _apply_state(const BrushStudioState& state);
    // Refreshes the preview, then sends the group unless syncing.
    void _changed(Emitter emit_group);
    void _size_typed(double value);
    void _size_dragged(int position);
    void _size_changed(double value);
    void _preset_changed();
    void _set_advanced_shown(bool shown);

    void _emit_brush_opacity();
    void _emit_dynamics();
    void _emit_stamp_recolor();
    void _emit_pressure();
    void _emit_pressure_dynamics();
    void _emit_stroke_taper();
    void _emit_advanced();

    BrushStudioState _state;
    OrderedMap<QString, QStringList> _categories;
};

}  // namespace ov
