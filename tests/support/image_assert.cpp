/*
 * Compares images exactly, pixel by pixel, and gives a test a folder of its own that lives as long
 * as its TempDir object.
 */
#include "support/image_assert.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUuid>

namespace ov::test {

::testing::AssertionResult images_equal(const QImage& expected, const QImage& actual) {
    // Equal sizes let the loops below use one image's bounds for both; two null images pass with
    // no pixel read.
    if (expected.size() != actual.size()) {
        return ::testing::AssertionFailure() << "size differs: expected " << expected.width() << "x"
                                             << expected.height() << ", got " << actual.width() << "x"
                                             << actual.height();
    }
    // One common format makes the raw words comparable. Premultiplying turns every fully
    // transparent pixel into 0, so hidden colour under alpha 0 makes no difference.
    const QImage a = expected.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = actual.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (ra[x] != rb[x]) {
                return ::testing::AssertionFailure()
                       << "first difference at (" << x << ", " << y << "): expected argb(" << qAlpha(ra[x]) << ","
                       << qRed(ra[x]) << "," << qGreen(ra[x]) << "," << qBlue(ra[x]) << "), got argb("
                       << qAlpha(rb[x]) << "," << qRed(rb[x]) << "," << qGreen(rb[x]) << "," << qBlue(rb[x])
                       << ")";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

TempDir::TempDir() {
    // The random UUID, written as 32 hex digits without braces or dashes, keeps folders of
    // parallel test runs apart.
    _path = QDir::tempPath() + QStringLiteral("/ov_test_") + QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(_path);
}

TempDir::~TempDir() { QDir(_path).removeRecursively(); }

}  // namespace ov::test
