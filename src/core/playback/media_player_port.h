#pragma once
// The media player as the playback controller sees it. The clock, drift and
// seek rules talk to this small face, so they run against a fake in tests; the
// real one wraps Qt's QMediaPlayer.

#include <QMediaPlayer>
#include <QObject>
#include <QString>
#include <QUrl>

class QAudioOutput;
class QMediaDevices;

namespace ov {

class MediaPlayerPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~MediaPlayerPort() override = default;

    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;
    virtual void set_position(qint64 ms) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual QMediaPlayer::PlaybackState playback_state() const = 0;
    virtual QMediaPlayer::MediaStatus media_status() const = 0;
    virtual QString error_string() const = 0;
    virtual void set_source(const QUrl& source) = 0;
    // Whether sound can come out; without it the player runs silent and its
    // position may not advance.
    virtual bool has_audio_output() const = 0;

Q_SIGNALS:
    void media_status_changed(QMediaPlayer::MediaStatus status);
    void error_occurred(QMediaPlayer::Error error, const QString& message);
    void position_changed(qint64 position);
};

// QMediaPlayer with an audio output attached only while the system reports an
// audio device: with none, the output crashes Qt 6.4's back end once media is
// loaded, so the player then runs silent.
class QtMediaPlayerPort : public MediaPlayerPort {
    Q_OBJECT
public:
    explicit QtMediaPlayerPort(QObject* parent = nullptr);
    ~QtMediaPlayerPort() override;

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

    QMediaPlayer* player() const { return _player; }
    QAudioOutput* audio_output() const { return _output; }

private:
    void _follow_devices();

    QMediaPlayer* _player = nullptr;
    QAudioOutput* _output = nullptr;
    QMediaDevices* _devices = nullptr;
};

}  // namespace ov
