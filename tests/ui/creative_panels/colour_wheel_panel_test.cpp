// The colour wheel panel: its layout, channel rows, hex entry, swatch grids,
// palette edits, the two colour dialogs and the Primary button's drag.

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

#include "support/dialog_seam_fake.h"
#include "support/settings_store_folder.h"
#include "ui/color_dialog/hsv_wheel.h"
#include "ui/color_dialog/professional_color_dialog.h"
#include "ui/creative_panels/color_buttons.h"
#include "ui/creative_panels/floating_color_panel.h"
#include "ui/toolbar/signal_recorder.h"

namespace ov {
namespace {

// Shared set-up for the wheel panel's tests. Members are built in declaration order and destroyed
// in reverse, so the store and the dialog seam exist before the panel and outlive it; the panel's
// run_dialog callback refers to the seam and relies on that.
class ColourWheelPanel : public ::testing::Test {
protected:
    ColourWheelPanel() {
        // Dialogs opened by the panel go to the fake seam, which runs the test's on_exec hook and
        // returns a scripted result instead of waiting for a user.
        panel.run_dialog = [this](QDialog* dialog) { return seam.exec(dialog); };
    }

    void type_hex(const QString& text) {
        panel.hex_edit->setText(text);
        // setText does not emit editingFinished, so the signal is raised by hand to make the panel
        // read the text.
        Q_EMIT panel.hex_edit->editingFinished();
    }
    int channel(const char* key) const { return panel.channel_sliders[QString::fromLatin1(key)]->value(); }

    // The swatches of a grid by (row, column).
    static SwatchButton* swatch_at(QGridLayout* grid, int row, int column) {
        // An empty cell and a cell holding some other widget both give nullptr, so a test can tell
        // that no swatch is there.
        QLayoutItem* item = grid->itemAtPosition(row, column);
        return item ? qobject_cast<SwatchButton*>(item->widget()) : nullptr;
    }
    static int swatch_count(QGridLayout* grid) {
        int n = 0;
        // Only SwatchButtons are counted; qobject_cast gives null for other widgets and for layout
        // items without a widget.
        for (int i = 0; i < grid->count(); ++i) n += qobject_cast<SwatchButton*>(grid->itemAt(i)->widget()) ? 1 : 0;
        return n;
    }

