// The pure rules of the tool families: the preset-to-family rule, the preset
// listing of each family's menu, the size label and Brush Studio's values.

#include <gtest/gtest.h>

#include <QSet>
#include <QString>
#include <map>

#include "core/brushes/brush_engine.h"
#include "core/brushes/brush_presets.h"
#include "ui/main_window/tool_rules.h"
#include "ui/toolbar/left_tools.h"

namespace ov {
namespace {

// Checks the tool rules as plain functions, without opening a window. Two parameterised suites run
// tables of inputs with the text expected for each, and the remaining tests call the rules
// directly. The listing tests hold preset_family and brush_presets_for_family against each other,
// so a change to one that the other does not follow fails here. Brush Studio's values are read
// from a BrushEngine that the last test sets up itself.
struct PresetCase {
    const char* preset;
    const char* family;
};

class ToolsPresetFamily : public ::testing::TestWithParam<PresetCase> {};

TEST_P(ToolsPresetFamily, FollowsCategoryThenNames) {
    EXPECT_EQ(preset_family(QString::fromUtf8(GetParam().preset)), QString::fromUtf8(GetParam().family));
}

// A word in the name does not settle the family. Hard Eraser and Soft Eraser have families of
// their own, yet Studio Eraser and Square Eraser report Brush, and Soft Colour Blender goes to
// Blend despite its first word.
INSTANTIATE_TEST_SUITE_P(Table, ToolsPresetFamily,
                         ::testing::Values(PresetCase{"Pencil Rough", "Pencil"}, PresetCase{"Sketch Pencil", "Pencil"},
                                           PresetCase{"Hard Eraser", "Eraser Hard"},
                                           PresetCase{"Soft Eraser", "Eraser Soft"},
                                           PresetCase{"Smudge Blender", "Blend"}, PresetCase{"Colour Mixer", "Blend"},
                                           PresetCase{"Soft Colour Blender", "Blend"},
                                           PresetCase{"Studio Eraser", "Brush"}, PresetCase{"Square Eraser", "Brush"},
                                           PresetCase{"Ink Brush", "Brush"}, PresetCase{"Round Brush", "Brush"},
                                           PresetCase{"Imported Stamp", "Brush"}),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "Pencil Rough" becomes PencilRough. Two rows whose
                             // presets differ only in spaces would clash.
                             QString name = QString::fromUtf8(info.param.preset);
                             name.remove(QLatin1Char(' '));
                             return name.toStdString();
                         });

// Every preset is listed by exactly one brush family, the one it is
// remembered under, so the menu of the family a preset reports always
// offers it.
TEST(ToolsPresetListing, EveryPresetListedOnceUnderItsOwnFamily) {
    // Maps each listed preset to the family whose menu offered it; the checks after the loops rely
    // on it being complete.
    std::map<QString, QString> listed_by;
    for (const char* family : {"Pencil", "Brush", "Blend", "Eraser Hard", "Eraser Soft"}) {
        for (const auto& [category, names] : brush_presets_for_family(QString::fromUtf8(family))) {
            for (const QString& name : names) {
                // Has to come before the assignment, which would silently replace the first family
                // with the second.
                EXPECT_FALSE(listed_by.count(name)) << name.toStdString() << " listed twice";
                listed_by[name] = QString::fromUtf8(family);
            }
        }
    }
    // The map holds distinct names, so a preset that no family lists leaves it smaller than the
    // table.
    EXPECT_EQ(listed_by.size(), BRUSH_PRESETS.size());
    // The way back: the family a preset reports must be the one that listed it.
    for (const auto& [name, family] : listed_by) EXPECT_EQ(preset_family(name), family) << name.toStdString();
}

TEST(ToolsPresetListing, CategoriesKeepFirstSeenOrderAndTableOrder) {
    const auto pencil = brush_presets_for_family(QStringLiteral("Pencil"));
    // Fatal, because the next lines index the first category.
    ASSERT_EQ(pencil.size(), 1u);
    EXPECT_EQ(pencil[0].first, QStringLiteral("Pencils"));
    // A fixed count, so adding or removing a pencil preset means changing it here too.
    EXPECT_EQ(pencil[0].second.size(), 12);

    const auto hard = brush_presets_for_family(QStringLiteral("Eraser Hard"));
    ASSERT_EQ(hard.size(), 1u);
    EXPECT_EQ(hard[0].second, QStringList{QStringLiteral("Hard Eraser")});

    // Names are joined across categories, so this pins their order in the whole menu and not the
    // category each one sits in.
    QStringList blend;
    for (const auto& [category, names] : brush_presets_for_family(QStringLiteral("Blend"))) blend += names;
    EXPECT_EQ(blend, (QStringList{QStringLiteral("Soft Colour Blender"), QStringLiteral("Wet Colour Blender"),
                                  QStringLiteral("Colour Mixer"), QStringLiteral("Smudge Blender")}));

    QStringList categories;
    // Comparing neighbours is enough for the whole list: if each index is below the next, the
    // names are in table order and none is repeated.
    for (const auto& [category, names] : brush_presets_for_family(QStringLiteral("Brush"))) {
        categories << category;
        // Table order inside a category.
        for (qsizetype i = 1; i < names.size(); ++i)
            EXPECT_LT(brush_preset_index(names[i - 1]), brush_preset_index(names[i]));
    }
    EXPECT_EQ(categories.first(), QStringLiteral("Painting"));
    // The set drops repeats, so equal sizes mean that no category heading appears twice in the
    // menu.
    EXPECT_EQ(categories.size(), QSet<QString>(categories.begin(), categories.end()).size());
    EXPECT_FALSE(categories.contains(QStringLiteral("Pencils")));
}

TEST(ToolsPresetListing, FamiliesWithoutPresetsListNothing) {
    // Hand is a family with a rule but no presets, while "Nope" and the empty string name nothing;
    // each gives an empty listing and not an error.
    for (const char* family : {"Fill", "Guides", "Hand", "Pen Curve", "Nope", ""})
        EXPECT_TRUE(brush_presets_for_family(QString::fromUtf8(family)).empty()) << family;
}

TEST(ToolsFamilyRules, CoverTheRailInOrder) {
    const auto rules = family_rules();
    // Fatal, because the loop uses one index for both tables.
    ASSERT_EQ(rules.size(), std::size(TOOL_FAMILIES));
    for (std::size_t i = 0; i < rules.size(); ++i) EXPECT_STREQ(rules[i].family, TOOL_FAMILIES[i].id);
    EXPECT_EQ(find_family_rule(QStringLiteral("Pick")), nullptr);  // a label, not a family
    // The family id and the tool mode are separate names: Hand selects "move", whereas Eyedropper
    // differs from its mode only in case.
    EXPECT_EQ(find_family_rule(QStringLiteral("Hand"))->tool_mode, std::string("move"));
    EXPECT_EQ(find_family_rule(QStringLiteral("Eyedropper"))->tool_mode, std::string("eyedropper"));
    for (const char* family : {"Pencil", "Brush", "Blend", "Eraser Hard", "Eraser Soft"})
        EXPECT_TRUE(is_brush_family(QString::fromUtf8(family))) << family;
    EXPECT_FALSE(is_brush_family(QStringLiteral("Fill")));
}

struct LabelCase {
    double size;
    const char* text;
};

class ToolsSizeLabel : public ::testing::TestWithParam<LabelCase> {};

TEST_P(ToolsSizeLabel, DecimalsByMagnitudeWithoutTrailingZeros) {
    EXPECT_EQ(brush_size_label(GetParam().size), QString::fromUtf8(GetParam().text));
}

// Small sizes keep more decimals: 0.1234 keeps three, 4.991 two and 100.0507 one. Zeros left at
// the end are then dropped, so 20.04 rounds to 20.0 and reads "20 px", and 9.997 rounds up to "10
// px".
INSTANTIATE_TEST_SUITE_P(Table, ToolsSizeLabel,
                         ::testing::Values(LabelCase{4.0, "4 px"}, LabelCase{0.05, "0.05 px"},
                                           LabelCase{12.5, "12.5 px"}, LabelCase{0.1234, "0.123 px"},
                                           LabelCase{0.5, "0.5 px"}, LabelCase{9.997, "10 px"},
                                           LabelCase{4.991, "4.99 px"}, LabelCase{100.0507, "100.1 px"},
                                           LabelCase{256.0, "256 px"}, LabelCase{20.04, "20 px"}),
                         [](const auto& info) {
                             // The index keeps names unique even if two rows expect the same
                             // label. Row 2, "12.5 px", becomes case2_12_5px once the dot and the
                             // space are replaced.
                             QString name =
                                 QStringLiteral("case%1_").arg(info.index) + QString::fromUtf8(info.param.text);
                             name.replace(QLatin1Char('.'), QLatin1Char('_')).remove(QLatin1Char(' '));
                             return name.toStdString();
                         });

TEST(ToolsFillReferenceWords, NamedModesAndOthersAsGiven) {
    EXPECT_EQ(fill_reference_words(QStringLiteral("all")), QStringLiteral("all visible layers"));
    EXPECT_EQ(fill_reference_words(QStringLiteral("current")), QStringLiteral("current layer"));
    EXPECT_EQ(fill_reference_words(QStringLiteral("reference")), QStringLiteral("reference layers"));
    // An unknown mode comes back unchanged, so the caller still has some text to show.
    EXPECT_EQ(fill_reference_words(QStringLiteral("odd")), QStringLiteral("odd"));
}

TEST(ToolsBrushStudioValues, RatiosShownAsPercentsOfTheBrush) {
    BrushEngine brush;
    brush.set_preset(QStringLiteral("Ink Brush"));
    // 0.625 and 0.125 are exact in binary, so they land exactly on 62.5 and 12.5 percent and
    // really test the tie. Rounding halves up would give 63 and 13 where 62 and 12 are expected.
    brush.set_brush_opacity(0.625);
    brush.set_pressure_dynamics(true, false, 0.125, 0.5);
    brush.set_stroke_taper(true, false, 1.5, 0.754);
    brush.set_color(QColor(10, 20, 30));
    const BrushStudioState state = brush_studio_state(brush);
    EXPECT_EQ(state.preset, QStringLiteral("Ink Brush"));
    // Compared with the engine's own value, since the size comes from the preset and is not set
    // here.
    EXPECT_EQ(state.size, brush.size());
    EXPECT_EQ(state.brush_opacity, 62);  // half to even
    EXPECT_EQ(state.minimum_size, 12);
    EXPECT_EQ(state.minimum_opacity, 50);
    EXPECT_FALSE(state.opacity_pressure);
    EXPECT_TRUE(state.start_taper);
    // The taper length is a ratio that may exceed one: 1.5 gives 150, with no cap at 100.
    EXPECT_EQ(state.taper_length, 150);
    EXPECT_EQ(state.pressure_sensitivity, 75);
    EXPECT_EQ(state.texture_override, brush.texture_override());
    EXPECT_EQ(state.color, QColor(10, 20, 30));
}

}  // namespace
}  // namespace ov
