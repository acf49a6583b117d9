/*
 * Shows the projects as a grid of cards and lets the user open, add or drop them. refresh()
 * rebuilds the grid from the stored lists with placeholder icons and queues a job for each
 * existing file; a single-shot timer then has _load_next_thumbnail() replace one icon per turn. A
 * generation number ties the jobs to the refresh that made them. Pictures come from the disk
 * cache, the archive's stored thumbnail or a preview painted from its frames. The buttons work on
 * the selected card's path: they emit a signal and close the dialog, or change the settings and
 * refresh.
 */
#include "ui/project_manager/project_manager_dialog.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/errors.h"
#include "core/json_util.h"
#include "core/layers/archive_reader.h"
#include "core/numeric.h"
#include "core/runtime_health/settings_store.h"
#include "ui/main_window/app_context.h"
#include "ui/main_window/dialog_seam.h"

namespace ov {

namespace {

// The first two are settings keys for text lists, the third an archive member. Renaming a settings
// key would make lists already saved under it disappear from the gallery.
const QString RECENT_KEY = QStringLiteral("recentProjects");
const QString FOLDERS_KEY = QStringLiteral("projectFolders");
const QString PROJECT_JSON = QStringLiteral("project.json");

DialogSeam& seam_or_default(DialogSeam* dialogs) { return dialogs ? *dialogs : AppContext::instance().dialogs(); }

// Without a settings store the list is empty, so the dialog still works and shows no projects.
// Empty entries are dropped here, before callers treat them as paths.
QStringList stored_list(const QSettings* settings, const QString& key) {
    if (!settings) return {};
    QStringList out = read_text_list_setting(*settings, key);
    out.removeAll(QString());
    return out;
}

// A PNG member whose bytes alone pass what the image allocation limit lets
// one decoded image hold is unreadable for the gallery.
quint64 png_member_limit() {
    // Qt reads a limit of 0 as "no limit"; the gallery then falls back to 128 MiB, or 134217728
    // bytes. The cast comes first so that the product is computed in 64 bits.
    const int limit_mib = QImageReader::allocationLimit();
    return quint64(limit_mib > 0 ? limit_mib : 128) * 1024 * 1024;
}

// The member's bytes, or nullopt when the archive lacks it or it declares
// more than `limit`.
std::optional<QByteArray> bounded_member(ArchiveSession& session, const QString& name, quint64 limit) {
    const ArchiveMember* member = session.find(name);
    // The declared size is checked before reading, so an oversized member is not loaded at all. A
    // size equal to the limit still passes.
    if (!member || member->size > limit) return std::nullopt;
    return session.read(*member);
}

// PNG bytes decoded under the image allocation limit, straight to `size`
// when one is given; null when they do not decode.
QImage decode_png(const QByteArray& bytes, QSize size = {}) {
    if (bytes.isEmpty()) return {};
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer, "png");
    reader.setAutoTransform(false);
    // With Qt's own limit switched off, the same bound is applied by hand at four bytes per pixel:
    // 8000 x 4000 needs 128000000 bytes and passes, 8000 x 5000 needs 160000000 and is refused.
    // The size tested is the stored one, before any scaling.
    if (QImageReader::allocationLimit() <= 0) {
        const QSize declared = reader.size();
        if (!declared.isValid() || quint64(declared.width()) * quint64(declared.height()) * 4 > png_member_limit())
            return {};
    }
    if (size.isValid()) reader.setScaledSize(size);
    QImage image;
    if (!reader.read(&image)) return {};
    return image;
}

// A stored number taken as an integer; raises on values that are none.
qint64 integer_value(const Json& meta, const char* key, qint64 fallback) {
    // A missing key gives the fallback; a fraction is cut towards zero, so 23.9 becomes 23.
    const Json* value = json_find(meta, key);
    if (!value) return fallback;
    const double number = json_number(*value);
    // Converting a double beyond the range of qint64 is undefined, and that range ends near
    // 9.22e18. The bound stays just below it; infinities and NaN are caught by the first test.
    if (!std::isfinite(number) || std::fabs(number) >= 9.2e18)
        throw InvalidValueError(QStringLiteral("%1 is out of range").arg(QLatin1String(key)));
    return static_cast<qint64>(number);
}

// Throws when the root is not a map, because the lookups that follow expect one. _metadata() and
// archive_thumbnail() catch this and fall back.
Json parse_project_json(const QByteArray& bytes) {
    Json meta = json_parse(bytes, QStringLiteral("project.json"));
    if (!meta.is_object()) throw InvalidValueError(QStringLiteral("project.json holds no map"));
    return meta;
}

// The stored thumbnail, else the frame preview; null on any failure.
QImage archive_thumbnail(const QString& path) {
    try {
        ArchiveReader reader(path);
        ArchiveSession session = reader.open();
        const QString entry = QString::fromLatin1(ProjectManagerDialog::THUMBNAIL_ENTRY);
        if (session.contains(entry)) {
            if (std::optional<QByteArray> bytes = bounded_member(session, entry, png_member_limit())) {
                QImage image = decode_png(*bytes);
                // A stored thumbnail that is too large or does not decode is no dead end: control
                // falls through to the preview painted from the frames.
                if (!image.isNull()) return image;
            }
        }
        const std::optional<QByteArray> meta = bounded_member(session, PROJECT_JSON, MAX_PROJECT_JSON_BYTES);
        if (!meta) return {};
        return ProjectManagerDialog::_legacy_thumbnail(session, *meta);
    } catch (const std::exception&) {
        // A null image makes _thumbnail() skip the cache, so a file that failed is tried again
        // after the next refresh.
        return {};
    }
}

}  // namespace

