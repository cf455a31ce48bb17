/*
 * Runs a search and keeps its results in two layers: the raw ones as found, and the prepared ones
 * that passed the filter and are shown to the delegates, joined by a map from shown to raw.
 * startSearch() queues search() when called on the main thread and otherwise runs it in place;
 * addResult() feeds both layers. A run number, raised at each start, lets late steps of an older
 * run see that they are outdated. One controller lock guards run flags, results and delegate list;
 * signals are emitted after its release, and delegates are called on the main thread.
 */
#include "core/search/VTRLPathSearchController.h"

#include "core/model/VTRLPath.h"
#include "core/protection/VTRLDirectoryExclusionManager.h"
#include "core/protection/VTRLPathProtectionRevisor.h"
#include "core/protection/VTRLSystemPathProtectionManager.h"
#include "core/search/VTRLPathSearchControllerDelegate.h"

#include "platform/proc/CallbackGate.h"
#include "platform/proc/MainQueue.h"
#include "platform/proc/OperationQueue.h"

#include <algorithm>
#include <unordered_map>

struct VTRLPathSearchController::DelegateEntry
{
    VTRLPathSearchControllerDelegate* delegate = nullptr;
    // Expires when the delegate is gone; the raw pointer above must not be used after that.
    std::weak_ptr<const void> lifetime;
    std::shared_ptr<platform::CallbackGate> gate; // closed by removeDelegate()
};

VTRLPathSearchController::VTRLPathSearchController(std::shared_ptr<platform::OperationQueue> operationQueue,
                                                   std::shared_ptr<VTRLIconCache> iconCache, QObject* parent)
    : VTRLBasePathSearchController(std::move(operationQueue), std::move(iconCache), parent)
{
    // Only the shared revisor's exclusion manager speaks for the user's excluded folders.
    if (VTRLPathProtectionRevisor* revisor = VTRLPathProtectionRevisor::revisor())
        m_exclusionObservation = platform::NotificationObservation(
            QString::fromLatin1(VTRLDirectoryExclusionManager::kExcludedDirectoriesDidChangeNotification),
            revisor->directoryExclusionManager().get(),
            [this](const platform::Notification&) { excludedDirectoriesDidChange(); });
}

VTRLPathSearchController::~VTRLPathSearchController()
{
    // The order matters: first no new notification can call in, then running operations are
    // cancelled and waited for, and the lifetime token goes last.
    m_exclusionObservation.reset();
    cancelAllOperations(true);
    m_lifetime.reset();
}

void VTRLPathSearchController::stopEventSources()
{
    VTRLBasePathSearchController::stopEventSources();
    m_exclusionObservation.reset();
}

bool VTRLPathSearchController::isRunning() const
{
    const std::lock_guard lock(controllerLock());
    return m_isRunning;
}

bool VTRLPathSearchController::didRun() const
{
    const std::lock_guard lock(controllerLock());
    return m_didRun;
}

bool VTRLPathSearchController::didCompleteRun() const
{
    const std::lock_guard lock(controllerLock());
    return m_didCompleteRun;
}

bool VTRLPathSearchController::exchangeRunning(bool running)
{
    const std::lock_guard lock(controllerLock());
    return std::exchange(m_isRunning, running) != running;
}

void VTRLPathSearchController::setIsRunning(bool running)
{
    if (exchangeRunning(running))
        emit isRunningChanged(running);
}

void VTRLPathSearchController::setDidRun(bool didRun)
{
    bool changed = false;
    {
        const std::lock_guard lock(controllerLock());
        changed = std::exchange(m_didRun, didRun) != didRun;
        // A completed run implies a run, so clearing one clears the other; setting didRun does not
        // claim completion.
        if (!didRun)
            m_didCompleteRun = false;
    }
    if (changed)
        emit didRunChanged(didRun);
}

// ---- Runs ----

void VTRLPathSearchController::startSearch()
{
    quint64 generation = 0;
    {
        const std::lock_guard lock(controllerLock());
        // A finished run is not repeated until didRun is cleared, as invalidate() does; a stop
        // lifts that bar, so a search stopped halfway can start again.
        if (m_isRunning || (m_didRun && !m_wasStopped))
            return;
        m_isRunning = true;
        m_wasStopped = false;
        // Flags and number change in one locked step, so of two threads starting at once just one
        // gets past the test.
        generation = ++m_runGeneration;
    }
    emit isRunningChanged(true);
    if (platform::MainQueue::isMainThread())
        runQueued(generation);
    else
        runInline(generation);
}

