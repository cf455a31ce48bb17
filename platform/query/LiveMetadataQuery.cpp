#include "platform/query/LiveMetadataQuery.h"

#include "platform/fs/DirectoryWalker.h"
#include "platform/fs/PathContainment.h"
#include "platform/fs/TreeWatcher.h"
#include "platform/proc/WorkEvent.h"
#include "platform/query/FileMetadataItem.h"
#include "platform/query/MetadataSearch.h"
#include "platform/system/TypeIdentifiers.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

#include <sys/inotify.h>
#include <sys/stat.h>

namespace platform {

namespace {

// What a change asks to look at again.
enum class Rescan
{
    Item,
    Tree
};

// The watched scopes: the default scopes only when no scope of either kind is given.
QStringList watchedScopes(const QStringList& scopes, const QStringList& unwatchedScopes)
{
    auto given = [](const QStringList& list) {
        return std::any_of(list.cbegin(), list.cend(), [](const QString& s) { return !s.isEmpty(); });
    };
    if (!given(scopes))
        return given(unwatchedScopes) ? QStringList() : normalizedMetadataSearchScopes({});
    return normalizedMetadataSearchScopes(scopes);
}

// The unwatched scopes: cleaned, each once, none at or beneath a watched scope (which
// covers it). One beneath another stays: the outer walk leaves it out, as it may lie on
// a file system of its own.
QStringList unwatchedScopesBeside(const QStringList& watched, const QStringList& unwatchedScopes)
{
    QStringList result;
    for (const QString& scope : unwatchedScopes) {
        if (scope.isEmpty())
            continue;
        const QString path = QDir::cleanPath(scope);
        const bool covered = std::any_of(watched.cbegin(), watched.cend(),
                                         [&path](const QString& w) { return isPathAtOrInside(path, w); });
        if (!covered && !result.contains(path))
            result.append(path);
    }
    return result;
}

QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

TreeWatcher::Options watchOptions()
{
    TreeWatcher::Options options;
    options.settle = std::chrono::milliseconds(LiveMetadataQuery::kSettleMs);
    options.maxDelay = std::chrono::milliseconds(LiveMetadataQuery::kMaxDelayMs);
    options.walk = metadataSearchWalkOptions(nullptr);
    // The query walks again what a change touches, and keeps its watches that way.
    options.followTree = false;
    return options;
}

} // namespace

class LiveMetadataQuery::Watcher
{
public:
    Watcher(LiveMetadataQuery* owner, const MetadataPredicate& predicate, const QStringList& scopes,
            const QStringList& unwatchedScopes)
        : m_owner(owner), m_predicate(predicate), m_scopes(watchedScopes(scopes, unwatchedScopes)),
          m_unwatchedScopes(unwatchedScopesBeside(m_scopes, unwatchedScopes)),
          m_tree(watchOptions(), [this](const TreeWatcher::Batch& batch) { settle(batch); })
    {
        for (const QString& scope : m_scopes + m_unwatchedScopes)
            m_scopeSet.insert(scope);
    }

    ~Watcher() { stop(); }

    bool start()
    {
        if (m_started)
            return false;
        m_started = true;
        m_gathering = true;
        if (!m_tree.start([this] { run(); })) {
            m_gathering = false;
            return false;
        }
        return true;
    }

