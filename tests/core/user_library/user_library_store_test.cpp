/*
 * Pins down what a store leaves on disk and what it lists back, with a new temporary root for each
 * test. Tests save through the store or place an index and pictures by hand, then compare the
 * returned records, the index text and the shapes folder. Write failures are forced by putting
 * folders where the store needs files. Together the cases fix the order of work in a save: the
 * picture first, then the index, each through a .tmp name, with an unreadable index set aside
 * before a new one takes its place.
 */
#include "core/user_library/user_library_store.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStandardPaths>

#include "core/builtin_shape_library/builtin_catalogue.h"
#include "core/errors.h"
#include "library_fixture.h"

namespace ov {
namespace {

using test::read_bytes;
using test::read_json;

// The folder must be declared before the store: members are built in that order and destroyed in
// reverse, and the store's root lies inside the folder.
class StoreTest : public ::testing::Test {
protected:
    test::TempDir dir;
    UserLibraryStore store{dir.file(QStringLiteral("library"))};

    QString shape_path(const Json& record) const {
        return QDir(store.shapes_dir).filePath(QString::fromStdString(record["file"].get<std::string>()));
    }
};

TEST_F(StoreTest, ConstructorMakesTheFoldersAndTheDefaultRootIsPerUser) {
    EXPECT_TRUE(QFileInfo(store.shapes_dir).isDir());
    EXPECT_EQ(store.index_path, dir.file(QStringLiteral("library/library.json")));
    EXPECT_FALSE(QFileInfo::exists(store.index_path));

    const QByteArray home = qgetenv("HOME");
    const QByteArray data = qgetenv("XDG_DATA_HOME");
    qputenv("HOME", dir.file(QStringLiteral("home")).toUtf8());
    qputenv("XDG_DATA_HOME", dir.file(QStringLiteral("home/data")).toUtf8());
    const UserLibraryStore per_user;
    // Both the store and this expected path are worked out while the variables point into the test
    // folder. The checks can wait until they are put back, since the root is a stored value.
    const QString expected = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                                 .filePath(QStringLiteral("user_library"));
    qputenv("HOME", home);
    qputenv("XDG_DATA_HOME", data);
    EXPECT_EQ(per_user.root, expected);
    EXPECT_TRUE(per_user.root.startsWith(dir.path()));
    EXPECT_TRUE(QFileInfo(per_user.shapes_dir).isDir());
}

TEST_F(StoreTest, NamesAreCleanedWithTheirFallbacks) {
    struct Case {
        QString name;
        QString pose;
        QString shape;
    };
    // 95 letters, a space and "tail" make 100 characters. The expected result is the first 96, so
    // the cut comes after trimming and the space at its end stays.
    const QString long_name = QString(95, QLatin1Char('a')) + QStringLiteral(" tail");
    // Characters outside the allowed ASCII set are dropped, not replaced: the accented letter
    // leaves Caf, and the doubled space inside Hello  World stays. The Cyrillic name leaves just
    // its space, which trims to nothing and gives the fallback.
    const std::vector<Case> cases = {
        {QStringLiteral("Привет мир"), QStringLiteral("Untitled Pose"), QStringLiteral("Untitled Shape")},
        {QStringLiteral("日本語"), QStringLiteral("Untitled Pose"), QStringLiteral("Untitled Shape")},
        {QStringLiteral("  Hello!  World  "), QStringLiteral("Hello  World"), QStringLiteral("Hello  World")},
        {QStringLiteral("tab\there\nline"), QStringLiteral("tabhereline"), QStringLiteral("tabhereline")},
        {QStringLiteral("keep_these.-1"), QStringLiteral("keep_these.-1"), QStringLiteral("keep_these.-1")},
        {QStringLiteral("Café au lait"), QStringLiteral("Caf au lait"), QStringLiteral("Caf au lait")},
        {long_name, QString(95, QLatin1Char('a')) + QLatin1Char(' '), QString(95, QLatin1Char('a')) + QLatin1Char(' ')},
        {QString(), QStringLiteral("Untitled Pose"), QStringLiteral("Untitled Shape")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(QString::fromStdString(store.save_pose(c.name, "layer", Json::object())["name"]), c.pose);
        EXPECT_EQ(QString::fromStdString(store.save_shape(c.name, test::test_picture(2, 2))["name"]), c.shape);
    }
    EXPECT_EQ(UserLibraryStore::_safe_title(nullptr, QStringLiteral("F")), QStringLiteral("F"));
    const Json number = 42;
    EXPECT_EQ(UserLibraryStore::_safe_title(&number, QStringLiteral("F")), QStringLiteral("42"));
}

TEST_F(StoreTest, PosesKeepKnownTargetsAndValues) {
    // Matching is case-sensitive: Camera falls back to layer just as an empty or unknown target
    // does.
    const std::vector<std::pair<QString, QString>> targets = {{"layer", "layer"},   {"group", "group"},
                                                              {"camera", "camera"}, {"Camera", "layer"},
                                                              {"", "layer"},        {"mask", "layer"}};
    // An extreme number and a string where a number belongs both have to come back untouched,
    // since values are stored without checking.
    const Json values = {{"panX", 1.5}, {"panY", -2.0}, {"zoom", 1e300}, {"rotation", "odd"}};
    for (const auto& [given, stored] : targets) {
        const Json record = store.save_pose(QStringLiteral("P"), given, values);
        EXPECT_EQ(QString::fromStdString(record["target"]), stored) << given.toStdString();
        EXPECT_EQ(record["values"], values);
        EXPECT_TRUE(QString::fromStdString(record["id"]).contains(QRegularExpression("^pose_[0-9a-f]{32}$")));
        std::vector<std::string> keys;
        for (auto it = record.begin(); it != record.end(); ++it) keys.push_back(it.key());
        EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "target", "values", "updated"}));
    }
    const Json index = read_json(store.index_path);
    EXPECT_EQ(index["schema"], 1);
    EXPECT_EQ(index["poses"].size(), targets.size());
    // Newest first, both stored and listed.
    EXPECT_EQ(index["poses"][0]["target"], "layer");
    EXPECT_EQ(store.items("poses").front()["id"], index["poses"][0]["id"]);
    // Two spaces, one member per line, non-ASCII as it is.
    store.save_pose(QStringLiteral("x"), "layer", Json{{"label", "Ёж"}});
    const QByteArray text = read_bytes(store.index_path);
    EXPECT_TRUE(text.startsWith("{\n  \"schema\": 1,\n  \"poses\": [\n    {\n"));
    EXPECT_TRUE(text.contains("\"Ёж\""));
}

