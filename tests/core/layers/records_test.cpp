/*
 * Checks how Layer, LayerGroup and TextData read their stored JSON and write it again. A record
 * enters through from_json, which fills in what is absent, coerces loose types and applies limits,
 * and it leaves through to_json, which writes the fields exactly as they stand. A value out of
 * range can therefore be written, and is brought into range only at the next read. Most tests hold
 * one literal record against the expected fields, while the table of layer fields goes through
 * both directions and compares a single key. The revision counter lives in memory only, so a
 * record that has been read starts again at 0.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/layers/helpers.h"
#include "core/layers/layer.h"

namespace ov {
namespace {

Json parse(const char* text) { return Json::parse(text); }

// Lists the keys in the order the object iterates them. Comparing the result with a fixed list
// checks order as well as presence, so a Json type that sorted its keys would fail the tests that
// use it.
std::vector<std::string> keys_of(const Json& obj) {
    std::vector<std::string> out;
    for (auto it = obj.begin(); it != obj.end(); ++it) out.push_back(it.key());
    return out;
}

// An absent field takes its default, but the id is generated: "layer_" and twelve lower-case hex
// digits.
TEST(LayerRecord, EmptyMapReadsAsADefaultLayer) {
    const Layer layer = Layer::from_json(Json::object());
    EXPECT_TRUE(QRegularExpression("^layer_[0-9a-f]{12}$").match(layer.id).hasMatch()) << layer.id.toStdString();
    EXPECT_EQ(layer.name, "Drawing");
    EXPECT_EQ(layer.layer_type, "raster");
    EXPECT_EQ(layer.blend_mode, "Normal");
    EXPECT_EQ(layer.filter_name, "None");
    EXPECT_EQ(layer.filter_strength, 0.5);
    EXPECT_EQ(layer.filter_color, "#F3B43F");
    // With neither id nor name stored, the colour comes from a fixed seed. It is the same at each
    // read, even though the generated id differs.
    EXPECT_EQ(layer.timeline_color, "#B6DF55");  // the seed "layer"
    EXPECT_TRUE(layer.visible);
    EXPECT_EQ(layer.opacity, 1.0);
    EXPECT_FALSE(layer.locked || layer.reference || layer.alpha_locked || layer.mask_inverted);
    EXPECT_TRUE(layer.mask_enabled && layer.mask_linked);
    EXPECT_EQ(layer.group_id, "");
    EXPECT_TRUE(layer.color_adjustments.is_identity());
    EXPECT_EQ(layer.effects, Json::object());
    EXPECT_EQ(layer.text_data.to_json(), TextData().to_json());
    EXPECT_EQ(layer.revision, 0);
    // A second read of the same empty map must generate an id of its own, or two such layers would
    // share their frame keys.
    EXPECT_NE(Layer::from_json(Json::object()).id, layer.id);
}

// A layer is stricter than the other two records: a value that is no map throws, where a group or
// a text falls back to its defaults.
TEST(LayerRecord, NonMapIsAnInvalidValue) {
    for (const char* text : {"[]", "null", "3", "\"layer\""}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Layer::from_json(parse(text)), InvalidValueError);
    }
}

// A group never rejects the shape of its stored value. A list, null or plain text gives the same
// new group as an empty map, with a generated id.
TEST(GroupRecord, EmptyMapOrNonMapReadsAsANewGroup) {
    for (const char* text : {"{}", "[1]", "null", "\"g\""}) {
        SCOPED_TRACE(text);
        const LayerGroup group = LayerGroup::from_json(parse(text));
        EXPECT_TRUE(QRegularExpression("^group_[0-9a-f]{12}$").match(group.id).hasMatch());
        EXPECT_EQ(group.name, "Group");
        EXPECT_TRUE(group.visible);
        EXPECT_EQ(group.opacity, 1.0);
        EXPECT_FALSE(group.locked);
        EXPECT_FALSE(group.collapsed);
    }
}

// The records are compared in their written form, which covers each field that to_json emits
// without naming it here.
TEST(TextRecord, NonMapReadsAsTheDefault) {
    for (const char* text : {"{}", "[]", "null", "7"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TextData::from_json(parse(text)).to_json(), TextData().to_json());
    }
}

// One stored layer field and what it reads as, through the stored form again.
struct LayerReadCase {
    // Becomes part of the test's name once spaces are underscores, so it must be unique and hold
    // nothing but letters, digits and spaces.
    const char* label;
    // JSON text of a whole layer record, usually with just the field under test.
    const char* stored;
    const char* key;
    // A null pointer stands for the written form of a default ColorAdjustments.
    const char* read;  // the value of `key` in to_json() of the read layer
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LayerReadCase. A failing case then prints its JSON text.
void PrintTo(const LayerReadCase& c, std::ostream* os) { *os << c.stored; }

// Flags follow truthiness: null, 0, empty text and an empty list are false, so the text "no" is
// true. Blend modes and filters must match in exact case, while a layer type ignores case but not
// a leading space. A valid timeline colour is kept; otherwise the seed is the stored id, or the
// name when the id is absent or empty, which is why "abc" gives #654BD7 from either. Bad effects
// or colour adjustments fall back to their defaults and do not fail the record.
const LayerReadCase kLayerReads[] = {
    {"opacity text", R"({"opacity":"0.5"})", "opacity", "0.5"},
    {"opacity true", R"({"opacity":true})", "opacity", "1.0"},
    {"opacity above", R"({"opacity":2})", "opacity", "1.0"},
    {"opacity below", R"({"opacity":-0.5})", "opacity", "0.0"},
    {"opacity nan", R"({"opacity":"nan"})", "opacity", "1.0"},
    {"strength above", R"({"filterStrength":7})", "filterStrength", "1.0"},
    {"visible null", R"({"visible":null})", "visible", "false"},
    {"visible one", R"({"visible":1})", "visible", "true"},
    {"visible text no", R"({"visible":"no"})", "visible", "true"},
    {"visible empty list", R"({"visible":[]})", "visible", "false"},
    {"locked empty text", R"({"locked":""})", "locked", "false"},
    {"reference map", R"({"reference":{"a":1}})", "reference", "true"},
    {"mask enabled zero", R"({"maskEnabled":0})", "maskEnabled", "false"},
    {"blend exact", R"({"blendMode":"Multiply"})", "blendMode", "\"Multiply\""},
    {"blend lower case", R"({"blendMode":"multiply"})", "blendMode", "\"Normal\""},
    {"blend unknown", R"({"blendMode":"Darken"})", "blendMode", "\"Normal\""},
    {"filter exact", R"({"filterName":"Color Tint"})", "filterName", "\"Color Tint\""},
    {"filter case", R"({"filterName":"glow"})", "filterName", "\"None\""},
    {"type upper case", R"({"layerType":"TEXT"})", "layerType", "\"text\""},
    {"type unknown", R"({"layerType":"vector"})", "layerType", "\"raster\""},
    {"type spaced", R"({"layerType":" text"})", "layerType", "\"raster\""},
    {"group null", R"({"groupId":null})", "groupId", "\"\""},
    {"name zero", R"({"name":0})", "name", "\"Drawing\""},
    {"name false", R"({"name":false})", "name", "\"Drawing\""},
    {"name number", R"({"name":12})", "name", "\"12\""},
    {"filter colour", R"({"filterColor":"#abc"})", "filterColor", "\"#AABBCC\""},
    {"filter colour bad", R"({"filterColor":"nope"})", "filterColor", "\"#F3B43F\""},
    {"timeline colour", R"({"id":"x","timelineColor":"#102030"})", "timelineColor", "\"#102030\""},
    {"timeline seeded by id", R"({"id":"abc","name":"zz"})", "timelineColor", "\"#654BD7\""},
    {"timeline seeded by name", R"({"name":"abc","timelineColor":"bad"})", "timelineColor", "\"#654BD7\""},
    {"timeline empty id", R"({"id":"","name":"abc"})", "timelineColor", "\"#654BD7\""},
    {"id kept", R"({"id":"layer with spaces"})", "id", "\"layer with spaces\""},
    {"effects list", R"({"effects":[1,2]})", "effects", "{}"},
    {"effects text", R"({"effects":"glow"})", "effects", "{}"},
    {"effects map", R"({"effects":{"b":{"z":1,"a":[1,{"x":null}]},"a":{}}})", "effects",
     R"({"b":{"z":1,"a":[1,{"x":null}]},"a":{}})"},
    {"adjustments bad", R"({"colorAdjustments":{"gamma":"x"}})", "colorAdjustments", nullptr},
    {"adjustments list", R"({"colorAdjustments":[1]})", "colorAdjustments", nullptr},
};

class LayerReads : public ::testing::TestWithParam<LayerReadCase> {};

// Each case is read and written once, so the expected text is the stored form after coercion: an
// opacity of 2 comes out as 1.0, and -0.5 as 0.0.
TEST_P(LayerReads, CoercesAndClamps) {
    const LayerReadCase& c = GetParam();
    const Json stored = parse(c.stored);
    const Json written = Layer::from_json(stored).to_json();
    const Json expected = c.read ? parse(c.read) : ColorAdjustments().to_json();
    // Comparing the dumped text is stricter than comparing values: 1 and 1.0 are equal as JSON
    // numbers but print differently. It also shows the order of nested keys, which the effects map
    // must keep.
    EXPECT_EQ(written.at(c.key).dump(), expected.dump()) << c.stored;
}

// GoogleTest accepts only letters, digits and underscores in the name of a parameterised case, so
// "opacity text" becomes "opacity_text". Other characters pass through unchanged.
std::string case_name(const char* label) {
    std::string name = label;
    for (char& ch : name) {
        if (ch == ' ') ch = '_';
    }
    return name;
}

// Without the naming function the cases would be numbered by index. With it, the first runs as
// Cases/LayerReads.CoercesAndClamps/opacity_text.
INSTANTIATE_TEST_SUITE_P(Cases, LayerReads, ::testing::ValuesIn(kLayerReads),
                         [](const auto& info) { return case_name(info.param.label); });

// Numbers have no fallback. The text "0.5" is read as a number, but "half", null, a list or a map
// throws, and an error inside textData fails the layer that holds it.
TEST(LayerRecord, UnreadableNumberFailsTheWholeRecord) {
    for (const char* text :
         {R"({"opacity":"half"})", R"({"opacity":null})", R"({"opacity":[1]})", R"({"filterStrength":{}})",
          R"({"textData":{"fontSize":"big"}})", R"({"textData":{"x":null}})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Layer::from_json(parse(text)), InvalidValueError);
    }
    // A decimal comma does not make a number, so "0,5" is refused and not read as 0.
    EXPECT_THROW(LayerGroup::from_json(parse(R"({"opacity":"0,5"})")), InvalidValueError);
    EXPECT_THROW(TextData::from_json(parse(R"({"rotation":[]})")), InvalidValueError);
}

// The generated id must not seed the colour, since a layer stored without an id would then change
// colour at each load.
TEST(LayerRecord, TimelineSeedIsTheStoredIdNotTheNewOne) {
    const Layer by_name = Layer::from_json(parse(R"({"name":"abc"})"));
    EXPECT_EQ(by_name.timeline_color, "#654BD7");
    EXPECT_EQ(by_name.timeline_color, timeline_color_for_seed(QString("abc")));
    EXPECT_NE(by_name.timeline_color, timeline_color_for_seed(by_name.id));

    // When both are stored, the id takes precedence over the name.
    const Layer by_id = Layer::from_json(parse(R"({"id":"layer_0123456789ab","name":"abc"})"));
    EXPECT_EQ(by_id.timeline_color, timeline_color_for_seed(QString("layer_0123456789ab")));
}

// Writing applies no limits: 1.5 and -2.0 reach the JSON unchanged.
TEST(LayerRecord, WritesKeysInFieldOrderAndValuesAsTheyAre) {
    Layer layer{.id = "layer_1", .name = "Ink"};
    layer.opacity = 1.5;
    layer.filter_strength = -2.0;
    const Json out = layer.to_json();
    // clang-format off
    const std::vector<std::string> order{
        "id", "name", "visible", "opacity", "locked", "reference", "alphaLocked", "groupId", "layerType",
        "textData", "blendMode", "filterName", "filterStrength", "filterColor", "timelineColor",
        "colorAdjustments", "maskEnabled", "maskLinked", "maskInverted", "effects"};
    // clang-format on
    EXPECT_EQ(keys_of(out), order);
    EXPECT_EQ(out["opacity"], 1.5);
    EXPECT_EQ(out["filterStrength"], -2.0);
    EXPECT_EQ(out["textData"], TextData().to_json());
    EXPECT_EQ(out["colorAdjustments"], ColorAdjustments().to_json());

    // The limits act here: 1.5 falls to 1.0 and -2.0 rises to 0.0.
    const Layer back = Layer::from_json(out);
    EXPECT_EQ(back.opacity, 1.0);
    EXPECT_EQ(back.filter_strength, 0.0);
    EXPECT_EQ(back.id, "layer_1");
    EXPECT_EQ(back.timeline_color, "#4FC3F7");
}

// Values such as visible = false and opacity = 0.25 differ from what an absent field reads as, so
// a field lost on the way would show. They also lie within the limits, because a value outside
// them would come back clamped.
TEST(LayerRecord, RoundTripKeepsEveryField) {
    Layer layer{.id = "layer_abcdefabcdef",
                .name = "Title",
                .visible = false,
                .opacity = 0.25,
                .locked = true,
                .reference = true,
                .alpha_locked = true,
                .group_id = "group_1",
                .layer_type = "text"};
    layer.text_data.text = "Hello\nworld";
    layer.text_data.alignment = "Right";
    layer.text_data.scale_y = 3.5;
    layer.blend_mode = "Screen";
    layer.filter_name = "Glow";
    layer.filter_strength = 0.75;
    layer.filter_color = "#112233";
    layer.timeline_color = "#445566";
    layer.color_adjustments.gamma = 2.0;
    layer.mask_enabled = false;
    layer.mask_linked = false;
    layer.mask_inverted = true;
    layer.effects = parse(R"({"shadow":{"dx":3,"tags":["a","b"]}})");
    // Raises the revision above 0, so that the 0 after reading proves it was not stored.
    layer.touch();

    const Json once = layer.to_json();
    const Layer back = Layer::from_json(once);
    EXPECT_EQ(back.to_json(), once);
    EXPECT_EQ(back.color_adjustments, layer.color_adjustments);
    EXPECT_EQ(back.revision, 0);
}

// JSON has no literal for infinity or NaN, so to_json must give these numbers a form that
// from_json can turn back.
TEST(LayerRecord, NonFiniteNumbersSurviveAWriteAndRead) {
    Layer layer{.id = "l", .name = "n"};
    layer.text_data.x = std::numeric_limits<double>::infinity();
    layer.text_data.rotation = -std::numeric_limits<double>::infinity();
    layer.text_data.letter_spacing = std::nan("");
    const Json out = layer.to_json();
    // The record has to pass through text here. A Json number in memory would keep the infinity,
    // but dump would write it as null, and a null x fails the read.
    const Layer back = Layer::from_json(Json::parse(out.dump()));
    EXPECT_EQ(back.text_data.x, std::numeric_limits<double>::infinity());
    EXPECT_EQ(back.text_data.rotation, -std::numeric_limits<double>::infinity());
    // NaN is unequal even to itself, so an equality check could not be used.
    EXPECT_TRUE(std::isnan(back.text_data.letter_spacing));
}

// The effects are copied in both directions. Setting v to 2 in the written form leaves the layer
// at 1, and setting it to 3 after the read leaves the new layer at 2.
TEST(LayerRecord, StoredFormsLeaveTheSourceUnshared) {
    Layer layer{.id = "l", .name = "n"};
    layer.effects = parse(R"({"a":{"v":1}})");
    Json out = layer.to_json();
    out["effects"]["a"]["v"] = 2;
    EXPECT_EQ(layer.effects["a"]["v"], 1);
    Layer back = Layer::from_json(out);
    out["effects"]["a"]["v"] = 3;
    EXPECT_EQ(back.effects["a"]["v"], 2);
}

TEST(TextRecord, LimitsAndCoercion) {
    const TextData t = TextData::from_json(parse(
        R"({"boxWidth":10,"boxHeight":"5","fontSize":0,"lineSpacing":0.1,"opacity":2,"scaleX":500,"scaleY":0.001,)"
        R"("letterSpacing":-40,"rotation":720,"x":-5,"y":true})"));
    EXPECT_EQ(t.box_width, 24.0);
    EXPECT_EQ(t.box_height, 24.0);
    EXPECT_EQ(t.font_size, 1.0);
    EXPECT_EQ(t.line_spacing, 0.25);
    EXPECT_EQ(t.opacity, 1.0);
    EXPECT_EQ(t.scale_x, 100.0);
    EXPECT_EQ(t.scale_y, 0.02);
    EXPECT_EQ(t.letter_spacing, -40.0);
    EXPECT_EQ(t.rotation, 720.0);
    EXPECT_EQ(t.x, -5.0);
    EXPECT_EQ(t.y, 1.0);
}

// An absent text reads as "Text", but a stored empty or null one stays empty, so a cleared text
// box does not get its placeholder back. An empty font falls back to Arial. Alignment ignores case
// but is not trimmed, hence "center " gives Left. A colour may be a name, and one that cannot be
// read gives #202020.
TEST(TextRecord, TextFieldsReadAsStored) {
    struct Case {
        const char* stored;
        const char* alignment;
        const char* text;
        const char* font;
        const char* color;
    };
    const Case cases[] = {
        {R"({"alignment":"center"})", "Center", "Text", "Arial", "#202020"},
        {R"({"alignment":"CENTER"})", "Center", "Text", "Arial", "#202020"},
        {R"({"alignment":"rIGHT"})", "Right", "Text", "Arial", "#202020"},
        {R"({"alignment":"Justify"})", "Left", "Text", "Arial", "#202020"},
        {R"({"alignment":"center "})", "Left", "Text", "Arial", "#202020"},
        {R"({"alignment":null,"text":"","fontFamily":""})", "Left", "", "Arial", "#202020"},
        {R"({"text":null,"fontFamily":0,"color":"red"})", "Left", "", "Arial", "#FF0000"},
        {R"({"text":"A\nB","fontFamily":"Noto Sans","color":"#12345"})", "Left", "A\nB", "Noto Sans", "#202020"},
        {R"({"text":5,"color":null})", "Left", "5", "Arial", "#202020"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const TextData t = TextData::from_json(parse(c.stored));
        EXPECT_EQ(t.alignment, c.alignment);
        EXPECT_EQ(t.text, c.text);
        EXPECT_EQ(t.font_family, c.font);
        EXPECT_EQ(t.color, c.color);
    }
}

// The order is part of the stored form, so a new field must be added here at the place where
// to_json writes it.
TEST(TextRecord, WritesKeysInFieldOrder) {
    EXPECT_EQ(
        keys_of(TextData().to_json()),
        (std::vector<std::string>{"text", "x", "y", "boxWidth", "boxHeight", "fontFamily", "fontSize", "letterSpacing",
                                  "lineSpacing", "opacity", "alignment", "rotation", "scaleX", "scaleY", "color"}));
    TextData t;
    t.font_size = 0.0;  // constructors and fields apply no limits
    EXPECT_EQ(t.to_json()["fontSize"], 0.0);
}

// Two touches give revision 2, yet the written keys do not include it and the group reads back
// with 0. A layer behaves the same way.
TEST(GroupRecord, TouchRaisesTheRevisionWhichIsNotStored) {
    LayerGroup group{.id = "group_a", .name = "Crowd", .visible = false, .opacity = 0.5, .collapsed = true};
    group.touch();
    group.touch();
    EXPECT_EQ(group.revision, 2);
    const Json out = group.to_json();
    EXPECT_EQ(keys_of(out), (std::vector<std::string>{"id", "name", "visible", "opacity", "locked", "collapsed"}));
    const LayerGroup back = LayerGroup::from_json(out);
    EXPECT_EQ(back.revision, 0);
    EXPECT_EQ(back.to_json(), out);

    Layer layer{.id = "l", .name = "n"};
    layer.touch();
    EXPECT_EQ(layer.revision, 1);
    EXPECT_EQ(Layer::from_json(layer.to_json()).revision, 0);
}

// The id 0 and the empty name count as absent, so an id is generated and the name is "Group". A
// null visible is false, although an absent one is true. The opacity "3" is read as 3 and limited
// to 1.
TEST(GroupRecord, ReadsFieldsByTheirRules) {
    const LayerGroup g = LayerGroup::from_json(parse(R"({"id":0,"name":"","visible":null,"opacity":"3","locked":1})"));
    EXPECT_TRUE(g.id.startsWith("group_"));
    EXPECT_EQ(g.name, "Group");
    EXPECT_FALSE(g.visible);
    EXPECT_EQ(g.opacity, 1.0);
    EXPECT_TRUE(g.locked);
    EXPECT_FALSE(g.collapsed);
}

}  // namespace
}  // namespace ov
