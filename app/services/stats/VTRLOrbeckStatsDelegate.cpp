/*
 * Writes the daemon's running state and, when its provider is set, the second flag into the stats
 * passed in; both providers are called anew on each request.
 */
#include "app/services/stats/VTRLOrbeckStatsDelegate.h"

#include "app/services/stats/OrbeckStats.h"
#include "core/daemon/VTRLDaemonManager.h"

void VTRLOrbeckStatsDelegate::updateStatisticValuesBeforeFinishedForStats(OrbeckStats& stats)
{
    stats.setBoolValue(VTRLDaemonManager::sharedInstance()->running(), QStringLiteral("daemonRunning"));
    if (m_kwivoEnabled)
        stats.setBoolValue(m_kwivoEnabled(), QStringLiteral("kwivoEnabled"));
}

QWidget* VTRLOrbeckStatsDelegate::windowForUserQuestAlert()
{
    return m_window ? m_window() : nullptr;
}
