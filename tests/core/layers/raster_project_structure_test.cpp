/*
 * Tests the operations that change the layer stack: adding, duplicating, rasterizing, deleting,
 * moving and grouping. The layers container runs from the bottom of the stack to the top, while
 * the expected orders are written from the top down, which names_top_down bridges. Many tests
 * start from GroupedStack, whose four layers cover both a block made of one layer and a block made
 * of a group. The recurring checks are that the members of a group stay next to each other, that
 * the active layer and group ids follow the edit, and that modified is set when an operation
 * succeeds and stays clear when it is refused.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <QFile>
#include <QSet>

#include "core/constants.h"
#include "core/layers/raster_project.h"
#include "support/image_assert.h"

namespace ov {
namespace {

QImage filled(int width, int height, QColor colour) {
    QImage image(width, height, argb32());
    image.fill(colour);
    return image;
}

// Layer names from the top of the stack down.
QStringList names_top_down(const RasterProject& scene) {
    QStringList names;
    // The last element is the top layer, hence the reverse iteration.
    for (auto it = scene.layers.rbegin(); it != scene.layers.rend(); ++it) names << (*it)->name;
    return names;
}

// Searches from the bottom and returns the first match, so it suits only scenes where the name is
// unique. A missing name records a failure without stopping the test and yields an empty id.
QString id_of(RasterProject& scene, const QString& name) {
    for (const auto& item : scene.layers) {
        if (item->name == name) return item->id;
    }
    ADD_FAILURE() << "no layer " << name.toStdString();
    return {};
}

// A new raster layer on top, renamed.
QString add_named(RasterProject& scene, const QString& name) {
    // ASSERT_TRUE cannot be used here, because it returns without a value and this function
    // returns a QString. Were add_layer to refuse, the lines below would rename the layer already
    // on top.
    EXPECT_TRUE(scene.add_layer());
    scene.layers.back()->name = name;
    return scene.layers.back()->id;
}

// The stack (from the top) A, group G with G1 over G2, B.
struct GroupedStack {
    RasterProject scene{96, 64};
    QString a, g1, g2, b, g;

    GroupedStack() {
        // The first layer of the new scene becomes the bottom one, and each add_named call puts
        // its layer above the last, so the stack is built in the reverse of the order described
        // above.
        scene.layers.front()->name = "B";
        b = scene.layers.front()->id;
        g2 = add_named(scene, "G2");
        g1 = add_named(scene, "G1");
        a = add_named(scene, "A");
        g = scene.create_group("G");
        scene.assign_layers_to_group({g2, g1}, g);
        // Building the stack marks the scene as modified; the tests that check the flag need it
        // clear at the start.
        scene.modified = false;
    }
};

// ---- Adding ------------------------------------------------------------------

TEST(RasterProjectAdd, FirstRasterAndTextLayers) {
    RasterProject scene(96, 64);
    // A frame other than 1 separates the two rules: the raster layer gets its first key at the
    // current frame, 7, while the text layer gets its key at frame 1. The transform track of the
    // new raster layer also starts at frame 1.
    scene.current_frame = 7;
    ASSERT_TRUE(scene.add_layer());
    const Layer& drawing = *scene.layers.back();
    EXPECT_EQ(drawing.name, "Drawing 2");
    EXPECT_EQ(drawing.timeline_color, "#FFB74D");
    EXPECT_EQ(drawing.layer_type, "raster");
    EXPECT_EQ(scene.keys.at(drawing.id)->sorted(), std::vector<int>{7});
    EXPECT_EQ(scene.active_layer_id, drawing.id);
    EXPECT_EQ(scene.layer_transform_keys.at(drawing.id).at(1), LayerTransformState());
    EXPECT_EQ(scene.layer_interpolation.at(drawing.id), "Ease In Out");
    EXPECT_TRUE(scene.modified);

    // The odd spelling shows that the layer type is matched without regard to case and stored as
    // "text".
    ASSERT_TRUE(scene.add_layer("TeXt", QPointF(12.5, 30)));
    const Layer& text = *scene.layers.back();
    EXPECT_EQ(text.name, "Text 1");
    EXPECT_EQ(text.layer_type, "text");
    EXPECT_EQ(scene.keys.at(text.id)->sorted(), std::vector<int>{1});
    EXPECT_DOUBLE_EQ(text.text_data.x, 12.5);
    EXPECT_DOUBLE_EQ(text.text_data.y, 30.0);
    EXPECT_EQ(text.text_data.color, "#202020");

    ASSERT_TRUE(scene.add_text_layer());
    EXPECT_EQ(scene.layers.back()->name, "Text 2");
}

// New layers take the lowest free number, ignoring case. With "drawing 1" and "DRAWING 3" present
// the next is 2, and the one after skips the taken 3 and becomes 4.
TEST(RasterProjectAdd, NamesCompareWithoutCase) {
    RasterProject scene(96, 64);
    scene.layers.front()->name = "drawing 1";
    add_named(scene, "DRAWING 3");
    ASSERT_TRUE(scene.add_layer());
    EXPECT_EQ(scene.layers.back()->name, "Drawing 2");
    ASSERT_TRUE(scene.add_layer());
    EXPECT_EQ(scene.layers.back()->name, "Drawing 4");
}

TEST(RasterProjectAdd, IntoGroupMovesTheBlockToTheTop) {
    GroupedStack s;
    // The new layer goes to the top of the whole stack and the rest of its group is gathered below
    // it, so the group passes A. It is called "Drawing 1" because no layer in this stack has a
    // name of that kind.
    ASSERT_TRUE(s.scene.add_layer("raster", std::nullopt, s.g));
    const Layer& added = *s.scene.layers.back();
    EXPECT_EQ(added.group_id, s.g);
    EXPECT_EQ(s.scene.active_group_id, s.g);
    EXPECT_EQ(names_top_down(s.scene), (QStringList{"Drawing 1", "G1", "G2", "A", "B"}));

    // An unknown group id is not an error: the layer is added outside the groups and the active
    // group is cleared.
    ASSERT_TRUE(s.scene.add_layer("raster", std::nullopt, "group_nobody"));
    EXPECT_EQ(s.scene.layers.back()->group_id, "");
    EXPECT_EQ(s.scene.active_group_id, "");
}

TEST(RasterProjectAdd, LimitRefusesAndDuplicationStops) {
    RasterProject scene(96, 64);
    while (scene.layers.size() < static_cast<std::size_t>(MAX_LAYERS)) ASSERT_TRUE(scene.add_layer());
    const QString active = scene.active_layer_id;
    scene.modified = false;
    EXPECT_FALSE(scene.add_layer());
    EXPECT_FALSE(scene.add_text_layer());
    EXPECT_TRUE(scene.duplicate_layers({scene.layers.front()->id}).isEmpty());
    EXPECT_EQ(scene.layers.size(), static_cast<std::size_t>(MAX_LAYERS));
    EXPECT_EQ(scene.keys.size(), static_cast<std::size_t>(MAX_LAYERS));
    EXPECT_EQ(scene.active_layer_id, active);
    EXPECT_FALSE(scene.modified);

    // Two deletions free exactly two places, so of the five sources below only the first two are
    // duplicated. The call makes what fits rather than refusing the whole list.
    ASSERT_EQ(scene.delete_layers({scene.layers[0]->id, scene.layers[1]->id}).size(), 2u);
    QStringList five;
    for (int i = 0; i < 5; ++i) five << scene.layers[static_cast<std::size_t>(i)]->id;
    const QStringList made = scene.duplicate_layers(five);
    ASSERT_EQ(made.size(), 2);
    EXPECT_EQ(scene.layers.size(), static_cast<std::size_t>(MAX_LAYERS));
    EXPECT_EQ(scene.layer(made[0])->name, scene.layer(five[0])->name + " Copy");
    EXPECT_EQ(scene.layer(made[1])->name, scene.layer(five[1])->name + " Copy");
}

// ---- Timeline colours --------------------------------------------------------

TEST(RasterProjectColours, TableFirstThenGoldenAngleHues) {
    RasterProject scene(96, 64);
    QStringList seen{scene.layers.front()->timeline_color};
    for (int i = 1; i < 12; ++i) {
        ASSERT_TRUE(scene.add_layer());
        // The bottom layer took entry 0 of the table, so the layer added in step i takes entry i.
        EXPECT_EQ(scene.layers.back()->timeline_color, LAYER_TIMELINE_COLORS[static_cast<std::size_t>(i)]);
    }
    // The table colours are used up after twelve layers, so the thirteenth is computed. The hue of
    // #4B95E0 is about 210 degrees, which is what twelve steps of the golden angle give: 12 x
    // 137.5 = 1650, less 4 x 360 = 210.
    ASSERT_TRUE(scene.add_layer());
    EXPECT_EQ(scene.layers.back()->timeline_color, "#4B95E0");

    // A freed table colour is taken again before any computed one.
    scene.layers[3]->timeline_color = "#123456";
    // Only the colours that layers carry now count as taken. Repainting layer 3 frees entry 3,
    // which is then offered although later entries and a computed colour are in use.
    EXPECT_EQ(scene._next_timeline_color(), QString(LAYER_TIMELINE_COLORS[3]));
    // Reserved colours count in any letter case.
    EXPECT_NE(scene._next_timeline_color({QString(LAYER_TIMELINE_COLORS[3]).toLower()}),
              QString(LAYER_TIMELINE_COLORS[3]));
}

TEST(RasterProjectColours, ComputedHuesStayValidColours) {
    RasterProject scene(96, 64);
    QSet<QString> colours;
    while (scene.layers.size() < static_cast<std::size_t>(MAX_LAYERS)) ASSERT_TRUE(scene.add_layer());
    for (const auto& item : scene.layers) {
        // An invalid QColor gives "#000000" as its name, so black here would mean that a computed
        // hue was out of range.
        EXPECT_NE(item->timeline_color, "#000000");
        colours.insert(item->timeline_color);
    }
    // A set drops repeats, so a size equal to MAX_LAYERS means that no two layers share a colour.
    EXPECT_EQ(colours.size(), MAX_LAYERS) << "every layer has its own colour";
}

// ---- Duplicating -------------------------------------------------------------

TEST(RasterProjectDuplicate, NamesFollowTheFreeSuffix) {
    struct Case {
        QStringList existing;
        QStringList sources;
        QStringList expected;
    };
    // The suffixes are tried in the order Copy, Duplicate, Copy 2, Copy 3, and taken names are
    // matched without regard to case. Two sources of the same name in one call give "Sky Copy" and
    // then "Sky Copy 2". Spaces around the source name are trimmed first, and a blank name is
    // replaced by "Layer".
    const Case cases[] = {
        {{"Sky"}, {"Sky"}, {"Sky Copy"}},
        {{"Sky", "Sky Copy"}, {"Sky"}, {"Sky Duplicate"}},
        {{"Sky", "sky copy", "SKY DUPLICATE"}, {"Sky"}, {"Sky Copy 2"}},
        {{"Sky", "Sky Copy", "Sky Duplicate", "Sky Copy 2"}, {"Sky"}, {"Sky Copy 3"}},
        {{"Sky", "Sky"}, {"Sky", "Sky"}, {"Sky Copy", "Sky Copy 2"}},
        {{"  Sky  "}, {"  Sky  "}, {"Sky Copy"}},
        {{"   "}, {"   "}, {"Layer Copy"}},
    };
    for (const Case& c : cases) {
        RasterProject scene(96, 64);
        scene.layers.front()->name = c.existing[0];
        QStringList source_ids{scene.layers.front()->id};
        // The first entries of existing are the sources, as many as sources has; the remaining
        // ones only occupy names. Entry 0 is a source in each row and is added before the loop.
        for (qsizetype i = 1; i < c.existing.size(); ++i) {
            const QString id = add_named(scene, c.existing[i]);
            if (i < c.sources.size()) source_ids << id;
        }
        const QStringList made = scene.duplicate_layers(source_ids);
        QStringList names;
        for (const QString& id : made) names << scene.layer(id)->name;
        EXPECT_EQ(names, c.expected) << c.existing.join('|').toStdString();
    }
}

TEST(RasterProjectDuplicate, StandsAboveSourceInsideItsGroupWithIndependentDrawing) {
    GroupedStack s;
    RasterProject& scene = s.scene;
    // Frame 1 becomes a dirty key that has only pixels, while frame 5 below gets only encoded
    // bytes, so both ways of holding a drawing are copied.
    ImageHandle source_image = scene.edit_image(1, s.g2);
    source_image->fill(Qt::red);
    scene.mark_dirty(1, s.g2);
    scene.set_frame_encoded(5, s.g2, png_bytes(filled(96, 64, Qt::green)));
    scene.layer_transform_keys[s.g2][9] = LayerTransformState(4.0, 2.0);
    // Not a known interpolation name. The copy gets the default "Ease In Out" in its place instead
    // of inheriting it.
    scene.layer_interpolation[s.g2] = "Bogus";
    scene.animation_loops["layer:" + s.g2] = Json{{"enabled", true}, {"start", 1}, {"end", 5}};
    scene.layer_masks[s.g2] = QImage(96, 64, QImage::Format_Grayscale8);
    scene.layer_masks[s.g2].fill(200);
    scene.layer_mask_revisions[s.g2] = 3;
    const OffCanvasKey tile{5, s.g2, -1, 0};
    scene.offcanvas_encoded[tile] = QByteArray("tile bytes");

    // The unknown id is skipped and the repeated one counts once, so a single copy is made.
    const QStringList made = scene.duplicate_layers({s.g2, "layer_nobody", s.g2});
    ASSERT_EQ(made.size(), 1);
    const QString copy = made[0];
    EXPECT_EQ(names_top_down(scene), (QStringList{"A", "G1", "G2 Copy", "G2", "B"}));
    const Layer& duplicate = *scene.layer(copy);
    EXPECT_EQ(duplicate.group_id, s.g);
    // The copy starts its own history: its layer revision is 0 and it has no frame revisions. The
    // mask revision is different and is carried over with the mask, as checked below.
    EXPECT_EQ(duplicate.revision, 0);
    EXPECT_EQ(scene.active_layer_id, copy);
    EXPECT_EQ(scene.active_group_id, s.g);
    EXPECT_EQ(scene.keys.at(copy)->sorted(), (std::vector<int>{1, 5}));
    // Different serials show that the copy has a key set of its own, so a key added to one layer
    // does not appear on the other.
    EXPECT_NE(scene.keys.at(copy)->serial(), scene.keys.at(s.g2)->serial());
    EXPECT_TRUE(scene.dirty.count({1, copy}));
    EXPECT_TRUE(scene.nonempty.count({1, copy}));
    EXPECT_TRUE(scene.nonempty.count({5, copy}));
    EXPECT_EQ(scene.encoded.get({5, copy}), scene.encoded.get({5, s.g2}));
    EXPECT_EQ(scene.offcanvas_encoded.at({5, copy, -1, 0}), "tile bytes");
    EXPECT_EQ(scene.frame_revisions.count({1, copy}), 0u);
    EXPECT_EQ(scene.layer_transform_keys.at(copy), scene.layer_transform_keys.at(s.g2));
    EXPECT_EQ(scene.layer_interpolation.at(copy), "Ease In Out");
    EXPECT_EQ(scene.animation_loops.at("layer:" + copy), scene.animation_loops.at("layer:" + s.g2));
    EXPECT_IMAGES_EQ(scene.layer_masks.at(s.g2), scene.layer_masks.at(copy));
    EXPECT_EQ(scene.layer_mask_revisions.at(copy), 3);

    // Paints the copy and then looks at both layers. If the two shared one image, the red source
    // would turn blue as well.
    ImageHandle copy_image = scene.edit_image(1, copy);
    copy_image->fill(Qt::blue);
    scene.mark_dirty(1, copy);
    EXPECT_IMAGES_EQ(filled(96, 64, Qt::red), *scene.decode(1, s.g2));
    EXPECT_IMAGES_EQ(filled(96, 64, Qt::blue), *scene.decode(1, copy));
}

TEST(RasterProjectDuplicate, UnreadableArchiveLeavesKeysWithoutBytes) {
    test::TempDir dir;
    const QString archive = dir.file("scene.zip");
    {
        int error = 0;
        zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(zip, nullptr);
        const QByteArray bytes = png_bytes(filled(96, 64, Qt::red));
        // The last argument 0 leaves the buffer in the hands of the caller. libzip reads it only
        // when the archive is closed, so bytes has to live until after zip_close.
        zip_source_t* source = zip_source_buffer(zip, bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0);
        ASSERT_GE(zip_file_add(zip, "frames/1.png", source, ZIP_FL_OVERWRITE), 0);
        ASSERT_EQ(zip_close(zip), 0);
    }
    RasterProject scene(96, 64);
    const QString id = scene.layers.front()->id;
    // Three kinds of key: frame 1 has an entry that is in the archive, frame 2 names an entry that
    // is not, and frame 3 has no entry at all.
    scene.keys[id] = std::make_shared<KeyframeSet>(std::vector<int>{1, 2, 3});
    scene.encoded.rebind_archive(archive, {});
    scene.encoded.register_archive_entry({1, id}, "frames/1.png");
    scene.encoded.register_archive_entry({2, id}, "frames/missing.png");
    scene.nonempty.insert({1, id});

    const QString intact = scene.duplicate_layers({id}).value(0);
    EXPECT_IMAGES_EQ(filled(96, 64, Qt::red), image_from_png(scene.encoded.get({1, intact}), 96, 64));
    // A key whose bytes cannot be read is still copied as a key, but no encoded entry is made for
    // it.
    EXPECT_FALSE(scene.encoded.contains({2, intact}));
    EXPECT_FALSE(scene.encoded.contains({3, intact}));

    // With the archive gone, the bytes of frame 1 cannot be read either. The duplication must
    // still succeed and keep the three keys.
    ASSERT_TRUE(QFile::remove(archive));
    const QStringList made = scene.duplicate_layers({id});
    ASSERT_EQ(made.size(), 1);
    EXPECT_FALSE(scene.encoded.contains({1, made[0]}));
    EXPECT_TRUE(scene.nonempty.count({1, made[0]})) << "the mark follows the source's mark";
    EXPECT_EQ(scene.keys.at(made[0])->sorted(), (std::vector<int>{1, 2, 3}));
}

// ---- Rasterizing -------------------------------------------------------------

TEST(RasterProjectRasterize, TextLayerBecomesSingleKeyRaster) {
    RasterProject scene(96, 64);
    ASSERT_TRUE(scene.add_text_layer());
    // The reference stays valid through the call because the layer is converted in place: it keeps
    // its object and its id while its type, name and keys change.
    Layer& text = *scene.layers.back();
    text.name = "Title Text";
    text.alpha_locked = true;
    scene.current_frame = 10;
    const int revision = text.revision;

    // Without an argument the call works on the active layer, which is the text layer just added.
    EXPECT_TRUE(scene.rasterize_text_layer());
    EXPECT_EQ(text.layer_type, "raster");
    EXPECT_EQ(text.name, "Title Rasterized Text");
    EXPECT_FALSE(text.alpha_locked);
    EXPECT_EQ(text.revision, revision + 1);
    // The key the text layer had at frame 1 is replaced by one at the current frame, 10. Frame 9
    // therefore has no drawing to show, as the next check confirms.
    EXPECT_EQ(scene.keys.at(text.id)->sorted(), std::vector<int>{10});
    EXPECT_EQ(scene.source_frame(text.id, 9), std::nullopt);
    EXPECT_TRUE(scene.dirty.count({10, text.id}));
    EXPECT_TRUE(scene.decoded.contains({10, text.id}));
    EXPECT_TRUE(scene.nonempty.count({10, text.id}));
}

TEST(RasterProjectRasterize, RefusesWhatIsNoUnlockedTextLayer) {
    RasterProject scene(96, 64);
    ASSERT_TRUE(scene.add_text_layer());
    Layer& text = *scene.layers.back();
    text.name = "text";
    EXPECT_FALSE(scene.rasterize_text_layer(scene.layers.front()->id)) << "a raster layer";
    EXPECT_FALSE(scene.rasterize_text_layer("layer_nobody"));
    text.locked = true;
    // A locked layer is refused even though it is text; the same call succeeds once the lock is
    // off.
    EXPECT_FALSE(scene.rasterize_text_layer(text.id));
    text.locked = false;
    EXPECT_TRUE(scene.rasterize_text_layer(text.id));
    EXPECT_EQ(text.name, "text") << "the replacement matches letter case";
}

// ---- Deleting ----------------------------------------------------------------

TEST(RasterProjectDelete, RemovesEverythingTheLayerOwns) {
    RasterProject scene(96, 64);
    const QString keep = scene.layers.front()->id;
    ASSERT_TRUE(scene.add_layer());
    const QString gone = scene.layers.back()->id;
    scene.edit_image(1, gone)->fill(Qt::red);
    scene.mark_dirty(1, gone);
    // Both layers get bytes at the same frame, so the checks can tell removal by layer from
    // removal by frame.
    scene.encoded.set({2, gone}, QByteArray("x"));
    scene.encoded.set({2, keep}, QByteArray("y"));
    scene.animation_loops["layer:" + gone] = Json::object();
    scene.layer_masks[gone] = QImage(96, 64, QImage::Format_Grayscale8);
    scene.layer_mask_archive_entries[gone] = "masks/x.png";
    scene.layer_mask_revisions[gone] = 2;
    for (int tx : {-1, -2}) {
        const OffCanvasKey tile{1, gone, tx, 0};
        scene.offcanvas_encoded[tile] = "t";
        scene.offcanvas_archive_entries[tile] = "offcanvas/t.png";
        auto image = std::make_shared<QImage>(filled(TILE_SIZE, TILE_SIZE, Qt::red));
        scene.offcanvas_decoded.put(tile, image, image->sizeInBytes());
        scene.offcanvas_dirty.insert(tile);
    }
    scene.decode_proxy(1, gone, 0.5);
    // This entry has a key unrelated to either layer. That it is gone afterwards shows that the
    // deletion empties the whole scene cache.
    scene.scene_cache.put(SceneCacheKey{{QString("x")}}, QImage(1, 1, argb32()), 4);
    scene.union_keys();
    const int offcanvas_revision = scene.offcanvas_revision;

    // An id given twice is deleted and reported once.
    EXPECT_EQ(scene.delete_layers({gone, gone}), QStringList{gone});
    EXPECT_EQ(scene.layer(gone), nullptr);
    EXPECT_FALSE(scene.keys.count(gone));
    EXPECT_FALSE(scene.layer_transform_keys.count(gone));
    EXPECT_FALSE(scene.layer_interpolation.count(gone));
    EXPECT_FALSE(scene.animation_loops.count("layer:" + gone));
    EXPECT_FALSE(scene.layer_masks.count(gone));
    EXPECT_FALSE(scene.layer_mask_archive_entries.count(gone));
    EXPECT_FALSE(scene.layer_mask_revisions.count(gone));
    EXPECT_FALSE(scene.encoded.contains({2, gone}));
    EXPECT_TRUE(scene.encoded.contains({2, keep}));
    EXPECT_FALSE(scene.decoded.contains({1, gone}));
    EXPECT_TRUE(scene.dirty.empty());
    EXPECT_TRUE(scene.nonempty.empty());
    EXPECT_TRUE(scene.offcanvas_encoded.empty());
    EXPECT_TRUE(scene.offcanvas_archive_entries.empty());
    EXPECT_TRUE(scene.offcanvas_decoded.empty());
    EXPECT_TRUE(scene.offcanvas_dirty.empty());
    // Two tiles were removed, yet the revision rises by one: it is counted per deletion, not per
    // tile.
    EXPECT_EQ(scene.offcanvas_revision, offcanvas_revision + 1);
    EXPECT_TRUE(scene.scene_cache.empty());
    EXPECT_FALSE(scene._key_index_cache.count(gone));
    EXPECT_EQ(scene.union_keys(), std::vector<int>{1});
    EXPECT_EQ(scene.active_layer_id, keep);
    EXPECT_TRUE(scene.modified);
}

// A scene is never left without layers. Deleting both yields one raster layer with a new id, whose
// key stands at the current frame, 12, and whose name starts again at "Drawing 1".
TEST(RasterProjectDelete, EveryLayerLeavesFreshDrawingOne) {
    RasterProject scene(96, 64);
    add_named(scene, "Other");
    scene.current_frame = 12;
    QStringList all;
    QSet<QString> old_colours;
    for (const auto& item : scene.layers) {
        all << item->id;
        old_colours.insert(item->timeline_color);
    }
    EXPECT_EQ(scene.delete_layers(all), all);
    ASSERT_EQ(scene.layers.size(), 1u);
    const Layer& fresh = *scene.layers.front();
    EXPECT_EQ(fresh.name, "Drawing 1");
    EXPECT_EQ(fresh.layer_type, "raster");
    EXPECT_FALSE(all.contains(fresh.id));
    EXPECT_EQ(scene.active_layer_id, fresh.id);
    EXPECT_EQ(scene.keys.at(fresh.id)->sorted(), std::vector<int>{12});
    // The colours of the layers just deleted are avoided too, although no layer carries them any
    // more.
    EXPECT_FALSE(old_colours.contains(fresh.timeline_color));
    EXPECT_EQ(scene.keys.size(), 1u);
}

// The stack is B, M, T from the bottom. The layer above the anchor becomes active, or the new top
// one if there is none above. In the third row B is deleted while T is active: the anchor is B, so
// M takes over although T still exists.
TEST(RasterProjectDelete, ActiveLayerPassesUpwardOrToTheNewTop) {
    struct Case {
        const char* deleted;
        const char* active_before;
        const char* active_after;
    };
    // The anchor is the active layer when deleted, else the last deleted one.
    for (const Case& c : {Case{"M", "M", "T"}, Case{"T", "T", "M"}, Case{"B", "T", "M"}, Case{"B", "B", "M"}}) {
        RasterProject scene(96, 64);
        scene.layers.front()->name = "B";
        add_named(scene, "M");
        add_named(scene, "T");
        scene.active_layer_id = id_of(scene, c.active_before);
        scene.delete_layers({id_of(scene, c.deleted)});
        EXPECT_EQ(scene.active_layer().name, c.active_after) << c.deleted;
    }
}

TEST(RasterProjectDelete, UnknownIdsDeleteNothing) {
    RasterProject scene(96, 64);
    // An empty id is treated like an unknown one, and a call that deletes nothing leaves modified
    // clear.
    EXPECT_TRUE(scene.delete_layers({"layer_nobody", ""}).isEmpty());
    EXPECT_EQ(scene.layers.size(), 1u);
    EXPECT_FALSE(scene.modified);
}

// ---- Moving and reordering ---------------------------------------------------

TEST(RasterProjectMove, StepsOverBlocksAndStaysInGroups) {
    struct Case {
        const char* layer;
        int direction;
        bool moved;
        QStringList order;
    };
    // Direction 1 moves up and -1 moves down. A layer outside the groups passes a whole group in
    // one step: B goes up past G1 and G2 and lands just below A. A member moves only among its
    // fellow members, so G1 cannot go up and G2 cannot go down.
    const Case cases[] = {
        {"B", 1, true, {"A", "B", "G1", "G2"}},    {"A", -1, true, {"G1", "G2", "A", "B"}},
        {"G1", 1, false, {"A", "G1", "G2", "B"}},  {"G2", 1, true, {"A", "G2", "G1", "B"}},
        {"G2", -1, false, {"A", "G1", "G2", "B"}}, {"A", 1, false, {"A", "G1", "G2", "B"}},
        {"B", -1, false, {"A", "G1", "G2", "B"}},
    };
    for (const Case& c : cases) {
        GroupedStack s;
        s.scene.active_layer_id = id_of(s.scene, c.layer);
        EXPECT_EQ(s.scene.move_layer(c.direction), c.moved) << c.layer << " " << c.direction;
        EXPECT_EQ(names_top_down(s.scene), c.order) << c.layer << " " << c.direction;
        EXPECT_EQ(s.scene.modified, c.moved);
    }
    RasterProject scene(96, 64);
    scene.active_layer_id = "layer_nobody";
    EXPECT_FALSE(scene.move_layer(1));
}

TEST(RasterProjectMove, MoveGroupPassesWholeBlocks) {
    struct Case {
        int direction;
        bool moved;
        QStringList order;
    };
    for (const Case& c : {Case{1, true, {"G1", "G2", "A", "B"}}, Case{-1, true, {"A", "B", "G1", "G2"}}}) {
        // One step brings the group to the end of the stack, because only one block lies on either
        // side of it. The second move in the same direction is therefore refused.
        GroupedStack s;
        EXPECT_EQ(s.scene.move_group(s.g, c.direction), c.moved);
        EXPECT_EQ(names_top_down(s.scene), c.order);
        EXPECT_FALSE(s.scene.move_group(s.g, c.direction)) << "no block beyond";
    }
    GroupedStack s;
    EXPECT_FALSE(s.scene.move_group("group_nobody", 1));
    // A group without members has no block in the stack, so there is nothing to move.
    const QString empty = s.scene.create_group("Empty");
    EXPECT_FALSE(s.scene.move_group(empty, 1));
}

TEST(RasterProjectReorder, StackTokensFromThePanel) {
    struct Case {
        const char* name;
        QStringList tokens;  // names stand for layer ids; "group:G" for the group
        bool changed;
        QStringList order;
    };
    // The tokens run from the top down. Blocks without a token of their own follow the named ones
    // in their present order, so naming only B gives B, A and then the group. Member tokens set
    // the order inside their group but do not place it: with B, G2, G1 and no header, A still
    // comes before the group. A member listed elsewhere stays in its group.
    const Case cases[] = {
        {"present order, bare ids", {"A", "group:G", "G1", "G2", "B"}, false, {"A", "G1", "G2", "B"}},
        {"present order, full",
         {"layer:A", "group:G", "layer:G1", "layer:G2", "layer:B"},
         false,
         {"A", "G1", "G2", "B"}},
        {"empty tokens only", {"", ""}, false, {"A", "G1", "G2", "B"}},
        {"B dragged to the top",
         {"layer:B", "layer:A", "group:G", "layer:G1", "layer:G2"},
         true,
         {"B", "A", "G1", "G2"}},
        {"members swapped", {"layer:A", "group:G", "layer:G2", "layer:G1", "layer:B"}, true, {"A", "G2", "G1", "B"}},
        {"member dropped outside stays inside",
         {"layer:A", "group:G", "layer:G1", "layer:B", "layer:G2"},
         false,
         {"A", "G1", "G2", "B"}},
        {"member tokens without header", {"layer:B", "layer:G2", "layer:G1"}, true, {"B", "A", "G2", "G1"}},
        {"unknown tokens ignored", {"group:nobody", "layer:nobody", "nobody", "B"}, true, {"B", "A", "G1", "G2"}},
    };
    for (const Case& c : cases) {
        GroupedStack s;
        QStringList tokens;
        // Translates the readable rows into real ids, which exist only once the stack is built.
        // Unknown and empty tokens pass through unchanged, and mid(6) cuts off the six characters
        // of "layer:".
        for (const QString& token : c.tokens) {
            if (token == "group:G")
                tokens << "group:" + s.g;
            else if (token.contains("nobody") || token.isEmpty())
                tokens << token;
            else if (token.startsWith("layer:"))
                tokens << "layer:" + id_of(s.scene, token.mid(6));
            else
                tokens << id_of(s.scene, token);
        }
        EXPECT_EQ(s.scene.reorder_layer_stack(tokens), c.changed) << c.name;
        EXPECT_EQ(names_top_down(s.scene), c.order) << c.name;
        EXPECT_EQ(s.scene.modified, c.changed) << c.name;
    }
}

TEST(RasterProjectReorder, ReorderLayersNeedsEveryIdOnce) {
    GroupedStack s;
    // The three refusals are a list that is too short, one with a repeated id and one with an
    // unknown id. The last two have the right length, so counting the ids is not enough.
    EXPECT_FALSE(s.scene.reorder_layers({s.a, s.b, s.g1}));
    EXPECT_FALSE(s.scene.reorder_layers({s.a, s.b, s.g1, s.g1}));
    EXPECT_FALSE(s.scene.reorder_layers({s.a, s.b, s.g1, "layer_nobody"}));
    EXPECT_FALSE(s.scene.modified);
    // Members are gathered again after the new order.
    EXPECT_TRUE(s.scene.reorder_layers({s.g2, s.b, s.a, s.g1}));
    EXPECT_EQ(names_top_down(s.scene), (QStringList{"G2", "G1", "B", "A"}));
    EXPECT_TRUE(s.scene.modified);
    s.scene.modified = false;
    // Success here means that the list was accepted. That differs from reorder_layer_stack, which
    // returns false and leaves modified clear when the order stays the same.
    EXPECT_TRUE(s.scene.reorder_layers({s.g2, s.g1, s.b, s.a})) << "true even without a change";
    EXPECT_TRUE(s.scene.modified);
}

// Reordering moves the owning pointers and not the layers, so a Layer pointer held by a caller
// survives a move.
TEST(RasterProjectReorder, LayersKeepTheirAddress) {
    GroupedStack s;
    Layer* b = s.scene.layer(s.b);
    s.scene.active_layer_id = s.b;
    ASSERT_TRUE(s.scene.move_layer(1));
    EXPECT_EQ(s.scene.layer(s.b), b);
}

// ---- Groups ------------------------------------------------------------------

TEST(RasterProjectGroups, CreateNamesAndDefaults) {
    // Without a usable name a group is called "Group" and a number. Given names are trimmed and
    // made unique without regard to case: "trees" clashes with "Trees" and becomes "trees 2", and
    // a second "Trees" becomes "Trees 3".
    RasterProject scene(96, 64);
    scene.frame_start = 3;
    const QString first = scene.create_group();
    const QString second = scene.create_group("  ");
    EXPECT_EQ(scene.group(first)->name, "Group 1");
    EXPECT_EQ(scene.group(second)->name, "Group 2");
    const QString trees = scene.create_group("  Trees ");
    EXPECT_EQ(trees, scene.groups.back()->id);
    EXPECT_EQ(scene.groups.back()->name, "Trees");
    scene.create_group("trees");
    EXPECT_EQ(scene.groups.back()->name, "trees 2");
    scene.create_group("Trees");
    EXPECT_EQ(scene.groups.back()->name, "Trees 3");

    const LayerGroup& made = *scene.group(first);
    EXPECT_TRUE(made.id.startsWith("group_"));
    // The prefix "group_" has 6 characters, which leaves 12 for the rest of the id.
    EXPECT_EQ(made.id.size(), 18);
    EXPECT_TRUE(made.visible);
    EXPECT_DOUBLE_EQ(made.opacity, 1.0);
    EXPECT_FALSE(made.locked);
    EXPECT_FALSE(made.collapsed);
    // The transform track of a group starts at frame_start, here 3, and not at frame 1.
    EXPECT_EQ(scene.group_transform_keys.at(first).at(3), LayerTransformState());
    EXPECT_EQ(scene.group_interpolation.at(first), "Ease In Out");
    EXPECT_EQ(scene.active_group_id, scene.groups.back()->id);
    EXPECT_TRUE(scene.modified);

    RasterProject other(96, 64);
    // The number in an automatic name is the count of groups plus one, not the lowest free number.
    // With one group present the next is "Group 2", which clashes with "group 2" and so becomes
    // "Group 2 2".
    other.create_group("group 2");
    other.create_group();
    EXPECT_EQ(other.groups.back()->name, "Group 2 2");
}

TEST(RasterProjectGroups, AssignGathersBelowTheLowestMember) {
    GroupedStack s;
    const int revision = s.scene.layer(s.b)->revision;
    // The result counts layers whose group changed. B is counted once although listed twice, the
    // unknown id is skipped, and G1 is already a member.
    EXPECT_EQ(s.scene.assign_layers_to_group({s.b, s.b, "layer_nobody", s.g1}, s.g), 1);
    EXPECT_EQ(names_top_down(s.scene), (QStringList{"A", "G1", "G2", "B"}));
    EXPECT_EQ(s.scene.layer(s.b)->group_id, s.g);
    EXPECT_EQ(s.scene.layer(s.b)->revision, revision + 1);
    EXPECT_EQ(s.scene.active_layer_id, s.g1) << "the last taken layer, even unchanged";
    EXPECT_EQ(s.scene.active_group_id, s.g);
    EXPECT_EQ(s.scene.group_layers(s.g).size(), 3u);

    s.scene.modified = false;
    s.scene.active_group_id = "";
    // Nothing changes hands, so the result is 0 and modified stays clear, but the group still
    // becomes the active one.
    EXPECT_EQ(s.scene.assign_layers_to_group({s.g1}, s.g), 0);
    EXPECT_EQ(s.scene.active_group_id, s.g);
    EXPECT_FALSE(s.scene.modified);
    EXPECT_EQ(s.scene.assign_layers_to_group({s.a}, "group_nobody"), 0);
}

TEST(RasterProjectGroups, AssignFromTheBottomMovesUp) {
    RasterProject scene(96, 64);
    scene.layers.front()->name = "Bottom";
    const QString bottom = scene.layers.front()->id;
    add_named(scene, "Mid");
    const QString t1 = add_named(scene, "T1");
    const QString t2 = add_named(scene, "T2");
    const QString g = scene.create_group("G");
    scene.assign_layers_to_group({t1, t2}, g);
    // The group stays where its members are and the new member comes to it: Bottom rises past Mid
    // and stops just under T1, the lowest member.
    scene.assign_layers_to_group({bottom}, g);
    EXPECT_EQ(names_top_down(scene), (QStringList{"T2", "T1", "Bottom", "Mid"}));
    const std::vector<Layer*> members = scene.group_layers(g);
    ASSERT_EQ(members.size(), 3u);
    // group_layers lists the members from the bottom up, in the order of layers.
    EXPECT_EQ(members.front()->name, "Bottom");
    EXPECT_EQ(members.back()->name, "T2");
}

TEST(RasterProjectGroups, RemoveKeepsStackOrder) {
    GroupedStack s;
    s.scene.active_layer_id = s.g1;
    // A is in no group and G1 is listed twice, so one layer is taken out. It was the active layer,
    // and the active group is cleared with it.
    EXPECT_EQ(s.scene.remove_layers_from_group({s.g1, s.g1, s.a}), 1);
    EXPECT_EQ(s.scene.layer(s.g1)->group_id, "");
    EXPECT_EQ(s.scene.active_group_id, "");
    EXPECT_EQ(names_top_down(s.scene), (QStringList{"A", "G1", "G2", "B"}));
    EXPECT_TRUE(s.scene.modified);
    s.scene.modified = false;
    EXPECT_EQ(s.scene.remove_layers_from_group({s.a}), 0);
    EXPECT_FALSE(s.scene.modified);
}

TEST(RasterProjectGroups, DeleteKeepingOrDroppingMembers) {
    {
        GroupedStack s;
        s.scene.animation_loops["group:" + s.g] = Json::object();
        s.scene.active_group_id = s.g;
        s.scene.active_layer_id = s.g1;
        // By default only the group goes. Its members stay in their places without a group, and
        // its tracks and its loop are removed.
        EXPECT_TRUE(s.scene.delete_group(s.g));
        EXPECT_TRUE(s.scene.groups.empty());
        EXPECT_EQ(names_top_down(s.scene), (QStringList{"A", "G1", "G2", "B"}));
        EXPECT_EQ(s.scene.layer(s.g1)->group_id, "");
        EXPECT_EQ(s.scene.layer(s.g2)->group_id, "");
        EXPECT_EQ(s.scene.active_group_id, "");
        EXPECT_FALSE(s.scene.group_transform_keys.count(s.g));
        EXPECT_FALSE(s.scene.group_interpolation.count(s.g));
        EXPECT_FALSE(s.scene.animation_loops.count("group:" + s.g));
        EXPECT_FALSE(s.scene.delete_group(s.g));
    }
    {
        GroupedStack s;
        // With false as the second argument the member layers are deleted along with the group.
        EXPECT_TRUE(s.scene.delete_group(s.g, false));
        EXPECT_EQ(names_top_down(s.scene), (QStringList{"A", "B"}));
    }
    {
        RasterProject scene(96, 64);
        const QString only = scene.layers.front()->id;
        const QString g = scene.create_group("G");
        scene.assign_layers_to_group({only}, g);
        // The group holds the only layer, so dropping the members would empty the scene. A fresh
        // "Drawing 1" with a new id takes its place, as after delete_layers.
        EXPECT_TRUE(scene.delete_group(g, false));
        ASSERT_EQ(scene.layers.size(), 1u);
        EXPECT_EQ(scene.layers.front()->name, "Drawing 1");
        EXPECT_NE(scene.layers.front()->id, only);
    }
    // The id handed in may be the group's own field or the active group id.
    for (const bool by_own_field : {true, false}) {
        GroupedStack s;
        s.scene.active_group_id = s.g;
        // Both arms are lvalues, so this binds directly to the string inside the scene and makes
        // no copy. The deletion destroys or clears that string, so the method must not depend on
        // it afterwards, and the checks below use s.g instead of id.
        const QString& id = by_own_field ? s.scene.group(s.g)->id : s.scene.active_group_id;
        EXPECT_TRUE(s.scene.delete_group(id));
        EXPECT_TRUE(s.scene.groups.empty());
        EXPECT_EQ(s.scene.layer(s.g1)->group_id, "");
        EXPECT_FALSE(s.scene.animation_loops.count("group:" + s.g));
    }
}

TEST(RasterProjectGroups, QueriesFollowTheGroup) {
    GroupedStack s;
    Layer& g1 = *s.scene.layer(s.g1);
    LayerGroup& group = *s.scene.group(s.g);
    // A layer counts as visible only if its group is visible too, and as locked if its group is
    // locked. The layer's own fields are not touched when the group changes.
    EXPECT_TRUE(s.scene.effective_layer_visible(g1));
    EXPECT_FALSE(s.scene.effective_layer_locked(g1));
    group.visible = false;
    group.locked = true;
    EXPECT_FALSE(s.scene.effective_layer_visible(g1));
    EXPECT_TRUE(s.scene.effective_layer_locked(g1));
    EXPECT_TRUE(s.scene.effective_layer_visible(*s.scene.layer(s.a)));
    // A group id that matches no group is ignored, so the hidden and locked group no longer
    // affects this layer.
    g1.group_id = "group_gone";
    EXPECT_TRUE(s.scene.effective_layer_visible(g1));
    EXPECT_FALSE(s.scene.effective_layer_locked(g1));

    // Index 0 is the bottom of the stack, and -1 stands for an id that is not found.
    EXPECT_EQ(s.scene.layer_index(s.b), 0);
    EXPECT_EQ(s.scene.layer_index("layer_nobody"), -1);
    // With no active group id set, active_group() falls back to the group of the active layer.
    // Further down the id is set again and wins, although the active layer A is in no group.
    s.scene.active_group_id = "";
    s.scene.active_layer_id = s.g2;
    EXPECT_EQ(s.scene.active_group(), &group);
    s.scene.active_layer_id = s.a;
    EXPECT_EQ(s.scene.active_group(), nullptr);
    s.scene.active_group_id = s.g;
    EXPECT_EQ(s.scene.active_group(), &group);

    // The blocks come from the top down, the reverse of layers. G2 is now the only member of the
    // group, so it alone stands behind the group token.
    const std::vector<LayerBlock> blocks = s.scene._top_level_layer_blocks();
    ASSERT_EQ(blocks.size(), 4u) << "G1 with a dangling group id is a block of its own";
    EXPECT_EQ(blocks[0].token, "layer:" + s.a);
    EXPECT_EQ(blocks[1].token, "layer:" + s.g1);
    EXPECT_EQ(blocks[2].token, "group:" + s.g);
    EXPECT_EQ(blocks[3].token, "layer:" + s.b);
}

}  // namespace
}  // namespace ov
