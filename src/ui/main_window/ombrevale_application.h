#pragma once
// The application object. Its only addition to QApplication: an error that
// escapes an event handler is recorded and the event loop goes on.

#include <QApplication>

namespace ov {

class OmbrevaleApplication : public QApplication {
    Q_OBJECT

public:
    // argc must outlive the application: QApplication keeps a reference.
    OmbrevaleApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace ov
