// The preferences dialog: its controls filled from the arguments, its combos
// chosen by code, and the FFmpeg browser answered through the seam.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "core/localization/localization.h"
#include "core/theme/theme.h"
#include "support/dialog_seam_fake.h"
#include "ui/main_window/preferences_dialog.h"

namespace ov::test {
namespace {

// Builds the preferences dialog directly, without a main window, and reads its public controls.
// The constructor arguments decide what the controls show: three check boxes, the FFmpeg path, and
// two combos whose rows come from the THEMES and LANGUAGES tables. File requests go to a fake seam
// that records them and answers from a queue, so no real file browser opens. In each test the seam
// is declared before the dialog, so it is destroyed after the dialog that was given its address.
TEST(PreferencesDialog, ControlsShowTheArgumentsUnderTheirTabs) {
    struct Case {
        const char* name;
        bool low_memory;
        bool frame_accurate;
        const char* ffmpeg;
        bool gpu;
    };
    // The two rows are opposites, so a control that ignored its argument would fail one of them.
    // The second row also has an empty path, which must appear as empty text.
    const Case cases[] = {
        {"AllOn", true, true, "/opt/ffmpeg/bin/ffmpeg", true},
        {"AllOff", false, false, "", false},
    };
    for (const Case& c : cases) {
        FakeDialogSeam seam;
        PreferencesDialog dialog(c.low_memory, c.frame_accurate, QString::fromUtf8(c.ffmpeg), c.gpu,
                                 QStringLiteral("dark"), QStringLiteral("en"), nullptr, &seam);
        EXPECT_EQ(dialog.low_memory->isChecked(), c.low_memory) << c.name;
        EXPECT_EQ(dialog.frame_accurate->isChecked(), c.frame_accurate) << c.name;
        EXPECT_EQ(dialog.gpu_media->isChecked(), c.gpu) << c.name;
        EXPECT_EQ(dialog.ffmpeg_path->text(), QString::fromUtf8(c.ffmpeg)) << c.name;
    }

    FakeDialogSeam seam;
    PreferencesDialog dialog(false, false, QString(), true, QStringLiteral("dark"), QStringLiteral("en"), nullptr,
                             &seam);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Ombrevale 2D Preferences"));
    EXPECT_EQ(dialog.minimumSize(), QSize(610, 430));
    ASSERT_EQ(dialog.tabs->count(), 4);
    // The double ampersand is Qt's way to show a plain one instead of marking a shortcut letter.
    // tabText returns the text as it was set, so both characters are expected here.
    const QStringList tabs = {QStringLiteral("Performance"), QStringLiteral("Media"), QStringLiteral("Tablet && Input"),
                              QStringLiteral("Interface")};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dialog.tabs->tabText(i), tabs[i]);

    // Each control sits on its own tab.
    const std::pair<QWidget*, int> placed[] = {{dialog.low_memory, 0}, {dialog.frame_accurate, 0},
                                               {dialog.gpu_media, 1},  {dialog.ffmpeg_path, 1},
                                               {dialog.appearance, 3}, {dialog.language, 3}};
    // isAncestorOf accepts any depth, so a control may sit inside further containers on its page.
    // Tab numbers start at 0, so 3 is Interface.
    for (const auto& [control, tab] : placed) {
        EXPECT_TRUE(dialog.tabs->widget(tab)->isAncestorOf(control))
            << control->metaObject()->className() << " " << tab;
    }

    EXPECT_EQ(dialog.low_memory->text(), QStringLiteral("Low-memory mode"));
    EXPECT_EQ(dialog.low_memory->toolTip(),
              QStringLiteral("Uses smaller caches and a shorter undo history for constrained workstations"));
    EXPECT_EQ(dialog.frame_accurate->text(), QStringLiteral("Strict frame-by-frame preview"));
    EXPECT_EQ(dialog.frame_accurate->toolTip(),
              QStringLiteral("Prioritizes exact visual frames over playback smoothness in heavy scenes"));
    EXPECT_EQ(dialog.gpu_media->text(), QStringLiteral("Use supported GPU acceleration for media decode and export"));
    EXPECT_EQ(dialog.ffmpeg_path->placeholderText(), QStringLiteral("Automatic detection"));
    // The label ends in the single ellipsis character, not in three full stops.
    EXPECT_EQ(dialog.browse_button->text(), QString::fromUtf8("Browse\u2026"));

    QStringList heading_names;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->text() == QLatin1String("Preferences")) heading_names << label->objectName();
    }
    // Comparing the whole list checks two things: exactly one label reads Preferences, and its
    // object name is PanelTitle. A second such label would add an entry and fail.
    EXPECT_EQ(heading_names, QStringList{QStringLiteral("PanelTitle")});
}

