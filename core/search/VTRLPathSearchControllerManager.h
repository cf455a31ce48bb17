#pragma once

#include "core/search/VTRLBasePathSearchController.h"

#include <QObject>

#include <memory>
#include <mutex>
#include <typeindex>
#include <utility>
#include <vector>

class VTRLIconCache;
class VTRLPathProtectionRevisor;
class VTRLPathSearchOperationQueue;

// The owner of the searches of a process: one prepared controller per search class, the
// serial input-output queue every search and the panes' long work run on, the shared
// icon cache (cap 50 megabytes, lazy loading, also the volume manager's) and the path
// protection revisor.
//
// The application makes it on the main thread during start-up, before anything asks for
// the shared revisor: the revisor it makes (with the serial queue, which then loads the
// protection lists first) becomes the shared one. When the application is about to quit,
// it stops every search (their delegates hear that they stopped) and ends the work on the
// serial queue; the manager itself stays, since other threads may still hold it.
// destroy() (tests, the probe) does the same, cancels the related-files searches (a stop
// leaves them queued; cancelled, they still call their blocks), lets the serial queue
// drain, and then deletes it: every controller's event sources stop first
// (stopEventSources()), then every controller's work is cancelled and waited for, then
// the controllers go.
//
// Threads: manager() and controller<T>() may be called from any thread; what they make
// is made on the main thread (a caller elsewhere waits for it). The controller table is
// guarded by a lock.
class VTRLPathSearchControllerManager : public QObject
{
    Q_OBJECT
public:
    static constexpr quint64 kIconCacheSize = 50; // megabytes

    // The shared manager, made on first call. Never null.
    static VTRLPathSearchControllerManager* manager();
    // Stops every search, deletes the shared manager with its controllers, queue, revisor
    // and icon cache, and empties the shared reference; the next manager() makes a new
    // one (whose revisor is then shared only if no other is). Runs on the main thread (a
    // caller elsewhere waits for it). For tests and command-line runs, once no other
    // thread holds the manager or its controllers.
    static void destroy();

    // The one controller of class T, made on first request with the serial queue and the
    // icon cache; owned by the manager. Never null.
    template <class T> T* preparedPathSearchControllerOfClass()
    {
        return static_cast<T*>(
            preparedPathSearchControllerOfType(typeid(T), VTRLBasePathSearchController::factoryOf<T>()));
    }
    VTRLBasePathSearchController*
    preparedPathSearchControllerOfType(const std::type_info& type,
                                       const VTRLBasePathSearchController::Factory& factory);

    std::shared_ptr<VTRLIconCache> iconCache() const { return m_iconCache; }
    std::shared_ptr<VTRLPathSearchOperationQueue> ioOperationQueue() const { return m_ioOperationQueue; }

    // The application is about to quit: the shared manager stops every search and the
    // work of the serial queue (see above). Another manager does nothing.
    void applicationWillTerminate();

private:
    VTRLPathSearchControllerManager();
    ~VTRLPathSearchControllerManager() override;

    // Stops every result-publishing search and cancels the other controllers' work,
    // waiting for it.
    void stopSearches();
    // Cancels the related-files searches, queued or running.
    void cancelRelatedFilesSearches();
    std::vector<VTRLBasePathSearchController*> controllers() const;

    mutable std::mutex m_tableLock;
    // In the order they were made.
    std::vector<std::pair<std::type_index, std::unique_ptr<VTRLBasePathSearchController>>>
        m_pathSearchControllers;
    std::shared_ptr<VTRLIconCache> m_iconCache;
    std::shared_ptr<VTRLPathSearchOperationQueue> m_ioOperationQueue;
    std::unique_ptr<VTRLPathProtectionRevisor> m_pathProtectionRevisor;
    bool m_terminated = false;
};