// Builds the widgets, connects them and fills the gallery. The settings pointer may be null and is
// kept as given, so the store has to outlive the dialog.
ProjectManagerDialog::ProjectManagerDialog(QSettings* settings_store, QWidget* parent, DialogSeam* dialogs)
    : QDialog(parent), settings(settings_store), _dialogs(dialogs) {
    setWindowTitle(QStringLiteral("Ombrevale 2D Project Gallery"));
    resize(1120, 700);
    setMinimumSize(760, 480);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* heading = new QLabel(QStringLiteral("Projects"), this);
    QFont heading_font = heading->font();
    heading_font.setPixelSize(22);
    heading_font.setBold(true);
    heading->setFont(heading_font);
    top->addWidget(heading);
    top->addStretch(1);
    search = new QLineEdit(this);
    search->setClearButtonEnabled(true);
    search->setMinimumWidth(300);
    search->setPlaceholderText(QStringLiteral("Search projects"));
    top->addWidget(search);
    auto* add_folder = new QPushButton(QStringLiteral("Add Project Folder"), this);
    auto* refresh_button = new QPushButton(QStringLiteral("Refresh"), this);
    auto* new_project = new QPushButton(QStringLiteral("+ New Project"), this);
    new_project->setDefault(true);
    top->addWidget(add_folder);
    top->addWidget(refresh_button);
    top->addWidget(new_project);
    layout->addLayout(top);

    gallery = new QListWidget(this);
    gallery->setObjectName(QStringLiteral("projectGallery"));
    gallery->setViewMode(QListView::IconMode);
    gallery->setFlow(QListView::LeftToRight);
    gallery->setWrapping(true);
    gallery->setResizeMode(QListView::Adjust);
    gallery->setMovement(QListView::Static);
    // The view may measure one card and assume the rest are alike, which holds because refresh()
    // gives each item the same size hint.
    gallery->setUniformItemSizes(true);
    gallery->setWordWrap(false);
    gallery->setTextElideMode(Qt::ElideRight);
    gallery->setIconSize(QSize(THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT));
    gallery->setGridSize(QSize(CARD_WIDTH, CARD_HEIGHT));
    gallery->setSpacing(8);
    gallery->setSelectionMode(QAbstractItemView::SingleSelection);
    gallery->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With this policy the list emits customContextMenuRequested, the signal that leads to
    // _show_card_menu().
    gallery->setContextMenuPolicy(Qt::CustomContextMenu);
    // The text colour sits on the list so that a missing card's own colour wins.
    gallery->setStyleSheet(QStringLiteral(
        "QListWidget#projectGallery { background: #111419; color: #F2F4F7; border: 1px solid #303640;"
        " border-radius: 8px; }"
        "QListWidget#projectGallery::item { padding: 8px; border: 2px solid transparent; border-radius: 9px; }"
        "QListWidget#projectGallery::item:hover { background: #20252D; border: 2px solid #454E5C; }"
        "QListWidget#projectGallery::item:selected { background: #263342; border: 2px solid #65A9FF; }"));
    layout->addWidget(gallery, 1);

    auto* bottom = new QHBoxLayout;
    summary = new QLabel(this);
    bottom->addWidget(summary);
    bottom->addStretch(1);
    auto* remove_missing = new QPushButton(QStringLiteral("Remove Missing"), this);
    auto* open_folder = new QPushButton(QStringLiteral("Open Folder"), this);
    auto* open_project = new QPushButton(QStringLiteral("Open Project"), this);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    for (QPushButton* button : {remove_missing, open_folder, open_project, close}) {
        // Push buttons in a QDialog are auto-default and take over the Enter key when focused;
        // turning that off here keeps "+ New Project" the default while one of these has the
        // focus.
        button->setAutoDefault(false);
        bottom->addWidget(button);
    }
    layout->addLayout(bottom);

    // A single shot with no delay fires once control is back in the event loop, so refresh() can
    // return before the first picture is loaded. Each load starts the timer again while jobs
    // remain.
    _thumbnail_timer = new QTimer(this);
    _thumbnail_timer->setObjectName(QStringLiteral("thumbnailTimer"));
    _thumbnail_timer->setSingleShot(true);
    _thumbnail_timer->setInterval(0);
    connect(_thumbnail_timer, &QTimer::timeout, this, &ProjectManagerDialog::_load_next_thumbnail);

    // Each change of the search text runs a full refresh, folder walks and metadata reads
    // included. The signal's text argument is dropped; refresh() reads the field itself.
    connect(search, &QLineEdit::textChanged, this, &ProjectManagerDialog::refresh);
    connect(refresh_button, &QPushButton::clicked, this, &ProjectManagerDialog::refresh);
    connect(add_folder, &QPushButton::clicked, this, &ProjectManagerDialog::_add_folder);
    connect(new_project, &QPushButton::clicked, this, &ProjectManagerDialog::_request_new);
    connect(remove_missing, &QPushButton::clicked, this, &ProjectManagerDialog::_remove_missing);
    connect(open_folder, &QPushButton::clicked, this, &ProjectManagerDialog::_open_folder);
    connect(open_project, &QPushButton::clicked, this, &ProjectManagerDialog::_open_selected);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(gallery, &QListWidget::itemDoubleClicked, this, &ProjectManagerDialog::_open_selected);
    connect(gallery, &QListWidget::customContextMenuRequested, this, &ProjectManagerDialog::_show_card_menu);

    QString cache_root = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache_root.isEmpty()) cache_root = QDir::home().filePath(QStringLiteral(".ombrevale2d-cache"));
    _cache_dir = QDir(cache_root).filePath(QStringLiteral("project_gallery"));
    // The result is not needed: if the folder cannot be made, writing a cache file fails in
    // _thumbnail() and the picture is still returned, just built anew each time.
    QDir().mkpath(_cache_dir);

    // Has to come last, since it uses the search field, the list, the summary label and the timer
    // created above.
    refresh();
}

