// Refresh scheduling: the full-resolution composite, region patches, the
// direct stroke preview, proxies with playback prewarming, onion images and
// idle cache maintenance.

#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <map>

#include "core/canvas/raster_canvas.h"
#include "core/canvas/raster_canvas_guard.h"
#include "core/constants.h"
#include "core/monotonic_clock.h"

namespace ov {

namespace {

// Keeps the images the canvas paints from current and picks which quality is made when. A full
// refresh renders either the frame at the view's scale or a full-size composite, and each drops
// the other; region refreshes gather dirty rectangles until a timer patches them into the
// composite. Playback, scrubbing and deferred previews use small cached proxies, with drawings
// decoded ahead on a pool and a repaint once awaited ones land. The shared state sits in _display,
// where the frame number beside an image tells whether it is current and -1 marks it stale.
// Proxies and onion images are keyed without a content revision, so an edit has to drop them.
constexpr qint64 MIB = 1024 * 1024;

bool is_stroke_sampling_kind(const QString& kind) {
    static const QStringList KINDS{QStringLiteral("blend"),        QStringLiteral("smudge"),
                                   QStringLiteral("dry_line"),     QStringLiteral("soft_line"),
                                   QStringLiteral("wet_blend"),    QStringLiteral("color_mixer"),
                                   QStringLiteral("textured_line")};
    return KINDS.contains(kind);
}

enum class PressureLevel { critical, constrained, low_memory, normal };

// The reported level outranks the flag: a project that is "critical" and also in low memory mode
// gets critical. A level text that matches neither name falls through to the flag.
PressureLevel pressure_level(const RasterProject& project) {
    if (project.memory_pressure_level == QLatin1String("critical")) return PressureLevel::critical;
    if (project.memory_pressure_level == QLatin1String("constrained")) return PressureLevel::constrained;
    if (project.low_memory_mode) return PressureLevel::low_memory;
    return PressureLevel::normal;
}

// Widened before multiplying: 50000 by 50000 is 2,500,000,000, which does not fit a 32-bit int.
qint64 canvas_pixels(const RasterProject& project) { return qint64(project.width) * project.height; }

// Compares with a tolerance, so rounding left over from arithmetic, such as a scale of
// 1.0000000001, still counts as identity. Opacity is part of the test, so a faded layer differs
// even when it has not moved.
bool differs_from_identity(const LayerTransformState& state) {
    constexpr double eps = 1e-9;
    return std::abs(state.translate_x()) > eps || std::abs(state.translate_y()) > eps ||
           std::abs(state.scale_x() - 1.0) > eps || std::abs(state.scale_y() - 1.0) > eps ||
           std::abs(state.rotation()) > eps || std::abs(state.opacity() - 1.0) > eps;
}

// Each side is at least 1, so a small scale cannot give an empty image. A 1920 by 1080 project at
// 0.3 gives 576 by 324.
QSize scaled_size(const RasterProject& project, double scale) {
    return {std::max(1, static_cast<int>(std::nearbyint(project.width * scale))),
            std::max(1, static_cast<int>(std::nearbyint(project.height * scale)))};
}

}  // namespace

// Whole thousandths let nearly equal scales share a cache entry: 0.3 and 0.3004 both give 300.
int proxy_scale_key(double scale) { return static_cast<int>(std::nearbyint(scale * 1000.0)); }

// ---- Full and region refresh ---------------------------------------------------

void RasterCanvas::refresh_frame() {
    _guarded([&] {
        // This call replaces any region work still waiting. Left running, the timer would later
        // flush an area that has already been dealt with.
        _refresh_timer->stop();
        _display._pending_dirty = QRectF();
        _display._pending_dirty_parts.clear();
        const int frame = _project->current_frame;
        if (_scrubbing) {
            update();
            return;
        }
        if (_playback) {
            _project->maybe_evict_around(frame, {.minimum_interval = 0.18, .frame_stride = 6});
            // The decodes are asked for before the repaint, so the pool already has the frame when
            // the paint wants its proxy.
            _decode_ahead_from(frame);
            update();
            return;
        }
        const double view = _view_composite_scale();
        if (view > 0.0) {
            _show_at_view_scale(frame, view, true);
            _schedule_idle_maintenance(frame, 420);
            update();
            return;
        }
        _display.view_composite = QImage();
        _display.view_composite_frame = -1;
        _display.composite = _project->composite(frame);
        // Must be set before the proxy is cached, since that step gives up unless the composite
        // belongs to the current frame.
        _display.composite_frame = frame;
        _cache_current_proxy_from_composite();
        _schedule_idle_maintenance(frame, 420);
        update();
    });
}

// ---- The frame at the view's scale ------------------------------------------------

double RasterCanvas::_view_composite_scale() {
    // A live stroke changes its drawing without a new revision, which the
    // proxies are kept by; a colour preview paints the full-size frame.
    if (_stroke.drawing || _project->_live_edit_depth > 0 || _project->colour_preview_active) return 0.0;
    // Off-canvas content also rules out the reduced frame. The 0.0 returned here tells
    // refresh_frame to build the full-size composite and _rescale_view_composite to do nothing.
    if (_project->has_offcanvas(_project->current_frame)) return 0.0;
    return _view_proxy_scale();
}

// Finds the scale at which one image pixel meets one device pixel, or 0.0 where reducing gains too
// little: a small canvas, or a view close to full size. On a large canvas, a view scale of 0.25 at
// a device ratio of 2 gives 0.5.
double RasterCanvas::_view_proxy_scale() const {
    if (canvas_pixels(*_project) < view_scale_refresh_pixels) return 0.0;
    double ratio = devicePixelRatioF();
    if (!(ratio > 0.0)) ratio = 1.0;
    const double scale = view_scale() * ratio;
    // The negated test also sends a NaN scale to 0.0, which a plain "scale >= 0.98" would let
    // through.
    if (!(scale < 0.98)) return 0.0;
    // The drawings' proxies are keyed and sized by whole thousandths.
    return proxy_scale_key(std::max(scale, 0.08)) / 1000.0;
}

// Scales are compared by key, so a zoom change that rounds to the same thousandth does not cause a
// new render.
bool RasterCanvas::_view_composite_current(int frame, double scale) const {
    return !_display.view_composite.isNull() && _display.view_composite_frame == frame &&
           _display.view_composite_scale_key == proxy_scale_key(scale);
}

// Renders the frame reduced and makes it the one current image. A call with stepped set is a move
// along the timeline: it learns the direction and queues frames that way. Without it, as on a
// rescale, only the frame and its ghosts are requested and the remembered direction stays as it
// is.
void RasterCanvas::_show_at_view_scale(int frame, double scale, bool stepped) {
    FrameDecodeAhead& ahead = _project->decode_ahead();
    if (stepped) {
        const int previous = _display._last_step_frame;
        // Going from 7 to 8 gives +1 and from 8 to 12 gives 0, so after a jump nothing is queued
        // ahead. Showing the same frame again leaves the direction alone.
        if (previous >= 0 && frame != previous) {
            const int delta = frame - previous;
            // One frame on keeps the way; anything else is a jump.
            _display._step_direction = std::abs(delta) == 1 ? delta : 0;
        }
        _display._last_step_frame = frame;
    }
    // The frame's own drawings go first, side by side, then those of its
    // ghosts, painted with it; those of the frames after it follow while it
    // is shown.
    std::vector<int> frames{frame};
    const auto add = [&](int next) {
        if (std::find(frames.begin(), frames.end(), next) == frames.end()) frames.push_back(next);
    };
    std::vector<int> ghosts;
    if (onion_enabled) {
        for (const OnionGhost& ghost : _onion_plan()) ghosts.push_back(ghost.frame);
    }
    for (int ghost : ghosts) add(ghost);
    const int direction = stepped ? _display._step_direction : 0;
    if (direction != 0) {
        // fit bounds the whole list, with the frame and its ghosts included. With a fit of 6 and
        // two ghosts, three more frames are added; one that is already listed as a ghost takes no
        // second place.
        const int fit = std::max(1, ahead.frames_cached_at_once(scale));
        const int low = std::min(_project->frame_start, _project->frame_end);
        const int high = std::max(_project->frame_start, _project->frame_end);
        for (int next = frame + direction; next >= low && next <= high && static_cast<int>(frames.size()) < fit;
             next += direction) {
            add(next);
        }
    }
    ahead.request(frames, scale, static_cast<int>(frames.size()) - 1);
    // The shown frame and its ghosts are finished before anything is composed from them. The
    // frames further on are only requested, so they do not hold up this one.
    ahead.finish(frame, scale);
    for (int ghost : ghosts) ahead.finish(ghost, scale);
    CompositeOptions options;
    options.interactive = true;
    _display.view_composite = _project->composite(frame, scale, options);
    _display.view_composite_frame = frame;
    _display.view_composite_scale_key = proxy_scale_key(scale);
    // The full-size image is given up here. Its frame becomes -1 so that _flush_refresh_region
    // goes through refresh_frame instead of patching an image that is not there.
    _display.composite = QImage();
    _display.composite_frame = -1;
}

// Renders the reduced frame again once its scale no longer fits the view. It does nothing when the
// frame on show is not a reduced one, when the scale key still matches, or when a full-size
// composite of the frame exists, as that one does not depend on the zoom.
void RasterCanvas::_rescale_view_composite() {
    _guarded([&] {
        if (_playback || _scrubbing || _display._deferred_preview) return;
        const int frame = _project->current_frame;
        const double scale = _view_composite_scale();
        if (scale <= 0.0 || _display.view_composite_frame != frame || _view_composite_current(frame, scale)) return;
        if (!_display.composite.isNull() && _display.composite_frame == frame) return;
        _show_at_view_scale(frame, scale, false);
        update();
    });
}

// Gathers damage and leaves the work to the timer, so many small calls end in one flush. The
// stroke's painted parts are taken before the empty check; a call that lies outside the workspace
// therefore does not leave them behind for a later, unrelated one.
void RasterCanvas::refresh_region(const QRectF& rect) {
    _guarded([&] {
        const QRectF workspace = _workspace_rect();
        const QRectF area = rect.intersected(workspace);
        std::vector<QRectF> parts;
        parts.swap(_stroke._painted_parts);
        if (area.isEmpty()) return;
        _display._pending_dirty = _display._pending_dirty.united(area);
        // The stroke's copies, when they make up the rectangle, stay apart.
        QRectF covered;
        for (const QRectF& part : parts) {
            const QRectF inside = part.intersected(area);
            if (inside.isEmpty()) continue;
            _add_pending_dirty_part(inside);
            covered |= inside;
        }
        // QRectF keeps a width, not a right edge, so unions round: allow for it.
        if (!covered.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(area)) _add_pending_dirty_part(area);
        // Kept apart from the pending area because a flush does not reset it:
        // _commit_direct_stroke_composite needs everything the stroke has touched so far.
        if (_stroke.drawing) _preview._stroke_dirty_union = _preview._stroke_dirty_union.united(area);
        // Setting the interval of a running QTimer restarts it. Without this check first, steady
        // stroke input could push the flush back again and again.
        if (_refresh_timer->isActive()) return;
        if (_stroke.drawing) _refresh_timer->setInterval(_brush_refresh_interval());
        _refresh_timer->start();
    });
}

// The additions stack up. A canvas of 8 million pixels passes both size steps and adds 7 ms, and a
// brush of a sampling kind brings that to 10 ms over the base. The result is held between 10 and
// 28 ms.
int RasterCanvas::_brush_refresh_interval() const {
    int interval = BRUSH_REFRESH_INTERVAL_MS;
    const qint64 pixels = canvas_pixels(*_project);
    if (pixels >= 4'000'000) interval += 3;
    if (pixels >= 8'000'000) interval += 4;
    if (is_stroke_sampling_kind(brush.spec().kind_name())) interval += 3;
    if (_stroke._stroke_symmetry_transforms.size() >= 4) interval += 3;
    if (performance_governor.viewport_ema_ms() > 18.0) interval += 3;
    return std::clamp(interval, 10, 28);
}

// Matches on the frame alone, so its proxies go at every scale.
void RasterCanvas::_drop_frame_proxies(int frame) {
    _display.proxy_cache.remove_if([&](const ProxyCacheKey& key, const QImage&) { return key.frame == frame; });
}

void RasterCanvas::_add_pending_dirty_part(const QRectF& rect) {
    // Beyond this many parts one rectangle serves better than many patches.
    constexpr std::size_t MAX_PARTS = 16;
    std::vector<QRectF>& parts = _display._pending_dirty_parts;
    QRectF merged = rect;
    bool grew = true;
    // A rectangle that has grown may now touch parts that were passed over before, so the search
    // starts again after each merge. With parts spanning 0 to 10 and 20 to 30, a new one from 8 to
    // 22 first becomes 0 to 22 and then 0 to 30.
    while (grew) {
        grew = false;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (!parts[i].intersects(merged)) continue;
            merged |= parts[i];
            parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(i));
            grew = true;
            break;
        }
    }
    parts.push_back(merged);
    if (parts.size() > MAX_PARTS) {
        QRectF all;
        for (const QRectF& part : parts) all |= part;
        parts.assign(1, all);
    }
}

