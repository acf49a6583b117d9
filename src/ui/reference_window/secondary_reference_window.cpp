/*
 * Keeps one image or movie beside the main timeline, in step with it both ways. The main side
 * reports through configure_timeline, sync_from_main_playback and sync_from_main_frame; the slider
 * and frame box answer with scrub and frame signals, and _sync_guard stops values set by code from
 * being sent back as user input. Frames become movie times in _queue_seek_for_frame, which seeks
 * at once or through a short timer. The current page of the stack tells image from movie. The
 * player is made at the first movie and then kept, while closing the window merely hides it.
 */
#include "ui/reference_window/secondary_reference_window.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QSettings>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>
#include <algorithm>
#include <cstdlib>

#include "core/runtime_health/settings_store.h"
#include "ui/main_window/app_context.h"
#include "ui/main_window/dialog_seam.h"
#include "ui/reference_window/reference_image_view.h"
#include "ui/reference_window/reference_rules.h"

namespace ov {

namespace {

const QString KEY_GEOMETRY = QStringLiteral("secondaryReference/geometry");
const QString KEY_GEOMETRY_VERSION = QStringLiteral("secondaryReference/compactGeometryVersion");
const QString KEY_OPACITY = QStringLiteral("secondaryReference/opacity");
const QString KEY_ALWAYS_ON_TOP = QStringLiteral("secondaryReference/alwaysOnTop");
// A stored number below this makes _restore_state drop the saved size once, so raising it resets
// the window size for existing users.
constexpr int GEOMETRY_VERSION = 2;
// Targets that arrive while the timer runs replace one another, and the last one is sought when it
// fires.
constexpr int SEEK_COALESCE_MS = 16;
// A seek this close to where the player already is costs a decode for nothing.
constexpr qint64 SEEK_SKIP_MS = 2;

QString empty_info_text() { return QStringLiteral("Drop an image or movie here, or choose Add"); }
QString base_title() { return QStringLiteral("Secondary Reference"); }

QToolButton* text_button(const QString& text, const QString& tooltip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

QFrame* inset_panel(QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("InsetPanel"));
    return frame;
}

}  // namespace

SecondaryReferenceWindow::SecondaryReferenceWindow(QSettings& store, QWidget* parent,
                                                   ReferencePlayerFactory make_player)
    : QMainWindow(parent), settings(store), _make_player(std::move(make_player)) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setObjectName(QStringLiteral("SecondaryReferenceWindow"));
    setWindowTitle(base_title());
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAcceptDrops(true);
    setMinimumSize(320, 220);
    resize(480, 360);

    // The seam is looked up at each use, not now, so constructing the window does not need the
    // application context's dialogs yet.
    _dialogs = []() -> DialogSeam& { return AppContext::instance().dialogs(); };
    _seek_timer = new QTimer(this);
    _seek_timer->setSingleShot(true);
    _seek_timer->setInterval(SEEK_COALESCE_MS);
    connect(_seek_timer, &QTimer::timeout, this,
            [this] { _guarded("Seek the reference movie", [this] { _flush_pending_seek(); }); });

    // The widgets must exist and be connected before the stored state is restored, since restoring
    // sets the slider and the checkbox and relies on the checkbox's handler.
    _build_ui();
    _restore_state();
}

SecondaryReferenceWindow::~SecondaryReferenceWindow() {
    // The player is deleted by hand because the base class would otherwise delete the children in
    // its own order, after this class's members are gone. Here the labels and buttons that a last
    // player signal may touch are still alive.
    _seek_timer->stop();
    // The player goes before the video widget it draws into.
    delete player;
    player = nullptr;
}

// An empty function is ignored, so _dialogs can be called without a check.
void SecondaryReferenceWindow::set_dialogs(std::function<DialogSeam&()> source) {
    if (source) _dialogs = std::move(source);
}

// Button, timer, player and window event handlers run their bodies through here, so each one
// reaches run_command with a name for the action.
void SecondaryReferenceWindow::_guarded(const char* command, const std::function<void()>& body) {
    run_command(this, QString::fromUtf8(command), body);
}

void SecondaryReferenceWindow::_status(const QString& text) { Q_EMIT status_changed(text); }

// ---- Interface ----

