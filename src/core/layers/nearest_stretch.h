#pragma once
// The nearest-sample stretch of a reduced image to full size, both painted
// whole and row by row. Defined with the layer filters.

#include <QImage>
#include <QSize>
#include <vector>

namespace ov {

// The source stretched over the whole target exactly as QImage::scaled does
// with FastTransformation for a paintable format.
void fast_scale_into(QImage& target, const QImage& source);

// Which source column and row each target pixel of fast_scale_into takes
// (-1: the pixel stays transparent), read off fast_scale_into itself.
struct NearestStretch {
    QSize source_size;
    QSize target_size;
    std::vector<int> columns;
    std::vector<int> rows;

    static NearestStretch between(const QSize& source, const QSize& target);

    // Target rows [first, first + strip.height()) and columns
    // [left, left + strip.width()) of the stretch of `source` (a premultiplied
    // image of source_size), written into `strip` from its top left.
    void write_rows(const QImage& source, int first, int left, QImage& strip) const;
};

}  // namespace ov
