#pragma once

#include "core/support/cache/VTRLCacheTable.h"

#include <memory>
#include <vector>

// Makes cache tables and keeps every table it made.
class VTRLCache
{
public:
    VTRLCache() = default;

    // A new table made from the description, kept by the cache (and shared with the caller).
    std::shared_ptr<VTRLCacheTable> cacheTableWithDescription(const VTRLCacheTableDescription& description);

    const std::vector<std::shared_ptr<VTRLCacheTable>>& tables() const { return m_tables; }

private:
    std::vector<std::shared_ptr<VTRLCacheTable>> m_tables;
};
