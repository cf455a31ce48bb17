#pragma once

#include "core/model/VTRLApplicationBundle.h"
#include "core/support/community/VTRLCommunityExchange.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace platform {
class Operation;
}

// One requested related-files search: the application searched and whether the request
// was cancelled. Each request has a context of its own, also when another one for the
// same application is queued or running; the controller holds them by identity.
//
// Thread-safe: the cancel flag is set on the main thread and read by the run between
// items; the application and the operation are set before the search is queued.
class VTRLRelatedFilesSearchContext
{
public:
    VTRLRelatedFilesSearchContext() = default;
    explicit VTRLRelatedFilesSearchContext(VTRLApplicationBundlePtr app) : m_app(std::move(app)) {}
    VTRLRelatedFilesSearchContext(const VTRLRelatedFilesSearchContext&) = delete;
    VTRLRelatedFilesSearchContext& operator=(const VTRLRelatedFilesSearchContext&) = delete;

    // The application searched; may be null.
    VTRLApplicationBundlePtr app() const;
    void setApp(VTRLApplicationBundlePtr app);

    bool cancel() const { return m_cancel.load(std::memory_order_acquire); }
    // Cancelling also ends the search's community exchange, which wakes its wait.
    void setCancel(bool cancel);
    // The flag cancel() reads, for work that polls a flag (walks, size counts).
    const std::atomic<bool>& cancelFlag() const { return m_cancel; }

    // The application is equal to this context's (model equality: a relic equals the
    // installed application with its identifier).
    bool isEqual(const VTRLApplicationBundlePtr& application) const;
    // The other context's application is equal to this one's.
    bool isEqual(const VTRLRelatedFilesSearchContext& other) const;

    // The community exchange the search waits for, while it does; a cancel that came
    // before it was set reaches it here.
    void setExchange(const VTRLCommunityExchangePtr& exchange);

    // The operation that runs the search, while it is queued or running; null before.
    std::shared_ptr<platform::Operation> operation() const;
    void setOperation(const std::shared_ptr<platform::Operation>& operation);

private:
    mutable std::mutex m_lock;
    VTRLApplicationBundlePtr m_app;
    std::weak_ptr<platform::Operation> m_operation;
    std::atomic<bool> m_cancel{false};
    VTRLCommunityExchangePtr m_exchange;
};

using VTRLRelatedFilesSearchContextPtr = std::shared_ptr<VTRLRelatedFilesSearchContext>;
