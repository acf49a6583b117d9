// Construction, fields, option setters, tool modes, project replacement,
// playback and scrubbing, and the error guard.

#include "core/canvas/raster_canvas.h"

#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>

#include "core/canvas/canvas_options.h"
#include "core/canvas/canvas_tool_modes.h"
#include "core/canvas/raster_canvas_guard.h"
#include "core/constants.h"
#include "core/monotonic_clock.h"
#include "core/tablet/tablet_bridge.h"

namespace ov {

namespace {

// Counts up from 1 across all canvases in the process. Each project set on a canvas takes a new
// number, so setting the same project again still gives a different serial.
std::uint64_t next_project_serial() {
    static std::atomic<std::uint64_t> serial{0};
    return ++serial;
}

// The constructor reads the project's fps through this check, so a null pointer ends construction
// with an exception instead of being dereferenced.
RasterProject* require_project(RasterProject* project) {
    if (!project) throw InvalidValueError("The canvas needs a project");
    return project;
}

bool is_selection_mode(const QString& mode) {
    return mode == QLatin1String("select_rect") || mode == QLatin1String("select_lasso");
}

// The names set_shape_type accepts. They are compared exactly, so "line" is refused.
constexpr std::array<const char*, 8> SHAPE_TYPES{"Line",    "Arrow",     "Circle",      "Ellipse",
                                                 "Polygon", "Rectangle", "Comic Burst", "Speech Bubble"};

}  // namespace

// ---- Construction --------------------------------------------------------------

RasterCanvas::RasterCanvas(RasterProject* project, QWidget* parent)
    : QOpenGLWidget(parent),
      fill_controller(new FillBrushController(this)),
      performance_governor(require_project(project)->fps),
      _project(project),
      _project_serial(next_project_serial()) {
    // The guides and the pivot are derived from the project's size, so _project has to be set by
    // now. set_project repeats both for a new project.
    _reset_guide_positions();
    transform_pivot = QPointF(_project->width * 0.5, _project->height * 0.5);
    _display._idle_maintenance_frame = _project->current_frame;
    _follow_project_decodes();
    // One clock reading serves both times, so they start out equal.
    const double now = monotonic_seconds();
    _stroke.last_time = now;
    _stroke._last_input_time = now;
    _stroke.last_sample = mouse_sample();
    _stroke._pressure_filter_sample = mouse_sample();
    _stroke._stroke_start_sample = mouse_sample();
    _stroke._stroke_current_sample = mouse_sample();
    _colordrop_cursor = _make_colordrop_cursor();

    // Both handlers run inside the guard, because an exception must not travel through Qt's signal
    // delivery. With this canvas as the context object, the connections end when it is destroyed.
    connect(fill_controller, &FillBrushController::fill_ready, this,
            [this](int request_id, FillResultPtr result) { _guarded([&] { _fill_ready(request_id, result); }); });
    connect(fill_controller, &FillBrushController::failed, this,
            [this](const QString& message) { _guarded([&] { _fill_failed(message); }); });

    // Makes a stopped single-shot timer owned by the canvas, whose slot runs inside the guard.
    // Starting it again while it is pending restarts the wait, so a burst of starts leads to one
    // call.
    auto make_timer = [this](int interval_ms, void (RasterCanvas::*slot)()) {
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(interval_ms);
        connect(timer, &QTimer::timeout, this, [this, slot] { _guarded([&] { (this->*slot)(); }); });
        return timer;
    };
    _refresh_timer = make_timer(BRUSH_REFRESH_INTERVAL_MS, &RasterCanvas::_flush_refresh_region);
    // Qt's default coarse timers may be off by about 5%; the brush refresh asks for millisecond
    // accuracy.
    _refresh_timer->setTimerType(Qt::PreciseTimer);
    _proxy_render_timer = make_timer(22, &RasterCanvas::_render_pending_proxy);
    _deferred_full_refresh_timer = make_timer(28, &RasterCanvas::_finish_deferred_full_refresh);
    _idle_maintenance_timer = make_timer(420, &RasterCanvas::_run_idle_maintenance);
    _view_scale_timer = make_timer(90, &RasterCanvas::_rescale_view_composite);

    _make_checker();
    setProperty(NATIVE_TABLET_INPUT_PROPERTY, true);
    // The widget's framebuffer keeps its content between paints, so a paint may redraw just a part
    // of it.
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
    // Move events arrive even with no button pressed; WA_TabletTracking below does the same for a
    // hovering pen.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TabletTracking);
    setAcceptDrops(true);
    setMinimumSize(320, 180);
    // This comes last because a refresh may use any of the state set up above. The guard keeps a
    // failed first refresh from ending construction.
    _guarded([&] { refresh_frame(); });
}

RasterCanvas::~RasterCanvas() = default;

// Builds a 24 x 24 tile of four 12 px squares, the lighter two on one diagonal. The brush repeats
// the tile, which gives an unbroken checkerboard.
void RasterCanvas::_make_checker() {
    QImage tile(24, 24, argb32());
    tile.fill(QColor(0xD7, 0xD7, 0xD7));
    {
        // The inner block ends the painter before the tile is copied into the brush.
        QPainter painter(&tile);
        painter.fillRect(QRect(0, 0, 12, 12), QColor(0xEE, 0xEE, 0xEE));
        painter.fillRect(QRect(12, 12, 12, 12), QColor(0xEE, 0xEE, 0xEE));
    }
    _checker = QBrush(tile);
}

QCursor RasterCanvas::_make_colordrop_cursor() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    {
        // The painter has to be gone before the pixmap becomes a cursor, hence the inner block.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen outline(QColor(0xF3, 0xF5, 0xF6));
        outline.setWidthF(1.6);
        painter.setPen(outline);
        painter.setBrush(QColor(0x39, 0x41, 0x49));
        const QPolygonF bucket{{7, 8}, {18, 5}, {23, 14}, {13, 19}, {7, 8}};
        painter.drawPolygon(bucket);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xE8, 0xBE, 0x45));
        painter.drawEllipse(QPointF(24, 23), 3.2, 4.2);
    }
    // The hot spot (9, 9) lies near the bucket's upper left corner at (7, 8), so that corner does
    // the pointing.
    return QCursor(pixmap, 9, 9);
}

