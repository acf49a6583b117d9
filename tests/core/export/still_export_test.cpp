// The still exports: the still writer by suffix read back by Qt, ImageMagick
// and poppler; the current frame PNG, the advanced still and the active layer
// through their dialogs and boxes; the per-layer pieces; visible layers.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <stdexcept>

#include "core/export/export_still_files.h"
#include "still_fixture.h"

namespace ov {
namespace {

using test::images_near;
using test::LayeredScene;
using test::ProgramRun;
using test::read_image;
using test::run_program;
using test::SeamedExporter;
using test::TempDir;

const QString APP = QStringLiteral("Ombrevale 2D");

// A transparent 96 x 64 scene whose one layer covers its left half, partly
// half transparent.
struct ClearScene {
    std::unique_ptr<RasterProject> scene = std::make_unique<RasterProject>(96, 64, 24);
    ClearScene() {
        // The background colour is set although the background is transparent: types without
        // transparency, JPEG and BMP, show it under the empty right half.
        scene->transparent_background = true;
        scene->background_color = QStringLiteral("#3366CC");
        QImage drawing = test::patch(*scene, QRect(0, 0, 48, 64), QColor(200, 40, 20));
        QPainter painter(&drawing);
        // Source mode replaces the red instead of blending over it, so the lower half ends up
        // green with alpha 128. The default mode would leave it opaque.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(0, 32, 48, 32, QColor(20, 160, 60, 128));
        scene->set_frame_image(1, scene->active_layer().id, drawing);
        // The space and the exclamation mark give safe_file_stem() something to change; the
        // proposed file name becomes My_Layer.png.
        scene->active_layer().name = QStringLiteral("My Layer!");
    }
};

// Pixels away from the edges of the drawing, where lossy types and page
// renderers may blur.
::testing::AssertionResult samples_near(const QImage& expected, const QImage& actual, int tolerance) {
    // Two points each in the opaque upper part, the half transparent lower part and the empty
    // right half. Those at x = 40 are still eight pixels away from the border at x = 48.
    const QPoint samples[] = {{10, 10}, {40, 20}, {10, 50}, {40, 60}, {60, 10}, {90, 50}};
    // Compared with straight alpha, as a premultiplied channel shrinks with the alpha: green 160
    // at alpha 128 would be stored as about 80, and an error in alpha would show up as a colour
    // error too.
    const QImage straight_expected = expected.convertToFormat(QImage::Format_ARGB32);
    const QImage straight_actual = actual.convertToFormat(QImage::Format_ARGB32);
    for (const QPoint& at : samples) {
        const QColor e = QColor::fromRgba(straight_expected.pixel(at));
        const QColor a = QColor::fromRgba(straight_actual.pixel(at));
        const int alpha = std::abs(e.alpha() - a.alpha());
        // A fully transparent pixel has no visible colour, and writers may store any value there,
        // so only its alpha is compared.
        const bool colour_counts = e.alpha() > 0;
        if (alpha > tolerance ||
            (colour_counts && (std::abs(e.red() - a.red()) > tolerance || std::abs(e.green() - a.green()) > tolerance ||
                               std::abs(e.blue() - a.blue()) > tolerance)))
            return ::testing::AssertionFailure()
                   << "at (" << at.x() << ", " << at.y() << ") expected " << e.name(QColor::HexArgb).toStdString()
                   << " got " << a.name(QColor::HexArgb).toStdString();
    }
    return ::testing::AssertionSuccess();
}

// ---- Helpers ----------------------------------------------------------------------------

TEST(StillFilesTest, NumbersAndStemsMakeTheFileNames) {
    // The width is a minimum and includes the sign: -5 at width 4 becomes -005, while 12345 at
    // width 4 keeps all its digits instead of being cut.
    const std::tuple<int, int, const char*> numbers[] = {{7, 4, "0007"},     {-5, 4, "-005"},     {1, 6, "000001"},
                                                         {-12, 6, "-00012"}, {12345, 4, "12345"}, {3, 3, "003"}};
    for (const auto& [number, width, text] : numbers) EXPECT_EQ(padded_number(number, width), QLatin1String(text));
    // A run of characters that cannot stay turns into a single underscore, and underscores at the
    // ends go: "a  &  b" gives a_b. Underscores already inside a name stay, so __a__b__ gives
    // a__b. A name with nothing usable gives an empty stem, and callers need a name of their own
    // for that case.
    const std::pair<const char*, const char*> stems[] = {
        {"My Layer!", "My_Layer"},
        {"Ink", "Ink"},
        {"", ""},
        {"!!!", ""},
        {"a  &  b", "a_b"},
        {"_x_", "x"},
        {"v1.2-final", "v1.2-final"},
        {"\xc3\xa9t\xc3\xa9", "t"},
        {"__a__b__", "a__b"},
    };
    for (const auto& [name, stem] : stems)
        EXPECT_EQ(safe_file_stem(QString::fromUtf8(name)), QLatin1String(stem)) << name;
}

// ---- The still writer -------------------------------------------------------------------

struct StillCase {
    const char* suffix;
    const char* qt_format;  // what Qt reads back
    bool keeps_alpha;
    // Picks the comparison: each pixel exactly, or a few sample points within a tolerance. BMP is
    // lossless although it drops transparency, so it is compared exactly against the frame on its
    // background.
    bool lossless;
};
const StillCase STILLS[] = {
    {"png", "png", true, true},  {"jpg", "jpeg", false, false}, {"jpeg", "jpeg", false, false},
    {"tif", "tiff", true, true}, {"tiff", "tiff", true, true},  {"webp", "webp", true, false},
    {"bmp", "bmp", false, true},
};

TEST(StillWriterTest, EachRasterTypeKeepsItsSizeAndTransparencyAsTheAdvancedStillWritesIt) {
    OV_REQUIRE_PROGRAM(identify, "identify");
    ClearScene clear;
    SeamedExporter run(clear.scene.get());
    TempDir dir;
    for (const StillCase& still : STILLS) {
        SCOPED_TRACE(still.suffix);
        const QString path = dir.file(QStringLiteral("frame.") + QLatin1String(still.suffix));
        run.seam.file_names.push_back(path);
        run.exporter.advanced_still();
        const auto boxes = run.boxes();
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back().icon, QMessageBox::Information);
        EXPECT_EQ(boxes.back().text, QStringLiteral("Export completed.\n\n") + path);

        QImageReader reader(path);
        EXPECT_EQ(reader.format(), QByteArray(still.qt_format));
        const QImage back = reader.read();
        ASSERT_FALSE(back.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(back.size(), QSize(96, 64));
        // A reader other than Qt checks the file as well. %A tells whether the alpha channel is
        // on, and only the answer False is compared.
        const ProgramRun listed = run_program(identify, {QStringLiteral("-format"), QStringLiteral("%w %h %A"), path});
        ASSERT_EQ(listed.code, 0) << listed.err.toStdString();
        const QStringList fields = QString::fromUtf8(listed.out).split(QLatin1Char(' '));
        ASSERT_EQ(fields.size(), 3);
        EXPECT_EQ(fields[0], QStringLiteral("96"));
        EXPECT_EQ(fields[1], QStringLiteral("64"));
        // x = 80 lies right of the drawing, which ends at x = 47, so this pixel shows only the
        // background or nothing.
        const QColor right = back.pixelColor(80, 10);
        if (still.keeps_alpha) {
            EXPECT_NE(fields[2], QStringLiteral("False"));
            EXPECT_TRUE(back.hasAlphaChannel());
            EXPECT_EQ(right.alpha(), 0);
            // This point lies in the half transparent part with alpha 128. Lossy WebP may move it
            // by up to 3.
            EXPECT_NEAR(back.pixelColor(10, 50).alpha(), 128, still.lossless ? 0 : 3);
        } else {
            // The background lies under what has no transparency.
            EXPECT_EQ(fields[2], QStringLiteral("False"));
            EXPECT_EQ(right.alpha(), 255);
            EXPECT_NEAR(right.red(), 0x33, 3);
            EXPECT_NEAR(right.green(), 0x66, 3);
            EXPECT_NEAR(right.blue(), 0xCC, 3);
        }
        // The second argument puts the background under the frame for types that cannot keep
        // transparency, so the expected image matches what such a file can hold.
        const QImage expected = run.exporter.frame_image(1, !still.keeps_alpha);
        if (still.lossless) {
            EXPECT_TRUE(images_near(expected, back.convertToFormat(QImage::Format_ARGB32_Premultiplied), 0));
        } else {
            EXPECT_TRUE(samples_near(expected, back, 8));
        }
    }
}

TEST(StillWriterTest, ThePdfIsOnePageOfTheCanvasInPointsWithItsTransparency) {
    OV_REQUIRE_PROGRAM(pdfinfo, "pdfinfo");
    OV_REQUIRE_PROGRAM(pdftocairo, "pdftocairo");
    ClearScene clear;
    SeamedExporter run(clear.scene.get());
    TempDir dir;
    const QString pdf = dir.file(QStringLiteral("frame.pdf"));
    run.seam.file_names.push_back(pdf);
    run.exporter.advanced_still();
    ASSERT_EQ(run.boxes().back().text, QStringLiteral("Export completed.\n\n") + pdf);
    const ProgramRun info = run_program(pdfinfo, {pdf});
    ASSERT_EQ(info.code, 0) << info.err.toStdString();
    const QString text = QString::fromUtf8(info.out);
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Page size:\\s+96 x 64 pts")))) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
    // At 72 dots per inch one point is one pixel, so the drawn page is 96 x 64 again and can be
    // compared at the same points. -singlefile leaves the page number out of the name, giving
    // page.png.
    const ProgramRun drawn = run_program(
        pdftocairo, {QStringLiteral("-png"), QStringLiteral("-transp"), QStringLiteral("-r"), QStringLiteral("72"),
                     QStringLiteral("-singlefile"), pdf, dir.file(QStringLiteral("page"))});
    ASSERT_EQ(drawn.code, 0) << drawn.err.toStdString();
    EXPECT_TRUE(samples_near(run.exporter.frame_image(1), read_image(dir.file(QStringLiteral("page.png"))), 3));

    // A canvas near A4 stays its own size, and the resolution sets the points
    // (Qt keeps whole points).
    const QImage a4(595, 842, QImage::Format_ARGB32_Premultiplied);
    // Points are pixels x 72 / dpi. At 144, 595 x 72 / 144 = 297.5 is rounded to 298 and 842
    // becomes 421. A resolution of 0 counts as 72, and 10 is raised to 36: 595 x 72 / 36 = 1190.
    const std::pair<int, const char*> pages[] = {{144, "298 x 421 pts"}, {0, "595 x 842 pts"}, {10, "1190 x 1684 pts"}};
    for (const auto& [dpi, size] : pages) {
        run.exporter._export_pdf(a4, pdf, dpi);
        const QString listed = QString::fromUtf8(run_program(pdfinfo, {pdf}).out);
        // pdfinfo may add a paper name such as (A4) after the size, so only the start of the text
        // is compared.
        EXPECT_TRUE(listed.contains(QStringLiteral("Page size:")) &&
                    listed.section(QStringLiteral("Page size:"), 1).trimmed().startsWith(QLatin1String(size)))
            << dpi << ": " << listed.toStdString();
    }
}

TEST(StillWriterTest, RefusalsNameTheSuffixTheTypeOrTheFile) {
    ClearScene clear;
    SeamedExporter run(clear.scene.get());
    TempDir dir;
    const QImage frame = run.exporter.frame_image(1);
    // The suffix is lower-cased before it reaches the message, so frame.GIF is reported as .gif. A
    // name with no suffix is reported as unknown here; advanced_still() adds a suffix before it
    // writes.
    const std::pair<const char*, const char*> refused[] = {
        {"frame.gif", "Unsupported still-image format: .gif"},
        {"frame.GIF", "Unsupported still-image format: .gif"},
        {"frame", "Unsupported still-image format: unknown"},
    };
    for (const auto& [name, message] : refused) {
        EXPECT_EQ(test::error_of([&] { run.exporter._write_still(frame, dir.file(QLatin1String(name))); }), message);
        EXPECT_FALSE(QFileInfo::exists(dir.file(QLatin1String(name))));
    }
    // An image with no pixels makes Qt's JPEG encoder fail while the path itself is fine.
    EXPECT_EQ(test::error_of([&] { run.exporter._write_still(QImage(), dir.file(QStringLiteral("empty.jpg"))); }),
              "Qt could not write JPEG output");
    EXPECT_EQ(test::error_of([] { ExportController::_image_png_bytes(QImage()); }), "Could not encode PNG image data");
    // Upper-case suffixes choose their type too.
    run.exporter._write_still(frame, dir.file(QStringLiteral("UPPER.TIFF")));
    EXPECT_EQ(QImageReader(dir.file(QStringLiteral("UPPER.TIFF"))).format(), QByteArray("tiff"));
}

// ---- The advanced still -----------------------------------------------------------------

TEST(AdvancedStillTest, AsksWithItsFiltersAndDefaultsToALayeredPsd) {
    OV_REQUIRE_PROGRAM(identify, "identify");
    LayeredScene fixture;
    fixture.scene->current_frame = 7;
    SeamedExporter run(fixture.scene.get());
    TempDir dir;
    // No file name is queued, which the seam treats as a dismissed dialog; only the request itself
    // is left to check.
    run.exporter.advanced_still();  // cancelled
    run.expect_save_dialog(
        QStringLiteral("Export Current Frame"), QStringLiteral("frame_0007.psd"),
        QStringLiteral("Layered Photoshop PSD (*.psd);;Layered SVG (*.svg);;PDF Document (*.pdf);;PNG Image "
                       "(*.png);;JPEG Image (*.jpg *.jpeg);;TIFF Image (*.tif *.tiff);;WebP Image (*.webp);;"
                       "Bitmap Image (*.bmp)"));
    EXPECT_TRUE(run.boxes().empty());

    // No suffix: a layered PSD; the filter chosen does not matter.
    fixture.scene->current_frame = 1;
    run.seam.file_names.push_back(dir.file(QStringLiteral("poster")));
    run.seam.selected_filters.push_back(QStringLiteral("PNG Image (*.png)"));
    run.exporter.advanced_still();
    const QString psd = dir.file(QStringLiteral("poster.psd"));
    EXPECT_EQ(run.boxes().back().text, QStringLiteral("Export completed.\n\n") + psd);
    // identify can list a PSD as several images, the merged one and the layers, so the output is
    // searched and not compared whole.
    const ProgramRun listed = run_program(identify, {psd});
    ASSERT_EQ(listed.code, 0) << listed.err.toStdString();
    EXPECT_TRUE(listed.out.contains("PSD"));

    // ".svg" writes the layered SVG.
    run.seam.file_names.push_back(dir.file(QStringLiteral("poster.SVG")));
    run.exporter.advanced_still();
    QFile svg(dir.file(QStringLiteral("poster.SVG")));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    // Finding a layer's name shows that the layered form was written. It also shows that the
    // upper-case suffix chose SVG and was kept in the file name.
    EXPECT_TRUE(svg.readAll().contains("data-layer-name=\"Half\""));
}

TEST(AdvancedStillTest, FailuresShowTheirTextAndLeaveNoCrash) {
    ClearScene clear;
    SeamedExporter run(clear.scene.get());
    TempDir dir;
    const QString blocked = dir.file(QStringLiteral("blocked.png"));
    ASSERT_TRUE(QDir().mkpath(blocked));
    // Three ways to fail: a type that is not supported, a folder sitting where the file should go,
    // and a parent folder that does not exist. The last two report only the file name, not the
    // whole path.
    const std::pair<QString, QString> cases[] = {
        {dir.file(QStringLiteral("frame.gif")), QStringLiteral("Unsupported still-image format: .gif")},
        {blocked, QStringLiteral("Could not write blocked.png")},
        {dir.file(QStringLiteral("missing/frame.psd")), QStringLiteral("Could not write frame.psd")},
    };
    for (const auto& [path, error] : cases) {
        SCOPED_TRACE(path.toStdString());
        // boxes() reads the recorded requests, so they are cleared to count only the box of this
        // path.
        run.seam.requests.clear();
        run.seam.file_names.push_back(path);
        run.exporter.advanced_still();
        const auto boxes = run.boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
        EXPECT_EQ(boxes[0].title, APP);
        EXPECT_EQ(boxes[0].text, QStringLiteral("The still image could not be exported.\n\n") + error);
    }
    EXPECT_TRUE(QFileInfo(blocked).isDir());
    // A failed still is told through its box alone and leaves last_outcome() at ok.
    EXPECT_TRUE(run.exporter.last_outcome().ok);
}

TEST(AdvancedStillTest, AFailedPreparationShowsItsDetailAndAsksNothing) {
    ClearScene clear;
    SeamedExporter run(clear.scene.get());
    // The dialogs hook is passed along with the throwing one so that the error box still lands in
    // this seam, where it can be counted.
    run.exporter.set_hooks(
        {.sync_text_editor = [] { throw std::runtime_error("editor gone"); }, .dialogs = [&run] { return &run.seam; }});
    for (void (ExportController::*command)() :
         {&ExportController::current_png, &ExportController::advanced_still, &ExportController::png_sequence}) {
        run.seam.requests.clear();
        (run.exporter.*command)();
        // requests holds file and folder dialogs as well as boxes, so a count of one proves that
        // no dialog was opened before the failure box.
        ASSERT_EQ(run.seam.requests.size(), 1u);
        EXPECT_EQ(run.seam.requests[0].icon, QMessageBox::Critical);
        EXPECT_EQ(run.seam.requests[0].text,
                  QStringLiteral("Could not finalize the active text edit before export: editor gone"));
    }
}

// ---- The current frame PNG --------------------------------------------------------------

TEST(CurrentPngTest, WritesTheFrameAsPngUnderItsProposedName) {
    ClearScene clear;
    RasterProject& scene = *clear.scene;
    SeamedExporter run(&scene);
    TempDir dir;
    // Each row is the frame, the proposed name, the name answered and the name written. A suffix
    // other than .png is kept and .png added after it, so shot.jpg becomes shot.jpg.png; .PNG
    // already counts and stays.
    const std::tuple<int, const char*, const char*, const char*> cases[] = {
        {7, "frame_0007.png", "shot", "shot.png"},
        {-5, "frame_-005.png", "Shot.PNG", "Shot.PNG"},
        {1, "frame_0001.png", "shot.jpg", "shot.jpg.png"},
    };
    for (const auto& [frame, proposal, answer, written] : cases) {
        SCOPED_TRACE(proposal);
        scene.current_frame = frame;
        run.seam.requests.clear();
        run.seam.file_names.push_back(dir.file(QLatin1String(answer)));
        run.exporter.current_png();
        run.expect_save_dialog(QStringLiteral("Export Current Frame"), QLatin1String(proposal),
                               QStringLiteral("PNG Image (*.png)"));
        EXPECT_TRUE(run.boxes().empty());
        const QString path = dir.file(QLatin1String(written));
        EXPECT_EQ(QImageReader(path).format(), QByteArray("png"));
        EXPECT_IMAGES_EQ(run.exporter.frame_image(frame), read_image(path));
    }
    // Qt's default PNG settings, not the project's quality 3.
    QFile file(dir.file(QStringLiteral("shot.png")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // shot.png came from the first row, frame 7, while the loop leaves the scene on frame 1.
    scene.current_frame = 7;
    // Comparing bytes, not pixels, also catches a change in compression, which a decoded image
    // would hide.
    EXPECT_EQ(file.readAll(), ExportController::_image_png_bytes(run.exporter.frame_image(7)));

    // A folder in the way.
    const QString blocked = dir.file(QStringLiteral("blocked.png"));
    ASSERT_TRUE(QDir().mkpath(blocked));
    run.seam.requests.clear();
    run.seam.file_names.push_back(blocked);
    run.exporter.current_png();
    const auto boxes = run.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes[0].text, QStringLiteral("The PNG frame could not be written."));
}

// ---- The active layer -------------------------------------------------------------------

TEST(ActiveLayerStillTest, ProposesTheSafeStemAndWritesTheLayerAlone) {
    OV_REQUIRE_PROGRAM(identify, "identify");
    ClearScene clear;
    RasterProject& scene = *clear.scene;
    scene.transparent_background = false;  // the layer alone never gets it
    scene.active_layer().opacity = 0.5;
    SeamedExporter run(&scene);
    TempDir dir;
    run.exporter.active_layer_still();
    run.expect_save_dialog(
        QStringLiteral("Export Active Layer"), QStringLiteral("My_Layer.png"),
        QStringLiteral("PNG Image (*.png);;PSD Composite (*.psd);;SVG Image (*.svg);;PDF Document (*.pdf);;"
                       "JPEG Image (*.jpg *.jpeg);;TIFF Image (*.tif *.tiff);;WebP Image (*.webp);;Bitmap "
                       "Image (*.bmp)"));
    // Nothing of "!!" survives safe_file_stem(), so the proposal falls back to layer.png.
    scene.active_layer().name = QStringLiteral("!!");
    run.seam.file_names.push_back(dir.file(QStringLiteral("alone")));
    run.exporter.active_layer_still();
    EXPECT_EQ(run.seam.of_kind(QStringLiteral("save_file")).back().dir, QStringLiteral("layer.png"));
    EXPECT_TRUE(run.boxes().empty());

    // Without a suffix: PNG, with the opacity baked in and nothing under it.
    const QImage faded = run.exporter._layer_export_image(scene.active_layer(), true);
    // The point (10, 10) is opaque in the drawing; at opacity 0.5 its alpha is 255 x 0.5 = 127.5,
    // so 127 to 129 is accepted.
    EXPECT_NEAR(qAlpha(faded.pixel(10, 10)), 128, 1);
    EXPECT_EQ(qAlpha(faded.pixel(80, 10)), 0);
    EXPECT_IMAGES_EQ(faded, read_image(dir.file(QStringLiteral("alone.png"))));

    // JPEG and BMP get no background: transparent pixels as the writer turns them.
    for (const char* name : {"alone.jpg", "alone.bmp"}) {
        run.seam.file_names.push_back(dir.file(QLatin1String(name)));
        run.exporter.active_layer_still();
        const QImage back = QImage(dir.file(QLatin1String(name)));
        ASSERT_FALSE(back.isNull()) << name;
        // The scene's background is switched on, so its colour at this empty point would mean the
        // canvas had been rendered and not the layer alone.
        EXPECT_NE(back.pixelColor(80, 10), QColor(0x33, 0x66, 0xCC)) << name;
    }
    EXPECT_TRUE(run.boxes().empty());
}

TEST(ActiveLayerStillTest, APsdHoldsOneRecordAndTheSvgOnlyTheImage) {
    OV_REQUIRE_PSD_TOOLS();
    OV_REQUIRE_PROGRAM(xmllint, "xmllint");
    OV_REQUIRE_PROGRAM(rsvg, "rsvg-convert");
    RasterProject scene(1920, 1080, 24);
    scene.active_layer().name = QStringLiteral("Ink");
    // Lock, blend mode and opacity are all set away from plain values so that the PSD check can
    // tell whether they reach the file's record.
    scene.active_layer().alpha_locked = true;
    scene.active_layer().blend_mode = QStringLiteral("Multiply");
    scene.active_layer().opacity = 0.5;
    scene.set_frame_image(1, scene.active_layer().id, test::patch(scene, QRect(100, 100, 600, 400), Qt::red));
    SeamedExporter run(&scene);
    TempDir dir;
    const QString psd = dir.file(QStringLiteral("ink.psd"));
    run.seam.file_names.push_back(psd);
    run.exporter.active_layer_still();
    ASSERT_TRUE(run.boxes().empty());
    const QString script = dir.file(QStringLiteral("read.py"));
    // The script reads the PSD back outside Qt and leaves layer_0.png and merged.png in the folder
    // passed as its last argument.
    ASSERT_TRUE(test::write_file(script, test::PSD_TOOLS_SCRIPT));
    const ProgramRun read = run_program(QString::fromLatin1(test::SYSTEM_PYTHON), {script, psd, dir.path()});
    ASSERT_EQ(read.code, 0) << read.err.toStdString();
    // One line means one layer record. It says 255 and NORMAL although the layer has opacity 0.5
    // and Multiply: the opacity is already in the pixels, and storing it again would fade the
    // layer twice.
    EXPECT_EQ(QString::fromUtf8(read.out), QStringLiteral("Ink|1|255|NORMAL|1\n"));
    const QImage faded = run.exporter._layer_export_image(scene.active_layer(), true);
    EXPECT_EQ(faded.size(), QSize(1920, 1080));
    EXPECT_IMAGES_EQ(faded, read_image(dir.file(QStringLiteral("layer_0.png"))));
    EXPECT_IMAGES_EQ(faded, read_image(dir.file(QStringLiteral("merged.png"))));

    const QString svg = dir.file(QStringLiteral("ink.svg"));
    run.seam.file_names.push_back(svg);
    run.exporter.active_layer_still();
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // Four lines of markup, and the empty string that split() gives after the final newline.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_EQ(lines[1], QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1920\" height=\"1080\" "
                                       "viewBox=\"0 0 1920 1080\">"));
    // Only the start of the line is fixed text; the embedded PNG is checked further down by
    // rendering the SVG.
    EXPECT_TRUE(
        lines[2].startsWith(QStringLiteral("  <image width=\"1920\" height=\"1080\" href=\"data:image/png;base64,")));
    EXPECT_EQ(lines[3], QStringLiteral("</svg>"));
    EXPECT_EQ(run_program(xmllint, {QStringLiteral("--noout"), svg}).code, 0);
    const QString drawn = dir.file(QStringLiteral("svg.png"));
    ASSERT_EQ(run_program(rsvg, {QStringLiteral("-o"), drawn, svg}).code, 0);
    EXPECT_TRUE(images_near(faded, read_image(drawn), 2));
}

TEST(ActiveLayerStillTest, AFailureShowsItsBox) {
    ClearScene clear;
    SeamedExporter run(clear.scene.get());
    TempDir dir;
    const QString blocked = dir.file(QStringLiteral("blocked.psd"));
    ASSERT_TRUE(QDir().mkpath(blocked));
    for (const QString& path : {dir.file(QStringLiteral("x.gif")), blocked}) {
        run.seam.requests.clear();
        run.seam.file_names.push_back(path);
        run.exporter.active_layer_still();
        const auto boxes = run.boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
        EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("The active layer could not be exported.\n\n")))
            << boxes[0].text.toStdString();
    }
    // The requests are cleared only at the start of a pass, so the boxes of the last one,
    // blocked.psd, are still there.
    EXPECT_EQ(run.boxes()[0].text,
              QStringLiteral("The active layer could not be exported.\n\nCould not write blocked.psd"));
}

