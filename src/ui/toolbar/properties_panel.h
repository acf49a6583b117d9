/*
 * Lays out the two-way traffic between the option widgets and the window. A user change reaches a
 * signal either directly or through an emit_ method, which reads several widgets and sends their
 * values together. The answer comes back through the setters or the public widget pointers. Slider
 * values are whole numbers; some signals carry them as they stand and others as fractions, so the
 * units have to be checked for each signal.
 */
#pragma once
// PropertiesPanel: the panel beside the canvas with the tool options (Tools
// tab), the layer list and the active layer's controls (Layers tab). It owns
// widgets only: every user action leaves it as one of its signals, and the
// window pushes state back through the setters or by writing the named child
// widgets with their signals blocked.

#include <QColor>
#include <QFrame>
#include <QString>
#include <QStringList>

#include "core/layers/raster_project.h"
#include "ui/toolbar/ghost_presets.h"
#include "ui/toolbar/tablet_friendly_push_button.h"

// Names are enough for the pointers below; code that uses a widget through one must include that
// widget's header.
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QGridLayout;
class QLabel;
class QListWidgetItem;
class QPushButton;
class QScrollArea;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace ov {

class ColorDropButton;
class LayerListWidget;
struct Layer;

// The widget pointers do not own anything: Qt's parent tree deletes the children along with the
// panel.
class PropertiesPanel : public QFrame {
    Q_OBJECT

public:
    // Takes no parent, so the creator has to place the panel in a layout or give it a parent to
    // hand over its ownership.
    PropertiesPanel();

    // Setters; none emits unless said so.
    // "#RRGGBB  NN%" on the colour button, its background, and the drag colour.
    void set_color(const QColor& color);
    // Ignores an invalid colour; else stores it as `shapeColor`, colours the
    // button and emits shape_options_requested.
    void set_shape_fill_color(const QColor& color);
    // Enables the text controls for a text layer (null or another layer type
    // disables them) and shows its style without emitting.
    void set_text_controls(const Layer* layer);
    void set_filter_color(const QColor& color);
    void set_layer_timeline_color(const QColor& color);
    void set_layer_mask_state(bool raster, bool has_mask, bool enabled, bool can_merge);
    void set_pivot_edit_checked(bool enabled);
    void set_canvas_color(const QColor& color);
    void set_transparent(bool active);
    // "#RRGGBB" texts; a text that is no colour leaves its combo as it was.
    void set_onion_colors(const QString& previous, const QString& next);

    // Tools is index 0 and shown at start; Layers is index 1.
    QTabWidget* tabs = nullptr;
    // Scrolls the single column that holds the option groups.
    QScrollArea* tool_page = nullptr;
    QWidget* layers_page = nullptr;

    // Brush preset, size, colour and eyedropper.
    QComboBox* preset_combo = nullptr;
    // Starts at "4.0 px". Moving the slider just emits size_requested, so the label must be
    // written separately to follow it.
    QLabel* size_label = nullptr;
    // Holds a position from 0 to 1000 on the scale of brush_to_slider, not a size in pixels.
    QSlider* size_slider = nullptr;
    // Its text, background and drag colour are kept in step by set_color.
    ColorDropButton* color_button = nullptr;
    QPushButton* eyedropper_button = nullptr;

    // Tablet response.
    QDoubleSpinBox* pressure_curve = nullptr;
    // 0 to 92, sent as a fraction from 0.0 to 0.92.
    QSlider* pressure_smoothing = nullptr;
    QCheckBox* size_pressure_check = nullptr;
    // 0 to 95, sent undivided together with the two pressure checks.
    QSlider* minimum_pressure_size = nullptr;
    QCheckBox* opacity_pressure_check = nullptr;
    // 0 to 100, so unlike the minimum size it can reach the full value.
    QSlider* minimum_pressure_opacity = nullptr;
    // Both tapers start switched off, while their length and sensitivity already hold values.
    QCheckBox* start_taper_check = nullptr;
    QCheckBox* end_taper_check = nullptr;
    // 25 to 200 and one length for both ends, so the two checks cannot have different lengths.
    QSlider* taper_length = nullptr;
    // 50 to 200, sent with the taper settings and not with the pressure curve.
    QSlider* pressure_sensitivity = nullptr;
    // Travels with the curve and smoothing in pressure_requested.
    QCheckBox* tilt_check = nullptr;