// Takes the gathered damage and brings the picture up to date by the cheapest path that fits. A
// direct stroke preview only repaints, a frame with off-canvas content marks the composite stale,
// and otherwise the damaged parts are recomposed. Where a patch would not do, it hands over to
// refresh_frame.
void RasterCanvas::_flush_refresh_region() {
    _guarded([&] {
        const QRect workspace = _workspace_rect().toAlignedRect();
        const QRect aligned = _display._pending_dirty.toAlignedRect().intersected(workspace);
        std::vector<QRectF> parts;
        parts.swap(_display._pending_dirty_parts);
        if (parts.empty()) parts.push_back(_display._pending_dirty);
        _display._pending_dirty = QRectF();
        if (aligned.isEmpty()) return;
        const int frame = _project->current_frame;
        // The composite is left alone during a direct preview. The stroke reaches it later,
        // through _commit_direct_stroke_composite.
        if (_stroke.drawing && _preview._stroke_direct_preview) {
            _drop_frame_proxies(frame);
            update(dirty_to_screen(aligned));
            return;
        }
        // The viewport paints the layers themselves while the frame has tiles;
        // the composite is rebuilt by its next reader.
        if (_project->has_offcanvas(frame)) {
            _drop_frame_proxies(frame);
            _display.composite_frame = -1;
            update(dirty_to_screen(aligned));
            return;
        }
        // Only the part on the canvas can change the composite.
        const QRect patch_rect = aligned.intersected(QRect(0, 0, _project->width, _project->height));
        if (patch_rect.isEmpty()) {
            _drop_frame_proxies(frame);
            update(dirty_to_screen(aligned));
            return;
        }
        const Layer& active = _project->active_layer();
        const bool bypass = _stroke.drawing && _stroke._stroke_filter_bypass;
        const bool filtered =
            active.filter_name != QLatin1String("None") || !active.color_adjustments.is_identity();
        // During a stroke the stored flag answers, which spares a look through all layers on each
        // flush.
        const bool live_transform =
            _stroke.drawing ? _stroke._stroke_requires_full_refresh : _has_live_composite_transform();
        // Patching needs an unfiltered Normal layer without live transforms and a composite that
        // already shows this frame. With a transform, the changed pixels may appear elsewhere than
        // the dirty rectangle says.
        if ((filtered && !bypass) || active.blend_mode != QLatin1String("Normal") || live_transform ||
            _display.composite.isNull() || _display.composite_frame != frame) {
            refresh_frame();
            return;
        }
        const QRect canvas_rect(0, 0, _project->width, _project->height);
        CompositeOptions options;
        if (bypass) options.bypass_filter_layer_ids = QSet<QString>{active.id};
        QPainter painter(&_display.composite);
        // Replaces pixels instead of blending them. A patch with transparent areas would otherwise
        // let the old picture show through, for instance after erasing.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRectF& part : parts) {
            const QRect part_rect = part.toAlignedRect().intersected(aligned);
            const QRect part_patch = part_rect.intersected(canvas_rect);
            if (!part_patch.isEmpty()) {
                options.source_rect = part_patch;
                const QImage patch = _project->composite(frame, 1.0, options);
                if (!patch.isNull()) painter.drawImage(part_patch.topLeft(), patch);
            }
            // The repaint covers the whole part, including what lies in the workspace beyond the
            // canvas edge, while the patch above is limited to the canvas.
            if (!part_rect.isEmpty()) update(dirty_to_screen(part_rect));
        }
        painter.end();
        _drop_frame_proxies(frame);
    });
}