void SecondaryReferenceWindow::_build_ui() {
    auto* central = new QWidget(this);
    auto* root = new QVBoxLayout(central);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    QFrame* controls = inset_panel(central);
    auto* controls_layout = new QVBoxLayout(controls);
    controls_layout->setContentsMargins(6, 4, 6, 4);
    controls_layout->setSpacing(2);

    auto* first_row = new QHBoxLayout();
    first_row->setSpacing(2);
    open_button = text_button(QStringLiteral("Add"), QStringLiteral("Add image or movie reference"), controls);
    clear_button = text_button(QStringLiteral("Clear"), QStringLiteral("Clear the secondary reference"), controls);
    fit_button =
        text_button(QStringLiteral("Fit"), QStringLiteral("Fit the reference inside the compact window"), controls);
    actual_button = text_button(QStringLiteral("1:1"), QStringLiteral("Show image reference at 100 percent"), controls);
    view_button = text_button(QStringLiteral("View"), QStringLiteral("Rotate or mirror the image reference"), controls);
    auto* view_menu = new QMenu(view_button);
    rotate_left_action = view_menu->addAction(QStringLiteral("Rotate Left"));
    rotate_right_action = view_menu->addAction(QStringLiteral("Rotate Right"));
    view_menu->addSeparator();
    flip_h_action = view_menu->addAction(QStringLiteral("Flip Horizontal"));
    flip_v_action = view_menu->addAction(QStringLiteral("Flip Vertical"));
    view_button->setMenu(view_menu);
    view_button->setPopupMode(QToolButton::InstantPopup);
    for (QToolButton* button : {open_button, clear_button, fit_button, actual_button, view_button})
        first_row->addWidget(button);
    first_row->addStretch(1);
    always_on_top = new QCheckBox(QStringLiteral("Top"), controls);
    always_on_top->setToolTip(QStringLiteral("Always on top"));
    first_row->addWidget(always_on_top);
    controls_layout->addLayout(first_row);

    auto* second_row = new QHBoxLayout();
    second_row->setSpacing(4);
    sync_label = new QLabel(QStringLiteral("Timeline linked both ways"), controls);
    sync_label->setObjectName(QStringLiteral("MutedLabel"));
    sync_label->setToolTip(
        QStringLiteral("Main and reference playback, frame changes, and scrubbing are synchronized"));
    second_row->addWidget(sync_label, 1);
    second_row->addWidget(new QLabel(QStringLiteral("Opacity"), controls));
    opacity_slider = new QSlider(Qt::Horizontal, controls);
    opacity_slider->setRange(25, 100);
    opacity_slider->setValue(100);
    opacity_slider->setMaximumWidth(82);
    second_row->addWidget(opacity_slider);
    controls_layout->addLayout(second_row);
    root->addWidget(controls);

    // The current page doubles as the mode: _movie_active, the info line and the view commands
    // compare it with video_page or image_view instead of keeping a separate flag.
    stack = new QStackedWidget(central);
    image_view = new ReferenceImageView(stack);
    video_page = new QWidget(stack);
    auto* video_layout = new QVBoxLayout(video_page);
    video_layout->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(image_view);
    stack->addWidget(video_page);
    root->addWidget(stack, 1);

    QFrame* transport = inset_panel(central);
    auto* transport_layout = new QHBoxLayout(transport);
    transport_layout->setContentsMargins(6, 3, 6, 3);
    transport_layout->setSpacing(4);
    play_button = text_button(QStringLiteral("Play"),
                              QStringLiteral("Play or stop the synchronized main and reference timelines"), transport);
    play_button->setAutoRaise(false);
    play_button->setToolButtonStyle(Qt::ToolButtonFollowStyle);
    transport_layout->addWidget(play_button);
    position_slider = new QSlider(Qt::Horizontal, transport);
    // The slider counts in main timeline frames, not in movie time, so a movie of another length
    // needs no new range.
    position_slider->setRange(_timeline_start, _timeline_end);
    position_slider->setValue(_main_frame);
    position_slider->setToolTip(QStringLiteral("Scrub both the reference and main software timelines"));
    transport_layout->addWidget(position_slider, 1);
    frame_spin = new QSpinBox(transport);
    frame_spin->setPrefix(QStringLiteral("F "));
    frame_spin->setRange(_timeline_start, _timeline_end);
    frame_spin->setValue(_main_frame);
    // Without keyboard tracking, typing 125 reports one change when the entry is finished, not 1,
    // 12 and 125, each of which would be a seek and a frame request.
    frame_spin->setKeyboardTracking(false);
    frame_spin->setMaximumWidth(78);
    frame_spin->setToolTip(QStringLiteral("Set the synchronized main and reference frame"));
    transport_layout->addWidget(frame_spin);
    mute_check = new QCheckBox(QStringLiteral("Mute"), transport);
    mute_check->setChecked(true);
    // Stays disabled until _update_audio_controls finds a player with an attached output.
    mute_check->setEnabled(false);
    transport_layout->addWidget(mute_check);
    root->addWidget(transport);

    info_label = new QLabel(empty_info_text(), central);
    info_label->setObjectName(QStringLiteral("MutedLabel"));
    info_label->setContentsMargins(7, 3, 7, 3);
    info_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    info_label->setMinimumWidth(0);
    root->addWidget(info_label);
    setCentralWidget(central);

    // Connected after the widgets have their first ranges and values, so building the window
    // requests no frame and starts no scrub.
    connect(open_button, &QToolButton::clicked, this,
            [this] { _guarded("Add a secondary reference", [this] { choose_reference(); }); });
    connect(clear_button, &QToolButton::clicked, this,
            [this] { _guarded("Clear the secondary reference", [this] { clear_reference(); }); });
    connect(fit_button, &QToolButton::clicked, this,
            [this] { _guarded("Fit the reference", [this] { fit_reference(); }); });
    connect(actual_button, &QToolButton::clicked, this,
            [this] { _guarded("Show the reference at 100 percent", [this] { image_view_actual_pixels(); }); });
    connect(rotate_left_action, &QAction::triggered, this,
            [this] { _guarded("Rotate the reference", [this] { image_view->rotate_reference(-90.0); }); });
    connect(rotate_right_action, &QAction::triggered, this,
            [this] { _guarded("Rotate the reference", [this] { image_view->rotate_reference(90.0); }); });
    connect(flip_h_action, &QAction::triggered, this,
            [this] { _guarded("Mirror the reference", [this] { image_view_flip_horizontal(); }); });
    connect(flip_v_action, &QAction::triggered, this,
            [this] { _guarded("Mirror the reference", [this] { image_view_flip_vertical(); }); });
    connect(always_on_top, &QCheckBox::toggled, this,
            [this](bool checked) { _guarded("Keep the reference on top", [&] { _set_always_on_top(checked); }); });
    connect(opacity_slider, &QSlider::valueChanged, this,
            [this](int value) { _guarded("Set the reference opacity", [&] { setWindowOpacity(value / 100.0); }); });
    // The button only asks. Its text changes when the main side reports back through
    // sync_from_main_playback.
    connect(play_button, &QToolButton::clicked, this,
            [this] { _guarded("Play or stop", [this] { Q_EMIT playback_toggle_requested(); }); });
    // The slider is followed by its press, move and release signals, not by its value, so moving
    // it from code while it is not held sends nothing out.
    connect(position_slider, &QSlider::sliderPressed, this,
            [this] { _guarded("Scrub", [this] { _begin_reference_scrub(); }); });
    connect(position_slider, &QSlider::sliderMoved, this,
            [this](int frame) { _guarded("Scrub", [&] { _reference_slider_moved(frame); }); });
    connect(position_slider, &QSlider::sliderReleased, this,
            [this] { _guarded("Scrub", [this] { _end_reference_scrub(); }); });
    // The spin box reports values set by code as well, so code that sets it must hold _sync_guard.
    connect(frame_spin, &QSpinBox::valueChanged, this,
            [this](int frame) { _guarded("Set the frame", [&] { _reference_frame_spin_changed(frame); }); });
    connect(mute_check, &QCheckBox::toggled, this, [this](bool checked) {
        _guarded("Mute the reference", [&] {
            if (player) player->set_muted(checked);
        });
    });
}