// ---- Per-layer pieces -------------------------------------------------------------------

TEST(LayerStateTest, VisibilityAndOpacityComeFromTheLayerAndItsGroupOnly) {
    LayeredScene fixture;
    RasterProject& scene = *fixture.scene;
    SeamedExporter run(&scene);
    // A reference into the scene the exporter holds, so the changes below are seen without
    // building it again.
    Layer& half = *scene.layers[5];
    EXPECT_EQ(run.exporter._effective_layer_state(*scene.layers[0]), std::make_pair(true, 1.0));
    EXPECT_EQ(run.exporter._effective_layer_state(*scene.layers[3]), std::make_pair(false, 1.0));
    EXPECT_EQ(run.exporter._effective_layer_state(*scene.layers[4]), std::make_pair(false, 1.0));
    // The pair is visibility and opacity. 0.25 is the layer's 0.5 times its group's 0.5; the
    // clamped case below shows the group's share alone, 1.0 x 0.5 = 0.5.
    EXPECT_EQ(run.exporter._effective_layer_state(half), std::make_pair(true, 0.25));
    // The "Opacity FX" factor is no part of it; out-of-range values are clamped.
    half.filter_name = QStringLiteral("Opacity FX");
    half.filter_strength = 0.2;
    EXPECT_EQ(run.exporter._effective_layer_state(half), std::make_pair(true, 0.25));
    half.opacity = 3.0;
    EXPECT_EQ(run.exporter._effective_layer_state(half), std::make_pair(true, 0.5));
    // An opacity of zero does not make the layer hidden: the first value stays true.
    half.opacity = -1.0;
    EXPECT_EQ(run.exporter._effective_layer_state(half), std::make_pair(true, 0.0));
}