// ---- Live transform test ----------------------------------------------------------

void RasterCanvas::_clear_live_transform_memo() {
    _display._live_transform_cache_frame = -1;
    _display._live_transform_cache_signature = Json();
    _display._live_transform_cache_value = false;
}

// Tells whether a visible layer, or its group, is moved, scaled, turned or faded on the current
// frame. The answer is remembered under a signature of ids, revisions, group membership,
// visibility and loop settings. A change that shows in none of these must be followed by
// invalidate(), which clears the memory.
bool RasterCanvas::_has_live_composite_transform() {
    const int frame = _project->current_frame;
    Json signature = Json::array();
    Json layers = Json::array();
    for (const auto& layer : _project->layers) {
        layers.push_back(Json::array({to_std(layer->id), layer->revision, to_std(layer->group_id), layer->visible}));
    }
    Json groups = Json::array();
    for (const auto& group : _project->groups) {
        groups.push_back(Json::array({to_std(group->id), group->revision, group->visible}));
    }
    Json loops = Json::array();
    for (const auto& [key, info] : _project->animation_loops) loops.push_back(Json::array({to_std(key), info.dump()}));
    signature.push_back(std::move(layers));
    signature.push_back(std::move(groups));
    signature.push_back(std::move(loops));
    if (_display._live_transform_cache_frame == frame && _display._live_transform_cache_signature == signature) {
        return _display._live_transform_cache_value;
    }
    bool live = false;
    // Layers of one group share its answer, so the group's state is worked out once per pass.
    std::map<QString, bool> group_live;
    for (const auto& layer : _project->layers) {
        if (!_project->effective_layer_visible(*layer)) continue;
        if (differs_from_identity(_project->layer_transform_state(layer->id, frame))) {
            live = true;
            break;
        }
        if (layer->group_id.isEmpty()) continue;
        auto it = group_live.find(layer->group_id);
        if (it == group_live.end()) {
            it = group_live
                     .emplace(layer->group_id,
                              differs_from_identity(_project->group_transform_state(layer->group_id, frame)))
                     .first;
        }
        if (it->second) {
            live = true;
            break;
        }
    }
    _display._live_transform_cache_frame = frame;
    _display._live_transform_cache_signature = std::move(signature);
    _display._live_transform_cache_value = live;
    return live;
}

