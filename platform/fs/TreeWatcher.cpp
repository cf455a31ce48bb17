/*
 * Recursive watching on top of inotify, whose watches cover single folders only. One thread polls
 * two descriptors: the inotify queue, and an eventfd that other threads write to wake it. Events
 * read from the queue are matched to a watched path, may add or drop watches, and gather in one
 * pending batch until the trees are quiet or the batch is old enough for the handler. Two maps,
 * from watch number to path and role and from path to watch number, have to be changed together.
 * They and the pending batch have no lock, so once the thread runs they belong to it alone.
 */
#include "platform/fs/TreeWatcher.h"

#include "platform/fs/PathContainment.h"
#include "platform/system/SystemLog.h"
#include "platform/system/TypeIdentifiers.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <cerrno>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// IN_ONLYDIR and IN_DONT_FOLLOW make the kernel refuse a file or a symbolic link, so addWatch()
// needs no check of its own. IN_EXCL_UNLINK stops events for entries that are deleted but still
// open.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW |
                                IN_EXCL_UNLINK;
// Events are read in chunks of this size; one event is at most sizeof(inotify_event) +
// NAME_MAX + 1 bytes.
constexpr size_t kEventBufferBytes = 64 * 1024;

std::atomic<int> g_watchLimit{-1};

// "/a/b" gives "/a"; "/a" gives "/", and so does a path without a slash, so climbing step by step
// ends at "/".
QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString nameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

bool isFolder(const QString& path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

QString nearestExistingFolder(QString path)
{
    while (path != QLatin1String("/") && !isFolder(path))
        path = parentOf(path);
    return path;
}

} // namespace

QString TreeWatcher::Event::path() const
{
    if (name.isEmpty())
        return folder;
    return folder == QLatin1String("/") ? u'/' + name : folder + u'/' + name;
}

// Both descriptors are non-blocking: readEvents() reads until a read fails, which on a blocking
// descriptor would hang the thread once the queue is empty.
TreeWatcher::TreeWatcher(const Options& options, BatchHandler handler)
    : m_options(options), m_handler(std::move(handler)), m_inotify(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      m_wake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{}

TreeWatcher::~TreeWatcher()
{
    stop();
}

bool TreeWatcher::start(std::function<void()> setup)
{
    if (m_started || !m_inotify || !m_wake)
        return false;
    // Not reset by stop(), so a watcher runs at most once.
    m_started = true;
    m_thread = std::thread([this, setup = std::move(setup)] {
        if (setup)
            setup();
        // stop() may have been called while the setup work ran; the loop is then not entered.
        if (!m_stop)
            loop();
    });
    return true;
}

void TreeWatcher::stop()
{
    // The flag is set before the wake-up is written, so that the thread, once woken from poll,
    // finds it set. After the join the thread is no longer joinable, and a second call does
    // nothing more.
    m_stop = true;
    if (m_thread.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wake.get(), &one, sizeof one);
        m_thread.join();
    }
}

void TreeWatcher::injectOverflowForTesting()
{
    m_overflowInjected = true;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wake.get(), &one, sizeof one);
}

void TreeWatcher::setWatchLimitForTesting(int limit)
{
    g_watchLimit = limit;
}

bool TreeWatcher::reports(const QString& name) const
{
    return m_options.walk.includeHidden || !name.startsWith(u'.');
}

// ---- Watches ----

bool TreeWatcher::addWatch(const QString& path, Role role)
{
    if (!m_inotify)
        return false;
    int wd = -1;
    const int limit = g_watchLimit.load();
    // A path that is watched already passes the limit, since adding it again takes no further
    // watch. Beyond the limit, errno is set by hand and wd stays -1, so the kernel's own refusal
    // and this one take the same branch below.
    if (limit >= 0 && m_watches.size() >= limit && !m_watchOf.contains(path))
        errno = ENOSPC;
    else
        wd = inotify_add_watch(m_inotify.get(), QFile::encodeName(path).constData(), kWatchMask);
    if (wd < 0) {
        // Gone, not a folder, or beyond the limit of watches: not watched.
        if (errno == ENOSPC && !m_loggedLimit) {
            m_loggedLimit = true;
            systemLog(
                QStringLiteral("Folder changes are not followed beneath %1 and further folders: the "
                               "system's limit of inotify watches is reached (fs.inotify.max_user_watches)")
                    .arg(path));
        }
        return false;
    }
    // The same folder reached under another path (it was moved, unseen): the new path wins.
    auto it = m_watches.find(wd);
    if (it != m_watches.end() && it->path != path && m_watchOf.value(it->path, -1) == wd)
        m_watchOf.remove(it->path);
    // inotify answers with the same number for a folder it watches already, so this is either a
    // new entry, starting as Ancestor, or the existing one. The larger role wins: an Ancestor
    // becomes Tree when a walk reaches it, and a Tree stays Tree when it later serves as an
    // ancestor.
    Watch& watch = m_watches[wd];
    watch.path = path;
    watch.role = std::max(watch.role, role);
    m_watchOf.insert(path, wd);
    return true;
}

