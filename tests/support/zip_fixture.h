#pragma once
// Small ZIP archives for tests, written with libzip.

#include <QByteArray>
#include <QString>
#include <map>

namespace ov::test {

// Writes a ZIP file holding the given deflated members (fails the test on error).
void write_zip(const QString& path, const std::map<QString, QByteArray>& members);

}  // namespace ov::test
