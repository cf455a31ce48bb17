#pragma once

#include "core/support/cache/VTRLCacheTableDataSource.h"
#include "core/support/cache/VTRLCacheTableDescription.h"

#include <QString>

#include <cstdint>
#include <memory>

class VTRLCacheTable;

// Makes the data source for a table.
using VTRLCacheTableDataSourceFactory = std::unique_ptr<VTRLCacheTableDataSource> (*)(
    const VTRLCacheTableDescription& description, VTRLCacheTable* table);

// A list of values in a store chosen by the description's store type. Every operation is
// passed to the data source; a table made without a description has none and answers
// empty.
class VTRLCacheTable
{
public:
    VTRLCacheTable() = default;
    // A table with a new unique identifier, its own copy of the description and the data
    // source the store type names.
    explicit VTRLCacheTable(const VTRLCacheTableDescription& description);
    VTRLCacheTable(const VTRLCacheTable&) = delete;
    VTRLCacheTable& operator=(const VTRLCacheTable&) = delete;

    static std::shared_ptr<VTRLCacheTable>
    cacheTableWithDescription(const VTRLCacheTableDescription& description);

    // The data source for a store type: the in-memory one for every type (the only store).
    static VTRLCacheTableDataSourceFactory dataSourceClassForStoreType(std::int32_t storeType);

    QString identifier() const { return m_identifier; }
    // Null for a table made without a description.
    const VTRLCacheTableDescription* cacheTableDescription() const { return m_description.get(); }
    const VTRLCacheTableDataSource* dataSource() const { return m_dataSource.get(); }

    void clean();
    void addValue(const QVariant& value);
    void removeValueAtIndex(unsigned index);
    void removeValue(const QVariant& value);
    void removeAllValues();
    bool containsValue(const QVariant& value) const;
    unsigned numberOfValues() const;
    QVariantList allValues() const;
    QVariant valueAtIndex(unsigned index) const;
    std::int64_t indexOfValue(const QVariant& value) const;

private:
    QString m_identifier;
    std::shared_ptr<VTRLCacheTableDescription> m_description;
    std::unique_ptr<VTRLCacheTableDataSource> m_dataSource;
};
