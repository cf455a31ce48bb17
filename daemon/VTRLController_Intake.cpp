// Event intake: the reader thread, the attribution of events to applications and the caches
// it keeps, and the filter.
#include "daemon/VTRLController.h"

#include "core/Classes/Additions/StringAdditions.h"

#include "platform/fs/FileSystemEventStream.h"
#include "platform/proc/ConsoleUser.h"
#include "platform/proc/ProcessTable.h"
#include "platform/system/DomainFolders.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/epoll.h>

namespace {

constexpr char kAppMarker[] = ".app/";
constexpr char kTerminalSuffix[] = "/Terminal.app/Contents/MacOS/Terminal";
// Searched for in every path, as UTF-16 already.
constexpr QStringView kAppMarkerText = u".app/";
constexpr QStringView kAddressBookFolder = u"/Library/Application Support/AddressBook/";
constexpr char kVolumeTrashes[] = "/.Trashes/";
constexpr char kDesktopVolumeTrashPrefix[] = ".Trash-";
constexpr char kResourceFork[] = "..namedfork/rsrc";
// The processes whose keys one read of events keeps at most (looked up one by one).
constexpr std::size_t kKeyedProcessesPerRead = 64;

// Whether `part` occurs anywhere in `text`. Paths and applications are short: a plain
// search beats QString's, which first builds a table of the part.
bool containsText(QStringView text, QStringView part)
{
    return std::u16string_view(text.utf16(), std::size_t(text.size()))
               .find(std::u16string_view(part.utf16(), std::size_t(part.size()))) !=
           std::u16string_view::npos;
}

// The path up to and including the first ".app" that is followed by "/", or the path
// unchanged when it has none.
QString cutAfterApplication(const QString& path)
{
    const qsizetype at = path.indexOf(kAppMarkerText);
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

// The events after which the path has a row and a reference of the event's application.
bool isWriteEvent(std::int32_t type)
{
    return type == VTRLQueueEntry::Record::kFileCreated || type == VTRLQueueEntry::Record::kContentModified ||
           type == VTRLQueueEntry::Record::kFolderCreated;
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
        // A stream that holds an event back (the first of a possible pair) is read again at
        // once: the next read finds the pair's second, or nothing and lets the first go.
        const bool holding = events.holdsEvents();
        m_readerWaiting.store(!holding);
        // After an overflow the folders of the next events are gathered for a while; when
        // nothing more comes, the gap is closed with what it has.
        const int ready = ::poll(waits, 3, holding ? 0 : m_openGap ? int(kGapSettleTime.count()) : -1);
        m_readerWaiting.store(false);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0 && !holding) {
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
        if (waits[0].revents == 0 && !holding)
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
    const EventGap::Cause cause{entry.applicationPath(), entry.processID(), entry.causingUid()};
    const auto note = [this, &cause](const QString& path) {
        const qsizetype slash = path.lastIndexOf(u'/');
        if (slash < 0)
            return;
        const QStringView folder = QStringView(path).left(slash > 0 ? slash : 1);
        // A run of events in one folder is the common case: it costs one comparison.
        if (!m_recentFolders.empty() && m_recentFolders.back().first == folder) {
            m_recentFolders.back().second = cause;
        } else {
            const auto known = std::find_if(m_recentFolders.begin(), m_recentFolders.end(),
                                            [folder](const auto& item) { return item.first == folder; });
            if (known != m_recentFolders.end())
                m_recentFolders.erase(known);
            else if (m_recentFolders.size() >= std::size_t(kGapFoldersBefore))
                m_recentFolders.erase(m_recentFolders.begin());
            m_recentFolders.emplace_back(folder.toString(), cause);
        }
        if (!m_openGap)
            return;
        const QString& name = m_recentFolders.back().first;
        if (!m_openGap->folders.contains(name))
            ++m_openGapFoldersAfter;
        m_openGap->folders.insert(name, cause);
    };
    if (entry.eventType() == VTRLQueueEntry::Record::kItemRenamed ||
        entry.eventType() == VTRLQueueEntry::Record::kContentsExchanged)
        note(entry.firstArgument());
    note(entry.currentFilePath());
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
    // What the caches answered for a process is kept with it until a walk changes them.
    struct ReadProcess
    {
        pid_t pid = 0;
        QString key;
        bool answered = false;
        ProcessCharge charge;
        QString applicationPath;
    };
    std::vector<ReadProcess> keys;
    forgetEndedProcesses();
    const QString volumesPrefix = platform::volumesFolder() + u'/';
    // Whom the daemon serves, looked up once per read: root and the user at the console.
    const uid_t console = platform::consoleUserID();
    const auto served = [console](uid_t uid) { return uid == 0 || uid == console; };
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
                for (const auto& [folder, cause] : m_recentFolders)
                    m_openGap->folders.insert(folder, cause);
                m_openGapFoldersAfter = 0;
            }
            m_openGap->endMs = now;
            // What was lost may have touched anything: nothing later folds into an earlier entry.
            const std::lock_guard lock(entriesQueueLock);
            m_foldBarrier = ++m_queuedNumber;
            continue;
        }
        std::int32_t causing;
        std::memcpy(&causing, record + 4, sizeof causing);
        const pid_t p = causing;
        auto keyed = std::find_if(keys.begin(), keys.end(), [p](const auto& item) { return item.pid == p; });
        if (keyed == keys.end()) {
            if (keys.size() >= kKeyedProcessesPerRead)
                keys.clear();
            keys.push_back({p, watchedProcessKey(p), false, {}, {}});
            keyed = std::prev(keys.end());
        }
        const QString& pKey = keyed->key;
        ProcessCharge charge;
        ResponsibleProcess& r = charge.responsible;
        QString applicationPath;
        const auto remember = [&] {
            keyed->answered = true;
            keyed->charge = charge;
            keyed->applicationPath = applicationPath;
        };
        if (keyed->answered) {
            charge = keyed->charge;
            applicationPath = keyed->applicationPath;
        } else {
            if (!pKey.isNull()) {
                const std::lock_guard lock(parentPIDsLock);
                charge = parentPIDs.value(pKey);
            }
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
                remember();
            } else if (pKey.isNull()) {
                // A process gone before it was known (its events read after its end): nobody's,
                // and nothing of it is left to walk up from.
                r = {p, QString()};
                remember();
            } else {
                // The walk changes the caches: what they answered for others is asked again.
                for (ReadProcess& other : keys)
                    other.answered = false;
                // Who started the process, read before its key is checked again: a pid given to
                // another process meanwhile answers no uid of this one's.
                const std::optional<uid_t> uid = m_processSource ? m_processSource->userID(p) : std::nullopt;
                pid_t q = p;
                applicationPath = resolvePathOfProcessWithID(q);
                r = {q, q == p ? pKey : processKey(q)};
                charge.uid = uid && !pKey.isNull() && processKey(p) == pKey ? *uid : VTRLQueueEntry::kNoUid;
                if (!pKey.isNull()) {
                    const std::lock_guard lock(parentPIDsLock);
                    if (!r.key.isNull()) {
                        const auto known = parentPIDs.constFind(r.key);
                        if (known != parentPIDs.cend())
                            r = known->responsible;
                    }
                    parentPIDs.insert(pKey, charge);
                }
            }
        }

        auto entry = std::make_shared<VTRLQueueEntry>(applicationPath, record, length, r.pid);
        // A name that is not valid UTF-8 is never recorded.
        if (entry->currentFilePath().isNull())
            continue;
        if (served(charge.uid)) {
            entry->setCausingUid(charge.uid);
        } else {
            // Nothing is recorded for a user the daemon does not serve (or a process gone
            // before it was known): its files are no application's leftovers for the console
            // user. What it deletes and moves still leaves the record, or moves in it.
            if (entry->eventType() != VTRLQueueEntry::Record::kItemDeleted &&
                entry->eventType() != VTRLQueueEntry::Record::kItemRenamed)
                continue;
            entry->setApplicationPath(QString());
        }
        if (!shouldCommitEntryToDatabase(*entry, volumesPrefix))
            continue;
        noteFolderOfEntry(*entry);
        if (!queueEntry(std::move(entry)))
            return;
    }
}

