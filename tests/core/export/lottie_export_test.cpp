// The Lottie JSON export and the frame collection it shares with the player
// page: the document byte for byte, held frames kept once, ranges, number
// forms, the file name, cancel, write and encoding failures.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <atomic>

#include "core/json_util.h"
#include "core/media_accel/media_process.h"
#include "core/media_accel/png_helpers.h"
#include "movie_export_fixture.h"

namespace ov {
namespace {

using test::file_bytes;

// Reads the environment at each call. Without OV_TEST_FIXTURES the path starts at "/export/",
// which names no golden file, so callers must check what they read.
QString fixture(const QString& name) {
    return QString::fromLocal8Bit(qgetenv("OV_TEST_FIXTURES")) + QStringLiteral("/export/") + name;
}

class LottieExportTest : public test::MovieExportTest {
protected:
    QStringList statuses;

    // Acts on the current controller only. make_scene builds a new one with just the dialogs hook,
    // so call this after the scene is made; the dialogs hook is named again because a hook left
    // out of the struct would be empty.
    void hook_status() {
        exporter->set_hooks(
            {.status = [this](const QString& text) { statuses << text; }, .dialogs = [this] { return &seam; }});
    }
    // The outcome has three forms: no value means cancelled, otherwise first tells success and
    // second holds the message. The check is an EXPECT because ASSERT cannot be used in a function
    // that returns a value, so after a failure the parse still runs on whatever file is there.
    Json exported(const QString& path) {
        const auto outcome = exporter->_export_lottie_file(path);
        EXPECT_TRUE(outcome && outcome->first) << (outcome ? outcome->second.toStdString() : "cancelled");
        return json_parse(file_bytes(path));
    }
    // Frames first..last holding one unchanged drawing.
    void held_drawing(int first, int last) {
        // Without markers nothing is drawn, so the one drawing at first is what every later frame
        // has to hold.
        make_scene(64, 64, 24, first, last, false);
        draw_marker(first, 0);
    }
};

TEST_F(LottieExportTest, ATinyAnimationMatchesItsGoldenDocument) {
    // 4 x 2, three frames, the first two alike.
    make_scene(4, 2, 24, 1, 3, false);
    QImage drawing(4, 2, QImage::Format_ARGB32);
    drawing.fill(QColor(200, 30, 40));
    scene->set_frame_image(1, scene->active_layer().id, drawing);
    scene->set_frame_image(2, scene->active_layer().id, drawing);
    // One pixel, the bottom right of the 4 x 2 picture, sets frame 3 apart. Frames sharing a
    // picture must still be told from frames that almost match.
    drawing.setPixelColor(3, 1, QColor(10, 120, 250));
    scene->set_frame_image(3, scene->active_layer().id, drawing);
    const QString path = dir.file(QStringLiteral("tiny.json"));
    exported(path);
    const QByteArray golden = file_bytes(fixture(QStringLiteral("tiny_lottie.json")));
    // file_bytes gives an empty array for a file it cannot open, so without this check a missing
    // golden file and a failed export would compare equal.
    ASSERT_FALSE(golden.isEmpty()) << "golden file missing";
    EXPECT_EQ(file_bytes(path), golden);
}

TEST_F(LottieExportTest, HeldFramesShareOneAssetAndEveryFrameIsALayer) {
    held_drawing(1, 10);
    // A held picture is encoded once.
    std::atomic<int> encodes = 0;
    // Set after held_drawing, since make_scene replaces the controller and the hook with it. The
    // counter is atomic so that it stays right if frames are encoded on several threads.
    exporter->web_png_encoder = [&](const QImage& image) {
        ++encodes;
        return qimage_to_png(image);
    };
    const Json document = exported(dir.file(QStringLiteral("held.json")));
    EXPECT_EQ(encodes.load(), 1);
    ASSERT_EQ(document["assets"].size(), 1u);
    EXPECT_EQ(document["assets"][0]["id"], "image_0");
    EXPECT_EQ(document["op"], 10);
    ASSERT_EQ(document["layers"].size(), 10u);
    for (int k = 0; k < 10; ++k) {
        const Json& layer = document["layers"][static_cast<std::size_t>(k)];
        EXPECT_EQ(layer["refId"], "image_0");
        // Each layer is visible for one frame, with the out point exclusive: k = 3 shows from 3 up
        // to 4. The layer index counts from 1, the times from 0.
        EXPECT_EQ(layer["ip"], k);
        EXPECT_EQ(layer["op"], k + 1);
        EXPECT_EQ(layer["st"], k);
        EXPECT_EQ(layer["ind"], k + 1);
    }
    // A blank range, too, is one picture.
    make_scene(64, 64, 24, 1, 5, false);
    // The flag belongs to the new project, so it has to follow make_scene. No frame has a drawing
    // here, yet one asset is still expected rather than none.
    scene->transparent_background = true;
    EXPECT_EQ(exported(dir.file(QStringLiteral("blank.json")))["assets"].size(), 1u);
}

TEST_F(LottieExportTest, ANegativeRangeNamesProjectFramesAndCountsFromZero) {
    held_drawing(-3, 2);
    // Marker 4 has another place and colour than marker 0, so frame 0 cannot share the picture
    // held from -3.
    draw_marker(0, 4);
    const Json document = exported(dir.file(QStringLiteral("negative.json")));
    EXPECT_EQ(document["layers"][0]["nm"], "Frame -3");
    EXPECT_EQ(document["layers"][0]["ip"], 0);
    EXPECT_EQ(document["layers"][5]["nm"], "Frame 2");
    // The whole object is compared, so an added or missing key fails as well as a wrong value. The
    // source range keeps the project's own numbers, although the layer times start at 0.
    EXPECT_EQ(document["meta"], (Json{{"generator", "Ombrevale 2D"},
                                      {"format", "Raster-frame Lottie with embedded PNG assets"},
                                      {"sourceFrameStart", -3},
                                      {"sourceFrameEnd", 2}}));
    // -3..-1 hold the drawing keyed at -3; frame 0 has its own; the
    // project's first key at 1 holds its empty drawing through 2.
    std::vector<std::string> references;
    for (const Json& layer : document["layers"]) references.push_back(layer["refId"]);
    EXPECT_EQ(references, (std::vector<std::string>{"image_0", "image_0", "image_0", "image_1", "image_2", "image_2"}));
}

TEST_F(LottieExportTest, FractionsKeepTheirFractionalPart) {
    make_scene(1280, 720, 25, 1, 1, false);
    const QString path = dir.file(QStringLiteral("hd.json"));
    exported(path);
    const QByteArray text = file_bytes(path);
    // The rate and the halves 1280 / 2 and 720 / 2 must be written with ".0" although they are
    // whole numbers, while frame counts and sizes stay plain integers. Parsed JSON would compare
    // equal either way, so the raw text is checked.
    EXPECT_TRUE(text.startsWith(R"({"v":"5.12.2","fr":25.0,"ip":0,"op":1,"w":1280,"h":720,)"));
    EXPECT_TRUE(text.contains(R"("p":{"a":0,"k":[640.0,360.0,0]},"a":{"a":0,"k":[640.0,360.0,0]})"));
    EXPECT_FALSE(text.contains('\n'));
}

TEST_F(LottieExportTest, PooledCollectionGivesTheSerialBytesInFrameOrder) {
    make_scene(67, 65, 24, 1, 24);
    draw_marker(5, 0);  // frame 5 repeats frame 1
    const auto frames = exporter->_collect_embedded_frames(QStringLiteral("Collecting..."));
    ASSERT_TRUE(frames);
    ASSERT_EQ(frames->frame_payloads.size(), 24u);
    EXPECT_EQ(frames->payloads.size(), 23u);
    EXPECT_EQ(frames->frame_payloads[4], 0);
    for (int k = 0; k < 24; ++k) {
        // The expected bytes are made one frame at a time through _png_bytes. Each frame's payload
        // index must lead to its own picture, so results stored in the order they finish would
        // fail here.
        const QByteArray serial = exporter->_png_bytes(exporter->frame_image(1 + k));
        EXPECT_EQ(frames->payloads[static_cast<std::size_t>(frames->frame_payloads[static_cast<std::size_t>(k)])],
                  serial)
            << k;
    }
    const test::FakeProgress& progress = *seam.progress_dialogs.back();
    EXPECT_EQ(progress.options.label, QStringLiteral("Collecting..."));
    EXPECT_EQ(progress.options.minimum, 0);
    EXPECT_EQ(progress.options.maximum, 24);
    EXPECT_EQ(progress.options.minimum_duration_ms, 0);
    // The last value equals the maximum, so progress reached the end before the dialog closed.
    EXPECT_EQ(progress.values.back(), 24);
    EXPECT_TRUE(progress.closed);
}

TEST_F(LottieExportTest, TheCommandNamesTheFileAndReportsThroughTheStatus) {
    held_drawing(1, 2);
    hook_status();
    struct Case {
        const char* chosen;
        const char* written;
    };
    // Three forms of name: a foreign extension is replaced, an accepted one keeps its letter case,
    // and a bare name gets one added. The status shows the file name without its folder.
    for (const Case c : {Case{"anim.txt", "anim.json"}, Case{"anim.JSON", "anim.JSON"}, Case{"plain", "plain.json"}}) {
        SCOPED_TRACE(c.chosen);
        export_as(&ExportController::lottie_json, QString::fromLatin1(c.chosen),
                  {"Export Lottie JSON", "Ombrevale2D_Lottie.json", "Lottie JSON (*.json)"});
        EXPECT_TRUE(QFileInfo(dir.file(QString::fromLatin1(c.written))).isFile());
        EXPECT_EQ(statuses.back(), QStringLiteral("Lottie JSON exported: ") + QString::fromLatin1(c.written));
    }
    EXPECT_EQ(seam.progress_dialogs.back()->options.label, QStringLiteral("Building Lottie animation..."));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("anim.txt"))));
}

