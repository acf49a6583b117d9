/*
 * Builds a one-row strip of playback, range, retime and cycle controls and turns user input into
 * request signals. Data goes two ways: sync_from_project, set_preview_options and set_playing
 * write outside state into the widgets, while the handlers wired in _connect read the widgets and
 * emit. Nothing here writes to the project, so a control shows what the user entered until a later
 * sync replaces it. Writes coming from outside block widget signals, so that showing a value is
 * not mistaken for a user request. The widgets must be built before they are connected or synced,
 * and the constructor keeps that order.
 */
#include "ui/timeline_ui/timeline_control_bar.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSizePolicy>
#include <QSpinBox>
#include <QToolButton>
#include <algorithm>

#include "core/constants.h"
#include "core/layers/raster_project.h"
#include "core/localization/localization.h"
#include "ui/timeline_ui/timeline_guard.h"

namespace ov {

namespace {

// The :checked rule is what makes the Rip and Snap toggles look switched on; they are the only
// checkable tool buttons in the bar.
constexpr const char* BAR_STYLE =
    "QLabel, QToolButton, QPushButton, QComboBox, QSpinBox, QDoubleSpinBox { font-size: 10px; }"
    "QToolButton, QPushButton, QComboBox, QSpinBox { min-height: 28px; }"
    "QToolButton:checked { background: #C79B2F; color: #161616; border-color: #E2BE60; }";

const QColor TRANSPORT_ICON_COLOR(QStringLiteral("#AEB4BA"));

}  // namespace

// The order matters. _build creates the widgets that _connect dereferences, and default selections
// made while building, such as Snap being on, reach no handler because nothing is connected yet.
// The sync comes last and relies on its own signal blocking. The project may be null, in which
// case the controls keep the defaults from _build.
TimelineControlBar::TimelineControlBar(RasterProject* project_, QWidget* parent) : QFrame(parent), project(project_) {
    setObjectName(QStringLiteral("TimelineControlBar"));
    _build();
    _connect();
    sync_from_project();
}

// Appends to the layout already installed on the bar, so it can run only after _build has created
// the row; before that, layout() is null. Call order is the left-to-right order on screen, so each
// label is added just before the control it names.
QLabel* TimelineControlBar::_add_label(const QString& text, int width, const QString& tooltip) {
    auto* label = new QLabel(text, this);
    label->setFixedWidth(width);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setToolTip(tooltip);
    layout()->addWidget(label);
    return label;
}

// Recolours a standard style icon by using it as a mask, which keeps the transport buttons one
// colour whatever the style draws. The tint is baked into the pixmap, so a new colour or symbol
// needs another call, as set_playing does.
void TimelineControlBar::_set_transport_icon(QToolButton* button, QStyle::StandardPixmap pixmap) {
    const QPixmap source = style()->standardIcon(pixmap, nullptr, this).pixmap(QSize(16, 16));
    QPixmap tinted(source.size());
    // The new pixmap is sized in device pixels, so it must take the source's ratio before
    // painting. At ratio 2 a 32x32 pixmap then counts as 16x16, and drawing the source at (0, 0)
    // fills it exactly.
    tinted.setDevicePixelRatio(source.devicePixelRatio());
    // A fresh pixmap has undefined contents; clearing it to transparent gives the mask step a
    // clean alpha channel to work from.
    tinted.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is copied into the icon, since a
        // pixmap should not be shared while it is still being painted on.
        QPainter painter(&tinted);
        painter.drawPixmap(0, 0, source);
        // Only the shape keeps its alpha; every pixel takes the icon colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(tinted.rect(), TRANSPORT_ICON_COLOR);
    }
    button->setIcon(QIcon(tinted));
}

// Also needs the row to be installed first. The buttons show only an icon, so the tooltip text
// doubles as the accessible name for screen readers.
QToolButton* TimelineControlBar::_add_transport(const char* object_name, const QString& tooltip) {
    auto* button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(object_name));
    button->setAutoRaise(false);
    button->setFixedSize(32, 30);
    button->setIconSize(QSize(16, 16));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    layout()->addWidget(button);
    return button;
}

