// Event intake: the reader thread, the attribution of events to applications and the caches
// it keeps, and the filter.
#include "VTRLController.h"

#include "Classes/Additions/StringAdditions.h"

#include "platform/fs/FileSystemEventStream.h"
#include "platform/proc/ProcessTable.h"
#include "platform/system/DomainFolders.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include <cerrno>
#include <cstring>

#include <poll.h>

namespace {

constexpr char kAppMarker[] = ".app/";
constexpr char kTerminalSuffix[] = "/Terminal.app/Contents/MacOS/Terminal";
constexpr char kAddressBookFolder[] = "/Library/Application Support/AddressBook/";
constexpr char kVolumeTrashes[] = "/.Trashes/";
constexpr char kDesktopVolumeTrashPrefix[] = ".Trash-";
constexpr char kResourceFork[] = "..namedfork/rsrc";
// The processes whose keys one read of events keeps at most (looked up one by one).
constexpr std::size_t kKeyedProcessesPerRead = 64;

// The path up to and including the first ".app" that is followed by "/", or the path
// unchanged when it has none.
QString cutAfterApplication(const QString& path)
{
    const qsizetype at = path.indexOf(QLatin1String(kAppMarker));
    return at < 0 ? path : path.left(at + 4);
}

// The bundle a path lies in: the path up to and including the first ".app" followed by
// "/", as cutAfterApplication() finds it; empty when it lies in none.
QByteArray enclosingBundle(const QByteArray& path)
{
    const qsizetype at = path.indexOf(kAppMarker);
    return at < 0 ? QByteArray() : path.left(at + 4);
}

// The part of `path` after `volumes` (the volumes folder and its "/"), or null when it lies
// elsewhere.
QString insideVolumesFolder(const QString& path, const QString& volumes)
{
    return path.startsWith(volumes) ? path.mid(volumes.size()) : QString();
}

// True when `rest` (a path below the volumes folder) is a volume's per-user Trash folder: the
// desktop's "<volume>/.Trash-<uid>", or "<volume>/.Trashes/<uid>" (nothing after its first
// "/.Trashes/" holds a "/").
bool isVolumeTrashFolder(const QString& path, const QString& rest)
{
    const qsizetype trashes = path.indexOf(QLatin1String(kVolumeTrashes));
    if (trashes >= 0 && path.indexOf(u'/', trashes + qsizetype(std::strlen(kVolumeTrashes))) < 0)
        return true;
    const QStringList parts = rest.split(u'/');
    return parts.size() == 2 && parts[1].startsWith(QLatin1String(kDesktopVolumeTrashPrefix));
}

// Keeps the keys of `cache` that name a pid of `alive` (all of them go when it is empty).
template <typename Value>
void pruneUnder(std::recursive_mutex& lock, QHash<QString, Value>& cache, const QSet<QString>& alive)
{
    const std::lock_guard guard(lock);
    cache.removeIf([&alive](const auto& item) { return !alive.contains(item.key()); });
}

} // namespace

void VTRLController::monitorFileSystemEvents(void* /*argument*/)
{
    std::unique_ptr<platform::FileSystemEventStream> stream =
        m_eventStreamFactory ? m_eventStreamFactory() : std::make_unique<platform::FileSystemEventStream>();
    if (!stream || !stream->open()) {
        terminate();
        return;
    }
    eventsStreamFileDescriptor = stream->descriptor();
    eventsStream = std::move(stream);
    platform::FileSystemEventStream& events = *eventsStream;

    QByteArray records;
    for (;;) {
        pollfd waits[3] = {{events.descriptor(), POLLIN, 0},
                           {m_readerWake.get(), POLLIN, 0},
                           {events.mountTableDescriptor(), POLLPRI, 0}};
        m_readerWaiting.store(true);
        // After an overflow the folders of the next events are gathered for a while; when
        // nothing more comes, the gap is closed with what it has.
        const int ready = ::poll(waits, 3, m_openGap ? int(kGapSettleTime.count()) : -1);
        m_readerWaiting.store(false);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            closeOpenGap();
            continue;
        }
        if (ready < 0 || waits[1].revents != 0)
            return; // the stop: shutdown() closes the stream once this thread has ended
        if (waits[2].revents & (POLLPRI | POLLERR))
            events.mountsChanged();
        if (waits[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            terminate();
            return;
        }
        if (waits[0].revents == 0)
            continue;
        // Emptied, its room kept for the next read.
        records.resize(0);
        const platform::FileSystemEventStream::ReadStatus status = events.read(records);
        const qint64 readMs = QDateTime::currentMSecsSinceEpoch();
        m_streamOverflows.store(events.overflowCount());
        if (status == platform::FileSystemEventStream::ReadStatus::Failed) {
            terminate();
            return;
        }
        if (!records.isEmpty())
            processBuffer(records.constData(), std::size_t(records.size()));
        m_previousReadMs = readMs;
        // Events that never pause for long, in few folders, close the gap too.
        if (m_openGap && readMs - m_openGap->endMs >= qint64(kGapSettleTime.count()))
            closeOpenGap();
    }
}

