/*
 * Renders built-in shapes by key and checks the resulting pixels, so a change in geometry,
 * layering or colour shows up without stored reference pictures. Fixed probe points cover mouths,
 * faces, balloons, halftone and lightning, while other tests compare two whole renderings or scan
 * a picture for paint outside its permitted area. draw() supplies the images and argb() turns a
 * pixel into text for exact comparison. The last test skips the key lookup and works on the base
 * and tail helpers directly.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QLineF>
#include <QRect>
#include <algorithm>
#include <cmath>
#include <string>

#include "core/builtin_shape_library/builtin_catalogue.h"
#include "core/builtin_shape_library/comic_drawing.h"
#include "core/builtin_shape_library/face_drawing.h"
#include "support/image_assert.h"

namespace {

QImage draw(const char* key) { return ov::render_builtin_shape(QString::fromLatin1(key)); }

// "#AARRGGBB" of a pixel, straight alpha.
std::string argb(const QImage& image, int x, int y) {
    // QColor::fromRgba keeps the alpha byte, which the plain QRgb constructor would drop. name()
    // writes lower-case hex, hence toUpper(): 0x80ff0000 becomes "#80FF0000".
    return QColor::fromRgba(image.pixel(x, y)).name(QColor::HexArgb).toUpper().toStdString();
}

// The colour bytes are zero as well as the alpha, so a probe that expects this fails on the
// faintest trace of paint.
constexpr const char* TRANSPARENT = "#00000000";

// Pixels away from any antialiased edge, where the colour is exact.
TEST(ShapeDrawing, ColoursAtChosenPoints) {
    // The colour must be written in upper case with alpha first to match argb(). The last field is
    // printed on failure and tells which feature moved.
    struct Probe {
        const char* key;
        int x, y;
        const char* colour;
        const char* what;
    };
    // Halftone centres are 32 px apart, so both (41, 35) and (73, 35) lie 6 px right of a centre,
    // at x 35 and 67: outside a radius of 4.75 but inside one of 8.75. Lightning corners are cut
    // to whole pixels: 0.24 x 320 = 76.8 gives 76, and 0.52 x 420 = 218.4 gives 218.
    const Probe probes[] = {
        // Mouths.
        {"mouth_rest", 160, 83, "#FF2A2025", "the closed curve"},
        {"mouth_rest", 160, 70, TRANSPARENT, "the curve is not filled"},
        {"mouth_mbp", 160, 70, "#FFB9425B", "the lens is filled with the lips"},
        {"mouth_mbp", 160, 79, "#FF2A2025", "the parting line"},
        {"mouth_ai", 160, 28, "#FFB9425B", "lips grown 8 px upwards"},
        {"mouth_unlisted", 160, 28, "#FF2A2025", "an unknown mouth keeps the base rectangle"},
        {"mouth_unlisted", 160, 103, "#FFE77B91", "and shows the tongue at the bottom"},
        {"mouth_e", 160, 70, "#FFFFF9F3", "upper teeth"},
        {"mouth_l", 160, 100, "#FFA74359", "the tongue's groove"},
        // Faces.
        {"expression_neutral", 119, 146, "#FF292929", "an open eye"},
        {"expression_blink", 119, 146, "#FFFFE19B", "a closed eye is an arch above the centre"},
        {"expression_neutral", 116, 120, "#FFFFE19B", "no brows"},
        {"expression_angry", 116, 120, "#FF292929", "an angry brow"},
        {"expression_wink", 180, 249, "#FF292929", "the grin takes the open eye's brush"},
        {"emoji_love", 160, 222, "#FFE84A62", "the grin takes the heart eyes' brush"},
        {"emoji_love", 107, 128, "#FFE84A62", "a heart eye"},
        {"emoji_cry", 107, 188, "#FF56BEEB", "a tear"},
        {"emoji_cool", 104, 130, "#FF24272D", "sunglasses over the eye"},
        {"emoji_celebrate", 20, 40, "#FFE84A62", "the left streamer's end"},
        {"emoji_celebrate", 300, 40, "#FFE84A62", "the right streamer's end"},
        {"emoji_laugh", 20, 40, TRANSPARENT, "no streamers"},
        // Balloons.
        {"comic_speech", 133, 250, "#FFFFFFFF", "inside the left tail"},
        {"comic_speech", 288, 250, TRANSPARENT, "no right tail"},
        {"comic_speech_right", 288, 250, "#FFFFFFFF", "inside the right tail"},
        {"comic_speech_right", 133, 250, TRANSPARENT, "no left tail"},
        {"comic_speech", 27, 130, "#FF202329", "side margin 30"},
        {"comic_speech", 21, 130, TRANSPARENT, "side margin 30"},
        {"comic_speech_vertical", 21, 130, "#FF202329", "side margin 24"},
        {"comic_speech_vertical", 33, 37, "#FF202329", "corner radius 28"},
        {"comic_speech_wide", 39, 37, "#FF202329", "corner radius 28"},
        {"comic_speech_round", 39, 37, TRANSPARENT, "corner radius 54"},
        // Halftone: 4.75 at the top left, 8.75 beside it, last dot at (387, 291).
        {"comic_halftone", 35, 35, "#FF202329", "first dot"},
        {"comic_halftone", 41, 35, TRANSPARENT, "first dot is small"},
        {"comic_halftone", 73, 35, "#FF202329", "second dot is large"},
        {"comic_halftone", 387, 291, "#FF202329", "last column and row"},
        // Lightning corners on 320 x 420.
        {"comic_lightning", 192, 22, "#FF202329", "corner (0.6 w, 22)"},
        {"comic_lightning", 76, 218, "#FF202329", "corner (0.24 w, 0.52 h)"},
        {"comic_lightning", 153, 218, "#FF202329", "corner (0.48 w, 0.52 h)"},
        {"comic_lightning", 96, 398, "#FF202329", "corner (0.3 w, h - 22)"},
        {"comic_lightning", 249, 168, "#FF202329", "corner (0.78 w, 0.4 h)"},
        {"comic_lightning", 166, 168, "#FF202329", "corner (0.52 w, 0.4 h)"},
        {"comic_lightning", 150, 200, "#FFFFD34D", "accent fill"},
    };
    // EXPECT lets the remaining probes run after a failure. argb() returns a std::string, so the
    // text is compared and not the pointers.
    for (const Probe& probe : probes) {
        const QImage image = draw(probe.key);
        EXPECT_EQ(argb(image, probe.x, probe.y), probe.colour)
            << probe.key << " at (" << probe.x << ", " << probe.y << "): " << probe.what;
    }
}

TEST(ShapeDrawing, PairsThatDrawTheSamePicture) {
    // A change to the drawing of one key has to reach its partner too. The last pair pins what an
    // unknown expression falls back to.
    const std::pair<const char*, const char*> pairs[] = {
        {"comic_speech", "comic_speech_left"},
        {"comic_thought", "comic_thought_soft"},
        {"comic_burst", "comic_shout_burst"},
        {"expression_neutral", "expression_unlisted"},  // open eyes, no brows, straight mouth
    };
    for (const auto& [a, b] : pairs) {
        SCOPED_TRACE(std::string(a) + " / " + b);
        EXPECT_IMAGES_EQ(draw(a), draw(b));
    }
}

TEST(ShapeDrawing, SweatDiffersFromTearOnlyByItsHighlight) {
    const QImage tear = draw("comic_tear");
    const QImage sweat = draw("comic_sweat");
    // The scan below reads both images at the same coordinates, which is valid only for equal
    // sizes.
    ASSERT_EQ(tear.size(), sweat.size());
    const double cx = tear.width() / 2.0;
    // toAlignedRect() rounds outwards to whole pixels, and the extra pixel on each side leaves
    // room for antialiasing.
    const QRect highlight = QRectF(cx - 58, 92, 40, 74).toAlignedRect().adjusted(-1, -1, 1, 1);
    int inside = 0;
    for (int y = 0; y < tear.height(); ++y) {
        for (int x = 0; x < tear.width(); ++x) {
            if (tear.pixel(x, y) == sweat.pixel(x, y)) continue;
            ASSERT_TRUE(highlight.contains(x, y)) << "differs at (" << x << ", " << y << ")";
            ++inside;
        }
    }
    // Two identical pictures would pass the loop without a single difference, so this proves that
    // the highlight is really drawn.
    EXPECT_GT(inside, 1000);
}

TEST(ShapeDrawing, HalftoneKeepsTwentyPixelsFromTheRightAndBottom) {
    const QImage dots = draw("comic_halftone");
    ASSERT_EQ(dots.size(), QSize(420, 320));
    // Dots reach at most 8.75 px from a centre; a centre at x 419 or y 323
    // would show here.
    for (int y = 0; y < dots.height(); ++y) {
        for (int x = 0; x < dots.width(); ++x) {
            // The last centre is (387, 291), so paint may reach x 395.75 and y 299.75. The limits
            // 397 and 301 leave about a pixel for antialiasing.
            if (x >= 397 || y >= 301) {
                ASSERT_EQ(qAlpha(dots.pixel(x, y)), 0) << x << ", " << y;
            }
        }
    }
}

// Projects p on the line through a and b and measures to the nearest point of the segment. The
// points a and b must differ, or the division is by zero.
double distance_to_segment(QPointF p, QPointF a, QPointF b) {
    const QPointF ab = b - a;
    // The clamp makes points beyond an end measure to that end. With a = (46, 64), b = (20, 40)
    // and p = (46, 70), t is -144 / 1252, which becomes 0, and the distance is 6.
    const double t = std::clamp(QPointF::dotProduct(p - a, ab) / QPointF::dotProduct(ab, ab), 0.0, 1.0);
    return QLineF(p, a + t * ab).length();
}

TEST(ShapeDrawing, FacesStayInsideTheirDiscButForTheStreamers) {
    QStringList keys;
    for (const char* kind : {"builtin_expression", "builtin_emoji"}) {
        for (const ov::Json& record : ov::builtin_items(QString::fromLatin1(kind))) {
            keys.append(ov::to_qstring(record["shapeKey"]));
        }
    }
    // Unknown keys take the fallback drawing, which must keep to the disc as well.
    keys << QStringLiteral("expression_unlisted") << QStringLiteral("emoji_unlisted");
    for (const QString& key : keys) {
        SCOPED_TRACE(key.toStdString());
        const QImage face = ov::render_builtin_shape(key);
        const double size = face.width();
        const QPointF centre(size / 2, size / 2);
        // The disc's radius, half its outline and a pixel of antialiasing.
        const double reach = (size - 56) / 2 + 3.5 + 1.0;
        const bool streamers = key == QStringLiteral("emoji_celebrate");
        int streamer_pixels = 0;
        for (int y = 0; y < face.height(); ++y) {
            for (int x = 0; x < face.width(); ++x) {
                // Distances are taken from the middle of the pixel, not from its top left corner.
                const QPointF p(x + 0.5, y + 0.5);
                if (QLineF(p, centre).length() <= reach) continue;
                // Paint is tolerated within 4.5 px of the two streamer lines, and just for this
                // one key. Other keys with paint there fail the assertion below.
                if (streamers && (distance_to_segment(p, {46, 64}, {20, 40}) <= 4.5 ||
                                  distance_to_segment(p, {274, 64}, {300, 40}) <= 4.5)) {
                    streamer_pixels += qAlpha(face.pixel(x, y)) > 0;
                    continue;
                }
                ASSERT_EQ(qAlpha(face.pixel(x, y)), 0) << "at (" << x << ", " << y << ")";
            }
        }
        if (streamers) {
            // Guards against a pass in which the streamers are missing altogether.
            EXPECT_GT(streamer_pixels, 50);
        }
    }
}

TEST(ShapeDrawing, BasesAndTail) {
    // The mouth and face bases hand out a picture of the right size with the
    // base rectangle; the tail reaches 24 px above the picture's bottom.
    ov::MouthBase mouth = ov::_mouth_base();
    EXPECT_EQ(mouth.base, QRectF(35, 30, 250, 100));
    EXPECT_EQ(mouth.canvas.finish().size(), QSize(320, 160));
    ov::FaceBase face = ov::_face_base(360, Qt::yellow);
    // The face is inset by 28 px on each side: 360 - 2 x 28 = 304.
    EXPECT_EQ(face.face, QRectF(28, 28, 304, 304));
    const QImage disc = face.canvas.finish();
    EXPECT_EQ(argb(disc, 180, 180), "#FFFFFF00");
    // This point lies on the top edge of the face rectangle, where the outline runs, so it shows
    // the outline's colour and not the yellow.
    EXPECT_EQ(argb(disc, 180, 28), "#FF2A2A2A");

    ov::ShapeCanvas canvas(QSize(420, 320));
    // Without a pen no outline widens the tail, so its tip can be probed within a few pixels.
    canvas.painter().setPen(Qt::NoPen);
    canvas.painter().setBrush(Qt::black);
    // The balloon's body ends at y 28 + 200 = 228, and the tail goes on down to 320 - 24 = 296.
    ov::draw_tail(canvas.painter(), QRectF(30, 28, 360, 200), ov::TailSide::left);
    const QImage tail = canvas.finish();
    EXPECT_EQ(qAlpha(tail.pixel(91, 290)), 255);  // near the tip at (86, 296)
    EXPECT_EQ(qAlpha(tail.pixel(86, 298)), 0);
}

}  // namespace
