#pragma once
// RasterCanvas: the drawing surface of a workspace window. It shows one
// RasterProject, maps pointer positions between the widget, the camera frame,
// the scene and the active layer, and routes mouse, pen, key and wheel input
// to navigation and to the fourteen tools. Finished edits leave only through
// its signals.
//
// Implementation by concern:
//   raster_canvas.cpp             construction, fields, option setters, tool
//                                 modes, project replacement, playback and
//                                 scrubbing, the error guard
//   raster_canvas_view.cpp        view mapping and zoom
//   raster_canvas_input.cpp       input routing and the Qt input handlers
//   raster_canvas_display.cpp     refresh scheduling, proxies and onion images
//   raster_canvas_paint.cpp       the viewport paint and its overlays
//   raster_canvas_stroke.cpp      the freehand stroke's start, moves and end
//   raster_canvas_pixel_edit.cpp  the pixel-edit steps the other tools share
//   raster_canvas_gradient_fill.cpp  gradient, fill and eyedropper
//   raster_canvas_selection.cpp   selection and clipboard
//   raster_canvas_transform.cpp   pixel transform and its gizmo
//   raster_canvas_warp.cpp        lattice warp
//   raster_canvas_shapes.cpp      shapes, pen curves and polylines
//   raster_canvas_text.cpp        on-canvas text
//   raster_canvas_context.cpp     context menu and drops

#include <QColor>
#include <QCursor>
#include <QImage>
#include <QList>
#include <QOpenGLWidget>
#include <QPainterPath>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "core/brushes/brush_engine.h"
#include "core/brushes/tile_undo.h"
#include "core/fill_brush/fill_brush_controller.h"
#include "core/history_command.h"
#include "core/json_util.h"
#include "core/layers/layer.h"
#include "core/layers/raster_project.h"
#include "core/lru_map.h"
#include "core/performance/performance.h"
#include "core/tablet/tablet_sample.h"

class QMenu;
class QMimeData;
class QPainter;
class QPlainTextEdit;
class QTimer;

namespace ov {

struct CanvasProbe;

// (frame, round(scale x 1000)) of one cached proxy.
struct ProxyCacheKey {
    int frame = 0;
    int scale_key = 0;
    bool operator==(const ProxyCacheKey&) const = default;
};
inline size_t qHash(const ProxyCacheKey& key, size_t seed = 0) noexcept {
    return qHashMulti(seed, key.frame, key.scale_key);
}

// (frame, tint, mode) of one cached onion image.
struct OnionCacheKey {
    int frame = 0;
    QString tint;
    QString mode;
    // Thousandths of the canvas a ghost made at the view's scale has; 0: the
    // ghost from the full-size drawings.
    int view_scale_key = 0;
    bool operator==(const OnionCacheKey&) const = default;
};
inline size_t qHash(const OnionCacheKey& key, size_t seed = 0) noexcept {
    return qHashMulti(seed, key.frame, key.tint, key.mode, key.view_scale_key);
}

// One onion ghost of the viewport: the key, its opacity and its side's tint.
struct OnionGhost {
    int frame = 0;
    double opacity = 1.0;
    QString tint;
    bool operator==(const OnionGhost&) const = default;
};

// Grid step of a canvas: max(25, min(width, height) / 16), halves to even.
int grid_step_for(int width, int height);
// Ruler tick step: max(50, min(width, height) / 12), halves to even.
int ruler_step_for(int width, int height);
// round(scale x 1000), halves to even.
int proxy_scale_key(double scale);

// One pen-curve node: the point on the curve and the handles of the segments
// arriving at it and leaving it.
struct PenCurveNode {
    QPointF anchor;
    QPointF in;
    QPointF out;
};

// A piece of an open stroke waiting to be rendered.
struct PressurePacket {
    QPointF start;
    QPointF end;
    TabletSample start_sample;
    TabletSample end_sample;
    int steps = 1;
    QString kind;
    double distance_start = 0.0;
    double distance_end = 0.0;
};

// What a pending fill request was made against; its result applies only while
// these still hold.
struct FillRequestContext {
    std::uint64_t project_serial = 0;
    int frame = 0;
    QString layer_id;
    int layer_revision = 0;
    QRgb color = 0;
    QPainterPath selection;
    // The key the layer showed at the frame, and that key's frame revision:
    // a stroke, undo or key change in between cancels the fill.
    std::optional<int> source_frame;
    int source_revision = 0;
};

// Off-canvas tiles (tile x, tile y) as they were before a stroke first touched
// them; no value: the tile did not exist.
using OffcanvasTileStates = std::map<std::pair<int, int>, std::optional<QImage>>;

class RasterCanvas : public QOpenGLWidget {
    Q_OBJECT

    friend struct CanvasProbe;

public:
    // ---- Construction and owned objects --------------------------------------

    // The project is not owned; it must outlive the canvas or be replaced
    // through set_project first.
    explicit RasterCanvas(RasterProject* project, QWidget* parent = nullptr);
    ~RasterCanvas() override;

    RasterProject* project() const { return _project; }

    // Its colour is the drawing colour of every tool.
    BrushEngine brush;
    FillBrushController* const fill_controller;
    PerformanceGovernor performance_governor;

    // ---- Options and view ----------------------------------------------------

    const QString& tool_mode() const { return _tool_mode; }

