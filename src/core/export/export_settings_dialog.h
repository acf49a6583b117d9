#pragma once
// ExportSettingsDialog: the modal "MP4 Export Settings" dialog the MP4 export
// shows before it asks for a file. It offers the encoders FFmpeg lists, the
// quality, a fixed video bit rate, the audio bit rate and the fallback switch.

#include <QDialog>
#include <QSet>
#include <QString>

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace ov {

// The MP4 settings the export runs with.
struct Mp4Settings {
    QString codec = QStringLiteral("__auto__");  // an encoder name, or "__auto__"
    QString quality = QStringLiteral("High");    // "Draft", "Standard", "High", "Archive"
    int bitrate = 0;                             // Mbit/s; 0 = quality mode
    QString audio_bitrate = QStringLiteral("192k");
    bool fallback = true;
    bool operator==(const Mp4Settings&) const = default;
};

// The value of the automatic encoder entry.
inline const QString AUTO_ENCODER = QStringLiteral("__auto__");

class ExportSettingsDialog : public QDialog {
    Q_OBJECT
public:
    ExportSettingsDialog(const QSet<QString>& available_encoders, bool gpu_enabled, QWidget* parent = nullptr);

    Mp4Settings values() const;

    QComboBox* codec = nullptr;
    QComboBox* quality = nullptr;
    QSpinBox* bitrate = nullptr;
    QComboBox* audio_bitrate = nullptr;
    QCheckBox* hardware_fallback = nullptr;
};

}  // namespace ov
