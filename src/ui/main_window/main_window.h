#pragma once
// MainWindow: one workspace window. It owns one scene, the engines over it,
// the central widgets, the floating tool windows and its own undo history, and
// its handlers turn what the widgets report into edits of the scene.
//
// Implementation by role:
//   main_window.cpp                construction, destruction, title-bar controls
//   main_window_layout.cpp         the central layout
//   main_window_connect_ui.cpp     the wiring of the central widgets
//   main_window_title.cpp          window title, progress dialog, loading
//   main_window_docks.cpp          floating-only dock policy, tool windows
//   main_window_view.cpp           full screen, overlays, window events, screen fit
//   main_window_sync.cpp           event filter, status, view and tool sync
//   main_window_menus.cpp          menus, header tool strip, shortcuts
//   main_window_history.cpp        undo/redo history and transactions
//   main_window_timeline.cpp       timing commands, frames, scrubbing
//   main_window_layers.cpp         layer list, layer/group/mask commands
//   main_window_lifecycle.cpp      new, open, save, recent projects
//   main_window_files.cpp          further windows, canvas transfer, imports
//   main_window_tools.cpp          tool families, brush and transform options
//   main_window_colours.cpp        drawing colours and colour adjustments
//   main_window_animation.cpp      transform-key commands
//   main_window_design.cpp         design studio glue
//   main_window_library.cpp        pose and shape library actions
//
// Every member pointer starts null: handlers already run while the window is
// being built, so each one skips what does not exist yet.

#include <QColor>
#include <QCoreApplication>
#include <QEventLoop>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/brushes/brush_engine.h"
#include "core/color_processing/color_adjustments.h"
#include "core/history_command.h"
#include "core/json_util.h"
#include "core/layers/layer_thumbnails.h"
#include "core/layers/raster_project.h"
#include "core/lru_map.h"
#include "core/ordered_map.h"

class QAction;
class QActionGroup;
class QComboBox;
class QDockWidget;
class QDoubleSpinBox;
class QLabel;
class QListWidgetItem;
class QMenu;
class QProgressDialog;
class QPushButton;
class QScreen;
class QSettings;
class QShortcut;
class QSpinBox;
class QStatusBar;
class QTimer;
class QToolBar;
class QToolButton;

namespace ov {

class AnimationPanel;
class ColorMixerPanel;
class ColourAdjustmentsPanel;
class DesignStudioPanel;
class DialogSeam;
class ExportController;
class FloatingBrushPanel;
class FloatingColorPanel;
class FloatingToolWindow;
class GhostingPanel;
class LeftTools;
class PlaybackController;
class PoseShapeLibraryPanel;
class PropertiesPanel;
class RasterCanvas;
class SecondaryReferenceWindow;
class TimelineControlBar;
class TimelineEngine;
class TimelineWidget;

// The dialog that accompanies a load or a save, and its progress callback.
struct ProjectProgress {
    QProgressDialog* dialog = nullptr;
    ProgressCallback report;
};

// One connection made while the central widgets are wired: who sends what to
// which receiver, in the names the wiring uses.
struct WiringRow {
    QString emitter;
    QString signal;
    QString receiver;
};

// The information text shown when a layer is refused at the layer limit.
QString layer_limit_text();

// (category, command, shortcut) of the shortcut help.
using ShortcutHelpRow = std::tuple<QString, QString, QString>;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    MainWindow();
    ~MainWindow() override;

    // Qt's own, then the floating-only policy. They hide the base names for
    // calls made through a MainWindow.
    void addDockWidget(Qt::DockWidgetArea area, QDockWidget* dock);
    void addDockWidget(Qt::DockWidgetArea area, QDockWidget* dock, Qt::Orientation orientation);
    bool restoreDockWidget(QDockWidget* dock);

    bool eventFilter(QObject* watched, QEvent* event) override;

