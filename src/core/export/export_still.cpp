// The still exports: the current frame as PNG or in any still type, the
// active layer alone, and the per-layer pieces the layered files share.

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>

#include "core/constants.h"
#include "core/dialog_seam/dialog_seam.h"
#include "core/export/export_controller.h"
#include "core/export/export_still_files.h"
#include "core/layers/helpers.h"
#include "core/layers/raster_project.h"
#include "core/media_accel/media_process.h"
#include "core/psd_writer/psd_writer.h"

namespace ov {

namespace {

// The patterns and the code that picks a writer must agree: advanced_still chooses by the path's
// suffix alone, so each suffix here needs a branch there, in _write_still or in raster_format.
const QString ADVANCED_FILTERS = QStringLiteral(
    "Layered Photoshop PSD (*.psd);;Layered SVG (*.svg);;PDF Document (*.pdf);;PNG Image (*.png);;JPEG Image (*.jpg "
    "*.jpeg);;TIFF Image (*.tif *.tiff);;WebP Image (*.webp);;Bitmap Image (*.bmp)");
const QString ACTIVE_LAYER_FILTERS = QStringLiteral(
    "PNG Image (*.png);;PSD Composite (*.psd);;SVG Image (*.svg);;PDF Document (*.pdf);;JPEG Image (*.jpg "
    "*.jpeg);;TIFF Image (*.tif *.tiff);;WebP Image (*.webp);;Bitmap Image (*.bmp)");

QString app_title() { return QString::fromUtf8(APP_NAME); }

// The lower-cased last suffix; empty when the name has none.
QString suffix_of(const QString& path) { return QFileInfo(path).suffix().toLower(); }

// Adds the suffix, given with its dot, only when the name has none. "shot" with ".psd" becomes
// "shot.psd", while "shot.v2" already counts as having the suffix "v2" and stays as it is.
QString with_default_suffix(const QString& path, const char* suffix) {
    return QFileInfo(path).suffix().isEmpty() ? path + QLatin1String(suffix) : path;
}

// The Qt writer format of a raster still type; empty when there is none.
QByteArray raster_format(const QString& suffix) {
    // The comparisons are case-sensitive, so the suffix has to be lower case, as suffix_of returns
    // it. PDF is absent because _write_still handles it before asking here.
    if (suffix == QLatin1String("png")) return "png";
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) return "jpeg";
    if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff")) return "tiff";
    if (suffix == QLatin1String("bmp")) return "bmp";
    if (suffix == QLatin1String("webp")) return "webp";
    return {};
}

}  // namespace

// ---- Per-layer pieces -------------------------------------------------------------------

std::pair<bool, double> ExportController::_effective_layer_state(const Layer& layer) const {
    // Without a project no group can be looked up, so the layer's own flag and clamped opacity are
    // the whole answer.
    if (!_project) return {layer.visible, std::clamp(layer.opacity, 0.0, 1.0)};
    double opacity = std::clamp(layer.opacity, 0.0, 1.0);
    if (!layer.group_id.isEmpty()) {
        // Group and layer opacity multiply: a layer at 0.5 in a group at 0.4 gives 0.2. A group id
        // that finds no group leaves the layer's own opacity.
        if (const LayerGroup* owner = _project->group(layer.group_id)) opacity *= std::clamp(owner->opacity, 0.0, 1.0);
    }
    return {_project->effective_layer_visible(layer), opacity};
}

// Renders one layer at the project's current frame and, if asked, fades it by the layer and group
// opacity. Visibility is not checked here, so callers that want to skip hidden layers must test it
// themselves. Without a project the result is a null image.
QImage ExportController::_layer_export_image(const Layer& layer, bool bake_opacity) {
    if (!_project) return {};
    const QImage render = _project->render_single_layer_frame(_project->current_frame, layer.id);
    if (!bake_opacity) return render;
    const double opacity = _effective_layer_state(layer).second;
    // From 0.999 up the fade would not change a full 8-bit value (255 x 0.999 is 254.7, which
    // rounds to 255), so the extra painting pass is skipped.
    if (opacity >= 0.999) return render;
    QImage faded(render.size(), argb32());
    // A QImage made from a size holds uninitialised memory, so it must be cleared before the layer
    // is blended over it.
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    painter.setOpacity(opacity);
    painter.drawImage(0, 0, render);
    painter.end();
    return faded;
}

