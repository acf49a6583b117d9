/*
 * Tests the path from a sound file to waveform peaks, both piece by piece and through
 * `extract_waveform`. The extension is checked first, then 16-bit PCM is read directly while other
 * widths go through FFmpeg, and `_compress_peaks` reduces the samples to scaled peaks. Failure is
 * reported as empty peaks with duration 0. Small scripts stand in for FFmpeg where arguments, exit
 * codes or hangs matter, and `set_ffmpeg_finder` replaces the program search for the whole
 * process.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include "core/playback/ffmpeg_program.h"
#include "core/playback/timeline_audio.h"
#include "core/playback/wav_reader.h"
#include "support/wav_fixture.h"

namespace ov {
namespace {

using test::WavSpec;

struct SuffixCase {
    const char* path;
    bool supported;
};

// The last extension of the file name decides, in any letter case. A name that is nothing but
// `.wav` has no extension, and a folder called `dir.wav` does not count for the file inside it.
TEST(TimelineAudioRule, AcceptsOnlyWavAndWaveExtensions) {
    const SuffixCase cases[] = {
        {"voice.wav", true},        {"voice.WAVE", true},      {"/a/b/Take.WAV", true},
        {"C:\\sound\\x.Wav", true}, {"voice.mp3", false},      {"voice", false},
        {"voice.wav.", false},      {".wav", false},           {"take.wav.bak", false},
        {"", false},                {"dir.wav/voice", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_supported_timeline_audio(QString::fromUtf8(c.path)), c.supported) << c.path;
}

TEST(CompressPeaks, RunsScaleAndTargetClamp) {
    EXPECT_TRUE(_compress_peaks({}).isEmpty());

    // -32768 counts as 32768, so it gives exactly 1.0.
    const std::vector<std::int16_t> loud = {-32768, 16384, 0};
    // The magnitude of -32768 does not fit in 16 bits, so it has to be widened before it is
    // compared. With 32768 as the scale, 16384 gives 0.5.
    const QList<double> peaks = _compress_peaks(loud);
    ASSERT_EQ(peaks.size(), 3);
    EXPECT_DOUBLE_EQ(peaks[0], 1.0);
    EXPECT_DOUBLE_EQ(peaks[1], 0.5);
    EXPECT_DOUBLE_EQ(peaks[2], 0.0);

    // The loudest sample is 0 here, so scaling must not divide by it.
    const std::vector<std::int16_t> silence(300, 0);
    for (double p : _compress_peaks(silence)) EXPECT_EQ(p, 0.0);

    // Target 10 is raised to 64 and 10000 lowered to 4096.
    const std::vector<std::int16_t> many(10000, 100);
    // With 64 runs the step is 10000 / 64 = 156 samples; with 4096 it is 2.
    EXPECT_EQ(_compress_peaks(many, 10).size(), 64);
    EXPECT_EQ(_compress_peaks(many, 10000).size(), 4096);

    // 5000 samples at target 2048: step 2, the first 4096 samples examined; the
    // loudest sample of all still sets the scale although its run is not kept.
    std::vector<std::int16_t> tail(5000, 1000);
    tail[0] = 2000;
    tail[4999] = 4000;
    const QList<double> tailed = _compress_peaks(tail);
    ASSERT_EQ(tailed.size(), 2048);
    // The scale is 4000, from the very last sample. The first run holds 2000 and 1000, giving 2000
    // / 4000 = 0.5; the last kept run holds samples 4094 and 4095, both 1000, giving 0.25.
    EXPECT_DOUBLE_EQ(tailed[0], 0.5);
    EXPECT_DOUBLE_EQ(tailed[2047], 0.25);
}

class WaveformTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // The finder is shared by the whole process; an empty one restores the default search so that
    // later tests are not affected.
    void TearDown() override { set_ffmpeg_finder({}); }

    QString write_wav(const QString& name, const WavSpec& spec, const QByteArray& data) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(test::write_file(path, test::wav_bytes(spec, data)));
        return path;
    }
    // Writes a script under the test's own folder and returns its full path, ready to be passed as
    // the FFmpeg program.
    QString stub(const QString& name, const QByteArray& body) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(test::write_script(path, body));
        return path;
    }

    QTemporaryDir dir;
};

TEST_F(WaveformTest, SixteenBitIsReadDirectlyFromTheFirstChannel) {
    // Stereo, 1000 frames at 8 kHz: the right channel is louder but ignored.
    std::vector<std::int16_t> samples;
    for (int i = 0; i < 1000; ++i) {
        // The left channel repeats 0, 10, ... 990, so its loudest sample first appears at index
        // 99.
        samples.push_back(static_cast<std::int16_t>(i % 100 * 10));
        samples.push_back(30000);
    }
    // A finder that returns nothing makes FFmpeg unavailable, so peaks can come only from the
    // direct reader.
    set_ffmpeg_finder([](const QString&) { return QString(); });
    const auto [peaks, duration] =
        extract_waveform(write_wav("stereo.wav", {.channels = 2, .rate = 8000}, test::pcm16(samples)));
    ASSERT_EQ(peaks.size(), 1000);
    // 1000 frames at 8000 Hz last 125 ms; counting both channels as frames would give 250.
    EXPECT_EQ(duration, 125);
    EXPECT_DOUBLE_EQ(peaks[99], 1.0);
    // Scaled by 990. If the right channel took part, the scale would be 30000.
    EXPECT_DOUBLE_EQ(peaks[50], 500.0 / 990.0);

    // 5000 samples last 625 ms, and at step 2 they fill the full 2048 peaks.
    const std::vector<std::int16_t> mono(5000, 7);
    const auto [mono_peaks, mono_duration] = extract_waveform(write_wav("mono.wave", {}, test::pcm16(mono)));
    EXPECT_EQ(mono_peaks.size(), 2048);
    EXPECT_EQ(mono_duration, 625);
}

TEST_F(WaveformTest, HeaderClaimingMoreFramesKeepsItsDurationAndThePeaksPresent) {
    // 800 samples written, 8000 announced; extensible PCM; a cut last byte.
    QByteArray data = test::pcm16(std::vector<std::int16_t>(800, 1200));
    // Half a sample, which the reader has to drop: 1601 bytes still give 800 peaks.
    data.append('\x01');
    set_ffmpeg_finder([](const QString&) { return QString(); });
    const auto [peaks, duration] =
        extract_waveform(write_wav("long.wav", {.extensible = true, .extra_declared_bytes = 14400 - 1}, data));
    // 1601 bytes present plus 14399 extra make 16000 declared bytes, which is 8000 frames or 1000
    // ms. The -1 makes up for the odd byte appended above.
    EXPECT_EQ(duration, 1000);
    EXPECT_EQ(peaks.size(), 800);
    // The samples are all equal, so each one scales to 1.0; padding up to the announced length
    // would show up as zeros.
    for (double p : peaks) ASSERT_EQ(p, 1.0);
}

TEST_F(WaveformTest, ReaderRefusesWhatIsNotIntegerPcm) {
    // Format tag 3 is IEEE float in WAV. The extensible form carries the format in its sub-format
    // field, so the reader must look there as well.
    EXPECT_FALSE(read_wav_info(write_wav("float.wav", {.bits = 32, .format_tag = 3}, QByteArray(64, 0))));
    EXPECT_FALSE(read_wav_info(write_wav("xfloat.wav", {.bits = 32, .extensible = true, .format_tag = 3},
                                         QByteArray(64, 0))));
    const QString junk = dir.filePath("junk.wav");
    // Both chunk sizes claim nearly 2 GB although the file ends right after them, so a declared
    // size must not be relied on for reading or allocating.
    test::write_file(junk, "RIFF\xff\xff\xff\x7fWAVEfmt \xff\xff\xff\x7f");
    EXPECT_FALSE(read_wav_info(junk));
    const auto info = read_wav_info(write_wav("ok.wav", {.channels = 3, .rate = 22050, .bits = 24}, QByteArray(90, 0)));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->sample_width, 3);
    // Three channels of 3 bytes make 9 bytes a frame, and 90 / 9 = 10.
    EXPECT_EQ(info->header_frames, 10);
}

TEST_F(WaveformTest, MissingOrNonWavFilesGiveNothingWithoutFfmpeg) {
    // The stub would create this file if it were started, so its absence at the end proves that
    // the paths were rejected before any program ran.
    const QString marker = dir.filePath("ran");
    const QString program = stub("ffmpeg", "touch '" + marker.toUtf8() + "'\n");
    const QString mp3 = dir.filePath("voice.mp3");
    test::write_file(mp3, QByteArray(100, 1));
    // The list covers a missing file with a good extension, an existing file with a wrong one, and
    // a folder.
    for (const QString& path : {dir.filePath("missing.wav"), mp3, dir.path()}) {
        const auto result = extract_waveform(path, program);
        EXPECT_TRUE(result.first.isEmpty()) << path.toStdString();
        EXPECT_EQ(result.second, 0);
    }
    EXPECT_FALSE(QFile::exists(marker));
}

struct RealFfmpegCase {
    const char* name;
    int bits;
    std::vector<std::int64_t> samples;
};

TEST_F(WaveformTest, OtherWidthsAreDecodedByFfmpeg) {
    if (!QFile::exists("/usr/bin/ffmpeg")) GTEST_SKIP() << "/usr/bin/ffmpeg is not installed";
    // 16000 frames at 16 kHz: one second, resampled to 8000 samples.
    auto ramp = [](std::int64_t low, std::int64_t high) {
        std::vector<std::int64_t> v;
        // The value flips every 16 samples, a 500 Hz square wave at 16 kHz, low enough to survive
        // resampling to 8 kHz.
        for (int i = 0; i < 16000; ++i) v.push_back(i / 16 % 2 ? high : low);
        return v;
    };
    // Each row uses the full range of its width. 8-bit WAV samples are unsigned, hence 0 to 255.
    const RealFfmpegCase cases[] = {
        {"eight.wav", 8, ramp(0, 255)},
        {"twentyfour.wav", 24, ramp(-8388608, 8388607)},
        {"thirtytwo.wav", 32, ramp(-2147483647LL - 1, 2147483647LL)},
    };
    for (const auto& c : cases) {
        const QString path =
            write_wav(c.name, {.rate = 16000, .bits = c.bits}, test::pcm_of_width(c.samples, c.bits / 8));
        const auto [peaks, duration] = extract_waveform(path, QStringLiteral("/usr/bin/ffmpeg"));
        EXPECT_EQ(peaks.size(), 2048) << c.name;
        // The resampler may add or drop a few samples at the ends, so the duration gets a small
        // tolerance.
        EXPECT_NEAR(duration, 1000, 5) << c.name;
        double loudest = 0;
        for (double p : peaks) loudest = std::max(loudest, p);
        // Peaks are divided by the loudest sample, so the maximum is exactly 1.0 whatever level
        // the resampler produced.
        EXPECT_DOUBLE_EQ(loudest, 1.0) << c.name;
    }
    // Without any FFmpeg the same file gives nothing.
    set_ffmpeg_finder([](const QString&) { return QString(); });
    // The finder has the last word: even an explicitly passed program is not used when it returns
    // nothing.
    const auto none = extract_waveform(dir.filePath("twentyfour.wav"), QStringLiteral("/usr/bin/ffmpeg"));
    EXPECT_TRUE(none.first.isEmpty());
    EXPECT_EQ(none.second, 0);
}

struct StubCase {
    const char* name;
    const char* body;
    int timeout_ms;
    qsizetype peaks;
    int duration;
};

TEST_F(WaveformTest, StubFfmpegRunsWithTheExactArgumentsAndFailuresGiveNothing) {
    const QString wav = write_wav("deep.wav", {.bits = 24}, QByteArray(300, 0));
    // In the first row the bytes 000 100 (octal) are 0x4000 = 16384 in little-endian order. Two
    // samples at 8 kHz last 0.25 ms, so the duration is 0 even on success. The non-zero exit
    // prints one valid sample, which must be discarded.
    const StubCase cases[] = {
        // Two whole samples (16384 and -32768) and a cut last byte.
        {"odd output", "printf '\\000\\100\\000\\200\\177'\n", 5000, 2, 0},
        {"empty output", "exit 0\n", 5000, 0, 0},
        {"non-zero exit", "printf '\\000\\100'; exit 3\n", 5000, 0, 0},
        {"time-out", "exec sleep 30\n", 300, 0, 0},
    };
    for (const auto& c : cases) {
        const QString args = dir.filePath("args.txt");
        // Without this, a stub that never ran could pass with the arguments recorded by the
        // previous case.
        QFile::remove(args);
        // The arguments are written one per line before the case's own body runs, so they are
        // recorded even when the stub then fails or hangs.
        const QString program = stub(QStringLiteral("ffmpeg-%1").arg(QString::fromUtf8(c.name).replace(' ', '-')),
                                     "for a in \"$@\"; do echo \"$a\"; done > '" + args.toUtf8() + "'\n" + c.body);
        const auto [peaks, duration] =
            extract_waveform(wav, program, WaveformOptions{.timeout_ms = c.timeout_ms});
        EXPECT_EQ(peaks.size(), c.peaks) << c.name;
        EXPECT_EQ(duration, c.duration) << c.name;
        QFile recorded(args);
        ASSERT_TRUE(recorded.open(QIODevice::ReadOnly)) << c.name;
        // The order matters too: `-i` and the input come before the output options, and `pipe:1`
        // sends raw samples to standard output.
        EXPECT_EQ(QString::fromUtf8(recorded.readAll()).split('\n', Qt::SkipEmptyParts),
                  QStringList({"-v", "error", "-i", wav, "-vn", "-ac", "1", "-ar", "8000", "-f", "s16le", "pipe:1"}))
            << c.name;
        if (c.peaks == 2) {
            EXPECT_DOUBLE_EQ(peaks[0], 0.5);
            EXPECT_DOUBLE_EQ(peaks[1], 1.0);
        }
    }
}

TEST_F(WaveformTest, AbortKillsARunningFfmpeg) {
    const QString wav = write_wav("deep.wav", {.bits = 24}, QByteArray(300, 0));
    const QString program = stub("ffmpeg", "exec sleep 30\n");
    // The flag is set before the call, so no second thread is needed. It is passed by address and
    // must outlive the extraction.
    std::atomic<bool> abort{true};
    const auto result = extract_waveform(wav, program, WaveformOptions{.abort = &abort});
    EXPECT_TRUE(result.first.isEmpty());
}

TEST_F(WaveformTest, DefaultSearchSkipsRelativeSearchPathEntries) {
    // A program planted in the working folder is never found through "." or "".
    const QString planted = stub("ffmpeg", "exit 0\n");
    // Search path and working folder belong to the whole process, so both are saved here and
    // restored before the expectations.
    const QString old_path = qEnvironmentVariable("PATH");
    const QString old_cwd = QDir::currentPath();
    QDir::setCurrent(dir.path());
    // The entries are the current folder, an empty one, a relative `bin` and an absolute folder
    // that does not exist; none of them may lead to the planted program.
    qputenv("PATH", QByteArray(".::bin:/nonexistent-ov"));
    const QString found = locate_ffmpeg(QString());
    // A bare name is not resolved against the working folder either, although a file of that name
    // is there.
    const QString relative = locate_ffmpeg(QStringLiteral("ffmpeg"));
    qputenv("PATH", old_path.toUtf8());
    QDir::setCurrent(old_cwd);
    EXPECT_TRUE(found.isEmpty()) << found.toStdString();
    EXPECT_TRUE(relative.isEmpty()) << relative.toStdString();
    // The full path is accepted, so the planted program is usable and the empty results above come
    // from the search rule.
    EXPECT_EQ(locate_ffmpeg(planted), planted);
}

}  // namespace
}  // namespace ov
