// The colour rules on their own: history, palette, the automatic modes' titles.

#include <gtest/gtest.h>

#include <QColor>
#include <QStringList>

#include "ui/main_window/colour_rules.h"

namespace ov {
namespace {

// Checks the plain colour functions directly, without a window: the texts of the two drawing
// colours, the history list, the palette list and the names of the automatic modes. The list rules
// run as tables of named cases, each giving the input and the whole expected list, so order and
// length are checked along with content. The long lists are built here as numbered colours; index
// 10 becomes #FF00000A.
QStringList numbered(int count, const char* pattern = "#FF0000%1") {
    QStringList out;
    for (int i = 0; i < count; ++i) out.append(QString::fromLatin1(pattern).arg(i, 2, 16, QLatin1Char('0')).toUpper());
    return out;
}

// Alpha comes first in both texts, 0x80 giving the leading 80. Only the letter case differs
// between the primary and the secondary form.
TEST(ColoursRules, TextsOfTheTwoDrawingColours) {
    const QColor colour(0x12, 0xAB, 0xCD, 0x80);
    EXPECT_EQ(argb_text(colour), "#8012ABCD");
    EXPECT_EQ(secondary_color_text(colour), "#8012abcd");
    EXPECT_EQ(argb_text(QColor(QString::fromLatin1(DEFAULT_PRIMARY_COLOR))), "#FF2F7FD3");
}

struct HistoryCase {
    const char* name;
    QStringList history;
    QString pushed;
    QStringList expected;
};

class ColoursHistoryRule : public ::testing::TestWithParam<HistoryCase> {};

// A pushed colour goes to the front in its own spelling and older spellings of it go away. The
// list stops at 24: pushing a new colour onto 24 keeps the first 23, and pushing #FF000000 onto 30
// that begin with it keeps entries 1 to 23 behind it.
TEST_P(ColoursHistoryRule, NewestFirstWithoutCaseRepeats) {
    const HistoryCase& c = GetParam();
    EXPECT_EQ(push_color_history(c.history, c.pushed), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ColoursHistoryRule,
    ::testing::Values(
        HistoryCase{"into_empty", {}, "#FF112233", {"#FF112233"}},
        HistoryCase{"present_moves_to_front",
                    {"#FF000001", "#FF000002", "#FF000003"},
                    "#FF000003",
                    {"#FF000003", "#FF000001", "#FF000002"}},
        HistoryCase{"other_case_replaced", {"#ff00aabb", "#FF000001"}, "#FF00AABB", {"#FF00AABB", "#FF000001"}},
        HistoryCase{"every_case_repeat_removed",
                    {"#ffabcdef", "#FF000001", "#FFABCDEF"},
                    "#FFABCDEF",
                    {"#FFABCDEF", "#FF000001"}},
        HistoryCase{"full_list_drops_oldest", numbered(24), "#FFFFFFFF", QStringList{"#FFFFFFFF"} + numbered(23)},
        HistoryCase{"overlong_stored_list_cut", numbered(30), "#FF000000",
                    QStringList{"#FF000000"} + numbered(30).mid(1, 23)}),
    [](const ::testing::TestParamInfo<HistoryCase>& info) { return std::string(info.param.name); });

struct PaletteCase {
    const char* name;
    QStringList given;
    QStringList expected;
};

class ColoursPaletteRule : public ::testing::TestWithParam<PaletteCase> {};

// Entries are compared after conversion to #AARRGGBB, so #FFFFFF and #ffffffff count as one and
// the first keeps its place. Unreadable texts are dropped without leaving a gap, and 40 distinct
// colours are cut to the first 32.
TEST_P(ColoursPaletteRule, ReadAsColoursWithoutRepeats) {
    const PaletteCase& c = GetParam();
    EXPECT_EQ(normalized_palette(c.given), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ColoursPaletteRule,
    ::testing::Values(
        PaletteCase{"short_and_lower_forms", {"#2f7fd3", "#80ff8800", "red"}, {"#FF2F7FD3", "#80FF8800", "#FFFF0000"}},
        PaletteCase{"invalid_dropped", {"#12345", "", "not a colour", "#000000"}, {"#FF000000"}},
        PaletteCase{"later_repeats_dropped", {"#FFFFFF", "#ff000000", "#ffffffff", "#000"}, {"#FFFFFFFF", "#FF000000"}},
        PaletteCase{"forty_keep_first_32", numbered(40), numbered(32)}),
    [](const ::testing::TestParamInfo<PaletteCase>& info) { return std::string(info.param.name); });

// The last case has outer spaces and mixed case and must still give the same title and label as
// white_balance.
TEST(ColoursRules, AutomaticModeTitlesAndLabels) {
    const std::vector<std::tuple<QString, QString, QString>> cases{
        {"enhance", "Enhance", "auto enhance"},          {"levels", "Levels", "auto levels"},
        {"contrast", "Contrast", "auto contrast"},       {"white_balance", "White Balance", "auto white balance"},
        {"saturation", "Saturation", "auto saturation"}, {" White_Balance ", "White Balance", "auto white balance"},
    };
    for (const auto& [mode, title, label] : cases) {
        EXPECT_EQ(auto_colour_title(mode), title) << mode.toStdString();
        EXPECT_EQ(auto_colour_label(mode), label) << mode.toStdString();
    }
}

}  // namespace
}  // namespace ov
