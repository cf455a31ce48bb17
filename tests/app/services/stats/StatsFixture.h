#pragma once

#include "tests/support/FixtureTree.h"
#include "tests/support/ScopedEnvironment.h"

#include "app/services/stats/OrbeckStats.h"
#include "app/services/stats/OrbeckStatsDelegateProtocol.h"
#include "app/services/stats/OrbeckStatsSendingManager.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// What the collector's tests put around it: a fixture home, a clock the test sets, a
// question presenter that notes each question and answers it by script, and a sending
// manager that notes what it is handed.
class StatsTest : public testing::Test
{
public:
    struct SendLog
    {
        QList<QStringList> passes;
        QStringList denyTexts;
        int stops = 0;
    };

    class RecordingSendingManager : public OrbeckStatsSendingManager
    {
    public:
        explicit RecordingSendingManager(std::shared_ptr<SendLog> log) : m_log(std::move(log)) {}
        bool startSendingFiles(const QStringList& files, const QString&) override
        {
            m_log->passes << files;
            return true;
        }
        void stop() override { ++m_log->stops; }
        void sendDenyInfoWithCSVString(const QString& text) override { m_log->denyTexts << text; }

    private:
        std::shared_ptr<SendLog> m_log;
    };

    class Delegate : public OrbeckStatsDelegateProtocol
    {
    public:
        void updateStatisticValuesBeforeFinishedForStats(OrbeckStats& stats) override
        {
            ++finishing;
            stats.setBoolValue(true, QStringLiteral("delegateRecorded"));
        }
        bool isUserQuestAllowedNow() override
        {
            ++consulted;
            return allowedNow;
        }
        QWidget* windowForUserQuestAlert() override { return nullptr; }
        int finishing = 0;
        bool allowedNow = true;
        int consulted = 0;
    };

    // The time every test starts at: 13 December 2026, 15:02:21 local time.
    static QDateTime startTime();

protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the working collector (with the test's delegate unless told otherwise).
    std::unique_ptr<OrbeckStats> makeStats(OrbeckStatsDelegateProtocol* delegate = nullptr);
    // Stores consent in the settings as an earlier run would have.
    void storeSettings(const QVariantMap& settings) const;
    QVariantMap settings() const;
    QString statsFolder() const;
    // The names of the statistics folder's files, sorted.
    QStringList statsFolderFiles() const;
    static QStringList lines(const QByteArray& text);

    FixtureTree m_tree;
    QDateTime m_now;
    Delegate m_delegate;
    std::shared_ptr<SendLog> m_sendLog = std::make_shared<SendLog>();
    QList<OrbeckStats::UserQuest> m_quests;
    // The presenter's answer: 1 allows, 0 denies, none leaves the question open.
    std::optional<int> m_answer;
};
