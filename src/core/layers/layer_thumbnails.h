#pragma once
// Decodes the held drawings that layer thumbnails need on a pool, side by
// side within the project's transient decode budget, and lands each in the
// project's decoded cache on the project's thread, as its own decode() would.
// The workers get the stored bytes and give back an image; they never touch
// the project. A drawing is asked for at most once per revision. A request
// may instead ask for a small image made from the drawing on the worker; the
// drawing itself is then never cached.

#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "core/layers/helpers.h"

class QThreadPool;

namespace ov {

class PostedCalls;
class RasterProject;

class ThumbnailDecodes {
public:
    // Makes a small image from the decoded drawing on a worker; touches
    // nothing shared.
    using Finish = std::function<QImage(const QImage&)>;

    explicit ThumbnailDecodes(RasterProject& project);
    // Drops the queued decodes and waits for the running ones; nothing lands
    // after it.
    ~ThumbnailDecodes();
    ThumbnailDecodes(const ThumbnailDecodes&) = delete;
    ThumbnailDecodes& operator=(const ThumbnailDecodes&) = delete;

    // Whether a decode() of the key would read stored bytes: they exist and
    // the key is neither decoded nor waiting for its encode.
    bool needs_decode(const FrameKey& key);
    // Queues the key's decode unless it is queued or running for the key's
    // current revisions, and starts what the pressure allows: as many at once
    // as the project's side-by-side decodes, one at "constrained", none at
    // "critical" (they wait there). False when the key is to be read where
    // it is needed instead: its decode failed here for these revisions.
    // `tag` comes back with the landing, as given by the request that queued
    // the decode.
    bool request(const FrameKey& key, const QString& tag = {}, Finish finish = {});
    // Whether the key's decode for its current revisions is queued or running.
    bool pending(const FrameKey& key);
    // Decodes queued or running.
    int in_flight() const { return static_cast<int>(_waiting.size() + _running.size()); }
    // Decodes handed to the pool and not yet landed.
    int running() const { return static_cast<int>(_running.size()); }
    // Starts the queued decodes the pressure allows now.
    void resume();
    // How many decodes run at once at the project's pressure.
    int running_limit() const;
    // Decodes inside a worker right now, across every project.
    static int decoding_now();
    // Blocks until nothing runs, landing every result; queued decodes that the
    // pressure holds back stay queued (tests and shutdown paths).
    void wait();

    // Called on the project's thread after the key's decode has landed: in
    // the decoded cache, or as `finished` when the request gave a finisher.
    // Also called, `finished` null, when the result was dropped because the
    // drawing changed meanwhile or the decode failed.
    std::function<void(const FrameKey& key, const QString& tag, const QImage& finished)> landed;

private:
    struct Job;
    struct Link;
    struct Wanted {
        FrameKey key;
        int frame_revision = 0;
        int layer_revision = 0;
        bool operator==(const Wanted&) const = default;
    };
    struct Queued {
        Wanted wanted;
        QString tag;
        Finish finish;
    };

    static QThreadPool& pool();
    Wanted _wanted(const FrameKey& key) const;
    void _start_more();
    void _land(const std::shared_ptr<Job>& job);

    RasterProject& _project;
    std::vector<Queued> _waiting;
    std::vector<Wanted> _failed;
    std::vector<std::shared_ptr<Job>> _running;
    std::unique_ptr<PostedCalls> _receiver;
    std::shared_ptr<Link> _link;
};

}  // namespace ov