// Encodes in memory and throws MediaError on failure; a null image fails too, since save() refuses
// it. The commands in this document call it inside failure_of, which turns the exception into text
// for a message box.
QByteArray ExportController::_image_png_bytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        throw MediaError(QStringLiteral("Could not allocate an image export buffer"));
    if (!image.save(&buffer, "PNG")) throw MediaError(QStringLiteral("Could not encode PNG image data"));
    buffer.close();
    return bytes;
}

// ---- Still files ------------------------------------------------------------------------

void ExportController::_write_still(const QImage& image, const QString& path, int quality) {
    // The suffix alone selects the encoder. Raster data is completely encoded in memory before the
    // path is opened, so an unknown format or a failed encode leaves an existing file untouched.
    const QString suffix = suffix_of(path);
    if (suffix == QLatin1String("pdf")) {
        _export_pdf(image, path, 72);
        return;
    }
    const QByteArray format = raster_format(suffix);
    if (format.isEmpty()) {
        throw MediaError(QStringLiteral("Unsupported still-image format: %1")
                             .arg(suffix.isEmpty() ? QStringLiteral("unknown") : QLatin1Char('.') + suffix));
    }
    QByteArray bytes;
    // Room for an uncompressed file up front: growing the buffer would copy it.
    bytes.reserve(image.sizeInBytes() + 65536);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(std::clamp(quality, 0, 100));
    if (!writer.write(image))
        throw MediaError(QStringLiteral("Qt could not write %1 output").arg(QString::fromLatin1(format).toUpper()));
    buffer.close();
    write_file_bytes(path, bytes);
}

// Sizes the page so that one image pixel covers one device pixel. At 144 dpi a 1920 pixel wide
// image gets a page of 1920 x 72 / 144 = 960 points, which is 1920 device pixels again. A
// resolution of 0 means 72, and other values are held within 36 to 1200.
void ExportController::_export_pdf(const QImage& image, const QString& path, int resolution) {
    const int dpi = resolution == 0 ? 72 : std::clamp(resolution, 36, 1200);
    QByteArray bytes;
    {
        // The inner block destroys painter, writer and buffer, in that order, before the bytes are
        // written to disk.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(dpi);
        const QSizeF points(image.width() * 72.0 / dpi, image.height() * 72.0 / dpi);
        writer.setPageSize(QPageSize(points, QPageSize::Point, QStringLiteral("Canvas"), QPageSize::ExactMatch));
        // writer.width() and height() measure the area inside the margins, so the margins must be
        // zero for the image to fill the page.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        QPainter painter;
        if (!painter.begin(&writer)) throw MediaError(QStringLiteral("Could not create PDF output"));
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, writer.width(), writer.height()), image);
        // Ending the painter completes the document. It is done explicitly because the destructor
        // could not report a failure.
        if (!painter.end()) throw MediaError(QStringLiteral("Could not create PDF output"));
    }
    write_file_bytes(path, bytes);
}

// ---- Commands ---------------------------------------------------------------------------

void ExportController::current_png() {
    // Cleared before the first early return, so a command that stops at once does not leave an
    // earlier outcome behind.
    _last_outcome = {};
    if (!_project) return;
    if (!prepare_or_report(*this)) return;
    // Read once before the dialog opens, so the suggested name and the rendered picture refer to
    // the same frame.
    const int frame = _project->current_frame;
    QString path = dialogs().save_file_name(_parent, QStringLiteral("Export Current Frame"),
                                            QStringLiteral("frame_%1.png").arg(padded_number(frame, 4)),
                                            QStringLiteral("PNG Image (*.png)"), nullptr);
    if (path.isEmpty()) return;
    // The data is PNG whatever name was typed, so another suffix is kept and extended: "a.jpg"
    // becomes "a.jpg.png".
    if (!path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) path += QLatin1String(".png");
    const QImage image = frame_image(frame, false);
    if (!failure_of([&] { write_file_bytes(path, _image_png_bytes(image)); }).isNull())
        dialogs().critical(_parent, app_title(), QStringLiteral("The PNG frame could not be written."));
}