    // ---- Members created by the constructor, in creation order ----
    std::unique_ptr<QSettings> settings;
    QString interface_language;
    QString interface_theme;
    QString workspace_preset;
    std::unique_ptr<RasterProject> project;
    std::unique_ptr<TimelineEngine> timeline_engine;
    std::unique_ptr<PlaybackController> playback;
    std::unique_ptr<ExportController> exporter;
    std::vector<HistoryCommand> undo_stack;
    std::vector<HistoryCommand> redo_stack;
    int _timeline_transaction_depth = 0;
    std::optional<int> _timeline_pending_frame;
    bool _timeline_pending_keys = false;
    bool _timeline_pending_range = false;
    QSet<int> _timeline_pending_dirty_frames;
    bool _thumbnail_refresh_pending = false;
    std::optional<int> _pending_scrub_frame;
    double _last_scrub_publish_time = 0.0;
    double _last_scrub_audio_publish_time = 0.0;
    QTimer* _scrub_frame_timer = nullptr;
    LruMap<QString, QIcon> _layer_thumbnail_cache;
    // The pool decodes behind the thumbnails of the scene; gone before it.
    std::unique_ptr<ThumbnailDecodes> _layer_thumbnail_decodes;
    bool _runtime_health_busy = false;
    QString selected_group_id;
    bool show_resolution_gate = true;
    bool show_safe_action_gate = true;
    bool show_grid = false;
    bool allow_offcanvas_workspace = true;
    QColor viewport_color;
    std::optional<Json> _animation_clipboard;
    QColor secondary_color;
    std::optional<Json> _colour_edit_before;
    QColor _pending_history_color;
    QTimer* _color_history_timer = nullptr;
    OrderedMap<QString, QString> last_preset;
    bool _fullscreen_restore_maximized = false;
    QTimer* _thumbnail_timer = nullptr;
    QTimer* _layer_filter_timer = nullptr;
    QString _pending_filter_layer_id;
    int _last_playback_frame = 1;
    int _last_interactive_frame = 1;
    QString _last_memory_pressure = QStringLiteral("normal");
    QTimer* _runtime_health_timer = nullptr;

    // ---- Members of the build steps ----
    // _build_ui
    LeftTools* left_tools = nullptr;
    RasterCanvas* canvas = nullptr;
    PropertiesPanel* properties = nullptr;
    TimelineControlBar* timeline_controls = nullptr;
    TimelineWidget* timeline_widget = nullptr;
    QStatusBar* _status_bar = nullptr;
    // _build_animation_dock
    AnimationPanel* animation_panel = nullptr;
    FloatingToolWindow* animation_dock = nullptr;
    // _build_colour_dock
    ColourAdjustmentsPanel* colour_panel = nullptr;
    FloatingToolWindow* colour_dock = nullptr;
    // _build_creative_docks
    FloatingColorPanel* floating_color_panel = nullptr;
    FloatingToolWindow* floating_color_dock = nullptr;
    FloatingBrushPanel* floating_brush_panel = nullptr;
    FloatingToolWindow* floating_brush_dock = nullptr;
    ColorMixerPanel* color_mixer_panel = nullptr;
    FloatingToolWindow* color_mixer_dock = nullptr;
    // _build_ghosting_dock
    GhostingPanel* ghosting_panel = nullptr;
    FloatingToolWindow* ghosting_dock = nullptr;
    // _build_pose_shape_library_dock, _build_design_studio_dock
    PoseShapeLibraryPanel* pose_shape_panel = nullptr;
    FloatingToolWindow* pose_shape_dock = nullptr;
    DesignStudioPanel* design_studio_panel = nullptr;
    FloatingToolWindow* design_studio_dock = nullptr;
    // _build_secondary_reference_window
    SecondaryReferenceWindow* secondary_reference_window = nullptr;
    // _build_menus
    QAction* reference_layer_action = nullptr;
    QAction* fullscreen_action = nullptr;
    QAction* resolution_gate_action = nullptr;
    QAction* safe_action_gate_action = nullptr;
    QAction* grid_action = nullptr;
    QAction* offcanvas_workspace_action = nullptr;
    QAction* flip_view_action = nullptr;
    QAction* onion_action = nullptr;
    QActionGroup* workspace_group = nullptr;
    std::map<QString, QAction*> workspace_actions;
    // key -> (label, action, default sequence), in menu order
    OrderedMap<QString, std::tuple<QString, QAction*, QString>> colour_actions;
    std::map<QString, QAction*> layer_filter_menu_actions;
    QMenu* appearance_menu = nullptr;
    QActionGroup* appearance_group = nullptr;
    std::map<QString, QAction*> appearance_actions;
    QMenu* language_menu = nullptr;
    QActionGroup* language_group = nullptr;
    std::map<QString, QAction*> language_actions;
    QPushButton* donation_button = nullptr;
    // _build_top_toolbar
    QToolBar* header_toolbar = nullptr;
    QActionGroup* header_tool_group = nullptr;
    std::map<QString, QAction*> header_tool_actions;
    QAction* canvas_color_action = nullptr;
    QAction* transparent_action = nullptr;
    QComboBox* workspace_combo = nullptr;
    QComboBox* header_brush_combo = nullptr;
    QDoubleSpinBox* header_size_spin = nullptr;
    QSpinBox* header_opacity_spin = nullptr;
    QSpinBox* header_tolerance_spin = nullptr;
    QToolButton* header_fg_button = nullptr;
    QToolButton* header_bg_button = nullptr;
    QAction* theme_action = nullptr;
    QAction* play_action = nullptr;
    QLabel* frame_label = nullptr;
    // _build_shortcuts
    QList<QShortcut*> _shortcuts;

