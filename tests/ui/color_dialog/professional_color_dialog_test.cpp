// The Color Studio dialog: its starting colour, the hex entry, live reports,
// the ways it closes and the colours it keeps in the settings store.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>

#include "core/numeric.h"
#include "support/settings_store_folder.h"
#include "ui/color_dialog/color_swatch.h"
#include "ui/color_dialog/hsv_wheel.h"
#include "ui/color_dialog/professional_color_dialog.h"

namespace ov {
namespace {

// The store is a fixture member, so it exists before a test body creates its first dialog and
// outlives the last one. Tests use it to seed the settings, to restart between dialogs and to read
// back what was written.
class ProfessionalColorDialogTest : public ::testing::Test {
protected:
    test::StoreFolder store;
};

TEST_F(ProfessionalColorDialogTest, StartsAtTheGivenColourWithoutReporting) {
    ProfessionalColorDialog dialog(QColor(0x10, 0x20, 0x30, 0x40));
    EXPECT_EQ(dialog.windowTitle(), "Color Studio");
    EXPECT_EQ(dialog.selected_color(), QColor(0x10, 0x20, 0x30, 0x40));
    // Hex text puts alpha first, while the QColor constructor takes it last: 0x40 moves from the
    // end to the front.
    EXPECT_EQ(dialog.hex_edit->text(), "#40102030");
    EXPECT_FALSE(dialog.eyedropper_selected);
}

TEST_F(ProfessionalColorDialogTest, InvalidStartIsTheDefaultBlue) {
    // The braces matter: with round brackets, dialog(QColor()) would be parsed as a function
    // declaration.
    ProfessionalColorDialog dialog{QColor()};
    QSignalSpy changes(&dialog, &ProfessionalColorDialog::color_changed);
    EXPECT_EQ(dialog.selected_color(), QColor(0x2F, 0x7F, 0xD3));
    EXPECT_EQ(dialog.hex_edit->text(), "#FF2F7FD3");
    // The previous-colour button gives back that same start.
    dialog._set_color(Qt::red);
    // The button goes through the same reporting path as _set_color, which reports by default, so
    // the two steps make two signals.
    dialog.previous_preview->click();
    EXPECT_EQ(dialog.selected_color(), QColor(0x2F, 0x7F, 0xD3));
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes.last().at(0).value<QColor>(), QColor(0x2F, 0x7F, 0xD3));
}

struct HexCase {
    const char* name;
    const char* typed;
    QColor expected;  // invalid: refused
};

// A parameterised suite needs its own fixture class, so the store is declared again here.
class HexEntry : public ::testing::TestWithParam<HexCase> {
protected:
    test::StoreFolder store;
};

TEST_P(HexEntry, ParsesOrPutsTheCurrentColourBack) {
    const HexCase& c = GetParam();
    // In hex, 200 is C8 and 10, 20, 30 are 0A, 14, 1E, which gives the #C80A141E that a refused
    // entry puts back.
    const QColor start(10, 20, 30, 200);
    ProfessionalColorDialog dialog(start);
    QSignalSpy changes(&dialog, &ProfessionalColorDialog::color_changed);
    dialog.hex_edit->setText(QString::fromLatin1(c.typed));
    // setText() does not emit editingFinished, which normally comes from Enter or from losing
    // focus, so the test emits it by hand.
    Q_EMIT dialog.hex_edit->editingFinished();
    if (!c.expected.isValid()) {
        EXPECT_EQ(dialog.selected_color(), start);
        EXPECT_EQ(dialog.hex_edit->text(), "#C80A141E");
        EXPECT_TRUE(changes.isEmpty());
        return;
    }
    EXPECT_EQ(dialog.selected_color(), c.expected);
    // Accepting the text also updates the other controls, yet the change is reported only once.
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].at(0).value<QColor>(), c.expected);
}

