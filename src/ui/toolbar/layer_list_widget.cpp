/*
 * Turns mouse, pen and key input on a list of rows into signals about order, groups and deletion.
 * Mouse drags run through Qt's internal move and end in dropEvent, while pen drags are done by
 * hand in the tablet methods, which the event filter on the viewport calls. Both paths compare the
 * row tokens before and after, and emit order_changed just when they differ. From press to release
 * the pen path keeps the held row, the press point and the starting tokens.
 */
#include "ui/toolbar/layer_list_widget.h"

#include <QApplication>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabletEvent>
#include <algorithm>
#include <cmath>

namespace ov {

namespace {

const QString GROUP_PREFIX = QStringLiteral("group:");

// The group id of a group row, or "" for any other row.
QString group_id_of(const QListWidgetItem* item) {
    if (item == nullptr) return {};
    const QString token = item->data(LayerListWidget::TOKEN_ROLE).toString();
    if (!token.startsWith(GROUP_PREFIX)) return {};
    // Takes all that follows the first colon, so "group:a:b" gives "a:b". A bare "group:" gives
    // "", which callers treat as no group.
    return token.section(QLatin1Char(':'), 1);
}

// Applied just before emitting; comparisons use the full list, with one entry per row.
QStringList without_empty(const QStringList& tokens) {
    QStringList out;
    for (const QString& token : tokens) {
        if (!token.isEmpty()) out.append(token);
    }
    return out;
}

}  // namespace

LayerListWidget::LayerListWidget(QWidget* parent) : QListWidget(parent) {
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    // With overwriting off, a drop inserts between rows instead of replacing the one under it.
    setDragDropOverwriteMode(false);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setToolTip(QStringLiteral(
        "Select a layer and drag it up or down to reorder. Pen-tip drag is supported directly. Ctrl-click or "
        "Shift-click selects multiple layers."));
    viewport()->setAttribute(Qt::WA_TabletTracking, true);
    // Pen events arrive at the viewport, not at the list itself, so they have to be caught there.
    viewport()->installEventFilter(this);
}

// A start-drag distance of 10 gives 5; a distance of 6 gives 3, raised to 4.
int LayerListWidget::pen_drag_threshold(int start_drag_distance) { return std::max(4, start_drag_distance / 2); }

QStringList LayerListWidget::stack_tokens() const {
    QStringList tokens;
    tokens.reserve(count());
    for (int row = 0; row < count(); ++row) tokens.append(item(row)->data(TOKEN_ROLE).toString());
    return tokens;
}

bool LayerListWidget::event(QEvent* event) {
    // Accepting the override makes Qt send the key on as a normal key press, which keyPressEvent
    // then handles.
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        event->accept();
        return true;
    }
    return QListWidget::event(event);
}

bool LayerListWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport()) {
        switch (event->type()) {
            case QEvent::TabletPress:
                return tablet_press(static_cast<QTabletEvent*>(event));
            case QEvent::TabletMove:
                return tablet_move(static_cast<QTabletEvent*>(event));
            case QEvent::TabletRelease:
                return tablet_release(static_cast<QTabletEvent*>(event));
            default:
                break;
        }
    }
    return QListWidget::eventFilter(watched, event);
}

bool LayerListWidget::tablet_press(QTabletEvent* event) {
    const QPoint pos = event->position().toPoint();
    QListWidgetItem* row = itemAt(pos);
    if (row == nullptr) return false;
    // An accepted pen event is not followed by a synthesised mouse press, which would run the
    // mouse path for the same gesture.
    event->accept();
    const QString group_id = group_id_of(row);
    if (!group_id.isEmpty()) {
        // Measured from the row's own left edge, so horizontal scrolling does not shift the band.
        // Both ends count: 22 and 54 toggle, 21 and 55 do not.
        const int x = pos.x() - visualItemRect(row).left();
        if (x >= ARROW_ZONE_LEFT && x <= ARROW_ZONE_RIGHT) {
            // Made current before the signal, since a receiver that refills the list would leave
            // row dangling. Returning before _pen_row is set means that no drag starts from the
            // arrow.
            setCurrentItem(row);
            Q_EMIT group_toggle_requested(group_id);
            return true;
        }
    }
    // Reduces a multiple selection to this row, as a pen drag moves one row.
    setCurrentItem(row, QItemSelectionModel::ClearAndSelect);
    _pen_row = row;
    _pen_press = event->position();
    _pen_tokens = stack_tokens();
    return true;
}

