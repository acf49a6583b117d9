#include "ui/toolbar/layer_list_widget.h"

#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace ov {

namespace {

const QString GROUP_PREFIX = QStringLiteral("group:");

// The group id of a group row, or "" for any other row.
QString group_id_of(const QListWidgetItem* item) {
    if (item == nullptr) return {};
    const QString token = item->data(LayerListWidget::TOKEN_ROLE).toString();
    if (!token.startsWith(GROUP_PREFIX)) return {};
    return token.section(QLatin1Char(':'), 1);
}

}  // namespace

LayerListWidget::LayerListWidget(QWidget* parent) : QListWidget(parent) {
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropOverwriteMode(false);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setToolTip(QStringLiteral(
        "Select a layer and drag it up or down to reorder. Pen-tip drag is supported directly. Ctrl-click or "
        "Shift-click selects multiple layers."));
}

QStringList LayerListWidget::stack_tokens() const {
    QStringList tokens;
    tokens.reserve(count());
    for (int row = 0; row < count(); ++row) tokens.append(item(row)->data(TOKEN_ROLE).toString());
    return tokens;
}

void LayerListWidget::dropEvent(QDropEvent* event) {
    const QStringList before = stack_tokens();
    QListWidget::dropEvent(event);
    const QStringList after = stack_tokens();
    if (!event->isAccepted() || after == before) return;
    QStringList tokens;
    for (const QString& token : after) {
        if (!token.isEmpty()) tokens.append(token);
    }
    Q_EMIT order_changed(tokens);
}

void LayerListWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPoint pos = event->position().toPoint();
        QListWidgetItem* row = itemAt(pos);
        const QString group_id = group_id_of(row);
        if (!group_id.isEmpty()) {
            const int x = pos.x() - visualItemRect(row).left();
            if (x >= ARROW_ZONE_LEFT && x <= ARROW_ZONE_RIGHT) {
                setCurrentItem(row);
                Q_EMIT group_toggle_requested(group_id);
                event->accept();
                return;
            }
        }
    }
    QListWidget::mousePressEvent(event);
}

void LayerListWidget::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete) {
        Q_EMIT delete_requested();
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

}  // namespace ov