// The Fit button is left out because fit_reference handles both pages.
void SecondaryReferenceWindow::_set_image_controls_enabled(bool enabled) {
    actual_button->setEnabled(enabled);
    for (QAction* action : {rotate_left_action, rotate_right_action, flip_h_action, flip_v_action})
        action->setEnabled(enabled);
}

void SecondaryReferenceWindow::_set_position_widgets(int frame, bool move_slider) {
    // While the guard is set, the slider and spin box handlers return at once, so the frame does
    // not go back out as a request. The rollback restores the earlier value, not plain false, so
    // guarded sections may nest.
    const QScopedValueRollback<bool> guard(_sync_guard, true);
    // Callers pass false while the user holds the handle, which must not be pulled away from the
    // mouse.
    if (move_slider) position_slider->setValue(frame);
    frame_spin->setValue(frame);
}

// ---- Stored state ----

void SecondaryReferenceWindow::_restore_state() {
    const QByteArray geometry = read_bytes_setting(settings, KEY_GEOMETRY);
    if (!geometry.isEmpty()) restoreGeometry(geometry);
    // A missing version reads as 0, so a first start takes this branch too.
    if (read_int_setting(settings, KEY_GEOMETRY_VERSION, 0) < GEOMETRY_VERSION) {
        // Older layouts stored a larger window; keep only its place.
        const QPoint place = pos();
        resize(480, 360);
        move(place);
        settings.setValue(KEY_GEOMETRY_VERSION, GEOMETRY_VERSION);
        settings.sync();
    } else {
        resize(std::max(width(), 320), std::max(height(), 220));
    }
    int opacity = read_int_setting(settings, KEY_OPACITY, 100);
    // A stored 0 counts as unset and becomes fully opaque, while other low values are raised to
    // the slider's minimum: 10 gives 25.
    if (opacity == 0) opacity = 100;
    opacity = std::clamp(opacity, 25, 100);
    opacity_slider->setValue(opacity);
    // Set directly as well, because the slider sends no change when the restored value is the 100
    // it already holds.
    setWindowOpacity(opacity / 100.0);
    // Checking the box runs _set_always_on_top through its toggled signal, which sets the window
    // flag. An unchecked box stays as built and sends nothing.
    always_on_top->setChecked(read_bool_setting(settings, KEY_ALWAYS_ON_TOP, false));
}

