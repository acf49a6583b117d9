// The MP4 export: its arguments, the encode on the installed FFmpeg read back
// by ffprobe and decoded by FFmpeg, the linked WAV, encoder fallback, and an
// existing file kept through every failure and cancel.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>

#include "core/export/export_settings_dialog.h"
#include "core/media_accel/media_process.h"
#include "movie_export_fixture.h"
#include "support/wav_fixture.h"

namespace ov {
namespace {

using test::file_bytes;
using test::files_containing;

// PATH and the FFmpeg variables point nowhere, so only fakes are found.
class IsolatedPath {
public:
    // The old PATH is saved in the initialiser list, before the body overwrites it with an empty
    // temporary folder. The change affects the whole process and the programs it starts.
    IsolatedPath() : _path(qgetenv("PATH")) {
        qputenv("PATH", QFile::encodeName(_empty.path()));
        qunsetenv("OMBREVALE_FFMPEG");
        qunsetenv("OMBREVALE_HOME");
    }
    // The body runs before the members are destroyed, so PATH no longer names the temporary folder
    // when that folder is removed.
    ~IsolatedPath() { qputenv("PATH", _path); }

private:
    QByteArray _path;
    test::TempDir _empty;
};

// A WAV of the given length: 44.1 kHz stereo tone.
QString write_wav(const QString& path, double seconds) {
    const int rate = 44100;
    // The cast drops any fraction of a sample frame: 0.5 s gives 22050 frames, 0.2 s gives 8820.
    const auto frames = static_cast<int>(seconds * rate);
    test::write_file(path, test::wav_bytes({.channels = 2, .rate = rate},
                                           test::pcm16(test::sine16(frames, 2, rate, 440.0, 8000.0))));
    return path;
}

// The defaults suit tests that do not care about rate control: a bit rate of 0 leaves the choice
// to the quality name, and fallback lets the export try further encoders. Pass false where exactly
// the named encoder must be used.
Mp4Settings settings_for(const QString& codec, const QString& quality = QStringLiteral("Archive"), int bitrate = 0,
                         bool fallback = true) {
    return {.codec = codec,
            .quality = quality,
            .bitrate = bitrate,
            .audio_bitrate = QStringLiteral("192k"),
            .fallback = fallback};
}

// Adds nothing to the shared fixture; it gives the argument tests a suite name of their own.
class Mp4ArgumentsTest : public test::MovieExportTest {};

TEST_F(Mp4ArgumentsTest, RateControlFollowsEncoderQualityAndBitRate) {
    struct Case {
        const char* encoder;
        const char* quality;
        int bitrate;
        QStringList args;
    };
    // With a bit rate of 0 the quality name picks the arguments, and an empty or unknown name
    // gives libx264 the same result. A bit rate replaces them: 20 becomes 20M for target and
    // maximum and twice that, 40M, for the buffer, with no -crf left. libopenh264 gets a bit rate
    // even at 0, and h264_mf gets no arguments at all.
    const Case cases[] = {
        {"libx264", "Draft", 0, {"-preset", "medium", "-crf", "24", "-tune", "animation"}},
        {"libx264", "Archive", 0, {"-preset", "slow", "-crf", "8", "-tune", "animation"}},
        {"libx264", "", 0, {"-preset", "slow", "-crf", "12", "-tune", "animation"}},
        {"libx264", "Unknown", 0, {"-preset", "slow", "-crf", "12", "-tune", "animation"}},
        {"libx264", "Standard", 20, {"-b:v", "20M", "-maxrate", "20M", "-bufsize", "40M"}},
        {"libx265", "Standard", 0, {"-preset", "medium", "-crf", "18"}},
        {"libopenh264", "High", 0, {"-b:v", "24M"}},
        {"mpeg4", "Standard", 0, {"-q:v", "2"}},
        {"mpeg4", "Archive", 0, {"-q:v", "1"}},
        {"hevc_nvenc", "Draft", 0, {"-rc", "vbr", "-cq", "24", "-b:v", "0"}},
        {"h264_qsv", "Archive", 0, {"-global_quality", "8"}},
        {"h264_amf", "Draft", 0, {"-quality", "balanced"}},
        {"hevc_amf", "High", 0, {"-quality", "quality"}},
        {"h264_mf", "High", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.encoder) + " " + c.quality + " " + std::to_string(c.bitrate));
        EXPECT_EQ(
            ExportController::_quality_args(QString::fromLatin1(c.encoder), QString::fromLatin1(c.quality), c.bitrate),
            c.args);
    }
}

TEST_F(Mp4ArgumentsTest, FilterPadsToEvenAndPicksThePixelFormat) {
    // Rounding up to even sizes is needed because yuv420p and nv12 store one colour sample for
    // each 2 x 2 block. 67 becomes ceil(33.5) * 2 = 68, and 64 stays 64. setsar=1 keeps the pixels
    // square.
    const QString pad = QStringLiteral("pad=ceil(iw/2)*2:ceil(ih/2)*2:color=black,setsar=1,format=");
    struct Case {
        const char* encoder;
        const char* quality;
        const char* format;
    };
    // Full colour resolution, yuv444p, depends on both values: libx264 and libx265 get it at the
    // higher qualities, while mpeg4, libopenh264 and h264_nvenc keep their subsampled format even
    // at "Archive" or "High".
    const Case cases[] = {{"libx264", "Standard", "yuv420p"}, {"libx264", "Archive", "yuv444p"},
                          {"libx265", "High", "yuv444p"},     {"libx265", "Draft", "yuv420p"},
                          {"mpeg4", "Archive", "yuv420p"},    {"h264_nvenc", "Archive", "nv12"},
                          {"libopenh264", "High", "yuv420p"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.encoder) + " " + c.quality);
        EXPECT_EQ(ExportController::_video_filter(QString::fromLatin1(c.encoder), QString::fromLatin1(c.quality)),
                  pad + QString::fromLatin1(c.format));
    }
    // Without a quality argument the filter takes the full-resolution format, as at "Archive".
    EXPECT_EQ(ExportController::_video_filter(QStringLiteral("libx264")), pad + QStringLiteral("yuv444p"));
}