void VTRLController::noteFolderOfEntry(const VTRLQueueEntry& entry)
{
    const auto note = [this](const QString& path, const QString& application, std::int32_t pid) {
        const qsizetype slash = path.lastIndexOf(u'/');
        if (slash < 0)
            return;
        const QStringView folder = QStringView(path).left(slash > 0 ? slash : 1);
        // A run of events in one folder is the common case: it costs one comparison.
        if (!m_recentFolders.empty() && std::get<0>(m_recentFolders.back()) == folder) {
            std::get<1>(m_recentFolders.back()) = application;
            std::get<2>(m_recentFolders.back()) = pid;
        } else {
            const auto known =
                std::find_if(m_recentFolders.begin(), m_recentFolders.end(),
                             [folder](const auto& item) { return std::get<0>(item) == folder; });
            if (known != m_recentFolders.end())
                m_recentFolders.erase(known);
            else if (m_recentFolders.size() >= std::size_t(kGapFoldersBefore))
                m_recentFolders.erase(m_recentFolders.begin());
            m_recentFolders.emplace_back(folder.toString(), application, pid);
        }
        if (!m_openGap)
            return;
        const QString& name = std::get<0>(m_recentFolders.back());
        if (!m_openGap->folders.contains(name))
            ++m_openGapFoldersAfter;
        m_openGap->folders.insert(name, {application, pid});
    };
    if (entry.eventType() == VTRLQueueEntry::Record::kItemRenamed ||
        entry.eventType() == VTRLQueueEntry::Record::kContentsExchanged)
        note(entry.firstArgument(), entry.applicationPath(), entry.processID());
    note(entry.currentFilePath(), entry.applicationPath(), entry.processID());
    if (m_openGap && m_openGapFoldersAfter >= kGapFoldersAfter)
        closeOpenGap();
}

void VTRLController::closeOpenGap()
{
    if (!m_openGap)
        return;
    const std::lock_guard lock(entriesQueueLock);
    m_closedGaps.push_back(std::move(*m_openGap));
    m_openGap.reset();
}