// The always-on-top choice is not written here because _set_always_on_top stores it at each
// toggle.
void SecondaryReferenceWindow::_save_state() {
    settings.setValue(KEY_GEOMETRY, saveGeometry());
    settings.setValue(KEY_GEOMETRY_VERSION, GEOMETRY_VERSION);
    settings.setValue(KEY_OPACITY, opacity_slider->value());
    settings.sync();
}

void SecondaryReferenceWindow::_set_always_on_top(bool enabled) {
    // Must be read before the flag changes, since afterwards the window already counts as hidden.
    // A window that was not showing stays hidden, as during the restore in the constructor.
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, enabled);
    // Changing the flags hides the window.
    if (visible) show();
    settings.setValue(KEY_ALWAYS_ON_TOP, enabled);
    settings.sync();
}

// ---- Movie time and seeks ----

bool SecondaryReferenceWindow::_movie_active() const {
    // A player outlives its movie, so its presence alone says little: after an image is loaded it
    // is merely stopped. The page and the path decide whether seeks and play calls may reach it.
    return player && stack->currentWidget() == video_page && !_current_path.isEmpty();
}

// Moves the movie to a main frame. Without force, which happens only in forward playback, small
// drift is left alone and larger drift is corrected through the timer. With force the seek is made
// before the call returns. At 24 fps the allowed drift is 62 ms, so a movie 40 ms off plays on
// while one 80 ms off gets a seek.
void SecondaryReferenceWindow::_queue_seek_for_frame(int frame, bool force) {
    if (!_movie_active()) return;
    const qint64 target = reference_position_ms(frame, _timeline_start, _timeline_fps, _duration_ms);
    // A playing movie keeps its own clock while it is close enough.
    if (_main_playing && !force &&
        std::llabs(player->position() - target) <= reference_seek_tolerance_ms(_timeline_fps))
        return;
    _pending_seek_ms = target;
    // The direct flush also uses up a target still waiting for the timer. If the timer fires
    // later, it finds nothing pending and does nothing.
    if (force) {
        _flush_pending_seek();
    } else if (!_seek_timer->isActive()) {
        // A running timer keeps its deadline, so a burst coalesces into one seek.
        _seek_timer->start();
    }
}

void SecondaryReferenceWindow::_flush_pending_seek() {
    if (!player || !_pending_seek_ms) return;
    const qint64 target = *_pending_seek_ms;
    // Emptied before the seek, so a target queued by a signal that set_position causes is not
    // wiped out afterwards.
    _pending_seek_ms.reset();
    if (std::llabs(player->position() - target) > SEEK_SKIP_MS) player->set_position(target);
}

