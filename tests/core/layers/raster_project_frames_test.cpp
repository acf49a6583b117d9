/*
 * Tests how RasterProject keeps frames: which key a frame shows, and how its drawing is decoded,
 * reduced, edited, committed and cleared. Drawings sit in encoded as PNG bytes and in decoded as
 * live images; edit_image hands out the live one, mark_dirty flags it and raises the frame's
 * revision, and commit writes it back to bytes. Many tests set the project's members directly to
 * build a state, then read marks, caches and revisions. A live edit groups many mark_dirty calls,
 * so that the revision rises at its start and its close instead of at each call.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <QFile>
#include <QPainter>
#include <map>

#include "core/constants.h"
#include "core/errors.h"
#include "core/layers/raster_project.h"
#include "support/image_assert.h"
#include "support/zip_fixture.h"

namespace ov {
namespace {

QImage filled(int width, int height, QColor colour) {
    QImage image(width, height, argb32());
    image.fill(colour);
    return image;
}

void paint_rect(QImage& image, const QRect& rect, QColor colour) {
    QPainter painter(&image);
    painter.fillRect(rect, colour);
}

// A frame that was never touched has no entry and counts as revision 0. find is used so that
// asking does not add one.
int revision_of(const RasterProject& scene, int frame, const QString& layer_id) {
    auto it = scene.frame_revisions.find(FrameKey{frame, layer_id});
    return it == scene.frame_revisions.end() ? 0 : it->second;
}

// Puts a new KeyframeSet in place of the layer's old one, which also drops the key at frame 1 that
// a new project starts with. Images, marks and frame revisions are left alone.
void set_keys(RasterProject& scene, const QString& layer_id, std::vector<int> frames) {
    scene.keys[layer_id] = std::make_shared<KeyframeSet>(frames);
}

using test::write_zip;

// id is read from project, so project must stay declared first. It names the layer that a new
// project starts with.
struct Scene {
    RasterProject project{96, 64};
    QString id = project.layers.front()->id;
};

// ---- Key lookup --------------------------------------------------------------

TEST(RasterProjectKeys, SourceAndNextKeyOverTable) {
    struct Case {
        std::vector<int> keys;
        int frame;
        std::optional<int> source;
        std::optional<int> next;
        bool exact;
    };
    // source is the last key at or before the frame and next the first key strictly after it, so
    // frame 5 with keys 1, 5, 9 gives 5 and 9. Before the first key there is no source, from the
    // last key on there is no next, and an empty set has neither.
    const std::vector<Case> cases = {
        {{1, 5, 9}, 0, std::nullopt, 1, false},
        {{1, 5, 9}, 1, 1, 5, true},
        {{1, 5, 9}, 4, 1, 5, false},
        {{1, 5, 9}, 5, 5, 9, true},
        {{1, 5, 9}, 8, 5, 9, false},
        {{1, 5, 9}, 9, 9, std::nullopt, true},
        {{1, 5, 9}, 500, 9, std::nullopt, false},
        {{1, 5, 9}, MAX_FRAME, 9, std::nullopt, false},
        {{1, 5, 9}, MIN_FRAME, std::nullopt, 1, false},
        {{}, 3, std::nullopt, std::nullopt, false},
        {{-10, 0}, -11, std::nullopt, -10, false},
        {{-10, 0}, -1, -10, 0, false},
        {{MAX_FRAME}, MAX_FRAME - 1, std::nullopt, MAX_FRAME, false},
        {{MAX_FRAME}, MAX_FRAME, MAX_FRAME, std::nullopt, true},
    };
    // One scene serves all rows, so an answer still cached from the previous key set would fail
    // the next row.
    Scene s;
    for (const Case& c : cases) {
        set_keys(s.project, s.id, c.keys);
        EXPECT_EQ(s.project.source_frame(s.id, c.frame), c.source) << "frame " << c.frame;
        EXPECT_EQ(s.project.next_key_frame(s.id, c.frame), c.next) << "frame " << c.frame;
        EXPECT_EQ(s.project.exact(s.id, c.frame), c.exact) << "frame " << c.frame;
    }
}

TEST(RasterProjectKeys, UnknownLayerHasNoKeysAndAddsNoEntry) {
    Scene s;
    EXPECT_EQ(s.project.source_frame("layer_nobody", 10), std::nullopt);
    EXPECT_FALSE(s.project.exact("layer_nobody", 1));
    // Only the starting layer may have an entry, so a lookup must search the map without creating
    // a set for an unknown id.
    EXPECT_EQ(s.project.keys.size(), 1u);
}

TEST(RasterProjectKeys, ReplacedSetRefreshesBothCachesAtEqualRevision) {
    Scene s;
    set_keys(s.project, s.id, {1, 5});
    EXPECT_EQ(s.project.source_frame(s.id, 7), 5);
    const UnionKeysSignature before = s.project.union_keys_signature();
    EXPECT_EQ(s.project.union_keys(), (std::vector<int>{1, 5}));

    // Another set, also at revision 0, with other frames.
    set_keys(s.project, s.id, {2, 8});
    // Both sets are at revision 0, so a cache that compared the revision alone would still answer
    // 5 from the old set. The signature has to tell the sets apart by identity.
    ASSERT_EQ(s.project.keys.at(s.id)->revision(), 0);
    EXPECT_EQ(s.project.source_frame(s.id, 7), 2);
    EXPECT_NE(s.project.union_keys_signature(), before);
    EXPECT_EQ(s.project.union_keys(), (std::vector<int>{2, 8}));

    // A change in place raises the revision and refreshes them too.
    s.project.keys.at(s.id)->add(6);
    EXPECT_EQ(s.project.source_frame(s.id, 7), 6);
    EXPECT_EQ(s.project.union_keys(), (std::vector<int>{2, 6, 8}));
}

TEST(RasterProjectKeys, UnionOfLayersWithoutRepeats) {
    Scene s;
    ASSERT_TRUE(s.project.add_layer());
    const QString other = s.project.layers.back()->id;
    set_keys(s.project, s.id, {1, 5});
    // Frame 5 is a key on both layers and must appear once in the union, while the signature keeps
    // one entry per layer.
    set_keys(s.project, other, {5, 12});
    EXPECT_EQ(s.project.union_keys(), (std::vector<int>{1, 5, 12}));
    const UnionKeysSignature signature = s.project.union_keys_signature();
    ASSERT_EQ(signature.size(), 2u);
    for (const KeySetSignatureEntry& entry : signature) {
        EXPECT_EQ(entry.identity, s.project.keys.at(entry.layer_id)->serial());
        EXPECT_EQ(entry.revision, s.project.keys.at(entry.layer_id)->revision());
    }
}

// ---- Decoding ----------------------------------------------------------------

TEST(RasterProjectDecode, MissingOrBadBytesGiveTransparentCanvasAndCacheIt) {
    Scene s;
    // Frame 1 has no bytes at all and frame 2 has bytes that are no PNG; both must end in the same
    // blank canvas of project size.
    s.project.encoded.set({2, s.id}, QByteArray("not a png"));
    for (int frame : {1, 2}) {
        const ImageHandle image = s.project.decode(frame, s.id);
        ASSERT_TRUE(image);
        EXPECT_IMAGES_EQ(empty_image(96, 64), *image);
        EXPECT_EQ(s.project.decode(frame, s.id), image) << "a second decode gives the cached image itself";
    }
}

TEST(RasterProjectDecode, StoredImageOfOtherSizeIsNotRescaled) {
    Scene s;
    const QImage small = filled(10, 7, QColor(10, 200, 30));
    // The drawing is 10 x 7 in a 96 x 64 project and comes back at its own size, so callers of
    // decode cannot count on the canvas dimensions.
    s.project.encoded.set({1, s.id}, png_bytes(small));
    EXPECT_IMAGES_EQ(small, *s.project.decode(1, s.id));
}

TEST(RasterProjectDecode, ArchiveBackedKeyIsReadOnDemandAndShowsEmptyOnceItsFileVanished) {
    test::TempDir dir;
    const QString archive = dir.file("scene.zip");
    const QImage drawing = filled(96, 64, QColor(200, 40, 40, 255));
    write_zip(archive, {{"frames/1.png", png_bytes(drawing)}});
    Scene s;
    // The archive is bound first, then the entry inside it is registered under the frame key. No
    // bytes are set by hand, so decode has to fetch them from the file.
    s.project.encoded.rebind_archive(archive, {});
    s.project.encoded.register_archive_entry({1, s.id}, "frames/1.png");
    EXPECT_IMAGES_EQ(drawing, *s.project.decode(1, s.id));

    // The decoded image is dropped first, or the next decode would answer from it and never look
    // for the removed file. The failed read gives a transparent image and lists the key in
    // unreadable_frames instead of throwing.
    s.project.decoded.clear();
    ASSERT_TRUE(QFile::remove(archive));
    EXPECT_EQ(qAlpha(s.project.decode(1, s.id)->pixel(3, 3)), 0);
    EXPECT_EQ(s.project.unreadable_frames.count({1, s.id}), 1u);
}

TEST(RasterProjectDecode, DisplayImageUsesTheHeldKey) {
    Scene s;
    set_keys(s.project, s.id, {3});
    EXPECT_EQ(s.project.display_image(2, s.id), nullptr);
    const ImageHandle held = s.project.decode(3, s.id);
    EXPECT_EQ(s.project.display_image(7, s.id), held);
}

TEST(RasterProjectProxy, ClampsScaleAndCachesResult) {
    RasterProject scene(1920, 1080);
    const QString id = scene.layers.front()->id;
    const QImage first = scene.decode_proxy(1, id, 0.05);
    // A scale of 0.05 is raised to 0.08: 1920 * 0.08 is 153.6 and rounds to 154, and 1080 * 0.08
    // is 86.4 and rounds to 86. At the other end 7.0 is held at 1.0.
    EXPECT_EQ(first.size(), QSize(154, 86));
    EXPECT_EQ(first.format(), argb32());
    const QImage second = scene.decode_proxy(1, id, 0.05);
    EXPECT_EQ(first.cacheKey(), second.cacheKey());
    EXPECT_EQ(scene.raster_proxy_cache.size(), 1u);
    EXPECT_TRUE(scene.decoded.empty()) << "a proxy never fills the full-size cache";
    EXPECT_EQ(scene.decode_proxy(1, id, 7.0).size(), QSize(1920, 1080));
}

TEST(RasterProjectProxy, ReadsBytesOrDecodedImageAtReducedSize) {
    Scene s;
    const QImage red = filled(96, 64, QColor(255, 0, 0));
    s.project.encoded.set({1, s.id}, png_bytes(red));
    EXPECT_IMAGES_EQ(filled(48, 32, QColor(255, 0, 0)), s.project.decode_proxy(1, s.id, 0.5));
    EXPECT_TRUE(s.project.decoded.empty());

    // From here the live image turns blue while the stored bytes stay red, since nothing is
    // committed. mark_dirty has to follow the fill, or the red proxy cached above would still
    // match the key.
    ImageHandle live = s.project.edit_image(1, s.id);
    live->fill(QColor(0, 0, 255));
    s.project.mark_dirty(1, s.id);
    EXPECT_IMAGES_EQ(filled(48, 32, QColor(0, 0, 255)), s.project.decode_proxy(1, s.id, 0.5))
        << "the edit raised the key's revision and the proxy follows the decoded image";
}

// A frame looks the same whether its drawing is only stored or held decoded:
// translucent antialiased edges scale alike either way.
TEST(RasterProjectProxy, StoredAndDecodedDrawingsGiveTheSameProxy) {
    // None of the four scales turns 197 into a whole width, so rounding and the blending of edges
    // have to agree between both paths.
    QImage art(197, 131, QImage::Format_ARGB32_Premultiplied);
    art.fill(Qt::transparent);
    {
        QPainter painter(&art);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(200, 30, 60, 170), 3.5));
        painter.drawEllipse(QRectF(11.3, 7.7, 150.2, 101.9));
        painter.setPen(QPen(QColor(20, 90, 240, 255), 1.25));
        painter.drawLine(QPointF(3.5, 120.2), QPointF(190.1, 4.6));
    }
    for (const double scale : {0.5, 0.33, 0.25, 0.125}) {
        SCOPED_TRACE(scale);
        RasterProject stored(197, 131);
        const QString stored_id = stored.layers.front()->id;
        stored.encoded.set({1, stored_id}, png_bytes(art));
        RasterProject held(197, 131);
        const QString held_id = held.layers.front()->id;
        held.encoded.set({1, held_id}, png_bytes(art));
        // This decode is the one difference between the two projects: held has a live image to
        // scale, while stored must work from its PNG bytes and leave decoded empty.
        held.decode(1, held_id);
        ASSERT_NE(held.decoded.peek({1, held_id}), nullptr);
        EXPECT_IMAGES_EQ(held.decode_proxy(1, held_id, scale), stored.decode_proxy(1, stored_id, scale));
        EXPECT_TRUE(stored.decoded.empty());
    }
}

TEST(RasterProjectProxy, EntryLimitFollowsMemoryState) {
    struct Case {
        bool low_memory;
        const char* level;
        std::size_t limit;
    };
    // Forty frames pass the largest limit, 36, so each row has to evict. The critical level gives
    // 10 whether low memory is on or not; at the normal level low memory halves 36 to 18.
    for (const Case& c : {Case{false, "normal", 36}, Case{true, "normal", 18}, Case{false, "critical", 10},
                          Case{true, "critical", 10}, Case{false, "constrained", 36}}) {
        Scene s;
        s.project.low_memory_mode = c.low_memory;
        s.project.memory_pressure_level = c.level;
        for (int frame = 1; frame <= 40; ++frame) s.project.decode_proxy(frame, s.id, 0.5);
        EXPECT_EQ(s.project.raster_proxy_cache.size(), c.limit) << c.level << " low=" << c.low_memory;
        EXPECT_FALSE(s.project.raster_proxy_cache.contains(RasterProxyKey{1, s.id, 500, 0, 0}));
        EXPECT_TRUE(s.project.raster_proxy_cache.contains(RasterProxyKey{40, s.id, 500, 0, 0}));
    }
}

// ---- Editing -----------------------------------------------------------------

TEST(RasterProjectEdit, DuplicateHeldStartsFromHeldDrawingAndNeverChangesIt) {
    Scene s;
    set_keys(s.project, s.id, {1, 10});
    ImageHandle held = s.project.edit_image(1, s.id);
    paint_rect(*held, QRect(0, 0, 20, 20), Qt::red);
    s.project.mark_dirty(1, s.id);
    const QImage held_before = held->copy();
    const int held_revision = revision_of(s.project, 1, s.id);

    // Frame 7 has no key and holds frame 1, so edit_image adds a key at 7 and fills it from that
    // drawing. The copy must have its own pixels, or painting at 7 would alter frame 1.
    ImageHandle painted = s.project.edit_image(7, s.id, true);
    EXPECT_TRUE(s.project.exact(s.id, 7));
    EXPECT_IMAGES_EQ(held_before, *painted);
    EXPECT_TRUE(s.project.nonempty.count({7, s.id}));
    EXPECT_FALSE(s.project.dirty.count({7, s.id})) << "the new key is neither dirty";
    EXPECT_EQ(revision_of(s.project, 7, s.id), 0) << "nor touched";

    paint_rect(*painted, QRect(30, 30, 10, 10), Qt::blue);
    const QImage after_paint = painted->copy();
    EXPECT_IMAGES_EQ(after_paint, *s.project.decode(7, s.id)) << "paint through the handle reaches the cache";
    EXPECT_IMAGES_EQ(held_before, *s.project.decode(1, s.id)) << "the held key keeps its drawing";
    EXPECT_EQ(revision_of(s.project, 1, s.id), held_revision);
}

TEST(RasterProjectEdit, NewKeyStartsTransparentWithoutDuplicateOrHeldKey) {
    struct Case {
        std::vector<int> keys;
        bool duplicate_held;
    };
    // The first row holds key 1 but asks for no duplicate. The other two have no key before frame
    // 7, so there is nothing to copy even when asked.
    for (const Case& c : {Case{{1, 10}, false}, Case{{10}, true}, Case{{10}, false}}) {
        Scene s;
        set_keys(s.project, s.id, c.keys);
        // Without this condition edit_image(1) would itself add a key at frame 1 and spoil the
        // rows that need none before 7.
        if (s.project.exact(s.id, 1)) {
            s.project.edit_image(1, s.id)->fill(Qt::green);
            s.project.mark_dirty(1, s.id);
        }
        ImageHandle image = s.project.edit_image(7, s.id, c.duplicate_held);
        EXPECT_IMAGES_EQ(empty_image(96, 64), *image);
        EXPECT_FALSE(s.project.nonempty.count({7, s.id}));

        // No mark_dirty follows, so decode can show yellow only if the handle and the cached image
        // are one and the same.
        image->fill(Qt::yellow);
        EXPECT_IMAGES_EQ(filled(96, 64, Qt::yellow), *s.project.decode(7, s.id));
    }
}

TEST(RasterProjectEdit, DuplicateOfUnmarkedKeyWithStoredBytesJoinsNonempty) {
    Scene s;
    // The bytes go in without a nonempty mark, so the mark expected at frame 3 cannot be copied
    // from key 1. It has to follow from key 1 having stored bytes.
    s.project.encoded.set({1, s.id}, png_bytes(filled(96, 64, Qt::red)));
    ImageHandle image = s.project.edit_image(3, s.id, true);
    EXPECT_IMAGES_EQ(filled(96, 64, Qt::red), *image);
    EXPECT_TRUE(s.project.nonempty.count({3, s.id}));
}

TEST(RasterProjectEdit, ExistingKeyGivesItsCachedImage) {
    Scene s;
    ImageHandle first = s.project.edit_image(1, s.id);
    // On an exact key the duplicate flag has no effect, and the key set stays at revision 0
    // because no key was added.
    EXPECT_EQ(s.project.edit_image(1, s.id, true), first);
    EXPECT_EQ(s.project.keys.at(s.id)->revision(), 0);
}

TEST(RasterProjectEdit, RefusalsRaiseInOrderAndAddNoKey) {
    enum class Setup { unknown, text, locked, locked_group, text_and_locked };
    struct Case {
        Setup setup;
        const char* message;
    };
    // The last row settles the order: a layer that is both text and locked reports the text error,
    // so the type is checked before the lock.
    const Case cases[] = {
        {Setup::unknown, "Unknown layer"},
        {Setup::text, "Text layers must be edited with the Text tool or rasterized first"},
        {Setup::locked, "The active layer or its group is locked"},
        {Setup::locked_group, "The active layer or its group is locked"},
        {Setup::text_and_locked, "Text layers must be edited with the Text tool or rasterized first"},
    };
    for (const Case& c : cases) {
        Scene s;
        QString id = s.id;
        switch (c.setup) {
            case Setup::unknown:
                id = "layer_nobody";
                break;
            case Setup::text:
                s.project.layers.front()->layer_type = "text";
                break;
            case Setup::locked:
                s.project.layers.front()->locked = true;
                break;
            case Setup::locked_group: {
                const QString group_id = s.project.create_group("G");
                s.project.assign_layers_to_group({id}, group_id);
                s.project.group(group_id)->locked = true;
                break;
            }
            case Setup::text_and_locked:
                s.project.layers.front()->layer_type = "text";
                s.project.layers.front()->locked = true;
                break;
        }
        // Setting up a locked group may already have marked the project as modified, so the flag
        // is reset and only edit_image can raise it.
        s.project.modified = false;
        try {
            s.project.edit_image(5, id);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const ModelError& error) {
            EXPECT_EQ(error.message(), c.message);
            const bool right_kind = c.setup == Setup::unknown
                                        ? dynamic_cast<const InvalidValueError*>(&error) != nullptr
                                    : c.setup == Setup::text || c.setup == Setup::text_and_locked
                                        ? dynamic_cast<const WrongTypeError*>(&error) != nullptr
                                        : dynamic_cast<const PermissionError*>(&error) != nullptr;
            EXPECT_TRUE(right_kind) << c.message;
        }
        EXPECT_EQ(s.project.keys.at(s.id)->sorted(), std::vector<int>{1});
        EXPECT_TRUE(s.project.decoded.empty());
        EXPECT_FALSE(s.project.modified);
    }
}

// ---- Live edits --------------------------------------------------------------

TEST(RasterProjectLiveEdit, RevisionsRiseAtStartAndEndOnly) {
    enum Op { begin_k, begin_j, end_k, end_j, dirty_k };
    struct Case {
        const char* name;
        std::vector<Op> ops;
        int rise_k;
        int rise_j;
    };
    // Opening an edit adds 1 and closing it adds 1; mark_dirty in between adds nothing. In the
    // nested row the inner end does not close, so the second mark_dirty is still silent and k ends
    // at 2. When end names another key, the open edit on k is closed and j, which was never open,
    // stays at 0.
    const Case cases[] = {
        {"begin, mark_dirty x3, end", {begin_k, dirty_k, dirty_k, dirty_k, end_k}, 2, 0},
        {"nested begin closes at the outer end", {begin_k, begin_k, dirty_k, end_k, dirty_k, end_k}, 2, 0},
        {"begin only", {begin_k}, 1, 0},
        {"end of another key closes the open one", {begin_k, end_j}, 2, 0},
        {"begin of another key abandons the open one", {begin_k, begin_j}, 2, 1},
        {"abandoned then closed", {begin_k, begin_j, end_j}, 2, 2},
        {"end with nothing open", {end_j}, 0, 0},
        {"mark_dirty after the close touches again", {begin_k, end_k, dirty_k}, 3, 0},
    };
    for (const Case& c : cases) {
        Scene s;
        const FrameKey k{4, s.id};
        const FrameKey j{9, s.id};
        for (Op op : c.ops) {
            switch (op) {
                case begin_k:
                    s.project.begin_live_edit(k.frame, k.layer_id);
                    break;
                case begin_j:
                    s.project.begin_live_edit(j.frame, j.layer_id);
                    break;
                case end_k:
                    s.project.end_live_edit(k.frame, k.layer_id);
                    break;
                case end_j:
                    s.project.end_live_edit(j.frame, j.layer_id);
                    break;
                case dirty_k:
                    s.project.mark_dirty(k.frame, k.layer_id);
                    break;
            }
        }
        EXPECT_EQ(revision_of(s.project, k.frame, k.layer_id), c.rise_k) << c.name;
        EXPECT_EQ(revision_of(s.project, j.frame, j.layer_id), c.rise_j) << c.name;
        EXPECT_GE(s.project._live_edit_depth, 0) << c.name;
        // Key and depth must agree: a key is stored exactly while the depth is above zero.
        EXPECT_EQ(s.project._live_edit_key.has_value(), s.project._live_edit_depth > 0) << c.name;
    }
}

TEST(RasterProjectLiveEdit, NestingDepthAndStateReset) {
    Scene s;
    s.project.begin_live_edit(4, s.id);
    s.project.begin_live_edit(4, s.id);
    EXPECT_EQ(s.project._live_edit_depth, 2);
    s.project.end_live_edit(4, s.id);
    EXPECT_EQ(s.project._live_edit_depth, 1);
    EXPECT_EQ(s.project._live_edit_key, (FrameKey{4, s.id}));
    s.project.end_live_edit(4, s.id);
    EXPECT_EQ(s.project._live_edit_depth, 0);
    EXPECT_FALSE(s.project._live_edit_key.has_value());
    // A surplus end must not push the depth to -1, or the next begin would only bring it back to
    // 0.
    s.project.end_live_edit(4, s.id);
    EXPECT_EQ(s.project._live_edit_depth, 0);
}

TEST(RasterProjectLiveEdit, OffcanvasChangeRaisesRevisionOnceAtCloseOrAbandon) {
    struct Case {
        const char* name;
        bool abandon_by_begin;
        bool abandon_by_end;
        bool tile_changed;
        int rise;
    };
    for (const Case& c :
         {Case{"closed", false, false, true, 1}, Case{"abandoned by begin", true, false, true, 1},
          Case{"abandoned by end", false, true, true, 1}, Case{"no tile change", false, false, false, 0}}) {
        Scene s;
        s.project.begin_live_edit(4, s.id);
        // What a tile write during the stroke records.
        s.project._live_offcanvas_changed = c.tile_changed;
        if (c.abandon_by_begin) {
            s.project.begin_live_edit(5, s.id);
            // The flag belongs to one edit. Carried over into the new one, it would raise the
            // off-canvas revision a second time for the same change.
            EXPECT_FALSE(s.project._live_offcanvas_changed) << c.name;
        } else if (c.abandon_by_end) {
            s.project.end_live_edit(5, s.id);
        } else {
            s.project.end_live_edit(4, s.id);
        }
        // However the edit finishes, the frame's own revision reaches 2, one for the start and one
        // for the close. The off-canvas revision rises only when the flag was set.
        EXPECT_EQ(s.project.offcanvas_revision, c.rise) << c.name;
        EXPECT_EQ(revision_of(s.project, 4, s.id), 2) << c.name;
    }
}

TEST(RasterProjectLiveEdit, MarkDirtyAddsMarksAndModified) {
    struct Case {
        bool nonempty;
        bool live;
    };
    for (const Case& c : {Case{true, false}, Case{false, false}, Case{true, true}}) {
        Scene s;
        if (c.live) s.project.begin_live_edit(3, s.id);
        // Read after begin_live_edit, so in the live row this is already 1 and mark_dirty must
        // leave it there.
        const int before = revision_of(s.project, 3, s.id);
        s.project.mark_dirty(3, s.id, c.nonempty);
        EXPECT_TRUE(s.project.dirty.count({3, s.id}));
        EXPECT_EQ(s.project.nonempty.count({3, s.id}) != 0, c.nonempty);
        EXPECT_EQ(revision_of(s.project, 3, s.id), before + (c.live ? 0 : 1));
        EXPECT_TRUE(s.project.modified);
    }
}

// ---- Commits -----------------------------------------------------------------

TEST(RasterProjectCommit, EncodesDirtyImageWithoutRaisingRevision) {
    Scene s;
    ImageHandle image = s.project.edit_image(1, s.id);
    paint_rect(*image, QRect(5, 5, 10, 10), QColor(10, 20, 30, 128));
    s.project.mark_dirty(1, s.id);
    // commit changes only the stored form and not the picture, so results cached for this revision
    // still fit and it must not rise.
    const int revision = revision_of(s.project, 1, s.id);
    s.project.commit({1, s.id});
    EXPECT_FALSE(s.project.dirty.count({1, s.id}));
    EXPECT_EQ(revision_of(s.project, 1, s.id), revision);
    EXPECT_IMAGES_EQ(*image, image_from_png(s.project.encoded.get({1, s.id}), 96, 64));
}

TEST(RasterProjectCommit, KeyWithoutDecodedImageStaysDirty) {
    Scene s;
    // The mark is set with no decoded image behind it. There is nothing to encode, and both commit
    // and commit_all must keep the mark instead of storing an entry.
    s.project.dirty.insert({3, s.id});
    s.project.commit({3, s.id});
    s.project.commit_all();
    EXPECT_TRUE(s.project.dirty.count({3, s.id}));
    EXPECT_FALSE(s.project.encoded.contains({3, s.id}));
}

TEST(RasterProjectCommit, CommitAllEncodesEveryDirtyKeyAndTile) {
    Scene s;
    std::map<int, QImage> expected;
    for (int frame = 1; frame <= 6; ++frame) {
        ImageHandle image = s.project.edit_image(frame, s.id);
        // Position and colour depend on the frame, so bytes stored under the wrong key would show.
        // The channels stay in range: at frame 6 red is 240 and green is 75.
        paint_rect(*image, QRect(frame, frame, 20, 9), QColor(frame * 40, 255 - frame * 30, 7, 200));
        s.project.mark_dirty(frame, s.id);
        expected[frame] = image->copy();
    }
    const OffCanvasKey tile{1, s.id, -1, 0};
    auto tile_image = std::make_shared<QImage>(filled(TILE_SIZE, TILE_SIZE, Qt::red));
    // The tile gets both its image in offcanvas_decoded and its mark in offcanvas_dirty, the same
    // pair that a painted frame has in decoded and dirty.
    s.project.offcanvas_decoded.put(tile, tile_image, tile_image->sizeInBytes());
    s.project.offcanvas_dirty.insert(tile);

    s.project.commit_all();
    EXPECT_TRUE(s.project.dirty.empty());
    EXPECT_TRUE(s.project.offcanvas_dirty.empty());
    EXPECT_TRUE(s.project.offcanvas_encoded.count(tile));
    for (const auto& [frame, image] : expected) {
        EXPECT_IMAGES_EQ(image, image_from_png(s.project.encoded.get({frame, s.id}), 96, 64)) << frame;
    }
}

// ---- Stored frames -----------------------------------------------------------

TEST(RasterProjectStore, SetFrameImageFitsAndCentres) {
    RasterProject scene(1920, 1080);
    const QString id = scene.layers.front()->id;
    // 100 x 50 fits into 1920 x 1080 at the smaller of 19.2 and 21.6, so it grows to 1920 x 960.
    // That leaves 120 rows, 60 above and 60 below, and the drawing fills rows 60 to 1019.
    scene.set_frame_image(1, id, filled(100, 50, QColor(0, 128, 255)));
    const QImage stored = image_from_png(scene.encoded.get({1, id}), 1920, 1080);
    ASSERT_EQ(stored.size(), QSize(1920, 1080));
    auto alpha_at = [&](int x, int y) { return qAlpha(reinterpret_cast<const QRgb*>(stored.constScanLine(y))[x]); };
    EXPECT_EQ(alpha_at(960, 59), 0);
    EXPECT_EQ(alpha_at(960, 60), 255);
    EXPECT_EQ(alpha_at(0, 540), 255);
    EXPECT_EQ(alpha_at(1919, 1019), 255);
    EXPECT_EQ(alpha_at(960, 1020), 0);
    EXPECT_TRUE(scene.nonempty.count({1, id}));
}

TEST(RasterProjectStore, SetFrameImageClampsFrameAndRaisesEnd) {
    struct Case {
        int frame;
        int stored_at;
        int frame_end;
    };
    // -5 is raised to 1 and MAX_FRAME + 9 is lowered to MAX_FRAME. frame_end follows a stored
    // frame past 120 but does not shrink for an earlier one, as frame 50 shows.
    for (const Case& c :
         {Case{-5, 1, 120}, Case{1000, 1000, 1000}, Case{50, 50, 120}, Case{MAX_FRAME + 9, MAX_FRAME, MAX_FRAME}}) {
        Scene s;
        // Sets up an older live image and its dirty mark on the target key. Both must go, because
        // a later commit would otherwise write the old drawing over the new bytes.
        ImageHandle old = s.project.edit_image(c.stored_at, s.id);
        s.project.mark_dirty(c.stored_at, s.id);
        const int revision = revision_of(s.project, c.stored_at, s.id);
        s.project.modified = false;

        s.project.set_frame_image(c.frame, s.id, filled(96, 64, Qt::magenta));
        EXPECT_TRUE(s.project.exact(s.id, c.stored_at)) << c.frame;
        EXPECT_EQ(s.project.frame_end, c.frame_end) << c.frame;
        EXPECT_FALSE(s.project.dirty.count({c.stored_at, s.id}));
        EXPECT_FALSE(s.project.decoded.contains({c.stored_at, s.id}));
        EXPECT_EQ(revision_of(s.project, c.stored_at, s.id), revision + 1);
        EXPECT_TRUE(s.project.modified);
        EXPECT_IMAGES_EQ(filled(96, 64, Qt::magenta), *s.project.decode(c.stored_at, s.id));
    }
}

TEST(RasterProjectStore, SetFrameRefusalsChangeNothing) {
    for (bool text : {false, true}) {
        Scene s;
        QString id = s.id;
        if (text)
            s.project.layers.front()->layer_type = "text";
        else
            id = "layer_nobody";
        // Both ways of storing are tried and must refuse alike, before a key, any bytes or the
        // modified flag has changed.
        for (int variant = 0; variant < 2; ++variant) {
            try {
                if (variant == 0)
                    s.project.set_frame_image(5, id, filled(4, 4, Qt::red));
                else
                    s.project.set_frame_encoded(5, id, QByteArray("x"));
                ADD_FAILURE();
            } catch (const InvalidValueError& error) {
                EXPECT_FALSE(text);
                EXPECT_EQ(error.message(), "Unknown layer");
            } catch (const WrongTypeError& error) {
                EXPECT_TRUE(text);
                EXPECT_EQ(error.message(), "Images can only be assigned to raster layers");
            }
        }
        EXPECT_EQ(s.project.keys.at(s.id)->sorted(), std::vector<int>{1});
        EXPECT_EQ(s.project.encoded.size(), 0u);
        EXPECT_FALSE(s.project.modified);
    }
}

TEST(RasterProjectStore, SetFrameImageIgnoresLock) {
    Scene s;
    s.project.layers.front()->locked = true;
    // The lock that stops edit_image does not stop this call, so a caller that must respect the
    // lock has to check it first.
    s.project.set_frame_image(2, s.id, filled(96, 64, Qt::red));
    EXPECT_TRUE(s.project.exact(s.id, 2));
}

TEST(RasterProjectStore, SetFrameEncodedEmptyBytesMakeBlankKey) {
    Scene s;
    s.project.nonempty.insert({6, s.id});
    for (const QByteArray& bytes : {QByteArray(), QByteArray("")}) {
        s.project.set_frame_encoded(6, s.id, bytes);
        EXPECT_TRUE(s.project.exact(s.id, 6));
        EXPECT_FALSE(s.project.nonempty.count({6, s.id}));
        EXPECT_TRUE(s.project.encoded.contains({6, s.id}));
        // The fallback would come back if the key had no entry, so an empty result shows that a
        // blank key is stored as such.
        EXPECT_TRUE(s.project.encoded.get({6, s.id}, "missing").isEmpty());
        EXPECT_IMAGES_EQ(empty_image(96, 64), *s.project.decode(6, s.id));
    }
    s.project.set_frame_encoded(6, s.id, png_bytes(filled(96, 64, Qt::red)));
    EXPECT_TRUE(s.project.nonempty.count({6, s.id}));
}

TEST(RasterProjectStore, DeferTouchLeavesFilterCacheToFinalize) {
    Scene s;
    ASSERT_TRUE(s.project.add_layer());
    const QString other = s.project.layers.back()->id;
    FilterCacheKey filter_entry;
    filter_entry.source_frame = 3;
    filter_entry.layer_id = s.id;
    FilterCacheKey other_filter = filter_entry;
    other_filter.layer_id = other;
    s.project.filter_cache.put(filter_entry, filled(2, 2, Qt::red), 16);
    s.project.filter_cache.put(other_filter, filled(2, 2, Qt::red), 16);
    set_keys(s.project, s.id, {1, 3, 4});
    s.project.decode_proxy(3, s.id, 0.5);
    s.project.decode_proxy(4, s.id, 0.5);
    s.project.modified = false;

    // With defer_touch the frame's revision and its own proxy are dealt with at once, while the
    // filter cache is left. finalize_frame_batch must therefore follow the last deferred call, or
    // old filter results stay cached.
    s.project.set_frame_encoded(3, s.id, png_bytes(filled(96, 64, Qt::red)), {.defer_touch = true});
    EXPECT_EQ(revision_of(s.project, 3, s.id), 1);
    EXPECT_TRUE(s.project.filter_cache.contains(filter_entry)) << "the filter cache waits for the batch end";
    EXPECT_FALSE(s.project.raster_proxy_cache.contains(RasterProxyKey{3, s.id, 500, 0, 0}));
    EXPECT_TRUE(s.project.raster_proxy_cache.contains(RasterProxyKey{4, s.id, 500, 0, 0}));
    EXPECT_TRUE(s.project.nonempty.count({3, s.id}));

    s.project.modified = false;
    s.project.finalize_frame_batch(s.id);
    // The batch end also clears the other layer's filter entry and the proxy of frame 4. That is
    // wider than the single store below, which drops the filter entries of its own layer and keeps
    // the other's.
    EXPECT_TRUE(s.project.filter_cache.empty());
    EXPECT_TRUE(s.project.raster_proxy_cache.empty());
    EXPECT_TRUE(s.project.modified);

    // Without deferring, the layer's filter entries go at once.
    s.project.filter_cache.put(filter_entry, filled(2, 2, Qt::red), 16);
    s.project.filter_cache.put(other_filter, filled(2, 2, Qt::red), 16);
    s.project.set_frame_encoded(4, s.id, QByteArray(""));
    EXPECT_FALSE(s.project.filter_cache.contains(filter_entry));
    EXPECT_TRUE(s.project.filter_cache.contains(other_filter));
}

TEST(RasterProjectStore, StoringClearsTheKeysTiles) {
    Scene s;
    const OffCanvasKey tile{2, s.id, -1, 0};
    s.project.offcanvas_encoded[tile] = QByteArray("tile");
    s.project.set_frame_encoded(2, s.id, QByteArray(""));
    EXPECT_TRUE(s.project.offcanvas_encoded.empty());
    EXPECT_EQ(s.project.offcanvas_revision, 1);
}

TEST(RasterProjectStore, ClearFrameKeyRemovesEveryTrace) {
    Scene s;
    ImageHandle image = s.project.edit_image(4, s.id);
    image->fill(Qt::red);
    s.project.mark_dirty(4, s.id);
    // commit fills encoded but takes the dirty mark away, so mark_dirty runs again. The key then
    // has bytes, a live image and both marks at once, and clearing has something to remove in
    // each.
    s.project.commit({4, s.id});
    s.project.mark_dirty(4, s.id);
    const OffCanvasKey tile{4, s.id, 0, -1};
    s.project.offcanvas_archive_entries[tile] = "offcanvas/4/x/0_-1.png";
    const int revision = revision_of(s.project, 4, s.id);
    s.project.modified = false;

    s.project.clear_frame_key(4, s.id);
    EXPECT_FALSE(s.project.exact(s.id, 4));
    EXPECT_FALSE(s.project.encoded.contains({4, s.id}));
    EXPECT_FALSE(s.project.decoded.contains({4, s.id}));
    EXPECT_FALSE(s.project.dirty.count({4, s.id}));
    EXPECT_FALSE(s.project.nonempty.count({4, s.id}));
    EXPECT_TRUE(s.project.offcanvas_archive_entries.empty());
    EXPECT_GT(revision_of(s.project, 4, s.id), revision);
    EXPECT_TRUE(s.project.modified);

    // Neither the lock nor the layer's existence is tested.
    s.project.layers.front()->locked = true;
    s.project.clear_frame_key(1, s.id);
    EXPECT_FALSE(s.project.exact(s.id, 1));
    // An unknown id is accepted, and it must not leave a new key set behind. The starting layer
    // keeps its entry although its last key is gone.
    s.project.clear_frame_key(1, "layer_nobody");
    EXPECT_EQ(s.project.keys.size(), 1u);
}

}  // namespace
}  // namespace ov