    // ---- Seams ----
    // Every modal dialog of the window goes through this seam; tests replace it.
    DialogSeam& dialogs();
    void set_dialog_seam(std::unique_ptr<DialogSeam> seam);
    // The event pump of the progress report; tests replace it to see its flags.
    std::function<void(QEventLoop::ProcessEventsFlags)> progress_event_pump = [](QEventLoop::ProcessEventsFlags flags) {
        QCoreApplication::processEvents(flags);
    };
    // The connections made by _build_ui, in the order made.
    const std::vector<WiringRow>& wiring() const { return _wiring; }

    // ---- Construction (4.103) ----
    void _enable_native_window_controls();
    void _force_dock_floating_only(QWidget* widget);
    void _refloat_dock(QWidget* widget);

    // ---- Central layout and wiring (4.104) ----
    void _build_ui();

    // ---- Title, progress, loading (4.105) ----
    void _update_window_title();
    ProjectProgress _project_progress_dialog(const QString& title);
    std::unique_ptr<RasterProject> _load_project_with_progress(const QString& path);

    // ---- Full screen and view overlays (4.106) ----
    void _toggle_fullscreen();
    void _enter_fullscreen();
    void _exit_fullscreen();
    void _set_fullscreen_action_state(bool checked);
    void _toggle_resolution_gate();
    void _toggle_safe_action_gate();
    void _toggle_grid();
    void _toggle_offcanvas_workspace();
    void _apply_view_overlay_state();

    // ---- Tool windows (4.114), saved tool settings (4.115) ----
    void _build_colour_dock();
    void _build_creative_docks();
    void _build_ghosting_dock();
    void _show_colour_adjustments();
    void _show_color_wheel();
    void _show_brush_studio();
    void _show_color_mixer();
    void _activate_color_mixer_brush();
    void _show_animation_controls();
    void _show_ghosting_tools();
    void _sync_ghosting_panel();
    void _restore_creative_settings();

    // ---- Menus (4.116), header strip (4.117), shortcuts (4.118) ----
    void _build_menus();
    QAction* _menu_action(QMenu* menu, const QString& text, std::function<void()> callback,
                          const QString& shortcut = QString(), bool checkable = false, const QIcon& icon = QIcon());
    QAction* _colour_menu_action(QMenu* menu, const QString& key, const QString& label, std::function<void()> callback,
                                 const QString& default_sequence);
    std::vector<ShortcutHelpRow> _shortcut_help_rows() const;
    void _show_shortcut_help();
    void _show_about();
    void _show_creative_quick_start();
    void _open_donation_page();
    void _build_top_toolbar();
    QAction* _header_action(QToolBar* toolbar, const QString& text, const QIcon& icon, std::function<void()> callback,
                            const QString& shortcut = QString(), bool checkable = false);
    QLabel* _toolbar_label(const QString& text);
    static QIcon _header_swatch_icon(const QColor& color);
    void _update_header_color_buttons();
    void _enable_tablet_tracking();
    bool _hotkeys_allowed() const;
    void _add_shortcut(const QString& sequence, std::function<void()> callback);
    void _build_shortcuts();
    void _warp_nudge_or_frame(int direction);
    void _adjust_brush_size(int direction);
    void _previous_frame();

