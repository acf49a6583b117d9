#pragma once
// Applies one side of a raster command through the history's own code, so
// that canvas tests can check that undo gives back the exact pixels and redo
// the edit.

#include <QColor>
#include <QImage>
#include <QRect>
#include <map>
#include <utility>

#include "core/history_command.h"

namespace ov {
class RasterProject;
}

namespace ov::test {

// Undo (redo false) or redo one raster command (apply_raster_step).
void apply_raster_command(RasterProject& project, const HistoryCommand& command, bool redo);

// Fills a rectangle of a key (made a key first) and marks it dirty, as an
// earlier edit would have left it.
void paint_key_rect(RasterProject& project, int frame, const QString& layer_id, const QRect& rect, const QColor& color);

// Everything a raster edit can change on one key: the canvas image (null when
// the frame is no key) and the off-canvas tiles by (tile x, tile y).
struct KeyPixels {
    bool is_key = false;
    QImage image;
    std::map<std::pair<int, int>, QImage> tiles;
};
KeyPixels key_pixels(RasterProject& project, int frame, const QString& layer_id);
// Gives an empty text when equal, else what differs first.
std::string compare_key_pixels(const KeyPixels& expected, const KeyPixels& actual);

}  // namespace ov::test
