/*
 * Pins the built-in brush preset table and the mapping between brush sizes and slider positions,
 * so that a changed, moved or missing value fails a test. The first tests look at the table as a
 * whole: order, unique names, categories, kinds, and how often keys occur and within which range.
 * Later ones compare chosen presets field by field through same_spec and read values by key name.
 * Counts and indexes are written out as numbers, so adding a preset means updating the total, the
 * category sizes, the kind counts and the key counts together. The slider tests need no table and
 * check clamping and round trips.
 */
#include "core/brushes/brush_presets.h"

#include <gtest/gtest.h>

#include <QSet>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

namespace ov {
namespace {

::testing::AssertionResult same_spec(const char* name, const BrushSpec& expected) {
    // Looks the preset up by name and compares it with the expected spec, first by its list of
    // keys and then value by value. The AssertionResult lets a failure name the preset and the
    // first key that differs instead of reporting a bare false. A missing preset ends the check
    // here, before the pointer is used.
    const BrushSpec* actual = find_brush_preset(QString::fromLatin1(name));
    if (!actual) return ::testing::AssertionFailure() << name << " is missing";
    // The key lists hold the fields that are set. Comparing them first catches an extra key in the
    // table as well as a missing one; the loop below walks the expected keys alone and would not
    // notice an extra.
    if (expected.keys() != actual->keys()) {
        return ::testing::AssertionFailure() << name << ": keys " << actual->keys().join(", ").toStdString()
                                             << ", expected " << expected.keys().join(", ").toStdString();
    }
    // Both specs carry the same keys from here on, so a mismatch below is a difference in value,
    // not in presence.
    for (const QString& key : expected.keys()) {
        if (expected.value(key) != actual->value(key)) {
            return ::testing::AssertionFailure()
                   << name << ": " << key.toStdString() << " is " << actual->value(key).toString().toStdString()
                   << ", expected " << expected.value(key).toString().toStdString();
        }
    }
    return ::testing::AssertionSuccess();
}

// Positions matter here as well as names: the order of the table is the order brush_preset_names()
// returns, and other tests address presets by index.
TEST(BrushPresetTable, OrderAndNames) {
    ASSERT_EQ(BRUSH_PRESETS.size(), 127u);
    const QStringList names = brush_preset_names();
    EXPECT_EQ(names.mid(0, 4), (QStringList{"Round Brush", "Sketch Pencil", "Ink Pen", "Studio Eraser"}));
    // With 127 names, mid(125) is the last two, at indexes 125 and 126.
    EXPECT_EQ(names.mid(125), (QStringList{"Hard Eraser", "Soft Eraser"}));
    // A set drops duplicates, so a size of 127 shows that no name occurs twice. Unique names are
    // also what lets the next line map each name back to its own index.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 127);
    for (int i = 0; i < names.size(); ++i) EXPECT_EQ(brush_preset_index(names[i]), i);

    // Look-alike names are different presets; lookup is exact.
    const std::pair<const char*, const char*> twins[] = {{"Watercolor Wash", "Paint"}, {"Watercolour Wash", "Painting"},
                                                         {"Clean Pencil", "Drawing"},  {"Pencil Clean", "Pencils"},
                                                         {"Charcoal", "Dry Media"},    {"Charcoal Texture", "Textures"},
                                                         {"Gouache", "Paint"},         {"Gouache Texture", "Painting"}};
    // The category tells the twins apart: a lookup that folded spelling or word order would return
    // the wrong partner, whose category differs.
    for (const auto& [name, category] : twins) {
        const BrushSpec* spec = find_brush_preset(QString::fromLatin1(name));
        // ASSERT rather than EXPECT, because the next line dereferences the pointer.
        ASSERT_NE(spec, nullptr) << name;
        EXPECT_STREQ(spec->category, category) << name;
    }
    // Neither a change of case nor a trailing space is forgiven. A failed lookup gives a null
    // pointer here, while the index lookup below reports -1.
    EXPECT_EQ(find_brush_preset(QStringLiteral("round brush")), nullptr);
    EXPECT_EQ(find_brush_preset(QStringLiteral("Round Brush ")), nullptr);
    EXPECT_EQ(brush_preset_index(QString()), -1);
}

TEST(BrushPresetTable, CategoriesInOrderWithTheirSizes) {
    // The sizes add up to 127, the length of the table, so each preset is counted in exactly one
    // category. When a preset moves between categories, two numbers change and the sum stays.
    const std::pair<const char*, int> expected[] = {
        {"Painting", 11}, {"Pencils", 12},         {"Inking", 8},    {"Erasers", 3}, {"Basic", 11},
        {"Drawing", 8},   {"Dry Media", 7},        {"Paint", 4},     {"Texture", 8}, {"Medium Styles", 12},
        {"Utility", 2},   {"Background Paint", 8}, {"Textures", 22}, {"Blend", 4},   {"Stamps", 7}};
    const OrderedMap<QString, QStringList> categories = brush_categories();
    // Stops on a different number of categories, because the loop indexes expected[i] without a
    // bound of its own.
    ASSERT_EQ(categories.size(), std::size(expected));
    std::size_t i = 0;
    for (const auto& [category, names] : categories) {
        EXPECT_EQ(category, QString::fromLatin1(expected[i].first));
        EXPECT_EQ(names.size(), expected[i].second) << expected[i].first;
        ++i;
    }
    // Names inside a category keep table order even when the presets lie far apart: Studio Eraser
    // is at index 3, the other two at 125 and 126.
    EXPECT_EQ(*categories.find(QStringLiteral("Erasers")),
              (QStringList{"Studio Eraser", "Hard Eraser", "Soft Eraser"}));
    EXPECT_EQ(*categories.find(QStringLiteral("Blend")),
              (QStringList{"Soft Colour Blender", "Wet Colour Blender", "Colour Mixer", "Smudge Blender"}));
    // Each call builds a new map.
    OrderedMap<QString, QStringList> first = brush_categories();
    first.clear();
    EXPECT_EQ(brush_categories().size(), 15u);
}

TEST(BrushPresetTable, KindCounts) {
    // The map is keyed by std::string so that kinds are grouped by their text; keying by const
    // char* would group them by address.
    std::map<std::string, int> kinds;
    for (const BrushPreset& p : BRUSH_PRESETS) ++kinds[p.spec.kind];
    // These counts also add up to 127. Kind and category are separate: Square Eraser has kind
    // "eraser" but category "Utility", while Soft Eraser sits in "Erasers" with kind
    // "soft_eraser". Both groups have three members, but not the same three.
    const std::map<std::string, int> expected{{"line", 33},     {"marker", 1},      {"textured_line", 57},
                                              {"dry_line", 13}, {"soft_line", 7},   {"stamp", 8},
                                              {"eraser", 3},    {"soft_eraser", 1}, {"blend", 1},
                                              {"smudge", 1},    {"wet_blend", 1},   {"color_mixer", 1}};
    EXPECT_EQ(kinds, expected);
}

// How many presets carry each key, and the smallest and largest value they hold.
TEST(BrushPresetTable, KeyCountsAndRanges) {
    // One expected line per numeric key. The bounds are read only when count is not zero, so a key
    // that no preset carries can leave them at 0.
    struct Row {
        const char* key;
        int count;
        double lo;
        double hi;
    };
    // Bounds are compared exactly, without a tolerance. That is why a value such as
    // 5.3999999999999995 is written with all its digits; shortening it to 5.4 would name a
    // different double.
    const Row rows[] = {
        {"size", 56, 2.5, 96},
        {"opacity", 127, 0.16, 1},
        {"flow", 36, 0.18, 0.94},
        {"spacing", 127, 0.02, 0.92},
        {"streamline", 56, 0.2, 0.55},
        {"min_pressure", 127, 0.018, 0.92},
        {"pressure_gamma", 127, 0.4, 1},
        {"texture_strength", 34, 0.24, 0.94},
        {"texture_scale", 30, 0.62, 1.55},
        {"aspect_ratio", 13, 0.18, 0.62},
        {"tip_rotation", 3, -38, -12},
        {"rotation_jitter", 7, 5.3999999999999995, 90},
        {"scatter", 9, 0.035, 0.62},
        {"size_jitter", 10, 0.04, 0.52},
        {"opacity_jitter", 10, 0.1, 0.28},
        {"taper_start", 3, 0.08, 0.3},
        {"taper_end", 3, 0.12, 0.42},
        {"mix", 2, 0.22, 0.55},
        {"minimum_size_ratio", 0, 0, 0},
        {"minimum_opacity", 0, 0, 0},
    };
    for (const Row& row : rows) {
        int count = 0;
        // Starting from infinity and minus infinity makes the first value found become both
        // bounds, which also works for keys that hold only negative values, such as tip_rotation
        // with -38 to -12.
        double lo = std::numeric_limits<double>::infinity();
        double hi = -lo;
        for (const BrushPreset& p : BRUSH_PRESETS) {
            const QVariant v = p.spec.value(QString::fromLatin1(row.key));
            // An invalid variant means the preset does not carry the key. Skipping it keeps unset
            // fields from counting as 0 and pulling the lower bound down.
            if (!v.isValid()) continue;
            ++count;
            lo = std::min(lo, v.toDouble());
            hi = std::max(hi, v.toDouble());
        }
        EXPECT_EQ(count, row.count) << row.key;
        if (row.count) {
            EXPECT_EQ(lo, row.lo) << row.key;
            EXPECT_EQ(hi, row.hi) << row.key;
        }
    }

    // Text and flag keys: counts and the set of values.
    auto values_of = [](const char* key, int* count) {
        // Returns the distinct values as text and writes the number of presets carrying the key to
        // count. The two differ when presets share a value. Flags become "true" or "false" through
        // toString(), so they fit in the same set.
        QSet<QString> out;
        *count = 0;
        for (const BrushPreset& p : BRUSH_PRESETS) {
            const QVariant v = p.spec.value(QString::fromLatin1(key));
            if (!v.isValid()) continue;
            ++*count;
            out.insert(v.toString());
        }
        return out;
    };
    // The calls below share this one variable and each call resets it, so a count has to be
    // checked before the next call overwrites it.
    int count = 0;
    const QSet<QString> textures = values_of("texture", &count);
    // These are the presets with a texture. They are not the same 71 that lack a size: Ink Brush
    // has neither size nor texture, and Clean Pencil has both.
    EXPECT_EQ(count, 71);
    EXPECT_EQ(textures, (QSet<QString>{"bristle",      "bristle_asset", "canvas",           "chalk",
                                       "charcoal",     "color_pencil",  "crayon",           "crosshatch",
                                       "dry",          "felt",          "gouache",          "grain",
                                       "graphite",     "grass",         "halftone",         "impasto",
                                       "ink_wash",     "noise",         "paint_grain",      "paper",
                                       "pastel",       "rock",          "speckle",          "sponge",
                                       "sponge_asset", "water_wash",    "watercolor_bloom", "watercolour"}));
    const QSet<QString> tips = values_of("tip", &count);
    EXPECT_EQ(count, 52);
    EXPECT_EQ(tips,
              (QSet<QString>{"airbrush", "bristle", "chisel", "diamond", "ellipse", "fan", "flat", "hexagon", "rake",
                             "rectangle", "round", "scatter", "square", "stamp", "star", "texture", "triangle"}));
    const QSet<QString> stamps = values_of("stamp", &count);
    EXPECT_EQ(count, 8);
    // Eight presets share seven values because Imported Stamp and Custom Stamp both use "custom".
    EXPECT_EQ(stamps, (QSet<QString>{"star", "leaf", "cloud", "spark", "paint_dab", "foliage", "custom"}));
    // The key appears only where it switches something off, so "true" is not stored anywhere in
    // the table. Presets without the key are left out of the set.
    EXPECT_EQ(values_of("pressure_size", &count), QSet<QString>{"false"});
    EXPECT_EQ(count, 4);
    EXPECT_EQ(values_of("pressure_opacity", &count), QSet<QString>{"true"});
    EXPECT_EQ(count, 1);
    // No preset sets this key, yet looking it up still works and gives an invalid variant for each
    // of them.
    EXPECT_EQ(values_of("follow_stroke_rotation", &count), QSet<QString>{});
    EXPECT_EQ(values_of("category", &count).size(), 15);
    EXPECT_EQ(count, 127);
}

TEST(BrushPresetTable, RunRules) {
    // The first 56 presets carry size and streamline; the other 71 only the base keys.
    const QStringList base{"category",       "kind",    "opacity", "spacing", "min_pressure",
                           "pressure_gamma", "texture", "stamp",   "mix"};
    for (std::size_t i = 0; i < BRUSH_PRESETS.size(); ++i) {
        const BrushPreset& p = BRUSH_PRESETS[i];
        if (i < 56) {
            // A preset inserted before index 56 without these two keys fails here, and one with a
            // size placed after it fails in the branch below, so new entries have to join the
            // right part of the table.
            EXPECT_TRUE(p.spec.size && p.spec.streamline) << p.name;
        } else {
            // This is a list of permitted keys. Texture, stamp and mix may be absent; the six that
            // must be present are checked separately below.
            for (const QString& key : p.spec.keys())
                EXPECT_TRUE(base.contains(key)) << p.name << " carries " << key.toStdString();
        }
        // These six keys are required across the whole table, in both parts.
        for (const char* key : {"kind", "opacity", "spacing", "pressure_gamma", "category", "min_pressure"}) {
            EXPECT_TRUE(p.spec.contains(QString::fromLatin1(key))) << p.name << " lacks " << key;
        }
    }
    // Runs 5 to 11 share the pressure values, with two exceptions.
    for (std::size_t i = 4; i < 56; ++i) {
        const BrushPreset& p = BRUSH_PRESETS[i];
        double min_pressure = 0.05, gamma = 0.72;
        // The comma joins both assignments into one statement, so both depend on the name.
        // Calligraphy Chisel below changes min_pressure alone and keeps the gamma of 0.72.
        if (std::strcmp(p.name, "Inking Pen") == 0) min_pressure = 0.02, gamma = 0.82;
        if (std::strcmp(p.name, "Calligraphy Chisel") == 0) min_pressure = 0.16;
        EXPECT_EQ(*p.spec.min_pressure, min_pressure) << p.name;
        EXPECT_EQ(p.spec.pressure_gamma, gamma) << p.name;
    }
}

TEST(BrushPresetTable, ToolFamilies) {
    // Collects presets by words in their names and expects exactly the members of the "Blend"
    // category, in table order. A new preset with "Blender", "Mixer" or "Smudge" in its name has
    // to be added here, even if it belongs elsewhere.
    QStringList blend_family;
    for (const BrushPreset& p : BRUSH_PRESETS) {
        const QString name = QString::fromLatin1(p.name);
        if (name.contains("Blender") || name.contains("Mixer") || name.contains("Smudge")) blend_family << name;
    }
    EXPECT_EQ(blend_family,
              (QStringList{"Soft Colour Blender", "Wet Colour Blender", "Colour Mixer", "Smudge Blender"}));
    // The list is copied because the map is a temporary that ends with this statement; a reference
    // into it would dangle.
    const QStringList pencils = *brush_categories().find(QStringLiteral("Pencils"));
    EXPECT_EQ(pencils.first(), "Sketch Pencil");
    EXPECT_TRUE(pencils.contains("Pencil Rough"));

    // Pairs of name and kind that must stay together. Similar names can have different kinds, such
    // as "eraser" and "soft_eraser".
    const std::pair<const char*, const char*> reserved[] = {
        {"Pencil Rough", "textured_line"}, {"Custom Stamp", "stamp"},       {"Hard Eraser", "eraser"},
        {"Soft Eraser", "soft_eraser"},    {"Colour Mixer", "color_mixer"}, {"Ink Brush", "line"},
        {"Soft Colour Blender", "blend"}};
    for (const auto& [name, kind] : reserved) {
        const BrushSpec* spec = find_brush_preset(QString::fromLatin1(name));
        ASSERT_NE(spec, nullptr) << name;
        EXPECT_STREQ(spec->kind, kind) << name;
    }
    EXPECT_STREQ(find_brush_preset(QStringLiteral("Custom Stamp"))->stamp, "custom");
}

// clang-format off
TEST(BrushPresetTable, TellingPresetsFieldByField) {
    // A field left out of the braces is a claim too: same_spec compares the key lists, so the
    // preset must not carry it. Designated initialisers have to follow the order in which
    // BrushSpec declares its fields, so a new field goes in at its declared place.
    EXPECT_TRUE(same_spec("Pencil Rough", {.category = "Pencils", .kind = "textured_line", .opacity = 0.78,
                                           .spacing = 0.1, .min_pressure = 0.24, .pressure_gamma = 0.78,
                                           .texture = "graphite"}));
    EXPECT_TRUE(same_spec("Round Brush", {.category = "Painting", .kind = "line", .size = 24, .opacity = 1,
                                          .spacing = 0.12, .streamline = 0.35, .min_pressure = 0.08,
                                          .pressure_gamma = 0.62}));
    EXPECT_TRUE(same_spec("Ink Brush", {.category = "Inking", .kind = "line", .opacity = 1, .spacing = 0.055,
                                        .min_pressure = 0.07, .pressure_gamma = 0.56}));
    // Sits at the top of two ranges checked above: 0.92 is the largest min_pressure in the table
    // and 1 the largest gamma.
    EXPECT_TRUE(same_spec("Monoline Ink", {.category = "Inking", .kind = "line", .opacity = 1, .spacing = 0.05,
                                           .min_pressure = 0.92, .pressure_gamma = 1}));
    // One of the two exceptions to the shared pressure values: min_pressure is 0.16 instead of
    // 0.05. Its rotation of -38 is also the lower end of the tip_rotation range.
    EXPECT_TRUE(same_spec("Calligraphy Chisel",
                          {.category = "Drawing", .kind = "line", .size = 30, .opacity = 1, .spacing = 0.045,
                           .streamline = 0.35, .min_pressure = 0.16, .pressure_gamma = 0.72, .tip = "chisel",
                           .aspect_ratio = 0.2, .tip_rotation = -38}));
    // The one preset that carries pressure_opacity, and one of four with pressure_size. Its size
    // of 2.5, spacing of 0.02 and both tapers are the smallest in the table, so changing them also
    // changes the range test.
    EXPECT_TRUE(same_spec("Fine Liner", {.category = "Drawing", .kind = "line", .size = 2.5, .opacity = 1,
                                         .spacing = 0.02, .streamline = 0.35, .min_pressure = 0.05,
                                         .pressure_gamma = 0.72, .tip = "round", .taper_start = 0.08,
                                         .taper_end = 0.12, .pressure_size = false, .pressure_opacity = true}));
    // The stored angle is a double just below 63, so the literal keeps all its digits.
    EXPECT_TRUE(same_spec("Star Brush", {.category = "Basic", .kind = "line", .size = 38, .opacity = 1,
                                         .spacing = 0.32, .streamline = 0.2, .min_pressure = 0.05,
                                         .pressure_gamma = 0.72, .tip = "star",
                                         .rotation_jitter = 62.99999999999999}));
    EXPECT_TRUE(same_spec("Clean Pencil",
                          {.category = "Drawing", .kind = "textured_line", .size = 7, .opacity = 1, .flow = 0.86,
                           .spacing = 0.045, .streamline = 0.35, .min_pressure = 0.05, .pressure_gamma = 0.72,
                           .texture = "graphite", .texture_strength = 0.34, .texture_scale = 0.75, .tip = "ellipse",
                           .aspect_ratio = 0.42, .taper_start = 0.22, .taper_end = 0.3}));
    // Holds the upper bounds for texture_strength, rotation_jitter, scatter and size_jitter. Its
    // opacity_jitter of 0.24 stays below the table's largest, 0.28.
    EXPECT_TRUE(same_spec("Paint Splatter",
                          {.category = "Texture", .kind = "textured_line", .size = 74, .opacity = 1, .flow = 0.82,
                           .spacing = 0.55, .streamline = 0.2, .min_pressure = 0.05, .pressure_gamma = 0.72,
                           .texture = "speckle", .texture_strength = 0.94, .texture_scale = 1.25, .tip = "scatter",
                           .rotation_jitter = 90, .scatter = 0.62, .size_jitter = 0.52, .opacity_jitter = 0.24}));
    // Has a texture strength but no texture scale, which is why the two keys have different
    // counts, 34 and 30.
    EXPECT_TRUE(same_spec("Fan Brush", {.category = "Dry Media", .kind = "dry_line", .size = 72, .opacity = 1,
                                        .flow = 0.58, .spacing = 0.08, .streamline = 0.2, .min_pressure = 0.05,
                                        .pressure_gamma = 0.72, .texture = "bristle", .texture_strength = 0.86,
                                        .tip = "fan", .aspect_ratio = 0.6, .rotation_jitter = 7.2}));
    EXPECT_TRUE(same_spec("Dry Brush", {.category = "Textures", .kind = "dry_line", .opacity = 0.68,
                                        .spacing = 0.12, .min_pressure = 0.26, .pressure_gamma = 0.88,
                                        .texture = "dry"}));
    EXPECT_TRUE(same_spec("Soft Round", {.category = "Basic", .kind = "soft_line", .size = 46, .opacity = 1,
                                         .flow = 0.45, .spacing = 0.1, .streamline = 0.2, .min_pressure = 0.05,
                                         .pressure_gamma = 0.72, .tip = "airbrush"}));
    EXPECT_TRUE(same_spec("Soft Airbrush", {.category = "Painting", .kind = "soft_line", .opacity = 0.24,
                                            .spacing = 0.095, .min_pressure = 0.28, .pressure_gamma = 0.92}));
    EXPECT_TRUE(same_spec("Marker Brush", {.category = "Painting", .kind = "marker", .opacity = 0.64,
                                           .spacing = 0.07, .min_pressure = 0.7, .pressure_gamma = 1}));
    EXPECT_TRUE(same_spec("Studio Eraser", {.category = "Erasers", .kind = "eraser", .size = 40, .opacity = 1,
                                            .spacing = 0.1, .streamline = 0.25, .min_pressure = 0.08,
                                            .pressure_gamma = 0.64}));
    EXPECT_TRUE(same_spec("Hard Eraser", {.category = "Erasers", .kind = "eraser", .opacity = 1, .spacing = 0.055,
                                          .min_pressure = 0.18, .pressure_gamma = 0.65}));
    EXPECT_TRUE(same_spec("Square Eraser", {.category = "Utility", .kind = "eraser", .size = 34, .opacity = 1,
                                            .spacing = 0.08, .streamline = 0.2, .min_pressure = 0.05,
                                            .pressure_gamma = 0.72, .tip = "square"}));
    EXPECT_TRUE(same_spec("Soft Eraser", {.category = "Erasers", .kind = "soft_eraser", .opacity = 0.3,
                                          .spacing = 0.075, .min_pressure = 0.28, .pressure_gamma = 0.9}));
    EXPECT_TRUE(same_spec("Soft Colour Blender", {.category = "Blend", .kind = "blend", .opacity = 0.28,
                                                  .spacing = 0.075, .min_pressure = 0.28, .pressure_gamma = 0.82}));
    // This preset and Colour Mixer are the two that carry mix, and their values 0.22 and 0.55 are
    // the bounds of its range.
    EXPECT_TRUE(same_spec("Wet Colour Blender", {.category = "Blend", .kind = "wet_blend", .opacity = 0.38,
                                                 .spacing = 0.065, .min_pressure = 0.2, .pressure_gamma = 0.76,
                                                 .mix = 0.22}));
    EXPECT_TRUE(same_spec("Colour Mixer", {.category = "Blend", .kind = "color_mixer", .opacity = 0.48,
                                           .spacing = 0.06, .min_pressure = 0.18, .pressure_gamma = 0.72,
                                           .mix = 0.55}));
    EXPECT_TRUE(same_spec("Smudge Blender", {.category = "Blend", .kind = "smudge", .opacity = 0.46,
                                             .spacing = 0.055, .min_pressure = 0.16, .pressure_gamma = 0.72}));
    // Carries both a tip named "stamp" and a stamp named "custom"; these are separate keys. Custom
    // Stamp below names the same stamp but has no tip or size.
    EXPECT_TRUE(same_spec("Imported Stamp", {.category = "Utility", .kind = "stamp", .size = 96, .opacity = 1,
                                             .spacing = 0.75, .streamline = 0.2, .min_pressure = 0.05,
                                             .pressure_gamma = 0.72, .tip = "stamp", .rotation_jitter = 18,
                                             .pressure_size = false, .stamp = "custom"}));
    EXPECT_TRUE(same_spec("Star Stamp", {.category = "Stamps", .kind = "stamp", .opacity = 0.95, .spacing = 0.82,
                                         .min_pressure = 0.45, .pressure_gamma = 0.9, .stamp = "star"}));
    EXPECT_TRUE(same_spec("Custom Stamp", {.category = "Stamps", .kind = "stamp", .opacity = 1, .spacing = 0.76,
                                           .min_pressure = 0.35, .pressure_gamma = 0.86, .stamp = "custom"}));
}

// clang-format on

TEST(BrushPresetTable, ValueByKeyName) {
    const BrushSpec& fine = *find_brush_preset(QStringLiteral("Fine Liner"));
    // The list follows the field order of the spec and leaves out unset fields. A flag that is set
    // to false still counts as set, so pressure_size appears.
    EXPECT_EQ(fine.keys(),
              (QStringList{"category", "kind", "size", "opacity", "spacing", "streamline", "min_pressure",
                           "pressure_gamma", "tip", "taper_start", "taper_end", "pressure_size", "pressure_opacity"}));
    // The type is checked as well as the value, because toBool() on an invalid variant would also
    // return false.
    EXPECT_EQ(fine.value(u"pressure_size").typeId(), QMetaType::Bool);
    EXPECT_FALSE(fine.value(u"pressure_size").toBool());
    EXPECT_EQ(fine.value(u"tip").toString(), "round");
    EXPECT_EQ(fine.value(u"size").toDouble(), 2.5);
    // A known key that is unset and a key that does not exist give the same result, an invalid
    // variant, so value() cannot tell a caller which of the two it was.
    EXPECT_FALSE(fine.value(u"texture").isValid());
    EXPECT_FALSE(fine.value(u"no_such_key").isValid());
    // The fallback applies because this preset has no texture. An empty spec likewise reports the
    // category "Other".
    EXPECT_EQ(fine.texture_or("dry"), "dry");
    EXPECT_EQ(BrushSpec{}.category_or(), "Other");
}

TEST(BrushSizeSlider, KnownPositions) {
    // Positions follow the logarithm of the size over 0.05 to 256: position = 1000 * ln(size /
    // 0.05) / ln(5120). For size 1 that is 1000 * 2.996 / 8.541 = 350.8, rounded to 351. Sizes
    // outside the range clamp, so 0.01 gives 0 and 300 gives 1000.
    const std::pair<double, int> to_slider[] = {{0.01, 0}, {0.05, 0}, {1, 351},    {4, 513},
                                                {24, 723}, {96, 885}, {256, 1000}, {300, 1000}};
    for (const auto& [size, position] : to_slider) EXPECT_EQ(brush_to_slider(size), position) << size;

    EXPECT_DOUBLE_EQ(slider_to_brush(1000), 256.0);
    EXPECT_DOUBLE_EQ(slider_to_brush(5000), 256.0);
    // Halfway along a logarithmic scale lies the geometric mean of the ends: sqrt(0.05 * 256) =
    // sqrt(12.8), about 3.58.
    EXPECT_NEAR(slider_to_brush(500), std::sqrt(12.8), 1e-12);
    EXPECT_NEAR(slider_to_brush(0), 0.05, 1e-15);
    EXPECT_EQ(slider_to_brush(-5), slider_to_brush(0));
}

TEST(BrushSizeSlider, RoundTripsEveryPosition) {
    // Neighbouring positions differ in size by a factor of about 1.0086. Setting the slider from a
    // size it has just produced must not move it, so the way back has to land on the same integer
    // at all 1001 positions.
    for (int position = 0; position <= 1000; ++position) {
        ASSERT_EQ(brush_to_slider(slider_to_brush(position)), position);
    }
}

}  // namespace
}  // namespace ov
