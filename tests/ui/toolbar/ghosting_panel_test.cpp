// GhostingPanel: its controls, set_state without signals, the tint rows and
// the custom colour, and what each control sends.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>

#include "ui/toolbar/ghosting_panel.h"
#include "ui/toolbar/signal_recorder.h"

namespace ov {
namespace {

// Each test builds its own GhostingPanel, works its child widgets directly and reads the outcome
// from those widgets or from recorded signals. State flows in through set_state, which moves the
// controls without emitting. Edits flow out: a changed count, opacity, mode or neighbour box sends
// config_requested with all nine values, while the enable box sends enabled_requested instead. The
// tint lists send on activated rather than on an index change, and their last row first asks
// color_dialog for a colour.
constexpr int CUSTOM_MARK_ROLE = Qt::UserRole + 1;

// Collects the labels from top to bottom, so one comparison covers the texts, their order and
// their number.
QStringList row_texts(const QComboBox* combo) {
    QStringList out;
    for (int row = 0; row < combo->count(); ++row) out.append(combo->itemText(row));
    return out;
}

// Sets the values a new panel already shows, spelled out so that the signal tests start from known
// numbers and any later edit is a real change.
void set_default_state(GhostingPanel& panel) {
    panel.set_state(true, 1, 1, 100, 100, QStringLiteral("#D94B50"), QStringLiteral("#3E9B72"),
                    QStringLiteral("Filled ghost"), true, true);
}

TEST(GhostingPanel, ControlsStartAtTheirDefaults) {
    GhostingPanel panel;
    EXPECT_TRUE(panel.enabled_check->isChecked());
    EXPECT_EQ(panel.enabled_check->text(), QStringLiteral("Enable Ghosting"));
    for (QSpinBox* spin : {panel.pre_spin, panel.post_spin}) {
        EXPECT_EQ(spin->minimum(), 0);
        EXPECT_EQ(spin->maximum(), 4);
        EXPECT_EQ(spin->value(), 1);
    }
    // Opacity is a whole percentage from 0 to 100, and both sliders start fully opaque.
    for (QSlider* slider : {panel.pre_opacity, panel.post_opacity}) {
        EXPECT_EQ(slider->minimum(), 0);
        EXPECT_EQ(slider->maximum(), 100);
        EXPECT_EQ(slider->value(), 100);
    }
    // Five presets take rows 0 to 4 and the chooser row comes last. The tests below rely on these
    // positions.
    EXPECT_EQ(row_texts(panel.pre_tint),
              (QStringList{"Red", "Magenta", "Orange", "Purple", "Cyan", QStringLiteral("Custom…")}));
    EXPECT_EQ(row_texts(panel.post_tint),
              (QStringList{"Green", "Blue", "Cyan", "Yellow", "Violet", QStringLiteral("Custom…")}));
    // The accepted colour is kept in a property on the combo, apart from the current row, because
    // picking the chooser row makes it current before any colour is known.
    EXPECT_EQ(panel.pre_tint->property("lastGhostColor").toString(), QStringLiteral("#D94B50"));
    EXPECT_EQ(panel.post_tint->property("lastGhostColor").toString(), QStringLiteral("#3E9B72"));
    EXPECT_FALSE(panel.pre_tint->itemIcon(0).isNull());
    EXPECT_EQ(row_texts(panel.onion_mode), (QStringList{"Line-only ghost", "Filled ghost"}));
    EXPECT_EQ(panel.onion_mode->currentText(), QStringLiteral("Filled ghost"));
    EXPECT_TRUE(panel.previous_enabled->isChecked());
    EXPECT_TRUE(panel.next_enabled->isChecked());
}

TEST(GhostingPanel, SetStateShowsEverythingAndSendsNothing) {
    GhostingPanel panel;
    // The recorder is attached before set_state, so a signal sent while the widgets change would
    // turn up in the check that follows.
    SignalRecorder recorder(&panel);
    // 9 and -1 lie outside the range 0 to 4 and end as 4 and 0. Qt's eight-digit colour form puts
    // alpha first, so #8038B8C8 is the same colour as #38b8c8 with alpha 80, and letter case makes
    // no difference.
    panel.set_state(false, 9, -1, 35, 0, QStringLiteral("#38b8c8"), QStringLiteral("#8038B8C8"),
                    QStringLiteral("Line-only ghost"), false, false);
    EXPECT_TRUE(recorder.take().empty());
    EXPECT_FALSE(panel.enabled_check->isChecked());
    EXPECT_EQ(panel.pre_spin->value(), 4);
    EXPECT_EQ(panel.post_spin->value(), 0);
    EXPECT_EQ(panel.pre_opacity->value(), 35);
    EXPECT_EQ(panel.post_opacity->value(), 0);
    // "Cyan" is a preset of both lists; the alpha of a tint is dropped.
    EXPECT_EQ(panel.pre_tint->currentText(), QStringLiteral("Cyan"));
    EXPECT_EQ(panel.post_tint->currentText(), QStringLiteral("Cyan"));
    EXPECT_EQ(panel.onion_mode->currentText(), QStringLiteral("Line-only ghost"));
    EXPECT_FALSE(panel.previous_enabled->isChecked());
    EXPECT_FALSE(panel.next_enabled->isChecked());
}

TEST(GhostingPanel, TintsOutsideThePresetsShareOneCustomRow) {
    GhostingPanel panel;
    // The steps share one panel, so each builds on the one before. #808080 adds a seventh row,
    // #000000 rewrites that row instead of adding an eighth, the unreadable text keeps the colour
    // already shown, and the preset selects its own row while the custom row stays.
    const struct {
        const char* tint;
        const char* current;
        int rows;
    } steps[] = {
        {"#d94b50", "Red", 6},
        {"#808080", "Custom #808080", 7},
        {"#000000", "Custom #000000", 7},
        {"not a colour", "Custom #000000", 7},
        {"#F28C45", "Orange", 7},
    };
    for (const auto& step : steps) {
        panel.set_state(true, 1, 1, 100, 100, QString::fromLatin1(step.tint), QStringLiteral("#3E9B72"),
                        QStringLiteral("Filled ghost"), true, true);
        EXPECT_EQ(panel.pre_tint->currentText(), QString::fromLatin1(step.current)) << step.tint;
        EXPECT_EQ(panel.pre_tint->count(), step.rows) << step.tint;
        // The custom row goes in above the chooser, so count() - 1 finds the chooser whether or
        // not a custom row exists.
        EXPECT_EQ(panel.pre_tint->itemText(panel.pre_tint->count() - 1), QStringLiteral("Custom…")) << step.tint;
    }
    // With the presets in rows 0 to 4 the custom row is 5 and the chooser moves to 6. The row
    // still holds #000000 although Orange is now current.
    const int custom = panel.pre_tint->findText(QStringLiteral("Custom #000000"));
    ASSERT_EQ(custom, 5);
    EXPECT_EQ(panel.pre_tint->itemData(custom).toString(), QStringLiteral("#000000"));
    // The colour sits in the default user role, and the mark in the role after it tells this row
    // from a preset.
    EXPECT_EQ(panel.pre_tint->itemData(custom, CUSTOM_MARK_ROLE).toString(), QStringLiteral("custom"));
}

TEST(GhostingPanel, UnknownModeLeavesTheModeAsItIs) {
    GhostingPanel panel;
    // Starts from the mode that is not the default, so a fallback to "Filled ghost" would be
    // noticed.
    panel.set_state(true, 1, 1, 100, 100, QStringLiteral("#D94B50"), QStringLiteral("#3E9B72"),
                    QStringLiteral("Line-only ghost"), true, true);
    panel.set_state(true, 1, 1, 100, 100, QStringLiteral("#D94B50"), QStringLiteral("#3E9B72"),
                    QStringLiteral("Sketchy ghost"), true, true);
    EXPECT_EQ(panel.onion_mode->currentText(), QStringLiteral("Line-only ghost"));
}

TEST(GhostingPanel, EveryControlSendsTheWholeConfiguration) {
    GhostingPanel panel;
    set_default_state(panel);
    QSignalSpy config(&panel, &GhostingPanel::config_requested);
    QSignalSpy enabled(&panel, &GhostingPanel::enabled_requested);

    // Each of these four edits changes a value, which matters because Qt's change signals stay
    // silent when the value is the same. Four edits therefore give four signals.
    panel.pre_spin->setValue(3);
    panel.post_opacity->setValue(40);
    panel.onion_mode->setCurrentIndex(0);
    panel.next_enabled->setChecked(false);
    ASSERT_EQ(config.count(), 4);
    // The order is counts, opacities, tints, mode, then the two neighbour boxes, with the previous
    // side first in each pair. The last signal carries all four edits, so it reflects every
    // control and not just the one touched last.
    EXPECT_EQ(config.last(), (QVariantList{3, 1, 100, 40, QStringLiteral("#D94B50"), QStringLiteral("#3E9B72"),
                                           QStringLiteral("Line-only ghost"), true, false}));
    EXPECT_EQ(enabled.count(), 0);

    panel.enabled_check->setChecked(false);
    ASSERT_EQ(enabled.count(), 1);
    EXPECT_EQ(enabled.last(), QVariantList{false});
    // Still 4: the enable box is no part of the configuration and does not send it.
    EXPECT_EQ(config.count(), 4);
}

TEST(GhostingPanel, ActivatingATintRowSendsItsColour) {
    GhostingPanel panel;
    set_default_state(panel);
    QSignalSpy config(&panel, &GhostingPanel::config_requested);
    // Moving the index from code sends nothing. Qt emits activated for a user's choice, so the
    // test emits it by hand, and the single signal comes from that.
    panel.post_tint->setCurrentIndex(1);
    Q_EMIT panel.post_tint->activated(1);
    ASSERT_EQ(config.count(), 1);
    EXPECT_EQ(config.last().at(5).toString(), QStringLiteral("#4A8FE7"));
    EXPECT_EQ(panel.post_tint->property("lastGhostColor").toString(), QStringLiteral("#4A8FE7"));
}

TEST(GhostingPanel, CustomRowAsksForAColourAndACancelKeepsThePreviousOne) {
    GhostingPanel panel;
    set_default_state(panel);
    QStringList titles;
    QColor answer;
    QColor asked_with;
    // Replacing the dialog function keeps a modal window from blocking the test. The lambda
    // captures answer by reference, so each step can change the reply before it activates the row.
    panel.color_dialog = [&](const QString& title, const QColor& initial) {
        titles.append(title);
        asked_with = initial;
        return answer;
    };
    QSignalSpy config(&panel, &GhostingPanel::config_requested);
    const int chooser = panel.pre_tint->count() - 1;

    answer = QColor(QStringLiteral("#123456"));
    panel.pre_tint->setCurrentIndex(chooser);
    Q_EMIT panel.pre_tint->activated(chooser);
    // The dialog opens on the colour accepted last, although the chooser row is already current.
    EXPECT_EQ(asked_with, QColor(QStringLiteral("#D94B50")));
    EXPECT_EQ(panel.pre_tint->currentText(), QStringLiteral("Custom #123456"));
    ASSERT_EQ(config.count(), 1);
    EXPECT_EQ(config.last().at(4).toString(), QStringLiteral("#123456"));

    // An invalid QColor stands for a cancelled dialog. The earlier colour comes back, yet the
    // configuration is still sent, which is why the count rises to 2.
    answer = QColor();
    // The index must be read again: the new custom row pushed the chooser from 5 to 6, and the old
    // index would now name the custom row.
    const int again = panel.pre_tint->count() - 1;
    panel.pre_tint->setCurrentIndex(again);
    Q_EMIT panel.pre_tint->activated(again);
    EXPECT_EQ(asked_with, QColor(QStringLiteral("#123456")));
    EXPECT_EQ(panel.pre_tint->currentText(), QStringLiteral("Custom #123456"));
    ASSERT_EQ(config.count(), 2);
    EXPECT_EQ(config.last().at(4).toString(), QStringLiteral("#123456"));

    // The answer is still invalid here. This step is about the title, which tells the user which
    // of the two tints is being chosen.
    Q_EMIT panel.post_tint->activated(panel.post_tint->count() - 1);
    EXPECT_EQ(titles, (QStringList{"Previous ghost", "Previous ghost", "Next ghost"}));
}

}  // namespace
}  // namespace ov