TEST_F(LottieExportTest, CancelWritesNothing) {
    held_drawing(1, 6);
    const QString path = dir.file(QStringLiteral("cancel.json"));
    seam.progress_cancel_from = 2;  // the third frame is never collected
    seam.file_names = {path};
    // Runs the full command rather than the export function, because the absence of a message box
    // after a cancel is part of what is checked.
    exporter->lottie_json();
    EXPECT_TRUE(seam.of_kind(QStringLiteral("message")).empty());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".tmp")));
    EXPECT_LT(seam.progress_dialogs.back()->values.size(), 6u);
    EXPECT_TRUE(seam.progress_dialogs.back()->closed);
}

TEST_F(LottieExportTest, FailuresKeepTheEarlierFileAndLeaveNoTemporary) {
    held_drawing(1, 3);
    const QString path = dir.file(QStringLiteral("anim.json"));
    ASSERT_TRUE(test::write_file(path, "{\"earlier\":true}"));
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString temporary_kind;  // what stays at "{path}.tmp"
    };
    // The order matters: the first case leaves a folder at the temporary path, and the second has
    // to remove it before it can reach the encoder.
    const Case cases[] = {
        {"temporary blocked by a folder", [&] { QDir(dir.path()).mkdir(QStringLiteral("anim.json.tmp")); }, "folder"},
        {"encoding fails",
         [&] {
             QDir(dir.file(QStringLiteral("anim.json.tmp"))).removeRecursively();
             // An empty array is how an encoder reports failure. The hook stays set for the rest
             // of the test.
             exporter->web_png_encoder = [](const QImage&) { return QByteArray(); };
         },
         "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // Cleared for each case, so the single message counted below belongs to this run.
        seam.requests.clear();
        seam.file_names = {path};
        exporter->lottie_json();
        const auto boxes = seam.of_kind(QStringLiteral("message"));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
        EXPECT_EQ(boxes[0].title, QStringLiteral("Ombrevale 2D"));
        EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("Lottie export failed.\n\n")))
            << boxes[0].text.toStdString();
        // The text must go on after the heading, so the user is given a reason. Its wording is
        // left open here because the blocked folder's reason is not fixed by the test.
        EXPECT_GT(boxes[0].text.size(), QStringLiteral("Lottie export failed.\n\n").size());
        EXPECT_EQ(file_bytes(path), QByteArray("{\"earlier\":true}"));
        const QFileInfo temporary(path + QStringLiteral(".tmp"));
        // The blocking folder must survive the failed export, while after the encoding failure
        // nothing may remain at that path.
        EXPECT_EQ(temporary.exists(), c.temporary_kind == QLatin1String("folder"));
    }
    // Requests were last cleared at the start of the second case, so this message is the encoding
    // failure and its exact words can be checked.
    EXPECT_EQ(seam.of_kind(QStringLiteral("message"))[0].text,
              QStringLiteral("Lottie export failed.\n\nA rendered frame could not be encoded as PNG"));
}

