// RasterProject: background PNG encodes of the dirty keys nobody is editing,
// and the eviction that lets a dirty image go once its bytes exist or are on
// their way.

#include "core/layers/raster_project_encodes.h"

#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <exception>

#include "core/layers/raster_project.h"
#include "core/thread_handoff.h"

namespace ov {

// ---- Jobs --------------------------------------------------------------------

void FrameEncodeJob::run() {
    int expected = QUEUED;
    if (!_state.compare_exchange_strong(expected, RUNNING, std::memory_order_acq_rel)) return;
    try {
        _bytes = png_bytes(_image);
        _ok = true;
    } catch (...) {
        _bytes.clear();
    }
    _image = QImage();
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _state.store(FINISHED, std::memory_order_release);
    }
    _done.notify_all();
}

bool FrameEncodeJob::claim() {
    int expected = QUEUED;
    if (!_state.compare_exchange_strong(expected, CLAIMED, std::memory_order_acq_rel)) return false;
    // The pool no longer reads the copy.
    _image = QImage();
    return true;
}

void FrameEncodeJob::wait() {
    std::unique_lock<std::mutex> lock(_mutex);
    _done.wait(lock, [this] { return settled(); });
}

// ---- Queue -------------------------------------------------------------------

// The workers' only way back to the queue; cut when the queue goes.
struct FrameEncodeQueue::Link {
    std::mutex mutex;
    PostedCalls* receiver = nullptr;
    FrameEncodeQueue* queue = nullptr;
};

FrameEncodeQueue::FrameEncodeQueue(std::function<void()> on_finished)
    : _on_finished(std::move(on_finished)), _link(std::make_shared<Link>()) {
    auto receiver = std::make_unique<PostedCalls>();
    _link->receiver = receiver.get();
    _receiver = std::move(receiver);
    _link->queue = this;
}

FrameEncodeQueue::~FrameEncodeQueue() {
    {
        std::lock_guard<std::mutex> lock(_link->mutex);
        _link->receiver = nullptr;
        _link->queue = nullptr;
    }
    for (const auto& job : _started) job->claim();
    for (const auto& job : _started) job->wait();
    // Drops the deliveries already posted.
    _receiver.reset();
}

QThreadPool& FrameEncodeQueue::pool() {
    // Its own threads, so that the fan-outs on the global pool inside one GUI
    // call never queue behind a long encode.
    return own_pool<FrameEncodeQueue, 1>();
}

int FrameEncodeQueue::capacity() { return 2 * pool().maxThreadCount(); }

void FrameEncodeQueue::start(const std::shared_ptr<FrameEncodeJob>& job) {
    std::erase_if(_started, [](const std::shared_ptr<FrameEncodeJob>& started) { return started->settled(); });
    _started.push_back(job);
    start_on_pool(pool(), [job, link = _link] {
        job->run();
        std::lock_guard<std::mutex> lock(link->mutex);
        if (!link->receiver) return;
        FrameEncodeQueue* queue = link->queue;
        link->receiver->post([queue] {
            try {
                if (queue->_on_finished) queue->_on_finished();
            } catch (...) {
                // The key stays dirty; a later commit encodes it.
            }
        });
    });
}

// ---- The project's encodes -------------------------------------------------------

namespace {

bool entry_unfinished(const PendingFrameEncode& entry) { return !entry.job->settled(); }

}  // namespace

bool RasterProject::_encode_is_current(const FrameKey& key, const PendingFrameEncode& entry) const {
    if (dirty.count(key) == 0 || _frame_revision(key) != entry.revision) return false;
    const ImageHandle* image = decoded.peek(key);
    return entry.evicted ? image == nullptr : image && *image == entry.image;
}

int RasterProject::pending_encode_count() const {
    return static_cast<int>(std::count_if(_encodes->pending.begin(), _encodes->pending.end(),
                                          [](const auto& item) { return entry_unfinished(item.second); }));
}

void RasterProject::_queue_encode(const FrameKey& key, const ImageHandle& image) {
    auto job = std::make_shared<FrameEncodeJob>(QImage(*image));
    PendingFrameEncode& entry = _encodes->pending[key];
    // An encode of older pixels is not needed any more.
    if (entry.job) entry.job->claim();
    entry = PendingFrameEncode{job, _frame_revision(key), image, false, _encodes->next_order++};
    _encodes->start(job);
}