// Six digits, or three that are doubled (f80 becomes ff8800), leave the opacity at the start's
// 200; eight digits bring their own. Surrounding spaces are dropped. "red" is refused although
// QColor itself knows colour names, so the entry takes hex only.
INSTANTIATE_TEST_SUITE_P(
    Cases, HexEntry,
    ::testing::Values(HexCase{"without_hash_keeps_opacity", "ff8800", QColor(0xFF, 0x88, 0x00, 200)},
                      HexCase{"short_form_keeps_opacity", " #f80 ", QColor(0xFF, 0x88, 0x00, 200)},
                      HexCase{"with_alpha", "#80ff8800", QColor(0xFF, 0x88, 0x00, 0x80)},
                      HexCase{"five_digits_refused", "#12345", QColor()}, HexCase{"name_refused", "red", QColor()},
                      HexCase{"empty_refused", "", QColor()}),
    [](const ::testing::TestParamInfo<HexCase>& info) { return std::string(info.param.name); });

TEST_F(ProfessionalColorDialogTest, ClosingButtons) {
    {
        ProfessionalColorDialog dialog(Qt::red);
        dialog.eyedropper_button->click();
        // The eyedropper closes the dialog as rejected, just as Cancel does. The
        // eyedropper_selected flag is what lets a caller tell the two apart.
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_TRUE(dialog.eyedropper_selected);
    }
    {
        ProfessionalColorDialog dialog(Qt::red);
        dialog._set_color(Qt::blue);
        dialog.ok_button->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // OK keeps the colour set during the session, not the one the dialog opened with.
        EXPECT_EQ(dialog.selected_color(), QColor(Qt::blue));
        EXPECT_FALSE(dialog.eyedropper_selected);
    }
    {
        ProfessionalColorDialog dialog(Qt::red);
        dialog.cancel_button->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_FALSE(dialog.eyedropper_selected);
    }
}

// The colours of the swatches a row or grid holds, in layout order.
QList<QColor> swatch_colors(QLayout* layout) {
    // Layout items without a widget, such as stretches, give a null pointer, and other widgets
    // fail the cast; both are skipped, so only swatches are counted.
    QList<QColor> out;
    for (int i = 0; i < layout->count(); ++i)
        if (auto* swatch = qobject_cast<ColorSwatch*>(layout->itemAt(i)->widget())) out << swatch->color;
    return out;
}

QStringList swatch_texts(QLayout* layout) {
    QStringList out;
    // QColor::name() writes lower-case digits, while the dialog's lists hold upper-case ones, so
    // the text is raised before comparing.
    for (const QColor& c : swatch_colors(layout)) out << c.name(QColor::HexArgb).toUpper();
    return out;
}

TEST_F(ProfessionalColorDialogTest, LaysOutWheelChannelsAndTabs) {
    ProfessionalColorDialog dialog(Qt::red);
    EXPECT_EQ(dialog.minimumSize(), QSize(570, 520));
    ASSERT_NE(dialog.wheel, nullptr);
    // Compared as rgba because QColor's == also compares the colour model, and a colour built from
    // HSV would differ from an equal RGB one.
    EXPECT_EQ(dialog.wheel->color().rgba(), QColor(Qt::red).rgba());
    // Hue ends at 359, saturation and value are percentages, and the RGB and opacity channels are
    // 8-bit.
    const std::pair<QSlider*, int> ranges[] = {{dialog.hue_slider, 359},    {dialog.saturation_slider, 100},
                                               {dialog.value_slider, 100},  {dialog.red_slider, 255},
                                               {dialog.green_slider, 255},  {dialog.blue_slider, 255},
                                               {dialog.opacity_slider, 255}};
    for (const auto& [slider, maximum] : ranges) {
        EXPECT_EQ(slider->minimum(), 0);
        EXPECT_EQ(slider->maximum(), maximum);
        EXPECT_EQ(slider->orientation(), Qt::Horizontal);
    }
    ASSERT_EQ(dialog.tabs->count(), 3);
    EXPECT_EQ(dialog.tabs->tabText(0), "Recent");
    EXPECT_EQ(dialog.tabs->tabText(1), "Palette");
    EXPECT_EQ(dialog.tabs->tabText(2), "Harmony");
    QStringList modes;
    for (int i = 0; i < dialog.harmony_combo->count(); ++i) modes << dialog.harmony_combo->itemText(i);
    EXPECT_EQ(modes, QStringList({"Complementary", "Analogous", "Triadic", "Split Complementary", "Monochrome"}));
    EXPECT_EQ(dialog.harmony_combo->currentIndex(), 0);
    EXPECT_EQ(dialog.add_palette_button->text(), "Add Current");
    EXPECT_EQ(dialog.remove_palette_button->text(), "Remove Last");
    // Defaults of an empty store.
    EXPECT_EQ(dialog.recent_colors, QStringList({"#FF2F7FD3", "#FF202020", "#FFFFFFFF"}));
    EXPECT_EQ(dialog.palette_colors.size(), 8);
    // Layout order must match list order, because the edit buttons work on the list's ends: Add
    // Current at the front, Remove Last at the back.
    EXPECT_EQ(swatch_texts(dialog.palette_grid), dialog.palette_colors);
    EXPECT_EQ(swatch_texts(dialog.recent_row), dialog.recent_colors);
}