void VTRLPathSearchController::runQueued(quint64 generation)
{
    // WillStart goes through the main queue like the run's results, so it reaches the
    // delegates before them. A run stopped before that step came is not announced: its
    // DidStop was sent already.
    platform::MainQueue::async([this, alive = m_alive, generation] {
        if (alive.expired())
            return;
        {
            const std::lock_guard lock(controllerLock());
            if (generation != m_runGeneration || m_wasStopped)
                return;
        }
        tellDelegates([this](VTRLPathSearchControllerDelegate* delegate) {
            delegate->pathSearchControllerWillStart(this);
        });
    });
    auto operation = std::make_shared<platform::BlockOperation>([this] { search(); });
    // The end of the run is handled on the main thread, after the results the run queued.
    operation->setCompletionBlock(
        [this, alive = m_alive, generation, weakOperation = std::weak_ptr<platform::Operation>(operation)] {
            // The block holds its operation weakly, since an operation owning a block that owns it
            // could keep itself alive; one that is already gone counts as cancelled.
            const std::shared_ptr<platform::Operation> ended = weakOperation.lock();
            const bool cancelled = !ended || ended->isCancelled();
            platform::MainQueue::sync([&] {
                if (alive.expired())
                    return;
                forgetOperation(ended.get());
                endRun(generation, cancelled);
            });
        });
    startOperation(operation);
}

// The caller's thread does the whole search here and returns when it has ended. No operation
// stands behind this run, so endRun() gets false for cancelled and learns of a stop from
// m_wasStopped.
void VTRLPathSearchController::runInline(quint64 generation)
{
    bool announce = false;
    {
        const std::lock_guard lock(controllerLock());
        announce = generation == m_runGeneration && !m_wasStopped;
    }
    if (announce)
        sendToDelegates([this](VTRLPathSearchControllerDelegate* delegate) {
            delegate->pathSearchControllerWillStart(this);
        });
    search();
    endRun(generation, false);
}

// Only the current run clears isRunning: the end of a run that was stopped and followed
// by a newer one leaves the newer one running. A stopped or cancelled run's end tells
// nobody (the stop did).
void VTRLPathSearchController::endRun(quint64 generation, bool cancelled)
{
    bool changed = false;
    bool ranNow = false;
    bool tell = false;
    {
        const std::lock_guard lock(controllerLock());
        // Example: run 1 is stopped and run 2 started. When the end of run 1 arrives, 1 differs
        // from 2, so isRunning stays true and no DidStop goes out.
        const bool current = generation == m_runGeneration;
        if (current && m_isRunning) {
            m_isRunning = false;
            changed = true;
        }
        // Set even for a cancelled run, which is why startSearch() asks for m_wasStopped as well.
        ranNow = !std::exchange(m_didRun, true);
        tell = current && !cancelled && !m_wasStopped;
        if (tell)
            m_didCompleteRun = true;
    }
    if (changed)
        emit isRunningChanged(false);
    if (ranNow)
        emit didRunChanged(true);
    if (tell)
        sendToDelegates([this](VTRLPathSearchControllerDelegate* delegate) {
            delegate->pathSearchControllerDidStop(this);
        });
}

// Tells the delegates DidStop even when nothing was running. m_wasStopped then keeps the ended run
// from sending a second one and lets the next startSearch() run again.
void VTRLPathSearchController::stopSearch(bool wait)
{
    cancelAllOperations(wait);
    bool changed = false;
    {
        const std::lock_guard lock(controllerLock());
        changed = std::exchange(m_isRunning, false);
        m_wasStopped = true;
    }
    if (changed)
        emit isRunningChanged(false);
    sendToDelegates(
        [this](VTRLPathSearchControllerDelegate* delegate) { delegate->pathSearchControllerDidStop(this); });
}

// ---- Results ----

VTRLObjectSet<VTRLModelObject> VTRLPathSearchController::results() const
{
    const std::lock_guard lock(controllerLock());
    return m_preparedResults;
}

bool VTRLPathSearchController::shouldPublishResult(const VTRLModelObjectPtr& result)
{
    return passesProtection(result, VTRLPathProtectionRevisor::Excluded |
                                        VTRLPathProtectionRevisor::Blacklisted |
                                        VTRLPathProtectionRevisor::SystemPath);
}