    test::StoreFolder store;
    test::FakeDialogSeam seam;
    FloatingColorPanel panel;
};

TEST_F(ColourWheelPanel, BuildsItsHeadingButtonsWheelAndFoldOut) {
    EXPECT_EQ(panel.minimumWidth(), 210);
    auto* title = panel.findChild<QLabel*>(QStringLiteral("PanelTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Color Wheel");
    EXPECT_EQ(title->toolTip(), "Hue ring and saturation / brightness diamond");
    EXPECT_EQ(panel.mixer_button->text(), "Mixer");
    EXPECT_EQ(panel.mixer_button->toolTip(), "Open Color Mixer (Ctrl+Shift+M)");
    EXPECT_EQ(panel.primary_button->text(), "Primary");
    EXPECT_EQ(panel.secondary_button->text(), "Secondary");
    EXPECT_EQ(panel.swap_button->text(), QString::fromUtf8("⇄"));
    EXPECT_EQ(panel.swap_button->toolTip(), "Swap primary and secondary colors (Alt+X)");
    EXPECT_EQ(panel.wheel->minimumSize(), QSize(180, 180));
    EXPECT_EQ(panel.hex_edit->maxLength(), 9);
    EXPECT_EQ(panel.hex_edit->toolTip(), "#RRGGBB or #AARRGGBB");
    EXPECT_EQ(panel.tabs->tabText(0), "Project Palette");
    EXPECT_EQ(panel.tabs->tabText(1), "History");
    EXPECT_EQ(panel.add_palette_button->text(), "Add Current");
    EXPECT_EQ(panel.clear_palette_button->text(), "Clear");
    // Each slider and its spin box share one range. Hue ends at 359, while saturation, value and
    // opacity are percentages.
    for (const auto& [key, maximum] : {std::pair{"h", 359}, {"s", 100}, {"v", 100}, {"a", 100}}) {
        EXPECT_EQ(panel.channel_sliders[key]->maximum(), maximum);
        EXPECT_EQ(panel.channel_values[key]->maximum(), maximum);
    }
    // The initial colours, shown on the buttons and the rows.
    EXPECT_EQ(panel.primary_button->color(), QColor("#2F7FD3"));
    // The style sheet takes alpha first in lower-case hex. The text colour follows the background:
    // #111111 on this blue and on white, #FFFFFF on the dark colour set below.
    EXPECT_TRUE(panel.primary_button->styleSheet().contains("background: #ff2f7fd3; color: #111111"));
    EXPECT_TRUE(panel.secondary_button->styleSheet().contains("background: #ffffffff; color: #111111"));
    EXPECT_EQ(panel.hex_edit->text(), "#FF2F7FD3");
    EXPECT_EQ(channel("a"), 100);
    panel.set_colors(QColor(10, 20, 30, 128), QColor());  // dark: white text, alpha shown
    EXPECT_TRUE(panel.primary_button->styleSheet().contains(
        "background: #800a141e; color: #FFFFFF; border: 1px solid #606975"));

    EXPECT_FALSE(panel.details_button->isChecked());
    // isHidden reads the widget's own flag. The panel is never shown here, so isVisible would be
    // false whether or not the details are folded out.
    EXPECT_TRUE(panel.details->isHidden());
    EXPECT_EQ(panel.details_button->arrowType(), Qt::RightArrow);
    panel.details_button->click();
    EXPECT_FALSE(panel.details->isHidden());
    EXPECT_EQ(panel.details_button->arrowType(), Qt::DownArrow);
    panel.details_button->click();
    EXPECT_TRUE(panel.details->isHidden());
    EXPECT_EQ(panel.details_button->arrowType(), Qt::RightArrow);
}

struct HexCase {
    const char* name;
    int alpha_before;  // percent on the A row before typing
    const char* typed;
    QColor expected;  // invalid: refused
    int alpha_shown;
};

// Accepted text replaces the whole colour, including alpha: 0x80 is 128 of 255 and shows as 50
// percent, while a name or six digits sets the A row to 100 even if it stood at 40. Refused text
// leaves colour and rows alone.
TEST_F(ColourWheelPanel, HexEntryParsesNamesAndHexWithItsHash) {
    const HexCase cases[] = {
        {"half_red", 100, "#80FF0000", QColor(255, 0, 0, 128), 50},
        {"without_hash_refused", 100, "FF0000", QColor(), 100},
        {"svg_name_opaque", 40, " red ", QColor(255, 0, 0), 100},
        {"no_alpha_is_opaque", 40, "#00FF00", QColor(0, 255, 0), 100},
        {"nonsense_refused", 40, "#12", QColor(), 40},
    };
    for (const HexCase& c : cases) {
        SCOPED_TRACE(c.name);
        panel.set_colors(QColor(10, 20, 30), QColor());
        panel.channel_sliders["a"]->setValue(c.alpha_before);
        // This is read after the A row is set, so it includes that opacity; 40 percent, for
        // instance, is alpha 102.
        const QColor before = panel.primary_color();
        // The spy starts after the set-up, since moving the A slider emits primary_changed too.
        QSignalSpy changes(&panel, &FloatingColorPanel::primary_changed);
        type_hex(QString::fromLatin1(c.typed));
        if (!c.expected.isValid()) {
            EXPECT_TRUE(changes.isEmpty());
            EXPECT_EQ(panel.primary_color(), before);
            // A refused entry is overwritten with the current colour's hex, so the field does not
            // keep showing text that was not applied.
            EXPECT_EQ(panel.hex_edit->text(), _color_hex(before));
        } else {
            ASSERT_EQ(changes.size(), 1);
            EXPECT_EQ(changes[0].at(0).value<QColor>(), c.expected);
            EXPECT_EQ(panel.primary_color(), c.expected);
            EXPECT_EQ(panel.hex_edit->text(), _color_hex(c.expected));
        }
        EXPECT_EQ(channel("a"), c.alpha_shown);
    }
}

TEST_F(ColourWheelPanel, ChannelsWheelAndSpinBoxesEmitTheColour) {
    SignalRecorder recorder(&panel);
    // The hue row spreads the full circle over 0 to 359: 0.999 * 359 is 358.6, shown as 359.
    panel.set_colors(QColor::fromHsvF(0.999f, 1.0f, 1.0f), QColor(Qt::black));
    EXPECT_EQ(channel("h"), 359);
    EXPECT_EQ(panel.channel_values["h"]->value(), 359);
    EXPECT_TRUE(recorder.take().empty());  // the setters never emit

    QSignalSpy changes(&panel, &FloatingColorPanel::primary_changed);
    // The slider already stands at 359, and QSlider reports only real changes, so it has to leave
    // that value before it can be set to it again.
    panel.channel_sliders["h"]->setValue(0);
    panel.channel_sliders["h"]->setValue(359);  // 359 of 359 is red again
    // Both ends of the row give the same red, yet each move emits: the signal follows the row, not
    // a difference in colour.
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[0].at(0).value<QColor>().rgba(), qRgb(255, 0, 0));
    EXPECT_EQ(changes[1].at(0).value<QColor>().rgba(), qRgb(255, 0, 0));
    EXPECT_EQ(panel.wheel->color().rgb(), QColor(255, 0, 0).rgb());

    panel.channel_values["a"]->setValue(40);  // the spin box moves its slider
    EXPECT_EQ(channel("a"), 40);
    // Slider and spin box drive each other, but one edit must still give one signal. 40 percent of
    // 255 is 102, the 66 in the hex text.
    ASSERT_EQ(changes.size(), 3);
    EXPECT_EQ(changes.last().at(0).value<QColor>().alpha(), 102);
    EXPECT_EQ(panel.hex_edit->text(), "#66FF0000");

    // The wheel keeps the A row's opacity.
    Q_EMIT panel.wheel->color_changed(QColor(0, 0, 255));
    ASSERT_EQ(changes.size(), 4);
    EXPECT_EQ(changes.last().at(0).value<QColor>().rgba(), QColor(0, 0, 255, 102).rgba());
    // Blue lies at 240 of 360 degrees, and 240 / 360 * 359 is 239.3, so the row shows 239.
    EXPECT_EQ(channel("h"), 239);
    EXPECT_EQ(panel.channel_values["h"]->value(), 239);
    EXPECT_EQ(panel.primary_button->color().rgba(), QColor(0, 0, 255, 102).rgba());

    // The window's echo of the change emits nothing.
    changes.clear();
    panel.set_colors(QColor(0, 0, 255, 102), QColor());
    EXPECT_TRUE(changes.isEmpty());
}

TEST_F(ColourWheelPanel, GridsHoldEightPerRowAndRebuildOnlyOnChange) {
    QStringList many;
    for (int i = 0; i < 30; ++i) many << QColor(i, 1, 2).name();
    panel.set_history(many);
    // The history is capped at 24, three full rows of eight, whereas all 30 colours fit in the
    // palette.
    EXPECT_EQ(swatch_count(panel.history_grid), 24);
    EXPECT_EQ(panel.history_builds(), 1);
    panel.set_history(many);
    EXPECT_EQ(panel.history_builds(), 1);

    panel.set_project_palette(many);
    EXPECT_EQ(swatch_count(panel.palette_grid), 30);
    // With eight swatches to a row, index 8 is the first cell of the second row.
    SwatchButton* ninth = swatch_at(panel.palette_grid, 1, 0);
    ASSERT_NE(ninth, nullptr);
    EXPECT_EQ(ninth->color(), QColor(8, 1, 2));
    EXPECT_EQ(swatch_at(panel.palette_grid, 0, 7)->color(), QColor(7, 1, 2));
    EXPECT_TRUE(ninth->removable());
    EXPECT_FALSE(swatch_at(panel.history_grid, 0, 0)->removable());

    // A history swatch offers no menu: the right-click passes on.
    SwatchButton* fixed = swatch_at(panel.history_grid, 0, 0);
    int menus = 0;
    fixed->run_menu = [&](QMenu&, const QPoint&) -> QAction* {
        ++menus;
        return nullptr;
    };
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(3, 3), QPoint(3, 3));
    // A new event starts out accepted, so the flag is cleared first; otherwise the check below
    // could not tell whether it had been taken.
    event.setAccepted(false);
    QCoreApplication::sendEvent(fixed, &event);
    EXPECT_EQ(menus, 0);
    EXPECT_FALSE(event.isAccepted());

