/*
 * Passes each event on to QApplication and, when a handler throws, gives the exception to
 * AppContext and returns false, so the event counts as not handled.
 */
#include "ui/main_window/ombrevale_application.h"

#include <exception>

#include "ui/main_window/app_context.h"

namespace ov {

OmbrevaleApplication::OmbrevaleApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool OmbrevaleApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        AppContext::instance().handle_uncaught(std::current_exception());
    }
    return false;
}

}  // namespace ov
