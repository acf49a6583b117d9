// Opening project files: bad and hostile input, how stored values are read
// and limited, which members are indexed, and drawings read only when used.

#include <gtest/gtest.h>

#include <functional>

#include "core/errors.h"
#include "core/layers/raster_project.h"
#include "raster_project_archive_support.h"
#include "support/image_assert.h"

namespace ov {
namespace {

using namespace archive_test;

// A small description that loads without error. It names no frame range, keys or groups, so tests
// that leave those out see the defaults, such as frames 1 to 120.
Json base_meta() { return Json::parse(R"({"width":64,"height":48,"fps":12,"layers":[{"id":"layer_a","name":"A"}]})"); }

// Takes the metadata as raw bytes, so that a test can store text that is not JSON or not UTF-8.
// The overload below serialises a JSON value and passes it here.
void write_project(const QString& path, const QByteArray& metadata, std::vector<ZipEntry> members = {}) {
    // project.json is put ahead of the caller's members, which keep their order.
    members.insert(members.begin(), ZipEntry{"project.json", metadata, true});
    write_zip(path, members);
}

void write_project(const QString& path, const Json& meta, std::vector<ZipEntry> members = {}) {
    write_project(path, json_dump(meta), std::move(members));
}

// A valid archive made by the program itself.
void write_saved(const QString& path) {
    RasterProject p(64, 48);
    draw(p, 1, p.layers.front()->id, Qt::red, QRect(0, 0, 20, 20));
    p.save(path);
}

// The central-directory field at `offset` of project.json set to `value`.
void patch_metadata_record(const QString& path, int offset, std::function<quint32(quint32)> change) {
    // Only the central-directory record is changed. The local header and the data stay as written,
    // so the archive contradicts itself in just the field chosen.
    QByteArray bytes = file_bytes(path);
    const qsizetype at = central_record(bytes, "project.json");
    ASSERT_GE(at, 0);
    // The four bytes are read in little-endian order. The last is widened to quint32 first,
    // because shifting a byte of 128 or more by 24 would not fit an int.
    const quint32 old = static_cast<uchar>(bytes[at + offset]) | (static_cast<uchar>(bytes[at + offset + 1]) << 8) |
                        (static_cast<uchar>(bytes[at + offset + 2]) << 16) |
                        (quint32(static_cast<uchar>(bytes[at + offset + 3])) << 24);
    // The callback receives the old value, so a case can alter it relative to what was there, for
    // example "size - 5".
    put_le32(bytes, at + offset, change(old));
    put_file_bytes(path, bytes);
}

// The metadata is taken by value, so the caller's copy stays as it was.
Json with(Json meta, const char* key, Json value) {
    meta[key] = std::move(value);
    return meta;
}

// Layers and groups come as JSON text, which lets a case put a number where a map belongs.
Json with_layers(const char* layers, const char* groups = "[]") {
    Json meta = base_meta();
    meta["layers"] = Json::parse(layers);
    meta["groups"] = Json::parse(groups);
    return meta;
}

// The kind of failure a load ended in. "none" means that it succeeded, and "other" that an
// exception of no expected type came out.
enum class Kind { none, file, missing, invalid, other };

struct Outcome {
    Kind kind = Kind::none;
    QString message;
};

// Turns an exception into a value, so that a table of cases can compare kind and message. The
// handlers are tried in order, so the general one must stay last or it would hide the kinds above
// it.
Outcome load_outcome(const QString& path) {
    try {
        RasterProject::load(path);
        return {};
    } catch (const FileError& error) {
        return {Kind::file, error.message()};
    } catch (const MissingEntryError& error) {
        return {Kind::missing, error.message()};
    } catch (const InvalidValueError& error) {
        return {Kind::invalid, error.message()};
    } catch (const std::exception& error) {
        return {Kind::other, QString::fromUtf8(error.what())};
    }
}

// Each row writes one bad file and states the error type and a fragment of the message. The rows
// move inwards from the container, through the JSON text and its required fields, to single values
// and ids.
TEST(ProjectArchiveLoad, BadInputGivesAClearErrorNamingTheFile) {
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        Kind kind;
        const char* text;
    };
    // The column in the "not JSON" row can be counted: the stored text {"width":64, has 12
    // characters and ends too early, so the error sits at column 13.
    const Case cases[] = {
        {"not a ZIP", [](const QString& p) { put_file_bytes(p, "just some text, not an archive"); }, Kind::file,
         "not a ZIP archive"},
        {"empty file", [](const QString& p) { put_file_bytes(p, ""); }, Kind::file, "not a ZIP archive"},
        {"truncated",
         [](const QString& p) {
             write_saved(p);
             // A ZIP file keeps its directory at the end, so cutting 200 bytes there leaves a file
             // that still begins like an archive. That is why the expected text differs from the
             // "not a ZIP archive" of the rows above.
             put_file_bytes(p, file_bytes(p).chopped(200));
         },
         Kind::file, "Cannot read archive"},
        {"no project.json",
         [](const QString& p) {
             write_zip(p, {{"thumbnail.png", small_png(Qt::red)}});
         },
         Kind::missing, "has no project.json"},
        {"not JSON", [](const QString& p) { write_project(p, QByteArray(R"({"width":64,)")); }, Kind::invalid,
         "project.json is damaged: it is not valid JSON (line 1, column 13)"},
        {"ill-formed UTF-8",
         [](const QString& p) {
             // The byte 0xff occurs nowhere in valid UTF-8, while the rest of the text is
             // well-formed JSON.
             write_project(p, QByteArray("{\"width\":64,\"height\":64,\"fps\":1,\"x\":\"\xff\"}"));
         },
         Kind::invalid, "project.json is damaged: it is not UTF-8 text (line 1, column"},
        {"not an object", [](const QString& p) { write_project(p, QByteArray("[1,2]")); }, Kind::invalid,
         "does not hold a JSON object"},
        {"wrong CRC",
         [](const QString& p) {
             write_project(p, base_meta());
             // Offset 16 of a central record holds the CRC-32. XOR with a non-zero number gives a
             // different value whatever the real checksum is.
             patch_metadata_record(p, 16, [](quint32 crc) { return crc ^ 0x01020304u; });
         },
         Kind::file, "project.json"},
        {"declared larger than 64 MiB",
         [](const QString& p) {
             write_project(p, base_meta());
             // Offset 24 holds the uncompressed size. Only the declaration grows, to 68157440
             // bytes; the member itself stays tiny, so it is the declared size that has to be
             // refused.
             patch_metadata_record(p, 24, [](quint32) { return 65u * 1024 * 1024; });
         },
         Kind::file, "larger than 64 MiB"},
        {"longer than declared",
         [](const QString& p) {
             write_project(p, base_meta());
             // Now the declaration is five bytes short, so unpacking yields more than was
             // announced.
             patch_metadata_record(p, 24, [](quint32 size) { return size - 5; });
         },
         Kind::file, "project.json"},
        {"no width", [](const QString& p) { write_project(p, Json::parse(R"({"height":64,"fps":1})")); }, Kind::missing,
         "no width"},
        {"no fps", [](const QString& p) { write_project(p, Json::parse(R"({"width":64,"height":64})")); },
         Kind::missing, "no fps"},
        {"width text", [](const QString& p) { write_project(p, with(base_meta(), "width", "abc")); }, Kind::invalid,
         "width"},
        {"width null", [](const QString& p) { write_project(p, with(base_meta(), "width", nullptr)); }, Kind::invalid,
         "width"},
        {"width nan", [](const QString& p) { write_project(p, with(base_meta(), "width", "nan")); }, Kind::invalid,
         "width"},
        {"frame start text", [](const QString& p) { write_project(p, with(base_meta(), "frameStart", "soon")); },
         Kind::invalid, "frameStart"},
        {"key frame text",
         [](const QString& p) { write_project(p, with(base_meta(), "keys", Json::parse(R"({"layer_a":["x"]})"))); },
         Kind::invalid, "keys"},
        {"waveform entry",
         [](const QString& p) { write_project(p, with(base_meta(), "audioWaveform", Json::parse(R"([0.5,"loud"])"))); },
         Kind::invalid, "audioWaveform"},
        {"camera key frame",
         [](const QString& p) { write_project(p, with(base_meta(), "cameraKeys", Json::parse(R"({"abc":{}})"))); },
         Kind::invalid, "cameraKeys"},
        {"layer number field",
         [](const QString& p) { write_project(p, with_layers(R"([{"id":"layer_a","opacity":"half"}])")); },
         Kind::invalid, "half"},
        {"layer not a map", [](const QString& p) { write_project(p, with_layers("[5]")); }, Kind::invalid,
         "Layer data must be a JSON object"},
        {"duplicate layer ids",
         [](const QString& p) { write_project(p, with_layers(R"([{"id":"layer_a"},{"id":"layer_a"}])")); },
         Kind::invalid, "damaged (the layer id \"layer_a\" is used twice)"},
        {"layer id ../x", [](const QString& p) { write_project(p, with_layers(R"([{"id":"../x"}])")); }, Kind::invalid,
         "damaged (the layer id \"../x\" is not valid)"},
        {"layer id ..", [](const QString& p) { write_project(p, with_layers(R"([{"id":".."}])")); }, Kind::invalid,
         "damaged"},
        {"layer id a/b", [](const QString& p) { write_project(p, with_layers(R"([{"id":"a/b"}])")); }, Kind::invalid,
         "damaged"},
        {"layer id with backslash", [](const QString& p) { write_project(p, with_layers(R"([{"id":"a\\b"}])")); },
         Kind::invalid, "damaged"},
        {"layer id not ASCII", [](const QString& p) { write_project(p, with_layers(R"([{"id":"calqu\u00e9"}])")); },
         Kind::invalid, "damaged"},
        {"empty layer id", [](const QString& p) { write_project(p, with_layers(R"([{"id":""}])")); }, Kind::invalid,
         "damaged (a layer has no id)"},
        {"layer without id", [](const QString& p) { write_project(p, with_layers(R"([{"name":"A"}])")); },
         Kind::invalid, "damaged (a layer has no id)"},
        {"group id g/1",
         [](const QString& p) { write_project(p, with_layers(R"([{"id":"layer_a"}])", R"([{"id":"g/1"}])")); },
         Kind::invalid, "damaged (the group id \"g/1\" is not valid)"},
        {"group not a map", [](const QString& p) { write_project(p, with_layers(R"([{"id":"layer_a"}])", "[7]")); },
         Kind::invalid, "damaged (a group has no id)"},
    };
    for (const Case& c : cases) {
        // Each case gets its own folder, so no file from an earlier case can affect it.
        test::TempDir dir;
        const QString path = dir.file("bad.ombrevale2d");
        c.make(path);
        const Outcome outcome = load_outcome(path);
        EXPECT_EQ(outcome.kind, c.kind) << c.name << ": " << outcome.message.toStdString();
        // Only a fragment is compared, since the full message also holds the path, which changes
        // with the temporary folder.
        EXPECT_TRUE(outcome.message.contains(QString::fromUtf8(c.text)))
            << c.name << ": " << outcome.message.toStdString();
        // Required of each row: the user has to learn which file is at fault, even when the error
        // lies deep inside the metadata.
        EXPECT_TRUE(outcome.message.contains(path)) << c.name << ": " << outcome.message.toStdString();
    }
}

TEST(ProjectArchiveLoad, AMissingFileIsAFileError) {
    test::TempDir dir;
    const Outcome outcome = load_outcome(dir.file("nothing.ombrevale2d"));
    EXPECT_EQ(outcome.kind, Kind::file);
    EXPECT_TRUE(outcome.message.contains(dir.file("nothing.ombrevale2d")));
}

// One file with nearly every field off in some way. It must open all the same, with values
// converted, limited, dropped or replaced by defaults. Compare with the bad-input table above,
// where text such as "abc" for a width is refused.
TEST(ProjectArchiveLoad, StoredValuesAreReadAndLimited) {
    test::TempDir dir;
    const QString path = dir.file("old.ombrevale2dlite");
    write_project(path, Json::parse(R"({
        "width": "640", "height": 480.9, "fps": 500,
        "frameStart": 1, "frameEnd": 120, "playbackStart": -5, "playbackEnd": 999, "currentFrame": 500,
        "layers": [{"id": "layer_a", "name": "A", "groupId": "group_x"},
                   {"id": "layer_b", "name": "B", "groupId": "group_g"}],
        "groups": [{"id": "group_g", "name": "G"}],
        "activeLayerId": "nobody",
        "keys": {"layer_a": [300, 5, "7", 5], "layer_b": "not a list"},
        "audioPath": "/a/b.wav",
        "audioWaveform": [-1, 0.5, 2, "0.25", true],
        "audioDurationMs": -40,
        "backgroundColor": "red",
        "transparentBackground": 1,
        "projectPalette": ["#ff0000", "#FFFF0000", "nonsense", 5, "#80ff0000", null],
        "colorHistory": "not a list",
        "onionPreColor": "bogus",
        "lowMemoryMode": "yes",
        "cameraEnabled": 0,
        "cameraInterpolation": "Wobbly",
        "cameraKeys": {"5": {"panX": 2}, "900": {"panX": 9}},
        "layerInterpolation": {"layer_a": "Linear", "layer_b": "Nope"},
        "layerTransformKeys": {"layer_a": {"1": {"translateX": 3}, "500": {}}, "ghost": {"1": {}}, "layer_b": 4},
        "groupInterpolation": "not a map",
        "animationLoops": {"layer:layer_a": {"enabled": true, "start": -10, "end": 500, "mode": "Cycle"},
                           "layer:ghost": {"start": 1, "end": 5}},
        "playbackMode": "Backwards"
    })"));
    std::unique_ptr<RasterProject> p = RasterProject::load(path);

    // Numbers written as text are accepted, fractions are cut off (480.9 gives 480), and the frame
    // rate stops at 240.
    EXPECT_EQ(p->width, 640);
    EXPECT_EQ(p->height, 480);
    EXPECT_EQ(p->fps, 240);
    // Playback range and current frame are pulled into the frame range 1 to 120: -5 becomes 1,
    // while 999 and 500 become 120.
    EXPECT_EQ(p->playback_start, 1);
    EXPECT_EQ(p->playback_end, 120);
    EXPECT_EQ(p->current_frame, 120);
    ASSERT_EQ(p->layers.size(), 2u);
    EXPECT_EQ(p->layer("layer_a")->group_id, "") << "a group id naming no group is dropped";
    EXPECT_EQ(p->layer("layer_b")->group_id, "group_g");
    // The stored id names no layer, so another layer becomes active, here layer_b. The active
    // group matches that layer's group.
    EXPECT_EQ(p->active_layer_id, "layer_b");
    EXPECT_EQ(p->active_group_id, "group_g");
    // Drawing keys outside the range move to its edge: 300 becomes 120. The text "7" counts as a
    // number and the repeated 5 is kept once.
    EXPECT_EQ(p->_sorted_layer_keys("layer_a"), (std::vector<int>{5, 7, 120}));
    // A value that is no list leaves the layer with one key at the frame start.
    EXPECT_EQ(p->_sorted_layer_keys("layer_b"), (std::vector<int>{1}));
    EXPECT_EQ(p->audio_path, "/a/b.wav");
    // Waveform entries are limited to 0 to 1, so -1 gives 0 and 2 gives 1. The text "0.25" is
    // converted, and true counts as 1.
    EXPECT_EQ(p->audio_waveform, (std::vector<double>{0.0, 0.5, 1.0, 0.25, 1.0}));
    EXPECT_EQ(p->audio_duration_ms, 0);
    // A colour name is accepted and stored as upper-case hex.
    EXPECT_EQ(p->background_color, "#FF0000");
    EXPECT_TRUE(p->transparent_background);
    // "#ff0000" and "#FFFF0000" are the same opaque red and give one entry. The half-transparent
    // red differs by its alpha and stays. Entries that are no colour are dropped without failing
    // the load.
    EXPECT_EQ(p->project_palette, (QStringList{"#FFFF0000", "#80FF0000"}));
    EXPECT_TRUE(p->color_history.isEmpty());
    // The first colour was stored as nonsense and the second was not stored at all; both end up at
    // their defaults.
    EXPECT_EQ(p->onion_pre_color, "#D94B50");
    EXPECT_EQ(p->onion_post_color, "#3E9B72");
    // Text and numbers are accepted as switches too: "yes" turns one on here, and 0 turns one off
    // below.
    EXPECT_TRUE(p->low_memory_mode);
    EXPECT_FALSE(p->camera_enabled);
    EXPECT_EQ(p->camera_interpolation, "Ease In Out");
    // The key at the frame start takes the track's value there.
    EXPECT_EQ(p->camera_keys, (std::map<int, CameraState>{{1, CameraState(2)}, {5, CameraState(2)}}));
    // An unknown interpolation name falls back to "Ease In Out", for a layer as for the camera
    // above.
    EXPECT_EQ(p->layer_interpolation, (std::map<QString, QString>{{"layer_a", "Linear"}, {"layer_b", "Ease In Out"}}));
    // Transform keys past the end are dropped, not moved to the edge as drawing keys are, so 500
    // is gone here and 900 from the camera track above. The track of the unknown layer "ghost"
    // goes as well. layer_b, whose value was no map, gets a neutral state at the frame start.
    EXPECT_EQ(p->layer_transform_keys,
              (std::map<QString, std::map<int, LayerTransformState>>{{"layer_a", {{1, LayerTransformState(3)}}},
                                                                     {"layer_b", {{1, LayerTransformState()}}}}));
    // The file stores no track for the group, yet it has one after loading, with a neutral state
    // at the frame start.
    EXPECT_EQ(p->group_transform_keys,
              (std::map<QString, std::map<int, LayerTransformState>>{{"group_g", {{1, LayerTransformState()}}}}));
    EXPECT_EQ(p->group_interpolation, (std::map<QString, QString>{{"group_g", "Ease In Out"}}));
    // The loop of the unknown layer is dropped. The other is kept, with its ends limited to the
    // frame range: -10 becomes 1 and 500 becomes 120.
    ASSERT_EQ(p->animation_loops.size(), 1u);
    EXPECT_EQ(p->animation_loops.at("layer:layer_a")["start"], 1);
    EXPECT_EQ(p->animation_loops.at("layer:layer_a")["end"], 120);
    EXPECT_EQ(p->playback_mode, "Cycle");
    EXPECT_EQ(p->path, path);
    // Values corrected while loading do not count as an edit.
    EXPECT_FALSE(p->modified);
}

// Tests how the limits depend on each other: the end is judged against the start already limited,
// and the playback range and current frame against both.
TEST(ProjectArchiveLoad, FrameRangesAreLimitedInOrder) {
    struct Case {
        const char* stored;
        int start, end, playback_start, playback_end, current;
    };
    // With a start of -99999 an end of 999999 becomes 900000, which is 999999 frames later; with a
    // start of 1 the end may be 999999. An end before its start is raised to it, so 50 and 10 give
    // 50 and 50, and playback 20 to 10 gives 20 to 20. A missing current frame takes the start.
    const Case cases[] = {
        {R"({})", 1, 120, 1, 120, 1},
        {R"({"frameStart":-99999,"frameEnd":999999})", -99999, 900000, -99999, 900000, -99999},
        {R"({"frameEnd":1e12})", 1, 999999, 1, 999999, 1},
        {R"({"frameStart":-1e12,"frameEnd":-5})", -99999, -5, -99999, -5, -99999},
        {R"({"frameStart":50,"frameEnd":10,"currentFrame":7})", 50, 50, 50, 50, 50},
        {R"({"frameStart":"3","frameEnd":30.9,"playbackStart":20,"playbackEnd":10,"currentFrame":12.7})", 3, 30, 20, 20,
         12},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        Json meta = base_meta();
        // The row's fields are merged over the base, which has no frame fields, so whatever a row
        // omits shows its default.
        meta.update(Json::parse(c.stored));
        write_project(dir.file("r.ombrevale2d"), meta);
        std::unique_ptr<RasterProject> p = RasterProject::load(dir.file("r.ombrevale2d"));
        // Comparing the five numbers as one list prints them together when a row fails.
        EXPECT_EQ(
            (std::vector<int>{p->frame_start, p->frame_end, p->playback_start, p->playback_end, p->current_frame}),
            (std::vector<int>{c.start, c.end, c.playback_start, c.playback_end, c.current}))
            << c.stored;
        // No keys are stored, so the layer's single key must follow the limited start, not the
        // number in the file.
        EXPECT_EQ(p->_sorted_layer_keys("layer_a"), std::vector<int>{c.start}) << c.stored;
    }
}

TEST(ProjectArchiveLoad, AnEmptyLayerListGivesOneNewDrawingLayer) {
    test::TempDir dir;
    Json meta = base_meta();
    meta["layers"] = Json::array();
    // A start other than 1 shows that the new layer's key and the camera key are placed at the
    // frame start and not at a fixed frame.
    meta["frameStart"] = 7;
    // This id names no group, and the empty group list below shows that it is not carried over.
    meta["activeGroupId"] = "group_none";
    write_project(dir.file("empty.ombrevale2d"), meta);
    std::unique_ptr<RasterProject> p = RasterProject::load(dir.file("empty.ombrevale2d"));
    ASSERT_EQ(p->layers.size(), 1u);
    const Layer& only = *p->layers.front();
    EXPECT_EQ(only.name, "Drawing 1");
    EXPECT_EQ(only.layer_type, "raster");
    EXPECT_EQ(only.timeline_color, "#4FC3F7");
    EXPECT_TRUE(only.id.startsWith("layer_"));
    // Six characters of "layer_" plus twelve more. The id is made during loading, so only its form
    // can be checked.
    EXPECT_EQ(only.id.size(), 18);
    EXPECT_EQ(p->active_layer_id, only.id);
    EXPECT_EQ(p->active_group_id, "");
    EXPECT_EQ(p->_sorted_layer_keys(only.id), std::vector<int>{7});
    // One entry each here and in the transform tracks: nothing remains under any other layer id.
    EXPECT_EQ(p->keys.size(), 1u);
    EXPECT_EQ(p->layer_transform_keys.size(), 1u);
    EXPECT_EQ(p->camera_keys.begin()->first, 7);
}

TEST(ProjectArchiveLoad, OnlyWellFormedMembersOfReadLayersAreIndexed) {
    test::TempDir dir;
    const QString path = dir.file("members.ombrevale2d");
    Json meta = base_meta();
    // The frame range defaults to 1 to 120, so the key at 300 will move to 120, while the member
    // frames/300 stays outside the range.
    meta["keys"] = Json::parse(R"({"layer_a":[1,300]})");
    const QByteArray png = small_png(Qt::red);
    std::vector<ZipEntry> members;
    // Three of these names are good: frames/1/layer_a.png, masks/layer_a.png and the tile -1_-2,
    // whose negative numbers are allowed. The others climb out of the folder, start at the root,
    // have a frame that is not plain digits, name an unknown layer, have a wrong ending or depth,
    // have one or three tile numbers instead of two, or lie past the last frame.
    for (const char* name :
         {"frames/1/layer_a.png", "frames/300/layer_a.png", "../../evil.png", "/abs.png", "frames/abc/layer_a.png",
          "frames/ 5/layer_a.png", "frames/+5/layer_a.png", "frames/2/unknown.png", "frames/2/layer_a.txt",
          "frames/2/sub/layer_a.png", "masks/layer_a.png", "masks/unknown.png", "offcanvas/1/layer_a/-1_-2.png",
          "offcanvas/1/layer_a/1_0_5.png", "offcanvas/1/layer_a/3.png", "offcanvas/999/layer_a/0_0.png",
          "offcanvas/1/unknown/0_0.png", "thumbnail.png", "notes.txt"}) {
        // All members hold the same picture, so the name alone decides what is indexed.
        members.push_back({name, png});
    }
    write_project(path, meta, members);

    std::unique_ptr<RasterProject> p = RasterProject::load(path);
    EXPECT_EQ(p->_sorted_layer_keys("layer_a"), (std::vector<int>{1, 120}));
    EXPECT_EQ(p->encoded.archive_path(), path);
    // Only frame 1 is indexed. The key that moved from 300 to 120 does not take the drawing of
    // frame 300 along.
    ASSERT_EQ(p->encoded.size(), 1u);
    EXPECT_EQ(*p->encoded.archive_entries().find({1, "layer_a"}), "frames/1/layer_a.png");
    EXPECT_EQ(p->layer_mask_archive_entries, (std::map<QString, QString>{{"layer_a", "masks/layer_a.png"}}));
    EXPECT_EQ(p->layer_mask_revisions, (std::map<QString, int>{{"layer_a", 1}}));
    EXPECT_EQ(p->offcanvas_archive_entries,
              (std::map<OffCanvasKey, QString>{{{1, "layer_a", -1, -2}, "offcanvas/1/layer_a/-1_-2.png"}}));
    // Frame 120 is a key but has no drawing, so it is not listed here.
    EXPECT_EQ(p->nonempty, (std::set<FrameKey>{{1, "layer_a"}}));
    EXPECT_EQ(p->layer_mask_archive_path, path);
    EXPECT_EQ(p->offcanvas_archive_path, path);

    // A new save keeps only what was indexed, and no member name became a file.
    const QString copy = dir.file("copy.ombrevale2d");
    // Saving under a new name while the drawings are still in the first archive makes the save
    // fetch them from there through the index.
    p->save(copy);
    EXPECT_EQ(member_names(copy), (std::vector<QString>{"project.json", "thumbnail.png", "frames/1/layer_a.png",
                                                        "masks/layer_a.png", "offcanvas/1/layer_a/-1_-2.png"}));
    // The exact listing also shows that neither loading nor saving unpacked a member into the
    // folder.
    EXPECT_EQ(folder_entries(dir.path()), (QStringList{"copy.ombrevale2d", "members.ombrevale2d"}));
    EXPECT_FALSE(QFile::exists(dir.path() + "/../../evil.png"));
}

// The timing state of an opened project (whose key lists are made while it
// loads) equals that of the same scene put together in memory key by key, and
// stays equal through a timing edit and its undo.
TEST(ProjectArchiveLoad, TimingStateEqualsTheSameSceneBuiltInMemory) {
    // Each row gives the key lists as stored, the keys they should come to, and the drawings in
    // the archive, which need not match the keys.
    struct Case {
        const char* name;
        const char* layers;
        const char* groups;
        const char* keys;
        std::map<QString, std::vector<int>> expected_keys;  // in the order the twin adds them
        std::vector<FrameKey> stored;                       // archive members, in order
        int moved;                                          // a key of layer_a with a free frame after it
    };
    const QString a = QStringLiteral("layer_a");
    const QString b = QStringLiteral("layer_b");
    const char* two_layers = R"([{"id":"layer_a"},{"id":"layer_b"}])";
    // The twin's keys are often added in another order than the file lists them, so the comparison
    // also shows that order leaves no trace. In the row with the unsorted list, 500 becomes 120, 0
    // becomes 1 and the second 9 is lost, which leaves 1, 2, 9 and 120.
    const std::vector<Case> cases = {
        {"held keys",
         two_layers,
         "[]",
         R"({"layer_a":[1,4,9],"layer_b":[1]})",
         {{a, {9, 4, 1}}, {b, {1}}},
         {{1, a}},
         9},
        {"stored-only drawings",
         two_layers,
         "[]",
         R"({"layer_a":[1],"layer_b":[1]})",
         {{a, {1}}, {b, {1}}},
         {{1, a}, {3, a}, {7, a}, {2, b}},
         1},
        {"empty layers", two_layers, "[]", R"({"layer_a":[2,5]})", {{a, {5, 2}}, {b, {1}}}, {{2, a}, {5, a}}, 5},
        {"keys unsorted, repeated and out of range",
         two_layers,
         "[]",
         R"({"layer_a":[9,2,9,500,0],"layer_b":[3]})",
         {{a, {120, 9, 2, 1}}, {b, {3}}},
         {{2, a}, {9, a}, {3, b}},
         9},
        {"drawings stored out of frame order",
         two_layers,
         "[]",
         R"({"layer_a":[2,5,8],"layer_b":[1]})",
         {{a, {2, 5, 8}}, {b, {1}}},
         {{8, a}, {2, a}, {1, b}, {5, a}},
         8},
        {"groups",
         R"([{"id":"layer_a","groupId":"g1"},{"id":"layer_b","groupId":"g1"}])",
         R"([{"id":"g1","name":"G"}])",
         R"({"layer_a":[1,6],"layer_b":[2,6]})",
         {{a, {6, 1}}, {b, {2, 6}}},
         {{1, a}, {2, b}, {6, a}, {6, b}},
         6},
    };
    const QByteArray png = small_png(Qt::red);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const QString path = dir.file("timing.ombrevale2d");
        Json meta = with_layers(c.layers, c.groups);
        meta["keys"] = Json::parse(c.keys);
        std::vector<ZipEntry> members;
        for (const FrameKey& key : c.stored) {
            members.push_back({QStringLiteral("frames/%1/%2.png").arg(key.frame).arg(key.layer_id).toStdString(), png});
        }
        write_project(path, meta, members);
        std::unique_ptr<RasterProject> loaded = RasterProject::load(path);

        // Same size and frame rate as base_meta(), so a difference can come only from the timing
        // data.
        RasterProject twin(64, 48, 12);
        // A new project already has a layer of its own. It has to go before the loaded layers are
        // copied in.
        twin.layers.clear();
        // Layers and groups are copied as objects of their own, so an edit to one project cannot
        // show up in the other.
        for (const auto& layer : loaded->layers) twin.layers.push_back(std::make_unique<Layer>(*layer));
        for (const auto& group : loaded->groups) twin.groups.push_back(std::make_unique<LayerGroup>(*group));
        // The key lists and the index cached from them are emptied together, so that nothing of
        // the constructor's layer stays behind.
        twin.keys.clear();
        twin._key_index_cache.clear();
        for (const auto& [id, frames] : c.expected_keys) {
            // Keys are added one at a time, the way an edit would add them, in contrast to the
            // lists made while loading.
            for (int frame : frames) twin._keyframe_set(id).add(frame);
        }
        twin.encoded = LazyFrameStore(loaded->encoded.archive_path());
        twin.offcanvas_archive_path = loaded->offcanvas_archive_path;
        twin.layer_mask_archive_path = loaded->layer_mask_archive_path;
        for (const FrameKey& key : c.stored) {
            // Each drawing is registered by name without being read, and marked as non-empty next
            // to it, as the loaded project has it.
            twin.encoded.register_archive_entry(key,
                                                QStringLiteral("frames/%1/%2.png").arg(key.frame).arg(key.layer_id));
            twin.nonempty.insert(key);
        }
        twin.frame_start = loaded->frame_start;
        twin.frame_end = loaded->frame_end;
        twin.playback_start = loaded->playback_start;
        twin.playback_end = loaded->playback_end;
        twin.current_frame = loaded->current_frame;
        // The layers' own tracks, which the key lists do not touch.
        twin.layer_transform_keys = loaded->layer_transform_keys;
        twin.layer_interpolation = loaded->layer_interpolation;
        twin.group_transform_keys = loaded->group_transform_keys;
        twin.group_interpolation = loaded->group_interpolation;

        // Taken before the edit: the signature to prove that the edit changed something, the
        // snapshot to undo it in both projects.
        const TimelineSignature signature = loaded->timeline_state_signature();
        const TimelineSnapshot snapshot = loaded->snapshot_timeline_state();
        ASSERT_TRUE(signature == twin.timeline_state_signature());
        ASSERT_TRUE(snapshot == twin.snapshot_timeline_state());

        // The key moves one frame later in both projects, and the returned list must hold its new
        // place, for example 10 for a key at 9.
        for (RasterProject* p : {loaded.get(), &twin})
            ASSERT_EQ(p->move_keys({c.moved}, 1, a), std::vector<int>{c.moved + 1});
        // Without this check the two comparisons below would also pass if the move had done
        // nothing.
        EXPECT_FALSE(loaded->timeline_state_signature() == signature);
        EXPECT_TRUE(loaded->timeline_state_signature() == twin.timeline_state_signature());
        EXPECT_TRUE(loaded->snapshot_timeline_state() == twin.snapshot_timeline_state());

        // Both projects go back to the snapshot of the loaded one, which fits the twin because
        // their states were equal when it was taken.
        loaded->restore_timeline_state(snapshot);
        twin.restore_timeline_state(snapshot);
        EXPECT_TRUE(loaded->timeline_state_signature() == twin.timeline_state_signature());
        EXPECT_TRUE(loaded->snapshot_timeline_state() == snapshot);
        EXPECT_TRUE(twin.snapshot_timeline_state() == snapshot);
    }
}

