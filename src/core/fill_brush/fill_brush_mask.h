#pragma once
// The fill brush's mask: seed points on a reference image become a cropped
// alpha mask of the enclosed region, with edge bleed and feather. Pure; safe
// to run on any thread.

#include <QImage>
#include <QList>
#include <QMetaType>
#include <QPointF>
#include <QRect>
#include <memory>
#include <optional>
#include <vector>

#include "core/fill_kernel/bit_mask.h"

namespace ov {

// The most seed points one request uses.
inline constexpr int MAX_FILL_SEEDS = 48;

struct FillBrushResult {
    QImage mask;                      // Format_RGBA8888: white, alpha = coverage; the size of dirty
    QRect dirty;                      // where mask lies, in reference pixels
    bool transparent_target = false;  // seeded on transparent pixels
    int pixel_count = 0;              // selected pixels before edge bleed and feather
    int threshold = 18;               // used, clamped to 0..100
    int seed_count = 0;               // seeds that added a region
};

// No value for a null reference, no usable seed, or nothing selected.
std::optional<FillBrushResult> build_fill_brush_mask(const QImage& reference, const QList<QPointF>& points,
                                                     int threshold = 18, int gap_close = 0, bool contiguous = true,
                                                     int expand = 1, int feather = 0);

// ---- Internal steps of build_fill_brush_mask ----

// At most MAX_FILL_SEEDS pixel positions, evenly taken from a long trail
// whose last point is kept; rounded ties to even, inside and distinct.
QList<QPointF> _bounded_seed_points(const QList<QPointF>& points, int width, int height);

// Float values over a width x height area, row-major.
struct AlphaPlane {
    int width = 0;
    int height = 0;
    std::vector<float> values;
};

struct MaskImage {
    QImage mask;
    QRect dirty;
    int count = 0;
};

MaskImage _mask_image(const BitMask& selected, int feather, int edge_bleed);
// Up to clamp(steps, 0, 4) unlimited 4-dilations, stopping once stable.
BitMask _grow_mask(const BitMask& selected, int steps);
// Box blur of radius clamp(radius, 0, 12), horizontal then vertical, with
// single-precision running sums and zero beyond the edges.
void _box_blur_alpha(AlphaPlane& alpha, int radius);

}  // namespace ov

Q_DECLARE_METATYPE(std::shared_ptr<const ov::FillBrushResult>)
