#pragma once
// The region-fill kernel: which pixels of a straight-RGBA picture a fill from
// one or more seed points covers. Pure functions over image memory; safe to
// call from any thread.

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QtGlobal>
#include <cstdint>
#include <optional>
#include <span>

#include "core/fill_kernel/bit_mask.h"

namespace ov {

// A non-owning view of height rows of width pixels, 4 bytes each in the order
// red, green, blue, alpha (not premultiplied); rows are stride bytes apart.
// With premultiplied_argb the pixels are instead QImage's premultiplied
// 32-bit ARGB words, read one row at a time through QImage's conversion to
// straight RGBA, so that no converted copy of a large image is needed.
struct RgbaView {
    const uchar* data = nullptr;
    int width = 0;
    int height = 0;
    qsizetype stride = 0;
    bool premultiplied_argb = false;

    bool is_valid() const {
        return data != nullptr && width > 0 && height > 0 && stride >= static_cast<qsizetype>(width) * 4;
    }
    const uchar* pixel(int x, int y) const { return data + y * stride + static_cast<qsizetype>(x) * 4; }
};

struct FillKernelResult {
    BitMask selected;                 // union of the regions of all accepted seeds
    bool transparent_target = false;  // an accepted seed stood on alpha <= 16
    int accepted_seed_count = 0;      // seeds that added a region
};

// Seeds are truncated toward zero; those outside the picture are skipped.
// threshold is used clamped to 0..100, gap_close to 0..8, and the growth
// steps gap_close + expand to 0..16. No result for an invalid view or when
// nothing is selected.
std::optional<FillKernelResult> build_region_mask(const RgbaView& rgba, std::span<const QPointF> seeds,
                                                  int threshold = 18, int gap_close = 0, bool contiguous = true,
                                                  int expand = 1);

// ---- Internal steps of build_region_mask ----

// Row y as straight RGBA bytes: the view's own bytes, or the row converted
// into `scratch` (whole, as a whole image's conversion converts it).
const uchar* _straight_row(const RgbaView& rgba, int y, QImage& scratch);

struct CandidateMask {
    BitMask mask;
    bool transparent = false;
};

// Pixels matching the seed at (x, y), which must lie inside the view.
CandidateMask _candidate_mask(const RgbaView& rgba, int x, int y, int threshold);
// Candidate pixels farther than radius (city-block) from every non-candidate pixel.
BitMask _erode_against_barriers(const BitMask& candidate, int radius);
// The first set pixel on the nearest square ring around (x, y), rings 1..radius.
std::optional<QPoint> _nearest_true(const BitMask& mask, int x, int y, int radius);
// The mask pixels 4-connected to (x, y).
BitMask _connected_component(const BitMask& mask, int x, int y);
// Up to steps rounds of one-step dilation limited to allowed.
BitMask _grow_within(const BitMask& selected, const BitMask& allowed, int steps);

}  // namespace ov
