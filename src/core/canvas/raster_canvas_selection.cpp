// Selection and clipboard: rectangle and lasso drags combined with the current
// outline, select-all, the canvas clipboard mirrored to the system clipboard,
// and delete, cut and paste as one raster undo step each.

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QLineF>
#include <QMimeData>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "core/canvas/raster_canvas.h"
#include "core/canvas/raster_canvas_guard.h"
#include "core/layers/helpers.h"
#include "core/numeric.h"

namespace ov {

namespace {

// Drags build an outline in canvas coordinates, and that outline later serves as an antialiased
// mask for lifting or erasing pixels. A drag runs begin, update and finish in that order, with its
// state in _selection, and each update rebuilds the outline from the base saved at the press.
// Copy, delete and paste work on a whole-pixel region clipped to the workspace. Delete and paste
// hand a full replacement patch for that region to _apply_selection_patch, the one place where
// this code writes to the layer.
const QString LOCKED_OR_UNAVAILABLE = QStringLiteral("Active raster layer is locked or unavailable");
const QString DELETED = QStringLiteral("Drawing selection deleted");
const QString PASTED = QStringLiteral("Drawing selection pasted");

// Used only when the process-wide image allocation limit has been switched off.
constexpr qint64 FALLBACK_CLIPBOARD_BYTES = qint64(128) * 1024 * 1024;

bool is_raster(const Layer& layer) { return layer.layer_type == QLatin1String("raster"); }

// Keeps NaN and infinite coordinates out of the drag state and the region arithmetic.
bool is_finite(QPointF point) { return std::isfinite(point.x()) && std::isfinite(point.y()); }

// Only the first character changes, so "add" becomes "Add"; an empty word stays empty.
QString capitalized(const QString& word) { return word.left(1).toUpper() + word.mid(1); }

// Bytes another program offered as an image; decoded under the image
// allocation limit, null when they do not decode.
QImage decode_foreign_image(const QByteArray& bytes, const QByteArray& format) {
    if (bytes.isEmpty()) return {};
    QBuffer buffer;
    // The data has to go in before the buffer is opened, because QBuffer ignores setData while
    // open.
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer, format);
    // The format handed in is only a MIME subtype, so the bytes themselves decide which decoder is
    // used.
    reader.setDecideFormatFromContent(true);
    // While its limit is positive, QImageReader enforces it during the read. With the limit off,
    // the size from the header is checked instead at four bytes per pixel: 8192 by 4096 is exactly
    // 134217728 bytes and passes, one more row does not. The width is widened to qint64 first so
    // that the product cannot overflow an int. An image whose size cannot be read beforehand is
    // refused.
    if (QImageReader::allocationLimit() <= 0) {
        const QSize size = reader.size();
        if (!size.isValid() || qint64(size.width()) * size.height() * 4 > FALLBACK_CLIPBOARD_BYTES) return {};
    }
    QImage image;
    if (!reader.read(&image)) return {};
    return image;
}

// The system clipboard's image as premultiplied ARGB32; null when there is no
// clipboard, no image on it, or image data that does not decode.
QImage system_clipboard_image() {
    // The clipboard belongs to the GUI application object, so a run without one ends here with a
    // null image.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return {};
    const QMimeData* data = clipboard->mimeData();
    if (!data) return {};
    QImage image;
    if (data->hasImage()) image = qvariant_cast<QImage>(data->imageData());
    // When the clipboard's own conversion yields nothing, the raw bytes are tried in the order the
    // formats are offered, and the first that decodes wins. Cutting six characters removes
    // "image/", so "image/png" passes on "png".
    if (image.isNull()) {
        const QList<QByteArray> decodable = QImageReader::supportedMimeTypes();
        for (const QString& format : data->formats()) {
            if (!format.startsWith(QLatin1String("image/"))) continue;
            if (!decodable.contains(format.toLatin1())) continue;
            image = decode_foreign_image(data->data(format), format.mid(6).toLatin1());
            if (!image.isNull()) break;
        }
    }
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return {};
    return image.convertToFormat(argb32());
}

}  // namespace

