/*
 * Makes a new table on each call, even for an equal description, and holds it until the cache is
 * destroyed.
 */
#include "core/support/cache/VTRLCache.h"

std::shared_ptr<VTRLCacheTable>
VTRLCache::cacheTableWithDescription(const VTRLCacheTableDescription& description)
{
    auto table = VTRLCacheTable::cacheTableWithDescription(description);
    m_tables.push_back(table);
    return table;
}
