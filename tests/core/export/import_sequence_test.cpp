// Image-sequence import: natural order and the frame limit, the list line and
// the fit filter, the PNG packet reader, the frame-range rule, both image
// paths on one fixture set (real FFmpeg and the Qt pool), names that must not
// alter the concat list, cancel and the stop on critical memory.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <cmath>
#include <stdexcept>

#include "core/constants.h"
#include "core/errors.h"
#include "core/export/export_controller.h"
#include "core/export/import_sequence_pool.h"
#include "core/layers/raster_project.h"
#include "core/media_accel/media_process.h"
#include "core/media_accel/png_frame_stream.h"
#include "core/media_accel/png_helpers.h"
#include "import_checks.h"
#include "support/dialog_seam_fake.h"
#include "support/outside_programs.h"
#include "support/script_fixture.h"

namespace ov {
namespace {

using test::FakeDialogSeam;
using test::FakeProgress;

// ---- Order, list lines and the fit filter -------------------------------------------

QStringList names(const QStringList& paths) {
    // Reduces paths to their file names, so the expected lists show the order alone even where the
    // files lie in different folders.
    QStringList out;
    for (const QString& path : paths) out << QFileInfo(path).fileName();
    return out;
}

TEST(ImportOrderTest, NaturalKeysOrderByTextRunsAndDigitValues) {
    struct Case {
        const char* name;
        QStringList given;
        QStringList expected;
    };
    // Text and digit runs are compared in turn. F1.png comes before f1a.png because case is
    // ignored, both numbers are 1, and a dot sorts before the letter a. The long digit runs are
    // larger than a 64-bit integer can hold, so they must not be converted to one.
    const Case cases[] = {
        {"digits by value, text in lower case",
         {"/x/f10.png", "/x/f2.png", "/x/f1a.png", "/y/F1.png"},
         {"F1.png", "f1a.png", "f2.png", "f10.png"}},
        {"leading zeros do not count; equal keys keep their order",
         {"/x/shot010.png", "/x/shot10.png", "/x/shot9.png", "/x/SHOT010.png"},
         {"shot9.png", "shot010.png", "shot10.png", "SHOT010.png"}},
        {"a prefix sorts first", {"/x/frame1b", "/x/frame", "/x/frame1"}, {"frame", "frame1", "frame1b"}},
        {"the folder plays no part", {"/b/2.png", "/a/10.png", "/c/1.png"}, {"1.png", "2.png", "10.png"}},
        {"long digit runs compare by value",
         {"/x/a100000000000000000000.png", "/x/a99999999999999999999.png"},
         {"a99999999999999999999.png", "a100000000000000000000.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting at frame 1 leaves the full number of frames free, so only the order is tested
        // and nothing is cut off.
        EXPECT_EQ(names(ExportController::_ordered_import_paths(c.given, 1)), c.expected);
    }
    // Folder, case and leading zeros all drop out of the key, which is why files with equal keys
    // keep the order they were given in.
    EXPECT_EQ(ExportController::_natural_key("/x/010.png"), ExportController::_natural_key("/y/10.PNG"));
}

TEST(ImportOrderTest, OnlyTheFramesLeftBeforeTheLastFrameAreTaken) {
    QStringList paths;
    // The paths are handed over in falling order. If the list were cut before it was sorted, f20
    // to f11 would be taken.
    for (int i = 20; i >= 1; --i) paths << QStringLiteral("/x/f%1.png").arg(i);
    // From MAX_FRAMES - 9 up to and including MAX_FRAMES there are ten frames, so ten of the
    // twenty files fit.
    const QStringList taken = ExportController::_ordered_import_paths(paths, MAX_FRAMES - 9);
    ASSERT_EQ(taken.size(), 10);
    EXPECT_EQ(QFileInfo(taken.front()).fileName(), QStringLiteral("f1.png"));
    EXPECT_EQ(QFileInfo(taken.back()).fileName(), QStringLiteral("f10.png"));
    EXPECT_TRUE(ExportController::_ordered_import_paths(paths, MAX_FRAMES + 1).isEmpty());
}

TEST(ImportOrderTest, ListLinesAreAbsoluteAndEscapeQuotesOnly) {
    // Inside single quotes a quote cannot be escaped. The line therefore closes the quoted text,
    // adds an escaped quote and opens it again.
    EXPECT_EQ(ExportController::_concat_file_line(QStringLiteral("/tmp/it's.png")),
              QStringLiteral("file '/tmp/it'\\''s.png'"));
#ifndef Q_OS_WIN
    // A backslash is a name character here and stays as it is.
    EXPECT_EQ(ExportController::_concat_file_line(QStringLiteral("/tmp/a\\b.png")),
              QStringLiteral("file '/tmp/a\\b.png'"));
#endif
    // FFmpeg resolves a relative entry against the folder of the list file, so a relative name has
    // to be completed from the current folder first.
    const QString relative = ExportController::_concat_file_line(QStringLiteral("-i.png"));
    EXPECT_EQ(relative, QStringLiteral("file '%1'").arg(QDir::current().absoluteFilePath(QStringLiteral("-i.png"))));
}

TEST(ImportOrderTest, FitFilterScalesPadsAndKeepsAtLeastOnePixel) {
    EXPECT_EQ(ExportController::_fit_to_project_filter(1920, 1080),
              QStringLiteral("scale=1920:1080:force_original_aspect_ratio=decrease:flags=lanczos+accurate_rnd+full_"
                             "chroma_int+full_chroma_inp,pad=1920:1080:(ow-iw)/2:(oh-ih)/2:color=0x00000000,setsar=1,"
                             "format=rgba"));
    // A width or height below 1 is raised to 1, because FFmpeg cannot scale to an empty picture.
    EXPECT_TRUE(ExportController::_fit_to_project_filter(0, -5).startsWith(QStringLiteral("scale=1:1:")));
}

// ---- PNG packets ------------------------------------------------------------------------

// Hands out a buffer at most `step` bytes at a time.
ByteReader reader_over(const QByteArray& data, qint64 step = 1 << 20) {
    // The position is shared because a ByteReader can be copied. All copies then continue in the
    // same stream instead of each starting at the beginning.
    auto offset = std::make_shared<qint64>(0);
    return [data, step, offset](qint64 max_bytes) {
        // The smallest of the request, the step and the rest wins. At the end this is 0, and the
        // empty part that results tells the caller the stream is over.
        const qint64 n = std::min({max_bytes, step, qint64(data.size()) - *offset});
        const QByteArray part = data.mid(*offset, n);
        *offset += n;
        return part;
    };
}

QByteArray png_of(QColor color, int w = 5, int h = 3) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    return qimage_to_png(image);
}

TEST(PngPacketTest, ConcatenatedFilesComeBackOneByOneByteForByte) {
    const QByteArray first = png_of(Qt::red);
    const QByteArray second = png_of(QColor(0, 0, 255, 100), 40, 30);
    // Steps of 1 and 7 split even the 8-byte signature over several reads, so the reader has to
    // collect its bytes. It must also stop exactly at the end of the first file, or the second
    // would lose its beginning.
    for (const qint64 step : {qint64(1), qint64(7), qint64(1 << 20)}) {
        SCOPED_TRACE(step);
        const ByteReader stream = reader_over(first + second, step);
        EXPECT_EQ(_read_png_packet(stream), first);
        EXPECT_EQ(_read_png_packet(stream), second);
        EXPECT_TRUE(_read_png_packet(stream).isEmpty());
    }
}

TEST(PngPacketTest, BadOrShortStreamsGiveNothing) {
    const QByteArray png = png_of(Qt::green);
    // A chunk starts with its length as four big-endian bytes. Hex 20000001 is one byte above 512
    // MiB and is refused for its size. Hex 20000000 is exactly 512 MiB, which is permitted, but
    // only 64 bytes follow, so it fails as cut off.
    QByteArray huge_chunk = QByteArray::fromRawData(PNG_FILE_SIGNATURE, 8);
    huge_chunk += QByteArray::fromHex("20000001") + "IDAT" + QByteArray(64, '\0');
    QByteArray at_limit = QByteArray::fromRawData(PNG_FILE_SIGNATURE, 8);
    at_limit += QByteArray::fromHex("20000000") + "IDAT" + QByteArray(64, '\0');
    struct Case {
        const char* name;
        QByteArray data;
    };
    const Case cases[] = {
        {"empty stream", {}},
        {"wrong signature", "GIF89a" + png.mid(6)},
        {"cut in the signature", png.left(5)},
        {"cut in a chunk header", png.left(12)},
        {"cut in a chunk body", png.left(png.size() - 20)},
        {"cut in the last CRC", png.left(png.size() - 1)},
        {"chunk above 512 MiB", huge_chunk},
        {"chunk of 512 MiB and a short body", at_limit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(_read_png_packet(reader_over(c.data, 3)).isEmpty());
    }
    const ByteReader stream = reader_over(QByteArray("abcdef"), 2);
    EXPECT_TRUE(_read_exact(stream, 0).isEmpty());
    // The stream gives two bytes at a time, so four bytes take two reads. Afterwards only "ef" is
    // left, too little for the next request of three.
    EXPECT_EQ(_read_exact(stream, 4), QByteArray("abcd"));
    EXPECT_TRUE(_read_exact(stream, 3).isEmpty());  // the remaining two are dropped
    EXPECT_TRUE(_read_exact(stream, 1).isEmpty());
}

TEST(PngPacketTest, OnlyPngFilesOfTheCanvasSizeAreTakenAsTheyAre) {
    QTemporaryDir dir;
    const QByteArray png = png_of(Qt::red, 96, 64);
    struct Case {
        const char* name;
        QString file;
        QByteArray bytes;
        bool taken;
    };
    // The third case swaps width and height, so mixing them up would be noticed. The cut header
    // ends after 20 bytes: signature 8, chunk length 4, type 4 and width 4, just before the
    // height.
    const Case cases[] = {
        {"exact size", "a.png", png, true},
        {"upper-case suffix", "b.PNG", png, true},
        {"another size", "c.png", png_of(Qt::red, 64, 96), false},
        {"not named .png", "d.jpg", png, false},
        {"cut header", "e.png", png.left(20), false},
        {"not a PNG", "f.png", QByteArray(200, 'x'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.file);
        ASSERT_TRUE(test::write_file(path, c.bytes));
        // What comes back is the file's own bytes, not a new encoding, and an empty array stands
        // for a file that must go the normal way.
        EXPECT_EQ(png_file_of_size(path, 96, 64), c.taken ? c.bytes : QByteArray());
    }
    EXPECT_TRUE(png_file_of_size(dir.filePath(QStringLiteral("missing.png")), 96, 64).isEmpty());
}

// ---- The import pool ---------------------------------------------------------------

TEST(ImportPoolTest, ResultsComeInSubmissionOrderFromNamedThreads) {
    // The semaphore starts empty, so task 0 holds one of the two threads while the other can
    // finish tasks 1 to 3. Results sorted by completion would then come out in the wrong order. It
    // is declared before the pool and therefore outlives the worker that uses it.
    QSemaphore first_may_finish;
    OrderedPngPool pool(2, QStringLiteral("OmbrevaleImageImport"));
    pool.submit(0, [&] {
        first_may_finish.acquire();
        return QThread::currentThread()->objectName().toUtf8();
    });
    for (int i = 1; i <= 3; ++i)
        pool.submit(i, [i]() -> QByteArray {
            // An exception must not leave the worker thread. It becomes an empty result that still
            // takes its place in the order.
            if (i == 2) throw std::runtime_error("undecodable");
            return QByteArray::number(i);
        });
    // Finished bytes need no thread, but they queue behind the tasks submitted before them.
    pool.add_ready(4, "ready");
    first_may_finish.release();
    ASSERT_EQ(pool.pending(), 5u);
    EXPECT_EQ(pool.take(), (std::pair<int, QByteArray>{0, "OmbrevaleImageImport"}));
    EXPECT_EQ(pool.take(), (std::pair<int, QByteArray>{1, "1"}));
    EXPECT_EQ(pool.take(), (std::pair<int, QByteArray>{2, QByteArray()}));  // a failed task gives nothing
    EXPECT_EQ(pool.take(), (std::pair<int, QByteArray>{3, "3"}));
    EXPECT_EQ(pool.take(), (std::pair<int, QByteArray>{4, "ready"}));
    EXPECT_EQ(pool.pending(), 0u);
}

TEST(ImportPoolTest, WithdrawnTasksNeverRun) {
    QSemaphore started;
    QSemaphore may_finish;
    std::atomic<int> ran{0};
    // With a single thread, task 0 keeps the other three waiting in the queue, where they can
    // still be withdrawn.
    OrderedPngPool pool(1, QStringLiteral("OmbrevaleMovieImport"));
    pool.submit(0, [&] {
        started.release();
        may_finish.acquire();
        return QByteArray("first");
    });
    for (int i = 1; i <= 3; ++i)
        pool.submit(i, [&] {
            ++ran;
            return QByteArray("later");
        });
    // Withdrawing before the first task has started could remove it as well, so the test waits
    // until it is known to be running.
    started.acquire();
    pool.withdraw();
    EXPECT_EQ(pool.pending(), 1u);  // the running one stays
    may_finish.release();
    EXPECT_EQ(pool.take(), (std::pair<int, QByteArray>{0, "first"}));
    // The counter is read only after the pool has come to rest, so a task that slipped through
    // could not raise it later.
    pool.wait();
    EXPECT_EQ(ran.load(), 0);
}

// ---- The controller -----------------------------------------------------------------

// PATH and the FFmpeg variables point nowhere, so FFmpeg is found only when
// a test gives its path.
class HiddenFfmpeg {
public:
    // The old values are read in the initialisers, before the body changes them. The empty folder
    // is a member too, so it already exists when PATH is pointed at it.
    HiddenFfmpeg() : _path(qgetenv("PATH")), _ffmpeg(qgetenv("OMBREVALE_FFMPEG")) {
        qputenv("PATH", QFile::encodeName(_empty.path()));
        qunsetenv("OMBREVALE_FFMPEG");
        qunsetenv("OMBREVALE_HOME");
    }
    ~HiddenFfmpeg() {
        qputenv("PATH", _path);
        // An empty value means there was nothing to put back, and the variable stays unset.
        if (!_ffmpeg.isEmpty()) qputenv("OMBREVALE_FFMPEG", _ffmpeg);
    }

private:
    QByteArray _path;
    QByteArray _ffmpeg;
    QTemporaryDir _empty;
};

// The largest difference of the colour channels.
int channel_gap(QRgb a, QRgb b) {
    // For 200,30,30 against 196,33,30 the result is 4. Alpha is left out, so callers check it
    // separately.
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// One flat colour survives scaling unchanged, which lets the tests compare single pixels. The
// format has no transparency, so any transparent pixel found later comes from the padding.
QImage pattern(int w, int h, QColor color) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// The fixture drives the controller with prepared files and recorded dialogs. FFmpeg is hidden by
// default, so the Qt path runs unless a test supplies real_ffmpeg. Members are built in the order
// they are declared: scene and parent have to come before exporter, which is given pointers to
// them.
class ImportSequenceTest : public ::testing::Test {
protected:
    // This has to stand above hidden. The program is looked up while PATH is still intact, which
    // the next member changes.
    const QString real_ffmpeg = test::installed_program("ffmpeg");
    HiddenFfmpeg hidden;
    QTemporaryDir dir;
    FakeDialogSeam seam;
    QWidget parent;
    std::unique_ptr<RasterProject> scene = std::make_unique<RasterProject>(96, 64, 24);
    ExportController exporter{&parent, scene.get()};

    // Temporary files of this test alone: other test processes import side by
    // side and leave their own list files in the system's folder meanwhile.
    QTemporaryDir temp_root;
    QByteArray saved_tmpdir = qgetenv("TMPDIR");

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(temp_root.isValid());
        // Qt takes its temporary folder from TMPDIR on Unix, so the list files written by an
        // import end up here and can be looked for afterwards.
        qputenv("TMPDIR", temp_root.path().toLocal8Bit());
        exporter.set_hooks({.dialogs = [this] { return &seam; }});
    }
    void TearDown() override {
        // A null value means the variable did not exist, which differs from one that was set but
        // empty, so it is removed again instead of being set to nothing.
        if (saved_tmpdir.isNull()) {
            qunsetenv("TMPDIR");
        } else {
            qputenv("TMPDIR", saved_tmpdir);
        }
    }
    void use_scene(int w, int h) {
        scene = std::make_unique<RasterProject>(w, h, 24);
        // The exporter keeps only a pointer, so it must learn of the new project at once. Layer
        // ids read from the old one should be fetched again.
        exporter.set_project(scene.get());
    }
    QString layer() { return scene->active_layer().id; }
    // Without a format QImage goes by the file's suffix, and -1 selects the format's default
    // quality.
    QString write_image(const QString& name, const QImage& image, const char* format = nullptr, int quality = -1) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, format, quality)) << name.toStdString();
        return path;
    }
    // n opaque PNGs named f1.png .. fn.png, each a different grey.
    QStringList numbered(int n, int w = 24, int h = 16) {
        QStringList paths;
        for (int i = 1; i <= n; ++i)
            paths << write_image(QStringLiteral("f%1.png").arg(i), pattern(w, h, QColor(i * 9 % 256, 40, 90)));
        return paths;
    }
    // A frame without a key of its own gives a null image. Otherwise the stored PNG is decoded
    // into one fixed format, so pixels can be compared directly.
    QImage key(int frame, const QString& id) {
        if (!scene->exact(id, frame)) return {};
        return QImage::fromData(scene->encoded.get({frame, id}), "PNG").convertToFormat(QImage::Format_ARGB32);
    }
    // The exporter cannot find FFmpeg by itself here, so its path is handed over. Whether a
    // missing program skips or fails is left to the caller.
    bool require_ffmpeg() {
        if (!real_ffmpeg.isEmpty()) {
            exporter.ffmpeg_path = real_ffmpeg;
            return true;
        }
        return false;
    }
    // Real FFmpeg, or none so that the Qt path runs; false when FFmpeg is
    // wanted but missing (a failure under CI=true).
    bool choose_path(bool with_ffmpeg) {
        if (!with_ffmpeg) {
            // With the path cleared and the environment hidden no FFmpeg can be found, which
            // leaves the Qt path.
            exporter.ffmpeg_path.clear();
            return true;
        }
        if (require_ffmpeg()) return true;
        EXPECT_FALSE(test::running_in_ci()) << "ffmpeg is not installed";
        return false;
    }
};

// This is a macro because FAIL and GTEST_SKIP return from the function they stand in. Inside a
// helper they would leave only the helper, and the test would go on.
#define REQUIRE_FFMPEG()                                                \
    if (!require_ffmpeg()) {                                            \
        if (test::running_in_ci()) FAIL() << "ffmpeg is not installed"; \
        GTEST_SKIP() << "ffmpeg is not installed";                      \
    }

TEST_F(ImportSequenceTest, FrameRangeFollowsWhetherTheSceneWasBlank) {
    struct Case {
        const char* name;
        int files;
        int start;
        bool drawn;
        int frame_end;
        int expected_end;
    };
    // A blank scene ends with the import: 50 + 6 - 1 = 55. With drawings the larger end wins: 200
    // against 24 stays 200, and 104 against 100 + 12 - 1 = 111 grows to 111.
    const Case cases[] = {
        {"blank scene at frame 1 ends at the import", 24, 1, false, 120, 24},
        {"drawings keep the longer range", 24, 1, true, 200, 200},
        {"blank scene at frame 50", 6, 50, false, 120, 55},
        {"drawings and a shorter range grow to the import", 12, 100, true, 104, 111},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use_scene(96, 64);
        const QString id = layer();
        // One drawn frame is enough for the scene to count as not blank, even where it lies
        // outside the imported frames, as in the last case.
        if (c.drawn) scene->set_frame_image(3, id, pattern(96, 64, Qt::black));
        scene->frame_end = c.frame_end;
        scene->current_frame = c.start;
        const int start_of_range = scene->frame_start;
        seam.file_lists.push_back(numbered(c.files));
        EXPECT_EQ(exporter.import_image_sequence(), c.files);
        EXPECT_EQ(scene->frame_end, c.expected_end);
        EXPECT_EQ(scene->frame_start, start_of_range);
        EXPECT_EQ(scene->current_frame, c.start);
        EXPECT_TRUE(scene->exact(id, c.start));
        EXPECT_TRUE(scene->exact(id, c.start + c.files - 1));
        EXPECT_FALSE(scene->exact(id, c.start + c.files));
    }
    const auto asked = seam.of_kind(QStringLiteral("open_files"));
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0].title, QStringLiteral("Import Image Sequence"));
    EXPECT_EQ(asked[0].filter, QStringLiteral("Image Sequence (*.png *.jpg *.jpeg *.bmp *.tif *.tiff *.webp)"));
}

