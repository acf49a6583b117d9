/*
 * Keeps saved poses and shapes on disk as one JSON index plus a PNG per shape, and supplies the
 * file helpers that the bundle import and export share. Saving and deleting load the index afresh,
 * change that copy and write it back through a temporary file. A picture is put in place before
 * the index that names it and removed after an index without it is saved, so a failure in between
 * leaves at most an unused PNG. An index that cannot be read loads as empty and marked damaged,
 * and the next save sets the old file aside.
 */
#include "core/user_library/user_library_store.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>
#include <QUuid>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/builtin_shape_library/builtin_catalogue.h"
#include "core/errors.h"
#include "core/layers/helpers.h"
#include "core/user_library/user_library_files.h"

namespace ov {

namespace user_library {

// symlink_status looks at the path itself without following a link, so for a link the link is
// removed and its target stays. A missing path or a folder matches neither test and nothing
// happens.
void remove_regular_file(const QString& path) {
    std::error_code ignored;
    const auto status = std::filesystem::symlink_status(fs_path(path), ignored);
    if (std::filesystem::is_regular_file(status) || std::filesystem::is_symlink(status))
        std::filesystem::remove(fs_path(path), ignored);
}

// A rename within one volume swaps the file in a single step, but it does not copy between
// volumes. Callers therefore place their temporary files in the target's folder or elsewhere under
// the library root.
void replace_file(const QString& from, const QString& to) {
    std::error_code error;
    std::filesystem::rename(fs_path(from), fs_path(to), error);
    if (error) throw FileError(QStringLiteral("Could not replace %1: %2").arg(to, error_text(error)));
}

QString write_file(const QString& path, const QByteArray& data) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return file.errorString();
    // QFile buffers what it is given, so a full disk may not show until flush(). The error is
    // asked for again after close(), which can fail as well.
    const bool written = file.write(data) == data.size() && file.flush();
    file.close();
    if (written && file.error() == QFileDevice::NoError) return {};
    const QString reason = file.errorString();
    // An empty return means success, so a failure without a system text needs words of its own.
    return reason.isEmpty() ? QStringLiteral("the data could not be written") : reason;
}

double now_seconds() {
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return static_cast<double>(micros) / 1e6;
}

double later_than(double& last) {
    double now = now_seconds();
    // Covers a clock that stood still or was set back: with `last` at 100.0 and `now` at 100.0 the
    // result is 100.000001. For a `last` so large that adding 1e-6 is lost in rounding, nextafter
    // still gives a greater value.
    if (now <= last) now = std::max(last + 1e-6, std::nextafter(last, HUGE_VAL));
    last = now;
    return now;
}

// The objects of a list member, at most `limit` of them; anything but a list reads as empty.
std::vector<Json> object_entries(const Json& parent, const char* key, size_t limit) {
    std::vector<Json> out;
    const Json* list = json_find(parent, key);
    if (!list || !list->is_array()) return out;
    for (const Json& entry : *list) {
        // The limit counts objects kept, not positions in the list: from [1, {a}, {b}] with limit
        // 1 the result is {a}. The entries are copies and do not depend on `parent`.
        if (out.size() >= limit) break;
        if (entry.is_object()) out.push_back(entry);
    }
    return out;
}

}  // namespace user_library

using namespace user_library;

namespace {

const QString POSES = QStringLiteral("poses");
const QString SHAPES = QStringLiteral("shapes");

QString default_root() {
    // Qt returns an empty path when it cannot determine the location; the home folder then serves
    // as the base.
    QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty()) base = QDir::home().filePath(QStringLiteral(".ombrevale2d"));
    return QDir(base).filePath(QStringLiteral("user_library"));
}

// Id128 writes the UUID as 32 hex digits without braces or dashes, so the id can also serve as a
// file name.
QString uuid_id(const QString& prefix) { return prefix + QUuid::createUuid().toString(QUuid::Id128); }

// An empty kind means poses, as does any spelling starting with "pose" in any case; everything
// else is taken as shapes.
bool lists_poses(const QString& kind) { return kind.isEmpty() || kind.toLower().startsWith(QLatin1String("pose")); }

// `updated` of a record; anything but a number counts as 0.
double record_time(const Json& record) {
    const Json* value = json_find(record, "updated");
    if (!value || !value->is_number()) return 0.0;
    const double t = value->get<double>();
    // A NaN would compare false against every time and break the ordering that the sort in items()
    // relies on.
    return std::isfinite(t) ? t : 0.0;
}

