// RasterProject: layer masks, read lazily from the project file, made blank,
// from a drawing's alpha or from a path, and applied when compositing.

#include <QFileInfo>
#include <QPainter>

#include "core/errors.h"
#include "core/layers/archive_reader.h"
#include "core/layers/raster_project.h"

namespace ov {

namespace {

// Keeps each layer's mask as an 8-bit grey image and turns it into alpha at compositing time:
// white keeps a pixel, black hides it. Reads look in layer_masks first and fall back to the
// archive entry, whose decoded image is then stored in layer_masks. The functions that make a mask
// all finish in add_layer_mask, which fits it to the canvas and drops the archive entry. Every
// change ends in _touch_layer_mask, so revisions, caches and the modified flag move together. One
// archive reader is shared through _mask_reader and replaced when the path differs.
ArchiveReader& reader_for(std::shared_ptr<ArchiveReader>& reader, const QString& path) {
    if (!reader || reader->path() != path) reader = std::make_shared<ArchiveReader>(path);
    return *reader;
}

QImage as_grayscale(const QImage& image) {
    return image.format() == QImage::Format_Grayscale8 ? image : image.convertToFormat(QImage::Format_Grayscale8);
}

}  // namespace

// ---- Reading -----------------------------------------------------------------

bool RasterProject::has_layer_mask(const QString& layer_id) const {
    auto mask = layer_masks.find(layer_id);
    if (mask != layer_masks.end() && !mask->second.isNull()) return true;
    // An archive entry counts without being opened, so this can be true while layer_mask returns a
    // null image for the same layer.
    return layer_mask_archive_entries.count(layer_id) != 0;
}

QImage RasterProject::layer_mask(const QString& layer_id) {
    auto mask = layer_masks.find(layer_id);
    // A null image in the map counts as absent, so the lookup goes on to the archive entry.
    if (mask != layer_masks.end() && !mask->second.isNull()) return mask->second;
    auto member = layer_mask_archive_entries.find(layer_id);
    if (member == layer_mask_archive_entries.end()) return {};
    // A mask that cannot be read is no mask: the layer shows unmasked, and its
    // stored bytes stay. It is not read again on every composite.
    if (unreadable_masks.count(layer_id) != 0) return {};
    if (layer_mask_archive_path.isEmpty() || !QFileInfo(layer_mask_archive_path).isFile()) {
        _note_unreadable_mask(layer_id);
        return {};
    }
    QByteArray bytes;
    try {
        bytes = reader_for(_mask_reader, layer_mask_archive_path).read(member->second);
    } catch (const ModelError&) {
        _note_unreadable_mask(layer_id);
        return {};
    }
    const QImage image = QImage::fromData(bytes, "PNG");
    if (image.isNull()) {
        _note_unreadable_mask(layer_id);
        return {};
    }
    // Storing the result means the archive is read once for this layer; from then on
    // _layer_mask_payload also takes the in-memory branch and encodes a new PNG instead of passing
    // on the stored bytes.
    return layer_masks[layer_id] = as_grayscale(image);
}

// Gives the mask as file bytes, without decoding it when it still lives only in the archive. Empty
// bytes mean there is nothing to write. Unlike layer_mask, which falls back to no mask, a source
// file that is gone raises FileError, so the caller can tell the two cases apart.
QByteArray RasterProject::_layer_mask_payload(const QString& layer_id) const {
    auto mask = layer_masks.find(layer_id);
    if (mask != layer_masks.end() && !mask->second.isNull()) return png_bytes(as_grayscale(mask->second));
    auto member = layer_mask_archive_entries.find(layer_id);
    if (member == layer_mask_archive_entries.end()) return {};
    const QString unavailable =
        QStringLiteral("Archive-backed layer mask source is unavailable: %1").arg(layer_mask_archive_path);
    if (layer_mask_archive_path.isEmpty() || !QFileInfo(layer_mask_archive_path).isFile()) {
        throw FileError(unavailable);
    }
    try {
        return reader_for(_mask_reader, layer_mask_archive_path).read_as_stored(member->second);
    } catch (const ArchiveUnavailableError&) {
        throw FileError(unavailable);
    } catch (const MissingEntryError&) {
        return {};
    }
}

QImage RasterProject::_blank_layer_mask(int value) const {
    QImage mask(width, height, QImage::Format_Grayscale8);
    // fill() uses only the low byte on an 8-bit image, so an unclamped 300 would come out as 44
    // instead of 255.
    mask.fill(static_cast<uint>(clamp(value, 0, 255)));
    return mask;
}

// ---- Changes -----------------------------------------------------------------

bool RasterProject::_is_raster_layer(const QString& layer_id) const {
    const Layer* target = layer(layer_id);
    return target && target->layer_type == QLatin1String("raster");
}

// Call this after the mask and the layer's flags have their new values. The filter and scene
// caches are emptied for all layers, not just this one.
void RasterProject::_touch_layer_mask(const QString& layer_id) {
    ++layer_mask_revisions[layer_id];
    if (Layer* target = layer(layer_id)) target->touch();
    filter_cache.clear();
    scene_cache.clear();
    modified = true;
}

bool RasterProject::add_layer_mask(const QString& layer_id, const QImage& mask) {
    if (!_is_raster_layer(layer_id)) return false;
    // With no image given the mask is all white, so adding it hides nothing until it is edited.
    QImage made = mask.isNull() ? _blank_layer_mask(255) : mask.copy();
    const QSize canvas(width, height);
    if (made.size() != canvas) made = made.scaled(canvas, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    layer_masks[layer_id] = as_grayscale(made);
    // The new mask replaces the archived one. Were the entry kept, the old mask would come back as
    // soon as the in-memory image was gone.
    layer_mask_archive_entries.erase(layer_id);
    Layer* target = layer(layer_id);
    target->mask_enabled = true;
    target->mask_inverted = false;
    _touch_layer_mask(layer_id);
    return true;
}

bool RasterProject::add_layer_mask_from_alpha(const QString& layer_id, std::optional<int> frame) {
    if (!_is_raster_layer(layer_id)) return false;
    // The drawing shown at a frame may be stored under another frame number; source_frame gives
    // the number to decode. A layer with no drawing there gets a plain white mask, while a drawing
    // that fails to decode leaves the layer unchanged.
    const std::optional<int> held = source_frame(layer_id, frame.value_or(current_frame));
    if (!held) return add_layer_mask(layer_id);
    ImageHandle drawing;
    try {
        drawing = decode(*held, layer_id);
    } catch (const ModelError&) {
        return false;
    }
    // Grayscale8 conversion would give luminance; the alpha channel is wanted.
    QImage alpha = drawing->convertToFormat(QImage::Format_Alpha8);
    // Only the format label changes here, so an alpha of 128 becomes grey 128 and half-transparent
    // pixels stay half visible under the mask.
    alpha.reinterpretAsFormat(QImage::Format_Grayscale8);
    return add_layer_mask(layer_id, alpha);
}

bool RasterProject::add_layer_mask_from_path(const QString& layer_id, const QPainterPath& path) {
    if (path.isEmpty() || !_is_raster_layer(layer_id)) return false;
    // Starting from black hides everything outside the path. Antialiasing leaves grey values along
    // the edge, which become partial alpha.
    QImage mask = _blank_layer_mask(0);
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, QColor(255, 255, 255));
    painter.end();
    return add_layer_mask(layer_id, mask);
}

bool RasterProject::remove_layer_mask(const QString& layer_id) {
    Layer* target = layer(layer_id);
    // Asks has_layer_mask, not layer_mask, so an archived mask that cannot be read can still be
    // removed.
    if (!target || !has_layer_mask(layer_id)) return false;
    layer_masks.erase(layer_id);
    layer_mask_archive_entries.erase(layer_id);
    layer_mask_revisions.erase(layer_id);
    target->mask_enabled = true;
    target->mask_inverted = false;
    _touch_layer_mask(layer_id);
    return true;
}

bool RasterProject::set_layer_mask_enabled(const QString& layer_id, bool enabled) {
    Layer* target = layer(layer_id);
    if (!target || layer_mask(layer_id).isNull()) return false;
    // Asking for the current state succeeds without a touch, so the caches survive and the project
    // is not marked modified.
    if (target->mask_enabled == enabled) return true;
    target->mask_enabled = enabled;
    _touch_layer_mask(layer_id);
    return true;
}

bool RasterProject::invert_layer_mask(const QString& layer_id) {
    Layer* target = layer(layer_id);
    if (!target || layer_mask(layer_id).isNull()) return false;
    target->mask_inverted = !target->mask_inverted;
    _touch_layer_mask(layer_id);
    return true;
}

// ---- Applying ----------------------------------------------------------------

QImage RasterProject::_mask_alpha_image(const Layer& layer, const QSize& target_size) {
    if (target_size.isEmpty()) return {};
    const QImage mask = layer_mask(layer.id);
    // A null result means "do not mask", and _apply_layer_mask then returns its input as it is.
    if (mask.isNull() || !layer.mask_enabled) return {};
    const QImage grey = as_grayscale(mask);
    // A reduced image (a proxy, a scaled filter input) gets the mask at its size.
    QImage alpha = grey.size() != target_size ? grey.scaled(target_size, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                              : grey.copy();
    // Inversion is done on the way out and the stored mask keeps its values: a stored 200 acts as
    // alpha 55.
    if (layer.mask_inverted) alpha.invertPixels();
    // Reinterpreting keeps the grey values as alpha; converting would not.
    alpha.reinterpretAsFormat(QImage::Format_Alpha8);
    return alpha;
}

QImage RasterProject::_apply_layer_mask(const QImage& image, const Layer& layer) {
    if (image.isNull()) return image;
    const QImage alpha = _mask_alpha_image(layer, image.size());
    if (alpha.isNull()) return image;
    QImage out = image.format() == argb32() ? image.copy() : image.convertToFormat(argb32());
    QPainter painter(&out);
    // DestinationIn multiplies what is already in the image by the mask's alpha: an opaque pixel
    // under mask value 128 ends with alpha 128, and one under 0 disappears.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(0, 0, alpha);
    painter.end();
    return out;
}

}  // namespace ov
