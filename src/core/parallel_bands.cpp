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

#include "core/thread_handoff.h"

namespace ov {

namespace {

int default_threads() { return std::clamp(QThread::idealThreadCount(), 1, MAX_BAND_THREADS); }

std::atomic<int> g_threads{0};

// A band that bands again would wait on the pool it runs on.
thread_local bool t_in_band = false;

// The first row of band i of `count` over `rows` rows from `top`; band
// `count` gives the end.
int band_edge(int top, int rows, int i, int count) {
    return top + static_cast<int>(static_cast<long long>(rows) * i / count);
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

    int first_row(int i) const { return band_edge(top, rows, i, count); }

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
// short while after its last band and then returns its thread to the pool;
// while a HotBandHelpers scope is open it parks instead, on a wake-up the
// next band set (or the scope's end) raises, and keeps its thread.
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
            _published.store(_published.load() + 1);
        }
        if (_parked.load() > 0) wake();
        QThreadPool& pool = *QThreadPool::globalInstance();
        for (int active = _active.load(); active < std::min(helpers, MAX_BAND_THREADS - 1); ++active) {
            ++_active;
            OV_HANDED_OVER(this);
            pool.start([this] {
                OV_TAKEN_OVER(this);
                serve();
            });
        }
        const auto start = std::chrono::steady_clock::now();
        while (run->finished.load() < run->count) {
            const auto waited = std::chrono::steady_clock::now() - start;
            if (run->next.load() < run->count && waited >= (_serving.load() > 0 ? LATE : GRACE)) {
                run->drain();
                break;
            }
            std::this_thread::yield();
        }
        for (int done = run->finished.load(); done < run->count; done = run->finished.load()) run->finished.wait(done);
        {
            const std::lock_guard<std::mutex> hold(_lock);
            _job.reset();
        }
        // A helper that took the run late lets go of it at once; the caller
        // keeps the last hold, so the run ends on the thread that made it.
        for (int holding = _holding.load(); holding > 0; holding = _holding.load()) _holding.wait(holding);
        return true;
    }

    void hold() { ++_hot; }

    void release() {
        if (--_hot == 0) wake();
    }

private:
    static constexpr auto SPIN = std::chrono::microseconds(300);
    // How long the caller waits for a helper to come before it paints the
    // bands left itself: briefly when no helper runs yet (the pool may be
    // busy), longer when one is running or parked and so bound to come.
    static constexpr auto GRACE = std::chrono::microseconds(60);
    static constexpr auto LATE = std::chrono::milliseconds(5);
    static constexpr int MAX_PARKED = 3;

    void wake() {
        _wake.fetch_add(1);
        _wake.notify_all();
    }

    void serve() {
        ++_serving;
        std::uint64_t seen = 0;
        auto idle_since = std::chrono::steady_clock::now();
        for (;;) {
            const std::uint64_t published = _published.load(std::memory_order_acquire);
            if (published != seen) {
                std::shared_ptr<BandRun> job;
                {
                    const std::lock_guard<std::mutex> hold(_lock);
                    job = _job;
                    if (job) ++_holding;
                    seen = _published.load();
                }
                if (job) {
                    job->drain();
                    job.reset();
                    _holding.fetch_sub(1);
                    _holding.notify_all();
                }
                idle_since = std::chrono::steady_clock::now();
                continue;
            }
            if (std::chrono::steady_clock::now() - idle_since <= SPIN) {
                std::this_thread::yield();
                continue;
            }
            if (_hot.load() == 0) break;
            // Parked until a band set or the last scope's end: a publish
            // after the check below finds this helper counted and wakes it.
            // Only a few park, so that the pool keeps threads for other work.
            const int wake = _wake.load();
            if (++_parked > MAX_PARKED) {
                --_parked;
                break;
            }
            if (_published.load() == seen && _hot.load() > 0) _wake.wait(wake);
            --_parked;
            idle_since = std::chrono::steady_clock::now();
        }
        --_serving;
        --_active;
    }

