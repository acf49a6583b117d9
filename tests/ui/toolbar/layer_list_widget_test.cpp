// The layer list reports reorders, group toggles and the Delete key.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>

#include "support/canvas_helpers.h"
#include "support/tablet_events.h"
#include "ui/toolbar/layer_list_widget.h"

namespace ov {
namespace {

// Exposes the drag start so a test can run a real internal drag.
class DraggableList : public LayerListWidget {
public:
    using LayerListWidget::startDrag;
};

// A laid-out list that is never drawn on the screen.
std::unique_ptr<DraggableList> make_list(const QStringList& tokens) {
    auto list = std::make_unique<DraggableList>();
    // Lets show() below lay out the rows without opening a visible window. The tests need real row
    // rectangles to aim their events.
    list->setAttribute(Qt::WA_DontShowOnScreen);
    list->resize(300, 400);
    for (const QString& token : tokens) {
        // A token is a kind and an id joined by a colon. Everything after the first colon becomes
        // the label, so "group:g1" shows as "g1", while the full token goes into TOKEN_ROLE. The
        // list owns the item once it is added.
        auto* row = new QListWidgetItem(token.section(QLatin1Char(':'), 1));
        row->setData(LayerListWidget::TOKEN_ROLE, token);
        list->addItem(row);
    }
    list->show();
    return list;
}

// Gives a point in viewport coordinates, so events aimed with it go to the viewport and not to the
// list. x counts from the left edge of the row, which must exist. The lower edge is bottom() - 1,
// close enough to the border for a drop there to land below the row.
QPoint row_point(const QListWidget& list, int row, int x, bool lower_edge = false) {
    const QRect rect = list.visualItemRect(list.item(row));
    return {rect.left() + x, lower_edge ? rect.bottom() - 1 : rect.center().y()};
}

// One press and whether it should toggle. The name becomes part of the test's name, so it must be
// unique and made of letters, digits and underscores.
struct ArrowCase {
    const char* name;
    int row;
    int x;
    bool toggles;
};

// GoogleTest finds this by argument type and prints the name on failure, where it would otherwise
// dump the bytes of the struct.
void PrintTo(const ArrowCase& c, std::ostream* out) { *out << c.name; }

// The zone includes both its ends: 22 and 54 toggle, 21 and 55 do not. The last case presses
// inside the same band on a layer row, which has no arrow.
const ArrowCase ARROW_CASES[] = {
    {"group_left_of_zone", 0, 21, false},  {"group_zone_start", 0, 22, true},        {"group_zone_end", 0, 54, true},
    {"group_right_of_zone", 0, 55, false}, {"layer_row_in_zone_band", 1, 30, false},
};

class ArrowZoneTest : public ::testing::TestWithParam<ArrowCase> {};

TEST_P(ArrowZoneTest, LeftPressTogglesOnlyInsideAGroupsArrowZone) {
    const ArrowCase& c = GetParam();
    auto list = make_list({"group:g1", "layer:a"});
    // Starts with no current row, so the final check shows that the press itself set it.
    list->setCurrentRow(-1);
    QSignalSpy toggles(list.get(), &LayerListWidget::group_toggle_requested);
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, row_point(*list, c.row, c.x));
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, row_point(*list, c.row, c.x));
    // Fatal, because reading the first entry of an empty spy would be out of range. The count
    // covers press and release together, so a toggle on both would fail as well.
    ASSERT_EQ(toggles.size(), c.toggles ? 1 : 0);
    if (c.toggles) {
        // The signal carries the bare id, without the "group:" prefix.
        EXPECT_EQ(toggles.at(0).at(0).toString(), QStringLiteral("g1"));
    }
    // Either way the pressed row becomes current.
    EXPECT_EQ(list->currentRow(), c.row);
}

