#include "platform/proc/MainQueue.h"

#include "platform/proc/Latch.h"
#include "platform/proc/WorkEvent.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <memory>
#include <mutex>
#include <thread>

namespace platform::MainQueue {

namespace {

// Runs the work handed to the main thread; a child of the application object.
class Runner : public QObject
{
public:
    bool event(QEvent* event) override { return WorkEvent::handle(event) || QObject::event(event); }
};

QObject* runner(QCoreApplication* app)
{
    static std::mutex mutex;
    static QPointer<QObject> current;
    const std::lock_guard lock(mutex);
    if (!current) {
        auto* made = new Runner;
        made->moveToThread(app->thread());
        made->setParent(app);
        current = made;
    }
    return current.data();
}

} // namespace

bool isMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void async(std::function<void()> work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    WorkEvent::post(runner(app), std::move(work));
}

void sync(const std::function<void()>& work)
{
    if (isMainThread()) {
        work();
        return;
    }
    // A queued call and a gate rather than a blocking queued call, so that every step
    // of the hand-over is one ThreadSanitizer can see.
    auto done = std::make_shared<Latch>();
    async([&work, done] {
        work();
        done->open();
    });
    done->wait();
}

void runOffMainThread(const std::function<void()>& work)
{
    if (!QCoreApplication::instance() || !isMainThread()) {
        work();
        return;
    }
    Latch done;
    std::thread worker([&] {
        work();
        done.open();
    });
    done.wait();
    worker.join();
}

} // namespace platform::MainQueue
