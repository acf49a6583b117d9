/*
 * Lets tests drive a SecondaryReferenceWindow without a real movie back end: the window gets a
 * factory for a fake player, and the fixture keeps a pointer to that fake. Commands from the
 * window change the fake's state and logs, while tests push events the other way by reporting a
 * length or an audio output. A test seeds store() first, since window() builds on it, and then
 * usually calls movie(), which loads a clip and empties the log.
 */
#pragma once
// The reference window over a temporary settings file, with a fake movie
// player that runs on the manual clock and records what the window asks of it.

#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <optional>
#include <vector>

#include "core/monotonic_clock.h"
#include "ui/main_window/main_window_fixture.h"
#include "ui/reference_window/reference_player.h"
#include "ui/reference_window/secondary_reference_window.h"

namespace ov::test {

// Position is kept as a base plus the clock time since started_ms, so a test can put the movie at
// an exact millisecond by writing the public fields, without logging a seek.
class FakeReferencePlayer : public ReferencePlayerPort {
    Q_OBJECT
public:
    using ReferencePlayerPort::ReferencePlayerPort;

    // While playing, the movie moves on by the clock's time.
    qint64 position() const override {
        if (state != QMediaPlayer::PlayingState) return base_ms;
        // With base_ms 1000 and 500 ms gone since started_ms this gives 1500; the cast drops
        // fractions of a millisecond.
        return base_ms + static_cast<qint64>(monotonic_ms() - started_ms);
    }
    qint64 duration() const override { return duration_ms; }
    void set_position(qint64 ms) override {
        base_ms = ms;
        // Restarts the count from the new base, or the time played before the seek would be added
        // again.
        started_ms = monotonic_ms();
        seeks.push_back(ms);
    }
    void play() override {
        // A repeated play() keeps the running start; moving it would throw the movie back to
        // base_ms.
        if (state != QMediaPlayer::PlayingState) started_ms = monotonic_ms();
        state = QMediaPlayer::PlayingState;
        ++plays;
        Q_EMIT playback_state_changed(state);
    }
    void pause() override {
        // Must come before the state change, because position() adds elapsed time only while
        // playing.
        base_ms = position();
        state = QMediaPlayer::PausedState;
        ++pauses;
        Q_EMIT playback_state_changed(state);
    }
    void stop() override {
        // The movie returns to 0, and no state signal is sent here, unlike in play() and pause().
        base_ms = 0;
        state = QMediaPlayer::StoppedState;
        ++stops;
    }
    QMediaPlayer::PlaybackState playback_state() const override { return state; }
    QMediaPlayer::MediaStatus media_status() const override { return QMediaPlayer::LoadedMedia; }
    QString error_string() const override { return QString(); }
    void set_source(const QUrl& url) override {
        sources.push_back(url);
        // Some back ends open the file at once and report its length from here.
        if (duration_on_source) report_duration(*duration_on_source);
    }
    bool has_audio_output() const override { return output; }
    QWidget* create_video_output(QWidget*) override { return nullptr; }
    void set_muted(bool value) override { is_muted = value; }
    bool muted() const override { return is_muted; }
    QAudioOutput* audio_output() const override { return nullptr; }

    // The back end reports the movie's length.
    void report_duration(qint64 ms) {
        // Stored before the signal, so a slot that asks duration() already gets the new length.
        duration_ms = ms;
        Q_EMIT duration_changed(ms);
    }
    void set_output(bool present) {
        output = present;
        Q_EMIT audio_output_changed();
    }
    void clear_log() {
        seeks.clear();
        plays = pauses = stops = 0;
    }

    qint64 base_ms = 0;
    double started_ms = 0.0;
    qint64 duration_ms = 0;
    // When empty, set_source() reports no length and the test calls report_duration() itself.
    std::optional<qint64> duration_on_source;
    QMediaPlayer::PlaybackState state = QMediaPlayer::StoppedState;
    bool output = false;
    bool is_muted = false;
    std::vector<QUrl> sources;
    std::vector<qint64> seeks;
    int plays = 0;
    int pauses = 0;
    int stops = 0;
};

class ReferenceWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        QStandardPaths::setTestModeEnabled(true);
        ASSERT_TRUE(dir.isValid());
    }

    QSettings& store() {
        if (!_store) _store = std::make_unique<QSettings>(dir.filePath("settings.ini"), QSettings::IniFormat);
        return *_store;
    }

    // The window is made on first use, after a test has seeded the store.
    SecondaryReferenceWindow& window() {
        if (!_window) {
            _window = std::make_unique<SecondaryReferenceWindow>(store(), nullptr, [this](QObject* parent) {
                fake = new FakeReferencePlayer(parent);
                fake->output = audio_device;
                return static_cast<ReferencePlayerPort*>(fake);
            });
            // Attached after construction, so signals sent by the constructor are not recorded.
            statuses = std::make_unique<QSignalSpy>(_window.get(), &SecondaryReferenceWindow::status_changed);
            requests = std::make_unique<QSignalSpy>(_window.get(), &SecondaryReferenceWindow::frame_requested);
        }
        return *_window;
    }

    QString write_image(const QString& name, QSize size = QSize(64, 48)) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(QColor(40, 120, 200));
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // Movies only need to exist for the fake player.
    QString write_movie(const QString& name = QStringLiteral("clip.mp4")) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not decoded by the fake");
        return path;
    }

    // A movie of the given length loaded over the timeline 1..100 at fps.
    FakeReferencePlayer& movie(double fps = 24.0, qint64 duration_ms = 10000) {
        window().configure_timeline(1, 100, fps, 1, false);
        EXPECT_TRUE(window().load_reference(write_movie()));
        fake->report_duration(duration_ms);
        fake->clear_log();
        return *fake;
    }

    QString last_status() const { return statuses->isEmpty() ? QString() : statuses->last().at(0).toString(); }

    // Runs the connected slots at once, without waiting for the interval, and does not stop the
    // timer.
    static void fire(QTimer* timer) { QMetaObject::invokeMethod(timer, "timeout"); }

    ManualClock clock;
    TemporaryUserFolders folders;
    QTemporaryDir dir;
    bool audio_device = false;
    // Set when the window calls the factory, so it is null before that; a new window replaces it.
    FakeReferencePlayer* fake = nullptr;
    // Members are destroyed from the last one up, so the spies go before the window they watch,
    // the window before the settings passed to it, and the settings before the temporary directory
    // that holds their file.
    std::unique_ptr<QSettings> _store;
    std::unique_ptr<SecondaryReferenceWindow> _window;
    std::unique_ptr<QSignalSpy> statuses;
    std::unique_ptr<QSignalSpy> requests;
};

}  // namespace ov::test