TEST_F(StoreTest, ShapesAreFittedIntoTheLargestSideAndKeepTheirLogicalSize) {
    // 4096 / 5000 = 0.8192 and 2500 x 0.8192 = 2048, so the ratio holds. The record's width and
    // height describe the stored PNG, while savedWidth and savedHeight keep the size before
    // fitting.
    const Json big = store.save_shape(QStringLiteral("Big"), test::test_picture(5000, 2500));
    EXPECT_EQ(big["width"], 4096);
    EXPECT_EQ(big["height"], 2048);
    EXPECT_EQ(big["metadata"]["savedWidth"], 5000);
    EXPECT_EQ(big["metadata"]["savedHeight"], 2500);
    EXPECT_EQ(big["file"], big["id"].get<std::string>() + ".png");
    EXPECT_EQ(QImage(shape_path(big)).size(), QSize(4096, 2048));
    EXPECT_FALSE(QFileInfo::exists(shape_path(big) + ".tmp"));

    // Sizes already in the metadata win over the picture's: savedWidth stays 300 though the image
    // is 30 wide, and the record's own width is still 30.
    const Json given = store.save_shape(QStringLiteral("Given"), test::test_picture(30, 20),
                                        Json{{"sourceLayer", "Ink"}, {"savedWidth", 300}, {"savedHeight", 200}});
    EXPECT_EQ(given["metadata"], (Json{{"sourceLayer", "Ink"}, {"savedWidth", 300}, {"savedHeight", 200}}));
    EXPECT_EQ(given["width"], 30);

    const QImage stored = store.shape_image(given);
    EXPECT_EQ(stored.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_IMAGES_EQ(test::test_picture(30, 20), stored);
    EXPECT_EQ(store.items("shapes").front()["id"], given["id"]);
}

TEST_F(StoreTest, ShapeFailuresNameTheirCause) {
    try {
        store.save_shape(QStringLiteral("x"), QImage());
        FAIL();
    } catch (const InvalidValueError& e) {
        EXPECT_STREQ(e.what(), "Cannot save an empty shape");
    }
    // A fixed id makes the file name known in advance, so a folder can be put at the very .tmp
    // path the PNG is written to, which makes the write fail.
    store.new_id = [](const QString& prefix) { return prefix + QStringLiteral("fixed"); };
    QDir().mkpath(QDir(store.shapes_dir).filePath("shape_fixed.png.tmp"));
    try {
        store.save_shape(QStringLiteral("x"), test::test_picture(4, 4));
        FAIL();
    } catch (const FileError& e) {
        EXPECT_STREQ(e.what(), "The shape PNG could not be written");
    }
    // The picture is written before the index, so this failure leaves no record pointing to a file
    // that is not there.
    EXPECT_FALSE(QFileInfo::exists(store.index_path));

    // A failed index write leaves the picture without a record.
    QDir().rmdir(QDir(store.shapes_dir).filePath("shape_fixed.png.tmp"));
    // Now the PNG goes through and the index is what fails, on a folder at its own .tmp path;
    // save_pose below meets the same one.
    QDir().mkpath(store.index_path + ".tmp");
    EXPECT_THROW(store.save_shape(QStringLiteral("x"), test::test_picture(4, 4)), FileError);
    EXPECT_TRUE(QFileInfo(QDir(store.shapes_dir).filePath("shape_fixed.png")).isFile());
    EXPECT_FALSE(QFileInfo::exists(store.index_path));
    EXPECT_THROW(store.save_pose(QStringLiteral("x"), "layer", Json::object()), FileError);
}

TEST_F(StoreTest, TheFourHundredAndFirstRecordDropsTheOldest) {
    // Both lists start exactly full, numbered 0 to 399 from newest to oldest, so one save pushes
    // out just number 399 and the last position then holds 398.
    std::vector<Json> shapes = test::stored_shapes(store, UserLibraryStore::MAX_LIBRARY_ITEMS);
    test::write_index(store, test::stored_poses(UserLibraryStore::MAX_LIBRARY_ITEMS), shapes);
    const QString last_png = QDir(store.shapes_dir).filePath("shape_0399.png");
    ASSERT_TRUE(QFileInfo::exists(last_png));

    store.save_pose(QStringLiteral("new"), "layer", Json::object());
    Json index = read_json(store.index_path);
    ASSERT_EQ(index["poses"].size(), 400u);
    EXPECT_EQ(index["poses"][0]["name"], "new");
    EXPECT_EQ(index["poses"][399]["id"], "pose_398");

    store.save_shape(QStringLiteral("new"), test::test_picture(3, 3));
    index = read_json(store.index_path);
    ASSERT_EQ(index["shapes"].size(), 400u);
    EXPECT_EQ(index["shapes"][399]["id"], "shape_0398");
    // Dropping a shape record also deletes its PNG; number 398, now the oldest, keeps its own.
    EXPECT_FALSE(QFileInfo::exists(last_png));
    EXPECT_TRUE(QFileInfo::exists(QDir(store.shapes_dir).filePath("shape_0398.png")));
}

TEST_F(StoreTest, HandEditedIndexesReadLeniently) {
    // 450 poses list 400 and the next save writes 400.
    std::vector<Json> poses = test::stored_poses(450);
    Json odd = test::pose_record("pose_odd", 0);
    odd["updated"] = "yesterday";
    poses.insert(poses.begin() + 1, odd);
    poses.insert(poses.begin() + 2, Json("not a record"));
    test::write_index(store, poses, {});
    const std::vector<Json> listed = store.items("poses");
    // 452 entries go in. The string is discarded, the first 400 records are kept (pose_0,
    // pose_odd, pose_1 to pose_398), and only then does sorting put pose_odd last. Sorting before
    // the cut would lose it, and cutting before the discard would leave 399.
    ASSERT_EQ(listed.size(), 400u);
    EXPECT_EQ(listed.front()["id"], "pose_0");
    EXPECT_EQ(listed.back()["id"], "pose_odd");  // a non-number counts as 0
    // The shapes list is empty here, so 400 shows that an empty kind and one in capitals both read
    // the poses.
    EXPECT_EQ(store.items("").size(), 400u);
    EXPECT_EQ(store.items("POSES").size(), 400u);
    store.save_pose(QStringLiteral("n"), "layer", Json::object());
    EXPECT_EQ(read_json(store.index_path)["poses"].size(), 400u);

    // Members of another type read as empty; equal times keep stored order.
    test::put_bytes(store.index_path, R"({"poses": 5, "shapes": [{"id": "b", "updated": 3}, {"id": "c", "updated": 3},
        {"id": "a", "updated": 1e300}]})");
    EXPECT_TRUE(store.items("poses").empty());
    // A kind that is not recognised reads the shapes. The newest, a, comes first; b and c tie at
    // 3.
    const std::vector<Json> shapes = store.items("anything");
    ASSERT_EQ(shapes.size(), 3u);
    EXPECT_EQ(shapes[0]["id"], "a");
    EXPECT_EQ(shapes[1]["id"], "b");
    EXPECT_EQ(shapes[2]["id"], "c");
    store.save_pose(QStringLiteral("n"), "layer", Json::object());
    // A member of the wrong type does not make the whole index unreadable, so the save replaces it
    // without setting it aside.
    EXPECT_FALSE(QFileInfo::exists(store.index_path + ".damaged"));
}