TEST_F(ImportSequenceTest, NoChoiceImportsNothing) {
    const int end = scene->frame_end;
    EXPECT_EQ(exporter.import_image_sequence(), 0);
    EXPECT_EQ(scene->frame_end, end);
    EXPECT_TRUE(seam.of_kind(QStringLiteral("progress")).empty());
    // Choosing nothing is a normal outcome and not a failure.
    EXPECT_TRUE(exporter.last_outcome().ok);
}

TEST_F(ImportSequenceTest, QtPathKeepsEachFileAtItsOwnFrameAndReplacesKeys) {
    const QString id = layer();
    scene->set_frame_image(3, id, pattern(96, 64, Qt::black));
    scene->set_frame_image(4, id, pattern(96, 64, Qt::black));
    scene->current_frame = 3;
    const QString good_a = write_image(QStringLiteral("f1.png"), pattern(96, 64, Qt::red));
    QString broken = dir.filePath(QStringLiteral("f2.png"));
    ASSERT_TRUE(test::write_file(broken, "not a picture"));
    const QString good_b = write_image(QStringLiteral("f3.png"), pattern(96, 64, Qt::blue));
    // The files are given backwards and sorted by the import, so f1 goes to frame 3, f2 to 4 and
    // f3 to 5. The broken f2 still uses up its frame but is not counted, hence 2.
    EXPECT_EQ(exporter._store_images({good_b, broken, good_a}, 3), 2);
    EXPECT_EQ(key(3, id).pixel(10, 10), qRgb(255, 0, 0));  // replaced
    // The undecodable file's frame keeps what it had.
    EXPECT_EQ(key(4, id).pixel(10, 10), qRgb(0, 0, 0));
    EXPECT_EQ(key(5, id).pixel(10, 10), qRgb(0, 0, 255));
    // An exact-size PNG is kept byte for byte.
    QFile file(good_a);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(scene->encoded.get({3, id}), file.readAll());
    const auto progress = seam.progress_dialogs;
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0]->options.label, QStringLiteral("Importing raster frames..."));
    EXPECT_EQ(progress[0]->options.maximum, 3);
    // Progress counts the files dealt with, so the broken one advances it too and it still reaches
    // its maximum of 3.
    EXPECT_EQ(progress[0]->values, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(progress[0]->closed);
}