ProjectManagerDialog::~ProjectManagerDialog() = default;

// ---------------------------------------------------------------------------
// Records and pictures

ProjectRecord ProjectManagerDialog::_metadata(const QString& path) {
    ProjectRecord record;
    // Stands in when the archive gives no project name. Just the last suffix is removed, so
    // "a.b.ombrevale2d" becomes "a.b".
    record.name = QFileInfo(path).completeBaseName();
    record.path = path;
    const GalleryFileState state = gallery_file_state(path);
    // A folder or other non-regular file under this path counts as missing, and the record keeps
    // its "Missing" and "0 B" defaults.
    record.exists = state.is_file;
    if (!state.is_file) return record;
    // Rounds down to milliseconds for times before 1970 too, where plain division cuts towards
    // zero: -1500000 ns gives -1 with a negative remainder, hence -2.
    record.modified = QDateTime::fromMSecsSinceEpoch(state.mtime_ns / 1000000 - (state.mtime_ns % 1000000 < 0))
                          .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    record.size = gallery_size_text(state.size);
    try {
        ArchiveReader reader(path);
        ArchiveSession session = reader.open();
        const std::optional<QByteArray> bytes = bounded_member(session, PROJECT_JSON, MAX_PROJECT_JSON_BYTES);
        if (!bytes) return record;
        const Json meta = parse_project_json(*bytes);
        // The project values go into a copy. If one of them throws halfway, the untouched record
        // is returned with the file's own details and unknown numbers, not a mixture.
        ProjectRecord read = record;
        read.thumbnail = session.contains(QString::fromLatin1(THUMBNAIL_ENTRY));
        read.name = json_text_or(meta, "projectName", record.name);
        read.width = integer_value(meta, "width", 0);
        read.height = integer_value(meta, "height", 0);
        read.fps = integer_value(meta, "fps", 0);
        read.start = integer_value(meta, "frameStart", 1);
        read.end = integer_value(meta, "frameEnd", 1);
        // The start frame has to be read before this line, as it serves as the fallback. A scene
        // with frameStart 10 and no currentFrame reports 10.
        read.current = integer_value(meta, "currentFrame", *read.start);
        const Json* layers = json_find(meta, "layers");
        // Missing layers, or a value that is not an array, count as 0, so the card shows "0
        // layers" instead of "?".
        read.layers = layers && layers->is_array() ? qint64(layers->size()) : 0;
        return read;
    } catch (const std::exception&) {
        return record;
    }
}

