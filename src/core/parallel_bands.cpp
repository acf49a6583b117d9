#include "core/parallel_bands.h"

#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__SANITIZE_THREAD__)
// Qt's pool hands a task to its thread through locks ThreadSanitizer cannot
// see (Qt is not built with it); these tell it about that hand-off.
extern "C" void AnnotateHappensBefore(const char* file, int line, const volatile void* address);
extern "C" void AnnotateHappensAfter(const char* file, int line, const volatile void* address);
#define OV_HANDED_OVER(address) AnnotateHappensBefore(__FILE__, __LINE__, address)
#define OV_TAKEN_OVER(address) AnnotateHappensAfter(__FILE__, __LINE__, address)
#else
#define OV_HANDED_OVER(address) ((void)(address))
#define OV_TAKEN_OVER(address) ((void)(address))
#endif

namespace ov {

namespace {

int default_threads() { return std::clamp(QThread::idealThreadCount(), 1, MAX_BAND_THREADS); }

std::atomic<int> g_threads{0};

// A band that bands again would wait on the pool it runs on.
thread_local bool t_in_band = false;

}  // namespace

int band_threads() {
    const int n = g_threads.load(std::memory_order_relaxed);
    return n > 0 ? n : default_threads();
}

void set_band_threads(int count) { g_threads.store(std::clamp(count, 0, MAX_BAND_THREADS), std::memory_order_relaxed); }

int band_count(int top, int bottom, int min_rows) {
    if (t_in_band) return 1;
    const int rows = bottom - top;
    if (rows <= 0) return 1;
    return std::clamp(rows / std::max(1, min_rows), 1, band_threads());
}

namespace {

// What one banded call shares with its helpers. A helper that starts after
// every band is taken leaves without touching the caller's work, so the
// caller waits only for bands that are running, never for a helper the
// scheduler has not woken yet.
struct BandRun {
    int top = 0;
    int rows = 0;
    int count = 0;
    const std::function<void(int, int)>* work = nullptr;
    std::atomic<int> next{0};
    std::atomic<int> finished{0};
    std::mutex error_lock;
    std::exception_ptr error;

    int first_row(int i) const { return top + static_cast<int>(static_cast<long long>(rows) * i / count); }

    // Runs bands until none is left to take.
    void drain() {
        const bool outer = t_in_band;
        t_in_band = true;
        for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            try {
                (*work)(first_row(i), first_row(i + 1));
            } catch (...) {
                const std::lock_guard<std::mutex> hold(error_lock);
                if (!error) error = std::current_exception();
            }
            if (finished.fetch_add(1) + 1 == count) finished.notify_all();
        }
        t_in_band = outer;
    }
};

// Helpers that take bands: tasks on Qt's global pool, because the raster
// engine splits a large span fill over that pool unless it already runs on
// one of its threads, and a fill split again inside every band would swamp
// it. A stroke hands over a band set every few hundred microseconds, sooner
// than a sleeping pool thread wakes on a loaded machine, so a helper spins a
// short while after its last band and then returns its thread to the pool.
// The caller waits while the helpers paint, so that its own fills are not
// split either; it paints the bands itself when no helper has come for them
// in a moment (the pool busy with other work). One banded call at a time
// uses the helpers; a second caller on another thread runs its bands itself.
class BandCrew {
public:
    static BandCrew& instance() {
        // Never destroyed: helper tasks may still be finishing at exit.
        static BandCrew* crew = new BandCrew;
        return *crew;
    }