TEST_F(ProfessionalColorDialogTest, ChannelsShowAndSetTheColour) {
    ProfessionalColorDialog dialog(QColor(10, 20, 30, 200));
    QSignalSpy changes(&dialog, &ProfessionalColorDialog::color_changed);
    // The second argument, false, turns reporting off, which the empty spy confirms below.
    dialog._set_color(QColor::fromHsvF(0.999f, 0.5f, 0.25f, 0.5f), false);
    // The slider shows the hue fraction times 359: 0.999 * 359 = 358.6, rounded to 359.
    EXPECT_EQ(dialog.hue_slider->value(), 359);
    EXPECT_EQ(dialog.saturation_slider->value(), 50);
    EXPECT_EQ(dialog.value_slider->value(), 25);
    dialog._set_color(QColor(128, 128, 128), false);
    EXPECT_EQ(dialog.hue_slider->value(), 0);  // a grey has no hue
    EXPECT_EQ(dialog.red_slider->value(), 128);
    // The new grey is opaque, so the opacity slider rises from about half to 255.
    EXPECT_EQ(dialog.opacity_slider->value(), 255);
    EXPECT_TRUE(changes.isEmpty());

    dialog._set_color(QColor(255, 0, 0, 100), false);
    dialog.hue_slider->setValue(359);  // H 359 is red again
    EXPECT_EQ(dialog.selected_color().rgb(), QColor(255, 0, 0).rgb());
    EXPECT_EQ(dialog.selected_color().alpha(), 100);
    // Full red plus full green is yellow. The red, blue and opacity values must survive a change
    // to one channel.
    dialog.green_slider->setValue(255);
    EXPECT_EQ(dialog.selected_color(), QColor(255, 255, 0, 100));
    // Yellow is 60 degrees, and 60 / 360 * 359 = 59.83 rounds to 60.
    EXPECT_EQ(dialog.hue_slider->value(), round_half_even_d(60.0 / 360.0 * 359.0));
    dialog.opacity_slider->setValue(7);
    EXPECT_EQ(dialog.selected_color(), QColor(255, 255, 0, 7));
    EXPECT_EQ(dialog.hex_edit->text(), "#07FFFF00");
    // One report for each slider moved by the test. The green step also moves the hue slider to
    // follow the colour, and that must not count as another change.
    ASSERT_EQ(changes.size(), 3);
    EXPECT_EQ(changes.last().at(0).value<QColor>(), QColor(255, 255, 0, 7));

    // The wheel's colour keeps the dialog's opacity.
    Q_EMIT dialog.wheel->color_changed(QColor(0, 0, 255));
    EXPECT_EQ(dialog.selected_color(), QColor(0, 0, 255, 7));
    EXPECT_EQ(dialog.blue_slider->value(), 255);
}