// An empty result means there is no cache folder; _thumbnail() then neither looks for a cached
// picture nor writes one.
QString ProjectManagerDialog::_cache_file(const QString& path) const {
    if (_cache_dir.isEmpty()) return {};
    return QDir(_cache_dir).filePath(gallery_cache_name(path));
}

// Tries the cache, then the archive, and stores what the archive gave. A null image means that no
// picture could be had, and the caller leaves the placeholder in place.
QImage ProjectManagerDialog::_thumbnail(const QString& path) const {
    if (!gallery_file_state(path).is_file) return {};
    const QString cache = _cache_file(path);
    if (!cache.isEmpty() && QFileInfo::exists(cache)) {
        QImageReader reader(cache, "png");
        QImage cached;
        // A cached file that does not decode is ignored; the picture is built again and written
        // over it under the same name.
        if (reader.read(&cached) && !cached.isNull()) return cached;
    }
    QImage image = archive_thumbnail(path);
    if (!image.isNull() && !cache.isEmpty()) {
        // QSaveFile writes to a temporary file and puts it in place on commit, so an interrupted
        // write leaves no half picture under the cache name.
        QSaveFile file(cache);
        if (file.open(QIODevice::WriteOnly)) {
            if (image.save(&file, "PNG", 3)) {
                file.commit();
            } else {
                file.cancelWriting();
            }
        }
    }
    return image;
}

