/*
 * Forwards reads and loads to the cache, which looks the entry up by the handle's identifier each
 * time.
 */
#include "core/icons/VTRLIcon.h"

#include "core/icons/VTRLIconCache.h"

VTRLIcon::VTRLIcon(const QString& identifier, std::shared_ptr<VTRLIconCache> cache)
    : m_identifier(identifier), m_cache(std::move(cache))
{}

std::shared_ptr<VTRLIcon> VTRLIcon::iconWithIdentifier(const QString& identifier,
                                                       std::shared_ptr<VTRLIconCache> cache)
{
    return std::make_shared<VTRLIcon>(identifier, std::move(cache));
}

QImage VTRLIcon::image() const
{
    // Only image() stops at an empty identifier; load() leaves the lookup to the cache.
    if (m_identifier.isEmpty() || !m_cache)
        return {};
    return m_cache->imageForIcon(*this);
}

void VTRLIcon::load() const
{
    if (m_cache)
        m_cache->loadIcon(*this);
}
