// Start-up, threads and shutdown of the daemon.
#include "daemon/VTRLController.h"

#include "core/daemon/VTRLDaemonManager.h"

#include "platform/bus/DistributedNotificationCenter.h"
#include "platform/fs/FileSystemEventStream.h"
#include "platform/proc/MainQueue.h"
#include "platform/system/SystemLog.h"

#include <QPointer>

#include <cstdint>
#include <utility>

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

// Empties a field guarded by its own lock.
template <typename Container> void clearUnder(std::recursive_mutex& lock, Container& container)
{
    const std::lock_guard guard(lock);
    container.clear();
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
    bool ok = false;
    const qint64 cap = qEnvironmentVariable(kRecordCapVariable).toLongLong(&ok);
    if (ok && cap > 0 && cap < kMaxDatabaseBytes)
        setMaxDatabaseBytes(cap);
}

VTRLController::VTRLController()
    : installers(kInstallers.cbegin(), kInstallers.cend()),
      m_processSource(std::make_shared<VTRLProcessSource>())
{}

VTRLController::~VTRLController()
{
    if (m_awake)
        shutdown();
    closeDatabase();
}

void VTRLController::awakeFromNib()
{
    if (m_awake)
        return;
    m_awake = true;

    notifyTrashWindow.store(false);
    clearUnder(clientConnectionsLock, clientConnections);
    eventsStreamFileDescriptor = -1;
    bundleExtensions = QSet<QString>(kBundleExtensions.cbegin(), kBundleExtensions.cend());

    // The filters before the database, the database before the threads that use it.
    loadExcludedApplications();
    loadHiddenApplications();
    openDatabase();

    pathToApplicationIDMap.clear();
    installers = QSet<QString>(kInstallers.cbegin(), kInstallers.cend());
    installerToApplicationsMap.clear();
    clearUnder(parentPIDsLock, parentPIDs);
    clearUnder(pidCacheLock, pidCache);
    dropQueuedEntries();

    // The writer's event exists before either thread starts. Without its wake-up the
    // reader could never be stopped: then the daemon runs without it, as without a thread
    // the system would not make.
    updateDatabaseWaitEvent = std::make_unique<OBAutoResetEvent>();
    m_readerWake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (m_readerWake)
        fileSystemEventsMonitorThread =
            OBThread::startNewThread(&VTRLController::monitorFileSystemEvents, this, nullptr);
    else
        platform::systemLog(
            QStringLiteral("VantrelDaemon: no wake-up for the reader thread; it does not run"));
    updateDatabaseThread = OBThread::startNewThread(&VTRLController::updateDatabase, this, nullptr);

    cleanPIDCacheTimer = std::make_unique<QTimer>();
    cleanPIDCacheTimer->setInterval(cleanPIDCacheInterval());
    QObject::connect(cleanPIDCacheTimer.get(), &QTimer::timeout, this, [this] { cleanParentPIDsCache(); });
    cleanPIDCacheTimer->start();

    // From here on clients can connect. A daemon that cannot own its name runs on
    // without serving, and announces nothing: the clients' daemon is another.
    m_serving = establishConnection();

    clearUnder(trashedApplicationsLock, trashedApplications);
    trashWindowWillStart.store(false);
    m_trashWindowDidStartObserver = std::make_unique<platform::DistributedNotificationObserver>(
        QString::fromLatin1(kTrashWindowDidStartNotification),
        [this](const platform::DistributedNotification& notification) { trashWindowDidStart(notification); });
    m_trashWindowDidTerminateObserver = std::make_unique<platform::DistributedNotificationObserver>(
        QString::fromLatin1(kTrashWindowDidTerminateNotification),
        [this](const platform::DistributedNotification& notification) {
            trashWindowDidTerminate(notification);
        });

    // Last: the clients waiting for the daemon connect now, and may call at once.
    if (m_serving) {
        platform::DistributedNotificationCenter::post(
            QString::fromLatin1(VTRLDaemonManager::kDaemonDidStartNotification), {});
        platform::DistributedNotificationCenter::flush();
    }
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

    // The clients learn of the end after the service has gone.
    closeConnection();
    if (std::exchange(m_serving, false)) {
        platform::DistributedNotificationCenter::post(
            QString::fromLatin1(VTRLDaemonManager::kDaemonDidStopNotification), {});
        platform::DistributedNotificationCenter::flush();
    }

    // Closing the stream would not wake a read blocked on it: the reader is woken, joined,
    // and only then is the stream closed. A reader waiting for room in the queue is let go.
    {
        const std::lock_guard lock(entriesQueueLock);
        m_readerStopping = true;
    }
    m_queueHasRoom.notify_all();
    wakeReader();
    if (fileSystemEventsMonitorThread) {
        fileSystemEventsMonitorThread->join();
        fileSystemEventsMonitorThread.reset();
    }
    eventsStream.reset();
    eventsStreamFileDescriptor = -1;
    m_readerWake.reset();

    if (cleanPIDCacheTimer) {
        cleanPIDCacheTimer->stop();
        cleanPIDCacheTimer.reset();
    }

    // The writer ends after its current wait; what was queued meanwhile is lost.
    m_writerStopping.store(true);
    if (updateDatabaseWaitEvent)
        updateDatabaseWaitEvent->set();
    if (updateDatabaseThread) {
        updateDatabaseThread->join();
        updateDatabaseThread.reset();
    }
    updateDatabaseWaitEvent.reset();

    dropQueuedEntries();
    clearUnder(clientConnectionsLock, clientConnections);
    m_trashWindowDidStartObserver.reset();
    m_trashWindowDidTerminateObserver.reset();
    clearUnder(trashedApplicationsLock, trashedApplications);

    closeDatabase();

    bundleExtensions.clear();
    clearUnder(excludedApplicationsLock, excludedApplications);
    hiddenApplications.clear();
    pathToApplicationIDMap.clear();
    installerToApplicationsMap.clear();
    clearUnder(parentPIDsLock, parentPIDs);
    clearUnder(pidCacheLock, pidCache);

    emit applicationShouldTerminate();
}

void VTRLController::dropQueuedEntries()
{
    const std::lock_guard lock(entriesQueueLock);
    entriesQueue = {};
    m_queuedPaths = {};
    m_queuedBytes = 0;
    m_heldEntries = 0;
    m_heldBytes = 0;
}

void VTRLController::wakeReader()
{
    if (!m_readerWake)
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_readerWake.get(), &one, sizeof one);
}
