// The current frame with its layers kept apart: a layered PSD and a layered
// SVG document. Layers are written bottom first, in canvas coordinates, each
// with its effective visibility and opacity as document properties.

#include <QFileInfo>
#include <QStringList>

#include "core/export/export_controller.h"
#include "core/export/export_still_files.h"
#include "core/layers/raster_project.h"
#include "core/media_accel/media_process.h"
#include "core/psd_writer/psd_writer.h"

namespace ov {

namespace {

// Both exporters call this first, so a null project ends in a MediaError before a layer is
// rendered or a file is touched. The caller has to catch it.
RasterProject& scene_of(RasterProject* project) {
    if (!project) throw MediaError(QStringLiteral("There is no project to export"));
    return *project;
}

}  // namespace

// Turns a layer's blend name into a CSS mix-blend-mode word: " Color Dodge " is trimmed and
// lower-cased, then its space becomes a hyphen, giving "color-dodge". A name outside the list
// gives "normal", so unknown text does not reach the style attribute.
QString ExportController::_svg_blend_mode(const QString& blend_mode) {
    static const QStringList supported{
        QStringLiteral("normal"),      QStringLiteral("multiply"),   QStringLiteral("screen"),
        QStringLiteral("overlay"),     QStringLiteral("darken"),     QStringLiteral("lighten"),
        QStringLiteral("color-dodge"), QStringLiteral("color-burn"), QStringLiteral("hard-light"),
        QStringLiteral("soft-light"),  QStringLiteral("difference"), QStringLiteral("exclusion"),
    };
    const QString text = blend_mode.isEmpty() ? QStringLiteral("Normal") : blend_mode;
    QString mode = text.trimmed().toLower();
    mode.replace(QLatin1Char(' '), QLatin1Char('-'));
    return supported.contains(mode) ? mode : QStringLiteral("normal");
}

void ExportController::_export_layered_psd(const QString& path) {
    RasterProject& scene = scene_of(_project);
    // The flattened picture is rendered before the layers and held through the loop, because
    // finish() takes it after the last layer.
    const PsdBytes merged = rgba_bytes_of(frame_image(scene.current_frame, false));
    // Each layer is packed as soon as it is rendered, so only one raw layer
    // exists at a time.
    PsdLayeredBuilder builder(scene.width, scene.height);
    for (size_t index = 0; index < scene.layers.size(); ++index) {
        const Layer& layer = *scene.layers[index];
        const auto [visible, opacity] = _effective_layer_state(layer);
        // The PSD builder gets underscores where the SVG gets hyphens: "Color Dodge" becomes
        // "color_dodge". There is no trimming and no fallback here, so an unknown or empty name
        // reaches the builder as it is.
        QString blend = layer.blend_mode.toLower();
        blend.replace(QLatin1Char(' '), QLatin1Char('_'));
        builder.add_layer({layer.name.toStdString(), rgba_bytes_of(_layer_export_image(layer, false)), opacity, visible,
                           blend.toStdString(), layer.alpha_locked});
    }
    // The document is completed in memory first, so an exception during rendering or packing
    // leaves the target file as it was.
    const PsdBytes bytes = builder.finish(merged);
    write_file_bytes(path, bytes);
}

void ExportController::_export_layered_svg(const QString& path) {
    RasterProject& scene = scene_of(_project);
    const QString w = QString::number(scene.width);
    const QString h = QString::number(scene.height);
    // UTF-8 throughout: the layers' base64 text is appended as it comes.
    QByteArray text;
    text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // Each %1 and %2 is filled at both of its places: 1920 by 1080 gives that width and height and
    // the viewBox "0 0 1920 1080", so one user unit is one canvas pixel.
    text +=
        QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\">\n")
            .arg(w, h)
            .toUtf8();
    text += "  <title>" + xml_text(QFileInfo(path).completeBaseName()).toUtf8() + "</title>\n";
    // SVG paints in document order, so the background has to come before the first layer group. A
    // transparent canvas gets no rectangle at all.
    if (!scene.transparent_background) {
        text += QStringLiteral("  <rect id=\"canvas-background\" width=\"%1\" height=\"%2\" fill=\"%3\"/>\n")
                    .arg(w, h, xml_attribute(scene.background_color))
                    .toUtf8();
    }
    // Shared by all layers, since each picture covers the whole canvas. The text stops inside the
    // open href quote; the loop adds the base64 data and then closes the quote and the tag.
    const QByteArray image_head =
        QStringLiteral(
            "    <image x=\"0\" y=\"0\" width=\"%1\" height=\"%2\" preserveAspectRatio=\"none\" "
            "href=\"data:image/png;base64,")
            .arg(w, h)
            .toUtf8();
    for (size_t index = 0; index < scene.layers.size(); ++index) {
        const Layer& layer = *scene.layers[index];
        const auto [visible, opacity] = _effective_layer_state(layer);
        // The fallback name counts from one: an unnamed layer at index 0 becomes "Layer 1".
        const QString name =
            layer.name.isEmpty() ? QStringLiteral("Layer %1").arg(static_cast<qulonglong>(index) + 1) : layer.name;
        // A hidden layer is still written, with display:none, so its picture stays in the document
        // and can be shown again.
        const QString style =
            QStringLiteral("display:%1;mix-blend-mode:%2;isolation:isolate")
                .arg(visible ? QStringLiteral("inline") : QStringLiteral("none"), _svg_blend_mode(layer.blend_mode));
        const QByteArray png = _image_png_bytes(_layer_export_image(layer, false));
        // The four values go into one arg() call, which fills the places in a single pass. With
        // chained calls, a layer named "%3" would have its own text replaced by the opacity.
        text += QStringLiteral("  <g id=\"%1\" data-layer-name=\"%2\" opacity=\"%3\" style=\"%4\">\n")
                    .arg(xml_attribute(layer.id), xml_attribute(name), QString::number(opacity, 'f', 6),
                         xml_attribute(style))
                    .toUtf8();
        text += image_head;
        text += png.toBase64();
        text += "\"/>\n  </g>\n";
    }
    text += "</svg>\n";
    write_text_file(path, text);
}

}  // namespace ov
