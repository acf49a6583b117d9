#include "core/layers/frame_decode_ahead.h"

#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "core/layers/raster_project.h"
#include "core/monotonic_clock.h"
#include "core/numeric.h"
#include "core/thread_handoff.h"

namespace ov {

namespace {

constexpr int FULL_SCALE_KEY = 1000;
// The weight of the latest landing in the recent decode time.
constexpr double DECODE_TIME_WEIGHT = 0.25;

std::atomic<int> decoding{0};

int scale_key_for(double scale) {
    if (scale >= 0.98) return FULL_SCALE_KEY;
    return round_half_even(clamp(scale, 0.08, 1.0) * 1000.0);
}

}  // namespace

QImage read_scaled_png(const QByteArray& bytes, QSize target) {
    // The proxy of a drawing held decoded is its decoded image smoothly scaled;
    // read from the stored bytes it is made the same way, so a frame looks the
    // same whichever of the two its drawings happen to be in.
    bool undecodable = false;
    const QImage full = image_from_png(bytes, 0, 0, undecodable);
    if (undecodable || full.isNull()) return {};
    return full.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// One drawing's decode, shared by the pool's task and the queue.
struct FrameDecodeAhead::Job {
    enum State : int { QUEUED, RUNNING, FINISHED, DROPPED };

    Wanted wanted;
    QByteArray bytes;
    QSize target;  // empty: full size
    int width = 0, height = 0;
    // The revisions the bytes belong to; a result lands only while they hold.
    int frame_revision = 0;
    int layer_revision = 0;
    double handed = 0.0;  // clock seconds it went to the pool

    std::atomic<int> state{QUEUED};
    // Still asked for; a job no request names any more lands nothing. Read and
    // written on the project's thread only.
    bool wanted_still = true;
    QImage image;
    bool undecodable = false;
    std::mutex mutex;
    std::condition_variable done;

    void run() {
        int expected = QUEUED;
        if (!state.compare_exchange_strong(expected, RUNNING, std::memory_order_acq_rel)) return;
        decoding.fetch_add(1, std::memory_order_relaxed);
        try {
            if (target.isEmpty()) {
                image = image_from_png(bytes, width, height, undecodable);
            } else {
                image = read_scaled_png(bytes, target);
                if (!image.isNull()) image = image.convertToFormat(argb32());
            }
        } catch (...) {
            image = QImage();
        }
        bytes = QByteArray();
        decoding.fetch_sub(1, std::memory_order_relaxed);
        {
            std::lock_guard<std::mutex> lock(mutex);
            state.store(FINISHED, std::memory_order_release);
        }
        done.notify_all();
    }
    // A job that has not started never will; false once it has.
    bool drop() {
        int expected = QUEUED;
        return state.compare_exchange_strong(expected, DROPPED, std::memory_order_acq_rel);
    }
    bool settled() const {
        const int s = state.load(std::memory_order_acquire);
        return s == FINISHED || s == DROPPED;
    }
    void wait() {
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [this] { return settled(); });
    }
};

// The workers' only way back; cut when the queue goes.
struct FrameDecodeAhead::Link {
    std::mutex mutex;
    PostedCalls* receiver = nullptr;
    FrameDecodeAhead* owner = nullptr;
};

FrameDecodeAhead::FrameDecodeAhead(RasterProject& project)
    : _project(project), _receiver(std::make_unique<PostedCalls>()), _link(std::make_shared<Link>()) {
    _link->receiver = _receiver.get();
    _link->owner = this;
}

FrameDecodeAhead::~FrameDecodeAhead() {
    {
        std::lock_guard<std::mutex> lock(_link->mutex);
        _link->receiver = nullptr;
        _link->owner = nullptr;
    }
    _waiting.clear();
    for (const auto& job : _running) job->drop();
    for (const auto& job : _running) job->wait();
    // Drops the deliveries already posted.
    _receiver.reset();
}

QThreadPool& FrameDecodeAhead::pool() {
    // Its own threads: a playback's decodes neither wait behind the background
    // encodes nor hold up the fan-outs of one GUI call on the global pool.
    return own_pool<FrameDecodeAhead>();
}

int FrameDecodeAhead::_running_limit() const {
    if (_project.memory_pressure_level == QLatin1String("critical")) return 0;
    if (_project.memory_pressure_level == QLatin1String("constrained")) return 1;
    return pool().maxThreadCount();
}

std::vector<FrameDecodeAhead::Wanted> FrameDecodeAhead::_drawings_at(int frame, int scale_key) {
    std::vector<Wanted> out;
    // Frames with off-canvas tiles paint their layers from full-size drawings.
    if (_project.has_offcanvas(frame)) scale_key = FULL_SCALE_KEY;
    for (const auto& item : _project.layers) {
        const Layer& layer = *item;
        if (layer.layer_type != QLatin1String("raster") || !_project.effective_layer_visible(layer)) continue;
        if (!(_project.effective_layer_opacity(layer) > 0.0)) continue;
        const std::optional<int> held = _project.source_frame(layer.id, frame);
        if (!held) continue;
        out.push_back({FrameKey{*held, layer.id}, scale_key});
    }
    return out;
}

RasterProxyKey FrameDecodeAhead::_proxy_key(const Wanted& wanted) const {
    const FrameKey& key = wanted.key;
    const Layer* owner = _project.layer(key.layer_id);
    return RasterProxyKey{key.frame, key.layer_id, wanted.scale_key, _project._frame_revision(key),
                          owner ? owner->revision : 0};
}

bool FrameDecodeAhead::_cached(const Wanted& wanted) {
    const FrameKey& key = wanted.key;
    // A decoded or dirty drawing is scaled from its image, never read again.
    if (_project.decoded.peek(key) || _project._evicted_encode_image(key)) return true;
    if (!_project.encoded.contains(key)) return true;  // nothing stored: an empty image
    if (wanted.scale_key == FULL_SCALE_KEY) return false;
    return _project.raster_proxy_cache.contains(_proxy_key(wanted));
}

void FrameDecodeAhead::_keep_window_newest(const std::vector<int>& frames, std::size_t count, int scale_key) {
    if (scale_key == FULL_SCALE_KEY) return;
    // The cache drops its least recently used proxies first: those of the
    // frames already shown go before any the window still needs, and within
    // the window the farthest frame goes before the nearest.
    for (std::size_t i = count; i-- > 0;) {
        for (const Wanted& wanted : _drawings_at(frames[i], scale_key))
            _project.raster_proxy_cache.get(_proxy_key(wanted));
    }
}

bool FrameDecodeAhead::_known(const Wanted& wanted) const {
    const auto same = [&](const Wanted& other) {
        return other.key == wanted.key && other.scale_key == wanted.scale_key;
    };
    if (std::any_of(_waiting.begin(), _waiting.end(), same)) return true;
    return std::any_of(_running.begin(), _running.end(),
                       [&](const auto& job) { return job->wanted_still && same(job->wanted); });
}

int FrameDecodeAhead::_drawings_per_frame(int scale_key) {
    return std::max<int>(1, static_cast<int>(_drawings_at(_project.current_frame, scale_key).size()));
}

int FrameDecodeAhead::frames_cached_at_once(double scale) {
    const int scale_key = scale_key_for(scale);
    const int drawings = _drawings_per_frame(scale_key);
    if (scale_key == FULL_SCALE_KEY) {
        const RasterProject::CacheBudgets budgets = _project.cache_budgets();
        const std::int64_t image_bytes = std::int64_t(_project.width) * _project.height * 4;
        const std::int64_t by_bytes = budgets.decoded_bytes / std::max<std::int64_t>(1, image_bytes * drawings);
        const std::int64_t by_entries = budgets.decoded_entries / drawings;
        // An eviction pass keeps only the frames within its radius of the playhead.
        return static_cast<int>(std::min({by_bytes, by_entries, std::int64_t(budgets.radius) + 1}));
    }
    const auto [max_entries, max_bytes] = _project.raster_proxy_cache_limits();
    const double s = scale_key / 1000.0;
    const std::int64_t proxy_bytes = std::int64_t(std::max(1, round_half_even(_project.width * s))) *
                                     std::max(1, round_half_even(_project.height * s)) * 4;
    return static_cast<int>(std::min(max_entries / drawings, max_bytes / (proxy_bytes * drawings)));
}

int FrameDecodeAhead::frames_keeping_workers_busy(double scale) {
    const int fit = std::max(1, frames_cached_at_once(scale));
    const int workers = std::max(1, _running_limit());
    const int drawings = _drawings_per_frame(scale_key_for(scale));
    return std::min(fit - 1, std::max(1, (workers + drawings - 1) / drawings));
}

int FrameDecodeAhead::frames_passed_while_decoding(double scale, double fps) {
    if (!(_decode_seconds > 0.0) || !(fps > 0.0)) return 0;
    // A frame with more drawings than may run at once decodes in turns.
    const int workers = std::max(1, _running_limit());
    const int drawings = _drawings_per_frame(scale_key_for(scale));
    const double frame_seconds = _decode_seconds * ((drawings + workers - 1) / workers);
    return static_cast<int>(std::clamp(std::floor(frame_seconds * fps + 1e-9), 0.0, 1e6));
}

void FrameDecodeAhead::request(const std::vector<int>& frames, double scale, int frames_ahead, int lead) {
    if (_running_limit() == 0) {
        cancel();
        return;
    }
    const int scale_key = scale_key_for(scale);
    // The frame about to be shown stays in the caches beside those ahead of it.
    const std::size_t window = std::min<std::size_t>(frames.size(), std::max(1, frames_cached_at_once(scale)));
    const std::size_t first = window == 0 ? 0 : std::min<std::size_t>(std::max(0, lead), window - 1);
    const std::size_t count = std::min<std::size_t>(window, first + std::max(0, frames_ahead) + 1);
    _keep_window_newest(frames, count, scale_key);
    std::vector<Wanted> next;
    std::vector<std::shared_ptr<Job>> still_running;
    for (std::size_t i = 0; i < count; ++i) {
        std::vector<std::shared_ptr<Job>> frame_running;
        bool frame_unstarted = false;
        for (const Wanted& wanted : _drawings_at(frames[i], scale_key)) {
            const auto same = [&](const Wanted& other) {
                return other.key == wanted.key && other.scale_key == wanted.scale_key;
            };
            if (std::any_of(next.begin(), next.end(), same) || _cached(wanted)) continue;
            const auto running =
                std::find_if(_running.begin(), _running.end(), [&](const auto& job) { return same(job->wanted); });
            if (running != _running.end()) {
                frame_running.push_back(*running);
                continue;
            }
            frame_unstarted = true;
            if (i >= first) next.push_back(wanted);
        }
        // A frame passed before a decode would land is shown only when every
        // drawing it still lacks is already running.
        if (i >= first || !frame_unstarted)
            still_running.insert(still_running.end(), frame_running.begin(), frame_running.end());
    }
    // A running decode the request no longer names finishes unseen.
    for (const auto& job : _running) {
        job->wanted_still = std::find(still_running.begin(), still_running.end(), job) != still_running.end();
    }
    _waiting = std::move(next);
    _start_more();
}

void FrameDecodeAhead::cancel() {
    _waiting.clear();
    for (const auto& job : _running) {
        job->drop();
        job->wanted_still = false;
    }
}

bool FrameDecodeAhead::pending(int frame, double scale) {
    if (_waiting.empty() && _running.empty()) return false;
    for (const Wanted& wanted : _drawings_at(frame, scale_key_for(scale))) {
        if (_known(wanted)) return true;
    }
    return false;
}

bool FrameDecodeAhead::ready(int frame, double scale) {
    for (const Wanted& wanted : _drawings_at(frame, scale_key_for(scale))) {
        if (!_cached(wanted)) return false;
    }
    return true;
}

int FrameDecodeAhead::decoding_now() { return decoding.load(std::memory_order_relaxed); }

int FrameDecodeAhead::in_flight() const {
    const auto live =
        std::count_if(_running.begin(), _running.end(), [](const auto& job) { return job->wanted_still; });
    return static_cast<int>(_waiting.size() + live);
}

void FrameDecodeAhead::_start_more() {
    const int limit = _running_limit();
    if (limit == 0) {
        cancel();
        return;
    }
    std::size_t taken = 0;
    while (taken < _waiting.size() && static_cast<int>(_running.size()) < limit) {
        const Wanted wanted = _waiting[taken++];
        if (_cached(wanted)) continue;
        auto job = std::make_shared<Job>();
        job->wanted = wanted;
        job->bytes = _project._stored_frame_bytes(wanted.key);
        if (job->bytes.isEmpty()) continue;  // unreadable: the paint shows it empty and notes it
        job->width = _project.width;
        job->height = _project.height;
        if (wanted.scale_key != FULL_SCALE_KEY) {
            const double s = wanted.scale_key / 1000.0;
            job->target = QSize(std::max(1, round_half_even(_project.width * s)),
                                std::max(1, round_half_even(_project.height * s)));
        }
        job->frame_revision = _project._frame_revision(wanted.key);
        const Layer* owner = _project.layer(wanted.key.layer_id);
        job->layer_revision = owner ? owner->revision : 0;
        job->handed = monotonic_seconds();
        _running.push_back(job);
        start_on_pool(pool(), [job, link = _link] {
            job->run();
            std::lock_guard<std::mutex> lock(link->mutex);
            if (!link->receiver) return;
            FrameDecodeAhead* owner = link->owner;
            link->receiver->post([owner] {
                try {
                    owner->_land(true);
                } catch (...) {
                    // The drawing is decoded again where it is needed.
                }
            });
        });
    }
    _waiting.erase(_waiting.begin(), _waiting.begin() + static_cast<std::ptrdiff_t>(taken));
}

void FrameDecodeAhead::_land(bool timed) {
    std::vector<std::shared_ptr<Job>> finished;
    std::erase_if(_running, [&](const std::shared_ptr<Job>& job) {
        if (!job->settled()) return false;
        if (job->state.load(std::memory_order_acquire) == Job::FINISHED) finished.push_back(job);
        return true;
    });
    if (timed && !finished.empty()) {
        const double now = monotonic_seconds();
        for (const auto& job : finished) {
            const double took = std::max(0.0, now - job->handed);
            _decode_seconds =
                _decode_seconds > 0.0 ? _decode_seconds * (1.0 - DECODE_TIME_WEIGHT) + took * DECODE_TIME_WEIGHT : took;
        }
    }
    for (const auto& job : finished) {
        const FrameKey& key = job->wanted.key;
        const Layer* owner = _project.layer(key.layer_id);
        if (!job->wanted_still || !owner || owner->revision != job->layer_revision ||
            _project._frame_revision(key) != job->frame_revision || job->image.isNull() || _cached(job->wanted)) {
            continue;
        }
        if (job->wanted.scale_key == FULL_SCALE_KEY) {
            if (job->undecodable) _project._note_unreadable_frame(key);
            _project._decode_with(key, std::make_shared<QImage>(std::move(job->image)));
        } else {
            _project._store_raster_proxy(RasterProxyKey{key.frame, key.layer_id, job->wanted.scale_key,
                                                        job->frame_revision, job->layer_revision},
                                         job->image);
        }
    }
    _start_more();
    if (!finished.empty() && landed) landed();
}

void FrameDecodeAhead::finish(int frame, double scale) {
    if (_waiting.empty() && _running.empty()) return;
    const std::vector<Wanted> needed = _drawings_at(frame, scale_key_for(scale));
    const auto is_needed = [&](const Wanted& wanted) {
        return std::any_of(needed.begin(), needed.end(), [&](const Wanted& other) {
            return other.key == wanted.key && other.scale_key == wanted.scale_key;
        });
    };
    std::stable_partition(_waiting.begin(), _waiting.end(), is_needed);
    _land(false);
    while (true) {
        std::vector<std::shared_ptr<Job>> mine;
        for (const auto& job : _running) {
            if (job->wanted_still && is_needed(job->wanted)) mine.push_back(job);
        }
        const bool queued = std::any_of(_waiting.begin(), _waiting.end(), is_needed);
        if (mine.empty() && !queued) return;
        if (!mine.empty()) {
            for (const auto& job : mine) job->wait();
        } else if (!_running.empty()) {
            // Every slot is taken by later frames: the first to end frees one.
            const std::shared_ptr<Job> first = _running.front();
            first->wait();
        } else {
            return;  // nothing can start (critical pressure dropped the queue)
        }
        _land(false);
    }
}

void FrameDecodeAhead::wait() {
    while (!_running.empty() || !_waiting.empty()) {
        const std::vector<std::shared_ptr<Job>> running = _running;
        for (const auto& job : running) job->wait();
        _land(false);
        if (_running_limit() == 0) break;
    }
}

}  // namespace ov