TEST_F(ImportSequenceTest, TargetIsTheActiveWritableRasterLayerOrANewOne) {
    const QString first = layer();
    EXPECT_EQ(exporter._raster_import_layer(), first);
    // A locked layer may not be written to, so the import adds a raster layer and makes it the
    // active one.
    scene->active_layer().locked = true;
    const QString added = exporter._raster_import_layer();
    EXPECT_NE(added, first);
    EXPECT_EQ(scene->active_layer_id, added);
    EXPECT_EQ(scene->active_layer().layer_type, QStringLiteral("raster"));

    while (scene->layers.size() < std::size_t(MAX_LAYERS)) ASSERT_TRUE(scene->add_layer());
    // The layer limit is reached by now, so with the active layer locked there is neither a target
    // nor room for a new one.
    scene->active_layer().locked = true;
    try {
        exporter._raster_import_layer();
        FAIL() << "no error";
    } catch (const ModelError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("A writable raster layer could not be created for media import"));
    }
}

TEST_F(ImportSequenceTest, BothPathsFitTheFixtureSetAlike) {
    REQUIRE_FFMPEG();
    use_scene(1920, 1080);
    // EXIF orientation 6: the stored 64 x 32 picture shows 32 wide, 64 high.
    QImage sideways(64, 32, QImage::Format_RGB32);
    sideways.fill(QColor(200, 30, 30));
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(sideways.save(&buffer, "JPEG", 95));
    }
    // The length of 34 covers its own 2 bytes, 6 for the Exif mark and 26 for the TIFF part:
    // header 8, entry count 2, entry 12 and end 4. Any change to the entries has to change it as
    // well.
    const QByteArray exif = QByteArray::fromHex(
        "FFE10022457869660000"          // APP1, length 34, "Exif\0\0"
        "4D4D002A00000008"              // big-endian TIFF header
        "0001011200030000000100060000"  // one entry: Orientation = 6
        "00000000");
    // The first two bytes of a JPEG are its start marker, and the Exif segment belongs directly
    // behind it.
    jpeg.insert(2, exif);
    const QString oriented = dir.filePath(QStringLiteral("s5.jpg"));
    ASSERT_TRUE(test::write_file(oriented, jpeg));
    const QStringList files{
        write_image(QStringLiteral("s1.png"), pattern(1000, 1000, QColor(20, 160, 60))),
        write_image(QStringLiteral("s2.jpg"), pattern(960, 540, QColor(30, 60, 200)), "JPEG", 95),
        write_image(QStringLiteral("s3.webp"), pattern(320, 240, QColor(220, 200, 20)), "WEBP", 100),
        write_image(QStringLiteral("s4.tif"), pattern(400, 100, QColor(120, 20, 140)), "TIFF"),
        oriented,
    };
    // The opaque area each file must cover on the canvas.
    const QRect covered[] = {
        {420, 0, 1080, 1080}, {0, 0, 1920, 1080}, {240, 0, 1440, 1080}, {0, 300, 1920, 480}, {690, 0, 540, 1080}};

    const QString id = layer();
    // FFmpeg reads a list of one kind of file: each file on its own.
    std::vector<QImage> by_ffmpeg;
    for (int i = 0; i < 5; ++i) {
        const ExportController::StreamResult streamed = exporter._store_images_ffmpeg({files[i]}, 1 + i, id);
        ASSERT_EQ(streamed.count, 1) << streamed.detail.toStdString();
        EXPECT_FALSE(streamed.cancelled);
        // The picture is copied out now, because the Qt path below writes to the same frames 1 to
        // 5.
        by_ffmpeg.push_back(key(1 + i, id));
    }
    // A mixed selection goes to the Qt path whole.
    EXPECT_EQ(exporter._store_images_ffmpeg(files, 1, id).count, 0);

    exporter.ffmpeg_path.clear();
    EXPECT_EQ(exporter._store_images_qt(files, 1, id), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const QImage qt = key(1 + i, id);
        const QImage& ff = by_ffmpeg[i];
        ASSERT_EQ(qt.size(), QSize(1920, 1080));
        ASSERT_EQ(ff.size(), QSize(1920, 1080));
        // The areas follow from fitting and centring. The 400 x 100 picture grows 4.8 times to
        // 1920 x 480 and starts at (1080 - 480) / 2 = 300. The turned 32 x 64 one becomes 540 x
        // 1080 and starts at (1920 - 540) / 2 = 690.
        const QRect area = covered[i];
        // Two pixels in from every edge of the picture, both are opaque and
        // agree; outside it both are transparent.
        const QRect inside = area.adjusted(2, 2, -2, -2);
        for (const QPoint p : {inside.topLeft(), inside.bottomRight(), inside.center(), inside.topRight()}) {
            EXPECT_EQ(qAlpha(qt.pixel(p)), 255) << p.x() << "," << p.y();
            EXPECT_EQ(qAlpha(ff.pixel(p)), 255) << p.x() << "," << p.y();
            // Qt and FFmpeg decode and scale with their own rounding, so a small difference is
            // accepted even in flat colours.
            EXPECT_LE(channel_gap(qt.pixel(p), ff.pixel(p)), 6) << p.x() << "," << p.y();
        }
        for (const QPoint p :
             {QPoint(area.left() - 2, area.center().y()), QPoint(area.right() + 2, area.center().y()),
              QPoint(area.center().x(), area.top() - 2), QPoint(area.center().x(), area.bottom() + 2)}) {
            // Where the picture touches the edge of the canvas, the point beside it lies outside
            // and cannot be read. The second file fills the canvas, so none of its four points is
            // checked.
            if (!QRect(0, 0, 1920, 1080).contains(p)) continue;
            EXPECT_EQ(qAlpha(qt.pixel(p)), 0) << p.x() << "," << p.y();
            EXPECT_EQ(qAlpha(ff.pixel(p)), 0) << p.x() << "," << p.y();
        }
    }
}