// Both keys together are tested first, otherwise Shift with Alt would count as a plain add. With
// neither held, the canvas setting applies, which need not be replace.
QString RasterCanvas::_selection_operation_from_modifiers(Qt::KeyboardModifiers modifiers) const {
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    if (shift && alt) return QStringLiteral("intersect");
    if (shift) return QStringLiteral("add");
    if (alt) return QStringLiteral("subtract");
    return selection_operation;
}

// Any operation other than the three named ones, "replace" included, returns the candidate and
// ignores the base. Simplifying removes crossing edges, such as those of a lasso that loops over
// itself, before the result is stored.
QPainterPath RasterCanvas::_combine_selection(const QPainterPath& base, const QPainterPath& candidate,
                                              const QString& operation) {
    QPainterPath combined;
    if (operation == QLatin1String("add")) {
        combined = base.united(candidate);
    } else if (operation == QLatin1String("subtract")) {
        combined = base.subtracted(candidate);
    } else if (operation == QLatin1String("intersect")) {
        combined = base.intersected(candidate);
    } else {
        combined = candidate;
    }
    return combined.simplified();
}

void RasterCanvas::_begin_selection(QPointF point, Qt::KeyboardModifiers modifiers) {
    _guarded([&] {
        if (!is_finite(point)) return;
        // An active warp is cleared before the outline changes; select_all does the same.
        if (_warp.warp_active) _clear_warp_state();
        _selection.selecting = true;
        _selection.selection_start = point;
        _selection.selection_points = {point};
        // Updates combine with this saved outline and not with their own last result. Otherwise a
        // rectangle dragged out and back in during an add would keep its largest extent.
        _selection.selection_base_path = _selection.selection_path;
        // Modifiers are read once, at the press, so letting go of Shift halfway does not switch
        // the operation.
        _selection.selection_drag_operation = _selection_operation_from_modifiers(modifiers);
        // Replace drops the old outline at once, so a click without movement deselects. With the
        // other operations such a click leaves the outline as it was.
        if (_selection.selection_drag_operation == QLatin1String("replace")) {
            _selection.selection_path = QPainterPath();
        }
        update();
    });
}

void RasterCanvas::_update_selection(QPointF point) {
    _guarded([&] {
        if (!_selection.selecting || !is_finite(point)) return;
        QPainterPath candidate;
        if (_tool_mode == QLatin1String("select_lasso")) {
            // Points nearer than 1.5 view pixels to the last one are skipped, which keeps the
            // polygon small at any zoom. At scale 2 the spacing is 0.75 canvas units, and the
            // floor of 0.1 on the scale caps it at 15.
            const double spacing = 1.5 / std::max(0.1, view_scale());
            if (_selection.selection_points.isEmpty() ||
                QLineF(_selection.selection_points.last(), point).length() >= spacing) {
                _selection.selection_points.append(point);
            }
            // The list cannot be empty here, because an empty one has just taken the append above.
            const QList<QPointF>& points = _selection.selection_points;
            candidate.moveTo(points.first());
            for (qsizetype i = 1; i < points.size(); ++i) candidate.lineTo(points[i]);
            // Two points enclose no area, so the outline is closed from the third on.
            if (points.size() > 2) candidate.closeSubpath();
        } else {
            // Normalizing lets the drag run up or to the left of its start.
            candidate.addRect(QRectF(_selection.selection_start, point).normalized());
        }
        _selection.selection_path =
            _combine_selection(_selection.selection_base_path, candidate, _selection.selection_drag_operation);
        update();
    });
}

void RasterCanvas::_finish_selection() {
    _guarded([&] {
        // Without a drag in progress nothing is emitted, so a stray release does not announce a
        // selection.
        if (!_selection.selecting) return;
        _selection.selecting = false;
        _selection.selection_base_path = QPainterPath();
        const bool has_selection = !_selection.selection_path.isEmpty();
        // An empty result leaves the pivot where it was.
        if (has_selection) transform_pivot = _selection.selection_path.boundingRect().center();
        // Listeners hear about a drag once, here; the press and the moves only repaint.
        Q_EMIT selection_changed(has_selection);
        Q_EMIT status_changed(
            has_selection ? QStringLiteral("Selection %1 ready").arg(capitalized(_selection.selection_drag_operation))
                          : QStringLiteral("Selection is empty"));
        update();
    });
}

