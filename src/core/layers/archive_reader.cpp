/*
 * Builds an index of a ZIP file from the central directory near its end, then fetches single
 * members through it. ArchiveReader::open() compares the identity of the file it just opened with
 * that of the cached index, rebuilds the index when they differ, and hands both to an
 * ArchiveSession. The session looks a name up in the index and sends method 0 to a direct read at
 * absolute offsets, other methods to libzip, and read() tests the CRC of either result. Reader and
 * session share one cache cell, so an index the session rebuilds after damage also serves later
 * openings. Failures are thrown as exceptions.
 */
#include "core/layers/archive_reader.h"

#include <zip.h>
#include <QFile>
#include <QFileInfo>
#include <array>
#include <cerrno>
#include <limits>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QDateTime>
#endif

namespace ov {

namespace {

// Signatures are compared after a little-endian read, so the file bytes 50 4B 03 04 ("PK" 3 4)
// appear here as 0x04034b50.
constexpr quint32 LOCAL_HEADER_SIG = 0x04034b50;
constexpr quint32 CENTRAL_HEADER_SIG = 0x02014b50;
constexpr quint32 END_SIG = 0x06054b50;
constexpr quint32 ZIP64_LOCATOR_SIG = 0x07064b50;
constexpr quint32 ZIP64_END_SIG = 0x06064b50;
constexpr qint64 END_SIZE = 22;
constexpr qint64 MAX_COMMENT = 0xFFFF;
constexpr quint16 FLAG_ENCRYPTED = 0x0001;
// Deflate cannot expand data by more than about 1032:1; a larger declared
// size is a damaged or hostile header, not something to allocate for.
constexpr quint64 MAX_DEFLATE_RATIO = 1032;

// Builds tables for a CRC that takes eight bytes per step. t[0] is the ordinary byte table for the
// reflected polynomial 0xEDB88320, and t[s][i] is the effect of byte i when s more zero bytes
// follow it.
constexpr std::array<std::array<quint32, 256>, 8> make_crc_tables() {
    std::array<std::array<quint32, 256>, 8> t{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    // Pushes each entry of the previous table through one more zero byte, so table s needs table s
    // - 1 complete before it starts.
    for (int s = 1; s < 8; ++s) {
        for (quint32 i = 0; i < 256; ++i) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFFu];
    }
    return t;
}
constexpr auto CRC_TABLES = make_crc_tables();

// These readers assemble values byte by byte, so they work at unaligned positions and on any host
// byte order. They check no bounds: the caller must know that 2, 4 or 8 bytes are there.
quint16 le16(const uchar* p) { return static_cast<quint16>(p[0] | (p[1] << 8)); }
quint32 le32(const uchar* p) {
    return static_cast<quint32>(p[0]) | (static_cast<quint32>(p[1]) << 8) | (static_cast<quint32>(p[2]) << 16) |
           (static_cast<quint32>(p[3]) << 24);
}
quint64 le64(const uchar* p) { return static_cast<quint64>(le32(p)) | (static_cast<quint64>(le32(p + 4)) << 32); }
const uchar* bytes(const QByteArray& data, qsizetype at = 0) {
    return reinterpret_cast<const uchar*>(data.constData()) + at;
}

}  // namespace

// The state is inverted on entry and again on exit. The two cancel between calls, so a buffer can
// be fed in pieces: start with 0 and pass each result on as the next `crc`.
quint32 crc32_update(quint32 crc, const char* data, qsizetype size) {
    const auto* p = reinterpret_cast<const uchar*>(data);
    quint32 c = ~crc;
    while (size >= 8) {
        // The running state only overlaps the first four bytes, so it is mixed into `lo` alone.
        // The first byte has seven more behind it in the block and therefore uses table 7, the
        // eighth uses table 0.
        const quint32 lo = le32(p) ^ c;
        const quint32 hi = le32(p + 4);
        c = CRC_TABLES[7][lo & 0xFF] ^ CRC_TABLES[6][(lo >> 8) & 0xFF] ^ CRC_TABLES[5][(lo >> 16) & 0xFF] ^
            CRC_TABLES[4][lo >> 24] ^ CRC_TABLES[3][hi & 0xFF] ^ CRC_TABLES[2][(hi >> 8) & 0xFF] ^
            CRC_TABLES[1][(hi >> 16) & 0xFF] ^ CRC_TABLES[0][hi >> 24];
        p += 8;
        size -= 8;
    }
    while (size-- > 0) c = CRC_TABLES[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return ~c;
}

// The result points into `members` and is valid only as long as this index lives. A session that
// replaces its index has to look the name up again.
const ArchiveMember* ArchiveIndex::find(const QString& name) const {
    auto it = by_name.constFind(name);
    return it == by_name.constEnd() ? nullptr : &members[static_cast<size_t>(*it)];
}

// A read-only file opened for one session, read by absolute offsets.
class ArchiveFile {
public:
    // Not copyable, because two objects holding the same descriptor would both close it.
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

#ifdef Q_OS_UNIX
    // nullptr when the file cannot be opened.
    static std::unique_ptr<ArchiveFile> open(const QString& path) {
        const QByteArray native = QFile::encodeName(path);
        int fd = -1;
        do {
            fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) return nullptr;
        struct stat st {};
        // Opening a directory for reading can succeed on Unix, so the type is checked on the
        // descriptor. Anything but a regular file is closed again and treated as unavailable.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return nullptr;
        }
        std::unique_ptr<ArchiveFile> file(new ArchiveFile());
        file->_fd = fd;
        // Taken from the open descriptor and not from the path, so it describes the file being
        // read even if another one is renamed over the path meanwhile.
        file->_identity = identity_of(st);
        return file;
    }
    ~ArchiveFile() {
        if (_fd >= 0) ::close(_fd);
    }
    // Seconds and nanoseconds are joined into one count: 2 s and 5 ns give 2000000005.
    static ArchiveFileIdentity identity_of(const struct stat& st) {
        return {static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino), static_cast<qint64>(st.st_size),
                static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    }
    // Exactly `length` bytes at `offset`, or false.
    bool read_at(quint64 offset, qint64 length, QByteArray& out) const {
        // pread may deliver less than asked, so the loop continues from `done` until the range is
        // full. A return of 0 is the end of the file and counts as failure, and `out` then holds
        // an incomplete range.
        out.resize(length);
        qint64 done = 0;
        while (done < length) {
            const ssize_t n = ::pread(_fd, out.data() + done, static_cast<size_t>(length - done),
                                      static_cast<off_t>(offset + static_cast<quint64>(done)));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += n;
        }
        return true;
    }
    // A libzip archive over a second descriptor of the same file, or nullptr.
    zip_t* open_zip(const QString& path, int* error) const {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return nullptr;
        struct stat st {};
        // The path may name a new file by now. Mixing its data with an index of the old one would
        // give wrong members, so a different identity is refused.
        if (::fstat(fd, &st) != 0 || identity_of(st) != _identity) {
            ::close(fd);
            return nullptr;
        }
        zip_t* za = zip_fdopen(fd, 0, error);
        // zip_fdopen takes the descriptor over only when it succeeds. After a failure it still
        // belongs to this function.
        if (!za) ::close(fd);
        return za;
    }
#else
    static std::unique_ptr<ArchiveFile> open(const QString& path) {
        std::unique_ptr<ArchiveFile> file(new ArchiveFile());
        file->_file.setFileName(path);
        if (!QFileInfo(path).isFile() || !file->_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return nullptr;
        const QFileInfo info(path);
        // Device and inode stay 0 here, so two versions of a file are told apart by size and
        // modification time alone, the latter in milliseconds scaled to nanoseconds.
        file->_identity = {0, 0, info.size(), info.lastModified().toMSecsSinceEpoch() * 1000000};
        return file;
    }
    bool read_at(quint64 offset, qint64 length, QByteArray& out) {
        if (!_file.seek(static_cast<qint64>(offset))) return false;
        out = _file.read(length);
        return out.size() == length;
    }
    zip_t* open_zip(const QString& path, int* error) const {
        return zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, error);
    }
#endif

    const ArchiveFileIdentity& identity() const { return _identity; }

private:
    ArchiveFile() = default;
#ifdef Q_OS_UNIX
    // -1 means no descriptor is held, and the destructor then closes nothing.
    int _fd = -1;
#else
    QFile _file;
#endif
    ArchiveFileIdentity _identity;
};

namespace {

[[noreturn]] void damaged(const QString& path, const QString& detail, const QString& member = {}) {
    throw ArchiveDamagedError(QStringLiteral("Cannot read archive %1: %2").arg(path, detail), member);
}

// Reads the central directory of `file` into a new index.
std::shared_ptr<const ArchiveIndex> build_index(ArchiveFile& file, const QString& path) {
    const qint64 file_size = file.identity().size;
    // Even an empty archive has a 22-byte end record. This check also keeps the start of the
    // backward search below from being negative.
    if (file_size < END_SIZE) damaged(path, QStringLiteral("not a ZIP archive"));

    // The end record sits in the last 22 bytes plus at most a 64 KiB comment.
    const qint64 tail_size = std::min<qint64>(file_size, END_SIZE + MAX_COMMENT);
    const quint64 tail_start = static_cast<quint64>(file_size - tail_size);
    QByteArray tail;
    if (!file.read_at(tail_start, tail_size, tail)) damaged(path, QStringLiteral("the file could not be read"));
    qint64 end_at = -1;
    // Searches backwards from the last position where a whole record fits. The comment length at
    // offset 20 must also fit in the tail, which rejects many chance matches of the signature. In
    // a 100-byte file without a comment, i starts at 78 and 78 + 22 + 0 = 100 matches at once.
    for (qint64 i = tail_size - END_SIZE; i >= 0; --i) {
        const uchar* p = bytes(tail, i);
        if (le32(p) == END_SIG && i + END_SIZE + le16(p + 20) <= tail_size) {
            end_at = i;
            break;
        }
    }
    if (end_at < 0) damaged(path, QStringLiteral("not a ZIP archive"));
    const uchar* end = bytes(tail, end_at);
    const quint64 end_offset = tail_start + static_cast<quint64>(end_at);
    // The number of this disk and of the disk where the directory starts must agree. 0 is a
    // single-file archive, and 0xFFFF is the saturated value used when the ZIP64 record holds the
    // real one.
    if (le16(end + 4) != le16(end + 6) || (le16(end + 4) != 0 && le16(end + 4) != 0xFFFF))
        damaged(path, QStringLiteral("archives split over several files are not supported"));
    quint64 total = le16(end + 10);
    quint64 cd_size = le32(end + 12);
    quint64 cd_offset = le32(end + 16);
    quint64 records_end = end_offset;  // where the central directory must end

    // A ZIP64 locator, when there is one, occupies the 20 bytes right before the end record. The
    // 64-bit record it points to then replaces count, size and offset together.
    if (end_offset >= 20) {
        QByteArray locator;
        if (!file.read_at(end_offset - 20, 20, locator)) damaged(path, QStringLiteral("the file could not be read"));
        if (le32(bytes(locator)) == ZIP64_LOCATOR_SIG) {
            const quint64 z64_offset = le64(bytes(locator, 8));
            QByteArray z64;
            // The offset is compared before it is subtracted, since the unsigned difference would
            // otherwise wrap. The 56 fixed bytes of the record must end no later than the locator
            // begins.
            if (z64_offset > end_offset - 20 || end_offset - 20 - z64_offset < 56 ||
                !file.read_at(z64_offset, 56, z64) || le32(bytes(z64)) != ZIP64_END_SIG)
                damaged(path, QStringLiteral("the ZIP64 end record is damaged"));
            total = le64(bytes(z64, 32));
            cd_size = le64(bytes(z64, 40));
            cd_offset = le64(bytes(z64, 48));
            records_end = z64_offset;
        }
    }
    // Each test makes the next subtraction valid, and together they keep the directory within the
    // file before memory is taken for it. A directory entry has at least 46 bytes, so 100 bytes
    // can hold no more than 2 members, which bounds the reserve calls below.
    if (cd_offset > records_end || cd_size > records_end - cd_offset || total > cd_size / 46)
        damaged(path, QStringLiteral("the member directory lies outside the file"));

    QByteArray cd;
    if (!file.read_at(cd_offset, static_cast<qint64>(cd_size), cd))
        damaged(path, QStringLiteral("the file could not be read"));

    auto index = std::make_shared<ArchiveIndex>();
    index->identity = file.identity();
    index->central_directory_offset = cd_offset;
    index->members.reserve(static_cast<size_t>(total));
    index->by_name.reserve(static_cast<qsizetype>(total));
    qsizetype at = 0;
    const qsizetype cd_len = cd.size();
    for (quint64 n = 0; n < total; ++n) {
        // `at` is the start of the next entry and never passes cd_len, so the remaining length
        // cannot be negative.
        if (cd_len - at < 46 || le32(bytes(cd, at)) != CENTRAL_HEADER_SIG)
            damaged(path, QStringLiteral("the member directory is damaged"));
        const uchar* h = bytes(cd, at);
        const qsizetype name_len = le16(h + 28);
        const qsizetype extra_len = le16(h + 30);
        const qsizetype comment_len = le16(h + 32);
        // The three lengths are at most 65535 each, so their sum cannot overflow. After this check
        // the name and extra field can be read without further tests against the directory's end.
        if (cd_len - at - 46 < name_len + extra_len + comment_len)
            damaged(path, QStringLiteral("the member directory is damaged"));

        ArchiveMember m;
        m.flags = le16(h + 8);
        m.method = le16(h + 10);
        m.crc = le32(h + 16);
        m.compressed_size = le32(h + 20);
        m.size = le32(h + 24);
        m.header_offset = le32(h + 42);
        m.raw_name = QByteArray(cd.constData() + at + 46, name_len);
        // Bytes that are not valid UTF-8 become replacement characters, so different stored names
        // can decode to the same text. Comparisons with the file's own headers therefore use
        // raw_name.
        m.name = QString::fromUtf8(m.raw_name);
        m.index = static_cast<qint64>(n);

        // ZIP64 extra field: the 64-bit values of the fields saturated above, in this order.
        const bool need_size = m.size == 0xFFFFFFFFu;
        const bool need_csize = m.compressed_size == 0xFFFFFFFFu;
        const bool need_offset = m.header_offset == 0xFFFFFFFFu;
        if (need_size || need_csize || need_offset) {
            bool found = false;
            qsizetype x = at + 46 + name_len;
            const qsizetype x_end = x + extra_len;
            // Extra fields are a chain of 2-byte id, 2-byte length and data. A block that claims
            // more than is left ends the walk, and the entry then counts as damaged because its
            // real values were not found.
            while (x_end - x >= 4) {
                const quint16 id = le16(bytes(cd, x));
                const qsizetype len = le16(bytes(cd, x + 2));
                if (x_end - x - 4 < len) break;
                if (id == 0x0001) {
                    const uchar* f = bytes(cd, x + 4);
                    qsizetype left = len;
                    // Takes the next 8 bytes of the block for one field. Only saturated fields are
                    // present, so with size and offset saturated, size is bytes 0 to 7 and offset
                    // bytes 8 to 15.
                    auto take = [&](quint64& field) {
                        if (left < 8) damaged(path, QStringLiteral("the member directory is damaged"));
                        field = le64(f);
                        f += 8;
                        left -= 8;
                    };
                    if (need_size) take(m.size);
                    if (need_csize) take(m.compressed_size);
                    if (need_offset) take(m.header_offset);
                    found = true;
                    break;
                }
                x += 4 + len;
            }
            if (!found) damaged(path, QStringLiteral("the member directory is damaged"));
        }
        if (m.header_offset >= cd_offset) damaged(path, QStringLiteral("the member directory is damaged"));

        const qsizetype pos = static_cast<qsizetype>(index->members.size());
        // On duplicate names the first entry keeps the name. Later ones stay in `members` and can
        // still be read through their ArchiveMember.
        if (!index->by_name.contains(m.name)) index->by_name.insert(m.name, pos);
        index->members.push_back(std::move(m));
        at += 46 + name_len + extra_len + comment_len;
    }
    return index;
}

}  // namespace

// ---------------------------------------------------------------------------
// ArchiveSession

struct ArchiveSession::ZipHandle {
    zip_t* archive = nullptr;
    ~ZipHandle() {
        // zip_discard closes the archive without writing anything back.
        if (archive) zip_discard(archive);
    }
};

// _index is initialised from the member _cache, which works because _cache is declared before it.
// Holding its own pointer keeps the session's index alive when another opening replaces the cached
// one.
ArchiveSession::ArchiveSession(QString path, std::unique_ptr<ArchiveFile> file, std::shared_ptr<IndexCell> cache,
                               bool fresh)
    : _path(std::move(path)), _file(std::move(file)), _cache(std::move(cache)), _index(*_cache), _index_fresh(fresh) {}
// The moves and the destructor are defined here because unique_ptr needs the complete ArchiveFile
// and ZipHandle types to delete them.
ArchiveSession::ArchiveSession(ArchiveSession&&) noexcept = default;
ArchiveSession& ArchiveSession::operator=(ArchiveSession&&) noexcept = default;
ArchiveSession::~ArchiveSession() = default;

// Returns false when the index already came from this opening, as reading it again would bring
// nothing new. That result is what ends the retry in read().
bool ArchiveSession::refresh_index() {
    if (_index_fresh) return false;
    // libzip keeps its own view of the directory, so the handle is dropped with the old index and
    // reopened when next needed.
    _zip.reset();
    _index = build_index(*_file, _path);
    _index_fresh = true;
    *_cache = _index;
    return true;
}

QByteArray ArchiveSession::read(const QString& name) {
    // Runs at most twice. Damage found with a cached index leads to a rebuild and a second lookup,
    // needed because the rebuild may free the old member. Damage found with a fresh index is
    // thrown on.
    for (;;) {
        const ArchiveMember* member = find(name);
        if (!member) throw MissingEntryError(QStringLiteral("Archive member not found: %1").arg(name));
        try {
            return read(*member);
        } catch (const ArchiveDamagedError&) {
            if (!refresh_index()) throw;
        }
    }
}

// Makes a single attempt without rebuilding the index. `member` must belong to the session's
// current index, because its offset and position are used as they are.
QByteArray ArchiveSession::read(const ArchiveMember& member) {
    if (member.flags & FLAG_ENCRYPTED) damaged(_path, QStringLiteral("%1 is encrypted").arg(member.name), member.name);
    QByteArray data = member.method == 0 ? read_stored(member) : read_with_libzip(member);
    if (crc32_of(data) != member.crc)
        damaged(_path, QStringLiteral("CRC mismatch in %1").arg(member.name), member.name);
    return data;
}

// Works from the index as it stands, with no rebuild on damage. A compressed member is still
// decompressed on the way.
QByteArray ArchiveSession::read_as_stored(const QString& name) {
    const ArchiveMember* member = find(name);
    if (!member) throw MissingEntryError(QStringLiteral("Archive member not found: %1").arg(name));
    if (member->flags & FLAG_ENCRYPTED)
        damaged(_path, QStringLiteral("%1 is encrypted").arg(member->name), member->name);
    return member->method == 0 ? read_stored(*member, false) : read_with_libzip(*member, false);
}

QByteArray ArchiveSession::read_stored(const ArchiveMember& member, bool checked) {
    auto broken = [&](const char* what) {
        damaged(_path, QStringLiteral("%1 %2").arg(member.name, QLatin1String(what)), member.name);
    };
    if (checked && member.compressed_size != member.size) broken("has inconsistent sizes");
    // Member data has to end before the central directory begins, so that offset is the upper
    // bound for header and data.
    const quint64 limit = _index->central_directory_offset;
    const qint64 header_len = 30 + member.raw_name.size();
    QByteArray header;
    if (member.header_offset + static_cast<quint64>(header_len) > limit ||
        !_file->read_at(member.header_offset, header_len, header) || le32(bytes(header)) != LOCAL_HEADER_SIG)
        broken("has a damaged header");
    // The local header has its own extra field, whose length may differ from the one in the
    // directory, so the data position must come from here. A header at 0 with a 5-byte name and 4
    // extra bytes puts the data at 30 + 5 + 4 = 39.
    const quint16 name_len = le16(bytes(header, 26));
    const quint16 extra_len = le16(bytes(header, 28));
    if (name_len != member.raw_name.size() || header.mid(30) != member.raw_name) broken("has a damaged header");
    const quint64 data_offset = member.header_offset + 30 + name_len + extra_len;
    // Testing data_offset first keeps the subtraction from wrapping.
    if (data_offset > limit || member.size > limit - data_offset) broken("lies outside the file");
    if (member.size > static_cast<quint64>(std::numeric_limits<qsizetype>::max() / 2)) broken("is too large");
    QByteArray data;
    if (!_file->read_at(data_offset, static_cast<qint64>(member.size), data)) broken("could not be read");
    return data;
}

QByteArray ArchiveSession::read_with_libzip(const ArchiveMember& member, bool checked) {
    auto broken = [&](const QString& what) { damaged(_path, member.name + QLatin1Char(' ') + what, member.name); };
    // The extra 1024 bytes leave room for very small members. With 100 compressed bytes, up to 100
    // * 1032 + 1024 = 104224 bytes are accepted.
    if (member.size > member.compressed_size * MAX_DEFLATE_RATIO + 1024)
        broken(QStringLiteral("has an implausible size"));
    // Opened once and then shared by later reads of the session. _zip is set only after success,
    // so a failed opening leaves it empty and the next read tries again.
    if (!_zip) {
        auto handle = std::make_unique<ZipHandle>();
        int error = 0;
        handle->archive = _file->open_zip(_path, &error);
        if (!handle->archive) damaged(_path, QStringLiteral("the archive could not be opened for decompression"));
        _zip = std::move(handle);
    }
    zip_t* za = _zip->archive;
    // The member is addressed by position, so its raw name must match the index. Otherwise libzip
    // could return the data of another entry.
    const char* name = zip_get_name(za, static_cast<zip_uint64_t>(member.index), ZIP_FL_ENC_RAW);
    if (member.index >= zip_get_num_entries(za, 0) || !name || QByteArray(name) != member.raw_name)
        broken(QStringLiteral("is not where the member directory places it"));
    zip_file_t* zf = zip_fopen_index(za, static_cast<zip_uint64_t>(member.index), 0);
    if (!zf) broken(QString::fromUtf8(zip_strerror(za)));
    // Closes the member on each way out, including the exceptions thrown by broken().
    struct Closer {
        zip_file_t* f;
        ~Closer() { zip_fclose(f); }
    } closer{zf};

    // Never hold more than the declared size: one byte beyond it is enough to
    // tell that the member is longer than it claims. The buffer grows with the
    // data actually read, not with what the header declares.
    constexpr quint64 CHUNK = 1 << 20;
    QByteArray data;
    // Reserves at most 64 MiB in advance, however large the declared size is.
    data.reserve(static_cast<qsizetype>(std::min<quint64>(member.size + 1, 64 * CHUNK)));
    quint64 done = 0;
    while (done <= member.size) {
        // For a declared size of 10 the first request is 11 bytes. If 10 arrive, one more byte is
        // requested and 0 ends the loop. If 11 arrive, `done` exceeds the size and the loop stops
        // by itself.
        const quint64 want = std::min<quint64>(CHUNK, member.size + 1 - done);
        data.resize(static_cast<qsizetype>(done + want));
        const zip_int64_t n = zip_fread(zf, data.data() + done, want);
        if (n < 0) {
            // Unchecked: what was read before the damage is kept.
            if (!checked) break;
            broken(QString::fromUtf8(zip_file_strerror(zf)));
        }
        if (n == 0) break;
        done += static_cast<quint64>(n);
    }
    if (!checked) done = std::min(done, member.size);
    if (done > member.size) broken(QStringLiteral("is longer than its declared size"));
    if (done < member.size) broken(QStringLiteral("is shorter than its declared size"));
    // The buffer was sized for the whole last request, so the part that was not filled is cut off.
    data.resize(static_cast<qsizetype>(done));
    return data;
}

// ---------------------------------------------------------------------------
// ArchiveReader

ArchiveReader::ArchiveReader(QString path)
    : _path(std::move(path)), _cache(std::make_shared<std::shared_ptr<const ArchiveIndex>>()) {}
ArchiveReader::~ArchiveReader() = default;

ArchiveSession ArchiveReader::open() {
    std::unique_ptr<ArchiveFile> file = ArchiveFile::open(_path);
    std::shared_ptr<const ArchiveIndex>& cached = *_cache;
    if (!file) {
        // An unavailable file also drops the cached index, so the next successful opening builds a
        // new one.
        cached.reset();
        throw ArchiveUnavailableError(QStringLiteral("Archive file is unavailable: %1").arg(_path));
    }
    // Tells the session whether the index came from this very opening, and so whether a rebuild
    // after damage could help.
    bool fresh = false;
    if (!cached || cached->identity != file->identity()) {
        // Cleared before building, so that an exception from build_index leaves an empty cache and
        // not the index of an older file.
        cached.reset();
        cached = build_index(*file, _path);
        fresh = true;
    }
    return ArchiveSession(_path, std::move(file), _cache, fresh);
}

// Each call opens the file separately, so two calls may see different versions of it. Members that
// must match each other should be read through one session.
QByteArray ArchiveReader::read(const QString& name) { return open().read(name); }

QByteArray ArchiveReader::read_as_stored(const QString& name) { return open().read_as_stored(name); }

std::vector<QString> ArchiveReader::member_names() {
    // Held in a variable because members() refers into the session's index, which must outlive the
    // loop. Duplicate names are listed as often as they occur.
    ArchiveSession session = open();
    std::vector<QString> names;
    names.reserve(session.members().size());
    for (const ArchiveMember& m : session.members()) names.push_back(m.name);
    return names;
}

}  // namespace ov
