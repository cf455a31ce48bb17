#include "core/search/VTRLPathSearchControllerManager.h"

#include "core/icons/VTRLIconCache.h"
#include "core/protection/VTRLPathProtectionRevisor.h"
#include "core/search/VTRLApplicationsSearchController.h"
#include "core/search/VTRLPathSearchController.h"
#include "core/search/engine/VTRLPathSearchOperationQueue.h"
#include "core/volumes/VTRLVolumeManager.h"

#include "platform/proc/MainQueue.h"

#include <QCoreApplication>

#include <algorithm>

namespace {
std::mutex g_sharedLock;
VTRLPathSearchControllerManager* g_shared = nullptr;
} // namespace

VTRLPathSearchControllerManager::VTRLPathSearchControllerManager()
{
    // The serial queue first: the revisor made with it loads the protection lists there,
    // ahead of any search.
    m_ioOperationQueue = std::make_shared<VTRLPathSearchOperationQueue>();
    m_ioOperationQueue->setMaxConcurrentOperationCount(1);
    m_ioOperationQueue->setName(QStringLiteral("VTRLPathSearchOperationQueue"));
    m_pathProtectionRevisor = std::make_unique<VTRLPathProtectionRevisor>(*m_ioOperationQueue);
    m_iconCache = std::make_shared<VTRLIconCache>();
    m_iconCache->setMaximumCacheSize(kIconCacheSize);
    m_iconCache->setLazyLoading(true);
    // The volumes' icons come from the same cache.
    VTRLVolumeManager::volumeManager()->setIconCache(m_iconCache);
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this,
                &VTRLPathSearchControllerManager::applicationWillTerminate);
}

VTRLPathSearchControllerManager::~VTRLPathSearchControllerManager()
{
    // The controllers are let go. First their watchers, live queries and timers stop, so
    // that nothing queues work for a controller after its last cancel below; then what the
    // controllers still run ends (the searches were stopped by destroy()).
    const std::vector<VTRLBasePathSearchController*> all = controllers();
    for (VTRLBasePathSearchController* controller : all)
        controller->stopEventSources();
    for (VTRLBasePathSearchController* controller : all)
        controller->cancelAllOperations(true);
    {
        // Controllers go before the revisor, the queue and the cache they use.
        decltype(m_pathSearchControllers) controllers;
        {
            const std::lock_guard lock(m_tableLock);
            controllers.swap(m_pathSearchControllers);
        }
        while (!controllers.empty())
            controllers.pop_back();
    }
    m_pathProtectionRevisor.reset();
    m_ioOperationQueue.reset();
    m_iconCache.reset();
}

VTRLPathSearchControllerManager* VTRLPathSearchControllerManager::manager()
{
    {
        const std::lock_guard lock(g_sharedLock);
        if (g_shared)
            return g_shared;
    }
    // Its controllers, timers and watchers live on the main thread, so it is made there;
    // the main thread makes one at a time.
    VTRLPathSearchControllerManager* made = nullptr;
    platform::MainQueue::sync([&made] {
        {
            const std::lock_guard lock(g_sharedLock);
            made = g_shared;
        }
        if (made)
            return;
        made = new VTRLPathSearchControllerManager;
        const std::lock_guard lock(g_sharedLock);
        g_shared = made;
    });
    return made;
}

void VTRLPathSearchControllerManager::destroy()
{
    platform::MainQueue::sync([] {
        VTRLPathSearchControllerManager* shared = nullptr;
        {
            const std::lock_guard lock(g_sharedLock);
            shared = g_shared;
        }
        if (!shared)
            return;
        // The searches stop while the manager is still the shared one (a delegate told
        // of the stop finds it), then it goes.
        if (!shared->m_terminated)
            shared->stopSearches();
        // The queue drains before any controller goes.
        shared->cancelRelatedFilesSearches();
        shared->m_ioOperationQueue->waitUntilAllOperationsAreFinished();
        {
            const std::lock_guard lock(g_sharedLock);
            g_shared = nullptr;
        }
        delete shared;
    });
}

void VTRLPathSearchControllerManager::applicationWillTerminate()
{
    {
        const std::lock_guard lock(g_sharedLock);
        if (g_shared != this)
            return;
    }
    if (m_terminated)
        return;
    m_terminated = true;
    stopSearches();
    cancelRelatedFilesSearches();
    m_ioOperationQueue->cancelAllOperations();
    m_ioOperationQueue->waitUntilAllOperationsAreFinished();
}

VTRLBasePathSearchController* VTRLPathSearchControllerManager::preparedPathSearchControllerOfType(
    const std::type_info& type, const VTRLBasePathSearchController::Factory& factory)
{
    const std::type_index key(type);
    auto find = [this, &key]() -> VTRLBasePathSearchController* {
        const std::lock_guard lock(m_tableLock);
        const auto it = std::find_if(m_pathSearchControllers.begin(), m_pathSearchControllers.end(),
                                     [&key](const auto& entry) { return entry.first == key; });
        return it == m_pathSearchControllers.end() ? nullptr : it->second.get();
    };
    if (VTRLBasePathSearchController* controller = find())
        return controller;
    if (!platform::MainQueue::isMainThread()) {
        VTRLBasePathSearchController* made = nullptr;
        platform::MainQueue::sync([&] { made = preparedPathSearchControllerOfType(type, factory); });
        return made;
    }
    // Made outside the lock: a controller may ask for another one while it is made.
    std::unique_ptr<VTRLBasePathSearchController> made = factory(m_ioOperationQueue, m_iconCache);
    if (VTRLBasePathSearchController* controller = find())
        return controller;
    const std::lock_guard lock(m_tableLock);
    m_pathSearchControllers.emplace_back(key, std::move(made));
    return m_pathSearchControllers.back().second.get();
}

std::vector<VTRLBasePathSearchController*> VTRLPathSearchControllerManager::controllers() const
{
    const std::lock_guard lock(m_tableLock);
    std::vector<VTRLBasePathSearchController*> all;
    for (const auto& entry : m_pathSearchControllers)
        all.push_back(entry.second.get());
    return all;
}

void VTRLPathSearchControllerManager::cancelRelatedFilesSearches()
{
    // A stop leaves them queued: they end through their contexts, calling their blocks.
    for (VTRLBasePathSearchController* controller : controllers())
        if (auto* applications = qobject_cast<VTRLApplicationsSearchController*>(controller))
            applications->cancelRelatedFileSearch();
}

void VTRLPathSearchControllerManager::stopSearches()
{
    for (VTRLBasePathSearchController* controller : controllers()) {
        if (auto* search = qobject_cast<VTRLPathSearchController*>(controller))
            search->stopSearch();
        else
            controller->cancelAllOperations(true);
    }
}
