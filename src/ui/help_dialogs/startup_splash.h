#pragma once
// The small frameless window shown while the first main window is built. It
// ends by itself after a countdown, or at once through "Open Workspace", and
// reports its end exactly once.

#include <QDialog>

class QCloseEvent;
class QProgressBar;
class QPushButton;
class QTimer;

namespace ov {

class StartupSplash : public QDialog {
    Q_OBJECT
public:
    explicit StartupSplash(QWidget* parent = nullptr);

    // Starts or restarts the countdown with at least 500 ms; nothing after the end.
    void begin_auto_close(int milliseconds = 2200);
    bool completed() const { return _completed; }
    QTimer* timer() const { return _timer; }

    QProgressBar* progress = nullptr;
    QPushButton* about_button = nullptr;
    QPushButton* open_button = nullptr;

public Q_SLOTS:
    void finish();

Q_SIGNALS:
    void continue_requested();

protected:
    void closeEvent(QCloseEvent* event) override;

private Q_SLOTS:
    void _show_about();

private:
    bool _completed = false;
    QTimer* _timer = nullptr;
};

}  // namespace ov
