#pragma once
// Reads members of a ZIP file by name. Nothing stays open between readings:
// every reading opens the file anew, so the file may be replaced (a save
// renames a new archive over it) at any time between two of them. The member
// index is kept between openings and trusted only while the file's identity
// (device, inode, size, modification time) is unchanged.
//
// Stored members are read straight from the file and their CRC checked here;
// every other compression method goes through libzip.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

#include "core/errors.h"

namespace ov {

// The largest "project.json" any reader of a project file accepts.
inline constexpr quint64 MAX_PROJECT_JSON_BYTES = 64ull * 1024 * 1024;

// The archive file does not exist or cannot be opened.
class ArchiveUnavailableError : public FileError {
public:
    using FileError::FileError;
};

// The file is not a readable ZIP archive, or one member is damaged (CRC
// mismatch, data outside the file, sizes that disagree).
class ArchiveDamagedError : public FileError {
public:
    explicit ArchiveDamagedError(const QString& message, QString member = {})
        : FileError(message), _member(std::move(member)) {}
    // The damaged member's name; empty when the damage is not in one member.
    const QString& member() const { return _member; }

private:
    QString _member;
};

// One entry of the central directory.
struct ArchiveMember {
    QString name;
    QByteArray raw_name;  // the name's bytes as stored
    quint64 size = 0;     // uncompressed size
    quint64 compressed_size = 0;
    quint64 header_offset = 0;  // offset of the local header
    quint32 crc = 0;
    quint16 method = 0;  // 0 stored, 8 deflated
    quint16 flags = 0;
    qint64 index = 0;  // position in the central directory
};

// What identifies one version of a file on disk.
struct ArchiveFileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 mtime_ns = 0;
    bool operator==(const ArchiveFileIdentity&) const = default;
};

struct ArchiveIndex {
    ArchiveFileIdentity identity;
    quint64 central_directory_offset = 0;
    std::vector<ArchiveMember> members;  // central-directory order
    QHash<QString, qsizetype> by_name;   // first member of each name

    const ArchiveMember* find(const QString& name) const;
};

class ArchiveFile;

// One opening of an archive. Reads through it use that one open file; it is
// closed when the session ends. Keep sessions local to one call.
class ArchiveSession {
public:
    ArchiveSession(ArchiveSession&&) noexcept;
    ArchiveSession& operator=(ArchiveSession&&) noexcept;
    ~ArchiveSession();

    const QString& path() const { return _path; }
    const std::vector<ArchiveMember>& members() const { return _index->members; }
    const ArchiveMember* find(const QString& name) const { return _index->find(name); }
    bool contains(const QString& name) const { return find(name) != nullptr; }

    // The member's bytes, never more than its declared size, CRC checked.
    // MissingEntryError when the archive has no such member; ArchiveDamagedError
    // when its data cannot be read back intact.
    // A cached index is read again from the file once before damage is
    // reported, in case the file was rewritten in place too quickly for its
    // modification time to change.
    QByteArray read(const QString& name);
    QByteArray read(const ArchiveMember& member);
    // The member's bytes as they are stored, for keeping a member that may be
    // damaged: no CRC test and never more than the declared size, so a member
    // whose data is longer than declared is cut there. MissingEntryError when
    // there is no such member; ArchiveDamagedError only when nothing of its
    // data can be located in the file.
    QByteArray read_as_stored(const QString& name);

private:
    friend class ArchiveReader;
    struct ZipHandle;
    using IndexCell = std::shared_ptr<const ArchiveIndex>;
    ArchiveSession(QString path, std::unique_ptr<ArchiveFile> file, std::shared_ptr<IndexCell> cache, bool fresh);
    bool refresh_index();
    QByteArray read_stored(const ArchiveMember& member, bool checked = true);
    QByteArray read_with_libzip(const ArchiveMember& member, bool checked = true);

    QString _path;
    std::unique_ptr<ArchiveFile> _file;
    std::shared_ptr<IndexCell> _cache;  // the reader's cached index
    std::shared_ptr<const ArchiveIndex> _index;
    bool _index_fresh = false;        // read from this opening of the file
    std::unique_ptr<ZipHandle> _zip;  // opened on the first non-stored member
};

class ArchiveReader {
public:
    explicit ArchiveReader(QString path);
    ~ArchiveReader();

    const QString& path() const { return _path; }

    // Opens the file and makes sure the index matches it. Raises
    // ArchiveUnavailableError or ArchiveDamagedError.
    ArchiveSession open();
    // One member through its own opening of the file.
    QByteArray read(const QString& name);
    // ArchiveSession::read_as_stored through its own opening of the file.
    QByteArray read_as_stored(const QString& name);
    // Member names in central-directory order, through one opening.
    std::vector<QString> member_names();

private:
    QString _path;
    std::shared_ptr<std::shared_ptr<const ArchiveIndex>> _cache;
};

// CRC-32 (ISO-HDLC, the one ZIP uses) of `size` bytes, continuing from `crc`.
quint32 crc32_update(quint32 crc, const char* data, qsizetype size);
inline quint32 crc32_of(const QByteArray& data) { return crc32_update(0, data.constData(), data.size()); }

}  // namespace ov