bool VTRLController::queueEntry(std::shared_ptr<VTRLQueueEntry> entry)
{
    std::unique_lock lock(entriesQueueLock);
    if (foldIntoQueue(entry))
        return true;
    const std::size_t bytes = entry->memoryBytes();
    const std::size_t entries = maxQueuedEntries();
    const std::size_t budget = maxEventBytes();
    // Whatever its size, an entry gets in once nothing else is held.
    const auto hasRoom = [&] {
        const std::size_t held = m_queuedBytes + m_heldBytes;
        return (entriesQueue.size() + m_heldEntries < entries && held + bytes <= budget) ||
               (entriesQueue.empty() && m_heldEntries == 0);
    };
    if (!hasRoom()) {
        // The writer takes the queue now, and this thread waits until what it holds is
        // written; the kernel keeps what comes meanwhile, as far as its queue goes.
        if (updateDatabaseWaitEvent)
            updateDatabaseWaitEvent->set();
        m_readerHeld.store(true);
        m_queueHasRoom.wait(lock, [&] { return m_readerStopping || hasRoom(); });
        m_readerHeld.store(false);
        if (m_readerStopping)
            return false;
    }
    indexQueued(entry);
    entriesQueue.push_back(std::move(entry));
    m_queuedBytes += bytes;
    const std::size_t held = m_queuedBytes + m_heldBytes;
    if (held > m_peakEventBytes.load())
        m_peakEventBytes.store(held);
    // A long queue is committed before the interval ends, so that a batch stays small.
    const bool long_ = entriesQueue.size() == std::min(kEarlyWriterWakeQueueLength, entries) ||
                       (m_queuedBytes >= budget / 2 && m_queuedBytes - bytes < budget / 2);
    if (long_ && updateDatabaseWaitEvent)
        updateDatabaseWaitEvent->set();
    return true;
}

