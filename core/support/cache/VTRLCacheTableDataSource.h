#pragma once

#include <QVariant>
#include <QVariantList>

#include <cstdint>

// The store behind a cache table: an ordered list of values. Implementations are safe to
// use from several threads.
class VTRLCacheTableDataSource
{
public:
    virtual ~VTRLCacheTableDataSource() = default;

    virtual void clean() = 0;
    virtual void addValue(const QVariant& value) = 0;
    // Nothing happens for an index at or past the end.
    virtual void removeValueAtIndex(unsigned index) = 0;
    // Removes the occurrence indexOfValue() finds; nothing when absent.
    virtual void removeValue(const QVariant& value) = 0;
    virtual void removeAllValues() = 0;
    virtual bool containsValue(const QVariant& value) const = 0;
    virtual unsigned numberOfValues() const = 0;
    // A copy of the values in order of addition.
    virtual QVariantList allValues() const = 0;
    // Invalid for an index at or past the end.
    virtual QVariant valueAtIndex(unsigned index) const = 0;
    // The index of the last equal value, -1 when there is none.
    virtual std::int64_t indexOfValue(const QVariant& value) const = 0;
};