void TreeWatcher::removeWatch(int wd)
{
    const auto it = m_watches.find(wd);
    if (it == m_watches.end())
        return;
    inotify_rm_watch(m_inotify.get(), wd);
    // The path may belong to a newer watch by now, when another folder was put in its place; that
    // entry must stay.
    if (m_watchOf.value(it->path, -1) == wd)
        m_watchOf.remove(it->path);
    m_watches.erase(it);
}

bool TreeWatcher::watchTree(const QString& folder, const EntryVisitor& visit)
{
    if (!addWatch(folder, Role::Tree))
        return false;
    DirectoryWalker::Options walk = m_options.walk;
    walk.cancel = &m_stop;
    DirectoryWalker::walk(folder, walk, [&](const WalkEntry& entry) {
        if (visit)
            visit(entry);
        // The result is not looked at: a folder that vanished or is beyond the limit does not end
        // the walk, and the rest of the tree is still watched.
        if (entry.isDirectory() && (walk.descendIntoPackages || !entry.isPackage()))
            addWatch(entry.path(), Role::Tree);
        return WalkAction::Continue;
    });
    return true;
}

bool TreeWatcher::watchFolder(const QString& folder)
{
    return addWatch(folder, Role::Folder);
}

void TreeWatcher::unwatchInside(const QString& folder)
{
    // Collected first, because removeWatch() changes the map being iterated.
    std::vector<int> inside;
    for (auto it = m_watchOf.cbegin(); it != m_watchOf.cend(); ++it)
        if (isPathAtOrInside(it.key(), folder))
            inside.push_back(it.value());
    for (int wd : inside)
        removeWatch(wd);
}

void TreeWatcher::addRoot(const QString& path)
{
    const QString root = QDir::cleanPath(path);
    if (root.isEmpty() || m_roots.contains(root))
        return;
    m_roots.append(root);
    if (watchTree(root) || !m_options.followTree)
        return;
    m_waitingRoots.append(root);
    resolveWaitingRoots();
}

QStringList TreeWatcher::watchedFolders() const
{
    QStringList folders = m_watchOf.keys();
    folders.sort();
    return folders;
}

// Watches a folder that appeared in a watched tree; what it holds already is reported
// as created.
void TreeWatcher::watchNewFolder(const QString& path)
{
    if (!m_options.walk.descendIntoPackages && TypeIdentifiers::isPackage(path))
        return;
    // The watch is in place before the walk, so an entry made in between can come twice, once from
    // here and once from the kernel.
    watchTree(path, [this](const WalkEntry& entry) {
        const QString name = entry.name();
        m_batch.events.push_back(
            {parentOf(entry.path()), name, uint32_t(IN_CREATE | (entry.isDirectory() ? IN_ISDIR : 0))});
    });
}

// Roots that are missing: watched (and reported as created) once they are folders,
// otherwise waited for on their nearest existing ancestor. Ancestors that no waiting
// root needs any more are no longer watched.
void TreeWatcher::resolveWaitingRoots()
{
    QStringList waiting;
    QSet<QString> ancestors;
    for (const QString& root : std::exchange(m_waitingRoots, {})) {
        // The ancestor is watched before it is looked at again: a folder made in between
        // is then either seen here or reported by that watch.
        QString ancestor;
        for (;;) {
            if (isFolder(root)) {
                // Kept aside until the watch succeeded, so that a root that vanishes again at this
                // moment is not reported as created.
                std::vector<Event> appeared{{parentOf(root), nameOf(root), uint32_t(IN_CREATE | IN_ISDIR)}};
                const bool watched = watchTree(root, [&appeared](const WalkEntry& entry) {
                    appeared.push_back({parentOf(entry.path()), entry.name(),
                                        uint32_t(IN_CREATE | (entry.isDirectory() ? IN_ISDIR : 0))});
                });
                if (watched) {
                    m_batch.events.insert(m_batch.events.end(), appeared.begin(), appeared.end());
                    ancestor.clear();
                    break;
                }
            }
            const QString nearest = nearestExistingFolder(parentOf(root));
            // The same ancestor twice means that nothing nearer appeared after it was watched. For
            // the root "/a/b/c" with only "/a" there, "/a" is watched and looked at again; if
            // "/a/b" was made meanwhile it is watched in turn, else the loop ends with "/a".
            if (nearest == ancestor)
                break;
            ancestor = nearest;
            if (!addWatch(ancestor, Role::Ancestor))
                break;
        }
        // Empty only when the root itself is now watched, so it leaves the waiting list.
        if (ancestor.isEmpty())
            continue;
        waiting.append(root);
        ancestors.insert(ancestor);
    }
    m_waitingRoots = waiting;
    std::vector<int> unused;
    // The role protects a folder that is also watched for itself or as part of a tree, even when
    // no waiting root needs it.
    for (auto it = m_watches.cbegin(); it != m_watches.cend(); ++it)
        if (it->role == Role::Ancestor && !ancestors.contains(it->path))
            unused.push_back(it.key());
    for (int wd : unused)
        removeWatch(wd);
}