    // ---- Workspace presets, theme, language, screen fit (4.119) ----
    void _set_workspace_preset(const QString& name, bool persist = true);
    void _set_interface_theme(const QString& value);
    void _cycle_interface_theme();
    // Widgets measure themselves again after a language or theme switch:
    // combo boxes drop their cached size, the menu bar places its corner
    // widget anew.
    void _remeasure_after_switch();
    void _set_interface_language(const QString& code);
    void _configure_responsive_workspace();
    void _register_responsive_screen(QScreen* screen);
    void _schedule_workspace_fit();
    void _fit_workspace_to_screen();
    QScreen* _screen_for_widget(QWidget* widget) const;
    void _fit_floating_widget_to_screen(QWidget* widget);

    // ---- Undo/redo history (5.101) ----
    void _push_undo(const HistoryCommand& command);
    void _undo();
    void _redo();
    void _trim_undo_history();
    void _discard_archive_dependent_history();
    int _undo_limit() const;
    std::int64_t _undo_byte_limit() const;
    std::int64_t _history_command_bytes(const HistoryCommand& command) const;
    void _trim_history(std::vector<HistoryCommand>& stack);
    void _finish_pending_history_interaction();
    bool _apply_undo(const HistoryCommand& command, const QString& state);
    void _refresh_after_history(const HistoryCommand& command, const QString& action);

    // ---- Timeline transactions and timing commands (5.102) ----
    template <class F>
    auto _timeline_transaction(const QString& label, F&& operation) -> decltype(operation());
    QSet<int> _timeline_visual_key_frames() const;
    void _flush_timeline_transaction_ui();
    void _set_frame_range_undo(int start, int end);
    void _set_timeline_length_undo(int length);
    void _set_playback_range_undo(int start, int end);
    void _set_project_fps(int fps);
    void _set_preview_fps(int fps);
    void _set_preview_mode(const QString& mode);
    void _set_playback_mode(const QString& mode);
    void _delete_timeline_keys();
    void _extend_timeline_hold(int end_frame);
    void _copy_keys();
    void _cut_keys();
    void _paste_keys();
    void _move_timeline_keys(const QList<int>& frames, int delta);
    void _retime_selected(double scale, bool ripple, bool snapping);
    void _retime_timeline_keys(const QList<int>& frames, double scale, bool ripple, bool snapping, int pivot);
    void _add_frame(std::optional<int> after_frame = std::nullopt);
    void _remove_frame(std::optional<int> frame = std::nullopt);
    void _insert_blank_inbetween(std::optional<int> after_frame = std::nullopt);
    void _remove_inbetween(std::optional<int> frame = std::nullopt);
    void _cycle_timeline(int repeats);
    void _break_timeline_cycle();
    void _previous_key();
    void _next_key();
    void _toggle_onion();
    // The control bar's ripple and snapping switches, handed to the timeline widget.
    void timeline_widget_set_retime_options(bool ripple, bool snapping);

    // ---- Frame changes, scrubbing, engine slots (5.103) ----
    void _connect_engine();
    void _frame_changed(int frame);
    void _keys_changed();
    void _timeline_range_changed();
    void _playback_frame(int frame);
    void _playback_state(bool playing);
    void _next_frame();
    void _begin_timeline_scrub();
    void _queue_timeline_scrub_frame(int frame);
    void _flush_timeline_scrub_frame();
    void _end_timeline_scrub();
    void _canvas_content_changed(int frame);
    void _update_frame_label();

    // ---- Status and view synchronisation (5.104) ----
    void _status(const QString& text);
    void _sync_all();
    void _sync_tools();

    // ---- Layer list (5.105) ----
    void _sync_layers();
    void _sync_layers_deferred();
    QIcon _layer_thumbnail(const Layer& layer);
    ThumbnailDecodes& _thumbnail_decodes();
    void _land_layer_thumbnail(const FrameKey& key, const QString& tag, const QImage& finished);
    void _trim_layer_thumbnail_cache(bool aggressive = false);
    void _sync_active_layer_controls();
    void _show_layer_context_menu(const QPoint& local_position);

