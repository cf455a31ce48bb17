#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace platform {
class CallbackGate;
class Operation;
class OperationQueue;
} // namespace platform
class VTRLIconCache;

// The root of every search: one long-lived controller per class, made by the search
// manager (VTRLPathSearchControllerManager) with its serial queue and its icon cache, and
// reached through controller<T>(). A controller runs its work as operations on that
// queue (startOperation()), records them until they finish, and can cancel them
// selectively (shouldCancelOperation()).
//
// Threads: controllers are QObjects made on the main thread (controller<T>() from any
// other thread waits for the main thread to make it) and destroyed there. startOperation()
// and cancelAllOperations() may be called from any thread. One recursive lock per
// controller (controllerLock()) guards its recorded operations, and, in subclasses,
// their results and delegates; it is never held while waiting for an operation or for
// the main thread.
//
// A controller must not be destroyed while its operations may still run its code, nor
// while something of its own (a watcher, a live query, a timer) may still queue work for
// it: when the manager lets its controllers go, it first stops every controller's event
// sources (stopEventSources()), then cancels every controller's operations, waiting for
// them, and only then destroys them.
class VTRLBasePathSearchController : public QObject
{
    Q_OBJECT
public:
    // Makes a controller of one class with the manager's queue and icon cache.
    using Factory = std::function<std::unique_ptr<VTRLBasePathSearchController>(
        std::shared_ptr<platform::OperationQueue> queue, std::shared_ptr<VTRLIconCache> iconCache)>;

    // Keeps the queue and the icon cache (either may be null for a controller that runs
    // nothing or shows no icons).
    VTRLBasePathSearchController(std::shared_ptr<platform::OperationQueue> operationQueue,
                                 std::shared_ptr<VTRLIconCache> iconCache, QObject* parent = nullptr);
    // Cancels the recorded operations and waits for them (cancelAllOperations(true)).
    ~VTRLBasePathSearchController() override;

    // The shared controller of class T (the shared manager's prepared controller of that
    // class, made on first request). Never null. T must be constructible from (queue,
    // icon cache).
    template <class T> static T* controller()
    {
        static_assert(std::is_base_of_v<VTRLBasePathSearchController, T>);
        return static_cast<T*>(preparedControllerOfType(typeid(T), factoryOf<T>()));
    }
    template <class T> static Factory factoryOf()
    {
        return [](std::shared_ptr<platform::OperationQueue> queue, std::shared_ptr<VTRLIconCache> iconCache) {
            return std::unique_ptr<VTRLBasePathSearchController>(
                new T(std::move(queue), std::move(iconCache)));
        };
    }

    // Records the operation and adds it to the controller's queue (through its
    // addOperation(), so it pre-empts what the queue lets it pre-empt). It leaves the
    // record once it has finished. Ignored without an operation or a queue.
    void startOperation(const std::shared_ptr<platform::Operation>& operation);

    // Cancels every recorded operation for which shouldCancelOperation() answers true,
    // and forgets all recorded operations (those the hook kept keep running or waiting,
    // but later cancels no longer reach them). With `wait`, returns once the cancelled
    // operations have finished: the one that was running, and those that were waiting,
    // which the queue finishes at once without running them; on the main thread the wait
    // serves events other than user input, so an operation that needs the main thread
    // still ends. Must not be called with `wait` from one of the operations it cancels.
    void cancelAllOperations() { cancelAllOperations(true); }
    virtual void cancelAllOperations(bool wait);
    // Whether cancelAllOperations() cancels the operation; the base answers true. Called
    // on the cancelling thread, without the controller's lock.
    virtual bool shouldCancelOperation(const std::shared_ptr<platform::Operation>& operation) const;

    // Stops, for good, what makes the controller queue work by itself (its file-system
    // watcher, its live query, its timers): once it returns, none of them reaches the
    // controller again, a report already handed to the main thread included, so the last
    // cancelAllOperations() that follows leaves nothing behind. The base marks the sources
    // stopped (eventSourcesStopped()); a controller that owns a source overrides it, calls
    // the base first and then stops its own. Main thread; a second call does nothing more.
    virtual void stopEventSources();

    // The recorded operations, in the order they were started.
    std::vector<std::shared_ptr<platform::Operation>> operations() const;

    std::shared_ptr<platform::OperationQueue> operationQueue() const;
    void setOperationQueue(std::shared_ptr<platform::OperationQueue> queue);
    std::shared_ptr<VTRLIconCache> iconCache() const;
    void setIconCache(std::shared_ptr<VTRLIconCache> iconCache);

protected:
    // The controller's lock (see above); subclasses guard their own shared state with it.
    std::recursive_mutex& controllerLock() const { return m_lock; }
    // Drops an operation from the record (it finished).
    void forgetOperation(const platform::Operation* operation);
    // stopEventSources() was called: a report that still arrives queues nothing. Any thread.
    bool eventSourcesStopped() const { return m_eventSourcesStopped.load(); }

private:
    static VTRLBasePathSearchController* preparedControllerOfType(const std::type_info& type,
                                                                  const Factory& factory);

    mutable std::recursive_mutex m_lock;
    std::shared_ptr<platform::OperationQueue> m_operationQueue;
    std::shared_ptr<VTRLIconCache> m_iconCache;
    std::vector<std::shared_ptr<platform::Operation>> m_operations;
    std::atomic<bool> m_eventSourcesStopped{false};
    // Closed when the controller goes: an operation that finishes later (one the hook
    // kept from being cancelled) no longer reaches it.
    std::shared_ptr<platform::CallbackGate> m_life;
};
