/*
 * Runs fill requests through a controller with one worker thread and checks which outcomes come
 * back to the thread that asked. A request gets a rising id, is computed on the worker and comes
 * back through the event loop as either a result or a failure text. The tests therefore spin
 * events after the work is done, and count signals to show that superseded requests stay silent.
 * Builders passed in place of the real one throw, block on a gate or count calls, which makes the
 * order of work and teardown controllable. One test runs a task directly, without a controller or
 * pool.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/errors.h"
#include "core/fill_brush/fill_brush_controller.h"

namespace ov {
namespace {

// Milliseconds, an upper bound only: a wait ends as soon as its condition holds. The gate uses it
// too, so a blocked worker resumes after ten seconds even if nobody opens it.
constexpr int WAIT_MS = 10000;

// A one-way gate the worker waits at; every wait is bounded.
class Gate {
public:
    void open() {
        std::lock_guard lock(_mutex);
        _open = true;
        _changed.notify_all();
    }
    // Returns false on timeout. The predicate is checked before sleeping, so a gate opened earlier
    // lets the worker straight through, and a spurious wakeup goes back to waiting. The builders
    // below ignore the result and compute either way.
    bool wait() {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, std::chrono::milliseconds(WAIT_MS), [this] { return _open; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _open = false;
};

// 32 x 32 transparent with a closed outline around (8,8)-(23,23).
QImage outlined() {
    QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size and format starts with uninitialised pixels, so the clear has to
    // come before painting.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setPen(QPen(Qt::black, 1));
    // A one-pixel pen makes drawRect cover one pixel more than the given size: columns and rows 8
    // to 23. That leaves 15 * 4 = 60 outline pixels and an interior of 14 * 14 = 196, from 9 to
    // 22, which the pixel counts below rely on.
    p.drawRect(8, 8, 15, 15);
    return img;
}

// Argument 0 of the signal is the request id and argument 1 the result; i picks the emission,
// counted from the first.
int delivered_id(const QSignalSpy& spy, int i = 0) { return spy.at(i).at(0).toInt(); }
FillResultPtr delivered_result(const QSignalSpy& spy, int i = 0) { return spy.at(i).at(1).value<FillResultPtr>(); }

TEST(FillBrushControllerTest, OnlyTheNewestRequestIsDeliveredOnTheGuiThread) {
    FillBrushController controller;
    EXPECT_EQ(controller.pool.maxThreadCount(), 1);
    QSignalSpy ready(&controller, &FillBrushController::fill_ready);
    QSignalSpy failed(&controller, &FillBrushController::failed);
    QThread* delivered_on = nullptr;
    QObject::connect(&controller, &FillBrushController::fill_ready, &controller,
                     [&] { delivered_on = QThread::currentThread(); });

    const QImage art = outlined();
    EXPECT_EQ(controller.request_fill(art, {QPointF(2, 2)}), 1);
    EXPECT_EQ(controller.request_fill(art, {QPointF(15, 15)}, FillOptions{30, 0, true, 1, 0}), 2);
    // Blocks this thread without running its event loop, so the finished work can only be pending
    // as a posted event.
    controller.pool.waitForDone();
    EXPECT_EQ(ready.count(), 0) << "nothing is delivered before the event loop runs";

    ASSERT_TRUE(ready.wait(WAIT_MS));
    // Gives an outcome of request 1 a chance to arrive as well; it would raise the count to 2.
    QCoreApplication::processEvents();
    ASSERT_EQ(ready.count(), 1);
    EXPECT_EQ(delivered_id(ready), 2);
    EXPECT_EQ(delivered_on, QCoreApplication::instance()->thread());
    const FillResultPtr result = delivered_result(ready);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->pixel_count, 14 * 14);
    EXPECT_EQ(result->threshold, 30);
    EXPECT_TRUE(result->transparent_target);
    EXPECT_EQ(failed.count(), 0);

    EXPECT_EQ(controller.request_fill(art, {QPointF(2, 2)}), 3);
    ASSERT_TRUE(ready.wait(WAIT_MS));
    EXPECT_EQ(delivered_id(ready, 1), 3);
    // The seed at (2, 2) lies outside the outline: 1024 - 196 - 60 = 768 pixels.
    EXPECT_EQ(delivered_result(ready, 1)->pixel_count, 32 * 32 - 14 * 14 - 15 * 4);
}

TEST(FillBrushControllerTest, NoRegionIsDeliveredAsANullResult) {
    FillBrushController controller;
    QSignalSpy ready(&controller, &FillBrushController::fill_ready);
    // The seed lies left of the image, so there is no region to fill. That still counts as an
    // answer and arrives through fill_ready, with a null pointer.
    controller.request_fill(outlined(), {QPointF(-5, 3)});
    ASSERT_TRUE(ready.wait(WAIT_MS));
    EXPECT_EQ(delivered_id(ready), 1);
    EXPECT_FALSE(delivered_result(ready));
}

// Requests whose first point has x < 0 throw; ok requests use the real mask.
std::optional<FillBrushResult> picky_builder(const QImage& reference, const QList<QPointF>& points,
                                             const FillOptions& o) {
    // Both values are exact as doubles, so == is reliable here. -1 throws an error carrying a
    // message, while -2 throws a plain int, which has no text to pass on.
    if (!points.isEmpty() && points.first().x() == -1) throw InvalidValueError("Seed rejected");
    if (!points.isEmpty() && points.first().x() == -2) throw 42;
    return build_fill_brush_mask(reference, points, o.threshold, o.gap_close, o.contiguous, o.expand, o.feather);
}

TEST(FillBrushControllerTest, FailuresReachTheCanvasOnlyWhenNewest) {
    struct Case {
        const char* name;
        QList<double> first_xs;  // one request each, in order
        bool expect_ready;
        QString expect_failure;  // empty: no failure signal
    };
    // In the first case request 1 fails but request 2 is newer, so only id 2 is reported. In the
    // second the older success is dropped and only the failure shows.
    const Case cases[] = {
        {"failure then success", {-1, 2}, true, {}},
        {"success then failure", {2, -1}, false, "Seed rejected"},
        {"failure alone", {-1}, false, "Seed rejected"},
        {"not a std exception", {-2}, false, "Unknown error while computing the fill"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh controller for each case restarts the ids and keeps late signals of one case out
        // of the next.
        FillBrushController controller(picky_builder);
        QSignalSpy ready(&controller, &FillBrushController::fill_ready);
        QSignalSpy failed(&controller, &FillBrushController::failed);
        int last = 0;
        for (double x : c.first_xs) last = controller.request_fill(outlined(), {QPointF(x, 2)});
        QSignalSpy& awaited = c.expect_ready ? ready : failed;
        ASSERT_TRUE(awaited.wait(WAIT_MS));
        QCoreApplication::processEvents();
        EXPECT_EQ(ready.count(), c.expect_ready ? 1 : 0);
        if (c.expect_ready) {
            EXPECT_EQ(delivered_id(ready), last);
        }
        ASSERT_EQ(failed.count(), c.expect_failure.isEmpty() ? 0 : 1);
        if (!c.expect_failure.isEmpty()) {
            EXPECT_EQ(failed.at(0).at(0).toString(), c.expect_failure);
        }
    }
}

TEST(FillBrushControllerTest, TasksComputeOnCopiesTakenAtRequestTime) {
    // Declared before the controller because the builder holds a reference to it and may still be
    // waiting when the controller is destroyed.
    Gate gate;
    FillBrushController controller([&gate](const QImage& reference, const QList<QPointF>& points, const FillOptions& o) {
        gate.wait();
        return build_fill_brush_mask(reference, points, o.threshold, o.gap_close, o.contiguous, o.expand, o.feather);
    });
    QSignalSpy ready(&controller, &FillBrushController::fill_ready);
    QImage art = outlined();
    QList<QPointF> points{QPointF(15, 15)};
    controller.request_fill(art, points);
    // The caller paints over its image and moves its point before the worker reads them.
    art.fill(Qt::black);
    points[0] = QPointF(1, 1);
    // Opening only after both edits ensures that the builder reads its inputs later than the
    // changes. Had the moved point leaked in, the fill would cover the 768 pixels outside the
    // outline instead of 196.
    gate.open();
    ASSERT_TRUE(ready.wait(WAIT_MS));
    const FillResultPtr result = delivered_result(ready);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->pixel_count, 14 * 14);
    // The interior starts at (9, 9) and is 14 wide, so the dirty rectangle reaches one pixel
    // further on each side.
    EXPECT_EQ(result->dirty, QRect(8, 8, 16, 16));
}

TEST(FillBrushControllerTest, DestroyedWhileRunningAndQueuedDeliversNothing) {
    Gate gate;
    std::atomic_int started{0};
    auto* controller = new FillBrushController([&](const QImage& reference, const QList<QPointF>& points,
                                                   const FillOptions& o) {
        ++started;
        gate.wait();
        return build_fill_brush_mask(reference, points, o.threshold, o.gap_close, o.contiguous, o.expand, o.feather);
    });
    QSignalSpy ready(controller, &FillBrushController::fill_ready);
    QSignalSpy failed(controller, &FillBrushController::failed);
    controller->request_fill(outlined(), {QPointF(2, 2)});
    // Waits until the worker is inside the builder, so the deletion below meets a task that is
    // really running and not merely queued.
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.load() == 1; }, WAIT_MS));
    controller->request_fill(outlined(), {QPointF(15, 15)});  // queued behind the running one

    // The destructor blocks until the running task returns, so the gate is
    // opened from another thread.
    std::thread opener([&gate] { gate.open(); });
    delete controller;
    opener.join();
    // Flushes whatever was posted before the deletion, so that a stray delivery would show in the
    // counts.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(ready.count(), 0);
    EXPECT_EQ(failed.count(), 0);
    // The queued task may or may not reach the builder during teardown, so one and two starts are
    // both accepted.
    EXPECT_LE(started.load(), 2);
}

TEST(FillBrushTaskTest, ATaskOfAGoneControllerNeitherComputesNorSignals) {
    struct Case {
        const char* name;
        bool alive_at_start;
        bool cleared_while_computing;
        int expected_calls;
        int expected_signals;
    };
    // The second case needs the flag to be read before computing, the third needs it read again
    // afterwards: there the builder runs once and clears it, and its outcome must be dropped.
    const Case cases[] = {
        {"controller alive", true, false, 1, 1},
        {"controller gone before the start", false, false, 0, 0},
        {"controller gone during the computation", true, true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto alive = std::make_shared<std::atomic_bool>(c.alive_at_start);
        int calls = 0;
        FillMaskBuilder builder = [&](const QImage&, const QList<QPointF>&, const FillOptions&) {
            ++calls;
            if (c.cleared_while_computing) alive->store(false);
            return std::optional<FillBrushResult>();
        };
        QObject owner;
        auto* signals = new _FillTaskSignals(&owner);
        QSignalSpy finished(signals, &_FillTaskSignals::finished);
        {
            // The task runs on this thread and is destroyed at the end of the block, before the
            // posted outcome is delivered, so delivery cannot depend on the task still existing.
            _FillBrushTask task(alive, 7, outlined(), {QPointF(2, 2)}, FillOptions{}, builder, signals);
            EXPECT_FALSE(task.autoDelete());
            task.run();
        }
        // The outcome is posted to the signals' thread.
        QCoreApplication::sendPostedEvents(signals);
        EXPECT_EQ(calls, c.expected_calls);
        ASSERT_EQ(finished.count(), c.expected_signals);
        if (c.expected_signals) {
            // The id given to the task comes back unchanged, even though the builder found no
            // region.
            EXPECT_EQ(finished.at(0).at(0).toInt(), 7);
        }
    }
}

// Unlike the gated test, nothing is synchronised here: the deletion may meet the first task
// before, during or after its computation over about four million pixels, and no result may arrive
// in any of these cases.
TEST(FillBrushControllerTest, DestroyedRightAfterALargeRequestDeliversNothing) {
    QImage big(2048, 2048, QImage::Format_ARGB32_Premultiplied);
    big.fill(Qt::transparent);
    QObject parent;
    auto* controller = new FillBrushController(&parent);
    QSignalSpy ready(controller, &FillBrushController::fill_ready);
    controller->request_fill(big, {QPointF(100, 100)}, FillOptions{18, 3, true, 4, 6});
    controller->request_fill(big, {QPointF(5, 5)});
    delete controller;
    QCoreApplication::processEvents();
    EXPECT_EQ(ready.count(), 0);
}

}  // namespace
}  // namespace ov