// Takes over a frame from the main timeline. The main side gives no direction, so it is read from
// the step: 50 to 49 is backward, while 99 to 2 in a range of 1 to 100 is a forward loop. A
// repeated frame keeps the last direction.
void SecondaryReferenceWindow::sync_from_main_frame(int frame, bool force_seek) {
    frame = std::clamp(frame, _timeline_start, _timeline_end);
    const int previous = _main_frame;
    const int previous_direction = _main_direction;
    if (_main_playing && frame != previous) {
        const bool wrap = is_forward_wrap(previous, frame, _timeline_start, _timeline_end);
        _main_direction = (frame > previous || wrap) ? 1 : -1;
    }
    _main_frame = frame;
    _set_position_widgets(frame, !position_slider->isSliderDown());
    if (_movie_active()) {
        // Only steady forward playback may use the tolerance. A stopped timeline, a scrub or a
        // forced call must show exactly the given frame.
        bool exact = force_seek || _reference_scrubbing || !_main_playing;
        if (_main_playing && _main_direction < 0) {
            // Backward playback: the movie stays paused and shows each frame.
            player->pause();
            exact = true;
        } else if (_main_playing && previous_direction < 0) {
            // The movie was paused for backward playback, so it has to be started again when the
            // direction turns forward, and sought exactly because it did not run meanwhile.
            player->play();
            exact = true;
        }
        _queue_seek_for_frame(frame, exact);
    }
    _refresh_info_label();
}

void SecondaryReferenceWindow::sync_from_main_playback(bool playing) {
    // A fresh start counts as forward until the first step shows otherwise. A repeated "playing"
    // report keeps the direction found so far.
    if (playing && !_main_playing) _main_direction = 1;
    _main_playing = playing;
    play_button->setText(playing ? QStringLiteral("Stop") : QStringLiteral("Play"));
    if (_movie_active()) {
        // The seek comes before play, so the movie starts from the main frame and not from where
        // it was last paused.
        _queue_seek_for_frame(_main_frame, true);
        // While the main timeline runs backward the movie stays paused, and sync_from_main_frame
        // places each frame.
        if (playing && _main_direction > 0) {
            player->play();
        } else {
            player->pause();
        }
    }
}

// Takes a new range, rate and frame in one go. An end before the start is raised to the start, so
// the range holds at least one frame and the clamps here and elsewhere have valid bounds.
void SecondaryReferenceWindow::configure_timeline(int frame_start, int frame_end, double fps, int current_frame,
                                                  bool playing) {
    const int start = frame_start;
    const int end = std::max(start, frame_end);
    const int frame = std::clamp(current_frame, start, end);
    _timeline_start = start;
    _timeline_end = end;
    _timeline_fps = std::max(1.0, fps);
    _main_frame = frame;
    {
        // Changing a range can push the old value to its edge and report it as a change.
        // Unguarded, a spin box at 80 cut to a range of 1 to 50 would request frame 50 from the
        // main side.
        const QScopedValueRollback<bool> guard(_sync_guard, true);
        position_slider->setRange(start, end);
        frame_spin->setRange(start, end);
        if (!position_slider->isSliderDown()) position_slider->setValue(frame);
        frame_spin->setValue(frame);
    }
    // The playing state goes first, because the frame update decides from it whether the movie
    // must be paused or sought exactly. _main_frame already holds the new frame, so the jump is
    // not read as a playback step and leaves the direction alone.
    sync_from_main_playback(playing);
    sync_from_main_frame(frame, true);
}

// ---- Scrubbing from this window ----

void SecondaryReferenceWindow::_begin_reference_scrub() {
    // A second press without a release in between must not send another scrub_started, so that
    // starts and finishes stay paired.
    if (_reference_scrubbing) return;
    _reference_scrubbing = true;
    Q_EMIT scrub_started();
}

void SecondaryReferenceWindow::_reference_slider_moved(int frame) {
    // A held slider reports programmatic value changes as moves too.
    if (_sync_guard) return;
    frame = std::clamp(frame, _timeline_start, _timeline_end);
    // Stored before frame_requested goes out. If the answer is a call to sync_from_main_frame with
    // the same frame, it sees no step and does not change the direction.
    _main_frame = frame;
    // The handle is already where the user put it, so just the frame box follows.
    _set_position_widgets(frame, false);
    _queue_seek_for_frame(frame, true);
    Q_EMIT frame_requested(frame);
    _refresh_info_label();
}

void SecondaryReferenceWindow::_end_reference_scrub() {
    // Sends the resting position once more while the scrub still counts as running, so the final
    // frame request goes out before scrub_finished.
    _reference_slider_moved(position_slider->value());
    if (_reference_scrubbing) {
        _reference_scrubbing = false;
        Q_EMIT scrub_finished();
    }
}

