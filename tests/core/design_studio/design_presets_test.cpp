// The design tables: row order, the fields the menus read, references between
// tables and the fallbacks of the lookups.

#include <gtest/gtest.h>

#include <QColor>
#include <QRegularExpression>
#include <set>

#include "core/design_studio/design_presets.h"

namespace ov {
namespace {

// The records differ from table to table, so each table is reduced to its ids to fit one list of
// cases. Iteration follows the order of the rows, which the checks of the first and last id rely
// on.
template <class V>
QStringList ids(const OrderedMap<QString, V>& table) {
    QStringList out;
    for (const auto& [id, record] : table) out.append(id);
    return out;
}

TEST(DesignPresets, TablesListTheirRowsInOrder) {
    const struct {
        const char* table;
        QStringList ids;
        int rows;
        const char* first;
        const char* last;
    } cases[] = {
        {"CANVAS_PRESETS", ids(CANVAS_PRESETS), 12, "instagram_square", "presentation_hd"},
        {"BRAND_PALETTES", ids(BRAND_PALETTES), 8, "ombrevale", "pastel"},
        {"TEXT_STYLES", ids(TEXT_STYLES), 9, "hero_bold", "lower_third_role"},
        {"GRAPHIC_ELEMENTS", ids(GRAPHIC_ELEMENTS), 17, "rounded_card", "qr_placeholder"},
        {"BACKGROUND_STYLES", ids(BACKGROUND_STYLES), 8, "solid", "dark_vignette"},
        {"MOTION_PRESETS", ids(MOTION_PRESETS), 21, "fade_in", "camera_pan"},
        {"DESIGN_TEMPLATES", ids(DESIGN_TEMPLATES), 20, "minimal_event", "vertical_promo"},
    };
    // The count is an ASSERT because front and back need a list that isn't empty. A wrong count
    // therefore ends the test before the later tables are looked at.
    for (const auto& c : cases) {
        ASSERT_EQ(c.ids.size(), c.rows) << c.table;
        EXPECT_EQ(c.ids.front(), QString::fromLatin1(c.first)) << c.table;
        EXPECT_EQ(c.ids.back(), QString::fromLatin1(c.last)) << c.table;
    }
}

TEST(DesignPresets, RowsCarryTheirFields) {
    const CanvasPreset& story = *CANVAS_PRESETS.find(QStringLiteral("story_reel"));
    EXPECT_EQ(story.name, QStringLiteral("Story / Reel"));
    EXPECT_EQ(story.width, 1080);
    EXPECT_EQ(story.height, 1920);
    EXPECT_EQ(story.fps, 30);
    EXPECT_EQ(story.frames, 120);
    EXPECT_EQ(TEXT_STYLES.find(QStringLiteral("editorial_serif"))->text, QStringLiteral("Editorial\nHeadline"));
    EXPECT_EQ(TEXT_STYLES.find(QStringLiteral("price"))->name, QStringLiteral("Price Badge Text"));
    EXPECT_EQ(BACKGROUND_STYLES.find(QStringLiteral("mesh"))->name, QStringLiteral("Soft Mesh Gradient"));
    EXPECT_EQ(BRAND_PALETTES.find(QStringLiteral("earth"))->name, QStringLiteral("Earth and Craft"));
    const DesignTemplate& reveal = *DESIGN_TEMPLATES.find(QStringLiteral("logo_reveal"));
    EXPECT_EQ(reveal.name, QStringLiteral("Logo Reveal"));
    EXPECT_EQ(reveal.category, QStringLiteral("Motion"));
    EXPECT_TRUE(reveal.motion);
    // The kind repeats the row's own id, so a row copied under a new id with its old kind fails
    // here.
    for (const auto& [id, element] : GRAPHIC_ELEMENTS) EXPECT_EQ(element.kind, id);
    EXPECT_EQ(GRAPHIC_ELEMENTS.find(QStringLiteral("frame"))->name, QStringLiteral("Poster Frame"));
}

TEST(DesignPresets, MotionFlagsAreSetOnTheirRowsOnly) {
    QStringList loops;
    QStringList cameras;
    // Both lists are gathered in table order, so the comparisons below check which rows carry a
    // flag and in what order. A flag set on one row too many makes its list longer and fails.
    for (const auto& [id, preset] : MOTION_PRESETS) {
        if (preset.loop) loops.append(id);
        if (preset.camera) cameras.append(id);
        EXPECT_FALSE(preset.interpolation.isEmpty()) << id.toStdString();
    }
    EXPECT_EQ(loops, (QStringList{"pulse", "float", "shake"}));
    EXPECT_EQ(cameras, (QStringList{"camera_push", "camera_pan"}));
    // The id tells the direction of the movement and the name the side it starts from, so slide_up
    // comes in from the bottom.
    EXPECT_EQ(MOTION_PRESETS.find(QStringLiteral("slide_up"))->name, QStringLiteral("Slide In from Bottom"));
    EXPECT_EQ(MOTION_PRESETS.find(QStringLiteral("slide_down"))->name, QStringLiteral("Slide In from Top"));
}

TEST(DesignPresets, TemplatesNameExistingRowsAndKnownCategories) {
    const std::set<QString> categories{"Poster", "Social", "Print", "Motion"};
    QStringList seen;
    for (const auto& [id, record] : DESIGN_TEMPLATES) {
        EXPECT_TRUE(CANVAS_PRESETS.contains(record.preset)) << id.toStdString();
        EXPECT_TRUE(BRAND_PALETTES.contains(record.palette)) << id.toStdString();
        EXPECT_TRUE(categories.count(record.category)) << id.toStdString();
        EXPECT_FALSE(record.description.isEmpty()) << id.toStdString();
        // Equality works both ways: a Motion template without the flag fails, and so does the flag
        // in another category.
        EXPECT_EQ(record.motion, record.category == QLatin1String("Motion")) << id.toStdString();
        // A category is taken at its first appearance, so the list ends up in the order in which
        // the categories turn up going down the table.
        if (!seen.contains(record.category)) seen.append(record.category);
    }
    EXPECT_EQ(seen, (QStringList{"Poster", "Social", "Print", "Motion"}));
}

TEST(DesignPresets, PalettesHoldFiveUpperCaseColours) {
    // The anchors admit exactly six upper-case digits after the sign, so lower case, colour names
    // and the eight-digit form with alpha all fail.
    const QRegularExpression hex(QStringLiteral("^#[0-9A-F]{6}$"));
    for (const auto& [id, palette] : BRAND_PALETTES) {
        ASSERT_EQ(palette.colors.size(), 5) << id.toStdString();
        for (const QString& color : palette.colors) EXPECT_TRUE(hex.match(color).hasMatch()) << color.toStdString();
    }
    for (const auto& [id, style] : TEXT_STYLES) EXPECT_TRUE(hex.match(style.color).hasMatch()) << id.toStdString();
}

TEST(DesignPresets, LookupsFallBackToTheFirstRow) {
    EXPECT_EQ(canvas_preset(QStringLiteral("nope")).name, QStringLiteral("Instagram Square"));
    // A known id must not end in the fallback: this canvas is 1500 wide, the first row's is 1080.
    EXPECT_EQ(canvas_preset(QStringLiteral("x_header")).width, 1500);
    EXPECT_EQ(design_template(QStringLiteral("nope")).name, QStringLiteral("Minimal Event Poster"));
    EXPECT_EQ(design_template(QStringLiteral("album_cover")).palette, QStringLiteral("midnight_neon"));
    EXPECT_EQ(_palette_colors(QStringLiteral("nope")), BRAND_PALETTES.find(QStringLiteral("ombrevale"))->colors);
    // The palette is looked up again after the list is changed and must still start with #003049,
    // so a caller can edit its list without altering the table.
    QStringList copy = _palette_colors(QStringLiteral("ocean"));
    copy[0] = QStringLiteral("#000000");
    EXPECT_EQ(_palette_colors(QStringLiteral("ocean")).front(), QStringLiteral("#003049"));
    // The motion flag is left out of the call and has to default to false. The third argument is
    // the canvas preset.
    const DesignTemplate made = _template(QStringLiteral("N"), QStringLiteral("Print"), QStringLiteral("a4_portrait"),
                                          QStringLiteral("ocean"), QStringLiteral("D"));
    EXPECT_FALSE(made.motion);
    EXPECT_EQ(made.preset, QStringLiteral("a4_portrait"));
}

}  // namespace
}  // namespace ov
