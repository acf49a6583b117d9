#pragma once
// A media player whose position, status and state the test sets, recording
// every seek, play and pause the controller asks for.

#include <QString>
#include <vector>

#include "core/playback/media_player_port.h"

namespace ov::test {

class FakeMediaPlayer : public MediaPlayerPort {
    Q_OBJECT
public:
    using MediaPlayerPort::MediaPlayerPort;

    qint64 position() const override { return pos; }
    qint64 duration() const override { return dur; }
    void set_position(qint64 ms) override {
        pos = ms;
        seeks.push_back(ms);
    }
    void play() override {
        state = QMediaPlayer::PlayingState;
        ++plays;
    }
    void pause() override {
        state = QMediaPlayer::PausedState;
        ++pauses;
    }
    void stop() override { state = QMediaPlayer::StoppedState; }
    QMediaPlayer::PlaybackState playback_state() const override { return state; }
    QMediaPlayer::MediaStatus media_status() const override { return status; }
    QString error_string() const override { return error; }
    void set_source(const QUrl& url) override { source = url; }
    bool has_audio_output() const override { return output; }

    // Sets the status and reports it, as the back end does.
    void report(QMediaPlayer::MediaStatus next) {
        status = next;
        Q_EMIT media_status_changed(next);
    }
    // Moves the position and reports it, as a playing back end does.
    void report_position(qint64 ms) {
        pos = ms;
        Q_EMIT position_changed(ms);
    }
    void clear_log() {
        seeks.clear();
        plays = 0;
        pauses = 0;
    }

    qint64 pos = 0;
    qint64 dur = 0;
    QMediaPlayer::PlaybackState state = QMediaPlayer::StoppedState;
    QMediaPlayer::MediaStatus status = QMediaPlayer::LoadingMedia;
    QString error;
    QUrl source;
    bool output = true;
    std::vector<qint64> seeks;
    int plays = 0;
    int pauses = 0;
};

}  // namespace ov::test