// Treats one entered number as a whole scrub: started, frame requested, finished.
// _reference_scrubbing is not touched, since nothing is being held.
void SecondaryReferenceWindow::_reference_frame_spin_changed(int frame) {
    if (_sync_guard) return;
    frame = std::clamp(frame, _timeline_start, _timeline_end);
    Q_EMIT scrub_started();
    _main_frame = frame;
    {
        const QScopedValueRollback<bool> guard(_sync_guard, true);
        position_slider->setValue(frame);
    }
    _queue_seek_for_frame(frame, true);
    Q_EMIT frame_requested(frame);
    Q_EMIT scrub_finished();
    _refresh_info_label();
}

// ---- Player events ----

bool SecondaryReferenceWindow::_ensure_movie_pipeline() {
    // Made on first use, so a window that shows just images never creates a player. Later movies
    // reuse it with its video widget, signal connections and mute choice.
    if (player) return true;
    // A failed attempt is remembered and not repeated, which also keeps the notice below from
    // being added twice.
    if (!video_available) return false;
    // An empty factory means Qt's own player.
    player = _make_player ? _make_player(this) : QtReferencePlayer::create(this);
    if (!player) {
        video_available = false;
        _unavailable_label =
            new QLabel(QStringLiteral("Movie reference playback is unavailable in this Qt runtime."), video_page);
        _unavailable_label->setAlignment(Qt::AlignCenter);
        _unavailable_label->setWordWrap(true);
        video_page->layout()->addWidget(_unavailable_label);
        return false;
    }
    if (QWidget* output = player->create_video_output(video_page)) {
        video_page->layout()->addWidget(output);
        video_widget = qobject_cast<QVideoWidget*>(output);
    }
    // A movie's sound always starts muted.
    {
        // The toggled signal is held back, so set_muted below is called explicitly and also when
        // the box was already checked.
        const QSignalBlocker blocker(mute_check);
        mute_check->setChecked(true);
    }
    player->set_muted(true);
    connect(player, &ReferencePlayerPort::position_changed, this, [this](qint64 position) {
        _guarded("Follow the reference movie", [&] { _on_position_changed(position); });
    });
    connect(player, &ReferencePlayerPort::duration_changed, this, [this](qint64 duration) {
        _guarded("Follow the reference movie", [&] { _on_duration_changed(duration); });
    });
    connect(player, &ReferencePlayerPort::playback_state_changed, this,
            [this] { _guarded("Follow the reference movie", [this] { _on_playback_state_changed(); }); });
    connect(player, &ReferencePlayerPort::error_occurred, this, [this](QMediaPlayer::Error, const QString& message) {
        _guarded("Follow the reference movie", [&] { _on_error(message); });
    });
    connect(player, &ReferencePlayerPort::audio_output_changed, this,
            [this] { _guarded("Follow the audio devices", [this] { _update_audio_controls(); }); });
    // An output attached while the player was being made was announced before the connection
    // above, so the first state is fetched here.
    _update_audio_controls();
    return true;
}

void SecondaryReferenceWindow::_update_audio_controls() {
    audio_output = player ? player->audio_output() : nullptr;
    mute_check->setEnabled(player && player->has_audio_output());
    // The checkbox decides the mute state, so it is applied again whenever an output comes or
    // goes.
    if (player) player->set_muted(mute_check->isChecked());
}

void SecondaryReferenceWindow::_on_position_changed(qint64 position) {
    // During playback and scrubbing the info line follows main frames. Otherwise it shows where
    // the player really landed, which can differ from the time asked for.
    if (!_main_playing && !_reference_scrubbing) _refresh_info_label(std::nullopt, position);
}

void SecondaryReferenceWindow::_on_duration_changed(qint64 duration) {
    _duration_ms = std::max<qint64>(0, duration);
    // Until the length is known, targets are not limited by it. Now the seek is repeated with the
    // limit: frame 241 from start 1 at 24 fps is 10000 ms, but in an 8000 ms movie it becomes
    // 8000.
    _queue_seek_for_frame(_main_frame, true);
    _refresh_info_label();
}

void SecondaryReferenceWindow::_on_playback_state_changed() {
    // Follows the main timeline and not the player, which also pauses during backward playback or
    // stops at the end of a short movie while the main side runs on.
    play_button->setText(_main_playing ? QStringLiteral("Stop") : QStringLiteral("Play"));
}

void SecondaryReferenceWindow::_on_error(const QString& message) {
    QString detail = message.trimmed();
    if (detail.isEmpty()) detail = QStringLiteral("Movie reference could not be played");
    _status(detail);
    // Replaces the info line until the next refresh; the reference itself stays set.
    info_label->setText(detail);
}

