/*
 * Turns layer and group state into the texts and thumbnails of the layer list, and reads names
 * back from edited rows. The row builders and the name readers work as pairs: what one puts around
 * a name the other strips, provided both get the same flags. For thumbnails, the key gathers the
 * inputs, the picture step renders the layer and the image step fits the result into the tile. Key
 * and picture both read project.current_frame, so they belong together only while that frame stays
 * the same.
 */
#include "ui/main_window/layer_rows.h"

#include <QPainter>
#include <QStringList>

#include "core/layers/raster_project.h"

namespace ov {

namespace {

const QString TEXT_TYPE = QStringLiteral("text");

}  // namespace

QString plural_s(long long count) { return count == 1 ? QString() : QStringLiteral("s"); }

QString layer_flag_text(const Layer& layer, bool has_mask) {
    QStringList flags;
    if (layer.locked) flags.append(QStringLiteral("L"));
    if (layer.reference) flags.append(QStringLiteral("R"));
    if (layer.alpha_locked) flags.append(QStringLiteral("α"));
    // mask_enabled counts only when a mask exists. A locked layer with a switched-off mask gives
    // "L M×".
    if (has_mask) flags.append(layer.mask_enabled ? QStringLiteral("M") : QStringLiteral("M×"));
    if (layer.layer_type == TEXT_TYPE) flags.append(QStringLiteral("T"));
    return flags.join(QLatin1Char(' '));
}

QString layer_row_text(const Layer& layer, bool has_mask) {
    // A grouped, locked layer named "Ink" becomes "    [L] Ink"; layer_name_from_row trims the
    // indent before it looks for the bracket.
    QString text = layer.group_id.isEmpty() ? QString() : QStringLiteral("    ");
    const QString flags = layer_flag_text(layer, has_mask);
    if (!flags.isEmpty()) text += QStringLiteral("[%1] ").arg(flags);
    return text + layer.name;
}

QString group_row_text(const LayerGroup& group, bool has_members) {
    QString text = (group.collapsed ? QStringLiteral("▸ ") : QStringLiteral("▾ ")) + group.name;
    // Returning here keeps the lock flag off an empty group, even a locked one.
    if (!has_members) return text + QStringLiteral("  [Empty]");
    if (group.locked) text += QStringLiteral("  [L]");
    return text;
}

QString layer_name_from_row(const QString& text, bool has_flags, const QString& previous) {
    QString name = text.trimmed();
    // Without flags a leading bracket belongs to the name, so "[old] sky" stays whole. With flags
    // only the first bracket goes: "[L] [old] sky" gives "[old] sky".
    if (has_flags && name.startsWith(QLatin1Char('[')) && name.contains(QLatin1Char(']'))) {
        name = name.mid(name.indexOf(QLatin1Char(']')) + 1).trimmed();
    }
    return name.isEmpty() ? previous : name;
}

QString group_name_from_row(const QString& text, bool locked, bool has_members, const QString& previous) {
    QString name = text.trimmed();
    // Each arrow is one QChar, so mid(1) removes exactly the arrow.
    if (name.startsWith(QStringLiteral("▾")) || name.startsWith(QStringLiteral("▸"))) name = name.mid(1).trimmed();
    const QString lock_flag = QStringLiteral("[L]");
    const QString empty_flag = QStringLiteral("[Empty]");
    // A locked group without members shows "[Empty]", so the first test fails on its text and the
    // second branch strips it.
    if (locked && name.endsWith(lock_flag)) {
        name = name.chopped(lock_flag.size()).trimmed();
    } else if (!has_members && name.endsWith(empty_flag)) {
        name = name.chopped(empty_flag.size()).trimmed();
    }
    return name.isEmpty() ? previous : name;
}

QString LayerThumbnailKey::text() const {
    // Unit separators keep fields apart whatever a name holds.
    const QChar sep(0x1f);
    // "-" stands for no held frame and cannot equal a number's text.
    QStringList parts{layer_id,
                      QString::number(layer_revision),
                      layer_type,
                      held_frame ? QString::number(*held_frame) : QStringLiteral("-"),
                      QString::number(pixel_revision),
                      filter_name,
                      filter_strength,
                      filter_color,
                      key_color,
                      adjustments,
                      QString::number(mask_revision),
                      mask_enabled ? QStringLiteral("1") : QStringLiteral("0"),
                      mask_inverted ? QStringLiteral("1") : QStringLiteral("0")};
    return parts.join(sep);
}

LayerThumbnailKey layer_thumbnail_key(RasterProject& project, const Layer& layer) {
    LayerThumbnailKey key;
    key.layer_id = layer.id;
    key.layer_revision = layer.revision;
    key.layer_type = layer.layer_type;
    // Text layers skip the frame lookup, so moving the current frame leaves their key unchanged.
    if (layer.layer_type != TEXT_TYPE) {
        key.held_frame = project.source_frame(layer.id, project.current_frame);
        if (key.held_frame) {
            // find adds no entry for a drawing without a recorded revision; its revision stays 0.
            auto it = project.frame_revisions.find(FrameKey{*key.held_frame, layer.id});
            if (it != project.frame_revisions.end()) key.pixel_revision = it->second;
        }
    }
    key.filter_name = layer.filter_name;
    // Strengths that round to the same 4 decimals share a key: 0.50001 and 0.50004 both give
    // "0.5000".
    key.filter_strength = QString::number(layer.filter_strength, 'f', 4);
    key.filter_color = layer.filter_color;
    key.key_color = layer.timeline_color;
    key.adjustments = QString::fromStdString(layer.color_adjustments.to_json().dump());
    auto mask = project.layer_mask_revisions.find(layer.id);
    if (mask != project.layer_mask_revisions.end()) key.mask_revision = mask->second;
    key.mask_enabled = layer.mask_enabled;
    key.mask_inverted = layer.mask_inverted;
    return key;
}

QImage layer_thumbnail_picture(RasterProject& project, const Layer& layer) {
    QImage picture;
    if (layer.layer_type == TEXT_TYPE) {
        picture = project.render_text_layer(layer, 0.12);
        // The filter gets the scene's first frame, not the current one, which matches the key's
        // lack of a frame for text.
        return project._apply_filter(picture, layer, project.frame_start);
    }
    const int frame = project.current_frame;
    const std::optional<int> held = project.source_frame(layer.id, frame);
    if (const ImageHandle image = project.display_image(frame, layer.id); image && !image->isNull()) {
        picture = *image;
        // The filter runs first, then the mask cuts its result. Without a held frame the display
        // image stays as it came.
        if (held) picture = project._apply_layer_mask(project._apply_filter(picture, layer, *held), layer);
    }
    return picture;
}

int layer_thumbnail_limit(const QString& pressure_level, bool aggressive) {
    if (aggressive || pressure_level == QStringLiteral("critical")) return 24;
    if (pressure_level == QStringLiteral("constrained")) return 64;
    return 256;
}

bool thumbnail_shows_drawing_as_is(const RasterProject& project, const Layer& layer) {
    // A mask that is present but disabled, or enabled but absent, does not count against the
    // layer.
    return layer.layer_type != TEXT_TYPE && layer.filter_name == QLatin1String("None") &&
           layer.color_adjustments.is_identity() && !(layer.mask_enabled && project.has_layer_mask(layer.id));
}

QImage layer_thumbnail_image(const QImage& preview, const QColor& key_color) {
    QImage canvas(LAYER_THUMBNAIL_WIDTH, LAYER_THUMBNAIL_HEIGHT, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(QColor(QStringLiteral("#2A2D31")));
    QPainter painter(&canvas);
    if (!preview.isNull()) {
        const QImage scaled =
            preview.scaled(LAYER_THUMBNAIL_WIDTH, LAYER_THUMBNAIL_HEIGHT, Qt::KeepAspectRatio, Qt::FastTransformation);
        // Half the leftover space goes on each side. A 1920 x 1080 preview scales to 52 x 29 and
        // lands at x 0, y 2.
        painter.drawImage(
            QPoint((LAYER_THUMBNAIL_WIDTH - scaled.width()) / 2, (LAYER_THUMBNAIL_HEIGHT - scaled.height()) / 2),
            scaled);
    }
    // Drawn last, so the bar covers the preview where they meet: in that example they share row
    // 30.
    painter.fillRect(QRect(0, LAYER_THUMBNAIL_HEIGHT - 4, LAYER_THUMBNAIL_WIDTH, 4), key_color);
    // The painter would still be active while the return value is formed, so it is ended first.
    painter.end();
    return canvas;
}

QPixmap paint_layer_thumbnail(const QImage& preview, const QColor& key_color) {
    return QPixmap::fromImage(layer_thumbnail_image(preview, key_color));
}

}  // namespace ov
