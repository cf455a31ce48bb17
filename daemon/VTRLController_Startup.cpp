// Start-up, threads and shutdown of the daemon.
#include "VTRLController.h"

#include "daemon/VTRLDaemonManager.h"

#include "platform/bus/DistributedNotificationCenter.h"
#include "platform/proc/MainQueue.h"
#include "platform/system/SystemLog.h"

#include <QPointer>

#include <cstdint>

#include <sys/eventfd.h>
#include <unistd.h>

namespace {

std::atomic<qint64> g_updateDatabaseIntervalMs{0}; // zero: the default
std::atomic<qint64> g_cleanPIDCacheIntervalMs{0};

std::chrono::milliseconds intervalOr(const std::atomic<qint64>& setting, std::chrono::milliseconds fallback)
{
    const qint64 milliseconds = setting.load();
    return milliseconds > 0 ? std::chrono::milliseconds(milliseconds) : fallback;
}

// A shorter interval than the default from the environment; zero when none is given.
qint64 shorterInterval(const char* variable, std::chrono::milliseconds fallback)
{
    bool ok = false;
    const qint64 milliseconds = qEnvironmentVariable(variable).toLongLong(&ok);
    return ok && milliseconds > 0 && milliseconds < fallback.count() ? milliseconds : 0;
}

} // namespace

const QStringList VTRLController::kBundleExtensions{QStringLiteral("app"), QStringLiteral("prefpane"),
                                                    QStringLiteral("plugin"), QStringLiteral("wdgt"),
                                                    QStringLiteral("saver")};
const QStringList VTRLController::kInstallers{QStringLiteral("Installer.app")};

std::chrono::milliseconds VTRLController::updateDatabaseInterval()
{
    return intervalOr(g_updateDatabaseIntervalMs, kUpdateDatabaseInterval);
}

void VTRLController::setUpdateDatabaseInterval(std::chrono::milliseconds interval)
{
    g_updateDatabaseIntervalMs.store(interval.count());
}

std::chrono::milliseconds VTRLController::cleanPIDCacheInterval()
{
    return intervalOr(g_cleanPIDCacheIntervalMs, kCleanPIDCacheInterval);
}

void VTRLController::setCleanPIDCacheInterval(std::chrono::milliseconds interval)
{
    g_cleanPIDCacheIntervalMs.store(interval.count());
}

void VTRLController::takeIntervalsFromEnvironment()
{
    if (const qint64 writer = shorterInterval(kWriterIntervalVariable, kUpdateDatabaseInterval))
        g_updateDatabaseIntervalMs.store(writer);
    if (const qint64 timer = shorterInterval(kCleanPIDCacheIntervalVariable, kCleanPIDCacheInterval))
        g_cleanPIDCacheIntervalMs.store(timer);
}

VTRLController::VTRLController() = default;

VTRLController::~VTRLController()
{
    if (m_awake)
        shutdown();
}

