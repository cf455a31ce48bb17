/*
 * Combines the verdicts of separate rule managers into one bit mask. The constructor creates the
 * managers and queues the two loads that fill the system path and blacklist rules; a check then
 * asks each manager in turn and ORs its bit in. A process-wide atomic pointer gives access to the
 * first revisor made, without owning it.
 */
#include "core/protection/VTRLPathProtectionRevisor.h"

#include "core/protection/VTRLBlacklistManager.h"
#include "core/protection/VTRLBundleProtectionManager.h"
#include "core/protection/VTRLDirectoryExclusionManager.h"
#include "core/protection/VTRLSystemPathProtectionManager.h"

#include "platform/proc/OperationQueue.h"

#include <atomic>

namespace {
std::atomic<VTRLPathProtectionRevisor*> g_sharedRevisor{nullptr};
} // namespace

VTRLPathProtectionRevisor::VTRLPathProtectionRevisor(platform::OperationQueue& queue)
{
    VTRLPathProtectionRevisor* none = nullptr;
    // Succeeds only while the pointer is null, so a later revisor leaves the first one shared.
    g_sharedRevisor.compare_exchange_strong(none, this);

    // The loads hold their manager, so a revisor that goes first cannot pull it away.
    m_systemPathProtectionManager = std::make_shared<VTRLSystemPathProtectionManager>();
    queue.addOperationWithBlock([manager = m_systemPathProtectionManager] { manager->loadProtection(); });
    m_blacklistManager = std::make_shared<VTRLBlacklistManager>();
    queue.addOperationWithBlock([manager = m_blacklistManager] { manager->loadBlacklist(); });
    m_directoryExclusionManager = std::make_shared<VTRLDirectoryExclusionManager>();
    m_bundleProtectionManager = std::make_shared<VTRLBundleProtectionManager>();
}

VTRLPathProtectionRevisor::~VTRLPathProtectionRevisor()
{
    VTRLPathProtectionRevisor* self = this;
    // Clears the pointer only if it still names this object; destroying an unshared revisor
    // changes nothing.
    g_sharedRevisor.compare_exchange_strong(self, nullptr);
}

VTRLPathProtectionRevisor* VTRLPathProtectionRevisor::revisor()
{
    return g_sharedRevisor.load();
}

int VTRLPathProtectionRevisor::checkPathProtectionForURL(const QUrl& url, bool checkBundleContents) const
{
    // All three rules, always, in this order.
    int mask = 0;
    if (m_systemPathProtectionManager->isProtectedSystemPathAtURL(url))
        mask |= SystemPath;
    if (m_directoryExclusionManager->isExcludedFileAtURL(url))
        mask |= Excluded;
    if (m_blacklistManager->isBlacklistedFileAtURL(url))
        mask |= Blacklisted;
    if (!checkBundleContents)
        return mask;
    bool appStore = false;
    // One URL can carry several reasons: an excluded store application gives 1 | 16 = 17. The
    // package question is asked only when no signed bundle was found, so CodeSigned and
    // AppStoreApp never appear together.
    if (m_bundleProtectionManager->isCodeSignedBundleAtURL(url, &appStore))
        mask |= appStore ? AppStoreApp : CodeSigned;
    else if (m_bundleProtectionManager->isPackageInstalledApplicationAtURL(url))
        mask |= AppStoreApp;
    return mask;
}