// Results that are not paths, and all results while there is no revisor, pass; otherwise one
// refused bit is enough to refuse.
bool VTRLPathSearchController::passesProtection(const VTRLModelObjectPtr& result, int refusedBits)
{
    const auto path = std::dynamic_pointer_cast<VTRLPath>(result);
    const VTRLPathProtectionRevisor* revisor = VTRLPathProtectionRevisor::revisor();
    if (!path || !revisor)
        return true;
    return (revisor->checkPathProtectionForURL(path->url(), false) & refusedBits) == 0;
}

int VTRLPathSearchController::systemPathProtection(const QUrl& url)
{
    const VTRLPathProtectionRevisor* revisor = VTRLPathProtectionRevisor::revisor();
    return revisor && revisor->systemPathProtectionManager()->isProtectedSystemPathAtURL(url)
               ? VTRLPathProtectionRevisor::SystemPath
               : 0;
}

VTRLModelObjectPtr VTRLPathSearchController::prepareResult(const VTRLModelObjectPtr& result)
{
    return result;
}

// Needs the controller lock held by the caller. Shown object and raw result may differ, as a
// subclass can return a filtered copy from prepareResult(), hence the map between them; a null
// from it publishes nothing.
void VTRLPathSearchController::publish(const VTRLModelObjectPtr& raw)
{
    const VTRLModelObjectPtr shown = prepareResult(raw);
    // An equal object is shown already (prepared from another raw result): one row.
    if (!shown || m_preparedResults.contains(shown))
        return;
    m_preparedResults.insert(shown);
    m_resultMap.insert_or_assign(shown, raw);
    // Queued under the lock, so the delegates hear of changes in the order they were made.
    postToDelegates([this, shown](VTRLPathSearchControllerDelegate* delegate) {
        delegate->pathSearchControllerDidAddResult(this, shown);
    });
}

// Takes only the shown side away; the raw result stays in m_results, so it can be published again
// later.
void VTRLPathSearchController::withdraw(const VTRLModelObjectPtr& shown)
{
    m_resultMap.erase(shown);
    m_preparedResults.erase(shown);
    postToDelegates([this, shown](VTRLPathSearchControllerDelegate* delegate) {
        delegate->pathSearchControllerDidRemoveResult(this, shown);
    });
}

void VTRLPathSearchController::addResult(const VTRLModelObjectPtr& result)
{
    if (!result)
        return;
    const std::lock_guard lock(controllerLock());
    if (m_results.contains(result))
        return;
    m_results.insert(result);
    // A refused result stays recorded: a change of the excluded folders may publish it.
    if (shouldPublishResult(result))
        publish(result);
}

void VTRLPathSearchController::updateResult(const VTRLModelObjectPtr& result)
{
    if (!result)
        return;
    {
        const std::lock_guard lock(controllerLock());
        if (!m_results.contains(result))
            return;
    }
    // Sent with the lock released: off the main thread this waits for the main thread, which may
    // itself be waiting for the lock.
    sendToDelegates([this, result](VTRLPathSearchControllerDelegate* delegate) {
        delegate->pathSearchControllerDidUpdateResult(this, result);
    });
}

// Looks the result up among the shown objects, not the raw ones; one that is not shown changes
// nothing.
void VTRLPathSearchController::removeResult(const VTRLModelObjectPtr& result)
{
    if (!result)
        return;
    const std::lock_guard lock(controllerLock());
    const auto it = m_resultMap.find(result);
    if (it == m_resultMap.end())
        return;
    // The delegates hear of the object they were given, whichever equal one came here.
    const VTRLModelObjectPtr shown = it->first;
    // Copied because withdraw() erases the map entry, which would leave references into it
    // dangling.
    const VTRLModelObjectPtr raw = it->second;
    withdraw(shown);
    m_results.erase(raw);
}

void VTRLPathSearchController::removeAllResults()
{
    const std::lock_guard lock(controllerLock());
    for (const VTRLModelObjectPtr& shown : VTRLSortedMembers(m_preparedResults))
        postToDelegates([this, shown](VTRLPathSearchControllerDelegate* delegate) {
            delegate->pathSearchControllerDidRemoveResult(this, shown);
        });
    // The queued notices hold their own pointers, so clearing here does not take the objects away
    // from them.
    m_resultMap.clear();
    m_preparedResults.clear();
    m_results.clear();
}

void VTRLPathSearchController::invalidate()
{
    bool changed = false;
    {
        const std::lock_guard lock(controllerLock());
        // removeAllResults() takes the lock again, which needs a recursive mutex; holding it here
        // makes clearing the results and the flags one step.
        removeAllResults();
        changed = std::exchange(m_didRun, false);
        m_didCompleteRun = false;
    }
    if (changed)
        emit didRunChanged(false);
}

