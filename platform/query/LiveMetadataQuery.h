#pragma once

#include "platform/query/MetadataPredicate.h"

#include <QObject>
#include <QStringList>

#include <memory>

namespace platform {

// A metadata query that keeps its answer current. It walks its scopes once (the first
// pass, what MetadataSearch.h searches), then watches every folder it walked (a
// TreeWatcher, which leaves hidden names out as the search does) and reports the items
// that begin or cease to match: created, deleted, renamed, moved in or out, or changed so
// that the query's answer for them changed.
//
// Changes are gathered until the tree has been quiet for kSettleMs (at most kMaxDelayMs
// after the first), then reported together. Folders beyond the system's limit of watches
// are searched but not watched (one line in the system log says so). When the kernel
// drops events, the scopes are walked again and the difference is reported.
//
// Scopes too large to watch whole (a whole volume) can be given as unwatched scopes: the
// first pass walks them like the others, but stays on the scope's own file system and
// leaves out the other scopes beneath it (they are walked and watched as scopes of their
// own). Beneath them only the folders that hold a match are watched, each by itself, so
// a match that goes away, and one that appears beside it, are reported; what appears
// anywhere else beneath them is not.
//
// The walking and watching run on a thread of the query's own; the signals are emitted on
// the thread the query object lives in (the main thread for the GUI), queued from there.
class LiveMetadataQuery : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSettleMs = 100;
    static constexpr int kMaxDelayMs = 1000;

    // Scopes are real folder paths; without any scope (watched or not) the default scopes.
    LiveMetadataQuery(const MetadataPredicate& predicate, const QStringList& scopes,
                      QObject* parent = nullptr);
    LiveMetadataQuery(const MetadataPredicate& predicate, const QStringList& scopes,
                      const QStringList& unwatchedScopes, QObject* parent = nullptr);
    ~LiveMetadataQuery() override; // stops

    // Starts the first pass and then the watching, on a thread of the query's own. False
    // when it was started before or the kernel gives no watch descriptor.
    bool start();

    // Ends the watching and waits for the thread. No signal is emitted after it returns
    // (reports queued before are dropped); called from another thread than the query
    // object's, a signal whose emission had begun there runs to its end. Safe to call more
    // than once.
    void stop();

    // The paths that match now: those of the first pass in walk order, then those added
    // since, in order of addition. Empty until the first pass has finished.
    QStringList results() const;

    bool isGathering() const;

    bool event(QEvent* event) override; // runs the reports queued for this thread

signals:
    // The first pass is complete; `results` are its matches.
    void gatheringFinished(const QStringList& results);
    // Items that began to match, and items that ceased to (removed or no longer matching).
    void updated(const QStringList& added, const QStringList& removed);

private:
    class Watcher;
    std::unique_ptr<Watcher> m_watcher;
};

} // namespace platform
