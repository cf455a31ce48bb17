/*
 * Collects values and works out their average, minimum, maximum and count on demand. Adding a
 * value just marks the results stale; the next getter recomputes them together and later getters
 * reuse them.
 */
#include "app/services/stats/OrbeckStatsAvgCounter.h"

void OrbeckStatsAvgCounter::addDoubleValue(double value)
{
    m_values.append(value);
    m_cached = false;
}

double OrbeckStatsAvgCounter::avg() const
{
    update();
    return m_avg;
}

double OrbeckStatsAvgCounter::min() const
{
    update();
    return m_min;
}

double OrbeckStatsAvgCounter::max() const
{
    update();
    return m_max;
}

quint64 OrbeckStatsAvgCounter::count() const
{
    update();
    return m_count;
}

void OrbeckStatsAvgCounter::update() const
{
    if (m_cached)
        return;
    m_count = quint64(m_values.size());
    // Without values the results stay 0. For 2, 4 and 9 the sum is 15, giving average 5, minimum 2
    // and maximum 9.
    m_avg = m_min = m_max = 0;
    if (!m_values.isEmpty()) {
        // The first value seeds the sum and both bounds.
        double sum = m_values.first();
        m_min = m_max = sum;
        for (qsizetype i = 1; i < m_values.size(); ++i) {
            const double value = m_values.at(i);
            sum += value;
            if (value < m_min)
                m_min = value;
            if (value > m_max)
                m_max = value;
        }
        m_avg = sum / double(m_count);
    }
    m_cached = true;
}
