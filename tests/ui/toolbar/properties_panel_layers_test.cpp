// The Layers tab's buttons: painted icons at their sizes, the order of the
// button rows, and pen taps on Up and Down.
#include <gtest/gtest.h>

#include <QBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "support/tablet_events.h"
#include "ui/toolbar/properties_panel.h"
#include "ui/toolbar/tablet_friendly_push_button.h"
#include "ui/toolbar/wrapping_row_layout.h"

namespace ov {
namespace {

// The layout under `root` that holds `widget` itself.
QLayout* layout_holding(QLayout* root, const QWidget* widget) {
    // Widget and spacer items have no child layout, so item->layout() is null for them and the
    // recursive call ends here.
    if (root == nullptr) return nullptr;
    for (int i = 0; i < root->count(); ++i) {
        QLayoutItem* item = root->itemAt(i);
        // Only layouts nested in layouts are searched. A button inside a container widget is not
        // found from outside, because the container's own layout is no item of this one.
        if (item->widget() == widget) return root;
        if (QLayout* found = layout_holding(item->layout(), widget)) return found;
    }
    return nullptr;
}

// The widgets of a layout in order; a stretch shows as null.
std::vector<QWidget*> items_of(QLayout* layout) {
    std::vector<QWidget*> out;
    // A nested layout gives null as well, so a null entry alone does not prove a stretch.
    for (int i = 0; i < layout->count(); ++i) out.push_back(layout->itemAt(i)->widget());
    return out;
}

// Equal minimum and maximum sizes pin the button to a fixed square. The tooltip in the trace tells
// which button of a row failed.
void expect_icon_button(QToolButton* button, int side, int icon_side, bool auto_raised) {
    SCOPED_TRACE(button->toolTip().toStdString());
    EXPECT_EQ(button->minimumSize(), QSize(side, side));
    EXPECT_EQ(button->maximumSize(), QSize(side, side));
    EXPECT_EQ(button->autoRaise(), auto_raised);
    EXPECT_EQ(button->iconSize(), QSize(icon_side, icon_side));
    EXPECT_FALSE(button->icon().isNull());
    // An icon can be non-null and still yield no pixmap, so the size in use is rendered too.
    EXPECT_FALSE(button->icon().pixmap(icon_side, icon_side).isNull());
    EXPECT_TRUE(button->text().isEmpty());
}

TEST(LayersTab, HeaderButtonsShowPaintedIconsWithTheirNamesAndTooltips) {
    PropertiesPanel panel;
    const struct {
        QToolButton* button;
        const char* name;
        const char* tooltip;
    } cases[] = {
        {panel.add_raster_button, "addRasterLayerButton", "Add Raster Layer"},
        {panel.add_text_button, "addTextLayerButton", "Add Editable Text Layer"},
        {panel.add_group_button, "addLayerGroupButton", "Create Group from Selected Layers"},
        {panel.duplicate_layer_button, "duplicateLayerButton",
         "Duplicate Selected Layers with complete layer animation"},
        {panel.delete_selection_button, "deleteLayerSelectionButton", "Delete Selected Layers or Group"},
    };
    QLayout* header = layout_holding(panel.layers_page->layout(), panel.add_raster_button);
    // If the button was not found, header is null and so is the cast, which stops the test before
    // items_of() dereferences it.
    ASSERT_NE(qobject_cast<QHBoxLayout*>(header), nullptr);
    const std::vector<QWidget*> items = items_of(header);
    ASSERT_EQ(items.size(), 7u);  // the caption, a stretch, then the buttons
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Caption and stretch take entries 0 and 1, so case 0 is entry 2 and case 4, the delete
        // button, is entry 6.
        EXPECT_EQ(items[i + 2], cases[i].button) << cases[i].name;
        EXPECT_EQ(cases[i].button->objectName(), QString::fromLatin1(cases[i].name));
        EXPECT_EQ(cases[i].button->toolTip(), QString::fromLatin1(cases[i].tooltip));
        expect_icon_button(cases[i].button, 30, 22, true);
    }
}

TEST(LayersTab, StackingAndGroupingButtonsStandOnOneRow) {
    PropertiesPanel panel;
    QLayout* row = layout_holding(panel.layers_page->layout(), panel.layer_up_button);
    ASSERT_NE(dynamic_cast<WrappingRowLayout*>(row), nullptr);
    // Comparing the whole list fixes the order and also rules out an extra widget or a stretch in
    // the row.
    EXPECT_EQ(items_of(row),
              (std::vector<QWidget*>{panel.layer_up_button, panel.layer_down_button, panel.layer_timeline_color_button,
                                     panel.assign_group_button, panel.ungroup_button}));
    EXPECT_EQ(panel.layer_up_button->text(), QStringLiteral("Up"));
    EXPECT_EQ(panel.layer_down_button->text(), QStringLiteral("Down"));
    EXPECT_NE(layout_holding(panel.layers_page->layout(), panel.delete_group_button), row);
}

// In the capped column the row carries on below instead of cutting labels; a
// wide panel keeps it on one line. The header's title wraps rather than losing its end.
TEST(LayersTab, StackingButtonsShowTheirWholeLabelsAtEveryPanelWidth) {
    // Each width gets a new panel, so no wrapping is carried over from the width before.
    for (const int width : {300, 330, 350, 520, 900}) {
        SCOPED_TRACE(width);
        PropertiesPanel panel;
        panel.tabs->setCurrentWidget(panel.layers_page);
        panel.resize(width, 900);
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        // Applies any pending layout work now, since the geometry is read straight afterwards.
        panel.layers_page->layout()->activate();
        // The page's rect and the buttons' geometry share the page's coordinates, so they can be
        // compared directly.
        const QRect page = panel.layers_page->rect();
        int lines = 0;
        // No button inside the page has y = -1, so the first button always opens line one.
        int last_y = -1;
        for (QPushButton* button : std::initializer_list<QPushButton*>{
                 panel.layer_up_button, panel.layer_down_button, panel.layer_timeline_color_button,
                 panel.assign_group_button, panel.ungroup_button}) {
            SCOPED_TRACE(button->text().toStdString());
            EXPECT_GE(button->width(), button->sizeHint().width());
            EXPECT_TRUE(page.contains(button->geometry())) << button->geometry().x() << "+" << button->width();
            // Counts changes of y, which equals the number of lines only because the buttons are
            // visited in row order.
            if (button->y() != last_y) ++lines;
            last_y = button->y();
            EXPECT_LT(button->geometry().bottom(), panel.delete_group_button->y());
        }
        // Five label widths and the four gaps of 6 pixels between them.
        const int one_line = panel.layer_up_button->sizeHint().width() + panel.layer_down_button->sizeHint().width() +
                             panel.layer_timeline_color_button->sizeHint().width() +
                             panel.assign_group_button->sizeHint().width() +
                             panel.ungroup_button->sizeHint().width() + 4 * 6;
        // The two conditions leave a band open. If one_line were 400, a page wider than 430 must
        // show one line and a page narrower than 400 several; from 400 to 430 either passes.
        if (page.width() - 30 > one_line) {
            EXPECT_EQ(lines, 1);
        }
        if (page.width() < one_line) {
            EXPECT_GT(lines, 1);
        }
        // The search has no name to go by, so it relies on the title being the first label found
        // under the page.
        QLabel* title = panel.layers_page->findChild<QLabel*>();
        ASSERT_NE(title, nullptr);
        EXPECT_GE(title->height(), title->heightForWidth(title->width()));
    }
}

TEST(LayersTab, MaskAndMergeButtonsStandInOrderOnAHighContrastRow) {
    PropertiesPanel panel;
    QToolButton* const order[] = {panel.add_mask_button,    panel.mask_alpha_button,  panel.mask_selection_button,
                                  panel.toggle_mask_button, panel.invert_mask_button, panel.remove_mask_button,
                                  panel.merge_down_button};
    // These buttons sit in a container of their own, so the row is reached through their parent
    // widget.
    auto* row = qobject_cast<QHBoxLayout*>(panel.add_mask_button->parentWidget()->layout());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->contentsMargins(), QMargins(6, 7, 6, 7));
    EXPECT_EQ(row->spacing(), 3);
    std::vector<QWidget*> expected(std::begin(order), std::end(order));
    expected.push_back(nullptr);
    EXPECT_EQ(items_of(row), expected);
    // The seven buttons fill entries 0 to 6. Since null could also mean a nested layout, entry 7
    // is checked to be a real spacer.
    EXPECT_NE(row->itemAt(7)->spacerItem(), nullptr);
    for (QToolButton* button : order) {
        expect_icon_button(button, 34, 25, false);
        EXPECT_TRUE(button->property("highContrastIconButton").toBool());
        EXPECT_EQ(button->isCheckable(), button == panel.toggle_mask_button);
    }
}

