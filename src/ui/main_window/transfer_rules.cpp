/*
 * Moves pictures between files, the clipboard and workspace scenes. Incoming images are brought to
 * one pixel format, placed by plain arithmetic on sizes, or drawn into a fresh scene that the
 * caller then owns. Three function-local slots hold the replaceable parts: the window presenter,
 * the clipboard and the frame-media import. Each setter swaps its slot and returns the former
 * value, so a test can put it back; an empty slot means the built-in behaviour.
 */
#include "ui/main_window/transfer_rules.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include <QWidget>
#include <algorithm>

#include "core/canvas/raster_canvas.h"
#include "core/constants.h"
#include "core/export/export_controller.h"
#include "core/layers/helpers.h"
#include "core/layers/raster_project.h"
#include "core/numeric.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/workspace_rules.h"

namespace ov {

namespace {

// A local static is built on first use, so the slot is ready even for a call made during static
// initialisation. It is returned by reference so the setter can write to it.
WorkspaceWindowPresenter& presenter_slot() {
    static WorkspaceWindowPresenter presenter;
    return presenter;
}

class SystemClipboard final : public TransferClipboard {
public:
    void set(std::unique_ptr<QMimeData> payload) override {
        // The clipboard takes ownership of the payload, hence release(). With no clipboard the
        // payload is not released and is freed on return.
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setMimeData(payload.release());
    }
    // The data still belongs to the clipboard: callers must not delete it, nor hold the pointer
    // past a change of contents.
    const QMimeData* payload() const override {
        const QClipboard* clipboard = QGuiApplication::clipboard();
        return clipboard ? clipboard->mimeData() : nullptr;
    }
};

// The slot does not own its object. Whoever sets a clipboard keeps it alive until it is replaced.
TransferClipboard*& clipboard_slot() {
    static TransferClipboard* clipboard = nullptr;
    return clipboard;
}

FrameMediaImport& frame_media_slot() {
    static FrameMediaImport import;
    return import;
}

// Draws the picture unscaled at the origin of frame 1 on the scene's only layer.
void draw_on_first_layer(RasterProject& scene, const QImage& picture, const QString& layer_name) {
    Layer& layer = scene.active_layer();
    const QString id = layer.id;
    const int frame = scene.current_frame;
    ImageHandle target = scene.edit_image(frame, id, false);
    {
        // The inner block ends the painter before the frame is marked dirty, so drawing is
        // complete and the image is no longer held by a painter.
        QPainter painter(target.get());
        painter.drawImage(QPoint(0, 0), picture);
    }
    scene.mark_dirty(frame, id);
    layer.name = layer_name;
    scene.touch_layer(id);
    scene.modified = true;
}

}  // namespace

// ---- Placement -------------------------------------------------------------------

QSize inserted_picture_size(QSize picture, QSize canvas) {
    // On a 1000x500 canvas the limits are 950x475, so a 1900x500 picture becomes 950x250. The
    // lower bound of 1 matters for a one-pixel side, where 0.95 would be cut to 0.
    const int limit_w = std::max(1, static_cast<int>(canvas.width() * 0.95));
    const int limit_h = std::max(1, static_cast<int>(canvas.height() * 0.95));
    if (picture.width() <= limit_w && picture.height() <= limit_h) return picture;
    return picture.scaled(limit_w, limit_h, Qt::KeepAspectRatio);
}

QPointF inserted_picture_position(QSize picture, QSize canvas, std::optional<QPointF> point) {
    // The point is the picture's centre: 101x50 at (200, 100) gives the corner (149.5, 75).
    if (point) return {point->x() - picture.width() / 2.0, point->y() - picture.height() / 2.0};
    return {(canvas.width() - picture.width()) / 2.0, (canvas.height() - picture.height()) / 2.0};
}

QPointF cascaded_drop_point(QPointF point, int inserted) {
    // The first image, with inserted at 0, stays on the point; the fourth lands 72 further right
    // and down.
    const double offset = double(DROP_CASCADE_STEP) * inserted;
    return point + QPointF(offset, offset);
}

// Unlike inserted_picture_size this also enlarges: 100x50 on a 1000x1000 canvas becomes 1000x500.
QSize imported_image_size(QSize image, QSize canvas) { return image.scaled(canvas, Qt::KeepAspectRatio); }

QPoint imported_image_position(QSize scaled, QSize canvas) {
    // Plain division would round a negative gap toward zero: a width of 103 on 100 gives -3, which
    // becomes -2 here and not -1.
    return {floor_div(canvas.width() - scaled.width(), 2), floor_div(canvas.height() - scaled.height(), 2)};
}

// ---- Names ---------------------------------------------------------------------------

QString file_base_name(const QString& path, const QString& fallback) {
    // Only the last suffix goes: "shot.01.png" gives "shot.01", and ".png" gives an empty name and
    // so the fallback.
    const QString base = QFileInfo(path).completeBaseName();
    return base.isEmpty() ? fallback : base;
}

QString imported_layer_name(const QString& path, const QString& fallback) {
    // The cut applies to the file's name alone; a long fallback is returned whole.
    const QString base = QFileInfo(path).completeBaseName().left(MAX_IMPORTED_NAME_LENGTH);
    return base.isEmpty() ? fallback : base;
}

bool is_project_file(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    return name.endsWith(QLatin1String(PROJECT_EXTENSION), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(LEGACY_PROJECT_EXTENSION), Qt::CaseInsensitive);
}

QString audio_display_name(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    // A path ending in a slash has no file name, so the path itself is shown.
    return name.isEmpty() ? path : name;
}

// ---- Reading ---------------------------------------------------------------------------

QImage transferred_picture(const QMimeData* mime) { return RasterCanvas::_mime_canvas_image(mime); }

std::unique_ptr<QMimeData> transfer_payload(const QImage& picture) {
    auto mime = std::make_unique<QMimeData>();
    // Other programs can read the ordinary image data, while transferred_picture looks for the PNG
    // under the private type first.
    mime->setImageData(picture);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    mime->setData(CANVAS_TRANSFER_MIME, png);
    return mime;
}

QImage read_plain_image(const QString& path) {
    QImageReader reader(path);
    // The pixels stay as stored, so a photo with a rotation tag is not turned, in contrast to
    // read_oriented_image.
    reader.setAutoTransform(false);
    QImage image;
    if (!reader.read(&image)) return {};
    return std::move(image).convertToFormat(argb32());
}

QImage read_oriented_image(const QString& path, QString* error) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage image;
    // The error text is written only on this path; after a success it still holds what the caller
    // put there.
    if (!reader.read(&image) || image.isNull()) {
        if (error) *error = reader.errorString().trimmed();
        return {};
    }
    // Converted in place: a photo is large, and the decoded form is not kept.
    return std::move(image).convertToFormat(argb32());
}

