/*
 * Adapts the shared media port to the reference window by passing on the player's position, length
 * and state signals and the port's status and error signals. The wanted mute state is held here
 * and copied to whichever output the port has attached.
 */
#include "ui/reference_window/reference_player.h"

#include <QAudioOutput>
#include <QMediaDevices>
#include <QVideoWidget>

namespace ov {

QtReferencePlayer::QtReferencePlayer(QObject* parent)
    : ReferencePlayerPort(parent), _port(new QtMediaPlayerPort(this)) {
    QMediaPlayer* media = _port->player();
    connect(media, &QMediaPlayer::positionChanged, this,
            [this](qint64 position) { Q_EMIT position_changed(position); });
    connect(media, &QMediaPlayer::durationChanged, this,
            [this](qint64 duration) { Q_EMIT duration_changed(duration); });
    connect(media, &QMediaPlayer::playbackStateChanged, this,
            [this](QMediaPlayer::PlaybackState state) { Q_EMIT playback_state_changed(state); });
    connect(_port, &MediaPlayerPort::media_status_changed, this, &MediaPlayerPort::media_status_changed);
    connect(_port, &MediaPlayerPort::error_occurred, this, &MediaPlayerPort::error_occurred);
    // Connected after the port's own watcher, so an output it has just
    // attached is muted before anything plays through it.
    _devices = new QMediaDevices(this);
    connect(_devices, &QMediaDevices::audioOutputsChanged, this, [this] { _follow_output(); });
    // Picks up an output the port may already hold. Nobody can be connected to this object yet, so
    // a creator must read audio_output itself.
    _follow_output();
}

QtReferencePlayer::~QtReferencePlayer() {
    // The video output is detached before the widget or the player goes.
    _port->player()->stop();
    _port->player()->setVideoOutput(nullptr);
}

ReferencePlayerPort* QtReferencePlayer::create(QObject* parent) {
    auto* player = new QtReferencePlayer(parent);
    // Whether a back end loads is known only from a made player, so one is built and deleted again
    // on failure.
    if (!player->player()->isAvailable()) {
        delete player;
        return nullptr;
    }
    return player;
}

void QtReferencePlayer::_follow_output() {
    QAudioOutput* output = _port->audio_output();
    if (output) output->setMuted(_muted);
    // The mute is applied on each call, but the signal goes out only when the pointer differs,
    // null included.
    if (output != _seen_output) {
        _seen_output = output;
        Q_EMIT audio_output_changed();
    }
}

// Later calls return the first widget and ignore their parent.
QWidget* QtReferencePlayer::create_video_output(QWidget* parent) {
    if (!_video) {
        _video = new QVideoWidget(parent);
        _video->setAspectRatioMode(Qt::KeepAspectRatio);
        _port->player()->setVideoOutput(_video);
    }
    return _video;
}

void QtReferencePlayer::set_muted(bool muted) {
    _muted = muted;
    if (QAudioOutput* output = _port->audio_output()) output->setMuted(muted);
}

}  // namespace ov
