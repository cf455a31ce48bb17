#pragma once

#include "core/support/cache/VTRLBaseCacheTableDataSource.h"
#include "core/support/cache/VTRLCacheTableDataSource.h"

// Values kept in memory, in order of addition. Every read and change takes the lock,
// clean() and allValues() included: an unlocked copy while another thread appends would
// read a list in the middle of reallocation.
class VTRLCacheTableMemoryDataSource : public VTRLBaseCacheTableDataSource, public VTRLCacheTableDataSource
{
public:
    VTRLCacheTableMemoryDataSource(const VTRLCacheTableDescription& description, VTRLCacheTable* cacheTable);

    void clean() override;
    void addValue(const QVariant& value) override;
    void removeValueAtIndex(unsigned index) override;
    void removeValue(const QVariant& value) override;
    void removeAllValues() override;
    bool containsValue(const QVariant& value) const override;
    unsigned numberOfValues() const override;
    QVariantList allValues() const override;
    QVariant valueAtIndex(unsigned index) const override;
    std::int64_t indexOfValue(const QVariant& value) const override;

private:
    QVariantList m_values;
};
