#pragma once

#include "platform/fs/DirectoryWalker.h"
#include "platform/fs/FileDescriptor.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace platform {

// Watches folder trees through inotify, one watch per folder, and hands what changed to
// its owner in batches, on a thread of its own. Every recursive watch of the system goes
// through it (the live metadata query, the file-system watcher of the searches); each
// owner picks its own delay and what its walks and reports leave out.
//
// A batch goes out once no event came for `settle`, and at the latest `maxDelay` after
// its first event. When the kernel drops events (its queue overflowed) the batch says so
// and holds whatever else was read: anything in the trees may have changed.
//
// Beyond the system's limit of watches (ENOSPC) the folders watched so far stay watched,
// the rest are not, and one line goes to the system log.
//
// With `followTree` (the default) the watcher keeps the trees current by itself: a folder
// made in or moved into a watched folder is watched at once and what it already holds is
// reported as created (it may have been filled before its watch was in place); a folder
// deleted or moved out is no longer watched; a root (addRoot()) that is missing, or goes
// away, is waited for through a watch on its nearest existing ancestor and is watched,
// and reported as created, when it appears. Without it the owner keeps the watches itself
// (watchTree(), unwatchInside()) and only vanished watches are dropped.
//
// Threads: start() and stop() are called on the owner's thread; isStopping() and
// injectOverflowForTesting() on any. The rest is called before start() or on the
// watcher's own thread (in the setup work of start() or in the batch handler).
class TreeWatcher
{
public:
    struct Event
    {
        QString folder;    // the watched folder the kernel reported from
        QString name;      // the entry of it that changed; empty when it is the folder itself
        uint32_t mask = 0; // the kernel's event bits (IN_CREATE, IN_ISDIR, ...)
        QString path() const;
    };

    struct Batch
    {
        std::vector<Event> events; // in the order the kernel reported them
        bool overflowed = false;   // events were lost
    };

    struct Options
    {
        std::chrono::milliseconds settle{100};
        std::chrono::milliseconds maxDelay{1000};
        // What the walks visit and enter. Without includeHidden, names with a leading "."
        // are neither watched nor reported; without descendIntoPackages, a package is
        // reported but what lies inside it is not watched. The cancel flag is the
        // watcher's own (set by stop()).
        DirectoryWalker::Options walk;
        bool followTree = true;
    };

    // Called on the watcher's thread with each batch.
    using BatchHandler = std::function<void(const Batch&)>;
    // Called for each entry a walk of watchTree() visits, before it is entered.
    using EntryVisitor = std::function<void(const WalkEntry&)>;

    TreeWatcher(const Options& options, BatchHandler handler);
    ~TreeWatcher(); // stops
    TreeWatcher(const TreeWatcher&) = delete;
    TreeWatcher& operator=(const TreeWatcher&) = delete;

    // Starts the thread: it runs `setup` (may be empty) and then watches. False when it
    // was started before or the kernel gives no inotify descriptor.
    bool start(std::function<void()> setup = {});
    // Ends the watching and waits for the thread: once it returns, no handler call runs
    // and none starts. Safe to call more than once, and before start().
    void stop();
    // True once stop() was called: long work on the watcher's thread ends early.
    bool isStopping() const { return m_stop.load(); }

    // Watches a folder tree that the owner names: the folder and everything beneath it.
    // With followTree, a root that is missing (or is not a folder) is waited for, and
    // a root that goes away is waited for again.
    void addRoot(const QString& root);
    // Watches the folder and every folder beneath it that the walk options allow,
    // handing each entry to `visit`; each folder is watched before the walk lists it,
    // so nothing made meanwhile goes unseen. False when the folder cannot be watched.
    bool watchTree(const QString& folder, const EntryVisitor& visit = {});
    // Watches the folder itself but not the folders beneath it: changes of its entries
    // are reported, and with followTree a folder made in it is not watched. For an owner
    // that follows a few places of a tree too large to watch whole. False when the folder
    // cannot be watched.
    bool watchFolder(const QString& folder);
    // Drops the watches of the folder and of everything beneath it.
    void unwatchInside(const QString& folder);

    // The folders watched now, sorted (a waiting root's ancestor included).
    QStringList watchedFolders() const;

    // Tests: the next batch reports an overflow, as if the kernel had dropped events;
    // and at most `limit` watches per watcher, as if the system's limit were reached
    // there (negative: none).
    void injectOverflowForTesting();
    static void setWatchLimitForTesting(int limit);

private:
    // Why a folder is watched; a folder watched for several reasons keeps the widest.
    enum class Role
    {
        Ancestor, // only the ancestor of a waiting root: nothing it reports but the root's appearance
        Folder,   // by itself (watchFolder())
        Tree,     // part of a watched tree
    };
    struct Watch
    {
        QString path;
        Role role = Role::Ancestor;
    };

    bool addWatch(const QString& path, Role role);
    void removeWatch(int wd);
    void loop();
    void readEvents();
    void noteEvent(int wd, uint32_t mask, const QString& name);
    void followEvent(const Event& event);
    void watchNewFolder(const QString& path);
    void resolveWaitingRoots();
    void resyncAfterOverflow();
    bool hasPending() const { return !m_batch.events.empty() || m_batch.overflowed; }
    bool reports(const QString& name) const;

    const Options m_options;
    const BatchHandler m_handler;
    FileDescriptor m_inotify;
    FileDescriptor m_wake;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_overflowInjected{false};
    bool m_started = false;
    bool m_loggedLimit = false;

    // The watcher thread's own (or the owner's before start()).
    QHash<int, Watch> m_watches;
    QHash<QString, int> m_watchOf;
    QStringList m_roots;
    QStringList m_waitingRoots;
    Batch m_batch;
};

} // namespace platform
