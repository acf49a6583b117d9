// The controller's fields and hooks, FFmpeg and its encoders, preparation,
// the final render and the frame feed.

#include "core/export/export_controller.h"

#include <QPainter>
#include <vector>

#include "core/constants.h"
#include "core/dialog_seam/dialog_seam.h"
#include "core/export/ffmpeg_discovery.h"
#include "core/layers/helpers.h"
#include "core/layers/raster_project.h"
#include "core/media_accel/media_capabilities.h"
#include "core/media_accel/media_process.h"
#include "core/performance/performance.h"
#include "core/runtime_health/memory_health.h"

namespace ov {

namespace {

// Read as UTF-8, the encoding in which ModelError stores its message, so non-ASCII text survives
// the round trip.
QString error_text(const std::exception& error) { return QString::fromUtf8(error.what()); }

}  // namespace

// Runs on every way out of the feed, exceptions included. The dialog goes first so that it is not
// left standing while the caches are trimmed. An exception leaving a destructor would end the
// program, hence the catch.
ExportProgressRelease::~ExportProgressRelease() {
    if (progress) progress->close();
    try {
        scene.cleanup_memory(scene.current_frame, false);
    } catch (const std::exception&) {
        // The caches are only trimmed; what the command returns stands.
    }
}

ExportController::ExportController(QWidget* parent, RasterProject* project) : _parent(parent), _project(project) {}

ExportController::~ExportController() = default;

// Null is accepted: frame_image() then returns a null image, the feed reports failure, and
// _rgba_frame() takes the image's own size as the canvas.
void ExportController::set_project(RasterProject* project) { _project = project; }

// The hook is asked on every call, so a seam that the window swaps later takes effect at once.
// With no hook, or a null answer from it, Qt's dialogs are created on first need and kept for
// later calls.
DialogSeam& ExportController::dialogs() {
    if (_hooks.dialogs) {
        if (DialogSeam* seam = _hooks.dialogs()) return *seam;
    }
    if (!_qt_dialogs) _qt_dialogs = std::make_unique<QtDialogSeam>();
    return *_qt_dialogs;
}

// ---- FFmpeg and its encoders ------------------------------------------------------------

void ExportController::set_ffmpeg_path(const QString& path) {
    // Stores what the search returns, not the argument itself.
    ffmpeg_path = find_ffmpeg(path);
    // The cached set describes the previous program; dropping it makes the next
    // available_encoders() probe the new one.
    _available_encoders.reset();
}

void ExportController::set_gpu_media_acceleration(bool enabled) { gpu_media_acceleration = enabled; }

// The search is repeated on each call and a hit replaces the stored path. With ask false no dialog
// opens, which lets the encoder queries run without disturbing the user. An empty result means
// nothing was found or the user cancelled.
QString ExportController::_ffmpeg(bool ask) {
    if (const QString found = find_ffmpeg(ffmpeg_path); !found.isEmpty()) {
        ffmpeg_path = found;
        return found;
    }
    if (!ask) return {};
    const QString picked =
        dialogs().open_file_name(_parent, QStringLiteral("Locate bundled or installed FFmpeg"), QString(),
                                 QStringLiteral("FFmpeg executable (ffmpeg.exe ffmpeg)"), nullptr);
    if (picked.isEmpty()) return {};
    ffmpeg_path = picked;
    return picked;
}

QSet<QString> ExportController::available_encoders() {
    if (_available_encoders) return *_available_encoders;
    const QString program = _ffmpeg(false);
    // Returns without filling the cache, so a later call probes once FFmpeg can be found.
    if (program.isEmpty()) return {};
    const MediaCapabilities capabilities = probe_media_capabilities(program);
    QSet<QString> available;
    // Keeps just the encoders that EXPORT_CODECS lists; others that the probe reports are dropped.
    for (const ExportCodec& codec : EXPORT_CODECS) {
        const QString encoder = QString::fromLatin1(codec.encoder);
        if (capabilities.encoders.contains(encoder)) available.insert(encoder);
    }
    // Stored even when empty, so a probe without matches is not repeated on each call.
    _available_encoders = available;
    return available;
}

// A hardware encoder wins when acceleration is on and one is offered. Otherwise the first
// available name in the list below is taken: with libopenh264 and mpeg4 present, the result is
// libopenh264. Empty means none of them is available.
QString ExportController::preferred_encoder() {
    const QString program = _ffmpeg(false);
    const QSet<QString> available = available_encoders();
    if (gpu_media_acceleration && !program.isEmpty()) {
        if (QString hardware = preferred_hardware_encoder(program, available); !hardware.isEmpty()) return hardware;
    }
    for (const char* name : {"libx264", "libopenh264", "mpeg4"})
        if (available.contains(QLatin1String(name))) return QString::fromLatin1(name);
    return {};
}

// ---- Rendering --------------------------------------------------------------------------

QImage ExportController::frame_image(int frame, bool force_background) {
    // A null image without a project; the feed treats a null image as a failed frame.
    if (!_project) return {};
    return _project->export_frame_image(frame, force_background);
}

// Brings pending edits into the project before any frame is rendered. The lambda reads
// active_label by reference, so a failure names the step that was running: a filter flush throwing
// "disk full" gives "Could not finalize the layer filter preview before export: disk full".
std::pair<bool, QString> ExportController::_prepare_export_state() {
    QString active_label = QStringLiteral("current project state");
    auto failed = [&](const QString& text) {
        return std::pair<bool, QString>{
            false, QStringLiteral("Could not finalize the %1 before export: %2").arg(active_label, text)};
    };
    try {
        // Hooks that are not set are left out, since calling an empty std::function throws. The
        // text edit is finished before the filter preview.
        std::vector<std::pair<QString, std::function<void()>>> callbacks;
        if (_hooks.sync_text_editor)
            callbacks.emplace_back(QStringLiteral("active text edit"), _hooks.sync_text_editor);
        if (_hooks.flush_layer_filter_preview)
            callbacks.emplace_back(QStringLiteral("layer filter preview"), _hooks.flush_layer_filter_preview);
        for (const auto& [label, callback] : callbacks) {
            active_label = label;
            callback();
        }
        // Events run before the cache is cleared, so anything they put into scene_cache is
        // discarded as well.
        process_ui_events();
        if (_project) _project->scene_cache.clear();
        return {true, QString()};
    } catch (const std::exception& error) {
        return failed(error_text(error));
    } catch (...) {
        return failed(QStringLiteral("unknown error"));
    }
}

QImage ExportController::_rgba_frame(const QImage& image) const {
    // Without a project the canvas equals the image, so no scaling takes place.
    const QSize canvas = _project ? QSize(_project->width, _project->height) : image.size();
    QImage frame = image;
    // Stretches to the full canvas without keeping the aspect ratio: 960 x 1080 on a 1920 x 1080
    // canvas comes out twice as wide.
    if (frame.size() != canvas) {
        QImage stretched(canvas, argb32());
        // A new QImage holds uninitialised pixels, which would show through wherever the drawn
        // image is transparent.
        stretched.fill(Qt::transparent);
        QPainter painter(&stretched);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(0, 0), canvas), image);
        // QImage makes a deep copy while a painter is active on it; ending first lets the
        // assignment below share the pixels.
        painter.end();
        frame = stretched;
    }
    // Premultiplied becomes straight alpha; 32-bit rows carry no padding.
    frame.convertTo(QImage::Format_RGBA8888);
    // The cast comes first so that the product is computed in 64 bits. A 1920 x 1080 canvas
    // expects 8294400 bytes. The pipe carries bare pixels without frame marks, so one frame of the
    // wrong size would shift all that follow.
    const qint64 expected = static_cast<qint64>(canvas.width()) * canvas.height() * 4;
    const qint64 actual = frame.sizeInBytes();
    if (actual != expected)
        throw MediaError(QStringLiteral("Rendered frame byte size is %1, expected %2").arg(actual).arg(expected));
    return frame;
}