Json index_list(const std::vector<Json>& records) {
    Json list = Json::array();
    // New records are inserted at the front, so the cap cuts from the end, where the earliest
    // inserted ones are.
    const size_t count = std::min<size_t>(records.size(), UserLibraryStore::MAX_LIBRARY_ITEMS);
    for (size_t i = 0; i < count; ++i) list.push_back(records[i]);
    return list;
}

QString pose_target(const QString& target) {
    if (target == QLatin1String("layer") || target == QLatin1String("group") || target == QLatin1String("camera"))
        return target;
    return QStringLiteral("layer");
}

}  // namespace

// Both paths are derived from `root`, and members are initialised in the order of their
// declaration, so `root` has to be declared before them.
UserLibraryStore::UserLibraryStore(const QString& root_folder)
    : root(root_folder.isEmpty() ? default_root() : root_folder),
      shapes_dir(QDir(root).filePath(QStringLiteral("shapes"))),
      index_path(QDir(root).filePath(QStringLiteral("library.json"))),
      new_id(uuid_id) {
    QDir().mkpath(shapes_dir);
}

// Keeps ASCII letters, digits, spaces and the signs _ . - and drops everything else: "Été 2!"
// becomes "t 2". A name with none of these characters gives the fallback.
QString UserLibraryStore::_safe_title(const QString& value, const QString& fallback) {
    QString kept;
    kept.reserve(value.size());
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == ' ' || u == '_' ||
            u == '.' || u == '-')
            kept.append(c);
    }
    qsizetype first = 0;
    qsizetype end = kept.size();
    while (first < end && kept[first] == QLatin1Char(' ')) ++first;
    while (end > first && kept[end - 1] == QLatin1Char(' ')) --end;
    // Trimming comes before the cut, so leading spaces do not use up the permitted length.
    const QString cleaned = kept.mid(first, std::min<qsizetype>(end - first, MAX_NAME_LENGTH));
    return cleaned.isEmpty() ? fallback : cleaned;
}

// Takes a title straight from a JSON record; a value that is no string is used in its JSON text
// form, then filtered like any other title.
QString UserLibraryStore::_safe_title(const Json* value, const QString& fallback) {
    if (!value || value->is_null()) return fallback;
    return _safe_title(value->is_string() ? to_qstring(value->get<std::string>()) : json_text(*value), fallback);
}