    QString shape_type = QStringLiteral("Line");
    bool shape_stroke = true;
    bool shape_fill = false;
    QColor shape_fill_color{0xFF, 0xFF, 0xFF};
    int colordrop_threshold = 18;  // 0..100
    int colordrop_gap_close = 0;   // 0..8
    bool colordrop_contiguous = true;
    QString colordrop_reference_mode = QStringLiteral("all");  // "all", "current" or "reference"
    int colordrop_expand = 1;                                  // 0..12
    int colordrop_feather = 0;                                 // 0..12
    bool onion_enabled = true;
    int onion_pre = 1;               // 0..ONION_MAX_PRE
    int onion_post = 1;              // 0..ONION_MAX_POST
    double onion_pre_opacity = 1.0;  // 0..1
    double onion_post_opacity = 1.0;
    QString onion_pre_tint = QStringLiteral("#D94B50");  // upper-case "#RRGGBB"
    QString onion_post_tint = QStringLiteral("#3E9B72");
    QString onion_mode = QStringLiteral("filled");  // "filled" or "line"
    bool onion_previous_enabled = true;
    bool onion_next_enabled = true;
    // Frame Accurate playback shows every frame: its decodes start at the frame
    // on show. Realtime starts them where the playhead is when they land.
    bool playback_shows_every_frame = false;
    QString gradient_style = QStringLiteral("linear");  // "linear" or "radial"
    QColor gradient_secondary_color{0xFF, 0xFF, 0xFF};
    bool guides_enabled = false;
    bool rulers_enabled = false;
    int guide_mode = 2;  // vanishing points in use, 1..3
    // Scene coordinates; the first two vanishing points lie on the horizon.
    double guide_horizon_y = 0.0;
    std::array<QPointF, 3> guide_points{};
    bool show_resolution_gate = true;
    bool show_safe_action_gate = true;
    bool show_grid = false;
    bool allow_offcanvas_workspace = true;
    // From this many canvas pixels on, a frame shown scaled down is composited
    // at the view's scale from the drawings' proxies, and the next frames'
    // proxies in the stepping direction are decoded ahead; the full-size
    // composite is made when a reader needs it.
    qint64 view_scale_refresh_pixels = 4'000'000;
    bool symmetry_x = false;
    bool symmetry_y = false;
    bool radial_symmetry = false;
    int radial_copies = 6;
    QString selection_operation = QStringLiteral("replace");
    QString transform_operation = QStringLiteral("move");
    QPointF transform_pivot;  // layer coordinates
    QString warp_mode = QStringLiteral("Lattice 3 x 3");
    int warp_rows = 3;
    int warp_columns = 3;
    double zoom = 1.0;           // 0.1..16 through the view operations
    QPointF pan;                 // widget pixels
    double view_rotation = 0.0;  // degrees, [0, 360)
    bool view_flip_x = false;
    QColor viewport_color{0x20, 0x22, 0x25};
    // Hold-to-pan, set by the main window while Space is held over the canvas.
    bool temporary_pan = false;

    bool playback() const { return _playback; }
    bool scrubbing() const { return _scrubbing; }
    // A freehand stroke is open.
    bool drawing() const { return _stroke.drawing; }
    bool warp_active() const { return _warp.warp_active; }
    bool pivot_edit_mode() const { return _transform.pivot_edit_mode; }
    // The active layer's selection; empty for none.
    const QPainterPath& selection_path() const { return _selection.selection_path; }

    // A copy of the brush colour.
    QColor color() const { return brush.color(); }
    QString brush_preset() const { return brush.preset(); }

    // ---- Project, tool modes and option setters ------------------------------

    void set_project(RasterProject* project);
    // Unknown preset names change nothing.
    void set_preset(const QString& name);
    // Leaves selection work so that drawing is not clipped.
    void cancel_selection_for_free_drawing();
    // One of TOOL_MODES; anything else changes nothing and emits nothing.
    void set_tool_mode(const QString& mode);

    void set_shape_type(const QString& name);
    void set_shape_options(bool stroke, bool fill, const QColor& fill_color);
    void set_colordrop_options(double threshold, double gap_close, bool contiguous, const QString& reference_mode,
                               double expand = 1, double feather = 0);
    void set_temporary_pan(bool active);
    void set_pressure_options(double curve, double smoothing, bool tilt_enabled);
    void set_pressure_dynamics(bool size_enabled, bool opacity_enabled, double minimum_size_percent,
                               double minimum_opacity_percent);
    void set_brush_opacity(double percent);
    void set_stroke_taper(bool start_enabled, bool end_enabled, double length_percent, double sensitivity_percent);
    void set_brush_dynamics(double flow, double spacing, double streamline, double scatter, double rotation_jitter,
                            bool follow_stroke_rotation);
    void set_brush_advanced_dynamics(const AdvancedDynamicsOptions& options);
    void set_stamp_recolor_enabled(bool enabled);
    bool load_custom_texture(const QString& path);
    void clear_custom_texture();
    bool load_custom_stamp(const QString& path);
    void set_selection_operation(const QString& operation);
    void set_gradient_options(const QString& style, const QColor& secondary_color);
    void set_guide_options(bool enabled, double mode, bool rulers);
    void set_display_overlays(bool resolution_gate = true, bool safe_action_gate = true, bool grid = false,
                              bool offcanvas_workspace = true);
    void reset_guides();
    void set_brush_size(double size);
    void set_color(const QColor& color);
    void set_onion_enabled(bool enabled);
    void set_onion_config(double pre, double post, double pre_opacity, double post_opacity, const QString& pre_tint,
                          const QString& post_tint, const QString& mode = QStringLiteral("line"),
                          bool previous_enabled = true, bool next_enabled = true);

