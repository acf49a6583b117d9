#include "core/layers/layer_thumbnails.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "core/layers/raster_project.h"
#include "core/thread_handoff.h"

namespace ov {

namespace {

std::atomic<int> decoding{0};

}  // namespace

// One drawing's decode. The worker writes the image; the project's thread
// reads it once the landing call, posted after the write, runs.
struct ThumbnailDecodes::Job {
    Queued queued;
    QByteArray bytes;
    int width = 0, height = 0;
    QImage image;
    QImage finished;
    bool undecodable = false;
    bool failed = false;
};

// The workers' only way back; cut when the queue goes.
struct ThumbnailDecodes::Link {
    std::mutex mutex;
    std::condition_variable idle;
    int unfinished = 0;  // tasks handed to the pool that have not returned
    PostedCalls* receiver = nullptr;
    ThumbnailDecodes* owner = nullptr;
};

ThumbnailDecodes::ThumbnailDecodes(RasterProject& project)
    : _project(project), _receiver(std::make_unique<PostedCalls>()), _link(std::make_shared<Link>()) {
    _link->receiver = _receiver.get();
    _link->owner = this;
}

ThumbnailDecodes::~ThumbnailDecodes() {
    _waiting.clear();
    {
        std::unique_lock<std::mutex> lock(_link->mutex);
        _link->receiver = nullptr;
        _link->owner = nullptr;
        // A task not started yet returns at once; a running one finishes its decode.
        _link->idle.wait(lock, [this] { return _link->unfinished == 0; });
    }
    // Drops the landings already posted.
    _receiver.reset();
}

QThreadPool& ThumbnailDecodes::pool() {
    // Its own threads: the thumbnails neither wait behind nor hold up the
    // background encodes, the decodes ahead of the playhead or the fan-outs
    // of one call on the global pool.
    return own_pool<ThumbnailDecodes>();
}

ThumbnailDecodes::Wanted ThumbnailDecodes::_wanted(const FrameKey& key) const {
    Wanted wanted{key};
    const auto revision = _project.frame_revisions.find(key);
    if (revision != _project.frame_revisions.end()) wanted.frame_revision = revision->second;
    if (const Layer* owner = _project.layer(key.layer_id)) wanted.layer_revision = owner->revision;
    return wanted;
}

bool ThumbnailDecodes::needs_decode(const FrameKey& key) {
    return !_project.decoded.peek(key) && !_project._evicted_encode_image(key) && _project.encoded.contains(key);
}

int ThumbnailDecodes::running_limit() const {
    if (_project.memory_pressure_level == QLatin1String("critical")) return 0;
    return std::min(_project.side_by_side_decodes(), pool().maxThreadCount());
}

bool ThumbnailDecodes::pending(const FrameKey& key) {
    const Wanted wanted = _wanted(key);
    if (std::any_of(_waiting.begin(), _waiting.end(), [&](const Queued& queued) { return queued.wanted == wanted; }))
        return true;
    return std::any_of(_running.begin(), _running.end(), [&](const auto& job) { return job->queued.wanted == wanted; });
}

bool ThumbnailDecodes::request(const FrameKey& key, const QString& tag, Finish finish) {
    if (pending(key)) return true;
    const Wanted wanted = _wanted(key);
    if (std::find(_failed.begin(), _failed.end(), wanted) != _failed.end()) return false;
    _waiting.push_back({wanted, tag, std::move(finish)});
    _start_more();
    return true;
}

void ThumbnailDecodes::resume() { _start_more(); }

int ThumbnailDecodes::decoding_now() { return decoding.load(std::memory_order_relaxed); }

void ThumbnailDecodes::_start_more() {
    const int limit = running_limit();
    std::size_t taken = 0;
    while (taken < _waiting.size() && static_cast<int>(_running.size()) < limit) {
        auto job = std::make_shared<Job>();
        job->queued = std::move(_waiting[taken++]);
        // Bytes that cannot be read are noted here and decode to a transparent
        // image, as decode() would give.
        job->bytes = _project._stored_frame_bytes(job->queued.wanted.key);
        job->width = _project.width;
        job->height = _project.height;
        _running.push_back(job);
        {
            std::lock_guard<std::mutex> lock(_link->mutex);
            ++_link->unfinished;
        }
        start_on_pool(pool(), [job, link = _link] {
            bool wanted = false;
            {
                std::lock_guard<std::mutex> lock(link->mutex);
                wanted = link->receiver != nullptr;
            }
            if (wanted) {
                decoding.fetch_add(1, std::memory_order_relaxed);
                try {
                    job->image = image_from_png(job->bytes, job->width, job->height, job->undecodable);
                    if (job->queued.finish) {
                        job->finished = job->queued.finish(job->image);
                        job->image = QImage();
                    }
                } catch (...) {
                    job->failed = true;
                }
                job->bytes = QByteArray();
                decoding.fetch_sub(1, std::memory_order_relaxed);
            }
            std::lock_guard<std::mutex> lock(link->mutex);
            if (link->receiver) {
                ThumbnailDecodes* owner = link->owner;
                link->receiver->post([owner, job] { owner->_land(job); });
            }
            --link->unfinished;
            link->idle.notify_all();
        });
    }
    _waiting.erase(_waiting.begin(), _waiting.begin() + static_cast<std::ptrdiff_t>(taken));
}

void ThumbnailDecodes::_land(const std::shared_ptr<Job>& job) {
    std::erase(_running, job);
    const Wanted& wanted = job->queued.wanted;
    const FrameKey& key = wanted.key;
    QImage finished;
    try {
        if (job->failed) {
            // Read where it is needed, on the project's thread, from now on.
            _failed.push_back(wanted);
        } else if (_wanted(key) == wanted) {
            if (job->undecodable) _project._note_unreadable_frame(key);
            if (job->queued.finish) {
                finished = std::move(job->finished);
            } else if (needs_decode(key)) {
                _project._decode_with(key, std::make_shared<QImage>(std::move(job->image)));
            }
        }
        _start_more();
    } catch (...) {
        // The drawing is decoded again where it is needed.
        _failed.push_back(wanted);
    }
    job->image = QImage();
    job->finished = QImage();
    if (landed) landed(key, job->queued.tag, finished);
}

void ThumbnailDecodes::wait() {
    while (!_running.empty()) {
        {
            std::unique_lock<std::mutex> lock(_link->mutex);
            _link->idle.wait(lock, [this] { return _link->unfinished == 0; });
        }
        // Every finished decode has posted its landing by now.
        QCoreApplication::sendPostedEvents(_receiver.get());
    }
}

}  // namespace ov