TEST_F(StoreTest, AnUnreadableIndexListsEmptyAndIsSetAsideBeforeTheNextWrite) {
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"a list at top level", "[1, 2, 3]"},
        {"not JSON", "{\"poses\": [ {\"id\": \"p\""},
        {"not UTF-8", "{\"poses\": [{\"name\": \"\xff\xfe\"}]}"},
        {"nested too deep", "{\"poses\": " + deep + "}"},
        {"a number", "12"},
    };
    for (const auto& [label, bytes] : cases) {
        SCOPED_TRACE(label);
        QFile::remove(store.index_path);
        // An older .damaged file is already there, so setting the index aside has to replace it.
        test::put_bytes(store.index_path + ".damaged", "older");
        test::put_bytes(store.index_path, bytes);
        EXPECT_TRUE(store.items("poses").empty());
        EXPECT_TRUE(store.items("shapes").empty());
        EXPECT_FALSE(store.delete_item("poses", "p"));
        EXPECT_EQ(read_bytes(store.index_path), bytes);
        store.save_pose(QStringLiteral("fresh"), "layer", Json::object());
        EXPECT_EQ(read_bytes(store.index_path + ".damaged"), bytes);
        ASSERT_EQ(store.items("poses").size(), 1u);
        // Only the first write sets the file aside.
        store.save_pose(QStringLiteral("again"), "layer", Json::object());
        EXPECT_EQ(read_bytes(store.index_path + ".damaged"), bytes);
        EXPECT_EQ(store.items("poses").size(), 2u);
    }
}

