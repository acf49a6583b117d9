// Saving the project file: round trips of every stored field and drawing, the
// archive as independent ZIP readers see it, progress, and the safety of the
// save under injected faults.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QPainterPath>
#include <QRegularExpression>
#include <algorithm>

#include "core/errors.h"
#include "core/layers/archive_reader.h"
#include "core/layers/raster_project.h"
#include "raster_project_archive_support.h"
#include "support/image_assert.h"

namespace ov {
namespace {

using namespace archive_test;

// A scene with something in every stored field: raster and text layers, a
// group, a mask, tiles at negative coordinates, tracks with loops, colour
// adjustments, palette and history.
struct RichScene {
    // p refers into *owner, and members are initialised in the order they are declared, so owner
    // has to stay above p. The tests use the short name p, while the unique_ptr keeps the project
    // alive as long as the scene.
    std::unique_ptr<RasterProject> owner = std::make_unique<RasterProject>(320, 288, 12);
    RasterProject& p = *owner;
    QString ink, grouped, text, group;

    // The checks here are EXPECT and not ASSERT because ASSERT contains a return that GoogleTest
    // does not support in constructors. A failed step therefore does not stop the building of the
    // scene. Each new layer's id is read from the back of the list straight after its add, so
    // another add must not come in between.
    RichScene() {
        p.set_frame_range(-3, 48);
        p.set_playback_range(2, 40);
        ink = p.layers.front()->id;
        Layer& first = *p.layer(ink);
        first.name = QStringLiteral("Ébauche 草稿");
        first.blend_mode = QStringLiteral("Multiply");
        first.color_adjustments.brightness = 0.25;
        first.color_adjustments.saturation = -0.5;
        first.effects = Json::parse(R"({"glow":{"radius":3,"tags":["a","b"]}})");
        draw(p, 1, ink, Qt::red, QRect(10, 10, 60, 40));
        draw(p, 5, ink, Qt::blue, QRect(100, 50, 30, 90));
        // The three tiles have a negative x or y, so they lie outside the canvas. Their positions
        // also tell the two possible sort orders apart: by y first they run (-1,-2), (1,-1),
        // (-1,0), by x first (-1,0) would come before (1,-1). The test of the member order relies
        // on this.
        draw_tile(p, 1, ink, -1, -2, Qt::green);
        draw_tile(p, 1, ink, 1, -1, Qt::magenta);
        draw_tile(p, 1, ink, -1, 0, Qt::cyan);
        QPainterPath circle;
        circle.addEllipse(QRectF(40, 40, 120, 90));
        EXPECT_TRUE(p.add_layer_mask_from_path(ink, circle));

        EXPECT_TRUE(p.add_layer());
        grouped = p.layers.back()->id;
        draw(p, 3, grouped, QColor(20, 200, 90, 128), QRect(0, 0, 320, 20));
        group = p.create_group(QStringLiteral("Characters"));
        EXPECT_EQ(p.assign_layers_to_group({grouped}, group), 1);
        p.group(group)->opacity = 0.75;
        p.group(group)->collapsed = true;

        EXPECT_TRUE(p.add_text_layer(QPointF(12, 30)));
        text = p.layers.back()->id;
        EXPECT_TRUE(p.update_text_layer(
            text, {{QStringLiteral("text"), QStringLiteral("Été, « ligne »")}, {QStringLiteral("font_size"), 40.5}}));

        p.set_camera_key(7, CameraState(3.5, -4.0, 1.25, 10.0));
        p.set_animation_interpolation(QStringLiteral("camera"), QStringLiteral("Linear"));
        EXPECT_TRUE(p.set_layer_transform_key(ink, 5, LayerTransformState(10, -4, 1.5, 0.8, 30, 0.5)));
        EXPECT_TRUE(p.set_group_transform_key(group, 9, LayerTransformState(-2.25, 6)));
        EXPECT_TRUE(p.set_animation_loop(QStringLiteral("layer"), ink, 1, 8, QStringLiteral("Ping Pong")));
        EXPECT_TRUE(p.set_animation_loop(QStringLiteral("camera"), {}, 2, 12));

        // The comparison after loading sets the tracks held in memory against those read from the
        // file, so the tracks are put into their normal form before any test saves the scene.
        p._normalize_animation_tracks();
        p.current_frame = 5;
        p.playback_mode = QStringLiteral("Ping Pong");
        p.active_layer_id = grouped;
        p.active_group_id = group;
        p.audio_path = QStringLiteral("/music/thème.wav");
        p.audio_waveform = {0.0, 0.25, 1.0, 0.5};
        p.audio_duration_ms = 1234;
        p.background_color = QStringLiteral("#102030");
        p.transparent_background = true;
        // The palette mixes notations on purpose: #ff0000 has no alpha and is in lower case, and
        // #FFFF0000 is the same colour written in full. The history below does the same with
        // green. The file keeps all three values, while a loaded project holds two.
        p.project_palette = {"#ff0000", "#80112233", "#FFFF0000"};
        p.color_history = {"#00ff00", "#0000FF", "#FF00FF00"};
        p.onion_pre_color = QStringLiteral("#AA0000");
        p.onion_post_color = QStringLiteral("#00AA00");
        p.low_memory_mode = true;
        p.camera_enabled = false;
        // A key past the end of the range, with no drawing.
        p._keyframe_set(text).add(60);
    }
};

// Each layer gets an entry, even one without keys, so a lookup with at() for any layer of the
// project does not throw.
std::map<QString, std::vector<int>> keys_of(RasterProject& p) {
    std::map<QString, std::vector<int>> out;
    for (const auto& layer : p.layers) out[layer->id] = p._sorted_layer_keys(layer->id);
    return out;
}

// Everything `loaded` holds equals `saved`, after the reader's normalisation.
void expect_same_scene(RasterProject& saved, RasterProject& loaded, const std::map<QString, std::vector<int>>& keys) {
    // The palette and the colour history are not compared here, since the reader may rewrite their
    // values. The round trip test checks them on its own.
    EXPECT_EQ(loaded.width, saved.width);
    EXPECT_EQ(loaded.height, saved.height);
    EXPECT_EQ(loaded.fps, saved.fps);
    EXPECT_EQ(loaded.frame_start, saved.frame_start);
    EXPECT_EQ(loaded.frame_end, saved.frame_end);
    EXPECT_EQ(loaded.playback_start, saved.playback_start);
    EXPECT_EQ(loaded.playback_end, saved.playback_end);
    EXPECT_EQ(loaded.current_frame, saved.current_frame);
    EXPECT_EQ(loaded.playback_mode, saved.playback_mode);
    // The loop below indexes both lists with the same i, so a difference in length has to stop
    // here. ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(loaded.layers.size(), saved.layers.size());
    for (std::size_t i = 0; i < saved.layers.size(); ++i) {
        EXPECT_EQ(loaded.layers[i]->to_json(), saved.layers[i]->to_json()) << i;
        EXPECT_EQ(loaded.layers[i]->revision, 0);
    }
    ASSERT_EQ(loaded.groups.size(), saved.groups.size());
    for (std::size_t i = 0; i < saved.groups.size(); ++i) {
        EXPECT_EQ(loaded.groups[i]->to_json(), saved.groups[i]->to_json()) << i;
        EXPECT_EQ(loaded.groups[i]->revision, 0);
    }
    EXPECT_EQ(loaded.active_layer_id, saved.active_layer_id);
    EXPECT_EQ(loaded.active_group_id, saved.active_group_id);
    // The keys come in as an argument and are not taken from saved, because loading can move them:
    // the text layer's key at 60 comes back at 48.
    EXPECT_EQ(keys_of(loaded), keys);
    EXPECT_EQ(loaded.audio_path, saved.audio_path);
    EXPECT_EQ(loaded.audio_waveform, saved.audio_waveform);
    EXPECT_EQ(loaded.audio_duration_ms, saved.audio_duration_ms);
    EXPECT_EQ(loaded.background_color, saved.background_color);
    EXPECT_EQ(loaded.transparent_background, saved.transparent_background);
    EXPECT_EQ(loaded.onion_pre_color, saved.onion_pre_color);
    EXPECT_EQ(loaded.onion_post_color, saved.onion_post_color);
    EXPECT_EQ(loaded.low_memory_mode, saved.low_memory_mode);
    EXPECT_EQ(loaded.camera_enabled, saved.camera_enabled);
    EXPECT_EQ(loaded.camera_interpolation, saved.camera_interpolation);
    EXPECT_EQ(loaded.camera_keys, saved.camera_keys);
    EXPECT_EQ(loaded.layer_transform_keys, saved.layer_transform_keys);
    EXPECT_EQ(loaded.layer_interpolation, saved.layer_interpolation);
    EXPECT_EQ(loaded.group_transform_keys, saved.group_transform_keys);
    EXPECT_EQ(loaded.group_interpolation, saved.group_interpolation);
    EXPECT_EQ(loaded.animation_loops, saved.animation_loops);
    EXPECT_EQ(loaded.nonempty, saved.nonempty);
    EXPECT_FALSE(loaded.modified);

    for (const auto& layer : saved.layers) {
        const QString& id = layer->id;
        ASSERT_EQ(loaded.has_layer_mask(id), saved.has_layer_mask(id)) << id.toStdString();
        if (saved.has_layer_mask(id)) {
            EXPECT_IMAGES_EQ(saved.layer_mask(id), loaded.layer_mask(id));
            // A loaded mask starts at revision 1, unlike the layers and groups, which start at 0.
            EXPECT_EQ(loaded.layer_mask_revisions[id], 1);
        }
        // These are the keys as loaded, so the text layer is also asked for frame 48 in the saved
        // scene, where its key is at 60. Both results are dereferenced, so decode has to return an
        // image even for a key that holds no drawing.
        for (int frame : keys.at(id)) {
            EXPECT_IMAGES_EQ(*saved.decode(frame, id), *loaded.decode(frame, id));
            const auto tiles = saved._offcanvas_keys_for_frame_layer(frame, id);
            // The lists are compared with their order. Only when they agree is it useful to decode
            // the same tile coordinates from both projects.
            ASSERT_EQ(loaded._offcanvas_keys_for_frame_layer(frame, id), tiles);
            for (const OffCanvasKey& t : tiles) {
                EXPECT_IMAGES_EQ(*saved.decode_offcanvas_tile(frame, id, t.tile_x, t.tile_y),
                                 *loaded.decode_offcanvas_tile(frame, id, t.tile_x, t.tile_y));
            }
        }
    }
}

// The first save writes drawings made in memory, the second writes a project that was itself
// loaded, so both sources of member data pass through the same comparison.
TEST(ProjectArchive, RoundTripKeepsEveryFieldAndDrawingAcrossTwoSaves) {
    test::TempDir dir;
    const QString path = dir.file("scene.ombrevale2d");
    RichScene scene;
    RasterProject& p = scene.p;
    p.save(path);
    EXPECT_EQ(p.path, path);
    EXPECT_FALSE(p.modified);

    // What the reader makes of the stored values: keys outside the range at
    // its nearest end.
    auto keys = keys_of(p);
    // The change below replaces the last key, so this makes sure that the last key is the one at
    // 60. Its new value is 48, the end of the frame range set by the scene.
    ASSERT_EQ(keys[scene.text].back(), 60);
    keys[scene.text].back() = 48;
    // p now serves as the expected side, and changing it after the save leaves the file as it is.
    // #ff0000 becomes #FFFF0000 by gaining full alpha and upper case, the third entry then repeats
    // it and is dropped, and two colours remain in their first order. The history shrinks in the
    // same way.
    p.project_palette = {"#FFFF0000", "#80112233"};
    p.color_history = {"#FF00FF00", "#FF0000FF"};

    std::unique_ptr<RasterProject> first = RasterProject::load(path);
    expect_same_scene(p, *first, keys);
    EXPECT_EQ(first->project_palette, p.project_palette);
    EXPECT_EQ(first->color_history, p.color_history);
    EXPECT_EQ(first->path, path);

    // The loaded scene saved over its own file copies its stored members.
    const QByteArray first_file = file_bytes(path);
    first->save(path);
    // The backup has to equal the earlier file byte for byte; a backup that merely loads to the
    // same scene would not pass.
    EXPECT_EQ(file_bytes(path + ".bak"), first_file);
    std::unique_ptr<RasterProject> second = RasterProject::load(path);
    // The expected keys need no second adjustment: 48 already lies within the range, so another
    // load leaves it alone.
    expect_same_scene(*first, *second, keys);
    EXPECT_EQ(second->project_palette, p.project_palette);
}

// The expected list is built from the project's own stores before the save, then checked against
// three readers: ArchiveReader, unzip and zipinfo. The order is metadata, thumbnail, frames,
// masks, tiles.
TEST(ProjectArchive, IndependentReadersAcceptTheFileInTheWrittenOrder) {
    test::TempDir dir;
    const QString path = dir.file("order.ombrevale2d");
    RichScene scene;
    RasterProject& p = scene.p;
    // The frame names below are taken from p.encoded, so drawings that are still waiting to be
    // encoded have to be committed first or they would be absent from the list.
    p.commit_all();
    std::vector<QString> expected{"project.json", "thumbnail.png"};
    for (const FrameKey& key : p.encoded.keys()) {
        // A key without encoded data gets no member. In this scene three frames have data: 1 and 5
        // of the ink layer and 3 of the grouped one.
        if (!p.encoded.get(key).isEmpty())
            expected.push_back(QStringLiteral("frames/%1/%2.png").arg(key.frame).arg(key.layer_id));
    }
    expected.push_back("masks/" + scene.ink + ".png");
    // By frame, layer, tile y, then tile x.
    for (const char* tile : {"-1_-2", "1_-1", "-1_0"}) {
        // The name puts x before y although the sorting looks at y first, so 1_-1 comes before
        // -1_0.
        expected.push_back(QStringLiteral("offcanvas/1/%1/%2.png").arg(scene.ink, QLatin1String(tile)));
    }
    p.save(path);
    EXPECT_EQ(member_names(path), expected);

    // unzip -t reads each member and compares it with its stored CRC. A tool that is installed but
    // does not end in time keeps the exit code -1 and so fails the test instead of skipping it.
    const ToolRun test = run_tool("unzip", {"-t", path});
    if (test.found) {
        EXPECT_EQ(test.exit_code, 0) << test.output.toStdString();
        EXPECT_TRUE(test.output.contains("No errors detected")) << test.output.toStdString();
    }
    const ToolRun info = run_tool("zipinfo", {path});
    if (info.found) {
        ASSERT_EQ(info.exit_code, 0) << info.output.toStdString();
        std::vector<std::pair<QString, QString>> listed;  // (name, method)
        for (const QString& line : info.output.split('\n')) {
            const QStringList fields = line.split(' ', Qt::SkipEmptyParts);
            // A zipinfo line for a member has nine fields, with the method in the sixth and the
            // name in the ninth. The heading and the totals do not fit this shape and are passed
            // over. A name with a space would give ten fields and be dropped too, which the size
            // check below would report.
            if (fields.size() == 9 && (fields[5] == "stor" || fields[5].startsWith("def")))
                listed.emplace_back(fields.back(), fields[5]);
        }
        ASSERT_EQ(listed.size(), expected.size()) << info.output.toStdString();
        for (std::size_t i = 0; i < listed.size(); ++i) {
            EXPECT_EQ(listed[i].first, expected[i]);
            // Only the first member, project.json, is compressed; zipinfo shows that as defN. The
            // others are PNG files, whose data is deflated already, so they are stored as they
            // are.
            EXPECT_EQ(listed[i].second, i == 0 ? "defN" : "stor") << listed[i].first.toStdString();
        }
    }
    // The skip comes last so that ArchiveReader and whichever tool is present have done their
    // checks. A failure recorded before this point still counts as a failure.
    if (!test.found || !info.found) GTEST_SKIP() << "unzip or zipinfo is not installed";
}

// The raw bytes are checked first, since spacing, escapes and line breaks are lost in parsing. The
// parsed form then gives the key order and single values.
TEST(ProjectArchive, MetadataIsCompactAsciiJsonInKeyOrder) {
    test::TempDir dir;
    const QString path = dir.file("meta.ombrevale2d");
    RichScene scene;
    scene.p.save(path);
    const QByteArray text = member_bytes(path, "project.json");

    // The expected start ends at the opening quote of the version, so the test holds for any
    // version number.
    EXPECT_TRUE(text.startsWith(R"({"app":"Ombrevale 2D","version":")")) << text.left(60).toStdString();
    EXPECT_TRUE(text.endsWith(R"("offcanvasWorkspace":true,"offcanvasTileSize":128})"));
    EXPECT_TRUE(text.contains(R"("name":"\u00c9bauche \u8349\u7a3f")"));
    // Where char is signed, a byte such as 0xC3 is negative and would pass the comparison with
    // 0x80. The cast to uchar makes it 195, which fails as it should.
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return static_cast<uchar>(c) < 0x80; }));
    EXPECT_FALSE(text.contains("\": ")) << "space after a colon";
    // The quotes belong to the pattern. The text layer holds a comma followed by a space inside
    // its own string, which a search for those two characters alone would find.
    EXPECT_FALSE(text.contains("\", \"")) << "space after a comma";
    EXPECT_FALSE(text.contains('\n'));