// Events were lost, folders made meanwhile among them: the roots are walked again.
void TreeWatcher::resyncAfterOverflow()
{
    if (!m_options.followTree)
        return;
    // Walked without a visitor: what is found is not reported entry by entry, as the batch's
    // overflow mark already covers it. Folders still watched keep their watch numbers.
    for (const QString& root : std::as_const(m_roots))
        if (!m_waitingRoots.contains(root))
            watchTree(root);
    resolveWaitingRoots();
}

// ---- Events ----

void TreeWatcher::readEvents()
{
    alignas(inotify_event) char buffer[kEventBufferBytes];
    bool overflowed = false;
    for (;;) {
        const ssize_t got = ::read(m_inotify.get(), buffer, sizeof buffer);
        if (got <= 0)
            break; // EAGAIN: all read
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Advanced before the event is judged, so that each continue below moves on to the
            // next one. The length counts the padding after the name too.
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                overflowed = true;
                continue;
            }
            const QByteArray raw(event->len ? event->name : "");
            const QString name = QFile::decodeName(raw);
            // A name that does not round-trip through text could address another item.
            if (QFile::encodeName(name) != raw)
                continue;
            noteEvent(event->wd, event->mask, name);
        }
    }
    // Done after the queue is drained, so that roots are looked for once per reading and not per
    // event. The resync looks for the waiting roots itself.
    if (overflowed) {
        m_batch.overflowed = true;
        resyncAfterOverflow();
    } else if (m_options.followTree && !m_waitingRoots.isEmpty()) {
        resolveWaitingRoots();
    }
}

void TreeWatcher::noteEvent(int wd, uint32_t mask, const QString& name)
{
    const auto it = m_watches.constFind(wd);
    // Events queued before a watch was removed still arrive, the closing IN_IGNORED among them;
    // their number is no longer known here.
    if (it == m_watches.cend())
        return;
    const Watch watch = *it;
    if (mask & IN_IGNORED) {
        if (m_watchOf.value(watch.path, -1) == wd)
            m_watchOf.remove(watch.path);
        m_watches.remove(wd);
        return;
    }
    // The ancestor of a waiting root: only its roots' appearance matters.
    if (watch.role == Role::Ancestor || (!name.isEmpty() && !reports(name)))
        return;
    const Event event{watch.path, name, mask};
    m_batch.events.push_back(event);
    if (m_options.followTree && watch.role == Role::Tree)
        followEvent(event);
}

void TreeWatcher::followEvent(const Event& event)
{
    if (event.name.isEmpty()) {
        // Only roots need this: for a folder further down, the watch on its parent reports the
        // deletion or move by name. The root is looked for again at the end of readEvents().
        if ((event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) && m_roots.contains(event.folder) &&
            !m_waitingRoots.contains(event.folder)) {
            unwatchInside(event.folder);
            m_waitingRoots.append(event.folder);
        }
        return;
    }
    if (!(event.mask & IN_ISDIR))
        return;
    const QString path = event.path();
    // A folder renamed within the trees comes as two events: the first drops the watches under the
    // old path, the second walks the new one.
    if (event.mask & (IN_DELETE | IN_MOVED_FROM))
        unwatchInside(path);
    if (event.mask & (IN_CREATE | IN_MOVED_TO))
        watchNewFolder(path);
}

void TreeWatcher::loop()
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point firstPending{};
    while (!m_stop) {
        const bool pending = hasPending();
        int timeout = -1;
        if (pending) {
            const auto waited =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - firstPending);
            // The shorter of the two waits: with settle 100 and maxDelay 1000, a batch 950 ms old
            // waits 50 ms. The bound of 0 matters, since poll takes a negative timeout as waiting
            // without end.
            timeout = int(std::max<qint64>(
                0, std::min<qint64>(m_options.settle.count(), m_options.maxDelay.count() - waited.count())));
        }
        pollfd fds[2] = {{m_inotify.get(), POLLIN, 0}, {m_wake.get(), POLLIN, 0}};
        const int n = ::poll(fds, 2, timeout);
        // Whatever is pending at a stop is dropped, not handed out.
        if (m_stop)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (n > 0 && (fds[1].revents & POLLIN)) {
            uint64_t count = 0;
            // Resets the eventfd's counter; left unread, it would make each following poll return
            // at once.
            [[maybe_unused]] const ssize_t r = ::read(m_wake.get(), &count, sizeof count);
            if (m_overflowInjected.exchange(false)) {
                m_batch.overflowed = true;
                resyncAfterOverflow();
            }
        }
        if (n > 0 && (fds[0].revents & POLLIN))
            readEvents();
        if (!hasPending())
            continue;
        if (!pending)
            firstPending = Clock::now();
        // Something new came: wait for the trees to be quiet, within the longest delay.
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - firstPending);
        // When poll timed out (n is 0) the trees were quiet and the batch goes out; under a steady
        // stream of events it goes out once maxDelay has passed.
        if (n > 0 && waited < m_options.maxDelay)
            continue;
        // Emptied before the handler runs, so that events its own calls add, as addRoot() may, go
        // into the next batch.
        Batch batch = std::exchange(m_batch, {});
        if (m_handler)
            m_handler(batch);
    }
}

} // namespace platform