// ---- Scenes for a new window ------------------------------------------------------

std::unique_ptr<RasterProject> scene_from_image(const QImage& image, int fps, const QString& layer_name) {
    auto scene = std::make_unique<RasterProject>(image.width(), image.height(), fps);
    draw_on_first_layer(*scene, image, layer_name);
    return scene;
}

std::unique_ptr<RasterProject> scene_from_merged_canvas(const RasterProject& source, const QImage& picture) {
    auto scene = std::make_unique<RasterProject>(source.width, source.height, source.fps);
    // The copy starts at frame 1, so a source ending before it keeps one frame.
    scene->frame_end = std::max(scene->frame_start, source.frame_end);
    scene->playback_end = std::max(scene->playback_start, source.playback_end);
    scene->background_color = source.background_color;
    scene->transparent_background = source.transparent_background;
    // The picture is not scaled to the source's size, so whatever reaches past the canvas edge is
    // lost.
    draw_on_first_layer(*scene, picture, QStringLiteral("Merged Canvas Copy"));
    return scene;
}

// ---- Windows ---------------------------------------------------------------------------

MainWindow* visible_window_with_file(const QList<QPointer<MainWindow>>& windows, const MainWindow* except,
                                     const QString& path) {
    // The canonical path resolves links and relative parts, so different spellings of one file
    // compare equal. It is empty for a file that does not exist, and then no window can match.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty()) return nullptr;
    for (const QPointer<MainWindow>& window : windows) {
        // A QPointer turns null when its window is destroyed, so that test must come before the
        // ones that use the window.
        if (!window || window == except || !window->isVisible() || !window->project) continue;
        if (project_source_files(*window->project).contains(canonical)) return window;
    }
    return nullptr;
}

WorkspaceWindowPresenter set_workspace_window_presenter(WorkspaceWindowPresenter presenter) {
    return std::exchange(presenter_slot(), std::move(presenter));
}

void present_workspace_window(QWidget& window) {
    if (const WorkspaceWindowPresenter& presenter = presenter_slot()) {
        presenter(window);
        return;
    }
    // Showing comes first, because raising and activating are meant for a window already on
    // screen.
    window.showMaximized();
    window.raise();
    window.activateWindow();
}

TransferClipboard* set_transfer_clipboard(TransferClipboard* clipboard) {
    return std::exchange(clipboard_slot(), clipboard);
}

TransferClipboard& transfer_clipboard() {
    // The system wrapper has no state and asks Qt for the clipboard on each use. Fetch this
    // reference anew after a swap, since an earlier one still names the former clipboard.
    static SystemClipboard system;
    TransferClipboard* replaced = clipboard_slot();
    return replaced ? *replaced : system;
}

// ---- Frame media ---------------------------------------------------------------------

FrameMediaImport set_frame_media_import(FrameMediaImport import) {
    return std::exchange(frame_media_slot(), std::move(import));
}

int run_frame_media_import(ExportController& exporter, FrameMedia media) {
    // A replacement receives both kinds of media and must tell them apart itself; its result is
    // passed on unchanged as the frame count.
    if (const FrameMediaImport& import = frame_media_slot()) return import(exporter, media);
    return media == FrameMedia::Movie ? exporter.import_movie() : exporter.import_image_sequence();
}

}  // namespace ov
