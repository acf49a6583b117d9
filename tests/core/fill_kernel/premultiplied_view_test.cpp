// A view of premultiplied pixels reads exactly what QImage's conversion to
// straight RGBA gives, so the kernel needs no converted copy.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cstring>
#include <vector>

#include "core/fill_kernel/fill_kernel.h"
#include "core/parallel_bands.h"

namespace ov {
namespace {

// The view borrows the image's pixels, so the image must outlive it. Passing bytesPerLine as the
// stride means no row length has to be assumed.
RgbaView view_of(const QImage& image, bool premultiplied) {
    return {image.constBits(), image.width(), image.height(), image.bytesPerLine(), premultiplied};
}

TEST(PremultipliedView, EveryPremultipliedValueReadsAsTheConversion) {
    // Row a % 256 holds alpha a % 256; column c a colour value at most the
    // alpha in each channel. Wider than the conversion's pixel chunks.
    QImage image(4099, 512, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        const int a = y % 256;
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Each channel must stay at or below alpha to be a valid premultiplied value. The
            // second 256 rows repeat the alphas with the colours shifted by 97 columns. At y 300
            // and x 200, a is 44 and v is (200 + 97) % 256 = 41, giving red 41, green 287 % 45 =
            // 17 and blue 3. Taking the modulus by a + 1 also avoids dividing by zero at alpha 0.
            const int v = std::min((x + y / 256 * 97) % 256, a);
            row[x] = qRgba(v, (v * 7) % (a + 1), a - v, a);
        }
    }
    const QImage converted = image.convertToFormat(QImage::Format_RGBA8888);
    const RgbaView view = view_of(image, true);
    QImage scratch;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = _straight_row(view, y, scratch);
        ASSERT_EQ(std::memcmp(row, converted.constScanLine(y), image.width() * 4), 0) << "row " << y;
    }
}

// Antialiased translucent rings over a colour gradient.
QImage drawing() {
    QImage image(613, 401, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so without this fill the masks would depend on
    // leftover memory.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 613, 0);
    gradient.setColorAt(0, QColor(200, 30, 30, 140));
    gradient.setColorAt(1, QColor(30, 30, 200, 255));
    p.fillRect(QRect(0, 200, 613, 201), gradient);
    p.setPen(QPen(QColor(0, 0, 0, 180), 3));
    // Five outlines, centred at x 60 to 540, reach from y 30 to 270 and so cross from the
    // transparent part into the gradient that starts at y 200.
    for (int x = 60; x < 613; x += 120) p.drawEllipse(QPointF(x, 150), 50.5, 120.0);
    return image;
}

TEST(PremultipliedView, RegionMasksEqualThoseOfTheConvertedCopy) {
    const QImage image = drawing();
    const QImage converted = image.convertToFormat(QImage::Format_RGBA8888);
    // Two seeds hit transparent pixels, one outside the rings and one inside the first; the other
    // two hit the gradient.
    const std::vector<QPointF> seeds{QPointF(5, 5), QPointF(300, 300), QPointF(60, 150), QPointF(600, 390)};
    for (int threads : {1, 6}) {
        const BandThreadsScope scope(threads);
        for (bool contiguous : {true, false}) {
            for (int threshold : {0, 18, 70}) {
                const auto direct = build_region_mask(view_of(image, true), seeds, threshold, 2, contiguous, 1);
                const auto copied = build_region_mask(view_of(converted, false), seeds, threshold, 2, contiguous, 1);
                // Must come before the skip below: it makes an empty direct result prove an empty
                // copied one, and lets both be dereferenced afterwards.
                ASSERT_EQ(direct.has_value(), copied.has_value());
                if (!direct) continue;
                EXPECT_EQ(direct->selected, copied->selected) << threads << " threads, threshold " << threshold;
                EXPECT_EQ(direct->transparent_target, copied->transparent_target);
                EXPECT_EQ(direct->accepted_seed_count, copied->accepted_seed_count);
            }
        }
    }
}

}  // namespace
}  // namespace ov