// Paints the drawings held at the scene's current frame, layer by layer in stored order, onto a
// background of the final thumbnail size. It throws on bad project values; archive_thumbnail()
// turns that into a null image.
QImage ProjectManagerDialog::_legacy_thumbnail(ArchiveSession& session, const QByteArray& project_json) {
    const Json meta = parse_project_json(project_json);
    // Raising the size to at least 1 avoids a division by zero or a negative scale when the stored
    // numbers are 0 or less.
    const qint64 width = std::max<qint64>(1, integer_value(meta, "width", 1));
    const qint64 height = std::max<qint64>(1, integer_value(meta, "height", 1));
    // The smaller of the two scales makes the canvas fit both ways with its aspect ratio kept. For
    // a very flat or narrow canvas one side would round to 0, which is no valid image, so each
    // side is held at 1 or more.
    const double ratio = std::min(double(THUMBNAIL_WIDTH) / double(width), double(THUMBNAIL_HEIGHT) / double(height));
    const QSize size(std::max(1, round_half_even(double(width) * ratio)),
                     std::max(1, round_half_even(double(height) * ratio)));

    const bool transparent = json_flag_or(meta, "transparentBackground", false);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (transparent) {
        image.fill(Qt::transparent);
    } else {
        QColor background = QColor::fromString(json_text_or(meta, "backgroundColor", QStringLiteral("#FFFFFF")));
        if (!background.isValid()) background = QColor(0xFF, 0xFF, 0xFF);
        image.fill(background);
    }

    // Falls back from currentFrame to frameStart and then to 1. The inner call is evaluated first
    // in any case, so an out-of-range frameStart throws even when currentFrame is present.
    const qint64 frame = integer_value(meta, "currentFrame", integer_value(meta, "frameStart", 1));
    int painted = 0;
    const Json* layers = json_find(meta, "layers");
    if (layers && layers->is_array()) {
        QPainter painter(&image);
        for (const Json& layer : *layers) {
            // The limit counts layers that were painted, so hidden, text or unreadable ones do not
            // use it up. An entry that is not a map ends the loop, keeping what is painted so far.
            if (painted >= MAX_LEGACY_PREVIEW_LAYERS || !layer.is_object()) break;
            const Json* type = json_find(layer, "type");
            // An empty "type" is treated like a missing one: "layerType" is asked next, and if
            // that is empty too the layer counts as raster.
            if (!type || json_is_falsy(*type)) type = json_find(layer, "layerType");
            const QString kind = type && !json_is_falsy(*type) ? json_text(*type) : QStringLiteral("raster");
            if (kind.toLower() == QLatin1String("text")) continue;
            if (!json_flag_or(layer, "visible", true)) continue;
            const QString id = json_text_or(layer, "id", QString());
            if (id.isEmpty()) continue;
            std::optional<qint64> held;
            if (const Json* keys = json_find(layer, "keys"); keys && keys->is_array()) {
                // Finds the latest key at or before the frame, without relying on sorted keys.
                // With keys 1, 5 and 9 and frame 7 the drawing at 5 is held; with 9 as the sole
                // key nothing is held yet and the layer is skipped.
                for (const Json& key : *keys) {
                    if (!key.is_number_integer()) continue;
                    const qint64 value = key.get<qint64>();
                    if (value <= frame && (!held || value > *held)) held = value;
                }
            }
            if (!held) continue;
            // The id is filled in last, so a "%" in it is not taken for a placeholder. Held key 5
            // and id "ab" give "frames/5/ab.png".
            const QString member = QStringLiteral("frames/%1/%2.png").arg(*held).arg(id);
            const std::optional<QByteArray> bytes = bounded_member(session, member, png_member_limit());
            if (!bytes) continue;
            // Decoding straight to the thumbnail size stretches each drawing over the whole canvas
            // area, so they all line up at the origin without further scaling.
            const QImage drawing = decode_png(*bytes, size);
            if (drawing.isNull()) continue;
            painter.setOpacity(std::clamp(json_number_or(layer, "opacity", 1.0), 0.0, 1.0));
            painter.drawImage(QPoint(0, 0), drawing);
            ++painted;
        }
    }
    // With no background and no drawing there would be nothing to see, so null is returned and the
    // card keeps its placeholder. An opaque scene without drawings still shows its background
    // colour.
    if (painted == 0 && transparent) return {};
    return image;
}

