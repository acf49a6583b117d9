/*
 * Runs queued jobs on a private thread pool and hands their bytes back strictly in the order they
 * were queued, whichever finishes first. Each deque entry owns a task that pairs a job with a
 * promise. The pool only borrows a raw pointer, and taking the front entry blocks on its future.
 * Entries that are ready at once never reach the pool but wait their turn in the same deque. The
 * deque has no lock, so one thread must do all the queueing, taking and withdrawing.
 */
#include "core/export/import_sequence_pool.h"

#include <QRunnable>
#include <algorithm>
#include <future>

namespace ov {

class OrderedPngPool::Task final : public QRunnable {
public:
    Task(int index, std::function<QByteArray()> work)
        : index(index), _work(std::move(work)), _done(std::make_shared<std::promise<QByteArray>>()) {
        // The deque's unique_ptr owns the task; with auto-deletion on, the pool would delete it a
        // second time.
        setAutoDelete(false);
        _result = _done->get_future();
    }
    void run() override {
        // The task may be deleted as soon as its result is ready: nothing of
        // it is touched after that.
        const std::shared_ptr<std::promise<QByteArray>> done = _done;
        QByteArray bytes;
        try {
            bytes = _work();
        } catch (...) {
            bytes.clear();
        }
        // Frees whatever the job captured before the result is published, since the task may be
        // gone afterwards.
        _work = nullptr;
        done->set_value(std::move(bytes));
    }
    QByteArray result() { return _result.get(); }
    void set_ready(QByteArray bytes) {
        _work = nullptr;
        _done->set_value(std::move(bytes));
    }

    const int index;

private:
    std::function<QByteArray()> _work;
    std::shared_ptr<std::promise<QByteArray>> _done;
    std::future<QByteArray> _result;
};

OrderedPngPool::OrderedPngPool(int workers, const QString& thread_name) {
    _pool.setObjectName(thread_name);
    _pool.setMaxThreadCount(std::max(1, workers));
}

OrderedPngPool::~OrderedPngPool() {
    withdraw();
    wait();
}

void OrderedPngPool::submit(int index, std::function<QByteArray()> work) {
    _tasks.push_back(std::make_unique<Task>(index, std::move(work)));
    _pool.start(_tasks.back().get());
}

void OrderedPngPool::add_ready(int index, QByteArray bytes) {
    _tasks.push_back(std::make_unique<Task>(index, nullptr));
    _tasks.back()->set_ready(std::move(bytes));
}

std::pair<int, QByteArray> OrderedPngPool::take() {
    std::unique_ptr<Task> task = std::move(_tasks.front());
    _tasks.pop_front();
    const int index = task->index;
    return {index, task->result()};
}

// Ready-made entries were never given to the pool, so tryTake() fails for them and they stay as
// well, until wait() clears them.
void OrderedPngPool::withdraw() {
    // Those already started stay queued here until wait() has seen them end.
    std::erase_if(_tasks, [this](const std::unique_ptr<Task>& task) { return _pool.tryTake(task.get()); });
}

void OrderedPngPool::wait() {
    _pool.waitForDone();
    _tasks.clear();
}

}  // namespace ov