// ---- Visible layers ---------------------------------------------------------------------

TEST(VisibleLayersTest, EachVisibleLayerIsItsOwnNumberedFile) {
    RasterProject scene(96, 64, 24);
    while (scene.layers.size() < 12) scene.add_layer();
    // Each layer gets a 7 pixel strip of its own, starting at x = 7 x i; the twelfth ends at x =
    // 83 on a canvas 96 wide. Any drawn pixel can so be traced to one layer.
    for (size_t i = 0; i < scene.layers.size(); ++i) {
        Layer& layer = *scene.layers[i];
        layer.name = QStringLiteral("L%1").arg(i + 1);
        scene.set_frame_image(1, layer.id,
                              test::patch(scene, QRect(static_cast<int>(i) * 7, 0, 7, 64), QColor(10, 200, 30)));
    }
    scene.layers[2]->name = QStringLiteral("Ink");
    // An empty name has no stem, so the file takes layer_ and the number: 012_layer_012.png.
    scene.layers[11]->name.clear();
    scene.layers[4]->name = QStringLiteral("Twin");
    scene.layers[5]->name = QStringLiteral("Twin");
    scene.layers[1]->visible = false;
    const QString hidden_group = scene.create_group(QStringLiteral("Off"));
    // These two are hidden through their group alone; their own flags are left as they were.
    scene.assign_layers_to_group({scene.layers[6]->id, scene.layers[7]->id}, hidden_group);
    scene.group(hidden_group)->visible = false;
    const QString half_group = scene.create_group(QStringLiteral("Half"));
    scene.assign_layers_to_group({scene.layers[9]->id}, half_group);
    scene.group(half_group)->opacity = 0.5;
    scene.layers[9]->opacity = 0.5;
    scene.layers[9]->name = QStringLiteral("Faded");
    scene.layers[9]->filter_name = QStringLiteral("Opacity FX");
    scene.layers[9]->filter_strength = 0.3;
    SeamedExporter run(&scene);
    TempDir dir;
    const QString out = dir.file(QStringLiteral("layers"));
    ASSERT_TRUE(QDir().mkpath(out));
    ASSERT_TRUE(test::write_file(out + QStringLiteral("/003_Ink.png"), "old"));  // replaced
    run.seam.directories.push_back(out);
    run.exporter.visible_layers_png();

    const auto folder = run.seam.of_kind(QStringLiteral("directory"));
    ASSERT_EQ(folder.size(), 1u);
    EXPECT_EQ(folder[0].title, QStringLiteral("Export Visible Layers as PNG"));
    QStringList files = QDir(out).entryList(QDir::Files, QDir::Name);
    // Layers are numbered from the bottom; hidden ones keep their numbers.
    const QStringList expected_files{"001_L1.png", "003_Ink.png",   "004_L4.png",  "005_Twin.png",     "006_Twin.png",
                                     "009_L9.png", "010_Faded.png", "011_L11.png", "012_layer_012.png"};
    // Twelve layers less one hidden by itself and two by their group leave nine files, with 002,
    // 007 and 008 missing.
    EXPECT_EQ(files, expected_files);
    const auto boxes = run.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Information);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Exported 9 visible layer(s)."));
    // 0.5 x 0.5 is 25 %, whatever the filter adds.
    const QImage faded = read_image(out + QStringLiteral("/010_Faded.png"));
    // x = 65 lies in the tenth layer's strip, 63 to 69, and 255 x 0.25 = 63.75 gives 64. x = 5
    // belongs to the first layer and must be empty here, as each file holds one layer alone.
    EXPECT_NEAR(qAlpha(faded.pixel(65, 5)), 64, 1);
    EXPECT_EQ(qAlpha(faded.pixel(5, 5)), 0);
    EXPECT_IMAGES_EQ(run.exporter._layer_export_image(*scene.layers[2], true),
                     read_image(out + QStringLiteral("/003_Ink.png")));

    // No visible layer: nothing written, 0 reported.
    for (auto& layer : scene.layers) layer->visible = false;
    const QString empty = dir.file(QStringLiteral("empty"));
    ASSERT_TRUE(QDir().mkpath(empty));
    run.seam.requests.clear();
    run.seam.directories.push_back(empty);
    run.exporter.visible_layers_png();
    EXPECT_TRUE(QDir(empty).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(run.boxes().back().text, QStringLiteral("Exported 0 visible layer(s)."));

    // A cancelled folder dialog does nothing.
    run.seam.requests.clear();
    // The one queued folder was used up by the call before, so this request gets no answer.
    run.exporter.visible_layers_png();
    EXPECT_TRUE(run.boxes().empty());
}

TEST(VisibleLayersTest, AFileThatCannotBeWrittenStopsTheWalkAndKeepsWhatWasWritten) {
    RasterProject scene(64, 64, 24);
    scene.add_layer();
    scene.add_layer();
    scene.layers[0]->name = QStringLiteral("Base");
    scene.layers[1]->name = QStringLiteral("Mid");
    scene.layers[2]->name = QStringLiteral("Top");
    SeamedExporter run(&scene);
    TempDir dir;
    // The folder takes the name of the middle layer's file, so there is one file before the
    // failure and one after it to tell apart.
    ASSERT_TRUE(QDir().mkpath(dir.file(QStringLiteral("002_Mid.png"))));
    run.seam.directories.push_back(dir.path());
    run.exporter.visible_layers_png();
    const auto boxes = run.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Visible layer export failed.\n\nCould not write 002_Mid.png"));
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("001_Base.png"))).isFile());
    // The walk goes from the bottom layer up and ends at the first failure, so the top layer is
    // never written.
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("003_Top.png"))));
}

}  // namespace
}  // namespace ov
