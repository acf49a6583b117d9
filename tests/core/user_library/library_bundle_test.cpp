/*
 * Checks that a pose and shape library survives a trip through a bundle file, and that a bundle
 * which is damaged, oversized or misleading leaves the library as it was. Tests on the fixture
 * work in a temporary folder: they fill a store through its save calls or by writing the index
 * directly, make a bundle by export or by hand, then compare the returned counts, the listed
 * records and the index on disk. The hand-made bad bundles are rows of a table, put together by
 * small helpers and run by one loop that lists the folders before and after each import.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "core/errors.h"
#include "core/layers/archive_reader.h"
#include "core/user_library/user_library_store.h"
#include "library_fixture.h"
#include "support/outside_programs.h"

namespace ov {
namespace {

using test::read_bytes;
using test::read_json;

// GoogleTest makes a new fixture object for each test, so no test sees records or files left by
// another.
class BundleTest : public ::testing::Test {
protected:
    // Must stay declared before the store: members are initialised in this order, and the store's
    // root path is taken from this folder.
    test::TempDir dir;
    UserLibraryStore store{dir.file(QStringLiteral("home/library"))};

    // The bundle members' names in archive order, through zipinfo.
    static QStringList zip_members(const QString& zipinfo, const QString& path) {
        // The -1 option prints bare names, one to a line. The exit code check is not fatal, so
        // after a failure the caller still compares whatever text came out.
        const auto [code, out] = test::run_program(zipinfo, {QStringLiteral("-1"), path});
        EXPECT_EQ(code, 0) << out.toStdString();
        return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Looks only under the fixture store's root and includes hidden entries. Tests that import
    // into a second store have to list that store's root themselves.
    QStringList staging_folders() const {
        return QDir(store.root).entryList({QStringLiteral("import_*")}, QDir::AllEntries | QDir::Hidden);
    }
};

// Keeps the order of the records, because the callers use it to check ordering as well as content.
// Each record must have a text name.
std::vector<std::string> names_of(const std::vector<Json>& records) {
    std::vector<std::string> out;
    for (const Json& r : records) out.push_back(r["name"]);
    return out;
}

// Full round trip with three poses, one for each target, and four shapes of which one has lost its
// picture. External ZIP programs read the result, so the writer is not judged only by the
// project's own reader.
TEST_F(BundleTest, ExportAndImportCarryTheWholeLibrary) {
    // The macro's first argument becomes the local variable that is handed to run_program further
    // down.
    OV_REQUIRE_PROGRAM(unzip, "unzip");
    OV_REQUIRE_PROGRAM(zipinfo, "zipinfo");
    const Json layer_values = {{"translateX", 10.5}, {"translateY", -3}, {"scaleX", 1.25},
                               {"scaleY", 0.5},      {"rotation", 30.0}, {"opacity", 0.75}};
    const Json camera_values = {{"panX", 4}, {"panY", 5}, {"zoom", 2.0}, {"rotation", -12.0}};
    store.save_pose(QStringLiteral("Walk"), "layer", layer_values);
    store.save_pose(QStringLiteral("Group Tilt"), "group", layer_values);
    store.save_pose(QStringLiteral("Close-up"), "camera", camera_values);
    // At 5000 x 2500 this is the one picture here with a side above 4096. Its record is kept so
    // that its savedWidth can be compared after the import.
    const Json big = store.save_shape(QStringLiteral("Panorama"), test::test_picture(5000, 2500));
    store.save_shape(QStringLiteral("Étoile filante"), test::test_picture(40, 30, 0xff884422),
                     Json{{"sourceLayer", "Ink"}, {"sourceX", 3}});
    store.save_shape(QStringLiteral("Boom! Pow?"), test::test_picture(12, 64, 0xff00aa00));
    // A record whose picture is gone is left out.
    Json orphan = store.save_shape(QStringLiteral("Orphan"), test::test_picture(3, 3));
    // Only the file goes; the record stays in the index. Export therefore sees four shape records
    // but must count and write three.
    QFile::remove(QDir(store.shapes_dir).filePath(QString::fromStdString(orphan["file"])));

    // The import makes the manifest's entries in order, so its last entry
    // (the oldest here) comes out newest: imported lists read in reverse.
    std::vector<Json> source_poses = store.items("poses");
    // The list runs Orphan, Boom Pow, toile filante, Panorama. Without the orphan and reversed, it
    // becomes Panorama, toile filante, Boom Pow, which is the order expected from the importing
    // store.
    std::vector<Json> source_shapes = store.items("shapes");
    source_shapes.erase(source_shapes.begin());  // the orphan, newest
    std::reverse(source_poses.begin(), source_poses.end());
    std::reverse(source_shapes.begin(), source_shapes.end());

    // The first name has no suffix and gains .ovlib; the second already ends in an accepted
    // suffix, in capitals, and is kept letter for letter.
    for (const auto& [given, written] :
         {std::pair{QStringLiteral("out/sub/mylib"), QStringLiteral("out/sub/mylib.ovlib")},
          std::pair{QStringLiteral("out/x.ZIP"), QStringLiteral("out/x.ZIP")}}) {
        SCOPED_TRACE(given.toStdString());
        const QString bundle = dir.file(written);
        EXPECT_EQ(store.export_bundle(dir.file(given)), (LibraryBundleCounts{3, 3}));
        ASSERT_TRUE(QFileInfo(bundle).isFile());
        // Export writes to the final name plus .tmp first, so a leftover here would mean the last
        // step was not finished.
        EXPECT_FALSE(QFileInfo::exists(bundle + ".tmp"));
        const auto [code, out] = test::run_program(unzip, {QStringLiteral("-t"), bundle});
        EXPECT_EQ(code, 0) << out.toStdString();

        // The manifest has to be the first member, followed by the pictures in index order without
        // the orphan.
        QStringList expected{QStringLiteral("manifest.json")};
        const Json index = read_json(store.index_path);
        for (const Json& s : index["shapes"])
            if (s["id"] != orphan["id"]) expected.append(QStringLiteral("shapes/") + QString::fromStdString(s["file"]));
        EXPECT_EQ(zip_members(zipinfo, bundle), expected);
        const auto [info_code, info] = test::run_program(zipinfo, {bundle});
        EXPECT_EQ(info_code, 0);
        // zipinfo marks a member compressed by deflate at the normal level with defN. One mark for
        // each expected member shows that none was merely stored, the pictures included.
        EXPECT_EQ(info.count(QStringLiteral(" defN ")), expected.size()) << info.toStdString();

        // The manifest is the index with the pictures' member names.
        const auto [m_code, manifest_text] = test::run_program(unzip, {QStringLiteral("-p"), bundle, "manifest.json"});
        const Json manifest = Json::parse(manifest_text.toStdString());
        std::vector<std::string> keys;
        for (auto it = manifest.begin(); it != manifest.end(); ++it) keys.push_back(it.key());
        // The keys are compared in the order they stand in the text, so a Json type that sorted
        // its keys would fail here by putting exportedAt first.
        EXPECT_EQ(keys, (std::vector<std::string>{"schema", "version", "exportedAt", "poses", "shapes"}));
        EXPECT_EQ(manifest["schema"], "ombrevale-pose-shape-library");
        EXPECT_EQ(manifest["version"], 1);
        EXPECT_EQ(manifest["poses"], index["poses"]);
        ASSERT_EQ(manifest["shapes"].size(), 3u);
        // The indexes differ by one because the orphan, saved last, is entry 0 of the index and
        // has no entry in the manifest.
        EXPECT_EQ(manifest["shapes"][0]["file"], "shapes/" + index["shapes"][1]["file"].get<std::string>());
        EXPECT_EQ(manifest["shapes"][0]["metadata"], index["shapes"][1]["metadata"]);
        // Two spaces before the key show that the manifest is written indented, not on a single
        // line.
        EXPECT_TRUE(manifest_text.contains(QStringLiteral("  \"schema\"")));
    }

    UserLibraryStore other(dir.file(QStringLiteral("home/other")));
    // A pose that is already there shows that an import adds to a library and does not replace its
    // contents.
    other.save_pose(QStringLiteral("Older"), "layer", Json::object());
    const QString bundle = dir.file(QStringLiteral("out/sub/mylib.ovlib"));
    EXPECT_EQ(other.import_bundle(bundle), (LibraryBundleCounts{3, 3}));
    const std::vector<Json> poses = other.items("poses");
    const std::vector<Json> shapes = other.items("shapes");
    ASSERT_EQ(poses.size(), 4u);
    ASSERT_EQ(shapes.size(), 3u);
    EXPECT_EQ(poses.back()["name"], "Older");
    // Listed before the older pose, the manifest's last entry first.
    EXPECT_EQ(names_of({poses.begin(), poses.end() - 1}), names_of(source_poses));
    EXPECT_EQ(names_of(shapes), names_of(source_shapes));
    // Spelled out because the two lists above could agree and both be wrong. Saving drops the
    // accented capital and the punctuation from the names, and the import leaves the cleaned names
    // unchanged.
    EXPECT_EQ(names_of(shapes), (std::vector<std::string>{"Panorama", "toile filante", "Boom Pow"}));
    std::set<std::string> ids;
    for (size_t i = 0; i < source_poses.size(); ++i) {
        EXPECT_EQ(poses[i]["target"], source_poses[i]["target"]);
        EXPECT_EQ(poses[i]["values"], source_poses[i]["values"]);
        // Records get new ids on import, so a bundle can be brought into a library that already
        // holds the same entries without a clash.
        EXPECT_NE(poses[i]["id"], source_poses[i]["id"]);
        EXPECT_TRUE(QString::fromStdString(poses[i]["id"]).startsWith("pose_"));
        ids.insert(poses[i]["id"]);
    }
    for (size_t i = 0; i < source_shapes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(shapes[i]["id"], source_shapes[i]["id"]);
        // The picture file is renamed after the new id, which is why the pixels are compared by
        // loading each record through its own store.
        EXPECT_EQ(shapes[i]["file"], shapes[i]["id"].get<std::string>() + ".png");
        EXPECT_EQ(shapes[i]["metadata"], source_shapes[i]["metadata"]);
        EXPECT_EQ(shapes[i]["width"], source_shapes[i]["width"]);
        EXPECT_EQ(shapes[i]["height"], source_shapes[i]["height"]);
        EXPECT_IMAGES_EQ(store.shape_image(source_shapes[i]), other.shape_image(shapes[i]));
        ids.insert(shapes[i]["id"]);
    }
    EXPECT_EQ(shapes.front()["metadata"]["savedWidth"], big["metadata"]["savedWidth"]);
    // Three poses and three shapes give six ids. A smaller set would mean that two records share
    // one.
    EXPECT_EQ(ids.size(), 6u);

    // A second import adds everything again under new ids.
    EXPECT_EQ(other.import_bundle(bundle), (LibraryBundleCounts{3, 3}));
    const std::vector<Json> twice = other.items("shapes");
    ASSERT_EQ(twice.size(), 6u);
    // The new copies are listed ahead of the first import's, so both halves of the six read the
    // same by name.
    EXPECT_EQ(names_of({twice.begin(), twice.begin() + 3}), names_of(shapes));
    EXPECT_EQ(names_of({twice.begin() + 3, twice.end()}), names_of(shapes));
    EXPECT_NE(twice[0]["id"], shapes[0]["id"]);
    EXPECT_TRUE(staging_folders().isEmpty());
    EXPECT_TRUE(QDir(other.root).entryList({QStringLiteral("import_*")}, QDir::AllEntries).isEmpty());
}

// An empty library is not an error: the bundle still gets a manifest with two empty lists, and
// importing it counts nothing.
TEST_F(BundleTest, AnEmptyLibraryExportsOnlyItsManifest) {
    OV_REQUIRE_PROGRAM(zipinfo, "zipinfo");
    // A foreign suffix is replaced and only the last one counts: empty.png becomes empty.ovlib,
    // and empty.tar.gz becomes empty.tar.ovlib. The capital spelling is accepted as it is.
    for (const QString& name :
         {QStringLiteral("empty.png"), QStringLiteral("empty.OVLIB"), QStringLiteral("empty.tar.gz")}) {
        EXPECT_EQ(store.export_bundle(dir.file(name)), (LibraryBundleCounts{0, 0}));
    }
    EXPECT_TRUE(QFileInfo(dir.file("empty.ovlib")).isFile());
    EXPECT_TRUE(QFileInfo(dir.file("empty.OVLIB")).isFile());
    EXPECT_TRUE(QFileInfo(dir.file("empty.tar.ovlib")).isFile());
    EXPECT_FALSE(QFileInfo::exists(dir.file("empty.png")));
    EXPECT_EQ(zip_members(zipinfo, dir.file("empty.ovlib")), QStringList{"manifest.json"});
    const Json manifest = json_parse(ArchiveReader(dir.file("empty.ovlib")).read("manifest.json"));
    EXPECT_EQ(manifest["poses"], Json::array());
    EXPECT_EQ(manifest["shapes"], Json::array());
    EXPECT_EQ(store.import_bundle(dir.file("empty.ovlib")), (LibraryBundleCounts{0, 0}));
}

// Counts are of records, not of files: two records that lead to one picture give a count of two
// but a single member besides the manifest.
TEST_F(BundleTest, RecordsSharingAPictureExportItOnce) {
    std::vector<Json> shapes = test::stored_shapes(store, 1);
    // Only the last part of the path is used to find a picture, so sub/shape_0000.png leads to the
    // same file as the first record.
    shapes.push_back(test::shape_record("copy", 1, "sub/shape_0000.png"));
    // Records naming no plain file have no picture and stay out.
    QDir().mkpath(QDir(store.shapes_dir).filePath("x"));
    for (const char* file : {"", ".", "..", "x/..", "x"}) shapes.push_back(test::shape_record("none", 1, file));
    test::write_index(store, {}, shapes);
    const QString bundle = dir.file("shared.ovlib");
    EXPECT_EQ(store.export_bundle(bundle), (LibraryBundleCounts{0, 2}));
    ArchiveReader reader(bundle);
    EXPECT_EQ(reader.member_names(), (std::vector<QString>{"manifest.json", "shapes/shape_0000.png"}));
    UserLibraryStore other(dir.file("other"));
    EXPECT_EQ(other.import_bundle(bundle), (LibraryBundleCounts{0, 2}));
    const std::vector<Json> imported = other.items("shapes");
    ASSERT_EQ(imported.size(), 2u);
    // Sharing ends at the import: each record gets its own file, so the two no longer depend on
    // one picture.
    EXPECT_NE(imported[0]["file"], imported[1]["file"]);
}

TEST_F(BundleTest, ImportStopsAtTheLibrarysCapacity) {
    // 395 poses stored: of ten bundled poses only the first five are looked at,
    // and one of them has no object values.
    test::write_index(store, test::stored_poses(395), test::stored_shapes(store, 400));
    Json poses = Json::array();
    for (int i = 0; i < 10; ++i) poses.push_back(test::manifest_pose("P" + std::to_string(i)));
    // The entry is skipped but still uses up one of the five places, so P5 is not taken in its
    // stead: 395 + 4 = 399.
    poses[2]["values"] = Json::array({1, 2});
    Json shapes = Json::array({test::manifest_shape("shapes/a.png")});
    const QString bundle = dir.file("capacity.ovlib");
    test::write_zip_entries(bundle, {{"manifest.json", json_dump(test::bundle_manifest(poses, shapes))},
                                     {"shapes/a.png", test::png_of(test::test_picture(5, 5))}});
    EXPECT_EQ(store.import_bundle(bundle), (LibraryBundleCounts{4, 0}));
    const Json index = read_json(store.index_path);
    ASSERT_EQ(index["poses"].size(), 399u);
    // On disk the new entries stand at the front in manifest order, while items() puts the newest
    // first. That is why P0 leads here and P4 leads in the listing below.
    EXPECT_EQ(names_of({index["poses"].begin(), index["poses"].begin() + 4}),
              (std::vector<std::string>{"P0", "P1", "P3", "P4"}));
    EXPECT_EQ(index["poses"][0]["target"], "group");
    EXPECT_EQ(index["shapes"].size(), 400u);
    EXPECT_EQ(names_of(store.items("poses")).front(), "P4");
}

// Entries with odd fields are repaired where a default exists and skipped where nothing usable is
// left, without failing the rest of the bundle.
TEST_F(BundleTest, ImportedEntriesAreCleanedAndDefaulted) {
    // The first name loses all its letters in cleaning and falls back to the default. Camera with
    // a capital is not a known target and becomes layer, the number 7 becomes text, and the plain
    // string is no record at all, which leaves three poses.
    Json poses = Json::array({Json{{"name", "Привет"}, {"values", Json::object()}},
                              Json{{"name", "  Jump!! "}, {"target", "Camera"}, {"values", Json{{"zoom", 2}}}},
                              Json{{"name", 7}, {"target", "camera"}, {"values", Json::object()}}, Json("skip me")});
    // The first and last file names are untidy spellings of members that exist. The two in the
    // middle match no member and are skipped, so two of four shapes come in.
    Json shapes = Json::array({Json{{"file", "shapes\\a.png"}, {"metadata", "odd"}},
                               Json{{"name", "x"}, {"file", "a.png"}}, Json{{"name", "y"}, {"file", "shapes/no.png"}},
                               Json{{"name", "z"}, {"file", "./shapes//b.png"}, {"metadata", Json{{"k", 1}}}}});
    const QString bundle = dir.file("clean.zip");
    const QByteArray a = test::png_of(test::test_picture(7, 3));
    // The folder entry for shapes/ has no data and must be passed over without being taken for a
    // picture.
    test::write_zip_entries(bundle, {{"manifest.json", json_dump(test::bundle_manifest(poses, shapes))},
                                     {"shapes/a.png", a},
                                     {"shapes/", {}, true},
                                     {"shapes/b.png", a}});
    EXPECT_EQ(store.import_bundle(bundle), (LibraryBundleCounts{3, 2}));
    const Json index = read_json(store.index_path);
    EXPECT_EQ(names_of({index["poses"].begin(), index["poses"].end()}),
              (std::vector<std::string>{"Imported Pose", "Jump", "7"}));
    EXPECT_EQ(index["poses"][1]["target"], "layer");
    EXPECT_EQ(index["poses"][2]["target"], "camera");
    ASSERT_EQ(index["shapes"].size(), 2u);
    EXPECT_EQ(index["shapes"][0]["name"], "Imported Shape");
    // Metadata that is not an object is replaced by an empty one; a proper object is kept as
    // given.
    EXPECT_EQ(index["shapes"][0]["metadata"], Json::object());
    EXPECT_EQ(index["shapes"][1]["metadata"], (Json{{"k", 1}}));
    EXPECT_EQ(index["shapes"][1]["width"], 7);
    // Times must rise strictly through the poses and then on through the shapes. If two were
    // equal, the order in which items() lists entries from one import would not be settled by
    // time.
    double last = 0;
    for (const Json& list : {index["poses"], index["shapes"]})
        for (const Json& r : list) {
            EXPECT_GT(r["updated"].get<double>(), last);
            last = r["updated"];
        }
}

// One hostile bundle: how it is made and what the import must do.
struct Hostile {
    const char* label;
    std::function<void(const QString& path)> make;
    const char* message;  // exact text; nullptr when the import succeeds
    LibraryBundleCounts counts{};
    bool reader_error = false;  // the archive reader's damage text
};

// The edit runs on the finished manifest just before it is turned into text, so a case can spoil
// one field and leave the others valid.
QByteArray manifest_with(const Json& shapes, const std::function<void(Json&)>& edit = {}) {
    Json m = test::bundle_manifest(Json::array(), shapes);
    if (edit) edit(m);
    return json_dump(m);
}

// Writes a well-formed archive first and then changes its raw bytes, which gives headers that
// disagree with the data they describe.
void patched(const QString& path, const std::vector<test::ZipEntry>& entries,
             const std::function<void(QByteArray&)>& patch) {
    test::write_zip_entries(path, entries);
    QByteArray file = read_bytes(path);
    patch(file);
    test::put_bytes(path, file);
}

const QByteArray& small_png() {
    // Encoded once, on first use. The reference stays valid for the whole run, so it can serve as
    // a default argument.
    static const QByteArray png = test::png_of(test::test_picture(4, 4));
    return png;
}

// The same name goes into the manifest entry and the archive member, so the manifest does point at
// the member under test.
std::vector<test::ZipEntry> with_shape(const std::string& member, const QByteArray& data = small_png()) {
    return {{"manifest.json", manifest_with(Json::array({test::manifest_shape(member)}))}, {member, data}};
}

// A manifest and `folders` folder entries.
std::function<void(const QString&)> folders_bundle(int folders) {
    return [folders](const QString& p) {
        std::vector<test::ZipEntry> entries{{"manifest.json", manifest_with(Json::array())}};
        for (int i = 0; i < folders; ++i) entries.push_back({"d" + std::to_string(i) + "/", {}, true});
        test::write_zip_entries(p, entries);
    };
}

// Each function in a row runs only when the test loop reaches it, so large files are made one at a
// time. The name rows show that a leading slash is dropped, which makes /abs/x.png acceptable as a
// member though it yields no shape, while a step upwards refuses the whole bundle.
std::vector<Hostile> hostile_bundles() {
    using test::put_le;
    const auto manifest_only = [](const QByteArray& manifest) {
        return [manifest](const QString& p) { test::write_zip_entries(p, {{"manifest.json", manifest}}); };
    };
    const auto with_version = [](const Json& version) {
        Json m = test::bundle_manifest(Json::array({test::manifest_pose()}));
        // A null version stands for a missing key, since removing the key is a different case from
        // storing null in it.
        if (version.is_null())
            m.erase("version");
        else
            m["version"] = version;
        return json_dump(m);
    };
    return {
        {"parent step", [](const QString& p) { test::write_zip_entries(p, with_shape("../x")); },
         "The library bundle contains an unsafe path"},
        {"absolute member skipped as a shape",
         [](const QString& p) { test::write_zip_entries(p, with_shape("/abs/x.png")); },
         nullptr,
         {0, 0}},
        {"climbing out", [](const QString& p) { test::write_zip_entries(p, with_shape("a/../../b")); },
         "The library bundle contains an unsafe path"},
        {"backslash climb",
         [](const QString& p) { test::write_zip_entries(p, with_shape("shapes\\..\\..\\evil.png")); },
         "The library bundle contains an unsafe path"},
        {"only slashes", [](const QString& p) { test::write_zip_entries(p, with_shape("//")); },
         "The library bundle contains an unsafe path"},
        {"two spellings of one name",
         [](const QString& p) {
             // Both spellings normalise to shapes/a.png, so duplicates have to be looked for after
             // the names are normalised.
             auto entries = with_shape("shapes/a.png");
             entries.push_back({"shapes\\a.png", small_png()});
             test::write_zip_entries(p, entries);
         },
         "The library bundle contains duplicate paths"},
        {"809 entries", folders_bundle(808), "The library bundle contains too many files"},
        {"808 entries", folders_bundle(807), nullptr, {0, 0}},
        {"a million empty records",
         [](const QString& p) {
             // A directory of zeros the reader would refuse as damaged, were it read.
             const quint64 count = 1000000;
             // A central directory record is at least 46 bytes, so a million take 46,000,000
             // bytes. That is well below the 256 MiB file limit, which leaves the entry count as
             // the reason for refusal.
             const quint64 cd_size = count * 46;
             // Three parts lie back to back: the ZIP64 end record at 0, its locator at 56 and the
             // ordinary end record at 76.
             QByteArray tail(56 + 20 + 22, '\0');
             put_le(tail, 0, 0x06064b50u, 4);
             put_le(tail, 4, 44, 8);
             put_le(tail, 24, count, 8);
             put_le(tail, 32, count, 8);
             put_le(tail, 40, cd_size, 8);
             put_le(tail, 48, 0, 8);
             put_le(tail, 56, 0x07064b50u, 4);
             // The locator holds the file offset of the ZIP64 end record, which is the directory's
             // size because the directory starts at 0.
             put_le(tail, 64, cd_size, 8);
             put_le(tail, 72, 1, 4);
             put_le(tail, 76, 0x06054b50u, 4);
             // All-ones values in the ordinary end record tell a reader to take the counts, size
             // and offset from the ZIP64 record.
             put_le(tail, 76 + 8, 0xFFFF, 2);
             put_le(tail, 76 + 10, 0xFFFF, 2);
             put_le(tail, 76 + 12, 0xFFFFFFFFu, 4);
             put_le(tail, 76 + 16, 0xFFFFFFFFu, 4);
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             // Growing the file by resize fills it with zeros without writing them, so only the 98
             // bytes of the tail are really written.
             ASSERT_TRUE(f.resize(static_cast<qint64>(cd_size)));
             ASSERT_TRUE(f.seek(static_cast<qint64>(cd_size)));
             ASSERT_EQ(f.write(tail), tail.size());
         },
         "The library bundle contains too many files"},
        {"member declared over 32 MiB",
         [](const QString& p) {
             patched(p, with_shape("shapes/a.png"), [](QByteArray& f) {
                 // Offset 24 of a central record is the uncompressed size. Only the declared value
                 // is raised and the picture stays small, so the limit has to be applied to the
                 // declaration before the data is unpacked.
                 put_le(f, test::central_record(f, "shapes/a.png") + 24, MAX_BUNDLE_MEMBER_BYTES + 1, 4);
             });
         },
         "A library bundle member exceeds the supported size"},
        {"declared sizes over 256 MiB",
         [](const QString& p) {
             auto entries = with_shape("shapes/a.png");
             for (int i = 0; i < 9; ++i) entries.push_back({"pad" + std::to_string(i), "x"});
             patched(p, entries, [](QByteArray& f) {
                 // Nine members of 30 MiB declare 270 MiB together. Each is below the 32 MiB limit
                 // for one member, so only the total can refuse the bundle.
                 for (int i = 0; i < 9; ++i)
                     put_le(f, test::central_record(f, "pad" + std::to_string(i)) + 24, 30 * 1024 * 1024, 4);
             });
         },
         "The expanded library bundle exceeds the supported size"},
        {"file over 256 MiB",
         [](const QString& p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             ASSERT_TRUE(f.resize(MAX_BUNDLE_BYTES + 1));
         },
         "The library bundle exceeds the supported size"},
        {"not a ZIP file", [](const QString& p) { test::put_bytes(p, QByteArray(4096, 'z')); }, nullptr, {}, true},
        {"corrupted checksum",
         [](const QString& p) {
             patched(p, with_shape("shapes/a.png"), [](QByteArray& f) {
                 // Offset 16 holds the member's CRC-32. Flipping bits in one byte leaves the data
                 // readable but no longer matching its checksum.
                 const qsizetype at = test::central_record(f, "shapes/a.png") + 16;
                 f[at] = static_cast<char>(f[at] ^ 0x5a);
             });
         },
         nullptr,
         {},
         true},
        {"data past its declared size",
         [](const QString& p) {
             patched(p, with_shape("shapes/a.png"), [](QByteArray& f) {
                 const qsizetype at = test::central_record(f, "shapes/a.png");
                 // Both sizes, compressed and uncompressed, are set to 10, fewer bytes than any
                 // PNG has, so real data remains when the declared size is used up.
                 put_le(f, at + 20, 10, 4);
                 put_le(f, at + 24, 10, 4);
             });
         },
         nullptr,
         {},
         true},
        {"manifest in a dot folder",
         [](const QString& p) {
             // The manifest must be stored under its exact name; a spelling that normalises to
             // manifest.json is not taken for it.
             test::write_zip_entries(p, {{"./manifest.json", manifest_with(Json::array())}});
         },
         "The library bundle has no manifest"},
        {"wrong schema", manifest_only(manifest_with(Json::array(), [](Json& m) { m["schema"] = "other"; })),
         "This is not an Ombrevale pose and shape library"},
        {"list at top level", manifest_only("[]"), "This is not an Ombrevale pose and shape library"},
        {"version 2", manifest_only(with_version(2)), "The library bundle was created by a newer unsupported version"},
        {"version 1e300", manifest_only(with_version(1e300)),
         "The library bundle was created by a newer unsupported version"},
        {"version text 1", manifest_only(with_version("1")), nullptr, {1, 0}},
        {"version 1.9", manifest_only(with_version(1.9)), nullptr, {1, 0}},
        {"version missing", manifest_only(with_version(nullptr)), nullptr, {1, 0}},
        {"version text", manifest_only(with_version("one")), "The library bundle manifest is invalid"},
        {"version 1.5 as text", manifest_only(with_version("1.5")), "The library bundle manifest is invalid"},
        {"manifest not JSON", manifest_only("{\"schema\": "), "The library bundle manifest is invalid"},
        {"manifest not UTF-8", manifest_only("{\"schema\": \"\xc3\x28\"}"), "The library bundle manifest is invalid"},
        {"manifest nested 100000 deep", manifest_only(QByteArray(100000, '[') + QByteArray(100000, ']')),
         "The library bundle manifest is invalid"},
        {"number too large to hold", manifest_only(R"({"schema": "ombrevale-pose-shape-library", "n": 1e400})"),
         "The library bundle manifest is invalid"},
        {"shape file naming the index",
         [](const QString& p) {
             // The archive does hold a library.json under shapes/, so a lookup that used only the
             // last part of the manifest's path would find it. The entry is skipped instead.
             test::write_zip_entries(
                 p, {{"manifest.json", manifest_with(Json::array({test::manifest_shape("../library.json")}))},
                     {"shapes/library.json", small_png()}});
         },
         nullptr,
         {0, 0}},
        {"8192 x 8193 picture",
         [](const QString& p) {
             // One row more than 8192 x 8192, or 67,117,056 pixels. At one bit for each pixel that
             // is about 8 MB in memory, so the test stays cheap. The picture is skipped and the
             // import still succeeds.
             QImage mono(8192, 8193, QImage::Format_Mono);
             mono.fill(0);
             test::write_zip_entries(p, with_shape("shapes/tall.png", test::png_of(mono)));
         },
         nullptr,
         {0, 0}},
        {"undecodable picture",
         [](const QString& p) { test::write_zip_entries(p, with_shape("shapes/a.png", "not a picture")); },
         nullptr,
         {0, 0}},
    };
}

// Runs the whole table against one library, so each case must leave it as it was found for the
// next.
TEST_F(BundleTest, HostileBundlesChangeNothingOutsideTheirItems) {
    const QString home = dir.file(QStringLiteral("home"));
    const test::HomeScope scope(home);
    store.save_pose(QStringLiteral("Mine"), "layer", Json::object());
    store.save_shape(QStringLiteral("Mine"), test::test_picture(4, 4));
    for (const Hostile& h : hostile_bundles()) {
        SCOPED_TRACE(h.label);
        // The label doubles as the file name, so a new label must not contain a slash.
        const QString path = dir.file(QStringLiteral("home/bundles/%1.ovlib").arg(QString::fromLatin1(h.label)));
        QDir().mkpath(QFileInfo(path).absolutePath());
        h.make(path);
        // A fatal assertion inside make only leaves that function, so the loop has to ask for it
        // and stop before importing a half-made file.
        if (::testing::Test::HasFatalFailure()) return;
        const QByteArray index = read_bytes(store.index_path);
        // Taken after the bundle is made, so the bundle is in both listings and only the import
        // can make them differ.
        const auto outside = test::listing(home, store.root);
        const auto inside = test::listing(store.root);
        try {
            const LibraryBundleCounts counts = store.import_bundle(path);
            // Reached only when the import did not throw, so a row that expects a message fails
            // here.
            EXPECT_EQ(h.message, nullptr) << "imported";
            EXPECT_FALSE(h.reader_error);
            EXPECT_EQ(counts, h.counts);
        } catch (const ArchiveDamagedError& e) {
            EXPECT_TRUE(h.reader_error) << e.what();
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Cannot read archive"))) << e.what();
        } catch (const ModelError& e) {
            ASSERT_NE(h.message, nullptr) << e.what();
            EXPECT_FALSE(h.reader_error);
            EXPECT_STREQ(e.what(), h.message);
            // The text alone is not enough: a refusal must also be of the invalid value type,
            // which callers can tell from other model errors.
            EXPECT_NE(dynamic_cast<const InvalidValueError*>(&e), nullptr);
        }
        EXPECT_EQ(test::listing(home, store.root), outside);
        EXPECT_TRUE(staging_folders().isEmpty());
        // Covers refused bundles and accepted ones that bring nothing in. The index must be the
        // same byte for byte, so it may not even be rewritten with a new time.
        if (h.counts == LibraryBundleCounts{}) {
            EXPECT_EQ(read_bytes(store.index_path), index);
            EXPECT_EQ(test::listing(store.root), inside);
        }
        QFile::remove(path);
        // Restoring the index is enough because the table's successful rows add poses only. A row
        // that imported shapes would also leave picture files to remove.
        if (h.counts.poses > 0) {
            // Put the library back as it was for the next case.
            test::put_bytes(store.index_path, index);
        }
    }
}

TEST_F(BundleTest, AWidePictureIsStoredReducedToTheLargestSide) {
    const QString path = dir.file("wide.ovlib");
    test::write_zip_entries(path, with_shape("shapes/wide.png", test::png_of(test::test_picture(10000, 100))));
    EXPECT_EQ(store.import_bundle(path), (LibraryBundleCounts{0, 1}));
    const Json shape = store.items("shapes").front();
    // The longer side is cut to 4096 and the other follows in proportion: 100 x 4096 / 10000 =
    // 40.96, which is rounded down to 40.
    EXPECT_EQ(shape["width"], 4096);
    EXPECT_EQ(shape["height"], 40);
    EXPECT_EQ(store.shape_image(shape).size(), QSize(4096, 40));
    // The metadata comes from the manifest entry and is not worked out again from the picture,
    // which is why sourceWidth is 8 and not 10000.
    EXPECT_EQ(shape["metadata"], (Json{{"sourceWidth", 8}}));
}

// Puts folders where files have to go, which makes writes and moves fail at chosen points, and
// checks what each failure leaves on disk.
TEST_F(BundleTest, FailedWritesLeaveNothingBehind) {
    store.save_pose(QStringLiteral("P"), "layer", Json::object());
    store.save_shape(QStringLiteral("S"), test::test_picture(4, 4));
    const QString dest = dir.file("out/lib.ovlib");
    QDir().mkpath(dir.file("out"));

    // A folder where the temporary file must go.
    QDir().mkpath(dest + ".tmp");
    EXPECT_THROW(store.export_bundle(dest), FileError);
    EXPECT_FALSE(QFileInfo::exists(dest));
    EXPECT_EQ(QDir(dir.file("out")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"lib.ovlib.tmp"});
    QDir().rmdir(dest + ".tmp");

    // An existing bundle stays as it was when the new one cannot replace it.
    test::put_bytes(dest, "previous bundle");
    // The temporary file can be written here, but it cannot take the place of a folder. It must be
    // removed again, so the listing below holds just the two names made by this test.
    QDir().mkpath(dir.file("out/folder.ovlib"));
    try {
        store.export_bundle(dir.file("out/folder.ovlib"));
        ADD_FAILURE();
    } catch (const FileError& e) {
        EXPECT_FALSE(QString::fromUtf8(e.what()).isEmpty());
    }
    EXPECT_EQ(QDir(dir.file("out")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"folder.ovlib", "lib.ovlib"}));
    EXPECT_EQ(read_bytes(dest), "previous bundle");

    // A folder where the second staged picture must move: the first one moved
    // is taken back and the index stays.
    store.export_bundle(dest);
    store.save_shape(QStringLiteral("T"), test::test_picture(5, 5));
    // Replaces the bundle written just before, so an ordinary file at the target is no obstacle.
    // It now holds two shapes, enough for the second to fail after the first has been moved.
    store.export_bundle(dest);
    UserLibraryStore other(dir.file(QStringLiteral("other")));
    other.save_pose(QStringLiteral("Mine"), "layer", Json::object());
    int next = 0;
    // Predictable ids let the folder below block a known name. One counter serves all prefixes, so
    // the number a picture gets depends on the order in which the import asks for ids. It is
    // installed after the pose is saved, so that pose does not use up a number.
    other.new_id = [&next](const QString& prefix) { return prefix + QString::number(next++); };
    QDir().mkpath(QDir(other.shapes_dir).filePath("shape_2.png"));
    const QByteArray index = read_bytes(other.index_path);
    EXPECT_THROW(other.import_bundle(dest), FileError);
    EXPECT_EQ(QDir(other.shapes_dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"shape_2.png"});
    EXPECT_EQ(read_bytes(other.index_path), index);
    EXPECT_TRUE(QDir(other.root).entryList({QStringLiteral("import_*")}, QDir::AllEntries).isEmpty());

    EXPECT_THROW(other.import_bundle(dir.file("missing.ovlib")), FileError);
    try {
        // A path that exists but is a folder gets the same kind of error, with the text for a
        // missing bundle.
        other.import_bundle(dir.file("out"));
        ADD_FAILURE();
    } catch (const FileError& e) {
        EXPECT_STREQ(e.what(), "The selected library bundle does not exist");
    }
}

TEST_F(BundleTest, ExportRefusesPicturesOverTheBundleLimits) {
    // Pictures are copied as they are, so sparse files stand in for large ones.
    const auto sparse_shape = [&](const QString& id, qint64 size) {
        QFile f(QDir(store.shapes_dir).filePath(id + ".png"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(size));
    };
    // One byte over the limit for a single member, so the first export fails on the picture itself
    // and not on the total.
    sparse_shape("big", MAX_BUNDLE_MEMBER_BYTES + 1);
    test::write_index(store, {}, {test::shape_record("big", 1)});
    try {
        store.export_bundle(dir.file("big"));
        ADD_FAILURE();
    } catch (const InvalidValueError& e) {
        EXPECT_STREQ(e.what(), "A shape exceeds the 32 MB bundle limit");
    }
    std::vector<Json> shapes;
    for (int i = 0; i < 9; ++i) {
        // Nine pictures of 30 MiB pass the single limit but add up to 270 MiB, which is over 256.
        sparse_shape(QStringLiteral("s%1").arg(i), 30 * 1024 * 1024);
        shapes.push_back(test::shape_record(QStringLiteral("s%1").arg(i), 1));
    }
    // Replaces the earlier index. The big picture is still in the folder but no record names it,
    // so it takes no part in this export.
    test::write_index(store, {}, shapes);
    try {
        store.export_bundle(dir.file("sum"));
        ADD_FAILURE();
    } catch (const InvalidValueError& e) {
        EXPECT_STREQ(e.what(), "The library exceeds the 256 MB bundle limit");
    }
    // Neither a bundle nor its temporary file may remain under either name after a refusal.
    EXPECT_TRUE(QDir(dir.path()).entryList({"big*", "sum*"}).isEmpty());
}

TEST(LibraryBundleNames, MemberNamesAreNormalisedOrRefused) {
    // Backslashes count as slashes, and empty or single-dot parts are dropped; a name with nothing
    // left gives no value. A double-dot part is refused and not resolved, so even shapes/.. fails
    // though it would not climb out, while a..b is an ordinary name.
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {"manifest.json", "manifest.json"},
        {"./manifest.json", "manifest.json"},
        {"/abs/x.png", "abs/x.png"},
        {"shapes\\a.png", "shapes/a.png"},
        {"shapes//./a.png/", "shapes/a.png"},
        {"a..b/c", "a..b/c"},
        {"", std::nullopt},
        {"/", std::nullopt},
        {"./.", std::nullopt},
        {"../x", std::nullopt},
        {"a/../../b", std::nullopt},
        {"shapes\\..\\..\\evil.png", std::nullopt},
        {"shapes/..", std::nullopt},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(UserLibraryStore::_safe_bundle_member(name), expected) << name.toStdString();
}

}  // namespace
}  // namespace ov