    // The order check below works only because Json keeps the keys in the order of the text. A
    // type that sorts them would put activeGroupId first.
    const Json meta = Json::parse(text.toStdString());
    std::vector<std::string> names;
    for (const auto& [key, value] : meta.items()) names.push_back(key);
    const std::vector<std::string> expected{"app",
                                            "version",
                                            "projectName",
                                            "thumbnailFrame",
                                            "width",
                                            "height",
                                            "fps",
                                            "frameStart",
                                            "frameEnd",
                                            "playbackStart",
                                            "playbackEnd",
                                            "currentFrame",
                                            "layers",
                                            "groups",
                                            "activeLayerId",
                                            "activeGroupId",
                                            "keys",
                                            "audioPath",
                                            "audioWaveform",
                                            "audioDurationMs",
                                            "backgroundColor",
                                            "transparentBackground",
                                            "projectPalette",
                                            "colorHistory",
                                            "onionPreColor",
                                            "onionPostColor",
                                            "lowMemoryMode",
                                            "cameraEnabled",
                                            "cameraInterpolation",
                                            "cameraKeys",
                                            "layerInterpolation",
                                            "layerTransformKeys",
                                            "groupInterpolation",
                                            "groupTransformKeys",
                                            "animationLoops",
                                            "playbackMode",
                                            "offcanvasWorkspace",
                                            "offcanvasTileSize"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(meta["projectName"], "meta");
    // The thumbnail frame is the scene's current frame, 5.
    EXPECT_EQ(meta["thumbnailFrame"], 5);
    // The key at 60 is written although the range ends at 48; it is moved only on loading.
    EXPECT_EQ(meta["keys"][scene.text.toStdString()].back(), 60);
    // The scene itself sets a camera key at frame 7 only. The first one in the file is at the
    // start of the frame range, -3, and frame numbers are strings here because JSON object keys
    // have to be.
    EXPECT_EQ(meta["cameraKeys"].begin().key(), "-3");
    // Written as held; the reader normalises.
    EXPECT_EQ(meta["projectPalette"], Json::parse(R"(["#ff0000","#80112233","#FFFF0000"])"));
}

TEST(ProjectArchive, ProjectNameIsTheFileNameWithoutItsLastExtension) {
    test::TempDir dir;
    RasterProject p(64, 64);
    // The name has two dots to show which one counts: cutting at the first would give a, cutting
    // at the last gives a.b.
    p.save(dir.file("a.b.ombrevale2d"));
    EXPECT_EQ(Json::parse(member_bytes(dir.file("a.b.ombrevale2d"), "project.json").toStdString())["projectName"],
              "a.b");
}

TEST(ProjectArchive, SaveBindsTheStoresToTheNewFile) {
    test::TempDir dir;
    const QString path = dir.file("bound.ombrevale2d");
    RichScene scene;
    RasterProject& p = scene.p;
    // These copies are taken before the save and do not depend on the project's caches, so they
    // can be compared with what is read from the file at the end.
    const QImage drawn = *p.decode(5, scene.ink);
    const QImage tile = *p.decode_offcanvas_tile(1, scene.ink, -1, -2);
    p.save(path);

    // After a save the encoded data lives in the file: the memory side is empty and each key maps
    // to a member name instead. Masks differ, as they get an entry and also keep their image.
    EXPECT_TRUE(p.encoded.memory().empty());
    EXPECT_EQ(p.encoded.archive_path(), path);
    // Three entries for frames 1 and 5 of the ink layer and 3 of the grouped layer. The text layer
    // has keys but no stored frames.
    EXPECT_EQ(p.encoded.archive_entries().size(), 3u);
    EXPECT_EQ(*p.encoded.archive_entries().find({5, scene.ink}), QStringLiteral("frames/5/%1.png").arg(scene.ink));
    EXPECT_TRUE(p.offcanvas_encoded.empty());
    EXPECT_EQ(p.offcanvas_archive_path, path);
    EXPECT_EQ(p.offcanvas_archive_entries.size(), 3u);
    EXPECT_EQ(p.layer_mask_archive_path, path);
    EXPECT_EQ(p.layer_mask_archive_entries.at(scene.ink), "masks/" + scene.ink + ".png");
    EXPECT_FALSE(p.layer_masks.at(scene.ink).isNull()) << "a mask in memory stays in memory";

    // Dropping the decoded images makes the reads go to the file.
    p.decoded.clear();
    p.offcanvas_decoded.clear();
    EXPECT_IMAGES_EQ(drawn, *p.decode(5, scene.ink));
    EXPECT_IMAGES_EQ(tile, *p.decode_offcanvas_tile(1, scene.ink, -1, -2));
}

TEST(ProjectArchive, ProgressRunsInOrderWithTheAssetSteps) {
    test::TempDir dir;
    RasterProject p(64, 64);
    const QString id = p.layers.front()->id;
    // Eighteen frames put the reports for assets 1, 8 and 16 within the animation frames.
    for (int frame = 1; frame <= 18; ++frame) draw(p, frame, id, Qt::black, QRect(frame, frame, 4, 4));
    // The mask follows the frames as asset 19, between the reports at 16 and 22, so its label does
    // not show up in this test.
    ASSERT_TRUE(p.add_layer_mask(id));
    for (int x = -1; x >= -3; --x) draw_tile(p, 1, id, x, 0, Qt::red);
    std::vector<std::pair<int, QString>> seen;
    p.save(dir.file("progress.ombrevale2d"),
           [&](int percent, const QString& label) { seen.emplace_back(percent, label); });

    // 18 frames, 1 mask and 3 tiles: assets 1, 8, 16 and 22 report.
    const std::vector<std::pair<int, QString>> expected{{0, "Preparing project"},
                                                        {5, "Preparing project metadata"},
                                                        {10, "Preparing project archive"},
                                                        {13, "Saving animation frames"},
                                                        {34, "Saving animation frames"},
                                                        {59, "Saving animation frames"},
                                                        {77, "Saving off-canvas artwork"},
                                                        {80, "Flushing project to disk"},
                                                        {84, "Verifying saved project"},
                                                        {93, "Finalizing project file"},
                                                        {100, "Project saved"}};
    // The asset steps fit 10 + 67 * n / 22, rounded: n = 1 gives 13, n = 8 gives 34, n = 16 gives
    // 59 and the last, n = 22, gives 77. Adding a frame, mask or tile to the scene changes these
    // numbers.
    EXPECT_EQ(seen, expected);

    // Loading counts archive members, not assets: the 22 assets plus project.json and
    // thumbnail.png make 24.
    std::vector<std::pair<int, QString>> loading;
    RasterProject::load(dir.file("progress.ombrevale2d"),
                        [&](int percent, const QString& label) { loading.emplace_back(percent, label); });
    // 24 members: the first and the last report.
    const std::vector<std::pair<int, QString>> expected_load{
        {0, "Opening project"},           {8, "Reading project metadata"},  {15, "Restoring project settings"},
        {23, "Indexing project artwork"}, {94, "Indexing project artwork"}, {100, "Project loaded"}};
    EXPECT_EQ(loading, expected_load);
}

TEST(ProjectArchive, ManyDirtyKeysReportWhileTheyAreCommitted) {
    test::TempDir dir;
    RasterProject p(16, 16);
    p.background_encodes = false;  // every key stays dirty until the save
    const QString id = p.layers.front()->id;
    // The x position runs from 0 to 11 and the rectangle is 3 wide, so it stays inside the 16
    // pixel canvas. Frames 12 apart look the same, but 1, 33 and 70 have x = 1, 9 and 10, so
    // mixing them up would be noticed.
    for (int frame = 1; frame <= 70; ++frame) draw(p, frame, id, Qt::black, QRect(frame % 12, 1, 3, 3));
    std::vector<std::pair<int, QString>> seen;
    p.save(dir.file("batches.ombrevale2d"),
           [&](int percent, const QString& label) { seen.emplace_back(percent, label); });
    // 70 keys in batches of 32: two reports between the batches, then metadata.
    ASSERT_GE(seen.size(), 4u);
    // Only the first four reports belong to the committing of keys; those after them depend on the
    // assets. The size check above keeps begin() + 4 within the vector.
    const std::vector<std::pair<int, QString>> head(seen.begin(), seen.begin() + 4);
    const std::vector<std::pair<int, QString>> expected{{0, "Preparing project"},
                                                        {2, "Preparing project"},
                                                        {4, "Preparing project"},
                                                        {5, "Preparing project metadata"}};
    EXPECT_EQ(head, expected);
    EXPECT_TRUE(p.dirty.empty());
    auto loaded = RasterProject::load(dir.file("batches.ombrevale2d"));
    // In frame order the batches hold 1 to 32, 33 to 64 and 65 to 70, so one key is taken from
    // each.
    for (int frame : {1, 33, 70}) EXPECT_IMAGES_EQ(*p.decode(frame, id), *loaded->decode(frame, id)) << frame;
}

TEST(ProjectArchive, MaskAndTileLabelsReportWhenTheyEndTheAssets) {
    test::TempDir dir;
    RasterProject p(64, 64);
    const QString id = p.layers.front()->id;
    ASSERT_TRUE(p.add_layer_mask(id));
    std::vector<std::pair<int, QString>> seen;
    p.save(dir.file("mask.ombrevale2d"), [&](int percent, const QString& label) { seen.emplace_back(percent, label); });
    // One asset: the mask, first and last at once.
    ASSERT_GE(seen.size(), 4u);
    // Index 3 follows the reports for preparation, metadata and archive. Nothing has been drawn,
    // so the mask is the only asset, and the last asset reports 77 whatever the total.
    EXPECT_EQ(seen[3], std::make_pair(77, QStringLiteral("Saving layer masks")));
}

// ---- Thumbnail ---------------------------------------------------------------

TEST(ProjectArchive, ThumbnailFitsWithinTheClampedMaxima) {
    struct Case {
        int width, height, max_width, max_height;
        QSize expected;
    };
    // The image is scaled by one factor so that it fits both maxima, and is never enlarged: 300 by
    // 200 stays as it is. In the third case the maximum width 10 is raised to 64, and 200 * 64 /
    // 300 = 42.7 rounds to 43. In the last the height decides: 200 * 100 / 900 = 22.2 gives 22.
    const Case cases[] = {
        {1920, 1080, 512, 320, {512, 288}},
        {300, 200, 512, 320, {300, 200}},
        {300, 200, 10, 5000, {64, 43}},
        {200, 900, 2000, 100, {22, 100}},
    };
    for (const Case& c : cases) {
        RasterProject p(c.width, c.height);
        const QImage image = QImage::fromData(p.gallery_thumbnail_png(c.max_width, c.max_height), "PNG");
        EXPECT_EQ(image.size(), c.expected) << c.width << "x" << c.height;
    }
}

TEST(ProjectArchive, ThumbnailShowsTheCurrentFrameOverTheForcedBackground) {
    RasterProject p(128, 96);
    const QString id = p.layers.front()->id;
    draw(p, 3, id, Qt::red, QRect(0, 0, 64, 96));
    p.current_frame = 3;
    p.background_color = QStringLiteral("#2040C0");
    // The project asks for a transparent background, yet the thumbnail is expected to show the
    // background colour.
    p.transparent_background = true;
    const QImage image = QImage::fromData(p.gallery_thumbnail_png(), "PNG").convertToFormat(QImage::Format_ARGB32);
    // At this size nothing is scaled, so the pixels below sit where they were drawn: x = 10 is
    // inside the red half, x = 100 outside it.
    ASSERT_EQ(image.size(), QSize(128, 96));
    EXPECT_EQ(image.pixel(10, 10), qRgb(255, 0, 0));
    // qRgb sets alpha to 255, so the comparison also shows that the background is opaque.
    EXPECT_EQ(image.pixel(100, 10), qRgb(0x20, 0x40, 0xC0));
}

TEST(ProjectArchive, ThumbnailShowsDrawingsThatCannotBeReadAsEmpty) {
    test::TempDir dir;
    RasterProject p(64, 64);
    draw(p, 1, p.layers.front()->id, Qt::red, QRect(0, 0, 8, 8));
    p.save(dir.file("gone.ombrevale2d"));
    // The drawing could still come from either of these caches, so both are emptied before the
    // file is removed. The only source left is then an archive that no longer exists.
    p.decoded.clear();
    p.scene_cache.clear();
    ASSERT_TRUE(QFile::remove(dir.file("gone.ombrevale2d")));
    const QImage thumbnail = QImage::fromData(p.gallery_thumbnail_png(), "PNG");
    ASSERT_FALSE(thumbnail.isNull());
    // The pixel lies inside the red rectangle. White means the background shows through and the
    // failed read did not stop the thumbnail.
    EXPECT_EQ(QColor(thumbnail.pixel(4, 4)), QColor(Qt::white));
}

// ---- Safety ------------------------------------------------------------------

TEST(ProjectArchive, FirstSaveCreatesTheFolderAndNoBackup) {
    test::TempDir dir;
    const QString path = dir.file("new/deeper/template");
    RasterProject p(64, 64);
    p.save(path);
    // The listing includes hidden entries, so a temporary file left behind would appear here as
    // well as an unwanted backup.
    EXPECT_EQ(folder_entries(dir.file("new/deeper")), QStringList{"template"});
    EXPECT_NO_THROW(RasterProject::load(path));
}

TEST(ProjectArchive, EachSaveKeepsThePreviousFileAsTheWholeNamePlusBak) {
    // The name without an extension shows that .bak is appended and does not replace what follows
    // the last dot.
    for (const QString& name : {QStringLiteral("name.ombrevale2d"), QStringLiteral("name")}) {
        test::TempDir dir;
        RasterProject p(64, 64);
        p.save(dir.file(name));
        const QByteArray first = file_bytes(dir.file(name));
        // The edit makes the second file differ from the first, so the checks can tell which of
        // the two the backup holds.
        draw(p, 1, p.layers.front()->id, Qt::red, QRect(0, 0, 8, 8));
        p.save(dir.file(name));
        const QByteArray second = file_bytes(dir.file(name));
        EXPECT_NE(second, first);
        EXPECT_EQ(file_bytes(dir.file(name + ".bak")), first);
        // A save without any new edit also renews the backup, which moves on from the first file
        // to the second.
        p.save(dir.file(name));
        EXPECT_EQ(file_bytes(dir.file(name + ".bak")), second);
        EXPECT_EQ(folder_entries(dir.path()), (QStringList{name, name + ".bak"}));
    }
}

// A saved scene with one more unsaved edit, for the fault cases.
struct SavedScene {
    // The members depend on each other in this order: path needs dir, and id needs p. Destruction
    // runs backwards, so the project is gone before its folder is.
    test::TempDir dir;
    QString path = dir.file("safe.ombrevale2d");
    RasterProject p{96, 64};
    QString id = p.layers.front()->id;
    QByteArray old_file;
    QStringList old_entries;

    SavedScene() {
        draw(p, 1, id, Qt::red, QRect(0, 0, 30, 30));
        // The frame rate marks the version: 30 is in the file on disk, 25 is the unsaved value set
        // below. Loading the file and reading fps tells which save took effect.
        p.fps = 30;
        p.save(path);
        old_file = file_bytes(path);
        draw(p, 2, id, Qt::blue, QRect(10, 10, 50, 30));
        p.fps = 25;
        old_entries = folder_entries(dir.path());
    }

    // The old file is in place, nothing else was left behind, and the scene
    // is still bound to the old file with its edits.
    void expect_untouched(const char* what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(file_bytes(path), old_file);
        QStringList entries = folder_entries(dir.path());
        // The backup is left out of the comparison because it depends on how far the save got: a
        // fault at the replace step comes after the backup was made.
        entries.removeAll("safe.ombrevale2d.bak");
        EXPECT_EQ(entries, QStringList{"safe.ombrevale2d"});
        EXPECT_TRUE(p.modified);
        EXPECT_EQ(p.encoded.archive_path(), path);
        // The new frame has to stay in memory, since the old file does not contain it and a later
        // save must still be able to write it.
        EXPECT_TRUE(p.encoded.memory().contains(FrameKey{2, id}));
        EXPECT_EQ(RasterProject::load(path)->fps, 30);
    }
};

TEST(ProjectArchive, InjectedFaultsLeaveThePreviousFileInPlace) {
    struct Case {
        const char* name;
        const char* step;
        const char* message;
    };
    const Case cases[] = {
        {"flush fails", "flush", "disk full"},
        {"verification fails", "verify", "checksum"},
        {"rename fails", "replace", "target locked"},
    };
    for (const Case& c : cases) {
        // A new scene for each case, because the successful save at the end of the loop changes
        // the file and the bindings.
        SavedScene s;
        // The save calls the hook at each named step with the path of the temporary file. The
        // checks run at each call, and the throw at the end makes just the chosen step fail.
        s.p._save_step_hook = [&](const QString& step, const QString& temporary) {
            EXPECT_TRUE(QFile::exists(temporary));
            const QRegularExpression sibling(QStringLiteral("^\\.safe\\.ombrevale2d\\.%1\\.[0-9a-f]{32}\\.tmp$")
                                                 .arg(QCoreApplication::applicationPid()));
            EXPECT_TRUE(sibling.match(QFileInfo(temporary).fileName()).hasMatch()) << temporary.toStdString();
            // The temporary file is in the target's own folder, which keeps the final rename
            // within one file system.
            EXPECT_EQ(QFileInfo(temporary).absolutePath(), s.dir.path());
            if (step == QLatin1String("replace")) {
                // Between the backup and the rename the target is the old, complete file.
                EXPECT_EQ(file_bytes(s.path), s.old_file);
                EXPECT_EQ(RasterProject::load(s.path)->fps, 30);
            }
            if (step == QLatin1String(c.step)) throw FileError(c.message);
        };
        try {
            s.p.save(s.path);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const FileError& error) {
            EXPECT_EQ(error.message(), QString::fromLatin1(c.message)) << c.name;
        }
        s.expect_untouched(c.name);
        // Without the hook the same project has to save normally, which shows that the failed
        // attempt left it usable.
        s.p._save_step_hook = {};
        s.p.save(s.path);
        EXPECT_EQ(RasterProject::load(s.path)->fps, 25) << c.name;
    }
}

TEST(ProjectArchive, ADamagedMemberFailsVerificationByName) {
    SavedScene s;
    // This encodes frame 2 now, so that its exact bytes are known and can be searched for in the
    // temporary archive.
    s.p.commit_all();
    const QByteArray frame_png =
        s.p.encoded.memory().find({2, s.id}) ? *s.p.encoded.memory().find({2, s.id}) : QByteArray();
    ASSERT_FALSE(frame_png.isEmpty());
    s.p._save_step_hook = [&](const QString& step, const QString& temporary) {
        if (step != QLatin1String("verify")) return;
        QByteArray bytes = file_bytes(temporary);
        // The search works because frames are stored without compression, so the PNG bytes appear
        // unchanged in the archive.
        const qsizetype at = bytes.indexOf(frame_png);
        ASSERT_GE(at, 0);
        // XOR with a value other than zero always changes the byte, so the content no longer
        // matches its checksum while the archive keeps its length and structure.
        bytes[at + frame_png.size() / 2] = static_cast<char>(bytes[at + frame_png.size() / 2] ^ 0x5A);
        put_file_bytes(temporary, bytes);
    };
    try {
        s.p.save(s.path);
        ADD_FAILURE() << "no error";
    } catch (const FileError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Project validation failed at frames/2/%1.png").arg(s.id));
    }
    s.expect_untouched("damaged member");
}

TEST(ProjectArchive, UnreadablePreviousDataFailsBeforeAnythingIsWritten) {
    {
        SavedScene s;
        // Frame 1 has been saved, so its encoded form is only in this file, and the next save
        // needs it from there.
        ASSERT_TRUE(QFile::remove(s.path));
        const QStringList before = folder_entries(s.dir.path());
        try {
            s.p.save(s.path);
            ADD_FAILURE() << "no error";
        } catch (const FileError& error) {
            EXPECT_EQ(error.message(), "Archive-backed frame source is unavailable: " + s.path);
        }
        // Neither a temporary file nor a new target may appear, so the source has to be checked
        // before the output is created.
        EXPECT_EQ(folder_entries(s.dir.path()), before);
        EXPECT_TRUE(s.p.modified);
    }
}

TEST(ProjectArchive, ADamagedMemberOfThePreviousFileIsKeptAsItIsStored) {
    SavedScene s;
    QByteArray bytes = s.old_file;
    const QString name = QStringLiteral("frames/1/%1.png").arg(s.id);
    const QByteArray stored = ArchiveReader(s.path).read(name);
    // A local file header has 30 fixed bytes followed by the name. The first match is the local
    // one, because the central directory is at the end of the archive.
    const qsizetype header = bytes.indexOf(name.toUtf8()) - 30;
    ASSERT_GE(header, 0);
    // The length of the extra field is a little-endian 16-bit number at offsets 28 and 29. The
    // data starts after the header, the name and this field, and its byte 10 is the one changed.
    const int extra = static_cast<uchar>(bytes[header + 28]) | (static_cast<uchar>(bytes[header + 29]) << 8);
    const qsizetype at = header + 30 + name.toUtf8().size() + extra + 10;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x33);
    put_file_bytes(s.path, bytes);
    // The same change is made to the copy taken earlier, so damaged is exactly what the file now
    // holds. Byte 10 of a PNG is part of its first chunk length, so the image no longer decodes
    // and has to be carried over as raw bytes.
    QByteArray damaged = stored;
    damaged[10] = static_cast<char>(damaged[10] ^ 0x33);

    s.p.save(s.path);
    EXPECT_FALSE(s.p.modified);
    EXPECT_EQ(member_bytes(s.path, name), damaged);
    // The backup holds the previous file with its damage, byte for byte.
    EXPECT_EQ(file_bytes(s.path + ".bak"), bytes);
}

TEST(ProjectArchive, IdsThatCannotBeMemberNamesAreRefusedBeforeWriting) {
    test::TempDir dir;
    RasterProject p(64, 64);
    p.layers.front()->id = QStringLiteral("../escape");
    // The layer has no drawing, so no member would carry this id, and it is refused all the same.
    EXPECT_THROW(p.save(dir.file("bad.ombrevale2d")), InvalidValueError);
    EXPECT_TRUE(folder_entries(dir.path()).isEmpty());
}

// ---- Large archives ----------------------------------------------------------

TEST(ProjectArchive, MoreThan65535MembersUseZip64) {
    test::TempDir dir;
    const QString path = dir.file("many.ombrevale2d");
    RasterProject p(64, 64);
    const QString id = p.layers.front()->id;
    constexpr int TILES = 66000;
    // Each i gives its own tile: x runs from -1 to -300 and y goes up by one every 300 tiles. The
    // last, i = 65999, is at x = -300, y = 219. The payload is plain text, which works because
    // saving and loading pass tile data on without decoding it.
    for (int i = 0; i < TILES; ++i) {
        // Frame 50 is never shown, so the thumbnail decodes none of them.
        p.offcanvas_encoded[{50, id, -1 - i % 300, i / 300}] = QByteArray("tile ") + QByteArray::number(i);
    }
    p.save(path);
    std::unique_ptr<RasterProject> loaded = RasterProject::load(path);
    EXPECT_EQ(loaded->offcanvas_archive_entries.size(), std::size_t(TILES));
    // Reading the last tile's payload shows that entries past the 16-bit limit are found with the
    // right content, not just counted.
    EXPECT_EQ(loaded->_offcanvas_payload({50, id, -1 - 65999 % 300, 65999 / 300}), "tile 65999");
    const ToolRun test = run_tool("unzip", {"-tq", path});
    if (!test.found) GTEST_SKIP() << "unzip is not installed";
    EXPECT_EQ(test.exit_code, 0) << test.output.toStdString();
}

}  // namespace
}  // namespace ov