    void stop()
    {
        m_reporting->store(false); // what is already queued is dropped
        m_tree.stop();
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

    // The first pass, on the watcher's thread; the watching follows.
    void run()
    {
        gather();
        if (m_tree.isStopping())
            return;
        const QStringList first = results();
        m_gathering = false;
        report([owner = m_owner, first] { emit owner->gatheringFinished(first); });
    }

    // ---- Walking ----

    // Evaluates everything beneath `folder`, watching it and each folder the walk enters;
    // answers the matches in walk order.
    QStringList walk(const QString& folder)
    {
        QStringList matches;
        m_tree.watchTree(folder, [&](const WalkEntry& entry) {
            const FileMetadataItem item(entry);
            if (m_predicate.evaluate(item))
                matches.append(item.path());
        });
        return matches;
    }

    // Evaluates everything beneath `folder`, an unwatched scope or a folder beneath one,
    // on its own file system, leaving out the scopes beneath it; watches the folder of
    // each match by itself. Answers the matches in walk order.
    QStringList walkUnwatched(const QString& folder)
    {
        DirectoryWalker::Options options = metadataSearchWalkOptions(nullptr);
        // The walker enters other mounts unless told not to; a whole volume ends at them.
        options.sameFileSystem = true;
        QStringList matches;
        DirectoryWalker::walk(folder, options, [&](const WalkEntry& entry) {
            if (m_tree.isStopping())
                return WalkAction::Stop;
            const FileMetadataItem item(entry);
            if (m_predicate.evaluate(item))
                matches.append(item.path());
            if (entry.isDirectory() && m_scopeSet.contains(item.path()))
                return WalkAction::SkipChildren; // walked as a scope of its own
            return WalkAction::Continue;
        });
        for (const QString& match : std::as_const(matches))
            m_tree.watchFolder(folderOf(match));
        return matches;
    }

    // Whether changes at the path are seen through a watched scope's tree.
    bool isInWatchedScope(const QString& path) const
    {
        return std::any_of(m_scopes.cbegin(), m_scopes.cend(),
                           [&path](const QString& scope) { return isPathAtOrInside(path, scope); });
    }

    void gather()
    {
        QStringList matches;
        for (const QString& scope : m_scopes) {
            if (m_tree.isStopping())
                return;
            matches += walk(scope);
        }
        for (const QString& scope : m_unwatchedScopes) {
            if (m_tree.isStopping())
                return;
            matches += walkUnwatched(scope);
        }
        std::lock_guard lock(m_mutex);
        m_results = matches;
        m_resultSet = QSet<QString>(matches.cbegin(), matches.cend());
    }

    // Looks at a path again: the item alone, or the item and everything beneath it.
    // Adds the paths that now match to `added`, those that no longer do to `removed`.
    void rescan(const QString& path, Rescan how, QStringList& added, QStringList& removed)
    {
        if (!isInWatchedScope(path)) {
            rescanUnwatched(path, how, added, removed);
            return;
        }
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
            m_tree.unwatchInside(path);
        if (exists) {
            if (m_predicate.evaluate(FileMetadataItem(path)))
                now.append(path);
            if (how == Rescan::Tree && S_ISDIR(st.st_mode) && !TypeIdentifiers::isPackage(path))
                now += walk(path);
        }
        applyDifference(before, now, added, removed);
    }

    // The same beneath an unwatched scope: the walk adds no tree watches, and the matches
    // inside watched scopes beneath it are left to those.
    void rescanUnwatched(const QString& path, Rescan how, QStringList& added, QStringList& removed)
    {
        QStringList before;
        {
            std::lock_guard lock(m_mutex);
            for (const QString& r : std::as_const(m_results)) {
                if ((how == Rescan::Tree ? isPathAtOrInside(r, path) : r == path) && !isInWatchedScope(r))
                    before.append(r);
            }
        }
        QStringList now;
        struct stat st
        {};
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0) {
            // A scope itself is not part of its answer.
            if (!m_scopeSet.contains(path) && m_predicate.evaluate(FileMetadataItem(path))) {
                now.append(path);
                m_tree.watchFolder(folderOf(path));
            }
            // Not into a file system mounted there: the walk of the scope stopped at it too.
            struct stat parent
            {};
            const bool sameFileSystem =
                m_scopeSet.contains(path) ||
                (::lstat(QFile::encodeName(folderOf(path)).constData(), &parent) == 0 &&
                 parent.st_dev == st.st_dev);
            if (how == Rescan::Tree && S_ISDIR(st.st_mode) && sameFileSystem &&
                !TypeIdentifiers::isPackage(path))
                now += walkUnwatched(path);
        }
        applyDifference(before, now, added, removed);
    }