TEST_F(StoreTest, BuiltinKindsNeverReadTheIndex) {
    // The folder makes the index impossible to read or write: poses list as empty and save_pose
    // throws, while built-in kinds still list in full.
    QDir().mkpath(store.index_path);  // a folder where the index must be
    for (const QString& kind : ALL_BUILTIN_KINDS) {
        const std::vector<Json> items = store.items(kind);
        ASSERT_FALSE(items.empty()) << kind.toStdString();
        EXPECT_EQ(items, builtin_items(kind));
    }
    EXPECT_TRUE(store.items("poses").empty());
    const Json first = store.items("builtin_mouth").front();
    const QImage drawn = store.shape_image(first);
    EXPECT_FALSE(drawn.isNull());
    EXPECT_EQ(drawn.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(drawn.size(), builtin_shape_size(QString::fromStdString(first["shapeKey"])));
    EXPECT_THROW(store.save_pose(QStringLiteral("x"), "layer", Json::object()), FileError);
}

TEST_F(StoreTest, ShapeFilesAreReadOnlyFromTheShapesFolder) {
    const QImage picture = test::test_picture(6, 5);
    // Same name, different sizes: 6 x 5 in the shapes folder, 9 x 9 one level up. A path that
    // climbed out would bring back the wrong picture.
    test::put_bytes(QDir(store.shapes_dir).filePath("a.png"), test::png_of(picture));
    test::put_bytes(QDir(store.root).filePath("a.png"), test::png_of(test::test_picture(9, 9)));
    QDir().mkpath(QDir(store.shapes_dir).filePath("folder.png"));
    // Just the part after the last slash or backslash counts, so all of these name a.png in the
    // shapes folder.
    for (const char* file : {"a.png", "sub/a.png", "sub\\a.png", "../a.png", "..\\..\\a.png", "/abs/../a.png"}) {
        SCOPED_TRACE(file);
        EXPECT_IMAGES_EQ(picture, store.shape_image(Json{{"file", file}}));
    }
    // x/.. ends in .. and a.png/ ends in nothing, so neither yields a file name; folder.png exists
    // but is a folder. Each gives a null image, not an exception.
    for (const char* file : {"", ".", "..", "x/..", "a.png/", "missing.png", "folder.png"}) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(store.shape_image(Json{{"file", file}}).isNull());
    }
    EXPECT_TRUE(store.shape_image(Json::object()).isNull());
    EXPECT_TRUE(store.shape_image(Json{{"builtin", true}, {"shapeKey", "no_such_key"}}).isNull());
}

