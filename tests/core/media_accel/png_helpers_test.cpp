// The PNG helpers of the imports and exports: raw frames, fitting an image
// file to the canvas (with the file's own bytes when nothing needs doing),
// orientation from the file's metadata, and writing PNG files.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>

#include "core/layers/helpers.h"
#include "core/media_accel/png_helpers.h"
#include "support/script_fixture.h"

namespace ov {
namespace {

QImage decoded(const QByteArray& png) { return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_ARGB32); }

QImage filled(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// A picture with its left half red and its right half blue.
QImage halves(int width, int height) {
    QImage image = filled(width, height, Qt::red);
    QPainter painter(&image);
    painter.fillRect(width / 2, 0, width - width / 2, height, Qt::blue);
    return image;
}

// Opaque and within the tolerance of the colour on every channel.
bool near(QRgb pixel, QColor colour, int tolerance = 40) {
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= tolerance && qAlpha(pixel) >= 255 - tolerance;
}

QByteArray encoded(const QImage& image, const char* format, int quality) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image));
    return out;
}

// A JPEG whose EXIF block says: turn the picture 90 degrees clockwise.
QByteArray jpeg_turned_clockwise(const QImage& image) {
    QByteArray jpeg = encoded(image, "JPEG", 95);
    QByteArray exif("Exif\0\0", 6);
    exif.append("MM\0\x2a\0\0\0\x08", 8);    // big-endian TIFF header, first IFD at 8
    exif.append("\0\x01", 2);                // one entry
    exif.append("\x01\x12\0\x03", 4);        // Orientation, SHORT
    exif.append("\0\0\0\x01\0\x06\0\0", 8);  // count 1, value 6
    exif.append("\0\0\0\0", 4);              // no next IFD
    QByteArray segment("\xff\xe1", 2);
    char length[2];
    qToBigEndian<quint16>(static_cast<quint16>(exif.size() + 2), length);
    segment.append(length, 2).append(exif);
    jpeg.insert(2, segment);  // right after the start-of-image marker
    return jpeg;
}

class PngHelpersTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString file(const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(test::write_file(path, bytes));
        return path;
    }
};

TEST_F(PngHelpersTest, RawFramesNeedExactlyTheirBytes) {
    // Straight alpha: a half-transparent pixel keeps its colour.
    const QByteArray frame(
        "\xc8\x64\x32\x80"
        "\x00\x00\xff\xff"
        "\x10\x20\x30\x00"
        "\xff\xff\xff\xff"
        "\x01\x02\x03\x04"
        "\x05\x06\x07\x08",
        24);
    const QImage image = decoded(rgba_frame_to_png(frame, 3, 2));
    ASSERT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(image.pixel(0, 0), qRgba(200, 100, 50, 128));
    EXPECT_EQ(image.pixel(1, 0), qRgba(0, 0, 255, 255));
    EXPECT_EQ(image.pixel(0, 1), qRgba(255, 255, 255, 255));
    EXPECT_EQ(qAlpha(image.pixel(2, 0)), 0);
    EXPECT_TRUE(rgba_frame_to_png(frame.left(23), 3, 2).isEmpty());
    EXPECT_TRUE(rgba_frame_to_png(frame + 'x', 3, 2).isEmpty());
    EXPECT_TRUE(rgba_frame_to_png(QByteArray(), 0, 0).isEmpty());
    EXPECT_TRUE(qimage_to_png(QImage()).isEmpty());
    const QImage some = halves(9, 5);
    EXPECT_EQ(qimage_to_png(some), png_bytes(some));
}