TEST_F(ImportSequenceTest, NamesNeverAlterTheConcatList) {
    REQUIRE_FFMPEG();
    const QString id = layer();
    const QString quoted = write_image(QStringLiteral("it's 1.png"), pattern(96, 64, Qt::red));
    ExportController::StreamResult result = exporter._store_images_ffmpeg({quoted}, 1, id);
    EXPECT_EQ(result.count, 1) << result.detail.toStdString();
    EXPECT_EQ(key(1, id).pixel(5, 5), qRgb(255, 0, 0));

#ifndef Q_OS_WIN
    // "a\b.png" beside a folder "a" holding "b.png": the named file is read.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("a")));
    write_image(QStringLiteral("a/b.png"), pattern(96, 64, Qt::blue));
    // The two files differ only in colour. If the backslash were turned into a folder separator,
    // the blue a/b.png would be read in place of this green one.
    const QString backslashed = write_image(QStringLiteral("a\\b.png"), pattern(96, 64, Qt::green));
    result = exporter._store_images_ffmpeg({backslashed}, 2, id);
    EXPECT_EQ(result.count, 1) << result.detail.toStdString();
    EXPECT_EQ(key(2, id).pixel(5, 5), qRgb(0, 255, 0));

    // A line break would end the list line: the Qt path takes the files.
    const QString broken_line = write_image(QStringLiteral("two\nlines.png"), pattern(96, 64, Qt::yellow));
    EXPECT_EQ(exporter._store_images_ffmpeg({broken_line}, 3, id).count, 0);
    // Sorting puts the name starting with "it" before the one starting with "two", so red lands on
    // frame 3 and yellow on 4 although they were given the other way round.
    EXPECT_EQ(exporter._store_images({broken_line, quoted}, 3), 2);
    EXPECT_EQ(key(3, id).pixel(5, 5), qRgb(255, 0, 0));
    EXPECT_EQ(key(4, id).pixel(5, 5), qRgb(255, 255, 0));
#endif
    // The list files are gone.
    EXPECT_TRUE(QDir::temp().entryList({QStringLiteral("ombrevale_imgseq_*.ffconcat")}).isEmpty());
}

