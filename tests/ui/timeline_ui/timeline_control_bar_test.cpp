// The timeline control bar: its controls, the values it shows and the
// requests it emits.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "core/constants.h"
#include "core/layers/raster_project.h"
#include "core/localization/localization.h"
#include "ui/timeline_ui/timeline_control_bar.h"

namespace ov::test {
namespace {

// Builds a control bar on a small project and drives it directly, without showing a window. Values
// flow two ways: the project or a setter fills the fields silently, while a finished edit, a click
// or a new combo selection leaves the bar as a signal, which the tests catch with QSignalSpy. A
// spy records only what is emitted after it is created, so it has to exist before the action it
// watches. GoogleTest makes a new fixture for each test, so edits made in one test don't reach the
// next.
class ControlBar : public ::testing::Test {
protected:
    void SetUp() override {
        project = std::make_unique<RasterProject>(256, 256, 24);
        // The four bounds are different numbers, so a field wired to the wrong one shows up. They
        // are set before the bar is built because some tests read the fields without calling
        // sync_from_project, such as the range edits that count on a start of 10.
        project->frame_start = 10;
        project->frame_end = 40;
        project->playback_start = 12;
        project->playback_end = 30;
        bar = std::make_unique<TimelineControlBar>(project.get());
    }

    // Types a value into a spin box and presses Return, as a user would.
    static void type_value(QAbstractSpinBox* spin, const QString& text) {
        // The keys go to the inner line edit, with its old text selected so that typing replaces
        // it rather than adding to it. Return goes to the spin box itself, which then parses the
        // text, clamps it and reports the edit as finished.
        QLineEdit* edit = spin->findChild<QLineEdit*>();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(spin, Qt::Key_Return);
    }

