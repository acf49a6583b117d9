/*
 * Covers the background extraction that fills the project's waveform and duration. `prepare_audio`
 * starts a thread, its result comes back through the event loop, and `_waveform_result` stores it
 * only if path, generation and peaks pass. Tests must therefore process events before they look at
 * the project. The later tests replace FFmpeg with a script that hangs, to exercise shutdown,
 * destruction and the time-out while a child process runs.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>

#include "core/playback/ffmpeg_program.h"
#include "playback_fixture.h"

namespace ov {
namespace {

using test::PlaybackFixture;

// Runs queued deliveries until the controller has joined every extraction.
void settle(PlaybackController& controller) {
    // Running out of time does not fail the test by itself; callers see it in their own checks.
    QDeadlineTimer deadline(20000);
    while (controller.waveform_threads() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // One more pass for deliveries still queued after the last thread was joined.
    QCoreApplication::processEvents();
}

TEST_F(PlaybackFixture, TheExtractionStoresPeaksAndDurationFromItsThread) {
    const QString path = link_wav(QStringLiteral("tone.wav"), 250);
    // Removes the peak that `link_wav` stores, since its presence would keep the unforced
    // `prepare_audio` from extracting.
    project.audio_waveform.clear();
    QSignalSpy changed(controller.get(), &PlaybackController::waveform_changed);
    controller->prepare_audio();
    ASSERT_TRUE(changed.wait(20000));
    // 250 ms at 8 kHz is 2000 samples, fewer than the default target of 2048, so each sample gives
    // one peak.
    EXPECT_EQ(project.audio_waveform.size(), 2000u);
    EXPECT_EQ(project.audio_duration_ms, 250);
    settle(*controller);
    EXPECT_EQ(controller->waveform_threads(), 0);
}

TEST_F(PlaybackFixture, OnlyTheNewestExtractionOfTheLoadedPathIsStored) {
    const QString first = link_wav(QStringLiteral("first.wav"), 100);
    controller->prepare_audio(true);
    const QString second = link_wav(QStringLiteral("second.wav"), 300);
    controller->prepare_audio(true);
    // Attaching the spy after both starts loses nothing, because no events have been processed
    // since the first one.
    QSignalSpy changed(controller.get(), &PlaybackController::waveform_changed);
    settle(*controller);
    // Both extractions run, but the first belongs to an older generation and another path, so just
    // one change is announced.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(project.audio_duration_ms, 300);

    // Results that arrive late, for another path, or empty change nothing.
    const int newest = controller->waveform_generation();
    const QString loaded = controller->loaded_audio_path();
    struct Late {
        const char* name;
        QString path;
        int generation;
        QList<double> peaks;
    };
    // Each row spoils exactly one condition and leaves the others valid, so a failure points to
    // the check that is missing.
    const Late late[] = {
        {"superseded", loaded, newest - 1, {0.1}},
        {"other path", first, newest, {0.1}},
        {"empty peaks", loaded, newest, {}},
    };
    for (const auto& l : late) {
        // The duration 5 differs from the stored 300, so a wrongly accepted result would show.
        controller->_waveform_result(l.path, l.generation, l.peaks, 5);
        EXPECT_EQ(project.audio_duration_ms, 300) << l.name;
    }
    EXPECT_EQ(changed.count(), 1);

    // A stored result is clamped and cut to 4096 peaks.
    QList<double> wide(5000, 2.0);
    wide[1] = -1.0;
    // 2.0 becomes 1.0, -1.0 becomes 0.0, the duration -7 becomes 0, and 5000 peaks are cut to
    // 4096.
    controller->_waveform_result(loaded, newest, wide, -7);
    EXPECT_EQ(project.audio_waveform.size(), 4096u);
    EXPECT_EQ(project.audio_waveform[0], 1.0);
    EXPECT_EQ(project.audio_waveform[1], 0.0);
    EXPECT_EQ(project.audio_duration_ms, 0);
    EXPECT_EQ(changed.count(), 2);
}

class StubbedFfmpeg : public PlaybackFixture {
protected:
    // A 24-bit sound, so the extraction runs FFmpeg, which hangs.
    void link_deep_wav() {
        const QString path = dir.filePath("deep.wav");
        test::write_file(path, test::wav_bytes({.bits = 24}, QByteArray(3000, 1)));
        project.audio_path = path;
        const QString stub = dir.filePath("ffmpeg");
        // The marker is written before the sleep, and `exec` makes the sleep replace the shell, so
        // killing the process leaves no sleeping child behind.
        test::write_script(stub, "touch '" + dir.filePath("started").toUtf8() + "'\nexec sleep 30\n");
        controller->set_ffmpeg_path(stub);
        ASSERT_EQ(controller->ffmpeg_path(), stub);
    }
    // Makes sure the child is really running, so that the following shutdown interrupts it instead
    // of preceding it.
    void wait_until_started() {
        QDeadlineTimer deadline(20000);
        while (!QFile::exists(dir.filePath("started")) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_TRUE(QFile::exists(dir.filePath("started")));
    }
};

TEST_F(StubbedFfmpeg, ShutdownDuringAnExtractionDeliversNothing) {
    link_deep_wav();
    QSignalSpy changed(controller.get(), &PlaybackController::waveform_changed);
    controller->prepare_audio(true);
    wait_until_started();
    QElapsedTimer elapsed;
    elapsed.start();
    controller->shutdown();
    // The stub sleeps for 30 s, so finishing within 10 s shows that shutdown ended it rather than
    // waiting it out.
    EXPECT_LT(elapsed.elapsed(), 10000);
    EXPECT_EQ(controller->waveform_threads(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 0);
    // A repeated shutdown must be harmless; TearDown calls it once more.
    controller->shutdown();
}

TEST_F(StubbedFfmpeg, DestroyingTheControllerEndsItsExtraction) {
    link_deep_wav();
    controller->prepare_audio(true);
    wait_until_started();
    controller.reset();
    // Gives anything still queued a chance to run, which must not reach the destroyed controller.
    QCoreApplication::processEvents();
    // TearDown dereferences the controller, so a new one takes its place.
    controller = std::make_unique<PlaybackController>(&project);
}

TEST_F(StubbedFfmpeg, ATimedOutFfmpegStoresNothing) {
    link_deep_wav();
    // A recognisable old value: a failed extraction must leave it as it was, not clear it.
    project.audio_waveform = {0.25};
    controller->set_waveform_timeout_ms(200);
    QSignalSpy changed(controller.get(), &PlaybackController::waveform_changed);
    controller->prepare_audio(true);
    settle(*controller);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(project.audio_waveform, (std::vector<double>{0.25}));
}

}  // namespace
}  // namespace ov