TEST_F(LottieExportTest, TheLottieSchemaValidatorAcceptsTheDocument) {
    const QString validator =
        QString::fromLocal8Bit(qgetenv("OV_TEST_FIXTURES")) +
        QStringLiteral("/../web/node_modules/@lottie-animation-community/lottie-specs/bin/validate.js");
    const QString node = test::installed_program("node");
    // A missing tool skips the test on a developer's machine but fails it in CI, so the check
    // cannot drop out there unnoticed.
    if (node.isEmpty() || !QFileInfo(validator).isFile()) {
        if (test::running_in_ci()) FAIL() << "node or the Lottie schema validator is not installed";
        GTEST_SKIP() << "node or the Lottie schema validator is not installed";
    }
    // The odd size has halves that are not whole numbers, 33.5 and 32.5, and the markers make the
    // four frames differ.
    make_scene(67, 65, 24, 1, 4);
    const QString path = dir.file(QStringLiteral("valid.json"));
    exported(path);
    const test::ProgramRun run = test::run_program(node, {validator, QStringLiteral("-q"), path});
    EXPECT_EQ(run.code, 0) << run.out.toStdString() << run.err.toStdString();
    // Success needs both an exit code of 0 and an empty JSON array on the output.
    EXPECT_EQ(run.out.trimmed(), QByteArray("[]"));
}

}  // namespace
}  // namespace ov