    // ---- Layer, group and mask commands (5.106) ----
    QStringList _selected_layer_ids(bool fallback_active = true);
    QStringList _selected_group_ids();
    // Selects exactly the rows of these layers (with a group id: that group's
    // row alone), signals blocked; the list's current row stays.
    void _select_layer_rows(const QStringList& layer_ids, const QString& group_id = QString());
    void _add_group();
    void _assign_active_to_group();
    void _ungroup_active_layer();
    void _delete_active_group();
    void _add_layer_mask();
    void _add_layer_mask_from_alpha();
    void _add_layer_mask_from_selection();
    void _toggle_layer_mask();
    void _invert_layer_mask();
    void _remove_layer_mask();
    void _merge_layer_down();
    void _add_layer();
    void _add_text_layer();
    void _edit_text_layer();
    void _rasterize_text_layer();
    void _text_style_changed(const TextLayerValues& values);
    void _duplicate_layer();
    void _delete_layer();
    void _move_layer(int direction);
    void _reorder_layers(const QStringList& tokens);
    void _refresh_layer_behavior_change(const QString& message);

    // ---- Layer properties and filters (5.107) ----
    void _toggle_group_collapsed(const QString& group_id);
    void _layer_selected(int row);
    void _layer_changed(QListWidgetItem* item);
    void _touch_active_layer();
    void _layer_opacity_changed(int value);
    void _layer_lock_changed(bool active);
    void _layer_alpha_lock_changed(bool active);
    void _layer_blend_changed(const QString& name);
    void _layer_filter_changed(const QString& name);
    void _set_layer_filter_from_menu(const QString& name);
    void _set_layer_filter_strength_from_menu(int value);
    void _layer_filter_strength_changed(int value);
    void _flush_layer_filter_preview();
    void _reset_all_image_filters();
    void _toggle_active_reference_layer();
    void _choose_layer_timeline_color();
    void _choose_filter_color();

    // ---- Project lifecycle (5.108) ----
    void _new_project();
    void _open_project();
    void _open_project_path(const QString& path);
    bool _save_project();
    bool _save_project_as();
    void _project_manager();
    void _replace_project(std::unique_ptr<RasterProject> replacement);
    bool _confirm_save();
    void _remember_project(const QString& path);
    // The scene's drawings, tiles and masks that cannot be read are told once
    // each, in information boxes shown on the next turn of the event loop
    // (never from inside a paint).
    void _watch_unreadable_artwork();
    void _report_unreadable_artwork();
    bool _unreadable_report_queued = false;

    // The exporter's last outcome, when it is a refusal, in an information box.
    void _show_export_refusal();

    // ---- Workspace windows, canvas transfer, drops (5.109) ----
    static QList<QPointer<MainWindow>> _workspace_windows();
    MainWindow* _spawn_workspace_window(std::unique_ptr<RasterProject> scene = nullptr);
    void _new_workspace_window();
    void _open_in_new_workspace_window();
    QImage _current_merged_canvas();
    void _copy_merged_canvas();
    void _paste_canvas_as_new_layer();
    void _duplicate_merged_canvas_to_new_window();
    bool _insert_canvas_image_as_layer(const QImage& image, std::optional<QPointF> point,
                                       const QString& name = QStringLiteral("Canvas Transfer"));
    void _handle_canvas_image_dropped(const QImage& image, QPointF point);
    void _handle_canvas_files_dropped(const QStringList& paths, QPointF point);
    void _copy_canvas_selection();
    void _cut_canvas_selection();
    void _paste_canvas_selection();
    void _delete_canvas_selection();

    // ---- Imports (5.110) ----
    void _import_image();
    void _import_image_as_new_layer();
    void _import_image_as_reference_layer();
    void _import_image_into_layer(bool new_layer, bool reference_layer);
    void _import_image_sequence();
    void _import_movie();
    QString _audio_file_dialog(const QString& title);
    bool _set_timeline_audio(const QString& path, const QString& status_prefix = QStringLiteral("Timeline audio"));
    void _replace_timeline_audio();
    void _clear_timeline_audio();
    void _import_audio();

