#pragma once
// Files the tests write, and shell scripts standing in for outside programs
// (FFmpeg, ffprobe). A script is started by its absolute path with an argument
// list, never through a shell command line.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace ov::test {

inline bool write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An executable /bin/sh script with the given body.
inline bool write_script(const QString& path, const QByteArray& body) {
    if (!write_file(path, "#!/bin/sh\n" + body)) return false;
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace ov::test