QByteArray ExportController::_rgba_bytes(const QImage& image) const {
    const QImage frame = _rgba_frame(image);
    // A deep copy, so the bytes outlive the local frame.
    return QByteArray(reinterpret_cast<const char*>(frame.constBits()), frame.sizeInBytes());
}

// ---- The frame feed ---------------------------------------------------------------------

bool ExportController::_write_pipe_all(MediaProcess& child, const QByteArray& data, SliceControl& control) {
    // False means cancelled and nothing else; each failure is thrown as a MediaError, so the feed
    // can treat the two differently.
    switch (child.write_all(data, control)) {
        case MediaProcess::WriteStatus::Written:
            return true;
        case MediaProcess::WriteStatus::Cancelled:
            return false;
        case MediaProcess::WriteStatus::NoInput:
            throw MediaError(QStringLiteral("FFmpeg input pipe is not available"));
        case MediaProcess::WriteStatus::Exited:
            throw MediaError(
                QStringLiteral("FFmpeg exited with code %1 before receiving all frames").arg(child.return_code()));
        case MediaProcess::WriteStatus::Refused:
            throw MediaError(QStringLiteral("FFmpeg stopped accepting frame data"));
        case MediaProcess::WriteStatus::Broken:
            break;
    }
    // _stream_frames_to_ffmpeg() looks for these words to choose its message about a rejected
    // codec, so the two texts must change together.
    throw MediaError(QStringLiteral("Broken pipe"));
}

QString ExportController::_read_process_error(QFileDevice& error_file, int limit) {
    return read_text_tail(error_file, limit);
}