// ---- Direct stroke preview ----------------------------------------------------------

bool RasterCanvas::_active_layer_has_visible_content_above() {
    const int index = _project->layer_index(_project->active_layer_id);
    // Without a known active layer the answer is "yes", which keeps the direct preview off.
    if (index < 0) return true;
    const int frame = _project->current_frame;
    for (std::size_t i = static_cast<std::size_t>(index) + 1; i < _project->layers.size(); ++i) {
        const Layer& layer = *_project->layers[i];
        if (!_project->effective_layer_visible(layer) || _project->effective_layer_opacity(layer) <= 0.0) continue;
        // Text layers count as soon as they are visible, while other layers count only if they
        // have a drawing to show at this frame.
        if (layer.layer_type == QLatin1String("text")) return true;
        if (_project->source_frame(layer.id, frame).has_value()) return true;
    }
    return false;
}

bool RasterCanvas::_can_use_direct_stroke_preview() {
    const int frame = _project->current_frame;
    const Layer& active = _project->active_layer();
    if (active.layer_type != QLatin1String("raster") || active.blend_mode != QLatin1String("Normal") ||
        active.filter_name != QLatin1String("None") || !active.color_adjustments.is_identity()) {
        return false;
    }
    // The preview draws the stroke image as it is: it must be what a full
    // composite would show.
    if (!_project->effective_layer_visible(active)) return false;
    if (_project->has_layer_mask(active.id) && active.mask_enabled) return false;
    // Opacity in the transform state rules the preview out. Opacity below 1 on the layer itself
    // does not, because _prepare_direct_stroke_preview stores the effective layer opacity and the
    // commit applies it.
    if (std::abs(_project->layer_transform_state(active.id, frame).opacity() - 1.0) > 1e-9) return false;
    if (!active.group_id.isEmpty() &&
        std::abs(_project->group_transform_state(active.group_id, frame).opacity() - 1.0) > 1e-9) {
        return false;
    }
    if (_project->has_offcanvas(frame)) return false;
    if (_active_layer_has_visible_content_above()) return false;
    return _project->effective_layer_qtransform(active.id, frame).isIdentity();
}

// Renders the frame once without the active layer, so that showing the stroke takes only its image
// drawn on top. This holds because _can_use_direct_stroke_preview rejects visible content above
// the layer. A null underlay switches the direct preview off again.
void RasterCanvas::_prepare_direct_stroke_preview() {
    _preview._stroke_underlay = QImage();
    _preview._stroke_direct_preview = _can_use_direct_stroke_preview();
    _preview._stroke_direct_opacity = 1.0;
    if (!_preview._stroke_direct_preview) return;
    const Layer& active = _project->active_layer();
    _preview._stroke_direct_opacity = _project->effective_layer_opacity(active);
    CompositeOptions options;
    options.exclude_layer_ids = QSet<QString>{active.id};
    _preview._stroke_underlay = _project->composite(_project->current_frame, 1.0, options);
    if (_preview._stroke_underlay.isNull()) _preview._stroke_direct_preview = false;
}

// Builds the new composite from the underlay and the stroke image instead of composing the layers
// again. On false nothing has been written, and the caller has to refresh in another way.
bool RasterCanvas::_commit_direct_stroke_composite() {
    const QImage* stroke_image = _stroke._stroke_image.get();
    if (!_preview._stroke_direct_preview || _preview._stroke_underlay.isNull() || !stroke_image ||
        stroke_image->isNull()) {
        return false;
    }
    const int frame = _project->current_frame;
    const double opacity = std::clamp(_preview._stroke_direct_opacity, 0.0, 1.0);
    const QRect dirty = _preview._stroke_dirty_union.toAlignedRect().intersected(
        QRect(0, 0, _project->width, _project->height));
    // Patching is enough only if the composite already shows this frame and the stroke made no new
    // key. Otherwise the whole image is rebuilt below from the same two sources.
    if (!_stroke._stroke_created_key && !_display.composite.isNull() && _display.composite_frame == frame &&
        !dirty.isEmpty()) {
        QImage part = _preview._stroke_underlay.copy(dirty);
        {
            QPainter painter(&part);
            painter.setOpacity(opacity);
            // The part starts at (0, 0) while the stroke image is in canvas coordinates, so dirty
            // is passed as the source rectangle to pick the matching area.
            painter.drawImage(QPoint(0, 0), *stroke_image, dirty);
        }
        QPainter painter(&_display.composite);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(dirty.topLeft(), part);
        return true;
    }
    QImage full = _preview._stroke_underlay.copy();
    {
        QPainter painter(&full);
        painter.setOpacity(opacity);
        painter.drawImage(QPoint(0, 0), *stroke_image);
    }
    _display.composite = full;
    _display.composite_frame = frame;
    return true;
}

