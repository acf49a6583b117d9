#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QSignalSpy>
#include <memory>

#include "core/canvas/raster_canvas.h"
#include "core/layers/raster_project.h"
#include "support/canvas_helpers.h"
#include "support/image_assert.h"
#include "support/raster_history.h"

namespace ov::test {
namespace {

// A loaded scene whose held key at frame 1 has an off-canvas tile that is
// only in the project file; the file is then removed, so reading the tile fails.
struct UnreadableTiles {
    TempDir dir;
    std::unique_ptr<RasterProject> project;
    QString layer_id;

    UnreadableTiles() {
        const QString path = dir.file(QStringLiteral("scene.ombrevale2d"));
        {
            RasterProject source{320, 240};
            paint_key_rect(source, 1, source.active_layer_id, QRect(20, 20, 60, 60), Qt::blue);
            ImageHandle tile = source.edit_offcanvas_tile(1, source.active_layer_id, -1, 0);
            QPainter painter(tile.get());
            painter.fillRect(QRect(0, 0, 16, 16), Qt::red);
            painter.end();
            source.mark_offcanvas_dirty(1, source.active_layer_id, -1, 0);
            source.save(path);
        }
        project = RasterProject::load(path);
        layer_id = project->active_layer_id;
        project->decode(1, layer_id);  // the canvas image is in memory, the tile only in the file
        QFile::remove(path);
    }
};

TEST(PixelEditRollback, AnEditThatFailsLeavesNoKeyBehind) {
    UnreadableTiles scene;
    RasterProject& project = *scene.project;
    project.current_frame = 2;
    RasterCanvas canvas{&project};
    QStringList statuses;
    QObject::connect(&canvas, &RasterCanvas::status_changed, [&](const QString& text) { statuses << text; });
    QSignalSpy commands(&canvas, &RasterCanvas::undo_command);
    QPainterPath selection;
    selection.addRect(QRectF(-60, 4, 160, 100));  // over the tile
    CanvasProbe::selection(canvas).selection_path = selection;

    // A move makes frame 2 a copy of the held key; the tile under the selection cannot be read.
    EXPECT_FALSE(canvas.apply_selection_transform(5, 0));
    EXPECT_EQ(commands.count(), 0);
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_FALSE(project.exact(scene.layer_id, 2)) << "the failed edit's key hides the held drawing";
}

}  // namespace
}  // namespace ov::test