    void set_playback(bool active);
    void set_scrubbing(bool active);

    // ---- View mapping --------------------------------------------------------

    double view_scale() const;
    // Frame to widget.
    QTransform view_transform() const;
    // Scene to widget: the camera at the current frame, then the view.
    QTransform canvas_transform() const;
    // The camera frame's outline in the widget.
    QPolygonF canvas_polygon() const;
    // Widget to scene; (0, 0) when the mapping cannot be inverted.
    QPointF to_scene(double x, double y) const;
    // Widget to the coordinates the active tool works in: the active layer's
    // pixels in the layer tools outside playback, else the scene.
    QPointF to_canvas(double x, double y) const;
    // A scene rectangle as the widget rectangle to repaint.
    QRect dirty_to_screen(const QRectF& rect) const;
    // Zooms to `value` (0.1..16) keeping the scene point under screen_point in place.
    void _set_zoom_around(QPointF screen_point, double value);

    // ---- Input routing -------------------------------------------------------

    void _press(double x, double y, const TabletSample& sample, Qt::MouseButton button,
                Qt::KeyboardModifiers modifiers);
    void _move(double x, double y, const TabletSample& sample, Qt::KeyboardModifiers modifiers);
    void _release();
    // Mouse input is ignored while the pen touches and for 35 ms after.
    bool _mouse_input_blocked_by_tablet() const;
    // A tool drag, a stroke, a text box drag or (with_guide_drag) a guide drag runs.
    bool _interaction_active(bool with_guide_drag = true) const;
    // Settles whatever is half done: before undo, redo, design transactions and
    // copying the merged canvas. Safe to call repeatedly.
    void finish_pending_interaction();

    // ---- Viewport painting ---------------------------------------------------

    // Paints the whole viewport; the widget's own paint and tests and
    // benchmarks call it with any painter the size of the widget.
    void paint_viewport(QPainter& painter, const QRect& exposed);
    void set_viewport_color(const QColor& color);
    QRectF _resolution_gate_rect() const;
    QRectF _workspace_rect() const;
    QColor _dimmed_workspace_color() const;
    // The onion ghosts of the current frame in drawing order: earlier keys
    // oldest first, then later keys nearest first.
    std::vector<OnionGhost> _onion_plan();
    void _draw_gate_and_grid_overlays(QPainter& painter);
    void _draw_symmetry_guides(QPainter& painter);
    void _draw_guides(QPainter& painter);

    // ---- Refresh scheduling --------------------------------------------------

    virtual void refresh_frame();
    // A rectangle in the active layer's coordinates.
    void refresh_region(const QRectF& rect);
    void invalidate(std::optional<int> frame = std::nullopt);
    void invalidate_range(int start, int end);
    void refresh_frame_deferred(int delay_ms = 24);
    void release_preview_caches(bool aggressive = false);
    // Has the drawings of these frames and of those after them, in the
    // playback direction, decoded on the pool during playback.
    void prewarm_proxy(const QList<int>& frames);
    // Whether the frame has been shown, or can be without waiting for a
    // decode: its proxy is cached, or none of its drawings is on its way. On
    // screen a frame is shown once a paint drew it; until then it is not ready.
    bool frame_ready(int frame);
    // The frame the last paint drew itself, not the last frame it kept
    // while that one decoded during playback.
    std::optional<int> frame_painted() const { return _display._painted_frame; }
    // The frames from `frame` on in the order playback or the scrub will show
    // them, `count` at most, each once.
    std::vector<int> _frames_ahead(int frame, int count) const;
    // Asks the pool for the drawings of the frames from `frame` on; gives how
    // many of them the request passed over (Realtime's lead).
    int _decode_ahead_from(int frame);
    void _decodes_landed();
    // The scale the frame is composited at for the view, in whole thousandths;
    // 0 where the full-size composite is shown.
    double _view_composite_scale();
    // The same for any drawing shown scaled down, a stroke's aside.
    double _view_proxy_scale() const;
    // Composites the frame at that scale, its drawings decoded side by side
    // on the pool; with `stepped`, the step's direction is noted and the next
    // frames that way are decoded ahead.
    void _show_at_view_scale(int frame, double scale, bool stepped);
    void _rescale_view_composite();
    bool _view_composite_current(int frame, double scale) const;
    void _follow_project_decodes();
    // frame_ready() before the paint: its drawings are in, or may be drawn now.
    bool _frame_decoded(int frame);
    // Whether an update() leads to a paint: the canvas is shown in an exposed window.
    bool _paints_on_screen() const;
    // The live-stroke repaint interval, 10..28 ms.
    int _brush_refresh_interval() const;
    void _schedule_idle_maintenance(int frame, int delay_ms = 420);
    bool _has_live_composite_transform();
    bool _active_layer_has_visible_content_above();
    bool _can_use_direct_stroke_preview();
    void _prepare_direct_stroke_preview();
    bool _commit_direct_stroke_composite();
    void _cache_current_proxy_from_composite();
    double _interactive_proxy_scale() const;
    double _scrub_readable_scale() const;
    // Entries and bytes.
    std::pair<int, qint64> _proxy_cache_limits() const;
    std::pair<int, qint64> _onion_cache_limits() const;
    QImage _store_proxy_image(const ProxyCacheKey& key, const QImage& image);
    QImage _render_proxy_now(int frame);
    QImage _proxy_image(int frame);
    QImage _nearest_cached_proxy(int frame, int scale_key);
    QImage _fallback_proxy();
    QImage _onion_image(int frame, const QColor& tint);
    void _trim_onion_cache();

