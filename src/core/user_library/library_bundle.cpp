// Library bundles: the whole user library as one ZIP file, written with
// libzip and read back through the project's archive reader as untrusted
// input (bounded before any content is read, never extracted by name).

#include <zip.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <cmath>
#include <deque>
#include <limits>

#include "core/errors.h"
#include "core/layers/archive_reader.h"
#include "core/layers/helpers.h"
#include "core/runtime_health/memory_health.h"
#include "core/user_library/user_library_files.h"
#include "core/user_library/user_library_store.h"

namespace ov {

using namespace user_library;

namespace {

// Entries an import accepts, folder entries included.
constexpr qint64 MAX_BUNDLE_ENTRIES = 2 * UserLibraryStore::MAX_LIBRARY_ITEMS + 8;
// This bound and the area bound below both apply: 32768 x 2048 is exactly 67,108,864 pixels and
// passes, while 32768 x 2049 fits the side but exceeds the area.
constexpr int MAX_BUNDLE_PICTURE_SIDE = 32768;
constexpr qint64 MAX_BUNDLE_PICTURE_AREA = 8192ll * 8192;
constexpr qint64 BYTES_PER_MB = 1024 * 1024;

// ---------------------------------------------------------------------------
// Export

QString bundle_destination(const QString& path) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    const QString suffix = info.suffix().toLower();
    if (suffix == QLatin1String("zip") || suffix == QLatin1String("ovlib")) return path;
    // Only a dot after the first character starts a suffix, and the text after the last one is
    // replaced: "set.v2" becomes "set.ovlib", while ".mine" has its dot at 0 and becomes
    // ".mine.ovlib".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    // Cutting the name's length off the end keeps the folder part as the caller wrote it, relative
    // or absolute.
    return path.left(path.size() - name.size()) + stem + QStringLiteral(".ovlib");
}

// zip_open reports a bare code because there is no archive to ask. The message belongs to `error`,
// so it is copied into a QString before zip_error_fini releases it.
QString zip_error_text(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// `size` is measured once by export_bundle, checked against the limits and then passed to libzip
// as the length to read.
struct BundlePicture {
    QString member;
    QString path;
    qint64 size = 0;
};

// Writes the members into `temporary`; FileError with libzip's text.
void write_bundle_archive(const QString& temporary, const QByteArray& manifest,
                          const std::vector<BundlePicture>& pictures) {
    int code = 0;
    // ZIP_TRUNCATE discards whatever an interrupted export left under the temporary name. From
    // here on `za` must be ended once, by a successful zip_close or by zip_discard.
    zip_t* za = zip_open(QFile::encodeName(temporary).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za) throw FileError(QStringLiteral("Could not write %1: %2").arg(temporary, zip_error_text(code)));
    // `reason` is already a QString copy when it arrives here, which matters because the text from
    // zip_strerror belongs to the archive that zip_discard frees.
    auto fail = [&](const QString& reason) {
        zip_discard(za);
        throw FileError(QStringLiteral("Could not write %1: %2").arg(temporary, reason));
    };
    // Ownership of `source` passes to the archive only when zip_file_add succeeds, so the failure
    // branch has to free it, and must do so before fail() throws.
    auto add = [&](const QString& member, zip_source_t* source) {
        if (!source) fail(QString::fromUtf8(zip_strerror(za)));
        const zip_int64_t at = zip_file_add(za, member.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        if (at < 0) {
            zip_source_free(source);
            fail(QString::fromUtf8(zip_strerror(za)));
        }
        if (zip_set_file_compression(za, static_cast<zip_uint64_t>(at), ZIP_CM_DEFLATE, 6) != 0)
            fail(QString::fromUtf8(zip_strerror(za)));
    };
    // The final 0 tells libzip not to free the buffer. It is not copied either, so `manifest` must
    // stay alive and unchanged until zip_close has returned.
    add(QStringLiteral("manifest.json"),
        zip_source_buffer(za, manifest.constData(), static_cast<zip_uint64_t>(manifest.size()), 0));
    for (const BundlePicture& picture : pictures) {
        // Exactly the size that was checked, whatever the file does meanwhile.
        add(picture.member, zip_source_file(za, QFile::encodeName(picture.path).constData(), 0, picture.size));
    }
    // Adding members merely registers their sources; the reading, compressing and writing happen
    // here, so a picture that has become unreadable shows up at this point. A failed zip_close
    // leaves `za` open, which is why fail() may still discard it.
    if (zip_close(za) != 0) fail(QString::fromUtf8(zip_strerror(za)));
}

// ---------------------------------------------------------------------------
// Import

quint16 le16(const uchar* p) { return static_cast<quint16>(p[0] | (p[1] << 8)); }
// Each byte is widened before it is shifted, since p[3] << 24 as a signed int would run into the
// sign bit from 128 upwards. The bytes 50 4B 05 06 give 0x06054b50 whatever the machine's byte
// order or the pointer's alignment.
quint32 le32(const uchar* p) {
    return static_cast<quint32>(p[0]) | (static_cast<quint32>(p[1]) << 8) | (static_cast<quint32>(p[2]) << 16) |
           (static_cast<quint32>(p[3]) << 24);
}
quint64 le64(const uchar* p) { return static_cast<quint64>(le32(p)) | (static_cast<quint64>(le32(p + 4)) << 32); }

// The member count the archive's end record declares, read before anything
// else of the file; nullopt when no end record is found (the archive reader
// then says what is wrong).
std::optional<quint64> declared_entry_count(const QString& path) {
    // The end record takes 22 bytes plus a comment whose length is a 16-bit field, so it must
    // start within the last 22 + 65535 = 65557 bytes, and no more than that is read.
    constexpr qint64 END_SIZE = 22;
    constexpr qint64 MAX_COMMENT = 0xFFFF;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const qint64 size = file.size();
    if (size < END_SIZE) return std::nullopt;
    const qint64 tail_size = std::min(size, END_SIZE + MAX_COMMENT);
    if (!file.seek(size - tail_size)) return std::nullopt;
    const QByteArray tail = file.read(tail_size);
    if (tail.size() != tail_size) return std::nullopt;
    const auto* t = reinterpret_cast<const uchar*>(tail.constData());
    // Searches backwards, so the matching record nearest the end wins. In a 122-byte file without
    // a comment the first try, i = 100, matches; with a 5-byte comment the match is at i = 95, as
    // 95 + 22 + 5 = 122.
    for (qint64 i = tail_size - END_SIZE; i >= 0; --i) {
        const uchar* end = t + i;
        // The signature bytes may also occur inside other data, so a candidate whose comment would
        // run past the end of the file is passed over.
        if (le32(end) != 0x06054b50u || i + END_SIZE + le16(end + 20) > tail_size) continue;
        // This field has 16 bits and cannot express more than 65535 entries; the ZIP64 record
        // looked up below carries the full count.
        quint64 total = le16(end + 10);
        const qint64 end_offset = size - tail_size + i;
        // A ZIP64 locator, when there is one, occupies the 20 bytes directly before the end
        // record. Without its signature the 16-bit count stands.
        if (end_offset >= 20 && file.seek(end_offset - 20)) {
            const QByteArray locator = file.read(20);
            const auto* l = reinterpret_cast<const uchar*>(locator.constData());
            if (locator.size() == 20 && le32(l) == 0x07064b50u) {
                const quint64 z64_offset = le64(l + 8);
                // The offset is compared while still unsigned, because a value above the qint64
                // range would turn negative in the cast. The ZIP64 record has to start before the
                // end record.
                if (z64_offset > static_cast<quint64>(end_offset) || !file.seek(static_cast<qint64>(z64_offset)))
                    return std::nullopt;
                const QByteArray z64 = file.read(56);
                const auto* z = reinterpret_cast<const uchar*>(z64.constData());
                if (z64.size() != 56 || le32(z) != 0x06064b50u) return std::nullopt;
                // Bytes 32 to 39 of the 56-byte ZIP64 record hold the total number of entries.
                total = le64(z + 32);
            }
        }
        return total;
    }
    return std::nullopt;
}

// A missing or null value gives an empty text, which _safe_bundle_member then refuses, so a shape
// entry without a "file" is skipped and does not stop the import.
QString text_of(const Json* value) {
    if (!value || value->is_null()) return {};
    return value->is_string() ? to_qstring(value->get<std::string>()) : json_text(*value);
}

// The manifest's "version" as a whole number: fractions cut towards zero, a
// text holding a whole number read as it, a missing value 0.
qint64 manifest_version(const Json& manifest) {
    const Json* value = json_find(manifest, "version");
    if (!value) return 0;
    if (value->is_number_integer()) {
        // Clamping keeps an enormous unsigned version large. Wrapped to a negative number, it
        // would pass the check for newer versions in import_bundle.
        if (value->is_number_unsigned())
            return static_cast<qint64>(
                std::min<quint64>(value->get<quint64>(), static_cast<quint64>(std::numeric_limits<qint64>::max())));
        return value->get<qint64>();
    }
    if (value->is_number_float()) {
        // 1.9 counts as 1. The clamp comes before the cast because converting a double outside the
        // qint64 range is undefined; 1e300 becomes 1e15 and still reads as a newer version.
        const double v = std::trunc(value->get<double>());
        if (!std::isfinite(v)) throw InvalidValueError("The library bundle manifest is invalid");
        return static_cast<qint64>(std::clamp(v, -1e15, 1e15));
    }
    if (value->is_string()) {
        bool whole = false;
        // " 2 " reads as 2, whereas "2.5" is no whole number and falls through to the error below,
        // as do lists and booleans.
        const qint64 v = to_qstring(value->get<std::string>()).trimmed().toLongLong(&whole);
        if (whole) return v;
    }
    throw InvalidValueError("The library bundle manifest is invalid");
}

// One picture decoded from a member and encoded again as PNG.
struct PreparedPicture {
    QByteArray png;  // empty when the entry is skipped
    // Both sides are those of the encoded picture, after reduction and rotation, and not what the
    // manifest claims.
    int width = 0;
    int height = 0;
};

// The size a picture member is decoded at: its own, or reduced to fit the
// largest stored side; nullopt when its size is unknown or out of bounds.
std::optional<QSize> decode_size(QImageReader& reader) {
    // Asks for the size without decoding pixels, so an oversized picture is turned away before
    // memory is spent on it.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() < 1 || size.height() < 1 || size.width() > MAX_BUNDLE_PICTURE_SIDE ||
        size.height() > MAX_BUNDLE_PICTURE_SIDE ||
        static_cast<qint64>(size.width()) * size.height() > MAX_BUNDLE_PICTURE_AREA)
        return std::nullopt;
    constexpr int side = UserLibraryStore::MAX_SHAPE_DIMENSION;
    // The bounding box is square, so a quarter turn applied by the reader afterwards still fits.
    // If the limit were 2000, 8000 x 4000 would become 2000 x 1000.
    if (size.width() > side || size.height() > side) return size.scaled(side, side, Qt::KeepAspectRatio);
    return size;
}

// Decodes the member's picture at its decode size and encodes it again as PNG; an empty
// result when it does not decode.
PreparedPicture prepare_picture(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const std::optional<QSize> size = decode_size(reader);
    if (!size) return {};
    // Has to be set before read(), which then delivers the reduced picture directly.
    if (*size != reader.size()) reader.setScaledSize(*size);
    QImage picture = reader.read();
    if (picture.isNull()) return {};
    picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // An empty array from png_bytes has the same meaning as a failed decode: take_oldest drops the
    // entry.
    return {png_bytes(picture), picture.width(), picture.height()};
}

// Bytes one picture holds while it is prepared: the member and the decoded pixels.
std::optional<qint64> preparation_bytes(const QByteArray& data) {
    // Runs on the importing thread before a task is queued, because the number of tasks allowed at
    // once depends on the result. Applying decode_size here as well skips unusable pictures
    // without starting a task for them.
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const std::optional<QSize> size = decode_size(reader);
    if (!size) return std::nullopt;
    // A 200,000-byte member decoded at 1000 x 500 counts as 200,000 + 4 x 500,000 = 2,200,000
    // bytes. The 4ll makes the multiplication 64-bit.
    return data.size() + 4ll * size->width() * size->height();
}

}  // namespace

// Brings a name into one relative form with forward slashes: "/shapes\.\a.png" becomes
// "shapes/a.png". A ".." part is refused even where it would stay inside the archive, and a name
// with nothing left, such as "/" or ".", gives nullopt. Member names and the manifest's "file"
// values both pass through here, so they can be compared.
std::optional<QString> UserLibraryStore::_safe_bundle_member(const QString& name) {
    QString text = name;
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList kept;
    for (const QString& part : text.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) continue;
        if (part == QLatin1String("..")) return std::nullopt;
        kept.append(part);
    }
    if (kept.isEmpty()) return std::nullopt;
    return kept.join(QLatin1Char('/'));
}

