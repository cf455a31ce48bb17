#pragma once

#include "app/services/stats/OrbeckStatsDelegateProtocol.h"

#include <functional>

// The application's side of the usage statistics: at the end of a run it records whether
// the logging service ran and whether the community service is used; the consent question
// shows on the main window. The shell, which knows both, installs what answers them; left
// unset, the community value is not recorded and the question has no window.
class VTRLOrbeckStatsDelegate : public OrbeckStatsDelegateProtocol
{
public:
    VTRLOrbeckStatsDelegate() = default;

    void setKwivoEnabledProvider(std::function<bool()> provider) { m_kwivoEnabled = std::move(provider); }
    void setWindowProvider(std::function<QWidget*()> provider) { m_window = std::move(provider); }

    // Records "daemonRunning" and "kwivoEnabled".
    void updateStatisticValuesBeforeFinishedForStats(OrbeckStats& stats) override;
    bool isUserQuestAllowedNow() override { return true; }
    QWidget* windowForUserQuestAlert() override;

private:
    std::function<bool()> m_kwivoEnabled;
    std::function<QWidget*()> m_window;
};
