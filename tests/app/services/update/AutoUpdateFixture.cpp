/*
 * Sets up the surroundings of one update check: a made application as the main bundle, a loopback
 * server named as the service through the environment, and fixed answers for clock, zone,
 * languages and system text. A test scripts the reply with answer, drives the check with runCheck
 * and then reads the request or the log. The hooks are static and some capture the fixture, so
 * TearDown clears them before it is destroyed.
 */
#include "tests/app/services/update/AutoUpdateFixture.h"

#include "tests/support/WaitUntil.h"

#include "platform/plist/Bundle.h"
#include "platform/plist/PropertyList.h"
#include "platform/system/SystemLog.h"

void AutoUpdateTest::SetUp()
{
    ASSERT_TRUE(fixture.isValid());
    ASSERT_TRUE(server.isListening());
    const QString app =
        fixture.makeApplication(fixture.path(QStringLiteral("/Applications")), QStringLiteral("Vantrel"),
                                QStringLiteral("com.orbecksoftware.Vantrel"), QStringLiteral("2.0"),
                                {{QStringLiteral("AppIdentifier"), QStringLiteral("Vantrel")},
                                 {QStringLiteral("CFBundleVersion"), QStringLiteral("1200")}});
    platform::Bundle::setMainBundlePath(app);
    environment.set(OBAutoUpdate::kServerURLEnvironment,
                    server.url(QStringLiteral("svc")).toString().toUtf8());
    OBAutoUpdate::setClock([this] { return now; });
    OBAutoUpdate::setSecondsFromUTCProvider([] { return 3600; });
    OBAutoUpdate::setPreferredLanguagesProvider([] { return QStringList{QStringLiteral("de")}; });
    OBAutoUpdate::setSystemTextProvider([] { return QStringLiteral("12 (6.1.0)"); });
    platform::setSystemLogSink([this](const QString& line) {
        // The lock lets a line arrive from another thread while logLines copies the list.
        const QMutexLocker locker(&m_logMutex);
        m_log << line;
    });
}

void AutoUpdateTest::TearDown()
{
    platform::setSystemLogSink({});
    OBAutoUpdate::setClock({});
    OBAutoUpdate::setSecondsFromUTCProvider({});
    OBAutoUpdate::setPreferredLanguagesProvider({});
    OBAutoUpdate::setSystemTextProvider({});
    platform::Bundle::setMainBundlePath({});
}

void AutoUpdateTest::answer(const QByteArray& body, int status)
{
    // The path is the svc base from SetUp followed by check.
    server.setReply("/svc/check", LoopbackHttpServer::Reply::answer(status, body));
}

QByteArray AutoUpdateTest::replyPlist(const QVariantMap& reply)
{
    return platform::PropertyList::toData(reply, platform::PropertyList::Format::Xml);
}

void AutoUpdateTest::runCheck(OBAutoUpdate& update, bool manual)
{
    update.checkForUpdateWithDialog(manual);
    // An offer ends the wait too, whether or not the checker is idle by then.
    ASSERT_TRUE(
        waitUntil([&] { return update.isIdle() || update.lastOutcome() == OBAutoUpdate::Outcome::Offer; }));
}

QVariantMap AutoUpdateTest::lastRequest() const
{
    // With no request so far the map is empty; otherwise just the newest body is parsed.
    const QList<LoopbackHttpServer::Request> requests = server.requests();
    if (requests.isEmpty())
        return {};
    return platform::PropertyList::fromData(requests.last().body).toMap();
}

QStringList AutoUpdateTest::logLines() const
{
    const QMutexLocker locker(&m_logMutex);
    return m_log;
}