// ---- Deferred refresh and idle maintenance -----------------------------------------------

void RasterCanvas::refresh_frame_deferred(int delay_ms) {
    _guarded([&] {
        // A further call restarts the delay, so a quick run of calls ends in a single full
        // refresh.
        _deferred_full_refresh_timer->stop();
        _refresh_timer->stop();
        _display._pending_dirty = QRectF();
        _display._pending_dirty_parts.clear();
        // Maintenance is set to come after the refresh: a delay of 300 ms puts it at 520 ms, and
        // one of 100 ms at the minimum of 420 ms.
        _schedule_idle_maintenance(_project->current_frame, std::max(420, delay_ms + 220));
        _display._deferred_preview = true;
        _display.composite_frame = -1;
        update();
        _deferred_full_refresh_timer->start(std::max(1, delay_ms));
    });
}

void RasterCanvas::_finish_deferred_full_refresh() {
    _guarded([&] {
        // Tries again every 28 ms while the canvas is busy. _deferred_preview stays set meanwhile,
        // so the cheaper proxies remain in use.
        if (_playback || _scrubbing || _stroke.drawing) {
            _deferred_full_refresh_timer->start(28);
            return;
        }
        // Cleared before the refresh, because the scale of the proxy cached there depends on this
        // flag.
        _display._deferred_preview = false;
        refresh_frame();
    });
}

// Each call restarts the timer, so maintenance waits for a quiet spell and works around the frame
// named last.
void RasterCanvas::_schedule_idle_maintenance(int frame, int delay_ms) {
    _display._idle_maintenance_frame = frame;
    _idle_maintenance_timer->start(std::max(120, delay_ms));
}

void RasterCanvas::_run_idle_maintenance() {
    _guarded([&] {
        if (_stroke.drawing || _scrubbing || _playback) {
            _idle_maintenance_timer->start(420);
            return;
        }
        _project->maybe_evict_around(_display._idle_maintenance_frame,
                                     {.minimum_interval = 0.75,
                                      .frame_stride = 24,
                                      .force = _project->memory_pressure_level != QLatin1String("normal")});
    });
}

// ---- Cache forgetting ------------------------------------------------------------------

void RasterCanvas::invalidate(std::optional<int> frame) {
    _clear_live_transform_memo();
    // The full-size composite is not touched here. A refresh has to follow before an edit shows up
    // in it.
    if (!frame || *frame == _display.view_composite_frame) {
        _display.view_composite = QImage();
        _display.view_composite_frame = -1;
    }
    if (!frame) {
        _display.proxy_cache.clear();
        _display.onion_cache.clear();
        return;
    }
    _drop_frame_proxies(*frame);
    _display.onion_cache.remove_if([&](const OnionCacheKey& key, const QImage&) { return key.frame == *frame; });
}

// The bounds may come in either order and both ends are included. As in invalidate(), the
// full-size composite is left for a refresh to replace.
void RasterCanvas::invalidate_range(int start, int end) {
    const int low = std::min(start, end);
    const int high = std::max(start, end);
    _display.proxy_cache.remove_if(
        [&](const ProxyCacheKey& key, const QImage&) { return key.frame >= low && key.frame <= high; });
    _display.onion_cache.remove_if(
        [&](const OnionCacheKey& key, const QImage&) { return key.frame >= low && key.frame <= high; });
    if (_display.view_composite_frame >= low && _display.view_composite_frame <= high) {
        _display.view_composite = QImage();
        _display.view_composite_frame = -1;
    }
    _clear_live_transform_memo();
}

// Frees images that can be made again. The composites and _last_proxy_image stay, so there is
// still something to show; the transform preview goes only on an aggressive release outside
// playback.
void RasterCanvas::release_preview_caches(bool aggressive) {
    _display.proxy_cache.clear();
    _display.onion_cache.clear();
    if (aggressive && !_playback) {
        _transform.transform_preview_image = QImage();
        _transform.transform_preview_origin = QPointF();
    }
    update();
}

// ---- Proxies ---------------------------------------------------------------------------

double RasterCanvas::_scrub_readable_scale() const {
    double ratio = devicePixelRatioF();
    if (!(ratio > 0.0)) ratio = 1.0;
    ratio = std::clamp(ratio, 1.0, 1.5);
    // Aims a little above the screen's own resolution. A view scale of 0.5 at a device ratio of 2,
    // capped to 1.5, gives 0.5 * 1.5 * 1.08 = 0.81.
    return std::clamp(std::max(0.02, view_scale()) * ratio * 1.08, 0.18, 1.0);
}

double RasterCanvas::_interactive_proxy_scale() const {
    double base = PROXY_SCALE;
    switch (pressure_level(*_project)) {
        case PressureLevel::critical: base = CRITICAL_INTERACTIVE_PROXY_SCALE; break;
        case PressureLevel::constrained: base = CONSTRAINED_INTERACTIVE_PROXY_SCALE; break;
        case PressureLevel::low_memory: base = LOW_MEMORY_PROXY_SCALE; break;
        case PressureLevel::normal:
            base = (_scrubbing || _display._deferred_preview) ? INTERACTIVE_PROXY_SCALE : PROXY_SCALE;
            break;
    }
    // A scrub can only raise the base scale, up to what is readable at the current zoom. The
    // governor may then go down to 0.92 of that: for a readable scale of 0.5 the lower bound is
    // 0.46.
    if (_scrubbing) {
        const double readable = _scrub_readable_scale();
        return performance_governor.adjusted_proxy_scale(std::max(base, readable), std::max(0.18, 0.92 * readable),
                                                         1.0);
    }
    double scale = base;
    if (_display._deferred_preview) {
        int visible = 0;
        for (const auto& layer : _project->layers) {
            if (_project->effective_layer_visible(*layer)) ++visible;
        }
        scale = std::min(base, visible >= 24 ? 0.24 : 0.3);
    }
    const qint64 pixels = canvas_pixels(*_project);
    // Outside a scrub the limits only lower the scale, and the largest canvas size is tested first
    // so that the strictest limit wins. A canvas of 9 million pixels with a base of 0.5 ends at
    // 0.3 before the governor adjusts it.
    if (pixels >= 12'000'000) {
        scale = std::min(scale, 0.24);
    } else if (pixels >= 8'000'000) {
        scale = std::min(scale, 0.3);
    } else if (pixels >= 4'000'000) {
        scale = std::min(scale, 0.4);
    }
    return performance_governor.adjusted_proxy_scale(scale, 0.18, 0.65);
}