bool VTRLController::foldIntoQueue(const std::shared_ptr<VTRLQueueEntry>& entry)
{
    using Record = VTRLQueueEntry::Record;
    const std::int32_t type = entry->eventType();
    const auto sameCause = [&entry](const VTRLQueueEntry& other) {
        return other.applicationPath() == entry->applicationPath() &&
               other.processID() == entry->processID() && other.causingUid() == entry->causingUid();
    };
    // The latest queued entry that names the path, when nothing since has moved or removed
    // what could lie around it.
    const auto latest = [this](const QString& path) -> const QueuedMention* {
        const auto found = m_queuedPaths.constFind(path);
        return found != m_queuedPaths.cend() && found->number > m_foldBarrier ? &*found : nullptr;
    };

    if (isWriteEvent(type)) {
        // The same application writing again to a path it wrote since anything else named
        // it changes nothing in the store: its row and reference are there from the first.
        const QueuedMention* before = latest(entry->currentFilePath());
        return before && isWriteEvent(before->entry->eventType()) && sameCause(*before->entry);
    }
    if (type != Record::kItemRenamed || entry->itemKind() != VTRLQueueEntry::ItemKind::Other)
        return false;
    // A file moved on (b -> c) from where a queued move of the same process put it (a -> b),
    // when nothing since named b or c: one move a -> c ends the same. (Not back to a: a
    // move onto itself would lose the file's row.)
    const QString& source = entry->firstArgument();
    const QString& destination = entry->secondArgument();
    const QueuedMention* before = latest(source);
    if (!before || source.isEmpty() || before->entry->eventType() != Record::kItemRenamed ||
        before->entry->itemKind() != VTRLQueueEntry::ItemKind::Other ||
        before->entry->secondArgument() != source || before->entry->firstArgument() == destination ||
        !sameCause(*before->entry))
        return false;
    const auto named = m_queuedPaths.constFind(destination);
    if (named != m_queuedPaths.cend() && named->number >= before->number)
        return false;
    QueuedMention moved = *before;
    const std::size_t bytesBefore = moved.entry->memoryBytes();
    moved.entry->setSecondArgument(destination);
    m_queuedBytes = m_queuedBytes - bytesBefore + moved.entry->memoryBytes();
    m_queuedPaths.remove(source);
    m_queuedPaths.insert(destination, moved);
    return true;
}

