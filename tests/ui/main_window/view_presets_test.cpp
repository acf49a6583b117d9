// Workspace presets, the theme switch and cycle and the language switch on a
// window that is never shown.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>

#include "core/theme/theme.h"
#include "ui/creative_panels/floating_tool_window.h"
#include "ui/main_window/view_fixture.h"
#include "ui/timeline_ui/timeline_control_bar.h"
#include "ui/timeline_ui/timeline_widget.h"
#include "ui/toolbar/left_tools.h"
#include "ui/toolbar/properties_panel.h"

namespace ov::test {
namespace {

using ViewPresetTest = ViewWindowTest;

// Switches workspace presets, themes and languages and checks what each switch touches: the
// window's widgets, the check marks, the header, the status line and the stored key. As the main
// window stays unshown, its own widgets are judged by isHidden, which does not depend on the
// parent, while the tool windows can be seen on their own and are judged by isVisible. The Design
// preset opens its studio through a queued call, so processEvents decides when it appears. Tests
// that open a tool window hide it again before they end.
TEST_F(ViewPresetTest, LayoutsShowAndHideTheWindowsOwnWidgets) {
    const struct {
        const char* preset;
        bool properties;
        bool timeline;
    } cases[] = {
        {"Drawing Workspace", true, false},
        {"Animation Workspace", false, true},
        {"Compact Workspace", true, true},
        {"Clean-Up Workspace", true, true},
    };
    MainWindow& w = window();
    for (const auto& c : cases) {
        const QString preset = QString::fromUtf8(c.preset);
        w._set_workspace_preset(preset);
        EXPECT_EQ(w.workspace_preset, preset);
        EXPECT_TRUE(w.left_tools->isHidden()) << c.preset;
        EXPECT_EQ(!w.properties->isHidden(), c.properties) << c.preset;
        EXPECT_EQ(!w.timeline_controls->isHidden(), c.timeline) << c.preset;
        EXPECT_EQ(!w.timeline_widget->isHidden(), c.timeline) << c.preset;
        for (const auto& [name, action] : w.workspace_actions)
            EXPECT_EQ(action->isChecked(), name == preset) << c.preset;
        EXPECT_EQ(stored(QStringLiteral("workspacePreset")).toString(), preset);
        EXPECT_EQ(status(), preset);
    }
}

TEST_F(ViewPresetTest, HeaderComboFollowsByItsSourceTextWithoutReporting) {
    MainWindow& w = window();
    ASSERT_NE(w.workspace_combo, nullptr);
    // In French the shown text and the English source differ, so the checks below can tell which
    // of the two the combo is matched by.
    w._set_interface_language(QStringLiteral("fr"));
    // Created after the language switch, so that it records only what the presets cause.
    QSignalSpy changes(w.workspace_combo, &QComboBox::currentIndexChanged);
    for (const char* name : {"Animation Workspace", "Design Workspace", "Compact Workspace"}) {
        const QString preset = QString::fromUtf8(name);
        w._set_workspace_preset(preset);
        EXPECT_EQ(combo_source_text(w.workspace_combo), preset);
        EXPECT_EQ(w.workspace_combo->currentText(), translate(preset, QStringLiteral("fr")));
    }
    // The combo moved without emitting, so its listeners do not take a preset set elsewhere for a
    // choice made in the header.
    EXPECT_EQ(changes.count(), 0);
    // Lets the call queued by the Design preset run inside this test, then hides the studio in
    // case it opened.
    QCoreApplication::processEvents();
    w.design_studio_dock->hide();
}

TEST_F(ViewPresetTest, UnknownPresetGivesCompactAndStoresNothingWhenNotPersisting) {
    MainWindow& w = window();
    // Drawing hides the timeline, so its return below proves that the Compact layout was really
    // applied and not just named.
    w._set_workspace_preset(QStringLiteral("Drawing Workspace"), false);
    ASSERT_TRUE(w.timeline_widget->isHidden());
    clear_status();

    // A name that is no preset. With false as the second argument the layout and the marks still
    // change, but neither the key nor the status line does.
    w._set_workspace_preset(QStringLiteral("Painting Workspace"), false);
    EXPECT_EQ(w.workspace_preset, QStringLiteral("Compact Workspace"));
    EXPECT_FALSE(w.timeline_widget->isHidden());
    EXPECT_TRUE(w.workspace_actions.at(QStringLiteral("Compact Workspace"))->isChecked());
    EXPECT_FALSE(has_stored(QStringLiteral("workspacePreset")));
    EXPECT_TRUE(status().isEmpty());

    // The empty name is treated like an unknown one, and what gets stored is the preset it led to,
    // not the text passed in.
    w._set_workspace_preset(QString(), true);
    EXPECT_EQ(stored(QStringLiteral("workspacePreset")).toString(), QStringLiteral("Compact Workspace"));
}

TEST_F(ViewPresetTest, PresetLeavesTheToolWindowsAlone) {
    MainWindow& w = window();
    // Runs whatever construction queued, so that later changes come from the preset alone.
    QCoreApplication::processEvents();
    w.colour_dock->show();
    w._set_workspace_preset(QStringLiteral("Animation Workspace"));
    QCoreApplication::processEvents();
    // The preset neither closes a tool window the user has open nor opens the animation one, even
    // though its name suggests it.
    EXPECT_TRUE(w.colour_dock->isVisible());
    EXPECT_FALSE(w.animation_dock->isVisible());
    EXPECT_FALSE(w.design_studio_dock->isVisible());
    w.colour_dock->hide();
}

TEST_F(ViewPresetTest, DesignWorkspaceOpensTheStudioOnceOnTheNextTurn) {
    MainWindow& w = window();
    QCoreApplication::processEvents();
    ASSERT_FALSE(w.design_studio_dock->isVisible());

    w._set_workspace_preset(QStringLiteral("Design Workspace"));
    // Not open yet: the call only queues the opening, and the next processEvents carries it out.
    EXPECT_FALSE(w.design_studio_dock->isVisible());
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.design_studio_dock->isVisible());

