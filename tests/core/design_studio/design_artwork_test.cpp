// Generated backgrounds and graphic elements: the seeded textures, the
// geometry the recipes fix, colour fallbacks, sizes and determinism.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QStringList>

#include "core/design_studio/design_artwork.h"
#include "core/design_studio/design_presets.h"
#include "core/layers/helpers.h"
#include "support/image_assert.h"

namespace ov {
namespace {

// pixelColor undoes the premultiplication, so results compare directly with ordinary QColor
// values.
QColor at(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

// One pixel of a rendered image and the colour expected there, within 2 levels.
struct PixelCase {
    const char* what;
    QImage image;
    QPoint point;
    QColor expected;
};

// Taking the array by reference lets N be deduced from the table. Colour channels may differ by 2
// for blending and gradient rounding, but alpha must match exactly, so a faint trace in a pixel
// meant to be empty still fails.
template <std::size_t N>
void expect_pixels(const PixelCase (&cases)[N]) {
    for (const PixelCase& c : cases) {
        const QColor got = at(c.image, c.point.x(), c.point.y());
        EXPECT_NEAR(got.red(), c.expected.red(), 2) << c.what;
        EXPECT_NEAR(got.green(), c.expected.green(), 2) << c.what;
        EXPECT_NEAR(got.blue(), c.expected.blue(), 2) << c.what;
        EXPECT_EQ(got.alpha(), c.expected.alpha()) << c.what;
    }
}

QStringList background_styles() {
    // A null name and an unknown one join the table's ids, so the fallback recipe has to meet the
    // same size, format and repeatability checks as the named ones.
    QStringList out{QString(), QStringLiteral("no_such_style")};
    for (const auto& [id, row] : BACKGROUND_STYLES) out << id;
    return out;
}

QStringList element_kinds() {
    QStringList out{QStringLiteral("no_such_kind")};
    // render_element takes the row's kind, not the id that the row is stored under.
    for (const auto& [id, row] : GRAPHIC_ELEMENTS) out << row.kind;
    return out;
}

TEST(DesignArtwork, PaperGrainCountsFollowTheCanvasWithinTheirBounds) {
    const struct {
        int width, height;
        std::size_t dots;
    } cases[] = {{1080, 1350, 2082}, {1080, 1080, 1666}, {100, 100, 600}, {2480, 3508, 10000}};
    // The counts fit one dot per 700 pixels, rounded down and held between 600 and 10000. 1080 x
    // 1350 gives 1458000 / 700 = 2082; 100 x 100 would give 14 and is raised to 600; 2480 x 3508
    // would give 12428 and is cut to 10000.
    for (const auto& c : cases) {
        EXPECT_EQ(paper_grain_dots(c.width, c.height).size(), c.dots) << c.width << " x " << c.height;
    }
}

TEST(DesignArtwork, PaperGrainStartsFromItsSeedOnEveryCall) {
    const std::vector<GrainDot> dots = paper_grain_dots(1080, 1080);
    // These values fix the seed, the generator and the order in which it is drawn from; changing
    // any of them alters the texture of existing designs.
    const GrainDot first[] = {{848, 215, 15, 3}, {50, 265, 13, 2}, {796, 11, 31, 3}};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(dots[static_cast<std::size_t>(i)], first[i]) << "dot " << i;
    // A generator kept between calls would carry on from its last state and fail here, even though
    // the first call matched.
    EXPECT_EQ(paper_grain_dots(1080, 1080), dots);

    // White dots over black: each centre pixel holds the dot's alpha as grey.
    const QImage paper =
        render_background(1080, 1080, QStringLiteral("paper"), QStringLiteral("#000000"), QStringLiteral("#FFFFFF"));
    for (const GrainDot& dot : first) {
        const QColor centre = at(paper, dot.x, dot.y);
        EXPECT_NEAR(centre.red(), dot.alpha, 1) << dot.x << ", " << dot.y;
        // Equal red and blue show that the blend adds no tint, and alpha 255 that the dots leave
        // the background opaque.
        EXPECT_EQ(centre.red(), centre.blue());
        EXPECT_EQ(centre.alpha(), 255);
    }
}

TEST(DesignArtwork, CodeGridPaintsTheFixedPattern) {
    // One string per row, top to bottom, with X for a painted cell.
    const char* rows[CODE_GRID_CELLS] = {
        "XXXX.....XXXX", "XXXXX...XXXXX", "XXXX...X.XXXX", "XXXX.X..XXXXX", "X........XXX.",
        ".XX..X.....XX", ".X.......X...", "X..X.X......X", ".XXX..XXXX...", "XXXX..XX...X.",
        "XXXXXXX......", "XXXXX.......X", "XXXX....X..XX",
    };
    const auto cells = code_grid_cells();
    // 1300 x 1300: the area is (390, 325) 520 x 650, cells 40 x 50 pixels.
    const QImage grid = render_element(1300, 1300, QStringLiteral("qr_placeholder"), QStringLiteral("#102030"), {});
    for (int row = 0; row < CODE_GRID_CELLS; ++row) {
        for (int col = 0; col < CODE_GRID_CELLS; ++col) {
            const bool painted = rows[row][col] == 'X';
            // The cells lie row after row in one flat array: row 1, column 2 is index 1 * 13 + 2 =
            // 15. Its centre in the image is x = 390 + 80 + 20 = 490, y = 325 + 50 + 25 = 400.
            EXPECT_EQ(cells[static_cast<std::size_t>(row * CODE_GRID_CELLS + col)], painted)
                << "row " << row << " col " << col;
            const QColor centre = at(grid, 390 + 40 * col + 20, 325 + 50 * row + 25);
            // Unpainted cells are opaque white rather than transparent, so the pattern reads on
            // any background.
            EXPECT_EQ(centre, painted ? QColor(0x10, 0x20, 0x30) : QColor(Qt::white))
                << "row " << row << " col " << col;
        }
    }
    // One pixel left of the area and one above it must be empty, which pins its top left corner.
    EXPECT_EQ(at(grid, 389, 650).alpha(), 0);
    EXPECT_EQ(at(grid, 650, 324).alpha(), 0);
}

TEST(DesignArtwork, DotGridStepsInWholePixels) {
    // Step 48.6 cut to 48, radius 4.86, rows from y 237, columns from x 194.
    const QImage dots = render_element(1080, 1080, QStringLiteral("dot_grid"), QStringLiteral("#000000"), {});
    // The first dot and its neighbours one step right and one step down fix the origin and the
    // step on both axes.
    EXPECT_EQ(at(dots, 194, 237).alpha(), 255);
    EXPECT_EQ(at(dots, 194 + 48, 237).alpha(), 255);
    EXPECT_EQ(at(dots, 194, 237 + 48).alpha(), 255);
    // Ten steps of 48, not of 48.6.
    EXPECT_EQ(at(dots, 194 + 480, 237 + 480).alpha(), 255);
    // x = 684 tells the two steps apart: with 48 the tenth dot is centred at 674 and ends before
    // 679, while with 48.6 it would sit at 680 and cover this pixel.
    EXPECT_EQ(at(dots, 194 + 486 + 4, 237).alpha(), 0);
    // Radius 4.86: 4 pixels out still painted, 6 out empty; nothing between dots.
    EXPECT_GT(at(dots, 194 + 4, 237).alpha(), 0);
    EXPECT_EQ(at(dots, 194 + 6, 237).alpha(), 0);
    // Half a step from either neighbour, where no dot of radius 4.86 reaches.
    EXPECT_EQ(at(dots, 194 + 24, 237).alpha(), 0);
    // The first dot has the same limit on its left and upper sides.
    EXPECT_EQ(at(dots, 194 - 6, 237).alpha(), 0);
    EXPECT_EQ(at(dots, 194, 237 - 6).alpha(), 0);
}

TEST(DesignArtwork, RecipesPaintWhereTheirGeometrySays) {
    const QString p = QStringLiteral("#204060"), s = QStringLiteral("#F0E0D0");
    const QColor pc = QColor::fromString(p), sc = QColor::fromString(s);
    // Each row renders its own image, so rows can be added or moved freely. Elements leave the
    // rest of the canvas transparent, which the points outside the band and in the ring's hole
    // check, while backgrounds are probed near opposite sides to see which colour lands where. The
    // radial centre sits above the middle, at y = 420 of 1000.
    const PixelCase cases[] = {
        // The band runs past both side edges.
        {"band left", render_element(1000, 1000, QStringLiteral("diagonal_band"), p, s), {0, 620}, pc},
        {"band right", render_element(1000, 1000, QStringLiteral("diagonal_band"), p, s), {999, 250}, pc},
        {"band outside", render_element(1000, 1000, QStringLiteral("diagonal_band"), p, s), {0, 100}, Qt::transparent},
        // Between the curve and its chord, beyond the pen: filled by the brush.
        {"underline fill", render_element(1000, 1000, QStringLiteral("underline"), p, s), {644, 568}, pc},
        {"ring hole", render_element(1000, 1000, QStringLiteral("ring"), p, s), {500, 500}, Qt::transparent},
        {"ring edge", render_element(1000, 1000, QStringLiteral("ring"), p, s), {740, 500}, pc},
        {"orb centre", render_element(1000, 1000, QStringLiteral("gradient_orb"), p, s), {500, 500}, sc},
        {"star top", render_element(1000, 1000, QStringLiteral("star"), p, s), {500, 270}, pc},
        {"burst", render_element(1000, 1000, QStringLiteral("burst"), p, s), {720, 320}, pc},
        {"photo sun", render_element(1000, 1000, QStringLiteral("photo_placeholder"), p, s), {360, 360}, sc},
        {"photo card",
         render_element(1000, 1000, QStringLiteral("photo_placeholder"), p, s),
         {200, 200},
         pc.lighter(145)},
        {"diagonal left", render_background(1000, 1000, QStringLiteral("diagonal"), p, s), {100, 500}, pc},
        {"diagonal right", render_background(1000, 1000, QStringLiteral("diagonal"), p, s), {900, 500}, sc},
        {"linear start", render_background(1000, 1000, QStringLiteral("linear"), p, s), {0, 0}, pc},
        {"linear end", render_background(1000, 1000, QStringLiteral("linear"), p, s), {999, 999}, sc},
        {"radial centre", render_background(1000, 1000, QStringLiteral("radial"), p, s), {500, 420}, sc},
    };
    expect_pixels(cases);
}

TEST(DesignArtwork, InvalidColoursTakeTheFallbacks) {
    // Each default differs from the colour passed beside it, so a mix-up shows. The bad strings
    // fail in different ways: "#12345" has a digit count that Qt does not read, while "#GG0000"
    // has a valid length but letters that are not hexadecimal. The diagonal case looks at x = 60
    // because the secondary colour fills the right side.
    const PixelCase cases[] = {
        {"background primary empty",
         render_background(64, 64, QStringLiteral("solid"), {}, {}),
         {5, 5},
         QColor(0x11, 0x11, 0x11)},
        {"background primary invalid",
         render_background(64, 64, QStringLiteral("solid"), "nonsense", {}),
         {5, 5},
         QColor(0x11, 0x11, 0x11)},
        {"background secondary invalid",
         render_background(64, 64, QStringLiteral("diagonal"), "#000000", "#12345"),
         {60, 32},
         Qt::white},
        {"element primary empty",
         render_element(64, 64, QStringLiteral("circle"), {}, {}),
         {32, 32},
         QColor(0xE8, 0x3E, 0x6C)},
        {"element primary invalid",
         render_element(64, 64, QStringLiteral("circle"), "#GG0000", {}),
         {32, 32},
         QColor(0xE8, 0x3E, 0x6C)},
        // An odd side puts the orb's centre on a pixel centre.
        {"element secondary invalid",
         render_element(65, 65, QStringLiteral("gradient_orb"), "#000000", "x"),
         {32, 32},
         Qt::white},
    };
    expect_pixels(cases);
    // Any form Qt reads is a colour.
    EXPECT_EQ(_qcolor(QStringLiteral("steelblue"), Qt::black), QColor(70, 130, 180));
    // Eight digits put alpha first, so 80 is the alpha, 128, and not part of red.
    EXPECT_EQ(_qcolor(QStringLiteral("#80FF0000"), Qt::black), QColor(255, 0, 0, 128));
}

TEST(DesignArtwork, StandInRecipes) {
    // Two clearly different colours, so recipes that swap or drop one of them do not match by
    // accident.
    const QString p = QStringLiteral("#336699"), s = QStringLiteral("#FFCC00");
    EXPECT_IMAGES_EQ(render_background(80, 60, QStringLiteral("solid"), p, s), render_background(80, 60, {}, p, s));
    // Different names that must lead to the same drawing; giving one of them a recipe of its own
    // means changing this test.
    EXPECT_IMAGES_EQ(render_background(80, 60, QStringLiteral("dark_vignette"), p, s),
                     render_background(80, 60, QStringLiteral("Mesh"), p, s));
    EXPECT_IMAGES_EQ(render_element(80, 60, QStringLiteral("qr_placeholder"), p, s),
                     render_element(80, 60, QStringLiteral("sticker"), p, s));
    // The same style with two different colour pairs must match, so sunset does not depend on the
    // colours passed in.
    EXPECT_IMAGES_EQ(render_background(80, 60, QStringLiteral("sunset"), p, s),
                     render_background(80, 60, QStringLiteral("sunset"), QStringLiteral("#000000"), {}));
}

TEST(DesignArtwork, EveryRecipeIsExactlyCanvasSizedAndRepeatable) {
    for (const QString& style : background_styles()) {
        // Odd, unequal sides reveal swapped dimensions and sizes rounded to even numbers.
        const QImage first = render_background(123, 77, style, QStringLiteral("#3366AA"), QStringLiteral("#EE8844"));
        EXPECT_EQ(first.size(), QSize(123, 77)) << style.toStdString();
        EXPECT_EQ(first.format(), argb32()) << style.toStdString();
        // Rendering again with equal arguments must repeat each pixel, so a recipe that uses
        // random numbers has to seed them on every call.
        EXPECT_IMAGES_EQ(first,
                         render_background(123, 77, style, QStringLiteral("#3366AA"), QStringLiteral("#EE8844")));
    }
    for (const QString& kind : element_kinds()) {
        const QImage first = render_element(123, 77, kind, QStringLiteral("#3366AA"), QStringLiteral("#EE8844"));
        EXPECT_EQ(first.size(), QSize(123, 77)) << kind.toStdString();
        EXPECT_EQ(first.format(), argb32()) << kind.toStdString();
        // An element must leave something visible, and that includes the unknown kind, which may
        // not come back blank.
        EXPECT_TRUE(image_has_visible_alpha(first)) << kind.toStdString();
        EXPECT_IMAGES_EQ(first, render_element(123, 77, kind, QStringLiteral("#3366AA"), QStringLiteral("#EE8844")));
    }
}

TEST(DesignArtwork, EmptyOrNegativeSizesGiveOnePixelSides) {
    // Each side is raised to 1 on its own: 0 x 40 becomes 1 x 40. A QImage with a zero side is
    // null and cannot be painted on.
    const struct {
        int width, height;
        QSize expected;
    } cases[] = {{0, 0, {1, 1}}, {0, 40, {1, 40}}, {40, 0, {40, 1}}, {-5, -9, {1, 1}}};
    for (const auto& c : cases) {
        EXPECT_EQ(render_background(c.width, c.height, QStringLiteral("paper"), {}, {}).size(), c.expected);
        // At 1 x 1 a step in proportion to the canvas, 48.6 / 1080 = 0.045, would be cut to 0 and
        // the dot loop would not advance, so returning at all is part of the check.
        EXPECT_EQ(render_element(c.width, c.height, QStringLiteral("dot_grid"), {}, {}).size(), c.expected);
        EXPECT_EQ(_new_image(c.width, c.height).size(), c.expected);
    }
    // A newly made QImage holds uninitialised pixels, so _new_image has to clear them before
    // anything is drawn.
    const QImage blank = _new_image(3, 2);
    EXPECT_EQ(blank.format(), argb32());
    EXPECT_FALSE(image_has_visible_alpha(blank));
}

}  // namespace
}  // namespace ov
