#pragma once
// PreferencesDialog: the application-wide choices that are not tool settings.
// It only shows and edits values; the caller fills it, runs it and, when it
// was accepted, reads the controls and applies and stores them.

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace ov {

class DialogSeam;

class PreferencesDialog : public QDialog {
    Q_OBJECT

public:
    // dialogs: where the file browser runs; the process-wide seam when null.
    PreferencesDialog(bool low_memory, bool frame_accurate, const QString& ffmpeg_path, bool gpu_media,
                      const QString& appearance, const QString& language, QWidget* parent = nullptr,
                      DialogSeam* dialogs = nullptr);

    void _browse_ffmpeg();

    QCheckBox* low_memory = nullptr;
    QCheckBox* frame_accurate = nullptr;
    QCheckBox* gpu_media = nullptr;
    QLineEdit* ffmpeg_path = nullptr;
    QComboBox* appearance = nullptr;
    QComboBox* language = nullptr;

    QTabWidget* tabs = nullptr;
    QPushButton* browse_button = nullptr;

private:
    DialogSeam* _dialogs = nullptr;
};

}  // namespace ov
