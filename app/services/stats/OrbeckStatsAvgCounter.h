#pragma once

#include <QList>

// Double values collected under one key, written as their average, least, greatest and
// count. The four are computed together when first asked after a change.
class OrbeckStatsAvgCounter
{
public:
    void addDoubleValue(double value);

    double avg() const;
    double min() const;
    double max() const;
    quint64 count() const;

private:
    void update() const;

    QList<double> m_values;
    mutable bool m_cached = false;
    mutable double m_avg = 0;
    mutable double m_min = 0;
    mutable double m_max = 0;
    mutable quint64 m_count = 0;
};