// Transform and warp state go together with the outline, since a preview or matrix left behind
// would refer to an outline that is gone. The clipboard fields are not reset here, so a paste
// still works afterwards. The signal goes out even when nothing was selected.
void RasterCanvas::clear_selection() {
    _guarded([&] {
        _clear_warp_state();
        _selection.selection_path = QPainterPath();
        _selection.selection_base_path = QPainterPath();
        _selection.selection_points.clear();
        _selection.selecting = false;
        _transform.transforming = false;
        _transform.pivot_edit_mode = false;
        _transform.pivot_dragging = false;
        _transform.transform_hover_kind.clear();
        _transform.transform_preview_image = QImage();
        _transform.transform_preview_origin = QPointF();
        _transform.transform_matrix = QTransform();
        Q_EMIT selection_changed(false);
        update();
    });
}

// The outline is the resolution gate plus, where work outside the canvas is allowed on a raster
// layer, each stored tile cut to the workspace. Empty workspace between the tiles stays
// unselected.
void RasterCanvas::select_all() {
    _guarded([&] {
        if (_warp.warp_active) _clear_warp_state();
        const QRectF workspace = _workspace_rect();
        QPainterPath outline;
        outline.addRect(_resolution_gate_rect());
        const Layer& active = _project->active_layer();
        if (allow_offcanvas_workspace && is_raster(active)) {
            // Tiles are looked up under the frame that source_frame returns, which can differ from
            // the current one. No value means there are no tiles to add.
            const std::optional<int> held = _project->source_frame(active.id, _project->current_frame);
            if (held) {
                // Keys only: listing the tiles needs none of them decoded.
                for (const OffCanvasKey& key : _project->_offcanvas_keys_for_frame_layer(*held, active.id)) {
                    const QRectF square =
                        RasterProject::_tile_scene_rect(key.tile_x, key.tile_y).intersected(workspace);
                    if (square.isEmpty()) continue;
                    QPainterPath tile;
                    tile.addRect(square);
                    outline = outline.united(tile);
                }
            }
        }
        // Simplifying merges the shared edges of neighbouring tiles into one outline.
        _selection.selection_path = outline.simplified();
        transform_pivot = _selection.selection_path.boundingRect().center();
        Q_EMIT selection_changed(true);
        update();
    });
}

// Returns a whole-pixel rectangle in canvas coordinates and a mask of the same size whose alpha is
// the selection's coverage. Whatever stops it gives an empty rectangle together with a null image.
std::pair<QRect, QImage> RasterCanvas::_selection_region_and_mask() const {
    const QPainterPath& selection = _selection.selection_path;
    if (selection.isEmpty()) return {QRect(), QImage()};
    const QRectF bounds = selection.boundingRect();
    // Non-finite bounds have no integer rectangle, so they are turned away before the conversion
    // below.
    if (!is_finite(bounds.topLeft()) || !is_finite(bounds.bottomRight())) return {QRect(), QImage()};
    const QRectF area = bounds.intersected(_workspace_rect());
    if (area.isEmpty()) return {QRect(), QImage()};
    // Rounds outward so that partly covered edge pixels are kept: an area from x 10.2 to 20.7
    // becomes columns 10 to 20, a width of 11.
    const QRect region = area.toAlignedRect();
    if (region.isEmpty()) return {QRect(), QImage()};
    QImage mask = empty_image(region.width(), region.height());
    if (mask.isNull()) return {QRect(), QImage()};
    QPainter painter(&mask);
    // A half covered edge pixel gets about half alpha in the mask. Copy then takes about half of
    // it and delete leaves the other half, so cut edges stay smooth.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(selection.translated(-QPointF(region.topLeft())), Qt::white);
    // Ending the painter first lets the mask be shared with the result; QImage makes a deep copy
    // of an image still being painted on.
    painter.end();
    return {region, mask};
}

