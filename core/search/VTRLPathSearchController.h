#pragma once

#include "core/model/VTRLModelObject.h"
#include "core/search/VTRLBasePathSearchController.h"

#include "platform/bus/NotificationCenter.h"

#include <QList>

#include <functional>
#include <memory>
#include <vector>

namespace platform {
class CallbackGate;
}
class VTRLPathSearchControllerDelegate;

// The base of every search that publishes a list of results (applications, item folders,
// kernel extensions, relics, duplicates, empty folders, languages ...). A concrete search
// overrides search() (the work, run on the serial queue) and as it needs
// shouldPublishResult(), prepareResult(), stopSearch(bool), invalidate() and
// notePathsWereDeleted(), and reports what it finds through addResult(), removeResult()
// and updateResult().
//
// Results are model objects (paths, languages, groups of duplicates), compared and
// hashed as their kind defines. The controller keeps every raw result the search
// reported, and the published form of those that pass shouldPublishResult() (the base
// refuses paths that the user excluded, that are blacklisted or that are protected system
// paths); prepareResult() makes the published form (the base publishes the raw result
// itself). When the user's excluded folders change, the raw results are filtered again
// and published or withdrawn without a new run.
//
// Life cycle: startSearch() runs when the search never ran, was stopped or was
// invalidated; otherwise (running, or a finished run still current) it does nothing.
// Started on the main thread, the run is queued on the serial queue; started on any other
// thread, it runs there at once (inline). stopSearch() cancels the run and marks the
// search stopped; invalidate() forgets every result so that the next start runs again.
//
// Threads: delegates (VTRLPathSearchControllerDelegate.h) are called on the main thread
// only. isRunningChanged is emitted on the thread that changes the flag (the starting
// thread, the stopping thread, the main thread when a queued run ends, the running thread
// when an inline run ends). Results may be added, removed and updated from any thread; one
// recursive lock per controller guards the results, the delegate table and the
// operations, and search subclasses change nested result state (children, contents)
// under it too (controllerLock()). The exclusion change is handled on the thread that
// posted it. The lock is never held while delegates are called or while the controller
// waits for the main thread or for an operation.
class VTRLPathSearchController : public VTRLBasePathSearchController
{
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(bool didRun READ didRun NOTIFY didRunChanged)
public:
    // Observes the shared revisor's exclusion changes (when a revisor exists).
    VTRLPathSearchController(std::shared_ptr<platform::OperationQueue> operationQueue,
                             std::shared_ptr<VTRLIconCache> iconCache, QObject* parent = nullptr);
    // Stops observing; the base then cancels the operations and waits for them.
    ~VTRLPathSearchController() override;

    // A run is in progress.
    bool isRunning() const;
    // A run was started and has ended since the controller was made or last invalidated.
    bool didRun() const;
    // A run has ended on its own, neither stopped nor cancelled, since the controller was
    // made or last invalidated: its results were found whole once. (didRun is set by a
    // cancelled run too.)
    bool didCompleteRun() const;

    // The work of a run; the base does nothing. On the serial queue for a run started on
    // the main thread, else inline on the starting thread. A long search ends early
    // through a cancel flag of its own that its stopSearch(bool) sets.
    virtual void search() {}

    // Starts a run unless one is running or a finished run is still current. Delegates
    // hear WillStart, the run's results, then DidStop. An inline run (another thread)
    // sends WillStart and DidStop through the main thread and waits for them.
    void startSearch();
    // Cancels the run (cancelAllOperations(wait)), clears isRunning, marks the search
    // stopped and tells the delegates DidStop, even when no run was in progress; returns
    // once they were told. A stop on the main thread that waits serves events meanwhile.
    // Subclasses that refine it call the base.
    void stopSearch() { stopSearch(true); }
    virtual void stopSearch(bool wait);

    // The published results (a copy).
    VTRLObjectSet<VTRLModelObject> results() const;

    // Whether a raw result is published; the base refuses a path the shared revisor
    // protects as excluded, blacklisted or a system path, and allows everything else.
    // Called with the controller's lock held.
    virtual bool shouldPublishResult(const VTRLModelObjectPtr& result);
    // The shared revisor's system-path bit (VTRLPathProtectionRevisor::SystemPath) for the
    // URL: the system's own item (an exact system folder, a file an installed package
    // owns); 0 otherwise and while no revisor is made. For a search that lists such items
    // locked: it sets this as the item's protection when it makes it.
    static int systemPathProtection(const QUrl& url);
    // The object to publish for a raw result; the base answers the result itself. Called
    // with the controller's lock held. A null answer publishes nothing.
    virtual VTRLModelObjectPtr prepareResult(const VTRLModelObjectPtr& result);

