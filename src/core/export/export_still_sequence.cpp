// Every frame of the timeline range as a numbered PNG file. The GUI thread
// renders; a private pool encodes and writes, each worker owning a copy of
// its frame. Results are taken back in submission order with at most twice
// the worker count of frames in flight.

#include <QDir>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <deque>
#include <future>
#include <vector>

#include "core/constants.h"
#include "core/dialog_seam/dialog_seam.h"
#include "core/export/export_controller.h"
#include "core/export/export_still_files.h"
#include "core/layers/raster_project.h"
#include "core/media_accel/png_helpers.h"
#include "core/performance/performance.h"

namespace ov {

namespace {

constexpr int MAX_PNG_WORKERS = 6;
constexpr int QT_DEFAULT_PROGRESS_DELAY_MS = 4000;
const char* const PNG_THREAD_NAME = "OmbrevalePNG";

// Counts the frame copies alive outside the project.
struct FrameCount {
    std::atomic<int> live{0};
    int peak = 0;  // GUI thread only

    void add() { peak = std::max(peak, live.fetch_add(1) + 1); }
};

// One frame's write. Not deleted by the pool: the export owns it, and frees
// its image as soon as the file is written.
class FrameWrite final : public QRunnable {
public:
    FrameWrite(QImage image, QString path, FrameCount& count)
        : _image(std::move(image)), _path(std::move(path)), _count(count) {
        setAutoDelete(false);
        _count.add();
    }
    ~FrameWrite() override { release(); }

    std::future<bool> result() { return _result.get_future(); }

    void run() override {
        bool ok = false;
        try {
            ok = save_png(_path, _image);
        } catch (...) {
            ok = false;
        }
        release();
        _result.set_value(ok);
    }

private:
    void release() {
        if (_image.isNull()) return;
        _image = QImage();
        _count.live.fetch_sub(1);
    }

    QImage _image;
    QString _path;
    FrameCount& _count;
    std::promise<bool> _result;
};

struct PendingFrame {
    int frame = 0;
    std::unique_ptr<FrameWrite> write;
    std::future<bool> result;
};

}  // namespace

void ExportController::png_sequence() {
    _last_outcome = {};
    if (!_project) return;
    RasterProject& scene = *_project;
    const QString title = QString::fromUtf8(APP_NAME);
    if (!prepare_or_report(*this)) return;
    const QString folder = dialogs().existing_directory(_parent, QStringLiteral("Export PNG Sequence"), QString());
    if (folder.isEmpty()) return;
    const QDir target(folder);

    // Destroyed in reverse order: the pool is shut down before the writes it
    // may still run are freed, and before the progress dialog closes.
    std::unique_ptr<ProgressDialog> progress =
        dialogs().progress(_parent, {QStringLiteral("Exporting PNG sequence..."), QStringLiteral("Cancel"),
                                     scene.frame_start, scene.frame_end, true, QT_DEFAULT_PROGRESS_DELAY_MS});
    FrameCount count;
    std::deque<PendingFrame> queue;
    // Finished writes are freed only after the pool is down: a worker may
    // still be returning from one whose result was already taken.
    std::vector<std::unique_ptr<FrameWrite>> finished;
    const qint64 frame_bytes = static_cast<qint64>(std::max(1, scene.width)) * std::max(1, scene.height) * 4;
    const int workers = std::clamp(_worker_count(frame_bytes), 1, MAX_PNG_WORKERS);
    QThreadPool pool;
    pool.setObjectName(QString::fromLatin1(PNG_THREAD_NAME));
    pool.setMaxThreadCount(workers);
    struct Shutdown {
        QThreadPool& pool;
        std::deque<PendingFrame>& queue;
        // Queued writes that have not started are withdrawn; running ones finish.
        void finish() {
            for (PendingFrame& entry : queue)
                if (pool.tryTake(entry.write.get())) entry.write.reset();
            pool.waitForDone();
        }
        ~Shutdown() { finish(); }
    } shutdown{pool, queue};

    std::optional<int> failed_frame;
    auto take_oldest = [&] {
        PendingFrame entry = std::move(queue.front());
        queue.pop_front();
        const bool ok = entry.result.get();
        finished.push_back(std::move(entry.write));
        if (!ok) {
            failed_frame = entry.frame;
            return false;
        }
        progress->set_value(entry.frame);
        process_ui_events();
        return true;
    };

    bool stopped = false;
    const size_t limit = static_cast<size_t>(workers) * 2;
    for (int frame = scene.frame_start; frame <= scene.frame_end; ++frame) {
        if (progress->was_canceled()) {
            stopped = true;
            break;
        }
        // A detached copy: later renders never touch what a worker writes.
        QImage copy = frame_image(frame, false).copy();
        const QString path = target.filePath(QStringLiteral("frame_%1.png").arg(padded_number(frame, 6)));
        auto write = std::make_unique<FrameWrite>(std::move(copy), path, count);
        std::future<bool> result = write->result();
        pool.start(write.get());
        queue.push_back({frame, std::move(write), std::move(result)});
        if (queue.size() >= limit && !take_oldest()) {
            stopped = true;
            break;
        }
    }
    if (!stopped) {
        while (!queue.empty())
            if (!take_oldest()) break;
    }
    png_sequence_stats = {workers, count.peak};
    if (failed_frame) {
        // The dialog closes after the pool is down and before the box opens.
        shutdown.finish();
        progress->close();
        dialogs().critical(_parent, title, QStringLiteral("Could not write frame %1.").arg(*failed_frame));
    }
}

}  // namespace ov
