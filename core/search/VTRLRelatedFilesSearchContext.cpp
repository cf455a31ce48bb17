/*
 * Keeps the application, the operation and the community exchange of one search behind a single
 * mutex, and the cancel flag beside them as an atomic. setCancel() raises the flag before it reads
 * the exchange, while setExchange() stores the exchange before it reads the flag, so whichever of
 * the two comes second ends the exchange.
 */
#include "core/search/VTRLRelatedFilesSearchContext.h"

#include "platform/proc/OperationQueue.h"

VTRLApplicationBundlePtr VTRLRelatedFilesSearchContext::app() const
{
    const std::lock_guard lock(m_lock);
    return m_app;
}

void VTRLRelatedFilesSearchContext::setApp(VTRLApplicationBundlePtr app)
{
    const std::lock_guard lock(m_lock);
    m_app = std::move(app);
}

bool VTRLRelatedFilesSearchContext::isEqual(const VTRLApplicationBundlePtr& application) const
{
    const VTRLApplicationBundlePtr mine = app();
    if (!mine || !application)
        return mine == application;
    return mine->isEqual(application);
}

bool VTRLRelatedFilesSearchContext::isEqual(const VTRLRelatedFilesSearchContext& other) const
{
    // other.app() has released the other context's lock before this one's is taken, so two threads
    // comparing a pair crosswise cannot deadlock.
    return &other == this || isEqual(other.app());
}

std::shared_ptr<platform::Operation> VTRLRelatedFilesSearchContext::operation() const
{
    const std::lock_guard lock(m_lock);
    // Null as well once the operation has been destroyed, since only a weak reference is kept.
    return m_operation.lock();
}

void VTRLRelatedFilesSearchContext::setOperation(const std::shared_ptr<platform::Operation>& operation)
{
    const std::lock_guard lock(m_lock);
    m_operation = operation;
}

void VTRLRelatedFilesSearchContext::setCancel(bool cancel)
{
    m_cancel.store(cancel, std::memory_order_release);
    if (!cancel)
        return;
    VTRLCommunityExchangePtr exchange;
    {
        const std::lock_guard lock(m_lock);
        exchange = m_exchange;
    }
    if (exchange)
        exchange->cancel();
}

void VTRLRelatedFilesSearchContext::setExchange(const VTRLCommunityExchangePtr& exchange)
{
    {
        const std::lock_guard lock(m_lock);
        m_exchange = exchange;
    }
    if (exchange && this->cancel())
        exchange->cancel();
}
