#include "core/design_studio/design_snapshot.h"

#include <QColor>
#include <algorithm>
#include <memory>
#include <vector>

#include "core/layers/raster_project.h"

namespace ov {

namespace {

// Id of the layer a restore makes when the snapshot holds none.
const char* const RESTORED_LAYER_ID = "layer_design_restore";

template <class Record>
std::vector<std::unique_ptr<Record>> read_records(const Json& list) {
    std::vector<std::unique_ptr<Record>> out;
    if (!list.is_array()) return out;
    for (const Json& item : list) {
        if (item.is_object()) out.push_back(std::make_unique<Record>(Record::from_json(item)));
    }
    return out;
}

// Restored records start above the revisions their predecessors reached, so
// no cache keyed on an old revision can answer for them.
template <class Record>
void carry_revisions(std::vector<std::unique_ptr<Record>>& restored,
                     const std::vector<std::unique_ptr<Record>>& current) {
    std::map<QString, int> revisions;
    for (const auto& item : current) revisions[item->id] = item->revision;
    for (auto& item : restored) {
        auto found = revisions.find(item->id);
        if (found != revisions.end()) item->revision = found->second + 1;
    }
}

}  // namespace

DesignSnapshot snapshot_design_state(RasterProject& project) {
    DesignSnapshot state;
    state.width = project.width;
    state.height = project.height;
    state.background_color = project.background_color;
    state.transparent_background = project.transparent_background;
    state.project_palette = project.project_palette;
    state.color_history = project.color_history;
    for (const auto& layer : project.layers) state.layers.push_back(layer->to_json());
    for (const auto& group : project.groups) state.groups.push_back(group->to_json());
    state.active_layer = project.active_layer_id;
    state.active_group = project.active_group_id;
    for (const auto& [id, mask] : project.layer_masks) {
        if (!mask.isNull()) state.layer_masks.emplace(id, mask);
    }
    state.layer_mask_store =
        DesignSnapshot::MaskStore{project.layer_mask_archive_path, project.layer_mask_archive_entries};
    state.layer_mask_revisions = project.layer_mask_revisions;
    state.timeline = project.snapshot_timeline_state();
    return state;
}

void restore_design_state(RasterProject& project, const DesignSnapshot& state) {
    auto layers = read_records<Layer>(state.layers);
    auto groups = read_records<LayerGroup>(state.groups);
    if (layers.empty()) {
        auto layer = std::make_unique<Layer>();
        layer->id = QString::fromLatin1(RESTORED_LAYER_ID);
        layer->name = QStringLiteral("Drawing 1");
        layers.push_back(std::move(layer));
    }
    carry_revisions(layers, project.layers);
    carry_revisions(groups, project.groups);

    if (state.width) project.width = std::max(64, *state.width);
    if (state.height) project.height = std::max(64, *state.height);
    const QColor background(state.background_color);
    project.background_color =
        background.isValid() ? background.name(QColor::HexRgb).toUpper() : QStringLiteral("#FFFFFF");
    project.transparent_background = state.transparent_background;
    project.project_palette = state.project_palette;
    project.color_history = state.color_history;

    project.layers = std::move(layers);
    project.groups = std::move(groups);
    project.active_layer_id = project.layer(state.active_layer) ? state.active_layer : project.layers.back()->id;
    project.active_group_id = project.group(state.active_group) ? state.active_group : QString();

    project.layer_masks.clear();
    for (const auto& [id, mask] : state.layer_masks) {
        if (project.layer(id) && !mask.isNull()) {
            project.layer_masks.emplace(id, mask.convertToFormat(QImage::Format_Grayscale8));
        }
    }
    project.layer_mask_archive_entries.clear();
    if (state.layer_mask_store) {
        project.layer_mask_archive_path = state.layer_mask_store->archive_path;
        for (const auto& [id, name] : state.layer_mask_store->archive_entries) {
            if (project.layer(id) && !name.isEmpty() && !project.layer_masks.count(id)) {
                project.layer_mask_archive_entries.emplace(id, name);
            }
        }
    } else {
        project.layer_mask_archive_path.clear();
    }
    project.layer_mask_revisions.clear();
    for (const auto& [id, revision] : state.layer_mask_revisions) {
        if (project.has_layer_mask(id)) project.layer_mask_revisions[id] = std::max(1, revision);
    }

    if (state.timeline) project.restore_timeline_state(*state.timeline);

    project.scene_cache.clear();
    project.filter_cache.clear();
    project.text_cache.clear();
    project.modified = true;
}

}  // namespace ov