bool LayerListWidget::pen_row_alive() {
    // The window may have refilled the rows while the pen was down.
    for (int index = 0; index < count(); ++index) {
        // Compares addresses without dereferencing _pen_row, which may already have been deleted.
        if (item(index) == _pen_row) return true;
    }
    _pen_row = nullptr;
    return false;
}

bool LayerListWidget::tablet_move(QTabletEvent* event) {
    if (_pen_row == nullptr) return false;
    if (!pen_row_alive()) {
        // The move is still consumed, but the held row is now forgotten, so later moves return
        // false above.
        event->accept();
        return true;
    }
    event->accept();
    const QPointF delta = event->position() - _pen_press;
    // Horizontal plus vertical distance from the press, not from the last move: an offset of (3,
    // -2) is 5, which just reaches a threshold of 5.
    const double travel = std::abs(delta.x()) + std::abs(delta.y());
    if (travel < pen_drag_threshold(QApplication::startDragDistance())) return true;
    QListWidgetItem* under = itemAt(event->position().toPoint());
    if (under == nullptr || under == _pen_row) return true;
    const int target = row(under);
    // The target is read before the row is taken out. In A B C D, dragging A over C gives target
    // 2, leaves B C D and ends as B C A D; dragging D over B gives A D B C. takeItem hands the
    // item over without deleting it, and insertItem gives it back to the list.
    takeItem(row(_pen_row));
    insertItem(std::min(target, count()), _pen_row);
    setCurrentItem(_pen_row, QItemSelectionModel::ClearAndSelect);
    scrollToItem(_pen_row);
    return true;
}

bool LayerListWidget::tablet_release(QTabletEvent* event) {
    if (_pen_row == nullptr) return false;
    event->accept();
    // Read before _pen_row is cleared. If the rows were refilled during the drag, the order
    // differs for another reason and is not reported.
    const bool alive = pen_row_alive();
    _pen_row = nullptr;
    const QStringList tokens = stack_tokens();
    // A row dragged away and back leaves equal tokens and sends nothing.
    if (alive && tokens != _pen_tokens) Q_EMIT order_changed(without_empty(tokens));
    _pen_tokens.clear();
    return true;
}

void LayerListWidget::dropEvent(QDropEvent* event) {
    const QStringList before = stack_tokens();
    // The base class moves the rows inside this call, so the snapshots must stand on either side
    // of it.
    QListWidget::dropEvent(event);
    const QStringList after = stack_tokens();
    if (!event->isAccepted() || after == before) return;
    Q_EMIT order_changed(without_empty(after));
}

void LayerListWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPoint pos = event->position().toPoint();
        QListWidgetItem* row = itemAt(pos);
        const QString group_id = group_id_of(row);
        // An empty area has no row and yields an empty id, so row is not null below.
        if (!group_id.isEmpty()) {
            const int x = pos.x() - visualItemRect(row).left();
            if (x >= ARROW_ZONE_LEFT && x <= ARROW_ZONE_RIGHT) {
                setCurrentItem(row);
                Q_EMIT group_toggle_requested(group_id);
                event->accept();
                // Skipping the base class keeps an arrow click from starting a selection or a
                // drag.
                return;
            }
        }
    }
    QListWidget::mousePressEvent(event);
}

void LayerListWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        QListWidgetItem* row = itemAt(event->position().toPoint());
        const QString group_id = group_id_of(row);
        // Here the whole group row toggles, not just the arrow band.
        if (!group_id.isEmpty()) {
            setCurrentItem(row);
            Q_EMIT group_toggle_requested(group_id);
            event->accept();
            return;
        }
    }
    QListWidget::mouseDoubleClickEvent(event);
}

void LayerListWidget::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete) {
        Q_EMIT delete_requested();
        event->accept();
        return;
    }
    const QString group_id = group_id_of(currentItem());
    if (!group_id.isEmpty()) {
        // A non-empty id proves that there is a current item.
        const bool collapsed = currentItem()->data(COLLAPSED_ROLE).toBool();
        const int key = event->key();
        // Right opens a collapsed group and Left closes an open one, while Space does either.
        // Right on an open group falls through to normal list navigation.
        if (key == Qt::Key_Space || (key == Qt::Key_Right && collapsed) || (key == Qt::Key_Left && !collapsed)) {
            Q_EMIT group_toggle_requested(group_id);
            event->accept();
            return;
        }
    }
    QListWidget::keyPressEvent(event);
}

}  // namespace ov
