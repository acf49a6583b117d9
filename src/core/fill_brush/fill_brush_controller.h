#pragma once
// Computes fill masks on one worker thread and delivers only the newest
// request's outcome, posted to the controller's thread.

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRunnable>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "core/fill_brush/fill_brush_mask.h"
#include "core/thread_handoff.h"

namespace ov {

// The options of one request; the canvas passes threshold 0..100, gap_close
// 0..8, expand 0..12 and feather 0..12.
struct FillOptions {
    int threshold = 18;
    int gap_close = 0;
    bool contiguous = true;
    int expand = 1;
    int feather = 0;
};

using FillResultPtr = std::shared_ptr<const FillBrushResult>;
// Computes one request's mask on the worker thread; must be safe to call there.
using FillMaskBuilder =
    std::function<std::optional<FillBrushResult>(const QImage& reference, const QList<QPointF>& points,
                                                 const FillOptions& options)>;

// Lives on the requesting thread: the task posts its outcome here, and the
// signals go out on that thread.
class _FillTaskSignals : public PostedCalls {
    Q_OBJECT
public:
    using PostedCalls::PostedCalls;
Q_SIGNALS:
    void finished(int request_id, ov::FillResultPtr result);
    void failed(int request_id, QString text);
};

class _FillBrushTask : public QRunnable {
public:
    _FillBrushTask(std::shared_ptr<const std::atomic_bool> controller_alive, int request_id, QImage reference,
                   QList<QPointF> points, FillOptions options, FillMaskBuilder builder, _FillTaskSignals* signals);
    ~_FillBrushTask() override;
    void run() override;

    // Cleared by the controller's destructor: the only link back to it.
    const std::shared_ptr<const std::atomic_bool> controller_alive;
    const int request_id;
    const QImage reference;
    const QList<QPointF> points;
    const FillOptions options;
    const FillMaskBuilder builder;
    _FillTaskSignals* const signals;
};

class FillBrushController : public QObject {
    Q_OBJECT
public:
    explicit FillBrushController(QObject* parent = nullptr);
    // builder replaces build_fill_brush_mask for every request.
    explicit FillBrushController(FillMaskBuilder builder, QObject* parent = nullptr);
    // Waits for the queued and running tasks; none of them delivers afterwards.
    ~FillBrushController() override;

    // Queues a fill of copies of reference and points; returns the request
    // id (1, 2, 3, ...). The outcome arrives later through the event loop.
    int request_fill(const QImage& reference, const QList<QPointF>& points, const FillOptions& options = {});

Q_SIGNALS:
    // result is null when no region was found.
    void fill_ready(int request_id, ov::FillResultPtr result);
    void failed(QString text);

private:
    void _task_finished(int request_id, ov::FillResultPtr result);
    void _task_failed(int request_id, QString text);

    FillMaskBuilder _builder;
    std::shared_ptr<std::atomic_bool> _alive;
    int _request_id = 0;
    int _active_request_id = 0;
    // Each task is held until its outcome is handled; the pool's copy keeps it
    // alive until its run has returned.
    std::map<int, std::shared_ptr<_FillBrushTask>> _tasks;

public:
    // One worker thread. Declared last so that it is destroyed first.
    QThreadPool pool;
};

}  // namespace ov
