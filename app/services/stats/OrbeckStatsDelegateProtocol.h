#pragma once

#include <QString>

#include <optional>

class OrbeckStats;
class QWidget;

// What the usage-statistics collector asks of the application. The custom texts are
// optional: their default answers "not answered" (nullopt) and the collector's own texts
// are used.
class OrbeckStatsDelegateProtocol
{
public:
    virtual ~OrbeckStatsDelegateProtocol() = default;

    // The last chance to record values before the file of an orderly ending run is written.
    virtual void updateStatisticValuesBeforeFinishedForStats(OrbeckStats& stats) = 0;
    // Whether the consent question may be shown now; asked only with automatic questions.
    virtual bool isUserQuestAllowedNow() = 0;
    // The window the consent question shows on; null for an application-modal question.
    virtual QWidget* windowForUserQuestAlert() = 0;

    // Replace the question's message and its informative text when they answer a text
    // that is not empty.
    virtual std::optional<QString> customStatsUserQuest() { return std::nullopt; }
    virtual std::optional<QString> customStatsUserQuestDescription() { return std::nullopt; }
};
