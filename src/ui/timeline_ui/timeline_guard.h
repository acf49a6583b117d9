#pragma once
// The error guard of the timeline widgets' slots and event handlers: an error
// that leaves the body is recorded and shown as the failure of the command.

#include <QString>
#include <functional>

#include "ui/main_window/app_context.h"

namespace ov {

template <class F>
void timeline_guarded(QWidget* owner, const char* command, F&& body) noexcept {
    run_command(owner, QString::fromUtf8(command), std::function<void()>(std::forward<F>(body)));
}

}  // namespace ov