    // ---- Tool operations -----------------------------------------------------
    // The behaviour behind each tool. Virtual so that the routing can be
    // observed on its own.

    // Gradient, fill and eyedropper.
    virtual void _begin_gradient(QPointF point);
    virtual void _update_gradient(QPointF point);
    virtual void _finish_gradient();
    virtual void _begin_fill_brush(QPointF point);
    virtual void _continue_fill_brush(QPointF point);
    virtual void _finish_fill_brush();
    virtual bool _validate_fill_target(QPointF point);
    virtual void _request_fill_commit(const QList<QPointF>& points, double threshold, const QColor& color);
    virtual QImage _fill_reference_image();
    virtual void _fill_ready(int request_id, ov::FillResultPtr result);
    virtual void _fill_failed(const QString& message);
    // Picks the colour under a widget position.
    virtual void _sample(double x, double y);

    // Freehand strokes.
    virtual void _begin_draw(QPointF point, const TabletSample& sample,
                             Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    virtual void _continue_draw(QPointF point, const TabletSample& sample,
                                Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Closes the open stroke; nothing without one.
    virtual void _finish_draw();
    // Both absent: equal; one absent: different; else size, format and pixels.
    static bool _image_states_equal(const std::optional<QImage>& left, const std::optional<QImage>& right);
    // Adds the off-canvas tiles under rect whose state differs from before_state
    // to a tool's command; a missing command becomes an empty raster step when
    // any tile changed. No value when there was no command and nothing changed.
    std::optional<HistoryCommand> _merge_offcanvas_command(std::optional<HistoryCommand> command, int frame,
                                                           const QString& layer_id,
                                                           const OffcanvasTileCapture& before_state,
                                                           const QRectF& rect);

    // The pixel-edit recipe shared by every tool that changes the active
    // layer's pixels outside the freehand stroke. A tool calls, in its order:
    // _pixel_edit_refused, _open_pixel_edit, _capture_pixel_edit, its painting
    // (_paint_pixel_edit or its own), then _finish_pixel_edit.
    // What marks a key for saving, taken before an edit and put back when the
    // edit changed no visible pixel.
    struct SaveMarks {
        bool dirty = false;
        // In the non-empty set, or holding non-empty stored bytes.
        bool nonempty = false;
        bool modified = false;  // the scene's
        // Existing off-canvas tiles (tile x, tile y) that were not marked dirty.
        std::set<std::pair<int, int>> clean_tiles;
    };
    SaveMarks _save_marks(int frame, const QString& layer_id);
    // Puts the key's marks and the scene's modified flag back.
    void _restore_save_marks(int frame, const QString& layer_id, const SaveMarks& marks);
    // Removes the tiles among `tiles` that exist without a visible pixel: tiles
    // an edit created and left blank hold nothing, are no change and are
    // never stored.
    void _remove_blank_tiles(int frame, const QString& layer_id, const std::vector<QPoint>& tiles);

    struct PixelEdit {
        int frame = 0;
        QString layer_id;
        bool created = false;            // the frame was not a key of the layer
        bool duplicate_held = false;     // a new key starts as a copy of the held drawing
        bool held_tiles_copied = false;  // ... and got the held drawing's off-canvas tiles
        bool alpha_locked = false;
        std::optional<int> held;
        ImageHandle image;
        QRectF region;  // layer coordinates, whole pixels, inside the workspace
        std::unique_ptr<TileUndo> undo;
        OffcanvasTileCapture offcanvas_before;
        SaveMarks marks;  // as they were when the edit opened
    };
    // A text layer or an effectively locked active layer: emits the status and
    // gives true.
    bool _pixel_edit_refused(const QString& text_layer_status, const QString& locked_status);
    // Makes the current frame an editable key of the active layer (a copy of
    // the held drawing, with its off-canvas tiles unless copy_held_tiles is
    // false, when duplicate_held and the frame was no key). The image is null
    // when the key could not be edited.
    PixelEdit _open_pixel_edit(bool duplicate_held, bool copy_held_tiles = true);
    // Fixes the region (bounds within the workspace, whole pixels) and records
    // its tiles for undo. Gives false, removing a key the edit created, when
    // the region is empty.
    bool _capture_pixel_edit(PixelEdit& edit, const QRectF& bounds);
    // Paints the region: straight into the frame image when it lies inside the
    // canvas, else into a workspace patch written back over canvas and tiles.
    // The painter is in layer coordinates, SourceAtop on an alpha-locked
    // layer. Gives false, removing a key the edit created, for a null patch.
    bool _paint_pixel_edit(PixelEdit& edit, const std::function<void(QPainter&)>& paint);
    // The command of the changed tiles: emitted with content_changed and the
    // success status (none when empty), or, with nothing changed, the new key
    // removed and the no-change status. Refreshes `bounds` either way.
    std::optional<HistoryCommand> _finish_pixel_edit(PixelEdit& edit, const QRectF& bounds,
                                                     const QString& success_status, const QString& no_change_status);
    // After an error part-way through: removes a key the edit created, else
    // paints the captured tiles and off-canvas tiles back.
    void _roll_back_pixel_edit(PixelEdit& edit) noexcept;
    // An edit that changed no visible pixel: removes the key it created, else
    // puts the key's save marks back.
    void _discard_pixel_edit(PixelEdit& edit);

    // Symmetry and guide snapping.
    void set_symmetry(bool x_enabled, bool y_enabled, bool radial_enabled, double copies = 6);
    // The snapped point in layer space and the direction to keep for the drag.
    virtual std::pair<QPointF, std::optional<QPointF>> _snap_to_active_guide(QPointF start_local, QPointF point_local,
                                                                             std::optional<QPointF> locked_vector);
    // The scene centre in the active layer's space; the scene centre itself
    // when the layer's transform cannot be inverted.
    QPointF _symmetry_local_center();
    // The symmetry copies in layer space, identity first, at most 48.
    std::vector<QTransform> _symmetry_transforms();
    // Candidate unit directions in scene space for a line from start_local.
    std::vector<QPointF> _guide_directions(QPointF start_local);

    // Stroke input filtering.
    // One move of the open stroke: guide snap, filters, a pressure packet and
    // the tail flush; ignored without a stroke or an undo record.
    void _continue_filtered_draw(QPointF point, const TabletSample& sample);
    // Renders the packets that may leave the queue (all when final).
    QRectF _flush_pressure_tail(bool final);
    QRectF _render_pressure_packet(const PressurePacket& packet, bool final, double total_length);
    static TabletSample _interpolate_tablet_sample(const TabletSample& start_sample, const TabletSample& end_sample,
                                                   double ratio);

    // Mirrored segments.
    // Paints one segment through every symmetry copy; the union of the
    // painted rectangles in layer coordinates, null when nothing was painted.
    QRectF _render_brush_segment(QImage& image, QPointF start, QPointF end, const TabletSample& sample,
                                 CaptureSink* undo, bool alpha_locked = false, const QPainterPath* clip_path = nullptr,
                                 bool flat_caps = false, QPainter* shared_painter = nullptr, bool capture_undo = true);
    // Records the off-canvas tiles under rect that the stroke has not touched yet.
    void _capture_offcanvas_before(const QRectF& rect);
    // The off-canvas tiles the stroke changed: (before, after).
    std::pair<OffcanvasTileStates, OffcanvasTileStates> _offcanvas_undo_after(int frame, const QString& layer_id);

    // Selection and clipboard.
    virtual void _begin_selection(QPointF point, Qt::KeyboardModifiers modifiers);
    virtual void _update_selection(QPointF point);
    virtual void _finish_selection();
    // Always emits selection_changed(false).
    virtual void clear_selection();
    virtual void select_all();
    virtual bool copy_selection();
    virtual bool cut_selection();
    virtual bool delete_selection();
    virtual bool paste_selection(bool in_place = true);
    // Shift and Alt: "intersect", Shift: "add", Alt: "subtract", else selection_operation.
    QString _selection_operation_from_modifiers(Qt::KeyboardModifiers modifiers) const;
    // "add", "subtract" and "intersect" combine; anything else gives the candidate. Simplified.
    static QPainterPath _combine_selection(const QPainterPath& base, const QPainterPath& candidate,
                                           const QString& operation);
    // The selection's whole-pixel region inside the workspace and its
    // antialiased coverage (opaque white, ARGB32 premultiplied); an empty
    // region and a null mask without one.
    std::pair<QRect, QImage> _selection_region_and_mask() const;
    // Writes a finished patch (its pixel (0, 0) at the region's top-left) into
    // the active layer at the current frame as one undo step.
    virtual bool _apply_selection_patch(const QRect& region, const QImage& patch, const QString& description);

    // Pixel transform.
    virtual void _begin_transform(QPointF point, Qt::KeyboardModifiers modifiers);
    virtual void _update_transform(QPointF point);
    virtual void _finish_transform();
    virtual void _update_transform_cursor(std::optional<QPointF> point = std::nullopt);
    static Qt::CursorShape _cursor_for_transform(const QString& operation);
    virtual bool apply_selection_transform(double translate_x = 0, double translate_y = 0, double rotation = 0,
                                           double scale_x = 1, double scale_y = 1,
                                           std::optional<QPointF> pivot = std::nullopt);
    virtual bool flip_selection(bool horizontal);
    virtual bool crop_active_layer_to_selection();
    virtual bool set_pivot_edit_mode(bool enabled);
    virtual bool reset_transform_pivot();
    virtual void set_transform_operation(const QString& operation);
    // "Translate XY" for any text that is not an operation.
    static QString _transform_label(const QString& operation);
    // Gizmo sizes in layer pixels, constant on screen.
    struct TransformGizmoGeometry {
        QPointF pivot;
        double length = 0.0;
        QPointF x_end;
        QPointF y_end;  // above the pivot
        QPointF uniform_end;
        double center_radius = 0.0;
        double handle_radius = 0.0;
        double ring_radius = 0.0;
        double hit_radius = 0.0;
    };
    TransformGizmoGeometry _transform_gizmo_geometry(std::optional<QPointF> pivot = std::nullopt) const;
    // The gizmo part at a layer point ("" for none or without a selection).
    QString _hit_transform_gizmo(QPointF point) const;
    static double _distance_to_segment(QPointF point, QPointF start, QPointF end);
    // Clamped to -20..20 and kept at least 0.02 away from zero.
    static double _bounded_interactive_scale(double value);

    // Lattice warp.
    virtual void _begin_warp(QPointF point, Qt::KeyboardModifiers modifiers);
    virtual void _update_warp(QPointF point, Qt::KeyboardModifiers modifiers);
    virtual void _finish_warp_drag();
    // Every warp field back to rest but the mode and the lattice size.
    void _clear_warp_state();
    virtual bool activate_selection_warp(const QString& mode = QStringLiteral("Lattice 3 x 3"));
    virtual bool reset_selection_warp();
    virtual bool nudge_selection_warp(double delta_x, double delta_y);
    virtual bool cancel_selection_warp();
    virtual bool commit_selection_warp();
    // Lattice size (rows, columns) of a mode text.
    static std::pair<int, int> _warp_dimensions(const QString& mode);
    // rows x columns points over the rectangle, row-major from the top-left.
    static QList<QPointF> _warp_grid_points(const QRectF& bounds, int rows, int columns);
    // The affine map of one triangle onto another; none when the source is degenerate.
    static std::optional<QTransform> _triangle_affine(const std::array<QPointF, 3>& source,
                                                      const std::array<QPointF, 3>& target);
    // Draws the image cell by cell, two affine triangles per cell, from the
    // source lattice to the target lattice.
    static void _paint_warp_image(QPainter& painter, const QImage& image, const QList<QPointF>& source_points,
                                  const QList<QPointF>& target_points, int rows, int columns, double opacity = 1.0,
                                  bool smooth = true);
    // A point of the original selection carried bilinearly by the current lattice.
    QPointF _warp_map_point(QPointF point) const;
    // The selection outline as the current lattice bends it.
    QPainterPath _warped_selection_path() const;
    // The closed outline of the current lattice; empty when incomplete.
    QPainterPath _warp_boundary_path() const;

    // Shapes, pen curves and polylines.
    virtual void _begin_shape(QPointF point);
    virtual void _finish_shape();
    virtual QPainterPath _shape_path(QPointF start, QPointF end) const;
    virtual void _begin_pen_curve(QPointF point, Qt::KeyboardModifiers modifiers);
    virtual void _update_pen_curve(QPointF point, Qt::KeyboardModifiers modifiers);
    virtual void _finish_pen_curve_drag();
    virtual void _begin_polyline(QPointF point, Qt::KeyboardModifiers modifiers);
    virtual void _update_polyline_hover(QPointF point, Qt::KeyboardModifiers modifiers);
    virtual bool commit_pen_curve(bool close = false);
    virtual bool delete_pen_curve_point();
    virtual void cancel_pen_curve();
    virtual bool commit_polyline(bool close = false);
    virtual bool delete_polyline_point();
    virtual void cancel_polyline();
    QPainterPath _pen_curve_path() const;
    QPainterPath _polyline_path(bool include_hover = false) const;
    // The nearest node part within 10 px on screen: (index, "anchor", "in" or
    // "out"); (-1, "") when none is that near.
    std::pair<int, QString> _curve_hit_test(QPointF point) const;
    // The point at its distance from the anchor, its direction rounded to a
    // multiple of 45 degrees; the anchor itself when the two coincide.
    static QPointF _constrain_curve_handle(QPointF anchor, QPointF point);
    // Strokes a pen curve or polyline path into the active layer through the
    // symmetry copies, each clipped to the selection mapped the same way.
    // `tool` names the texts. Gives whether pixels changed; no value when
    // nothing could be painted (an empty region or unreadable pixels).
    std::optional<bool> _commit_path_stroke(const QPainterPath& path, const QString& tool);

    // On-canvas text.
    virtual void _begin_text(QPointF point);
    virtual void _move_text(QPointF point);
    virtual void _finish_text();
    virtual bool edit_active_text();
    virtual void sync_text_editor();
    virtual void finish_text_edit();
    virtual void _close_text_editor(bool commit = true);
    virtual void _position_text_editor();
    // The text box in layer coordinates: its outline (top-left corner first,
    // then along the top edge) and its scale and rotation handles.
    struct TextGeometry {
        QPolygonF polygon;
        QPointF scale_handle;
        QPointF rotation_handle;
    };
    TextGeometry _text_geometry(const Layer& layer) const;

    // Context menu.
    virtual void _show_canvas_context_menu(QPoint global_position);
    // The menu's entries and enabled states as they stand now; a child of the canvas.
    std::unique_ptr<QMenu> _build_canvas_context_menu();
    // Drop payloads: invalid colour, null image or no paths when absent or unreadable.
    static QColor _mime_colordrop_color(const QMimeData* mime);
    static QImage _mime_canvas_image(const QMimeData* mime);
    static QStringList _mime_file_paths(const QMimeData* mime);

Q_SIGNALS:
    void status_changed(const QString& text);
    void undo_command(const ov::HistoryCommand& command);
    void color_changed(const QColor& color);
    void selection_changed(bool has_selection);
    void content_changed(int frame);
    void layer_structure_changed();
    void files_dropped(const QStringList& paths, QPointF point);
    void canvas_image_dropped(const QImage& image, QPointF point);

protected:
    void paintEvent(QPaintEvent* event) override;
    void paintGL() override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Runs one entry point: first ends a stroke whose frame or layer was
    // changed behind the canvas, then turns any error into a status text.
    template <class F>
    void _guarded(F&& body) noexcept;
    template <class R, class F>
    R _guarded_value(R fallback, F&& body) noexcept;
    void _report_error(const char* text) noexcept;
    // Ends the open stroke when the project's frame or active layer moved away from it.
    void _settle_moved_stroke();
    // Closes an open stroke without its finishing step, after that step failed.
    void _force_close_stroke() noexcept;

    void _apply_tool_cursor();
    QCursor _transform_cursor() const;
    void _make_checker();
    static QCursor _make_colordrop_cursor();
    void _reset_guide_positions();
    void _route_tool_press(double x, double y, QPointF point, const TabletSample& sample, Qt::MouseButton button,
                           Qt::KeyboardModifiers modifiers);
    void _pick_guide_handle(double x, double y);
    void _drag_guide(double x, double y);
    void _drag_shape(QPointF point);
    void _release_stroke_tail(QPointF release_point, const TabletSample& sample, Qt::KeyboardModifiers modifiers);
    void _forget_fill_requests();
    bool _handle_tool_key(QKeyEvent* event);

    // Drops every cached proxy of one frame.
    void _drop_frame_proxies(int frame);
    void _clear_live_transform_memo();
    void _draw_tool_overlays(QPainter& painter);
    // Tool overlays kept with their tools, painted in layer coordinates.
    void _draw_transform_gizmo(QPainter& painter);
    // The transform tool's value box, in widget coordinates, over everything else.
    void _draw_transform_readout(QPainter& painter);
    void _draw_curve_overlays(QPainter& painter);
    void _draw_text_overlay(QPainter& painter);

    void _flush_refresh_region();
    // Adds one rectangle to the pending parts, uniting it with those it meets.
    void _add_pending_dirty_part(const QRectF& rect);
    void _render_pending_proxy();
    void _finish_deferred_full_refresh();
    void _run_idle_maintenance();

    RasterProject* _project = nullptr;
    // Tells projects apart where an address may be reused.
    std::uint64_t _project_serial = 0;
    QString _tool_mode = QStringLiteral("draw");
    bool _playback = false;
    bool _scrubbing = false;
    QCursor _colordrop_cursor;
    QBrush _checker;
    // The rectangle of the paint event being served.
    QRect _paint_exposed;

    // Pan, zoom, rotation and Alt-pick gestures, pen contact and menu suppression.
    struct NavigationState {
        QString navigation_mode;  // "", "pan", "zoom", "rotate" or "alt_pending"
        QPointF alt_pick_screen;
        bool alt_pick_moved = false;
        QPointF last_screen{-1000.0, -1000.0};
        double last_tablet_contact_time = 0.0;  // clock seconds; 0: never
        bool _tablet_contact_active = false;
        double _suppress_context_menu_until = 0.0;
        int guide_drag_index = -1;  // -1 none, -2 the horizon, 0..2 a vanishing point
    };
    NavigationState _nav;

    // The open freehand stroke.
    struct StrokeState {
        bool drawing = false;
        std::unique_ptr<TileUndo> undo_builder;
        QPointF last_canvas;
        double last_time = 0.0;
        double _last_input_time = 0.0;
        TabletSample last_sample;
        TabletSample _pressure_filter_sample;
        TabletSample _stroke_start_sample;
        TabletSample _stroke_current_sample;
        bool _stroke_alpha_locked = false;
        bool _stroke_created_key = false;
        SaveMarks _stroke_marks;  // at the press; clean tiles added at first touch
        bool _stroke_filter_bypass = false;
        bool _stroke_straight_mode = false;
        bool _stroke_requires_full_refresh = false;
        bool _stroke_had_motion = false;
        int _stroke_frame = 0;
        QString _stroke_layer_id;
        std::optional<OffcanvasTileStates> _offcanvas_undo_before;
        QPointF _stroke_start;
        QPointF _stroke_preview_end;
        std::optional<QPointF> _stroke_constraint_vector;
        std::optional<PressurePacket> _pending_pressure_packet;
        std::deque<PressurePacket> _pressure_tail_packets;
        ImageHandle _stroke_image;
        std::vector<QTransform> _stroke_symmetry_transforms;
        std::vector<std::optional<QPainterPath>> _stroke_clip_paths;
        double _stroke_distance = 0.0;
        QPointF _stroke_last_direction{1.0, 0.0};
        double _stroke_symmetric_taper_length = 0.0;
        // The rectangles painted since the last region refresh, one per copy.
        std::vector<QRectF> _painted_parts;
    };
    StrokeState _stroke;
    // _finish_draw is running; it does not re-enter.
    bool _stroke_ending = false;

    // Direct preview of the open stroke over the other layers.
    struct StrokePreviewState {
        QImage _stroke_underlay;
        bool _stroke_direct_preview = false;
        double _stroke_direct_opacity = 1.0;
        QRectF _stroke_dirty_union;
    };
    StrokePreviewState _preview;

    struct TextState {
        QPointer<QPlainTextEdit> text_editor;
        QString _text_layer_id;
        std::optional<Json> _text_before;
        std::optional<TextData> _text_initial;
        QString _text_interaction;  // "", "move", "rotate" or "scale"
        QPointF _text_start;
        QPointF _text_origin;
        QString _text_drag_layer_id;  // the layer the box drag writes to
        // Context of the editor's connections; destroyed with the canvas's
        // fields, before the widget's children, it cuts them first.
        std::unique_ptr<QObject> _text_editor_receiver;
        bool _text_editor_committing = false;
    };
    TextState _text;

    struct SelectionState {
        QPainterPath selection_path;  // active layer pixels; empty for none
        QList<QPointF> selection_points;
        bool selecting = false;
        QPointF selection_start;
        QString selection_drag_operation = QStringLiteral("replace");
        QPainterPath selection_base_path;
        QImage _selection_clipboard_image;
        QPointF _selection_clipboard_origin;
        QPainterPath _selection_clipboard_path;
    };
    SelectionState _selection;

    struct GradientFillState {
        bool gradient_dragging = false;
        QPointF gradient_start;
        QPointF gradient_end;
        bool fill_busy = false;
        bool fill_stroking = false;
        QList<QPointF> fill_stroke_points;
        std::map<int, FillRequestContext> fill_request_context;
    };
    GradientFillState _gradient_fill;

    struct ShapeState {
        bool shaping = false;
        QPointF shape_start;
        QPointF shape_end;
        std::optional<QPointF> _shape_constraint_vector;
        QList<PenCurveNode> pen_curve_nodes;
        bool pen_curve_closed = false;
        bool pen_curve_dragging = false;
        int pen_curve_drag_index = -1;
        QString pen_curve_drag_kind;  // "", "anchor", "in" or "out"
        int pen_curve_selected_index = -1;
        QList<QPointF> polyline_points;
        QPointF polyline_hover;
        bool polyline_closed = false;
    };
    ShapeState _shapes;

    struct TransformState {
        bool transforming = false;
        QPointF transform_start;
        QString transform_kind = QStringLiteral("move");
        QString transform_hover_kind;
        QPointF transform_translate;
        double transform_rotation = 0.0;
        double transform_scale = 1.0;
        double transform_scale_x = 1.0;
        double transform_scale_y = 1.0;
        QImage transform_preview_image;
        QPointF transform_preview_origin;
        QPainterPath transform_preview_path;
        QTransform transform_matrix;
        bool pivot_edit_mode = false;
        bool pivot_dragging = false;
    };
    TransformState _transform;

    struct WarpState {
        bool warp_active = false;
        bool warp_dragging = false;
        bool warp_drag_all = false;
        int warp_drag_index = -1;
        int warp_selected_index = -1;
        QPointF warp_drag_start;
        QList<QPointF> warp_drag_original;
        QList<QPointF> warp_source_points;
        QList<QPointF> warp_target_points;
        QList<QPointF> warp_source_image_points;
        QList<QPointF> warp_preview_image_points;
        QImage warp_source_image;
        QImage warp_preview_image;
        QRect warp_source_region;
        QPainterPath warp_original_selection;
        int warp_frame = 0;
        QString warp_layer_id;
    };
    WarpState _warp;

    // The drag over the canvas: what its enter found, reused by its moves and its drop.
    struct DropState {
        const QMimeData* mime = nullptr;  // compared only
        bool acceptable = false;
        std::optional<QImage> image;  // decoded at most once; no value: not tried
    };
    DropState _drop;

    // The composite, the preview caches and their pending work.
    struct DisplayState {
        QImage composite;
        int composite_frame = -1;
        LruMap<OnionCacheKey, QImage> onion_cache;
        LruMap<ProxyCacheKey, QImage> proxy_cache;
        QRectF _pending_dirty;
        // Separate rectangles inside _pending_dirty, overlapping ones united;
        // a flush patches each on its own.
        std::vector<QRectF> _pending_dirty_parts;
        // The frame shown last during playback or scrubbing, and the way it went.
        int _last_interactive_frame = -1;
        int _interactive_direction = 1;
        // A frame whose paint showed the last frame while its drawings decode.
        std::optional<int> _awaiting_decodes;
        // The frame the last paint drew itself, not a stand-in.
        std::optional<int> _painted_frame;
        std::optional<int> _pending_proxy_frame;
        QImage _last_proxy_image;
        bool _deferred_preview = false;
        int _idle_maintenance_frame = 1;
        // The frame at the view's scale and what it was made for.
        QImage view_composite;
        int view_composite_frame = -1;
        int view_composite_scale_key = 0;
        // The frame shown by the last step and the way steps go (0: a jump).
        int _last_step_frame = -1;
        int _step_direction = 0;
        int _live_transform_cache_frame = -1;
        Json _live_transform_cache_signature;
        bool _live_transform_cache_value = false;
    };
    DisplayState _display;

    // Single-shot, children of the canvas.
    QTimer* _refresh_timer = nullptr;
    QTimer* _proxy_render_timer = nullptr;
    QTimer* _deferred_full_refresh_timer = nullptr;
    QTimer* _idle_maintenance_timer = nullptr;
    // Makes the frame again at a changed view scale once zooming rests.
    QTimer* _view_scale_timer = nullptr;
};

}  // namespace ov
