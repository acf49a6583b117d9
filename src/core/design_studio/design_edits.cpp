/*
 * Builds and edits scenes by combining layer calls on the project with drawings from
 * render_background and render_element. A new layer becomes the active one, is named through
 * _rename_active and is then filled, and its id is what the caller gets back. Ids or colours that
 * cannot be used are in most edits checked before the project is touched. The text edits write
 * layer data, while the raster edits store a finished image at a frame.
 */
#include "core/design_studio/design_edits.h"

#include <QColor>
#include <QSet>
#include <algorithm>

#include "core/design_studio/design_artwork.h"
#include "core/design_studio/design_presets.h"

namespace ov {

namespace {

const QString WHITE = QStringLiteral("#FFFFFF");
const QString RASTER = QStringLiteral("raster");
const QString TEXT = QStringLiteral("text");

// "#AARRGGBB" in upper case, the form text colours are compared in.
QString argb_text(const QColor& color) { return color.name(QColor::HexArgb).toUpper(); }

}  // namespace

// Acts on whichever layer is active, so it has to follow the call that adds a layer directly. The
// reference points into the project; code that goes on to change the layer list copies the id
// instead.
Layer& _rename_active(RasterProject& project, const QString& name) {
    Layer& active = project.active_layer();
    active.name = name;
    project.touch_layer(active.id);
    return active;
}

std::unique_ptr<RasterProject> _blank_design(const QString& preset_id, const QString& background,
                                             const std::function<QImage(const RasterProject&)>& drawing) {
    const CanvasPreset& preset = canvas_preset(preset_id);
    auto project = std::make_unique<RasterProject>(preset.width, preset.height, preset.fps);
    // A preset with a frame count of 0 or less still gives a scene of one frame.
    const int frames = std::max(1, preset.frames);
    project->frame_end = frames;
    project->playback_end = frames;
    project->background_color = _valid_color(background, WHITE);
    project->transparent_background = false;
    const QString id = _rename_active(*project, QStringLiteral("Background")).id;
    // The drawing is made only now because it receives the project and may read what was set
    // above: create_blank_design takes its fill from background_color.
    project->set_frame_image_deferred(1, id, drawing(*project));
    // Cleared last, so that none of the setup steps above can leave the new scene marked as
    // changed.
    project->modified = false;
    return project;
}

std::unique_ptr<RasterProject> create_blank_design(const QString& preset_id, const QString& background) {
    return _blank_design(preset_id, background, [](const RasterProject& project) {
        return render_background(project.width, project.height, QStringLiteral("solid"), project.background_color, {});
    });
}

QString add_raster_layer(RasterProject& project, const QString& name, const QImage& image, bool bottom) {
    if (!project.add_layer()) return {};
    const QString id = _rename_active(project, name).id;
    project.set_frame_image_deferred(project.current_frame, id, image);
    if (bottom) {
        // Walks the layers from the back, leaves out the new one and appends it at the end: with
        // layers A, B and the new C the list is B, A, C.
        QStringList top_first;
        for (auto it = project.layers.rbegin(); it != project.layers.rend(); ++it) {
            if ((*it)->id != id) top_first << (*it)->id;
        }
        top_first << id;
        project.reorder_layers(top_first);
    }
    return id;
}

QString add_text_style(RasterProject& project, const QString& style_id, const QString& text, const QString& color) {
    const TextStyle* style = TEXT_STYLES.find(style_id);
    // The style is looked up first, so an unknown id adds no layer.
    if (!style || !project.add_text_layer()) return {};
    Layer& added = _rename_active(project, style->name);
    const double w = project.width, h = project.height;
    // Sizes follow the side that is smaller relative to 1080, while position and box follow each
    // side separately. A 540 by 1080 canvas gives 0.5: size 96 becomes 48, and size 20 would
    // become 10 but is held at 12.
    const double base = std::min(w / 1080.0, h / 1080.0);
    // Written as they are: the styles' values need none of the editing clamps.
    TextData& data = added.text_data;
    data.text = text.isEmpty() ? style->text : text;
    data.x = style->x * w;
    data.y = style->y * h;
    data.box_width = style->width * w;
    data.box_height = style->height * h;
    data.font_family = style->font;
    data.font_size = std::max(12.0, style->size * base);
    data.letter_spacing = style->letter * base;
    data.alignment = style->alignment;
    data.color = _valid_color(color.isEmpty() ? style->color : color, WHITE);
    // _rename_active touched the layer before its text was written, so it is touched again now
    // that the data is complete.
    project.touch_layer(added.id);
    project.modified = true;
    return added.id;
}

int apply_text_color(RasterProject& project, const QString& color, const QStringList& layer_ids) {
    const QColor wanted_color = QColor::fromString(color);
    if (!wanted_color.isValid()) return 0;
    // Both sides are compared in one notation, so "red" and "#ff0000" both become "#FFFF0000" and
    // a layer already in that colour is not counted.
    const QString wanted = argb_text(wanted_color);
    const QStringList targets = layer_ids.isEmpty() ? QStringList{project.active_layer().id} : layer_ids;
    QSet<QString> seen;
    int changed = 0;
    for (const QString& id : targets) {
        if (seen.contains(id)) continue;
        seen.insert(id);
        const Layer* target = project.layer(id);
        if (!target || target->layer_type != TEXT || project.effective_layer_locked(*target)) continue;
        if (argb_text(QColor::fromString(target->text_data.color)) == wanted) continue;
        if (project.update_text_layer(id, {{QStringLiteral("color"), wanted}})) ++changed;
    }
    // The cache is dropped once after the loop, and only if some layer changed; a call without
    // effect leaves the scene unmarked.
    if (changed > 0) {
        project.scene_cache.clear();
        project.modified = true;
    }
    return changed;
}

QString apply_background(RasterProject& project, const QString& style_id, const QString& primary,
                         const QString& secondary) {
    const QImage image = render_background(project.width, project.height, style_id, primary, secondary);
    const Layer& active = project.active_layer();
    QString id;
    // Only the start of the name counts: an active "background 2" is redrawn and renamed to
    // "Background", while "My background" is left alone and a new bottom layer is made.
    if (active.layer_type == RASTER && active.name.toLower().startsWith(QLatin1String("background"))) {
        // Its locks are not consulted: the background is the design's own.
        id = _rename_active(project, QStringLiteral("Background")).id;
        project.set_frame_image_deferred(project.current_frame, id, image);
    } else {
        id = add_raster_layer(project, QStringLiteral("Background"), image, true);
    }
    project.set_background(QColor::fromString(_valid_color(primary, WHITE)), false);
    return id;
}

QString add_graphic_element(RasterProject& project, const QString& element_id, const QString& primary,
                            const QString& secondary) {
    const GraphicElement* row = GRAPHIC_ELEMENTS.find(element_id);
    // An unknown id stops here, so it never reaches the default drawing of render_element.
    if (!row) return {};
    return add_raster_layer(project, row->name,
                            render_element(project.width, project.height, row->kind, primary, secondary));
}

}  // namespace ov
