// The tool rail: one checkable button per family, exclusive selection by the
// window, and the requests its buttons send.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>

#include "support/canvas_helpers.h"
#include "ui/toolbar/left_tools.h"

namespace ov {
namespace {

// Checks the tool rail by building a fresh LeftTools in each test and reading back its widgets,
// check states and signals. The button map drives most loops, so its iteration order is compared
// both with this list of ids and with the layout rows. Check state is set through set_family and
// set_guide_active, while clicks and context-menu requests are observed with signal spies. No
// window takes part, so the tests call the setters themselves.
const QStringList FAMILIES{"Pencil",      "Brush",  "Pen Curve",  "Polyline", "Blend", "Eraser Hard",
                           "Eraser Soft", "Select", "Transform",  "Shape",    "Fill",  "Text",
                           "Gradient",    "Guides", "Eyedropper", "Hand"};

// Collects ids in the map's iteration order, so an expected list must name them in rail order:
// Brush before Guides, for example.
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
        // With autoExclusive, Qt would uncheck sibling buttons by itself and refuse to uncheck the
        // checked one. Guides could then not stay checked beside Brush, nor could the rail be
        // cleared.
        EXPECT_FALSE(button->autoExclusive());
        EXPECT_FALSE(button->isChecked());
    }
    // List equality also tests the order. A map sorted by key would start with Blend instead of
    // Pencil and fail here.
    EXPECT_EQ(ids, FAMILIES);
    // The id and the visible text may differ: the Eyedropper button reads Pick. Lookups and
    // signals use the id.
    EXPECT_EQ((*rail.buttons.find("Eyedropper"))->text(), QStringLiteral("Pick"));
    EXPECT_EQ((*rail.buttons.find("Eraser Soft"))->toolTip(), QStringLiteral("Soft Erase - Shift+E"));
}

TEST(LeftTools, FrameTitleScrollAreaAndPage) {
    LeftTools rail;
    EXPECT_EQ(rail.objectName(), QStringLiteral("PrimaryToolRail"));
    EXPECT_EQ(rail.minimumWidth(), 112);
    EXPECT_EQ(rail.maximumWidth(), 112);
    auto* frame_layout = qobject_cast<QVBoxLayout*>(rail.layout());
    ASSERT_NE(frame_layout, nullptr);
    EXPECT_EQ(frame_layout->contentsMargins(), QMargins(0, 8, 0, 0));
    EXPECT_EQ(frame_layout->spacing(), 5);

    auto* title = rail.findChild<QLabel*>(QStringLiteral("RailTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("TOOLS"));
    EXPECT_EQ(title->alignment(), Qt::AlignCenter);
    EXPECT_EQ(title->minimumHeight(), 20);
    EXPECT_EQ(title->maximumHeight(), 20);

    QScrollArea* scroll = rail.scroll_area;
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->objectName(), QStringLiteral("PrimaryToolRailScroll"));
    EXPECT_TRUE(scroll->widgetResizable());
    EXPECT_EQ(scroll->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(scroll->sizeAdjustPolicy(), QAbstractScrollArea::AdjustIgnored);
    EXPECT_FALSE(scroll->viewport()->autoFillBackground());
    // Title, then the scroll area with all the remaining height.
    ASSERT_EQ(frame_layout->count(), 2);
    EXPECT_EQ(frame_layout->itemAt(0)->widget(), title);
    EXPECT_EQ(frame_layout->itemAt(1)->widget(), scroll);
    EXPECT_EQ(frame_layout->stretch(1), 1);

    QWidget* page = scroll->widget();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), QStringLiteral("PrimaryToolRailPage"));
    auto* column = qobject_cast<QVBoxLayout*>(page->layout());
    ASSERT_NE(column, nullptr);
    // The side margins take 8 + 8 pixels and a button is 94 wide, so a column needs 110 of the
    // rail's fixed 112.
    EXPECT_EQ(column->contentsMargins(), QMargins(8, 2, 8, 10));
    EXPECT_EQ(column->spacing(), 7);
    // Sixteen centred buttons in rail order, then the stretch.
    ASSERT_EQ(column->count(), 17);
    int row = 0;
    for (const auto& [id, button] : rail.buttons) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(column->itemAt(row)->widget(), button);
        EXPECT_EQ(column->itemAt(row)->alignment(), Qt::AlignHCenter);
        ++row;
    }
    // Rows 0 to 15 hold the buttons, so index 16 is the stretch. spacerItem() returns null for a
    // widget item, which tells the two apart.
    EXPECT_NE(column->itemAt(16)->spacerItem(), nullptr);
}