// Sends PSD and SVG to the layered writers and the other types to _write_still as one flat
// picture. Preparation comes before the file dialog, so a project that cannot be exported is
// reported before the user picks a name.
void ExportController::advanced_still() {
    _last_outcome = {};
    if (!_project) return;
    if (!prepare_or_report(*this)) return;
    QString path = dialogs().save_file_name(
        _parent, QStringLiteral("Export Current Frame"),
        QStringLiteral("frame_%1.psd").arg(padded_number(_project->current_frame, 4)), ADVANCED_FILTERS, nullptr);
    if (path.isEmpty()) return;
    // Must come before suffix_of reads the path: a bare name then takes the layered PSD branch
    // instead of failing as an unknown format.
    path = with_default_suffix(path, ".psd");
    const QString failure = failure_of([&] {
        const QString suffix = suffix_of(path);
        if (suffix == QLatin1String("psd")) {
            _export_layered_psd(path);
        } else if (suffix == QLatin1String("svg")) {
            _export_layered_svg(path);
        } else {
            // Types without transparency always get the background.
            const bool opaque_type =
                suffix == QLatin1String("bmp") || suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg");
            _write_still(frame_image(_project->current_frame, opaque_type), path);
        }
    });
    if (!failure.isNull()) {
        dialogs().critical(_parent, app_title(),
                           QStringLiteral("The still image could not be exported.\n\n") + failure);
        return;
    }
    dialogs().information(_parent, app_title(), QStringLiteral("Export completed.\n\n") + path);
}

// Exports the active layer with its opacity baked into the pixels. The check for an empty layer
// list has to precede active_layer(), and success shows no message box.
void ExportController::active_layer_still() {
    _last_outcome = {};
    if (!_project || _project->layers.empty()) return;
    const Layer& layer = _project->active_layer();
    QString stem = safe_file_stem(layer.name);
    // A name with no usable characters, such as "!!!", is reduced to an empty stem and would
    // otherwise suggest just ".png".
    if (stem.isEmpty()) stem = QStringLiteral("layer");
    QString path = dialogs().save_file_name(_parent, QStringLiteral("Export Active Layer"),
                                            stem + QLatin1String(".png"), ACTIVE_LAYER_FILTERS, nullptr);
    if (path.isEmpty()) return;
    path = with_default_suffix(path, ".png");
    const QString failure = failure_of([&] {
        const QImage image = _layer_export_image(layer, true);
        const QString suffix = suffix_of(path);
        if (suffix == QLatin1String("psd")) {
            PsdLayeredBuilder builder(image.width(), image.height());
            // The opacity is already in the pixels, so the record carries 1.0; passing the layer's
            // own value would fade it twice.
            PsdLayer record{layer.name.toStdString(), rgba_bytes_of(image), 1.0, true, "normal", layer.alpha_locked};
            // The record is passed without a move because finish() needs its pixels on the next
            // line.
            builder.add_layer(record);
            const PsdBytes bytes = builder.finish(record.rgba);
            write_file_bytes(path, bytes);
        } else if (suffix == QLatin1String("svg")) {
            // The PNG is embedded as a base64 data URI, so the SVG needs no second file.
            // toBase64() adds no line breaks, so the line-end conversion in write_text_file can
            // only affect the markup around it.
            const QString w = QString::number(image.width());
            const QString h = QString::number(image.height());
            const QByteArray text =
                QStringLiteral(
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\">\n"
                    "  <image width=\"%1\" height=\"%2\" href=\"data:image/png;base64,")
                    .arg(w, h)
                    .toUtf8() +
                _image_png_bytes(image).toBase64() + "\"/>\n</svg>\n";
            write_text_file(path, text);
        } else {
            _write_still(image, path);
        }
    });
    if (!failure.isNull())
        dialogs().critical(_parent, app_title(),
                           QStringLiteral("The active layer could not be exported.\n\n") + failure);
}

}  // namespace ov
