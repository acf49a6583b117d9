#pragma once
// A capture of a scene's whole timing state for undo, and the cheap value that
// tells whether two such states differ.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/animation/animation.h"
#include "core/json_util.h"
#include "core/layers/frame_key_map.h"
#include "core/layers/helpers.h"
#include "core/layers/lazy_frame_store.h"

namespace ov {

// Images and byte strings are sharing copies of the live ones (Qt's implicit
// sharing): taking a snapshot neither copies pixels nor encodes anything.
// Archive entries name members of the archive that was current at capture
// time and are read only if a restored key is decoded later.
struct TimelineSnapshot {
    int fps = 24;
    int frame_start = 1;
    int frame_end = 120;
    int playback_start = 1;
    int playback_end = 120;
    int current_frame = 1;
    QString playback_mode = QStringLiteral("Cycle");

    // Layer id -> ascending key frames, for every entry of the scene's keys.
    std::map<QString, std::vector<int>> keys;
    FrameStoreSnapshot encoded_store;
    // The decoded image of every dirty key that is decoded.
    std::map<FrameKey, QImage> dirty_images;
    std::vector<FrameKey> dirty_keys;

    struct OffcanvasStore {
        QString archive_path;
        std::map<OffCanvasKey, QString> archive_entries;
        std::map<OffCanvasKey, QByteArray> memory;

        bool operator==(const OffcanvasStore& other) const {
            return archive_path == other.archive_path && archive_entries == other.archive_entries &&
                   std::equal(memory.begin(), memory.end(), other.memory.begin(), other.memory.end(),
                              [](const auto& a, const auto& b) {
                                  return a.first == b.first && same_bytes(a.second, b.second);
                              });
        }
    };
    OffcanvasStore offcanvas_store;
    std::map<OffCanvasKey, QImage> dirty_offcanvas_images;
    std::vector<OffCanvasKey> dirty_offcanvas_keys;
    // Sorted.
    MarkedKeys nonempty;

    std::map<int, CameraState> camera_keys;
    QString camera_interpolation = QStringLiteral("Ease In Out");
    std::map<QString, std::map<int, LayerTransformState>> layer_transform_keys;
    std::map<QString, QString> layer_interpolation;
    std::map<QString, std::map<int, LayerTransformState>> group_transform_keys;
    std::map<QString, QString> group_interpolation;
    std::map<QString, Json> animation_loops;

    // Non-null in-memory masks only.
    std::map<QString, QImage> layer_masks;
    struct MaskStore {
        QString archive_path;
        std::map<QString, QString> archive_entries;

        bool operator==(const MaskStore&) const = default;
    };
    MaskStore layer_mask_store;
    std::map<QString, int> layer_mask_revisions;

    // By value, images by content. Images and bytes that share their data
    // with the other side compare equal at once, so comparing two snapshots of
    // one unchanged scene reads no pixels, and nothing is ever decoded.
    bool operator==(const TimelineSnapshot&) const = default;
};

// A list that signatures taken while it stays the same share; compared by
// content, so lists built apart with the same items are equal.
template <class T>
struct SharedList {
    std::shared_ptr<const std::vector<T>> items;

    bool operator==(const SharedList& other) const {
        if (items == other.items) return true;
        const std::size_t a = items ? items->size() : 0;
        const std::size_t b = other.items ? other.items->size() : 0;
        if (a != b) return false;
        return a == 0 || *items == *other.items;
    }
};

// Equal exactly when the timing state is equal. Built from counters and
// membership only: no pixel is read and nothing is encoded. The lists of the
// layers that did not change are those of the scene's indexes, shared.
struct TimelineSignature {
    int fps = 0;
    int frame_start = 0;
    int frame_end = 0;
    int playback_start = 0;
    int playback_end = 0;
    int current_frame = 0;
    QString playback_mode;
    // Per layer id of the scene's keys, in id order: each key frame with its
    // frame revision, so that replacing a key's drawing in place counts as a
    // change.
    std::vector<std::pair<QString, SharedList<std::pair<int, int>>>> keys;
    // Layer id -> its frames ascending, for every layer with any, in id order.
    using LayerFrames = std::vector<std::pair<QString, SharedList<int>>>;
    LayerFrames stored_keys;
    LayerFrames dirty_keys;
    LayerFrames nonempty_keys;
    // Track keys as their normalized values, which is what their stored form holds.
    std::vector<std::pair<int, CameraState>> camera_keys;
    QString camera_interpolation;
    std::vector<std::pair<QString, std::vector<std::pair<int, LayerTransformState>>>> layer_tracks;
    std::vector<std::pair<QString, QString>> layer_interpolation;
    std::vector<std::pair<QString, std::vector<std::pair<int, LayerTransformState>>>> group_tracks;
    std::vector<std::pair<QString, QString>> group_interpolation;
    // Compact JSON of the loops with sorted keys.
    std::string loops;

    bool operator==(const TimelineSignature&) const = default;
};

}  // namespace ov
