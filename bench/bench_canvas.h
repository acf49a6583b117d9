#pragma once
// Canvas helpers of the benchmarks: the one reach into the canvas's private
// state (the canvas names CanvasProbe a friend; the tests have their own in
// their support library, linked into other programs), and undo of a tool's
// raster command between iterations.

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QTimer>

#include <optional>

#include "bench_support.h"
#include "core/brushes/tile_undo.h"
#include "core/canvas/raster_canvas.h"
#include "core/layers/raster_project.h"

namespace ov {

struct CanvasProbe {
    // Runs the pending region refresh at once.
    static void flush_refresh_now(RasterCanvas& canvas) {
        canvas._refresh_timer->stop();
        canvas._flush_refresh_region();
    }
    static QPainterPath& selection_path(RasterCanvas& canvas) { return canvas._selection.selection_path; }
    static QImage& warp_preview_image(RasterCanvas& canvas) { return canvas._warp.warp_preview_image; }
    static QList<QPointF>& warp_target_points(RasterCanvas& canvas) { return canvas._warp.warp_target_points; }
};

namespace bench {

// Paints the command's before tiles back into its key and forgets the command.
inline void undo_raster_step(RasterProject& project, std::optional<HistoryCommand>& command) {
    if (!command) return;
    if (const RasterStep* step = command->raster()) {
        restore_tiles(*project.decode(step->frame, step->layer), step->before);
        project.mark_dirty(step->frame, step->layer);
    }
    command.reset();
}

// A canvas over a scene of one square layer of line art, keeping the last
// raster command the canvas emitted.
struct LineArtCanvasScene {
    LineArtCanvasScene(int side, unsigned seed) : project(side, side, 24), canvas(&project) {
        layer_id = project.active_layer_id;
        ImageHandle image = project.edit_image(1, layer_id);
        *image = make_line_art(side, side, seed, 900);
        project.mark_dirty(1, layer_id);
        QObject::connect(&canvas, &RasterCanvas::undo_command,
                         [this](const HistoryCommand& command) { last_command = command; });
    }

    void undo_last() { undo_raster_step(project, last_command); }

    RasterProject project;
    RasterCanvas canvas;
    QString layer_id;
    std::optional<HistoryCommand> last_command;
};

}  // namespace bench
}  // namespace ov
