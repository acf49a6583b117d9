#pragma once
// Tile-by-tile undo of one raster operation on one layer image.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/history_command.h"
#include "core/ordered_map.h"

namespace ov {

class RasterProject;

// Receives the area a paint step is about to change, before it changes.
class CaptureSink {
public:
    virtual ~CaptureSink() = default;
    virtual void capture(const QRectF& rect) = 0;
    // As capture, but the copies may wait: copy_rows(top, bottom) copies
    // image rows [top, bottom) of what is waiting, and must run before those
    // rows change (band painters call it for their own rows, side by side);
    // settle() copies the rest and must run before any other pixel changes.
    virtual void claim(const QRectF& rect) { capture(rect); }
    virtual void copy_rows(int, int) {}
    virtual void settle() {}
};

// Ignores every capture: for off-canvas tiles and workspace patches, whose
// undo state is captured separately.
class NoOpUndo final : public CaptureSink {
public:
    void capture(const QRectF&) override {}
};

// Records the first state of every TILE_SIZE tile an operation touches, inside
// the canvas only, and yields the tiles that changed.
class TileUndo final : public CaptureSink {
public:
    // `image` is the live layer image being edited (the cache's own handle);
    // the project is read for its width and height at every capture.
    TileUndo(const RasterProject& project, int frame, const QString& layer_id, std::shared_ptr<QImage> image);

    // Copies the tiles under `rect` that are not recorded yet. Call before the
    // pixels in `rect` change.
    void capture(const QRect& rect);
    // The rectangle's aligned integer rectangle is captured.
    void capture(const QRectF& rect) override;
    // The tiles under `rect` not recorded yet are recorded at once, their
    // pixels copied by copy_rows and settle. Images with a colour table are
    // copied at once.
    void claim(const QRect& rect);
    void claim(const QRectF& rect) override;
    // Safe from several threads at once for disjoint row ranges.
    void copy_rows(int top, int bottom) override;
    void settle() override;

    // The raster step of the changed tiles, or no value when nothing changed.
    // With compare_pixels false every captured tile is kept. Empties `before`.
    std::optional<HistoryCommand> finish(bool compare_pixels = true);

    static QRect _tile_rect(int tile_x, int tile_y);
    // False for different sizes or formats; else pixel equality.
    static bool _images_equal(const QImage& left, const QImage& right);

    const RasterProject& project;
    const int frame;
    const QString layer_id;
    const std::shared_ptr<QImage> image;
    // (tile_x, tile_y) -> first copy, in order of first capture.
    OrderedMap<QPoint, QImage> before;

private:
    // A recorded tile whose pixels are not copied yet.
    struct Waiting {
        uchar* bits;
        qsizetype stride;
        QRect area;  // the tile inside the image, in image coordinates
    };
    // The canvas part of `rect`'s tiles, or an empty rectangle.
    QRect _canvas_area(const QRect& rect) const;
    std::vector<QPoint> _missing(const QRect& area) const;
    void _copy_waiting_rows(int top, int bottom) const;

    std::vector<Waiting> _waiting;
    // Row ranges copy_rows has copied since the last settle.
    std::mutex _copied_mutex;
    std::vector<std::pair<int, int>> _copied;
};

// Paints one side of a raster step into `image`, each tile replacing the pixels
// under it, alpha included. PNG tiles that do not decode restore as transparent.
void restore_tiles(QImage& image, const TileMap& state);

}  // namespace ov
