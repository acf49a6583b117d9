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
#include "ui/toolbar/layer_list_widget.h"

namespace ov {
namespace {

// Exposes the drag start so a test can run a real internal drag.
class DraggableList : public LayerListWidget {
public:
    using LayerListWidget::dragEnterEvent;
    using LayerListWidget::dragMoveEvent;
    using LayerListWidget::dropEvent;
    using LayerListWidget::startDrag;
};

// A laid-out list that is never drawn on the screen.
std::unique_ptr<DraggableList> make_list(const QStringList& tokens) {
    auto list = std::make_unique<DraggableList>();
    list->setAttribute(Qt::WA_DontShowOnScreen);
    list->resize(300, 400);
    for (const QString& token : tokens) {
        auto* row = new QListWidgetItem(token.section(QLatin1Char(':'), 1));
        row->setData(LayerListWidget::TOKEN_ROLE, token);
        list->addItem(row);
    }
    list->show();
    return list;
}

QPoint row_point(const QListWidget& list, int row, int x, bool lower_edge = false) {
    const QRect rect = list.visualItemRect(list.item(row));
    return {rect.left() + x, lower_edge ? rect.bottom() - 1 : rect.center().y()};
}

struct ArrowCase {
    const char* name;
    int row;
    int x;
    bool toggles;
};

void PrintTo(const ArrowCase& c, std::ostream* out) { *out << c.name; }

const ArrowCase ARROW_CASES[] = {
    {"group_left_of_zone", 0, 21, false}, {"group_zone_start", 0, 22, true}, {"group_zone_end", 0, 54, true},
    {"group_right_of_zone", 0, 55, false}, {"layer_row_in_zone_band", 1, 30, false},
};

class ArrowZoneTest : public ::testing::TestWithParam<ArrowCase> {};

TEST_P(ArrowZoneTest, LeftPressTogglesOnlyInsideAGroupsArrowZone) {
    const ArrowCase& c = GetParam();
    auto list = make_list({"group:g1", "layer:a"});
    list->setCurrentRow(-1);
    QSignalSpy toggles(list.get(), &LayerListWidget::group_toggle_requested);
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, row_point(*list, c.row, c.x));
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, row_point(*list, c.row, c.x));
    ASSERT_EQ(toggles.size(), c.toggles ? 1 : 0);
    if (c.toggles) EXPECT_EQ(toggles.at(0).at(0).toString(), QStringLiteral("g1"));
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
    EXPECT_EQ(list->count(), 2);
}

TEST(LayerList, ConstructionSettings) {
    LayerListWidget list;
    EXPECT_EQ(list.dragDropMode(), QAbstractItemView::InternalMove);
    EXPECT_EQ(list.defaultDropAction(), Qt::MoveAction);
    EXPECT_EQ(list.selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_TRUE(list.dragEnabled());
    EXPECT_FALSE(list.dragDropOverwriteMode());
}

// Drags row `from` inside a real drag session and drops it at `target`,
// as the drag machinery does: the drop comes only when the list accepted
// the move over that point.
void drag_row(DraggableList& list, int from, const QPoint& target) {
    list.setCurrentRow(from);
    QTimer::singleShot(0, &list, [&list, target] {
        std::unique_ptr<QMimeData> mime(list.model()->mimeData(list.selectionModel()->selectedIndexes()));
        QDragEnterEvent enter(target, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        list.dragEnterEvent(&enter);
        QDragMoveEvent move(target, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        list.dragMoveEvent(&move);
        if (move.isAccepted()) {
            QDropEvent drop(QPointF(target), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
            list.dropEvent(&drop);
        }
        // Ends the drag session without a second drop.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&list, &escape);
    });
    list.startDrag(Qt::MoveAction);
}

QStringList tokens_of(const QListWidget& list) {
    QStringList out;
    for (int row = 0; row < list.count(); ++row) out.append(list.item(row)->data(LayerListWidget::TOKEN_ROLE).toString());
    return out;
}

TEST(LayerList, DropReportsTheNewOrderTopFirst) {
    auto list = make_list({"layer:a", "group:g", "layer:b"});
    auto* untokened = new QListWidgetItem(QStringLiteral("spacer"));
    list->addItem(untokened);
    QSignalSpy orders(list.get(), &LayerListWidget::order_changed);
    drag_row(*list, 0, row_point(*list, 2, 40, true));
    EXPECT_EQ(tokens_of(*list), (QStringList{"group:g", "layer:b", "layer:a", ""}));
    ASSERT_EQ(orders.size(), 1);
    EXPECT_EQ(orders.at(0).at(0).toStringList(), (QStringList{"group:g", "layer:b", "layer:a"}));
}

TEST(LayerList, DropThatKeepsTheOrderReportsNothing) {
    for (const bool lower_edge : {false, true}) {
        auto list = make_list({"layer:a", "layer:b"});
        QSignalSpy orders(list.get(), &LayerListWidget::order_changed);
        // Onto the dragged row itself, or onto the gap just below it.
        drag_row(*list, 0, row_point(*list, 0, 40, lower_edge));
        EXPECT_EQ(tokens_of(*list), (QStringList{"layer:a", "layer:b"})) << lower_edge;
        EXPECT_EQ(orders.size(), 0) << lower_edge;
    }
}

}  // namespace
}  // namespace ov
