// The colour shortcut editor run by the window: what an accepted dialog
// stores and binds, and what a cancelled or refused one leaves alone.

#include <gtest/gtest.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QKeySequenceEdit>
#include <QPushButton>
#include <functional>

#include "colours_fixture.h"
#include "ui/color_tools/colour_hotkey_dialog.h"

namespace ov::test {
namespace {

// Runs the shortcut editor through the window's own entry point and compares three places
// afterwards: the settings, the live actions and the status bar. run_editor hangs a callback on
// the dialog seam, edits the open dialog there and presses a button, so the window goes on as it
// would after a real dialog. The table pairs the settings names with their default keys; a test
// reads it both to expect stored values and to prove that none were stored.
const std::vector<std::pair<QString, QString>> DEFAULT_KEYS{
    {"show_panel", "Ctrl+Shift+C"}, {"primary", "Alt+C"},
    {"secondary", "Alt+Shift+C"},   {"swap", "Alt+X"},
    {"defaults", "Alt+D"},          {"auto_enhance", "Ctrl+Alt+E"},
    {"auto_levels", "Ctrl+Alt+1"},  {"auto_contrast", "Ctrl+Alt+2"},
    {"auto_white", "Ctrl+Alt+3"},   {"auto_saturation", "Ctrl+Alt+4"},
    {"auto_palette", "Ctrl+Alt+P"}, {"grayscale", "Ctrl+Alt+5"},
    {"invert", "Ctrl+Alt+6"},       {"reset_adjustments", "Ctrl+Alt+0"},
};

class ColourHotkeys : public ColoursTest {
protected:
    // The lookup gives null for an unknown name, and so does this. Element 1 of an entry is its
    // QAction.
    QAction* action(const QString& key) {
        const auto* entry = w().colour_actions.find(key);
        return entry ? std::get<1>(*entry) : nullptr;
    }
    QString shortcut(const QString& key) {
        QAction* a = action(key);
        // The marker keeps a missing action apart from one whose shortcut is empty, which gives an
        // empty text.
        return a ? a->shortcut().toString(QKeySequence::PortableText) : QStringLiteral("<none>");
    }
    // Runs the editor; `edit` acts on it while open, then OK is pressed.
    void run_editor(const std::function<void(ColourHotkeyDialog&)>& edit, bool press_ok = true) {
        // The seam calls this in place of showing the dialog, so edit, the click and the result
        // all happen while the window waits for its answer.
        seam->on_exec = [&](QDialog* dialog) {
            auto* editor = qobject_cast<ColourHotkeyDialog*>(dialog);
            ASSERT_NE(editor, nullptr);
            edit(*editor);
            auto* box = editor->findChild<QDialogButtonBox*>();
            box->button(press_ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
            // Read after the click, so the window receives the result that the button left in the
            // dialog.
            seam->exec_results.push_back(editor->result());
        };
        w()._edit_colour_hotkeys();
    }
    // Portable text keeps the sequences independent of the platform's and the language's key
    // names.
    static void set_key(ColourHotkeyDialog& dialog, const QString& key, const QString& sequence) {
        (*dialog.editors.find(key))->setKeySequence(QKeySequence::fromString(sequence, QKeySequence::PortableText));
    }
};

// Both actions are moved off their defaults first. The swap field must open with the live
// Ctrl+Alt+9, not the default Alt+X, and Restore Defaults must then bring both back.
TEST_F(ColourHotkeys, RestoringDefaultsSavesAllFourteen) {
    action("swap")->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+9")));
    action("auto_levels")->setShortcut(QKeySequence());
    run_editor([](ColourHotkeyDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Colour Shortcuts and Hotkeys");
        EXPECT_EQ((*dialog.editors.find("swap"))->keySequence(), QKeySequence(QStringLiteral("Ctrl+Alt+9")));
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::RestoreDefaults)->click();
    });
    ASSERT_EQ(w().colour_actions.size(), DEFAULT_KEYS.size());
    for (const auto& [key, sequence] : DEFAULT_KEYS) {
        EXPECT_EQ(stored("colourHotkeys/" + key).toString(), sequence) << key.toStdString();
        EXPECT_EQ(shortcut(key), sequence) << key.toStdString();
    }
    EXPECT_EQ(status(), "Colour shortcuts updated");
}

// Both ways of changing the fields are used before Cancel, so neither a typed key nor a restore
// may write early.
TEST_F(ColourHotkeys, CancelChangesNothing) {
    run_editor(
        [](ColourHotkeyDialog& dialog) {
            set_key(dialog, "swap", "Ctrl+Alt+8");
            dialog._restore_defaults();
        },
        false);
    EXPECT_EQ(shortcut("swap"), "Alt+X");
    for (const auto& [key, sequence] : DEFAULT_KEYS) EXPECT_FALSE(w().settings->contains("colourHotkeys/" + key));
    EXPECT_TRUE(status().isEmpty());
}

// An empty text is stored rather than the entry removed; value() alone could not tell the two
// apart, hence contains(). The untouched swap key is written as well.
TEST_F(ColourHotkeys, ClearedShortcutIsStoredEmpty) {
    run_editor([](ColourHotkeyDialog& dialog) { (*dialog.editors.find("auto_levels"))->clear(); });
    EXPECT_TRUE(action("auto_levels")->shortcut().isEmpty());
    EXPECT_TRUE(w().settings->contains("colourHotkeys/auto_levels"));
    EXPECT_EQ(stored("colourHotkeys/auto_levels").toString(), "");
    EXPECT_EQ(stored("colourHotkeys/swap").toString(), "Alt+X");
}

// Ctrl+Alt+1 already belongs to auto_levels, so OK meets a clash within the colour commands and
// swap keeps Alt+X.
TEST_F(ColourHotkeys, DuplicateAmongColourCommandsIsRefused) {
    run_editor([](ColourHotkeyDialog& dialog) { set_key(dialog, "swap", "Ctrl+Alt+1"); });
    const auto warnings = seam->of_kind("message");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].icon, QMessageBox::Warning);
    EXPECT_EQ(warnings[0].title, "Duplicate Colour Shortcut");
    EXPECT_EQ(warnings[0].text, "Ctrl+Alt+1 is assigned to both Swap Primary / Secondary and Auto Levels.");
    EXPECT_EQ(shortcut("swap"), "Alt+X");
    EXPECT_FALSE(w().settings->contains("colourHotkeys/swap"));
}

TEST_F(ColourHotkeys, KeysAreBoundOnceAfterAnEdit) {
    // Alt+C stands first on the frame clipboard, so the colour entry only shows it.
    ASSERT_EQ(action("primary")->shortcutContext(), Qt::WidgetShortcut);
    // The two actions start in opposite contexts and must trade places: primary leaves a taken key
    // for a free one, defaults does the reverse.
    ASSERT_EQ(action("defaults")->shortcutContext(), Qt::WindowShortcut);
    run_editor([](ColourHotkeyDialog& dialog) {
        set_key(dialog, "primary", "Alt+J");
        // Another menu's key is not checked here; the earlier entry keeps it.
        set_key(dialog, "defaults", "Ctrl+Z");
    });
    EXPECT_EQ(shortcut("primary"), "Alt+J");
    EXPECT_EQ(action("primary")->shortcutContext(), Qt::WindowShortcut);
    EXPECT_EQ(shortcut("defaults"), "Ctrl+Z");
    EXPECT_EQ(action("defaults")->shortcutContext(), Qt::WidgetShortcut);
    EXPECT_EQ(stored("colourHotkeys/defaults").toString(), "Ctrl+Z");
}

}  // namespace
}  // namespace ov::test