    w.design_studio_dock->hide();
    // A second queued opening would bring the studio back here.
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.design_studio_dock->isVisible());
}

TEST_F(ViewPresetTest, StoredDesignWorkspaceOpensTheStudioAfterConstructionWithoutStoring) {
    // Written before the first window() call, because the window reads its settings while it is
    // built.
    folders.write_settings("workspacePreset=Design Workspace\n");
    MainWindow& w = window();
    EXPECT_EQ(w.workspace_preset, QStringLiteral("Design Workspace"));
    EXPECT_FALSE(w.design_studio_dock->isVisible());
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.design_studio_dock->isVisible());
    // Restoring a stored preset is not reported, unlike choosing one.
    EXPECT_TRUE(status().isEmpty());
    w.design_studio_dock->hide();
}

TEST_F(ViewPresetTest, ThemeCycleFromSystemAndDark) {
    const struct {
        const char* from;
        const char* to;
        const char* label;
    } cases[] = {{"system", "dark", "Dark"}, {"dark", "light", "Light"}, {"sepia", "light", "Light"}};
    MainWindow& w = window();
    for (const auto& c : cases) {
        // Set directly on the field, because _set_interface_theme would turn "sepia" into "dark"
        // before the cycle saw it.
        w.interface_theme = QString::fromUtf8(c.from);
        w._cycle_interface_theme();
        const QString expected = QString::fromUtf8(c.to);
        EXPECT_EQ(w.interface_theme, expected) << c.from;
        EXPECT_EQ(stored(QStringLiteral("appearance")).toString(), expected) << c.from;
        EXPECT_TRUE(w.appearance_actions.at(expected)->isChecked()) << c.from;
        EXPECT_EQ(status(), QStringLiteral("Appearance: ") + QString::fromUtf8(c.label)) << c.from;
    }
}

TEST_F(ViewPresetTest, ThemeSwitchNormalisesInstallsTheSheetAndTranslatesAgain) {
    MainWindow& w = window();
    w._set_interface_language(QStringLiteral("fr"));
    const QString source = QStringLiteral("Brush");
    const QString french = translate(source, QStringLiteral("fr"));
    // If French had no word of its own for the source, the label check below would pass without
    // any translation.
    ASSERT_NE(french, source);
    // Built after the last pass, so only a new pass translates it.
    auto* label = new QLabel(source, &w);

    w._set_interface_theme(QStringLiteral("light"));
    EXPECT_EQ(qApp->styleSheet(), QString::fromUtf8(LIGHT_STYLE));
    // The language did not change here, so the label can only have been translated by the theme
    // switch.
    EXPECT_EQ(label->text(), french);

    // An unknown theme becomes dark everywhere: in the field, the stored key, the sheet and the
    // marks.
    w._set_interface_theme(QStringLiteral("no such theme"));
    EXPECT_EQ(w.interface_theme, QStringLiteral("dark"));
    EXPECT_EQ(stored(QStringLiteral("appearance")).toString(), QStringLiteral("dark"));
    EXPECT_EQ(qApp->styleSheet(), QString::fromUtf8(DARK_STYLE));
    EXPECT_TRUE(w.appearance_actions.at(QStringLiteral("dark"))->isChecked());
    EXPECT_FALSE(w.appearance_actions.at(QStringLiteral("light"))->isChecked());
}