QImage ProjectManagerDialog::_placeholder(const ProjectRecord& record) {
    QImage image(THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x1A, 0x1E, 0x25));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(38.0, 24.0, 196.0, 116.0);
    painter.setPen(QPen(QColor(0x45, 0x50, 0x5E), 2.0));
    painter.setBrush(QColor(0x25, 0x2B, 0x34));
    painter.drawRoundedRect(box, 10.0, 10.0);
    QFont font = painter.font();
    font.setBold(true);
    font.setPointSize(12);
    painter.setFont(font);
    painter.setPen(QColor(0x9A, 0xA7, 0xB5));
    // An existing project whose archive could not be read shows "? × ?" here. _placeholder_icon()
    // relies on this text being the one thing that differs between records.
    painter.drawText(box, Qt::AlignCenter, record.exists ? record.size_label() : QStringLiteral("Project Missing"));
    return image;
}

QImage ProjectManagerDialog::_card_icon(const QImage& source) {
    QImage image(THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x16, 0x1A, 0x20));
    QPainter painter(&image);
    if (!source.isNull()) {
        // The picture is fitted with its aspect ratio kept, and the space left over is split
        // evenly on both sides. A null source leaves a framed, empty card.
        const QImage fitted = source.scaled(THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT, Qt::KeepAspectRatio,
                                            Qt::SmoothTransformation);
        painter.drawImage(QPoint((THUMBNAIL_WIDTH - fitted.width()) / 2, (THUMBNAIL_HEIGHT - fitted.height()) / 2),
                          fitted);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x41, 0x4A, 0x57), 2.0));
    painter.setBrush(Qt::NoBrush);
    // A pen 2 wide is centred on the outline, so an inset of 1 keeps its outer half inside the
    // image.
    painter.drawRoundedRect(QRectF(1.0, 1.0, 270.0, 162.0), 8.0, 8.0);
    return image;
}

// Projects with the same size label share one icon, and missing ones share the entry under the
// empty text, which no size label can equal. If the placeholder ever shows more of the record,
// that has to enter the key as well.
QIcon ProjectManagerDialog::_placeholder_icon(const ProjectRecord& record) {
    const QString text = record.exists ? record.size_label() : QString();
    auto found = _placeholder_icons.constFind(text);
    if (found != _placeholder_icons.constEnd()) return *found;
    const QIcon icon(QPixmap::fromImage(_card_icon(_placeholder(record))));
    _placeholder_icons.insert(text, icon);
    return icon;
}

// ---------------------------------------------------------------------------
// Cards

void ProjectManagerDialog::refresh() {
    run_command(this, QStringLiteral("Refresh"), [this] {
        // Read before the list is cleared, because clearing drops the selection; it is restored by
        // path further down.
        const QString selected = _selected_path();
        const QString query = search->text().trimmed().toLower();

        // The records are gathered in full before the list is touched, so an exception during the
        // scan leaves the old cards and their queue as they were.
        std::vector<ProjectRecord> records;
        for (const QString& path : gallery_candidates(stored_list(settings, RECENT_KEY),
                                                      stored_list(settings, FOLDERS_KEY))) {
            ProjectRecord record = _metadata(path);
            if (!query.isEmpty() && !record.search_text().contains(query)) continue;
            records.push_back(std::move(record));
        }

        // Marks jobs from earlier refreshes as outdated, including one already taken from the
        // queue, which clearing alone would not reach.
        ++_thumbnail_generation;
        _thumbnail_queue.clear();
        _thumbnail_timer->stop();
        gallery->setUpdatesEnabled(false);
        // This deletes the items, which is why jobs carry a path and look their item up again
        // instead of holding a pointer.
        gallery->clear();
        for (ProjectRecord& record : records) {
            auto* item = new QListWidgetItem(_placeholder_icon(record), record.name);
            item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
            item->setData(Qt::UserRole, record.path);
            item->setSizeHint(QSize(CARD_WIDTH, CARD_HEIGHT));
            item->setToolTip(record.tooltip());
            if (!record.exists) item->setForeground(QColor(0x8E, 0x98, 0xA5));
            gallery->addItem(item);
            // Has to stay the last use of the record, which is moved from here. The braces
            // evaluate left to right, so the path is copied before the move. Missing projects get
            // no job and keep their placeholder.
            if (record.exists) _thumbnail_queue.push_back({_thumbnail_generation, record.path, std::move(record)});
        }
        gallery->setUpdatesEnabled(true);
        gallery->viewport()->update();

        const int count = gallery->count();
        summary->setText(count == 1 ? QStringLiteral("1 project") : QStringLiteral("%1 projects").arg(count));

        QListWidgetItem* keep = _item_for_path(selected);
        // If the selected project is gone or filtered out, the first card is chosen, so the
        // buttons still have a target.
        if (!keep && count > 0) keep = gallery->item(0);
        if (keep) gallery->setCurrentItem(keep);

        if (!_thumbnail_queue.empty()) _thumbnail_timer->start(0);
    });
}

