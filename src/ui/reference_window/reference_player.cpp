#include "ui/reference_window/reference_player.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QVideoWidget>

namespace ov {

QtReferencePlayer::QtReferencePlayer(QObject* parent)
    : ReferencePlayerPort(parent), _player(new QMediaPlayer(this)), _devices(new QMediaDevices(this)) {
    connect(_player, &QMediaPlayer::positionChanged, this, [this](qint64 position) { Q_EMIT position_changed(position); });
    connect(_player, &QMediaPlayer::durationChanged, this, [this](qint64 duration) { Q_EMIT duration_changed(duration); });
    connect(_player, &QMediaPlayer::playbackStateChanged, this,
            [this](QMediaPlayer::PlaybackState state) { Q_EMIT playback_state_changed(state); });
    connect(_player, &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) { Q_EMIT media_status_changed(status); });
    connect(_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error error, const QString& message) { Q_EMIT error_occurred(error, message); });
    connect(_devices, &QMediaDevices::audioOutputsChanged, this, [this] { _follow_devices(); });
    _follow_devices();
}

QtReferencePlayer::~QtReferencePlayer() {
    // Outputs are detached before any of the objects goes, so the back end
    // never writes to a destroyed one.
    _player->stop();
    _player->setAudioOutput(nullptr);
    _player->setVideoOutput(nullptr);
}

ReferencePlayerPort* QtReferencePlayer::create(QObject* parent) {
    auto* player = new QtReferencePlayer(parent);
    if (!player->_player->isAvailable()) {
        delete player;
        return nullptr;
    }
    return player;
}

void QtReferencePlayer::_follow_devices() {
    const bool any_device = !QMediaDevices::audioOutputs().isEmpty();
    if (any_device && !_output) {
        _output = new QAudioOutput(QMediaDevices::defaultAudioOutput(), this);
        _output->setMuted(_muted);
        _player->setAudioOutput(_output);
        Q_EMIT audio_output_changed();
    } else if (any_device) {
        _output->setDevice(QMediaDevices::defaultAudioOutput());
    } else if (_output) {
        _player->setAudioOutput(nullptr);
        _output->deleteLater();
        _output = nullptr;
        Q_EMIT audio_output_changed();
    }
}

QWidget* QtReferencePlayer::create_video_output(QWidget* parent) {
    if (!_video) {
        _video = new QVideoWidget(parent);
        _video->setAspectRatioMode(Qt::KeepAspectRatio);
        _player->setVideoOutput(_video);
    }
    return _video;
}

void QtReferencePlayer::set_muted(bool muted) {
    _muted = muted;
    if (_output) _output->setMuted(muted);
}

qint64 QtReferencePlayer::position() const { return _player->position(); }
qint64 QtReferencePlayer::duration() const { return _player->duration(); }
void QtReferencePlayer::set_position(qint64 ms) { _player->setPosition(ms); }
void QtReferencePlayer::play() { _player->play(); }
void QtReferencePlayer::pause() { _player->pause(); }
void QtReferencePlayer::stop() { _player->stop(); }
QMediaPlayer::PlaybackState QtReferencePlayer::playback_state() const { return _player->playbackState(); }
QMediaPlayer::MediaStatus QtReferencePlayer::media_status() const { return _player->mediaStatus(); }
QString QtReferencePlayer::error_string() const { return _player->errorString(); }
void QtReferencePlayer::set_source(const QUrl& source) { _player->setSource(source); }
bool QtReferencePlayer::has_audio_output() const { return _output != nullptr; }

}  // namespace ov
