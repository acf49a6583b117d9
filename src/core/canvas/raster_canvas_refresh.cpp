// Timers, refresh scheduling and the viewport paint.

#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>

#include "core/canvas/raster_canvas.h"
#include "core/canvas/raster_canvas_guard.h"
#include "core/constants.h"

namespace ov {

namespace {

bool is_stroke_sampling_kind(const QString& kind) {
    // The list is built once, on first use. _brush_refresh_interval gives these kinds a longer
    // interval.
    static const QStringList KINDS{QStringLiteral("blend"),        QStringLiteral("smudge"),
                                   QStringLiteral("dry_line"),     QStringLiteral("soft_line"),
                                   QStringLiteral("wet_blend"),    QStringLiteral("color_mixer"),
                                   QStringLiteral("textured_line")};
    return KINDS.contains(kind);
}

}  // namespace

// ---- Painting --------------------------------------------------------------------

void RasterCanvas::paintEvent(QPaintEvent* event) {
    _paint_exposed = event->rect();
    QOpenGLWidget::paintEvent(event);
}

void RasterCanvas::paintGL() {
    QPainter painter(this);
    const QRect exposed = _paint_exposed.isValid() ? _paint_exposed : rect();
    _guarded([&] { paint_viewport(painter, exposed); });
}

void RasterCanvas::paint_viewport(QPainter& painter, const QRect&) {
    painter.save();
    painter.fillRect(QRect(QPoint(0, 0), size()), viewport_color);
    painter.setTransform(view_transform());
    const QRectF canvas = _resolution_gate_rect();
    if (_project->transparent_background) {
        painter.fillRect(canvas, _checker);
    } else {
        painter.fillRect(canvas, QColor::fromString(_project->background_color));
    }
    painter.restore();
}

void RasterCanvas::set_viewport_color(const QColor& color) {
    if (!color.isValid()) return;
    viewport_color = color;
    update();
}

QRectF RasterCanvas::_resolution_gate_rect() const { return _project->canvas_rect(); }

QRectF RasterCanvas::_workspace_rect() const {
    return allow_offcanvas_workspace ? _project->workspace_rect() : _resolution_gate_rect();
}

// ---- Refresh scheduling --------------------------------------------------------

void RasterCanvas::refresh_frame() {
    // A full update covers whatever was waiting, so the timer and the collected area are dropped.
    // Cached images are not touched; callers that changed pixels need invalidate for that.
    _refresh_timer->stop();
    _display._pending_dirty = QRectF();
    update();
}

void RasterCanvas::refresh_region(const QRectF& rect) {
    _guarded([&] {
        const QRectF area = rect.intersected(_workspace_rect());
        if (area.isEmpty()) return;
        // Requests are merged into one bounding rectangle until the next flush.
        _display._pending_dirty = _display._pending_dirty.united(area);
        // The stroke keeps its own union, which is not cleared when the pending area is flushed.
        if (_stroke.drawing) _preview._stroke_dirty_union = _preview._stroke_dirty_union.united(area);
        // A running timer is left alone. Restarting it on each request would push the repaint back
        // for as long as a stroke keeps sending them.
        if (_refresh_timer->isActive()) return;
        if (_stroke.drawing) _refresh_timer->setInterval(_brush_refresh_interval());
        _refresh_timer->start();
    });
}

// Adds time to the base interval for conditions that make a repaint costly, then holds the result
// between 10 and 28 ms. A 4000 by 2500 canvas has 10 megapixels and passes both size limits, so it
// adds 3 + 4 = 7. Converting to double before multiplying avoids integer overflow on large
// canvases.
int RasterCanvas::_brush_refresh_interval() const {
    int interval = BRUSH_REFRESH_INTERVAL_MS;
    const double megapixels = static_cast<double>(_project->width) * _project->height / 1'000'000.0;
    if (megapixels >= 4.0) interval += 3;
    if (megapixels >= 8.0) interval += 4;
    if (is_stroke_sampling_kind(brush.spec().kind_name())) interval += 3;
    if (_stroke._stroke_symmetry_transforms.size() >= 4) interval += 3;
    if (performance_governor.viewport_ema_ms() > 18.0) interval += 3;
    return std::clamp(interval, 10, 28);
}

void RasterCanvas::_flush_refresh_region() {
    // Rounds outwards to whole pixels so that no partly dirty pixel is missed, then clips again
    // because the rounding can pass the workspace edge.
    const QRect aligned = _display._pending_dirty.toAlignedRect().intersected(_workspace_rect().toAlignedRect());
    _display._pending_dirty = QRectF();
    if (aligned.isEmpty()) return;
    update(dirty_to_screen(aligned));
}

// With a frame, drops that frame's proxies and ghosts; without one, empties both caches. The live
// transform result is reset in either case. The composites are not touched here.
void RasterCanvas::invalidate(std::optional<int> frame) {
    _display._live_transform_cache_frame = -1;
    _display._live_transform_cache_signature = Json();
    _display._live_transform_cache_value = false;
    if (!frame) {
        _display.proxy_cache.clear();
        _display.onion_cache.clear();
        return;
    }
    _display.proxy_cache.remove_if([&](const ProxyCacheKey& key, const QImage&) { return key.frame == *frame; });
    _display.onion_cache.remove_if([&](const OnionCacheKey& key, const QImage&) { return key.frame == *frame; });
}

void RasterCanvas::invalidate_range(int start, int end) {
    // The ends may come in either order and both are included: 12 and 5 cover frames 5 to 12.
    const int low = std::min(start, end);
    const int high = std::max(start, end);
    _display.proxy_cache.remove_if(
        [&](const ProxyCacheKey& key, const QImage&) { return key.frame >= low && key.frame <= high; });
    _display.onion_cache.remove_if(
        [&](const OnionCacheKey& key, const QImage&) { return key.frame >= low && key.frame <= high; });
    _display._live_transform_cache_frame = -1;
    _display._live_transform_cache_signature = Json();
    _display._live_transform_cache_value = false;
}

void RasterCanvas::refresh_frame_deferred(int delay_ms) {
    _guarded([&] {
        _deferred_full_refresh_timer->stop();
        _refresh_timer->stop();
        _display._pending_dirty = QRectF();
        // Maintenance is set to come well after the full refresh. A delay of 300 gives 520 ms, and
        // a delay of 100 gives the minimum of 420.
        _schedule_idle_maintenance(_project->current_frame, std::max(420, delay_ms + 220));
        // Makes paint_viewport take its proxy route until _finish_deferred_full_refresh clears the
        // flag.
        _display._deferred_preview = true;
        // No longer matches the current frame, so the full composite is rebuilt when it is next
        // needed.
        _display.composite_frame = -1;
        update();
        _deferred_full_refresh_timer->start(std::max(1, delay_ms));
    });
}

void RasterCanvas::_finish_deferred_full_refresh() {
    if (_playback || _scrubbing || _stroke.drawing) {
        // While the canvas is busy the full refresh is tried again after 28 ms, and the deferred
        // flag stays set in the meantime.
        _deferred_full_refresh_timer->start(28);
        return;
    }
    _display._deferred_preview = false;
    refresh_frame();
}

void RasterCanvas::release_preview_caches(bool aggressive) {
    _display.proxy_cache.clear();
    _display.onion_cache.clear();
    // The transform preview image and its origin are reset together, and not during playback even
    // when the caller asks for an aggressive release.
    if (aggressive && !_playback) {
        _transform.transform_preview_image = QImage();
        _transform.transform_preview_origin = QPointF();
    }
    update();
}

void RasterCanvas::prewarm_proxy(const QList<int>&) {}

void RasterCanvas::_prewarm_next_proxy() {}

void RasterCanvas::_render_pending_proxy() { _display._pending_proxy_frame.reset(); }

void RasterCanvas::_schedule_idle_maintenance(int frame, int delay_ms) {
    // A later call replaces the frame and restarts the timer, so maintenance runs around the most
    // recent frame once requests pause. The wait is at least 120 ms.
    _display._idle_maintenance_frame = frame;
    _idle_maintenance_timer->start(std::max(120, delay_ms));
}

void RasterCanvas::_run_idle_maintenance() {
    // Eviction is put off while the user draws or scrubs or playback runs, and tried again after
    // 420 ms.
    if (_stroke.drawing || _scrubbing || _playback) {
        _idle_maintenance_timer->start(420);
        return;
    }
    // Eviction is centred on the scheduled frame, which may differ from the current one by now,
    // and it is forced when memory pressure is above normal.
    _project->maybe_evict_around(_display._idle_maintenance_frame,
                                 {.minimum_interval = 0.75,
                                  .frame_stride = 24,
                                  .force = _project->memory_pressure_level != QLatin1String("normal")});
}

}  // namespace ov
