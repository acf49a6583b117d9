#pragma once
// LayerListWidget: the layers panel's list, top of the stack in the first row.
// It knows nothing of the project: the window fills the rows, and the widget
// reports reorders, group toggles and the Delete key.

#include <QListWidget>
#include <QPointF>
#include <QString>
#include <QStringList>

class QDropEvent;
class QKeyEvent;
class QMouseEvent;
class QTabletEvent;

namespace ov {

class LayerListWidget : public QListWidget {
    Q_OBJECT

public:
    // Item data roles of a row.
    static constexpr int TOKEN_ROLE = Qt::UserRole;          // "layer:<id>" or "group:<id>"
    static constexpr int NAME_ROLE = Qt::UserRole + 1;       // layer or group name
    static constexpr int COLLAPSED_ROLE = Qt::UserRole + 2;  // group rows: collapsed
    static constexpr int KEY_COLOR_ROLE = Qt::UserRole + 3;  // layer rows: timeline key colour

    // The band of a group row, in pixels from the row's left edge, that toggles it.
    static constexpr int ARROW_ZONE_LEFT = 22;
    static constexpr int ARROW_ZONE_RIGHT = 54;

    explicit LayerListWidget(QWidget* parent = nullptr);

    // The distance a pen must travel from its press before a drag reorders:
    // the larger of 4 and half the start-drag distance.
    static int pen_drag_threshold(int start_drag_distance);

    // Pen input that reaches the viewport unconverted.
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    // The tokens of all rows after a reorder, top row first, empty ones left out.
    void order_changed(const QStringList& tokens);
    void delete_requested();
    void group_toggle_requested(const QString& group_id);

protected:
    // Delete stays with the list while it has focus, over any window-wide
    // binding of the key.
    bool event(QEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The token of every row, top first; "" for a row without one.
    QStringList stack_tokens() const;
    bool tablet_press(QTabletEvent* event);
    bool tablet_move(QTabletEvent* event);
    bool tablet_release(QTabletEvent* event);
    // Whether the held row is still in the list; forgets it when not.
    bool pen_row_alive();

    // The pen drag: the row held, where the pen went down, the tokens then.
    QListWidgetItem* _pen_row = nullptr;
    QPointF _pen_press;
    QStringList _pen_tokens;
};

}  // namespace ov