TEST_F(Mp4ArgumentsTest, CommandListsEveryArgumentInOrder) {
    // 120 frames at 24 fps give the 5.000000 seconds expected after -t. The odd size goes into
    // -video_size unchanged, since it describes the raw input and the filter does the padding.
    make_scene(641, 361, 24, 1, 120, false);
    const QString out = dir.file(QStringLiteral("out.partial.mp4"));
    const QStringList silent =
        exporter->_build_mp4_command(QStringLiteral("/opt/ffmpeg"), QStringLiteral("libx264"),
                                     settings_for(QStringLiteral("libx264"), QStringLiteral("Standard")), out);
    // The whole list is compared because FFmpeg applies options to the input or output that
    // follows them: -pix_fmt, -video_size and -framerate must come before -i pipe:0, and the codec
    // options after it. The output path comes last.
    EXPECT_EQ(silent, (QStringList{"/opt/ffmpeg",
                                   "-y",
                                   "-hide_banner",
                                   "-loglevel",
                                   "error",
                                   "-f",
                                   "rawvideo",
                                   "-pix_fmt",
                                   "rgba",
                                   "-video_size",
                                   "641x361",
                                   "-framerate",
                                   "24",
                                   "-i",
                                   "pipe:0",
                                   "-map",
                                   "0:v:0",
                                   "-vf",
                                   ExportController::_video_filter("libx264", "Standard"),
                                   "-c:v",
                                   "libx264",
                                   "-preset",
                                   "medium",
                                   "-crf",
                                   "18",
                                   "-tune",
                                   "animation",
                                   "-threads",
                                   "0",
                                   "-r",
                                   "24",
                                   "-t",
                                   "5.000000",
                                   "-max_muxing_queue_size",
                                   "4096",
                                   "-movflags",
                                   "+faststart",
                                   out}));
    // The length is limited by time, not by a frame count. A limit set with -t also applies to the
    // sound when a WAV is linked.
    EXPECT_FALSE(silent.contains(QStringLiteral("-frames:v")));

    // A relative WAV goes in absolute; hardware encoders get no thread count.
    make_scene(64, 64, 24, 5, 5, false);
    // A name that starts with a dash could be mistaken for an option. As an absolute path it
    // starts with the folder instead.
    const QStringList sound = exporter->_build_mp4_command(
        QStringLiteral("/opt/ffmpeg"), QStringLiteral("h264_nvenc"), settings_for(QStringLiteral("h264_nvenc")),
        QStringLiteral("clip.partial.mp4"), QStringLiteral("-sound.wav"));
    const QString wav = QDir::current().absoluteFilePath(QStringLiteral("-sound.wav"));
    // The first 15 arguments, up to pipe:0, describe the video input. The WAV follows as input 1,
    // which is why the sound is mapped from 1:a:0; both inputs must be listed before the first
    // -map.
    EXPECT_EQ(sound.mid(15, 16),
              (QStringList{"-i", wav, "-map", "0:v:0", "-map", "1:a:0", "-c:a", "aac", "-b:a", "192k", "-ar", "48000",
                           "-ac", "2", "-af", "aresample=async=1:first_pts=0"}));
    EXPECT_FALSE(sound.contains(QStringLiteral("-threads")));
    // One frame at 24 fps lasts 1 / 24 s, written with six decimals. indexOf compares whole
    // arguments, so no longer option starting with -t can be found instead.
    EXPECT_EQ(sound.at(sound.indexOf(QStringLiteral("-t")) + 1), QStringLiteral("0.041667"));
    EXPECT_EQ(sound.last(), QDir::current().absoluteFilePath(QStringLiteral("clip.partial.mp4")));
}