    // Smooth brush dynamics.
    QSlider* brush_opacity = nullptr;
    // 1 to 100, sent as 0.01 to 1.0, so it never reaches zero.
    QSlider* brush_flow = nullptr;
    // 25 to 400, sent as 0.25 to 4.0.
    QSlider* brush_spacing = nullptr;
    // 0 to 95, sent as 0.0 to 0.95, which stops short of 1.
    QSlider* brush_streamline = nullptr;
    // 0 to 200, sent as 0.0 to 2.0.
    QSlider* brush_scatter = nullptr;
    // 0 to 180, and the one dynamics slider that is sent without division by 100.
    QSlider* brush_rotation_jitter = nullptr;
    QCheckBox* follow_stroke_rotation = nullptr;
    QPushButton* import_stamp_button = nullptr;

    // Fill brush.
    QSlider* colordrop_threshold = nullptr;
    QLabel* colordrop_threshold_label = nullptr;
    QSpinBox* colordrop_gap = nullptr;
    QComboBox* colordrop_reference = nullptr;
    QCheckBox* colordrop_contiguous = nullptr;
    QSpinBox* colordrop_expand = nullptr;
    QSpinBox* colordrop_feather = nullptr;

    // Selection and shape, with symmetry.
    QComboBox* selection_combo = nullptr;
    QComboBox* shape_combo = nullptr;
    QComboBox* selection_operation_combo = nullptr;
    QComboBox* transform_mode_combo = nullptr;
    QPushButton* transform_button = nullptr;
    QPushButton* pivot_edit_button = nullptr;
    QPushButton* pivot_reset_button = nullptr;
    QPushButton* flip_horizontal_button = nullptr;
    QPushButton* flip_vertical_button = nullptr;
    QPushButton* rotate_ccw_button = nullptr;
    QPushButton* rotate_cw_button = nullptr;
    QPushButton* crop_selection_button = nullptr;
    QPushButton* clear_selection_button = nullptr;
    QComboBox* warp_mode_combo = nullptr;
    QPushButton* warp_button = nullptr;
    QPushButton* warp_apply_button = nullptr;
    QPushButton* warp_reset_button = nullptr;
    QPushButton* warp_cancel_button = nullptr;
    QCheckBox* symmetry_x_check = nullptr;
    QCheckBox* symmetry_y_check = nullptr;
    QCheckBox* radial_symmetry_check = nullptr;
    QSpinBox* radial_copies_spin = nullptr;
    QCheckBox* shape_stroke_check = nullptr;
    QCheckBox* shape_fill_check = nullptr;
    QPushButton* shape_fill_button = nullptr;

    // Gradient, perspective guide and rulers.
    QComboBox* gradient_style_combo = nullptr;
    QPushButton* gradient_button = nullptr;
    // Typed as a push button although its name says check, so it has to be made checkable before
    // its state means anything. The same holds for the rulers button below.
    QPushButton* guides_enabled_check = nullptr;
    QComboBox* guide_mode_combo = nullptr;
    QPushButton* rulers_enabled_check = nullptr;
    QPushButton* guide_edit_button = nullptr;
    QPushButton* guide_reset_button = nullptr;

    // Editable text layer.
    QFontComboBox* text_font = nullptr;
    QDoubleSpinBox* text_size = nullptr;
    QDoubleSpinBox* text_letter = nullptr;
    QDoubleSpinBox* text_line = nullptr;
    QSlider* text_opacity = nullptr;
    QComboBox* text_alignment = nullptr;
    QPushButton* edit_text_button = nullptr;
    QPushButton* rasterize_text_button = nullptr;