void VTRLController::awakeFromNib()
{
    if (m_awake)
        return;
    m_awake = true;

    // 1. The plain fields.
    notifyTrashWindow.store(false);
    {
        const std::lock_guard lock(clientConnectionsLock);
        clientConnections.clear();
    }
    eventsStreamFileDescriptor = -1;

    // 2.
    bundleExtensions = QSet<QString>(kBundleExtensions.cbegin(), kBundleExtensions.cend());

    // 3.
    loadExcludedApplications();
    loadHiddenApplications();

    // 4.
    openDatabase();

    // 5. Caches, the queue; the locks are members.
    pathToApplicationIDMap.clear();
    installers = QSet<QString>(kInstallers.cbegin(), kInstallers.cend());
    installerToApplicationsMap.clear();
    {
        const std::lock_guard lock(parentPIDsLock);
        parentPIDs.clear();
    }
    {
        const std::lock_guard lock(pidCacheLock);
        pidCache.clear();
    }
    {
        const std::lock_guard lock(entriesQueueLock);
        entriesQueue.clear();
    }

    // 6. The writer's event exists before either thread starts.
    updateDatabaseWaitEvent = std::make_unique<OBAutoResetEvent>();

    // 7. The threads. Without its wake-up the reader could never be stopped: then the
    // daemon runs without it, as without a thread the system would not make.
    m_readerWake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (m_readerWake)
        fileSystemEventsMonitorThread =
            OBThread::startNewThread(&VTRLController::monitorFileSystemEvents, this, nullptr);
    else
        platform::systemLog(QStringLiteral("VantrelDaemon: no wake-up for the reader thread; it does not run"));
    updateDatabaseThread = OBThread::startNewThread(&VTRLController::updateDatabase, this, nullptr);

    // 8.
    cleanPIDCacheTimer = std::make_unique<QTimer>();
    cleanPIDCacheTimer->setInterval(cleanPIDCacheInterval());
    QObject::connect(cleanPIDCacheTimer.get(), &QTimer::timeout, this, [this] { cleanParentPIDsCache(); });
    cleanPIDCacheTimer->start();

    // 9.
    establishConnection();

    // 10.
    {
        const std::lock_guard lock(trashedApplicationsLock);
        trashedApplications.clear();
    }
    trashWindowWillStart.store(false);

    // 11.
    m_trashWindowDidStartObserver = std::make_unique<platform::DistributedNotificationObserver>(
        QString::fromLatin1(kTrashWindowDidStartNotification),
        [this](const platform::DistributedNotification& notification) { trashWindowDidStart(notification); });
    m_trashWindowDidTerminateObserver = std::make_unique<platform::DistributedNotificationObserver>(
        QString::fromLatin1(kTrashWindowDidTerminateNotification),
        [this](const platform::DistributedNotification& notification) {
            trashWindowDidTerminate(notification);
        });

    // 12.
    platform::DistributedNotificationCenter::post(
        QString::fromLatin1(VTRLDaemonManager::kDaemonDidStartNotification), {});
    platform::DistributedNotificationCenter::flush();
}

void VTRLController::terminate()
{
    const QPointer<VTRLController> controller(this);
    platform::MainQueue::async([controller] {
        if (controller)
            controller->shutdown();
    });
}

void VTRLController::shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;

    // 1.
    closeConnection();

    // 2.
    platform::DistributedNotificationCenter::post(
        QString::fromLatin1(VTRLDaemonManager::kDaemonDidStopNotification), {});
    platform::DistributedNotificationCenter::flush();

    // 3, 4. Closing the stream would not wake a read blocked on it: the reader is woken,
    // joined, and only then is the stream closed.
    wakeReader();
    if (fileSystemEventsMonitorThread) {
        fileSystemEventsMonitorThread->join();
        fileSystemEventsMonitorThread.reset();
    }
    if (eventsStreamFileDescriptor >= 0) {
        ::close(eventsStreamFileDescriptor);
        eventsStreamFileDescriptor = -1;
    }
    m_readerWake.reset();

    // 5.
    if (cleanPIDCacheTimer) {
        cleanPIDCacheTimer->stop();
        cleanPIDCacheTimer.reset();
    }

    // 6. The writer ends after its current wait; what was queued meanwhile is lost.
    m_writerStopping.store(true);
    if (updateDatabaseWaitEvent)
        updateDatabaseWaitEvent->set();
    if (updateDatabaseThread) {
        updateDatabaseThread->join();
        updateDatabaseThread.reset();
    }
    updateDatabaseWaitEvent.reset();

    // 7.
    {
        const std::lock_guard lock(entriesQueueLock);
        entriesQueue.clear();
    }
    {
        const std::lock_guard lock(clientConnectionsLock);
        clientConnections.clear();
    }
    m_trashWindowDidStartObserver.reset();
    m_trashWindowDidTerminateObserver.reset();
    {
        const std::lock_guard lock(trashedApplicationsLock);
        trashedApplications.clear();
    }

    // 8.
    closeDatabase();

    // 9.
    bundleExtensions.clear();
    {
        const std::lock_guard lock(excludedApplicationsLock);
        excludedApplications.clear();
    }
    hiddenApplications.clear();
    pathToApplicationIDMap.clear();
    installerToApplicationsMap.clear();
    {
        const std::lock_guard lock(parentPIDsLock);
        parentPIDs.clear();
    }
    {
        const std::lock_guard lock(pidCacheLock);
        pidCache.clear();
    }

    // 10.
    emit applicationShouldTerminate();
}

void VTRLController::wakeReader()
{
    if (!m_readerWake)
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_readerWake.get(), &one, sizeof one);
}