    // Members are destroyed in reverse order, so the bar goes before the project whose raw pointer
    // it was given. Keep this order.
    std::unique_ptr<RasterProject> project;
    std::unique_ptr<TimelineControlBar> bar;
};

TEST_F(ControlBar, ControlsStandLeftToRightWithTheirNamesAndSizes) {
    struct Expected {
        QWidget* widget;
        const char* object_name;
        int width;
    };
    // The rows follow the order on screen, since the loop compares neighbours. An empty name
    // stands for a control without an object name: a null QString and an empty one compare equal.
    const Expected controls[] = {
        {bar->previous_key_button, "TimelinePreviousKeyButton", 32},
        {bar->previous_frame_button, "TimelinePreviousFrameButton", 32},
        {bar->play_pause_button, "TimelinePlayPauseButton", 32},
        {bar->next_frame_button, "TimelineNextFrameButton", 32},
        {bar->next_key_button, "TimelineNextKeyButton", 32},
        {bar->audio_replace_button, "TimelineAudioReplaceButton", 56},
        {bar->fps_spin, "ProjectFpsSpin", 46},
        {bar->preview_fps_spin, "PreviewFpsSpin", 46},
        {bar->preview_mode, "PreviewModeCombo", 116},
        {bar->playback_mode, "PlaybackModeCombo", 82},
        {bar->start_spin, "", 54},
        {bar->end_spin, "", 54},
        {bar->length_spin, "", 58},
        {bar->in_spin, "", 54},
        {bar->out_spin, "", 54},
        {bar->scale_spin, "", 76},
        {bar->cycle_count, "", 46},
        {bar->cycle_button, "TimelineCycleButton", 52},
        {bar->break_button, "TimelineBreakButton", 52},
        {bar->ripple_check, "TimelineRippleButton", 40},
        {bar->snap_check, "TimelineSnapButton", 46},
        {bar->apply_retime_button, "TimelineRetimeButton", 56},
    };
    // The bar is never shown here, so nothing has placed its children yet. Giving it its preferred
    // size and activating the layout by hand makes the x positions real before they are read.
    bar->resize(bar->sizeHint());
    bar->ensurePolished();
    bar->layout()->activate();
    // Starting at -1 lets the first control stand at x 0. The comparison is strict, so two
    // controls at the same x fail.
    int previous_x = -1;
    for (const Expected& control : controls) {
        SCOPED_TRACE(control.widget->metaObject()->className());
        EXPECT_EQ(control.widget->objectName(), QString::fromLatin1(control.object_name));
        // Equal minimum and maximum widths pin the control, so the layout can neither stretch nor
        // squeeze it.
        EXPECT_EQ(control.widget->minimumWidth(), control.width);
        EXPECT_EQ(control.widget->maximumWidth(), control.width);
        EXPECT_GT(control.widget->x(), previous_x);
        previous_x = control.widget->x();
    }
    EXPECT_EQ(bar->objectName(), QStringLiteral("TimelineControlBar"));
    EXPECT_EQ(bar->sizeHint(), QSize(1510, 44));
    EXPECT_EQ(bar->minimumSizeHint(), QSize(1460, 42));
    // The height may vary only between 42 and 48, and the preferred height of 44 lies inside that
    // span.
    EXPECT_EQ(bar->minimumHeight(), 42);
    EXPECT_EQ(bar->maximumHeight(), 48);
}

TEST_F(ControlBar, RangesDefaultsAndKeyboardTracking) {
    struct Range {
        const char* name;
        QSpinBox* spin;
        int minimum;
        int maximum;
        bool tracking;
    };
    // Without keyboard tracking a spin box holds back valueChanged while digits are typed, so
    // entering 48 doesn't first report 4. The cycle count may keep tracking on because its value
    // is only read when the cycle button is clicked. The scale is a QDoubleSpinBox and doesn't fit
    // this table, so it is checked after the loop.
    const Range ranges[] = {
        {"fps", bar->fps_spin, 1, MAX_FPS, false},
        {"preview fps", bar->preview_fps_spin, 1, MAX_FPS, false},
        {"start", bar->start_spin, MIN_FRAME, MAX_FRAME, false},
        {"end", bar->end_spin, MIN_FRAME, MAX_FRAME, false},
        {"length", bar->length_spin, 1, MAX_TIMELINE_LENGTH, false},
        {"in", bar->in_spin, MIN_FRAME, MAX_FRAME, false},
        {"out", bar->out_spin, MIN_FRAME, MAX_FRAME, false},
        {"cycles", bar->cycle_count, 1, 1000, true},
    };
    for (const Range& range : ranges) {
        SCOPED_TRACE(range.name);
        EXPECT_EQ(range.spin->minimum(), range.minimum);
        EXPECT_EQ(range.spin->maximum(), range.maximum);
        EXPECT_EQ(range.spin->keyboardTracking(), range.tracking);
    }
    EXPECT_EQ(bar->cycle_count->value(), 1);
    EXPECT_DOUBLE_EQ(bar->scale_spin->value(), 100.0);
    EXPECT_DOUBLE_EQ(bar->scale_spin->minimum(), 1.0);
    EXPECT_DOUBLE_EQ(bar->scale_spin->maximum(), 10000.0);
    EXPECT_EQ(bar->scale_spin->decimals(), 2);
    EXPECT_EQ(bar->scale_spin->suffix(), QStringLiteral(" %"));
    // These two starting states are also what the first retime request carries: ripple false and
    // snap true.
    EXPECT_FALSE(bar->ripple_check->isChecked());
    EXPECT_TRUE(bar->snap_check->isChecked());
    EXPECT_TRUE(bar->ripple_check->isCheckable());
}

TEST_F(ControlBar, LabelsCarryTheirTextsWidthsAndTooltips) {
    struct Expected {
        const char* text;
        int width;
        const char* tooltip;
    };
    const Expected labels[] = {
        {"FPS", 24, "Project frames per second"},
        {"P FPS", 34, "Playback Preview FPS"},
        {"Mode", 34, "Preview timing mode"},
        {"Play", 28, "Playback loop mode"},
        {"Start", 34, "Timeline start"},
        {"End", 28, "Timeline end"},
        {"Len", 24, "Timeline length"},
        {"IN", 16, "Playback IN"},
        {"OUT", 26, "Playback OUT"},
        {"Scale", 34, "Retime scale"},
        {"Cyc", 24, "Cycle count"},
    };
    // Only direct children count, so a label nested inside another widget wouldn't shift the list.
    // Children come back in the order they were added to the bar, and the table is matched to them
    // by index.
    const QList<QLabel*> found = bar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    // This has to be an ASSERT: with more labels than rows, the loop would read past the end of
    // the table.
    ASSERT_EQ(found.size(), static_cast<qsizetype>(std::size(labels)));
    for (qsizetype i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(labels[i].text);
        EXPECT_EQ(found[i]->text(), QString::fromLatin1(labels[i].text));
        EXPECT_EQ(found[i]->maximumWidth(), labels[i].width);
        EXPECT_EQ(found[i]->toolTip(), QString::fromLatin1(labels[i].tooltip));
        EXPECT_EQ(found[i]->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    }
}

TEST_F(ControlBar, TransportButtonsAreNamedByTheirTooltipsAndTintedIcons) {
    const QToolButton* transport[] = {bar->previous_key_button, bar->previous_frame_button, bar->play_pause_button,
                                      bar->next_frame_button, bar->next_key_button};
    for (const QToolButton* button : transport) {
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_FALSE(button->autoRaise());
        EXPECT_EQ(button->size(), QSize(32, 30));
        EXPECT_EQ(button->iconSize(), QSize(16, 16));
        // The two texts are equal only on a new bar. Once set_playing has run, the play button's
        // tooltip carries the shortcut and its accessible name doesn't.
        EXPECT_EQ(button->accessibleName(), button->toolTip());
        // Every visible pixel of the icon has the tint's colour.
        const QImage icon = button->icon().pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
        int opaque = 0;
        for (int y = 0; y < icon.height(); ++y) {
            for (int x = 0; x < icon.width(); ++x) {
                const QColor c = icon.pixelColor(x, y);
                // Only fully opaque pixels are compared. Antialiased edges have partial alpha, and
                // their colour can be rounded when it is stored premultiplied and converted back.
                if (c.alpha() < 255) continue;
                ++opaque;
                EXPECT_EQ(c.rgb(), QColor(QStringLiteral("#AEB4BA")).rgb()) << x << "," << y;
            }
        }
        // A blank icon would pass the loop without a single comparison, so at least one opaque
        // pixel is required.
        EXPECT_GT(opaque, 0);
    }
    EXPECT_EQ(bar->play_pause_button->toolTip(), QStringLiteral("Play / Pause (Shift+Space)"));
    EXPECT_EQ(bar->audio_replace_button->accessibleName(), QStringLiteral("Change or replace timeline WAV audio"));
}

TEST_F(ControlBar, SetPlayingSwitchesTooltipAndAccessibleName) {
    // The cache key identifies the icon's contents, so a different key after the call means that
    // another icon was set. It is taken before set_playing because the button keeps only its
    // current icon.
    const qint64 play_icon = bar->play_pause_button->icon().cacheKey();
    bar->set_playing(true);
    EXPECT_EQ(bar->play_pause_button->toolTip(), QStringLiteral("Pause playback (Shift+Space)"));
    EXPECT_EQ(bar->play_pause_button->accessibleName(), QStringLiteral("Pause playback"));
    EXPECT_NE(bar->play_pause_button->icon().cacheKey(), play_icon);
    bar->set_playing(false);
    // Going back to stopped doesn't restore the text of a new bar: that one reads "Play / Pause
    // (Shift+Space)" until the first set_playing call.
    EXPECT_EQ(bar->play_pause_button->toolTip(), QStringLiteral("Play animation (Shift+Space)"));
    EXPECT_EQ(bar->play_pause_button->accessibleName(), QStringLiteral("Play animation"));
}

TEST_F(ControlBar, SyncFromProjectShowsTheTimingWithoutRequests) {
    QSignalSpy range(bar.get(), &TimelineControlBar::frame_range_requested);
    QSignalSpy mode(bar.get(), &TimelineControlBar::playback_mode_requested);
    QSignalSpy length(bar.get(), &TimelineControlBar::length_requested);
    project->fps = 30;
    project->playback_mode = QStringLiteral("Ping Pong");
    bar->sync_from_project();
    EXPECT_EQ(bar->start_spin->value(), 10);
    EXPECT_EQ(bar->end_spin->value(), 40);
    // Both ends belong to the range, so the length is 40 - 10 + 1 = 31.
    EXPECT_EQ(bar->length_spin->value(), 31);
    EXPECT_EQ(bar->in_spin->value(), 12);
    EXPECT_EQ(bar->out_spin->value(), 30);
    EXPECT_EQ(bar->fps_spin->value(), 30);
    EXPECT_EQ(bar->playback_mode->currentText(), QStringLiteral("Ping Pong"));
    EXPECT_EQ(mode.count(), 0);

    // No mode means "Cycle"; an unknown one leaves the selection alone.
    project->playback_mode = QString();
    bar->sync_from_project();
    EXPECT_EQ(bar->playback_mode->currentText(), QStringLiteral("Cycle"));
    project->playback_mode = QStringLiteral("Bounce");
    // "Once" is selected first because it differs from the "Cycle" fallback: if an unknown mode
    // were treated like a missing one, the text would change. The selection itself emits a
    // request, so the spy is cleared before the sync.
    bar->playback_mode->setCurrentIndex(2);
    mode.clear();
    bar->sync_from_project();
    EXPECT_EQ(bar->playback_mode->currentText(), QStringLiteral("Once"));
    EXPECT_EQ(mode.count(), 0);
    EXPECT_EQ(range.count(), 0);
    EXPECT_EQ(length.count(), 0);

    RasterProject other(256, 256, 12);
    // Handing over another project refreshes the fields at once, with no separate sync call. The
    // 120 is the end frame that a new project starts with.
    bar->set_project(&other);
    EXPECT_EQ(bar->fps_spin->value(), 12);
    EXPECT_EQ(bar->end_spin->value(), 120);
}

TEST_F(ControlBar, SetPreviewOptionsClampsAndFallsBackToRealtime) {
    QSignalSpy fps(bar.get(), &TimelineControlBar::preview_fps_requested);
    QSignalSpy mode(bar.get(), &TimelineControlBar::preview_mode_requested);
    struct Case {
        int fps;
        const char* mode;
        int shown_fps;
        const char* shown_mode;
    };
    // The frame rate is clamped to 1..MAX_FPS, so 0 shows 1 and 500 shows MAX_FPS. Mode names must
    // match in case as well. The row order matters: "frame accurate" comes while "Frame Accurate"
    // is selected, so falling back to "Realtime" is a visible change.
    const Case cases[] = {
        {0, "Turbo", 1, "Realtime"},
        {500, "Frame Accurate", MAX_FPS, "Frame Accurate"},
        {12, "frame accurate", 12, "Realtime"},
        {24, "Realtime", 24, "Realtime"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        bar->set_preview_options(c.fps, QString::fromLatin1(c.mode));
        EXPECT_EQ(bar->preview_fps_spin->value(), c.shown_fps);
        EXPECT_EQ(bar->preview_mode->currentText(), QString::fromLatin1(c.shown_mode));
    }
    // The fields did change in the loop, so zero signals means that the setter keeps its own
    // changes from going out as user requests.
    EXPECT_EQ(fps.count(), 0);
    EXPECT_EQ(mode.count(), 0);
}

TEST_F(ControlBar, FinishedRangeEditsEmitFixedUpPairs) {
    QSignalSpy range(bar.get(), &TimelineControlBar::frame_range_requested);
    QSignalSpy playback(bar.get(), &TimelineControlBar::playback_range_requested);
    QSignalSpy length(bar.get(), &TimelineControlBar::length_requested);

    // The range starts as 10..40. An end of 5 would lie before the start, so it is raised to 10,
    // and both the signal and the field carry the corrected value.
    type_value(bar->end_spin, QStringLiteral("5"));
    ASSERT_EQ(range.count(), 1);
    EXPECT_EQ(range.takeFirst(), (QList<QVariant>{10, 10}));
    EXPECT_EQ(bar->end_spin->value(), 10);

    // The end is still 10 from the previous edit, so a start of 2 needs no correction and the pair
    // is (2, 10).
    type_value(bar->start_spin, QStringLiteral("2"));
    ASSERT_EQ(range.count(), 1);
    EXPECT_EQ(range.takeFirst(), (QList<QVariant>{2, 10}));

    // Setting IN from code emits no playback request, which is why the count after the OUT edit is
    // exactly 1. OUT is then raised from 1 to the new IN of 20.
    bar->in_spin->setValue(20);
    type_value(bar->out_spin, QStringLiteral("1"));
    ASSERT_EQ(playback.count(), 1);
    EXPECT_EQ(playback.takeFirst(), (QList<QVariant>{20, 20}));
    EXPECT_EQ(bar->out_spin->value(), 20);

    type_value(bar->length_spin, QStringLiteral("48"));
    ASSERT_EQ(length.count(), 1);
    EXPECT_EQ(length.takeFirst().at(0).toInt(), 48);
}

TEST_F(ControlBar, ReturnWithoutAChangeStillEmits) {
    QSignalSpy fps(bar.get(), &TimelineControlBar::fps_requested);
    QSignalSpy preview(bar.get(), &TimelineControlBar::preview_fps_requested);
    // The fields hold their values already, so valueChanged has nothing to report. The request
    // therefore has to hang on the end of editing, not on a change of value.
    QTest::keyClick(bar->fps_spin, Qt::Key_Return);
    ASSERT_EQ(fps.count(), 1);
    EXPECT_EQ(fps.takeFirst().at(0).toInt(), 24);
    bar->set_preview_options(15, QStringLiteral("Realtime"));
    QTest::keyClick(bar->preview_fps_spin, Qt::Key_Return);
    // A count of 1 also shows that set_preview_options above stayed silent when it moved the field
    // to 15.
    ASSERT_EQ(preview.count(), 1);
    EXPECT_EQ(preview.takeFirst().at(0).toInt(), 15);
}

TEST_F(ControlBar, RetimeAndCycleReadTheirFieldsOnClick) {
    QSignalSpy retime(bar.get(), &TimelineControlBar::retime_requested);
    QSignalSpy options(bar.get(), &TimelineControlBar::retime_options_changed);
    QSignalSpy cycle(bar.get(), &TimelineControlBar::cycle_requested);
    bar->scale_spin->setValue(50.0);
    bar->cycle_count->setValue(7);
    // Counts can't be negative, so a sum of 0 means that neither signal was sent. Editing these
    // fields alone requests nothing.
    EXPECT_EQ(retime.count() + cycle.count(), 0);

    bar->apply_retime_button->click();
    ASSERT_EQ(retime.count(), 1);
    // The field holds a percentage and the signal carries a factor: 50 % becomes 0.5. The two
    // flags after it are ripple and snap. takeFirst empties the spy, so later counts cover only
    // later clicks.
    EXPECT_EQ(retime.takeFirst(), (QList<QVariant>{0.5, false, true}));

    bar->ripple_check->click();
    ASSERT_EQ(options.count(), 1);
    // Both flags are sent whichever one was toggled, in the order ripple, snap. The second click
    // therefore reports ripple still on from the first.
    EXPECT_EQ(options.takeFirst(), (QList<QVariant>{true, true}));
    bar->snap_check->click();
    ASSERT_EQ(options.count(), 1);
    EXPECT_EQ(options.takeFirst(), (QList<QVariant>{true, false}));

    bar->cycle_button->click();
    ASSERT_EQ(cycle.count(), 1);
    EXPECT_EQ(cycle.takeFirst().at(0).toInt(), 7);
}

TEST_F(ControlBar, ButtonsEmitTheirRequests) {
    struct Case {
        const char* name;
        QAbstractButton* button;
        void (TimelineControlBar::*signal)();
    };
    const Case cases[] = {
        {"previous key", bar->previous_key_button, &TimelineControlBar::previous_key_requested},
        {"previous frame", bar->previous_frame_button, &TimelineControlBar::previous_frame_requested},
        {"play", bar->play_pause_button, &TimelineControlBar::play_pause_requested},
        {"next frame", bar->next_frame_button, &TimelineControlBar::next_frame_requested},
        {"next key", bar->next_key_button, &TimelineControlBar::next_key_requested},
        {"audio", bar->audio_replace_button, &TimelineControlBar::audio_replace_requested},
        {"break", bar->break_button, &TimelineControlBar::break_cycle_requested},
    };
    // This spy lives outside the loop to cover all the clicks together: none of these buttons, the
    // break button included, may emit cut_requested.
    QSignalSpy cut(bar.get(), &TimelineControlBar::cut_requested);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A spy made anew for each row counts only that row's click, so an exact count of 1 also
        // rules out a double connection.
        QSignalSpy spy(bar.get(), c.signal);
        c.button->click();
        EXPECT_EQ(spy.count(), 1);
    }
    EXPECT_EQ(cut.count(), 0);
}

TEST_F(ControlBar, TranslatedCombosStillEmitEnglishSources) {
    // A translation pass keeps the English source in the item's role and
    // shows another text.
    const char* sources[] = {"Cycle", "Ping Pong", "Once"};
    for (int i = 0; i < 3; ++i) {
        bar->playback_mode->setItemData(i, QString::fromLatin1(sources[i]), ROLE_SOURCE_TEXT);
        bar->playback_mode->setItemText(i, QStringLiteral("mode %1").arg(i));
    }
    bar->preview_mode->setItemData(1, QStringLiteral("Frame Accurate"), ROLE_SOURCE_TEXT);
    bar->preview_mode->setItemText(1, QStringLiteral("Image par image"));

    // The spies are created after the relabelling, so only the selections below are counted.
    QSignalSpy playback(bar.get(), &TimelineControlBar::playback_mode_requested);
    QSignalSpy preview(bar.get(), &TimelineControlBar::preview_mode_requested);
    bar->playback_mode->setCurrentIndex(1);
    bar->playback_mode->setCurrentIndex(2);
    bar->preview_mode->setCurrentIndex(1);
    ASSERT_EQ(playback.count(), 2);
    EXPECT_EQ(playback.at(0).at(0).toString(), QStringLiteral("Ping Pong"));
    EXPECT_EQ(playback.at(1).at(0).toString(), QStringLiteral("Once"));
    ASSERT_EQ(preview.count(), 1);
    EXPECT_EQ(preview.at(0).at(0).toString(), QStringLiteral("Frame Accurate"));

    project->playback_mode = QStringLiteral("Cycle");
    // "Once" is selected at this point. The mode is looked up by its English source, so "Cycle"
    // finds item 0 and shows "mode 0". A search by visible text would find nothing and leave "mode
    // 2" standing.
    bar->sync_from_project();
    EXPECT_EQ(bar->playback_mode->currentText(), QStringLiteral("mode 0"));
    // A lookup by visible text would fail here too, and the fallback to "Realtime" would then move
    // the selection off this item.
    bar->set_preview_options(24, QStringLiteral("Frame Accurate"));
    EXPECT_EQ(bar->preview_mode->currentText(), QStringLiteral("Image par image"));
}

}  // namespace
}  // namespace ov::test
