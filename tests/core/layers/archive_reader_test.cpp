/*
 * Checks the archive reader against ZIP files written by libzip, some of them then altered byte by
 * byte. write_zip builds the archives, and seeded random data lets a test recreate the expected
 * bytes instead of storing them. The first tests cover exact reading, the index and the checksum;
 * the next ones replace, rewrite or remove the file under a live reader. The last group edits
 * known header fields and expects an error that names the archive and, where one is at fault, the
 * member.
 */
#include <gtest/gtest.h>

#include <zip.h>
#include <QFile>
#include <QRandomGenerator>

#include <string>
#include <vector>

#include "core/layers/archive_reader.h"
#include "support/image_assert.h"

namespace ov {
namespace {

struct ZipMember {
    std::string name;
    QByteArray data;
    bool deflate = false;
};

// Returns nothing because the fatal assertions need a void function. They leave only this helper,
// and the calling test goes on.
void write_zip(const QString& path, const std::vector<ZipMember>& members) {
    int error = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(za, nullptr) << error;
    for (const ZipMember& m : members) {
        // The final 0 leaves ownership with the caller: libzip reads these bytes only when the
        // archive is closed, so the members must stay alive until then.
        zip_source_t* src = zip_source_buffer(za, m.data.constData(), static_cast<zip_uint64_t>(m.data.size()), 0);
        ASSERT_NE(src, nullptr);
        const zip_int64_t index = zip_file_add(za, m.name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        ASSERT_GE(index, 0) << zip_strerror(za);
        // Storing has to be requested explicitly, since libzip compresses by default and several
        // tests look for the raw bytes in the file.
        zip_set_file_compression(za, static_cast<zip_uint64_t>(index), m.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                 m.deflate ? 3 : 0);
    }
    // The archive is written here, so most write errors surface at this call.
    ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
}

QByteArray random_bytes(qsizetype size, quint32 seed) {
    // The same size and seed give the same bytes each time, which lets tests call this again for
    // the expected value.
    QRandomGenerator rng(seed);
    QByteArray out(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) out[i] = static_cast<char>(rng.bounded(256));
    return out;
}

QByteArray file_bytes(const QString& path) {
    QFile f(path);
    // A fatal assertion can't be used in a function that returns a value; if opening fails, the
    // result is empty.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

void put_file_bytes(const QString& path, const QByteArray& data) {
    QFile f(path);
    // Truncating keeps the same inode, unlike a rename over the path, and the in-place rewrite
    // test depends on that.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(data), data.size());
}

// Offset of the central-directory record of `name` in a written archive.
qsizetype central_record(const QByteArray& file, const std::string& name) {
    const QByteArray needle = QByteArray("PK\x01\x02", 4);
    // The signature could also occur inside member data, so a hit counts only if the name matches
    // too. The name's length is a little-endian pair at offset 28, and the name follows the 46
    // fixed bytes. Without the unsigned casts, a length byte of 0x80 or more would turn negative.
    for (qsizetype at = file.indexOf(needle); at >= 0; at = file.indexOf(needle, at + 1)) {
        const qsizetype len = static_cast<uchar>(file[at + 28]) | (static_cast<uchar>(file[at + 29]) << 8);
        if (file.mid(at + 46, len) == QByteArray::fromStdString(name)) return at;
    }
    return -1;
}

void put_le32(QByteArray& file, qsizetype at, quint32 v) {
    // Lowest byte first, as ZIP requires: 1000 is 0x3E8 and is written as E8 03 00 00.
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The mix covers an empty member, a single byte, stored and deflated data, a negative number in a
// path, a name outside ASCII and one that climbs out of the folder.
std::vector<ZipMember> mixed_members() {
    return {
        {"project.json", QByteArray(R"({"width":64,"height":64})").repeated(40), true},
        {"thumbnail.png", random_bytes(3001, 1)},
        {"frames/1/layer_aaaaaaaaaaaa.png", random_bytes(1, 2)},
        {"frames/-3/layer_bbbbbbbbbbbb.png", QByteArray()},
        {"frames/2/layer_aaaaaaaaaaaa.png", random_bytes(70001, 3), true},
        {"offcanvas/4/layer_cccc/-1_-2.png", random_bytes(12345, 4)},
        {"masks/l\xc3\xa4yer.png", random_bytes(17, 5)},
        {"../outside.png", random_bytes(9, 6)},
    };
}

TEST(ArchiveReader, ReadsEveryStoredAndDeflatedMemberExactly) {
    test::TempDir dir;
    const QString path = dir.file("project.zip");
    const auto members = mixed_members();
    write_zip(path, members);

    ArchiveReader reader(path);
    std::vector<QString> expected_names;
    for (const auto& m : members) expected_names.push_back(QString::fromStdString(m.name));
    // Names must come back in the order they were written, not sorted.
    EXPECT_EQ(reader.member_names(), expected_names);
    for (const auto& m : members) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(reader.read(QString::fromStdString(m.name)), m.data);
    }
    // Nothing is ever written for a member: a name with ".." stays a name.
    EXPECT_FALSE(QFile::exists(dir.path() + "/../outside.png"));
}

TEST(ArchiveReader, IndexAgreesWithLibzip) {
    test::TempDir dir;
    const QString path = dir.file("project.zip");
    write_zip(path, mixed_members());

    ArchiveReader reader(path);
    ArchiveSession session = reader.open();
    int error = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    ASSERT_NE(za, nullptr);
    // Fatal, because the loop only visits the reader's members and would not notice one that is
    // missing.
    ASSERT_EQ(static_cast<size_t>(zip_get_num_entries(za, 0)), session.members().size());
    for (const ArchiveMember& m : session.members()) {
        zip_stat_t st;
        // Entries are matched by the index the reader reports, so a wrong index shows up as a
        // wrong name.
        ASSERT_EQ(zip_stat_index(za, static_cast<zip_uint64_t>(m.index), 0, &st), 0);
        EXPECT_EQ(m.name, QString::fromUtf8(st.name));
        EXPECT_EQ(m.size, st.size);
        EXPECT_EQ(m.compressed_size, st.comp_size);
        EXPECT_EQ(m.crc, st.crc);
        EXPECT_EQ(m.method, st.comp_method);
    }
    // Closes the archive without writing anything back.
    zip_discard(za);
}

TEST(ArchiveReader, Crc32MatchesTheZipChecksum) {
    // This is the published check value of CRC-32 for these nine digits.
    EXPECT_EQ(crc32_of("123456789"), 0xCBF43926u);
    EXPECT_EQ(crc32_of(QByteArray()), 0u);
    // Every tail length of the eight-byte loop, split and whole.
    const QByteArray data = random_bytes(67, 9);
    // The first part's checksum is passed on as the start of the second. At n 67 the parts are 22
    // and 45 bytes, leaving tails of 6 and 5 after the eight-byte steps.
    for (qsizetype n = 0; n <= data.size(); ++n) {
        const QByteArray part = data.left(n);
        const quint32 split =
            crc32_update(crc32_update(0, part.constData(), n / 3), part.constData() + n / 3, n - n / 3);
        EXPECT_EQ(split, crc32_of(part)) << n;
    }
}

TEST(ArchiveReader, MissingMemberIsAMissingEntry) {
    test::TempDir dir;
    const QString path = dir.file("a.zip");
    write_zip(path, {{"frames/1/a.png", "x"}});
    ArchiveReader reader(path);
    EXPECT_THROW(reader.read("frames/2/a.png"), MissingEntryError);
    // A failed lookup must leave the reader usable.
    EXPECT_EQ(reader.read("frames/1/a.png"), QByteArray("x"));
}

TEST(ArchiveReader, MissingFileIsUnavailable) {
    test::TempDir dir;
    // Constructing a reader on a missing file does not raise; the error comes with the first read.
    // A folder in place of a file gives the same error.
    ArchiveReader reader(dir.file("gone.zip"));
    EXPECT_THROW(reader.read("x"), ArchiveUnavailableError);
    ArchiveReader folder(dir.path());
    EXPECT_THROW(folder.open(), ArchiveUnavailableError);
}

TEST(ArchiveReader, FollowsTheFileWhenItIsReplacedOrRemoved) {
    test::TempDir dir;
    const QString path = dir.file("p.zip");
    write_zip(path, {{"frames/1/a.png", "old bytes"}, {"frames/2/a.png", "two"}});
    ArchiveReader reader(path);
    EXPECT_EQ(reader.read("frames/1/a.png"), QByteArray("old bytes"));

    // A save writes a sibling and renames it over the target.
    const QString next = dir.file(".p.zip.tmp");
    write_zip(next, {{"frames/0/b.png", random_bytes(500, 3)}, {"frames/1/a.png", "new bytes, longer"}});
    // QFile::rename does not replace an existing file, so the target has to be removed first.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(next, path));
    EXPECT_EQ(reader.read("frames/0/b.png"), random_bytes(500, 3));  // only in the new file
    // The new archive puts another member in front, so an offset remembered from the old file
    // would point at the wrong data.
    EXPECT_EQ(reader.read("frames/1/a.png"), QByteArray("new bytes, longer"));
    EXPECT_THROW(reader.read("frames/2/a.png"), MissingEntryError);

    ASSERT_TRUE(QFile::remove(path));
    EXPECT_THROW(reader.read("frames/1/a.png"), ArchiveUnavailableError);
}

TEST(ArchiveReader, RewriteInPlaceIsNoticed) {
    test::TempDir dir;
    const QString path = dir.file("p.zip");
    const QString other = dir.file("other.zip");
    write_zip(path, {{"a", random_bytes(1000, 1)}});
    ArchiveReader reader(path);
    // This read fills the cached index that the rewrites below make stale.
    ASSERT_EQ(reader.read("a").size(), 1000);

    // Same inode, other size and layout: the cached index must not be trusted.
    write_zip(other, {{"pad", random_bytes(333, 2)}, {"a", random_bytes(1000, 3)}});
    put_file_bytes(path, file_bytes(other));
    EXPECT_EQ(reader.read("a"), random_bytes(1000, 3));

    // Same inode and size, possibly within one tick of the file clock: the
    // data's CRC disagrees with the cached index, which is then read again.
    write_zip(other, {{"pad", random_bytes(333, 4)}, {"a", random_bytes(1000, 5)}});
    // Names and member sizes equal those of the previous write, so the file size does not change
    // and can't reveal the rewrite.
    put_file_bytes(path, file_bytes(other));
    EXPECT_EQ(reader.read("a"), random_bytes(1000, 5));
}

TEST(ArchiveReader, SessionKeepsReadingTheFileItOpened) {
    test::TempDir dir;
    const QString path = dir.file("p.zip");
    write_zip(path, {{"a", "first"}, {"b", "second"}});
    ArchiveReader reader(path);
    ArchiveSession session = reader.open();
    const QString next = dir.file("next.zip");
    write_zip(next, {{"a", "replaced"}});
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(next, path));
    // The old file has lost its name but stays readable while the session holds it open. The
    // reader goes by path, so it sees the replacement.
    EXPECT_EQ(session.read("a"), QByteArray("first"));
    EXPECT_EQ(session.read("b"), QByteArray("second"));
    EXPECT_EQ(reader.read("a"), QByteArray("replaced"));
}

TEST(ArchiveReader, ManyMembersUseTheZip64DirectoryRecord) {
    test::TempDir dir;
    const QString path = dir.file("big.zip");
    std::vector<ZipMember> members;
    // The ordinary end record counts members in 16 bits, up to 65535. With 65546 members, libzip
    // has to add the ZIP64 record.
    const int count = 65536 + 10;
    members.reserve(count);
    for (int i = 0; i < count; ++i) members.push_back({"f/" + std::to_string(i), QByteArray::number(i)});
    write_zip(path, members);
    ASSERT_TRUE(file_bytes(path).contains(QByteArray("PK\x06\x06", 4))) << "libzip wrote no ZIP64 end record";

    ArchiveReader reader(path);
    ArchiveSession session = reader.open();
    ASSERT_EQ(session.members().size(), static_cast<size_t>(count));
    // The indexes lie at both ends and on either side of the 16-bit limit. Each member holds its
    // own number as text, so a mix-up shows in the content.
    for (int i : {0, 1, 65535, 65536, count - 1})
        EXPECT_EQ(session.read(QString("f/%1").arg(i)), QByteArray::number(i));
}

// One kind of damage and the error it must cause. The plain function pointer accepts both named
// functions and lambdas without captures.
struct Damage {
    const char* label;
    // Changes the written archive bytes.
    void (*apply)(QByteArray& file);
    // The member to read, and the member the error must name ("" for none).
    const char* read;
    const char* blamed;
    const char* detail;  // part of the message
};

// GoogleTest uses this to print a parameter, giving the label instead of raw bytes.
void PrintTo(const Damage& d, std::ostream* os) { *os << d.label; }

const std::string kStored = "frames/1/layer_a.png";
const std::string kDeflated = "project.json";

// The order matters: flip_deflated_data counts from the start of the file, and other tests take
// element 0 as the deflated member and 1 as the stored one. Base64 turns 3000 random bytes into
// 4000 characters that deflate can still shrink.
std::vector<ZipMember> damage_members() {
    return {{kDeflated, random_bytes(3000, 11).toBase64(), true}, {kStored, random_bytes(4000, 7)}};
}

void flip_stored_data(QByteArray& file) {
    // Stored data appears unchanged in the file, so its first 64 bytes locate it. Flipping one bit
    // at offset 100 leaves the sizes intact, and only the checksum can tell.
    const qsizetype at = file.indexOf(random_bytes(4000, 7).left(64));
    file[at + 100] = static_cast<char>(file[at + 100] ^ 0x40);
}

void flip_deflated_data(QByteArray& file) {
    // The deflated member is first: its data follows its local header.
    const qsizetype extra = static_cast<uchar>(file[28]) | (static_cast<uchar>(file[29]) << 8);
    // A local header has 30 fixed bytes, then the name and the extra field, whose length is read
    // from offset 28. With the 12 letters of project.json, the first changed byte is at 142 plus
    // that length, well inside the compressed data.
    const qsizetype at = 30 + static_cast<qsizetype>(kDeflated.size()) + extra + 100;
    file[at] = static_cast<char>(file[at] ^ 0xFF);
    file[at + 1] = static_cast<char>(file[at + 1] ^ 0xFF);
}

void stored_size_beyond_file(QByteArray& file) {
    const qsizetype cd = central_record(file, kStored);
    // Offsets 20 and 24 hold the compressed and the full size. Both are set alike, as they must
    // agree for a stored member, so the range is what gives the damage away.
    put_le32(file, cd + 20, 0x7FFFFFF0u);
    put_le32(file, cd + 24, 0x7FFFFFF0u);
}

void stored_size_smaller(QByteArray& file) {
    const qsizetype cd = central_record(file, kStored);
    // The recorded checksum still covers all 4000 bytes, so the first 1000 can't match it.
    put_le32(file, cd + 20, 1000);
    put_le32(file, cd + 24, 1000);
}

void deflated_size_smaller(QByteArray& file) {
    const qsizetype cd = central_record(file, kDeflated);
    // Only the full size changes. The compressed stream is whole and yields 4000 bytes, far more
    // than the 50 declared.
    put_le32(file, cd + 24, 50);
}

void deflated_size_huge(QByteArray& file) {
    const qsizetype cd = central_record(file, kDeflated);
    // Just below 0xFFFFFFFF, which in ZIP means that the real size is in a ZIP64 field. The reader
    // must refuse the claim of nearly 4 GiB for a few thousand bytes.
    put_le32(file, cd + 24, 0xFFFFFFF0u);
}

// An empty blamed name marks damage to the archive as a whole. The end record is 22 bytes long
// here, so cutting 10 leaves it incomplete, and its directory offset starts 6 bytes before the end
// of the file.
const Damage kDamages[] = {
    {"truncated to half", [](QByteArray& f) { f.truncate(f.size() / 2); }, "frames/1/layer_a.png", "",
     "not a ZIP archive"},
    {"end record cut", [](QByteArray& f) { f.chop(10); }, "frames/1/layer_a.png", "", "not a ZIP archive"},
    {"empty file", [](QByteArray& f) { f.clear(); }, "frames/1/layer_a.png", "", "not a ZIP archive"},
    {"not a zip", [](QByteArray& f) { f = QByteArray("just some text, not an archive").repeated(10); },
     "frames/1/layer_a.png", "", "not a ZIP archive"},
    {"stored data flipped", flip_stored_data, "frames/1/layer_a.png", "frames/1/layer_a.png",
     "CRC mismatch in frames/1/layer_a.png"},
    {"deflated data flipped", flip_deflated_data, "project.json", "project.json", "project.json"},
    {"stored size beyond file", stored_size_beyond_file, "frames/1/layer_a.png", "frames/1/layer_a.png",
     "lies outside the file"},
    {"stored size smaller", stored_size_smaller, "frames/1/layer_a.png", "frames/1/layer_a.png", "CRC mismatch"},
    {"deflated size smaller", deflated_size_smaller, "project.json", "project.json", "longer than its declared size"},
    {"deflated size huge", deflated_size_huge, "project.json", "project.json", "implausible size"},
    {"directory offset garbled", [](QByteArray& f) { put_le32(f, f.size() - 6, 0x7FFFFFFFu); }, "frames/1/layer_a.png",
     "", "member directory lies outside the file"},
};

// The damage members written to a file of `dir`, then damaged by `apply`.
QString damaged_archive(const test::TempDir& dir, void (*apply)(QByteArray& file)) {
    const QString path = dir.file("damaged.zip");
    write_zip(path, damage_members());
    // The archive is written intact first and then altered as bytes, since libzip would not write
    // a damaged one.
    QByteArray file = file_bytes(path);
    apply(file);
    put_file_bytes(path, file);
    return path;
}

class ArchiveDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(ArchiveDamage, IsAFileErrorNeverACrash) {
    const Damage& d = GetParam();
    test::TempDir dir;
    const QString path = damaged_archive(dir, d.apply);

    ArchiveReader reader(path);
    // Only ArchiveDamagedError is accepted. An error of another type leaves the test body and
    // fails it.
    try {
        const QByteArray data = reader.read(d.read);
        ADD_FAILURE() << "read " << data.size() << " bytes from a damaged archive";
    } catch (const ArchiveDamagedError& e) {
        EXPECT_EQ(e.member(), QString(d.blamed)) << e.what();
        EXPECT_TRUE(QString(e.what()).contains(path)) << e.what();
        EXPECT_TRUE(QString(e.what()).contains(d.detail)) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ArchiveDamage, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                             // GoogleTest allows only letters, digits and underscores in test
                             // names, so "not a zip" becomes not_a_zip. Labels must stay distinct
                             // after this change.
                             std::string name = info.param.label;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

// Keeping a damaged member: its bytes as stored, cut at the declared size.
TEST(ArchiveReader, ReadAsStoredKeepsWhatADamagedMemberHolds) {
    // The members are generated from fixed seeds, so these copies equal the data inside each
    // damaged archive.
    const QByteArray stored = damage_members()[1].data;
    const QByteArray deflated = damage_members()[0].data;
    QByteArray flipped = stored;
    // The same bit that flip_stored_data changes, so the bytes kept must include the damage.
    flipped[100] = static_cast<char>(flipped[100] ^ 0x40);
    struct Case {
        const char* label;
        void (*apply)(QByteArray& file);
        std::string member;
        QByteArray expected;
    };
    const Case cases[] = {
        {"intact", [](QByteArray&) {}, kStored, stored},
        {"stored data flipped", flip_stored_data, kStored, flipped},
        {"stored size smaller", stored_size_smaller, kStored, stored.left(1000)},
        {"deflated size smaller", deflated_size_smaller, kDeflated, deflated.left(50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        test::TempDir dir;
        ArchiveReader reader(damaged_archive(dir, c.apply));
        // The checksum is not enforced here: the flipped and shortened members come back instead
        // of raising. A deflated member is still unpacked, then cut to its declared 50 bytes.
        EXPECT_EQ(reader.read_as_stored(QString::fromStdString(c.member)), c.expected);
        EXPECT_THROW(reader.read_as_stored(QStringLiteral("absent")), MissingEntryError);
    }
    // Data that lies outside the file cannot be kept.
    test::TempDir dir;
    // The size claims about 2 GiB in a file of a few thousand bytes, so there is no complete range
    // to keep and the error stays.
    EXPECT_THROW(
        ArchiveReader(damaged_archive(dir, stored_size_beyond_file)).read_as_stored(QString::fromStdString(kStored)),
        ArchiveDamagedError);
}

TEST(ArchiveReader, DamagedMemberLeavesTheOthersReadable) {
    test::TempDir dir;
    const QString path = damaged_archive(dir, flip_stored_data);

    ArchiveReader reader(path);
    // The damaged member is read first, so the next line also shows that its failure does not
    // spoil the reader for the other one.
    EXPECT_THROW(reader.read(QString::fromStdString(kStored)), ArchiveDamagedError);
    EXPECT_EQ(reader.read(QString::fromStdString(kDeflated)), damage_members()[0].data);
}

}  // namespace
}  // namespace ov
