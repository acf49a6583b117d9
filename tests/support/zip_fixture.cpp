/*
 * Writes a map of names and bytes as a ZIP archive through libzip, turning a failed step into a
 * test failure.
 */
#include "support/zip_fixture.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <QFile>

namespace ov::test {

void write_zip(const QString& path, const std::map<QString, QByteArray>& members) {
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, bytes] : members) {
        // The 0 leaves the bytes owned by the map; libzip reads them at zip_close, so they must
        // live until then.
        zip_source_t* source = zip_source_buffer(archive, bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0);
        ASSERT_NE(source, nullptr);
        ASSERT_GE(zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_OVERWRITE), 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

}  // namespace ov::test