    // ---- Preferences, memory, health check (5.111) ----
    void _preferences();
    void _cleanup_memory();
    void _check_runtime_health();

    // ---- Tool families, presets, context menus (5.114) ----
    void _select_family(const QString& family);
    void _set_preset(const QString& name);
    void _shape_changed(const QString& name);
    void _selection_mode_changed(const QString& name);
    void _activate_lasso_selection();
    void _activate_rectangle_selection();
    void _clear_canvas_selection();
    void _size_changed(int value);
    static void _set_widget_value_safely(QWidget* widget, const QVariant& value);
    void _show_tool_context_menu(const QString& family, const QPoint& global_position);
    void _attach_tool_context_button(QWidget* button, const QString& family);
    QAction* _context_action(QMenu* menu, const QString& label, std::function<void()> callback, bool checkable = false,
                             bool checked = false);
    std::vector<std::pair<QString, QStringList>> _brush_presets_for_family(const QString& family) const;
    QMenu* _build_tool_context_menu(const QString& family);
    void _set_taper_context(std::optional<bool> start, std::optional<bool> end);
    void _set_selection_operation_context(const QString& operation);
    void _set_shape_options_context(std::optional<bool> stroke, std::optional<bool> fill);
    void _set_fill_reference_context(const QString& mode);
    void _set_fill_tolerance_context(int value);
    void _toggle_contiguous_fill_context();
    void _set_guide_context(std::optional<bool> enabled, std::optional<int> points, std::optional<bool> rulers);

    // ---- Brush, fill and guide options (5.115) ----
    void _pressure_options_changed(double curve, double smoothing, bool tilt_enabled);
    void _pressure_dynamics_changed(bool size_enabled, bool opacity_enabled, int minimum_size, int minimum_opacity);
    void _stroke_taper_changed(bool start_enabled, bool end_enabled, int length_percent, int sensitivity_percent);
    void _brush_opacity_changed(int value);
    void _stamp_recolor_changed(bool enabled);
    void _brush_dynamics_changed(double flow, double spacing, double streamline, double scatter, double rotation_jitter,
                                 bool follow_stroke_rotation);
    void _brush_advanced_changed(const AdvancedDynamicsOptions& settings);
    void _colordrop_options_changed(int threshold, int gap_close, bool contiguous, const QString& reference_mode,
                                    int expand, int feather);
    void _set_brush_size_direct(double size);
    void _import_custom_stamp();
    QString _custom_texture_storage_path();
    void _import_custom_texture();
    void _clear_custom_texture();
    void _gradient_tool_requested(const QString& style);
    void _guide_options_changed(bool enabled, int mode, bool rulers);
    void _edit_guides();

    // ---- Drawing colours, colour history, palette (5.116) ----
    void _choose_color();
    void _set_color_display(const QColor& color);
    void _commit_color_history();
    void _project_palette_changed(const QStringList& colors);
    void _sync_project_palette();
    void _set_secondary_color(const QColor& color);
    void _choose_secondary_color();
    void _swap_colours();
    void _default_colours();
    void _choose_shape_fill_color();
    void _choose_canvas_color();
    void _choose_viewport_color();
    void _transparent_changed(bool active);

    // ---- Colour adjustments and colour hotkeys (5.117) ----
    void _sync_colour_panel();
    void _colour_values_changed(const ColorAdjustmentValues& values);
    void _begin_colour_edit();
    void _finish_colour_edit();
    QImage _active_colour_source();
    bool _commit_colour_adjustment(const QString& label, const ColorAdjustments& updated);
    void _auto_colour(const QString& mode);
    void _reset_colour_adjustments();
    void _toggle_grayscale();
    void _toggle_invert();
    void _edit_colour_hotkeys();

    // ---- Onion skin, warp, transform (5.118) ----
    void _onion_config_changed(int pre, int post, int pre_opacity, int post_opacity, const QString& pre_tint,
                               const QString& post_tint, const QString& mode, bool previous_enabled, bool next_enabled);
    void _set_onion_enabled(bool enabled);
    void _activate_selection_warp(std::optional<QString> mode = std::nullopt);
    void _commit_selection_warp();
    void _cancel_selection_warp();
    void _transform_mode_changed(const QString& name);
    void _set_pivot_edit_mode(bool enabled);
    void _toggle_pivot_edit_mode();
    void _reset_transform_pivot();
    void _transform_selection();
    void _rotate_selection(bool clockwise);
    void _flip_selection(bool horizontal);
    void _symmetry_changed(bool x_enabled, bool y_enabled, bool radial_enabled, int copies);
    void _reset_view();
    void _toggle_view_flip();

