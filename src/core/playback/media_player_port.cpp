/*
 * Wraps a Qt media player: its signals are relayed, transport calls pass straight through, and an
 * audio output is attached only while the system has a device. The constructor and the device
 * watcher call the same method, which creates, retargets or drops the output. A null output
 * pointer is the record that the player runs silent.
 */
#include "core/playback/media_player_port.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>

namespace ov {

QtMediaPlayerPort::QtMediaPlayerPort(QObject* parent)
    : MediaPlayerPort(parent), _player(new QMediaPlayer(this)), _devices(new QMediaDevices(this)) {
    connect(_player, &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) { Q_EMIT media_status_changed(status); });
    connect(_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error error, const QString& message) { Q_EMIT error_occurred(error, message); });
    connect(_player, &QMediaPlayer::positionChanged, this,
            [this](qint64 position) { Q_EMIT position_changed(position); });
    connect(_devices, &QMediaDevices::audioOutputsChanged, this, [this] { _follow_devices(); });
    // Called once directly, because the signal reports only later changes.
    _follow_devices();
}

QtMediaPlayerPort::~QtMediaPlayerPort() {
    // The output is detached before either object goes, so the back end never
    // writes to a destroyed output.
    _player->stop();
    _player->setAudioOutput(nullptr);
}

void QtMediaPlayerPort::_follow_devices() {
    const bool any_device = !QMediaDevices::audioOutputs().isEmpty();
    if (any_device && !_output) {
        _output = new QAudioOutput(QMediaDevices::defaultAudioOutput(), this);
        _output->setMuted(false);
        _output->setVolume(1.0f);
        _player->setAudioOutput(_output);
    } else if (any_device) {
        // The existing output moves to the current default device, so the player keeps the same
        // output object.
        _output->setDevice(QMediaDevices::defaultAudioOutput());
    } else if (_output) {
        // The player lets go of the output before it is deleted. Deletion waits for the event loop
        // because this runs inside a device signal, while the pointer is cleared at once so
        // has_audio_output() answers correctly.
        _player->setAudioOutput(nullptr);
        _output->deleteLater();
        _output = nullptr;
    }
}

qint64 QtMediaPlayerPort::position() const { return _player->position(); }
qint64 QtMediaPlayerPort::duration() const { return _player->duration(); }
void QtMediaPlayerPort::set_position(qint64 ms) { _player->setPosition(ms); }
void QtMediaPlayerPort::play() { _player->play(); }
void QtMediaPlayerPort::pause() { _player->pause(); }
void QtMediaPlayerPort::stop() { _player->stop(); }
QMediaPlayer::PlaybackState QtMediaPlayerPort::playback_state() const { return _player->playbackState(); }
QMediaPlayer::MediaStatus QtMediaPlayerPort::media_status() const { return _player->mediaStatus(); }
QString QtMediaPlayerPort::error_string() const { return _player->errorString(); }
void QtMediaPlayerPort::set_source(const QUrl& source) { _player->setSource(source); }
bool QtMediaPlayerPort::has_audio_output() const { return _output != nullptr; }

}  // namespace ov
