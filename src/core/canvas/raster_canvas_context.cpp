// Context menu and drops: the canvas's own menu of selection and clipboard
// commands, and dropped colours, images and files.

#include <QAction>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>

#include "core/canvas/raster_canvas.h"
#include "core/canvas/raster_canvas_guard.h"
#include "core/constants.h"
#include "core/layers/helpers.h"

namespace ov {

namespace {

// Turns requests from outside into canvas actions: a popup menu whose entries call the selection
// and tool methods, and drag handlers that judge the data and then act on a drop. The static
// readers each turn mime data into one kind of value and give an empty one when nothing usable is
// there. Drag events share _drop: enter resets it, the first move judges the data and keeps a
// decoded image in it, and leave or drop clears it. A drop is tried as a colour, then an image,
// then file paths, and the first that fits ends it.
const QString COLORDROP_MIME = QStringLiteral("application/x-ombrevale-colordrop");
const QString CANVAS_PNG_MIME = QStringLiteral("application/x-ombrevale-canvas-png");

// Lower case, without the dot.
bool is_supported_drop_suffix(const QString& suffix) {
    static const QStringList image_suffixes = {
        QStringLiteral("bmp"), QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
        QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("webp"),
    };
    if (image_suffixes.contains(suffix)) return true;
    // The suffix arrives bare while the project constants are matched in dotted form, so the dot
    // is put back before comparing.
    const QString dotted = QLatin1Char('.') + suffix;
    return dotted == QLatin1String(PROJECT_EXTENSION) || dotted == QLatin1String(LEGACY_PROJECT_EXTENSION);
}

bool system_clipboard_has_image() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    const QMimeData* data = clipboard->mimeData();
    return data && data->hasImage();
}

}  // namespace

// ---- Static readers ----------------------------------------------------------

QColor RasterCanvas::_mime_colordrop_color(const QMimeData* mime) {
    if (!mime || !mime->hasFormat(COLORDROP_MIME)) return {};
    // Invalid bytes arrive as replacement characters; they are dropped.
    QString text = QString::fromUtf8(mime->data(COLORDROP_MIME));
    text.remove(QChar::ReplacementCharacter);
    // Empty or unreadable text gives an invalid colour, which both drag handlers take as "not a
    // colour" before they try the other kinds.
    return QColor::fromString(text.trimmed());
}

// Prefers the canvas's own PNG and falls through to the general image when those bytes do not
// decode. Both results are converted to argb32(), so callers deal with one pixel format.
QImage RasterCanvas::_mime_canvas_image(const QMimeData* mime) {
    if (!mime) return {};
    // Decoding goes through the image reader and keeps its allocation limit.
    if (mime->hasFormat(CANVAS_PNG_MIME)) {
        const QImage decoded = QImage::fromData(mime->data(CANVAS_PNG_MIME), "PNG");
        if (!decoded.isNull()) return decoded.convertToFormat(argb32());
    }
    if (mime->hasImage()) {
        const QVariant data = mime->imageData();
        QImage image;
        if (data.metaType() == QMetaType::fromType<QPixmap>()) {
            image = data.value<QPixmap>().toImage();
        } else {
            image = data.value<QImage>();
        }
        if (!image.isNull()) return image.convertToFormat(argb32());
    }
    return {};
}

// Keeps the order of the URLs and skips remote links and unsupported suffixes, so a mixed drop
// still yields its usable files. Files are judged by name alone and not opened: "sketch.PNG"
// passes because the suffix is lowered first.
QStringList RasterCanvas::_mime_file_paths(const QMimeData* mime) {
    QStringList paths;
    if (!mime || !mime->hasUrls()) return paths;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        if (path.isEmpty()) continue;
        if (is_supported_drop_suffix(QFileInfo(path).suffix().toLower())) paths << path;
    }
    return paths;
}

// ---- Context menu ------------------------------------------------------------

