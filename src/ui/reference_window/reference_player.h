#pragma once
// The movie player as the reference window sees it. The window's seek rules
// talk to this face, so they run against a fake in tests; the real one wraps
// Qt's QMediaPlayer with a video widget and a muted audio output.

#include <QMediaPlayer>
#include <functional>

#include "core/playback/media_player_port.h"

class QAudioOutput;
class QMediaDevices;
class QVideoWidget;
class QWidget;

namespace ov {

class ReferencePlayerPort : public MediaPlayerPort {
    Q_OBJECT
public:
    using MediaPlayerPort::MediaPlayerPort;

    // The widget the movie is shown in, made once as a child of parent; null
    // when the player shows nothing.
    virtual QWidget* create_video_output(QWidget* parent) = 0;
    // Kept across a change of audio device.
    virtual void set_muted(bool muted) = 0;
    virtual bool muted() const = 0;
    // The attached output; null while the system reports no audio device.
    virtual QAudioOutput* audio_output() const = 0;

Q_SIGNALS:
    void position_changed(qint64 position);
    void duration_changed(qint64 duration);
    void playback_state_changed(QMediaPlayer::PlaybackState state);
    // An output was attached or detached.
    void audio_output_changed();
};

// Makes the window's player as a child of parent; null when movies cannot be
// played in this runtime.
using ReferencePlayerFactory = std::function<ReferencePlayerPort*(QObject* parent)>;

// QMediaPlayer with an audio output attached only while the system reports an
// audio device: with none, Qt 6.4's back end crashes once media is loaded
// into a player that has an output, muted or not.
class QtReferencePlayer : public ReferencePlayerPort {
    Q_OBJECT
public:
    explicit QtReferencePlayer(QObject* parent = nullptr);
    ~QtReferencePlayer() override;

    // Null when no media back end can be loaded.
    static ReferencePlayerPort* create(QObject* parent);

    qint64 position() const override;
    qint64 duration() const override;
    void set_position(qint64 ms) override;
    void play() override;
    void pause() override;
    void stop() override;
    QMediaPlayer::PlaybackState playback_state() const override;
    QMediaPlayer::MediaStatus media_status() const override;
    QString error_string() const override;
    void set_source(const QUrl& source) override;
    bool has_audio_output() const override;
    QWidget* create_video_output(QWidget* parent) override;
    void set_muted(bool muted) override;
    bool muted() const override { return _muted; }
    QAudioOutput* audio_output() const override { return _output; }

    QMediaPlayer* player() const { return _player; }
    QVideoWidget* video_widget() const { return _video; }

private:
    void _follow_devices();

    QMediaPlayer* _player = nullptr;
    QAudioOutput* _output = nullptr;
    QMediaDevices* _devices = nullptr;
    QVideoWidget* _video = nullptr;
    bool _muted = true;
};

}  // namespace ov
