// Capability listings, encoder and decode tests and their process-wide
// caches, against a fake FFmpeg that logs every run, and Debian's FFmpeg for
// the encoder verdicts that matter.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "core/media_accel/media_capabilities.h"
#include "core/media_accel/media_process.h"
#include "support/fake_ffmpeg.h"
#include "support/outside_programs.h"

namespace ov {
namespace {

QSet<QString> set_of(std::initializer_list<const char*> names) {
    QSet<QString> out;
    for (const char* name : names) out.insert(QString::fromLatin1(name));
    return out;
}

// Line ends in texts for the fake are a backslash and an n, two characters, here and in the tests
// below.
const QByteArray HWACCEL_HEADING = "Hardware acceleration methods:\\n";
const QByteArray ENCODER_HEADING = "Encoders:\\n V..... = Video\\n ------\\n";

// The caches and time limits outlive a single test, so each test starts with empty caches and
// hands both back as it found them. Without that, an answer cached by one test could hide a run
// that the next one counts.
class MediaCapabilitiesTest : public ::testing::Test {
protected:
    test::FakeFfmpeg fake;
    // A copy taken when the fixture is built, before a test body can lower a limit through the
    // same function.
    MediaTimeLimits saved = media_time_limits();

    void SetUp() override {
        ASSERT_TRUE(fake.ok());
        clear_media_caches();
    }
    void TearDown() override {
        media_time_limits() = saved;
        clear_media_caches();
    }
    // Sets what the fake will print, but does not touch the caches: a program already probed keeps
    // its old answer until clear_media_caches is called.
    void lists(const QByteArray& hwaccels, const QByteArray& encoders) {
        fake.set("HWACCELS", HWACCEL_HEADING + hwaccels);
        fake.set("ENCODERS", ENCODER_HEADING + encoders);
    }
};

TEST_F(MediaCapabilitiesTest, ListingsGiveGpuMethodsAndKnownEncodersAsWholeWords) {
    struct Case {
        const char* name;
        QByteArray hwaccels;
        QByteArray encoders;
        QSet<QString> methods;
        QSet<QString> listed;
        bool gpu_decode;
    };
    // Method names are trimmed and lowercased, so "  VAAPI  " gives vaapi, and the heading's words
    // are dropped even on lines of their own. Encoder names keep their case and must match as
    // whole words: LIBX264, h264_nvenc_x and x_mpeg4 do not count, but mpeg4 in brackets does. A
    // method can be listed without counting as GPU decoding, as drm and opencl are.
    const Case cases[] = {
        {"libx264rgb is not libx264",
         "cuda\\n",
         " V....D libx264rgb           H.264 RGB (codec h264)\\n",
         set_of({"cuda"}),
         {},
         true},
        {"drm and opencl are no GPU decoding", "drm\\nopencl\\n\\n", "", set_of({"drm", "opencl"}), {}, false},
        {"hevc_mf is listed", "  VAAPI  \\n",
         " V....D hevc_mf              HEVC via MediaFoundation (codec hevc)\\n V....D libx264  H.264\\n",
         set_of({"vaapi"}), set_of({"hevc_mf", "libx264"}), true},
        {"letter case of encoders matters", "qsv\\nmethods:\\nhardware\\nacceleration\\nsome method\\n",
         " V....D LIBX264 H.264\\n V....D Mpeg4\\n V....D h264_nvenc_x\\n V....D x_mpeg4\\n V....D (mpeg4)\\n",
         set_of({"qsv"}), set_of({"mpeg4"}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows use the same program path, so without this the first row's answer would come
        // back for the others.
        clear_media_caches();
        lists(c.hwaccels, c.encoders);
        const MediaCapabilities capabilities = probe_media_capabilities(fake.path());
        EXPECT_EQ(capabilities.hwaccels, c.methods);
        EXPECT_EQ(capabilities.encoders, c.listed);
        EXPECT_EQ(capabilities.has_gpu_decode(), c.gpu_decode);
    }
}

TEST_F(MediaCapabilitiesTest, ListingsRunOncePerProgramAndPathsWithoutAFileRunNothing) {
    lists("cuda\\n", " V....D libx264 H.264\\n");
    const MediaCapabilities first = probe_media_capabilities(fake.path());
    EXPECT_EQ(fake.runs(),
              (QStringList{QStringLiteral("-hide_banner -hwaccels"), QStringLiteral("-hide_banner -encoders")}));
    // The second probe must come from the cache: the log stays at the two listings, methods first
    // and encoders second.
    EXPECT_EQ(probe_media_capabilities(fake.path()), first);
    EXPECT_EQ(fake.runs().size(), 2);

    // Kept empty, even once a file appears there.
    const QString missing = fake.file(QStringLiteral("not-yet"));
    EXPECT_EQ(probe_media_capabilities(missing), MediaCapabilities{});
    // The path now leads to a working program, so an empty answer can only be the one remembered
    // from before the copy.
    ASSERT_TRUE(QFile::copy(fake.path(), missing));
    EXPECT_EQ(probe_media_capabilities(missing), MediaCapabilities{});
    EXPECT_EQ(probe_media_capabilities(QString()), MediaCapabilities{});
    // A bare name is not looked up on the search path, so the answer is empty even on a machine
    // with that program installed.
    EXPECT_EQ(probe_media_capabilities(QStringLiteral("ffmpeg")), MediaCapabilities{});
    EXPECT_FALSE(encoder_works(fake.file(QStringLiteral("gone")), QStringLiteral("libx264")));
    EXPECT_EQ(fake.runs().size(), 2);
}

TEST_F(MediaCapabilitiesTest, AListingThatHangsPastItsLimitGivesEmptySets) {
    fake.mode("hang");
    // Each listing has its own limit. Both are lowered, or the test could wait out the normal one.
    media_time_limits().hwaccels_listing_ms = 150;
    media_time_limits().encoders_listing_ms = 150;
    EXPECT_EQ(probe_media_capabilities(fake.path()), MediaCapabilities{});
    // Kept empty: a second query starts nothing. (A child killed early may
    // not have logged its run yet, so only the count after it is compared.)
    const qsizetype runs = fake.runs().size();
    fake.mode("copy");
    // A new probe would now find cuda, so the empty answer below shows that the timeout was
    // cached.
    fake.set("HWACCELS", "cuda\\n");
    EXPECT_EQ(probe_media_capabilities(fake.path()), MediaCapabilities{});
    EXPECT_EQ(fake.runs().size(), runs);
}

TEST_F(MediaCapabilitiesTest, TheCapabilityCacheKeepsTheEightNewestPrograms) {
    lists("cuda\\n", "");
    QStringList programs;
    // Nine links to one fake give nine cache entries with one shared log. This works because
    // programs are told apart by the path given, not by the file a link leads to.
    for (int i = 0; i < 9; ++i) {
        programs.append(fake.file(QStringLiteral("ffmpeg-%1").arg(i)));
        ASSERT_TRUE(QFile::link(fake.path(), programs.back()));
    }
    for (int i = 0; i < 8; ++i) probe_media_capabilities(programs[i]);
    // A cache hit also renews the entry. Without that, programs[0] would be the oldest and the
    // ninth program would push it out instead of programs[1].
    probe_media_capabilities(programs[0]);  // now the newest
    probe_media_capabilities(programs[8]);  // pushes out programs[1]
    const qsizetype runs = fake.runs().size();
    // Nine programs with two listings each make 18 runs; the repeated probe of programs[0] adds
    // none.
    EXPECT_EQ(runs, 18);
    probe_media_capabilities(programs[0]);
    EXPECT_EQ(fake.runs().size(), runs);
    // This one was pushed out, so both of its listings run again and the count goes from 18 to 20.
    probe_media_capabilities(programs[1]);
    EXPECT_EQ(fake.runs().size(), runs + 2);
}

TEST_F(MediaCapabilitiesTest, EncoderTestsRunOnceAndKeepFailures) {
    fake.set("WORKING", "libx264 hevc_mf");
    EXPECT_TRUE(encoder_works(fake.path(), QStringLiteral("libx264")));
    EXPECT_FALSE(encoder_works(fake.path(), QStringLiteral("h264_nvenc")));
    EXPECT_TRUE(encoder_works(fake.path(), QStringLiteral("hevc_mf")));
    // The source is a generated black picture, so no movie is needed: 0.08 seconds at 24 frames a
    // second is about two frames, of which one is encoded and thrown away. Only libx264 gets speed
    // and quality options here; the two hardware encoders get nv12 and nothing more.
    EXPECT_EQ(
        fake.runs(),
        (QStringList{QStringLiteral("-y -hide_banner -loglevel error -f lavfi -i color=c=black:s=128x72:r=24:d=0.08 "
                                    "-frames:v 1 -vf format=yuv420p -c:v libx264 -preset ultrafast -crf 30 "
                                    "-f null -"),
                     QStringLiteral("-y -hide_banner -loglevel error -f lavfi -i color=c=black:s=128x72:r=24:d=0.08 "
                                    "-frames:v 1 -vf format=nv12 -c:v h264_nvenc -f null -"),
                     QStringLiteral("-y -hide_banner -loglevel error -f lavfi -i color=c=black:s=128x72:r=24:d=0.08 "
                                    "-frames:v 1 -vf format=nv12 -c:v hevc_mf -f null -")}));
    // Turns the fake's verdicts around: a new run would now fail libx264 and pass h264_nvenc. The
    // old answers must hold, for success and failure alike.
    fake.set("WORKING", "h264_nvenc");
    EXPECT_TRUE(encoder_works(fake.path(), QStringLiteral("libx264")));
    EXPECT_FALSE(encoder_works(fake.path(), QStringLiteral("h264_nvenc")));
    // An unlisted name and an empty one are refused without starting the program, so the count
    // stays at three.
    EXPECT_FALSE(encoder_works(fake.path(), QStringLiteral("libx264rgb")));
    EXPECT_FALSE(encoder_works(fake.path(), QString()));
    EXPECT_EQ(fake.runs().size(), 3);
}

TEST_F(MediaCapabilitiesTest, AnEncoderTestOutOfTimeFailsAndStaysFailed) {
    fake.mode("hang");
    media_time_limits().encoder_test_ms = 100;
    EXPECT_FALSE(encoder_works(fake.path(), QStringLiteral("mpeg4")));
    const qsizetype runs = fake.runs().size();
    fake.mode("copy");
    fake.set("WORKING", "mpeg4");
    // The fake would pass mpeg4 by now, so a false answer with no new run means that running out
    // of time is remembered like any other failure.
    EXPECT_FALSE(encoder_works(fake.path(), QStringLiteral("mpeg4")));
    EXPECT_EQ(fake.runs().size(), runs);
}

TEST_F(MediaCapabilitiesTest, ExtraArgumentsAndPixelFormats) {
    struct Case {
        const char* encoder;
        const char* format;
        const char* extra;
    };
    // Software encoders get yuv420p and, apart from libopenh264, their own speed or quality
    // options. The hardware ones get nv12 and no extras.
    const Case cases[] = {
        {"libx264", "yuv420p", " -preset ultrafast -crf 30"},
        {"libx265", "yuv420p", " -preset ultrafast -crf 32"},
        {"mpeg4", "yuv420p", " -q:v 5"},
        {"libopenh264", "yuv420p", ""},
        {"h264_qsv", "nv12", ""},
        {"h264_amf", "nv12", ""},
        {"h264_mf", "nv12", ""},
        {"hevc_nvenc", "nv12", ""},
        {"hevc_amf", "nv12", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoder);
        EXPECT_EQ(encoder_pixel_format(QString::fromLatin1(c.encoder)), QString::fromLatin1(c.format));
        // The verdict does not matter here. Each encoder is new to the cache, so each call starts
        // a run and the last log line belongs to this row.
        encoder_works(fake.path(), QString::fromLatin1(c.encoder));
        EXPECT_TRUE(fake.runs().back().endsWith(
            QStringLiteral("-vf format=%1 -c:v %2%3 -f null -")
                .arg(QLatin1String(c.format), QLatin1String(c.encoder), QLatin1String(c.extra))));
    }
    // The pixel format follows from the name alone, without a run, and a name such as libvpx gets
    // yuv420p.
    EXPECT_EQ(encoder_pixel_format(QStringLiteral("hevc_vaapi")), QStringLiteral("nv12"));
    EXPECT_EQ(encoder_pixel_format(QStringLiteral("libvpx")), QStringLiteral("yuv420p"));
}

TEST_F(MediaCapabilitiesTest, PreferredHardwareEncoderWalksThePreferenceOrder) {
    // h264_qsv comes first in the order and fails, then h264_amf passes and ends the search.
    // h264_mf would work too but is not tried, which is why two runs are enough.
    fake.set("WORKING", "h264_amf h264_mf hevc_nvenc libx264");
    EXPECT_EQ(preferred_hardware_encoder(fake.path(), set_of({"h264_mf", "h264_qsv", "h264_amf", "libx264"})),
              QStringLiteral("h264_amf"));
    EXPECT_EQ(fake.runs().size(), 2);  // h264_qsv failed first
    // hevc_nvenc works in the fake but is not among the candidates, and neither is the software
    // encoder libx264. The result is empty, with no new run.
    EXPECT_EQ(preferred_hardware_encoder(fake.path(), set_of({"hevc_nvenc", "libx264"})), QString());
    EXPECT_EQ(preferred_hardware_encoder(fake.path(), {}), QString());
    EXPECT_EQ(fake.runs().size(), 2);
}

TEST_F(MediaCapabilitiesTest, DecodeTestNeedsGpuMethodsAndAnAbsoluteMovie) {
    lists("drm\\nopencl\\n", "");
    const QString filter = QStringLiteral("fps=24,scale=64:36");
    EXPECT_FALSE(gpu_decode_works(fake.path(), QStringLiteral("/movies/a.mp4"), filter));
    EXPECT_EQ(fake.runs().size(), 2);  // the listings only

    // The listing without GPU methods is still cached for this path and would keep the next decode
    // test from running.
    clear_media_caches();
    lists("cuda\\n", "");
    // FFmpeg would read a name with a leading hyphen as an option, so the movie must reach the
    // command line as an absolute path.
    EXPECT_TRUE(gpu_decode_works(fake.path(), QStringLiteral("-movie.mp4"), filter));
    const QString absolute = QDir::current().filePath(QStringLiteral("-movie.mp4"));
    EXPECT_EQ(fake.runs().back(),
              QStringLiteral("-hide_banner -loglevel error -hwaccel auto -i %1 -vf %2 -frames:v 1 -f null -")
                  .arg(absolute, filter));
    const qsizetype runs = fake.runs().size();
    // The relative and the absolute spelling share one cached answer, so the path is made absolute
    // before the lookup.
    EXPECT_TRUE(gpu_decode_works(fake.path(), absolute, filter));
    EXPECT_EQ(fake.runs().size(), runs);

    fake.set("STATUS", "1");
    // The filter is part of what is remembered: the same movie with another filter is tested anew
    // and fails. The repeat is then answered from the cache, so the count rises by one, not two.
    EXPECT_FALSE(gpu_decode_works(fake.path(), absolute, QStringLiteral("scale=32:18")));
    EXPECT_FALSE(gpu_decode_works(fake.path(), absolute, QStringLiteral("scale=32:18")));
    EXPECT_EQ(fake.runs().size(), runs + 1);
}

TEST(DebianFfmpeg, EncoderVerdictsAndGpuMethods) {
    OV_REQUIRE_PROGRAM(ffmpeg, "ffmpeg");
    clear_media_caches();
    const MediaCapabilities capabilities = probe_media_capabilities(ffmpeg);
    // A listing tells what the build supports, not what the machine has, so these names are
    // expected even without a GPU.
    for (const char* method : {"cuda", "vaapi", "qsv", "vulkan"})
        EXPECT_TRUE(capabilities.hwaccels.contains(QLatin1String(method))) << method;
    EXPECT_TRUE(capabilities.has_gpu_decode());
    EXPECT_TRUE(capabilities.encoders.contains(QStringLiteral("libx264")));
    EXPECT_FALSE(capabilities.encoders.contains(QStringLiteral("libopenh264")));
    for (const char* encoder : {"libx264", "libx265", "mpeg4"})
        EXPECT_TRUE(encoder_works(ffmpeg, QString::fromLatin1(encoder))) << encoder;
    // These verdicts come from real encoding attempts, so they hold only on a machine where
    // neither hardware encoder can run.
    for (const char* encoder : {"h264_nvenc", "h264_qsv"})
        EXPECT_FALSE(encoder_works(ffmpeg, QString::fromLatin1(encoder))) << encoder;
    EXPECT_FALSE(encoder_works(ffmpeg, QStringLiteral("libx264rgb")));
    // This test does not use the fixture, so it has to empty the shared caches itself, before and
    // after.
    clear_media_caches();
}

}  // namespace
}  // namespace ov