QString UserLibraryStore::_shape_file_name(const Json& record) {
    const Json* file = json_find(record, "file");
    if (!file || file->is_null()) return {};
    const QString text = file->is_string() ? to_qstring(file->get<std::string>()) : json_text(*file);
    // Both separators count on every platform: "shapes/a.png" gives "a.png" and "..\..\x.png"
    // gives "x.png". With neither present `cut` is -1 and the whole text is kept.
    const qsizetype cut = std::max(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\')));
    const QString name = text.mid(cut + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return {};
    return name;
}

// An empty result stands for an unusable name as well as for a missing file; export_bundle skips
// such records and shape_image returns a null picture.
QString UserLibraryStore::_shape_file_path(const Json& record) const {
    const QString name = _shape_file_name(record);
    if (name.isEmpty()) return {};
    const QString path = QDir(shapes_dir).filePath(name);
    return is_regular_file(path) ? path : QString();
}

void UserLibraryStore::_remove_shape_file(const Json& record) const {
    const QString name = _shape_file_name(record);
    if (!name.isEmpty()) remove_regular_file(QDir(shapes_dir).filePath(name));
}

LibraryIndex UserLibraryStore::_load_index() const {
    LibraryIndex index;
    std::error_code ignored;
    // No index yet is the normal state of a new library: it loads as empty and is not marked
    // damaged.
    const auto status = std::filesystem::status(fs_path(index_path), ignored);
    if (!std::filesystem::exists(status)) return index;
    // Only a file is set aside when damaged; anything else standing there is
    // left for the next write to report.
    const bool is_file = std::filesystem::is_regular_file(status);
    QFile file(index_path);
    if (!is_file || !file.open(QIODevice::ReadOnly)) {
        index.damaged = is_file;
        return index;
    }
    const QByteArray text = file.readAll();
    // readAll returns what it managed to read, so without this check a partly read index would be
    // judged by its fragment.
    if (file.error() != QFileDevice::NoError) {
        index.damaged = true;
        return index;
    }
    Json parsed;
    try {
        parsed = json_parse(text, QStringLiteral("The library index"));
    } catch (const InvalidValueError&) {
        index.damaged = true;
        return index;
    }
    if (!parsed.is_object()) {
        index.damaged = true;
        return index;
    }
    // Entries that are no objects, or that lie beyond the limit, are not loaded and so are gone
    // from the index after the next save.
    index.poses = object_entries(parsed, "poses", MAX_LIBRARY_ITEMS);
    index.shapes = object_entries(parsed, "shapes", MAX_LIBRARY_ITEMS);
    return index;
}

// The value is written in full beside the target and then renamed over it, so the target holds
// either the old text or the new one. On failure the temporary file is removed and the target
// keeps its content.
void UserLibraryStore::_atomic_json(const QString& path, const Json& value) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString temporary = path + QStringLiteral(".tmp");
    if (const QString failure = write_file(temporary, json_dump(value, 2, false)); !failure.isEmpty()) {
        remove_regular_file(temporary);
        throw FileError(QStringLiteral("Could not write %1: %2").arg(temporary, failure));
    }
    try {
        replace_file(temporary, path);
    } catch (...) {
        remove_regular_file(temporary);
        throw;
    }
}

void UserLibraryStore::_save_index(const LibraryIndex& index) const {
    Json value = Json::object();
    value["schema"] = 1;
    value["poses"] = index_list(index.poses);
    value["shapes"] = index_list(index.shapes);
    // Moves the unreadable file to "library.json.damaged", replacing an earlier one of that name,
    // so its content can still be recovered. If the move fails, the exception comes before
    // anything is written over it.
    if (index.damaged && is_regular_file(index_path)) {
        replace_file(index_path, index_path + QStringLiteral(".damaged"));
    }
    _atomic_json(index_path, value);
}

std::vector<Json> UserLibraryStore::items(const QString& kind) const {
    if (is_builtin_kind(kind)) return builtin_items(kind);
    LibraryIndex index = _load_index();
    std::vector<Json> records = lists_poses(kind) ? std::move(index.poses) : std::move(index.shapes);
    // Stable sorting keeps index order for equal times, so the record inserted last still comes
    // first. Records without a usable time count as 0 and go behind those with a positive one.
    std::stable_sort(records.begin(), records.end(),
                     [](const Json& a, const Json& b) { return record_time(a) > record_time(b); });
    return records;
}

Json UserLibraryStore::save_pose(const QString& name, const QString& target, const Json& values) {
    LibraryIndex index = _load_index();
    Json record = Json::object();
    record["id"] = to_std(new_id(QStringLiteral("pose_")));
    record["name"] = to_std(_safe_title(name, QStringLiteral("Untitled Pose")));
    record["target"] = to_std(pose_target(target));
    record["values"] = values;
    record["updated"] = now_seconds();
    index.poses.insert(index.poses.begin(), record);
    // Drops the record at the end of the list. A pose has no file of its own, so nothing else
    // needs removing.
    if (index.poses.size() > static_cast<size_t>(MAX_LIBRARY_ITEMS)) index.poses.resize(MAX_LIBRARY_ITEMS);
    _save_index(index);
    return record;
}

Json UserLibraryStore::save_shape(const QString& name, const QImage& image, const Json& metadata) {
    if (image.isNull()) throw InvalidValueError("Cannot save an empty shape");
    QImage picture = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Json meta = metadata.is_object() ? metadata : Json::object();
    // Recorded before the reduction below, unless the caller has already set them, so the metadata
    // keeps the picture's original sides while the record's "width" and "height" describe the
    // stored PNG.
    if (!meta.contains("savedWidth")) meta["savedWidth"] = picture.width();
    if (!meta.contains("savedHeight")) meta["savedHeight"] = picture.height();
    if (picture.width() > MAX_SHAPE_DIMENSION || picture.height() > MAX_SHAPE_DIMENSION) {
        picture =
            picture.scaled(MAX_SHAPE_DIMENSION, MAX_SHAPE_DIMENSION, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }

    const QString id = new_id(QStringLiteral("shape_"));
    const QString file_name = id + QStringLiteral(".png");
    const QString target = QDir(shapes_dir).filePath(file_name);
    // Written under a temporary name first, so a partial PNG does not appear under the name a
    // record would use.
    const QString temporary = target + QStringLiteral(".tmp");
    QDir().mkpath(shapes_dir);
    const QByteArray png = png_bytes(picture);
    // The test for an empty encoding comes first, so a failed encoding does not create a file at
    // all.
    if (png.isEmpty() || !write_file(temporary, png).isEmpty()) {
        remove_regular_file(temporary);
        throw FileError("The shape PNG could not be written");
    }
    try {
        replace_file(temporary, target);
    } catch (...) {
        remove_regular_file(temporary);
        throw;
    }

    // Loaded once the picture is in place; a picture that could not be written has already thrown
    // and leaves the index as it was.
    LibraryIndex index = _load_index();
    Json record = Json::object();
    record["id"] = to_std(id);
    record["name"] = to_std(_safe_title(name, QStringLiteral("Untitled Shape")));
    record["file"] = to_std(file_name);
    record["width"] = picture.width();
    record["height"] = picture.height();
    record["metadata"] = std::move(meta);
    record["updated"] = now_seconds();
    index.shapes.insert(index.shapes.begin(), record);
    std::vector<Json> dropped;
    // The records pushed out are kept aside, because their file names are still needed after the
    // index has been saved.
    while (index.shapes.size() > static_cast<size_t>(MAX_LIBRARY_ITEMS)) {
        dropped.push_back(std::move(index.shapes.back()));
        index.shapes.pop_back();
    }
    _save_index(index);
    // Only once the index no longer names them.
    for (const Json& gone : dropped) _remove_shape_file(gone);
    return record;
}

Json UserLibraryStore::import_shape_file(const QString& path, const QString& name) {
    const QFileInfo info(path);
    const QString format = info.suffix().toLower();
    if (format != QLatin1String("png") && format != QLatin1String("jpg") && format != QLatin1String("jpeg"))
        throw InvalidValueError("Only PNG and JPG images can be imported into My Shapes");
    if (!info.isFile()) throw FileError("The selected image does not exist");

    QImageReader reader(path);
    // Applies the orientation stored in the image, so "sourceWidth" and "sourceHeight" below are
    // those of the upright picture.
    reader.setAutoTransform(true);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        // The decoder's own message is preferred; the general text stands in when it is blank.
        const QString reason = reader.errorString().trimmed();
        throw InvalidValueError(reason.isEmpty() ? QStringLiteral("The selected image could not be decoded") : reason);
    }
    if (picture.width() < 1 || picture.height() < 1)
        throw InvalidValueError("The selected image has invalid dimensions");

    Json meta = Json::object();
    meta["imported"] = true;
    meta["sourceFile"] = to_std(info.fileName());
    meta["sourceFormat"] = to_std(format);
    meta["sourceWidth"] = picture.width();
    meta["sourceHeight"] = picture.height();
    // completeBaseName removes just the last suffix, so "my.cat.png" is titled "my.cat".
    // save_shape filters the title and reduces the picture if it is too large.
    return save_shape(name.isEmpty() ? info.completeBaseName() : name, picture, meta);
}

QImage UserLibraryStore::shape_image(const Json& item) const {
    QImage picture;
    // Built-in items have no file in the shapes folder and are drawn from their key. A missing or
    // unreadable user picture ends as a null image, not as an exception.
    if (json_flag_or(item, "builtin", false)) {
        picture = render_builtin_shape(json_text_or(item, "shapeKey", QString()));
    } else {
        const QString path = _shape_file_path(item);
        if (!path.isEmpty()) picture.load(path);
    }
    if (picture.isNull()) return {};
    return picture.format() == QImage::Format_ARGB32_Premultiplied
               ? picture
               : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Returns false when nothing was deleted: for built-in items, which are not kept in the index, and
// for an unknown id. A failed save throws instead.
bool UserLibraryStore::delete_item(const QString& kind, const QString& item_id) {
    if (is_builtin_kind(kind) || item_id.startsWith(QLatin1String("builtin_"))) return false;
    const bool poses = lists_poses(kind);
    LibraryIndex index = _load_index();
    std::vector<Json>& records = poses ? index.poses : index.shapes;
    const auto found = std::find_if(records.begin(), records.end(), [&](const Json& record) {
        const Json* id = json_find(record, "id");
        return id && json_text(*id) == item_id;
    });
    if (found == records.end()) return false;
    // Copied because erase() destroys the record, while its file name is needed further down.
    const Json removed = *found;
    records.erase(found);
    _save_index(index);
    // Follows the save, so if saving fails the record on disk still has its picture.
    if (!poses) _remove_shape_file(removed);
    return true;
}

}  // namespace ov