// A locked layer can be copied, because the lock is tested only when pixels are written. Every
// failure returns before the clipboard fields are touched, so the earlier copy survives.
bool RasterCanvas::copy_selection() {
    return _guarded_value(false, [&] {
        const Layer& active = _project->active_layer();
        if (!is_raster(active)) {
            Q_EMIT status_changed(QStringLiteral("Selection clipboard requires an active raster layer"));
            return false;
        }
        if (_selection.selection_path.isEmpty()) {
            Q_EMIT status_changed(QStringLiteral("Create a rectangle or lasso selection before copying"));
            return false;
        }
        const auto [region, mask] = _selection_region_and_mask();
        if (region.isEmpty() || mask.isNull()) {
            Q_EMIT status_changed(QStringLiteral("The selection does not intersect the drawable workspace"));
            return false;
        }
        QImage pixels = _project->render_layer_workspace_region(_project->current_frame, active.id, QRectF(region));
        if (pixels.isNull()) {
            Q_EMIT status_changed(QStringLiteral("The selected region contains no available raster data"));
            return false;
        }
        {
            QPainter painter(&pixels);
            // DestinationIn multiplies the layer's pixels by the mask's alpha, so what lies
            // outside the outline turns transparent.
            painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            painter.drawImage(0, 0, mask);
        }
        // The canvas keeps its own copy because a plain image on the system clipboard carries
        // neither origin nor outline. The outline is stored relative to the region's corner, so a
        // paste can shift it to a new origin.
        _selection._selection_clipboard_image = pixels;
        _selection._selection_clipboard_origin = QPointF(region.topLeft());
        _selection._selection_clipboard_path = _selection.selection_path.translated(-QPointF(region.topLeft()));
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setImage(pixels);
        }
        Q_EMIT status_changed(QStringLiteral("Drawing selection copied"));
        return true;
    });
}

// Renders the region, erases the masked part and writes the whole rectangle back. The outline
// stays selected.
bool RasterCanvas::delete_selection() {
    return _guarded_value(false, [&] {
        if (_selection.selection_path.isEmpty()) {
            Q_EMIT status_changed(QStringLiteral("Create a rectangle or lasso selection before deleting"));
            return false;
        }
        const auto [region, mask] = _selection_region_and_mask();
        if (region.isEmpty() || mask.isNull()) return false;
        const Layer& active = _project->active_layer();
        if (!is_raster(active)) {
            Q_EMIT status_changed(LOCKED_OR_UNAVAILABLE);
            return false;
        }
        QImage pixels = _project->render_layer_workspace_region(_project->current_frame, active.id, QRectF(region));
        if (pixels.isNull()) return false;
        {
            QPainter painter(&pixels);
            // DestinationOut keeps each pixel in proportion to what the mask leaves uncovered, the
            // reverse of the copy.
            painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            painter.drawImage(0, 0, mask);
        }
        return _apply_selection_patch(region, pixels, DELETED);
    });
}

// The copy must come first, since the delete removes the pixels it reads. If the delete then
// fails, on a locked layer for instance, the call returns false but the clipboard already holds
// the new copy.
bool RasterCanvas::cut_selection() {
    return _guarded_value(false, [&] {
        if (!copy_selection()) return false;
        if (!delete_selection()) return false;
        Q_EMIT status_changed(QStringLiteral("Drawing selection cut"));
        return true;
    });
}

