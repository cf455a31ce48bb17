#include "platform/query/LiveMetadataQuery.h"

#include "platform/fs/DirectoryWalker.h"
#include "platform/fs/PathContainment.h"
#include "platform/fs/TreeWatcher.h"
#include "platform/proc/WorkEvent.h"
#include "platform/query/FileMetadataItem.h"
#include "platform/query/MetadataSearch.h"
#include "platform/system/TypeIdentifiers.h"

#include <QFile>
#include <QMap>
#include <QSet>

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
    Watcher(LiveMetadataQuery* owner, const MetadataPredicate& predicate, const QStringList& scopes)
        : m_owner(owner), m_predicate(predicate), m_scopes(normalizedMetadataSearchScopes(scopes)),
          m_tree(watchOptions(), [this](const TreeWatcher::Batch& batch) { settle(batch); })
    {}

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

    void gather()
    {
        QStringList matches;
        for (const QString& scope : m_scopes) {
            if (m_tree.isStopping())
                return;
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
            m_tree.unwatchInside(path);
        if (exists) {
            if (m_predicate.evaluate(FileMetadataItem(path)))
                now.append(path);
            if (how == Rescan::Tree && S_ISDIR(st.st_mode) && !TypeIdentifiers::isPackage(path))
                now += walk(path);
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
                // unless it is a scope, whose parent nobody watches.
                if ((event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) && m_scopes.contains(event.folder))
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
    const QStringList m_scopes;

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