TEST(LeftTools, ButtonsAreIconTilesWithTheirNames) {
    LeftTools rail;
    for (const auto& [id, button] : rail.buttons) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(button->objectName(), QStringLiteral("PrimaryToolButton"));
        EXPECT_EQ(button->minimumSize(), QSize(94, 64));
        EXPECT_EQ(button->maximumSize(), QSize(94, 64));
        EXPECT_EQ(button->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        EXPECT_EQ(button->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        EXPECT_EQ(button->iconSize(), QSize(28, 28));
        // An icon that failed to load yields a null pixmap, so this catches a button left without
        // its picture.
        EXPECT_FALSE(button->icon().pixmap(28, 28).isNull());
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        EXPECT_FALSE(button->autoRaise());
        // This policy makes Qt emit customContextMenuRequested on a right click, the signal that
        // the context request starts from.
        EXPECT_EQ(button->contextMenuPolicy(), Qt::CustomContextMenu);
        // The rail binds no keys.
        EXPECT_TRUE(button->shortcut().isEmpty());
    }
    EXPECT_TRUE(rail.findChildren<QShortcut*>().isEmpty());
    EXPECT_TRUE(rail.findChildren<QAction*>().isEmpty());
    QToolButton* soft = *rail.buttons.find("Eraser Soft");
    EXPECT_EQ(soft->text(), QStringLiteral("Soft Erase"));
    EXPECT_EQ(soft->accessibleName(), QStringLiteral("Soft Erase tool, shortcut Shift+E"));
}

// Two set_family calls made in order on one rail, and the ids that must be checked after the
// second.
struct FamilyCase {
    const char* name;
    const char* first;
    const char* then;
    QStringList checked;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name instead
// of the struct's raw bytes.
void PrintTo(const FamilyCase& c, std::ostream* out) { *out << c.name; }

// Repeating Brush must leave it checked, so set_family sets rather than toggles. Laser matches no
// button, yet Brush still goes unchecked and the result is empty.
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
    // Moving to Guides unchecks Brush. Switching the guide off then unchecks Guides as well, and
    // Brush does not come back, so the list ends empty.
    rail.set_family("Guides");
    rail.set_guide_active(false);
    EXPECT_TRUE(checked_families(rail).isEmpty());
}

TEST(LeftTools, ClickRequestsTheFamilyId) {
    LeftTools rail;
    // The spy has to exist before the click, because the signal is delivered during click() and no
    // event loop runs here.
    QSignalSpy requests(&rail, &LeftTools::family_requested);
    (*rail.buttons.find("Eyedropper"))->click();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.at(0).at(0).toString(), QStringLiteral("Eyedropper"));
}

TEST(LeftTools, RightClickSendsTheFamilyAndTheScreenPosition) {
    LeftTools rail;
    // Moves the rail off the screen origin so that local and global positions differ. At the
    // origin, a handler that forgot to map the point could still pass.
    rail.move(200, 150);
    QToolButton* pick = *rail.buttons.find("Eyedropper");
    QSignalSpy requests(&rail, &LeftTools::context_requested);
    const QPoint local(5, 7);
    Q_EMIT pick->customContextMenuRequested(local);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.at(0).at(0).toString(), QStringLiteral("Eyedropper"));
    EXPECT_EQ(requests.at(0).at(1).toPoint(), pick->mapToGlobal(local));
    // Guards the check above: if mapping left the point at (5, 7), comparing with the mapped point
    // would prove nothing.
    EXPECT_NE(pick->mapToGlobal(local), local);
}

}  // namespace
}  // namespace ov
