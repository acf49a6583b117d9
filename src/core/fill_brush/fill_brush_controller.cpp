#include "core/fill_brush/fill_brush_controller.h"

#include <exception>
#include <utility>

namespace ov {

namespace {

std::optional<FillBrushResult> default_builder(const QImage& reference, const QList<QPointF>& points,
                                               const FillOptions& o) {
    return build_fill_brush_mask(reference, points, o.threshold, o.gap_close, o.contiguous, o.expand, o.feather);
}

}  // namespace

_FillBrushTask::_FillBrushTask(std::shared_ptr<const std::atomic_bool> controller_alive, int request_id,
                               QImage reference, QList<QPointF> points, FillOptions options, FillMaskBuilder builder,
                               _FillTaskSignals* signals)
    : controller_alive(std::move(controller_alive)),
      request_id(request_id),
      reference(std::move(reference)),
      points(std::move(points)),
      options(options),
      builder(std::move(builder)),
      signals(signals) {
    setAutoDelete(false);
}

_FillBrushTask::~_FillBrushTask() {
    // The last owner may be the worker thread; deletion then happens on the
    // signals object's own thread. The controller outlives every task, so the
    // object is still there.
    signals->deleteLater();
}

void _FillBrushTask::run() {
    if (!controller_alive->load()) return;
    FillResultPtr result;
    QString error;
    bool ok = true;
    try {
        if (std::optional<FillBrushResult> mask = builder(reference, points, options)) {
            result = std::make_shared<const FillBrushResult>(std::move(*mask));
        }
    } catch (const std::exception& e) {
        ok = false;
        error = QString::fromUtf8(e.what());
    } catch (...) {
        ok = false;
        error = QStringLiteral("Unknown error while computing the fill");
    }
    if (!controller_alive->load()) return;
    _FillTaskSignals* const to = signals;
    const int id = request_id;
    if (ok) {
        to->post([to, id, result = std::move(result)] { Q_EMIT to->finished(id, result); });
    } else {
        to->post([to, id, error] { Q_EMIT to->failed(id, error); });
    }
}

FillBrushController::FillBrushController(QObject* parent) : FillBrushController(default_builder, parent) {}

FillBrushController::FillBrushController(FillMaskBuilder builder, QObject* parent)
    : QObject(parent),
      _builder(builder ? std::move(builder) : FillMaskBuilder(default_builder)),
      _alive(std::make_shared<std::atomic_bool>(true)) {
    qRegisterMetaType<ov::FillResultPtr>("ov::FillResultPtr");
    pool.setMaxThreadCount(1);
}

FillBrushController::~FillBrushController() {
    // Tasks that start from now on return at once; running ones stop before
    // signalling. Posted outcomes are discarded with this object.
    _alive->store(false);
    pool.waitForDone();
    _tasks.clear();
}

int FillBrushController::request_fill(const QImage& reference, const QList<QPointF>& points,
                                      const FillOptions& options) {
    const int id = ++_request_id;
    _active_request_id = id;
    auto* signals = new _FillTaskSignals(this);
    // The task's reference is a snapshot taken here without copying 64 MB on
    // the GUI thread: QImage copies share pixels, and whichever copy is
    // written first gets pixels of its own (the count is atomic), so later
    // painting on the caller's image never reaches the task's.
    auto task = std::make_shared<_FillBrushTask>(_alive, id, reference,
                                                 QList<QPointF>(points.cbegin(), points.cend()), options, _builder,
                                                 signals);
    connect(signals, &_FillTaskSignals::finished, this, &FillBrushController::_task_finished);
    connect(signals, &_FillTaskSignals::failed, this, &FillBrushController::_task_failed);
    _tasks[id] = task;
    // The pool's copy keeps the task alive until run() has returned, even
    // when its outcome has already been handled here.
    start_on_pool(pool, [task] { task->run(); });
    return id;
}

void FillBrushController::_task_finished(int request_id, ov::FillResultPtr result) {
    _tasks.erase(request_id);
    if (request_id != _active_request_id) return;
    Q_EMIT fill_ready(request_id, std::move(result));
}

void FillBrushController::_task_failed(int request_id, QString text) {
    _tasks.erase(request_id);
    if (request_id != _active_request_id) return;
    Q_EMIT failed(text);
}

}  // namespace ov
