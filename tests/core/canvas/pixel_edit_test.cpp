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
// only in the project file; the file is then removed, so the tile cannot be read.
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

// A tile that cannot be read shows empty, and an edit over it goes on: the
// new key's copy of it is shown empty, the held key keeps its stored one.
TEST(PixelEditUnreadable, AnEditOverATileThatCannotBeReadGoesOn) {
    UnreadableTiles scene;
    RasterProject& project = *scene.project;
    project.current_frame = 2;
    RasterCanvas canvas{&project};
    QSignalSpy commands(&canvas, &RasterCanvas::undo_command);
    QPainterPath selection;
    selection.addRect(QRectF(-60, 4, 160, 100));  // over the tile
    CanvasProbe::selection(canvas).selection_path = selection;

    // A move makes frame 2 a copy of the held key.
    EXPECT_TRUE(canvas.apply_selection_transform(5, 0));
    EXPECT_EQ(commands.count(), 1);
    EXPECT_TRUE(project.exact(scene.layer_id, 2));
    EXPECT_EQ(project.offcanvas_archive_entries.count({1, scene.layer_id, -1, 0}), 1u);
    // The new key's copy of the tile is what could not be read.
    EXPECT_EQ(project.unreadable_frames, (std::set<FrameKey>{{2, scene.layer_id}}));
}

}  // namespace
}  // namespace ov::test
