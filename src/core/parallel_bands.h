#pragma once
// Row bands of one pixel computation, run on a private pool inside a single
// call and joined before it returns. A band never shares rows with another,
// so the workers write disjoint memory; they touch no widget and no project.

#include <QImage>
#include <QRect>
#include <functional>
#include <vector>

class QPainter;

namespace ov {

// Threads a banded call uses, the calling thread included. 1 runs every band
// on the caller in one piece: the one-thread result the others must equal.
int band_threads();
// 0 restores the default (the machine's cores, at most MAX_BAND_THREADS).
void set_band_threads(int count);
inline constexpr int MAX_BAND_THREADS = 16;

// Sets the thread count for a scope and puts the previous one back.
class BandThreadsScope {
public:
    explicit BandThreadsScope(int count) : _previous(band_threads()) { set_band_threads(count); }
    ~BandThreadsScope() { set_band_threads(_previous); }
    BandThreadsScope(const BandThreadsScope&) = delete;
    BandThreadsScope& operator=(const BandThreadsScope&) = delete;

private:
    int _previous;
};

// While one is open, band helpers that run out of bands wait for the next
// band set on their pool threads instead of leaving them: for a run of banded
// calls in quick succession, such as the segments of one stroke.
class HotBandHelpers {
public:
    HotBandHelpers();
    ~HotBandHelpers();
    HotBandHelpers(const HotBandHelpers&) = delete;
    HotBandHelpers& operator=(const HotBandHelpers&) = delete;
};

// How many bands rows [top, bottom) make: at most band_threads(), each at
// least min_rows high; 1 below that, or when called from inside a band.
int band_count(int top, int bottom, int min_rows);

// Calls work(first, end) for consecutive bands covering [top, bottom), on the
// pool and the calling thread; returns once all are done and rethrows the
// first error a band raised.
void for_each_band(int top, int bottom, int min_rows, const std::function<void(int first, int end)>& work);

// How a band painter sees the image.
enum class BandDevice {
    // A header over the band's rows only, its painter translated by the
    // band's top: the rasterizer skips the other rows. Exact for fills and
    // lines, whose geometry moves by whole pixels.
    Rows,
    // A header over the whole image, clipped to the band's rows: geometry
    // unchanged, for image and pattern draws whose sampling would round
    // differently after a translation. Clip paths must then intersect.
    // Exact for unturned images and patterns only: a turned image filled
    // through the band clip can differ at single pixels.
    Clipped,
    // A header over the whole image, no clip at all: never split in bands.
    // For paint_batch, whose groups then paint whole, each on its own.
    Whole,
};

// Paints through paint(painter) in row bands of `image`, split inside
// `rows` (image rows outside it fall to the first and last band, so nothing
// is lost if it is too small). With one band, paint gets a plain painter on
// the image itself. Only for formats without a colour table. Whole paints
// in one band.
// With off_caller a single band also paints on a band helper while the
// caller waits (standing in when none comes): the raster engine splits the
// span fills of a thread outside the pool over the pool, at a cost for every
// fill, but not those of a pool thread. Not with one band thread.
void paint_in_bands(QImage& image, const QRect& rows, int min_rows, BandDevice device,
                    const std::function<void(QPainter&)>& paint, bool off_caller = false);

// Band painters need whole bytes per pixel and no colour table.
bool bandable_format(const QImage& image);

// One piece of paint_batch's work. It changes no pixel outside `rect`.
struct BatchPiece {
    QRect rect;
    std::function<void(QPainter&)> paint;
};

// Paints the pieces with the result of painting each on a fresh painter,
// one after the other. Pieces whose rectangles touch, directly or through
// other pieces, form a group that keeps its order. A single group paints in
// row bands over its rectangle, each band painting every piece over its rows
// in order: no piece in more than max_bands bands, the bands cut where the
// pieces crowd, so a tall group of many pieces (a stroke) gets more bands
// than one piece would. Several groups paint side by side, each in its own
// row bands (at most max_bands) over its rectangle. Even one band paints on
// a band helper, as paint_in_bands does off the caller, unless Whole.
void paint_batch(QImage& image, const std::vector<BatchPiece>& pieces, int min_rows, int max_bands, BandDevice device);

}  // namespace ov
