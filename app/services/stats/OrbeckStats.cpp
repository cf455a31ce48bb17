#include "app/services/stats/OrbeckStats.h"

namespace {

OrbeckStats* g_sharedStats = nullptr;

} // namespace

OrbeckStats::OrbeckStats(VTRLOrbeckStatsDelegate* delegate, bool useAutomaticUserQuests)
    : m_delegate(delegate), m_useAutomaticUserQuests(useAutomaticUserQuests)
{
    g_sharedStats = this;
}

OrbeckStats::~OrbeckStats()
{
    if (g_sharedStats == this)
        g_sharedStats = nullptr;
}

OrbeckStats* OrbeckStats::sharedStats()
{
    return g_sharedStats;
}

void OrbeckStats::incrementCounterForStatsKey(const QString& key)
{
    ++m_counters[key];
}

qint64 OrbeckStats::counterForStatsKey(const QString& key) const
{
    return m_counters.value(key);
}

void OrbeckStats::startUserQuestForStats() {}

void OrbeckStats::appWillTerminate() {}
