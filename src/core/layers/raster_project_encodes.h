#pragma once
// PNG encodes of dirty keys behind the artist's back: each runs on a shared
// pool over a sharing copy of the key's image, and its bytes are taken on the
// project's thread, never by the worker.

#include <QByteArray>
#include <QImage>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/layers/helpers.h"

class QObject;
class QThreadPool;

namespace ov {

// One encode, shared by the pool's task and the project.
class FrameEncodeJob {
public:
    explicit FrameEncodeJob(QImage image) : _image(std::move(image)) {}

    // On the pool: encodes unless the project claimed the job first.
    void run();
    // Claims a job that has not started, so that its caller encodes the image
    // itself; false once the pool has started (or claimed) it.
    bool claim();
    bool finished() const { return _state.load(std::memory_order_acquire) == FINISHED; }
    // Finished with PNG bytes (an encode that failed has none to give).
    bool succeeded() const { return finished() && _ok; }
    // Finished or claimed: nothing more happens on the pool.
    bool settled() const {
        const int state = _state.load(std::memory_order_acquire);
        return state == FINISHED || state == CLAIMED;
    }
    // Blocks until the job has settled.
    void wait();
    // The PNG bytes; only once finished.
    const QByteArray& bytes() const { return _bytes; }

private:
    enum State : int { QUEUED, RUNNING, FINISHED, CLAIMED };
    std::atomic<int> _state{QUEUED};
    QImage _image;
    QByteArray _bytes;
    bool _ok = false;
    std::mutex _mutex;
    std::condition_variable _done;
};

// The project's background encode of one key.
struct PendingFrameEncode {
    std::shared_ptr<FrameEncodeJob> job;
    // The key's frame revision and decoded image when the copy was taken; the
    // bytes count only while both are unchanged.
    int revision = 0;
    std::shared_ptr<QImage> image;
    // The image has left the decoded cache and lives here until the bytes land.
    bool evicted = false;
    // Start order, oldest first.
    std::uint64_t order = 0;
};

// Starts the encodes and delivers word of finished ones, through the event
// loop of the thread that made the queue. Nothing is delivered once the queue
// is gone: jobs that have not started then never run, and the destructor
// waits for the running ones, so no encode outlives its project (at exit it
// would still be inside Qt's image writer while the application is torn down).
class FrameEncodeQueue {
public:
    // Called on the queue's thread after some job has finished.
    explicit FrameEncodeQueue(std::function<void()> on_finished);
    ~FrameEncodeQueue();
    FrameEncodeQueue(const FrameEncodeQueue&) = delete;
    FrameEncodeQueue& operator=(const FrameEncodeQueue&) = delete;

    void start(const std::shared_ptr<FrameEncodeJob>& job);
    // Images waiting outside the decoded cache for their bytes beyond which a
    // trim waits for the oldest.
    static int capacity();

    std::map<FrameKey, PendingFrameEncode> pending;
    std::uint64_t next_order = 0;

private:
    struct Link;
    static QThreadPool& pool();

    std::function<void()> _on_finished;
    // Every job started and not yet known to have settled.
    std::vector<std::shared_ptr<FrameEncodeJob>> _started;
    std::unique_ptr<QObject> _receiver;
    std::shared_ptr<Link> _link;
};

}  // namespace ov