std::unique_ptr<QMenu> RasterCanvas::_build_canvas_context_menu() {
    // The menu has two owners, the canvas as its parent and the returned pointer. Deleting it
    // through the pointer detaches it from the canvas; if the canvas goes first, the holder must
    // release the pointer instead of deleting again.
    auto menu = std::make_unique<QMenu>(this);
    const bool has_selection = !_selection.selection_path.isEmpty();
    const bool can_paste = !_selection._selection_clipboard_image.isNull() || system_clipboard_has_image();

    const auto add = [&](const char* label, const char* shortcut, bool enabled, std::function<void()> run) {
        QString text = QString::fromLatin1(label);
        // Text after a tab is drawn in the menu's shortcut column. It only shows the keys and
        // registers no shortcut on the action.
        if (shortcut) text += QLatin1Char('\t') + QString::fromLatin1(shortcut);
        QAction* action = menu->addAction(text);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, [this, run = std::move(run)] { _guarded(run); });
    };

    add("Copy Selection", "Ctrl+C", has_selection, [this] { copy_selection(); });
    add("Cut Selection", "Ctrl+X", has_selection, [this] { cut_selection(); });
    add("Paste Selection", "Ctrl+V", can_paste, [this] { paste_selection(true); });
    add("Delete Selection", "Delete", has_selection, [this] { delete_selection(); });
    menu->addSeparator();
    add("Select All Drawing", "Ctrl+A", true, [this] { select_all(); });
    add("Clear Drawing Selection", "Ctrl+Shift+A", has_selection, [this] { clear_selection(); });
    menu->addSeparator();
    add("Rectangle Selection", nullptr, true, [this] { set_tool_mode(QStringLiteral("select_rect")); });
    add("Lasso Selection", nullptr, true, [this] { set_tool_mode(QStringLiteral("select_lasso")); });
    add("Transform Selection", nullptr, true, [this] { set_tool_mode(QStringLiteral("transform")); });
    return menu;
}

void RasterCanvas::_show_canvas_context_menu(QPoint global_position) {
    _guarded([&] {
        std::unique_ptr<QMenu> menu = _build_canvas_context_menu();
        // The chosen entry runs once the menu has closed, outside its event loop.
        const QList<QAction*> actions = menu->actions();
        // Blocked actions stay silent while exec() runs, so a click only closes the menu and comes
        // back as the return value.
        for (QAction* action : actions) action->blockSignals(true);
        QPointer<RasterCanvas> alive(this);
        QPointer<QMenu> menu_alive(menu.get());
        QAction* chosen = menu->exec(global_position);
        // exec() spins an event loop in which the canvas can be destroyed, taking the menu with it
        // as a child. The unique_ptr would then delete it a second time, so it lets go.
        if (!alive || !menu_alive) {
            // The menu went away (with the canvas) while it was open.
            (void)menu.release();
            return;
        }
        if (!chosen || !actions.contains(chosen)) return;
        chosen->blockSignals(false);
        chosen->trigger();
    });
}

// ---- Drag and drop -----------------------------------------------------------

// Enter and move decide alike; the enter starts a new drag.
void RasterCanvas::dragEnterEvent(QDragEnterEvent* event) {
    _drop = DropState{};
    dragMoveEvent(event);
}

void RasterCanvas::dragMoveEvent(QDragMoveEvent* event) {
    // Refused first, so that each way out that does not reach acceptProposedAction() leaves the
    // move refused.
    event->ignore();
    _guarded([&] {
        // Nothing is judged, let alone decoded, during playback.
        if (_playback) return;
        const QMimeData* mime = event->mimeData();
        // The mime pointer stands for the drag: while it stays the same, the stored verdict is
        // reused. A drag that began during playback is judged at its first move after playback
        // ends.
        if (mime != _drop.mime) {
            // The first move of this drag: the data is judged once, an image decoded at most once.
            _drop = DropState{};
            _drop.mime = mime;
            if (_mime_colordrop_color(mime).isValid()) {
                _drop.acceptable = true;
            } else {
                _drop.image = _mime_canvas_image(mime);
                _drop.acceptable = !_drop.image->isNull() || !_mime_file_paths(mime).isEmpty();
            }
        }
        if (_drop.acceptable) event->acceptProposedAction();
    });
}

void RasterCanvas::dragLeaveEvent(QDragLeaveEvent* event) {
    _drop = DropState{};
    event->accept();
}

void RasterCanvas::dropEvent(QDropEvent* event) {
    event->ignore();
    // The drag ends here whatever the drop does.
    DropState drag = std::exchange(_drop, DropState{});
    _guarded([&] {
        if (_playback) return;
        const QMimeData* mime = event->mimeData();
        const QPointF position = event->position();
        // The event gives widget coordinates, while the fill and both signals work with the canvas
        // point.
        const QPointF point = to_canvas(position.x(), position.y());

        const QColor color = _mime_colordrop_color(mime);
        if (color.isValid()) {
            set_color(color);
            event->acceptProposedAction();
            _request_fill_commit(QList<QPointF>{point}, colordrop_threshold, color);
            return;
        }
        // Reuses the image decoded while hovering if the drop carries the same mime object. A
        // stored null image counts as well, so a failed decode is not repeated and the paths are
        // tried next.
        const QImage image = drag.mime == mime && drag.image ? *drag.image : _mime_canvas_image(mime);
        if (!image.isNull()) {
            event->acceptProposedAction();
            Q_EMIT canvas_image_dropped(image, point);
            return;
        }
        const QStringList paths = _mime_file_paths(mime);
        if (!paths.isEmpty()) {
            event->acceptProposedAction();
            Q_EMIT files_dropped(paths, point);
        }
    });
}

}  // namespace ov