// Puts two points at the height of the horizon and one above the centre. For 1920 x 1080 they are
// (422.4, 540), (1497.6, 540) and (960, 194.4). Callers must have set _project first.
void RasterCanvas::_reset_guide_positions() {
    const double w = _project->width;
    const double h = _project->height;
    guide_horizon_y = h * 0.5;
    guide_points = {QPointF(w * 0.22, h * 0.5), QPointF(w * 0.78, h * 0.5), QPointF(w * 0.5, h * 0.18)};
}

// ---- The error guard -------------------------------------------------------------

void RasterCanvas::_report_error(const char* text) noexcept {
    // Building the string or a connected slot may throw, and an exception leaving a noexcept
    // function would end the program. Null or empty text is replaced by a general message.
    try {
        Q_EMIT status_changed(text && *text ? QString::fromUtf8(text) : QStringLiteral("Canvas operation failed"));
    } catch (...) {
        // Nothing more can be reported.
    }
}

// A stroke belongs to the frame and layer it began on. When the project has moved to another of
// either, the stroke is finished; otherwise it goes on untouched.
void RasterCanvas::_settle_moved_stroke() {
    if (!_stroke.drawing || !_project) return;
    if (_project->current_frame != _stroke._stroke_frame || _project->active_layer_id != _stroke._stroke_layer_id) {
        _finish_draw();
    }
}

// The last resort after _finish_draw has left a stroke open. It closes the project's live edit,
// then replaces the whole stroke state, and it cannot throw, so callers may rely on going on
// afterwards.
void RasterCanvas::_force_close_stroke() noexcept {
    try {
        // Uses the stroke's own frame and layer, not the current ones, and must run before the
        // reset below wipes them.
        if (_project) _project->end_live_edit(_stroke._stroke_frame, _stroke._stroke_layer_id);
    } catch (...) {
        // The stroke is dropped whatever the project says.
    }
    const double now = monotonic_seconds();
    // The reset also clears the input times, so they are set again from a fresh clock reading.
    _stroke = StrokeState{};
    _stroke.last_time = now;
    _stroke._last_input_time = now;
}

