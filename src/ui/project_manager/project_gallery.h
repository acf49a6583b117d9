#pragma once
// What the project gallery reads from the files it finds: the candidate list,
// one record per card, the stored or painted preview and the cache names.
// Every file is foreign input: reads stay within the archive bounds and any
// failure leaves defaults or no picture.

#include <QImage>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>
#include <vector>

namespace ov {

// What the file system says about a path, without following it into a
// folder. mtime_ns is the modification time in nanoseconds since the epoch.
struct GalleryFileState {
    bool examined = false;  // the path exists and could be examined
    bool is_file = false;
    qint64 mtime_ns = 0;
    qint64 size = 0;
};
GalleryFileState gallery_file_state(const QString& path);

// One card's values, in the order the search text joins them. The numbers
// are unknown ("?") until the archive's project.json was read.
struct ProjectRecord {
    QString name;
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<qint64> fps;
    std::optional<qint64> start;
    std::optional<qint64> end;
    std::optional<qint64> current;
    std::optional<qint64> layers;
    QString modified = QStringLiteral("Missing");
    QString size = QStringLiteral("0 B");
    QString path;
    bool exists = false;
    bool thumbnail = false;

    // Every value's text form joined by single spaces, lower-cased.
    QString search_text() const;
    // The card's four-line tooltip.
    QString tooltip() const;
    // "{width} × {height}", with question marks while unknown.
    QString size_label() const;
};

// "0 B" for nothing; one decimal and " MB" from 1 MiB on; else whole " KB".
QString gallery_size_text(qint64 bytes);

// "~" at the start expanded to the home folder.
QString expand_home(const QString& path);
// The platform's own form of a path: its separators, no repeated separators
// and no "." components.
QString normalized_path_text(const QString& path);

// The files that get a card: recent projects, then every project file below
// the folders (not through links to folders), one per resolved path, newest
// modification first.
std::vector<QString> gallery_candidates(const QStringList& recent, const QStringList& folders);

// "<sha256>.png" naming the file's current state: resolved path,
// modification time in nanoseconds and size; the plain path text when the
// file cannot be examined.
QString gallery_cache_name(const QString& path);

}  // namespace ov