// Shared by Start, End, IN and OUT so that all four accept the same frame limits. With keyboard
// tracking off, half-typed numbers are not announced as value changes.
QSpinBox* TimelineControlBar::_add_frame_spin(int width) {
    auto* spin = new QSpinBox(this);
    spin->setRange(MIN_FRAME, MAX_FRAME);
    spin->setKeyboardTracking(false);
    spin->setFixedWidth(width);
    layout()->addWidget(spin);
    return spin;
}

void TimelineControlBar::_build() {
    // Passing the bar as parent installs this as its layout, which the _add_ helpers then reach
    // through layout().
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(5, 5, 5, 5);
    row->setSpacing(4);
    // Stops the row from forcing its own minimum width on the bar, so a narrow window is not held
    // open by the sum of the fixed control widths.
    row->setSizeConstraint(QLayout::SetNoConstraint);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumWidth(0);
    // The 30 px transport buttons plus the 5 px margins above and below need 40 px, which fits
    // inside this minimum.
    setMinimumHeight(42);
    setMaximumHeight(48);
    setStyleSheet(QString::fromLatin1(BAR_STYLE));

    previous_key_button =
        _add_transport("TimelinePreviousKeyButton", QStringLiteral("Previous drawing keyframe (Comma)"));
    _set_transport_icon(previous_key_button, QStyle::SP_MediaSkipBackward);
    previous_frame_button =
        _add_transport("TimelinePreviousFrameButton", QStringLiteral("Previous frame (Left Arrow)"));
    _set_transport_icon(previous_frame_button, QStyle::SP_MediaSeekBackward);
    play_pause_button = _add_transport("TimelinePlayPauseButton", QStringLiteral("Play / Pause (Shift+Space)"));
    _set_transport_icon(play_pause_button, QStyle::SP_MediaPlay);
    next_frame_button = _add_transport("TimelineNextFrameButton", QStringLiteral("Next frame (Right Arrow)"));
    _set_transport_icon(next_frame_button, QStyle::SP_MediaSeekForward);
    next_key_button = _add_transport("TimelineNextKeyButton", QStringLiteral("Next drawing keyframe (Period)"));
    _set_transport_icon(next_key_button, QStyle::SP_MediaSkipForward);

    audio_replace_button = new QPushButton(QStringLiteral("Audio"), this);
    audio_replace_button->setObjectName(QStringLiteral("TimelineAudioReplaceButton"));
    audio_replace_button->setFixedWidth(56);
    audio_replace_button->setToolTip(QStringLiteral("Change or replace the timeline WAV audio reference"));
    audio_replace_button->setAccessibleName(QStringLiteral("Change or replace timeline WAV audio"));
    row->addWidget(audio_replace_button);
    row->addSpacing(2);

    _add_label(QStringLiteral("FPS"), 24, QStringLiteral("Project frames per second"));
    fps_spin = new QSpinBox(this);
    fps_spin->setObjectName(QStringLiteral("ProjectFpsSpin"));
    fps_spin->setRange(1, MAX_FPS);
    fps_spin->setKeyboardTracking(false);
    fps_spin->setFixedWidth(46);
    fps_spin->setToolTip(QStringLiteral("Project FPS used for timeline timing, audio sync, and final export"));
    row->addWidget(fps_spin);

    _add_label(QStringLiteral("P FPS"), 34, QStringLiteral("Playback Preview FPS"));
    preview_fps_spin = new QSpinBox(this);
    preview_fps_spin->setObjectName(QStringLiteral("PreviewFpsSpin"));
    preview_fps_spin->setRange(1, MAX_FPS);
    preview_fps_spin->setKeyboardTracking(false);
    preview_fps_spin->setFixedWidth(46);
    preview_fps_spin->setToolTip(QStringLiteral(
        "Maximum viewport playback update rate. Realtime mode may skip frames but never slows timeline time."));
    row->addWidget(preview_fps_spin);

    _add_label(QStringLiteral("Mode"), 34, QStringLiteral("Preview timing mode"));
    preview_mode = new QComboBox(this);
    preview_mode->setObjectName(QStringLiteral("PreviewModeCombo"));
    preview_mode->addItems({QStringLiteral("Realtime"), QStringLiteral("Frame Accurate")});
    preview_mode->setFixedWidth(116);
    preview_mode->setToolTip(QStringLiteral(
        "Realtime keeps project time and audio speed exact. Frame Accurate displays every frame at Preview FPS."));
    row->addWidget(preview_mode);

    _add_label(QStringLiteral("Play"), 28, QStringLiteral("Playback loop mode"));
    playback_mode = new QComboBox(this);
    playback_mode->setObjectName(QStringLiteral("PlaybackModeCombo"));
    playback_mode->addItems({QStringLiteral("Cycle"), QStringLiteral("Ping Pong"), QStringLiteral("Once")});
    playback_mode->setFixedWidth(82);
    row->addWidget(playback_mode);

    _add_label(QStringLiteral("Start"), 34, QStringLiteral("Timeline start"));
    start_spin = _add_frame_spin(54);
    _add_label(QStringLiteral("End"), 28, QStringLiteral("Timeline end"));
    end_spin = _add_frame_spin(54);

    _add_label(QStringLiteral("Len"), 24, QStringLiteral("Timeline length"));
    length_spin = new QSpinBox(this);
    length_spin->setRange(1, MAX_TIMELINE_LENGTH);
    length_spin->setKeyboardTracking(false);
    length_spin->setFixedWidth(58);
    row->addWidget(length_spin);

    _add_label(QStringLiteral("IN"), 16, QStringLiteral("Playback IN"));
    in_spin = _add_frame_spin(54);
    _add_label(QStringLiteral("OUT"), 26, QStringLiteral("Playback OUT"));
    out_spin = _add_frame_spin(54);

    _add_label(QStringLiteral("Scale"), 34, QStringLiteral("Retime scale"));
    scale_spin = new QDoubleSpinBox(this);
    // Held as a percentage and divided by 100 when a retime is requested, so the range 1 to 10000
    // gives factors from 0.01 to 100.
    scale_spin->setRange(1.0, 10000.0);
    scale_spin->setDecimals(2);
    scale_spin->setSuffix(QStringLiteral(" %"));
    scale_spin->setValue(100.0);
    scale_spin->setFixedWidth(76);
    row->addWidget(scale_spin);

    _add_label(QStringLiteral("Cyc"), 24, QStringLiteral("Cycle count"));
    // Like Scale, this has no handler of its own; its value is read only when the Cycle button is
    // clicked.
    cycle_count = new QSpinBox(this);
    cycle_count->setRange(1, 1000);
    cycle_count->setValue(1);
    cycle_count->setFixedWidth(46);
    cycle_count->setToolTip(QStringLiteral("Number of additional baked drawing/transform cycles"));
    row->addWidget(cycle_count);

    // Both local helpers append to the row as they create a button, so the order of the calls
    // below is the order on screen. The bar is the parent and owns the buttons.
    auto push = [&](const QString& text, const char* name, int width, const QString& tooltip) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(QString::fromLatin1(name));
        button->setFixedWidth(width);
        button->setToolTip(tooltip);
        row->addWidget(button);
        return button;
    };
    auto toggle = [&](const QString& text, const char* name, int width, bool checked, const QString& tooltip) {
        auto* button = new QToolButton(this);
        button->setText(text);
        button->setObjectName(QString::fromLatin1(name));
        button->setCheckable(true);
        button->setChecked(checked);
        button->setFixedWidth(width);
        button->setToolTip(tooltip);
        row->addWidget(button);
        return button;
    };
    cycle_button = push(QStringLiteral("Cycle"), "TimelineCycleButton", 52,
                        QStringLiteral("Repeat the selected key range, including transform tween keys"));
    break_button =
        push(QStringLiteral("Break"), "TimelineBreakButton", 52,
             QStringLiteral("Create independent drawing/transform keys at the current frame and stop playback at OUT"));
    ripple_check = toggle(QStringLiteral("Rip"), "TimelineRippleButton", 40, false,
                          QStringLiteral("Ripple retime: shift later keys when retiming the selection"));
    snap_check = toggle(QStringLiteral("Snap"), "TimelineSnapButton", 46, true,
                        QStringLiteral("Snap retimed keys to whole frames"));
    apply_retime_button = push(QStringLiteral("Time"), "TimelineRetimeButton", 56,
                               QStringLiteral("Retime the selected timeline keys using Scale, Ripple, and Snap"));
    // Takes up spare width at the right end, keeping the controls packed to the left on a wide
    // window.
    row->addStretch(1);
}

