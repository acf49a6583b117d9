// The layered PSD and SVG of the current frame, read back by psd-tools,
// ImageMagick, xmllint and rsvg-convert.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>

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

// A file that can't be opened reads as a null string, so a missing export shows up as a failed
// text or line-count comparison further on, not as a crash.
QString read_text(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// psd-tools' listing of the file; pictures land in `folder`.
QStringList psd_tools_records(const TempDir& folder, const QString& psd) {
    // The script goes into the same folder that it is told to write its pictures to, so the
    // temporary folder must outlive every read of those pictures.
    const QString script = folder.file(QStringLiteral("read_psd.py"));
    EXPECT_TRUE(test::write_file(script, test::PSD_TOOLS_SCRIPT));
    const ProgramRun run = run_program(QString::fromLatin1(test::SYSTEM_PYTHON), {script, psd, folder.path()});
    // ASSERT macros only compile in functions returning void, so a failed run is recorded here and
    // the caller still gets whatever lines were printed.
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    return QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST(LayeredPsdTest, PsdToolsReadsEveryLayerApartAndImageMagickTheCameraFrame) {
    OV_REQUIRE_PSD_TOOLS();
    OV_REQUIRE_PROGRAM(convert, "convert");
    OV_REQUIRE_PROGRAM(identify, "identify");
    // The flag asks for a camera that changes the frame; the check near the end of this test
    // confirms that it does.
    LayeredScene fixture(true);
    RasterProject& scene = *fixture.scene;
    SeamedExporter run(&scene);
    TempDir dir;
    const QString psd = dir.file(QStringLiteral("scene.psd"));
    run.exporter._export_layered_psd(psd);

    // This has to run before any read_image of layer_N.png or merged.png, because the script is
    // what puts those pictures into the folder. In the expected records, Half's opacity of 0.25
    // becomes 64, from 0.25 * 255 = 63.75 rounded to a byte. Hidden and Grouped are still written
    // as layers, only with their visible flag at 0.
    const QStringList records = psd_tools_records(dir, psd);
    // name|visible|opacity|blend|protected, bottom layer first.
    EXPECT_EQ(records,
              (QStringList{"A|1|255|NORMAL|1", "B|1|255|MULTIPLY|0", "C|1|255|SCREEN|0", "Hidden|0|255|NORMAL|0",
                           "Grouped|0|255|NORMAL|0", "Half|1|64|NORMAL|0", "Text|1|255|NORMAL|0"}));
    // Each layer is its own unfaded render in canvas coordinates.
    for (size_t i = 0; i < scene.layers.size(); ++i) {
        // Pictures are numbered in the order of scene.layers, bottom layer first, so index i names
        // the same layer on both sides. The trace tells which layer failed.
        SCOPED_TRACE(scene.layers[i]->name.toStdString());
        const QImage expected = scene.render_single_layer_frame(1, scene.layers[i]->id);
        EXPECT_IMAGES_EQ(expected, read_image(dir.file(QStringLiteral("layer_%1.png").arg(i))));
        // Every layer of the fixture draws something, the text layer included.
        const QImage alpha = expected.convertToFormat(QImage::Format_Alpha8);
        // Two blank pictures would compare equal, so at least one non-zero alpha byte is demanded.
        // Without this, a layer that stopped drawing would pass the comparison above.
        EXPECT_FALSE(alpha.isNull() || std::all_of(alpha.constBits(), alpha.constBits() + alpha.sizeInBytes(),
                                                   [](uchar a) { return a == 0; }));
    }
    // The merged image is the camera view.
    const QImage frame = run.exporter.frame_image(1);
    EXPECT_IMAGES_EQ(frame, read_image(dir.file(QStringLiteral("merged.png"))));
    const QString merged = dir.file(QStringLiteral("magick.png"));
    // The [0] suffix picks the first image ImageMagick finds in the PSD, which is the merged one;
    // without it, convert would also write out the layers.
    const ProgramRun converted = run_program(convert, {psd + QStringLiteral("[0]"), merged});
    ASSERT_EQ(converted.code, 0) << converted.err.toStdString();
    EXPECT_TRUE(images_near(frame, read_image(merged), 0));
    // A control for the comparisons above: with the camera off the frame must differ, otherwise a
    // merged image that ignored the camera would match as well. The cache is cleared so that the
    // second frame is drawn anew. This stays after the picture checks because it changes the
    // scene.
    scene.camera_enabled = false;
    scene.scene_cache.clear();
    EXPECT_FALSE(test::images_equal(frame, run.exporter.frame_image(1))) << "the camera moves nothing";

    // ImageMagick lists the merged image and then one entry per layer.
    const ProgramRun listed = run_program(identify, {psd});
    ASSERT_EQ(listed.code, 0) << listed.err.toStdString();
    // With the seven layers of the fixture, identify has to print 7 + 1 = 8 lines.
    EXPECT_EQ(QString::fromUtf8(listed.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(),
              static_cast<qsizetype>(scene.layers.size()) + 1);
}

TEST(LayeredPsdTest, ATransparentProjectHasATransparentMergedImageAndFailuresLeaveTheTarget) {
    OV_REQUIRE_PSD_TOOLS();
    LayeredScene fixture;
    RasterProject& scene = *fixture.scene;
    scene.transparent_background = true;
    SeamedExporter run(&scene);
    TempDir dir;
    const QString psd = dir.file(QStringLiteral("clear.psd"));
    // The target already exists with content that is no PSD, so the readers below can only succeed
    // if the export replaced it.
    ASSERT_TRUE(test::write_file(psd, "kept"));
    run.exporter._export_layered_psd(psd);
    const QImage frame = run.exporter.frame_image(1);
    // The top right corner of the 96 pixel wide canvas is left uncovered by the layers, which
    // proves that the frame really has transparency to compare.
    EXPECT_EQ(qAlpha(frame.pixel(95, 0)), 0);
    // Both readers take the colours of a partly transparent merged pixel as
    // matted with white; its alpha, and every opaque pixel, read as written.
    psd_tools_records(dir, psd);
    OV_REQUIRE_PROGRAM(convert, "convert");
    const QString magick = dir.file(QStringLiteral("magick.png"));
    const ProgramRun converted = run_program(convert, {psd + QStringLiteral("[0]"), magick});
    ASSERT_EQ(converted.code, 0) << converted.err.toStdString();
    for (const QString& name : {QStringLiteral("merged.png"), QStringLiteral("magick.png")}) {
        SCOPED_TRACE(name.toStdString());
        const QImage back = read_image(dir.file(name));
        // Alpha is compared over the whole picture, while colours are compared below only where
        // alpha is 255, since matting leaves those pixels alone.
        EXPECT_IMAGES_EQ(frame.convertToFormat(QImage::Format_Alpha8), back.convertToFormat(QImage::Format_Alpha8));
        int opaque = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                if (qAlpha(frame.pixel(x, y)) == 255) {
                    ++opaque;
                    // pixel() returns unpremultiplied ARGB whatever the image format, so the two
                    // pictures may be stored differently. ASSERT stops at the first mismatch
                    // instead of reporting thousands.
                    ASSERT_EQ(frame.pixel(x, y), back.pixel(x, y)) << x << ", " << y;
                }
        // Guards against a loop that compared nothing because no pixel was opaque.
        EXPECT_GT(opaque, 0);
    }

    // A folder standing at the target: the file system's refusal.
    const QString blocked = dir.file(QStringLiteral("blocked.psd"));
    // The message is expected to carry the bare file name, without the folder that holds it.
    ASSERT_TRUE(QDir().mkpath(blocked));
    EXPECT_EQ(test::error_of([&] { run.exporter._export_layered_psd(blocked); }), "Could not write blocked.psd");
}

// ---- SVG ------------------------------------------------------------------------------

TEST(LayeredSvgTest, TheDocumentHasItsExactLinesInLayerOrder) {
    LayeredScene fixture;
    RasterProject& scene = *fixture.scene;
    // An empty name is expected to come out as "Layer 3", the index 2 counted from one. It must be
    // cleared before the export below.
    scene.layers[2]->name.clear();  // the third layer is unnamed
    SeamedExporter run(&scene);
    TempDir dir;
    const QString path = dir.file(QStringLiteral("poster.v2.svg"));
    run.exporter._export_layered_svg(path);
    const QStringList lines = read_text(path).split(QLatin1Char('\n'));
    // Four opening lines, three per layer, then the closing tag and the empty piece after the
    // final newline: 4 + 3 * 7 + 2 = 27. ASSERT, because the fixed indexes below rely on this
    // count.
    ASSERT_EQ(lines.size(), 4 + 3 * static_cast<qsizetype>(scene.layers.size()) + 2);
    EXPECT_EQ(lines[0], QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_EQ(
        lines[1],
        QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"96\" height=\"64\" viewBox=\"0 0 96 64\">"));
    // The title is the file name without its last suffix only, so the inner ".v2" stays.
    EXPECT_EQ(lines[2], QStringLiteral("  <title>poster.v2</title>"));
    EXPECT_EQ(lines[3],
              QStringLiteral("  <rect id=\"canvas-background\" width=\"96\" height=\"64\" fill=\"#80C0FF\"/>"));
    struct Row {
        const char* name;
        const char* opacity;
        const char* display;
        const char* blend;
    };
    // Layers follow the order of scene.layers, bottom first, as in the PSD. Invisible layers keep
    // their group and picture and are switched off by display:none.
    const Row rows[] = {{"A", "1.000000", "inline", "normal"},       {"B", "1.000000", "inline", "multiply"},
                        {"Layer 3", "1.000000", "inline", "screen"}, {"Hidden", "1.000000", "none", "normal"},
                        {"Grouped", "1.000000", "none", "normal"},   {"Half", "0.250000", "inline", "normal"},
                        {"Text", "1.000000", "inline", "normal"}};
    // The loop indexes scene.layers by row, so a length mismatch has to stop the test before it.
    ASSERT_EQ(std::size(rows), scene.layers.size());
    for (size_t k = 0; k < std::size(rows); ++k) {
        const int i = static_cast<int>(k);
        const Layer& layer = *scene.layers[k];
        SCOPED_TRACE(rows[k].name);
        const int at = 4 + 3 * i;
        // Passing all strings to one arg() call fills the places in a single pass, so a percent
        // sign inside an id or name is not taken for another place.
        EXPECT_EQ(lines[at], QStringLiteral("  <g id=\"%1\" data-layer-name=\"%2\" opacity=\"%3\" "
                                            "style=\"display:%4;mix-blend-mode:%5;isolation:isolate\">")
                                 .arg(layer.id, QString::fromLatin1(rows[k].name), QString::fromLatin1(rows[k].opacity),
                                      QString::fromLatin1(rows[k].display), QString::fromLatin1(rows[k].blend)));
        const QString prefix = QStringLiteral(
            "    <image x=\"0\" y=\"0\" width=\"96\" height=\"64\" preserveAspectRatio=\"none\" "
            "href=\"data:image/png;base64,");
        // Both ends are asserted first, since the base64 text is found by cutting off exactly this
        // prefix and the three closing characters.
        ASSERT_TRUE(lines[at + 1].startsWith(prefix));
        ASSERT_TRUE(lines[at + 1].endsWith(QStringLiteral("\"/>")));
        // The picture is the layer unfaded, as Qt's default PNG.
        const QByteArray png = QByteArray::fromBase64(lines[at + 1].mid(prefix.size()).chopped(3).toLatin1());
        // The group already carries the opacity. A faded picture would apply it twice, giving Half
        // 0.25 * 0.25 = 0.0625.
        EXPECT_EQ(png, ExportController::_image_png_bytes(run.exporter._layer_export_image(layer, false)));
        EXPECT_EQ(lines[at + 2], QStringLiteral("  </g>"));
    }
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("</svg>"));
    EXPECT_EQ(lines.back(), QString());

    // A transparent project has no background rectangle.
    scene.transparent_background = true;
    // The second export goes to the same path and has to replace the first document, which did
    // contain the rectangle.
    run.exporter._export_layered_svg(path);
    EXPECT_FALSE(read_text(path).contains(QStringLiteral("canvas-background")));
}

TEST(LayeredSvgTest, NamesWithMarkupAndControlCharactersStayWellFormed) {
    OV_REQUIRE_PROGRAM(xmllint, "xmllint");
    LayeredScene fixture;
    RasterProject& scene = *fixture.scene;
    // Holds all five characters that XML has predefined entities for; the quotes matter because
    // the name ends up inside an attribute.
    scene.layers[0]->name = QStringLiteral("Ink & \"wash\" <1> 'b'");
    // A bell, U+FFFE and an unpaired surrogate are not legal XML 1.0 characters, even when
    // escaped, while a tab is. The closing x keeps the surrogate unpaired and shows that text
    // after it survives.
    scene.layers[1]->name = QStringLiteral("bell") + QChar(0x07) + QStringLiteral("tab\tend") + QChar(0xFFFE) +
                            QChar(0xD800) + QStringLiteral("x");
    scene.layers[1]->id = QStringLiteral("id&<") + QChar(0x1B);
    SeamedExporter run(&scene);
    TempDir dir;
    // The title is taken from the file name, so the name needs the same escaping and filtering as
    // layer names and ids.
    const QString path = dir.file(QStringLiteral("a&b<c>") + QChar(0x01) + QStringLiteral(".svg"));
    run.exporter._export_layered_svg(path);
    const ProgramRun lint = run_program(xmllint, {QStringLiteral("--noout"), path});
    EXPECT_EQ(lint.code, 0) << lint.err.toStdString();
    const QString text = read_text(path);
    EXPECT_TRUE(text.contains(QStringLiteral("  <title>a&amp;b&lt;c&gt;</title>\n")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("data-layer-name=\"Ink &amp; &quot;wash&quot; &lt;1&gt; &#x27;b&#x27;\"")));
    // Illegal characters are dropped without a substitute: the escape character vanishes from the
    // id, and the tab stays as it is.
    EXPECT_TRUE(text.contains(QStringLiteral("<g id=\"id&amp;&lt;\" data-layer-name=\"belltab\tendx\"")));

    // The checker itself refuses what the filter removes.
    const QString raw = dir.file(QStringLiteral("raw.svg"));
    // The hex escape ends at the following backslash, so the id is the letter a and one control
    // character.
    ASSERT_TRUE(test::write_file(raw, "<svg xmlns=\"http://www.w3.org/2000/svg\" id=\"a\x01\"/>\n"));
    EXPECT_NE(run_program(xmllint, {QStringLiteral("--noout"), raw}).code, 0);
}

TEST(LayeredSvgTest, RsvgConvertPaintsTheFrameWithBlendModesAndHiddenLayers) {
    OV_REQUIRE_PROGRAM(rsvg, "rsvg-convert");
    LayeredScene fixture;  // the camera stays put: the SVG carries none
    RasterProject& scene = *fixture.scene;
    SeamedExporter run(&scene);
    TempDir dir;
    for (const bool transparent : {false, true}) {
        SCOPED_TRACE(transparent ? "transparent" : "opaque");
        scene.transparent_background = transparent;
        // The background setting changes between the passes, so cached renders of the first pass
        // must not reach the second.
        scene.scene_cache.clear();
        const QString path = dir.file(QStringLiteral("frame.svg"));
        const QString png = dir.file(QStringLiteral("frame.png"));
        run.exporter._export_layered_svg(path);
        const ProgramRun drawn = run_program(rsvg, {QStringLiteral("-o"), png, path});
        ASSERT_EQ(drawn.code, 0) << drawn.err.toStdString();
        // rsvg-convert blends the layers itself, so a small difference of 3 is allowed where the
        // PSD's stored merged image had to match exactly.
        EXPECT_TRUE(images_near(run.exporter.frame_image(1), read_image(png), 3));
    }
}

TEST(LayeredSvgTest, BlendModeNamesBecomeCssNames) {
    // The rows pin the rules: case and outer spaces are ignored, and inner spaces become hyphens,
    // so "  Color Dodge " gives color-dodge. An empty or unmatched mode falls back to normal;
    // "color_burn" does so because an underscore is not treated as a space.
    const std::pair<const char*, const char*> cases[] = {
        {"Normal", "normal"},
        {"Multiply", "multiply"},
        {"Screen", "screen"},
        {"Overlay", "overlay"},
        {"", "normal"},
        {"  Color Dodge ", "color-dodge"},
        {"HARD LIGHT", "hard-light"},
        {"Soft Light", "soft-light"},
        {"Add", "normal"},
        {"color_burn", "normal"},
        {"Exclusion", "exclusion"},
        {"Difference", "difference"},
    };
    for (const auto& [mode, css] : cases)
        EXPECT_EQ(ExportController::_svg_blend_mode(QString::fromLatin1(mode)), QString::fromLatin1(css)) << mode;
}

}  // namespace
}  // namespace ov
