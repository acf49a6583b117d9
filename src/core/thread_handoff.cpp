#include "core/thread_handoff.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThreadPool>
#include <memory>

namespace ov {

namespace {

const QEvent::Type POSTED_CALL = static_cast<QEvent::Type>(QEvent::registerEventType());

// Made and marked on the posting thread, so that the call and everything it
// holds reach the receiving thread through the mark.
struct PostedCall : QEvent {
    explicit PostedCall(std::function<void()> call) : QEvent(POSTED_CALL), call(std::move(call)) {}
    std::function<void()> call;
};

}  // namespace

void start_on_pool(QThreadPool& pool, std::function<void()> task) {
    // The pool copies a pointer-sized task into memory of its own; the task
    // itself stays where the caller made it, behind the mark.
    auto* held = new std::function<void()>(std::move(task));
    OV_HANDED_OVER(held);
    pool.start([held] {
        OV_TAKEN_OVER(held);
        const std::unique_ptr<std::function<void()>> owned(held);
        (*owned)();
    });
}

void PostedCalls::post(std::function<void()> call) {
    auto* posted = new PostedCall(std::move(call));
    OV_HANDED_OVER(posted);
    QCoreApplication::postEvent(this, posted);
}

bool PostedCalls::event(QEvent* event) {
    // Before the first read of the event, which may come from another thread.
    OV_TAKEN_OVER(event);
    if (event->type() != POSTED_CALL) return QObject::event(event);
    static_cast<PostedCall*>(event)->call();
    return true;
}

}  // namespace ov
