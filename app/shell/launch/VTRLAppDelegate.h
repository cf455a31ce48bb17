#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class OrbeckStats;
class VTRLOrbeckStatsDelegate;

// The application's delegate: it starts and ends the usage statistics of a run, sends the
// main controller the calls that follow launching, takes files opened from outside and
// brings the main window back when the application is asked to reopen.
class VTRLAppDelegate : public QObject
{
    Q_OBJECT

public:
    explicit VTRLAppDelegate(QObject* parent = nullptr);
    ~VTRLAppDelegate() override;

    // The statistics of this run; null before applicationWillFinishLaunching.
    OrbeckStats* stats() const { return m_stats.get(); }
    VTRLOrbeckStatsDelegate* statsDelegate() const { return m_statsDelegate.get(); }
    // Tests make the collector of their choice (a recording one); the default makes an
    // OrbeckStats.
    using StatsFactory = std::function<std::unique_ptr<OrbeckStats>(VTRLOrbeckStatsDelegate*, bool)>;
    void setStatsFactory(StatsFactory factory) { m_statsFactory = std::move(factory); }

    // A file opened from outside: one item, routed when the router takes it.
    bool applicationOpenFile(const QString& path);
    // Installs the consent question's dialog, makes the statistics delegate (which reads
    // the community consent and the main window through the shell), then the collector (no
    // automatic consent questions).
    void applicationWillFinishLaunching();
    // Ends the statistics of this run.
    void applicationWillTerminate();
    // Sends the shared main controller registerService, checkForUpdate and
    // installIfRequired, in this order.
    void applicationDidFinishLaunching();
    // Any visible, not minimised window: nothing to do. Otherwise the main window is shown,
    // raised and activated. Answers true either way.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);

private:
    std::unique_ptr<VTRLOrbeckStatsDelegate> m_statsDelegate;
    std::unique_ptr<OrbeckStats> m_stats;
    StatsFactory m_statsFactory;
    bool m_installedUserQuestPresenter = false;
};