// ---- Project, presets and tool modes ------------------------------------------

void RasterCanvas::set_project(RasterProject* project) {
    // Swaps projects in a strict order: work still open is ended on the old project, timers and
    // pending work are dropped, the pointer changes, then caches, view, guides, selection and
    // transform are reset before the new frame is drawn. A null project changes nothing. The
    // canvas only stores the pointer and deletes neither project here.
    if (!project) return;
    // An open stroke ends on the old project, with its undo entry.
    if (_stroke.drawing) _guarded([&] { _finish_draw(); });
    // Still drawing here means the normal finish failed; without this the old stroke would go on
    // in the new project.
    if (_stroke.drawing) _force_close_stroke();

    _forget_fill_requests();
    // A timer left running would fire later and work on the new project with the old one's pending
    // state.
    _refresh_timer->stop();
    _proxy_render_timer->stop();
    _display._pending_proxy_frame.reset();
    _display._awaiting_decodes.reset();
    _display._last_interactive_frame = -1;
    // The old scene's decodes ahead are no longer wanted.
    if (_project) _project->decode_ahead().cancel();
    _display._last_proxy_image = QImage();
    _display._pending_dirty = QRectF();
    _display._pending_dirty_parts.clear();
    // The editor is closed while _project still points to the project it was opened on.
    _guarded([&] { _close_text_editor(false); });

    _project = project;
    // Renewed even when the same pointer is set again, so work tagged with the earlier serial can
    // be told apart.
    _project_serial = next_project_serial();
    _follow_project_decodes();
    performance_governor.reset(project->fps);

    // The cached pictures show the old project. A frame number of -1 matches no real frame, so
    // nothing is taken for current.
    _display.composite = QImage();
    _display.composite_frame = -1;
    _view_scale_timer->stop();
    _display.view_composite = QImage();
    _display.view_composite_frame = -1;
    _display._last_step_frame = -1;
    _display._step_direction = 0;
    _display.onion_cache.clear();
    _display.proxy_cache.clear();

    zoom = 1.0;
    pan = QPointF();
    view_rotation = 0.0;
    view_flip_x = false;
    // Reads the size through _project, so it has to follow the swap.
    _reset_guide_positions();

    _clear_warp_state();
    _guarded([&] { clear_selection(); });

    // A preview or matrix left from the old project would otherwise be applied to the new one's
    // pixels.
    _transform.transforming = false;
    _transform.transform_hover_kind.clear();
    _transform.transform_preview_image = QImage();
    _transform.transform_preview_origin = QPointF();
    _transform.transform_matrix = QTransform();
    _stroke._offcanvas_undo_before.reset();
    _preview._stroke_underlay = QImage();
    _preview._stroke_direct_preview = false;
    _preview._stroke_direct_opacity = 1.0;
    _preview._stroke_dirty_union = QRectF();
    transform_pivot = QPointF(project->width * 0.5, project->height * 0.5);

    _guarded([&] { refresh_frame(); });
}

// Drops the canvas's record of fills, both those requested and the one being drawn. It stops no
// running computation; a result that arrives later finds no context here.
void RasterCanvas::_forget_fill_requests() {
    _gradient_fill.fill_request_context.clear();
    _gradient_fill.fill_busy = false;
    _gradient_fill.fill_stroking = false;
    _gradient_fill.fill_stroke_points.clear();
}

void RasterCanvas::set_preset(const QString& name) {
    _guarded([&] {
        // An unknown name returns before anything has changed, so brush, selection and tool stay
        // as they were.
        if (brush_preset_index(name) < 0) return;
        brush.set_preset(name);
        // Has to come before the switch to "draw", because it looks at the mode being left.
        if (is_selection_mode(_tool_mode) || _selection.selecting) cancel_selection_for_free_drawing();
        set_tool_mode(QStringLiteral("draw"));
        // Sent after set_tool_mode, whose own status "Draw" would otherwise be the last one shown.
        Q_EMIT status_changed(name);
        update();
    });
}

