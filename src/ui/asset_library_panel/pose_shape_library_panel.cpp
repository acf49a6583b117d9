/*
 * Loads the records of the chosen kind, narrows them by the search text and turns them into
 * gallery items a batch at a time on the GUI thread. A change of kind, a pause in typing or the
 * Refresh button leads to refresh(), which fills pending_items and starts batch_timer; add_batch()
 * then takes records from the front and restarts the timer until none remain. A signature of the
 * index file and the query lets an unforced refresh stop early. Thumbnails go through a cache
 * whose key changes with the record, and selected_id carries the selection over a reload. Widgets
 * and timers must exist before the first refresh, so the constructor builds them first.
 */
#include "ui/asset_library_panel/pose_shape_library_panel.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <QFuture>
#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <limits>
#include <system_error>

#include "core/builtin_shape_library/builtin_catalogue.h"
#include "core/user_library/user_library_files.h"
#include "ui/main_window/app_context.h"

namespace ov {

namespace {

// These strings are the combo's item data and also the kinds passed to the store, so they must
// match what the store accepts.
const QString POSES = QStringLiteral("poses");
const QString SHAPES = QStringLiteral("shapes");
const QColor BACKDROP(QStringLiteral("#1A1D22"));
// A gallery item carries its id and its whole record, so applying or deleting it needs no search
// through the records.
constexpr int ID_ROLE = Qt::UserRole;
constexpr int RECORD_ROLE = Qt::UserRole + 1;
// Typing restarts the single-shot timer, so the search runs 120 ms after the last change of the
// text.
constexpr int FILTER_INTERVAL_MS = 120;

// A stored number as a finite double held within [low, high]; `fallback`
// when it is missing, no number or not finite.
double bounded_number(const Json& record, const char* key, double fallback, double low, double high) {
    const Json* value = json_find(record, key);
    if (!value) return fallback;
    double number = fallback;
    try {
        number = json_number(*value);
    } catch (const std::exception&) {
        return fallback;
    }
    // NaN compares false with both bounds and would pass through clamp unchanged, and the callers
    // convert the result to an integer, which is undefined for NaN.
    if (!std::isfinite(number)) return fallback;
    // The fallback is returned unclamped, so a caller must choose one inside its own range; 0.0 is
    // used here.
    return std::clamp(number, low, high);
}

// A shape may need a file decoded, a built-in has to be drawn, and poses share one cached icon per
// target, so the batches grow in that order. Twenty shapes arrive as 8, 8 and 4.
int batch_size(const QString& kind) {
    if (kind == SHAPES) return 8;
    if (is_builtin_kind(kind)) return 12;
    return 28;
}

// The search in refresh() reads the name with an empty fallback instead, so an unnamed record
// shows as "Untitled" but is not found under that word.
QString record_name(const Json& record) { return json_text_or(record, "name", QStringLiteral("Untitled")); }

QString record_id(const Json& record) { return json_text_or(record, "id", QString()); }

}  // namespace

// The limit of 1e9 fits an int, which keeps the casts defined. Fractions are cut before the zero
// test, so 0.5 counts as missing. A record with no width and a height of 50 gives 112 x 50, and a
// width of -5 gives 1.
QSize library_record_size(const Json& record) {
    const double limit = 1e9;
    int width = static_cast<int>(bounded_number(record, "width", 0.0, -limit, limit));
    int height = static_cast<int>(bounded_number(record, "height", 0.0, -limit, limit));
    if (width == 0) width = LIBRARY_ICON_WIDTH;
    if (height == 0) height = LIBRARY_ICON_HEIGHT;
    return {std::max(1, width), std::max(1, height)};
}

// A record saved again with a new "updated" time gets a new key, so its old picture is no longer
// found. Two changes within the same millisecond share a key unless another part differs.
QString library_thumbnail_key(const Json& record) {
    // Whole milliseconds, clamped before the conversion.
    const double seconds = bounded_number(record, "updated", 0.0, -9.0e15, 9.0e15);
    // The clamp leaves at most 9.0e18 after the multiplication, below the 64-bit limit of about
    // 9.22e18. 1.2345 seconds becomes 1234.
    const auto updated_ms = static_cast<std::int64_t>(seconds * 1000.0);
    const QString file = QFileInfo(json_text_or(record, "file", QString())).fileName();
    // The separator is a control character, so neighbouring parts cannot run together into the key
    // of another record.
    return QStringList{record_id(record), QString::number(updated_ms), file,
                       json_text_or(record, "shapeKey", QString()), QString::number(BUILTIN_LIBRARY_VERSION)}
        .join(QChar(0x1f));
}

// Smaller pictures are enlarged too. A 400 x 200 source is bound by its width (112 / 400 = 0.28),
// becomes 112 x 56 and is drawn at x 0, y 13, leaving equal bands above and below.
QImage library_thumbnail_image(const QImage& source) {
    if (source.isNull()) return {};
    const QImage scaled =
        source.scaled(LIBRARY_ICON_WIDTH, LIBRARY_ICON_HEIGHT, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage backdrop(LIBRARY_ICON_WIDTH, LIBRARY_ICON_HEIGHT, QImage::Format_ARGB32_Premultiplied);
    backdrop.fill(BACKDROP);
    QPainter painter(&backdrop);
    painter.drawImage((LIBRARY_ICON_WIDTH - scaled.width()) / 2, (LIBRARY_ICON_HEIGHT - scaled.height()) / 2, scaled);
    return backdrop;
}

// The decode size comes from the record, not from the file, so the recorded width and height must
// have the picture's proportions or the thumbnail is stretched.
QImage read_library_thumbnail(const QString& path, QSize record_size) {
    if (path.isEmpty()) return {};
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize decode = record_size.scaled(LIBRARY_ICON_WIDTH, LIBRARY_ICON_HEIGHT, Qt::KeepAspectRatio);
    // Fitting a very long picture can round one side to nothing: 4096 x 10 becomes 112 x 0, and
    // this raises it to 112 x 1.
    decode = decode.expandedTo(QSize(1, 1));
    reader.setScaledSize(decode);
    // A failed read gives a null image, which passes through the composing step as null.
    return library_thumbnail_image(reader.read());
}

PoseShapeLibraryPanel::PoseShapeLibraryPanel(QWidget* parent, const QString& store_root)
    : QWidget(parent), store(store_root) {
    setObjectName(QStringLiteral("PoseShapeLibraryPanel"));
    setMinimumWidth(240);
    // Both hooks are called without a check, so a replacement must be callable. They let a caller
    // answer dialogs and menus without opening them.
    exec_dialog = [](QDialog* dialog) { return dialog->exec(); };
    run_menu = [](QMenu& menu, const QPoint& at) { return menu.exec(at); };
    // The panel has a pool of its own, so the wait in _batch_icons() does not queue behind tasks
    // in the global pool.
    _decode_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));

