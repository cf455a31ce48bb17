#include "platform/query/LiveMetadataQuery.h"

#include "platform/fs/DirectoryWalker.h"
#include "platform/fs/FileDescriptor.h"
#include "platform/fs/PathContainment.h"
#include "platform/proc/WorkEvent.h"
#include "platform/query/FileMetadataItem.h"
#include "platform/query/MetadataSearch.h"
#include "platform/system/TypeIdentifiers.h"

#include <QFile>
#include <QHash>
#include <QMap>
#include <QSet>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW |
                                IN_EXCL_UNLINK;
// Events are read in chunks of this size; one event is at most sizeof(inotify_event) +
// NAME_MAX + 1 bytes.
constexpr size_t kEventBufferBytes = 64 * 1024;

// What a change asks to look at again.
enum class Rescan
{
    Item,
    Tree
};

} // namespace

class LiveMetadataQuery::Watcher
{
public:
    Watcher(LiveMetadataQuery* owner, const MetadataPredicate& predicate, const QStringList& scopes)
        : m_owner(owner), m_predicate(predicate), m_scopes(normalizedMetadataSearchScopes(scopes))
    {}

    ~Watcher() { stop(); }

    bool start()
    {
        if (m_started)
            return false;
        m_started = true;
        m_inotify.reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        m_wake.reset(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
        if (!m_inotify || !m_wake) {
            m_inotify.reset();
            m_wake.reset();
            return false;
        }
        m_gathering = true;
        m_thread = std::thread([this] { run(); });
        return true;
    }

    void stop()
    {
        m_reporting->store(false); // what is already queued is dropped
        if (m_thread.joinable()) {
            m_stop = true;
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(m_wake.get(), &one, sizeof one);
            m_thread.join();
        }
        m_inotify.reset();
        m_wake.reset();
        m_gathering = false;
    }

    QStringList results() const
    {
        std::lock_guard lock(m_mutex);
        return m_results;
    }

    bool isGathering() const { return m_gathering; }

private:
    // Emits on the query object's thread, unless the query was stopped by then.
    template <class Emit> void report(Emit emitSignal)
    {
        WorkEvent::post(m_owner, [reporting = m_reporting, emitSignal] {
            if (reporting->load())
                emitSignal();
        });
    }

    void run()
    {
        gather();
        if (m_stop)
            return;
        const QStringList first = results();
        m_gathering = false;
        report([owner = m_owner, first] { emit owner->gatheringFinished(first); });
        watchLoop();
    }

    // ---- Watches ----

    void addWatch(const QString& folder)
    {
        const int wd = inotify_add_watch(m_inotify.get(), QFile::encodeName(folder).constData(), kWatchMask);
        if (wd < 0)
            return; // beyond the limit of watches, or gone: searched, not watched
        m_folderOf.insert(wd, folder);
        m_watchOf.insert(folder, wd);
    }

    void removeWatchesInside(const QString& folder)
    {
        for (auto it = m_watchOf.begin(); it != m_watchOf.end();) {
            if (isPathAtOrInside(it.key(), folder)) {
                inotify_rm_watch(m_inotify.get(), it.value());
                m_folderOf.remove(it.value());
                it = m_watchOf.erase(it);
            } else {
                ++it;
            }
        }
    }

    // ---- Walking ----

    // Evaluates everything beneath `folder`, watching each folder it enters; answers the
    // matches in walk order.
    QStringList walk(const QString& folder)
    {
        QStringList matches;
        DirectoryWalker::walk(folder, metadataSearchWalkOptions(&m_stop), [&](const WalkEntry& entry) {
            const FileMetadataItem item(entry);
            if (m_predicate.evaluate(item))
                matches.append(item.path());
            // Watch before the walker lists the folder, so nothing made meanwhile is missed.
            if (entry.isDirectory() && !entry.isPackage())
                addWatch(item.path());
            return WalkAction::Continue;
        });
        return matches;
    }

    void gather()
    {
        QStringList matches;
        for (const QString& scope : m_scopes) {
            if (m_stop)
                return;
            addWatch(scope);
            matches += walk(scope);
        }
        std::lock_guard lock(m_mutex);
        m_results = matches;
        m_resultSet = QSet<QString>(matches.cbegin(), matches.cend());
    }

    // Looks at a path again: the item alone, or the item and everything beneath it.
    // Adds the paths that now match to `added`, those that no longer do to `removed`.
    void rescan(const QString& path, Rescan how, QStringList& added, QStringList& removed)
    {
        QStringList before;
        {
            std::lock_guard lock(m_mutex);
            for (const QString& r : std::as_const(m_results)) {
                if (how == Rescan::Tree ? isPathAtOrInside(r, path) : r == path)
                    before.append(r);
            }
        }
        QStringList now;
        struct stat st
        {};
        const bool exists = ::lstat(QFile::encodeName(path).constData(), &st) == 0;
        if (how == Rescan::Tree)
            removeWatchesInside(path);
        if (exists) {
            if (m_predicate.evaluate(FileMetadataItem(path)))
                now.append(path);
            if (how == Rescan::Tree && S_ISDIR(st.st_mode) && !TypeIdentifiers::isPackage(path)) {
                addWatch(path);
                now += walk(path);
            }
        }
        const QSet<QString> beforeSet(before.cbegin(), before.cend());
        const QSet<QString> nowSet(now.cbegin(), now.cend());
        std::lock_guard lock(m_mutex);
        for (const QString& p : std::as_const(before)) {
            if (!nowSet.contains(p)) {
                m_results.removeOne(p);
                m_resultSet.remove(p);
                removed.append(p);
            }
        }
        for (const QString& p : std::as_const(now)) {
            if (!beforeSet.contains(p) && !m_resultSet.contains(p)) {
                m_results.append(p);
                m_resultSet.insert(p);
                added.append(p);
            }
        }
    }

    void rescanEverything(QStringList& added, QStringList& removed)
    {
        for (const QString& scope : m_scopes)
            rescan(scope, Rescan::Tree, added, removed);
    }

    // ---- Events ----

    // Reads what the kernel has; answers false when it dropped events.
    bool readEvents()
    {
        alignas(inotify_event) char buffer[kEventBufferBytes];
        for (;;) {
            const ssize_t got = ::read(m_inotify.get(), buffer, sizeof buffer);
            if (got <= 0)
                return true; // EAGAIN: all read
            for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                if (event->mask & IN_Q_OVERFLOW)
                    return false;
                noteEvent(*event);
            }
        }
    }

