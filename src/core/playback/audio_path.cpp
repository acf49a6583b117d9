/*
 * Normalises the path of a linked sound in one function, without checking that the file exists.
 */
#include "core/playback/audio_path.h"

#include <QDir>
#include <QFileInfo>

namespace ov {

QString resolved_audio_path(const QString& audio_path) {
    QString path = audio_path.trimmed();
    if (path.isEmpty()) return path;
    // "~name/a.wav" is not expanded. mid(1) keeps the separator after the "~".
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")) || path.startsWith(QLatin1String("~\\")))
        path = QDir::homePath() + path.mid(1);
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

}  // namespace ov
