#pragma once
// Image comparisons that name the first differing pixel.

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

namespace ov::test {

// Same size and format-independent premultiplied ARGB values; on failure the
// message gives the first differing pixel and both values.
::testing::AssertionResult images_equal(const QImage& expected, const QImage& actual);

// A temporary folder under the system temp path, removed at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    QString path() const { return _path; }
    QString file(const QString& name) const { return _path + QLatin1Char('/') + name; }

private:
    QString _path;
};

}  // namespace ov::test

#define EXPECT_IMAGES_EQ(expected, actual) EXPECT_TRUE(::ov::test::images_equal((expected), (actual)))
#define ASSERT_IMAGES_EQ(expected, actual) ASSERT_TRUE(::ov::test::images_equal((expected), (actual)))