TEST_F(ProfessionalColorDialogTest, GradientsFollowTheCurrentColour) {
    ProfessionalColorDialog dialog(QColor(0x10, 0x20, 0x30, 0x40));
    // A channel's gradient runs that channel from 0 to 255 with the others held at 20 and 30. It
    // is drawn opaque, whatever the current alpha of 0x40.
    EXPECT_TRUE(dialog.red_slider->styleSheet().contains("stop:0.0000 #ff002030, stop:1.0000 #ffff2030"));
    // Opacity is the one gradient here that varies alpha, over the unchanged colour 102030.
    EXPECT_TRUE(dialog.opacity_slider->styleSheet().contains("stop:0.0000 #00102030, stop:1.0000 #ff102030"));
    // Value 0 is black for any hue and saturation.
    EXPECT_TRUE(dialog.value_slider->styleSheet().contains("stop:0.0000 #ff000000"));
    // Seven stops a sixth apart cover the hue circle, with red at both ends because the circle
    // closes there.
    EXPECT_TRUE(dialog.hue_slider->styleSheet().contains(
        "stop:0.0000 #ffff0000, stop:0.1667 #ffffff00, stop:0.3333 #ff00ff00, stop:0.5000 #ff00ffff, "
        "stop:0.6667 #ff0000ff, stop:0.8333 #ffff00ff, stop:1.0000 #ffff0000"));
    EXPECT_TRUE(dialog.red_slider->styleSheet().contains("height: 10px; border: 1px solid #4A515B"));
    const QString before = dialog.red_slider->styleSheet();
    // An empty list is ignored, so the existing style stays.
    dialog.red_slider->set_colors({});
    EXPECT_EQ(dialog.red_slider->styleSheet(), before);
}

TEST_F(ProfessionalColorDialogTest, StoredListsLoadNormalisedAndLimitedWhenShown) {
    QByteArray palette = "paletteColors=";
    // Writes #000010 to #000049: the decimal number 10 + i is used as two hex digits. The commas
    // make QSettings read the line as a list.
    for (int i = 0; i < 40; ++i) palette += (i ? ", " : "") + QByteArray("#0000") + QByteArray::number(10 + i);
    store.restart_with("[General]\nrecentColors=#112233\n" + palette + "\n");
    {
        ProfessionalColorDialog dialog(Qt::red);
        // A single value without a comma still loads as a list of one, and gains the FF alpha that
        // the dialog's own entries carry.
        EXPECT_EQ(dialog.recent_colors, QStringList{"#FF112233"});
        EXPECT_EQ(dialog.palette_colors.size(), 40);
        // All 40 entries stay in memory, but the grid shows no more than 32.
        EXPECT_EQ(swatch_colors(dialog.palette_grid).size(), 32);
        // Entry 9 starts the second row.
        auto* ninth = dialog.palette_grid->itemAtPosition(1, 0)->widget();
        // With eight swatches to a row, row 1, column 0 holds index 8, written as 10 + 8 = 18.
        EXPECT_EQ(static_cast<ColorSwatch*>(ninth)->color, QColor("#000018"));
        dialog.remove_palette_button->click();
    }
    store.restart();
    ProfessionalColorDialog next(Qt::red);
    // The click drops one of the 40 entries and the saved list keeps the first 32. The last of
    // those is index 31, written as 10 + 31 = 41.
    EXPECT_EQ(next.palette_colors.size(), 32);
    EXPECT_EQ(next.palette_colors.last(), "#FF000041");

    // The first two entries are one colour in two spellings, so they merge once normalised; the
    // entry that is no colour is dropped.
    store.restart_with("[General]\nrecentColors=#2f7fd3, #FF2F7FD3, nonsense, #202020\n");
    ProfessionalColorDialog spelled(Qt::red);
    EXPECT_EQ(spelled.recent_colors, QStringList({"#FF2F7FD3", "#FF202020"}));
}