    batch_timer = new QTimer(this);
    // One shot per batch: add_batch() restarts the timer while records remain, so a new batch
    // cannot fall due while one is still being built.
    batch_timer->setSingleShot(true);
    connect(batch_timer, &QTimer::timeout, this, [this] { _guarded("Fill the library", [this] { add_batch(); }); });
    filter_timer = new QTimer(this);
    filter_timer->setSingleShot(true);
    filter_timer->setInterval(FILTER_INTERVAL_MS);
    connect(filter_timer, &QTimer::timeout, this, [this] { _guarded("Search the library", [this] { refresh(); }); });

    _build_widgets();
    // The combo got its items before its signal was connected, so nothing has been loaded yet.
    // This call sets the visible controls and starts the first load.
    kind_changed();
}

// Runs once, from the constructor, and fills the widget pointers that the other methods use. The
// signals are connected last, so filling the combos does not start a reload.
void PoseShapeLibraryPanel::_build_widgets() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);

    auto* title_row = new QHBoxLayout();
    auto* title = new QLabel(QStringLiteral("Pose, Shape & Symbol Libraries"), this);
    title->setObjectName(QStringLiteral("PanelTitle"));
    title_row->addWidget(title);
    title_row->addStretch(1);
    auto tool_button = [this](const QString& text, const QString& tip) {
        auto* button = new QToolButton(this);
        button->setText(text);
        button->setToolTip(tip);
        return button;
    };
    import_button = tool_button(QStringLiteral("Import"),
                                QStringLiteral("Import a portable Ombrevale pose and shape library"));
    import_images_button =
        tool_button(QStringLiteral("Import Images"), QStringLiteral("Import PNG and JPG pictures into My Shapes"));
    export_button = tool_button(QStringLiteral("Export Library"),
                                QStringLiteral("Export all user poses and shapes as one portable library"));
    title_row->addWidget(import_button);
    title_row->addWidget(import_images_button);
    title_row->addWidget(export_button);
    layout->addLayout(title_row);

    auto* source_row = new QHBoxLayout();
    kind = new QComboBox(this);
    kind->setMinimumContentsLength(17);
    // The first item added becomes the current one, so the panel opens on the poses. The code
    // works with the item data; the label is for display.
    kind->addItem(QStringLiteral("My Poses"), POSES);
    kind->addItem(QStringLiteral("My Shapes"), SHAPES);
    const OrderedMap<QString, QString> labels = category_labels();
    for (const auto& [category, label] : labels) kind->addItem(label, category);
    target_combo = new QComboBox(this);
    // The data strings go out with save_pose_requested; the labels can change without affecting
    // them.
    target_combo->addItem(QStringLiteral("Active Layer"), QStringLiteral("layer"));
    target_combo->addItem(QStringLiteral("Active Group"), QStringLiteral("group"));
    target_combo->addItem(QStringLiteral("Camera"), QStringLiteral("camera"));
    source_row->addWidget(kind, 1);
    source_row->addWidget(target_combo, 1);
    layout->addLayout(source_row);

    search = new QLineEdit(this);
    search->setClearButtonEnabled(true);
    search->setPlaceholderText(QStringLiteral("Search poses, shapes, and comic symbols"));
    layout->addWidget(search);

    gallery = new QListWidget(this);
    gallery->setObjectName(QStringLiteral("AssetGallery"));
    gallery->setViewMode(QListView::IconMode);
    gallery->setResizeMode(QListView::Adjust);
    gallery->setMovement(QListView::Static);
    gallery->setIconSize(QSize(LIBRARY_ICON_WIDTH, LIBRARY_ICON_HEIGHT));
    // The cell leaves 33 pixels beside and 40 below the 112 x 82 icon for spacing and the wrapped
    // name, so a change of icon size needs a change here.
    gallery->setGridSize(QSize(145, 122));
    gallery->setSpacing(3);
    gallery->setWordWrap(true);
    // The view measures one item and uses its size for the others, which saves layout work in long
    // lists.
    gallery->setUniformItemSizes(true);
    gallery->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Without this policy the view does not emit customContextMenuRequested, which is connected
    // below.
    gallery->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(gallery, 1);

    auto* save_box = new QFrame(this);
    save_box->setObjectName(QStringLiteral("InsetPanel"));
    auto* save_layout = new QHBoxLayout(save_box);
    save_layout->setContentsMargins(7, 7, 7, 7);
    name_edit = new QLineEdit(save_box);
    name_edit->setPlaceholderText(QStringLiteral("New library item name"));
    save_button = new QPushButton(QStringLiteral("Save Current"), save_box);
    save_layout->addWidget(name_edit, 1);
    save_layout->addWidget(save_button);
    layout->addWidget(save_box);

    auto* action_row = new QHBoxLayout();
    apply_button = new QPushButton(QStringLiteral("Apply"), this);
    apply_button->setDefault(true);
    delete_button = new QPushButton(QStringLiteral("Delete"), this);
    refresh_button = new QToolButton(this);
    refresh_button->setText(QStringLiteral("Refresh"));
    action_row->addWidget(apply_button, 1);
    action_row->addWidget(delete_button);
    action_row->addWidget(refresh_button);
    layout->addLayout(action_row);

    status = new QLabel(this);
    status->setObjectName(QStringLiteral("MutedLabel"));
    status->setWordWrap(true);
    layout->addWidget(status);

    // Import and export clicks are passed straight on as the panel's own signals; the panel does
    // no work for them.
    connect(import_button, &QToolButton::clicked, this, &PoseShapeLibraryPanel::import_requested);
    connect(import_images_button, &QToolButton::clicked, this, &PoseShapeLibraryPanel::import_images_requested);
    connect(export_button, &QToolButton::clicked, this, &PoseShapeLibraryPanel::export_requested);
    connect(save_button, &QPushButton::clicked, this, &PoseShapeLibraryPanel::save_current);
    connect(apply_button, &QPushButton::clicked, this, &PoseShapeLibraryPanel::apply_current);
    connect(delete_button, &QPushButton::clicked, this,
            [this] { _guarded("Delete the library item", [this] { delete_current(); }); });
    connect(refresh_button, &QToolButton::clicked, this,
            [this] { _guarded("Refresh the library", [this] { refresh(true); }); });
    connect(gallery, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // apply_current() works on the current item, so the item that was double-clicked is made
        // current first.
        gallery->setCurrentItem(item);
        apply_current();
    });
    connect(gallery, &QListWidget::itemSelectionChanged, this, &PoseShapeLibraryPanel::update_buttons);
    connect(gallery, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The position is captured by reference, which holds because the body runs before the slot
        // returns.
        _guarded("Open the library menu", [&] { show_context_menu(at); });
    });
    connect(search, &QLineEdit::textChanged, this, [this] { filter_timer->start(); });
    connect(kind, &QComboBox::currentIndexChanged, this,
            [this] { _guarded("Change the library kind", [this] { kind_changed(); }); });
}

