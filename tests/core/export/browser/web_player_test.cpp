// Exported web files opened in headless Chromium, offline (the proxy is a
// closed loopback port): the player page's status, loop, pause and restart
// under virtual time, its pixels with WebGL and with the 2D canvas, and the
// Lottie document rendered by lottie-web.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include "../movie_export_fixture.h"
#include "core/export/export_controller.h"
#include "core/layers/raster_project.h"
#include "support/dialog_seam_fake.h"
#include "support/image_assert.h"
#include "support/outside_programs.h"
#include "support/script_fixture.h"

namespace ov {
namespace {

using test::file_bytes;

// Timers stand in for animation frames, which virtual time hardly runs.
const QByteArray FRAME_SHIM =
    "<script>window.requestAnimationFrame = function (cb) { return setTimeout(function () { "
    "cb(performance.now()); }, 16); };</script>";
// For screenshots: decode() resolves at once, so the first draw waits only for
// the pictures to load, which the browser's virtual time waits for, and not
// for a decoder thread running in real time past the time budget.
const QByteArray DECODE_SHIM =
    "<script>HTMLImageElement.prototype.decode = function () { return Promise.resolve(); };</script>";

class WebPlayerTest : public test::MovieExportTest {
protected:
    QString chromium;

    void SetUp() override {
        test::MovieExportTest::SetUp();
        chromium = test::installed_program("chromium");
        if (chromium.isEmpty()) {
            // On a build server a missing browser is a failure, so the suite cannot pass there by
            // skipping. Both macros return from SetUp, and GoogleTest then leaves out the test
            // body.
            if (test::running_in_ci()) FAIL() << "chromium is not installed";
            GTEST_SKIP() << "chromium is not installed";
        }
    }
    // One page load; extra arguments before the URL.
    test::ProgramRun browse(const QString& page, const QStringList& extra) {
        // File access between local pages is needed because Chromium otherwise treats file URLs as
        // foreign to one another: the status harness reads into its iframe, and the Lottie harness
        // requests anim.json. The profile lives in the test's directory, apart from the profile of
        // whoever runs the tests.
        QStringList arguments{QStringLiteral("--headless"),
                              QStringLiteral("--no-sandbox"),
                              QStringLiteral("--allow-file-access-from-files"),
                              QStringLiteral("--proxy-server=127.0.0.1:9"),
                              QStringLiteral("--no-first-run"),
                              QStringLiteral("--hide-scrollbars"),
                              QStringLiteral("--user-data-dir=") + dir.file(QStringLiteral("profile"))};
        arguments << extra << QUrl::fromLocalFile(page).toString();
        return test::run_program(chromium, arguments, 120000);
    }
    // The JSON a harness wrote into its <pre id="out">.
    static QJsonObject harness_output(const QByteArray& dom) {
        // Takes the text between the first marker and the next closing tag. A missing marker or
        // text that is no JSON object gives an empty object, which callers must check before
        // reading values. The dumped DOM writes &, < and > as entities, so harness results should
        // keep free of them.
        const QByteArray start("<pre id=\"out\">");
        const qsizetype from = dom.indexOf(start);
        if (from < 0) return {};
        const qsizetype to = dom.indexOf("</pre>", from);
        return QJsonDocument::fromJson(dom.mid(from + start.size(), to - from - start.size())).object();
    }
    // The exported page, with the shim at the head of a copy beside it.
    QString player_copy(const QString& page, const QByteArray& more_shims = {}) {
        QByteArray text = file_bytes(page);
        // The shims go first in the head so that they are in place before the page's own scripts
        // run. The match is literal: a page without a plain <head> tag would be copied without
        // them.
        text.replace("<head>", "<head>\n" + FRAME_SHIM + more_shims);
        // The status harness loads its iframe by this fixed name, so the two must change together.
        const QString copy = dir.file(QStringLiteral("player.html"));
        test::write_file(copy, text);
        return copy;
    }
};

TEST_F(WebPlayerTest, StatusLoopsPausesResumesAndRestarts) {
    // Frames 10 to 33 are 33 - 10 + 1 = 24 frames, which at 24 frames per second makes a loop of
    // one second. Starting at 10 tells scene frame numbers apart from indices that count from
    // zero.
    make_scene(64, 64, 24, 10, 33);
    const QString page = dir.file(QStringLiteral("anim.html"));
    ASSERT_TRUE(exporter->_export_html5_file(page)->first);
    player_copy(page);
    const QString harness = dir.file(QStringLiteral("harness.html"));
    // The harness polls the player's status every 4 ms and logs each change with its time. Its
    // steps count from the first status seen: at 1300 ms, past one full loop, it pauses; at 1800
    // ms it notes that the frame held and resumes; at 1850 ms it reads the resumed frame; at 2100
    // ms it restarts. Until the iframe has loaded, text() returns an empty string. The result is
    // written in one go at the end, so a run that stalls halfway leaves the output empty.
    test::write_file(harness, R"HTML(<!doctype html><html><body>
<iframe id="player" src="player.html" width="300" height="300"></iframe>
<pre id="out"></pre>
<script>
var frame = document.getElementById("player");
var log = [], last = "", first = null, step = 0, result = {};
function doc() { return frame.contentDocument; }
function text(id) { try { return doc().getElementById(id).textContent; } catch (e) { return ""; } }
function click(id) { doc().getElementById(id).click(); }
var timer = setInterval(function () {
  var now = performance.now(), status = text("status");
  if (status && status !== last) { log.push([Math.round(now), status]); last = status; }
  if (first === null) { if (status) first = now; return; }
  var t = now - first;
  if (step === 0 && t >= 1300) { click("play"); result.paused = text("status"); result.pausedButton = text("play"); step = 1; }
  else if (step === 1 && t >= 1800) { result.afterWait = text("status"); click("play"); result.resumedButton = text("play"); step = 2; }
  else if (step === 2 && t >= 1850) { result.resumed = text("status"); step = 3; }
  else if (step === 3 && t >= 2100) {
    click("restart"); result.restartButton = text("play"); step = 4;
    // The player's own frame callback, registered before this one, runs
    // first in the next animation frame and shows the restarted frame.
    frame.contentWindow.requestAnimationFrame(function () { result.restarted = text("status"); });
  }
  else if (step === 4 && result.restarted !== undefined) {
    result.log = log;
    document.getElementById("out").textContent = JSON.stringify(result); clearInterval(timer); step = 5;
  }
}, 4);
</script></body></html>)HTML");
    // The last step comes shortly after 2100 ms of virtual time from the first status, so 6000 ms
    // leaves room for loading before the DOM is dumped.
    const test::ProgramRun run =
        browse(harness, {QStringLiteral("--virtual-time-budget=6000"), QStringLiteral("--dump-dom")});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const QJsonObject out = harness_output(run.out);
    ASSERT_FALSE(out.isEmpty()) << run.out.toStdString();
    const QJsonArray log = out.value("log").toArray();
    // One pass gives 24 entries, and the return to frame 10 and the frame after it make 26. The
    // 1300 ms before the pause hold about 31 frame steps.
    ASSERT_GE(log.size(), 26);
    EXPECT_EQ(log[0].toArray()[1].toString(), QStringLiteral("Frame 10 / 33"));
    // The loop comes back to frame 10 after one second.
    int again = -1;
    // Starts at 1 because entry 0 is frame 10 itself.
    for (int i = 1; i < log.size(); ++i)
        if (log[i].toArray()[1].toString() == QLatin1String("Frame 10 / 33")) {
            again = i;
            break;
        }
    // Also guards the index again - 1 below, as again stays -1 when the loop did not come round.
    ASSERT_GT(again, 0);
    EXPECT_EQ(log[again - 1].toArray()[1].toString(), QStringLiteral("Frame 33 / 33"));
    // 24 frames at 24 per second last 1000 ms. The slack takes up the 4 ms polling and the 16 ms
    // timers that replace animation frames.
    EXPECT_NEAR(log[again].toArray()[0].toDouble() - log[0].toArray()[0].toDouble(), 1000.0, 60.0);

    // Paused, the frame holds; resumed, it goes on from there.
    const auto frame_of = [](const QString& status) { return status.section(QLatin1Char(' '), 1, 1).toInt(); };
    EXPECT_EQ(out.value("pausedButton").toString(), QStringLiteral("Play"));
    EXPECT_EQ(out.value("afterWait").toString(), out.value("paused").toString());
    EXPECT_EQ(out.value("resumedButton").toString(), QStringLiteral("Pause"));
    // The second word of the status is the frame, so "Frame 17 / 33" gives 17.
    const int paused = frame_of(out.value("paused").toString());
    const int resumed = frame_of(out.value("resumed").toString());
    // The status is read about 50 ms after resuming while a frame lasts about 42 ms, so the player
    // may stand on the same frame or one or two further. Pausing after about 31 steps lands near
    // 10 + 31 - 24 = 17, for which 17, 18 and 19 pass. After 33 comes 10.
    const int next = paused == 33 ? 10 : paused + 1;
    EXPECT_TRUE(resumed == paused || resumed == next || resumed == next + 1) << paused << " then " << resumed;
    EXPECT_EQ(out.value("restartButton").toString(), QStringLiteral("Pause"));
    EXPECT_EQ(out.value("restarted").toString(), QStringLiteral("Frame 10 / 33"));
}

// Where the canvas shows in a screenshot: its left edge past the padding, its
// top the first pixel of the frame's white top row in a column it leaves
// white.
QPoint canvas_origin(const QImage& shot, int padding, int white_column) {
    // Walks down one column until all three channels exceed 240. The page above the canvas must
    // therefore be darker than that. The x is taken from the padding and not measured; a y of -1
    // means that no such pixel was found.
    for (int y = 0; y < shot.height(); ++y) {
        const QColor c = shot.pixelColor(padding + white_column, y);
        if (c.red() > 240 && c.green() > 240 && c.blue() > 240) return {padding, y};
    }
    return {-1, -1};
}

TEST_F(WebPlayerTest, TheFirstFrameShowsAtItsOwnSizeWithWebGlAndWith2d) {
    // Wider than the narrowest headless window (500).
    make_scene(520, 120, 24, 1, 1, false);
    QImage drawing(520, 120, QImage::Format_ARGB32);
    drawing.fill(Qt::transparent);
    {
        // The two solid blocks differ in colour, size and corner, so a flipped or mirrored picture
        // cannot match. The half-transparent one checks blending. The inner scope ends the painter
        // before the image is handed to the scene.
        QPainter painter(&drawing);
        painter.fillRect(0, 0, 30, 20, QColor(220, 30, 30));         // top left
        painter.fillRect(470, 90, 50, 30, QColor(30, 60, 220));      // bottom right
        painter.fillRect(90, 10, 20, 60, QColor(40, 180, 60, 128));  // half transparent
    }
    scene->set_frame_image(1, scene->active_layer().id, drawing);
    // The expected picture comes from the exporter's own render, so the test compares the browser
    // with what was exported and not with colours worked out by hand.
    const QImage expected = exporter->frame_image(1).convertToFormat(QImage::Format_ARGB32);
    const QString page = dir.file(QStringLiteral("still.html"));
    ASSERT_TRUE(exporter->_export_html5_file(page)->first);
    const QString copy = player_copy(page, DECODE_SHIM);

    // Both turns load the same copy and differ in the browser flag alone, so a mismatch in one of
    // them points to that drawing path.
    for (const bool webgl : {true, false}) {
        SCOPED_TRACE(webgl ? "WebGL" : "2D canvas");
        const QString shot_path = dir.file(webgl ? QStringLiteral("webgl.png") : QStringLiteral("canvas.png"));
        // 552 is the 520 wide canvas plus 16 pixels of padding on both sides, so the page has no
        // reason to shrink it.
        QStringList extra{QStringLiteral("--virtual-time-budget=1000"), QStringLiteral("--window-size=552,400"),
                          QStringLiteral("--screenshot=") + shot_path};
        // Takes WebGL away from the page, which then has to draw through its 2D canvas.
        if (!webgl) extra << QStringLiteral("--disable-3d-apis");
        const test::ProgramRun run = browse(copy, extra);
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        // A missing screenshot loads as a null image and stays null through the conversion, so the
        // check below still catches it.
        const QImage shot = QImage(shot_path).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(shot.isNull());
        // Any other width would mean that screenshot pixels and page pixels differ, and the
        // lookups below would miss.
        ASSERT_EQ(shot.width(), 552);
        // Column 60 of the picture lies between the red block, which ends at 29, and the green
        // one, which starts at 90, so it is white from the top row down.
        const QPoint origin = canvas_origin(shot, 16, 60);
        ASSERT_GE(origin.y(), 0);
        // 1:1, the top row at the top: every pixel within 2 per channel.
        int worst = 0;
        QPoint where;
        for (int y = 0; y < expected.height(); ++y) {
            for (int x = 0; x < expected.width(); ++x) {
                const QColor e = expected.pixelColor(x, y);
                const QColor a = shot.pixelColor(origin + QPoint(x, y));
                // The largest channel difference counts, not the sum, so 2 is the limit for red,
                // green and blue alike.
                const int d = std::max(
                    {std::abs(e.red() - a.red()), std::abs(e.green() - a.green()), std::abs(e.blue() - a.blue())});
                // Keeping the worst pixel gives one message with a position instead of up to 520 *
                // 120 failures. On a tie the first in reading order stays.
                if (d > worst) {
                    worst = d;
                    where = {x, y};
                }
            }
        }
        EXPECT_LE(worst, 2) << "at " << where.x() << "," << where.y();
        // Nothing of the picture past its right edge: the page shows there.
        EXPECT_LT(shot.pixelColor(origin + QPoint(520, 60)).red(), 100);
    }
}

TEST_F(WebPlayerTest, LottieWebRendersEachFrameAsItsPicture) {
    const QString lottie = QString::fromLocal8Bit(qgetenv("OV_TEST_FIXTURES")) +
                           QStringLiteral("/../web/node_modules/lottie-web/build/player/lottie.min.js");
    // With the variable unset the path begins at the root and names no file, so that case ends
    // here too.
    if (!QFileInfo(lottie).isFile()) {
        if (test::running_in_ci()) FAIL() << "lottie-web is not installed (npm ci --prefix tests/web)";
        GTEST_SKIP() << "lottie-web is not installed";
    }
    // Unequal sides make swapped width and height show up in the pixel positions.
    make_scene(67, 65, 24, 1, 5);
    const QString json = dir.file(QStringLiteral("anim.json"));
    ASSERT_TRUE(exporter->_export_lottie_file(json)->first);
    const QString harness = dir.file(QStringLiteral("lottie.html"));
    // The harness requests anim.json, the file exported beside it, and draws into its own canvas
    // context so that it can read the pixels back. The second argument of goToAndStop makes k a
    // frame number and not a time. The output stays empty until the animation has loaded, which
    // the size check on the frames then reports.
    test::write_file(harness,
                     "<!doctype html><html><body><canvas id=\"stage\" width=\"67\" height=\"65\"></canvas>"
                     "<pre id=\"out\"></pre><script src=\"" +
                         QUrl::fromLocalFile(lottie).toEncoded() + R"HTML("></script>
<script>
var canvas = document.getElementById("stage");
var context = canvas.getContext("2d");
var request = new XMLHttpRequest();
request.open("GET", "anim.json");
request.onload = function () {
  var animation = lottie.loadAnimation({renderer: "canvas", loop: false, autoplay: false,
    animationData: JSON.parse(request.responseText),
    rendererSettings: {context: context, clearCanvas: true}});
  animation.addEventListener("DOMLoaded", function () {
    var frames = [];
    for (var k = 0; k < 5; k++) {
      animation.goToAndStop(k, true);
      frames.push(Array.from(context.getImageData(0, 0, canvas.width, canvas.height).data));
    }
    document.getElementById("out").textContent = JSON.stringify({frames: frames});
  });
};
request.send();
</script></body></html>)HTML");
    const test::ProgramRun run =
        browse(harness, {QStringLiteral("--virtual-time-budget=3000"), QStringLiteral("--dump-dom")});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const QJsonArray frames = harness_output(run.out).value("frames").toArray();
    // The dump can hold five arrays of 17420 numbers, so the message is cut short.
    ASSERT_EQ(frames.size(), 5) << run.out.left(2000).toStdString();
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        const QJsonArray pixels = frames[k].toArray();
        // 67 * 65 * 4 = 17420 values. This must hold before the points below are used as indices.
        ASSERT_EQ(pixels.size(), 67 * 65 * 4);
        // The animation counts its frames from 0 and the scene from 1.
        const QImage expected = exporter->frame_image(1 + k).convertToFormat(QImage::Format_ARGB32);
        const QRect marker = test::marker_rect(k, expected.size());
        // Besides the marker, the fixed points include the bottom left and top right pixels, where
        // a picture shifted or scaled by a pixel would show first.
        for (const QPoint p : {marker.center(), marker.topLeft(), QPoint(60, 60), QPoint(0, 64), QPoint(66, 0)}) {
            // Four values per pixel, row after row: point (60, 60) starts at (60 * 67 + 60) * 4 =
            // 16320.
            const int i = (p.y() * 67 + p.x()) * 4;
            const QColor actual(pixels[i].toInt(), pixels[i + 1].toInt(), pixels[i + 2].toInt(), pixels[i + 3].toInt());
            EXPECT_TRUE(test::colors_near(expected.pixelColor(p), actual, 2)) << p.x() << "," << p.y();
        }
    }
}

}  // namespace
}  // namespace ov