// Clears the selection, the warp and any transform in progress in one go, without touching the
// tool mode.
void RasterCanvas::cancel_selection_for_free_drawing() {
    _guarded([&] {
        _clear_warp_state();
        _selection.selecting = false;
        _selection.selection_base_path = QPainterPath();
        _selection.selection_points.clear();
        // Listeners hear of the change only if there was a selection to lose, so repeated calls
        // send no further signals.
        if (!_selection.selection_path.isEmpty()) {
            _selection.selection_path = QPainterPath();
            Q_EMIT selection_changed(false);
        }
        _transform.pivot_edit_mode = false;
        _transform.pivot_dragging = false;
        _transform.transforming = false;
        _transform.transform_hover_kind.clear();
        _transform.transform_preview_image = QImage();
        _transform.transform_preview_origin = QPointF();
        _transform.transform_matrix = QTransform();
        update();
    });
}

// First settles the work of the mode being left, then clears state the new mode does not use, and
// finally stores the mode and updates cursor and status. An unknown name changes nothing.
void RasterCanvas::set_tool_mode(const QString& mode) {
    _guarded([&] {
        const ToolModeInfo* info = find_tool_mode(mode);
        if (!info) return;
        const QString previous = _tool_mode;
        if (previous != mode) {
            if (previous == QLatin1String("warp") && _warp.warp_active) _clear_warp_state();
            // Unfinished curves are committed when the tool changes. If that fails they are
            // cancelled, so no loose nodes wait for the next use; polylines below follow the same
            // rule.
            if (previous == QLatin1String("pen_curve") && !_shapes.pen_curve_nodes.isEmpty()) {
                if (!commit_pen_curve()) cancel_pen_curve();
            }
            if (previous == QLatin1String("polyline") && !_shapes.polyline_points.isEmpty()) {
                if (!commit_polyline()) cancel_polyline();
            }
            // Switching between rectangle and lasso keeps the selection in progress; only leaving
            // both drops it. The finished selection_path stays in either case.
            if (is_selection_mode(previous) && !is_selection_mode(mode)) {
                _selection.selecting = false;
                _selection.selection_base_path = QPainterPath();
                _selection.selection_points.clear();
            }
        }
        // These resets stand outside the test for a changed mode, so they also run when the
        // current mode is chosen again.
        if (mode != QLatin1String("transform")) {
            _transform.pivot_edit_mode = false;
            _transform.pivot_dragging = false;
        }
        if (mode != QLatin1String("text")) _close_text_editor(true);
        if (mode != QLatin1String("fill")) {
            _gradient_fill.fill_stroking = false;
            _gradient_fill.fill_stroke_points.clear();
        }
        // The mode must be stored before the cursor is applied, since _apply_tool_cursor reads it
        // back.
        _tool_mode = QString::fromLatin1(info->mode);
        _apply_tool_cursor();
        Q_EMIT status_changed(QString::fromLatin1(info->status));
        update();
    });
}

// Derives the cursor from the stored mode alone, so it can be called again at any time. A mode
// missing from the table gets the default cursor.
void RasterCanvas::_apply_tool_cursor() {
    const ToolModeInfo* info = find_tool_mode(_tool_mode);
    switch (info ? info->cursor : ToolCursor::Default) {
        case ToolCursor::Default:
            unsetCursor();
            break;
        case ToolCursor::ColorDrop:
            setCursor(_colordrop_cursor);
            break;
        case ToolCursor::OpenHand:
            setCursor(Qt::OpenHandCursor);
            break;
        case ToolCursor::Cross:
            setCursor(Qt::CrossCursor);
            break;
        case ToolCursor::Transform:
            setCursor(_transform_cursor());
            break;
    }
}

// Pivot editing comes first, then the handle under the pointer, and with no handle hovered the
// chosen operation decides.
QCursor RasterCanvas::_transform_cursor() const {
    if (_transform.pivot_edit_mode || _transform.pivot_dragging) return QCursor(Qt::CrossCursor);
    const QString& hover = _transform.transform_hover_kind;
    return QCursor(_cursor_for_transform(hover.isEmpty() ? transform_operation : hover));
}

