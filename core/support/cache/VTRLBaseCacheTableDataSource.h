#pragma once

#include "core/support/cache/VTRLCacheTableDescription.h"

#include <memory>
#include <mutex>

class VTRLCacheTable;

// What every data source shares: its own copy of the description, the table it serves
// (not owned) and a recursive lock.
class VTRLBaseCacheTableDataSource
{
public:
    VTRLBaseCacheTableDataSource(const VTRLCacheTableDescription& description, VTRLCacheTable* cacheTable);
    virtual ~VTRLBaseCacheTableDataSource() = default;

    void lock() const { m_mutex.lock(); }
    void unlock() const { m_mutex.unlock(); }

    const VTRLCacheTableDescription& cacheTableDescription() const { return *m_cacheTableDescription; }
    VTRLCacheTable* cacheTable() const { return m_cacheTable; }

protected:
    std::recursive_mutex& mutex() const { return m_mutex; }

private:
    std::shared_ptr<VTRLCacheTableDescription> m_cacheTableDescription;
    VTRLCacheTable* m_cacheTable = nullptr;
    mutable std::recursive_mutex m_mutex;
};
