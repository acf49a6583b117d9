#pragma once
// TabletFriendlyPushButton: a push button that a pen tap clicks even when the
// tablet events reach it unconverted. A pen press shows it pressed; it stays
// pressed while the pen is over it; lifting the pen over it clicks.

#include <QPushButton>
#include <QString>

class QTabletEvent;

namespace ov {

class TabletFriendlyPushButton : public QPushButton {
    Q_OBJECT

public:
    explicit TabletFriendlyPushButton(const QString& text = QString(), QWidget* parent = nullptr);
    explicit TabletFriendlyPushButton(QWidget* parent);

    // A pen went down on the button and has not lifted yet.
    bool pen_pressed() const { return _pen_pressed; }

protected:
    // Every pen press, release and move while pressed is accepted, so Qt
    // makes no second, synthesised mouse click of it.
    void tabletEvent(QTabletEvent* event) override;

private:
    bool _pen_pressed = false;
};

}  // namespace ov
