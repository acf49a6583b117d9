/*
 * Exercises LazyFrameStore, which keeps the bytes of a frame either in memory or as the name of a
 * zip member that is read on demand. A key is in one of the two places at a time, and iteration
 * gives the memory keys first and then the archive keys. The fixture writes a real archive,
 * registers two of its members and sets one key in memory; the tests then replace, cut or remove
 * the file under the store. They separate an absent key or member, which get() answers with its
 * default, from an archive that cannot be read, which is a FileError.
 */
#include <gtest/gtest.h>

#include <zip.h>
#include <QFile>

#include <string>
#include <vector>

#include "core/errors.h"
#include "core/layers/archive_reader.h"
#include "core/layers/lazy_frame_store.h"
#include "support/image_assert.h"

namespace ov {
namespace {

// Writes stored members, the way the project writer stores frame PNGs.
void write_frames_zip(const QString& path, const std::vector<std::pair<std::string, QByteArray>>& members) {
    int error = 0;
    // ZIP_TRUNCATE starts from an empty archive even when the path exists, so members of an
    // earlier file do not linger.
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // A failed ASSERT leaves only this helper: the test is marked as failed, but its caller goes
    // on.
    ASSERT_NE(za, nullptr) << error;
    for (const auto& [name, data] : members) {
        // The final 0 tells libzip not to free the buffer. It is not copied either, so the
        // caller's arrays must live until zip_close() has read them.
        zip_source_t* src = zip_source_buffer(za, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
        const zip_int64_t index = zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << zip_strerror(za);
        zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    // libzip writes the file here; before this call the members are only queued.
    ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
}

const FrameKey k1{1, "layer_a"};
const FrameKey k2{2, "layer_a"};
const FrameKey k3{3, "layer_b"};
const FrameKey k4{4, "layer_b"};

// A store over a real archive holding k2 and k3, with k1 in memory.
struct StoreFixture : ::testing::Test {
    test::TempDir dir;
    // Built from dir, so dir must stay declared above it.
    QString path = dir.file("scene.ombrevale2d");
    LazyFrameStore store;

    void SetUp() override {
        // The member for frame 9 is never registered, so its absence from the listings shows that
        // the store does not scan the archive for keys.
        write_frames_zip(path, {{"frames/2/layer_a.png", "png two"},
                                {"frames/3/layer_b.png", "png three"},
                                {"frames/9/layer_a.png", "unregistered"}});
        store = LazyFrameStore(path);
        // k3 goes in before k2 although its frame is later, so registration order can be told from
        // sorted order.
        store.register_archive_entry(k3, "frames/3/layer_b.png");
        store.register_archive_entry(k2, "frames/2/layer_a.png");
        store.set(k1, "png one");
    }
};

std::vector<FrameKey> keys_of(const LazyFrameStore& store) { return {store.begin(), store.end()}; }

TEST_F(StoreFixture, IteratesMemoryThenArchiveInRegistrationOrder) {
    EXPECT_EQ(keys_of(store), (std::vector<FrameKey>{k1, k3, k2}));
    EXPECT_EQ(store.size(), 3u);

    store.set(k4, "png four");
    store.set(k1, "png one again");  // rewriting keeps its place
    store.set(k3, "png three new");  // an archive key moves to the end of memory
    // Memory grows from k1 to k1, k4 and then k1, k4, k3, while the archive side shrinks to k2.
    // The size is 4, not 5, because k3 moved and was not doubled.
    EXPECT_EQ(keys_of(store), (std::vector<FrameKey>{k1, k4, k3, k2}));
    EXPECT_EQ(store.keys(), keys_of(store));
    EXPECT_EQ(store.size(), 4u);
    EXPECT_FALSE(store.archive_entries().contains(k3));
    EXPECT_EQ(store.values(), (std::vector<QByteArray>{"png one again", "png four", "png three new", "png two"}));
}

TEST_F(StoreFixture, RegisteringAKeyHeldInMemoryDoesNothing) {
    // The archive has no such member, so if this entry replaced the one in memory, the read below
    // would throw.
    store.register_archive_entry(k1, "frames/1/layer_a.png");
    EXPECT_FALSE(store.archive_entries().contains(k1));
    EXPECT_EQ(store.read(k1), QByteArray("png one"));
    EXPECT_EQ(store.size(), 3u);
}

TEST_F(StoreFixture, ReadsMembersFromTheArchive) {
    EXPECT_EQ(store.read(k2), QByteArray("png two"));
    EXPECT_EQ(store.get(k3), QByteArray("png three"));
    EXPECT_TRUE(store.contains(k3));
    EXPECT_FALSE(store.contains(k4));
    EXPECT_THROW(store.read(k4), MissingEntryError);
    EXPECT_EQ(store.get(k4, "fallback"), QByteArray("fallback"));

    // A member the archive lacks is a missing entry too.
    store.register_archive_entry(k4, "frames/4/layer_b.png");
    EXPECT_THROW(store.read(k4), MissingEntryError);
    // Without a second argument, get() answers a missing entry with an empty array.
    EXPECT_EQ(store.get(k4), QByteArray());
}

TEST_F(StoreFixture, ReadsTheNewFileAfterASaveReplacedIt) {
    // This first read matters: whatever the store keeps from the old file must not serve the read
    // after the swap.
    EXPECT_EQ(store.read(k2), QByteArray("png two"));
    const QString tmp = dir.file(".scene.tmp");
    // The members are written in the other order, so positions remembered from the old file would
    // point at the wrong data.
    write_frames_zip(tmp, {{"frames/3/layer_b.png", "saved three"}, {"frames/2/layer_a.png", "saved two"}});
    // QFile::rename() does not overwrite, so the old file has to go first.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(tmp, path));
    EXPECT_EQ(store.read(k2), QByteArray("saved two"));
}

TEST(LazyFrameStore, ArchiveEntryWithoutPathIsAMissingEntry) {
    LazyFrameStore store;
    store.register_archive_entry(k2, "frames/2/layer_a.png");
    // contains() goes by the registered entry alone and needs no archive path.
    EXPECT_TRUE(store.contains(k2));
    EXPECT_THROW(store.read(k2), MissingEntryError);
    EXPECT_EQ(store.get(k2, "d"), QByteArray("d"));
}

TEST_F(StoreFixture, VanishedArchiveIsAFileErrorEvenThroughGet) {
    ASSERT_TRUE(QFile::remove(path));
    const std::string message = "Archive-backed frame source is unavailable: " + path.toStdString();
    try {
        store.read(k2);
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.what(), message);
    }
    // The default of get() covers missing entries only; an archive that is gone must not look like
    // an absent drawing.
    EXPECT_THROW(store.get(k2), FileError);
    EXPECT_EQ(store.get(k1), QByteArray("png one"));
}

TEST_F(StoreFixture, DamagedArchiveIsAFileError) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // A zip keeps its directory at the end, so cutting the file in half loses it and makes every
    // member unreachable, even those whose data is still there.
    ASSERT_TRUE(f.resize(f.size() / 2));
    f.close();
    EXPECT_THROW(store.get(k2), FileError);
    std::vector<FrameKey> given;
    EXPECT_THROW(store.for_each_item([&](const FrameKey& key, const QByteArray&) { given.push_back(key); }), FileError);
    // The memory pair is handed out before the archive is touched, so the callback has already run
    // when the error comes.
    EXPECT_EQ(given, std::vector<FrameKey>{k1});
}

TEST_F(StoreFixture, DeletingNeverReadsTheArchive) {
    // With the file gone, any attempt to read would throw, so the deletions below can only pass
    // without one.
    ASSERT_TRUE(QFile::remove(path));
    store.erase(k2);
    EXPECT_TRUE(store.remove(k3));
    EXPECT_FALSE(store.contains(k2));
    EXPECT_FALSE(store.contains(k3));

    // For an absent key erase() throws, while remove() reports false.
    EXPECT_THROW(store.erase(k4), MissingEntryError);
    EXPECT_FALSE(store.remove(k4));
    store.erase(k1);
    EXPECT_TRUE(store.empty());
}

TEST_F(StoreFixture, TakeReadsFirstAndKeepsTheKeyWhenTheReadFails) {
    EXPECT_EQ(store.take(k2), QByteArray("png two"));
    EXPECT_FALSE(store.contains(k2));
    EXPECT_EQ(store.take(k1), QByteArray("png one"));
    EXPECT_THROW(store.take(k4), MissingEntryError);

    ASSERT_TRUE(QFile::remove(path));
    // The read comes before the removal, so a failure leaves the entry in place and the take can
    // be tried again.
    EXPECT_THROW(store.take(k3), FileError);
    EXPECT_TRUE(store.contains(k3));
}

TEST_F(StoreFixture, ItemsGiveMemoryPairsThenArchivePairs) {
    store.set(k4, "");  // empty bytes are a blank drawing, not a missing key
    const auto items = store.items();
    const std::vector<std::pair<FrameKey, QByteArray>> expected{
        {k1, "png one"}, {k4, ""}, {k3, "png three"}, {k2, "png two"}};
    EXPECT_EQ(items, expected);
}

TEST(LazyFrameStore, ItemsFailWhenTheFirstArchivePairIsDue) {
    test::TempDir dir;
    struct Case {
        const char* label;
        QString path;
        std::string message;
    };
    const QString gone = dir.file("gone.ombrevale2d");
    const Case cases[] = {
        {"no path", QString(), "Archive-backed frame data has no source project path"},
        {"missing file", gone, "Archive-backed frame source is unavailable: " + gone.toStdString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LazyFrameStore store(c.path);
        store.set(k1, "one");
        store.register_archive_entry(k2, "frames/2/layer_a.png");
        std::vector<FrameKey> given;
        try {
            store.for_each_item([&](const FrameKey& key, const QByteArray&) { given.push_back(key); });
            ADD_FAILURE() << "no error";
        } catch (const FileError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        EXPECT_EQ(given, std::vector<FrameKey>{k1});
        // values() gives no partial list: it throws although the bytes of k1 were at hand.
        EXPECT_THROW(store.values(), FileError);
    }
}

TEST_F(StoreFixture, ReadManyGivesEachKeysBytesOrNothing) {
    store.register_archive_entry(k4, "frames/4/layer_b.png");  // not in the archive
    // Results follow the order of the request, whichever place a key is in. A registered key
    // without a member and an unknown key both give nothing, without an error.
    const auto got = store.read_many({k2, k1, k4, FrameKey{7, "x"}, k3});
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], QByteArray("png two"));
    EXPECT_EQ(got[1], QByteArray("png one"));
    EXPECT_FALSE(got[2].has_value());
    EXPECT_FALSE(got[3].has_value());
    EXPECT_EQ(got[4], QByteArray("png three"));

    ASSERT_TRUE(QFile::remove(path));
    // A request for memory keys alone never needs the archive; adding k2 to it makes the whole
    // call fail.
    EXPECT_EQ(store.read_many({k1})[0], QByteArray("png one"));
    EXPECT_THROW(store.read_many({k1, k2}), FileError);
}

TEST_F(StoreFixture, SnapshotSharesBytesAndRestoresTheStore) {
    const FrameStoreSnapshot snap = store.snapshot();
    EXPECT_EQ(snap.archive_path, path);
    ASSERT_NE(snap.memory.find(k1), nullptr);
    // QByteArray shares its buffer until a write, so the snapshot holds the same bytes instead of
    // a second copy of each drawing.
    EXPECT_TRUE(snap.memory.find(k1)->isSharedWith(*store.memory().find(k1)));
    ASSERT_NE(snap.archive_entries.find(k2), nullptr);
    EXPECT_EQ(*snap.archive_entries.find(k2), QString("frames/2/layer_a.png"));

    // Saving a template points the store elsewhere; the snapshot brings it back.
    store.rebind_archive(dir.file("template.ov2dtemplate"), FrameEntryMap{});
    store = LazyFrameStore::from_snapshot(snap);
    EXPECT_EQ(store.archive_path(), path);
    EXPECT_EQ(keys_of(store), (std::vector<FrameKey>{k1, k3, k2}));
    EXPECT_EQ(store.read(k3), QByteArray("png three"));
    EXPECT_TRUE(store.memory().find(k1)->isSharedWith(*snap.memory.find(k1)));

    EXPECT_TRUE(LazyFrameStore::from_snapshot(FrameStoreSnapshot{}).empty());
}

TEST_F(StoreFixture, RebindPointsAtTheNewArchiveAndEmptiesMemory) {
    const QString saved = dir.file("saved.ombrevale2d");
    write_frames_zip(saved, {{"frames/1/layer_a.png", "saved one"}, {"frames/2/layer_a.png", "saved two"}});
    FrameEntryMap written;
    written.insert_or_assign(k1, "frames/1/layer_a.png");
    written.insert_or_assign(k2, "frames/2/layer_a.png");
    store.rebind_archive(saved, written);
    EXPECT_EQ(store.archive_path(), saved);
    EXPECT_TRUE(store.memory().empty());
    EXPECT_EQ(keys_of(store), (std::vector<FrameKey>{k1, k2}));
    EXPECT_EQ(store.read(k1), QByteArray("saved one"));
    // k3 is not in the written map, so the rebind forgets it; the map has to name every key that
    // is to survive.
    EXPECT_FALSE(store.contains(k3));
}

TEST(LazyFrameStore, ConstructorKeepsEachKeyInOnePlace) {
    FrameEntryMap entries;
    entries.insert_or_assign(k1, "frames/1/layer_a.png");
    entries.insert_or_assign(k2, "frames/2/layer_a.png");
    FrameBytesMap memory;
    memory.insert_or_assign(k2, "memory two");
    // k2 is given in both maps; the copy in memory wins and its archive entry is dropped, leaving
    // 2 keys and not 3. The read of k2 does not touch the archive.
    const LazyFrameStore store("x.ombrevale2d", entries, memory);
    EXPECT_EQ(store.size(), 2u);
    EXPECT_EQ(keys_of(store), (std::vector<FrameKey>{k2, k1}));
    EXPECT_EQ(store.read(k2), QByteArray("memory two"));
    EXPECT_FALSE(store.archive_entries().contains(k2));
}

}  // namespace
}  // namespace ov
