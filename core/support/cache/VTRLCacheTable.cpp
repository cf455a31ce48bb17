/*
 * Forwards each list operation to a data source that the constructor obtains from a factory
 * function and the table then owns. A default-constructed table has no data source, so each
 * forwarding method tests for one and otherwise does nothing or returns an empty result. No lock
 * is taken here; guarding the values is left to the data source.
 */
#include "core/support/cache/VTRLCacheTable.h"

#include "core/support/cache/VTRLCacheTableMemoryDataSource.h"

#include <QUuid>

namespace {

std::unique_ptr<VTRLCacheTableDataSource> makeMemoryDataSource(const VTRLCacheTableDescription& description,
                                                               VTRLCacheTable* table)
{
    return std::make_unique<VTRLCacheTableMemoryDataSource>(description, table);
}

} // namespace

VTRLCacheTable::VTRLCacheTable(const VTRLCacheTableDescription& description)
    : m_identifier(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()),
      m_description(description.copy())
{
    // Needs m_description already set, since the factory reads it. The data source may store
    // `this`, but calls made through it during its own construction would still find m_dataSource
    // null.
    m_dataSource = dataSourceClassForStoreType(m_description->storeType())(*m_description, this);
}

std::shared_ptr<VTRLCacheTable>
VTRLCacheTable::cacheTableWithDescription(const VTRLCacheTableDescription& description)
{
    return std::make_shared<VTRLCacheTable>(description);
}

VTRLCacheTableDataSourceFactory VTRLCacheTable::dataSourceClassForStoreType(std::int32_t)
{
    return &makeMemoryDataSource;
}

void VTRLCacheTable::clean()
{
    if (m_dataSource)
        m_dataSource->clean();
}

void VTRLCacheTable::addValue(const QVariant& value)
{
    if (m_dataSource)
        m_dataSource->addValue(value);
}

void VTRLCacheTable::removeValueAtIndex(unsigned index)
{
    if (m_dataSource)
        m_dataSource->removeValueAtIndex(index);
}

void VTRLCacheTable::removeValue(const QVariant& value)
{
    if (m_dataSource)
        m_dataSource->removeValue(value);
}

void VTRLCacheTable::removeAllValues()
{
    if (m_dataSource)
        m_dataSource->removeAllValues();
}

bool VTRLCacheTable::containsValue(const QVariant& value) const
{
    return m_dataSource && m_dataSource->containsValue(value);
}

unsigned VTRLCacheTable::numberOfValues() const
{
    return m_dataSource ? m_dataSource->numberOfValues() : 0;
}

QVariantList VTRLCacheTable::allValues() const
{
    return m_dataSource ? m_dataSource->allValues() : QVariantList();
}

QVariant VTRLCacheTable::valueAtIndex(unsigned index) const
{
    return m_dataSource ? m_dataSource->valueAtIndex(index) : QVariant();
}

// The signed 64-bit result holds every unsigned index as well as -1, which stands both for an
// absent value and for a table with no data source.
std::int64_t VTRLCacheTable::indexOfValue(const QVariant& value) const
{
    return m_dataSource ? m_dataSource->indexOfValue(value) : -1;
}