// Handles one job per call and starts the timer again while more wait, so the event loop gets a
// turn between two archives.
void ProjectManagerDialog::_load_next_thumbnail() {
    run_command(this, QStringLiteral("Load project thumbnail"), [this] {
        // Called directly, a pending shot would load a second card this turn.
        _thumbnail_timer->stop();
        if (_thumbnail_queue.empty()) return;
        // The job is taken out as a value, so a refresh that empties the queue cannot invalidate
        // it while it is in use.
        const ThumbnailJob job = std::move(_thumbnail_queue.front());
        _thumbnail_queue.pop_front();
        if (job.generation != _thumbnail_generation) return;
        const QImage image = _thumbnail(job.path);
        if (!image.isNull()) {
            // The card is searched by path and may no longer exist, in which case the picture is
            // dropped.
            if (QListWidgetItem* item = _item_for_path(job.path))
                item->setIcon(QIcon(QPixmap::fromImage(_card_icon(image))));
        }
        if (!_thumbnail_queue.empty() && job.generation == _thumbnail_generation) _thumbnail_timer->start(1);
    });
}

QString ProjectManagerDialog::_selected_path() const {
    const QList<QListWidgetItem*> chosen = gallery->selectedItems();
    return chosen.isEmpty() ? QString() : chosen.first()->data(Qt::UserRole).toString();
}