TEST_F(StoreTest, DeleteRemovesOneRecordAndOnlyItsOwnFile) {
    const Json pose = store.save_pose(QStringLiteral("P"), "layer", Json::object());
    const Json shape = store.save_shape(QStringLiteral("S"), test::test_picture(4, 4));
    const QString id = QString::fromStdString(shape["id"]);

    // Ids that match nothing, and built-in ones, leave the index unwritten.
    const QByteArray before = read_bytes(store.index_path);
    // The time is compared as well as the bytes, since rewriting the same content would leave the
    // bytes equal.
    const QDateTime written = QFileInfo(store.index_path).lastModified();
    EXPECT_FALSE(store.delete_item("poses", "pose_missing"));
    EXPECT_FALSE(store.delete_item("shapes", QString::fromStdString(pose["id"])));
    for (const QString& kind : {QStringLiteral("poses"), QStringLiteral("shapes"), QStringLiteral("builtin_mouth")})
        EXPECT_FALSE(store.delete_item(kind, QStringLiteral("builtin_mouth_a")));
    EXPECT_FALSE(store.delete_item("builtin_comic", id));
    EXPECT_EQ(read_bytes(store.index_path), before);
    EXPECT_EQ(QFileInfo(store.index_path).lastModified(), written);

    EXPECT_TRUE(store.delete_item("Poses", QString::fromStdString(pose["id"])));
    EXPECT_TRUE(store.items("poses").empty());
    EXPECT_TRUE(store.delete_item("shapes", id));
    EXPECT_TRUE(store.items("shapes").empty());
    EXPECT_FALSE(QFileInfo::exists(shape_path(shape)));

    // A record whose file is no plain name goes without touching any file or folder.
    QDir().mkpath(QDir(store.shapes_dir).filePath("x"));
    test::put_bytes(QDir(store.root).filePath("keep.png"), "k");
    QDir().mkpath(QDir(store.shapes_dir).filePath("dir.png"));
    std::vector<Json> odd;
    // Gives s_0 to s_4, as the size is read before the push. fromLatin1 on an empty literal is
    // empty but not null, so shape_record stores it instead of its default name.
    for (const char* file : {"", ".", "..", "x/..", "dir.png"})
        odd.push_back(test::shape_record(QStringLiteral("s_%1").arg(odd.size()), 1, QString::fromLatin1(file)));
    test::write_index(store, {}, odd);
    const auto files = test::listing(store.root);
    for (size_t i = 0; i < odd.size(); ++i) {
        EXPECT_TRUE(store.shape_image(odd[i]).isNull());
        // True means the record went, whether or not a file did.
        EXPECT_TRUE(store.delete_item("shapes", QStringLiteral("s_%1").arg(i)));
    }
    EXPECT_TRUE(store.items("shapes").empty());
    auto after = test::listing(store.root);
    // Each delete rewrites the index, so it is left out of both listings; the folders x and
    // dir.png and the file keep.png must be unchanged.
    after.erase("library.json");
    auto expected = files;
    expected.erase("library.json");
    EXPECT_EQ(after, expected);
}