void SecondaryReferenceWindow::_refresh_info_label(std::optional<QSize> image_size,
                                                   std::optional<qint64> position_override) {
    // With no reference the line keeps the prompt that clear_reference or the constructor put
    // there.
    if (_current_path.isEmpty()) return;
    const QString name = QFileInfo(_current_path).fileName();
    if (stack->currentWidget() == video_page) {
        qint64 position = reference_position_ms(_main_frame, _timeline_start, _timeline_fps, _duration_ms);
        if (position_override && !_main_playing) position = std::max<qint64>(0, *position_override);
        // The last three values go in with one call, so a file name containing "%1" is not filled
        // in as a place marker. Frame 25 from start 1 at 24 fps in an 8 s movie reads "Frame 25 |
        // 00:01 / 00:08 | walk.mp4".
        info_label->setText(QStringLiteral("Frame %1 | %2 / %3 | %4")
                                .arg(_main_frame)
                                .arg(reference_clock_text(position), reference_clock_text(_duration_ms), name));
        return;
    }
    QString text = QStringLiteral("Frame %1 | Image: %2").arg(_main_frame).arg(name);
    // Formatted on its own and then appended, so percent signs in the file name are left alone.
    if (image_size) text += QStringLiteral(" | %1 x %2").arg(image_size->width()).arg(image_size->height());
    info_label->setText(text);
}

// ---- Loading, choosing, clearing ----

bool SecondaryReferenceWindow::load_reference(const QString& path) {
    // The checks that can fail come before the present reference is touched, so a refused file
    // leaves the old one showing. For a movie, true means that the source was handed to the
    // player; decoding errors arrive later through _on_error.
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile()) {
        _status(QStringLiteral("Secondary reference file was not found"));
        return false;
    }
    const QString name = info.fileName();
    switch (reference_kind(path)) {
        case ReferenceKind::image: {
            QImageReader reader(path);
            // Applies the orientation stored in the file, so photos taken sideways appear upright.
            reader.setAutoTransform(true);
            const QImage image = reader.read();
            if (image.isNull()) {
                const QString reason = reader.errorString().trimmed();
                _status(reason.isEmpty() ? QStringLiteral("Secondary reference image could not be decoded") : reason);
                return false;
            }
            // The movie is stopped, but the player keeps its source. Switching the page below is
            // what makes _movie_active false.
            if (player) player->stop();
            image_view->set_image(image);
            stack->setCurrentWidget(image_view);
            _set_image_controls_enabled(true);
            _current_path = path;
            _duration_ms = 0;
            setWindowTitle(QStringLiteral("Secondary Reference - %1").arg(name));
            _refresh_info_label(image.size());
            _status(QStringLiteral("Secondary image reference loaded: %1").arg(name));
            return true;
        }
        case ReferenceKind::movie: {
            if (!_ensure_movie_pipeline()) {
                _status(QStringLiteral("Movie reference playback is unavailable in this Qt runtime"));
                return false;
            }
            player->stop();
            // The previous movie's length must not clamp this one's seeks; the
            // back end may report the new length from within set_source.
            _duration_ms = 0;
            player->set_source(QUrl::fromLocalFile(info.absoluteFilePath()));
            stack->setCurrentWidget(video_page);
            _set_image_controls_enabled(false);
            _current_path = path;
            setWindowTitle(QStringLiteral("Secondary Reference - %1").arg(name));
            _refresh_info_label();
            // A length reported from within set_source may have found the old page or an empty
            // path still in place, and its seek was then refused. Here the page and path are set,
            // so the movie gets its starting position.
            _queue_seek_for_frame(_main_frame, true);
            // The main timeline may have been running before the load, in which case no new report
            // of its state needs to follow.
            if (_main_playing) player->play();
            _status(QStringLiteral("Secondary movie reference loaded: %1").arg(name));
            return true;
        }
        case ReferenceKind::unsupported:
            break;
    }
    _status(QStringLiteral("Unsupported secondary reference format"));
    return false;
}