void RasterProject::_queue_left_keys() {
    if (!background_encodes || dirty.empty()) return;
    // Unbounded: the copies share the cached pixels, so queuing costs no memory.
    const std::set<FrameKey> busy = _protected_frame_keys(current_frame, {});
    for (const FrameKey& key : dirty) {
        if (busy.count(key) != 0) continue;
        auto it = _encodes->pending.find(key);
        if (it != _encodes->pending.end() && _encode_is_current(key, it->second)) continue;
        const ImageHandle* image = decoded.peek(key);
        if (!image || !*image) continue;
        _queue_encode(key, *image);
    }
}

void RasterProject::_resolve_encode(const FrameKey& key) {
    auto it = _encodes->pending.find(key);
    if (it == _encodes->pending.end()) return;
    const PendingFrameEncode entry = std::move(it->second);
    _encodes->pending.erase(it);
    if (entry.job->succeeded() && _encode_is_current(key, entry)) {
        // commit's effect: the drawing has not changed, so no revision rises.
        encoded.set(key, entry.job->bytes());
        dirty.erase(key);
        return;
    }
    // Dropped. An evicted image that is still the key's only unsaved copy goes
    // back to the cache, where the next trim takes care of it.
    if (entry.evicted && dirty.count(key) != 0 && !decoded.contains(key)) {
        decoded.put(key, entry.image, entry.image->sizeInBytes());
    }
}

void RasterProject::_take_finished_encodes() {
    std::vector<FrameKey> finished;
    for (const auto& [key, entry] : _encodes->pending) {
        if (entry.job->finished()) finished.push_back(key);
    }
    for (const FrameKey& key : finished) _resolve_encode(key);
}

void RasterProject::wait_for_encodes() {
    for (auto& [key, entry] : _encodes->pending) entry.job->wait();
    _take_finished_encodes();
}

void RasterProject::_settle_evicted_encodes() {
    for (auto& [key, entry] : _encodes->pending) {
        if (!entry.evicted) continue;
        if (dirty.count(key) != 0 && !decoded.contains(key)) {
            decoded.put(key, entry.image, entry.image->sizeInBytes());
            entry.evicted = false;
        }
    }
}

ImageHandle RasterProject::_evicted_encode_image(const FrameKey& key) const {
    auto it = _encodes->pending.find(key);
    if (it == _encodes->pending.end() || !it->second.evicted || dirty.count(key) == 0) return nullptr;
    return it->second.image;
}

void RasterProject::_evict_frames(const std::vector<FrameKey>& victims) {
    if (!background_encodes) {
        // Every dirty victim is encoded here, as a commit.
        _commit_frames(victims);
        for (const FrameKey& key : victims) decoded.erase(key);
        return;
    }
    const int bound = FrameEncodeQueue::capacity();
    for (const FrameKey& key : victims) {
        const ImageHandle* cached = decoded.peek(key);
        if (!cached || !*cached || dirty.count(key) == 0) {
            decoded.erase(key);
            continue;
        }
        const ImageHandle image = *cached;
        auto it = _encodes->pending.find(key);
        if (it != _encodes->pending.end() && it->second.job->finished()) {
            _resolve_encode(key);
            it = _encodes->pending.end();
            if (dirty.count(key) == 0) {
                decoded.erase(key);
                continue;
            }
        }
        if (it == _encodes->pending.end() || !_encode_is_current(key, it->second)) {
            _queue_encode(key, image);
        }
        // The images waiting outside the cache are bounded: beyond the bound
        // the oldest of them is waited for.
        for (;;) {
            auto oldest = _encodes->pending.end();
            int waiting = 0;
            for (auto it = _encodes->pending.begin(); it != _encodes->pending.end(); ++it) {
                if (!it->second.evicted || !entry_unfinished(it->second)) continue;
                ++waiting;
                if (oldest == _encodes->pending.end() || it->second.order < oldest->second.order) oldest = it;
            }
            if (waiting < bound) break;
            oldest->second.job->wait();
            _take_finished_encodes();
        }
        // Taking the finished encodes may have settled this key's own entry:
        // its bytes landed (the key is clean), or they were dropped and the
        // key, still dirty, needs a new encode before its image may go.
        auto own = _encodes->pending.find(key);
        if (own == _encodes->pending.end()) {
            if (dirty.count(key) == 0) {
                decoded.erase(key);
                continue;
            }
            _queue_encode(key, image);
            own = _encodes->pending.find(key);
        }
        own->second.evicted = true;
        decoded.erase(key);
    }
    if (memory_pressure_level == QLatin1String("critical")) {
        // Memory is short: the images waiting for their bytes do not outlive the trim.
        for (auto& [key, entry] : _encodes->pending) {
            if (entry.evicted) entry.job->wait();
        }
        _take_finished_encodes();
    }
}

}  // namespace ov
