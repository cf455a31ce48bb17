/*
 * Builds typed numbers and turns them into text. A factory sets the kind together with the one
 * field that kind uses and leaves the others at zero, so a reader has to choose the accessor by
 * statsType(), as description() does.
 */
#include "app/services/stats/OrbeckStatsNumber.h"

OrbeckStatsNumber OrbeckStatsNumber::numberWithBool(bool value)
{
    OrbeckStatsNumber number;
    number.m_statsType = Boolean;
    // Booleans share the signed field: for a true one longLongValue() reads 1, while doubleValue()
    // and unsignedLongLongValue() stay 0.
    number.m_llValue = value ? 1 : 0;
    return number;
}

OrbeckStatsNumber OrbeckStatsNumber::numberWithLongLong(long long value)
{
    OrbeckStatsNumber number;
    number.m_statsType = Signed;
    number.m_llValue = value;
    return number;
}

OrbeckStatsNumber OrbeckStatsNumber::numberWithDouble(double value)
{
    OrbeckStatsNumber number;
    number.m_statsType = Double;
    number.m_dValue = value;
    return number;
}

OrbeckStatsNumber OrbeckStatsNumber::numberWithUnsignedLongLong(unsigned long long value)
{
    OrbeckStatsNumber number;
    number.m_statsType = Unsigned;
    number.m_ullValue = value;
    return number;
}

QString OrbeckStatsNumber::description() const
{
    switch (m_statsType) {
    case Boolean:
        return boolValue() ? QStringLiteral("YES") : QStringLiteral("NO");
    case Double:
        return QString::asprintf("%f", m_dValue);
    case Signed:
        return QString::asprintf("%lli", m_llValue);
    case Unsigned:
        return QString::asprintf("%llu", m_ullValue);
    }
    return QStringLiteral("?");
}