Qt::CursorShape RasterCanvas::_cursor_for_transform(const QString& operation) {
    if (operation == QLatin1String("move_x") || operation == QLatin1String("scale_x")) return Qt::SizeHorCursor;
    if (operation == QLatin1String("move_y") || operation == QLatin1String("scale_y")) return Qt::SizeVerCursor;
    if (operation == QLatin1String("scale")) return Qt::SizeFDiagCursor;
    if (operation == QLatin1String("rotate")) return Qt::CrossCursor;
    // Plain moves and unknown operations end up here.
    return Qt::SizeAllCursor;
}

// ---- Option setters --------------------------------------------------------------

void RasterCanvas::set_shape_type(const QString& name) {
    _guarded([&] {
        // An unknown shape leaves both the shape and the tool as they were. For a known one the
        // status below follows set_tool_mode, so "Shape: Line" replaces the general "Shape".
        if (std::find_if(SHAPE_TYPES.begin(), SHAPE_TYPES.end(),
                         [&](const char* shape) { return name == QLatin1String(shape); }) == SHAPE_TYPES.end()) {
            return;
        }
        shape_type = name;
        set_tool_mode(QStringLiteral("shape"));
        Q_EMIT status_changed(QStringLiteral("Shape: %1").arg(name));
        update();
    });
}

void RasterCanvas::set_shape_options(bool stroke, bool fill, const QColor& fill_color) {
    shape_stroke = stroke;
    shape_fill = fill;
    // An invalid colour keeps the previous one, while the two flags are taken over regardless.
    if (fill_color.isValid()) shape_fill_color = fill_color;
    update();
}

void RasterCanvas::set_colordrop_options(double threshold, double gap_close, bool contiguous,
                                         const QString& reference_mode, double expand, double feather) {
    // The current value is the fallback, so a NaN leaves a setting alone while other values are
    // clamped: a threshold of 150 becomes 100.
    colordrop_threshold = truncate_clamp(threshold, 0, 100, colordrop_threshold);
    colordrop_gap_close = truncate_clamp(gap_close, 0, 8, colordrop_gap_close);
    colordrop_contiguous = contiguous;
    colordrop_reference_mode = colordrop_reference_mode_from_text(reference_mode);
    colordrop_expand = truncate_clamp(expand, 0, 12, colordrop_expand);
    colordrop_feather = truncate_clamp(feather, 0, 12, colordrop_feather);
}

void RasterCanvas::set_temporary_pan(bool active) {
    temporary_pan = active;
    // Releasing the temporary pan also ends a pan under way, but not while a stroke is being
    // drawn, and other navigation modes are left to run.
    if (!active && !_stroke.drawing && _nav.navigation_mode == QLatin1String("pan")) _nav.navigation_mode.clear();
    update();
}

void RasterCanvas::set_pressure_options(double curve, double smoothing, bool tilt_enabled) {
    brush.set_pressure_curve(curve);
    brush.set_pressure_smoothing(smoothing);
    brush.set_tilt_enabled(tilt_enabled);
    update();
}

void RasterCanvas::set_pressure_dynamics(bool size_enabled, bool opacity_enabled, double minimum_size_percent,
                                         double minimum_opacity_percent) {
    // Percentages become fractions before they reach the brush: a minimum size of 99 is held at 95
    // and arrives as 0.95.
    brush.set_pressure_dynamics(size_enabled, opacity_enabled, percent_fraction(minimum_size_percent, 0, 95),
                                percent_fraction(minimum_opacity_percent, 0, 100));
    update();
}

void RasterCanvas::set_brush_opacity(double percent) {
    // The lower bound is 1, so a request for 0 gives an opacity of 0.01 and the brush never
    // becomes fully transparent this way.
    brush.set_brush_opacity(percent_fraction(percent, 1, 100));
    update();
}

void RasterCanvas::set_stroke_taper(bool start_enabled, bool end_enabled, double length_percent,
                                    double sensitivity_percent) {
    // The length is a factor from 0.25 to 2.0 and the sensitivity one from 0.5 to 2.0; 10 percent
    // of length is raised to 0.25.
    brush.set_stroke_taper(start_enabled, end_enabled, percent_fraction(length_percent, 25, 200),
                           percent_fraction(sensitivity_percent, 50, 200));
    update();
}