TEST_F(PngHelpersTest, AnExactSizePngComesBackAsItsOwnBytes) {
    // Written at another compression than the model's, so a re-encode differs.
    const QByteArray original = encoded(halves(64, 36), "PNG", 100);
    ASSERT_NE(original, png_bytes(halves(64, 36)));
    EXPECT_EQ(prepare_image_png(file("frame.png", original), 64, 36), original);
    EXPECT_EQ(prepare_image_png(file("FRAME.PNG", original), 64, 36), original);

    // Another suffix, or a JPEG under a PNG name, is decoded and encoded again.
    const QByteArray renamed = prepare_image_png(file("frame.dat", original), 64, 36);
    EXPECT_NE(renamed, original);
    EXPECT_EQ(decoded(renamed), decoded(original));
    const QByteArray from_jpeg = prepare_image_png(file("photo.png", encoded(halves(64, 36), "JPEG", 95)), 64, 36);
    ASSERT_TRUE(from_jpeg.startsWith("\x89PNG\r\n\x1a\n"));
    EXPECT_EQ(decoded(from_jpeg).size(), QSize(64, 36));
}

TEST_F(PngHelpersTest, PicturesAreFittedAndCentredBetweenTransparentBars) {
    struct Case {
        const char* name;
        QSize picture;
        QSize canvas;
        QRect covered;  // where the picture lands
    };
    const Case cases[] = {
        // 20x20 enlarged to 50x50; (101 - 50) / 2 rounds down to 25.
        {"small square on a wide canvas", {20, 20}, {101, 50}, {25, 0, 50, 50}},
        {"tall picture on a wide canvas", {10, 40}, {80, 20}, {37, 0, 5, 20}},
        {"wide picture on a tall canvas", {300, 100}, {64, 100}, {0, 39, 64, 21}},
        {"same aspect, larger", {200, 100}, {64, 32}, {0, 0, 64, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path =
            file("picture.png", encoded(filled(c.picture.width(), c.picture.height(), Qt::red), "PNG", 50));
        const QImage result = decoded(prepare_image_png(path, c.canvas.width(), c.canvas.height()));
        ASSERT_EQ(result.size(), c.canvas);
        for (int y = 0; y < c.canvas.height(); ++y) {
            for (int x = 0; x < c.canvas.width(); ++x) {
                const QRgb pixel = result.pixel(x, y);
                if (c.covered.contains(x, y)) {
                    ASSERT_TRUE(near(pixel, Qt::red, 2)) << x << "," << y;
                } else {
                    ASSERT_EQ(qAlpha(pixel), 0) << x << "," << y;
                }
            }
        }
    }
}

TEST_F(PngHelpersTest, OrientationFromTheFileIsApplied) {
    const QString path = file("turned.jpg", jpeg_turned_clockwise(halves(40, 20)));
    // Turned clockwise, the left (red) half is on top.
    const QImage result = decoded(prepare_image_png(path, 20, 40));
    ASSERT_EQ(result.size(), QSize(20, 40));
    EXPECT_TRUE(near(result.pixel(10, 5), Qt::red));
    EXPECT_TRUE(near(result.pixel(10, 34), Qt::blue));
}

TEST_F(PngHelpersTest, UnreadableFilesGiveEmptyBytes) {
    EXPECT_TRUE(prepare_image_png(dir.filePath(QStringLiteral("missing.png")), 64, 36).isEmpty());
    EXPECT_TRUE(prepare_image_png(file("garbage.png", QByteArray(300, 'x')), 64, 36).isEmpty());
    EXPECT_TRUE(prepare_image_png(file("truncated.png", QByteArray("\x89PNG\r\n\x1a\n", 8)), 64, 36).isEmpty());
    EXPECT_TRUE(prepare_image_png(dir.path(), 64, 36).isEmpty());
    // Sides below 1 count as 1.
    EXPECT_EQ(decoded(prepare_image_png(file("dot.png", encoded(halves(8, 8), "PNG", 50)), 0, -3)).size(), QSize(1, 1));
}

TEST_F(PngHelpersTest, SavePngWritesTheModelsBytes) {
    const QImage image = halves(16, 9);
    const QString path = dir.filePath(QStringLiteral("out.png"));
    EXPECT_TRUE(save_png(path, image));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), png_bytes(image));
    // A folder where the file must go.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("taken.png")));
    EXPECT_FALSE(save_png(dir.filePath(QStringLiteral("taken.png")), image));
    EXPECT_FALSE(save_png(dir.filePath(QStringLiteral("null.png")), QImage()));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("null.png"))));
}

}  // namespace
}  // namespace ov