QString PoseShapeLibraryPanel::current_kind() const {
    const QString value = kind ? kind->currentData().toString() : QString();
    return value.isEmpty() ? POSES : value;
}

// The query is trimmed and case-folded, so typing a trailing space or changing the case gives an
// equal signature and no reload.
LibrarySignature PoseShapeLibraryPanel::signature() const {
    LibrarySignature out;
    out.kind = current_kind();
    out.query = search ? search->text().trimmed().toCaseFolded() : QString();
    if (is_builtin_kind(out.kind)) {
        out.stamp = BUILTIN_LIBRARY_VERSION;
        out.size = -1;
        return out;
    }
    // The error-code overloads do not throw. If the index is missing or cannot be examined, stamp
    // and size both stay 0, so two such signatures still compare equal.
    std::error_code error;
    const std::filesystem::path index = user_library::fs_path(store.index_path);
    const auto written = std::filesystem::last_write_time(index, error);
    if (error) return out;
    const auto bytes = std::filesystem::file_size(index, error);
    if (error) return out;
    out.stamp = std::chrono::duration_cast<std::chrono::nanoseconds>(written.time_since_epoch()).count();
    out.size = static_cast<std::int64_t>(bytes);
    return out;
}

// Slots run from Qt's event loop, which does not support exceptions passing through it, so slots
// that may throw go through here. The command text names the action.
void PoseShapeLibraryPanel::_guarded(const char* command, const std::function<void()>& body) {
    run_command(this, QString::fromUtf8(command), body);
}