TEST_F(ImportSequenceTest, FfmpegPathStoresItsOwnBytesWithProgress) {
    REQUIRE_FFMPEG();
    const QString id = layer();
    const QStringList files = numbered(10);
    EXPECT_EQ(exporter._store_images(files, 1), 10);
    ASSERT_EQ(seam.progress_dialogs.size(), 1u);
    const FakeProgress& progress = *seam.progress_dialogs[0];
    EXPECT_EQ(progress.options.maximum, 10);
    EXPECT_EQ(progress.values, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // The label changes at the first frame and at every eighth, while the progress value moves
    // with each one.
    EXPECT_EQ(progress.labels, (QStringList{"Importing raster frames... 1", "Importing raster frames... 8"}));
    EXPECT_TRUE(progress.closed);
    for (int i = 0; i < 10; ++i) {
        const QImage frame = key(1 + i, id);
        ASSERT_EQ(frame.size(), QSize(96, 64));
        // 24 x 16 fills 96 x 64 exactly.
        EXPECT_EQ(frame.pixel(48, 32), qRgb((i + 1) * 9 % 256, 40, 90)) << i;
    }
    EXPECT_EQ(scene->frame_end, 10);
}

TEST_F(ImportSequenceTest, CancelBeforeTheFirstFfmpegFrameImportsNothing) {
    REQUIRE_FFMPEG();
    seam.progress_cancel_from = FakeProgress::CANCEL_AT_ONCE;
    const int end = scene->frame_end;
    EXPECT_EQ(exporter._store_images(numbered(5), 1), 0);
    // No Qt path after it.
    EXPECT_EQ(seam.progress_dialogs.size(), 1u);
    EXPECT_TRUE(scene->nonempty.empty());
    EXPECT_EQ(scene->frame_end, end);
}

TEST_F(ImportSequenceTest, CancelPartWayKeepsAndCountsTheFrames) {
    for (const bool with_ffmpeg : {true, false}) {
        SCOPED_TRACE(with_ffmpeg);
        // Only this round is left out when FFmpeg is missing, so the Qt path is still tested.
        if (!choose_path(with_ffmpeg)) continue;
        use_scene(96, 64);
        seam.progress_cancel_from = 3;
        // The frame at which the cancel takes effect is already stored, so it is kept and counted:
        // 3 frames, and the blank scene's range ends at 3.
        EXPECT_EQ(exporter._store_images(numbered(12), 1), 3);
        EXPECT_TRUE(scene->exact(layer(), 3));
        EXPECT_FALSE(scene->exact(layer(), 4));
        EXPECT_EQ(scene->frame_end, 3);
        EXPECT_TRUE(seam.progress_dialogs.back()->closed);
    }
}

TEST_F(ImportSequenceTest, CriticalMemoryStopsEachPathLikeACancel) {
    exporter.import_memory_pressure = [] { return QStringLiteral("critical"); };
    for (const bool with_ffmpeg : {true, false}) {
        SCOPED_TRACE(with_ffmpeg);
        if (!choose_path(with_ffmpeg)) continue;
        // A new blank project is needed in each round, because the check afterwards expects frame
        // 9 to be free and the range to end at 8.
        use_scene(96, 64);
        // The message of the first round would otherwise be counted again, and the check allows
        // only one.
        seam.requests.clear();
        EXPECT_EQ(exporter._store_images(numbered(20), 1), 8);
        test::expect_stopped_at_eight(*scene, layer(), seam);
    }
}

}  // namespace
}  // namespace ov