    std::mutex _busy;
    std::mutex _lock;
    std::shared_ptr<BandRun> _job;
    std::atomic<std::uint64_t> _published{0};
    std::atomic<int> _active{0};
    std::atomic<int> _hot{0};
    // Helpers inside serve(), spinning, parked or painting.
    std::atomic<int> _serving{0};
    std::atomic<int> _parked{0};
    std::atomic<int> _wake{0};
    // Helpers holding the current run.
    std::atomic<int> _holding{0};
};

}  // namespace

HotBandHelpers::HotBandHelpers() { BandCrew::instance().hold(); }

HotBandHelpers::~HotBandHelpers() { BandCrew::instance().release(); }

namespace {

void run_bands(int top, int bottom, int min_rows, const std::function<void(int, int)>& work, bool off_caller) {
    const int n = band_count(top, bottom, min_rows);
    if (n <= 1 && (!off_caller || t_in_band || band_threads() <= 1)) {
        if (bottom > top) work(top, bottom);
        return;
    }
    auto run = std::make_shared<BandRun>();
    run->top = top;
    run->rows = bottom - top;
    run->count = n;
    run->work = &work;
    if (!BandCrew::instance().run(run, std::max(1, n - 1))) {
        // Another thread's bands hold the crew: these run here, in order.
        run->drain();
    }
    if (run->error) std::rethrow_exception(run->error);
}

}  // namespace

void for_each_band(int top, int bottom, int min_rows, const std::function<void(int, int)>& work) {
    run_bands(top, bottom, min_rows, work, false);
}

bool bandable_format(const QImage& image) {
    return !image.isNull() && image.colorCount() == 0 && image.depth() >= 8 && image.depth() % 8 == 0;
}

namespace {

// The pixel memory band painters share.
struct SharedPixels {
    uchar* bits = nullptr;
    int width = 0;
    int height = 0;
    qsizetype stride = 0;
    QImage::Format format = QImage::Format_Invalid;
    int bytes_per_pixel = 0;

    // Detaches the image here, on the calling thread.
    explicit SharedPixels(QImage& image)
        : bits(image.bits()),
          width(image.width()),
          height(image.height()),
          stride(image.bytesPerLine()),
          format(image.format()),
          bytes_per_pixel(image.depth() / 8) {}

    // A header for painting `area`: over the area alone for Rows, over the
    // whole image otherwise.
    QImage header(const QRect& area, BandDevice device) const {
        if (device == BandDevice::Rows) {
            return QImage(bits + area.top() * stride + area.left() * bytes_per_pixel, area.width(), area.height(),
                          stride, format);
        }
        return QImage(bits, width, height, stride, format);
    }
};

// Opens `painter` on `header` (made by SharedPixels::header for `area`) so
// that it paints image coordinates inside `area` only.
bool begin_area_painter(QPainter& painter, QImage& header, const QRect& area, BandDevice device) {
    if (!painter.begin(&header)) return false;
    if (device == BandDevice::Rows) {
        painter.translate(-area.left(), -area.top());
    } else if (device == BandDevice::Clipped) {
        painter.setClipRect(area);
    }
    return true;
}

}  // namespace

void paint_in_bands(QImage& image, const QRect& rows, int min_rows, BandDevice device,
                    const std::function<void(QPainter&)>& paint, bool off_caller) {
    if (image.isNull()) return;
    const QRect inside = rows.intersected(image.rect());
    const bool bandable = device != BandDevice::Whole && bandable_format(image) && !inside.isEmpty();
    const int n = bandable ? band_count(inside.top(), inside.bottom() + 1, min_rows) : 1;
    if (n <= 1 && !(bandable && off_caller && band_threads() > 1 && !t_in_band)) {
        QPainter painter;
        if (!painter.begin(&image)) return;
        paint(painter);
        return;
    }
    const SharedPixels pixels(image);
    const int top = inside.top();
    const int end = inside.bottom() + 1;
    run_bands(
        top, end, min_rows,
        [&](int first, int last) {
            // The outer bands reach the image's edges.
            if (first == top) first = 0;
            if (last == end) last = pixels.height;
            const QRect area(0, first, pixels.width, last - first);
            // The header outlives its painter.
            QImage band = pixels.header(area, device);
            QPainter painter;
            if (!begin_area_painter(painter, band, area, device)) return;
            paint(painter);
            painter.end();
        },
        off_caller);
}