void PoseShapeLibraryPanel::_set_status(const QString& text) {
    if (status) status->setText(text);
}

// Saving and deleting make sense for the two user kinds, the target for poses alone, and image
// import for shapes alone. The forced refresh then loads the new kind.
void PoseShapeLibraryPanel::kind_changed() {
    const QString shown = current_kind();
    const bool user_kind = shown == POSES || shown == SHAPES;
    target_combo->setVisible(shown == POSES);
    name_edit->setVisible(user_kind);
    save_button->setVisible(user_kind);
    delete_button->setVisible(user_kind);
    import_images_button->setVisible(shown == SHAPES);
    save_button->setText(shown == POSES ? QStringLiteral("Save Current Pose") : QStringLiteral("Save Selected Shape"));
    refresh(true);
}

// Looks at the current item, not at the selection. refresh() and add_batch() call it themselves,
// so the buttons are right after the gallery was emptied or filled.
void PoseShapeLibraryPanel::update_buttons() {
    const bool has_item = gallery->currentItem() != nullptr;
    apply_button->setEnabled(has_item);
    delete_button->setEnabled(has_item && !is_builtin_kind(current_kind()));
}

void PoseShapeLibraryPanel::refresh(bool force) {
    // The signature is taken before the records are read. If the index is written in between, the
    // stored signature is the older one and the next refresh reloads.
    const LibrarySignature now = signature();
    // An empty gallery does not take this shortcut, so a search without matches is read again even
    // when nothing changed.
    if (!force && last_signature && *last_signature == now && gallery->count() > 0) return;
    // The id is kept as text because clear() below deletes the items.
    QListWidgetItem* current = gallery->currentItem();
    selected_id = current ? current->data(ID_ROLE).toString() : QString();

    // Reading and filtering come before the gallery is touched, so if the store throws, the shown
    // items and the last signature stay as they were.
    std::vector<Json> records = store.items(now.kind);
    if (!now.query.isEmpty()) {
        std::erase_if(records, [&](const Json& record) {
            return !json_text_or(record, "name", QString()).toCaseFolded().contains(now.query);
        });
    }
    pending_items = std::move(records);
    pending_kind = now.kind;
    last_signature = now;

    // Stops a batch still due from the previous load; the new records are already in
    // pending_items.
    batch_timer->stop();
    gallery->clear();
    _set_status(pending_items.empty() ? QStringLiteral("No matching items") : QStringLiteral("Loading library\u2026"));
    update_buttons();
    // A delay of 0 runs the first batch on the next turn of the event loop, so the caller gets
    // control back before any icon is made.
    batch_timer->start(0);
}

