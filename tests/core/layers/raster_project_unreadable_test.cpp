// Stored drawings, tiles and masks that cannot be read: shown empty, noted
// once each, and kept as they are stored until edited.

#include <gtest/gtest.h>

#include <functional>

#include "core/layers/raster_project.h"
#include "raster_project_archive_support.h"
#include "support/image_assert.h"

namespace ov {
namespace {

using namespace archive_test;

bool transparent(const QImage& image) { return !image.isNull() && !image_has_visible_alpha(image); }

// A saved scene with a red drawing at frame 1 and a blue one at frame 2,
// reopened; `damage` then changes the file's bytes.
struct DamagedScene {
    test::TempDir dir;
    QString path = dir.file("scene.ombrevale2d");
    QString id;
    std::unique_ptr<RasterProject> p;
    int found_calls = 0;

    explicit DamagedScene(const std::function<void(DamagedScene&)>& damage) {
        RasterProject made(64, 48);
        id = made.layers.front()->id;
        draw(made, 1, id, Qt::red, QRect(0, 0, 20, 20));
        draw(made, 2, id, Qt::blue, QRect(0, 0, 20, 20));
        made.save(path);
        p = RasterProject::load(path);
        damage(*this);
        p->unreadable_found = [this] { ++found_calls; };
    }
    QString member(int frame) const { return QStringLiteral("frames/%1/%2.png").arg(frame).arg(id); }

    // A central-directory field of the member changed in place.
    void patch_record(const QString& name, int offset, quint32 value) {
        QByteArray bytes = file_bytes(path);
        const qsizetype at = central_record(bytes, name.toUtf8());
        ASSERT_GE(at, 0);
        put_le32(bytes, at + offset, value);
        put_file_bytes(path, bytes);
    }
};

TEST(UnreadableArtwork, EachDamagedDrawingShowsEmptyAndIsNotedOnce) {
    struct Case {
        const char* name;
        std::function<void(DamagedScene&)> damage;
    };
    const Case cases[] = {
        {"bytes that are no PNG",
         [](DamagedScene& s) {
             replace_members(s.path, {{s.member(1), "not a picture at all"}});
         }},
        {"wrong CRC",
         [](DamagedScene& s) {
             const quint32 crc = ArchiveReader(s.path).open().find(s.member(1))->crc;
             s.patch_record(s.member(1), 16, crc ^ 0x01020304u);
         }},
        {"longer than declared",
         [](DamagedScene& s) {
             const quint32 size = static_cast<quint32>(ArchiveReader(s.path).open().find(s.member(1))->size);
             s.patch_record(s.member(1), 20, size - 7);
             s.patch_record(s.member(1), 24, size - 7);
         }},
        {"bytes in memory that are no PNG",
         [](DamagedScene& s) {
             s.p->encoded.set({1, s.id}, "garbage");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DamagedScene s(c.damage);
        RasterProject& p = *s.p;
        EXPECT_TRUE(transparent(*p.decode(1, s.id)));
        EXPECT_TRUE(transparent(p.decode_proxy(1, s.id, 0.5)));
        // Read again after eviction, through every path that reads stored bytes.
        p.decoded.clear();
        p.raster_proxy_cache.clear();
        EXPECT_TRUE(p._decode_side_by_side({{1, s.id}, {2, s.id}}).size() == 2);
        EXPECT_TRUE(transparent(*p.display_image(1, s.id)));
        EXPECT_TRUE(transparent(p.decode_proxy(1, s.id, 0.25)));
        EXPECT_FALSE(p.frame_image(1).isNull());
        // The undamaged key reads as ever.
        EXPECT_EQ(QColor(p.decode(2, s.id)->pixel(5, 5)), QColor(Qt::blue));

        EXPECT_EQ(s.found_calls, 1);
        EXPECT_EQ(p.unreadable_frames, (std::set<FrameKey>{{1, s.id}}));
        const auto found = p.take_unreported_unreadable();
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].key, (FrameKey{1, s.id}));
        EXPECT_FALSE(found[0].mask);
        EXPECT_TRUE(p.take_unreported_unreadable().empty());
    }
}

TEST(UnreadableArtwork, AVanishedFileLeavesEveryKeyEmptyAndNoted) {
    DamagedScene s([](DamagedScene& scene) { ASSERT_TRUE(QFile::remove(scene.path)); });
    RasterProject& p = *s.p;
    EXPECT_TRUE(transparent(*p.decode(1, s.id)));
    EXPECT_TRUE(transparent(*p.decode(2, s.id)));
    p.decoded.clear();
    p.decode(1, s.id);
    EXPECT_EQ(s.found_calls, 2);
    EXPECT_EQ(p.take_unreported_unreadable().size(), 2u);
    // The save still says that the drawings are gone.
    EXPECT_THROW(p.save(s.path), FileError);
}

TEST(UnreadableArtwork, DamagedTileAndMaskAreNotedAndTheSaveKeepsTheirBytes) {
    test::TempDir dir;
    const QString path = dir.file("scene.ombrevale2d");
    RasterProject made(64, 48);
    const QString id = made.layers.front()->id;
    draw(made, 1, id, Qt::red, QRect(0, 0, 20, 20));
    draw_tile(made, 1, id, -1, 0, Qt::green);
    // A black mask would hide the whole layer.
    QImage black(64, 48, QImage::Format_Grayscale8);
    black.fill(0);
    made.add_layer_mask(id, black);
    made.save(path);
    const QString tile = QStringLiteral("offcanvas/1/%1/-1_0.png").arg(id);
    const QString mask = QStringLiteral("masks/%1.png").arg(id);
    replace_members(path, {{tile, "tile that is no PNG"}, {mask, "mask that is no PNG"}});

    std::unique_ptr<RasterProject> p = RasterProject::load(path);
    int calls = 0;
    p->unreadable_found = [&] { ++calls; };
    const std::vector<OffcanvasTileImage> tiles = p->display_offcanvas_tiles(1, id);
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_TRUE(transparent(tiles[0].image));
    // The layer shows without its mask: the drawing is visible.
    const QImage frame = p->composite(1);
    EXPECT_EQ(qAlpha(frame.pixel(5, 5)), 255);
    p->composite(1, 0.5);
    p->offcanvas_decoded.clear();
    p->display_offcanvas_tiles(1, id);
    EXPECT_EQ(calls, 2);
    const auto found = p->take_unreported_unreadable();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].key, (FrameKey{1, id}));
    EXPECT_FALSE(found[0].mask);
    EXPECT_EQ(found[1].key.layer_id, id);
    EXPECT_TRUE(found[1].mask);

    // Written back byte for byte by a save to another file.
    p->modified = true;
    const QString copy = dir.file("copy.ombrevale2d");
    p->save(copy);
    EXPECT_EQ(member_bytes(copy, tile), QByteArray("tile that is no PNG"));
    EXPECT_EQ(member_bytes(copy, mask), QByteArray("mask that is no PNG"));
}

}  // namespace
}  // namespace ov
