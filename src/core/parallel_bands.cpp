#include "core/parallel_bands.h"

#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <exception>
#include <latch>
#include <mutex>
#include <vector>

namespace ov {

namespace {

int default_threads() { return std::clamp(QThread::idealThreadCount(), 1, MAX_BAND_THREADS); }

std::atomic<int> g_threads{0};

// A band that bands again would wait on the pool it runs on.
thread_local bool t_in_band = false;

// Private, so that a long encode on the global pool never holds up a stroke.
QThreadPool& band_pool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(MAX_BAND_THREADS - 1);
        p->setExpiryTimeout(60000);
        return p;
    }();
    return *pool;
}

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

void for_each_band(int top, int bottom, int min_rows, const std::function<void(int, int)>& work) {
    const int n = band_count(top, bottom, min_rows);
    if (n <= 1) {
        if (bottom > top) work(top, bottom);
        return;
    }
    const int rows = bottom - top;
    auto band_first = [&](int i) { return top + static_cast<int>(static_cast<long long>(rows) * i / n); };

    std::atomic<int> next{0};
    std::mutex error_lock;
    std::exception_ptr error;
    // Every thread takes the next band until none is left.
    auto drain = [&] {
        const bool outer = t_in_band;
        t_in_band = true;
        for (int i = next.fetch_add(1); i < n; i = next.fetch_add(1)) {
            try {
                work(band_first(i), band_first(i + 1));
            } catch (...) {
                const std::lock_guard<std::mutex> hold(error_lock);
                if (!error) error = std::current_exception();
            }
        }
        t_in_band = outer;
    };
    const int helpers = n - 1;
    std::latch done(helpers);
    QThreadPool& pool = band_pool();
    for (int i = 0; i < helpers; ++i) {
        pool.start([&] {
            drain();
            done.count_down();
        });
    }
    drain();
    done.wait();
    if (error) std::rethrow_exception(error);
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