TEST_F(Mp4ArgumentsTest, PartialNamesAreHiddenFreshAndBesideTheTarget) {
    const QString target = dir.file(QStringLiteral("clip.final.mp4"));
    const QString first = ExportController::_partial_mp4_path(target);
    const QString second = ExportController::_partial_mp4_path(target);
    EXPECT_NE(first, second);
    for (const QString& partial : {first, second}) {
        const QFileInfo info(partial);
        // Being in the target's own folder lets the finished file be moved into place without
        // crossing file systems.
        EXPECT_EQ(info.absolutePath(), QFileInfo(target).absolutePath());
        EXPECT_TRUE(info.fileName().startsWith(QStringLiteral(".clip.final.ombrevale-")));
        // The name has to keep .mp4 at the end: the command gives no output format, so FFmpeg
        // chooses it from the extension.
        EXPECT_TRUE(info.fileName().endsWith(QStringLiteral(".partial.mp4")));
        // The prefix ".clip.final.ombrevale-" is 22 characters long, followed by 32 hexadecimal
        // digits and the 12 characters of ".partial.mp4". A target with another base name would
        // need another offset.
        const QString digits = info.fileName().mid(22, 32);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(digits).hasMatch())
            << partial.toStdString();
        EXPECT_EQ(info.fileName().size(), 22 + 32 + 12);
    }
}

// ---- Candidates and fallback over a fake FFmpeg -----------------------------------------

// A stand-in FFmpeg that lists every known encoder, passes every encoder
// test, and writes a few bytes to its output: never a valid movie.
class FakeEncoderTest : public test::MovieExportTest {
protected:
    // As a member it empties PATH before SetUp runs and restores it only after TearDown, so no
    // probe made in between can find an installed FFmpeg.
    IsolatedPath isolated;
    QString program;
    QString log;

    // The shared SetUp comes first, because the script is given to the controller it creates.
    void SetUp() override {
        test::MovieExportTest::SetUp();
        program = dir.file(QStringLiteral("ffmpeg"));
        log = dir.file(QStringLiteral("runs.log"));
        // The script sets its own PATH because it inherits the empty one and needs sed and cat. It
        // answers the two listing calls, then treats a command line with lavfi as an encoder test,
        // which fails for a name listed in OV_FAKE_BROKEN. These calls leave before the log line,
        // so the log holds only real encodes. An encode reads its input to the end, so the
        // exporter does not write into a closed pipe, and then puts four bytes into its last
        // argument, the output path.
        ASSERT_TRUE(test::write_script(program, "PATH=/usr/bin:/bin\nlog='" + QFile::encodeName(log) + "'\n" + R"SH(
case "$*" in
  "-hide_banner -hwaccels") exit 0;;
  "-hide_banner -encoders") printf ' V..... libx264 a\n V..... libopenh264 b\n V..... mpeg4 c\n V..... h264_nvenc d\n V..... hevc_nvenc e\n'; exit 0;;
  *lavfi*) case " $OV_FAKE_BROKEN " in *" $(printf '%s' "$*" | sed 's/.*-c:v \([^ ]*\).*/\1/') "*) exit 1;; esac; exit 0;;
