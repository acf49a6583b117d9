// The colour shortcut editor on its own: its rows, the duplicate rule, and
// that it changes no action itself.

#include <gtest/gtest.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QKeySequenceEdit>
#include <QPushButton>
#include <QTableWidget>
#include <memory>

#include "support/dialog_seam_fake.h"
#include "ui/color_tools/colour_hotkey_dialog.h"

namespace ov {
namespace {

// Each row pairs a command label with its shortcut text, in table order. An empty expected value
// means that no repeat may be reported.
struct DuplicateCase {
    const char* name;
    std::vector<std::pair<QString, QString>> rows;
    std::optional<DuplicateShortcut> expected;
};

class ColourHotkeyDuplicates : public ::testing::TestWithParam<DuplicateCase> {};

TEST_P(ColourHotkeyDuplicates, FirstRepeatNamesBothCommands) {
    const DuplicateCase& c = GetParam();
    const auto found = find_duplicate_shortcut(c.rows);
    // Found and expected must agree on being present. After this check one early return is enough,
    // and the dereferences below cannot touch an empty optional.
    ASSERT_EQ(found.has_value(), c.expected.has_value());
    if (!found) return;
    EXPECT_EQ(found->sequence, c.expected->sequence);
    EXPECT_EQ(found->first_label, c.expected->first_label);
    EXPECT_EQ(found->second_label, c.expected->second_label);
}

// The rows are scanned in order and the scan stops at the first one that repeats an earlier key.
// In the last case F2 is seen first, but F3 repeats at C before F2 repeats at D, so B and C are
// named. When only the letter case differs, the later row's spelling is reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColourHotkeyDuplicates,
    ::testing::Values(
        DuplicateCase{"all_distinct", {{"A", "Alt+A"}, {"B", "Alt+B"}}, std::nullopt},
        DuplicateCase{"blanks_are_no_repeat", {{"A", ""}, {"B", ""}, {"C", "Alt+C"}}, std::nullopt},
        DuplicateCase{
            "repeat_found", {{"A", "Alt+X"}, {"B", "Alt+B"}, {"C", "Alt+X"}}, DuplicateShortcut{"Alt+X", "A", "C"}},
        DuplicateCase{"case_ignored", {{"A", "Ctrl+K"}, {"B", "CTRL+K"}}, DuplicateShortcut{"CTRL+K", "A", "B"}},
        DuplicateCase{"earliest_pair_reported",
                      {{"A", "F2"}, {"B", "F3"}, {"C", "F3"}, {"D", "F2"}},
                      DuplicateShortcut{"F3", "B", "C"}}),
    [](const ::testing::TestParamInfo<DuplicateCase>& info) { return std::string(info.param.name); });

class ColourHotkeyDialogTest : public ::testing::Test {
protected:
    // The third text is the default shortcut and the fourth the one in use. Two of the three rows
    // differ between them, so a test can tell whether the dialog shows the current key or the
    // default.
    ColourHotkeyDialogTest() {
        const std::vector<std::tuple<QString, QString, QString, QString>> rows{
            {"swap", "Swap Primary / Secondary", "Alt+X", "Alt+X"},
            {"auto_levels", "Auto Levels", "Ctrl+Alt+1", "Ctrl+Alt+7"},
            {"invert", "Toggle Invert", "Ctrl+Alt+6", ""},
        };
        for (const auto& [key, label, fallback, current] : rows) {
            auto* action = new QAction(label, &owner);
            // An empty text gives an empty sequence, which is how Toggle Invert starts with no
            // shortcut.
            action->setShortcut(QKeySequence::fromString(current, QKeySequence::PortableText));
            actions.insert_or_assign(key, std::make_tuple(label, action, fallback));
        }
    }
    // The lookup is dereferenced without a check, so the key must be one of the three put in by
    // the constructor.
    QKeySequenceEdit* editor(ColourHotkeyDialog& dialog, const QString& key) { return *dialog.editors.find(key); }
    // Reads the action and not the dialog's editor, which is how a test sees whether the dialog
    // has applied anything.
    QString shortcut(const QString& key) {
        return std::get<1>(*actions.find(key))->shortcut().toString(QKeySequence::PortableText);
    }

    // Parent of the actions, so it deletes them. It is declared before the table and therefore
    // goes after it, and the table's raw pointers stay valid for the table's whole life.
    QObject owner;
    ColourActionTable actions;
    // Takes the place of real message boxes: a warning is recorded here, and the test does not
    // block on a modal window.
    test::FakeDialogSeam seam;
};

TEST_F(ColourHotkeyDialogTest, RowsShowLabelsAndCurrentKeys) {
    ColourHotkeyDialog dialog(actions, nullptr, &seam);
    EXPECT_EQ(dialog.windowTitle(), "Colour Shortcuts and Hotkeys");
    ASSERT_EQ(dialog.table->rowCount(), 3);
    EXPECT_EQ(dialog.table->horizontalHeaderItem(0)->text(), "Colour command");
    EXPECT_EQ(dialog.table->horizontalHeaderItem(1)->text(), "Shortcut");
    // Row 1 is the second command put in, so the rows follow the order of insertion. Sorted by
    // key, the second row would have been invert.
    EXPECT_EQ(dialog.table->item(1, 0)->text(), "Auto Levels");
    const auto sequences = dialog.sequences();
    EXPECT_EQ(*sequences.find("swap"), "Alt+X");
    EXPECT_EQ(*sequences.find("auto_levels"), "Ctrl+Alt+7");
    EXPECT_EQ(*sequences.find("invert"), "");
}

TEST_F(ColourHotkeyDialogTest, DuplicateKeepsTheDialogOpenWithAWarning) {
    ColourHotkeyDialog dialog(actions, nullptr, &seam);
    // Alt+X already belongs to the swap command, so this makes rows 0 and 2 clash.
    editor(dialog, "invert")->setKeySequence(QKeySequence(QStringLiteral("Alt+X")));
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    // OK must not accept while a clash exists. The caller would otherwise receive two commands on
    // one key.
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    const auto asked = seam.of_kind("message");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Duplicate Colour Shortcut");
    // The command in the earlier row is named first, in the same order that
    // find_duplicate_shortcut reports the pair.
    EXPECT_EQ(asked[0].text, "Alt+X is assigned to both Swap Primary / Secondary and Toggle Invert.");

    // Cleared again, the same OK goes through.
    editor(dialog, "invert")->clear();
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The count stays at one, so the second OK raised no new warning. A blank shortcut is never a
    // repeat.
    EXPECT_EQ(seam.of_kind("message").size(), 1u);
}

TEST_F(ColourHotkeyDialogTest, RestoreDefaultsFillsEditorsOnly) {
    ColourHotkeyDialog dialog(actions, nullptr, &seam);
    // Restoring fills each editor from the third entry of its table row, so even the blank Toggle
    // Invert gets Ctrl+Alt+6.
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::RestoreDefaults)->click();
    const auto sequences = dialog.sequences();
    EXPECT_EQ(*sequences.find("auto_levels"), "Ctrl+Alt+1");
    EXPECT_EQ(*sequences.find("invert"), "Ctrl+Alt+6");
    // Leaving by Cancel after the editors have changed is the harder case: the actions must still
    // hold the keys they had before the dialog opened.
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // The dialog edits; only its caller applies.
    EXPECT_EQ(shortcut("auto_levels"), "Ctrl+Alt+7");
    EXPECT_EQ(shortcut("invert"), "");
}

}  // namespace
}  // namespace ov
