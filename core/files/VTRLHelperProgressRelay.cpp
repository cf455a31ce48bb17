/*
 * Filters the helper's progress reports and hands the accepted ones to the main thread. The
 * observer calls handle() on the relay's own thread; handle() checks a report, records it under
 * m_mutex, puts it in the outbox and queues a call that posts it. finish() reverses the setup: it
 * drains the observer, ends the thread and only then destroys the observer.
 */
#include "core/files/VTRLHelperProgressRelay.h"

#include "platform/bus/DistributedNotificationCenter.h"
#include "platform/bus/NotificationCenter.h"
#include "platform/bus/SystemBus.h"
#include "platform/proc/Latch.h"
#include "platform/proc/MainQueue.h"

#include <deque>

#include <unistd.h>

struct VTRLHelperProgressRelay::Outbox
{
    std::mutex mutex;
    std::deque<QVariantMap> waiting; // user information of notifications to post

    void add(QVariantMap userInfo)
    {
        const std::lock_guard lock(mutex);
        waiting.push_back(std::move(userInfo));
    }

    // Main thread: posts what waits, oldest first.
    void post()
    {
        // The lock is released before each post, so observers run without it and handle() can add
        // meanwhile. One call empties the outbox; calls queued for the same reports then find
        // nothing to do.
        for (;;) {
            QVariantMap userInfo;
            {
                const std::lock_guard lock(mutex);
                if (waiting.empty())
                    return;
                userInfo = std::move(waiting.front());
                waiting.pop_front();
            }
            platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kNotificationName),
                                                               nullptr, userInfo);
        }
    }
};

VTRLHelperProgressRelay::VTRLHelperProgressRelay(const QStringList& paths)
    : m_paths(paths), m_trustedUids(trustedUids()), m_outbox(std::make_shared<Outbox>())
{
    m_observer = std::make_unique<platform::DistributedNotificationObserver>(
        QString::fromLatin1(kNotificationName),
        [this](const platform::DistributedNotification& notification) { handle(notification); });
    // Without an observer the thread is never started, and finish() and receiverName() take the
    // missing observer as the sign of that.
    if (!m_observer->isObserving()) {
        m_observer.reset();
        return;
    }
    m_thread.setObjectName(QStringLiteral("VTRLHelperProgressRelay"));
    // Moved before the thread starts, while the constructing thread still owns the observer.
    m_observer->moveToThread(&m_thread);
    m_thread.start();
}

VTRLHelperProgressRelay::~VTRLHelperProgressRelay()
{
    finish();
}

QSet<uint> VTRLHelperProgressRelay::trustedUids()
{
    QSet<uint> uids{0};
    if (!qEnvironmentVariableIsEmpty("VANTREL_ELEVATE"))
        uids.insert(::getuid());
    return uids;
}

void VTRLHelperProgressRelay::finish()
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_finished)
            return;
        // Set under the lock, so the destructor's call after an explicit finish() does nothing.
        m_finished = true;
    }
    if (!m_observer)
        return;
    // Has to come before quit(), since reports still under way are handled by the thread's event
    // loop.
    m_observer->drain();
    // The thread ends at once: its only work is the observer's, which never waits.
    m_thread.quit();
    m_thread.ended.wait();
    m_thread.wait(); // its run() has returned: at once
    m_observer.reset();
    if (platform::MainQueue::isMainThread())
        m_outbox->post();
}

QString VTRLHelperProgressRelay::receiverName() const
{
    // The observer hears on the process's connection to the system bus.
    return m_observer ? platform::systemBus().baseService() : QString();
}

QStringList VTRLHelperProgressRelay::reportedPaths() const
{
    const std::lock_guard lock(m_mutex);
    return m_reported;
}

void VTRLHelperProgressRelay::handle(const platform::DistributedNotification& notification)
{
    if (!notification.senderUid || !m_trustedUids.contains(*notification.senderUid))
        return;
    const QVariant progressValue = notification.userInfo.value(QStringLiteral("progress"));
    if (progressValue.typeId() != QMetaType::ULongLong)
        return;
    const quint64 position = progressValue.toULongLong();
    // Positions count from 0: with three paths, 2 is the last one accepted.
    if (position >= quint64(m_paths.size()))
        return;
    const QVariant pathsValue = notification.userInfo.value(QStringLiteral("paths"));
    if (pathsValue.typeId() != QMetaType::QStringList)
        return;
    const QStringList paths = pathsValue.toStringList();
    // An empty list is valid and reports a failure at this position.
    if (paths.size() > 1 || (paths.size() == 1 && paths.front() != m_paths[qsizetype(position)]))
        return;
    {
        const std::lock_guard lock(m_mutex);
        if (m_sender && *m_sender != notification.sender)
            return;
        if (m_seen.contains(position))
            return;
        // The first report that passes every check fixes the sender for the run; a rejected one
        // leaves no trace in the state.
        m_sender = notification.sender;
        m_seen.insert(position);
        m_reported += paths;
    }
    // Added before the call is queued, so that call cannot run too early to find it.
    m_outbox->add(
        {{QStringLiteral("paths"), paths}, {QStringLiteral("progress"), QVariant::fromValue(position)}});
    platform::MainQueue::async([outbox = m_outbox] { outbox->post(); });
}