TEST_F(ViewPresetTest, ThemeSwitchMovesOnlyTheSwitchingWindowsMarks) {
    MainWindow& w = window();
    // A second window in the same process. The style sheet belongs to the application and is
    // shared, but the theme field and the marks belong to each window.
    MainWindow other;
    ASSERT_EQ(other.interface_theme, QStringLiteral("dark"));
    w._set_interface_theme(QStringLiteral("light"));
    EXPECT_TRUE(w.appearance_actions.at(QStringLiteral("light"))->isChecked());
    EXPECT_TRUE(other.appearance_actions.at(QStringLiteral("dark"))->isChecked());
    EXPECT_FALSE(other.appearance_actions.at(QStringLiteral("light"))->isChecked());
    EXPECT_EQ(other.interface_theme, QStringLiteral("dark"));
}

TEST_F(ViewPresetTest, HeaderThemeTooltipIsTheNewSourceOfTheNextPass) {
    MainWindow& w = window();
    ASSERT_NE(w.theme_action, nullptr);
    w._set_interface_theme(QStringLiteral("system"));
    EXPECT_EQ(w.theme_action->toolTip(), QStringLiteral("Appearance: System"));
    // The property keeps the English text that later translation passes start from, so a theme
    // switch has to renew it together with the visible tooltip.
    EXPECT_EQ(w.theme_action->property(SOURCE_TOOLTIP_PROPERTY).toString(), QStringLiteral("Appearance: System"));

    w._set_interface_language(QStringLiteral("de"));
    w._set_interface_theme(QStringLiteral("light"));
    // Under German the source stays English and only the tooltip is translated. Were the German
    // text stored as the source, the switch back to English below could not restore it.
    EXPECT_EQ(w.theme_action->property(SOURCE_TOOLTIP_PROPERTY).toString(), QStringLiteral("Appearance: Light"));
    EXPECT_EQ(w.theme_action->toolTip(), translate(QStringLiteral("Appearance: Light"), QStringLiteral("de")));
    w._set_interface_language(QStringLiteral("en"));
    EXPECT_EQ(w.theme_action->toolTip(), QStringLiteral("Appearance: Light"));
}

TEST_F(ViewPresetTest, ArabicLaysTheWindowOutRightToLeft) {
    MainWindow& w = window();
    w._set_interface_language(QStringLiteral("ar"));
    EXPECT_EQ(w.interface_language, QStringLiteral("ar"));
    EXPECT_EQ(w.layoutDirection(), Qt::RightToLeft);
    // The direction is set on the application as well as on the window, which is why the fixture
    // resets it after each test.
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    // The language is reported by its own name, not by its code or its English name.
    EXPECT_EQ(status(), QString::fromUtf8("Interface language: العربية"));
    EXPECT_EQ(stored(QStringLiteral("language")).toString(), QStringLiteral("ar"));
    EXPECT_TRUE(w.language_actions.at(QStringLiteral("ar"))->isChecked());

    // The region is dropped, so "pt-BR" is kept as "pt" and finds the action listed under that
    // code. Going from Arabic to it also shows that the direction turns back.
    w._set_interface_language(QStringLiteral("pt-BR"));
    EXPECT_EQ(w.interface_language, QStringLiteral("pt"));
    EXPECT_EQ(w.layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(status(), QString::fromUtf8("Interface language: Português"));
    EXPECT_TRUE(w.language_actions.at(QStringLiteral("pt"))->isChecked());
    EXPECT_FALSE(w.language_actions.at(QStringLiteral("ar"))->isChecked());
}

}  // namespace
}  // namespace ov::test