void SecondaryReferenceWindow::choose_reference() {
    // Starts in the folder of the present reference; without one the folder is left empty.
    const QString folder = _current_path.isEmpty() ? QString() : QFileInfo(_current_path).absolutePath();
    // These patterns must match the lists in reference_kind: a file offered here but unknown there
    // would be refused by load_reference.
    const QString path = _dialogs().open_file_name(
        this, QStringLiteral("Add Secondary Reference"), folder,
        QStringLiteral(
            "Reference Media (*.png *.jpg *.jpeg *.bmp *.tif *.tiff *.webp *.gif *.mp4 *.mov *.m4v *.avi *.mkv "
            "*.webm *.wmv *.mpeg *.mpg);;Images (*.png *.jpg *.jpeg *.bmp *.tif *.tiff *.webp *.gif);;Movies "
            "(*.mp4 *.mov *.m4v *.avi *.mkv *.webm *.wmv *.mpeg *.mpg)"),
        nullptr);
    if (!path.isEmpty()) load_reference(path);
}

// Returns to the empty state but keeps the player for the next movie. The waiting seek is dropped
// too, so the old movie's target cannot be applied to a new one.
void SecondaryReferenceWindow::clear_reference() {
    if (player) {
        player->stop();
        player->set_source(QUrl());
    }
    _seek_timer->stop();
    _pending_seek_ms.reset();
    image_view->clear_image();
    stack->setCurrentWidget(image_view);
    _set_image_controls_enabled(true);
    _current_path.clear();
    _duration_ms = 0;
    // Written directly, because _refresh_info_label returns early once the path is empty.
    info_label->setText(empty_info_text());
    setWindowTitle(base_title());
    _status(QStringLiteral("Secondary reference cleared"));
}

void SecondaryReferenceWindow::fit_reference() {
    if (stack->currentWidget() == image_view) {
        image_view->fit_reference();
    } else if (video_widget) {
        // The video widget keeps its aspect ratio by itself.
        video_widget->update();
    }
}

void SecondaryReferenceWindow::image_view_actual_pixels() {
    // The page check keeps an image hidden behind a movie from being changed; the two mirror
    // commands do the same.
    if (stack->currentWidget() == image_view) image_view->actual_pixels();
}

void SecondaryReferenceWindow::image_view_flip_horizontal() {
    if (stack->currentWidget() == image_view) image_view->flip_horizontal();
}

void SecondaryReferenceWindow::image_view_flip_vertical() {
    if (stack->currentWidget() == image_view) image_view->flip_vertical();
}

void SecondaryReferenceWindow::show_reference_window(bool choose_if_empty) {
    show();
    raise();
    activateWindow();
    // The choice comes after showing, so the file dialog opens over a visible window.
    if (choose_if_empty && _current_path.isEmpty()) choose_reference();
}

// ---- Drops, close and shutdown ----

void SecondaryReferenceWindow::dragEnterEvent(QDragEnterEvent* event) {
    _guarded("Drop a reference", [&] {
        const QList<QUrl> urls = event->mimeData() ? event->mimeData()->urls() : QList<QUrl>();
        // One supported local file among the dragged items is enough. The extension alone is
        // judged here; the file is read on the drop.
        const bool usable = std::any_of(urls.begin(), urls.end(), [](const QUrl& url) {
            return url.isLocalFile() && reference_kind(url.toLocalFile()) != ReferenceKind::unsupported;
        });
        if (usable) {
            event->acceptProposedAction();
        } else {
            event->ignore();
        }
    });
}

void SecondaryReferenceWindow::dropEvent(QDropEvent* event) {
    _guarded("Drop a reference", [&] {
        const QList<QUrl> urls = event->mimeData() ? event->mimeData()->urls() : QList<QUrl>();
        // Takes the first file that loads and ignores the rest. One that fails leaves its status
        // message and the next is tried, so a drop of a text file and a PNG shows the PNG.
        for (const QUrl& url : urls) {
            const QString path = url.toLocalFile();
            if (!path.isEmpty() && load_reference(path)) {
                event->acceptProposedAction();
                return;
            }
        }
        event->ignore();
    });
}

void SecondaryReferenceWindow::closeEvent(QCloseEvent* event) {
    // Closing only hides: the window and its reference wait for the next showing.
    event->ignore();
    _guarded("Close the secondary reference", [&] {
        // Saved before hiding, so the stored geometry is that of the window as the user left it.
        _save_state();
        _seek_timer->stop();
        // Paused and not stopped, so the movie keeps its source and position while the window is
        // hidden.
        if (player) player->pause();
        hide();
    });
}

// Goes further than closing: the state is saved, the waiting seek is dropped and the movie's
// source is emptied. The player object itself remains until the destructor.
void SecondaryReferenceWindow::shutdown() {
    _save_state();
    _seek_timer->stop();
    _pending_seek_ms.reset();
    if (player) {
        player->stop();
        player->set_source(QUrl());
    }
    hide();
}

}  // namespace ov
