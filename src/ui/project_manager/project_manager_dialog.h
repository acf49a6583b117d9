#pragma once
// The project gallery: recent projects and the project files below the
// folders the artist added, as thumbnail cards. It opens nothing itself; it
// asks its window to open a project or start a new scene.

#include <QDialog>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QString>
#include <deque>
#include <memory>

#include "ui/project_manager/project_gallery.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QSettings;
class QTimer;

namespace ov {

class ArchiveSession;
class DialogSeam;

class ProjectManagerDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* THUMBNAIL_ENTRY = "thumbnail.png";
    static constexpr int THUMBNAIL_WIDTH = 272;
    static constexpr int THUMBNAIL_HEIGHT = 164;
    static constexpr int CARD_WIDTH = 300;
    static constexpr int CARD_HEIGHT = 228;
    static constexpr int MAX_LEGACY_PREVIEW_LAYERS = 12;

    struct ThumbnailJob {
        quint64 generation = 0;
        QString path;
        ProjectRecord record;
    };

    // settings: the window's settings store (recentProjects, projectFolders).
    // dialogs: where boxes, the folder choice and "Open Folder" go; the
    // process-wide seam when null.
    explicit ProjectManagerDialog(QSettings* settings, QWidget* parent = nullptr, DialogSeam* dialogs = nullptr);
    ~ProjectManagerDialog() override;

    QSettings* settings = nullptr;
    QLineEdit* search = nullptr;
    QListWidget* gallery = nullptr;
    QLabel* summary = nullptr;
    QString _cache_dir;  // empty when no cache folder could be made
    quint64 _thumbnail_generation = 0;
    std::deque<ThumbnailJob> _thumbnail_queue;
    // Single shot: 0 ms after a refresh, 1 ms between two thumbnails.
    QTimer* _thumbnail_timer = nullptr;

    // Card values read from the file; every project value keeps its default
    // when the archive or its project.json cannot be read.
    static ProjectRecord _metadata(const QString& path);
    // The picture for an existing project file: the cache file of its current
    // state, else the stored thumbnail, else a preview painted from its
    // frames (then written to the cache). Null when none can be read.
    QImage _thumbnail(const QString& path) const;
    // A preview painted from at most 12 stored frames at the current frame;
    // null when nothing was painted on a transparent canvas.
    static QImage _legacy_thumbnail(ArchiveSession& session, const QByteArray& project_json);
    static QImage _placeholder(const ProjectRecord& record);
    static QImage _card_icon(const QImage& image);
    // The cache file for the path's current state; empty without a cache folder.
    QString _cache_file(const QString& path) const;

    // The card context menu's entries, acting on the selected card.
    std::unique_ptr<QMenu> _card_menu();

Q_SIGNALS:
    void open_requested(const QString& path);
    void new_requested();

public Q_SLOTS:
    void refresh();
    // One queued thumbnail per call; the timer calls it.
    void _load_next_thumbnail();

    void _open_selected();
    void _request_new();
    void _add_folder();
    void _remove_missing();
    void _open_folder();
    void _remove_from_recent();
    void _show_card_menu(const QPoint& pos);

private:
    QString _selected_path() const;
    QListWidgetItem* _item_for_path(const QString& path) const;
    QIcon _placeholder_icon(const ProjectRecord& record);

    DialogSeam* _dialogs;
    // Placeholder cards differ only by their text.
    QHash<QString, QIcon> _placeholder_icons;
};

}  // namespace ov
