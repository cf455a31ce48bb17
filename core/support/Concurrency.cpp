#include "core/support/Concurrency.h"

#include "platform/proc/ThreadSanitizer.h"

#include <QThreadPool>
#include <QtGlobal>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace Concurrency {

namespace {

// Stands for the hand-over of the calls to the pool's threads.
const char kChannel = 0;

struct Run
{
    std::mutex mutex;
    std::condition_variable finished;
    qsizetype unfinished = 0;
    QVariantList results;
};

} // namespace

std::optional<QVariantList> concurrentlyPerformSelectors(const QList<Selector>& selectors,
                                                         const QList<QVariantList>& objects)
{
    if (selectors.size() != objects.size())
        return std::nullopt;
    auto run = std::make_shared<Run>();
    run->results = QVariantList(selectors.size());
    run->unfinished = selectors.size();

    for (qsizetype i = 0; i < selectors.size(); ++i) {
        const Selector& selector = selectors[i];
        if (!selector)
            qCritical("Concurrency: object must respond to selector (index %lld)", qlonglong(i));
        auto task = [run, i, selector, arguments = objects[i]] {
            platform::ThreadSanitizer::takeOver(&kChannel);
            QVariant result = selector ? selector(arguments) : QVariant();
            std::lock_guard lock(run->mutex);
            run->results[i] = std::move(result);
            if (--run->unfinished == 0)
                run->finished.notify_all();
        };
        // A caller that is itself a pool thread must not wait for a pool that has no
        // thread left for its calls: run the call here instead.
        std::function<void()> pooled = task;
        platform::ThreadSanitizer::handOver(&kChannel); // once the work is whole
        if (!QThreadPool::globalInstance()->tryStart(std::move(pooled)))
            task();
    }

    std::unique_lock lock(run->mutex);
    run->finished.wait(lock, [&] { return run->unfinished == 0; });
    return run->results;
}

QVariantList concurrentlyPerformSelectors(const QList<Selector>& selectors)
{
    return *concurrentlyPerformSelectors(selectors, QList<QVariantList>(selectors.size()));
}

} // namespace Concurrency
