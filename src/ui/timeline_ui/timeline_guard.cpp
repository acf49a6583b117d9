/*
 * Reports a failed timeline command through one process-wide reporter, or through a modal critical
 * box while none is set. The reporter sits in a function-local static, so setting a new one
 * replaces the old for the callers that follow.
 */
#include "ui/timeline_ui/timeline_guard.h"

#include <QMessageBox>
#include <QWidget>

#include "core/constants.h"

namespace ov {

namespace {

TimelineErrorReporter& reporter_slot() {
    static TimelineErrorReporter reporter;
    return reporter;
}

void default_report(QWidget* owner, const QString& command, const QString& text) {
    QMessageBox::critical(owner ? owner->window() : nullptr, QString::fromUtf8(APP_NAME),
                          command + QStringLiteral(" failed.\n\n") + text);
}

}  // namespace

void set_timeline_error_reporter(TimelineErrorReporter reporter) { reporter_slot() = std::move(reporter); }

void report_timeline_error(QWidget* owner, const char* command, const char* text) noexcept {
    try {
        const QString name = QString::fromUtf8(command);
        // Null and empty text both become "Unknown error", so the message has a body.
        const QString message = text && *text ? QString::fromUtf8(text) : QStringLiteral("Unknown error");
        if (reporter_slot()) {
            reporter_slot()(owner, name, message);
        } else {
            default_report(owner, name, message);
        }
    } catch (...) {
        // Nothing more can be reported from here.
    }
}

}  // namespace ov