// The system clipboard is read only while the canvas clipboard is empty. in_place therefore
// matters just for a canvas copy; an image from outside has no stored origin and is centred either
// way.
bool RasterCanvas::paste_selection(bool in_place) {
    return _guarded_value(false, [&] {
        QImage image = _selection._selection_clipboard_image;
        QPointF origin = _selection._selection_clipboard_origin;
        QPainterPath outline = _selection._selection_clipboard_path;
        // The origin that centres the image on the canvas.
        auto centred = [&] {
            // The image is captured by reference, so this measures whichever one is loaded at the
            // time of the call. An image 100 wide on a canvas 1921 wide gets x 910.5.
            return QPointF(_project->width * 0.5 - image.width() * 0.5, _project->height * 0.5 - image.height() * 0.5);
        };
        if (image.isNull()) {
            image = system_clipboard_image();
            if (image.isNull()) {
                Q_EMIT status_changed(QStringLiteral("Selection clipboard is empty"));
                return false;
            }
            origin = centred();
            outline = QPainterPath();
            outline.addRect(QRectF(0, 0, image.width(), image.height()));
        } else if (!in_place) {
            origin = centred();
        }
        if (image.format() != argb32()) image = image.convertToFormat(argb32());

        // Centring can leave a half, as in the 910.5 above, so the origin is brought to whole
        // pixels and the image is drawn without resampling.
        const QPoint placed(round_half_even(origin.x()), round_half_even(origin.y()));
        const QRect region = QRect(placed, image.size()).intersected(_workspace_rect().toAlignedRect());
        if (region.isEmpty()) {
            Q_EMIT status_changed(QStringLiteral("Pasted selection is outside the drawable workspace"));
            return false;
        }
        const Layer& active = _project->active_layer();
        if (!is_raster(active)) {
            Q_EMIT status_changed(LOCKED_OR_UNAVAILABLE);
            return false;
        }
        QImage patch = _project->render_layer_workspace_region(_project->current_frame, active.id, QRectF(region));
        // A missing render only means there is nothing to blend over, so paste starts from an
        // empty patch where delete would stop.
        if (patch.isNull()) patch = empty_image(region.width(), region.height());
        {
            QPainter painter(&patch);
            // SourceOver lets existing pixels show through transparent parts, so a lasso copy does
            // not blank its whole box.
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            // The offset is zero or negative. With the image placed at x -30 and the region
            // starting at 0, drawing at -30 drops the first 30 columns.
            painter.drawImage(placed - region.topLeft(), image);
        }
        // The outline and pivot change only after the write has succeeded, so a failed paste
        // leaves the old selection.
        if (!_apply_selection_patch(region, patch, PASTED)) return false;

        if (outline.isEmpty()) {
            _selection.selection_path = QPainterPath();
            _selection.selection_path.addRect(QRectF(origin, QSizeF(image.size())));
        } else {
            _selection.selection_path = outline.translated(origin);
        }
        transform_pivot = _selection.selection_path.boundingRect().center();
        Q_EMIT selection_changed(true);
        update();
        return true;
    });
}

// Delete and paste share this write, so the layer's lock is tested here for both. The order is
// fixed: open the edit, capture the region, write the patch, then finish the edit.
bool RasterCanvas::_apply_selection_patch(const QRect& region, const QImage& patch, const QString& description) {
    return _guarded_value(false, [&] {
        const Layer& active = _project->active_layer();
        if (!is_raster(active) || _project->effective_layer_locked(active)) {
            Q_EMIT status_changed(LOCKED_OR_UNAVAILABLE);
            return false;
        }
        if (region.isEmpty() || patch.isNull()) return false;

        PixelEdit edit = _open_pixel_edit(true);
        try {
            if (!edit.image) {
                // Opening can create a frame key and still yield no image; that key is removed so
                // that the failed edit leaves no frame behind.
                if (edit.created && _project->exact(edit.layer_id, edit.frame)) {
                    _project->clear_frame_key(edit.frame, edit.layer_id);
                }
                return false;
            }
            if (!_capture_pixel_edit(edit, QRectF(region))) return false;
            _project->write_layer_workspace_region(edit.frame, edit.layer_id, edit.region, patch);
        } catch (...) {
            // A key made for this edit does not outlive its failure.
            _roll_back_pixel_edit(edit);
            // The rollback does not swallow the exception, which goes on to the enclosing guard.
            throw;
        }
        // Having no command counts as failure for the callers: a cut stops and a paste keeps the
        // old outline.
        const std::optional<HistoryCommand> command = _finish_pixel_edit(
            edit, QRectF(region), description, QStringLiteral("%1 made no pixel change").arg(description));
        update();
        return command.has_value();
    });
}

}  // namespace ov