TEST_F(ProfessionalColorDialogTest, HarmoniesKeepSaturationValueAndAlpha) {
    ProfessionalColorDialog dialog(QColor(255, 0, 0, 90));
    // Reads whole-degree hues from _harmony_colors(), so each mode can be compared with a plain
    // list of angles.
    auto hues = [&] {
        QList<int> out;
        for (const QColor& c : dialog._harmony_colors()) out << c.hue();
        return out;
    };
    // Red sits at 0, so the expected hues are the mode's offsets themselves. Analogous goes 30
    // degrees either way, and -30 wraps to 330.
    const std::pair<const char*, QList<int>> red_cases[] = {
        {"Complementary", {0, 180}},
        {"Analogous", {330, 0, 30}},
        {"Triadic", {0, 120, 240}},
        {"Split Complementary", {0, 150, 210}},
    };
    QSignalSpy changes(&dialog, &ProfessionalColorDialog::color_changed);
    for (const auto& [mode, expected] : red_cases) {
        SCOPED_TRACE(mode);
        dialog.harmony_combo->setCurrentText(QString::fromLatin1(mode));
        EXPECT_EQ(hues(), expected);
        const QList<QColor> shown = swatch_colors(dialog.harmony_row);
        // The swatches on show must be the computed colours, in the same order.
        EXPECT_EQ(shown, dialog._harmony_colors());
        for (const QColor& c : shown) {
            EXPECT_EQ(c.saturation(), 255);
            EXPECT_EQ(c.value(), 255);
            EXPECT_EQ(c.alpha(), 90);
        }
    }
    // Browsing harmonies only redraws the row; the colour changes when a swatch is chosen.
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(dialog.selected_color(), QColor(255, 0, 0, 90));

    // Monochrome ignores the current value.
    dialog.harmony_combo->setCurrentText("Monochrome");
    // A nearly black start and a fully bright one must give the same four values, 0.28 to 0.94 in
    // steps of 0.22, while the saturation of 0.6 carries over.
    for (const QColor start : {QColor::fromHsvF(0.3f, 0.6f, 0.1f), QColor::fromHsvF(0.3f, 0.6f, 1.0f)}) {
        dialog._set_color(start, false);
        QList<float> values;
        for (const QColor& c : swatch_colors(dialog.harmony_row)) {
            values << c.valueF();
            EXPECT_NEAR(c.saturationF(), 0.6, 1e-3);
        }
        ASSERT_EQ(values.size(), 4);
        EXPECT_NEAR(values[0], 0.28, 1e-3);
        EXPECT_NEAR(values[1], 0.5, 1e-3);
        EXPECT_NEAR(values[2], 0.72, 1e-3);
        EXPECT_NEAR(values[3], 0.94, 1e-3);
    }

    // Every harmony of a grey is a grey.
    dialog._set_color(QColor(90, 90, 90), false);
    // With no saturation, turning the hue changes nothing, so equal red, green and blue must hold
    // in every mode.
    for (int i = 0; i < dialog.harmony_combo->count(); ++i) {
        dialog.harmony_combo->setCurrentIndex(i);
        for (const QColor& c : dialog._harmony_colors()) {
            EXPECT_EQ(c.red(), c.green());
            EXPECT_EQ(c.green(), c.blue());
        }
    }
}

TEST_F(ProfessionalColorDialogTest, SwatchClickSetsItsColourAlphaIncluded) {
    ProfessionalColorDialog dialog(Qt::red);
    ColorSwatch* swatch = qobject_cast<ColorSwatch*>(dialog.recent_row->itemAt(0)->widget());
    ASSERT_NE(swatch, nullptr);
    EXPECT_EQ(swatch->size(), QSize(30, 26));
    // The tooltip shows alpha, while the style below uses the plain six-digit colour.
    EXPECT_EQ(swatch->toolTip(), "#FF2F7FD3");
    EXPECT_TRUE(swatch->styleSheet().contains("background: #2f7fd3; border: 1px solid #59616B"));
    QSignalSpy changes(&dialog, &ProfessionalColorDialog::color_changed);
    swatch->click();
    EXPECT_EQ(dialog.selected_color(), QColor(0x2F, 0x7F, 0xD3));
    ASSERT_EQ(changes.size(), 1);

    // This swatch belongs to no layout, so the test makes the connection itself. It shows that an
    // alpha of 4 passes through the click unchanged.
    ColorSwatch translucent(QColor(1, 2, 3, 4));
    EXPECT_EQ(translucent.toolTip(), "#04010203");
    QObject::connect(&translucent, &ColorSwatch::color_selected, &dialog,
                     [&](const QColor& c) { dialog._set_color(c); });
    translucent.click();
    EXPECT_EQ(dialog.selected_color(), QColor(1, 2, 3, 4));
}

