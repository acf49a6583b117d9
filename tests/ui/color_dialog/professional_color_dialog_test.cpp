// The Color Studio dialog: its starting colour, the hex entry, live reports
// and the ways it closes.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include "ui/color_dialog/professional_color_dialog.h"

namespace ov {
namespace {

TEST(ProfessionalColorDialog, StartsAtTheGivenColourWithoutReporting) {
    ProfessionalColorDialog dialog(QColor(0x10, 0x20, 0x30, 0x40));
    EXPECT_EQ(dialog.windowTitle(), "Color Studio");
    EXPECT_EQ(dialog.selected_color(), QColor(0x10, 0x20, 0x30, 0x40));
    EXPECT_EQ(dialog.hex_edit->text(), "#40102030");
    EXPECT_FALSE(dialog.eyedropper_selected);
}

TEST(ProfessionalColorDialog, InvalidStartIsTheDefaultBlue) {
    ProfessionalColorDialog dialog{QColor()};
    QSignalSpy changes(&dialog, &ProfessionalColorDialog::color_changed);
    EXPECT_EQ(dialog.selected_color(), QColor(0x2F, 0x7F, 0xD3));
    EXPECT_EQ(dialog.hex_edit->text(), "#FF2F7FD3");
    // The previous-colour button gives back that same start.
    dialog._set_color(Qt::red);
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

class HexEntry : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexEntry, ParsesOrPutsTheCurrentColourBack) {
    const HexCase& c = GetParam();
    const QColor start(10, 20, 30, 200);
    ProfessionalColorDialog dialog(start);
    QSignalSpy changes(&dialog, &ProfessionalColorDialog::color_changed);
    dialog.hex_edit->setText(QString::fromLatin1(c.typed));
    Q_EMIT dialog.hex_edit->editingFinished();
    if (!c.expected.isValid()) {
        EXPECT_EQ(dialog.selected_color(), start);
        EXPECT_EQ(dialog.hex_edit->text(), "#C80A141E");
        EXPECT_TRUE(changes.isEmpty());
        return;
    }
    EXPECT_EQ(dialog.selected_color(), c.expected);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].at(0).value<QColor>(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HexEntry,
    ::testing::Values(HexCase{"without_hash_keeps_opacity", "ff8800", QColor(0xFF, 0x88, 0x00, 200)},
                      HexCase{"short_form_keeps_opacity", " #f80 ", QColor(0xFF, 0x88, 0x00, 200)},
                      HexCase{"with_alpha", "#80ff8800", QColor(0xFF, 0x88, 0x00, 0x80)},
                      HexCase{"five_digits_refused", "#12345", QColor()}, HexCase{"name_refused", "red", QColor()},
                      HexCase{"empty_refused", "", QColor()}),
    [](const ::testing::TestParamInfo<HexCase>& info) { return std::string(info.param.name); });

TEST(ProfessionalColorDialog, ClosingButtons) {
    {
        ProfessionalColorDialog dialog(Qt::red);
        dialog.eyedropper_button->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_TRUE(dialog.eyedropper_selected);
    }
    {
        ProfessionalColorDialog dialog(Qt::red);
        dialog._set_color(Qt::blue);
        dialog.ok_button->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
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

}  // namespace
}  // namespace ov
