#pragma once
// The scene-wide design state, captured before and after a design edit so the
// edit undoes as one step, and put back on undo and redo.

#include <QImage>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>

#include "core/json_util.h"
#include "core/layers/timeline_snapshot.h"

namespace ov {

class RasterProject;

// Masks are sharing copies of the live masks and the timeline snapshot shares
// its images and bytes the same way, so taking a snapshot copies no pixels;
// everything else is held by value. A snapshot is never changed once taken.
struct DesignSnapshot {
    // None keeps the scene's size on restore.
    std::optional<int> width;
    std::optional<int> height;
    QString background_color;
    bool transparent_background = false;
    QStringList project_palette;
    QStringList color_history;
    // The layer and group records of the project file, bottom layer first.
    Json layers = Json::array();
    Json groups = Json::array();
    QString active_layer;
    QString active_group;
    // Layer id -> mask image, non-null masks only.
    std::map<QString, QImage> layer_masks;
    struct MaskStore {
        QString archive_path;
        // Layer id -> archive member name.
        std::map<QString, QString> archive_entries;

        bool operator==(const MaskStore&) const = default;
    };
    // None clears the scene's mask archive binding on restore.
    std::optional<MaskStore> layer_mask_store;
    std::map<QString, int> layer_mask_revisions;
    // None leaves the timing as it is on restore.
    std::optional<TimelineSnapshot> timeline;

    // By value: records key by key, images by content. Parts shared with the
    // other side compare at once.
    bool operator==(const DesignSnapshot&) const = default;
};

// Changes nothing in the scene.
DesignSnapshot snapshot_design_state(RasterProject& project);

// Makes the scene match the snapshot: size (at least 64), background,
// palette, colour history, layers (one raster layer "Drawing 1" when none)
// and groups, active layer and group, masks, mask binding and revisions, then
// the timing; clears the scene, filter and text caches and marks the scene
// modified. Every record is read before anything changes, so a record that
// cannot be read raises with the scene as it was.
void restore_design_state(RasterProject& project, const DesignSnapshot& state);

// The scene state that applying one design entry gives: `current` with what
// the entry changed between `other` (the side the scene is at) and `target`
// (the side to go to) taken from `target`. Layer and group records are
// compared field by field, drawings (a key with its bytes, image, marks and
// off-canvas tiles) and masks as snapshot equality compares them, the stack
// by order: a layer or group the entry added goes, one it removed comes back
// at its place, one it moved goes to its place among its neighbours. Every
// other record, field, drawing and value keeps the current one. None when a
// layer or group the entry changed is gone from `current`.
std::optional<DesignSnapshot> merge_design_change(const DesignSnapshot& current, const DesignSnapshot& other,
                                                  const DesignSnapshot& target);

// The entry's side `other`, kept for the apply back from `target`, brought up
// to date before an apply from `other` to `target`: each layer or group that
// apply removes (the entry added it, or it is one the entry removed and an
// earlier apply brought back) takes what the scene holds of it (record,
// place, drawings, mask, track), so it comes back as it went. None when the
// apply removes nothing. Changes nothing in the scene.
std::optional<DesignSnapshot> refreshed_design_side(RasterProject& project, const DesignSnapshot& other,
                                                    const DesignSnapshot& target);

// Applies one design entry to the scene as merge_design_change gives it, with
// the restore above; group members are gathered again under their group.
// False, with the scene unchanged, when the entry cannot be applied.
bool apply_design_change(RasterProject& project, const DesignSnapshot& target, const DesignSnapshot& other);

}  // namespace ov
