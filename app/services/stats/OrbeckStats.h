#pragma once

#include <QHash>
#include <QString>

class VTRLOrbeckStatsDelegate;

// The usage-statistics collector of a run. For now it counts in memory only: it asks the
// user nothing and writes nothing. The collector made last is the shared one until it goes.
// Main thread only.
class OrbeckStats
{
public:
    // The delegate is not owned and must outlive the collector.
    OrbeckStats(VTRLOrbeckStatsDelegate* delegate, bool useAutomaticUserQuests);
    virtual ~OrbeckStats();
    OrbeckStats(const OrbeckStats&) = delete;
    OrbeckStats& operator=(const OrbeckStats&) = delete;

    // The shared collector, or null when none exists.
    static OrbeckStats* sharedStats();

    virtual void incrementCounterForStatsKey(const QString& key);
    virtual qint64 counterForStatsKey(const QString& key) const;
    // Asks for the user's consent when that question is due.
    virtual void startUserQuestForStats();
    // Ends the statistics of this run.
    virtual void appWillTerminate();

    VTRLOrbeckStatsDelegate* delegate() const { return m_delegate; }
    bool usesAutomaticUserQuests() const { return m_useAutomaticUserQuests; }

private:
    VTRLOrbeckStatsDelegate* m_delegate;
    bool m_useAutomaticUserQuests;
    QHash<QString, qint64> m_counters;
};