void VTRLController::processBuffer(const char* buffer, std::size_t bufferSize)
{
    std::size_t offset = 0;
    // The processes of this read and their keys: the writers of a burst take turns, and
    // asking the kernel once per process and read is enough (a pid handed to another
    // process between two of its records is as likely as between this read and the next).
    std::vector<std::pair<pid_t, QString>> keys;
    const QString volumesPrefix = platform::volumesFolder() + u'/';
    while (offset < bufferSize && bufferSize - offset >= 8) {
        const char* record = buffer + offset;
        const std::size_t length = VTRLQueueEntry::recordLength(record, bufferSize - offset);
        if (length == 0)
            return; // runs past the read: dropped
        offset += length;

        std::int32_t type;
        std::memcpy(&type, record, sizeof type);
        if (type == VTRLQueueEntry::Record::kEventsLost) {
            // The kernel lost events between the previous read and this one: the folders of
            // the latest events and of the next ones are to be checked again.
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            if (!m_openGap) {
                m_openGap = EventGap{m_previousReadMs > 0 ? m_previousReadMs : now, now, {}, true};
                for (const auto& [folder, application, pid] : m_recentFolders)
                    m_openGap->folders.insert(folder, {application, pid});
                m_openGapFoldersAfter = 0;
            }
            m_openGap->endMs = now;
            continue;
        }
        std::int32_t causing;
        std::memcpy(&causing, record + 4, sizeof causing);
        const pid_t p = causing;
        auto keyed =
            std::find_if(keys.begin(), keys.end(), [p](const auto& item) { return item.first == p; });
        if (keyed == keys.end()) {
            if (keys.size() >= kKeyedProcessesPerRead)
                keys.clear();
            keys.emplace_back(p, processKey(p));
            keyed = std::prev(keys.end());
        }
        const QString& pKey = keyed->second;
        ResponsibleProcess r;
        if (!pKey.isNull()) {
            const std::lock_guard lock(parentPIDsLock);
            r = parentPIDs.value(pKey);
        }
        QString applicationPath;
        if (r.pid != 0) {
            if (!r.key.isNull()) {
                const std::lock_guard lock(pidCacheLock);
                applicationPath = pidCache.value(r.key);
            }
            // The responsible process may have caused nothing itself (an application's
            // helper, a command in a terminal): the walk cached the answer under the process
            // that caused the event.
            if (applicationPath.isNull())
                applicationPath = cachedApplicationPath(pKey);
        } else {
            pid_t q = p;
            applicationPath = resolvePathOfProcessWithID(q);
            r = {q, q == p ? pKey : processKey(q)};
            if (!pKey.isNull()) {
                const std::lock_guard lock(parentPIDsLock);
                if (!r.key.isNull()) {
                    const auto known = parentPIDs.constFind(r.key);
                    if (known != parentPIDs.cend())
                        r = *known;
                }
                parentPIDs.insert(pKey, r);
            }
        }

        auto entry = std::make_shared<VTRLQueueEntry>(applicationPath, record, length, r.pid);
        // A name that is not valid UTF-8 is never recorded.
        if (entry->currentFilePath().isNull())
            continue;
        if (!shouldCommitEntryToDatabase(*entry, volumesPrefix))
            continue;
        noteFolderOfEntry(*entry);
        std::unique_lock lock(entriesQueueLock);
        const std::size_t bound = maxQueuedEntries();
        if (entriesQueue.size() >= bound) {
            // A full queue: the writer takes it now, and this thread waits for the room.
            if (updateDatabaseWaitEvent)
                updateDatabaseWaitEvent->set();
            m_readerHeld.store(true);
            m_queueHasRoom.wait(lock, [&] { return m_readerStopping || entriesQueue.size() < bound; });
            m_readerHeld.store(false);
            if (m_readerStopping)
                return;
        }
        entriesQueue.push_back(std::move(entry));
        // A long queue is committed before the interval ends, so that a batch stays small.
        if (entriesQueue.size() == std::min(kEarlyWriterWakeQueueLength, bound) && updateDatabaseWaitEvent)
            updateDatabaseWaitEvent->set();
    }
}

QString VTRLController::pathToProcessID(pid_t pid) const
{
    if (pid <= 0 || !m_processSource)
        return {};
    QByteArray text = m_processSource->executablePath(pid);
    if (text.isEmpty())
        return {};
    // argv[0] is whatever the starter chose: it may name a program of the same bundle (a
    // link inside it), never one of another bundle or a program outside every bundle. A bare
    // name ("firefox", "-bash") is no path at all.
    const QByteArray argument = m_processSource->firstArgument(pid);
    const QByteArray bundle = enclosingBundle(text);
    if (argument.startsWith('/') && !bundle.isEmpty() && enclosingBundle(argument) == bundle)
        text = argument;
    const std::optional<QString> decoded = StringAdditions::stringWithData(text);
    return decoded ? *decoded : QString();
}

QString VTRLController::processKey(pid_t pid) const
{
    const std::optional<quint64> started =
        pid > 0 && m_processSource ? m_processSource->startTime(pid) : std::nullopt;
    if (!started)
        return {};
    return QString::number(pid) + u'/' + QString::number(*started);
}

QString VTRLController::cachedApplicationPath(const QString& key)
{
    if (key.isNull())
        return {};
    const std::lock_guard lock(pidCacheLock);
    const QString cached = pidCache.value(key);
    return cached.isNull() ? QString() : cutAfterApplication(cached);
}