    // ---- Animation panel and transform-key commands (6.105, 6.106) ----
    void _build_animation_dock();
    void _sync_animation_panel();
    QString _animation_target_id(const QString& target);
    // The camera track, or the layer's or group's track (created empty when missing).
    using AnimationTrack = std::variant<std::map<int, CameraState>*, std::map<int, LayerTransformState>*>;
    AnimationTrack _animation_track(const QString& target, const QString& id);
    std::variant<CameraState, LayerTransformState> _animation_state_from_panel(const QString& target);
    void _refresh_animation();
    bool _set_animation_key();
    void _delete_animation_key();
    void _animation_values_edited();
    void _animation_interpolation_changed(const QString& mode);
    void _camera_enabled_changed(bool enabled);
    void _jump_animation_key(int direction);
    void _reset_animation_values();
    void _create_auto_tween();
    void _create_animation_loop(const QString& mode);
    void _break_animation_loop();
    void _copy_animation_key();
    void _paste_animation_key();
    void _reverse_animation_keys();
    void _bake_animation_keys(int step);
    void _create_ratio_inbetween(double ratio);
    void _mirror_animation_value(const QString& axis);

    // ---- Secondary reference window glue (6.110) ----
    void _build_secondary_reference_window();
    bool _secondary_reference_sync_active() const;
    void _sync_secondary_reference_timeline(bool force_seek = false);
    void _secondary_reference_frame_requested(int frame);
    void _begin_secondary_reference_scrub();
    void _end_secondary_reference_scrub();
    void _show_secondary_reference_window();
    void _add_secondary_reference();

    // ---- Design studio and library glue (0.9) ----
    template <class F>
    auto _design_transaction(const QString& label, F&& operation) -> decltype(operation());
    void _build_pose_shape_library_dock();
    void _build_design_studio_dock();
    void _show_design_studio();
    void _show_pose_shape_library();
    void _create_design_template(const QString& template_id);
    void _create_blank_design(const QString& preset_id);
    void _add_design_text_style(const QString& style_id, const QString& text_override = QString(),
                                const QString& colour_override = QString());
    void _add_design_element(const QString& element_id, const QString& primary, const QString& secondary);
    // Target "selected" (also empty), "active" or "all"; any case.
    void _apply_design_text_color(const QString& target, const QString& color);
    void _apply_design_background(const QString& style_id, const QString& primary, const QString& secondary);
    void _choose_motion_text_color();
    void _apply_design_motion(const QString& preset_id, const QString& target, int duration, int stagger);
    void _align_design_selection(const QString& mode);
    void _distribute_design_selection(const QString& axis);
    void _apply_brand_palette(const QString& palette_id);
    void _save_graphic_template();
    void _open_graphic_template();
    void _import_pose_shape_library();
    void _export_pose_shape_library();

    // ---- Pose and shape library actions ----
    // Closes the text editor, drops the history entries an unrecorded layer
    // would break and adds a raster layer on top, outside any group; at the
    // layer limit shows the information box and gives false.
    bool _add_unrecorded_raster_layer();
    void _import_library_images();
    // The trimmed supplied name, else the name asked for; empty cancels.
    QString _library_item_name(const QString& supplied, const QString& fallback);
    void _save_library_pose(const QString& name, const QString& target);
    void _save_library_shape(const QString& name);
    void _apply_library_pose(const Json& payload);
    void _apply_library_shape(const Json& payload);
    // Paints a placed picture into the layer at the current frame as one
    // undoable step; false when the scene refused it or it lies off the canvas
    // (a key made for it is removed again).
    bool _paint_library_shape(const QString& layer_id, const QImage& picture, const QRect& placed);
    // The selected group, else the active one; empty when neither exists.
    QString _library_group_id();
    // Inside a catch: the error goes to the crash log and to a critical box.
    void _report_library_save_failure();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Runs a transaction's operation; the templates above keep its result.
    void _run_timeline_transaction(const QString& label, const std::function<void()>& operation);
    void _run_design_transaction(const QString& label, const std::function<void()>& operation);
    // Step 16: the animation tool window is hidden.
    void _hide_animation_dock();
    // Runs a handler body; no error leaves it.
    void _guarded(const char* command, const std::function<void()>& body);

