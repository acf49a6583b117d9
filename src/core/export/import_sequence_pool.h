#pragma once
// The worker pool of the image and raw-movie imports: PNG bytes made on a
// private pool and taken back on the calling thread in submission order.
// Tasks not yet started can be withdrawn.

#include <QByteArray>
#include <QString>
#include <QThreadPool>
#include <deque>
#include <functional>
#include <memory>
#include <utility>

namespace ov {

class OrderedPngPool {
public:
    // Threads are named by thread_name.
    OrderedPngPool(int workers, const QString& thread_name);
    // Withdraws what has not started and waits for the rest.
    ~OrderedPngPool();
    OrderedPngPool(const OrderedPngPool&) = delete;
    OrderedPngPool& operator=(const OrderedPngPool&) = delete;

    // Queues work under index; work that throws gives empty bytes.
    void submit(int index, std::function<QByteArray()> work);
    // Queues bytes already at hand under index, taken in turn like a result.
    void add_ready(int index, QByteArray bytes);
    std::size_t pending() const { return _tasks.size(); }
    // The oldest task's index and bytes, once it has run. Only when pending.
    std::pair<int, QByteArray> take();
    // Drops every task that has not started; the running ones still finish.
    void withdraw();
    // Waits for the running tasks.
    void wait();

private:
    class Task;
    QThreadPool _pool;
    std::deque<std::unique_ptr<Task>> _tasks;
};

}  // namespace ov
