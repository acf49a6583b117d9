// Gradient, fill and eyedropper: the gradient paints through the pixel-edit
// steps; the fill sends its seeds and a reference image to the fill worker and
// applies the mask that comes back while its target still holds; the
// eyedropper reads the camera-ready frame.

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/canvas/raster_canvas.h"
#include "core/canvas/raster_canvas_guard.h"
#include "core/errors.h"
#include "core/layers/helpers.h"
#include "core/parallel_bands.h"

namespace ov {

namespace {

// Edges count as inside; NaN does not.
bool inside_canvas(QPointF point, int width, int height) {
    return point.x() >= 0.0 && point.x() <= width && point.y() >= 0.0 && point.y() <= height;
}

double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

// The frame revision of the key the layer shows at `frame`; 0 without one.
int shown_key_revision(const RasterProject& project, const std::optional<int>& source, const QString& layer_id) {
    // A missing source frame and a key with no recorded revision both give 0, so _fill_ready
    // compares the source frame as well as this number to tell them apart.
    if (!source) return 0;
    const auto it = project.frame_revisions.find(FrameKey{*source, layer_id});
    return it == project.frame_revisions.end() ? 0 : it->second;
}

// a x b / 255, rounded.
inline std::uint32_t mul255(std::uint32_t a, std::uint32_t b) {
    // Adding 128 and folding the high byte back in replaces a division by 255 with shifts. For 255
    // x 128, t is 32768, t + (t >> 8) is 32896, and the shift gives 128.
    const std::uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// Keeps the coverage of an Alpha8 mask only where `clip` (same size) is opaque.
void keep_under(QImage& mask, const QImage& clip) {
    for (int y = 0; y < mask.height(); ++y) {
        // scanLine detaches a mask that shares its data, so the image held by the worker's result
        // keeps its own bytes.
        uchar* m = mask.scanLine(y);
        const auto* c = reinterpret_cast<const QRgb*>(clip.constScanLine(y));
        // The clip's alpha scales the coverage instead of cutting it off, which keeps antialiased
        // selection edges soft: coverage 200 under clip alpha 128 becomes 100.
        for (int x = 0; x < mask.width(); ++x) m[x] = static_cast<uchar>(mul255(m[x], qAlpha(c[x])));
    }
}

// How the fill colour meets the pixel already there: on top of it, beneath it, or on top but only
// as far as the pixel is already covered, leaving its alpha as it was.
enum class FillMode { SourceOver, DestinationOver, SourceAtop };

// Every channel of a premultiplied pixel times a / 255, rounded.
inline QRgb byte_mul(QRgb pixel, std::uint32_t a) {
    // Red and blue are multiplied together, each in its own 16-bit lane. The largest product, 255
    // x 255 = 65025, still fits, so neither lane spills into the other.
    std::uint32_t low = (pixel & 0xFF00FFu) * a;
    // The same rounding as mul255, done on both lanes at once. The largest lane sum is 65025 + 254
    // + 128 = 65407, still below 65536.
    low = ((low + ((low >> 8) & 0xFF00FFu) + 0x800080u) >> 8) & 0xFF00FFu;
    std::uint32_t high = ((pixel >> 8) & 0xFF00FFu) * a;
    // Alpha and green were shifted down for the multiply, so their results already sit in the high
    // bytes where they belong. Masking is enough and no shift back is needed.
    high = (high + ((high >> 8) & 0xFF00FFu) + 0x800080u) & 0xFF00FF00u;
    return high | low;
}

// Rows of the mask per band: a 4096-wide row is about 15 µs of work.
constexpr int FILL_BAND_ROWS = 64;

// Does no clipping: the mask placed at origin must lie wholly inside target, and both target and
// colour must be premultiplied 32-bit pixels. The caller ensures this by cutting the dirty
// rectangle to the image first.
template <FillMode mode>
void composite_fill_rows(QImage& target, QPoint origin, const QImage& mask, QRgb colour) {
    const int width = mask.width();
    // Detached here, on the calling thread; the bands write disjoint rows.
    uchar* const bits = target.bits();
    // The wide type keeps the row offset, y times stride, from being computed in int.
    const qsizetype stride = target.bytesPerLine();
    const uchar* const coverage_bits = mask.constBits();
    const qsizetype coverage_stride = mask.bytesPerLine();
    for_each_band(0, mask.height(), FILL_BAND_ROWS, [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            const uchar* m = coverage_bits + y * coverage_stride;
            QRgb* row = reinterpret_cast<QRgb*>(bits + (origin.y() + y) * stride) + origin.x();
            for (int x = 0; x < width; ++x) {
                const std::uint32_t coverage = m[x];
                // Zero coverage would leave the pixel unchanged in all three modes, so skipping it
                // only saves work.
                if (coverage == 0) continue;
                const QRgb s = coverage == 255 ? colour : byte_mul(colour, coverage);
                const QRgb d = row[x];
                // Premultiplied channels never exceed their alpha, so no sum carries.
                if constexpr (mode == FillMode::SourceOver) {
                    // What the colour does not cover stays visible. With colour alpha 128 over an
                    // opaque pixel, alpha becomes 128 + 127 = 255.
                    row[x] = s + byte_mul(d, 255 - qAlpha(s));
                } else if constexpr (mode == FillMode::DestinationOver) {
                    // The pixel stays whole and the colour fills only what it leaves open: an
                    // opaque pixel is unchanged, an empty one takes the full colour.
                    row[x] = d + byte_mul(s, 255 - qAlpha(d));
                } else {
                    // The two weights add up to the pixel's own alpha, so that alpha survives. For
                    // pixel alpha 100 and colour alpha 128, the parts are 50 and 50. An empty
                    // pixel stays empty.
                    row[x] = byte_mul(s, qAlpha(d)) + byte_mul(d, 255 - qAlpha(s));
                }
            }
        }
    });
}

// Composites the premultiplied colour, scaled by the Alpha8 mask's coverage,
// into `target` (premultiplied ARGB) with the mask's top-left at `origin`.
void composite_fill(QImage& target, QPoint origin, const QImage& mask, QRgb colour, FillMode mode) {
    // The mode is chosen once per fill, so the pixel loop is compiled separately for each mode and
    // tests nothing per pixel.
    switch (mode) {
        case FillMode::SourceOver:
            composite_fill_rows<FillMode::SourceOver>(target, origin, mask, colour);
            break;
        case FillMode::DestinationOver:
            composite_fill_rows<FillMode::DestinationOver>(target, origin, mask, colour);
            break;
        case FillMode::SourceAtop:
            composite_fill_rows<FillMode::SourceAtop>(target, origin, mask, colour);
            break;
    }
}

}  // namespace

// ---- Gradient ------------------------------------------------------------------

void RasterCanvas::_begin_gradient(QPointF point) {
    // Only records the drag; no pixels change until _finish_gradient. A refused edit leaves
    // gradient_dragging as it was, and the later move and release calls act only when it is set.
    _guarded([&] {
        if (_pixel_edit_refused(QStringLiteral("Gradient works on raster layers"),
                                QStringLiteral("Active layer is locked"))) {
            return;
        }
        // Both ends begin at the press point, so a click without a move reaches _finish_gradient
        // with zero length, which it handles for both styles.
        _gradient_fill.gradient_dragging = true;
        _gradient_fill.gradient_start = point;
        _gradient_fill.gradient_end = point;
        update();
    });
}

void RasterCanvas::_update_gradient(QPointF point) {
    _guarded([&] {
        if (!_gradient_fill.gradient_dragging) return;
        _gradient_fill.gradient_end = point;
        update();
    });
}

// Opens the edit, captures the area to be painted, paints, then finishes the edit. Capturing has
// to come before painting, and any ModelError on the way removes a key that was made only for this
// gradient.
void RasterCanvas::_finish_gradient() {
    _guarded([&] {
        if (!_gradient_fill.gradient_dragging) return;
        // Cleared before the steps that can fail, so an error does not leave the drag active and a
        // second release does nothing.
        _gradient_fill.gradient_dragging = false;
        update();

        const bool alpha = _project->active_layer().alpha_locked;
        // Opened outside the try because the handler needs edit to know which layer and frame were
        // touched and whether a key was created.
        PixelEdit edit = _open_pixel_edit(alpha);
        try {
            QPainterPath area;
            // An empty selection path means there is no selection, so the gradient covers the
            // whole canvas.
            if (_selection.selection_path.isEmpty()) {
                area.addRect(QRectF(0, 0, _project->width, _project->height));
            } else {
                area = _selection.selection_path;
            }
            const QRectF bounds = area.boundingRect().intersected(_workspace_rect());
            if (!_capture_pixel_edit(edit, bounds)) return;

            const QPointF start = _gradient_fill.gradient_start;
            QPointF end = _gradient_fill.gradient_end;
            const bool radial = gradient_style == QLatin1String("radial");
            QGradientStops stops{{0.0, brush.color()}, {1.0, gradient_secondary_color}};
            QBrush fill;
            if (radial) {
                // The radius is held to at least one pixel so that a plain click still gives a
                // usable gradient. Beyond the radius the last stop continues, so a click fills
                // nearly everything with the secondary colour.
                QRadialGradient gradient(start, std::max(1.0, distance(start, end)), start);
                gradient.setStops(stops);
                fill = QBrush(gradient);
            } else {
                // A linear gradient needs two distinct points to have a direction. A drag shorter
                // than half a pixel becomes a one-pixel horizontal ramp: from (10, 10) the end is
                // set to (11, 10).
                if (distance(start, end) < 0.5) end = start + QPointF(1.0, 0.0);
                QLinearGradient gradient(start, end);
                gradient.setStops(stops);
                fill = QBrush(gradient);
            }
            if (!_paint_pixel_edit(edit, [&](QPainter& painter) { painter.fillPath(area, fill); })) return;

            const QString status = radial ? QStringLiteral("Radial gradient applied")
                                          : QStringLiteral("Linear gradient applied");
            // content_changed is emitted here only when _finish_pixel_edit returns false.
            if (!_finish_pixel_edit(edit, bounds, status, QString())) Q_EMIT content_changed(edit.frame);
        } catch (const ModelError&) {
            // Only a key created by this edit is removed, and only if it still exists; a key that
            // was there before stays. The error is then rethrown so that it still reaches
            // _guarded.
            if (edit.created && _project->exact(edit.layer_id, edit.frame)) {
                _project->clear_frame_key(edit.frame, edit.layer_id);
            }
            throw;
        }
    });
}

// ---- Fill ------------------------------------------------------------------------

bool RasterCanvas::_validate_fill_target(QPointF point) {
    // Runs when a stroke begins and again when it is committed. The first failing check decides
    // the message, and a point outside the canvas is refused without one.
    return _guarded_value(false, [&] {
        // One fill runs at a time. _request_fill_commit sets the flag, and _fill_ready or
        // _fill_failed clears it.
        if (_gradient_fill.fill_busy) {
            Q_EMIT status_changed(QStringLiteral("Fill Brush is processing"));
            return false;
        }
        const Layer& active = _project->active_layer();
        if (active.layer_type != QLatin1String("raster")) {
            Q_EMIT status_changed(QStringLiteral("Fill Brush requires a raster layer"));
            return false;
        }
        if (_project->effective_layer_locked(active)) {
            Q_EMIT status_changed(QStringLiteral("Active layer is locked"));
            return false;
        }
        // Written as a negated comparison so that a NaN opacity is refused too.
        if (!active.visible || !(_project->effective_layer_opacity(active) > 0.0)) {
            Q_EMIT status_changed(QStringLiteral("Active layer is hidden or fully transparent"));
            return false;
        }
        if (!inside_canvas(point, _project->width, _project->height)) return false;
        if (brush.color().alpha() == 0) {
            Q_EMIT status_changed(QStringLiteral("Choose a visible fill color"));
            return false;
        }
        return true;
    });
}

// Starts collecting seed points and paints nothing. The target is checked first, so a stroke on an
// unsuitable layer never begins and the later calls for it return at once.
void RasterCanvas::_begin_fill_brush(QPointF point) {
    _guarded([&] {
        if (_gradient_fill.fill_stroking) return;
        if (!_validate_fill_target(point)) return;
        _gradient_fill.fill_stroking = true;
        _gradient_fill.fill_stroke_points = {point};
    });
}

// Points outside the canvas are dropped without ending the stroke, so the pointer may leave and
// come back.
void RasterCanvas::_continue_fill_brush(QPointF point) {
    _guarded([&] {
        if (!_gradient_fill.fill_stroking) return;
        if (!inside_canvas(point, _project->width, _project->height)) return;
        QList<QPointF>& points = _gradient_fill.fill_stroke_points;
        if (points.isEmpty()) {
            points.append(point);
            return;
        }
        // Seeds are spaced by three quarters of the brush size, held between 4 and 18: size 4
        // gives 4, size 16 gives 12, size 40 gives 18. Distance is measured from the last kept
        // point, so slow movement still adds seeds in time.
        const double spacing = std::max(4.0, std::min(18.0, brush.size() * 0.75));
        if (distance(point, points.back()) >= spacing) points.append(point);
    });
}

void RasterCanvas::_finish_fill_brush() {
    _guarded([&] {
        if (!_gradient_fill.fill_stroking) return;
        _gradient_fill.fill_stroking = false;
        // Taking the list also empties the stored one, so the seeds belong to this commit alone.
        const QList<QPointF> seeds = std::exchange(_gradient_fill.fill_stroke_points, {});
        if (!seeds.isEmpty()) _request_fill_commit(seeds, colordrop_threshold, brush.color());
    });
}

// Prepares the reference image, hands it to the worker with the seeds, and records what the target
// looked like at that moment. _fill_ready compares that record with the project before it paints.
void RasterCanvas::_request_fill_commit(const QList<QPointF>& points, double threshold, const QColor& color) {
    _guarded([&] {
        // The target is checked again because the layer may have been locked, hidden or switched
        // during the stroke. Only the first seed is tested against the canvas here.
        if (points.isEmpty() || !_validate_fill_target(points.front())) return;
        QImage reference;
        try {
            reference = _fill_reference_image();
        } catch (const ModelError&) {
            // A failed composite is turned into a null image, so both kinds of failure end in the
            // one message below.
            reference = QImage();
        }
        if (reference.isNull()) {
            Q_EMIT status_changed(QStringLiteral("Fill reference could not be prepared"));
            return;
        }
        FillOptions options;
        // NaN falls back to the stored threshold. Other values are truncated and clamped before
        // the cast, since converting an out-of-range double to int is undefined: 32.9 gives 32,
        // 150 gives 100, -5 gives 0.
        options.threshold = std::isnan(threshold) ? colordrop_threshold
                                                  : static_cast<int>(std::clamp(std::trunc(threshold), 0.0, 100.0));
        options.gap_close = colordrop_gap_close;
        options.contiguous = colordrop_contiguous;
        options.expand = colordrop_expand;
        options.feather = colordrop_feather;
        // The context is stored under this id only after the call returns, so the result must not
        // be delivered from inside request_fill; _fill_ready would find no context for it.
        const int request_id = fill_controller->request_fill(reference, points, options);

        const Layer& active = _project->active_layer();
        FillRequestContext context;
        context.project_serial = _project_serial;
        context.frame = _project->current_frame;
        context.layer_id = active.id;
        context.layer_revision = active.revision;
        context.color = color.rgba();
        // The selection is copied at request time, so changing it while the worker runs does not
        // alter where this fill lands.
        context.selection = _selection.selection_path;
        // The frame may be showing a key from another frame. Both that frame and its revision are
        // kept, so a change to the held drawing is noticed as well.
        context.source_frame = _project->source_frame(active.id, context.frame);
        context.source_revision = shown_key_revision(*_project, context.source_frame, active.id);
        _gradient_fill.fill_request_context[request_id] = context;
        _gradient_fill.fill_busy = true;
        setCursor(Qt::BusyCursor);
    });
}

QImage RasterCanvas::_fill_reference_image() {
    // A waiting refresh is run now instead of on its timer, so the cached composite below is not
    // read with that refresh still outstanding.
    if (_refresh_timer->isActive()) {
        _refresh_timer->stop();
        _flush_refresh_region();
    }
    const int frame = _project->current_frame;
    QImage scene;
    // The display's composite is reused only if it shows all layers, belongs to this frame and has
    // full project size. Anything else, such as a smaller preview, is composited again at scale
    // 1.0.
    if (colordrop_reference_mode == QLatin1String("all") && _display.composite_frame == frame &&
        !_display.composite.isNull() && _display.composite.size() == QSize(_project->width, _project->height)) {
        scene = _display.composite;
    } else {
        CompositeOptions options;
        options.reference_mode = colordrop_reference_mode;
        scene = _project->composite(frame, 1.0, options);
    }
    if (scene.isNull()) return {};

    // The scene is in canvas space, while the mask will be applied to the layer's own pixels. For
    // a transformed layer the scene is redrawn through the inverse, so that the two line up.
    const QTransform transform = _project->effective_layer_qtransform(_project->active_layer().id, frame);
    if (transform.isIdentity()) return scene;
    // A layer scaled to nothing has no inverse. The null image makes _request_fill_commit report
    // the failure.
    if (!transform.isInvertible()) return {};
    QImage local = empty_image(_project->width, _project->height);
    QPainter painter(&local);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(transform.inverted());
    painter.drawImage(QPointF(0, 0), scene);
    painter.end();
    return local;
}

// Closes the request first, then checks that the target is unchanged, and only then opens the
// edit, blends the mask and records the undo step. Once the edit is open, each early exit has to
// drop a key created for it.
void RasterCanvas::_fill_ready(int request_id, FillResultPtr result) {
    _guarded([&] {
        std::optional<FillRequestContext> found;
        if (auto it = _gradient_fill.fill_request_context.find(request_id);
            it != _gradient_fill.fill_request_context.end()) {
            // The context is moved out and erased, so a result id can be used only once.
            found = std::move(it->second);
            _gradient_fill.fill_request_context.erase(it);
        }
        // Reset before any early return; otherwise a discarded result would block every later
        // fill.
        _gradient_fill.fill_busy = false;
        if (_tool_mode == QLatin1String("fill")) {
            setCursor(_colordrop_cursor);
        } else {
            setCursor(Qt::ArrowCursor);
        }

        // A result for a forgotten request or another project is dropped without a message,
        // because its layer id and frame do not refer to this project.
        if (!found || found->project_serial != _project_serial) return;
        const FillRequestContext& context = *found;
        if (!result) {
            Q_EMIT status_changed(QStringLiteral("No enclosed fill region found"));
            return;
        }
        Layer* target = _project->layer(context.layer_id);
        if (!target) return;
        // _open_pixel_edit is given neither frame nor layer, so the recorded target must still be
        // the current one or the fill could land elsewhere.
        if (_project->current_frame != context.frame || _project->active_layer().id != context.layer_id) {
            Q_EMIT status_changed(QStringLiteral("Fill cancelled because the target changed"));
            return;
        }
        const std::optional<int> source = _project->source_frame(context.layer_id, context.frame);
        // The mask was worked out from the old drawing, so any change cancels it. If frame 5
        // showed the key of frame 3 and has since got its own key, source moves from 3 to 5 and
        // the fill stops.
        if (target->revision != context.layer_revision || source != context.source_frame ||
            shown_key_revision(*_project, source, context.layer_id) != context.source_revision) {
            Q_EMIT status_changed(QStringLiteral("Fill cancelled because the drawing changed"));
            return;
        }
        if (_project->effective_layer_locked(*target)) {
            Q_EMIT status_changed(QStringLiteral("Fill cancelled because the layer is locked"));
            return;
        }

        const int frame = context.frame;
        const QString layer_id = context.layer_id;
        const bool alpha = target->alpha_locked;
        // Must be asked before _open_pixel_edit, which may create the key; afterwards the answer
        // would no longer tell whether this fill made it.
        const bool created = !_project->exact(layer_id, frame);
        // A key made for this fill does not outlive a fill that paints nothing.
        auto drop_created_key = [&] {
            // Existence is checked again because opening the edit may have failed before a key was
            // made.
            if (created && _project->exact(layer_id, frame)) _project->clear_frame_key(frame, layer_id);
        };
        auto refuse = [&](const char* text) {
            drop_created_key();
            Q_EMIT status_changed(QString::fromLatin1(text));
        };

        PixelEdit edit;
        try {
            edit = _open_pixel_edit(alpha);
        } catch (const ModelError&) {
            refuse("Fill could not edit the target layer");
            return;
        }
        if (!edit.image || edit.image->isNull()) {
            refuse("Fill could not edit the target layer");
            return;
        }
        QImage& image = *edit.image;

        // Clipping to the image keeps composite_fill inside its rows, as it does no bounds checks
        // of its own.
        const QRect dirty = result->dirty.intersected(image.rect());
        if (dirty.isEmpty() || result->mask.isNull()) {
            refuse("Fill produced an invalid mask");
            return;
        }
        // Coverage per pixel of dirty, scaled to it when the worker's mask differs.
        QImage mask = result->mask;
        if (mask.size() != dirty.size()) {
            mask = mask.scaled(dirty.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        // keep_under and composite_fill read one coverage byte per pixel, so the conversion has to
        // come before both.
        mask = mask.convertToFormat(QImage::Format_Alpha8);
        if (!context.selection.isEmpty()) {
            QImage clip = empty_image(dirty.width(), dirty.height());
            {
                // The inner scope ends the painter before keep_under reads the clip.
                QPainter painter(&clip);
                painter.setRenderHint(QPainter::Antialiasing);
                // The path is shifted so that dirty's corner becomes the clip's origin: with dirty
                // at (40, 30), a path point at (50, 35) lands at (10, 5).
                painter.fillPath(context.selection.translated(-QPointF(dirty.topLeft())), Qt::white);
            }
            keep_under(mask, clip);
        }

        TileUndo undo(*_project, frame, layer_id, edit.image);
        // The old pixels must be captured before blending, since undo.finish() below decides from
        // them whether anything changed.
        undo.capture(dirty);

        // Under the line art on a transparent target, so antialiased edges stay on top.
        const FillMode mode = alpha                        ? FillMode::SourceAtop
                              : result->transparent_target ? FillMode::DestinationOver
                                                           : FillMode::SourceOver;
        // The stored colour has straight alpha, while the blend expects premultiplied channels:
        // red 255 at alpha 128 becomes red 128.
        const QRgb colour = qPremultiply(context.color);
        if (image.format() == QImage::Format_ARGB32_Premultiplied) {
            composite_fill(image, dirty.topLeft(), mask, colour, mode);
        } else {
            // The blend works on premultiplied 32-bit pixels only. Other formats are blended in a
            // converted copy of the dirty area, whose own corner is the origin, and then written
            // back.
            QImage region = image.copy(dirty).convertToFormat(QImage::Format_ARGB32_Premultiplied);
            composite_fill(region, QPoint(0, 0), mask, colour, mode);
            QPainter target_painter;
            if (!target_painter.begin(&image)) {
                refuse("Fill could not open the target raster");
                return;
            }
            // The region already holds the blended result, so it replaces the old pixels; drawing
            // it over them would blend twice.
            target_painter.setCompositionMode(QPainter::CompositionMode_Source);
            target_painter.drawImage(dirty.topLeft(), region);
        }

        std::optional<HistoryCommand> command = undo.finish();
        // Reached, for example, when an alpha-locked layer is empty under the mask, since
        // SourceAtop leaves empty pixels empty. The edit is discarded and no undo step is emitted.
        if (!command) {
            _discard_pixel_edit(edit);
            invalidate(frame);
            if (frame == _project->current_frame) refresh_frame();
            Q_EMIT status_changed(QStringLiteral("Fill made no pixel change"));
            return;
        }
        RasterStep* step = command->raster();
        // These fields must be filled in before undo_command is emitted below, because the
        // receivers get the command as it stands then.
        step->created_key = created;
        step->duplicate_held = created && alpha;
        step->held_tiles_copied = edit.held_tiles_copied;
        _project->mark_dirty(frame, layer_id, true);
        Q_EMIT undo_command(*command);
        Q_EMIT content_changed(frame);
        invalidate(frame);
        if (frame == _project->current_frame) refresh_frame();
    });
}

// The message carries no request id, so all pending contexts are dropped. A result arriving later
// for one of them finds no context in _fill_ready and paints nothing.
void RasterCanvas::_fill_failed(const QString& message) {
    _guarded([&] {
        // Nothing pending: the request was forgotten (new project, playback)
        // and its failure concerns nobody.
        const bool pending = !_gradient_fill.fill_request_context.empty();
        _gradient_fill.fill_request_context.clear();
        _gradient_fill.fill_busy = false;
        if (_tool_mode == QLatin1String("fill")) {
            setCursor(_colordrop_cursor);
        } else {
            setCursor(Qt::ArrowCursor);
        }
        if (pending) Q_EMIT status_changed(QStringLiteral("Fill failed safely: %1").arg(message));
    });
}

// ---- Eyedropper ------------------------------------------------------------------

void RasterCanvas::_sample(double x, double y) {
    // Maps the view position back into frame pixels and reads the colour from the full-scale
    // frame. Without an inverse for the view transform there is no pixel to read, so the current
    // colour stays.
    _guarded([&] {
        bool invertible = false;
        const QTransform to_frame = view_transform().inverted(&invertible);
        if (!invertible) return;
        const QPointF point = to_frame.map(QPointF(x, y));
        const QImage image = _project->frame_image(_project->current_frame, 1.0, false);
        if (image.isNull()) return;
        const double column = std::trunc(point.x());
        const double row = std::trunc(point.y());
        // Unlike inside_canvas, the right and bottom edges are excluded, as pixel indices end at
        // width - 1. The test runs on doubles before the cast, and its negated form also turns
        // away NaN.
        if (!(column >= 0.0 && column < image.width() && row >= 0.0 && row < image.height())) return;
        const QColor picked = image.pixelColor(static_cast<int>(column), static_cast<int>(row));
        // A fully transparent pixel has no colour worth picking, so the current one is kept.
        if (picked.alpha() > 0) set_color(picked);
    });
}

}  // namespace ov
