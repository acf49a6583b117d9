// The central layout: canvas and properties panel over the two timeline rows,
// the tool rail outside every layout, the status bar installed and hidden.

#include <gtest/gtest.h>

#include <QBoxLayout>
#include <QLayout>
#include <QStatusBar>
#include <QToolButton>

#include "core/canvas/raster_canvas.h"
#include "ui/main_window/main_window_fixture.h"
#include "ui/timeline_ui/timeline_control_bar.h"
#include "ui/timeline_ui/timeline_widget.h"
#include "ui/toolbar/left_tools.h"
#include "ui/toolbar/properties_panel.h"

namespace ov::test {
namespace {

// Walks the items depth first and compares widgets by address. An item that holds a widget has no
// layout of its own, so recursion goes only into nested layouts. Children inside a widget are not
// searched: a widget parented to the central widget but never added to a layout gives false.
bool layout_holds(const QLayout* layout, const QWidget* widget) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget) return true;
        if (item->layout() && layout_holds(item->layout(), widget)) return true;
    }
    return false;
}

// Qt's style normally supplies non-zero margins and spacing, so zeros show that the layout set
// them itself.
void expect_tight(const QLayout* layout) {
    EXPECT_EQ(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(layout->spacing(), 0);
}

TEST_F(MainWindowTest, CentralLayoutStacksTheCanvasRowOverTheTimelineRows) {
    MainWindow& w = window();
    auto* column = qobject_cast<QVBoxLayout*>(w.centralWidget()->layout());
    ASSERT_NE(column, nullptr);
    expect_tight(column);
    // Fatal on purpose: itemAt() returns null past the end, and the lines below dereference its
    // result.
    ASSERT_EQ(column->count(), 3);

    auto* row = qobject_cast<QHBoxLayout*>(column->itemAt(0)->layout());
    ASSERT_NE(row, nullptr);
    expect_tight(row);
    // With stretch 1 here and 0 on both timeline rows, extra window height goes to the canvas row.
    EXPECT_EQ(column->stretch(0), 1);
    ASSERT_EQ(row->count(), 2);
    EXPECT_EQ(row->itemAt(0)->widget(), w.canvas);
    EXPECT_EQ(row->stretch(0), 1);
    EXPECT_EQ(row->itemAt(1)->widget(), w.properties);
    EXPECT_EQ(row->stretch(1), 0);

    EXPECT_EQ(column->itemAt(1)->widget(), w.timeline_controls);
    EXPECT_EQ(column->stretch(1), 0);
    EXPECT_EQ(column->itemAt(2)->widget(), w.timeline_widget);
    EXPECT_EQ(column->stretch(2), 0);
}

TEST_F(MainWindowTest, ToolRailIsHiddenOutsideEveryLayout) {
    MainWindow& w = window();
    ASSERT_NE(w.left_tools, nullptr);
    EXPECT_EQ(w.left_tools->parentWidget(), w.centralWidget());
    EXPECT_FALSE(layout_holds(w.centralWidget()->layout(), w.left_tools));
    // isHidden() reports the widget's own hidden state. isVisible() would be false for every
    // widget here, because the fixture never shows the window.
    EXPECT_TRUE(w.left_tools->isHidden());
}

TEST_F(MainWindowTest, StatusBarIsInstalledWithoutGripAndStaysHiddenWhilePosting) {
    MainWindow& w = window();
    ASSERT_NE(w._status_bar, nullptr);
    EXPECT_EQ(w.statusBar(), w._status_bar);
    EXPECT_FALSE(w._status_bar->isSizeGripEnabled());
    EXPECT_TRUE(w._status_bar->isHidden());
    w._status(QStringLiteral("Stroke committed"));
    EXPECT_TRUE(w._status_bar->isHidden());
    EXPECT_EQ(w._status_bar->currentMessage(), QStringLiteral("Stroke committed"));
}

TEST_F(MainWindowTest, TimelineWidgetStartsWithTheControlBarsRetimeOptions) {
    MainWindow& w = window();
    EXPECT_FALSE(w.timeline_controls->ripple_check->isChecked());
    EXPECT_TRUE(w.timeline_controls->snap_check->isChecked());
    EXPECT_FALSE(w.timeline_widget->retime_ripple);
    EXPECT_TRUE(w.timeline_widget->retime_snapping);
    // The bar's switches reach the widget through the window.
    w.timeline_controls->ripple_check->setChecked(true);
    // The check box signals its change during setChecked(), so the new value can be read without
    // running the event loop.
    EXPECT_TRUE(w.timeline_widget->retime_ripple);
}

TEST_F(MainWindowTest, CentralWidgetsWorkOnTheWindowsScene) {
    MainWindow& w = window();
    // The bar holds a plain pointer to the scene, which the window owns.
    EXPECT_EQ(w.timeline_controls->project, w.project.get());
    EXPECT_EQ(w.centralWidget()->parentWidget(), &w);
}

}  // namespace
}  // namespace ov::test