// Only adds, never withdraws. A raw result held back because an equal object was shown is tried
// again here too.
void VTRLPathSearchController::checkForNewResults()
{
    const std::lock_guard lock(controllerLock());
    VTRLObjectSet<VTRLModelObject> published;
    for (const auto& [shown, raw] : m_resultMap)
        published.insert(raw);
    for (const VTRLModelObjectPtr& raw : VTRLSortedMembers(m_results))
        if (!published.contains(raw) && shouldPublishResult(raw))
            publish(raw);
}

void VTRLPathSearchController::notePathsWereDeleted(const QList<VTRLModelObjectPtr>& results)
{
    for (const VTRLModelObjectPtr& result : results)
        removeResult(result);
}

void VTRLPathSearchController::excludedDirectoriesDidChange()
{
    const std::lock_guard lock(controllerLock());
    // m_resultMap leads from shown to raw, so the reverse is built first. It is a snapshot:
    // publish() and withdraw() change m_resultMap during the loop but not this table.
    std::unordered_map<const VTRLModelObject*, VTRLModelObjectPtr> shownOf;
    for (const auto& [shown, raw] : m_resultMap)
        shownOf.emplace(raw.get(), shown);
    for (const VTRLModelObjectPtr& raw : VTRLSortedMembers(m_results)) {
        const bool allowed = shouldPublishResult(raw);
        const auto it = shownOf.find(raw.get());
        if (allowed && it == shownOf.end())
            publish(raw);
        else if (!allowed && it != shownOf.end())
            withdraw(it->second);
    }
}

// ---- Delegates ----

void VTRLPathSearchController::addDelegate(VTRLPathSearchControllerDelegate* delegate)
{
    if (!delegate)
        return;
    const std::lock_guard lock(controllerLock());
    // Expired entries go first: a new delegate may sit at the address of a destroyed one and would
    // be taken for it below.
    std::erase_if(m_delegates, [](const DelegateEntry& entry) { return entry.lifetime.expired(); });
    for (const DelegateEntry& entry : m_delegates)
        if (entry.delegate == delegate)
            return;
    m_delegates.push_back(
        {delegate, delegate->delegateLifetime(), std::make_shared<platform::CallbackGate>()});
}

void VTRLPathSearchController::removeDelegate(VTRLPathSearchControllerDelegate* delegate)
{
    std::vector<std::shared_ptr<platform::CallbackGate>> gates;
    {
        const std::lock_guard lock(controllerLock());
        std::erase_if(m_delegates, [&](const DelegateEntry& entry) {
            if (entry.delegate != delegate)
                return false;
            // The gate is shared with the copies tellDelegates() works on, so closing it reaches a
            // round that has already begun.
            gates.push_back(entry.gate);
            return true;
        });
    }
    // Outside the lock: a call that is running may need it.
    for (const std::shared_ptr<platform::CallbackGate>& gate : gates)
        gate->close();
}

void VTRLPathSearchController::tellDelegates(const Message& message)
{
    // Calls go over a copy made under the lock, so a delegate may add or remove delegates while
    // being called.
    std::vector<DelegateEntry> entries;
    {
        const std::lock_guard lock(controllerLock());
        std::erase_if(m_delegates, [](const DelegateEntry& entry) { return entry.lifetime.expired(); });
        entries = m_delegates;
    }
    // Each delegate is looked at again right before its call: an earlier one may have
    // removed or destroyed it.
    for (const DelegateEntry& entry : entries)
        entry.gate->run([&] {
            if (!entry.lifetime.expired())
                message(entry.delegate);
        });
}

// Returns without waiting for the delegates and so may be called with the lock held; used for
// added and removed results, whose order it keeps.
void VTRLPathSearchController::postToDelegates(Message message)
{
    platform::MainQueue::async([this, alive = m_alive, message = std::move(message)] {
        if (!alive.expired())
            tellDelegates(message);
    });
}

// On the main thread it calls the delegates at once, ahead of messages still queued; elsewhere it
// waits until the main thread has called them, so a caller there must not hold the lock.
void VTRLPathSearchController::sendToDelegates(const Message& message)
{
    if (platform::MainQueue::isMainThread()) {
        tellDelegates(message);
        return;
    }
    platform::MainQueue::sync([&] {
        if (!m_alive.expired())
            tellDelegates(message);
    });
}
