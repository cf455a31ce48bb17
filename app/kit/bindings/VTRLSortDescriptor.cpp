/*
 * Orders objects by the values at key paths, answering with a negative, zero or positive number.
 * The two values are read through KeyValueCoding; compareInOrder() places the missing ones if they
 * are to go last, hands the others to compareValues() and turns that result round for a descending
 * key. compareValues() ranks missing values itself, then asks the custom comparator or, without
 * one, a comparison chosen by the types of both values. A list of descriptors is tried in order
 * until one finds a difference.
 */
#include "app/kit/bindings/VTRLSortDescriptor.h"

#include "app/kit/bindings/KeyValueCoding.h"
#include "core/Classes/Additions/StringAdditions.h"
#include "core/Classes/Additions/URLAdditions.h"

#include <QDateTime>
#include <QUrl>

namespace {

int sign(qint64 value)
{
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

template <class T> int order(const T& a, const T& b)
{
    return a < b ? -1 : b < a ? 1 : 0;
}

// No value: none at all, or a date that names no time (Qt orders an invalid date before
// every valid one, which would only look like an order).
bool isMissing(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return true;
    return value.metaType().id() == QMetaType::QDateTime && !value.toDateTime().isValid();
}

int defaultCompare(const QVariant& a, const QVariant& b, bool localized)
{
    const int typeA = a.metaType().id();
    const int typeB = b.metaType().id();
    if (typeA == QMetaType::Bool && typeB == QMetaType::Bool)
        return order(a.toBool(), b.toBool());
    if (KeyValueCoding::isNumber(a) && KeyValueCoding::isNumber(b)) {
        const bool unsignedA = typeA == QMetaType::ULongLong || typeA == QMetaType::ULong;
        const bool unsignedB = typeB == QMetaType::ULongLong || typeB == QMetaType::ULong;
        const bool realA = typeA == QMetaType::Double || typeA == QMetaType::Float;
        const bool realB = typeB == QMetaType::Double || typeB == QMetaType::Float;
        // One real number is enough to compare both as doubles, so 2 and 2.5 are told apart. Whole
        // numbers beyond 2^53 may be rounded on this way, which is why pairs of integers take the
        // branches below.
        if (realA || realB)
            return order(a.toDouble(), b.toDouble());
        if (unsignedA && unsignedB)
            return order(a.toULongLong(), b.toULongLong());
        if (!unsignedA && !unsignedB)
            return order(a.toLongLong(), b.toLongLong());
        // One signed, one unsigned: a negative number is the smaller.
        const qint64 s = unsignedA ? b.toLongLong() : a.toLongLong();
        const quint64 u = unsignedA ? a.toULongLong() : b.toULongLong();
        // The sign is tested before the cast, because quint64(-1) would be the largest number of
        // all. The result is that of signed against unsigned, so it is turned round when a is the
        // unsigned one: for a = 5 unsigned and b = -1, signedFirst is -1 and the answer is 1.
        const int signedFirst = s < 0 ? -1 : order(quint64(s), u);
        return unsignedA ? -signedFirst : signedFirst;
    }
    // Milliseconds since the epoch compare the moments themselves, whatever time zone each date is
    // expressed in.
    if (typeA == QMetaType::QDateTime && typeB == QMetaType::QDateTime)
        return order(a.toDateTime().toMSecsSinceEpoch(), b.toDateTime().toMSecsSinceEpoch());
    if (typeA == QMetaType::QUrl && typeB == QMetaType::QUrl)
        return localized ? URLAdditions::localizedCaseInsensitiveCompare(a.toUrl(), b.toUrl())
                         : URLAdditions::compare(a.toUrl(), b.toUrl());
    // Pairs of other or of differing types are compared as texts. Types without a text form both
    // give an empty string and so count as equal.
    const QString textA = a.toString();
    const QString textB = b.toString();
    if (localized)
        return StringAdditions::localizedCaseInsensitiveCompare(textA, textB);
    return sign(QString::compare(textA, textB, Qt::CaseSensitive));
}

} // namespace

VTRLSortDescriptor::VTRLSortDescriptor(QString keyPath, bool ascending, Comparison comparison)
    : m_keyPath(std::move(keyPath)), m_ascending(ascending), m_comparison(comparison)
{}

VTRLSortDescriptor::VTRLSortDescriptor(QString keyPath, bool ascending, Comparator comparator)
    : m_keyPath(std::move(keyPath)), m_ascending(ascending), m_comparator(std::move(comparator))
{}

int VTRLSortDescriptor::compareValues(const QVariant& a, const QVariant& b) const
{
    const bool missingA = isMissing(a);
    const bool missingB = isMissing(b);
    if (missingA || missingB)
        return missingA == missingB ? 0 : missingA ? -1 : 1;
    // Both values are present from here on, as a comparator may expect. An empty comparator falls
    // through to the built-in comparison. Taking the sign also keeps the later negation for a
    // descending key from overflowing on the smallest int.
    if (m_comparator)
        return sign(m_comparator(a, b));
    return defaultCompare(a, b, m_comparison == Comparison::LocalizedCaseInsensitive);
}

VTRLSortDescriptor VTRLSortDescriptor::withMissingValuesLast() const
{
    VTRLSortDescriptor descriptor = *this;
    descriptor.m_missingValuesLast = true;
    return descriptor;
}

int VTRLSortDescriptor::compareObjects(const QVariant& a, const QVariant& b) const
{
    return compareInOrder(KeyValueCoding::valueForKeyPath(a, m_keyPath),
                          KeyValueCoding::valueForKeyPath(b, m_keyPath));
}

int VTRLSortDescriptor::compareInOrder(const QVariant& a, const QVariant& b) const
{
    // This has to come before compareValues(), which puts missing values first and whose result is
    // negated for a descending key.
    if (m_missingValuesLast) {
        // Not turned round by the direction.
        const bool missingA = isMissing(a);
        const bool missingB = isMissing(b);
        if (missingA || missingB)
            return missingA == missingB ? 0 : missingA ? 1 : -1;
    }
    const int result = compareValues(a, b);
    return m_ascending ? result : -result;
}

int VTRLSortDescriptor::compareObjects(const QList<VTRLSortDescriptor>& descriptors, const QVariant& a,
                                       const QVariant& b)
{
    for (const VTRLSortDescriptor& descriptor : descriptors) {
        if (const int result = descriptor.compareObjects(a, b))
            return result;
    }
    // No descriptor, or none that tells the two apart: they count as equal.
    return 0;
}

// A descriptor with a custom comparator is therefore not even equal to its own copy.
bool VTRLSortDescriptor::operator==(const VTRLSortDescriptor& other) const
{
    // Two custom comparators are never known to be the same.
    return m_keyPath == other.m_keyPath && m_ascending == other.m_ascending &&
           m_comparison == other.m_comparison && m_missingValuesLast == other.m_missingValuesLast &&
           !m_comparator && !other.m_comparator;
}