    // History: the push without the entry point's guard, one undo or redo
    // step, and the typed halves of _apply_undo.
    void _record_undo(HistoryCommand command);
    void _step_history(bool redo);
    bool _apply_history_entry(const HistoryCommand& command, bool redo);
    void _apply_animation_entry(const AnimationStep& step, bool redo);
    // Frame movement handed to the secondary reference window while it follows
    // the timeline.
    void _seek_secondary_reference(int frame, bool force);
    void _secondary_reference_playback_state(bool playing);

    void _connect_tool_rail();
    void _connect_canvas();
    void _connect_properties();
    void _connect_control_bar_first();
    void _connect_control_bar_rest();
    void _connect_timeline_widget();

    // ==== begin: animation panel and transform-key commands (anim) ====
    // Set key without the entry point's guard, for the commands that set a key first.
    bool _store_animation_key();
    // The id the easing, the key jump and the reset work on: the active group's
    // for the group target with a group, otherwise the active layer's.
    QString _animation_owner_id(const QString& target);
    // ==== end: animation panel and transform-key commands (anim) ====
    // ==== begin: reference window glue (reference) ====
    // ==== end: reference window glue (reference) ====
    // ==== begin: tool families, options and restore (tools) ====
    // ==== end: tool families, options and restore (tools) ====
    // ==== begin: colours and colour adjustments (colours) ====
    // ==== end: colours and colour adjustments (colours) ====
    // ==== begin: transform commands, header strip and shortcuts (header) ====
    // ==== end: transform commands, header strip and shortcuts (header) ====
    // ==== begin: workspace windows, drops and imports (files) ====
    // ==== end: workspace windows, drops and imports (files) ====
    // ==== begin: preferences, health check and window events (prefs) ====
public:
    // Where the health check reads the machine's memory figures; the system's
    // own when empty. Tests replace it.
    std::function<struct MemorySnapshot()> memory_reader;

private:
    // ==== end: preferences, health check and window events (prefs) ====
    // ==== begin: presets, screen fit, full screen and overlays (view) ====
public:
    // Where the screen fits take a widget's available area (before the inset)
    // from; empty means the widget's screen. Tests give the area here.
    std::function<std::optional<QRect>(const QWidget& widget)> screen_area_source;

private:
    // The available area of the widget's screen, by screen_area_source.
    std::optional<QRect> _available_screen_area(QWidget* widget) const;
    // Raised by every full-screen change, so that a posted state fix or
    // re-maximise of an earlier change never undoes a later one.
    int _fullscreen_generation = 0;
    // ==== end: presets, screen fit, full screen and overlays (view) ====

    std::vector<WiringRow> _wiring;
    std::unique_ptr<DialogSeam> _dialog_seam;
};

// Runs `operation` through `run`, which takes it as a plain callable, and gives
// back the operation's result.
template <class Run, class F>
auto run_keeping_result(Run&& run, F&& operation) -> decltype(operation()) {
    using R = decltype(operation());
    if constexpr (std::is_void_v<R>) {
        run([&] { operation(); });
    } else {
        std::optional<R> result;
        run([&] { result.emplace(operation()); });
        return std::move(*result);
    }
}

template <class F>
auto MainWindow::_timeline_transaction(const QString& label, F&& operation) -> decltype(operation()) {
    return run_keeping_result([&](const std::function<void()>& op) { _run_timeline_transaction(label, op); },
                              std::forward<F>(operation));
}

template <class F>
auto MainWindow::_design_transaction(const QString& label, F&& operation) -> decltype(operation()) {
    return run_keeping_result([&](const std::function<void()>& op) { _run_design_transaction(label, op); },
                              std::forward<F>(operation));
}

}  // namespace ov