    // Records what matched before and what matches now beneath a rescanned path, adding
    // the paths that began to match to `added` and those that ceased to `removed`.
    void applyDifference(const QStringList& before, const QStringList& now, QStringList& added,
                         QStringList& removed)
    {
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
        for (const QString& scope : m_scopes + m_unwatchedScopes)
            rescan(scope, Rescan::Tree, added, removed);
    }

    // ---- Changes ----

    // What a batch of changes asks to look at again: a changed item by itself, a folder
    // entry made, removed or moved with everything beneath it.
    QMap<QString, Rescan> touchedBy(const TreeWatcher::Batch& batch) const
    {
        QMap<QString, Rescan> touched;
        auto touch = [&touched](const QString& path, Rescan how) {
            auto it = touched.find(path);
            if (it == touched.end())
                touched.insert(path, how);
            else if (how == Rescan::Tree)
                *it = Rescan::Tree;
        };
        for (const TreeWatcher::Event& event : batch.events) {
            if (event.name.isEmpty()) {
                // The watched folder itself went away or moved: its parent reports it,
                // unless it is a scope or a folder watched by itself, whose parent nobody
                // watches.
                if ((event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) &&
                    (m_scopes.contains(event.folder) || !isInWatchedScope(event.folder)))
                    touch(event.folder, Rescan::Tree);
                continue;
            }
            const bool structural = event.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO);
            touch(event.path(), structural ? Rescan::Tree : Rescan::Item);
        }
        return touched;
    }

    void settle(const TreeWatcher::Batch& batch)
    {
        QStringList added, removed;
        if (batch.overflowed) {
            rescanEverything(added, removed);
        } else {
            // A path beneath another that is rescanned as a tree is covered by it (the map
            // is ordered, so a folder comes before what lies beneath it).
            QString coveringTree;
            const QMap<QString, Rescan> touched = touchedBy(batch);
            for (auto it = touched.cbegin(); it != touched.cend() && !m_tree.isStopping(); ++it) {
                if (!coveringTree.isEmpty() && isPathAtOrInside(it.key(), coveringTree))
                    continue;
                if (it.value() == Rescan::Tree)
                    coveringTree = it.key();
                rescan(it.key(), it.value(), added, removed);
            }
        }
        if (!m_tree.isStopping() && (!added.isEmpty() || !removed.isEmpty()))
            report([owner = m_owner, added, removed] { emit owner->updated(added, removed); });
    }

    LiveMetadataQuery* m_owner;
    const MetadataPredicate m_predicate;
    const QStringList m_scopes;          // walked and watched whole
    const QStringList m_unwatchedScopes; // walked; only the folders of matches watched
    QSet<QString> m_scopeSet;            // both

    std::atomic<bool> m_gathering{false};
    // Cleared by stop(); shared with the signals queued for the query's thread.
    std::shared_ptr<std::atomic<bool>> m_reporting = std::make_shared<std::atomic<bool>>(true);
    bool m_started = false; // a query runs once

    mutable std::mutex m_mutex; // guards the results
    QStringList m_results;
    QSet<QString> m_resultSet;

    // Last, so that it stops (and its thread, which uses the members above, ends) first.
    TreeWatcher m_tree;
};

LiveMetadataQuery::LiveMetadataQuery(const MetadataPredicate& predicate, const QStringList& scopes,
                                     QObject* parent)
    : LiveMetadataQuery(predicate, scopes, {}, parent)
{}

LiveMetadataQuery::LiveMetadataQuery(const MetadataPredicate& predicate, const QStringList& scopes,
                                     const QStringList& unwatchedScopes, QObject* parent)
    : QObject(parent), m_watcher(std::make_unique<Watcher>(this, predicate, scopes, unwatchedScopes))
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
