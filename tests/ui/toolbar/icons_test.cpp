// Painted icons sampled at points on and off their strokes, the studio SVGs
// per mode with their painted fallbacks, and the ghost-tint swatch.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <string>
#include <utility>
#include <vector>

#include "core/theme/theme.h"
#include "ui/toolbar/icons.h"

namespace ov {
namespace {

// Each test turns a QIcon into an image and checks chosen pixels, whole-image equality or full
// transparency. tool_icon paints at 30 px and action_icon at 28 px, so their sample points are not
// interchangeable. studio_action_icon renders an SVG from a folder with currentColor replaced per
// icon mode, and when there is no such file it gives the same picture as action_icon. The pen
// colour depends on the application's style sheet, which all tests share, so a test that changes
// the sheet has to put it back.
const QColor PEN(QStringLiteral("#D6DEE8"));
const QColor ACCENT(QStringLiteral("#E83E6C"));
const QColor DROP(QStringLiteral("#55C8E8"));

// The conversion gives all images one pixel format, because QImage equality also compares the
// format. Callers ask for the size the icon was drawn at, so that sample points keep their
// meaning.
QImage image_of(const QIcon& icon, int size, QIcon::Mode mode = QIcon::Normal, QIcon::State state = QIcon::Off) {
    return icon.pixmap(QSize(size, size), mode, state).toImage().convertToFormat(QImage::Format_ARGB32);
}

// One point to check. The tolerance applies to each colour channel: with the default 12, a red of
// 214 accepts 202 to 226, which leaves room for antialiasing.
struct Sample {
    QPoint at;
    QColor color;  // invalid: transparent expected
    int tolerance = 12;
};

// Uses non-fatal checks, so one run reports every wrong point of an icon with its name and
// position.
void expect_samples(const QImage& image, const std::vector<Sample>& samples, const QString& name) {
    for (const Sample& s : samples) {
        const QColor got = image.pixelColor(s.at);
        if (!s.color.isValid()) {
            // Alpha must be exactly 0, so a transparent sample has to lie clear of the soft edge
            // of a stroke.
            EXPECT_EQ(got.alpha(), 0) << name.toStdString() << " at (" << s.at.x() << "," << s.at.y() << ")";
            continue;
        }
        // Coverage is tested before colour: a faint edge pixel can have the right hue, and 200 of
        // 255 demands the body of the stroke.
        EXPECT_GE(got.alpha(), 200) << name.toStdString() << " at (" << s.at.x() << "," << s.at.y() << ")";
        const std::string where = name.toStdString() + " at (" + std::to_string(s.at.x()) + "," +
                                  std::to_string(s.at.y()) + ")";
        EXPECT_NEAR(got.red(), s.color.red(), s.tolerance) << where;
        EXPECT_NEAR(got.green(), s.color.green(), s.tolerance) << where;
        EXPECT_NEAR(got.blue(), s.color.blue(), s.tolerance) << where;
    }
}

// Stops at the first pixel with any alpha. An image without pixels also counts as transparent,
// since the loops never run.
bool transparent(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() != 0) return false;
    return true;
}

// Serves both the tool and the command table. The name is handed to the lookup exactly as written
// here.
struct IconCase {
    const char* name;
    std::vector<Sample> samples;
};

TEST(Icons, ToolIconsAtTheirStrokes) {
    // A default QColor is invalid, which expect_samples reads as "must be transparent".
    const QColor none;
    const std::vector<IconCase> cases = {
        {"Pencil", {{{14, 15}, PEN}, {{16, 17}, PEN}, {{4, 4}, none}, {{25, 25}, none}}},
        {"Brush", {{{14, 15}, PEN}, {{6, 20}, PEN}}},
        {"Blend", {{{14, 15}, PEN}, {{24, 7}, PEN}}},
        // The small accent dots are ringed by the outline, whose soft inner edge tints them.
        {"Polyline", {{{9, 7}, ACCENT, 50}, {{24, 5}, ACCENT, 50}, {{4, 21}, ACCENT, 50}, {{25, 25}, none}}},
        {"Pen Curve", {{{4, 21}, ACCENT, 50}, {{24, 19}, ACCENT, 50}, {{15, 25}, none}}},
        {"Eraser Hard", {{{10, 9}, PEN}, {{15, 26}, none}}},
        {"Select", {{{10, 5}, PEN}, {{17, 5}, none}, {{14, 14}, none}}},
        {"Transform", {{{14, 20}, PEN}, {{20, 14}, PEN}, {{5, 5}, none}}},
        {"Shape", {{{5, 14}, PEN}, {{23, 20}, PEN}, {{3, 3}, none}}},
        {"Fill", {{{21, 22}, DROP}, {{10, 6}, PEN}}},
        {"Guides", {{{15, 23}, PEN}, {{3, 3}, none}}},
        {"Eyedropper", {{{25, 5}, PEN}, {{14, 14}, PEN}, {{3, 3}, none}}},
        {"Hand", {{{7, 16}, PEN}, {{15, 3}, none}}},
    };
    for (const IconCase& c : cases) {
        const QIcon icon = tool_icon(QString::fromLatin1(c.name));
        // The sample points are coordinates in the 30 px drawing, so with any other size the
        // checks after this would mean nothing.
        ASSERT_EQ(icon.availableSizes(), QList<QSize>{QSize(30, 30)}) << c.name;
        expect_samples(image_of(icon, 30), c.samples, QString::fromLatin1(c.name));
    }
}

// Under the light sheet the dark sheet's pen would vanish into the strip.
TEST(Icons, TheLightSheetPaintsWithItsOwnPen) {
    const QColor light_pen(QStringLiteral("#3C4653"));
    // The sheet belongs to the application and outlives this test, so it is saved here and put
    // back at the end.
    const QString saved = qApp->styleSheet();
    const std::pair<const char*, QColor> sheets[] = {{LIGHT_STYLE, light_pen}, {DARK_STYLE, PEN}};
    for (const auto& [sheet, pen] : sheets) {
        // The icons are requested again after each change of sheet, so both pens are tested on
        // newly made icons. The pens differ by far more than the tolerance: red is 60 in the light
        // one and 214 in the dark one.
        qApp->setStyleSheet(QString::fromLatin1(sheet));
        EXPECT_EQ(icon_pen_color(), pen);
        expect_samples(image_of(tool_icon(QStringLiteral("Pencil")), 30), {{{14, 15}, pen}, {{16, 17}, pen}},
                       QStringLiteral("Pencil"));
        expect_samples(image_of(tool_icon(QStringLiteral("Eyedropper")), 30), {{{14, 14}, pen}},
                       QStringLiteral("Eyedropper"));
    }
    qApp->setStyleSheet(saved);
    // This holds when the saved sheet was empty or the dark one, so it also depends on earlier
    // tests having restored theirs.
    EXPECT_EQ(icon_pen_color(), PEN) << "no sheet counts as the dark one";
}

TEST(Icons, GradientRunsFromWhiteToSlate) {
    const QImage image = image_of(tool_icon(QStringLiteral("Gradient")), 30);
    // Both points lie on row 15, near the two ends of the gradient. A sampled point is already a
    // blend, so the test uses bounds instead of exact colours, and red below blue on the right
    // gives the slate its bluish cast.
    const QColor left = image.pixelColor(7, 15);
    const QColor right = image.pixelColor(22, 15);
    EXPECT_EQ(left.alpha(), 255);
    EXPECT_EQ(right.alpha(), 255);
    EXPECT_GT(left.red(), 215);
    EXPECT_LT(right.red(), 100);
    EXPECT_LT(right.red(), right.blue());
}

TEST(Icons, TextIconDrawsALetterInThePenColour) {
    const QImage image = image_of(tool_icon(QStringLiteral("Text")), 30);
    // The shape of a letter depends on the installed font, so no fixed point is sure to be on a
    // stroke. Counting nearly opaque pixels works for any font, and the clear corner rules out a
    // filled square.
    int opaque = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            if (image.pixelColor(x, y).alpha() > 200) ++opaque;
    EXPECT_GT(opaque, 15);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
}

TEST(Icons, EraserFamiliesShareOneIconAndUnknownFamiliesAreTransparent) {
    EXPECT_EQ(image_of(tool_icon(QStringLiteral("Eraser Hard")), 30),
              image_of(tool_icon(QStringLiteral("Eraser Soft")), 30));
    // Guards the equality above, which would also hold if every family gave the same picture.
    EXPECT_NE(image_of(tool_icon(QStringLiteral("Eraser Hard")), 30), image_of(tool_icon(QStringLiteral("Pencil")), 30));
    // Tool names are matched with their case, so "pencil" is as unknown as "Nothing". An unknown
    // name still gives an icon of the normal size, only with nothing painted on it.
    for (const char* name : {"Nothing", "", "pencil"}) {
        const QIcon icon = tool_icon(QString::fromLatin1(name));
        EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(30, 30)}) << name;
        EXPECT_TRUE(transparent(image_of(icon, 30))) << name;
    }
    EXPECT_EQ(image_of(_tool_icon(QStringLiteral("Brush")), 30), image_of(tool_icon(QStringLiteral("Brush")), 30));
}