    // Runs `run` on up to `helpers` helpers (the caller standing in when
    // they are late); false when the crew is busy with another caller.
    bool run(const std::shared_ptr<BandRun>& run, int helpers) {
        std::unique_lock<std::mutex> busy(_busy, std::try_to_lock);
        if (!busy.owns_lock()) return false;
        {
            const std::lock_guard<std::mutex> hold(_lock);
            _job = run;
            _published.store(_published.load() + 1, std::memory_order_release);
        }
        QThreadPool& pool = *QThreadPool::globalInstance();
        for (int active = _active.load(); active < std::min(helpers, MAX_BAND_THREADS - 1); ++active) {
            ++_active;
            OV_HANDED_OVER(this);
            pool.start([this] {
                OV_TAKEN_OVER(this);
                serve();
            });
        }
        const auto late = std::chrono::steady_clock::now() + GRACE;
        while (run->finished.load() < run->count) {
            if (run->next.load() < run->count && std::chrono::steady_clock::now() >= late) {
                run->drain();
                break;
            }
            std::this_thread::yield();
        }
        for (int done = run->finished.load(); done < run->count; done = run->finished.load()) run->finished.wait(done);
        const std::lock_guard<std::mutex> hold(_lock);
        _job.reset();
        return true;
    }

private:
    static constexpr auto SPIN = std::chrono::microseconds(300);
    static constexpr auto GRACE = std::chrono::microseconds(60);

    void serve() {
        std::uint64_t seen = 0;
        auto idle_since = std::chrono::steady_clock::now();
        for (;;) {
            const std::uint64_t published = _published.load(std::memory_order_acquire);
            if (published != seen) {
                std::shared_ptr<BandRun> job;
                {
                    const std::lock_guard<std::mutex> hold(_lock);
                    job = _job;
                    seen = _published.load();
                }
                if (job) job->drain();
                idle_since = std::chrono::steady_clock::now();
                continue;
            }
            if (std::chrono::steady_clock::now() - idle_since > SPIN) break;
            std::this_thread::yield();
        }
        --_active;
    }

    std::mutex _busy;
    std::mutex _lock;
    std::shared_ptr<BandRun> _job;
    std::atomic<std::uint64_t> _published{0};
    std::atomic<int> _active{0};
};

}  // namespace

void for_each_band(int top, int bottom, int min_rows, const std::function<void(int, int)>& work) {
    const int n = band_count(top, bottom, min_rows);
    if (n <= 1) {
        if (bottom > top) work(top, bottom);
        return;
    }
    auto run = std::make_shared<BandRun>();
    run->top = top;
    run->rows = bottom - top;
    run->count = n;
    run->work = &work;
    if (!BandCrew::instance().run(run, n - 1)) {
        // Another thread's bands hold the crew: these run here, in order.
        run->drain();
    }
    if (run->error) std::rethrow_exception(run->error);
}

void paint_in_bands(QImage& image, const QRect& rows, int min_rows, BandDevice device,
                    const std::function<void(QPainter&)>& paint) {
    if (image.isNull()) return;
    const QRect inside = rows.intersected(image.rect());
    const bool bandable = image.colorCount() == 0 && image.depth() >= 8;
    const int n = bandable && !inside.isEmpty() ? band_count(inside.top(), inside.bottom() + 1, min_rows) : 1;
    if (n <= 1) {
        QPainter painter;
        if (!painter.begin(&image)) return;
        paint(painter);
        return;
    }
    // The image's own buffer, detached here on the calling thread.
    uchar* bits = image.bits();
    const int width = image.width();
    const int height = image.height();
    const qsizetype stride = image.bytesPerLine();
    const QImage::Format format = image.format();
    const int top = inside.top();
    const int end = inside.bottom() + 1;
    for_each_band(top, end, min_rows, [&](int first, int last) {
        // The outer bands reach the image's edges.
        if (first == top) first = 0;
        if (last == end) last = height;
        const bool rows_only = device == BandDevice::Rows;
        // The header outlives its painter.
        QImage band = rows_only ? QImage(bits + first * stride, width, last - first, stride, format)
                                : QImage(bits, width, height, stride, format);
        QPainter painter;
        if (!painter.begin(&band)) return;
        if (rows_only) {
            painter.translate(0, -first);
        } else {
            painter.setClipRect(QRect(0, first, width, last - first));
        }
        paint(painter);
        painter.end();
    });
}

}  // namespace ov
