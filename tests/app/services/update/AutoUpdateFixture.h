#pragma once

#include "tests/support/FixtureTree.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ScopedEnvironment.h"

#include "app/services/update/OBAutoUpdate.h"
#include "app/services/update/OBAutoUpdateClientProtocol.h"

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <gtest/gtest.h>

// A client that notes every message it gets.
class RecordingUpdateClient : public QObject, public OBAutoUpdateClientProtocol
{
public:
    bool updateResult(int result) override
    {
        results << result;
        return true;
    }
    bool updateDidEnd() override
    {
        ++ends;
        return true;
    }
    QList<int> results;
    int ends = 0;
};

// What the update checker's tests put around it: a fixture home, a main bundle (version 2.0,
// build 1200, "AppIdentifier" "Vantrel"), the loopback server as the update service, a
// fixed clock, zone and languages, a recording client and the log lines.
class AutoUpdateTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The service answers every check with this status and body.
    void answer(const QByteArray& body, int status = 200);
    // A reply plist: the keys given.
    static QByteArray replyPlist(const QVariantMap& reply);
    // Starts a check and serves events until its flow ended or an offer is shown.
    void runCheck(OBAutoUpdate& update, bool manual);
    // The request bodies the service got, parsed.
    QVariantMap lastRequest() const;
    QStringList logLines() const;
    bool logged(const QString& line) const { return logLines().contains(line); }

    FixtureTree fixture;
    ScopedEnvironment environment;
    LoopbackHttpServer server;
    RecordingUpdateClient client;
    QDateTime now = QDateTime(QDate(2026, 12, 13), QTime(15, 2, 21));

private:
    mutable QMutex m_logMutex;
    QStringList m_log;
};