void RasterCanvas::set_brush_dynamics(double flow, double spacing, double streamline, double scatter,
                                      double rotation_jitter, bool follow_stroke_rotation) {
    // These values are handed on unchanged, with no conversion from percent as in the setters
    // above.
    brush.set_dynamics(DynamicsOptions{.flow = flow,
                                       .spacing = spacing,
                                       .streamline = streamline,
                                       .scatter = scatter,
                                       .rotation_jitter = rotation_jitter,
                                       .follow_stroke_rotation = follow_stroke_rotation});
    update();
}

void RasterCanvas::set_brush_advanced_dynamics(const AdvancedDynamicsOptions& options) {
    brush.set_advanced_dynamics(options);
    update();
}

void RasterCanvas::set_stamp_recolor_enabled(bool enabled) {
    brush.set_stamp_recolor_enabled(enabled);
    update();
}

bool RasterCanvas::load_custom_texture(const QString& path) {
    return _guarded_value(false, [&] {
        // A failed load returns before the tool mode or the status changes; an error caught by the
        // guard also gives false.
        if (!brush.load_custom_texture(path)) return false;
        set_tool_mode(QStringLiteral("draw"));
        Q_EMIT status_changed(QStringLiteral("Custom brush texture loaded"));
        update();
        return true;
    });
}

void RasterCanvas::clear_custom_texture() {
    brush.clear_custom_texture();
    Q_EMIT status_changed(QStringLiteral("Custom brush texture removed"));
    update();
}

bool RasterCanvas::load_custom_stamp(const QString& path) {
    return _guarded_value(false, [&] {
        if (!brush.load_custom_stamp(path)) return false;
        // The preset is selected only once the stamp has loaded, so a failed load keeps the
        // previous brush.
        brush.set_preset(QStringLiteral("Custom Stamp"));
        set_tool_mode(QStringLiteral("draw"));
        Q_EMIT status_changed(QStringLiteral("Custom stamp loaded"));
        update();
        return true;
    });
}

void RasterCanvas::set_selection_operation(const QString& operation) {
    selection_operation = normalized_selection_operation(operation);
    // Capitalises the word for display only: "add" shows as "Add", while the stored value stays in
    // lower case.
    const QString word = selection_operation.left(1).toUpper() + selection_operation.mid(1);
    Q_EMIT status_changed(QStringLiteral("Selection mode: %1").arg(word));
}

void RasterCanvas::set_gradient_options(const QString& style, const QColor& secondary_color) {
    gradient_style = gradient_style_from_text(style);
    if (secondary_color.isValid()) gradient_secondary_color = secondary_color;
    // set_tool_mode also requests the repaint, so none is needed here. Setting the options
    // therefore always switches to the gradient tool.
    set_tool_mode(QStringLiteral("gradient"));
}

void RasterCanvas::set_guide_options(bool enabled, double mode, bool rulers) {
    guides_enabled = enabled;
    guide_mode = truncate_clamp(mode, 1, 3, guide_mode);
    rulers_enabled = rulers;
    update();
}

void RasterCanvas::set_display_overlays(bool resolution_gate, bool safe_action_gate, bool grid,
                                        bool offcanvas_workspace) {
    show_resolution_gate = resolution_gate;
    show_safe_action_gate = safe_action_gate;
    show_grid = grid;
    allow_offcanvas_workspace = offcanvas_workspace;
    update();
}

void RasterCanvas::reset_guides() {
    _reset_guide_positions();
    update();
}

void RasterCanvas::set_brush_size(double size) {
    brush.set_size(size);
    update();
}

void RasterCanvas::set_color(const QColor& color) {
    brush.set_color(color);
    // Reports the colour the brush now holds rather than the argument, so listeners follow the
    // brush.
    Q_EMIT color_changed(brush.color());
    update();
}

void RasterCanvas::set_onion_enabled(bool enabled) {
    onion_enabled = enabled;
    if (!enabled) _display.onion_cache.clear();
    update();
}