void PoseShapeLibraryPanel::add_batch() {
    if (pending_items.empty()) {
        _set_status(QStringLiteral("%1 item(s)").arg(gallery->count()));
        update_buttons();
        return;
    }
    // Thirty poses go as 28 and then 2; the minimum keeps the iterators below within the list.
    const std::size_t take = std::min(pending_items.size(), static_cast<std::size_t>(batch_size(pending_kind)));
    std::vector<Json> batch(std::make_move_iterator(pending_items.begin()),
                            std::make_move_iterator(pending_items.begin() + static_cast<std::ptrdiff_t>(take)));
    // The records leave the queue before their icons are made. If that throws, the timer is not
    // restarted and loading stops until the store is read again.
    pending_items.erase(pending_items.begin(), pending_items.begin() + static_cast<std::ptrdiff_t>(take));

    gallery->setUpdatesEnabled(false);
    try {
        // The icons of the whole batch are ready before its first item is added, and icons[i]
        // belongs to batch[i].
        const std::vector<QIcon> icons = _batch_icons(batch);
        for (std::size_t i = 0; i < batch.size(); ++i) {
            const Json& record = batch[i];
            const QString name = record_name(record);
            auto* item = new QListWidgetItem(icons[i], name);
            item->setToolTip(name);
            item->setData(ID_ROLE, record_id(record));
            item->setData(RECORD_ROLE, QVariant::fromValue(record));
            // The item is created without a parent; from here on the gallery owns it.
            gallery->addItem(item);
            // The old selection comes back when the batch holding its record arrives, which may be
            // well after the first one.
            if (!selected_id.isEmpty() && record_id(record) == selected_id) gallery->setCurrentItem(item);
        }
    } catch (...) {
        // Painting must be switched on again before the error goes on, or the gallery would stay
        // frozen.
        gallery->setUpdatesEnabled(true);
        gallery->viewport()->update();
        throw;
    }
    gallery->setUpdatesEnabled(true);
    gallery->viewport()->update();

    if (!pending_items.empty()) {
        _set_status(QStringLiteral("Loading\u2026 %1 items").arg(gallery->count()));
        // The pause returns to the event loop between batches, so input and painting are handled
        // during a long load.
        batch_timer->start(1);
    } else {
        _set_status(QStringLiteral("%1 item(s)").arg(gallery->count()));
        update_buttons();
    }
}

