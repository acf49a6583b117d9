#pragma once
// SecondaryReferenceWindow: a small top-level window beside the main window
// showing one reference still image or one reference movie. A movie follows
// the main timeline (frame f plays at (f - frame_start) / fps seconds), plays
// and pauses with the main playback, and this window's slider and frame field
// scrub the main timeline. It never changes the project.

#include <QImage>
#include <QMainWindow>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

#include "ui/reference_window/reference_player.h"

class QAction;
class QAudioOutput;
class QCheckBox;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QSettings;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QTimer;
class QToolButton;
class QVideoWidget;

namespace ov {

class DialogSeam;
class ReferenceImageView;

class SecondaryReferenceWindow : public QMainWindow {
    Q_OBJECT
public:
    // The movie pipeline is made by make_player at the first movie load, so a
    // window that never shows a movie loads no media back end; an empty
    // factory makes Qt's player.
    explicit SecondaryReferenceWindow(QSettings& settings, QWidget* parent = nullptr,
                                      ReferencePlayerFactory make_player = {});
    ~SecondaryReferenceWindow() override;

    void configure_timeline(int frame_start, int frame_end, double fps, int current_frame, bool playing = false);
    void sync_from_main_frame(int frame, bool force_seek = false);
    void sync_from_main_playback(bool playing);
    void choose_reference();
    bool load_reference(const QString& path);
    void clear_reference();
    void fit_reference();
    void image_view_actual_pixels();
    void image_view_flip_horizontal();
    void image_view_flip_vertical();
    void show_reference_window(bool choose_if_empty = false);
    void shutdown();

    // The seam the file chooser goes through; the process-wide one unless set.
    void set_dialogs(std::function<DialogSeam&()> source);

    QSettings& settings;
    QString _current_path;
    qint64 _duration_ms = 0;
    int _timeline_start = 1;
    int _timeline_end = 100;
    double _timeline_fps = 24.0;
    int _main_frame = 1;
    bool _main_playing = false;
    int _main_direction = 1;
    bool _reference_scrubbing = false;
    bool _sync_guard = false;
    std::optional<qint64> _pending_seek_ms;
    QTimer* _seek_timer = nullptr;

    ReferenceImageView* image_view = nullptr;
    QWidget* video_page = nullptr;
    QStackedWidget* stack = nullptr;
    // Whether movies can play; false once the media back end failed to load.
    bool video_available = true;
    ReferencePlayerPort* player = nullptr;
    QAudioOutput* audio_output = nullptr;
    QVideoWidget* video_widget = nullptr;
    QToolButton* open_button = nullptr;
    QToolButton* clear_button = nullptr;
    QToolButton* fit_button = nullptr;
    QToolButton* actual_button = nullptr;
    QToolButton* view_button = nullptr;
    QAction* rotate_left_action = nullptr;
    QAction* rotate_right_action = nullptr;
    QAction* flip_h_action = nullptr;
    QAction* flip_v_action = nullptr;
    QCheckBox* always_on_top = nullptr;
    QLabel* sync_label = nullptr;
    QSlider* opacity_slider = nullptr;
    QToolButton* play_button = nullptr;
    QSlider* position_slider = nullptr;
    QSpinBox* frame_spin = nullptr;
    QCheckBox* mute_check = nullptr;
    QLabel* info_label = nullptr;

    // Handlers and steps, reachable for tests.
    bool _movie_active() const;
    void _queue_seek_for_frame(int frame, bool force = false);
    void _flush_pending_seek();
    void _begin_reference_scrub();
    void _reference_slider_moved(int frame);
    void _end_reference_scrub();
    void _reference_frame_spin_changed(int frame);
    void _refresh_info_label(std::optional<QSize> image_size = std::nullopt,
                             std::optional<qint64> position_override = std::nullopt);
    void _set_always_on_top(bool enabled);
    void _save_state();
    void _on_position_changed(qint64 position);
    void _on_duration_changed(qint64 duration);
    void _on_playback_state_changed();
    void _on_error(const QString& message);

Q_SIGNALS:
    void status_changed(const QString& text);
    void frame_requested(int frame);
    void scrub_started();
    void scrub_finished();
    void playback_toggle_requested();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void _build_ui();
    void _restore_state();
    bool _ensure_movie_pipeline();
    void _update_audio_controls();
    void _set_image_controls_enabled(bool enabled);
    void _set_position_widgets(int frame, bool move_slider);
    void _status(const QString& text);
    void _guarded(const char* command, const std::function<void()>& body);

    ReferencePlayerFactory _make_player;
    std::function<DialogSeam&()> _dialogs;
    QLabel* _unavailable_label = nullptr;
};

}  // namespace ov