INSTANTIATE_TEST_SUITE_P(LayerList, ArrowZoneTest, ::testing::ValuesIn(ARROW_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LayerList, DeleteKeyIsReportedWithOrWithoutACurrentRow) {
    auto list = make_list({"layer:a", "layer:b"});
    QSignalSpy deletes(list.get(), &LayerListWidget::delete_requested);
    list->setCurrentRow(-1);
    QTest::keyClick(list.get(), Qt::Key_Delete);
    list->setCurrentRow(1);
    QTest::keyClick(list.get(), Qt::Key_Delete);
    EXPECT_EQ(deletes.size(), 2);
    // Both rows are still there: the list reports the key and leaves the removal to its receiver.
    EXPECT_EQ(list->count(), 2);
}

TEST(LayerList, ConstructionSettings) {
    LayerListWidget list;
    // The drag tests below depend on these settings, since an InternalMove view takes drops from
    // itself and moves the rows instead of copying them.
    EXPECT_EQ(list.dragDropMode(), QAbstractItemView::InternalMove);
    EXPECT_EQ(list.defaultDropAction(), Qt::MoveAction);
    EXPECT_EQ(list.selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_TRUE(list.dragEnabled());
    // With overwriting off, a drop goes between rows and does not replace the data of the row
    // under the pointer.
    EXPECT_FALSE(list.dragDropOverwriteMode());
}

// Drags row `from` inside a real drag session, with the list as its source,
// and drops it at `target` on the viewport, as the drag machinery does: the
// drop comes only when the list accepted the move over that point.
void drag_row(DraggableList& list, int from, const QPoint& target) {
    // Making the row current also selects it, and the selection is what the dragged data is built
    // from.
    list.setCurrentRow(from);
    // startDrag blocks in an event loop of its own, so the events have to be queued before it is
    // called. The zero timer fires once that loop runs.
    QTimer::singleShot(0, &list, [&list, target] {
        // The test owns this data, and it has to outlive the three events, which hold only a
        // pointer to it.
        std::unique_ptr<QMimeData> mime(list.model()->mimeData(list.selectionModel()->selectedIndexes()));
        // A view expects the enter event before any move, and the move before the drop, so the
        // order here cannot change.
        QDragEnterEvent enter(target, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &enter);
        QDragMoveEvent move(target, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &move);
        if (move.isAccepted()) {
            QDropEvent drop(QPointF(target), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(list.viewport(), &drop);
        }
        // Ends the drag session without a second drop.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&list, &escape);
    });
    // Returns when the Escape key sent above has ended the session, so callers can check the rows
    // straight away.
    list.startDrag(Qt::MoveAction);
}

// Reads the order from the rows themselves, not from a signal. A row without a token gives an
// empty string and so still shows its place.
QStringList tokens_of(const QListWidget& list) {
    QStringList out;
    for (int row = 0; row < list.count(); ++row)
        out.append(list.item(row)->data(LayerListWidget::TOKEN_ROLE).toString());
    return out;
}

TEST(LayerList, DropReportsTheNewOrderTopFirst) {
    auto list = make_list({"layer:a", "group:g", "layer:b"});
    // A row without a token takes part in the layout but not in the report: the rows end with "",
    // while the signal lists three tokens.
    auto* untokened = new QListWidgetItem(QStringLiteral("spacer"));
    list->addItem(untokened);
    QSignalSpy orders(list.get(), &LayerListWidget::order_changed);
    // Row 0 is dropped at the lower edge of row 2, so "layer:a" lands just after "layer:b".
    drag_row(*list, 0, row_point(*list, 2, 40, true));
    EXPECT_EQ(tokens_of(*list), (QStringList{"group:g", "layer:b", "layer:a", ""}));
    ASSERT_EQ(orders.size(), 1);
    EXPECT_EQ(orders.at(0).at(0).toStringList(), (QStringList{"group:g", "layer:b", "layer:a"}));
}

TEST(LayerList, DropThatKeepsTheOrderReportsNothing) {
    // The centre of row 0 and the gap between rows 0 and 1 both mean the place where the row
    // already is, so neither drop may send a signal.
    for (const bool lower_edge : {false, true}) {
        auto list = make_list({"layer:a", "layer:b"});
        QSignalSpy orders(list.get(), &LayerListWidget::order_changed);
        // Onto the dragged row itself, or onto the gap just below it.
        drag_row(*list, 0, row_point(*list, 0, 40, lower_edge));
        EXPECT_EQ(tokens_of(*list), (QStringList{"layer:a", "layer:b"})) << lower_edge;
        EXPECT_EQ(orders.size(), 0) << lower_edge;
    }
}

TEST(LayerList, DropWhoseReceiverRefillsTheRowsEndsOnTheReceiversRows) {
    auto list = make_list({"layer:a", "layer:b", "layer:c"});
    QStringList received;
    int emissions = 0;
    // The window rebuilds every row from the project as soon as the order changes.
    QObject::connect(list.get(), &LayerListWidget::order_changed, list.get(), [&](const QStringList& tokens) {
        // This runs while the drop is still being handled, and clear() deletes the very row that
        // was dragged.
        ++emissions;
        received = tokens;
        list->clear();
        for (const QString& token : tokens) {
            auto* row = new QListWidgetItem(QStringLiteral("rebuilt ") + token);
            row->setData(LayerListWidget::TOKEN_ROLE, token);
            list->addItem(row);
        }
        // Making a row current selects it. Qt's usual clean-up after a move removes the selected
        // rows, so if it still ran it would take this new row with it.
        list->setCurrentRow(0);
    });
    drag_row(*list, 0, row_point(*list, 2, 40, true));
    // A single emission also shows that refilling the rows inside the receiver is not mistaken for
    // another reorder.
    EXPECT_EQ(emissions, 1);
    EXPECT_EQ(received, (QStringList{"layer:b", "layer:c", "layer:a"}));
    EXPECT_EQ(tokens_of(*list), received);
    // A row lost after the refill would leave two, and the labels below confirm that the remaining
    // rows are the receiver's and not the moved originals.
    ASSERT_EQ(list->count(), 3);
    for (int row = 0; row < list->count(); ++row)
        EXPECT_EQ(list->item(row)->text(), QStringLiteral("rebuilt ") + received.at(row));
}

// The sequence a widget receives for a double-click: press, release,
// double-click, release.
void double_click(QWidget* viewport, QPoint point) {
    const QPointF local(point);
    const QPointF global = viewport->mapToGlobal(local);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        // Qt lists the buttons still down after the event, so a release has none while a press and
        // a double-click have the left one.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, global, Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }
}

struct DoubleClickCase {
    const char* name;
    int row;
    int x;
    // A count, not a flag as in ArrowCase, since one double-click can toggle twice.
    int toggles;
};

void PrintTo(const DoubleClickCase& c, std::ostream* out) { *out << c.name; }

// Outside the zone the plain press does nothing and the double-click toggles once. Inside it the
// first press toggles and the double-click toggles again, which makes 2 and leaves the group as it
// was.
const DoubleClickCase DOUBLE_CLICK_CASES[] = {
    {"group_row_outside_zone", 0, 120, 1},
    {"group_row_in_zone", 0, 30, 2},
    {"layer_row", 1, 120, 0},
};

class DoubleClickTest : public ::testing::TestWithParam<DoubleClickCase> {};

TEST_P(DoubleClickTest, DoubleClickTogglesGroupRowsOnly) {
    const DoubleClickCase& c = GetParam();
    auto list = make_list({"group:g1", "layer:a"});
    QSignalSpy toggles(list.get(), &LayerListWidget::group_toggle_requested);
    double_click(list->viewport(), row_point(*list, c.row, c.x));
    EXPECT_EQ(toggles.size(), c.toggles);
    // Every toggle must name the same group, whichever event caused it.
    for (const QList<QVariant>& toggle : toggles) EXPECT_EQ(toggle.at(0).toString(), QStringLiteral("g1"));
    EXPECT_EQ(list->currentRow(), c.row);
}

INSTANTIATE_TEST_SUITE_P(LayerList, DoubleClickTest, ::testing::ValuesIn(DOUBLE_CLICK_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// One key press on row 0, with the state of the group before it and whether a toggle is expected.
struct KeyCase {
    const char* name;
    const char* token;
    bool collapsed;
    Qt::Key key;
    bool toggles;
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

// Space flips a group in either state. Right acts just on a collapsed group and Left just on an
// open one, so repeating an arrow key cannot flip the group back.
const KeyCase KEY_CASES[] = {
    {"space_on_open_group", "group:g", false, Qt::Key_Space, true},
    {"space_on_collapsed_group", "group:g", true, Qt::Key_Space, true},
    {"right_opens_collapsed_group", "group:g", true, Qt::Key_Right, true},
    {"right_on_open_group", "group:g", false, Qt::Key_Right, false},
    {"left_closes_open_group", "group:g", false, Qt::Key_Left, true},
    {"left_on_collapsed_group", "group:g", true, Qt::Key_Left, false},
    {"space_on_layer_row", "layer:a", false, Qt::Key_Space, false},
};

class GroupKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(GroupKeyTest, KeysToggleOnlyTheCurrentGroupRowInTheirDirection) {
    const KeyCase& c = GetParam();
    auto list = make_list({QString::fromLatin1(c.token), "layer:z"});
    // The list learns the state from this role, so it must be set before the key is sent. The
    // arrow keys have nothing else to tell them whether there is something to do.
    list->item(0)->setData(LayerListWidget::COLLAPSED_ROLE, c.collapsed);
    list->setCurrentRow(0);
    QSignalSpy toggles(list.get(), &LayerListWidget::group_toggle_requested);
    QTest::keyClick(list.get(), c.key);
    EXPECT_EQ(toggles.size(), c.toggles ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(LayerList, GroupKeyTest, ::testing::ValuesIn(KEY_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LayerList, DeleteWinsTheShortcutOverrideWhileTheListHasFocus) {
    auto list = make_list({"layer:a"});
    // Qt sends this event before it looks for shortcuts. Accepting it makes the key arrive as a
    // normal key press, so a Delete shortcut elsewhere in the window does not take it from the
    // list.
    QKeyEvent del(QEvent::ShortcutOverride, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(list.get(), &del);
    EXPECT_TRUE(del.isAccepted());
    QKeyEvent other(QEvent::ShortcutOverride, Qt::Key_A, Qt::ControlModifier);
    // A new event starts out accepted, so the flag is cleared first. If it is still clear
    // afterwards, the list did not claim the key.
    other.ignore();
    QApplication::sendEvent(list.get(), &other);
    EXPECT_FALSE(other.isAccepted());
}

TEST(LayerList, PenThresholdIsHalfTheStartDragDistanceAndAtLeastFour) {
    // Whole-number halves with a floor of 4: 10 gives 5, 9 gives 4, and 4 and 6 would give 2 and 3
    // but are raised to 4.
    const std::pair<int, int> cases[] = {{10, 5}, {4, 4}, {6, 4}, {9, 4}, {20, 10}};
    for (const auto& [distance, threshold] : cases)
        EXPECT_EQ(LayerListWidget::pen_drag_threshold(distance), threshold) << distance;
}

// Pen events straight to the viewport, in its coordinates.
test::TabletDelivery pen_at(DraggableList& list, QEvent::Type type, QPoint local) {
    const QPointF global = list.viewport()->mapToGlobal(QPointF(local));
    auto event = test::make_tablet_event(type, QPointF(local), global, Qt::LeftButton,
                                         type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton);
    const bool handled = QApplication::sendEvent(list.viewport(), event.get());
    // The two results differ: the first is what sendEvent returned, the second is the flag left on
    // the event. The tests check whichever one they are about.
    return {handled, event->isAccepted()};
}

TEST(LayerList, PenDragAcrossRowsReportsOnceAtRelease) {
    auto list = make_list({"layer:a", "layer:b", "layer:c", "layer:d"});
    QSignalSpy orders(list.get(), &LayerListWidget::order_changed);
    EXPECT_TRUE(pen_at(*list, QEvent::TabletPress, row_point(*list, 0, 80)).handled);
    // The pen press selects the row at once, as a mouse press would.
    EXPECT_EQ(list->selectedItems().size(), 1);
    // Within the threshold nothing moves.
    pen_at(*list, QEvent::TabletMove, row_point(*list, 0, 81));
    EXPECT_EQ(tokens_of(*list).front(), QStringLiteral("layer:a"));
    // The row follows the pen during the drag, one place for each row crossed, so "layer:a" is at
    // the bottom before the pen is lifted.
    for (int row = 1; row <= 3; ++row) pen_at(*list, QEvent::TabletMove, row_point(*list, row, 80));
    // No signal yet, although the rows have already moved. Reporting each step would let a
    // receiver refill the list in the middle of the drag.
    EXPECT_EQ(orders.size(), 0);
    EXPECT_EQ(tokens_of(*list), (QStringList{"layer:b", "layer:c", "layer:d", "layer:a"}));
    // The moved row stays current while it travels, so the current index goes from 0 to 3 with it.
    EXPECT_EQ(list->currentRow(), 3);
    EXPECT_TRUE(pen_at(*list, QEvent::TabletRelease, row_point(*list, 3, 80)).handled);
    ASSERT_EQ(orders.size(), 1);
    EXPECT_EQ(orders.at(0).at(0).toStringList(), (QStringList{"layer:b", "layer:c", "layer:d", "layer:a"}));
}

TEST(LayerList, PenDragBackToItsStartReportsNothing) {
    auto list = make_list({"layer:a", "layer:b", "layer:c"});
    QSignalSpy orders(list.get(), &LayerListWidget::order_changed);
    pen_at(*list, QEvent::TabletPress, row_point(*list, 0, 80));
    // This step does swap the first two rows. The next move swaps them back, and the release finds
    // the order that held at the press.
    pen_at(*list, QEvent::TabletMove, row_point(*list, 1, 80));
    // Back over the first row, beyond the threshold from the press point.
    pen_at(*list, QEvent::TabletMove, row_point(*list, 0, 95));
    pen_at(*list, QEvent::TabletRelease, row_point(*list, 0, 95));
    EXPECT_EQ(orders.size(), 0);
    EXPECT_EQ(tokens_of(*list), (QStringList{"layer:a", "layer:b", "layer:c"}));
}

TEST(LayerList, PenInTheArrowZoneTogglesAndPenOffTheRowsPassesOn) {
    auto list = make_list({"group:g", "layer:a"});
    QSignalSpy toggles(list.get(), &LayerListWidget::group_toggle_requested);
    // 30 lies inside the arrow zone from 22 to 54. The press is accepted and toggles, and the
    // release adds no second toggle.
    EXPECT_TRUE(pen_at(*list, QEvent::TabletPress, row_point(*list, 0, 30)).accepted);
    pen_at(*list, QEvent::TabletRelease, row_point(*list, 0, 30));
    ASSERT_EQ(toggles.size(), 1);
    EXPECT_EQ(toggles.at(0).at(0).toString(), QStringLiteral("g"));
    // Below the last row: no row, so the list does not take the press.
    const QRect last = list->visualItemRect(list->item(1));
    // Two rows do not fill the 400 px list, so this point is on empty space. Leaving the press
    // unaccepted lets Qt offer it again as a mouse event.
    EXPECT_FALSE(pen_at(*list, QEvent::TabletPress, QPoint(40, last.bottom() + 40)).accepted);
}

TEST(LayerList, RowsRefilledDuringAPenDragEndItQuietly) {
    auto list = make_list({"layer:a", "layer:b"});
    QSignalSpy orders(list.get(), &LayerListWidget::order_changed);
    pen_at(*list, QEvent::TabletPress, row_point(*list, 0, 80));
    // This deletes the item the pen was pressed on, so the drag must not use it again.
    list->clear();
    for (const char* token : {"layer:b", "layer:a"}) {
        auto* row = new QListWidgetItem(QString::fromLatin1(token));
        row->setData(LayerListWidget::TOKEN_ROLE, QString::fromLatin1(token));
        list->addItem(row);
    }
    // A drag that was still alive would carry a row to row 1 here and leave "layer:a" on top,
    // which the last check would show.
    pen_at(*list, QEvent::TabletMove, row_point(*list, 1, 80));
    pen_at(*list, QEvent::TabletRelease, row_point(*list, 1, 80));
    EXPECT_EQ(orders.size(), 0);
    EXPECT_EQ(tokens_of(*list), (QStringList{"layer:b", "layer:a"}));
}

}  // namespace
}  // namespace ov