// Compares the exact path text stored on the card, not resolved paths. An empty path, as returned
// when nothing is selected, finds nothing.
QListWidgetItem* ProjectManagerDialog::_item_for_path(const QString& path) const {
    if (path.isEmpty()) return nullptr;
    for (int row = 0; row < gallery->count(); ++row) {
        QListWidgetItem* item = gallery->item(row);
        if (item->data(Qt::UserRole).toString() == path) return item;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Buttons and menu

void ProjectManagerDialog::_open_selected() {
    run_command(this, QStringLiteral("Open Project"), [this] {
        const QString path = _selected_path();
        // The file is examined again now because it may have disappeared since the last refresh.
        // The dialog then stays open after the message.
        if (path.isEmpty() || !gallery_file_state(path).is_file) {
            seam_or_default(_dialogs).information(this, QStringLiteral("Project Gallery"),
                                                  QStringLiteral("Select an existing project file."));
            return;
        }
        Q_EMIT open_requested(path);
        accept();
    });
}

// Only announces the wish and closes; whoever is connected to new_requested has to create the
// project.
void ProjectManagerDialog::_request_new() {
    run_command(this, QStringLiteral("New Project"), [this] {
        Q_EMIT new_requested();
        accept();
    });
}

void ProjectManagerDialog::_add_folder() {
    run_command(this, QStringLiteral("Add Project Folder"), [this] {
        const QString folder =
            seam_or_default(_dialogs).existing_directory(this, QStringLiteral("Add Project Folder"), QString());
        if (folder.isEmpty()) return;
        QStringList folders = stored_list(settings, FOLDERS_KEY);
        // Folders are compared as exact text, and a known one is not stored twice. The refresh
        // below runs either way and picks up new files.
        if (!folders.contains(folder) && settings) {
            folders.append(folder);
            settings->setValue(FOLDERS_KEY, folders);
        }
        refresh();
    });
}

void ProjectManagerDialog::_remove_missing() {
    run_command(this, QStringLiteral("Remove Missing"), [this] {
        if (!settings) return;
        QStringList kept;
        for (const QString& entry : stored_list(settings, RECENT_KEY)) {
            // The expanded path is tested but the entry is kept as it was stored, so a "~"
            // survives. A project on a drive that is not connected at the moment counts as missing
            // too.
            if (gallery_file_state(expand_home(entry)).is_file) kept.append(entry);
        }
        settings->setValue(RECENT_KEY, kept);
        refresh();
    });
}

void ProjectManagerDialog::_open_folder() {
    run_command(this, QStringLiteral("Open Folder"), [this] {
        const QString path = _selected_path();
        if (path.isEmpty()) return;
        const QFileInfo info(path);
        // A path with a suffix is taken for a file and its parent is opened: "/work/a.ombrevale2d"
        // gives "/work". That works for a missing project as well, as long as its folder is still
        // there.
        const QString folder = info.suffix().isEmpty() ? path : info.path();
        if (!QFileInfo(folder).isDir()) return;
#ifdef Q_OS_WIN
        QProcess::startDetached(QStringLiteral("explorer.exe"), {QDir::toNativeSeparators(folder)});
#else
        seam_or_default(_dialogs).open_url(QUrl::fromLocalFile(folder));
#endif
    });
}

void ProjectManagerDialog::_remove_from_recent() {
    run_command(this, QStringLiteral("Remove from Recent Projects"), [this] {
        const QString path = _selected_path();
        if (path.isEmpty() || !settings) return;
        const QString target = normalized_path_text(path);
        QStringList kept;
        for (const QString& entry : stored_list(settings, RECENT_KEY)) {
            // Both sides are brought to the same form, so an entry stored as "~/a//b.ombrevale2d"
            // matches the card's expanded path. The card itself remains after the refresh if the
            // file also lies below a project folder.
            if (normalized_path_text(expand_home(entry)) != target) kept.append(entry);
        }
        settings->setValue(RECENT_KEY, kept);
        refresh();
    });
}

// Builds the menu without showing it; the caller owns the result. The actions work on the selected
// card, so the card has to be selected before one is triggered.
std::unique_ptr<QMenu> ProjectManagerDialog::_card_menu() {
    auto menu = std::make_unique<QMenu>(this);
    connect(menu->addAction(QStringLiteral("Open Project")), &QAction::triggered, this,
            &ProjectManagerDialog::_open_selected);
    connect(menu->addAction(QStringLiteral("Open Folder")), &QAction::triggered, this,
            &ProjectManagerDialog::_open_folder);
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Remove from Recent Projects")), &QAction::triggered, this,
            &ProjectManagerDialog::_remove_from_recent);
    return menu;
}

void ProjectManagerDialog::_show_card_menu(const QPoint& pos) {
    run_command(this, QStringLiteral("Project menu"), [this, pos] {
        QListWidgetItem* item = gallery->itemAt(pos);
        if (!item) return;
        // A right click has to select its card first, or the menu would act on the one chosen
        // before.
        gallery->setCurrentItem(item);
        const std::unique_ptr<QMenu> menu = _card_menu();
        // The position is relative to the viewport, so the viewport does the mapping. The call
        // blocks until the menu closes, and an action may rebuild the list meanwhile, so the item
        // pointer must not be used afterwards.
        menu->exec(gallery->viewport()->mapToGlobal(pos));
    });
}

}  // namespace ov
