#pragma once
// HistoryCommand: the one undo/redo record of the program. It names its target
// by frame number and layer id, never by pointer, so applying it can look the
// target up and refuse cleanly when it is gone.

#include <QByteArray>
#include <QImage>
#include <QMetaType>
#include <QPoint>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <variant>

#include "core/json_util.h"
#include "core/ordered_map.h"

namespace ov {

// Snapshot types filled in by the timeline and design-studio modules.
struct TimelineSnapshot;
struct DesignSnapshot;

// A 128-pixel tile as captured (an image) or as stored (PNG bytes).
using TileValue = std::variant<QImage, QByteArray>;
// (tile_x, tile_y) -> tile, in order of first capture.
using TileMap = OrderedMap<QPoint, TileValue>;
// (tile_x, tile_y) -> off-canvas tile; no value where no tile existed.
using OffcanvasTileMap = OrderedMap<QPoint, std::optional<QImage>>;

// A raster tile step: one side of it is painted back with restore_tiles.
struct RasterStep {
    int frame = 0;
    QString layer;
    TileMap before;
    TileMap after;
    // Present only when an off-canvas tile changed.
    std::optional<OffcanvasTileMap> offcanvas_before;
    std::optional<OffcanvasTileMap> offcanvas_after;
    // Absent reads as false.
    std::optional<bool> created_key;
    std::optional<bool> duplicate_held;
    // Whether making the key also copied the held drawing's off-canvas tiles
    // (not every edit that copies the held drawing does); absent reads as false.
    std::optional<bool> held_tiles_copied;
};

// "text": the layer's text data in its stored form on both sides.
struct TextStep {
    QString layer;
    Json before;
    Json after;
};

// "design": the scene-wide design state on both sides.
struct DesignStep {
    std::optional<int> frame;
    std::shared_ptr<const DesignSnapshot> before;
    std::shared_ptr<const DesignSnapshot> after;
};

// "timeline": the timing state on both sides.
struct TimelineStep {
    std::optional<int> frame;
    std::shared_ptr<const TimelineSnapshot> before;
    std::shared_ptr<const TimelineSnapshot> after;
};

// "animation": one transform key in its stored form; null where there was none.
struct AnimationStep {
    QString target;  // "camera", "group" or "layer"
    QString layer;   // empty for the camera
    std::optional<int> frame;
    Json before;
    Json after;
    QString before_interpolation;
    QString after_interpolation;
};

// "colour": a layer's colour adjustments in their stored form.
struct ColourStep {
    QString layer;
    std::optional<int> frame;
    Json before;
    Json after;
};

struct HistoryCommand {
    using Step = std::variant<RasterStep, TextStep, DesignStep, TimelineStep, AnimationStep, ColourStep>;

    Step step;
    // A short description of the edit; never shown by the history.
    std::optional<QString> label;
    // The history's byte estimate, computed once when the entry is pushed.
    std::optional<qint64> estimated_bytes;

    // "" for a raster step, else "text", "design", "timeline", "animation" or "colour".
    QString type() const;
    bool is_raster() const { return std::holds_alternative<RasterStep>(step); }
    RasterStep* raster() { return std::get_if<RasterStep>(&step); }
    const RasterStep* raster() const { return std::get_if<RasterStep>(&step); }
};

}  // namespace ov

Q_DECLARE_METATYPE(ov::HistoryCommand)