// Returns success with a text: the tail of FFmpeg's error output on success, otherwise the reason
// for the failure. One child process receives all frames in order through its input pipe.
std::pair<bool, QString> ExportController::_stream_frames_to_ffmpeg(const QStringList& command,
                                                                    const QString& task_name) {
    if (!_project) return {false, QStringLiteral("FFmpeg export failed")};
    RasterProject& scene = *_project;
    std::unique_ptr<ProgressDialog> progress = dialogs().progress(
        _parent, {task_name + QStringLiteral("..."), QStringLiteral("Cancel"), scene.frame_start, scene.frame_end});
    // The dialog, the child with its error file and the render caches are
    // released on every way out.
    const ExportProgressRelease release{progress, scene};
    // Holds progress by reference and therefore has to be declared after it. Long writes and waits
    // can notice a cancel through this.
    SliceControl control([&progress] { return progress->was_canceled(); });
    // Declared last and so destroyed first, before the release object closes the dialog and trims
    // the caches.
    MediaProcess child;

    try {
        // The first entry is the program, the rest its arguments. The empty test must come first,
        // because front() is undefined on an empty list.
        if (command.isEmpty() ||
            !child.start(
                command.front(), command.mid(1),
                {.input = true, .output = MediaProcess::Output::Discard, .errors = MediaProcess::Errors::File}))
            throw MediaError(child.start_error());
        if (!child.has_input()) throw MediaError(QStringLiteral("FFmpeg input pipe could not be opened"));

        bool cancelled = false;
        // Both ends are included: 1 to 24 sends 24 frames.
        for (int frame = scene.frame_start; frame <= scene.frame_end; ++frame) {
            if (progress->was_canceled()) {
                cancelled = true;
                break;
            }
            const QImage image = frame_image(frame, true);
            if (image.isNull()) throw MediaError(QStringLiteral("Frame %1 could not be rendered").arg(frame));
            // Written from the converted image itself: a copy per frame would
            // cost a fresh 8 MB buffer at 1920 x 1080.
            const QImage raw = _rgba_frame(image);
            // The array only points into raw, which must stay alive and unchanged while bytes is
            // in use. Both last for this one iteration.
            const QByteArray bytes =
                QByteArray::fromRawData(reinterpret_cast<const char*>(raw.constBits()), raw.sizeInBytes());
            // A cancel can also arrive in the middle of a frame, while the pipe is being written.
            if (!_write_pipe_all(child, bytes, control)) {
                cancelled = true;
                break;
            }
            progress->set_value(frame);
            // Pumps on even frame numbers only, so for frames 1 to 5 after frames 2 and 4.
            if (frame % 2 == 0) control.run_pump();
        }
        // The end of input tells FFmpeg that no more frames come. Waiting before this would stall,
        // with FFmpeg still expecting data.
        const QString pipe_error = child.close_input();
        // Skipped when the loop was already cancelled; otherwise the user can still cancel while
        // FFmpeg finishes the file.
        if (!cancelled && child.wait_sliced(-1, control) == MediaProcess::WaitStatus::Cancelled) cancelled = true;
        if (cancelled) child.stop_after_cancel(control);
        const QString tail = child.error_tail();
        // Tested before the exit code, so a process stopped by the cancel is not reported as an
        // FFmpeg error.
        if (cancelled) return {false, QStringLiteral("Export cancelled")};
        const int code = child.return_code();
        if (code != 0) {
            // FFmpeg's own words explain a failure best, then the error from closing the pipe, and
            // the bare exit code comes last.
            if (!tail.isEmpty()) return {false, tail};
            if (!pipe_error.isEmpty()) return {false, pipe_error};
            return {false, QStringLiteral("FFmpeg exited with code %1").arg(code)};
        }
        return {true, tail};
    } catch (const std::exception& error) {
        // The child is stopped before its error output is read. That output again takes precedence
        // over the exception's text, which often tells only that the pipe failed.
        child.stop_after_failure(control);
        if (QString tail = child.error_tail(); !tail.isEmpty()) return {false, tail};
        const QString text = error_text(error);
        if (text.contains(QLatin1String("broken pipe"), Qt::CaseInsensitive))
            return {false, QStringLiteral("FFmpeg closed the video pipe before export completed. The selected codec "
                                          "or output settings were rejected.")};
        return {false, text.isEmpty() ? QStringLiteral("FFmpeg export failed") : text};
    }
}

// Without a project the recommendation assumes normal memory pressure and no low-memory mode.
int ExportController::_worker_count(qint64 frame_bytes) const {
    const QString pressure = _project ? _project->memory_pressure_level : QStringLiteral("normal");
    const bool low_memory = _project && _project->low_memory_mode;
    return recommended_worker_count(frame_bytes, std::nullopt, pressure, low_memory);
}

}  // namespace ov
