// One stroke segment through every symmetry copy: into the frame image, into
// the off-canvas tiles around the canvas, or (sampling kinds at the canvas
// edge) through a patch of the layer's workspace pixels; the off-canvas undo
// states of the stroke.

#include <QPainterPath>

#include "core/canvas/raster_canvas.h"
#include "core/canvas/stroke_input_filter.h"
#include "core/constants.h"

namespace ov {

// Returns the union of the areas painted by all copies, in canvas coordinates, or an empty
// rectangle if nothing was touched. Each copy takes one of three routes: straight into the image,
// through a workspace patch, or into image and tiles separately.
QRectF RasterCanvas::_render_brush_segment(QImage& image, QPointF start, QPointF end, const TabletSample& sample,
                                           CaptureSink* undo, bool alpha_locked, const QPainterPath* clip_path,
                                           bool flat_caps, QPainter* shared_painter, bool capture_undo) {
    // An open stroke keeps the transforms, frame and layer stored with it, so its later segments
    // do not follow a change of the current ones. Outside a stroke the current values apply.
    const std::vector<QTransform> transforms = _stroke.drawing && !_stroke._stroke_symmetry_transforms.empty()
                                                   ? _stroke._stroke_symmetry_transforms
                                                   : _symmetry_transforms();
    // Clip paths are matched to copies by index, so they are used only if there is exactly one for
    // each transform. They are stored per copy and must not be mapped again, unlike clip_path.
    const bool stroke_clips = _stroke.drawing && _stroke._stroke_clip_paths.size() == transforms.size();
    const int frame = _stroke.drawing ? _stroke._stroke_frame : _project->current_frame;
    const QString layer_id = _stroke.drawing ? _stroke._stroke_layer_id : _project->active_layer().id;
    const QRectF bounds(0, 0, _project->width, _project->height);
    const QRectF workspace = _workspace_rect();
    const QString kind = brush.spec().kind_name();
    // An upper bound for the reach of the dabs: width 20, jitter 0.25 and scatter 0.5 give 20 *
    // 1.25 * 1.5 = 37.5, or 56.25 for a stamp. Too small a value would miss tiles and undo areas.
    double extent = brush.pressure_width(sample) * (1.0 + std::abs(brush.size_jitter())) * (1.0 + brush.scatter());
    if (kind == u"stamp") extent *= 1.5;

    QRectF painted;
    // Each copy's rectangle is also kept apart for the stroke's region refresh,
    // so that copies far apart do not refresh everything between them.
    auto add_painted = [&](const QRectF& rect) {
        if (rect.isEmpty()) return;
        painted |= rect;
        if (_stroke.drawing) _stroke._painted_parts.push_back(rect);
    };
    for (std::size_t i = 0; i < transforms.size(); ++i) {
        const QTransform& t = transforms[i];
        const QPointF a = t.map(start);
        const QPointF b = t.map(end);
        std::optional<QPainterPath> mapped_clip;
        if (stroke_clips) {
            mapped_clip = _stroke._stroke_clip_paths[i];
        } else if (clip_path && !clip_path->isEmpty()) {
            mapped_clip = t.map(*clip_path);
        }
        const QRectF estimate = BrushEngine::segment_rect(a, b, extent).adjusted(-4, -4, 4, 4) & workspace;
        if (estimate.isEmpty()) continue;

        SegmentOptions options;
        options.alpha_locked = alpha_locked;
        options.clip_path = mapped_clip ? &*mapped_clip : nullptr;
        options.flat_caps = flat_caps;
        options.painter = shared_painter;
        options.capture_undo = capture_undo;

        // A copy needs the slower routes as soon as its estimate crosses the canvas edge, even if
        // the paint itself ends up inside.
        const bool outside = allow_offcanvas_workspace && !bounds.contains(estimate);
        if (!outside) {
            // The frame image covers the canvas bounds only.
            add_painted(brush.render_segment(image, a, b, sample, undo, options) & bounds);
            continue;
        }

        // Tiles and patches record their undo state themselves.
        SegmentOptions own = options;
        NoOpUndo no_undo;
        // The patch and the tiles are images obtained here, so the painter handed in by the caller
        // cannot be used for them.
        own.painter = nullptr;
        own.capture_undo = false;
        if (is_sampling_kind(kind)) {
            // The colour is sampled across the canvas edge.
            if (undo) undo->capture(estimate);
            _capture_offcanvas_before(estimate);
            // Widened to whole pixels so that the patch lines up with the layer's pixel grid.
            // Points and clip are then shifted by its corner: with the region at (-40, 10), canvas
            // point (5, 20) becomes (45, 10).
            const QRectF region = QRectF(estimate.toAlignedRect()) & QRectF(workspace.toAlignedRect());
            QImage patch = _project->render_layer_workspace_region(frame, layer_id, region);
            if (patch.isNull()) continue;
            const QPointF origin = region.topLeft();
            std::optional<QPainterPath> moved_clip;
            if (mapped_clip) moved_clip = mapped_clip->translated(-origin);
            own.clip_path = moved_clip ? &*moved_clip : nullptr;
            const QRectF rect = brush.render_segment(patch, a - origin, b - origin, sample, &no_undo, own);
            _project->write_layer_workspace_region(frame, layer_id, region, patch);
            add_painted(rect.translated(origin));
            continue;
        }

        if (estimate.intersects(bounds)) add_painted(brush.render_segment(image, a, b, sample, undo, options) & bounds);
        _capture_offcanvas_before(estimate);
        for (const QPoint& tile : _project->offcanvas_tile_coordinates(estimate)) {
            const QPointF corner(tile.x() * TILE_SIZE, tile.y() * TILE_SIZE);
            const QRectF square(corner, QSizeF(TILE_SIZE, TILE_SIZE));
            if (!estimate.intersects(square)) continue;
            QPainterPath tile_clip;
            tile_clip.addRect(QRectF(0, 0, TILE_SIZE, TILE_SIZE));
            QPainterPath canvas_area;
            canvas_area.addRect(bounds.translated(-corner));
            // Removes the canvas from the tile's clip, since that part was already painted into
            // the image. If TILE_SIZE were 256 and the canvas 1000 wide, the tile starting at 768
            // would keep only its columns from 232 on.
            tile_clip = tile_clip.subtracted(canvas_area);
            if (mapped_clip) tile_clip = tile_clip.intersected(mapped_clip->translated(-corner));
            if (tile_clip.isEmpty()) continue;
            const ImageHandle tile_image = _project->edit_offcanvas_tile(frame, layer_id, tile.x(), tile.y());
            if (!tile_image) continue;
            own.clip_path = &tile_clip;
            const QRectF rect = brush.render_segment(*tile_image, a - corner, b - corner, sample, &no_undo, own) &
                                QRectF(0, 0, TILE_SIZE, TILE_SIZE);
            // A tile that received no paint is not marked dirty and adds nothing to the result.
            if (rect.isEmpty()) continue;
            _project->mark_offcanvas_dirty(frame, layer_id, tile.x(), tile.y());
            add_painted(rect.translated(corner));
        }
    }
    return painted;
}

// Saves each tile once per stroke, as it was before the first segment reached it. Must be called
// before the tiles are edited; later calls skip known tiles, so painted pixels never replace the
// saved state.
void RasterCanvas::_capture_offcanvas_before(const QRectF& rect) {
    if (!allow_offcanvas_workspace || _stroke._stroke_layer_id.isEmpty()) return;
    if (!_stroke._offcanvas_undo_before) _stroke._offcanvas_undo_before.emplace();
    OffcanvasTileStates& states = *_stroke._offcanvas_undo_before;
    const int frame = _stroke._stroke_frame;
    const QString& layer_id = _stroke._stroke_layer_id;
    for (const QPoint& tile : _project->offcanvas_tile_coordinates(rect)) {
        const std::pair<int, int> key(tile.x(), tile.y());
        if (states.count(key)) continue;
        std::optional<QImage> state;
        if (_project->has_offcanvas_tile(frame, layer_id, tile.x(), tile.y())) {
            const ImageHandle image = _project->decode_offcanvas_tile(frame, layer_id, tile.x(), tile.y());
            // A deep copy, so that painting on the tile cannot alter the saved state. An entry
            // without an image stands for a tile that was not there.
            if (image) state = image->copy();
            // Remembers which existing tiles were not marked dirty before the stroke touched them.
            if (!_project->offcanvas_dirty.count(OffCanvasKey{frame, layer_id, tile.x(), tile.y()})) {
                _stroke._stroke_marks.clean_tiles.insert(key);
            }
        }
        states.emplace(key, std::move(state));
    }
}

// Pairs the saved states with the current ones: first holds before, second after, both with the
// same keys. Tiles that did not change are left out, and without any capture both maps are empty.
std::pair<OffcanvasTileStates, OffcanvasTileStates> RasterCanvas::_offcanvas_undo_after(int frame,
                                                                                         const QString& layer_id) {
    std::pair<OffcanvasTileStates, OffcanvasTileStates> result;
    if (!_stroke._offcanvas_undo_before) return result;
    std::vector<QPoint> created;
    for (const auto& [key, captured] : *_stroke._offcanvas_undo_before) {
        if (!captured) created.emplace_back(key.first, key.second);
    }
    // Runs before the comparison, so that a tile removed here counts as absent both before and
    // after the stroke.
    _remove_blank_tiles(frame, layer_id, created);
    for (const auto& [key, captured] : *_stroke._offcanvas_undo_before) {
        std::optional<QImage> current;
        if (_project->has_offcanvas_tile(frame, layer_id, key.first, key.second)) {
            const ImageHandle image = _project->decode_offcanvas_tile(frame, layer_id, key.first, key.second);
            if (image) current = image->copy();
        }
        if (_image_states_equal(captured, current)) continue;
        result.first.emplace(key, captured ? std::optional<QImage>(captured->copy()) : std::nullopt);
        result.second.emplace(key, std::move(current));
    }
    return result;
}

}  // namespace ov
