/*
 * Checks equality of timeline snapshots at three levels: the whole project, the frame store inside
 * a snapshot, and the ordered map. The project test takes a snapshot before and after an edit,
 * while the other two build their values by hand and vary one detail at a time.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/layers/raster_project.h"
#include "core/ordered_map.h"
#include "support/raster_history.h"

namespace ov::test {
namespace {

TEST(TimelineSnapshotEquality, SnapshotsCompareByValue) {
    struct Case {
        const char* name;
        std::function<void(RasterProject&, const QString&)> edit;
        bool changes;
    };
    const std::vector<Case> cases = {
        {"nothing", [](RasterProject&, const QString&) {}, false},
        {"a commit of the dirty key",
         [](RasterProject& p, const QString& id) {
             p.commit(FrameKey{1, id});
         },
         true},
        {"a pixel of a dirty key",
         [](RasterProject& p, const QString& id) {
             // The pixel lies inside the rectangle painted at (4, 4), so a single pixel changes
             // from red to green. Even that must make the snapshots unequal.
             p.edit_image(1, id)->setPixelColor(5, 5, Qt::green);
             p.mark_dirty(1, id);
         },
         true},
        {"a camera key", [](RasterProject& p, const QString&) { p.set_camera_key(3, CameraState()); }, true},
        {"the playback mode", [](RasterProject& p, const QString&) { p.playback_mode = QStringLiteral("Once"); }, true},
        {"the current frame", [](RasterProject& p, const QString&) { p.current_frame = 2; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RasterProject project(96, 64);
        const QString id = project.active_layer_id;
        paint_key_rect(project, 1, id, QRect(4, 4, 8, 8), Qt::red);
        paint_key_rect(project, 5, id, QRect(4, 4, 8, 8), Qt::blue);
        // Frame 5 is committed while frame 1 stays dirty, so the snapshot covers both a stored
        // drawing and one not yet written.
        project.commit(FrameKey{5, id});
        const TimelineSnapshot before = project.snapshot_timeline_state();
        c.edit(project, id);
        EXPECT_EQ(!(project.snapshot_timeline_state() == before), c.changes);
    }
}

TEST(TimelineSnapshotEquality, StoredBytesCompareByContentAsWellAsByIdentity) {
    FrameStoreSnapshot a;
    a.memory.insert_or_assign(FrameKey{1, QStringLiteral("layer_a")}, QByteArray("png bytes"));
    // The copy shares its byte buffer with the first, so this equality could be settled by
    // identity alone.
    FrameStoreSnapshot b = a;
    EXPECT_EQ(a, b);
    // Equal bytes in a buffer of their own.
    b.memory.insert_or_assign(FrameKey{1, QStringLiteral("layer_a")}, QByteArray("png ") + QByteArray("bytes"));
    EXPECT_EQ(a, b);
    // Same length and only the last byte differs, so comparing sizes would not be enough.
    b.memory.insert_or_assign(FrameKey{1, QStringLiteral("layer_a")}, QByteArray("png bytez"));
    EXPECT_FALSE(a == b);
    // Starts again from equal stores, so that the archive path is the only difference.
    b = a;
    b.archive_path = QStringLiteral("/elsewhere.ombrevale2d");
    EXPECT_FALSE(a == b);
}

TEST(TimelineSnapshotEquality, OrderedMapsAreEqualWithTheSameItemsInTheSameOrder) {
    OrderedMap<QString, int> a;
    a.insert_or_assign(QStringLiteral("x"), 1);
    a.insert_or_assign(QStringLiteral("y"), 2);
    OrderedMap<QString, int> b;
    b.insert_or_assign(QStringLiteral("y"), 2);
    b.insert_or_assign(QStringLiteral("x"), 1);
    EXPECT_FALSE(a == b);
    // Erasing "y" and inserting it again moves it behind "x", which gives the order of the first
    // map.
    b.erase(QStringLiteral("y"));
    b.insert_or_assign(QStringLiteral("y"), 2);
    EXPECT_EQ(a, b);
    // Keys and order still match here; only the value differs.
    b.insert_or_assign(QStringLiteral("y"), 3);
    EXPECT_FALSE(a == b);
}

}  // namespace
}  // namespace ov::test