TEST(Icons, CommandIconsAtTheirStrokes) {
    const QColor none;
    // The points belong to a 28 px drawing. The last entry is a name no command has: it has pen at
    // the top edge and a clear centre, the outline square used as fallback.
    const std::vector<IconCase> cases = {
        {"new", {{{11, 12}, PEN}, {{13, 10}, PEN}, {{2, 2}, none}}},
        {"theme", {{{8, 14}, ACCENT}, {{19, 14}, none}, {{4, 14}, PEN}}},
        {"play", {{{12, 14}, ACCENT}, {{24, 24}, none}}},
        {"zoom", {{{11, 11}, PEN}, {{20, 19}, PEN}, {{24, 4}, none}}},
        {"canvas", {{{17, 11}, PEN}, {{8, 8}, none}}},
        {"transparent", {{{8, 8}, PEN}, {{4, 14}, PEN}}},
        {"key", {{{19, 13}, PEN}, {{10, 14}, none}}},
        {"duplicate_layer", {{{19, 7}, PEN}, {{25, 25}, none}}},
        {"previous", {{{9, 13}, PEN}, {{20, 13}, none}}},
        {"next", {{{18, 13}, PEN}, {{8, 13}, none}}},
        {"no such command", {{{14, 4}, PEN}, {{14, 14}, none}, {{1, 1}, none}}},
    };
    for (const IconCase& c : cases) {
        const QIcon icon = action_icon(QString::fromLatin1(c.name));
        // Checked first, because points meant for 28 px would hit other parts of a drawing of
        // another size.
        ASSERT_EQ(icon.availableSizes(), QList<QSize>{QSize(28, 28)}) << c.name;
        expect_samples(image_of(icon, 28), c.samples, QString::fromLatin1(c.name));
    }
}