TEST_F(StoreTest, PictureFilesImportWithTheirSourceFacts) {
    const QString jpg = dir.file(QStringLiteral("My Photo.v2.JPG"));
    ASSERT_TRUE(test::test_picture(40, 30).save(jpg, "JPG"));
    // Just the last suffix is taken off, so .v2 stays in the name, and the format is that suffix
    // in lower case: JPG gives jpg.
    const Json record = store.import_shape_file(jpg);
    EXPECT_EQ(record["name"], "My Photo.v2");
    EXPECT_EQ(record["metadata"], (Json{{"imported", true},
                                        {"sourceFile", "My Photo.v2.JPG"},
                                        {"sourceFormat", "jpg"},
                                        {"sourceWidth", 40},
                                        {"sourceHeight", 30},
                                        {"savedWidth", 40},
                                        {"savedHeight", 30}}));
    EXPECT_EQ(store.import_shape_file(jpg, QStringLiteral("Named"))["name"], "Named");

    const QString png = dir.file(QStringLiteral("wide.png"));
    ASSERT_TRUE(test::test_picture(5000, 10).save(png, "PNG"));
    const Json wide = store.import_shape_file(png);
    EXPECT_EQ(wide["width"], 4096);
    EXPECT_EQ(wide["metadata"]["savedWidth"], 5000);
    EXPECT_EQ(wide["metadata"]["sourceFormat"], "png");

    struct Failure {
        QString path;
        QByteArray content;
        const char* message;  // nullptr: any reader text
        bool file_error;
    };
    // The first two files exist, so their suffix alone gets them refused. missing.jpeg has an
    // accepted suffix and fails because it is not there; broken.png passes both checks and fails
    // in the image reader.
    const std::vector<Failure> failures = {
        {dir.file("picture.gif"), "GIF89a", "Only PNG and JPG images can be imported into My Shapes", false},
        {dir.file("noextension"), "x", "Only PNG and JPG images can be imported into My Shapes", false},
        {dir.file("missing.jpeg"), {}, "The selected image does not exist", true},
        {dir.file("broken.png"), "this is no picture", nullptr, false},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.path.toStdString());
        // Empty content means the file is not created, which is how missing.jpeg stays missing.
        if (!f.content.isEmpty()) test::put_bytes(f.path, f.content);
        try {
            store.import_shape_file(f.path);
            ADD_FAILURE() << "no error";
        } catch (const FileError& e) {
            EXPECT_TRUE(f.file_error);
            EXPECT_STREQ(e.what(), f.message);
        } catch (const InvalidValueError& e) {
            EXPECT_FALSE(f.file_error);
            if (f.message)
                EXPECT_STREQ(e.what(), f.message);
            else
                EXPECT_FALSE(QString::fromUtf8(e.what()).trimmed().isEmpty());
            EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8(e.what()).trimmed());
        }
    }
    // Two imports of the JPG and one of the wide PNG; the failed ones leave no record.
    EXPECT_EQ(store.items("shapes").size(), 3u);
}

}  // namespace
}  // namespace ov
