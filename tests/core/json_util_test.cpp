/*
 * Pins how loosely typed JSON values are looked up, coerced, written and parsed. Lookup tells an
 * absent key from a stored null, and the readers with a fallback differ on that null: numbers
 * raise, flags give false, text takes the fallback. Parsing reports bad text as an
 * InvalidValueError that names the file and the place, and refuses nesting past JSON_MAX_DEPTH.
 * The depth count is tested by itself first, then used to compare deep values that were accepted.
 */
#include "core/json_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/errors.h"

namespace ov {
namespace {

TEST(JsonFind, TellsMissingFromStoredNull) {
    const Json obj = Json::parse(R"({"a": null, "b": 2})");
    EXPECT_EQ(json_find(obj, "missing"), nullptr);
    // Fatal on failure, because the next line dereferences the pointer. A stored null is a real
    // value, so its pointer is not nullptr.
    ASSERT_NE(json_find(obj, "a"), nullptr);
    EXPECT_TRUE(json_find(obj, "a")->is_null());
    EXPECT_EQ(*json_find(obj, "b"), 2);
    // Looking up a key in something that is not an object counts as absent and does not raise.
    EXPECT_EQ(json_find(Json::parse("[1]"), "a"), nullptr);
    EXPECT_EQ(json_find(Json(), "a"), nullptr);
}

TEST(JsonNumber, CoercesFlagsAndNumericText) {
    struct Case {
        const char* json;
        double expected;
    };
    const Case cases[] = {
        {"true", 1.0},    {"false", 0.0},   {"3", 3.0},           {"-2.25", -2.25},           {"1e3", 1000.0},
        {"\"0.5\"", 0.5}, {"\" 3 \"", 3.0}, {"\"-7\"", -7.0},     {"\"1e-2\"", 0.01},         {"\"+4\"", 4.0},
        {"\".5\"", 0.5},  {"\"5.\"", 5.0},  {"\"\\t8\\n\"", 8.0}, {"\"Infinity\"", INFINITY}, {"\"-inf\"", -INFINITY},
    };
    // Exact comparison works here because reading decimal text and compiling the same literal
    // round to the same double, as with "1e-2" and 0.01.
    for (const Case& c : cases) EXPECT_EQ(json_number(Json::parse(c.json)), c.expected) << c.json;
    // NaN is unequal to itself, so it can't sit in the table above.
    EXPECT_TRUE(std::isnan(json_number(Json("nan"))));
}

TEST(JsonNumber, RaisesForEverythingElse) {
    // Each entry is valid JSON, so the error comes from the coercion and not from Json::parse.
    // Decimal commas, grouping commas, hex and trailing units are refused, and null is not read as
    // 0.
    const char* bad[] = {R"("0,5")",  R"("1,000")", R"("")", R"("  ")", R"("abc")", R"("0x10")",
                         R"("3 px")", "null",       "[]",    "[1]",     "{}",       R"({"a": 1})"};
    for (const char* text : bad) EXPECT_THROW(json_number(Json::parse(text)), InvalidValueError) << text;
}

// The fallback covers an absent key, also when the container is a list. A null that is present
// raises, so it can't pass silently as the fallback.
TEST(JsonNumberOr, MissingGivesFallbackPresentNullRaises) {
    const Json obj = Json::parse(R"({"a": "2.5", "n": null})");
    EXPECT_EQ(json_number_or(obj, "a", 9), 2.5);
    EXPECT_EQ(json_number_or(obj, "missing", 9), 9);
    EXPECT_EQ(json_number_or(Json::parse("[]"), "a", 4), 4);
    EXPECT_THROW(json_number_or(obj, "n", 9), InvalidValueError);
}

TEST(JsonFlag, TruthValues) {
    struct Case {
        const char* json;
        bool expected;
    };
    // Text is true when it is not empty, whatever it says, so "0" and "false" are true. Lists and
    // maps likewise go by being empty or not: [0] is true although its element is false. The large
    // number is 2^64 - 1, which does not fit a signed 64-bit integer.
    const Case cases[] = {
        {"null", false}, {"false", false}, {"true", true},        {"0", false},    {"0.0", false},
        {"-0.0", false}, {"1", true},      {"-1", true},          {"0.001", true}, {"18446744073709551615", true},
        {"\"\"", false}, {"\"0\"", true},  {"\"false\"", true},   {"\" \"", true}, {"[]", false},
        {"[0]", true},   {"{}", false},    {R"({"a": 0})", true},
    };
    for (const Case& c : cases) EXPECT_EQ(json_flag(Json::parse(c.json)), c.expected) << c.json;

    const Json obj = Json::parse(R"({"on": 1, "off": "", "n": null})");
    EXPECT_TRUE(json_flag_or(obj, "on", false));
    // A value that is present wins over the fallback even when it is false, so the fallbacks here
    // are chosen opposite to the expected results.
    EXPECT_FALSE(json_flag_or(obj, "off", true));
    EXPECT_FALSE(json_flag_or(obj, "n", true));
    EXPECT_TRUE(json_flag_or(obj, "missing", true));
    EXPECT_FALSE(json_flag_or(obj, "missing", false));
}

TEST(JsonTextOr, FallbackForAbsentValues) {
    const Json obj = Json::parse(
        R"({"null": null, "empty": "", "zero": 0, "zerof": 0.0, "no": false, "name": "Ink", "num": 5,
            "half": 0.5, "yes": true, "space": " ", "zero_text": "0", "list": [1, "a"]})");
    struct Case {
        const char* key;
        const char* expected;
    };
    // Values that count as false take the fallback, including the number 0, but the texts "0" and
    // " " are kept because they are not empty. True is written with a capital letter, and a list
    // becomes compact JSON.
    const Case cases[] = {
        {"missing", "fallback"}, {"null", "fallback"}, {"empty", "fallback"}, {"zero", "fallback"},
        {"zerof", "fallback"},   {"no", "fallback"},   {"name", "Ink"},       {"num", "5"},
        {"half", "0.5"},         {"yes", "True"},      {"space", " "},        {"zero_text", "0"},
        {"list", R"([1,"a"])"},
    };
    for (const Case& c : cases) EXPECT_EQ(json_text_or(obj, c.key, "fallback"), QString(c.expected)) << c.key;
}

TEST(JsonDump, KeepsKeyOrderAndEscapesWhenAsked) {
    Json obj = Json::object();
    obj["zeta"] = "caf\u00e9";
    obj["alpha"] = 1;
    obj["mid"] = Json::array({true, nullptr, 0.5});
    // This character lies above U+FFFF, so the escaped form needs a surrogate pair: 0x1F600 -
    // 0x10000 = 0xF600, whose upper ten bits give d83d and lower ten give de00.
    obj["emoji"] = "\U0001F600";
    EXPECT_EQ(json_dump(obj, -1, true),
              R"({"zeta":"caf\u00e9","alpha":1,"mid":[true,null,0.5],"emoji":"\ud83d\ude00"})");
    EXPECT_EQ(
        QString::fromUtf8(json_dump(obj)),
        QString::fromUtf8("{\"zeta\":\"caf\u00e9\",\"alpha\":1,\"mid\":[true,null,0.5],\"emoji\":\"\U0001F600\"}"));
    // The key "b" stays ahead of "a", so the order is that of insertion and not alphabetical.
    EXPECT_EQ(json_dump(Json::parse(R"({"b": 1, "a": [2]})"), 2), "{\n  \"b\": 1,\n  \"a\": [\n    2\n  ]\n}");
    // Text read back keeps its order and characters.
    EXPECT_EQ(json_parse(json_dump(obj, -1, true)), obj);
}

TEST(JsonParse, BadTextIsDamagedAtItsLineAndColumn) {
    struct Case {
        const char* name;
        QByteArray text;
        const char* message;
    };
    const Case cases[] = {
        {"cut short", "{\"a\": ", "project.json is damaged: it is not valid JSON (line 1, column 7)"},
        {"second line", "{\"a\": 1,\n  \"b\": ]}", "project.json is damaged: it is not valid JSON (line 2, column 8)"},
        {"empty", "", "project.json is damaged: it is not valid JSON (line 1, column 1)"},
        {"not UTF-8", "{\"a\":\n\"\xff\"}", "project.json is damaged: it is not UTF-8 text (line 2, column 2)"},
    };
    for (const Case& c : cases) {
        // An error of another type is not caught here and fails the test by itself.
        try {
            json_parse(c.text, "project.json");
            ADD_FAILURE() << c.name << ": no error";
        } catch (const InvalidValueError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.name;
            // The system's words, not the library's.
            EXPECT_FALSE(e.message().contains(QLatin1String("json.exception"))) << c.name;
        }
    }
    const Json parsed = json_parse(R"({"z": 1, "a": 2})");
    EXPECT_EQ(parsed.begin().key(), "z");
}

// Text of lists (or maps under "k") nested `levels` deep around `inner`.
std::string nested(int levels, bool maps, const std::string& inner = "1") {
    std::string text;
    // A map level takes five characters to open and one to close, hence 6; a list level needs only
    // two. At 100,000 levels this saves repeated regrowth.
    text.reserve(static_cast<std::size_t>(levels) * 6 + inner.size());
    for (int i = 0; i < levels; ++i) text += maps ? "{\"k\":" : "[";
    text += inner;
    for (int i = 0; i < levels; ++i) text += maps ? "}" : "]";
    return text;
}

// The size is passed explicitly and QByteArray copies the bytes, so a temporary string may be
// given.
QByteArray bytes(const std::string& text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }

TEST(JsonDepth, CountsTheDeepestBranch) {
    struct Case {
        std::string json;
        int depth;
    };
    // A plain value has depth 0 and an empty container 1. Siblings don't add up: in the fifth case
    // the map adds 1 to the three lists under "b", giving 4, while "a" and "c" reach only 2.
    const Case cases[] = {
        {"7", 0},
        {"[]", 1},
        {"{}", 1},
        {R"([1, {"a": [2]}, 3])", 3},
        {R"({"a": [], "b": [[[]]], "c": {"d": 1}})", 4},
        {R"([[[[1]]], [[2]]])", 4},
        {nested(300, false), 300},
    };
    for (const Case& c : cases) EXPECT_EQ(json_depth(Json::parse(c.json), 1000), c.depth) << c.json;
    // Counting stops just past the limit.
    EXPECT_EQ(json_depth(Json::parse(nested(300, true)), 10), 11);
}

TEST(JsonParse, NestingBeyondTheLimitIsRefusedNamingTheFile) {
    struct Case {
        const char* name;
        std::string text;
        bool accepted;
    };
    // The mixed case adds up to one level too many: the outer list, JSON_MAX_DEPTH - 1 maps and
    // the list innermost. Brackets inside a string don't count, even where an escaped quote comes
    // before the closing one.
    const Case cases[] = {
        {"lists at the limit", nested(JSON_MAX_DEPTH, false), true},
        {"maps at the limit", nested(JSON_MAX_DEPTH, true), true},
        {"one list more", nested(JSON_MAX_DEPTH + 1, false), false},
        {"one map more", nested(JSON_MAX_DEPTH + 1, true), false},
        {"mixed, deep in a late branch",
         "[1, {\"a\": 2}, " + nested(JSON_MAX_DEPTH - 1, true, nested(1, false)) + "]", false},
        {"lists 100,000 deep", nested(100000, false), false},
        // A map growing after a deep value copies it while parsing.
        {"a deep value before more keys", "{\"a\": " + nested(100000, false) + ", \"b\": 1, \"c\": 2}", false},
        {"brackets in a text count for nothing", "[\"" + std::string(300, '{') + "\\\"" + "\"]", true},
        {"maps 100,000 deep", nested(100000, true), false},
        {"a deep text is no nesting", "[\"" + std::string(5000, '[') + "\"]", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.accepted) {
            // The accepted value must be as deep as the library's own parse of the same text. The
            // limit of 1000 lies above these depths, so neither count is cut short.
            EXPECT_EQ(json_depth(json_parse(bytes(c.text), "a.json"), 1000), json_depth(Json::parse(c.text), 1000));
            continue;
        }
        try {
            json_parse(bytes(c.text), "/some/where/a.json");
            ADD_FAILURE() << "accepted";
        } catch (const InvalidValueError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("/some/where/a.json is damaged: its values nest deeper than 128 levels"));
        }
    }
}

}  // namespace
}  // namespace ov
