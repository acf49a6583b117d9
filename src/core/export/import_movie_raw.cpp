// The raw path of the movie import: FFmpeg writes RGBA frames of the canvas
// size, a private pool encodes them as PNG, and they are stored in frame order.

#include <algorithm>
#include <memory>

#include "core/constants.h"
#include "core/dialog_seam/dialog_seam.h"
#include "core/export/export_controller.h"
#include "core/export/import_sequence_pool.h"
#include "core/layers/raster_project.h"
#include "core/media_accel/media_process.h"
#include "core/media_accel/png_helpers.h"

namespace ov {

namespace {

constexpr qint64 RAW_PIPE_MINIMUM_BYTES = 1024 * 1024;
constexpr int IMPORT_ERROR_TAIL = 5000;

QString error_text(const std::exception& error) { return QString::fromUtf8(error.what()); }

}  // namespace

// The command must write RGBA frames of exactly the project's size, because the stream has no
// frame headers and is cut by byte count alone. Frames already stored are kept after a cancel, a
// memory stop or a failure.
int ExportController::_import_movie_raw(const QStringList& command, int start, const QString& layer_id, int budget,
                                        bool was_blank) {
    RasterProject& scene = *_project;
    const int width = scene.width;
    const int height = scene.height;
    // Widened before multiplying, as a large canvas overflows int: 30000 x 30000 x 4 is
    // 3,600,000,000. A 1920 x 1080 frame takes 8,294,400 bytes.
    const qint64 frame_bytes = qint64(width) * height * 4;
    std::unique_ptr<ProgressDialog> progress =
        dialogs().progress(_parent, {QStringLiteral("Importing movie frames..."), QStringLiteral("Cancel"), 0, 0});
    SliceControl control([&progress] { return progress->was_canceled(); });
    MediaProcess child;
    int count = 0;
    bool cancelled = false;
    bool memory_stop = false;
    QString failure;  // the text of the box, when one is due

    try {
        // The pipe is asked to hold two frames but at least the minimum: 1920 x 1080 gives
        // 16,588,800 bytes, while 100 x 100 needs only 80,000 and gets 1,048,576. Errors go to a
        // file, so unread messages cannot fill a pipe and block the child.
        if (command.isEmpty() ||
            !child.start(command.front(), command.mid(1),
                         {.input = false,
                          .output = MediaProcess::Output::Pipe,
                          .errors = MediaProcess::Errors::File,
                          .output_pipe_bytes = std::max(RAW_PIPE_MINIMUM_BYTES, frame_bytes * 2)})) {
            const QString why = child.start_error();
            throw MediaError(why.contains(QLatin1String("output pipe"))
                                 ? QStringLiteral("FFmpeg output pipe could not be opened")
                                 : why);
        }
        const int workers = _worker_count(frame_bytes);
        {
            // The inner block ends the pool's life before the wait for the child below.
            OrderedPngPool pool(workers, QStringLiteral("OmbrevaleMovieImport"));
            // Stores the oldest pending frame; false when memory ran short.
            auto store_oldest = [&] {
                const auto [index, png] = pool.take();
                if (png.isEmpty()) return true;
                // The frame's position comes from its index in the stream, not from the order in
                // which encoding finished. The touch is deferred here, and _finish_frame_import
                // calls finalize_frame_batch once for the whole layer.
                scene.set_frame_encoded(start + index, layer_id, png, {.defer_touch = true});
                ++count;
                if (count % 4 == 0) {
                    progress->set_label_text(QStringLiteral("Importing movie frames... %1").arg(count));
                    control.run_pump();
                }
                return !_import_memory_critical(count);
            };
            int submitted = 0;
            while (submitted < budget && !progress->was_canceled() && !memory_stop) {
                MediaProcess::ReadStatus status = MediaProcess::ReadStatus::Complete;
                QByteArray frame = child.read_exact(frame_bytes, control, &status);
                if (status == MediaProcess::ReadStatus::Failed)
                    throw MediaError(QStringLiteral("Reading FFmpeg's output failed"));
                // The end of the stream or a cancel leaves the loop here, so an incomplete frame
                // is never handed to the pool.
                if (status != MediaProcess::ReadStatus::Complete) break;
                // The job owns its bytes and has its own copy of the size, so encoding does not
                // reach into the scene from a worker.
                pool.submit(submitted++, [bytes = std::move(frame), width, height] {
                    return rgba_frame_to_png(bytes, width, height);
                });
                // Limits the backlog: with 4 workers, storing starts once 8 frames are pending,
                // and from then on each new frame is paid for by storing the oldest. Without it a
                // fast decoder would fill memory with raw frames.
                if (pool.pending() >= std::size_t(2 * workers) && !store_oldest()) memory_stop = true;
            }
            // A memory stop is handled as a cancel from here on: pending frames are withdrawn, the
            // child is stopped and its exit code is not reported.
            cancelled = progress->was_canceled() || memory_stop;
            if (cancelled) {
                pool.withdraw();
            } else {
                // The stream has ended or the budget is used up, but frames are still pending;
                // memory can run short here too.
                while (pool.pending() > 0) {
                    if (!store_oldest()) {
                        memory_stop = cancelled = true;
                        pool.withdraw();
                        break;
                    }
                }
            }
        }
        if (!cancelled && child.wait_sliced(-1, control) == MediaProcess::WaitStatus::Cancelled) cancelled = true;
        if (cancelled) {
            _stop_import_child(child, control);
            if (child.running()) throw MediaError(QStringLiteral("FFmpeg did not stop after the import was cancelled"));
        }
        const QString tail = child.error_tail(IMPORT_ERROR_TAIL);
        // A child that failed part-way is reported too; what it delivered stays.
        if (child.return_code() != 0 && !cancelled)
            failure = tail.isEmpty() ? QStringLiteral("FFmpeg exited with code %1").arg(child.return_code()) : tail;
    } catch (const std::exception& error) {
        // The child must not outlive a failure, so it is killed and waited for within a time
        // limit. Control then goes on below, where the frames stored so far are still finished.
        failure = error_text(error);
        child.kill();
        child.wait_sliced(media_time_limits().cancel_kill_wait_ms, control, false);
    }
    progress->close();
    if (!failure.isEmpty())
        dialogs().critical(_parent, QString::fromUtf8(APP_NAME),
                           QStringLiteral("Movie import failed.\n\n%1").arg(failure));
    if (count == 0) return 0;
    _finish_frame_import(layer_id, start, start + count - 1, was_blank);
    if (memory_stop) _show_memory_stop(count);
    return count;
}

}  // namespace ov