TEST_F(ProfessionalColorDialogTest, OkSavesRecentPaletteAndLastColour) {
    {
        ProfessionalColorDialog dialog(Qt::red);
        // #FF202020 is second in the default list. Accepting it moves it to the front instead of
        // adding a second copy.
        dialog._set_color(QColor(0x20, 0x20, 0x20));  // already in the list: moves first
        dialog.ok_button->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    store.restart();
    {
        // Opens the file with a separate QSettings object, so the check reads what was stored
        // rather than the dialog's own state.
        QSettings settings(store.file(), QSettings::IniFormat);
        EXPECT_EQ(settings.value("lastColor").toString(), "#FF202020");
        // Accepting writes the palette too, even though it was not edited.
        EXPECT_EQ(settings.value("paletteColors").toStringList().size(), 8);
    }
    ProfessionalColorDialog next(Qt::red);
    EXPECT_EQ(next.recent_colors, QStringList({"#FF202020", "#FF2F7FD3", "#FFFFFFFF"}));

    // Twelve at most, the accepted colour first.
    for (int i = 0; i < 14; ++i) {
        // Reds 0 to 13 make fourteen new colours, so the defaults and the two oldest reds fall off
        // the end. The newest, 13, is 0D in hex.
        ProfessionalColorDialog dialog(QColor(i, 0, 0));
        dialog.accept();
    }
    ProfessionalColorDialog full(Qt::red);
    ASSERT_EQ(full.recent_colors.size(), 12);
    EXPECT_EQ(full.recent_colors.first(), "#FF0D0000");
}

TEST_F(ProfessionalColorDialogTest, EyedropperAndCancelKeepRecentButPaletteEditsStay) {
    {
        ProfessionalColorDialog dialog(QColor(0x11, 0x22, 0x33));
        // Adding puts the current colour first and takes the palette from 8 to 9.
        dialog.add_palette_button->click();
        EXPECT_EQ(dialog.palette_colors.first(), "#FF112233");
        EXPECT_EQ(swatch_texts(dialog.palette_grid).first(), "#FF112233");
        dialog.add_palette_button->click();  // already first: stays once
        EXPECT_EQ(dialog.palette_colors.count("#FF112233"), 1);
        dialog.eyedropper_button->click();
        EXPECT_TRUE(dialog.eyedropper_selected);
    }
    {
        ProfessionalColorDialog dialog(Qt::blue);
        // This second dialog sees the 9 saved entries and drops the last, which brings the palette
        // back to 8 even though the dialog is then cancelled.
        dialog.remove_palette_button->click();
        dialog.cancel_button->click();
    }
    store.restart();
    // Neither way of closing writes the recent list or the last colour; both keys are saved only
    // on accepting.
    EXPECT_FALSE(store.written().contains("recentColors"));
    EXPECT_FALSE(store.written().contains("lastColor"));
    ProfessionalColorDialog next(Qt::red);
    EXPECT_EQ(next.palette_colors.first(), "#FF112233");
    EXPECT_EQ(next.palette_colors.size(), 8);  // one added, the last one removed
    // With no stored key, the recent list falls back to its three defaults.
    EXPECT_EQ(next.recent_colors, QStringList({"#FF2F7FD3", "#FF202020", "#FFFFFFFF"}));
}

TEST_F(ProfessionalColorDialogTest, EmptiedPaletteStaysEmptyUntilTheKeyIsGone) {
    {
        ProfessionalColorDialog dialog(Qt::red);
        while (!dialog.palette_colors.isEmpty()) dialog.remove_palette_button->click();
        EXPECT_TRUE(swatch_colors(dialog.palette_grid).isEmpty());
        // One more click on an empty palette must be harmless and leave the list empty.
        dialog.remove_palette_button->click();  // nothing left to remove
    }
    store.restart();
    {
        ProfessionalColorDialog dialog(Qt::red);
        // A stored empty list counts as the user's choice and is not replaced by the defaults.
        EXPECT_TRUE(dialog.palette_colors.isEmpty());
        // Removing the key, unlike storing an empty list, brings the defaults back. sync() writes
        // the removal to the file before the restart.
        dialog.settings->remove("paletteColors");
        dialog.settings->sync();
    }
    store.restart();
    ProfessionalColorDialog restored(Qt::red);
    EXPECT_EQ(restored.palette_colors.size(), 8);
    EXPECT_EQ(restored.palette_colors.first(), "#FF000000");
}

}  // namespace
}  // namespace ov