QString VTRLController::resolvePathOfProcessWithID(pid_t& pid)
{
    const QString key = processKey(pid);
    const std::lock_guard lock(pidCacheLock);
    if (!key.isNull()) {
        const auto cached = pidCache.constFind(key);
        if (cached != pidCache.cend())
            return cutAfterApplication(*cached);
    }

    struct Process
    {
        pid_t pid = -1;
        QString text;
    };
    std::optional<Process> previous;
    std::optional<Process> top;
    QString application;
    pid_t applicationPid = -1;
    pid_t current = pid;
    for (int step = 0;; ++step) {
        const QString text = pathToProcessID(current);
        if (platform::isServiceManager(current, text)) {
            top = previous;
            break;
        }
        if (!text.endsWith(QLatin1String(kTerminalSuffix)) && text.contains(QLatin1String(kAppMarker))) {
            application = cutAfterApplication(text);
            applicationPid = current;
        }
        const pid_t parent = m_processSource ? m_processSource->parentProcessID(current) : -1;
        if (parent <= 0 || parent == current || step + 1 >= kMaxProcessWalkSteps) {
            top = Process{current, text};
            break;
        }
        previous = Process{current, text};
        current = parent;
    }

    // The process may have ended during the walk and its pid gone to another: then the walk
    // read the other one, whose answer is neither this process's nor to be remembered as it.
    if (key.isNull() || processKey(pid) != key)
        return {};
    if (top && !top->text.isNull())
        pidCache.insert(key, top->text);
    if (!application.isNull()) {
        pidCache.insert(key, application);
        pid = applicationPid;
        return application;
    }
    if (!top)
        return {};
    pid = top->pid;
    return top->text.isNull() ? QString() : cutAfterApplication(top->text);
}

void VTRLController::cleanParentPIDsCache()
{
    const QList<pid_t> table = m_processSource ? m_processSource->processIDs() : QList<pid_t>();
    QSet<QString> alive;
    alive.reserve(table.size());
    for (const pid_t pid : table) {
        const QString key = processKey(pid);
        if (!key.isNull())
            alive.insert(key);
    }
    // A pid the kernel hands out again must not find the old process's answers: both caches,
    // one lock at a time.
    pruneUnder(parentPIDsLock, parentPIDs, alive);
    pruneUnder(pidCacheLock, pidCache, alive);
}

bool VTRLController::shouldCommitEntryToDatabase(const VTRLQueueEntry& entry)
{
    return shouldCommitEntryToDatabase(entry, platform::volumesFolder() + u'/');
}

bool VTRLController::shouldCommitEntryToDatabase(const VTRLQueueEntry& entry, const QString& volumesPrefix)
{
    const QString application = entry.applicationPath();
    const QString path = entry.currentFilePath();
    if (!application.isNull()) {
        const QString name = application.mid(application.lastIndexOf(u'/') + 1);
        const std::lock_guard lock(excludedApplicationsLock);
        if (excludedApplications.contains(name))
            return false;
    }
    const QString inVolumes = insideVolumesFolder(path, volumesPrefix);
    // A volume's mount point going away.
    if (entry.eventType() == VTRLQueueEntry::Record::kItemDeleted && !inVolumes.isNull() &&
        !inVolumes.contains(u'/'))
        return false;
    // An application's changes to itself.
    if (!application.isNull() && path.contains(application))
        return false;
    if (path.contains(QLatin1String(kAddressBookFolder)))
        return false;
    if (entry.eventType() == VTRLQueueEntry::Record::kFolderCreated && !inVolumes.isNull() &&
        isVolumeTrashFolder(path, inVolumes))
        return false;
    if (path.endsWith(QLatin1String(kResourceFork)))
        return false;
    return true;
}

std::vector<std::shared_ptr<VTRLQueueEntry>> VTRLController::queuedEntries(bool take)
{
    const std::lock_guard lock(entriesQueueLock);
    if (!take)
        return entriesQueue;
    // Taken as the writer takes them: a reader waiting for room goes on.
    std::vector<std::shared_ptr<VTRLQueueEntry>> taken = std::exchange(entriesQueue, {});
    m_queueHasRoom.notify_all();
    return taken;
}