TEST(ProjectArchiveLoad, DrawingsAreReadOnlyWhenUsed) {
    test::TempDir dir;
    const QString path = dir.file("lazy.ombrevale2d");
    {
        RasterProject p(64, 48);
        const QString id = p.layers.front()->id;
        draw(p, 1, id, Qt::red, QRect(0, 0, 20, 20));
        draw(p, 2, id, Qt::blue, QRect(0, 0, 20, 20));
        p.save(path);
    }
    // Damage the stored data of frame 2 only.
    QByteArray bytes = file_bytes(path);
    // In a ZIP file the local headers and data come before the central directory, so the first
    // match is the name in the local header of frame 2.
    const qsizetype name_at = bytes.indexOf("frames/2/");
    ASSERT_GE(name_at, 0);
    // The fixed part of a local header is 30 bytes long and the name follows directly.
    const qsizetype header = name_at - 30;
    // The lengths of the name and of the extra field are stored as two little-endian bytes each,
    // at offsets 26 and 28. The data begins after both.
    const int name_length = static_cast<uchar>(bytes[header + 26]) | (static_cast<uchar>(bytes[header + 27]) << 8);
    const int extra = static_cast<uchar>(bytes[header + 28]) | (static_cast<uchar>(bytes[header + 29]) << 8);
    const qsizetype data = header + 30 + name_length + extra;
    // XOR with a non-zero value is sure to change the byte. The length stays the same, so each
    // offset in the archive remains right and only this drawing is affected.
    bytes[data + 40] = static_cast<char>(bytes[data + 40] ^ 0x77);
    put_file_bytes(path, bytes);

    std::unique_ptr<RasterProject> p;
    ASSERT_NO_THROW(p = RasterProject::load(path));
    const QString id = p->layers.front()->id;
    // Frame 1 comes out intact, so damage in one drawing does not spread to its neighbours.
    EXPECT_EQ(p->decode(1, id)->pixel(5, 5), qRgba(255, 0, 0, 255));
    // The damage is met only when frame 2 is used: it shows empty then.
    EXPECT_TRUE(p->unreadable_frames.empty());
    EXPECT_EQ(qAlpha(p->decode(2, id)->pixel(5, 5)), 0);
    // The failed frame is recorded, which tells it apart from one that was empty to begin with.
    EXPECT_EQ(p->unreadable_frames, (std::set<FrameKey>{{2, id}}));
}