esac
printf '%s\n' "$*" >> "$log"
for argument in "$@"; do last="$argument"; done
cat > /dev/null
printf 'tiny' > "$last"
exit 0
)SH"));
        exporter->set_ffmpeg_path(program);
    }
    // The variable belongs to the process, so it is removed here, where it is reached even after a
    // test has returned early, and cannot break encoders in a later test.
    void TearDown() override {
        qunsetenv("OV_FAKE_BROKEN");
        test::MovieExportTest::TearDown();
    }
    // One line for each encode, in the order they ran. Before the first encode there is no log;
    // file_bytes then gives an empty array and this an empty list.
    QStringList runs() const { return QString::fromUtf8(file_bytes(log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

TEST_F(FakeEncoderTest, CandidatesAreOrderedUniqueAndTested) {
    // Set before the first probe, and inherited by the script. libopenh264 is still listed as an
    // encoder but fails its test run, so being listed is not enough to become a candidate.
    qputenv("OV_FAKE_BROKEN", "libopenh264");
    struct Case {
        const char* name;
        bool gpu;
        const char* requested;
        bool fallback;
        QStringList expected;
    };
    // The requested encoder comes first, then the automatic order without repeats: h264_nvenc only
    // with the GPU on, then libx264 and mpeg4. An empty request acts like "__auto__", which offers
    // several encoders even with fallback off. A broken encoder requested without fallback leaves
    // an empty list.
    const Case cases[] = {
        {"automatic, GPU on", true, "__auto__", false, {"h264_nvenc", "libx264", "mpeg4"}},
        {"automatic, GPU off", false, "__auto__", false, {"libx264", "mpeg4"}},
        {"requested with fallback", true, "hevc_nvenc", true, {"hevc_nvenc", "h264_nvenc", "libx264", "mpeg4"}},
        {"requested without fallback", true, "mpeg4", false, {"mpeg4"}},
        {"requested broken, no fallback", true, "libopenh264", false, {}},
        {"empty request", false, "", true, {"libx264", "mpeg4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exporter->set_gpu_media_acceleration(c.gpu);
        EXPECT_EQ(exporter->_codec_candidates(program, QString::fromLatin1(c.requested), c.fallback), c.expected);
    }
}

TEST_F(FakeEncoderTest, AnOutputUnder1024BytesMovesOnWithANewPartialAndKeepsTheTarget) {
    const QString target = dir.file(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(test::write_file(target, "an earlier movie"));
    exporter->set_gpu_media_acceleration(true);
    // All five encoders pass their test here, as OV_FAKE_BROKEN is not set. The order is
    // hevc_nvenc, h264_nvenc, libx264, libopenh264, mpeg4, and each attempt ends with the script's
    // four bytes, far below the limit of 1024.
    const auto result = exporter->_export_mp4_file(target, settings_for(QStringLiteral("hevc_nvenc")));
    EXPECT_FALSE(result.ok);
    // Five attempts; the message holds the last four.
    const QStringList attempts = runs();
    ASSERT_EQ(attempts.size(), 5);
    QStringList partials;
    // The script logs its arguments joined by spaces with the output last, so the last word of a
    // line is the partial path. This relies on a temporary folder without spaces in its name.
    for (const QString& run : attempts) partials << run.section(QLatin1Char(' '), -1);
    EXPECT_EQ(QSet<QString>(partials.begin(), partials.end()).size(), 5);
    for (const QString& partial : partials) {
        EXPECT_TRUE(QFileInfo(partial).fileName().startsWith(QStringLiteral(".clip.ombrevale-")));
        EXPECT_EQ(QFileInfo(partial).absolutePath(), dir.path());
    }
    const QString invalid = QStringLiteral("FFmpeg did not create a valid video file");
    // hevc_nvenc was tried first and is the one left out of the message.
    EXPECT_EQ(result.detail, QStringList({"h264_nvenc: " + invalid, "libx264: " + invalid, "libopenh264: " + invalid,
                                          "mpeg4: " + invalid})
                                 .join(QLatin1Char('\n')));
    // The earlier movie is still whole after five failed attempts, so an attempt may write only to
    // its partial file.
    EXPECT_EQ(file_bytes(target), QByteArray("an earlier movie"));
    EXPECT_TRUE(files_containing(dir.path(), QStringLiteral(".partial.")).isEmpty());
}

TEST_F(FakeEncoderTest, AudioProblemsStopBeforeAnyEncoding) {
    test::write_file(dir.file(QStringLiteral("noise.wav")), QByteArray(4096, 'x'));
    struct Case {
        const char* name;
        QString audio;
        QString detail;
    };
    const Case cases[] = {
        {"not a WAV", QStringLiteral(" music.mp3 "),
         QStringLiteral("Final MP4 audio export supports WAV timeline audio only. Replace the timeline audio with a "
                        ".wav file.")},
        {"missing", dir.file(QStringLiteral("gone.WAV")),
         QStringLiteral("Linked WAV audio was not found: ") + dir.file(QStringLiteral("gone.WAV"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The spaces around music.mp3 and the capital letters of gone.WAV are deliberate: the
        // first must be refused for its extension, the second must pass that check and be refused
        // as missing.
        scene->audio_path = c.audio;
        const auto result = exporter->_export_mp4_file(dir.file(QStringLiteral("clip.mp4")), settings_for("libx264"));
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.detail, c.detail);
        // The log records encodes only, so an empty one shows that the sound was checked before
        // any encoder was given frames.
        EXPECT_TRUE(runs().isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("clip.mp4"))));
}

TEST_F(FakeEncoderTest, TheCommandAsksAndReportsThroughItsDialogs) {
    // With the GPU off libx264 is the first encoder tried, which the start of the error message
    // below depends on.
    exporter->set_gpu_media_acceleration(false);
    // Accepted at "Standard", saved as "movie": ".mp4" is added; the fake's
    // tiny output fails every attempt, shown in one box.
    seam.on_exec = [](QDialog* dialog) {
        // The cast gives null for any other dialog, which stops the callback before it touches the
        // quality box.
        auto* settings = qobject_cast<ExportSettingsDialog*>(dialog);
        ASSERT_NE(settings, nullptr);
        settings->quality->setCurrentIndex(1);
    };
    // One answer is queued, and it serves the first command only.
    seam.exec_results = {QDialog::Accepted};
    seam.file_names = {dir.file(QStringLiteral("movie"))};
    exporter->mp4();
    const auto execs = seam.of_kind(QStringLiteral("exec"));
    ASSERT_EQ(execs.size(), 1u);
    EXPECT_EQ(execs[0].title, QStringLiteral("MP4 Export Settings"));
    EXPECT_EQ(execs[0].parent, &parent);
    const auto saves = seam.of_kind(QStringLiteral("save_file"));
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].title, QStringLiteral("Export MP4"));
    EXPECT_EQ(saves[0].dir, QStringLiteral("Ombrevale2D.mp4"));
    EXPECT_EQ(saves[0].filter, QStringLiteral("MP4 Video (*.mp4)"));
    // Stops here if nothing was encoded, since front() on an empty list is undefined.
    ASSERT_FALSE(runs().isEmpty());
    // The quality chosen in the dialog reaches the encoder: -crf 18 belongs to "Standard", while
    // "Archive" would give -crf 8.
    EXPECT_TRUE(runs().front().contains(QStringLiteral("-crf 18")));
    EXPECT_TRUE(runs().front().contains(QStringLiteral(".movie.ombrevale-")));
    const auto boxes = seam.of_kind(QStringLiteral("message"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Ombrevale 2D"));
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("MP4 export failed.\n\nlibx264: ")))
        << boxes[0].text.toStdString();

    // A rejected settings dialog asks for no file.
    seam.requests.clear();
    exporter->mp4();
    EXPECT_TRUE(seam.of_kind(QStringLiteral("save_file")).empty());
    EXPECT_TRUE(seam.of_kind(QStringLiteral("message")).empty());

    // Without FFmpeg, and the locate dialog cancelled: one information box.
    seam.requests.clear();
    // With the path cleared and PATH pointing at an empty folder, no FFmpeg can be found by search
    // either.
    exporter->set_ffmpeg_path(QString());
    exporter->mp4();
    const auto info = seam.of_kind(QStringLiteral("message"));
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].icon, QMessageBox::Information);
    EXPECT_EQ(info[0].text, QStringLiteral("MP4 export requires FFmpeg."));
    // The need for FFmpeg is settled before the settings dialog would open.
    EXPECT_TRUE(seam.of_kind(QStringLiteral("exec")).empty());
}

// ---- The installed FFmpeg ---------------------------------------------------------------

class RealMp4Test : public test::MovieExportTest {
protected:
    // The shared SetUp has to come first because the FFmpeg path is set on its controller. A skip
    // or fatal failure raised inside the helper also keeps the test body from running.
    void SetUp() override {
        test::MovieExportTest::SetUp();
        use_installed_ffmpeg();
    }
    // Keeps the choice of encoder independent of the machine's graphics hardware. The setting
    // belongs to the controller, so call this again after make_scene.
    void use_ffmpeg() { exporter->set_gpu_media_acceleration(false); }
};

TEST_F(RealMp4Test, SettingsTableGivesTheRangeTheEvenSizeAndTheFormat) {
    struct Case {
        const char* name;
        Mp4Settings settings;
        const char* pix_fmt;
        const char* encoder;
    };
    // The first row names only codec and quality and so runs with the struct's own defaults for
    // the rest; the others go through settings_for. The expected pixel formats match the filter
    // table above.
    const Case cases[] = {
        {"default", Mp4Settings{.codec = "libx264", .quality = "Archive"}, "yuv444p", "libx264"},
        {"Standard", settings_for("libx264", "Standard"), "yuv420p", "libx264"},
        {"bit rate 20", settings_for("libx264", "Standard", 20), "yuv420p", "libx264"},
        {"mpeg4", settings_for("mpeg4", "Standard"), "yuv420p", "mpeg4"},
    };
    use_ffmpeg();
    const int frames = scene->frame_end - scene->frame_start + 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString movie = dir.file(QString::fromLatin1(c.name) + QStringLiteral(".mp4"));
        const auto result = exporter->_export_mp4_file(movie, c.settings);
        ASSERT_TRUE(result.ok) << result.detail.toStdString();
        // Most rows allow fallback, so success alone would not show that the requested encoder
        // made the file.
        EXPECT_EQ(result.encoder, QString::fromLatin1(c.encoder));
        const QJsonObject video =
            test::probe_stream(ffprobe, movie, QStringLiteral("v:0"),
                               QStringLiteral("stream=nb_read_frames,width,height,r_frame_rate,pix_fmt,profile"), true);
        // The last argument of probe_stream makes ffprobe decode and count the frames, so this
        // does not rest on the count stored in the file. ffprobe prints it as a string, hence the
        // conversion.
        EXPECT_EQ(video.value("nb_read_frames").toString().toInt(), frames);
        // The 67 x 65 scene is padded to 68 x 66.
        EXPECT_EQ(video.value("width").toInt(), 68);
        EXPECT_EQ(video.value("height").toInt(), 66);
        EXPECT_EQ(video.value("r_frame_rate").toString(), QStringLiteral("24/1"));
        EXPECT_EQ(video.value("pix_fmt").toString(), QString::fromLatin1(c.pix_fmt));
        EXPECT_TRUE(
            test::probe_stream(ffprobe, movie, QStringLiteral("a:0"), QStringLiteral("stream=codec_name")).isEmpty());
        // First, middle and last frame at their markers, and the padding black.
        for (int k : {0, frames / 2, frames - 1}) {
            SCOPED_TRACE(k);
            const QImage decoded = test::decoded_frame(ffmpeg, movie, k, dir.file(QStringLiteral("frame.png")));
            ASSERT_FALSE(decoded.isNull());
            const QImage expected = exporter->frame_image(scene->frame_start + k, true);
            // For k = 12 the marker starts at x = 60 % 51 = 9 and y = 36 % 49 = 36. Each sampled
            // frame has its marker elsewhere and in another colour, so a shifted or repeated frame
            // shows up.
            const QPoint centre = test::marker_rect(k, expected.size()).center();
            EXPECT_TRUE(test::colors_near(expected.pixelColor(centre), decoded.pixelColor(centre), 14));
            // The point (40, 60) lies outside the markers of all three sampled frames, so it
            // checks the background. The tolerance allows for lossy encoding and the conversion to
            // YUV and back.
            EXPECT_TRUE(test::colors_near(expected.pixelColor(40, 60), decoded.pixelColor(40, 60), 14));
            // The picture covers columns 0 to 66 and rows 0 to 64, so x = 67 and y = 65 are the
            // added column and row: the padding is on the right and at the bottom.
            EXPECT_TRUE(test::colors_near(Qt::black, decoded.pixelColor(67, 30), 20));
            EXPECT_TRUE(test::colors_near(Qt::black, decoded.pixelColor(30, 65), 20));
        }
    }
    EXPECT_TRUE(files_containing(dir.path(), QStringLiteral(".partial.")).isEmpty());
}

TEST_F(RealMp4Test, TheLinkedWavKeepsTheShorterOfVideoAndSound) {
    use_ffmpeg();
    const double video_seconds = 1.0;  // 24 frames at 24 fps
    // The 2 s tone is cut to the video's 1 s; the 0.5 s tone keeps its length and is not
    // stretched. Both passes use the same file names, so the second also shows that a successful
    // export replaces an existing movie.
    for (double wav_seconds : {2.0, 0.5}) {
        SCOPED_TRACE(wav_seconds);
        scene->audio_path = write_wav(dir.file(QStringLiteral("tone.wav")), wav_seconds);
        const QString movie = dir.file(QStringLiteral("sound.mp4"));
        const auto result = exporter->_export_mp4_file(movie, settings_for("libx264", "Standard"));
        ASSERT_TRUE(result.ok) << result.detail.toStdString();
        const QJsonObject audio = test::probe_stream(ffprobe, movie, QStringLiteral("a:0"),
                                                     QStringLiteral("stream=codec_name,sample_rate,channels,duration"));
        EXPECT_EQ(audio.value("codec_name").toString(), QStringLiteral("aac"));
        EXPECT_EQ(audio.value("sample_rate").toString(), QStringLiteral("48000"));
        EXPECT_EQ(audio.value("channels").toInt(), 2);
        const double duration = audio.value("duration").toString().toDouble();
        // The margin comes to 0.05 s, since 1 / 24 is about 0.042. That leaves room for AAC
        // storing sound in blocks of 1024 samples, about 0.021 s at 48 kHz.
        EXPECT_NEAR(duration, std::min(video_seconds, wav_seconds), std::max(1.0 / 24, 0.05));
    }
}

TEST_F(RealMp4Test, ACutSoundFailsTheAudioCheck) {
    use_ffmpeg();
    // One second of video with half a second of sound.
    const QString movie = dir.file(QStringLiteral("cut.mp4"));
    // The movie is made by FFmpeg directly, because the check needs a file whose sound ends early
    // and the exporter is not meant to produce one.
    const test::ProgramRun made = test::run_program(
        ffmpeg, {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:size=64x64:rate=24:duration=1", "-f", "lavfi",
                 "-i", "sine=frequency=440:duration=0.5", "-c:v", "mpeg4", "-c:a", "aac", movie});
    ASSERT_EQ(made.code, 0) << made.err.toStdString();
    const QString long_wav = write_wav(dir.file(QStringLiteral("long.wav")), 2.0);
    const QString short_wav = write_wav(dir.file(QStringLiteral("short.wav")), 0.5);
    // The same movie gets different verdicts. A 2 s WAV could have filled the whole second, so
    // half a second of sound means some was lost; a 0.5 s WAV explains the short track. Without a
    // WAV there is no length to compare, and a readable sound stream is enough.
    EXPECT_EQ(exporter->_verify_audio_output(movie, long_wav),
              std::make_pair(false, QStringLiteral("The exported MP4 audio track is shorter than the video")));
    EXPECT_EQ(exporter->_verify_audio_output(movie, short_wav), std::make_pair(true, QString()));
    EXPECT_EQ(exporter->_verify_audio_output(movie), std::make_pair(true, QString()));
    EXPECT_EQ(exporter->_verify_video_output(movie), std::make_pair(true, QString()));

    // A file without a stream of the kind: ffprobe's words or the last resort.
    const QString silent = dir.file(QStringLiteral("silent.mp4"));
    ASSERT_EQ(test::run_program(ffmpeg, {"-v", "error", "-y", "-f", "lavfi", "-i",
                                         "color=c=red:size=64x64:rate=24:duration=1", "-c:v", "mpeg4", silent})
                  .code,
              0);
    EXPECT_EQ(exporter->_verify_audio_output(silent),
              std::make_pair(false, QStringLiteral("The exported MP4 has no readable audio stream")));
    const QString junk = dir.file(QStringLiteral("junk.mp4"));
    // 4096 bytes pass the size limit, so the refusal comes from trying to read the file. The
    // reason may be in ffprobe's words, so only its presence is checked.
    test::write_file(junk, QByteArray(4096, 'j'));
    const auto unreadable = exporter->_verify_video_output(junk);
    EXPECT_FALSE(unreadable.first);
    EXPECT_FALSE(unreadable.second.isEmpty());
    // One byte below the limit of 1024, the file is refused for its size, with the fixed message.
    test::write_file(junk, QByteArray(1023, 'j'));
    EXPECT_EQ(exporter->_verify_video_output(junk),
              std::make_pair(false, QStringLiteral("FFmpeg did not create a valid video file")));
}

TEST_F(RealMp4Test, AWavFromTheHomeFolderExports) {
    use_ffmpeg();
    const QByteArray home = qgetenv("HOME");
    // The home folder is moved to the temporary one so that "~" leads to the WAV written below.
    qputenv("HOME", QFile::encodeName(dir.path()));
    write_wav(dir.file(QStringLiteral("home tone.wav")), 1.0);
    // The outer spaces must be trimmed and "~" expanded, while the space inside the file name has
    // to stay.
    scene->audio_path = QStringLiteral("  ~/home tone.wav ");
    const auto result = exporter->_export_mp4_file(dir.file(QStringLiteral("home.mp4")), settings_for("mpeg4"));
    // Restored before the first ASSERT, which would leave the test on failure and pass the changed
    // HOME on to later tests.
    qputenv("HOME", home);
    ASSERT_TRUE(result.ok) << result.detail.toStdString();
    EXPECT_EQ(test::probe_stream(ffprobe, dir.file(QStringLiteral("home.mp4")), QStringLiteral("a:0"),
                                 QStringLiteral("stream=codec_name"))
                  .value("codec_name")
                  .toString(),
              QStringLiteral("aac"));
}

TEST_F(RealMp4Test, AWavWithoutSoundIsRefused) {
    use_ffmpeg();
    // The name ends in .wav and the file exists, so both earlier checks pass and only reading the
    // content can reveal that there is no sound.
    test::write_file(dir.file(QStringLiteral("noise.wav")), QByteArray(4096, 'x'));
    scene->audio_path = dir.file(QStringLiteral("noise.wav"));
    EXPECT_FALSE(exporter->_audio_input_usable(scene->audio_path));
    const auto result = exporter->_export_mp4_file(dir.file(QStringLiteral("clip.mp4")), settings_for("libx264"));
    EXPECT_EQ(result.detail, QStringLiteral("Linked WAV audio is unreadable or does not contain an audio stream."));
    // The longer extension .WAVE is accepted too, whatever its letter case.
    EXPECT_TRUE(exporter->_audio_input_usable(write_wav(dir.file(QStringLiteral("tone.WAVE")), 0.2)));
    EXPECT_FALSE(exporter->_audio_input_usable(dir.file(QStringLiteral("missing.wav"))));
}

TEST_F(RealMp4Test, AnUnavailableEncoderFallsBackOrFindsNone) {
    use_ffmpeg();
    const QString movie = dir.file(QStringLiteral("nvenc.mp4"));
    // The result names the encoder that made the file, not the one requested, so a caller can tell
    // that a fallback took place.
    const auto fallback = exporter->_export_mp4_file(movie, settings_for("h264_nvenc", "Standard"));
    ASSERT_TRUE(fallback.ok) << fallback.detail.toStdString();
    EXPECT_EQ(fallback.encoder, QStringLiteral("libx264"));
    EXPECT_TRUE(QFileInfo(movie).size() >= 1024);

    const QString none = dir.file(QStringLiteral("none.mp4"));
    // With fallback off no candidate is left, so nothing is tried, and the message is a general
    // one instead of a list of encoders with their errors.
    const auto refused = exporter->_export_mp4_file(none, settings_for("h264_nvenc", "Standard", 0, false));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.detail, QStringLiteral("No working MP4 encoder was found in this FFmpeg installation."));
    EXPECT_FALSE(QFileInfo::exists(none));
}

TEST_F(RealMp4Test, AnExistingFileSurvivesCancelAndFailure) {
    use_ffmpeg();
    const QString movie = dir.file(QStringLiteral("keep.mp4"));
    ASSERT_TRUE(test::write_file(movie, "the movie made yesterday"));

    // MP4 progress is given in project frame numbers, so the cancel point is offset from
    // frame_start: 1 + 5 = 6. The Lottie collection counts from 0 instead.
    seam.progress_cancel_from = scene->frame_start + 5;
    const auto cancelled = exporter->_export_mp4_file(movie, settings_for("libx264"));
    EXPECT_FALSE(cancelled.ok);
    EXPECT_EQ(cancelled.detail, QStringLiteral("Export cancelled"));
    EXPECT_EQ(cancelled.encoder, QStringLiteral("libx264"));
    EXPECT_EQ(seam.progress_dialogs.size(), 1u);  // no further encoder tried
    EXPECT_EQ(file_bytes(movie), QByteArray("the movie made yesterday"));
    EXPECT_TRUE(files_containing(dir.path(), QStringLiteral(".partial.")).isEmpty());

    // A folder where the folder of the movie must go.
    seam.progress_cancel_from.reset();
    // A plain file now has the name the movie's folder would need, so that folder cannot be
    // created.
    ASSERT_TRUE(test::write_file(dir.file(QStringLiteral("blocked")), "a file"));
    const auto blocked =
        exporter->_export_mp4_file(dir.file(QStringLiteral("blocked/clip.mp4")), settings_for("mpeg4"));
    EXPECT_FALSE(blocked.ok);
    EXPECT_TRUE(blocked.detail.startsWith(QStringLiteral("The export folder is not writable: ")))
        << blocked.detail.toStdString();

    // The destination itself is a folder: every move fails, the folder stays.
    QDir(dir.path()).mkdir(QStringLiteral("taken.mp4"));
    // Fallback is off, so mpeg4 is the only attempt and the detail starts with its name. The fault
    // lies in the destination, not in the encoder.
    const auto taken =
        exporter->_export_mp4_file(dir.file(QStringLiteral("taken.mp4")), settings_for("mpeg4", "Standard", 0, false));
    EXPECT_FALSE(taken.ok);
    EXPECT_TRUE(taken.detail.startsWith(QStringLiteral("mpeg4: "))) << taken.detail.toStdString();
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("taken.mp4"))).isDir());
    EXPECT_EQ(file_bytes(movie), QByteArray("the movie made yesterday"));
    // The finished partial file must be removed as well when it cannot be moved into place.
    EXPECT_TRUE(files_containing(dir.path(), QStringLiteral(".partial.")).isEmpty());
}

}  // namespace
}  // namespace ov
