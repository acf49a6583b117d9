#pragma once
// Marks where work passes to another thread through Qt (a pool's queue, a
// posted event). Qt is not built with ThreadSanitizer, so it cannot see the
// locks inside such a hand-off and would take it for a race; these tell it
// that everything before OV_HANDED_OVER(address) happens before what follows
// OV_TAKEN_OVER(address) on the other thread. Nothing in other builds.

#if defined(__SANITIZE_THREAD__)
extern "C" void AnnotateHappensBefore(const char* file, int line, const volatile void* address);
extern "C" void AnnotateHappensAfter(const char* file, int line, const volatile void* address);
#define OV_HANDED_OVER(address) AnnotateHappensBefore(__FILE__, __LINE__, address)
#define OV_TAKEN_OVER(address) AnnotateHappensAfter(__FILE__, __LINE__, address)
#else
#define OV_HANDED_OVER(address) ((void)(address))
#define OV_TAKEN_OVER(address) ((void)(address))
#endif

#include <QObject>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <functional>

namespace ov {

// A pool of its own for one kind of background work (one per `Owner`), made
// on first use with a thread per core, `spare` fewer (at least one).
template <class Owner, int spare = 0>
QThreadPool& own_pool() {
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - spare));
        return true;
    }();
    (void)sized;
    return pool;
}

// Starts `task` on `pool`, the hand-off marked: what the caller did before
// happens before the task runs, for ThreadSanitizer too.
void start_on_pool(QThreadPool& pool, std::function<void()> task);

// Runs calls posted from other threads on the thread it lives on, from that
// thread's event loop; calls still queued when it goes never run.
class PostedCalls : public QObject {
public:
    using QObject::QObject;

    // Safe from any thread.
    void post(std::function<void()> call);

protected:
    bool event(QEvent* event) override;
};

}  // namespace ov