    // Records a raw result (once: an equal one already recorded is ignored) and
    // publishes it when allowed.
    void addResult(const VTRLModelObjectPtr& result);
    // Tells the delegates that a recorded raw result changed (on the main thread; a caller
    // elsewhere waits until they were told).
    void updateResult(const VTRLModelObjectPtr& result);
    // Withdraws a published result (or the one equal to it) and forgets its raw form; an
    // object that is not published changes nothing.
    void removeResult(const VTRLModelObjectPtr& result);
    // Withdraws every published result, one by one, and forgets every raw result.
    void removeAllResults();
    // removeAllResults(), and the next startSearch() runs again.
    virtual void invalidate();
    // Publishes the raw results that are not published and now pass shouldPublishResult().
    void checkForNewResults();
    // The panes deleted these published results: removeResult() for each.
    virtual void notePathsWereDeleted(const QList<VTRLModelObjectPtr>& results);
    // Filters every raw result again: publishes what is now allowed, withdraws what is
    // now refused (keeping its raw form).
    void excludedDirectoriesDidChange();
    // Also stops observing the exclusion changes.
    void stopEventSources() override;

    // Adds or removes a delegate (held weakly, called in the order added). Once
    // removeDelegate() returned, the delegate is not called again, and no call to it is
    // still running on another thread.
    void addDelegate(VTRLPathSearchControllerDelegate* delegate);
    void removeDelegate(VTRLPathSearchControllerDelegate* delegate);

signals:
    void isRunningChanged(bool isRunning);
    // Emitted, like isRunningChanged, on the thread that changed the flag, after the lock
    // is released.
    void didRunChanged(bool didRun);

protected:
    // The base rule of shouldPublishResult() with a choice of the revisor's bits that
    // refuse a path.
    static bool passesProtection(const VTRLModelObjectPtr& result, int refusedBits);

    // Sets isRunning, announcing a change on this thread.
    void setIsRunning(bool running);
    // Sets didRun; false makes the next startSearch() run again (for a search whose
    // invalidate() keeps some of its results).
    void setDidRun(bool didRun);

    // The raw results, the published ones, and the map from each published result to its
    // raw form; read and changed under controllerLock().
    VTRLObjectSet<VTRLModelObject>& rawResults() { return m_results; }
    VTRLObjectSet<VTRLModelObject>& preparedResults() { return m_preparedResults; }
    VTRLObjectMap<VTRLModelObject, VTRLModelObjectPtr>& resultMap() { return m_resultMap; }

private:
    struct DelegateEntry;
    using Message = std::function<void(VTRLPathSearchControllerDelegate*)>;

    // Changes isRunning under the lock; answers whether it changed.
    bool exchangeRunning(bool running);
    void runQueued(quint64 generation);
    void runInline(quint64 generation);
    void endRun(quint64 generation, bool cancelled);
    // Publishes a raw result that is allowed; with the lock held.
    void publish(const VTRLModelObjectPtr& raw);
    // Withdraws a published result; with the lock held.
    void withdraw(const VTRLModelObjectPtr& published);

    // On the main thread: tells every delegate. From elsewhere: queues (post) or waits
    // for (send) that on the main thread.
    void tellDelegates(const Message& message);
    void postToDelegates(Message message);
    void sendToDelegates(const Message& message);

    bool m_isRunning = false;
    bool m_didRun = false;
    bool m_didCompleteRun = false;
    bool m_wasStopped = false;
    // Counts the runs started: only the current run's end clears isRunning.
    quint64 m_runGeneration = 0;

    VTRLObjectSet<VTRLModelObject> m_results;                       // raw, published or not
    VTRLObjectSet<VTRLModelObject> m_preparedResults;               // published
    VTRLObjectMap<VTRLModelObject, VTRLModelObjectPtr> m_resultMap; // published -> raw
    std::vector<DelegateEntry> m_delegates;

    // Expires when the controller goes (on the main thread): steps queued for the main
    // thread check it there.
    std::shared_ptr<const int> m_lifetime = std::make_shared<const int>(0);
    const std::weak_ptr<const void> m_alive = m_lifetime;
    platform::NotificationObservation m_exclusionObservation;
};
