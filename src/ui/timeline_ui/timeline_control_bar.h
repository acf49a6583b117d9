#pragma once
// TimelineControlBar: the one-row strip above the timeline. It shows the
// scene's timing values and turns every edit into a request signal; it never
// changes the scene itself.

#include <QFrame>
#include <QSize>
#include <QString>
#include <QStyle>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace ov {

class RasterProject;

class TimelineControlBar : public QFrame {
    Q_OBJECT

public:
    // The scene is not owned; it must outlive the bar or be replaced first.
    explicit TimelineControlBar(RasterProject* project, QWidget* parent = nullptr);

    void set_project(RasterProject* project);
    // Shows the scene's range, playback range, fps and loop mode, signals blocked.
    void sync_from_project();
    void set_preview_options(int preview_fps, const QString& mode);
    void set_playing(bool playing);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    RasterProject* project = nullptr;

    QToolButton* previous_key_button = nullptr;
    QToolButton* previous_frame_button = nullptr;
    QToolButton* play_pause_button = nullptr;
    QToolButton* next_frame_button = nullptr;
    QToolButton* next_key_button = nullptr;
    QPushButton* audio_replace_button = nullptr;
    QSpinBox* fps_spin = nullptr;
    QSpinBox* preview_fps_spin = nullptr;
    QComboBox* preview_mode = nullptr;
    QComboBox* playback_mode = nullptr;
    QSpinBox* start_spin = nullptr;
    QSpinBox* end_spin = nullptr;
    QSpinBox* length_spin = nullptr;
    QSpinBox* in_spin = nullptr;
    QSpinBox* out_spin = nullptr;
    QDoubleSpinBox* scale_spin = nullptr;
    QSpinBox* cycle_count = nullptr;
    QPushButton* cycle_button = nullptr;
    QPushButton* break_button = nullptr;
    QToolButton* ripple_check = nullptr;
    QToolButton* snap_check = nullptr;
    QPushButton* apply_retime_button = nullptr;

Q_SIGNALS:
    void frame_range_requested(int start, int end);
    void length_requested(int length);
    void playback_range_requested(int start, int end);
    void retime_requested(double scale, bool ripple, bool snap);
    void retime_options_changed(bool ripple, bool snap);
    void playback_mode_requested(const QString& mode);
    void fps_requested(int fps);
    void preview_fps_requested(int fps);
    void preview_mode_requested(const QString& mode);
    void cycle_requested(int count);
    void break_cycle_requested();
    void play_pause_requested();
    void previous_key_requested();
    void previous_frame_requested();
    void next_frame_requested();
    void next_key_requested();
    void audio_replace_requested();
    // Declared for the window's cut command; the bar has no control for it.
    void cut_requested();

private:
    void _build();
    void _connect();
    QLabel* _add_label(const QString& text, int width, const QString& tooltip);
    QToolButton* _add_transport(const char* object_name, const QString& tooltip);
    QSpinBox* _add_frame_spin(int width);
    void _set_transport_icon(QToolButton* button, QStyle::StandardPixmap pixmap);
    void _frame_range_finished();
    void _playback_range_finished();
    void _emit_retime_options();
};

}  // namespace ov