void TimelineControlBar::_connect() {
    // Wraps a handler so that it runs through timeline_guarded under a command name. The returned
    // lambda takes no arguments, so Qt drops those of signals such as clicked(bool) and
    // currentIndexChanged(int), and each body reads the widgets when it fires. The name is kept as
    // a bare pointer, so pass a string literal.
    auto guard = [this](const char* command, auto body) {
        return [this, command, body] { timeline_guarded(this, command, body); };
    };
    // editingFinished comes on Enter or on loss of focus, even when the number has not changed, so
    // receivers can get the same range again. setValue does not raise it, so filling in the spins
    // cannot trigger a request.
    connect(start_spin, &QSpinBox::editingFinished, this, guard("Timeline range", [this] { _frame_range_finished(); }));
    connect(end_spin, &QSpinBox::editingFinished, this, guard("Timeline range", [this] { _frame_range_finished(); }));
    connect(length_spin, &QSpinBox::editingFinished, this,
            guard("Timeline length", [this] { Q_EMIT length_requested(length_spin->value()); }));
    connect(in_spin, &QSpinBox::editingFinished, this, guard("Playback range", [this] { _playback_range_finished(); }));
    connect(out_spin, &QSpinBox::editingFinished, this,
            guard("Playback range", [this] { _playback_range_finished(); }));
    connect(fps_spin, &QSpinBox::editingFinished, this,
            guard("Project FPS", [this] { Q_EMIT fps_requested(fps_spin->value()); }));
    connect(preview_fps_spin, &QSpinBox::editingFinished, this,
            guard("Preview FPS", [this] { Q_EMIT preview_fps_requested(preview_fps_spin->value()); }));
    // Combo boxes do signal when their index is set from code, which is why the setters must block
    // them. The text is read with combo_source_text, the counterpart of the set_combo_source_text
    // call used to select an entry.
    connect(preview_mode, &QComboBox::currentIndexChanged, this,
            guard("Preview mode", [this] { Q_EMIT preview_mode_requested(combo_source_text(preview_mode)); }));
    connect(playback_mode, &QComboBox::currentIndexChanged, this,
            guard("Playback mode", [this] { Q_EMIT playback_mode_requested(combo_source_text(playback_mode)); }));
    // Scale becomes a factor here: 150 % is emitted as 1.5, together with the current state of
    // both toggles.
    connect(apply_retime_button, &QPushButton::clicked, this, guard("Retime", [this] {
                Q_EMIT retime_requested(scale_spin->value() / 100.0, ripple_check->isChecked(),
                                        snap_check->isChecked());
            }));
    connect(ripple_check, &QToolButton::toggled, this, guard("Retime options", [this] { _emit_retime_options(); }));
    connect(snap_check, &QToolButton::toggled, this, guard("Retime options", [this] { _emit_retime_options(); }));
    connect(cycle_button, &QPushButton::clicked, this,
            guard("Cycle", [this] { Q_EMIT cycle_requested(cycle_count->value()); }));
    connect(break_button, &QPushButton::clicked, this, guard("Break", [this] { Q_EMIT break_cycle_requested(); }));
    connect(play_pause_button, &QToolButton::clicked, this,
            guard("Play / Pause", [this] { Q_EMIT play_pause_requested(); }));
    connect(previous_key_button, &QToolButton::clicked, this,
            guard("Previous key", [this] { Q_EMIT previous_key_requested(); }));
    connect(previous_frame_button, &QToolButton::clicked, this,
            guard("Previous frame", [this] { Q_EMIT previous_frame_requested(); }));
    connect(next_frame_button, &QToolButton::clicked, this,
            guard("Next frame", [this] { Q_EMIT next_frame_requested(); }));
    connect(next_key_button, &QToolButton::clicked, this, guard("Next key", [this] { Q_EMIT next_key_requested(); }));
    connect(audio_replace_button, &QPushButton::clicked, this,
            guard("Timeline audio", [this] { Q_EMIT audio_replace_requested(); }));
}

