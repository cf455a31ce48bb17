#pragma once

#include <QString>
#include <QtGlobal>

// A typed number among the values of a run: a boolean, a double, a signed or an unsigned
// integer. Each accessor reads its own field without conversion.
class OrbeckStatsNumber
{
public:
    enum Kind
    {
        Boolean = 3,
        Double = 4,
        Signed = 5,
        Unsigned = 6,
    };

    OrbeckStatsNumber() = default; // no kind: describes itself as "?"

    static OrbeckStatsNumber numberWithBool(bool value);
    // Every signed width is kept as a signed 64-bit value.
    static OrbeckStatsNumber numberWithLongLong(long long value);
    static OrbeckStatsNumber numberWithChar(char value) { return numberWithLongLong(value); }
    static OrbeckStatsNumber numberWithShort(short value) { return numberWithLongLong(value); }
    static OrbeckStatsNumber numberWithInt(int value) { return numberWithLongLong(value); }
    static OrbeckStatsNumber numberWithInteger(qint64 value) { return numberWithLongLong(value); }
    static OrbeckStatsNumber numberWithLong(long value) { return numberWithLongLong(value); }
    // A float is widened.
    static OrbeckStatsNumber numberWithDouble(double value);
    static OrbeckStatsNumber numberWithFloat(float value) { return numberWithDouble(value); }
    // Every unsigned width is kept as an unsigned 64-bit value.
    static OrbeckStatsNumber numberWithUnsignedLongLong(unsigned long long value);
    static OrbeckStatsNumber numberWithUnsignedChar(unsigned char value)
    {
        return numberWithUnsignedLongLong(value);
    }
    static OrbeckStatsNumber numberWithUnsignedShort(unsigned short value)
    {
        return numberWithUnsignedLongLong(value);
    }
    static OrbeckStatsNumber numberWithUnsignedInt(unsigned int value)
    {
        return numberWithUnsignedLongLong(value);
    }
    static OrbeckStatsNumber numberWithUnsignedInteger(quint64 value)
    {
        return numberWithUnsignedLongLong(value);
    }
    static OrbeckStatsNumber numberWithUnsignedLong(unsigned long value)
    {
        return numberWithUnsignedLongLong(value);
    }

    int statsType() const { return m_statsType; }
    bool boolValue() const { return m_llValue > 0; }
    long long longLongValue() const { return m_llValue; }
    unsigned long long unsignedLongLongValue() const { return m_ullValue; }
    double doubleValue() const { return m_dValue; }

    // "YES"/"NO", "%f", "%lli" or "%llu" by kind; "?" for none.
    QString description() const;

private:
    int m_statsType = 0;
    double m_dValue = 0;
    long long m_llValue = 0;
    unsigned long long m_ullValue = 0;
};