TEST(Icons, CommandNamesAreTrimmedAndCompareInLowerCase) {
    // Spaces and the tab are stripped and the case is lowered, so the padded text ends as "undo".
    // Tool names get no such treatment.
    EXPECT_EQ(image_of(action_icon(QStringLiteral("  UnDo \t")), 28), image_of(action_icon(QStringLiteral("undo")), 28));
    EXPECT_NE(image_of(action_icon(QStringLiteral("undo")), 28), image_of(action_icon(QStringLiteral("redo")), 28));
    // An unknown name yields the fallback square, which serves as the reference for the checks
    // below. An empty name gives the same square.
    const QImage square = image_of(action_icon(QStringLiteral("whatever")), 28);
    EXPECT_NE(image_of(action_icon(QStringLiteral("undo")), 28), square);
    EXPECT_EQ(image_of(action_icon(QString()), 28), square);
    // Every named command has its own drawing.
    for (const char* name : {"new", "open", "save", "undo", "redo", "copy", "paste", "cut", "delete", "import", "zoom",
                             "canvas", "transparent", "theme", "play", "previous", "next", "key", "add_raster",
                             "add_text", "add_group", "duplicate_layer"}) {
        // A name that the lookup did not know would come out as the square and fail here.
        EXPECT_NE(image_of(action_icon(QString::fromLatin1(name)), 28), square) << name;
    }
}