// The pair is a number of entries and a number of bytes, and the cache is trimmed to both.
std::pair<int, qint64> RasterCanvas::_proxy_cache_limits() const {
    switch (pressure_level(*_project)) {
        case PressureLevel::critical: return {2, 20 * MIB};
        case PressureLevel::constrained: return {4, 48 * MIB};
        case PressureLevel::low_memory: return {6, 48 * MIB};
        case PressureLevel::normal: break;
    }
    return _scrubbing ? std::pair<int, qint64>{8, 96 * MIB} : std::pair<int, qint64>{14, 160 * MIB};
}

std::pair<int, qint64> RasterCanvas::_onion_cache_limits() const {
    switch (pressure_level(*_project)) {
        case PressureLevel::critical: return {3, 16 * MIB};
        case PressureLevel::constrained: return {6, 32 * MIB};
        case PressureLevel::low_memory: return {8, 48 * MIB};
        case PressureLevel::normal: break;
    }
    return {18, 128 * MIB};
}

QImage RasterCanvas::_store_proxy_image(const ProxyCacheKey& key, const QImage& image) {
    _display.proxy_cache.erase(key);
    _display.proxy_cache.put(key, image, image.sizeInBytes());
    _display._last_proxy_image = image;
    const auto [entries, bytes] = _proxy_cache_limits();
    // The trim may drop even the image just stored. _last_proxy_image and the returned copy share
    // its pixels, so both stay valid.
    _display.proxy_cache.trim(entries, bytes);
    return image;
}

QImage RasterCanvas::_render_proxy_now(int frame) {
    const double scale = _interactive_proxy_scale();
    const ProxyCacheKey key{frame, proxy_scale_key(scale)};
    if (const QImage* cached = _display.proxy_cache.get(key)) {
        _display._last_proxy_image = *cached;
        return *cached;
    }
    FrameImageOptions options;
    options.interactive = true;
    return _store_proxy_image(key, _project->frame_image(frame, scale, true, options));
}

QImage RasterCanvas::_proxy_image(int frame) {
    const int scale_key = proxy_scale_key(_interactive_proxy_scale());
    if (const QImage* cached = _display.proxy_cache.get({frame, scale_key})) {
        _display._last_proxy_image = *cached;
        _display._painted_frame = frame;
        return *cached;
    }
    if (_scrubbing) {
        _display._pending_proxy_frame = frame;
        // A running timer is left alone, so fast scrubbing cannot keep postponing the render. Only
        // the frame it will work on is replaced.
        if (!_proxy_render_timer->isActive()) _proxy_render_timer->start(8);
        const QImage nearest = _nearest_cached_proxy(frame, scale_key);
        return nearest.isNull() ? _fallback_proxy() : nearest;
    }
    if (_display._deferred_preview) {
        _display._pending_proxy_frame = frame;
        if (!_proxy_render_timer->isActive()) _proxy_render_timer->start(46);
        return _fallback_proxy();
    }
    if (_playback) {
        // The drawings decode on the pool: until they land the last frame stays.
        const double scale = _interactive_proxy_scale();
        FrameDecodeAhead& ahead = _project->decode_ahead();
        // A ready frame is rendered below. A pending one keeps the last picture until its drawings
        // land. If it is neither pending nor passed over, nothing was queued for it, and it is
        // rendered here at once.
        if (!ahead.ready(frame, scale)) {
            const int passed = ahead.pending(frame, scale) ? 0 : _decode_ahead_from(frame);
            if (ahead.pending(frame, scale)) {
                _display._awaiting_decodes = frame;
                return _fallback_proxy();
            }
            // The decodes went to the frames due when they land: this one is passed.
            if (passed > 0) {
                _display._awaiting_decodes.reset();
                return _fallback_proxy();
            }
        }
    }
    _display._awaiting_decodes.reset();
    _display._painted_frame = frame;
    return _render_proxy_now(frame);
}

void RasterCanvas::_render_pending_proxy() {
    _guarded([&] {
        if (!_display._pending_proxy_frame) return;
        const int pending = *_display._pending_proxy_frame;
        // Taken before the mode check, so a request left over from a scrub or preview that has
        // ended is forgotten.
        _display._pending_proxy_frame.reset();
        if (!_scrubbing && !_display._deferred_preview && !_playback) return;
        // A scrub may have moved on since the request was made, so it renders the frame it is at
        // now.
        const int target = _scrubbing ? _project->current_frame : pending;
        if (_scrubbing) {
            const double scale = _interactive_proxy_scale();
            FrameDecodeAhead& ahead = _project->decode_ahead();
            _decode_ahead_from(target);
            // Its drawings are on their way: the landing paints them.
            if (ahead.pending(target, scale)) {
                _display._awaiting_decodes = target;
                return;
            }
        }
        _render_proxy_now(target);
        // If the current frame changed during the render, the new one is queued straight away.
        if (_scrubbing && _project->current_frame != target) _display._pending_proxy_frame = _project->current_frame;
        if (_display._pending_proxy_frame) _proxy_render_timer->start(_scrubbing ? 12 : 18);
        update();
    });
}

