#pragma once
// Decodes the drawings of the frames about to be shown on a pool, ahead of the
// playhead, and puts them into the project's caches on the project's thread.
// The workers get the stored bytes and give back an image; they never touch
// the project. A frame's drawings at a scale are either cached, on their way
// (queued or running here), or neither.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <functional>
#include <memory>
#include <vector>

#include "core/layers/cache_keys.h"
#include "core/layers/helpers.h"

class QThreadPool;

namespace ov {

class PostedCalls;
class RasterProject;

// The stored PNG read straight at `target` size; null when it does not decode.
// A drawing's proxy is made this way wherever it is made.
QImage read_scaled_png(const QByteArray& bytes, QSize target);

class FrameDecodeAhead {
public:
    explicit FrameDecodeAhead(RasterProject& project);
    // Drops the queued decodes and waits for the running ones; nothing lands
    // after it.
    ~FrameDecodeAhead();
    FrameDecodeAhead(const FrameDecodeAhead&) = delete;
    FrameDecodeAhead& operator=(const FrameDecodeAhead&) = delete;

    // Decodes the drawings shown at `frames` (in the order they will be
    // shown) at `scale` of the canvas, full size from 0.98 on: the frame at
    // `lead` and at most `frames_ahead` after it, fewer when the caches cannot
    // hold them all with the frames before it. The first `lead` frames are
    // passed before a decode would land: none is queued for them, and the
    // running decodes of those that need no other go on. Replaces the
    // previous request: a queued decode it no longer names is dropped.
    // Nothing is queued at "critical" pressure, and one decode runs at a time
    // at "constrained".
    void request(const std::vector<int>& frames, double scale, int frames_ahead, int lead = 0);
    // Drops every queued decode; running ones finish and their results are dropped.
    void cancel();
    // Whether a drawing shown at the frame at that scale is queued or decoding.
    bool pending(int frame, double scale);
    // Whether every drawing shown at the frame at that scale is in the caches.
    bool ready(int frame, double scale);
    // Decodes queued or running.
    int in_flight() const;
    // Decodes handed to the pool and not yet settled.
    int running() const { return static_cast<int>(_running.size()); }
    // Decodes inside a worker right now, across every project.
    static int decoding_now();
    // Blocks until nothing runs, landing every result (tests and shutdown paths).
    void wait();
    // Lands the results that are in, starts the frame's queued decodes before
    // the others and waits for its running ones: afterwards no drawing shown
    // at the frame at that scale is on its way, and those decoded here are in
    // the caches. The decodes ahead of it go on.
    void finish(int frame, double scale);

    // How many frames' drawings at the scale the caches hold at once.
    int frames_cached_at_once(double scale);
    // How many frames after the one on show keep every decode that may run
    // busy: one per worker, at least one frame, no more than the caches hold
    // beside the frame on show.
    int frames_keeping_workers_busy(double scale);
    // How many frames a playhead at `fps` passes while one frame's drawings
    // decode, from the time the recent decodes took from being handed to the
    // pool to landing; 0 before any has landed.
    int frames_passed_while_decoding(double scale, double fps);

    // Called on the project's thread after results have landed in the caches.
    std::function<void()> landed;

private:
    struct Job;
    struct Link;
    struct Wanted {
        FrameKey key;
        int scale_key = 0;  // 1000: full size
    };

    static QThreadPool& pool();
    std::vector<Wanted> _drawings_at(int frame, int scale_key);
    bool _cached(const Wanted& wanted);
    RasterProxyKey _proxy_key(const Wanted& wanted) const;
    // Marks the cached proxies of frames[0..count) most recently used, nearest frame last.
    void _keep_window_newest(const std::vector<int>& frames, std::size_t count, int scale_key);
    bool _known(const Wanted& wanted) const;
    void _start_more();
    // `timed`: delivered by the event loop, so the landing times the decodes;
    // a blocking wait's landing says only when someone waited.
    void _land(bool timed);
    int _running_limit() const;
    int _drawings_per_frame(int scale_key);

    RasterProject& _project;
    std::vector<Wanted> _waiting;
    std::vector<std::shared_ptr<Job>> _running;
    std::unique_ptr<PostedCalls> _receiver;
    std::shared_ptr<Link> _link;
    double _decode_seconds = 0.0;
};

}  // namespace ov
