/*
 * Keeps cached values in a list guarded by the mutex that mutex() returns; the description and
 * table given at construction go straight to the base class. Positions are plain list indexes, so
 * removing a value moves the later ones down, and an index obtained earlier may then name another
 * value. Equal values may be stored more than once.
 */
#include "core/support/cache/VTRLCacheTableMemoryDataSource.h"

VTRLCacheTableMemoryDataSource::VTRLCacheTableMemoryDataSource(const VTRLCacheTableDescription& description,
                                                               VTRLCacheTable* cacheTable)
    : VTRLBaseCacheTableDataSource(description, cacheTable)
{}

void VTRLCacheTableMemoryDataSource::clean()
{
    std::lock_guard lock(mutex());
    m_values.clear();
}

void VTRLCacheTableMemoryDataSource::addValue(const QVariant& value)
{
    std::lock_guard lock(mutex());
    m_values.append(value);
}

void VTRLCacheTableMemoryDataSource::removeValueAtIndex(unsigned index)
{
    std::lock_guard lock(mutex());
    // An index at or past the end changes nothing: with three values, 2 removes the last and 3 is
    // ignored.
    if (index < unsigned(m_values.size()))
        m_values.removeAt(qsizetype(index));
}

void VTRLCacheTableMemoryDataSource::removeValue(const QVariant& value)
{
    std::lock_guard lock(mutex());
    const std::int64_t index = indexOfValue(value);
    if (index >= 0)
        m_values.removeAt(qsizetype(index));
}

void VTRLCacheTableMemoryDataSource::removeAllValues()
{
    std::lock_guard lock(mutex());
    m_values.clear();
}

bool VTRLCacheTableMemoryDataSource::containsValue(const QVariant& value) const
{
    std::lock_guard lock(mutex());
    return m_values.contains(value);
}

unsigned VTRLCacheTableMemoryDataSource::numberOfValues() const
{
    std::lock_guard lock(mutex());
    return unsigned(m_values.size());
}

QVariantList VTRLCacheTableMemoryDataSource::allValues() const
{
    std::lock_guard lock(mutex());
    return m_values;
}

QVariant VTRLCacheTableMemoryDataSource::valueAtIndex(unsigned index) const
{
    std::lock_guard lock(mutex());
    // Past the end the answer is an invalid QVariant, so an empty list is no special case.
    return index < unsigned(m_values.size()) ? m_values.at(qsizetype(index)) : QVariant();
}

std::int64_t VTRLCacheTableMemoryDataSource::indexOfValue(const QVariant& value) const
{
    std::lock_guard lock(mutex());
    // Among equal values the highest position wins: looking for a in [a, b, a] gives 2. Without a
    // match the result is -1, hence the signed type.
    return std::int64_t(m_values.lastIndexOf(value));
}