QImage RasterCanvas::_nearest_cached_proxy(int frame, int scale_key) {
    std::optional<ProxyCacheKey> best;
    int best_distance = 0;
    // Oldest first: among equals the least recently used wins.
    for (const auto& node : _display.proxy_cache) {
        if (node.key.scale_key != scale_key || node.value.isNull()) continue;
        const int distance = std::abs(node.key.frame - frame);
        if (!best || distance < best_distance) {
            best = node.key;
            best_distance = distance;
        }
    }
    if (!best) return {};
    const QImage image = *_display.proxy_cache.get(*best);
    _display._last_proxy_image = image;
    return image;
}

// Finds something to show while the right picture is missing, possibly from another frame. The
// last proxy is used if it has about 90% of the wanted size: for a target 576 wide it needs at
// least 518. Next comes a composite scaled to size, and at last the plain background colour.
QImage RasterCanvas::_fallback_proxy() {
    const QSize target = scaled_size(*_project, _interactive_proxy_scale());
    const QImage& last = _display._last_proxy_image;
    if (!last.isNull() && last.width() >= static_cast<int>(0.9 * target.width()) &&
        last.height() >= static_cast<int>(0.9 * target.height())) {
        return last;
    }
    const QImage& shown = _display.composite.isNull() ? _display.view_composite : _display.composite;
    if (!shown.isNull()) return shown.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage image(target, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromString(_project->background_color));
    return image;
}

void RasterCanvas::_cache_current_proxy_from_composite() {
    const int frame = _project->current_frame;
    if (_display.composite.isNull() || _display.composite_frame != frame) return;
    const double scale = _interactive_proxy_scale();
    const ProxyCacheKey key{frame, proxy_scale_key(scale)};
    // An existing entry is kept as it is, so an edit must have dropped the frame's proxies before
    // this point.
    if (_display.proxy_cache.contains(key)) return;
    // A rendered proxy is the camera-ready frame on the background with its
    // tiles; the composite matches it only without a camera move, tiles or a
    // transparent background.
    if (!_project->camera_qtransform(frame).isIdentity() || _project->has_offcanvas(frame) ||
        _project->transparent_background) {
        return;
    }
    QImage proxy(scaled_size(*_project, scale), QImage::Format_ARGB32_Premultiplied);
    proxy.fill(QColor::fromString(_project->background_color));
    {
        QPainter painter(&proxy);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(proxy.size())), _display.composite);
    }
    _store_proxy_image(key, proxy);
}

// ---- Playback prewarming -----------------------------------------------------------------

void RasterCanvas::prewarm_proxy(const QList<int>& frames) {
    _guarded([&] {
        if (_scrubbing || !_playback || frames.isEmpty()) return;
        // Only the first frame of the list is used; the frames that follow are worked out from the
        // playback range and direction.
        _decode_ahead_from(frames.front());
    });
}

bool RasterCanvas::frame_ready(int frame) {
    if (!_playback) return true;
    if (!_frame_decoded(frame)) return false;
    // Decoded is not yet shown: a held tick waits for the paint, so that
    // Frame Accurate never steps past a frame that never reached the screen.
    if (_display._painted_frame == frame || !_paints_on_screen()) return true;
    // Asks for the paint and answers no for now. The paint sets _painted_frame, and the next call
    // then succeeds. A canvas that is not on screen was answered with true above, as waiting for
    // its paint would stall playback.
    update();
    return false;
}

bool RasterCanvas::_frame_decoded(int frame) {
    const double scale = _interactive_proxy_scale();
    if (_display.proxy_cache.contains({frame, proxy_scale_key(scale)})) return true;
    FrameDecodeAhead& ahead = _project->decode_ahead();
    if (ahead.ready(frame, scale)) return true;
    if (ahead.pending(frame, scale)) return false;
    // Never asked for: the paint would only ask now and show the last frame,
    // so a held tick would step past a frame never shown. Ask here instead;
    // where nothing may be queued ("critical") the paint decodes it itself.
    // Realtime may pass it for the frames due when decodes land: the paint
    // keeps the last frame.
    if (_decode_ahead_from(frame) > 0) return false;
    return !ahead.pending(frame, scale);
}

bool RasterCanvas::_paints_on_screen() const {
    // isValid(): the GL context exists, so paintGL runs.
    if (!isVisible() || !isValid() || visibleRegion().isEmpty()) return false;
    // A widget can count as visible while its window is minimised or not shown by the system, and
    // then no paint comes. A missing window handle is treated the same way.
    const QWidget* top = window();
    const QWindow* handle = top ? top->windowHandle() : nullptr;
    return handle && handle->isExposed();
}

// Lists the frames in the order they will be shown, beginning with the given one, which is present
// even for a count of 0. Looping over 1 to 4 from frame 3 with a count of 6 gives 3, 4, 1, 2 and
// stops there, because 3 is already listed.
std::vector<int> RasterCanvas::_frames_ahead(int frame, int count) const {
    std::vector<int> frames{frame};
    int direction = _display._interactive_direction;
    if (_scrubbing) {
        // A scrub goes on the way it went, within the timeline.
        const int low = std::min(_project->frame_start, _project->frame_end);
        const int high = std::max(_project->frame_start, _project->frame_end);
        for (int next = frame + direction; next >= low && next <= high && static_cast<int>(frames.size()) < count;
             next += direction) {
            frames.push_back(next);
        }
        return frames;
    }
    const int in = _project->playback_start;
    const int out = std::max(in, _project->playback_end);
    const QString& mode = _project->playback_mode;
    int at = frame;
    while (static_cast<int>(frames.size()) < count) {
        int next = at + direction;
        if (next > out) {
            if (mode == QLatin1String("Once")) break;
            // Turning back needs at least two frames; in a range of one, out - 1 would lie before
            // the start. Modes other than these two go back to the start of the range.
            if (mode == QLatin1String("Ping Pong") && out > in) {
                direction = -1;
                next = out - 1;
            } else {
                next = in;
            }
        } else if (next < in) {
            direction = 1;
            next = std::min(out, in + 1);
        }
        // A short range has named each of its frames.
        if (std::find(frames.begin(), frames.end(), next) != frames.end()) break;
        frames.push_back(next);
        at = next;
    }
    return frames;
}