    void noteEvent(const inotify_event& event)
    {
        const auto folder = m_folderOf.constFind(event.wd);
        if (folder == m_folderOf.constEnd())
            return;
        const QString dir = *folder;
        if (event.mask & IN_IGNORED) {
            m_watchOf.remove(dir);
            m_folderOf.remove(event.wd);
            return;
        }
        if (event.len == 0 || event.name[0] == '\0') {
            // The watched folder itself went away or moved: its parent reports it, unless
            // it is a scope, whose parent nobody watches.
            if ((event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) && m_scopes.contains(dir))
                touch(dir, Rescan::Tree);
            return;
        }
        const QByteArray name(event.name);
        if (name.startsWith('.'))
            return; // hidden: not searched
        const QString path = dir + u'/' + QFile::decodeName(name);
        const bool structural = event.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO);
        touch(path, structural ? Rescan::Tree : Rescan::Item);
    }

    void touch(const QString& path, Rescan how)
    {
        auto it = m_touched.find(path);
        if (it == m_touched.end())
            m_touched.insert(path, how);
        else if (how == Rescan::Tree)
            *it = Rescan::Tree;
    }

    void settle()
    {
        QStringList added, removed;
        if (m_overflowed) {
            m_overflowed = false;
            m_touched.clear();
            rescanEverything(added, removed);
        } else {
            // A path beneath another that is rescanned as a tree is covered by it (the map
            // is ordered, so a folder comes before what lies beneath it).
            QString coveringTree;
            const auto touched = std::exchange(m_touched, {});
            for (auto it = touched.cbegin(); it != touched.cend() && !m_stop; ++it) {
                if (!coveringTree.isEmpty() && isPathAtOrInside(it.key(), coveringTree))
                    continue;
                if (it.value() == Rescan::Tree)
                    coveringTree = it.key();
                rescan(it.key(), it.value(), added, removed);
            }
        }
        if (!m_stop && (!added.isEmpty() || !removed.isEmpty()))
            report([owner = m_owner, added, removed] { emit owner->updated(added, removed); });
    }

    void watchLoop()
    {
        using Clock = std::chrono::steady_clock;
        Clock::time_point firstPending{};
        while (!m_stop) {
            const bool pending = !m_touched.isEmpty() || m_overflowed;
            int timeout = -1;
            if (pending) {
                const auto waited =
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - firstPending);
                timeout = int(std::max<qint64>(0, std::min<qint64>(kSettleMs, kMaxDelayMs - waited.count())));
            }
            pollfd fds[2] = {{m_inotify.get(), POLLIN, 0}, {m_wake.get(), POLLIN, 0}};
            const int n = ::poll(fds, 2, timeout);
            if (m_stop)
                break;
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (n > 0 && (fds[0].revents & POLLIN)) {
                if (!pending)
                    firstPending = Clock::now();
                if (!readEvents())
                    m_overflowed = true;
                const auto waited =
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - firstPending);
                if (waited.count() < kMaxDelayMs)
                    continue; // wait for the tree to be quiet
            }
            if (!m_touched.isEmpty() || m_overflowed)
                settle();
        }
    }

    LiveMetadataQuery* m_owner;
    const MetadataPredicate m_predicate;
    const QStringList m_scopes;

    FileDescriptor m_inotify;
    FileDescriptor m_wake;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_gathering{false};
    // Cleared by stop(); shared with the signals queued for the query's thread.
    std::shared_ptr<std::atomic<bool>> m_reporting = std::make_shared<std::atomic<bool>>(true);
    bool m_started = false; // a query runs once

    // The query thread's own: watches and pending changes.
    QHash<int, QString> m_folderOf;
    QHash<QString, int> m_watchOf;
    QMap<QString, Rescan> m_touched;
    bool m_overflowed = false;

    mutable std::mutex m_mutex; // guards the results
    QStringList m_results;
    QSet<QString> m_resultSet;
};

LiveMetadataQuery::LiveMetadataQuery(const MetadataPredicate& predicate, const QStringList& scopes,
                                     QObject* parent)
    : QObject(parent), m_watcher(std::make_unique<Watcher>(this, predicate, scopes))
{}

LiveMetadataQuery::~LiveMetadataQuery()
{
    stop();
}

bool LiveMetadataQuery::event(QEvent* event)
{
    return WorkEvent::handle(event) || QObject::event(event);
}

bool LiveMetadataQuery::start()
{
    return m_watcher->start();
}

void LiveMetadataQuery::stop()
{
    m_watcher->stop();
}

QStringList LiveMetadataQuery::results() const
{
    return m_watcher->isGathering() ? QStringList() : m_watcher->results();
}

bool LiveMetadataQuery::isGathering() const
{
    return m_watcher->isGathering();
}

} // namespace platform
