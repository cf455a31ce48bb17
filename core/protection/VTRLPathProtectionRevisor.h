#pragma once

#include <QUrl>

#include <memory>

namespace platform {
class OperationQueue;
}
class VTRLBlacklistManager;
class VTRLBundleProtectionManager;
class VTRLDirectoryExclusionManager;
class VTRLSystemPathProtectionManager;

// Answers, for a URL, whether and why it must not be offered for removal, as a bit mask
// (0: not protected). It owns the four managers that hold the rules.
//
// The search manager makes the one revisor of a process with its serial queue; the first
// revisor made becomes the shared one (revisor()) until it goes. Making it queues the
// loading of the protected system paths and then of the blacklist on that queue, so work
// queued there afterwards finds both loaded. Tests run on any thread.
class VTRLPathProtectionRevisor
{
public:
    enum Protection : int
    {
        Excluded = 1,     // the user excluded it or a folder above it
        Blacklisted = 2,  // the blacklist names it or a folder above it
        SystemPath = 4,   // exactly one of the operating system's own folders
        CodeSigned = 8,   // a signed application (bundle contents asked for)
        AppStoreApp = 16, // a signed application from the store, instead of 8; also an
                          // application a package manager installed (a package's entry,
                          // a Flatpak deployment)
    };

    explicit VTRLPathProtectionRevisor(platform::OperationQueue& queue);
    ~VTRLPathProtectionRevisor();
    VTRLPathProtectionRevisor(const VTRLPathProtectionRevisor&) = delete;
    VTRLPathProtectionRevisor& operator=(const VTRLPathProtectionRevisor&) = delete;

    // The shared revisor, or null before the search manager made one.
    static VTRLPathProtectionRevisor* revisor();

    // The bit mask of the URL. Bits 8 and 16 only when checkBundleContents is true and
    // the URL is a package or an application a package manager installed.
    int checkPathProtectionForURL(const QUrl& url, bool checkBundleContents) const;

    // The managers, for callers that need one rule only. Never null while the revisor lives.
    std::shared_ptr<VTRLSystemPathProtectionManager> systemPathProtectionManager() const
    {
        return m_systemPathProtectionManager;
    }
    std::shared_ptr<VTRLDirectoryExclusionManager> directoryExclusionManager() const
    {
        return m_directoryExclusionManager;
    }
    std::shared_ptr<VTRLBlacklistManager> blacklistManager() const { return m_blacklistManager; }
    std::shared_ptr<VTRLBundleProtectionManager> bundleProtectionManager() const
    {
        return m_bundleProtectionManager;
    }

private:
    std::shared_ptr<VTRLBlacklistManager> m_blacklistManager;
    std::shared_ptr<VTRLSystemPathProtectionManager> m_systemPathProtectionManager;
    std::shared_ptr<VTRLDirectoryExclusionManager> m_directoryExclusionManager;
    std::shared_ptr<VTRLBundleProtectionManager> m_bundleProtectionManager;
};
