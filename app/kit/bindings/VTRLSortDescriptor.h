#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

// One key of an order: the value at a key path of each object, compared ascending or
// descending. The default comparison orders numbers numerically, texts by code point,
// dates by time, URLs by their text and booleans false first; the localized one compares
// texts and URL paths as people read them (StringAdditions::localizedCaseInsensitiveCompare).
// A missing value (none, or an invalid date) orders before any value when ascending (after
// every value when descending), unless the descriptor puts missing values last: then they
// follow every value in either direction.
class VTRLSortDescriptor
{
public:
    enum class Comparison
    {
        Default,
        LocalizedCaseInsensitive,
    };
    // A comparison of two valid values: negative, 0 or positive.
    using Comparator = std::function<int(const QVariant&, const QVariant&)>;

    VTRLSortDescriptor(QString keyPath, bool ascending = true, Comparison comparison = Comparison::Default);
    VTRLSortDescriptor(QString keyPath, bool ascending, Comparator comparator);

    QString keyPath() const { return m_keyPath; }
    bool ascending() const { return m_ascending; }
    Comparison comparison() const { return m_comparison; }
    bool missingValuesLast() const { return m_missingValuesLast; }
    // This descriptor with missing values after every value, whatever the direction.
    VTRLSortDescriptor withMissingValuesLast() const;

    // -1, 0 or 1: the order of two objects by this key.
    int compareObjects(const QVariant& a, const QVariant& b) const;
    // The order of two values, missing ones first, ascending.
    int compareValues(const QVariant& a, const QVariant& b) const;
    // Two values of the key in the order this descriptor lists them: its direction applied,
    // and missing values last when asked.
    int compareInOrder(const QVariant& a, const QVariant& b) const;

    // The order of two objects by a list of descriptors: the first that tells them apart.
    static int compareObjects(const QList<VTRLSortDescriptor>& descriptors, const QVariant& a,
                              const QVariant& b);

    bool operator==(const VTRLSortDescriptor& other) const;

private:
    QString m_keyPath;
    bool m_ascending = true;
    Comparison m_comparison = Comparison::Default;
    bool m_missingValuesLast = false;
    Comparator m_comparator;
};