// Learns the direction of travel, lists the frames to come and requests their drawings. The result
// is how many frames the request passed over: 0 means that it began with the given frame, and a
// higher number that this frame is not being waited for.
int RasterCanvas::_decode_ahead_from(int frame) {
    const int previous = _display._last_interactive_frame;
    if (previous >= 0 && frame != previous) {
        // Cycle wraps back to IN going forward; a ping-pong or a scrub turns.
        const bool turns = _scrubbing || _project->playback_mode == QLatin1String("Ping Pong");
        _display._interactive_direction = turns && frame < previous ? -1 : 1;
    }
    _display._last_interactive_frame = frame;
    FrameDecodeAhead& ahead = _project->decode_ahead();
    const double scale = _interactive_proxy_scale();
    const int fit = std::max(1, ahead.frames_cached_at_once(scale));
    // Slow paints keep the governor from sending the pool far ahead, never
    // from keeping its workers busy.
    const int depth =
        std::max(performance_governor.prefetch_limit(std::max(0, fit - 1)), ahead.frames_keeping_workers_busy(scale));
    const std::vector<int> frames = _frames_ahead(frame, fit);
    // Realtime moves on while the drawings decode: they are asked for the
    // frame due when they land and those after it.
    const bool leads = _playback && !_scrubbing && !playback_shows_every_frame;
    const int lead = leads ? ahead.frames_passed_while_decoding(scale, _project->fps) : 0;
    // Leaves at least one frame to ask for: with three frames listed and a lead of 5, two are
    // passed.
    const int passed = std::min(lead, static_cast<int>(frames.size()) - 1);
    ahead.request(frames, scale, depth, passed);
    if (passed > 0 && ahead.in_flight() == 0 && !ahead.ready(frame, scale)) {
        // Every frame ahead is in: the one on show is the one left to decode.
        ahead.request(frames, scale, depth);
        return 0;
    }
    return passed;
}

void RasterCanvas::_decodes_landed() {
    if (!_display._awaiting_decodes) return;
    const int frame = *_display._awaiting_decodes;
    // A landing may bring only some of the frame's drawings, so the wait goes on until none of
    // them is pending.
    if (_project->decode_ahead().pending(frame, _interactive_proxy_scale())) return;
    _display._awaiting_decodes.reset();
    // A scrub's paint does not render proxies itself, so the frame goes to the proxy timer. During
    // playback a repaint is enough, as _proxy_image then finds the drawings ready.
    if (_scrubbing) {
        _display._pending_proxy_frame = frame;
        if (!_proxy_render_timer->isActive()) _proxy_render_timer->start(0);
        return;
    }
    update();
}

void RasterCanvas::_follow_project_decodes() {
    // The project can outlive the canvas, and the canvas move to another project.
    _project->decode_ahead().landed = [canvas = QPointer<RasterCanvas>(this), project = _project] {
        if (canvas && canvas->_project == project) canvas->_guarded([&] { canvas->_decodes_landed(); });
    };
}

// ---- Onion images -----------------------------------------------------------------------

QImage RasterCanvas::_onion_image(int frame, const QColor& tint) {
    // Scaled down on a big canvas the ghosts are made from the drawings'
    // proxies at the view's scale, the same the frames stepped to are shown
    // from; a stroke leaves them as they are.
    const double view = _view_proxy_scale();
    // The key holds the tint, the mode and the scale, so a change of these finds or makes another
    // image without clearing the cache. Without a view scale the last part is 0 and the ghost is
    // made at ONION_SCALE.
    const OnionCacheKey key{frame, tint.name(QColor::HexRgb).toUpper(), onion_mode, proxy_scale_key(view)};
    if (const QImage* cached = _display.onion_cache.get(key)) return *cached;
    CompositeOptions options;
    options.include_text = false;
    options.interactive = view > 0.0;
    const QImage base = _project->composite(frame, view > 0.0 ? view : ONION_SCALE, options);
    if (base.isNull()) return {};
    QImage silhouette(base.size(), QImage::Format_ARGB32_Premultiplied);
    silhouette.fill(Qt::transparent);
    {
        QPainter painter(&silhouette);
        painter.drawImage(QPoint(0, 0), base);
        // Keeps the alpha of the drawing and replaces its colours with the tint, which leaves a
        // flat silhouette.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(silhouette.rect(), tint);
    }
    QImage result = silhouette;
    if (onion_mode == QLatin1String("line")) {
        result = QImage(base.size(), QImage::Format_ARGB32_Premultiplied);
        result.fill(Qt::transparent);
        QPainter painter(&result);
        static constexpr std::array<QPoint, 8> OFFSETS{QPoint(-1, 0),  QPoint(1, 0),  QPoint(0, -1),
                                                       QPoint(0, 1),   QPoint(-1, -1), QPoint(1, -1),
                                                       QPoint(-1, 1),  QPoint(1, 1)};
        // Eight copies, each moved by one pixel, make the shape one pixel wider all round. Cutting
        // the unmoved silhouette out afterwards leaves a thin outline just outside an opaque
        // shape.
        for (const QPoint& offset : OFFSETS) painter.drawImage(offset, silhouette);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        painter.drawImage(QPoint(0, 0), silhouette);
    }
    _display.onion_cache.put(key, result, result.sizeInBytes());
    _trim_onion_cache();
    return result;
}

// The limits are read on each call, so a rise in memory pressure takes effect when the next ghost
// is stored and not at once.
void RasterCanvas::_trim_onion_cache() {
    const auto [entries, bytes] = _onion_cache_limits();
    _display.onion_cache.trim(entries, bytes);
}

}  // namespace ov
