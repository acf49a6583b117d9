// The PNG stream store: FFmpeg writes one fitted PNG file per frame to a
// bounded pipe, and each file is stored as a key exactly as it was written.

#include <QElapsedTimer>
#include <algorithm>
#include <memory>

#include "core/dialog_seam/dialog_seam.h"
#include "core/export/export_controller.h"
#include "core/layers/raster_project.h"
#include "core/media_accel/media_process.h"
#include "core/media_accel/png_frame_stream.h"

namespace ov {

namespace {

// Read buffer of the output pipe: room for a couple of 1080p PNG files.
constexpr qint64 PNG_STREAM_PIPE_BYTES = 4 * 1024 * 1024;
// What one read from the pipe may take.
constexpr qint64 PNG_STREAM_READ_BYTES = 256 * 1024;
// The characters of the child's error output that a failure reports.
constexpr int IMPORT_ERROR_TAIL = 5000;

QString error_text(const std::exception& error) { return QString::fromUtf8(error.what()); }

}  // namespace

// Ends the child in two stages: a polite terminate with a time limit shared by draining and
// waiting, then a kill with a limit of its own.
void ExportController::_stop_import_child(MediaProcess& child, SliceControl& control) {
    if (!child.running()) return;
    const MediaTimeLimits& limits = media_time_limits();
    child.terminate();
    QElapsedTimer elapsed;
    elapsed.start();
    const int limit = limits.cancel_terminate_wait_ms;
    // Stops on the deadline rather than on the user's cancel, which may already be set when this
    // runs. The pump is the caller's.
    SliceControl drain([&elapsed, limit] { return elapsed.elapsed() >= limit; }, control.pump);
    // Keeps emptying the pipe, because a child blocked on writing to a full pipe could not get to
    // its exit. The bytes read are thrown away.
    while (child.running()) {
        MediaProcess::ReadStatus status = MediaProcess::ReadStatus::Complete;
        child.read_some(1 << 20, drain, &status);
        if (status != MediaProcess::ReadStatus::Complete) break;
    }
    // Only what draining left of the limit is spent here: with a limit of 3000 ms and 1200 ms
    // gone, 1800 ms remain. The max keeps an overrun from turning into a negative wait.
    if (child.wait_sliced(static_cast<int>(std::max<qint64>(0, limit - elapsed.elapsed())), control, false) ==
        MediaProcess::WaitStatus::Finished)
        return;
    child.kill();
    child.wait_sliced(limits.cancel_kill_wait_ms, control, false);
}

// Pulls PNG files one at a time from the child's output and stores them on consecutive frames from
// start. Errors do not leave as exceptions: they end up in the result's detail, next to the count
// of frames already stored.
ExportController::StreamResult ExportController::_store_ffmpeg_png_stream(const QStringList& command, int start,
                                                                          const QString& layer_id, int limit,
                                                                          const QString& title, bool determinate) {
    StreamResult result;
    if (!_project) return result;
    RasterProject& scene = *_project;
    // Zero means no cap on the frames, and a negative limit is treated the same way.
    limit = std::max(0, limit);
    // The bar gets a real range only when the total is known; otherwise it stays at 0..0 and the
    // label alone shows the count.
    const int maximum = determinate && limit > 0 ? limit : 0;
    std::unique_ptr<ProgressDialog> progress =
        dialogs().progress(_parent, {title, QStringLiteral("Cancel"), 0, maximum});
    SliceControl control([&progress] { return progress->was_canceled(); });
    MediaProcess child;
    bool memory_stop = false;

    try {
        if (command.isEmpty() || !child.start(command.front(), command.mid(1),
                                              {.input = false,
                                               .output = MediaProcess::Output::Pipe,
                                               .errors = MediaProcess::Errors::File,
                                               .output_pipe_bytes = PNG_STREAM_PIPE_BYTES})) {
            const QString why = child.start_error();
            throw MediaError(why.contains(QLatin1String("output pipe"))
                                 ? QStringLiteral("FFmpeg output pipe could not be opened")
                                 : why);
        }
        // Reads in blocks: a PNG file comes in many small chunks.
        QByteArray block;
        qsizetype offset = 0;
        // Serves the packet reader from the current block and reads the pipe again only once that
        // block is used up. The reader captures block and offset by reference, so both must
        // outlive it.
        const ByteReader stream = [&](qint64 max_bytes) {
            if (offset >= block.size()) {
                MediaProcess::ReadStatus status = MediaProcess::ReadStatus::Complete;
                block = child.read_some(PNG_STREAM_READ_BYTES, control, &status);
                offset = 0;
                if (status == MediaProcess::ReadStatus::Failed)
                    throw MediaError(QStringLiteral("Reading FFmpeg's output failed"));
                if (block.isEmpty()) return QByteArray();
            }
            // May return less than asked for: with 4 bytes left in the block and 8 requested it
            // gives 4, and the next call fetches a new block.
            const qsizetype n = std::min<qsizetype>(max_bytes, block.size() - offset);
            const QByteArray part = block.mid(offset, n);
            offset += n;
            return part;
        };
        while (limit == 0 || result.count < limit) {
            if (progress->was_canceled()) {
                result.cancelled = true;
                break;
            }
            const QByteArray png = _read_png_packet(stream);
            // An empty packet ends the loop, whether the output is finished or a read was cut
            // short; the cancel check after the loop tells a cancel apart.
            if (png.isEmpty()) break;
            // The count is raised only afterwards, so with start 5 the first picture lands on
            // frame 5 and the second on 6.
            scene.set_frame_encoded(start + result.count, layer_id, png, {.defer_touch = true});
            ++result.count;
            if (determinate) progress->set_value(std::min(limit, result.count));
            // Refreshes the label and runs the pump at counts 1, 8, 16, 24 and so on, not for
            // every frame.
            if (result.count == 1 || result.count % 8 == 0) {
                progress->set_label_text(QStringLiteral("%1 %2").arg(title).arg(result.count));
                control.run_pump();
            }
            if (_import_memory_critical(result.count)) {
                memory_stop = true;
                // A memory stop counts as cancelled too, so that the child is stopped below
                // instead of being waited for without a limit.
                result.cancelled = true;
                break;
            }
        }
        if (progress->was_canceled()) result.cancelled = true;
        if (!result.cancelled && child.wait_sliced(-1, control) == MediaProcess::WaitStatus::Cancelled)
            result.cancelled = true;
        if (result.cancelled) {
            _stop_import_child(child, control);
            // Caught by the handler below, which kills the child and puts this text in detail.
            if (child.running()) throw MediaError(QStringLiteral("FFmpeg did not stop after the import was cancelled"));
        }
        const QString tail = child.error_tail(IMPORT_ERROR_TAIL);
        // The exit code is reported only when nothing was stored, nobody cancelled and the error
        // output is empty. In the other cases detail is the error tail as it is, even after a
        // successful run, so a non-empty detail alone does not mean failure.
        if (child.return_code() != 0 && !result.cancelled && result.count == 0) {
            result.detail =
                tail.isEmpty() ? QStringLiteral("FFmpeg exited with code %1").arg(child.return_code()) : tail;
        } else {
            result.detail = tail;
        }
    } catch (const std::exception& error) {
        // Frames stored before the error stay in the project and in result.count; only the child
        // is cleaned up here.
        result.detail = error_text(error);
        child.kill();
        child.wait_sliced(media_time_limits().cancel_kill_wait_ms, control, false);
    }
    progress->close();
    if (memory_stop) _show_memory_stop(result.count);
    return result;
}

}  // namespace ov
