#pragma once

#include <QString>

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
    // The signed widths (char, short, int, long, long long) all land here.
    static OrbeckStatsNumber numberWithLongLong(long long value);
    // Floats are widened.
    static OrbeckStatsNumber numberWithDouble(double value);
    // The unsigned widths all land here.
    static OrbeckStatsNumber numberWithUnsignedLongLong(unsigned long long value);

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
