#pragma once
// The artist's own poses and shapes, kept outside any project in one folder
// per user: "library.json" indexes them, "shapes/<id>.png" holds each shape's
// picture. Every operation reads the index afresh and writes it whole; the
// store keeps nothing between calls. The built-in catalogue is listed and
// drawn through the same calls. Bundles carry the whole library as one ZIP.

#include <QImage>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "core/json_util.h"

namespace ov {

inline constexpr const char* LIBRARY_BUNDLE_SCHEMA = "ombrevale-pose-shape-library";
inline constexpr int LIBRARY_BUNDLE_VERSION = 1;
inline constexpr qint64 MAX_BUNDLE_MEMBER_BYTES = 32ll * 1024 * 1024;
inline constexpr qint64 MAX_BUNDLE_BYTES = 256ll * 1024 * 1024;

// Items written or imported by a bundle operation.
struct LibraryBundleCounts {
    int poses = 0;
    int shapes = 0;
    bool operator==(const LibraryBundleCounts&) const = default;
};

// The two lists as read from the index, newest first.
struct LibraryIndex {
    std::vector<Json> poses;
    std::vector<Json> shapes;
    // The index file exists but could not be read as a library; it is set
    // aside before the next write instead of being overwritten.
    bool damaged = false;
};

class UserLibraryStore {
public:
    static constexpr int MAX_LIBRARY_ITEMS = 400;
    static constexpr int MAX_SHAPE_DIMENSION = 4096;
    static constexpr int MAX_NAME_LENGTH = 96;

    // The per-user folder unless `root_folder` is given; creates the root and
    // the shapes folder and reads nothing.
    explicit UserLibraryStore(const QString& root_folder = {});

    QString root;
    QString shapes_dir;
    QString index_path;
    // Makes the id of every new record from its prefix ("pose_" or "shape_"):
    // the prefix and 32 hex digits of a random UUID. Tests may replace it.
    std::function<QString(const QString& prefix)> new_id;

    // Records of a kind: "poses", "shapes" or a built-in category kind.
    std::vector<Json> items(const QString& kind) const;

    Json save_pose(const QString& name, const QString& target, const Json& values);
    Json save_shape(const QString& name, const QImage& image, const Json& metadata = Json::object());
    Json import_shape_file(const QString& path, const QString& name = {});

    // The item's picture in premultiplied ARGB32; null when it has none.
    QImage shape_image(const Json& item) const;

    // True when a record was removed.
    bool delete_item(const QString& kind, const QString& item_id);

    LibraryBundleCounts export_bundle(const QString& path) const;
    LibraryBundleCounts import_bundle(const QString& path);

    // Keeps ASCII letters, digits, space, "_", "." and "-", trims, cuts to 96
    // characters; `fallback` when nothing is left.
    static QString _safe_title(const QString& value, const QString& fallback);
    static QString _safe_title(const Json* value, const QString& fallback);
    // A bundle member name with "\" read as "/", leading, empty and "."
    // parts dropped; nullopt when nothing is left or a part is "..".
    static std::optional<QString> _safe_bundle_member(const QString& name);

    LibraryIndex _load_index() const;
    // Writes both lists (each cut to MAX_LIBRARY_ITEMS); a damaged index is
    // first renamed to "library.json.damaged".
    void _save_index(const LibraryIndex& index) const;
    // Writes `value` to "<path>.tmp" and renames it over `path`.
    static void _atomic_json(const QString& path, const Json& value);

    // The plain file name a shape record's `file` names in the shapes
    // folder, or empty when it names none.
    static QString _shape_file_name(const Json& record);
    // The full path of that file when it is a regular file, or empty.
    QString _shape_file_path(const Json& record) const;

private:
    void _remove_shape_file(const Json& record) const;
};

}  // namespace ov