    // Onion skin.
    QSpinBox* pre_spin = nullptr;
    QSlider* pre_opacity = nullptr;
    QComboBox* pre_tint = nullptr;
    QSpinBox* post_spin = nullptr;
    QSlider* post_opacity = nullptr;
    QComboBox* post_tint = nullptr;
    QComboBox* onion_mode = nullptr;
    QCheckBox* onion_previous_enabled = nullptr;
    QCheckBox* onion_next_enabled = nullptr;
    // Where a tint combo's "Custom…" asks for its colour; Qt's colour dialog
    // until the window gives its own.
    GhostColorDialog color_dialog;

    // Layer filter (Tools tab).
    QComboBox* filter_combo = nullptr;
    QSlider* filter_strength = nullptr;
    QPushButton* filter_color_button = nullptr;

    // Canvas background.
    QPushButton* canvas_color_button = nullptr;
    QCheckBox* transparent_check = nullptr;

    // Layers tab.
    QToolButton* add_raster_button = nullptr;
    QToolButton* add_text_button = nullptr;
    QToolButton* add_group_button = nullptr;
    QToolButton* duplicate_layer_button = nullptr;
    QToolButton* delete_selection_button = nullptr;
    // Reports its own reorders, toggles and Delete presses. Each row needs its TOKEN_ROLE data
    // set, because a row without a token is left out of the reported order.
    LayerListWidget* layer_list = nullptr;
    TabletFriendlyPushButton* layer_up_button = nullptr;
    TabletFriendlyPushButton* layer_down_button = nullptr;
    QPushButton* layer_timeline_color_button = nullptr;
    QPushButton* assign_group_button = nullptr;
    QPushButton* ungroup_button = nullptr;
    QPushButton* delete_group_button = nullptr;
    QToolButton* add_mask_button = nullptr;
    QToolButton* mask_alpha_button = nullptr;
    QToolButton* mask_selection_button = nullptr;
    QToolButton* toggle_mask_button = nullptr;
    QToolButton* invert_mask_button = nullptr;
    QToolButton* remove_mask_button = nullptr;
    QToolButton* merge_down_button = nullptr;
    QCheckBox* lock_check = nullptr;
    QCheckBox* alpha_lock_check = nullptr;
    QSlider* opacity_slider = nullptr;
    QComboBox* blend_combo = nullptr;

Q_SIGNALS:
    // Carries the source text of the entry, not the displayed translation. It also fires when code
    // changes the combo without blocking its signals.
    void preset_requested(const QString& name);
    // Carries the raw slider position, so the receiver must convert it back to a brush size.
    void size_requested(int value);
    // A bare request: the receiver chooses the colour and returns it through set_color.
    void color_requested();
    void eyedropper_requested();
    // The curve lies between 0.35 and 2.5, and smoothing is a fraction.
    void pressure_requested(double curve, double smoothing, bool tilt_enabled);
    // The two minimums are whole slider values, unlike the smoothing fraction in
    // pressure_requested.
    void pressure_dynamics_requested(bool size_enabled, bool opacity_enabled, int minimum_size, int minimum_opacity);
    void stroke_taper_requested(bool start_enabled, bool end_enabled, int length_percent, int sensitivity_percent);
    // Whole values from 1 to 100, sent apart from the other brush dynamics, which go out as one
    // set.
    void brush_opacity_requested(int value);
    void shape_requested(const QString& name);
    void shape_options_requested(bool stroke, bool fill, const QColor& fill_color);
    void shape_fill_color_requested();
    void selection_requested(const QString& name);
    void transform_requested();
    void transform_mode_requested(const QString& name);
    void warp_requested(const QString& mode);
    void warp_apply_requested();
    void warp_reset_requested();
    void warp_cancel_requested();
    void pivot_edit_requested(bool enabled);
    void pivot_reset_requested();
    void flip_requested(bool horizontal);
    void rotate_requested(bool clockwise);
    void crop_selection_requested();
    void symmetry_requested(bool x_enabled, bool y_enabled, bool radial_enabled, int copies);
    void clear_selection_requested();
    // The first four arguments are all int, counts before opacities, so a swapped pair would still
    // compile.
    void onion_requested(int before, int after, int before_opacity, int after_opacity, const QString& before_tint,
                         const QString& after_tint, const QString& mode, bool previous_enabled, bool next_enabled);
    void canvas_color_requested();
    void transparent_requested(bool active);
    void add_layer_requested();
    void add_text_layer_requested();
    void add_group_requested();
    void assign_group_requested();
    void ungroup_requested();
    void delete_group_requested();
    void rasterize_text_requested();
    void edit_text_requested();
    // The type is written with its namespace because moc records parameter types as text, and
    // string-based connections and metatype lookups match on that text.
    void text_style_requested(const ov::TextLayerValues& values);
    void delete_layer_requested();
    void duplicate_layer_requested();
    void add_layer_mask_requested();
    void add_layer_mask_from_alpha_requested();
    void add_layer_mask_from_selection_requested();
    void toggle_layer_mask_requested();
    void invert_layer_mask_requested();
    void remove_layer_mask_requested();
    void merge_layer_down_requested();
    void move_layer_requested(int direction);
    void layer_order_requested(const QStringList& tokens);
    void group_toggle_requested(const QString& group_id);
    void layer_selected(int row);
    // The list owns the item and may delete it on a refill, so a receiver must not keep the
    // pointer.
    void layer_changed(QListWidgetItem* item);
    void opacity_requested(int value);
    void lock_requested(bool active);
    void alpha_lock_requested(bool active);
    void blend_requested(const QString& name);
    void filter_requested(const QString& name);
    void filter_strength_requested(int value);
    void filter_color_requested();
    void layer_timeline_color_requested();
    // The first four values are slider settings divided by 100; rotation_jitter keeps its 0 to 180
    // scale.
    void brush_dynamics_requested(double flow, double spacing, double streamline, double scatter,
                                  double rotation_jitter, bool follow_stroke_rotation);
    void custom_stamp_requested();
    // Has one parameter for each fill control apart from the label, in a different order from the
    // members above.
    void colordrop_options_requested(int threshold, int gap_close, bool contiguous, const QString& reference_mode,
                                     int expand, int feather);
    void selection_operation_requested(const QString& operation);
    void gradient_requested(const QString& style);
    // The mode is a number here, while the transform, warp and onion modes travel as text.
    void guide_requested(bool enabled, int mode, bool rulers);
    void guide_edit_requested();
    void guide_reset_requested();

private:
    // One builder per group of the Tools tab, then the Layers tab.
    void build_brush_options(QVBoxLayout* column);
    // Builders are meant to run once, from the constructor: a second run would add another set of
    // widgets and leave the members pointing at the newer one.
    void build_fill_options(QVBoxLayout* column);
    void build_tablet_options(QVBoxLayout* column);
    void build_dynamics_options(QVBoxLayout* column);
    void build_selection_options(QVBoxLayout* column);
    void build_guide_options(QVBoxLayout* column);
    void build_text_options(QVBoxLayout* column);
    void build_onion_options(QVBoxLayout* column);
    void build_filter_options(QVBoxLayout* column);
    void build_canvas_options(QVBoxLayout* column);
    // Takes no column because its page becomes a tab of its own.
    void build_layers_page();

    // Each emitter sends the whole current state of its group.
    void emit_pressure();
    // Reads four widgets, so its connections may be made only after all four exist. The same
    // condition holds for the other emitters and the widgets they read.
    void emit_pressure_dynamics();
    void emit_stroke_taper();
    void emit_brush_dynamics();
    void emit_colordrop_options();
    void emit_symmetry();
    void emit_shape_options();
    void emit_guide();
    void emit_text_style();
    void emit_onion();
    void tint_activated(QComboBox* combo, int index);
};

}  // namespace ov