// Works in three passes: look up or start the user shapes, collect their pictures, then make the
// built-ins. It goes by pending_kind, which was set together with the records, not by what the
// combo shows now.
std::vector<QIcon> PoseShapeLibraryPanel::_batch_icons(const std::vector<Json>& records) {
    std::vector<QIcon> icons(records.size());
    if (pending_kind == POSES) {
        for (std::size_t i = 0; i < records.size(); ++i)
            icons[i] = pose_icon(json_text_or(records[i], "target", QStringLiteral("layer")));
        return icons;
    }
    // User shape files missing from the cache are decoded side by side and
    // joined here; everything else is made in order on this thread.
    struct Decode {
        std::size_t index;
        QString key;
        QFuture<QImage> picture;
    };
    std::vector<Decode> decodes;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Json& record = records[i];
        if (json_flag_or(record, "builtin", false)) continue;
        const QString key = library_thumbnail_key(record);
        if (QIcon* hit = thumbnail_cache.get(key)) {
            // The icon is copied at once because the pointer leads into the cache, which changes
            // further down.
            icons[i] = *hit;
            continue;
        }
        // Path and size are worked out here and captured by value, so a worker touches neither the
        // store, the record nor the cache.
        const QString path = store._shape_file_path(record);
        const QSize size = library_record_size(record);
        decodes.push_back({i, key, QtConcurrent::run(&_decode_pool, [path, size] {
                               return read_library_thumbnail(path, size);
                           })});
    }
    for (Decode& decode : decodes) {
        // Waits for this decode. Results are taken in record order whatever order they finish in.
        const QImage picture = decode.picture.result();
        // Workers return a QImage because a QPixmap belongs on the GUI thread. An unreadable file
        // gives an empty icon, which is cached too, so it is not tried again while its entry
        // lasts.
        icons[decode.index] = picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture));
        _remember_thumbnail(decode.key, icons[decode.index]);
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (json_flag_or(records[i], "builtin", false)) icons[i] = shape_thumbnail(records[i]);
    }
    return icons;
}

// Gallery items hold their own copy of the icon, so an entry dropped from the cache costs no more
// than making the picture again at a later load.
void PoseShapeLibraryPanel::_remember_thumbnail(const QString& key, const QIcon& icon) {
    thumbnail_cache.put(key, icon);
    thumbnail_cache.trim(MAX_LIBRARY_THUMBNAILS, -1, [](const QString&) { return false; });
}

// Does for one record, on the calling thread, what _batch_icons() does for many. Both must use the
// same key and treat a null picture alike, since they share the cache.
QIcon PoseShapeLibraryPanel::shape_thumbnail(const Json& record) {
    const QString key = library_thumbnail_key(record);
    if (QIcon* hit = thumbnail_cache.get(key)) return *hit;
    QImage picture;
    if (json_flag_or(record, "builtin", false)) {
        picture = library_thumbnail_image(store.shape_image(record));
    } else {
        picture = read_library_thumbnail(store._shape_file_path(record), library_record_size(record));
    }
    const QIcon icon = picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture));
    _remember_thumbnail(key, icon);
    return icon;
}

// The icon depends on the target alone, not on the pose's values, so poses with the same target
// share one picture.
QIcon PoseShapeLibraryPanel::pose_icon(const QString& target) {
    if (auto found = pose_icon_cache.find(target); found != pose_icon_cache.end()) return found->second;
    QPixmap pixmap(LIBRARY_ICON_WIDTH, LIBRARY_ICON_HEIGHT);
    pixmap.fill(BACKDROP);
    {
        // The inner block ends the painter before the pixmap is handed to the icon.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(QStringLiteral("#E83E6C")), 3.0));
        painter.setBrush(Qt::NoBrush);
        // The coordinates are fixed for a 112 x 82 icon: x 56 is the middle, the head spans y 12
        // to 30 where the body line begins, and the feet end at 74. They do not follow a change of
        // the icon constants.
        painter.drawEllipse(QPointF(56, 21), 9, 9);
        painter.drawLine(QPointF(56, 30), QPointF(56, 55));
        painter.drawLine(QPointF(56, 36), QPointF(36, 46));
        painter.drawLine(QPointF(56, 36), QPointF(76, 44));
        painter.drawLine(QPointF(56, 55), QPointF(42, 74));
        painter.drawLine(QPointF(56, 55), QPointF(70, 74));
        painter.setPen(QColor(QStringLiteral("#AEB4BD")));
        // Raises the first letter, so "group" is drawn as "Group"; an empty target stays empty.
        const QString word = target.isEmpty() ? target : target.left(1).toUpper() + target.mid(1);
        painter.drawText(QRect(5, 3, 102, 16), Qt::AlignRight | Qt::AlignVCenter, word);
    }
    const QIcon icon(pixmap);
    pose_icon_cache.emplace(target, icon);
    return icon;
}