void VTRLController::indexQueued(const std::shared_ptr<VTRLQueueEntry>& entry)
{
    using Record = VTRLQueueEntry::Record;
    const quint64 number = ++m_queuedNumber;
    const std::int32_t type = entry->eventType();
    // A folder, or an item of unknown kind, moved or deleted moves or removes what lies
    // below it; so do contents exchanged: nothing queued later folds into what came before.
    if (type == Record::kContentsExchanged ||
        ((type == Record::kItemRenamed || type == Record::kItemDeleted) &&
         entry->itemKind() != VTRLQueueEntry::ItemKind::Other))
        m_foldBarrier = number;
    if (!entry->firstArgument().isNull())
        m_queuedPaths.insert(entry->firstArgument(), {entry, number});
    if (!entry->secondArgument().isNull())
        m_queuedPaths.insert(entry->secondArgument(), {entry, number});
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

QString VTRLController::watchedProcessKey(pid_t pid)
{
    const auto watched = m_watchedProcesses.find(pid);
    if (watched != m_watchedProcesses.end())
        return watched->second.key;
    if (pid <= 0 || !m_processSource)
        return {};
    // The notice first, then the start time: a process that ends between the two leaves a
    // notice that is readable already, and its key goes at the next read.
    platform::FileDescriptor ended = m_processSource->endNotice(pid);
    const QString key = processKey(pid);
    if (!ended || key.isNull())
        return key;
    if (!m_processEnds)
        m_processEnds.reset(::epoll_create1(EPOLL_CLOEXEC));
    if (m_watchedProcesses.size() >= kMaxWatchedProcesses)
        m_watchedProcesses.clear();
    epoll_event watch{};
    watch.events = EPOLLIN;
    watch.data.u64 = std::uint64_t(std::uint32_t(pid));
    if (!m_processEnds || ::epoll_ctl(m_processEnds.get(), EPOLL_CTL_ADD, ended.get(), &watch) != 0)
        return key;
    m_watchedProcesses.emplace(pid, WatchedProcess{key, std::move(ended)});
    return key;
}

void VTRLController::forgetEndedProcesses()
{
    if (m_watchedProcesses.empty())
        return;
    epoll_event ended[32];
    int count;
    do {
        count = platform::retryOnInterrupt(
            [&] { return ::epoll_wait(m_processEnds.get(), ended, int(std::size(ended)), 0); });
        // Closing a notice takes it out of the set.
        for (int i = 0; i < count; ++i)
            m_watchedProcesses.erase(pid_t(std::uint32_t(ended[i].data.u64)));
    } while (count == int(std::size(ended)));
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
    const QString& application = entry.applicationPath();
    const QString& path = entry.currentFilePath();
    if (!application.isNull()) {
        // The last component, looked up in place.
        const qsizetype at = application.lastIndexOf(u'/') + 1;
        const QString name = QString::fromRawData(application.constData() + at, application.size() - at);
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
    if (!application.isNull() && containsText(path, application))
        return false;
    if (containsText(path, kAddressBookFolder))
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
    // Taken as the writer takes them, and let go at once: a reader waiting for room goes on.
    std::vector<std::shared_ptr<VTRLQueueEntry>> taken = takeQueue();
    m_heldEntries = 0;
    m_heldBytes = 0;
    m_queueHasRoom.notify_all();
    return taken;
}

std::vector<std::shared_ptr<VTRLQueueEntry>> VTRLController::takeQueue()
{
    std::vector<std::shared_ptr<VTRLQueueEntry>> taken = std::exchange(entriesQueue, {});
    m_heldEntries += taken.size();
    m_heldBytes += std::exchange(m_queuedBytes, 0);
    // What the index names is the writer's now, and no longer to be changed.
    m_queuedPaths = {};
    m_foldBarrier = m_queuedNumber;
    return taken;
}

void VTRLController::holdEvents(std::size_t entries, std::size_t bytes)
{
    {
        const std::lock_guard lock(entriesQueueLock);
        m_heldEntries = entries;
        m_heldBytes = bytes;
    }
    m_queueHasRoom.notify_all();
}

std::size_t VTRLController::heldEventBytes()
{
    const std::lock_guard lock(entriesQueueLock);
    return m_queuedBytes + m_heldBytes;
}