void RasterCanvas::set_onion_config(double pre, double post, double pre_opacity, double post_opacity,
                                    const QString& pre_tint, const QString& post_tint, const QString& mode,
                                    bool previous_enabled, bool next_enabled) {
    onion_pre = truncate_clamp(pre, 0, ONION_MAX_PRE, onion_pre);
    onion_post = truncate_clamp(post, 0, ONION_MAX_POST, onion_post);
    // Opacities stay fractional, so they bypass truncate_clamp. The NaN test is needed because
    // std::clamp would let a NaN through.
    if (!std::isnan(pre_opacity)) onion_pre_opacity = std::clamp(pre_opacity, 0.0, 1.0);
    if (!std::isnan(post_opacity)) onion_post_opacity = std::clamp(post_opacity, 0.0, 1.0);
    onion_pre_tint = onion_tint_from_text(pre_tint, true);
    onion_post_tint = onion_tint_from_text(post_tint, false);
    onion_mode = onion_mode_from_text(mode);
    onion_previous_enabled = previous_enabled;
    onion_next_enabled = next_enabled;
    // Ghosts cached under the earlier tints, mode and opacities may no longer match, so they are
    // built again.
    _display.onion_cache.clear();
    update();
}

// ---- Playback and scrubbing ------------------------------------------------------

void RasterCanvas::set_playback(bool active) {
    // An open stroke ends as a release would, with its undo entry.
    if (active && _stroke.drawing) _guarded([&] { _finish_draw(); });
    // If finishing failed, the stroke is dropped here, so playback never starts with one open.
    if (active && _stroke.drawing) _force_close_stroke();
    _guarded([&] {
        _playback = active;
        // The project's rate may have changed since the last call, so it is read again on both
        // start and stop.
        performance_governor.set_target_fps(_project->fps);
        if (active) {
            // A playback paint shows proxies: the frame on show is drawn again.
            _display._painted_frame.reset();
            _guarded([&] { _close_text_editor(true); });
            _clear_warp_state();
            // Pending partial refreshes are dropped with their timer; playback paints whole frames
            // from proxies instead.
            _refresh_timer->stop();
            _display._pending_dirty = QRectF();
            _display._pending_dirty_parts.clear();
            _shapes.shaping = false;
            _selection.selecting = false;
            // Fills requested before playback lose their context, so they are no longer tracked
            // once it runs.
            _forget_fill_requests();
            unsetCursor();
        } else {
            _project->decode_ahead().cancel();
            _display._awaiting_decodes.reset();
            // Stopped on a frame: the frames after it, the way playback went, come next.
            _display._last_step_frame = _project->current_frame;
            // The direction is taken over only if a frame was shown during playback, otherwise it
            // is 0. It has to be read before the next line resets that marker to -1.
            _display._step_direction = _display._last_interactive_frame >= 0 ? _display._interactive_direction : 0;
            _display._last_interactive_frame = -1;
            if (_tool_mode == QLatin1String("fill")) setCursor(_colordrop_cursor);
        }
        update();
    });
}

void RasterCanvas::set_scrubbing(bool active) {
    _guarded([&] {
        // Repeating the current state does nothing, so a second stop does not schedule the refresh
        // and maintenance again.
        if (active == _scrubbing) return;
        _scrubbing = active;
        if (active) {
            _guarded([&] { _close_text_editor(true); });
            // All three timers stop so that no full or partial render interrupts the scrub; the
            // regions and the proxy frame they were waiting for are discarded with them.
            _refresh_timer->stop();
            _deferred_full_refresh_timer->stop();
            _proxy_render_timer->stop();
            _display._pending_dirty = QRectF();
            _display._pending_dirty_parts.clear();
            _display._pending_proxy_frame.reset();
            update();
        } else {
            _proxy_render_timer->stop();
            _display._pending_proxy_frame.reset();
            // The full picture comes back through the deferred refresh, which a new scrub can
            // still stop by its timer. Idle maintenance is scheduled with the larger value, 520
            // against 180.
            refresh_frame_deferred(180);
            _schedule_idle_maintenance(_project->current_frame, 520);
        }
    });
}

}  // namespace ov
