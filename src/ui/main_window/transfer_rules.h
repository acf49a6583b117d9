#pragma once
// Rules of further workspace windows, canvas transfer, drops and imports that
// need no window: where a picture goes, the names of the layers it makes, the
// scenes built for a new window, and the two seams tests replace (how a new
// window is put on screen, and the exporter's frame-media imports).

#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QMimeData;
class QWidget;

namespace ov {

class ExportController;
class MainWindow;
class RasterProject;

inline constexpr int MAX_IMPORTED_NAME_LENGTH = 64;
// The diagonal step between the images of one drop.
inline constexpr int DROP_CASCADE_STEP = 24;

inline const QString CANVAS_TRANSFER_MIME = QStringLiteral("application/x-ombrevale-canvas-png");
inline const QString PROJECT_OPEN_FILTER = QStringLiteral("Ombrevale 2D (*.ombrevale2d *.ombrevale2dlite)");
inline const QString IMAGE_OPEN_FILTER = QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.tif *.tiff *.webp)");
inline const QString WAV_OPEN_FILTER = QStringLiteral("WAV Audio (*.wav *.wave)");

// ---- Placement -------------------------------------------------------------------

// The size a picture is inserted at: pictures wider or taller than 95 % of the
// canvas (rounded down, at least 1) shrink to fit, keeping their aspect
// ratio; smaller ones keep their size.
QSize inserted_picture_size(QSize picture, QSize canvas);
// The top-left corner of an inserted picture: centred on the canvas, or on
// the point when one is given. Fractions stay.
QPointF inserted_picture_position(QSize picture, QSize canvas, std::optional<QPointF> point);
// The point the image of a drop goes to after `inserted` others.
QPointF cascaded_drop_point(QPointF point, int inserted);

// An imported image's size: the largest that fits the canvas with the aspect
// ratio kept, small images enlarged.
QSize imported_image_size(QSize image, QSize canvas);
// Centred and rounded down to whole pixels.
QPoint imported_image_position(QSize scaled, QSize canvas);

// ---- Names ---------------------------------------------------------------------------

// The file name without its extension; `fallback` when that is empty.
QString file_base_name(const QString& path, const QString& fallback);
// The same, cut to 64 characters.
QString imported_layer_name(const QString& path, const QString& fallback);
// ".ombrevale2d" or ".ombrevale2dlite" in any case.
bool is_project_file(const QString& path);
// The file name, or the whole text when it has no name part.
QString audio_display_name(const QString& path);

// ---- Reading ---------------------------------------------------------------------------

// A picture offered by any program: the private PNG first, then ordinary
// image data, decoded under Qt's image allocation limit; premultiplied ARGB32
// or null.
QImage transferred_picture(const QMimeData* mime);
// The picture put on the clipboard: the image and its PNG under the private type.
std::unique_ptr<QMimeData> transfer_payload(const QImage& picture);

// Qt's plain loading (no orientation applied), premultiplied ARGB32; null when
// the file does not decode.
QImage read_plain_image(const QString& path);

// The file read with its orientation applied, premultiplied ARGB32. On
// failure `error` gets the reader's own text, trimmed.
QImage read_oriented_image(const QString& path, QString* error);

// ---- Scenes for a new window ------------------------------------------------------

// A scene of the image's size (each side 64..4096) at `fps`, the image drawn
// unscaled at the origin on its only layer at frame 1, the layer named
// `layer_name`, and the scene modified.
std::unique_ptr<RasterProject> scene_from_image(const QImage& image, int fps, const QString& layer_name);
// A scene of the source's size, frame rate, last frames (never before frame
// 1, where the copy starts), background and transparency, the picture drawn
// at the origin on a layer "Merged Canvas Copy".
std::unique_ptr<RasterProject> scene_from_merged_canvas(const RasterProject& source, const QImage& picture);

// ---- Windows ---------------------------------------------------------------------------

// A visible window of `windows`, other than `except`, whose scene is bound to
// the file (its project file or an archive it reads drawings from); null when
// none is.
MainWindow* visible_window_with_file(const QList<QPointer<MainWindow>>& windows, const MainWindow* except,
                                     const QString& path);

// How a further workspace window is put on screen. By default it is shown
// maximised, raised and activated; tests keep their windows unshown. An empty
// function puts the default back; gives the one replaced.
using WorkspaceWindowPresenter = std::function<void(QWidget&)>;
WorkspaceWindowPresenter set_workspace_window_presenter(WorkspaceWindowPresenter presenter);
void present_workspace_window(QWidget& window);

// The clipboard the canvas transfer goes through: the system's unless a test
// put an in-process one in its place (the system's is shared with every
// program on the display).
class TransferClipboard {
public:
    virtual ~TransferClipboard() = default;
    // Replaces what the clipboard holds.
    virtual void set(std::unique_ptr<QMimeData> payload) = 0;
    // What it holds; null when nothing.
    virtual const QMimeData* payload() const = 0;
};
// Null puts the system's back; gives the one replaced (null for the system's).
TransferClipboard* set_transfer_clipboard(TransferClipboard* clipboard);
TransferClipboard& transfer_clipboard();

// ---- Frame media ---------------------------------------------------------------------

enum class FrameMedia { ImageSequence, Movie };
// Runs the exporter's sequence or movie import and gives the frames stored.
// Tests put a double in its place; an empty function puts the exporter back.
using FrameMediaImport = std::function<int(ExportController&, FrameMedia)>;
FrameMediaImport set_frame_media_import(FrameMediaImport import);
int run_frame_media_import(ExportController& exporter, FrameMedia media);

}  // namespace ov
