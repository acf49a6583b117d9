#pragma once
// The error guard of the controller's own entry points; included by its .cpp files only.

#include <exception>
#include <utility>

#include "core/errors.h"
#include "core/playback/playback_controller.h"

namespace ov {

template <class F>
bool PlaybackController::_guarded(const char* command, F&& body) noexcept {
    try {
        std::forward<F>(body)();
        return true;
    } catch (const std::exception& error) {
        _report(QString::fromUtf8(command), QString::fromUtf8(error.what()));
    } catch (...) {
        _report(QString::fromUtf8(command), QString());
    }
    return false;
}

}  // namespace ov
