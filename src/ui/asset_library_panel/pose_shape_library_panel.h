#pragma once
// PoseShapeLibraryPanel: browses the user's poses and shapes and the built-in
// shape categories as an icon gallery filled in small timed batches. It asks
// the window to save, apply, import and export by signal and deletes user
// items itself through its store.

#include <QIcon>
#include <QImage>
#include <QMetaType>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "core/json_util.h"
#include "core/lru_map.h"
#include "core/user_library/user_library_store.h"

class QAction;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QTimer;
class QToolButton;

Q_DECLARE_METATYPE(ov::Json)

namespace ov {

inline constexpr int LIBRARY_ICON_WIDTH = 112;
inline constexpr int LIBRARY_ICON_HEIGHT = 82;
inline constexpr int MAX_LIBRARY_THUMBNAILS = 160;

// What decides whether a reload is needed: the kind, the index file's
// modification time (ns) and size (or the built-in set's version), the query.
struct LibrarySignature {
    QString kind;
    std::int64_t stamp = 0;
    std::int64_t size = 0;
    QString query;
    bool operator==(const LibrarySignature&) const = default;
};

// The picture of a thumbnail: `source` scaled to fit the icon and centred on
// the dark backdrop; null when the source is.
QImage library_thumbnail_image(const QImage& source);

// Decodes a user shape file at icon size (the record's size fitted to the
// icon) and composes its thumbnail picture; null when it cannot be read.
// Safe on any thread.
QImage read_library_thumbnail(const QString& path, QSize record_size);

// The record's `width` x `height` as a decode size (icon size when missing or
// 0, at least 1 each).
QSize library_record_size(const Json& record);

// The cache key of a record's thumbnail.
QString library_thumbnail_key(const Json& record);

class PoseShapeLibraryPanel : public QWidget {
    Q_OBJECT

public:
    // Runs a built dialog modally; its result code. QDialog::exec until replaced.
    using ExecDialog = std::function<int(QDialog*)>;
    // Opens a built menu at a global point; the chosen action or null.
    using RunMenu = std::function<QAction*(QMenu&, const QPoint&)>;

    // The store opens `store_root`, or the per-user folder when it is empty.
    explicit PoseShapeLibraryPanel(QWidget* parent = nullptr, const QString& store_root = {});

    UserLibraryStore store;
    ExecDialog exec_dialog;
    RunMenu run_menu;

    // Reloads the gallery for the current kind and search.
    void refresh(bool force = false);
    // The kind shown ("poses" when the combo has none).
    QString current_kind() const;
    LibrarySignature signature() const;

    // Slots, public so that tests drive the timers and buttons.
    void add_batch();
    void kind_changed();
    void update_buttons();
    void save_current();
    void apply_current();
    void delete_current();
    void show_context_menu(const QPoint& position);

    QIcon shape_thumbnail(const Json& record);
    QIcon pose_icon(const QString& target);

    QComboBox* kind = nullptr;
    QComboBox* target_combo = nullptr;
    QLineEdit* search = nullptr;
    QListWidget* gallery = nullptr;
    QLineEdit* name_edit = nullptr;
    QPushButton* save_button = nullptr;
    QPushButton* apply_button = nullptr;
    QPushButton* delete_button = nullptr;
    QToolButton* import_button = nullptr;
    QToolButton* import_images_button = nullptr;
    QToolButton* export_button = nullptr;
    QToolButton* refresh_button = nullptr;
    QLabel* status = nullptr;
    QTimer* batch_timer = nullptr;
    QTimer* filter_timer = nullptr;

    std::vector<Json> pending_items;
    QString pending_kind = QStringLiteral("poses");
    QString selected_id;
    LruMap<QString, QIcon> thumbnail_cache;
    std::map<QString, QIcon> pose_icon_cache;
    std::optional<LibrarySignature> last_signature;

Q_SIGNALS:
    void save_pose_requested(const QString& name, const QString& target);
    void save_shape_requested(const QString& name);
    void apply_pose_requested(const ov::Json& record);
    void apply_shape_requested(const ov::Json& record);
    void import_requested();
    void import_images_requested();
    void export_requested();

private:
    void _build_widgets();
    void _set_status(const QString& text);
    // Runs a slot's body; no error leaves it.
    void _guarded(const char* command, const std::function<void()>& body);
    // The thumbnails of these records, user shapes decoded side by side.
    std::vector<QIcon> _batch_icons(const std::vector<Json>& records);
    void _remember_thumbnail(const QString& key, const QIcon& icon);

    QThreadPool _decode_pool;
};

}  // namespace ov