QPointF global_center(const QWidget* widget) { return QPointF(widget->mapToGlobal(widget->rect().center())); }

TEST(LayersTab, PenTapsMoveTheLayerOnlyWhenLiftedOverTheButton) {
    PropertiesPanel panel;
    // The panel counts as shown and gets its geometry, which global_center() needs, without a
    // window appearing.
    panel.setAttribute(Qt::WA_DontShowOnScreen);
    panel.resize(420, 900);
    panel.tabs->setCurrentWidget(panel.layers_page);
    panel.show();
    QSignalSpy moves(&panel, &PropertiesPanel::move_layer_requested);

    test::pen_tap(panel.layer_up_button, global_center(panel.layer_up_button));
    ASSERT_EQ(moves.count(), 1);
    EXPECT_EQ(moves.at(0).at(0).toInt(), 1);

    // Pressed on "Down", lifted over "Up": no move at all.
    test::pen_press(panel.layer_down_button, global_center(panel.layer_down_button));
    // Down stays the receiver of the whole stroke while only the global position moves over Up, as
    // with a pen that keeps its grab on the pressed button.
    test::pen_move(panel.layer_down_button, global_center(panel.layer_up_button));
    test::pen_release(panel.layer_down_button, global_center(panel.layer_up_button));
    EXPECT_EQ(moves.count(), 1);
    // A lift outside the button must still release it, or it would stay drawn as pressed.
    EXPECT_FALSE(panel.layer_down_button->isDown());

    // A converted tap arrives as a mouse click.
    QTest::mouseClick(panel.layer_down_button, Qt::LeftButton);
    // The count goes from 1 to 2, so the click adds one move, and the cancelled stroke has left
    // nothing behind that is sent late.
    ASSERT_EQ(moves.count(), 2);
    EXPECT_EQ(moves.at(1).at(0).toInt(), -1);
}

}  // namespace
}  // namespace ov