// Collects the records and checks every size before the archive is begun, so a library over the
// limits leaves an existing bundle at the destination untouched.
LibraryBundleCounts UserLibraryStore::export_bundle(const QString& path) const {
    const QString destination = bundle_destination(path);
    const QString folder = QFileInfo(destination).absolutePath();
    if (!QDir().mkpath(folder)) throw FileError(QStringLiteral("Could not create the folder %1").arg(folder));

    const LibraryIndex index = _load_index();
    std::vector<BundlePicture> pictures;
    Json shapes = Json::array();
    QSet<QString> members;  // records of a hand-edited index may share a picture
    for (const Json& record : index.shapes) {
        const QString file = _shape_file_path(record);
        // A record whose picture is missing is left out of the manifest as well, so the returned
        // shape count can be lower than the number of records in the index.
        if (file.isEmpty()) continue;
        const QString member = QStringLiteral("shapes/") + _shape_file_name(record);
        // The bundle names the picture by its member path, which import_bundle requires to start
        // with "shapes/". The change is made to a copy; the store's own record keeps its bare file
        // name.
        Json copy = record;
        copy["file"] = to_std(member);
        shapes.push_back(std::move(copy));
        // The record has already been listed at this point. Two records sharing a.png give two
        // manifest entries but one member, as import_bundle rejects duplicate names.
        if (members.contains(member)) continue;
        members.insert(member);
        pictures.push_back({member, file, QFileInfo(file).size()});
    }
    Json poses = Json::array();
    for (const Json& record : index.poses) poses.push_back(record);

    Json manifest = Json::object();
    manifest["schema"] = LIBRARY_BUNDLE_SCHEMA;
    manifest["version"] = LIBRARY_BUNDLE_VERSION;
    manifest["exportedAt"] = now_seconds();
    manifest["poses"] = std::move(poses);
    manifest["shapes"] = std::move(shapes);
    const QByteArray text = json_dump(manifest, 2, false);
    if (text.size() > MAX_BUNDLE_MEMBER_BYTES)
        throw InvalidValueError("The library metadata exceeds the supported size");

    // Sums uncompressed sizes, the same measure import_bundle applies to the members against the
    // same two limits.
    qint64 total = text.size();
    for (const BundlePicture& picture : pictures) {
        if (picture.size > MAX_BUNDLE_MEMBER_BYTES)
            throw InvalidValueError(
                QStringLiteral("A shape exceeds the %1 MB bundle limit").arg(MAX_BUNDLE_MEMBER_BYTES / BYTES_PER_MB));
        total += picture.size;
    }
    if (total > MAX_BUNDLE_BYTES)
        throw InvalidValueError(
            QStringLiteral("The library exceeds the %1 MB bundle limit").arg(MAX_BUNDLE_BYTES / BYTES_PER_MB));

    // The temporary file stands beside the destination so that the closing rename stays within one
    // folder; until then an older bundle remains complete.
    const QString temporary = destination + QStringLiteral(".tmp");
    try {
        write_bundle_archive(temporary, text, pictures);
        replace_file(temporary, destination);
    } catch (...) {
        // Reached when writing or renaming fails; in both cases the half-finished file goes and
        // the original error is passed on.
        remove_regular_file(temporary);
        throw;
    }
    // Counted from the manifest because `poses` and `shapes` were moved into it and no longer hold
    // the lists.
    return {static_cast<int>(manifest["poses"].size()), static_cast<int>(manifest["shapes"].size())};
}

