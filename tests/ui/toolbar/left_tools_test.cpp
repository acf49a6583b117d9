// The tool rail: one checkable button per family, exclusive selection by the
// window, and the requests its buttons send.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QToolButton>

#include "support/canvas_helpers.h"
#include "ui/toolbar/left_tools.h"

namespace ov {
namespace {

const QStringList FAMILIES{"Pencil", "Brush",     "Pen Curve", "Polyline", "Blend", "Eraser Hard",
                           "Eraser Soft", "Select", "Transform", "Shape", "Fill",  "Text",
                           "Gradient", "Guides", "Eyedropper", "Hand"};

QStringList checked_families(const LeftTools& rail) {
    QStringList out;
    for (const auto& [id, button] : rail.buttons) {
        if (button->isChecked()) out.append(id);
    }
    return out;
}

TEST(LeftTools, ButtonsMapEveryFamilyInRailOrder) {
    LeftTools rail;
    QStringList ids;
    for (const auto& [id, button] : rail.buttons) {
        ids.append(id);
        EXPECT_TRUE(button->isCheckable());
        EXPECT_FALSE(button->autoExclusive());
        EXPECT_FALSE(button->isChecked());
    }
    EXPECT_EQ(ids, FAMILIES);
    EXPECT_EQ((*rail.buttons.find("Eyedropper"))->text(), QStringLiteral("Pick"));
    EXPECT_EQ((*rail.buttons.find("Eraser Soft"))->toolTip(), QStringLiteral("Soft Erase - Shift+E"));
}

struct FamilyCase {
    const char* name;
    const char* first;
    const char* then;
    QStringList checked;
};

void PrintTo(const FamilyCase& c, std::ostream* out) { *out << c.name; }

const FamilyCase FAMILY_CASES[] = {
    {"one_family", "Brush", "Brush", {"Brush"}},
    {"switch_unchecks_previous", "Brush", "Fill", {"Fill"}},
    {"unknown_unchecks_all", "Brush", "Laser", {}},
    {"last_family", "Pencil", "Hand", {"Hand"}},
};

class SetFamilyTest : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(SetFamilyTest, ChecksExactlyThatFamily) {
    const FamilyCase& c = GetParam();
    LeftTools rail;
    rail.set_family(c.first);
    rail.set_family(c.then);
    EXPECT_EQ(checked_families(rail), c.checked);
}

INSTANTIATE_TEST_SUITE_P(LeftTools, SetFamilyTest, ::testing::ValuesIn(FAMILY_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LeftTools, GuidesCanBeCheckedBesideTheActiveFamily) {
    LeftTools rail;
    rail.set_family("Brush");
    rail.set_guide_active(true);
    EXPECT_EQ(checked_families(rail), (QStringList{"Brush", "Guides"}));
    rail.set_family("Guides");
    rail.set_guide_active(false);
    EXPECT_TRUE(checked_families(rail).isEmpty());
}

TEST(LeftTools, ClickRequestsTheFamilyId) {
    LeftTools rail;
    QSignalSpy requests(&rail, &LeftTools::family_requested);
    (*rail.buttons.find("Eyedropper"))->click();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.at(0).at(0).toString(), QStringLiteral("Eyedropper"));
}

TEST(LeftTools, RightClickSendsTheFamilyAndTheScreenPosition) {
    LeftTools rail;
    rail.move(200, 150);
    QToolButton* pick = *rail.buttons.find("Eyedropper");
    QSignalSpy requests(&rail, &LeftTools::context_requested);
    const QPoint local(5, 7);
    Q_EMIT pick->customContextMenuRequested(local);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.at(0).at(0).toString(), QStringLiteral("Eyedropper"));
    EXPECT_EQ(requests.at(0).at(1).toPoint(), pick->mapToGlobal(local));
    EXPECT_NE(pick->mapToGlobal(local), local);
}

}  // namespace
}  // namespace ov