    // A palette swatch's "Remove" reports the palette without it.
    QSignalSpy palette(&panel, &FloatingColorPanel::project_palette_changed);
    // The swatch's signal is emitted directly, which tests the panel's removal without going
    // through the menu.
    Q_EMIT ninth->remove_requested(_color_hex(QColor(8, 1, 2)));
    ASSERT_EQ(palette.size(), 1);
    const QStringList left = palette[0].at(0).toStringList();
    EXPECT_EQ(left.size(), 29);
    EXPECT_FALSE(left.contains("#FF080102"));
    // The grid is searched again because the removal changed it: the colour from index 9 has moved
    // up to index 8, and the old pointer must not be relied on.
    EXPECT_EQ(swatch_at(panel.palette_grid, 1, 0)->color(), QColor(9, 1, 2));
}

TEST_F(ColourWheelPanel, SwatchClickRebuildingItsOwnGridIsSafe) {
    panel.set_history({"#FF112233", "#FF445566"});
    // As the window does: the new primary colour goes first in the history.
    QObject::connect(&panel, &FloatingColorPanel::primary_changed, &panel, [this](const QColor& color) {
        panel.set_colors(color, QColor());
        // The colour is already in the history, so the list passed in holds it twice; the first
        // copy is kept, which moves it to the front.
        panel.set_history(QStringList{_color_hex(color)} + panel.history());
    });
    QSignalSpy changes(&panel, &FloatingColorPanel::primary_changed);
    swatch_at(panel.history_grid, 0, 1)->click();
    // No event loop runs in the test, so deletions postponed with deleteLater are carried out
    // here, before the panel is checked again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A single change also shows that set_colors inside the slot does not emit and start the cycle
    // again.
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(panel.primary_color(), QColor("#445566"));
    EXPECT_EQ(panel.history().first(), "#FF445566");
    EXPECT_EQ(swatch_at(panel.history_grid, 0, 0)->color(), QColor("#445566"));
}

TEST_F(ColourWheelPanel, PaletteEditsPutThePrimaryFirst) {
    QSignalSpy palette(&panel, &FloatingColorPanel::project_palette_changed);
    panel.clear_palette_button->click();  // empty already: nothing
    EXPECT_TRUE(palette.isEmpty());

    QStringList others;
    // These 32 distinct greens fill the palette to its cap, so adding one more has to push one
    // out.
    for (int i = 0; i < 32; ++i) others << _color_hex(QColor(0, i, 0));
    panel.set_project_palette(others);
    panel.set_colors(QColor(200, 0, 0), QColor());
    panel.add_palette_button->click();
    ASSERT_EQ(palette.size(), 1);
    const QStringList added = palette[0].at(0).toStringList();
    ASSERT_EQ(added.size(), 32);
    EXPECT_EQ(added.first(), "#FFC80000");
    // The new colour takes the first place and the last green, #FF001F00, drops off the end.
    EXPECT_EQ(added.mid(1), others.mid(0, 31));
    EXPECT_EQ(panel.project_palette(), added);

    // Adding the same primary again makes no duplicate, but the palette is still reported, unlike
    // a clear of an empty one.
    panel.add_palette_button->click();  // first already: the same palette again
    ASSERT_EQ(palette.size(), 2);
    EXPECT_EQ(palette[1].at(0).toStringList(), added);

    panel.clear_palette_button->click();
    ASSERT_EQ(palette.size(), 3);
    EXPECT_TRUE(palette[2].at(0).toStringList().isEmpty());
    EXPECT_EQ(swatch_count(panel.palette_grid), 0);
}

TEST_F(ColourWheelPanel, PrimaryDialogPreviewsInThePanelAndOnlyOkEmits) {
    panel.set_colors(QColor(10, 20, 30), QColor(Qt::white));
    QSignalSpy primary(&panel, &FloatingColorPanel::primary_changed);
    QList<QColor> previewed;
    // The hook runs within the panel's dialog call, so it sees the panel as it is while the dialog
    // is open. A failed ASSERT in it leaves only the lambda, not the test.
    seam.on_exec = [&](QDialog* dialog) {
        auto* studio = qobject_cast<ProfessionalColorDialog*>(dialog);
        ASSERT_NE(studio, nullptr);
        EXPECT_EQ(studio->selected_color(), QColor(10, 20, 30));
        studio->_set_color(QColor(200, 0, 0));
        studio->_set_color(QColor(0, 200, 0));
        // The panel already shows the dialog's second colour here, before any button is pressed.
        previewed << panel.primary_color();
        studio->cancel_button->click();
    };
    panel.primary_button->click();
    ASSERT_EQ(seam.requests.size(), 1u);
    EXPECT_EQ(seam.requests[0].kind, "exec");
    EXPECT_EQ(previewed, QList<QColor>{QColor(0, 200, 0)});
    // Cancel has to restore the colour from before the dialog, because the preview had replaced it
    // in the panel.
    EXPECT_EQ(panel.primary_color(), QColor(10, 20, 30));
    EXPECT_EQ(panel.hex_edit->text(), "#FF0A141E");
    EXPECT_TRUE(primary.isEmpty());

    // The Eyedropper closes it the same way.
    seam.on_exec = [](QDialog* dialog) {
        auto* studio = static_cast<ProfessionalColorDialog*>(dialog);
        studio->_set_color(QColor(1, 2, 3));
        studio->eyedropper_button->click();
    };
    panel.primary_button->click();
    EXPECT_EQ(panel.primary_color(), QColor(10, 20, 30));
    EXPECT_TRUE(primary.isEmpty());

    seam.on_exec = [](QDialog* dialog) { static_cast<ProfessionalColorDialog*>(dialog)->_set_color(QColor(9, 8, 7)); };
    // The hook presses no button this time; the queued result makes the dialog count as accepted.
    // The earlier runs queued nothing.
    seam.exec_results.push_back(QDialog::Accepted);
    panel.primary_button->click();
    // There is one signal for the accepted colour and none for the preview that came before it.
    ASSERT_EQ(primary.size(), 1);
    EXPECT_EQ(primary[0].at(0).value<QColor>(), QColor(9, 8, 7));
    EXPECT_EQ(panel.primary_color(), QColor(9, 8, 7));
}

TEST_F(ColourWheelPanel, SecondaryDialogEmitsOnOkOnly) {
    QSignalSpy secondary(&panel, &FloatingColorPanel::secondary_changed);
    QSignalSpy primary(&panel, &FloatingColorPanel::primary_changed);
    seam.on_exec = [](QDialog* dialog) { static_cast<ProfessionalColorDialog*>(dialog)->_set_color(QColor(1, 2, 3)); };
    // With no result queued the seam reports a cancel, so the colour picked in the hook is
    // discarded.
    panel.secondary_button->click();  // cancelled
    EXPECT_TRUE(secondary.isEmpty());
    EXPECT_EQ(panel.secondary_color(), QColor(Qt::white));

    seam.exec_results.push_back(QDialog::Accepted);
    panel.secondary_button->click();
    ASSERT_EQ(secondary.size(), 1);
    EXPECT_EQ(secondary[0].at(0).value<QColor>(), QColor(1, 2, 3));
    EXPECT_EQ(panel.secondary_color(), QColor(1, 2, 3));
    EXPECT_TRUE(panel.secondary_button->styleSheet().contains("background: #ff010203"));
    EXPECT_TRUE(primary.isEmpty());
}

TEST_F(ColourWheelPanel, PrimaryDragCarriesTheShownColour) {
    // QColor takes red, green, blue and then alpha, while the drag text puts alpha first, hence
    // #40801020 below.
    panel.set_colors(QColor(0x80, 0x10, 0x20, 0x40), QColor());
    panel.resize(240, 400);
    QString carried;
    panel.primary_button->run_drag = [&](QDrag& drag, Qt::DropActions) {
        carried = QString::fromUtf8(drag.mimeData()->data(QString::fromLatin1(COLORDROP_MIME_TYPE)));
    };
    QWidget* button = panel.primary_button;
    // The move goes past Qt's start distance, so the button treats the press as a drag.
    const QPoint from(5, 5), to(5 + QApplication::startDragDistance() + 5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, from, button->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(button, &press);
    QMouseEvent move(QEvent::MouseMove, to, button->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &move);
    // The release completes the gesture; after an ordinary press it would be a click and open the
    // colour dialog.
    QMouseEvent release(QEvent::MouseButtonRelease, to, button->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(button, &release);
    EXPECT_EQ(carried, "#40801020");
    EXPECT_TRUE(seam.requests.empty());  // the drag opened no dialog
}

}  // namespace
}  // namespace ov