namespace {

// Pieces that must keep their order, and the rectangle holding them.
struct PieceGroup {
    QRect rect;
    std::vector<std::size_t> pieces;
    int bands = 1;
};

// Groups of pieces whose rectangles touch; groups whose rectangles would
// touch are joined too, so that no two groups' areas share a pixel.
std::vector<PieceGroup> group_pieces(const std::vector<BatchPiece>& pieces, const QRect& bounds) {
    std::vector<PieceGroup> groups;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const QRect rect = pieces[i].rect & bounds;
        if (rect.isEmpty()) continue;  // changes no pixel of the image
        PieceGroup joined{rect, {i}, 1};
        // Joining grows the rectangle, which may reach further groups.
        for (bool grew = true; grew;) {
            grew = false;
            for (std::size_t g = 0; g < groups.size(); ++g) {
                if (!groups[g].rect.intersects(joined.rect)) continue;
                joined.rect |= groups[g].rect;
                joined.pieces.insert(joined.pieces.end(), groups[g].pieces.begin(), groups[g].pieces.end());
                groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(g));
                grew = true;
                break;
            }
        }
        std::sort(joined.pieces.begin(), joined.pieces.end());
        groups.push_back(std::move(joined));
    }
    return groups;
}

// The count + 1 edges of bands over `rect`'s rows that share the pieces' rows
// about evenly (a row three pieces paint counts three), each band at least
// min_rows high where the rows allow it.
std::vector<int> even_work_edges(const QRect& rect, const std::vector<BatchPiece>& pieces,
                                 const std::vector<std::size_t>& members, int count, int min_rows) {
    const int rows = rect.height();
    std::vector<long long> cumulative(static_cast<std::size_t>(rows) + 1, 0);
    for (std::size_t i : members) {
        const QRect r = pieces[i].rect & rect;
        if (r.isEmpty()) continue;
        cumulative[static_cast<std::size_t>(r.top() - rect.top())] += 1;
        cumulative[static_cast<std::size_t>(r.bottom() + 1 - rect.top())] -= 1;
    }
    // Pieces per row, then the work of the rows above each edge.
    long long painting = 0;
    long long total = 0;
    for (int y = 0; y <= rows; ++y) {
        painting += cumulative[static_cast<std::size_t>(y)];
        cumulative[static_cast<std::size_t>(y)] = total;
        if (y < rows) total += painting;
    }
    const int least = count * min_rows <= rows ? min_rows : 1;
    std::vector<int> edges(static_cast<std::size_t>(count) + 1, rect.top());
    edges.back() = rect.top() + rows;
    int y = 0;
    for (int b = 1; b < count; ++b) {
        const long long target = total * b / count;
        while (y < rows && cumulative[static_cast<std::size_t>(y)] < target) ++y;
        const int low = edges[static_cast<std::size_t>(b) - 1] - rect.top() + least;
        const int high = rows - (count - b) * least;
        edges[static_cast<std::size_t>(b)] = rect.top() + std::clamp(y, low, std::max(low, high));
    }
    return edges;
}

// One band of one group.
struct BatchUnit {
    std::size_t group = 0;
    QRect area;
};

}  // namespace

