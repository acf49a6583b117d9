/*
 * Tests the 128 x 128 tiles that hold a layer's pixels outside the canvas. A tile can be present
 * as a decoded image, as encoded PNG bytes or as the name of an archive member, and the tests
 * plant entries in these stores to see how lookups, copies and removals combine them. Pixels enter
 * through a region write, or by editing a tile and then marking it dirty; a commit turns the dirty
 * image into bytes, and a later decode reads them back. Two counters, one for the whole project
 * and one per frame and layer, show whether a step counted as a change.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <QFile>
#include <QPainter>
#include <algorithm>
#include <map>
#include <set>

#include "core/constants.h"
#include "core/errors.h"
#include "core/layers/raster_project.h"
#include "support/image_assert.h"
#include "support/zip_fixture.h"

namespace ov {
namespace {

using Tiles = std::vector<QPoint>;

// The fill replaces the uninitialised memory of a new QImage, so a transparent colour gives pixels
// of exactly 0.
QImage filled(int width, int height, QColor colour) {
    QImage image(width, height, argb32());
    image.fill(colour);
    return image;
}

// A patch with a different colour at every pixel, so that a shifted copy shows.
QImage gradient_patch(int width, int height) {
    // Writing through QRgb pointers needs a format with 32 bits per pixel.
    QImage image(width, height, argb32());
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Red and green wrap at 256 but do not repeat within 256 columns or rows, as 7 and 5 are
        // odd: pixel (40, 10) gets red 280 & 255 = 24, green 50 and blue 50. Alpha is fully
        // opaque, so no part of a patch can count as empty and get its tile deleted.
        for (int x = 0; x < width; ++x) row[x] = qRgba((x * 7) & 255, (y * 5) & 255, (x + y) & 255, 255);
    }
    return image;
}

// A frame and layer without an entry count as revision 0. Using find keeps the lookup from adding
// an entry to the project under test.
int revision_of(const RasterProject& scene, int frame, const QString& layer_id) {
    auto it = scene.frame_revisions.find(FrameKey{frame, layer_id});
    return it == scene.frame_revisions.end() ? 0 : it->second;
}

// Drops the order of the keys, so callers compare just which tiles exist. The order itself is
// tested on the key list directly.
std::set<std::pair<int, int>> tile_positions(const RasterProject& scene, int frame, const QString& layer_id) {
    std::set<std::pair<int, int>> out;
    for (const OffCanvasKey& key : scene._offcanvas_keys_for_frame_layer(frame, layer_id)) {
        out.insert({key.tile_x, key.tile_y});
    }
    return out;
}

using test::write_zip;

// A 200 x 150 canvas: tile (0, 0) lies inside it, (1, 0) and (0, 1) straddle
// its right and bottom edges.
struct Scene {
    RasterProject project{200, 150};
    // Initialised after project because members are built in declaration order; swapping the two
    // would read an unbuilt project.
    QString id = project.layers.front()->id;
};

// ---- Geometry ----------------------------------------------------------------

TEST(OffcanvasGeometry, TileCoordinatesOnA1080pCanvas) {
    RasterProject scene(1920, 1080);
    struct Case {
        QRectF rect;
        Tiles expected;
    };
    // The workspace reaches one canvas size beyond each side, here x -1920 to 3840 and y -1080 to
    // 2160. Right and bottom edges are exclusive: a width of 128 from x = 0 stays in column 0,
    // while 128.5 reaches column 1. The rectangle at (1800, 1000) touches rows 7 and 8, but row 7
    // ends at y = 1024, inside the canvas, so (14, 8) alone is listed. Zero-sized, NaN and far-off
    // rectangles give an empty list.
    const std::vector<Case> cases = {
        {QRectF(-1, -1, 2, 2), {{-1, -1}, {0, -1}, {-1, 0}}},
        {QRectF(1800, 1000, 100, 100), {{14, 8}}},
        {QRectF(0, -10, 128, 5), {{0, -1}}},
        {QRectF(0, -10, 128.5, 5), {{0, -1}, {1, -1}}},
        {QRectF(100, 100, 500, 500), {}},
        {QRectF(-5000, -5000, 10, 10), {}},
        {QRectF(-1920, -1080, 0, 100), {}},
        {QRectF(qQNaN(), 0, 10, 10), {}},
        // Clipped to the workspace first: the far corner tiles only.
        {QRectF(3700, 2100, 500, 500), {{28, 16}, {29, 16}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scene.offcanvas_tile_coordinates(c.rect), c.expected) << c.rect.x() << "," << c.rect.y();
    }
    // An integer rectangle is taken as the area it covers.
    EXPECT_EQ(scene.offcanvas_tile_coordinates(QRect(0, -10, 128, 5)), Tiles({{0, -1}}));
    // Tile coordinates scale by 128 from the canvas origin, so negative ones lie left of it or
    // above it.
    EXPECT_EQ(RasterProject::_tile_scene_rect(-1, -2), QRectF(-128, -256, 128, 128));
}

TEST(OffcanvasGeometry, WholeWorkspaceListsEveryOutsideTileInRowOrder) {
    RasterProject scene(1920, 1080);
    const Tiles tiles = scene.offcanvas_tile_coordinates(scene.workspace_rect());
    // Columns -15 to 29 and rows -9 to 16 make 45 x 26 = 1170 tiles. The 15 x 8 = 120 that lie
    // fully inside the canvas are left out, which gives 1050.
    ASSERT_EQ(tiles.size(), 1050u);
    EXPECT_EQ(tiles.front(), QPoint(-15, -9));
    EXPECT_EQ(tiles.back(), QPoint(29, 16));
    // Rows come first and columns second, the order that the key list and the display list also
    // follow.
    EXPECT_TRUE(std::is_sorted(tiles.begin(), tiles.end(), [](const QPoint& a, const QPoint& b) {
        return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x();
    }));
    for (const QPoint& tile : tiles) {
        EXPECT_FALSE(tile.x() >= 0 && tile.x() <= 14 && tile.y() >= 0 && tile.y() <= 7) << tile.x() << "," << tile.y();
    }
    // Row 8 covers y 1024 to 1152 and so crosses the bottom edge at 1080. Column 14 ends exactly
    // at 1920, which is why no column straddles the right edge.
    EXPECT_NE(std::find(tiles.begin(), tiles.end(), QPoint(14, 8)), tiles.end());
}

// ---- Region writes and reads -------------------------------------------------

TEST(OffcanvasRegions, WriteAcrossTheCanvasEdgeMakesExactlyTheTouchedTiles) {
    struct Case {
        const char* name;
        QRect rect;
        std::set<std::pair<int, int>> tiles;
    };
    // With a 200 x 150 canvas the workspace starts at (-200, -150), so "far above" touches its top
    // edge. Its x range -150 to -130 lies beyond -128 and falls into column -2. "Right edge, two
    // rows" crosses y = 128, the border between rows 0 and 1.
    const std::vector<Case> cases = {
        {"top-left corner", QRect(-10, -10, 30, 30), {{-1, -1}, {0, -1}, {-1, 0}}},
        {"bottom-right corner", QRect(190, 140, 20, 20), {{1, 1}}},
        {"right edge, two rows", QRect(195, 100, 10, 60), {{1, 0}, {1, 1}}},
        {"far above", QRect(-150, -150, 20, 20), {{-2, -2}}},
        {"inside the canvas", QRect(10, 10, 50, 50), {}},
    };
    for (const Case& c : cases) {
        // A new scene for each case keeps tiles of earlier cases out of the counts.
        Scene s;
        const QImage patch = gradient_patch(c.rect.width(), c.rect.height());
        s.project.write_layer_workspace_region(1, s.id, c.rect, patch);
        EXPECT_EQ(tile_positions(s.project, 1, s.id), c.tiles) << c.name;
        // The tiles were just created by the write, so each must be waiting for a commit.
        EXPECT_EQ(s.project.offcanvas_dirty.size(), c.tiles.size()) << c.name;
        // Reading the region back gives the patch, canvas and tile parts alike.
        EXPECT_IMAGES_EQ(patch, s.project.render_layer_workspace_region(1, s.id, c.rect)) << c.name;
        // A region that overlaps the canvas must mark the canvas image as well as the tiles. The
        // check is one-way: it says nothing about regions that lie wholly outside.
        EXPECT_TRUE(s.project.dirty.count({1, s.id}) || !c.rect.intersects(QRect(0, 0, 200, 150))) << c.name;
    }
}

TEST(OffcanvasRegions, TilePixelsNeverReachIntoTheCanvas) {
    Scene s;
    // Tile (1, 0) spans x 128..255; its part left of x = 200 lies on the canvas.
    ImageHandle tile = s.project.edit_offcanvas_tile(1, s.id, 1, 0);
    // Fills the whole tile, including the columns that lie under the canvas, to prove that reading
    // ignores those.
    tile->fill(Qt::red);
    s.project.mark_offcanvas_dirty(1, s.id, 1, 0);
    const QImage region = s.project.render_layer_workspace_region(1, s.id, QRectF(190, 0, 20, 10));
    ASSERT_EQ(region.size(), QSize(20, 10));
    // The region starts at x = 190, so pixel 9 is x = 199, the last canvas column, and pixel 10 is
    // x = 200, the first one taken from the tile. The canvas was never painted and reads as 0.
    EXPECT_EQ(region.pixel(9, 5), 0u) << "canvas side shows the canvas image";
    EXPECT_EQ(region.pixel(10, 5), QColor(Qt::red).rgba());
}

TEST(OffcanvasRegions, RegionIsWidenedToWholePixelsAndEmptyOutsideTheWorkspace) {
    Scene s;
    // From -0.5 to 0.5 the edges round outwards to -1 and 1, two pixels each way.
    EXPECT_EQ(s.project.render_layer_workspace_region(1, s.id, QRectF(-0.5, -0.5, 1, 1)).size(), QSize(2, 2));
    EXPECT_TRUE(s.project.render_layer_workspace_region(1, s.id, QRectF(-900, 0, 10, 10)).isNull());
    // Two writes that must do nothing: one lies left of the workspace edge at x = -200, the other
    // has a valid region but a null patch. Neither may create a tile or set the modified flag.
    s.project.write_layer_workspace_region(1, s.id, QRectF(-900, 0, 10, 10), filled(10, 10, Qt::red));
    s.project.write_layer_workspace_region(1, s.id, QRectF(-10, 0, 10, 10), QImage());
    EXPECT_TRUE(s.project.offcanvas_decoded.empty());
    EXPECT_FALSE(s.project.modified);
}

TEST(OffcanvasRegions, TransparentPatchDeletesATileAndLeavesNoTraceElsewhere) {
    Scene s;
    const QRect above(-40, -40, 20, 20);  // tile (-1, -1) only
    s.project.write_layer_workspace_region(1, s.id, above, filled(20, 20, Qt::blue));
    // The commit puts the tile into the encoded store as well, so the deletion below has to clear
    // more than the decoded image.
    s.project.commit_offcanvas({1, s.id, -1, -1});
    ASSERT_TRUE(s.project.offcanvas_encoded.count({1, s.id, -1, -1}));
    const int revision = s.project.offcanvas_revision;
    const int frame_revision = revision_of(s.project, 1, s.id);

    s.project.write_layer_workspace_region(1, s.id, above, filled(20, 20, Qt::transparent));
    EXPECT_FALSE(s.project.has_offcanvas_tile(1, s.id, -1, -1));
    EXPECT_EQ(s.project.offcanvas_revision, revision + 1);
    EXPECT_GT(revision_of(s.project, 1, s.id), frame_revision);

    const int after = s.project.offcanvas_revision;
    // This region covers tiles that do not exist. Writing transparency there must neither create
    // them nor raise the revision, since nothing visible changed.
    s.project.write_layer_workspace_region(1, s.id, QRect(-190, -140, 20, 20), filled(20, 20, Qt::transparent));
    EXPECT_FALSE(s.project.has_offcanvas());
    EXPECT_EQ(s.project.offcanvas_revision, after);
}

TEST(OffcanvasRegions, PatchOnlyWritesTheRegionItCovers) {
    Scene s;
    ImageHandle tile = s.project.edit_offcanvas_tile(1, s.id, -1, 0);
    tile->fill(Qt::green);
    s.project.mark_offcanvas_dirty(1, s.id, -1, 0);
    // A patch larger than its region is cut to the region.
    s.project.write_layer_workspace_region(1, s.id, QRect(-20, 10, 10, 10), filled(50, 50, Qt::transparent));
    // The tile starts at x = -128, so scene x = -20 is its pixel 108. The region covers pixels 108
    // to 117 and rows 10 to 19; pixel 107 and row 20 are the nearest ones that must stay green.
    const QImage tile_image = *s.project.decode_offcanvas_tile(1, s.id, -1, 0);
    EXPECT_EQ(tile_image.pixel(128 - 20, 10), 0u);
    EXPECT_EQ(tile_image.pixel(128 - 21, 10), QColor(Qt::green).rgba());
    EXPECT_EQ(tile_image.pixel(128 - 20, 20), QColor(Qt::green).rgba());
}

TEST(OffcanvasRegions, WriteRaisesTheEditErrors) {
    Scene s;
    ASSERT_TRUE(s.project.add_text_layer());
    // The new text layer is at the back of the list, while s.id still names the raster layer at
    // the front.
    const QString text_id = s.project.layers.back()->id;
    const QImage patch = filled(4, 4, Qt::red);
    EXPECT_THROW(s.project.write_layer_workspace_region(1, "layer_nobody", QRect(-4, 0, 4, 4), patch),
                 InvalidValueError);
    EXPECT_THROW(s.project.write_layer_workspace_region(1, text_id, QRect(-4, 0, 4, 4), patch), WrongTypeError);
    // Locked last, so that the two checks above cannot fail because of the lock.
    s.project.layer(s.id)->locked = true;
    EXPECT_THROW(s.project.write_layer_workspace_region(1, s.id, QRect(-4, 0, 4, 4), patch), PermissionError);
    // None of the three refused writes may leave a tile behind, so the checks have to come before
    // any tile is created.
    EXPECT_FALSE(s.project.has_offcanvas());
}

TEST(OffcanvasRegions, TileOnlyWriteOnANewKeyKeepsTheCopiedDrawing) {
    Scene s;
    ImageHandle first = s.project.edit_image(1, s.id);
    first->fill(Qt::red);
    s.project.mark_dirty(1, s.id);
    // Frame 5 becomes a key copied from key 1; only a tile is written.
    s.project.write_layer_workspace_region(5, s.id, QRect(-20, 0, 10, 10), filled(10, 10, Qt::blue));
    ASSERT_TRUE(s.project.exact(s.id, 5));
    // Away from the playhead the key leaves the cache.
    s.project.evict_around(2);
    ASSERT_FALSE(s.project.decoded.contains({5, s.id}));
    EXPECT_IMAGES_EQ(filled(200, 150, Qt::red), *s.project.decode(5, s.id));
}

// ---- Tile life cycle ---------------------------------------------------------

TEST(OffcanvasTiles, PaintMarkAndCommitThroughTheCachedImage) {
    Scene s;
    const int frame_revision = revision_of(s.project, 1, s.id);
    ImageHandle tile = s.project.edit_offcanvas_tile(1, s.id, -1, -2);
    EXPECT_TRUE(s.project.offcanvas_dirty.empty()) << "editing alone marks nothing";
    // The temporary painter ends with this statement, so painting is finished before the tile is
    // compared.
    QPainter(tile.get()).fillRect(3, 4, 5, 6, QColor(10, 200, 30, 255));
    EXPECT_IMAGES_EQ(*tile, *s.project.decode_offcanvas_tile(1, s.id, -1, -2)) << "paint reaches the cache";

    s.project.mark_offcanvas_dirty(1, s.id, -1, -2);
    // Marking is what raises both counters and flags the frame as non-empty; painting through the
    // handle is not noticed by itself.
    EXPECT_EQ(s.project.offcanvas_revision, 1);
    EXPECT_EQ(revision_of(s.project, 1, s.id), frame_revision + 1);
    EXPECT_TRUE(s.project.nonempty.count({1, s.id}));
    EXPECT_TRUE(s.project.modified);

    const OffCanvasKey key{1, s.id, -1, -2};
    // Plants an older archive entry for the same tile. The commit must drop it, as the new bytes
    // replace what the archive holds.
    s.project.offcanvas_archive_entries[key] = "offcanvas/1/old.png";
    s.project.commit_offcanvas(key);
    EXPECT_FALSE(s.project.offcanvas_dirty.count(key));
    EXPECT_FALSE(s.project.offcanvas_archive_entries.count(key));
    ASSERT_TRUE(s.project.offcanvas_encoded.count(key));
    EXPECT_IMAGES_EQ(*tile, image_from_png(s.project.offcanvas_encoded.at(key), TILE_SIZE, TILE_SIZE));
}

TEST(OffcanvasTiles, CommittingATransparentDirtyTileDeletesIt) {
    Scene s;
    const OffCanvasKey key{1, s.id, 2, -1};
    // The stored red bytes must go too; if only the decoded image were dropped, the tile would
    // come back red at the next decode.
    s.project.offcanvas_encoded[key] = png_bytes(filled(TILE_SIZE, TILE_SIZE, Qt::red));
    s.project.edit_offcanvas_tile(1, s.id, 2, -1)->fill(Qt::transparent);
    s.project.mark_offcanvas_dirty(1, s.id, 2, -1);
    // Read after the mark, which has already counted the change. The deletion during the commit
    // must not count it again.
    const int revision = s.project.offcanvas_revision;
    s.project.commit_offcanvas(key);
    EXPECT_FALSE(s.project.has_offcanvas_tile(1, s.id, 2, -1));
    EXPECT_TRUE(s.project.offcanvas_dirty.empty());
    EXPECT_EQ(s.project.offcanvas_revision, revision);
}

TEST(OffcanvasTiles, EditedTileNeverMarkedExistsOnlyWhileDecoded) {
    Scene s;
    s.project.edit_offcanvas_tile(1, s.id, -1, 0);
    EXPECT_TRUE(s.project.has_offcanvas_tile(1, s.id, -1, 0));
    // The tile was never marked, so the commit has nothing to encode and its decoded image is the
    // sole trace of it.
    s.project.commit_all();
    EXPECT_TRUE(s.project.offcanvas_encoded.empty());
    s.project.offcanvas_decoded.erase({1, s.id, -1, 0});
    EXPECT_FALSE(s.project.has_offcanvas());
}

TEST(OffcanvasTiles, MarksInsideALiveEditRaiseTheRevisionOnceAtItsEnd) {
    Scene s;
    // While a live edit is open, marks on its frame and layer are held back, so a stroke of many
    // marks raises the counters once.
    s.project.begin_live_edit(1, s.id);
    const int frame_revision = revision_of(s.project, 1, s.id);
    for (int i = 0; i < 50; ++i) {
        // Cycles through columns -1, -2 and -3, so several tiles share the one raise at the end.
        s.project.edit_offcanvas_tile(1, s.id, -1 - i % 3, 0)->fill(Qt::red);
        s.project.mark_offcanvas_dirty(1, s.id, -1 - i % 3, 0);
    }
    EXPECT_EQ(s.project.offcanvas_revision, 0);
    EXPECT_EQ(revision_of(s.project, 1, s.id), frame_revision);
    // A tile of another key is not part of the live edit.
    s.project.mark_offcanvas_dirty(2, s.id, -1, 0);
    // The mark on frame 2 counts at once, giving 1; ending the live edit on frame 1 then adds its
    // single raise, giving 2.
    EXPECT_EQ(s.project.offcanvas_revision, 1);
    s.project.end_live_edit(1, s.id);
    EXPECT_EQ(s.project.offcanvas_revision, 2);
    EXPECT_EQ(revision_of(s.project, 1, s.id), frame_revision + 1);
}

TEST(OffcanvasTiles, UndecodableDataGivesATransparentTile) {
    Scene s;
    s.project.offcanvas_encoded[{1, s.id, -1, 0}] = QByteArray("not a png");
    EXPECT_IMAGES_EQ(empty_image(TILE_SIZE, TILE_SIZE), *s.project.decode_offcanvas_tile(1, s.id, -1, 0));
    // A tile decoded without any data now exists while it stays decoded.
    EXPECT_FALSE(s.project.has_offcanvas_tile(1, s.id, -5, -5));
    s.project.decode_offcanvas_tile(1, s.id, -5, -5);
    EXPECT_TRUE(s.project.has_offcanvas_tile(1, s.id, -5, -5));
}

// ---- Keys --------------------------------------------------------------------

TEST(OffcanvasKeys, KeyTilesComeFromAllStoresInRowOrder) {
    Scene s;
    // The payloads are placeholders, which works because listing keys never decodes them. Tile (3,
    // -1) sits in two stores but must be listed once.
    s.project.offcanvas_encoded[{1, s.id, 3, -1}] = "a";
    s.project.offcanvas_archive_entries[{1, s.id, -2, -1}] = "m";
    s.project.offcanvas_archive_entries[{1, s.id, 3, -1}] = "m2";
    s.project.edit_offcanvas_tile(1, s.id, 0, -2);
    s.project.offcanvas_encoded[{2, s.id, -9, -9}] = "other key";
    s.project.offcanvas_encoded[{1, "layer_other", -9, -9}] = "other layer";
    const std::vector<OffCanvasKey> keys = s.project._offcanvas_keys_for_frame_layer(1, s.id);
    // Row -2 comes before row -1, and within row -1 column -2 comes before 3.
    const std::vector<OffCanvasKey> expected = {{1, s.id, 0, -2}, {1, s.id, -2, -1}, {1, s.id, 3, -1}};
    EXPECT_EQ(keys, expected);
}

TEST(OffcanvasKeys, HasOffcanvasLooksAtTheHeldKeysOfRasterLayers) {
    Scene s;
    EXPECT_FALSE(s.project.has_offcanvas());
    s.project.keys[s.id] = std::make_shared<KeyframeSet>(std::vector<int>{1, 10});
    s.project.edit_offcanvas_tile(10, s.id, -1, 0);
    EXPECT_TRUE(s.project.has_offcanvas());
    // A frame uses the nearest key at or before it: frame 5 holds key 1, which has no tiles, and
    // frame 12 holds key 10, which has one.
    EXPECT_FALSE(s.project.has_offcanvas(5));
    EXPECT_TRUE(s.project.has_offcanvas(12));
    s.project.layer(s.id)->visible = false;
    EXPECT_TRUE(s.project.has_offcanvas(12)) << "hidden layers count";

    // Stored tiles of a key held nowhere do not count.
    s.project.offcanvas_decoded.clear();
    // Frame 3 is not a key of the layer, so frame 5 still holds key 1 and these bytes are out of
    // reach.
    s.project.offcanvas_encoded[{3, s.id, -1, 0}] = "x";
    EXPECT_FALSE(s.project.has_offcanvas(5));
    s.project.offcanvas_archive_entries[{1, s.id, -1, 0}] = "m";
    EXPECT_TRUE(s.project.has_offcanvas(5));
}

TEST(OffcanvasKeys, ClearRemovesEveryTileOfTheKeyOnce) {
    Scene s;
    // The three tiles of frame 4 are spread over the encoded, archive and decoded stores, so a
    // clear that misses one store leaves a key behind. The tile of frame 5 must survive.
    const OffCanvasKey a{4, s.id, -1, 0}, b{4, s.id, 0, -1}, other{5, s.id, -1, 0};
    s.project.offcanvas_encoded[a] = "a";
    s.project.offcanvas_archive_entries[b] = "b";
    s.project.edit_offcanvas_tile(4, s.id, 5, 5)->fill(Qt::red);
    s.project.mark_offcanvas_dirty(4, s.id, 5, 5);
    s.project.offcanvas_encoded[other] = "o";
    const int revision = s.project.offcanvas_revision;
    const int frame_revision = revision_of(s.project, 4, s.id);
    s.project.clear_offcanvas_frame(4, s.id);
    EXPECT_TRUE(s.project._offcanvas_keys_for_frame_layer(4, s.id).empty());
    EXPECT_TRUE(s.project.offcanvas_dirty.empty());
    EXPECT_TRUE(s.project.offcanvas_encoded.count(other));
    // Three tiles go but the counters rise by one, as the clear is a single change.
    EXPECT_EQ(s.project.offcanvas_revision, revision + 1);
    EXPECT_EQ(revision_of(s.project, 4, s.id), frame_revision + 1);
    // A key without tiles changes nothing.
    s.project.clear_offcanvas_frame(4, s.id);
    EXPECT_EQ(s.project.offcanvas_revision, revision + 1);
}

TEST(OffcanvasKeys, DuplicateCopiesEachStoreAndReplacesTheTarget) {
    Scene s;
    const QImage painted = gradient_patch(TILE_SIZE, TILE_SIZE);
    *s.project.edit_offcanvas_tile(1, s.id, -1, 0) = painted;
    s.project.mark_offcanvas_dirty(1, s.id, -1, 0);
    s.project.offcanvas_encoded[{1, s.id, 0, -1}] = png_bytes(filled(TILE_SIZE, TILE_SIZE, Qt::blue));
    s.project.offcanvas_archive_entries[{1, s.id, 2, 2}] = "offcanvas/1/x/2_2.png";
    // The source has no tile at (-3, -3), so this one must vanish: duplicating replaces the
    // target's tiles and does not merge them.
    s.project.offcanvas_encoded[{3, s.id, -3, -3}] = "replaced";
    // Puts an entry into the scene cache so that the check for an empty cache below proves it was
    // cleared.
    s.project.scene_cache.put(SceneCacheKey{{qint64(1)}}, filled(2, 2, Qt::red), 16);
    const int revision = s.project.offcanvas_revision;

    s.project.duplicate_offcanvas_frame(1, 3, s.id);
    EXPECT_EQ(tile_positions(s.project, 3, s.id), (std::set<std::pair<int, int>>{{-1, 0}, {0, -1}, {2, 2}}));
    EXPECT_TRUE(s.project.offcanvas_dirty.count({3, s.id, -1, 0}));
    // An archived tile is copied by its member name, without reading the archive, so both frames
    // now refer to the same member.
    EXPECT_EQ(s.project.offcanvas_archive_entries.at({3, s.id, 2, 2}), "offcanvas/1/x/2_2.png");
    // The source tile had not been committed, so its pixels can only come from the decoded image,
    // and the copy must be dirty to be encoded later.
    EXPECT_IMAGES_EQ(painted, *s.project.decode_offcanvas_tile(3, s.id, -1, 0));
    EXPECT_IMAGES_EQ(filled(TILE_SIZE, TILE_SIZE, Qt::blue), *s.project.decode_offcanvas_tile(3, s.id, 0, -1));
    EXPECT_GT(s.project.offcanvas_revision, revision);
    EXPECT_TRUE(s.project.scene_cache.empty());

    // The copy is independent of the source tile.
    s.project.edit_offcanvas_tile(3, s.id, -1, 0)->fill(Qt::black);
    EXPECT_IMAGES_EQ(painted, *s.project.decode_offcanvas_tile(1, s.id, -1, 0));

    // A missing source stands for an empty frame: the target loses its tiles and the source of the
    // earlier copy keeps its own.
    s.project.duplicate_offcanvas_frame(std::nullopt, 3, s.id);
    EXPECT_TRUE(tile_positions(s.project, 3, s.id).empty());
    EXPECT_FALSE(tile_positions(s.project, 1, s.id).empty());
}

// ---- Display -----------------------------------------------------------------

TEST(OffcanvasDisplay, HeldKeyTilesOnlyUnderTheRegionAreDecoded) {
    RasterProject scene(1920, 1080);
    const QString id = scene.layers.front()->id;
    scene.keys[id] = std::make_shared<KeyframeSet>(std::vector<int>{1, 10});
    const QByteArray red = png_bytes(filled(TILE_SIZE, TILE_SIZE, Qt::red));
    for (const QPoint& tile : scene.offcanvas_tile_coordinates(scene.workspace_rect())) {
        scene.offcanvas_encoded[{10, id, tile.x(), tile.y()}] = red;
    }

    // Frame 12 holds key 10. The region touches four tiles around the origin, but (0, 0) lies
    // inside the canvas, which leaves three.
    const auto near_corner = scene.display_offcanvas_tiles(12, id, QRectF(-10, -10, 20, 20));
    ASSERT_EQ(near_corner.size(), 3u);
    EXPECT_EQ(QPoint(near_corner[0].tile_x, near_corner[0].tile_y), QPoint(-1, -1));
    EXPECT_EQ(QPoint(near_corner[1].tile_x, near_corner[1].tile_y), QPoint(0, -1));
    EXPECT_EQ(QPoint(near_corner[2].tile_x, near_corner[2].tile_y), QPoint(-1, 0));
    EXPECT_IMAGES_EQ(filled(TILE_SIZE, TILE_SIZE, Qt::red), near_corner[0].image);
    EXPECT_EQ(scene.offcanvas_decoded.size(), 3u) << "tiles outside the region stay encoded";

    // A large region walks the key's tiles instead; the result is the same rule.
    const auto left_band = scene.display_offcanvas_tiles(12, id, QRectF(-1920, -1080, 1920, 3240));
    // The band from x = -1920 to 0 spans columns -15 to -1 and the full height of 26 rows, 390
    // tiles in all.
    EXPECT_EQ(left_band.size(), 15u * 26u);
    EXPECT_EQ(scene.display_offcanvas_tiles(12, id).size(), 1050u);

    EXPECT_TRUE(scene.display_offcanvas_tiles(12, id, QRectF(-9000, 0, 10, 10)).empty());
    EXPECT_TRUE(scene.display_offcanvas_tiles(5, id).empty()) << "key 1 has no tiles";
    EXPECT_TRUE(scene.display_offcanvas_tiles(0, id).empty()) << "no key held";
}

// ---- Undo captures -----------------------------------------------------------

TEST(OffcanvasCapture, CaptureAndRestoreRoundTripPixelsExactly) {
    Scene s;
    const QRect area(-130, -20, 140, 30);  // tiles (-2, -1), (-1, -1), (0, -1), (-2, 0), (-1, 0)
    const OffcanvasTileCapture before = s.project.capture_offcanvas_tiles(1, s.id, area);
    ASSERT_EQ(before.size(), 5u);
    // A tile that does not exist is still captured, with no image, so that a restore knows to
    // delete it.
    for (const auto& [tile, image] : before) EXPECT_FALSE(image.has_value()) << tile.x() << "," << tile.y();

    s.project.write_layer_workspace_region(1, s.id, area, gradient_patch(area.width(), area.height()));
    const OffcanvasTileCapture after = s.project.capture_offcanvas_tiles(1, s.id, area);
    const QImage expected = s.project.render_layer_workspace_region(1, s.id, area);
    std::map<std::pair<int, int>, QImage> after_tiles;
    for (const auto& [tile, image] : after) {
        ASSERT_TRUE(image.has_value());
        after_tiles[{tile.x(), tile.y()}] = *image;
    }

    const int revision = s.project.offcanvas_revision;
    const int frame_revision = revision_of(s.project, 1, s.id);
    // Cleared so that the check below shows the restore setting the flag by itself.
    s.project.modified = false;
    s.project.restore_offcanvas_tiles(1, s.id, before);
    EXPECT_TRUE(tile_positions(s.project, 1, s.id).empty());
    // Five tiles are removed in one restore, which counts as one change.
    EXPECT_EQ(s.project.offcanvas_revision, revision + 1);
    EXPECT_EQ(revision_of(s.project, 1, s.id), frame_revision + 1);
    EXPECT_TRUE(s.project.modified);

    s.project.restore_offcanvas_tiles(1, s.id, after);
    for (const auto& [position, image] : after_tiles) {
        // Restored images must be dirty, or the commit below would skip them and they would be
        // lost with the cache.
        EXPECT_TRUE(s.project.offcanvas_dirty.count({1, s.id, position.first, position.second}));
        EXPECT_IMAGES_EQ(image, *s.project.decode_offcanvas_tile(1, s.id, position.first, position.second));
    }
    // Committed and read back, the region is the one written.
    s.project.commit_all();
    // Without the decoded images the tiles must come back from the committed bytes. The canvas
    // part of the area was left alone by both restores, so the whole region can be compared.
    s.project.offcanvas_decoded.clear();
    EXPECT_IMAGES_EQ(expected, s.project.render_layer_workspace_region(1, s.id, area));
}

TEST(OffcanvasCapture, EmptyCaptureChangesNothingAndTransparentEntriesDelete) {
    Scene s;
    s.project.restore_offcanvas_tiles(1, s.id, {});
    EXPECT_EQ(s.project.offcanvas_revision, 0);
    EXPECT_FALSE(s.project.modified);

    s.project.offcanvas_encoded[{1, s.id, -1, 0}] = png_bytes(filled(TILE_SIZE, TILE_SIZE, Qt::red));
    s.project.offcanvas_encoded[{1, s.id, -2, 0}] = png_bytes(filled(TILE_SIZE, TILE_SIZE, Qt::red));
    // Two further ways to say "no tile": an image that is fully transparent and one that is null.
    // Both delete the stored tile, and together they raise the revision once.
    const OffcanvasTileCapture capture = {{QPoint(-1, 0), empty_image(TILE_SIZE, TILE_SIZE)},
                                          {QPoint(-2, 0), QImage()}};
    s.project.restore_offcanvas_tiles(1, s.id, capture);
    EXPECT_FALSE(s.project.has_offcanvas());
    EXPECT_EQ(s.project.offcanvas_revision, 1);
}

// ---- Archived tiles ----------------------------------------------------------

TEST(OffcanvasArchive, TilesReadOnDemandAndAVanishedFileShowsThemEmpty) {
    test::TempDir dir;
    Scene s;
    const QString archive = dir.file("scene.ombrevale2d");
    const QImage drawing = gradient_patch(TILE_SIZE, TILE_SIZE);
    const QString member = QStringLiteral("offcanvas/1/%1/-1_-2.png").arg(s.id);
    write_zip(archive, {{member, png_bytes(drawing)}});
    const OffCanvasKey key{1, s.id, -1, -2};
    s.project.offcanvas_archive_entries[key] = member;
    // Names a member that the zip does not contain.
    s.project.offcanvas_archive_entries[{1, s.id, -3, -2}] = "offcanvas/missing.png";

    EXPECT_THROW(
        {
            try {
                // The archive path is not set yet. The inner catch checks the message and throws
                // again, so that the outer check still sees the error type.
                s.project._offcanvas_payload(key);
            } catch (const FileError& error) {
                EXPECT_STREQ(error.what(), "Archive-backed off-canvas data has no source project path");
                throw;
            }
        },
        FileError);

    s.project.offcanvas_archive_path = archive;
    EXPECT_IMAGES_EQ(drawing, *s.project.decode_offcanvas_tile(1, s.id, -1, -2));
    EXPECT_TRUE(s.project._offcanvas_payload({1, s.id, -3, -2}).isEmpty()) << "a missing member has no data";

    // Without this the tile decoded above would be served from the cache and the removed file
    // would go unnoticed.
    s.project.offcanvas_decoded.clear();
    ASSERT_TRUE(QFile::remove(archive));
    // Reading the bytes still says the file is gone; showing the tile does not.
    try {
        s.project._offcanvas_payload(key);
        ADD_FAILURE() << "no error";
    } catch (const FileError& error) {
        EXPECT_EQ(error.what(), "Archive-backed off-canvas source is unavailable: " + archive.toStdString());
    }
    EXPECT_FALSE(image_has_visible_alpha(*s.project.decode_offcanvas_tile(1, s.id, -1, -2)));
    // The failed decode left a transparent tile in the cache. It is cleared here and again below
    // so that display and capture each meet the missing file themselves.
    s.project.offcanvas_decoded.clear();
    for (const OffcanvasTileImage& tile : s.project.display_offcanvas_tiles(1, s.id))
        EXPECT_FALSE(image_has_visible_alpha(tile.image));
    s.project.offcanvas_decoded.clear();
    // The area lies in tile (-1, -2), as y -150 to -140 is above -128. The capture may hold no
    // image or a transparent one, but it must not throw.
    for (const auto& [at, image] : s.project.capture_offcanvas_tiles(1, s.id, QRect(-128, -150, 10, 10)))
        EXPECT_TRUE(!image || !image_has_visible_alpha(*image));
    // Several failed reads of two tiles are recorded as one entry, since the set is kept by frame
    // and layer, not by tile.
    EXPECT_EQ(s.project.unreadable_frames, (std::set<FrameKey>{{1, s.id}}));
}

}  // namespace
}  // namespace ov