// Serves both Start and End, and always resolves a crossed range by moving End. With Start 50 and
// End 20, End becomes 50 and the request is (50, 50), a single frame. Length is not touched here;
// it changes on the next sync.
void TimelineControlBar::_frame_range_finished() {
    if (end_spin->value() < start_spin->value()) {
        const QSignalBlocker blocker(end_spin);
        end_spin->setValue(start_spin->value());
    }
    Q_EMIT frame_range_requested(start_spin->value(), end_spin->value());
}

// Applies the same rule to the playback range: OUT is raised to IN when it falls below it, so the
// emitted pair is never reversed. It is not checked here against Start and End.
void TimelineControlBar::_playback_range_finished() {
    if (out_spin->value() < in_spin->value()) {
        const QSignalBlocker blocker(out_spin);
        out_spin->setValue(in_spin->value());
    }
    Q_EMIT playback_range_requested(in_spin->value(), out_spin->value());
}

// Sent when either toggle changes, with both states each time. The initial states, Ripple off and
// Snap on, are not announced.
void TimelineControlBar::_emit_retime_options() {
    Q_EMIT retime_options_changed(ripple_check->isChecked(), snap_check->isChecked());
}

// The bar keeps only the raw pointer and does not delete the project. Passing null leaves the last
// shown values in place, because the sync then returns early.
void TimelineControlBar::set_project(RasterProject* project_) {
    project = project_;
    sync_from_project();
}