// Emits the request and neither saves nor reloads. An empty name is passed on as it is, and a
// built-in kind does nothing.
void PoseShapeLibraryPanel::save_current() {
    const QString name = name_edit->text().trimmed();
    const QString shown = current_kind();
    if (shown == POSES) {
        QString target = target_combo->currentData().toString();
        if (target.isEmpty()) target = QStringLiteral("layer");
        Q_EMIT save_pose_requested(name, target);
    } else if (shown == SHAPES) {
        Q_EMIT save_shape_requested(name);
    }
}

void PoseShapeLibraryPanel::apply_current() {
    QListWidgetItem* item = gallery->currentItem();
    if (!item) return;
    // The record is the copy taken when the item was loaded, not a fresh read of the index.
    const QVariant data = item->data(RECORD_ROLE);
    if (!data.canConvert<Json>()) return;
    const Json record = data.value<Json>();
    if (!record.is_object()) return;
    if (current_kind() == POSES) {
        Q_EMIT apply_pose_requested(record);
    } else {
        // Built-in items take this way too, so the receiver gets user shapes and built-ins through
        // one signal.
        Q_EMIT apply_shape_requested(record);
    }
}

void PoseShapeLibraryPanel::delete_current() {
    QListWidgetItem* item = gallery->currentItem();
    if (!item) return;
    // Id, kind and name are copied before the dialog opens. Its event loop lets timers run, and a
    // reload there would delete the item, so the pointer is not used afterwards.
    const QString item_id = item->data(ID_ROLE).toString();
    const QString shown = current_kind();
    if (is_builtin_kind(shown)) return;
    const QString name = item->text();

    QMessageBox box(QMessageBox::Warning, QStringLiteral("Delete Library Item"),
                    QStringLiteral("Delete \"%1\" from the reusable library?").arg(name), QMessageBox::NoButton,
                    this);
    box.setInformativeText(QStringLiteral("This removes the user-created library item and cannot be undone."));
    QPushButton* confirm = box.addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    // Cancel is the default, so pressing Enter straight away does not delete.
    box.setDefaultButton(QMessageBox::Cancel);
    exec_dialog(&box);
    // The clicked button decides, not the result code. A replaced exec_dialog must therefore click
    // Delete in the box to confirm; closing it otherwise leaves the library alone.
    if (box.clickedButton() != confirm) return;

    if (item_id.isEmpty()) {
        _set_status(QStringLiteral("The selected library item has no valid ID"));
        return;
    }
    bool deleted = false;
    try {
        deleted = store.delete_item(shown, item_id);
    } catch (const std::exception&) {
        // An error in the store is reported like a record that was not found, and the gallery is
        // left as it is.
        deleted = false;
    }
    if (!deleted) {
        _set_status(QStringLiteral("The library item could not be deleted. Refresh and try again."));
        return;
    }
    selected_id.clear();
    last_signature.reset();
    // Empties the whole cache, not just the deleted record's entry, so the remaining shapes are
    // decoded again in the batches that follow.
    thumbnail_cache.clear();
    refresh(true);
    _set_status(QStringLiteral("Deleted \"%1\"").arg(name));
}

// The position is in viewport coordinates, which both itemAt() and the mapping to the screen below
// expect. A click on empty space opens no menu.
void PoseShapeLibraryPanel::show_context_menu(const QPoint& position) {
    QListWidgetItem* item = gallery->itemAt(position);
    if (!item) return;
    // Both actions work on the current item and look it up again after the menu closes, so the
    // pointer from itemAt() is not needed by then.
    gallery->setCurrentItem(item);
    QMenu menu(this);
    QAction* apply = menu.addAction(QStringLiteral("Apply"));
    // Built-in items cannot be deleted; the null pointer is why the comparison below tests it
    // first.
    QAction* remove = is_builtin_kind(current_kind()) ? nullptr : menu.addAction(QStringLiteral("Delete"));
    QAction* chosen = run_menu(menu, gallery->viewport()->mapToGlobal(position));
    if (!chosen) return;
    if (chosen == apply) {
        apply_current();
    } else if (remove && chosen == remove) {
        delete_current();
    }
}

}  // namespace ov