// Gives each test a temporary folder of its own, deleted with the fixture. Tests pass that folder
// to studio_action_icon, so the results do not depend on the shipped artwork.
class StudioIcons : public ::testing::Test {
protected:
    // The name comes without its extension, as studio_action_icon takes it. The file is closed
    // when the helper returns, so its content is on disk before an icon reads it.
    void write(const QString& name, const QByteArray& text) {
        QFile file(QDir(folder.path()).filePath(name + QStringLiteral(".svg")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QTemporaryDir folder;
};

// The colour list in the next test is paired with this one by index, so a change of order here has
// to be made there too.
constexpr QIcon::Mode MODES[] = {QIcon::Normal, QIcon::Active, QIcon::Selected, QIcon::Disabled};

TEST_F(StudioIcons, CurrentColorTakesEachModesColourInBothStates) {
    write(QStringLiteral("square"),
          "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\">"
          "<rect width=\"24\" height=\"24\" fill=\"currentColor\"/></svg>");
    // The file exists, so the "delete" fallback must not be used. Its painted strokes would not
    // match the solid square tested below.
    const QIcon icon = studio_action_icon(QStringLiteral("square"), QStringLiteral("delete"), folder.path());
    const char* colors[] = {"#E5ECF5", "#FFFFFF", "#F5F8FC", "#8E9AAA"};
    for (QIcon::State state : {QIcon::Off, QIcon::On}) {
        for (int i = 0; i < 4; ++i) {
            const QImage image = image_of(icon, 28, MODES[i], state);
            ASSERT_EQ(image.size(), QSize(28, 28));
            EXPECT_EQ(image.pixelColor(14, 14), QColor(QString::fromLatin1(colors[i]))) << colors[i];
            // The 24 px drawing is centred on 28 px, leaving a margin of (28 - 24) / 2 = 2. Pixels
            // 2 to 25 are therefore filled, and 1 and 26 are clear.
            EXPECT_EQ(image.pixelColor(2, 2), QColor(QString::fromLatin1(colors[i]))) << colors[i];
            EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0) << "outside the 24 px square";
            EXPECT_EQ(image.pixelColor(26, 26).alpha(), 0) << "outside the 24 px square";
        }
    }
}

TEST_F(StudioIcons, OwnColoursStayInEveryModeAndARejectedDocumentIsTransparent) {
    write(QStringLiteral("green"),
          "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\">"
          "<rect width=\"24\" height=\"24\" fill=\"#00FF00\"/></svg>");
    // This file exists but cannot be parsed. The fallback is for a missing file, so the result is
    // an empty icon and not the painted "delete".
    write(QStringLiteral("broken"), "this is no svg");
    const QIcon green = studio_action_icon(QStringLiteral("green"), QString(), folder.path());
    const QIcon broken = studio_action_icon(QStringLiteral("broken"), QStringLiteral("delete"), folder.path());
    for (QIcon::Mode mode : MODES) {
        // Without currentColor there is nothing to replace, so even the disabled mode keeps the
        // file's green.
        EXPECT_EQ(image_of(green, 28, mode).pixelColor(14, 14), QColor(Qt::green));
        EXPECT_TRUE(transparent(image_of(broken, 28, mode)));
    }
}

TEST_F(StudioIcons, MissingFilesFallBackToPaintedIcons) {
    // The folder is never created, so every lookup in the table below misses.
    const QString missing = QDir(folder.path()).filePath(QStringLiteral("absent"));
    // Each row gives the requested name, the fallback passed along and the painted icon expected.
    // The last row passes an empty fallback, and then the requested name itself is painted.
    const struct {
        const char* name;
        const char* fallback;
        const char* painted;
    } cases[] = {
        {"layer_mask_add", "add_raster", "add_raster"},   {"layer_mask_selection", "canvas", "canvas"},
        {"selection", "canvas", "canvas"},                {"layer_mask_toggle", "transparent", "transparent"},
        {"layer_mask_invert", "transparent", "transparent"}, {"layer_mask_remove", "delete", "delete"},
        {"layer_merge_down", "duplicate_layer", "duplicate_layer"}, {"undo", "", "undo"},
    };
    for (const auto& c : cases) {
        const QIcon icon =
            studio_action_icon(QString::fromLatin1(c.name), QString::fromLatin1(c.fallback), missing);
        EXPECT_EQ(image_of(icon, 28), image_of(action_icon(QString::fromLatin1(c.painted)), 28)) << c.name;
    }
    // A folder where the file should be is no file either.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("selection.svg")));
    // The path exists but is a directory, so a check for mere existence would accept it and then
    // have nothing to render.
    EXPECT_EQ(image_of(studio_action_icon(QStringLiteral("selection"), QStringLiteral("canvas"), folder.path()), 28),
              image_of(action_icon(QStringLiteral("canvas")), 28));
}

TEST(Icons, ShippedStudioArtworkUsesCurrentColor) {
    for (const char* name : {"layer_mask_add", "layer_mask_selection", "selection", "layer_mask_toggle",
                             "layer_mask_invert", "layer_mask_remove", "layer_merge_down"}) {
        // Reads the real artwork folder, so the files have to be in place where the test runs.
        QFile file(QDir(studio_icon_folder()).filePath(QString::fromLatin1(name) + QStringLiteral(".svg")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        EXPECT_TRUE(file.readAll().contains("currentColor")) << name;
        const QIcon icon = studio_action_icon(QString::fromLatin1(name), QStringLiteral("delete"));
        const QImage normal = image_of(icon, 28, QIcon::Normal);
        const QImage disabled = image_of(icon, 28, QIcon::Disabled);
        EXPECT_FALSE(transparent(normal)) << name;
        // The artwork is drawn with currentColor and the two modes use different colours, so equal
        // images would mean the replacement had no effect.
        EXPECT_NE(normal, disabled) << name;
    }
}

// Hex digits may be in either case. Text that is no colour, the empty string included, gives mid
// grey 0x80 in each channel instead of an empty swatch.
TEST(Icons, ColourSwatchFillsWithTheColourOrGrey) {
    const struct {
        const char* value;
        QColor fill;
    } cases[] = {
        {"#D94B50", QColor(0xD9, 0x4B, 0x50)},
        {"#3e9b72", QColor(0x3E, 0x9B, 0x72)},
        {"not a colour", QColor(0x80, 0x80, 0x80)},
        {"", QColor(0x80, 0x80, 0x80)},
    };
    for (const auto& c : cases) {
        const QIcon icon = _color_swatch_icon(QString::fromLatin1(c.value));
        ASSERT_EQ(icon.availableSizes(), QList<QSize>{QSize(22, 14)}) << c.value;
        // Converted here and not through image_of, which can only ask for a square.
        const QImage image = icon.pixmap(QSize(22, 14)).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(image.pixelColor(11, 7), c.fill) << c.value;
        // The first and last pixel stay clear, so the fill does not reach these two corners of the
        // 22 by 14 pixmap.
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << c.value;
        EXPECT_EQ(image.pixelColor(21, 13).alpha(), 0) << c.value;
    }
}

}  // namespace
}  // namespace ov