TEST(ProjectArchiveLoad, AReplacedFileIsReadAfreshNeverThroughStaleOffsets) {
    test::TempDir dir;
    const QString path = dir.file("first.ombrevale2d");
    RasterProject p(64, 48);
    const QString id = p.layers.front()->id;
    draw(p, 1, id, Qt::red, QRect(0, 0, 20, 20));
    p.save(path);
    std::unique_ptr<RasterProject> loaded = RasterProject::load(path);
    // This first decode makes the loaded project read from the archive before the file changes
    // under it.
    ASSERT_EQ(loaded->decode(1, id)->pixel(5, 5), qRgba(255, 0, 0, 255));

    // Another version of the file, its members at other offsets.
    ImageHandle image = p.edit_image(1, id);
    image->fill(Qt::green);
    // The pixels were changed directly through the handle, so the project is told that frame 1 has
    // to be written anew.
    p.mark_dirty(1, id);
    p.save(dir.file("second.ombrevale2d"));
    // QFile::rename() does not overwrite an existing file, so the old one is removed first. The
    // loaded project keeps the same path but now finds another archive there.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(dir.file("second.ombrevale2d"), path));

    // Without emptying the decoded images, the red picture could come from memory and the replaced
    // file would not be read at all.
    loaded->decoded.clear();
    EXPECT_EQ(loaded->decode(1, id)->pixel(5, 5), qRgba(0, 255, 0, 255));
}

}  // namespace
}  // namespace ov
