/*
 * Lets a test compare one layer key before and after a raster command is undone or redone. A test
 * paints pixels, takes a snapshot, runs one side of the command, takes a second snapshot and gets
 * text naming the first difference. The snapshots hold deep copies, so later edits to the project
 * cannot change them.
 */
#include "support/raster_history.h"

#include <QPainter>
#include <string>

#include "core/brushes/tile_undo.h"
#include "core/history_apply.h"
#include "core/layers/raster_project.h"

namespace ov::test {

void apply_raster_command(RasterProject& project, const HistoryCommand& command, bool redo) {
    // A command without a raster step is ignored and leaves the project as it was.
    if (const RasterStep* step = command.raster()) apply_raster_step(project, *step, redo);
}

void paint_key_rect(RasterProject& project, int frame, const QString& layer_id, const QRect& rect, const QColor& color) {
    ImageHandle image = project.edit_image(frame, layer_id);
    QPainter painter(image.get());
    painter.fillRect(rect, color);
    // Painting ends before the key is marked dirty, so the project is told only once the pixels
    // are final.
    painter.end();
    project.mark_dirty(frame, layer_id);
}

KeyPixels key_pixels(RasterProject& project, int frame, const QString& layer_id) {
    KeyPixels out;
    out.is_key = project.exact(layer_id, frame);
    // The image stays null and the tiles empty, so two snapshots of frames without a key compare
    // equal.
    if (!out.is_key) return out;
    out.image = project.decode(frame, layer_id)->copy();
    for (const OffCanvasKey& key : project._offcanvas_keys_for_frame_layer(frame, layer_id)) {
        ImageHandle tile = project.decode_offcanvas_tile(frame, layer_id, key.tile_x, key.tile_y);
        // Fully transparent tiles are left out, so a blank tile and an absent one count as the
        // same.
        if (tile && image_has_visible_alpha(*tile)) out.tiles[{key.tile_x, key.tile_y}] = tile->copy();
    }
    return out;
}

std::string compare_key_pixels(const KeyPixels& expected, const KeyPixels& actual) {
    if (expected.is_key != actual.is_key) {
        return expected.is_key ? "the frame should be a key" : "the frame should not be a key";
    }
    if (expected.image.size() != actual.image.size()) return "canvas images differ in size";
    // QImage equality also compares the pixel format, so both sides are converted first.
    if (expected.image.convertToFormat(QImage::Format_ARGB32_Premultiplied) !=
        actual.image.convertToFormat(QImage::Format_ARGB32_Premultiplied)) {
        return "canvas images differ";
    }
    for (const auto& [at, tile] : expected.tiles) {
        auto it = actual.tiles.find(at);
        if (it == actual.tiles.end()) {
            return "off-canvas tile (" + std::to_string(at.first) + ", " + std::to_string(at.second) + ") is missing";
        }
        if (it->second != tile) {
            return "off-canvas tile (" + std::to_string(at.first) + ", " + std::to_string(at.second) + ") differs";
        }
    }
    // The loop above sees only expected tiles. With (0, 1) expected and (0, 1) and (2, 0) present,
    // it passes, and (2, 0) is reported here.
    for (const auto& [at, tile] : actual.tiles) {
        if (!expected.tiles.count(at)) {
            return "unexpected off-canvas tile (" + std::to_string(at.first) + ", " + std::to_string(at.second) + ")";
        }
    }
    return {};
}

}  // namespace ov::test