// The first part checks which row a code selects, the second that the rows match the tables in
// order and number.
TEST(PreferencesDialog, CombosListTheTablesAndSelectByCode) {
    struct Case {
        const char* appearance;
        const char* theme_code;
        const char* language;
        const char* language_code;
    };
    // Appearance codes are more forgiving than language codes. LIGHT selects light despite its
    // case, black selects dark and auto selects system, while an empty or unknown code such as
    // purple falls back to dark. An empty or unknown language falls back to en.
    const Case cases[] = {
        {"dark", "dark", "en", "en"},   {"black", "dark", "zh_CN", "zh_CN"},
        {"auto", "system", "fr", "fr"}, {"LIGHT", "light", "xx", "en"},
        {"", "dark", "", "en"},         {"purple", "dark", "ZH_CN", "en"},  // language codes match exactly
    };
    for (const Case& c : cases) {
        FakeDialogSeam seam;
        PreferencesDialog dialog(false, false, QString(), true, QString::fromUtf8(c.appearance),
                                 QString::fromUtf8(c.language), nullptr, &seam);
        // currentData is the code stored with the row, so this check does not depend on the
        // visible label.
        EXPECT_EQ(dialog.appearance->currentData().toString(), QString::fromUtf8(c.theme_code)) << c.appearance;
        EXPECT_EQ(dialog.language->currentData().toString(), QString::fromUtf8(c.language_code)) << c.language;
    }

    FakeDialogSeam seam;
    PreferencesDialog dialog(false, false, QString(), true, QStringLiteral("black"), QStringLiteral("zh_CN"), nullptr,
                             &seam);
    // The row count is asserted first, so the loop below cannot index past the end of the table.
    ASSERT_EQ(dialog.appearance->count(), static_cast<int>(THEMES.size()));
    for (int i = 0; i < dialog.appearance->count(); ++i) {
        EXPECT_EQ(dialog.appearance->itemText(i), THEMES[i].label);
        EXPECT_EQ(dialog.appearance->itemData(i).toString(), THEMES[i].code);
    }
    // The dialog was given black, yet the row is labelled Dark: the alias has no label of its own
    // here.
    EXPECT_EQ(dialog.appearance->currentText(), QStringLiteral("Dark"));
    ASSERT_EQ(dialog.language->count(), static_cast<int>(LANGUAGES.size()));
    for (int i = 0; i < dialog.language->count(); ++i) {
        EXPECT_EQ(dialog.language->itemText(i), LANGUAGES[i].label);
        EXPECT_EQ(dialog.language->itemData(i).toString(), LANGUAGES[i].code);
    }
    EXPECT_EQ(dialog.language->currentText(), QString::fromUtf8("简体中文"));
}

// The button is clicked twice on one dialog, first with no answer queued and then with one, so the
// second half starts from the state the cancelled request left.
TEST(PreferencesDialog, BrowseReplacesThePathOnlyWhenAFileWasChosen) {
    FakeDialogSeam seam;
    PreferencesDialog dialog(false, false, QStringLiteral("/old/ffmpeg"), true, QStringLiteral("dark"),
                             QStringLiteral("en"), nullptr, &seam);

    // Cancelled: the text stays.
    dialog.browse_button->click();
    EXPECT_EQ(dialog.ffmpeg_path->text(), QStringLiteral("/old/ffmpeg"));
    // Asserted before front() is used, which is undefined on an empty container.
    ASSERT_EQ(seam.requests.size(), 1u);
    // This refers to an element inside the seam's list. The second click adds to that list and may
    // move its elements, so the reference is read only before then.
    const DialogRequest& asked = seam.requests.front();
    EXPECT_EQ(asked.kind, QStringLiteral("open_file"));
    EXPECT_EQ(asked.title, QStringLiteral("Locate FFmpeg"));
    // The browser is asked to start from the path now in the field.
    EXPECT_EQ(asked.dir, QStringLiteral("/old/ffmpeg"));
    EXPECT_EQ(asked.filter, QStringLiteral("FFmpeg executable (ffmpeg.exe ffmpeg)"));
    EXPECT_EQ(asked.parent, &dialog);

    // Chosen: the path shows at once, unchecked.
    seam.file_names.push_back(QStringLiteral("/chosen/not-even-there"));
    dialog.browse_button->click();
    EXPECT_EQ(dialog.ffmpeg_path->text(), QStringLiteral("/chosen/not-even-there"));
    ASSERT_EQ(seam.requests.size(), 2u);
    // The request was made before its answer replaced the text, so it still carries the old path,
    // which the cancelled request had left alone.
    EXPECT_EQ(seam.requests.back().dir, QStringLiteral("/old/ffmpeg"));
}

}  // namespace
}  // namespace ov::test
