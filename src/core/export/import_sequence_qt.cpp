// The Qt path of the image-sequence import: each file decoded and fitted on a
// private pool, the results stored in file order on this thread.

#include <algorithm>
#include <memory>

#include "core/dialog_seam/dialog_seam.h"
#include "core/export/export_controller.h"
#include "core/export/import_sequence_pool.h"
#include "core/layers/raster_project.h"
#include "core/media_accel/media_process.h"
#include "core/media_accel/png_frame_stream.h"
#include "core/media_accel/png_helpers.h"

namespace ov {

// Works in batches: queue a batch, then drain it completely in file order before queueing the
// next. Returns how many frames were stored, which can be less than the number of files.
int ExportController::_store_images_qt(const QStringList& paths, int start, const QString& layer_id) {
    if (!_project) return 0;
    RasterProject& scene = *_project;
    const QStringList ordered = _ordered_import_paths(paths, start);
    if (ordered.isEmpty()) return 0;
    const bool blank = _project_is_blank();
    std::unique_ptr<ProgressDialog> progress = dialogs().progress(
        _parent,
        {QStringLiteral("Importing raster frames..."), QStringLiteral("Cancel"), 0, static_cast<int>(ordered.size())});
    const QString layer = layer_id.isEmpty() ? _raster_import_layer() : layer_id;
    const int width = scene.width;
    const int height = scene.height;
    // The cast comes first so that the product is computed in 64 bits: 30000 x 30000 x 4 is 3.6
    // billion, too large for an int.
    const int workers = _worker_count(qint64(width) * height * 4);
    // Two files per worker, so 4 workers give batches of 8. This bounds how many finished PNGs
    // wait in memory at once.
    const int batch = std::max(2, workers * 2);
    SliceControl control([&progress] { return progress->was_canceled(); });

    int count = 0;
    int last_frame = start;
    bool memory_stop = false;
    {
        // The inner scope ends the pool, and so waits for running tasks, before the dialog closes
        // and the import is finished.
        OrderedPngPool pool(workers, QStringLiteral("OmbrevaleImageImport"));
        bool stop = false;
        for (qsizetype first = 0; first < ordered.size() && !stop; first += batch) {
            if (progress->was_canceled()) break;
            const qsizetype end = std::min<qsizetype>(ordered.size(), first + batch);
            for (qsizetype index = first; index < end; ++index) {
                const QString path = ordered[index];
                // A PNG of the canvas size is kept as it is: its bytes are
                // read here, with no decode to wait for.
                if (QByteArray exact = png_file_of_size(path, width, height); !exact.isEmpty()) {
                    pool.add_ready(static_cast<int>(index), std::move(exact));
                    continue;
                }
                pool.submit(static_cast<int>(index),
                            [path, width, height] { return prepare_image_png(path, width, height); });
            }
            while (pool.pending() > 0) {
                if (progress->was_canceled()) {
                    pool.withdraw();
                    // The break leaves only the draining loop; this flag also ends the loop over
                    // batches.
                    stop = true;
                    break;
                }
                // Blocks until the oldest task has run, even when later ones are already done.
                const auto [index, png] = pool.take();
                if (!png.isEmpty()) {
                    // The frame follows the file's position, not the count of successes. With
                    // start 10, the file at index 3 goes to frame 13 even if index 2 gave no
                    // bytes, which leaves frame 12 unstored.
                    last_frame = start + index;
                    scene.set_frame_encoded(last_frame, layer, png, {.defer_touch = true});
                    ++count;
                }
                // Counts files dealt with, including those that gave no bytes, so the bar still
                // reaches its end.
                progress->set_value(index + 1);
                if (index % 4 == 0) control.run_pump();
                if (!png.isEmpty() && _import_memory_critical(count)) {
                    memory_stop = true;
                    pool.withdraw();
                    stop = true;
                    break;
                }
            }
        }
    }
    progress->close();
    // Also runs after a cancel or a memory stop: frames stored until then are kept, and last_frame
    // is the last one actually stored.
    if (count > 0) _finish_frame_import(layer, start, last_frame, blank);
    if (memory_stop) _show_memory_stop(count);
    return count;
}

}  // namespace ov
