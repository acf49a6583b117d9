#pragma once
// The error guard of the timeline widgets' slots, event handlers and paint
// paths: no error leaves them.

#include <QString>
#include <exception>
#include <functional>
#include <utility>

class QWidget;

namespace ov {

// Receives an error caught at an entry point: the widget, the command that
// failed and the error's own text.
using TimelineErrorReporter = std::function<void(QWidget* owner, const QString& command, const QString& text)>;

// Replaces the reporter (tests and the window install their own); an empty
// function restores the default, which shows a critical box titled with the
// application name.
void set_timeline_error_reporter(TimelineErrorReporter reporter);
void report_timeline_error(QWidget* owner, const char* command, const char* text) noexcept;

template <class F>
void timeline_guarded(QWidget* owner, const char* command, F&& body) noexcept {
    try {
        std::forward<F>(body)();
    } catch (const std::exception& error) {
        report_timeline_error(owner, command, error.what());
    } catch (...) {
        report_timeline_error(owner, command, nullptr);
    }
}

}  // namespace ov
