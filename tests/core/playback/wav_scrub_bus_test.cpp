/*
 * Checks how WavScrubBus loads WAV files as 16-bit PCM, cuts short forward or backward snippets
 * from them and plays one at a time. The fixture writes small files into a temporary folder and
 * gives the bus a sink that logs instead of sounding, so payloads, volumes and stops can be
 * compared exactly. In a ramp file a sample's value tells which frame it came from. Fading,
 * reversing and cutting depend on the rate or channel count of the loaded file, so these tests
 * load one first.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "core/playback/wav_scrub_bus.h"
#include "support/wav_fixture.h"

namespace ov {
namespace {

using test::WavSpec;

// Records what each snippet would have played.
struct SinkLog {
    std::vector<QByteArray> payloads;
    std::vector<double> volumes;
    int stops = 0;
    // Makes start() report failure; the payload and volume are still logged before it does.
    bool refuse = false;
};

class RecordingSink : public ScrubSink {
public:
    explicit RecordingSink(SinkLog& log) : _log(log) {}
    bool start(const QAudioFormat& format, const QByteArray& payload, double volume) override {
        EXPECT_EQ(format.sampleFormat(), QAudioFormat::Int16);
        _log.payloads.push_back(payload);
        _log.volumes.push_back(volume);
        return !_log.refuse;
    }
    void stop() override { ++_log.stops; }

private:
    // A reference, because the factory hands the sink over to the bus and the log has to stay
    // readable after the sink is destroyed.
    SinkLog& _log;
};

std::vector<std::int16_t> samples_of(const QByteArray& bytes) {
    // Integer division drops an odd last byte, and the copy below uses the rounded size, so it
    // never reads or writes past either buffer.
    std::vector<std::int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.constData(), out.size() * 2);
    return out;
}

class ScrubBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Has to be in place before the first audition, or the bus would use its own sink.
        bus.set_sink_factory([this](QObject*) { return std::make_unique<RecordingSink>(log); });
    }

    // A mono or stereo ramp file: frame i holds the value i + 1 on every channel.
    QString ramp(const QString& name, int frames, int rate, int channels = 1) {
        // Values are stored as int16_t, so a ramp keeps distinct positive values only up to 32767
        // frames.
        std::vector<std::int16_t> samples;
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c) samples.push_back(static_cast<std::int16_t>(i + 1));
        return write(name, {.channels = channels, .rate = rate}, test::pcm16(samples));
    }
    QString write(const QString& name, const WavSpec& spec, const QByteArray& data) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(test::write_file(path, test::wav_bytes(spec, data)));
        return path;
    }

    QTemporaryDir dir;
    SinkLog log;
    // Declared after the log, so it is destroyed first and a sink it still holds never refers to a
    // dead log.
    WavScrubBus bus;
};

TEST_F(ScrubBusTest, LoadKeepsRateChannelsDurationAndLoadsAPathOnce) {
    const QString path = ramp("r.wav", 4410, 44100, 2);
    ASSERT_TRUE(bus.load(path));
    EXPECT_TRUE(bus.is_ready());
    EXPECT_EQ(bus.sample_rate(), 44100);
    EXPECT_EQ(bus.channels(), 2);
    // 4410 frames at 44100 frames per second last 0.1 s.
    EXPECT_EQ(bus.duration_ms(), 100);
    // Each stereo frame takes 4 bytes: two channels of two bytes.
    EXPECT_EQ(bus.pcm().size(), 4410 * 4);
    ASSERT_TRUE(bus.format());
    EXPECT_EQ(bus.format()->channelCount(), 2);

    // The second load of the same path reads nothing: the file may even be gone.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(bus.load(path));
    EXPECT_EQ(bus.pcm().size(), 4410 * 4);

    // A failed load of another file leaves the bus unloaded.
    EXPECT_FALSE(bus.load(dir.filePath("missing.wav")));
    EXPECT_FALSE(bus.is_ready());
    EXPECT_TRUE(bus.path().isEmpty());
}

TEST_F(ScrubBusTest, LoadRefusals) {
    // The header announces more than 512 MiB: refused before the samples are read.
    EXPECT_FALSE(bus.load(write("huge.wav", {.channels = 2, .extra_declared_bytes = 600LL * 1024 * 1024},
                                test::pcm16({1, 2, 3, 4}))));
    // The 180 bytes are ten whole frames, so the channel count is the only thing wrong here.
    EXPECT_FALSE(bus.load(write("nine.wav", {.channels = 9}, QByteArray(9 * 2 * 10, 1))));
    EXPECT_FALSE(bus.load(write("empty.wav", {}, QByteArray())));
    // Format tag 3 means floating point. The width alone would pass, since 32-bit integers are
    // decoded.
    EXPECT_FALSE(bus.load(write("float.wav", {.bits = 32, .format_tag = 3}, QByteArray(40, 1))));
    EXPECT_FALSE(bus.load(write("forty.wav", {.bits = 40}, QByteArray(50, 1))));
    EXPECT_FALSE(bus.is_ready());
}

struct ConversionCase {
    const char* name;
    int width;
    // Built with explicit lengths, because the data holds zero bytes that would end a plain C
    // string.
    QByteArray raw;
    std::vector<std::int16_t> expected;
};

TEST(ScrubBusConversion, DecodesEveryWidthToSixteenBits) {
    // 8-bit samples are unsigned around 128, so 255 becomes (255 - 128) * 256 = 32512. Wider
    // samples are little-endian and keep their top 16 bits: 00 01 00 is 256, which gives 1.
    const ConversionCase cases[] = {
        {"8-bit silence", 1, QByteArray("\x80\x80", 2), {0, 0}},
        {"8-bit extremes", 1, QByteArray("\x00\xff", 2), {-32768, 32512}},
        {"16-bit unchanged, cut byte dropped", 2, QByteArray("\x01\x02\x03", 3), {0x0201}},
        {"24-bit largest", 3, QByteArray("\xff\xff\x7f", 3), {32767}},
        {"24-bit smallest and -1", 3, QByteArray("\x00\x00\x80\xff\xff\xff", 6), {-32768, -1}},
        {"24-bit partial sample dropped", 3, QByteArray("\x00\x01\x00\x00", 4), {1}},
        {"32-bit smallest", 4, QByteArray("\x00\x00\x00\x80", 4), {-32768}},
        {"32-bit largest", 4, QByteArray("\xff\xff\xff\x7f", 4), {32767}},
    };
    for (const auto& c : cases) EXPECT_EQ(samples_of(WavScrubBus::_decode_pcm16(c.raw, c.width)), c.expected) << c.name;
    // A width with no decoder yields an empty result, not a partial one.
    EXPECT_TRUE(WavScrubBus::_decode_pcm16(QByteArray(10, 1), 5).isEmpty());
}

TEST_F(ScrubBusTest, LoadConvertsOtherWidths) {
    ASSERT_TRUE(bus.load(write("eight.wav", {.bits = 8}, QByteArray(100, '\x80'))));
    EXPECT_EQ(samples_of(bus.pcm()), std::vector<std::int16_t>(100, 0));
    ASSERT_TRUE(bus.load(write("deep.wav", {.bits = 24}, test::pcm_of_width({8388607, -8388608}, 3))));
    EXPECT_EQ(samples_of(bus.pcm()), (std::vector<std::int16_t>{32767, -32768}));
}

struct FadeCase {
    const char* name;
    int rate;
    int frames;
    // Length of each ramp in frames. The cases fit 4 ms, limited to a third of the snippet: 48000
    // * 4 / 1000 = 192, but 20 / 3 = 6.
    int fade;
};

TEST_F(ScrubBusTest, ClickFadeRampsBothEnds) {
    const FadeCase cases[] = {
        {"48 kHz", 48000, 2000, 192},
        {"8 kHz", 8000, 400, 32},
        {"20 frames at 48 kHz", 48000, 20, 6},
        {"3 frames: fade of one is no fade", 48000, 3, 0},
    };
    for (const auto& c : cases) {
        // The frame count makes each name unique. A repeated path would not be read again, and the
        // bus would keep the previous rate and samples.
        ASSERT_TRUE(bus.load(write(QStringLiteral("fade%1.wav").arg(c.frames),
                                   {.channels = 2, .rate = c.rate},
                                   test::pcm16(std::vector<std::int16_t>(c.frames * 2, -1000)))));
        const auto faded = samples_of(bus._apply_click_fade(bus.pcm(), 0));
        ASSERT_EQ(faded.size(), static_cast<size_t>(c.frames * 2)) << c.name;
        for (int i = 0; i < c.frames; ++i) {
            const int weight = std::min(i, c.frames - 1 - i);
            // Division truncates toward zero, so with a fade of 192 frame 1 is -1000 / 192 = -5.
            // With a fade of 0 the first branch is never taken, which also avoids dividing by
            // zero.
            const int expected = weight < c.fade ? -1000 * weight / c.fade : -1000;
            ASSERT_EQ(faded[2 * i], expected) << c.name << " frame " << i;
            ASSERT_EQ(faded[2 * i + 1], expected) << c.name << " frame " << i;
        }
    }
    // Three bytes are less than one stereo frame, so they come back unchanged.
    EXPECT_EQ(bus._apply_click_fade(QByteArray("\x01\x02\x03", 3), 0), QByteArray("\x01\x02\x03", 3));
}

TEST_F(ScrubBusTest, ReverseKeepsChannelOrderWithinFrames) {
    // Loaded only to set two channels; the reversal works on the bytes passed to it.
    ASSERT_TRUE(bus.load(write("st.wav", {.channels = 2}, test::pcm16({1, 2, 3, 4, 5, 6}))));
    // The seventh sample is half a frame and is dropped before the three whole frames are
    // reversed.
    EXPECT_EQ(samples_of(bus._reverse_pcm_frames(test::pcm16({1, 2, 3, 4, 5, 6, 7}))),
              (std::vector<std::int16_t>{5, 6, 3, 4, 1, 2}));
    EXPECT_EQ(samples_of(bus._reverse_pcm_frames(test::pcm16({1, 2, 3}))), (std::vector<std::int16_t>{1, 2}));
}

struct SnippetCase {
    const char* name;
    int position_ms;
    int duration_ms;
    int direction;
    std::vector<std::int16_t> expected;  // empty: compare only the frame count
    int frames;
};

TEST_F(ScrubBusTest, SnippetFrameMaths) {
    // 8 kHz mono ramp of 1000 frames: frame i holds i + 1; the fade is 32 frames.
    ASSERT_TRUE(bus.load(ramp("ramp.wav", 1000, 8000)));
    // At 8 frames per millisecond, 69 ms is 552 frames and 50 ms is frame 400. Going backward from
    // there only frames 0 to 400 exist, hence 401. Position 5000 ms is clamped to frame 999, which
    // holds 1000.
    const SnippetCase cases[] = {
        {"past the end: the last frame alone, not faded", 5000, 69, 1, {1000}, 1},
        {"backward at 0: the first frame alone", 0, 69, -1, {1}, 1},
        {"10 ms counts as 15 ms", 10, 10, 1, {}, 120},
        {"forward 69 ms from 50 ms", 50, 69, 1, {}, 552},
        {"backward ends at the position, inclusive", 50, 69, -1, {}, 401},
    };
    for (const auto& c : cases) {
        const auto got = samples_of(bus.snippet_payload(c.position_ms, c.duration_ms, c.direction));
        EXPECT_EQ(static_cast<int>(got.size()), c.frames) << c.name;
        if (!c.expected.empty()) {
            EXPECT_EQ(got, c.expected) << c.name;
        }
    }
    // Forward snippets start at the position and rise from silence; backward
    // ones end on it, reversed, so they sound from the position backwards.
    const auto forward = samples_of(bus.snippet_payload(50, 69, 1));
    EXPECT_EQ(forward[0], 0);
    // Frame 400 + 100 holds 501 and lies beyond the 32-frame fade, so it is unchanged.
    EXPECT_EQ(forward[100], 501);
    const auto backward = samples_of(bus.snippet_payload(50, 69, -1));
    // Index 100 is frame 400 - 100, which holds 301.
    EXPECT_EQ(backward[100], 301);
    EXPECT_EQ(backward[0], 0);
}

TEST_F(ScrubBusTest, AuditionPlaysOneSnippetAtATimeUntilTheStopTimer) {
    ASSERT_TRUE(bus.load(ramp("ramp.wav", 1000, 8000)));
    ASSERT_TRUE(bus.audition(10, 10, 1, 3.0));
    EXPECT_TRUE(bus.sounding());
    ASSERT_EQ(log.payloads.size(), 1u);
    // The requested volume of 3.0 is limited to full volume.
    EXPECT_EQ(log.volumes[0], 1.0);
    EXPECT_TRUE(bus.stop_timer()->isSingleShot());
    EXPECT_TRUE(bus.stop_timer()->isActive());
    // The interval is the requested duration plus 32 ms: 10 + 32 here, 69 + 32 below. It does not
    // use the 15 ms that the snippet is stretched to.
    EXPECT_EQ(bus.stop_timer()->interval(), 42);

    ASSERT_TRUE(bus.audition(100, 69));
    // Starting a new snippet stops the one still sounding first.
    EXPECT_EQ(log.stops, 1);
    EXPECT_EQ(log.volumes[1], WavScrubBus::DEFAULT_VOLUME);
    EXPECT_EQ(bus.stop_timer()->interval(), 101);

    // Fires the signal by name, so the test needs neither an event loop nor a real wait.
    QMetaObject::invokeMethod(bus.stop_timer(), "timeout");
    EXPECT_FALSE(bus.sounding());
    EXPECT_EQ(log.stops, 2);
    bus.stop();
    // Stopping a silent bus does not reach a sink again.
    EXPECT_EQ(log.stops, 2);

    // A sink that cannot start leaves the bus silent and refuses.
    log.refuse = true;
    EXPECT_FALSE(bus.audition(100, 69));
    EXPECT_FALSE(bus.sounding());
    EXPECT_FALSE(bus.stop_timer()->isActive());

    bus.unload();
    // The sink would accept again, so the refusal below comes from having nothing loaded.
    log.refuse = false;
    EXPECT_FALSE(bus.audition(100, 69));
}

TEST_F(ScrubBusTest, RealSinkWithoutASoundServerRefuses) {
    qputenv("PULSE_SERVER", "unix:/nonexistent/ov-no-sound-server");
    // A separate bus without the fixture's factory, so that it opens the real audio output.
    WavScrubBus real;
    ASSERT_TRUE(real.load(ramp("ramp.wav", 1000, 8000)));
    EXPECT_FALSE(real.audition(100, 69));
    EXPECT_FALSE(real.sounding());
}

}  // namespace
}  // namespace ov