// A fault in the bundle as a whole throws, while a fault in a single pose or picture just skips
// that entry. The index and the shapes folder stay unchanged until the commit at the end.
LibraryBundleCounts UserLibraryStore::import_bundle(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) throw FileError("The selected library bundle does not exist");
    if (info.size() > MAX_BUNDLE_BYTES) throw InvalidValueError("The library bundle exceeds the supported size");

    // The directory is counted from its end record before it is read.
    const auto too_many = [] { return InvalidValueError("The library bundle contains too many files"); };
    if (const auto declared = declared_entry_count(path); declared && *declared > MAX_BUNDLE_ENTRIES) throw too_many();
    ArchiveReader reader(path);
    ArchiveSession archive = reader.open();
    const std::vector<ArchiveMember>& members = archive.members();
    // The end record's count is merely a claim, so the list that was really read is measured too.
    if (static_cast<qint64>(members.size()) > MAX_BUNDLE_ENTRIES) throw too_many();

    QSet<QString> seen;
    quint64 expanded = 0;
    for (const ArchiveMember& member : members) {
        // Duplicates are judged on the normalised name, so "shapes\a.png" and "shapes/a.png" count
        // as the same path.
        const std::optional<QString> name = _safe_bundle_member(member.name);
        if (!name) throw InvalidValueError("The library bundle contains an unsafe path");
        if (seen.contains(*name)) throw InvalidValueError("The library bundle contains duplicate paths");
        seen.insert(*name);
        if (member.size > static_cast<quint64>(MAX_BUNDLE_MEMBER_BYTES))
            throw InvalidValueError("A library bundle member exceeds the supported size");
        // The sum cannot overflow: each addend has just been bounded, and the total is checked
        // after every addition.
        expanded += member.size;
        if (expanded > static_cast<quint64>(MAX_BUNDLE_BYTES))
            throw InvalidValueError("The expanded library bundle exceeds the supported size");
    }

    const ArchiveMember* manifest_member = archive.find(QStringLiteral("manifest.json"));
    if (!manifest_member) throw InvalidValueError("The library bundle has no manifest");
    Json manifest;
    try {
        manifest = json_parse(archive.read(*manifest_member), QStringLiteral("The library bundle manifest"));
    } catch (const InvalidValueError&) {
        throw InvalidValueError("The library bundle manifest is invalid");
    }
    const Json* schema = json_find(manifest, "schema");
    if (!manifest.is_object() || !schema || !schema->is_string() || schema->get<std::string>() != LIBRARY_BUNDLE_SCHEMA)
        throw InvalidValueError("This is not an Ombrevale pose and shape library");
    // A missing version reads as 0 and is accepted, like any version up to the current one.
    if (manifest_version(manifest) > LIBRARY_BUNDLE_VERSION)
        throw InvalidValueError("The library bundle was created by a newer unsupported version");

    LibraryIndex index = _load_index();
    // Free places in a list. An import fills these and does not push out existing items, so a full
    // library takes nothing in.
    const auto capacity = [](const std::vector<Json>& list) {
        return std::max(0, MAX_LIBRARY_ITEMS - static_cast<int>(list.size()));
    };
    const std::vector<Json> pose_entries = object_entries(manifest, "poses");
    const std::vector<Json> shape_entries = object_entries(manifest, "shapes");
    // The room limits how many entries are looked at, not how many succeed: with 3 places free and
    // 10 entries, the first 3 are tried, and if one of them is unusable 2 are added.
    const size_t pose_room = std::min<size_t>(pose_entries.size(), static_cast<size_t>(capacity(index.poses)));
    const size_t shape_room = std::min<size_t>(shape_entries.size(), static_cast<size_t>(capacity(index.shapes)));

    // Shared by poses and shapes, so each imported record gets a strictly later time than the one
    // before. As items() sorts newest first, the last imported entry of a kind is listed ahead of
    // the earlier ones.
    double clock = 0.0;
    std::vector<Json> new_poses;
    for (size_t i = 0; i < pose_room; ++i) {
        const Json& entry = pose_entries[i];
        const Json* values = json_find(entry, "values");
        if (!values || !values->is_object()) continue;
        Json record = Json::object();
        // Ids are made anew and the bundle's are ignored, so importing the same bundle twice adds
        // copies and does not clash with the first set.
        record["id"] = to_std(new_id(QStringLiteral("pose_")));
        record["name"] = to_std(_safe_title(json_find(entry, "name"), QStringLiteral("Imported Pose")));
        const Json* target = json_find(entry, "target");
        const QString target_text = target && target->is_string() ? to_qstring(target->get<std::string>()) : QString();
        const bool known = target_text == QLatin1String("layer") || target_text == QLatin1String("group") ||
                           target_text == QLatin1String("camera");
        record["target"] = to_std(known ? target_text : QStringLiteral("layer"));
        record["values"] = *values;
        record["updated"] = later_than(clock);
        new_poses.push_back(std::move(record));
    }

    std::vector<Json> new_shapes;
    std::vector<QString> staged;
    // The staging folder lies under the library root so that the pictures can later be renamed
    // into place. QTemporaryDir removes it on every way out, with whatever is still inside.
    QDir().mkpath(root);
    QTemporaryDir staging(QDir(root).filePath(QStringLiteral("import_XXXXXX")));
    if (shape_room > 0 && !staging.isValid())
        throw FileError(QStringLiteral("Could not create a staging folder in %1: %2").arg(root, staging.errorString()));

    // Pictures are prepared on the pool, at most as many at once as workers
    // may hold the largest of them; ids and records are made here, in
    // manifest order, as the results arrive.
    struct Preparing {
        // Points into `shape_entries`, which is const and outlives the queue, so the pointer stays
        // valid when the queue element is popped.
        const Json* entry = nullptr;
        qint64 bytes = 0;
        QFuture<PreparedPicture> result;
    };
    std::deque<Preparing> preparing;
    // Whatever ends the import, no picture is still being prepared after it.
    const auto join = qScopeGuard([&] {
        // The guard is declared after `preparing` and is therefore destroyed first, while the
        // futures it waits for still exist.
        for (Preparing& p : preparing) p.result.waitForFinished();
    });
    const QString pressure = memory_pressure();
    const auto at_once = [&](qint64 bytes) {
        // The worker count follows the largest picture involved: with 8 MB and 40 MB queued and a
        // new one of 5 MB, it is worked out for 40 MB.
        for (const Preparing& p : preparing) bytes = std::max(bytes, p.bytes);
        return recommended_worker_count(bytes, std::nullopt, pressure);
    };
    const auto take_oldest = [&] {
        const Json& entry = *preparing.front().entry;
        // Blocks until the oldest picture is ready, even if later ones have finished, which keeps
        // the records in manifest order.
        const PreparedPicture picture = preparing.front().result.result();
        preparing.pop_front();
        if (picture.png.isEmpty()) return;
        const QString id = new_id(QStringLiteral("shape_"));
        const QString file_name = id + QStringLiteral(".png");
        const QString staged_path = QDir(staging.path()).filePath(file_name);
        // write_file returns the error text, so a non-empty result means failure. Just this
        // picture is dropped, along with its partial file.
        if (!write_file(staged_path, picture.png).isEmpty()) {
            remove_regular_file(staged_path);
            return;
        }
        // A name gets here only after a complete write and is followed by its record, so `staged`
        // and `new_shapes` stay in step.
        staged.push_back(file_name);
        Json record = Json::object();
        record["id"] = to_std(id);
        record["name"] = to_std(_safe_title(json_find(entry, "name"), QStringLiteral("Imported Shape")));
        record["file"] = to_std(file_name);
        record["width"] = picture.width;
        record["height"] = picture.height;
        const Json* metadata = json_find(entry, "metadata");
        record["metadata"] = metadata && metadata->is_object() ? *metadata : Json::object();
        record["updated"] = later_than(clock);
        new_shapes.push_back(std::move(record));
    };
    for (size_t i = 0; i < shape_room; ++i) {
        const Json& entry = shape_entries[i];
        const std::optional<QString> name = _safe_bundle_member(text_of(json_find(entry, "file")));
        // Keeps a manifest entry from naming a member outside "shapes/", such as manifest.json
        // itself, as its picture.
        if (!name || !name->startsWith(QLatin1String("shapes/"))) continue;
        const ArchiveMember* member = archive.find(*name);
        if (!member) continue;
        QByteArray data = archive.read(*member);
        const std::optional<qint64> bytes = preparation_bytes(data);
        if (!bytes) continue;
        while (!preparing.empty() && static_cast<int>(preparing.size()) >= at_once(*bytes)) take_oldest();
        // The task owns the member's bytes, so it does not depend on this loop's variables. The
        // wait above asks for the limit again after each removal, because taking out the largest
        // picture can raise it.
        preparing.push_back(
            {&entry, *bytes, QtConcurrent::run([data = std::move(data)] { return prepare_picture(data); })});
    }
    while (!preparing.empty()) take_oldest();

    // Nothing usable was found, so the index is not rewritten.
    if (new_poses.empty() && new_shapes.empty()) return {};

    // Commit: pictures first, then the index that names them.
    std::vector<QString> moved;
    // Renaming the pictures first means the saved index does not name a file that has yet to
    // arrive.
    try {
        for (const QString& file_name : staged) {
            const QString target = QDir(shapes_dir).filePath(file_name);
            replace_file(QDir(staging.path()).filePath(file_name), target);
            moved.push_back(target);
        }
        // Nothing is cut off when saving, because the room was worked out from this same `index`.
        index.poses.insert(index.poses.begin(), new_poses.begin(), new_poses.end());
        index.shapes.insert(index.shapes.begin(), new_shapes.begin(), new_shapes.end());
        _save_index(index);
    } catch (...) {
        // Undoes the renames that succeeded, since no saved index names these files. Pictures not
        // yet moved disappear with the staging folder.
        for (const QString& target : moved) remove_regular_file(target);
        throw;
    }
    return {static_cast<int>(new_poses.size()), static_cast<int>(new_shapes.size())};
}

}  // namespace ov
