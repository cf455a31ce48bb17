#include "platform/MainQueue.h"

#include "platform/Latch.h"
#include "platform/ThreadSanitizer.h"

#include <QCoreApplication>
#include <QThread>

#include <memory>
#include <thread>

namespace platform::MainQueue {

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
    ThreadSanitizer::handOver(app);
    QMetaObject::invokeMethod(
        app,
        [app, work = std::move(work)] {
            ThreadSanitizer::takeOver(app);
            work();
        },
        Qt::QueuedConnection);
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
