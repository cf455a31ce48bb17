/*
 * Copies descriptions and guards the store URL with a mutex, so one thread may replace it while
 * another reads or copies it.
 */
#include "core/support/cache/VTRLCacheTableDescription.h"

// Goes through storeURL() so that the URL is read under the other object's lock; the new object
// has its own mutex.
VTRLCacheTableDescription::VTRLCacheTableDescription(const VTRLCacheTableDescription& other)
    : m_storeType(other.storeType()), m_storeURL(other.storeURL())
{}

std::shared_ptr<VTRLCacheTableDescription> VTRLCacheTableDescription::cacheTableDescription()
{
    return std::make_shared<VTRLCacheTableDescription>();
}

std::shared_ptr<VTRLCacheTableDescription> VTRLCacheTableDescription::copy() const
{
    return std::shared_ptr<VTRLCacheTableDescription>(new VTRLCacheTableDescription(*this));
}

QUrl VTRLCacheTableDescription::storeURL() const
{
    std::lock_guard lock(m_mutex);
    return m_storeURL;
}

void VTRLCacheTableDescription::setStoreURL(const QUrl& url)
{
    std::lock_guard lock(m_mutex);
    m_storeURL = url;
}