void paint_batch(QImage& image, const std::vector<BatchPiece>& pieces, int min_rows, int max_bands, BandDevice device) {
    if (image.isNull() || pieces.empty()) return;
    if (!bandable_format(image)) {
        QPainter painter;
        if (!painter.begin(&image)) return;
        for (const BatchPiece& piece : pieces) piece.paint(painter);
        return;
    }
    std::vector<PieceGroup> groups = group_pieces(pieces, image.rect());
    if (groups.empty()) return;
    // Unclipped painters must not share a group's pixels.
    if (device == BandDevice::Whole) max_bands = 1;
    // Every unit paints through a header of its own, never through the image,
    // which may have a painter open on it (the caller's).
    std::vector<BatchUnit> units;
    // One inside a band, where the pool is taken.
    const int threads = band_count(0, MAX_BAND_THREADS, 1);
    if (threads <= 1 || groups.size() == 1) {
        // One group: the bands paint_in_bands would make over its rows.
        std::vector<std::size_t> order;
        for (const PieceGroup& group : groups) order.insert(order.end(), group.pieces.begin(), group.pieces.end());
        std::sort(order.begin(), order.end());
        groups = {PieceGroup{groups.size() == 1 ? groups.front().rect : image.rect(), std::move(order), 1}};
        const PieceGroup& group = groups.front();
        const QRect& rect = group.rect;
        // No piece is split in more than max_bands bands; a tall group of
        // many pieces (a stroke) gets more bands, up to the threads.
        int tallest = 0;
        for (std::size_t i : group.pieces) tallest = std::max(tallest, (pieces[i].rect & rect).height());
        const int rows_per_band = std::max(min_rows, (tallest + max_bands - 1) / std::max(1, max_bands));
        const int count = device == BandDevice::Whole ? 1 : band_count(rect.top(), rect.bottom() + 1, rows_per_band);
        const std::vector<int> edges = even_work_edges(rect, pieces, group.pieces, count, rows_per_band);
        for (int b = 0; b < count; ++b) {
            int first = edges[static_cast<std::size_t>(b)];
            int last = edges[static_cast<std::size_t>(b) + 1];
            // The outer bands reach the image's edges.
            if (b == 0) first = 0;
            if (b == count - 1) last = image.height();
            units.push_back({0, QRect(0, first, image.width(), last - first)});
        }
    } else {
        // Bands go to the groups with the most rows per band while threads last.
        int total = static_cast<int>(groups.size());
        while (total < threads) {
            PieceGroup* widest = nullptr;
            for (PieceGroup& group : groups) {
                const int rows = group.rect.height() / (group.bands + 1);
                if (group.bands >= max_bands || rows < min_rows) continue;
                if (!widest || rows > widest->rect.height() / (widest->bands + 1)) widest = &group;
            }
            if (!widest) break;
            ++widest->bands;
            ++total;
        }
        for (std::size_t g = 0; g < groups.size(); ++g) {
            const QRect& rect = groups[g].rect;
            const int bands = groups[g].bands;
            for (int b = 0; b < bands; ++b) {
                const int first = band_edge(rect.top(), rect.height(), b, bands);
                const int last = band_edge(rect.top(), rect.height(), b + 1, bands);
                units.push_back({g, QRect(rect.left(), first, rect.width(), last - first)});
            }
        }
    }
    const SharedPixels pixels(image);
    auto paint_unit = [&](const BatchUnit& unit) {
        // The header outlives its painter.
        QImage header = pixels.header(unit.area, device);
        QPainter painter;
        if (!begin_area_painter(painter, header, unit.area, device)) return;
        for (std::size_t i : groups[unit.group].pieces) {
            const QRect& rect = pieces[i].rect;
            if (rect.bottom() < unit.area.top() || rect.top() > unit.area.bottom()) continue;
            pieces[i].paint(painter);
        }
        painter.end();
    };
    // A single unit too paints on a band helper, but for Whole groups: a
    // turned image drawn there differed at single pixels from the same draw
    // here, whose span fills the raster engine splits over the pool.
    run_bands(
        0, static_cast<int>(units.size()), 1,
        [&](int first, int last) {
            for (int u = first; u < last; ++u) paint_unit(units[static_cast<std::size_t>(u)]);
        },
        device != BandDevice::Whole);
}

}  // namespace ov
