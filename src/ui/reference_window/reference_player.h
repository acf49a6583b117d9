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

// Qt's player as the reference window needs it: the playback controller's
// port (its audio output attached only while the system reports a device,
// since Qt 6.4's back end crashes with an output and no device) with a video
// widget, and an output that is kept muted until the user unmutes it.
class QtReferencePlayer : public ReferencePlayerPort {
    Q_OBJECT
public:
    explicit QtReferencePlayer(QObject* parent = nullptr);
    ~QtReferencePlayer() override;

    // Null when no media back end can be loaded.
    static ReferencePlayerPort* create(QObject* parent);

    qint64 position() const override { return _port->position(); }
    qint64 duration() const override { return _port->duration(); }
    void set_position(qint64 ms) override { _port->set_position(ms); }
    void play() override { _port->play(); }
    void pause() override { _port->pause(); }
    void stop() override { _port->stop(); }
    QMediaPlayer::PlaybackState playback_state() const override { return _port->playback_state(); }
    QMediaPlayer::MediaStatus media_status() const override { return _port->media_status(); }
    QString error_string() const override { return _port->error_string(); }
    void set_source(const QUrl& source) override { _port->set_source(source); }
    bool has_audio_output() const override { return _port->has_audio_output(); }
    QWidget* create_video_output(QWidget* parent) override;
    void set_muted(bool muted) override;
    bool muted() const override { return _muted; }
    QAudioOutput* audio_output() const override { return _port->audio_output(); }

    QMediaPlayer* player() const { return _port->player(); }
    QVideoWidget* video_widget() const { return _video; }

private:
    void _follow_output();

    QtMediaPlayerPort* _port = nullptr;
    QMediaDevices* _devices = nullptr;
    QAudioOutput* _seen_output = nullptr;
    QVideoWidget* _video = nullptr;
    bool _muted = true;
};

}  // namespace ov