void TimelineControlBar::sync_from_project() {
    if (!project) return;
    // Spin boxes clamp silently, so a project value outside a control's range is shown as the
    // nearest limit while the project itself stays unchanged.
    auto show = [](QSpinBox* spin, int value) {
        const QSignalBlocker blocker(spin);
        spin->setValue(value);
    };
    show(start_spin, project->frame_start);
    show(end_spin, project->frame_end);
    // Both ends count, hence the + 1: frames 1 to 100 have length 100, and equal start and end
    // give 1.
    show(length_spin, project->frame_end - project->frame_start + 1);
    show(in_spin, project->playback_start);
    show(out_spin, project->playback_end);
    show(fps_spin, project->fps);
    // Without this block, selecting the entry would run the playback mode handler and send the
    // project's own value back as a request.
    const QSignalBlocker blocker(playback_mode);
    const QString mode = project->playback_mode.isEmpty() ? QStringLiteral("Cycle") : project->playback_mode;
    set_combo_source_text(playback_mode, mode);
}

// Preview settings are passed in by the caller rather than read from the project, so
// sync_from_project leaves them alone. A rate of 0 is shown as 1, and any mode text other than
// exactly "Frame Accurate" selects Realtime.
void TimelineControlBar::set_preview_options(int preview_fps, const QString& mode) {
    {
        const QSignalBlocker blocker(preview_fps_spin);
        preview_fps_spin->setValue(std::clamp(preview_fps, 1, MAX_FPS));
    }
    const QSignalBlocker blocker(preview_mode);
    const bool accurate = mode == QLatin1String("Frame Accurate");
    set_combo_source_text(preview_mode, accurate ? QStringLiteral("Frame Accurate") : QStringLiteral("Realtime"));
}

// Clicking the button only emits a request; its icon and texts change here, once the caller
// reports the playback state. They describe what the next click will do, so Pause is shown while
// playing.
void TimelineControlBar::set_playing(bool playing) {
    _set_transport_icon(play_pause_button, playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay);
    play_pause_button->setToolTip(playing ? QStringLiteral("Pause playback (Shift+Space)")
                                          : QStringLiteral("Play animation (Shift+Space)"));
    play_pause_button->setAccessibleName(playing ? QStringLiteral("Pause playback") : QStringLiteral("Play animation"));
}

// Both hints are fixed numbers that replace the ones the layout would compute, so changing control
// widths in _build does not alter them.
QSize TimelineControlBar::sizeHint() const { return {1510, 44}; }

QSize TimelineControlBar::minimumSizeHint() const { return {1460, 42}; }

}  // namespace ov
