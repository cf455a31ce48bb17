/*
 * Runs OBAutoUpdate against a loopback HTTP server and checks both sides of the exchange: what a
 * check sends, and what each reply does to the client, the alerts, the log and the stored
 * settings. A typical test sets the reply with answer, drives a check to its end with runCheck,
 * then reads the request or the outcome. The providers, the application delegate, the environment
 * and the user defaults are shared by all OBAutoUpdate objects, so tests set or clear what they
 * depend on before the check. An offer keeps the flow open until it is cancelled or skipped; other
 * outcomes leave the object idle.
 */
#include "tests/app/services/update/AutoUpdateFixture.h"

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include "platform/plist/PropertyList.h"
#include "platform/plist/UserDefaults.h"

#include <QFile>

namespace {

platform::UserDefaults& settings()
{
    return platform::UserDefaults::standard();
}

// An explicit false, which counts as a real answer. A reply that lacks the key is a different case
// and gives result -1 instead of 0.
const QByteArray kNoNewer = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                            "<key>new_version_available</key><false/></dict></plist>";

// The default build 1234 is the number the skip tests store, so a plain offer matches a skipped
// build unless the test changes it.
QVariantMap offer(qint64 build = 1234)
{
    return {{QStringLiteral("new_version_available"), true},
            {QStringLiteral("marketing_number"), QStringLiteral("2.1")},
            {QStringLiteral("build_number"), build},
            {QStringLiteral("changelog"), QStringLiteral("<p>Faster scans</p>")}};
}

} // namespace

TEST_F(AutoUpdateTest, RequestCarriesZoneChannelLanguagesAndSystem)
{
    struct Case
    {
        const char* name;
        int secondsFromUTC;
        QStringList settingsOn;
        QStringList languages;
        qint64 zone;
        qint64 release;
        QStringList sentLanguages;
    };
    const QString alpha = QStringLiteral("acceptOrbeckAlphaUpdates");
    const QString beta = QStringLiteral("acceptBetaUpdates");
    const QString developer = QStringLiteral("acceptOrbeckDeveloperUpdates");
    // Half hours are cut toward zero: -12600 / 3600 is -3.5 and is sent as -3, not -4, while 19800
    // gives 5. The release rows fix the precedence: 40 with no switch on, 30 for beta, 20 when
    // alpha is on as well, and 10 as soon as developer is on. English is added after the user's
    // own languages.
    const QList<Case> cases{
        {"west of UTC by 3:30", -12600, {}, {"de", "fr"}, -3, 40, {"de", "fr", "en"}},
        {"east of UTC by 5:30", 19800, {alpha, beta}, {}, 5, 20, {"en"}},
        {"beta only", 0, {beta}, {"fr"}, 0, 30, {"fr", "en"}},
        {"developer over the rest", 0, {developer, alpha, beta}, {}, 0, 10, {"en"}},
    };
    answer(kNoNewer);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Writes all three switches for each row, false included, so a switch turned on by an
        // earlier row cannot change this row's release type.
        for (const QString& key : {alpha, beta, developer})
            settings().setValue(key, c.settingsOn.contains(key));
        OBAutoUpdate::setSecondsFromUTCProvider([&c] { return c.secondsFromUTC; });
        OBAutoUpdate::setPreferredLanguagesProvider([&c] { return c.languages; });
        OBAutoUpdate update;
        update.setClientDelegate(&client);
        // The server counts across rows, so the row looks at the difference. Without the assertion
        // after the check, a request that was never sent would let lastRequest return the previous
        // row's.
        const int before = server.requestCount();
        runCheck(update, false);
        ASSERT_EQ(server.requestCount(), before + 1);
        const QVariantMap request = lastRequest();
        EXPECT_EQ(request.value(QStringLiteral("timezone_offset")).toLongLong(), c.zone);
        EXPECT_EQ(request.value(QStringLiteral("release_type")).toLongLong(), c.release);
        EXPECT_EQ(request.value(QStringLiteral("preferred_languages")).toStringList(), c.sentLanguages);
    }
}

// With no language set in the system the request names English alone, not twice.
TEST_F(AutoUpdateTest, RequestWithoutAnyLanguageSetSendsEnglishAlone)
{
    ScopedEnvironment environment;
    // Any one of these variables could still name a language, so all four are cleared before the
    // check.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        environment.set(name, std::nullopt);
    // An empty provider leaves the lookup to the environment cleared above, in place of a fixed
    // list.
    OBAutoUpdate::setPreferredLanguagesProvider({});
    answer(kNoNewer);
    OBAutoUpdate update;
    update.setClientDelegate(&client);
    runCheck(update, false);
    ASSERT_EQ(server.requestCount("/svc/check"), 1);
    EXPECT_EQ(lastRequest().value(QStringLiteral("preferred_languages")).toStringList(), QStringList{"en"});
}

TEST_F(AutoUpdateTest, RequestIsAnXmlPlistWithExactlyTheSixKeysPostedToCheck)
{
    // The system text from a fixture system's version file.
    OBAutoUpdate::setSystemTextProvider({});
    // The expected system text is built from both values, the product version followed by the
    // build in brackets: "10.12.6 (16G29)". The file has to exist before the check runs.
    fixture.writeFile(fixture.path(QStringLiteral("/System/Library/CoreServices/SystemVersion.plist")),
                      platform::PropertyList::toData(
                          QVariantMap{{QStringLiteral("ProductVersion"), QStringLiteral("10.12.6")},
                                      {QStringLiteral("ProductBuildVersion"), QStringLiteral("16G29")}},
                          platform::PropertyList::Format::Xml));
    answer(kNoNewer);
    OBAutoUpdate update;
    update.setClientDelegate(&client);
    runCheck(update, false);
    ASSERT_EQ(server.requestCount("/svc/check"), 1);
    const LoopbackHttpServer::Request sent = server.requests().first();
    EXPECT_EQ(sent.method, "POST");
    // A binary property list would start with "bplist", so this prefix pins the XML form.
    EXPECT_TRUE(sent.body.startsWith("<?xml")) << sent.body.constData();
    EXPECT_EQ(sent.header("Content-Type"), "application/x-www-form-urlencoded");
    const QVariantMap request = lastRequest();
    // A QVariantMap returns its keys sorted, so the expected list is alphabetical. Comparing the
    // whole list also catches an extra key.
    EXPECT_EQ(request.keys(), (QStringList{"bundle_id", "preferred_languages", "product_id", "release_type",
                                           "system", "timezone_offset"}));
    EXPECT_EQ(request.value(QStringLiteral("system")).toString(), QStringLiteral("10.12.6 (16G29)"));
    EXPECT_EQ(request.value(QStringLiteral("product_id")).toString(), QStringLiteral("Vantrel"));
    EXPECT_EQ(request.value(QStringLiteral("bundle_id")).toLongLong(), 1200);

    // No version to be had: the key is left out.
    OBAutoUpdate::setSystemTextProvider([] { return QString(); });
    // The same object can check again because the "not newer" reply ended the first flow. The
    // count therefore goes to 2, and the dictionary shrinks from six keys to five.
    runCheck(update, false);
    ASSERT_EQ(server.requestCount("/svc/check"), 2);
    EXPECT_FALSE(lastRequest().contains(QStringLiteral("system")));
    EXPECT_EQ(lastRequest().size(), 5);
}

TEST_F(AutoUpdateTest, RepliesGiveResultsAlertsAndTheLastCheckDate)
{
    // One reply and what must follow from it. The result is -1 when the reply holds no usable
    // information, 0 when nothing is newer and 1 for an offer; the date is stored only for 0 and
    // 1.
    struct Case
    {
        const char* name;
        int status;
        QByteArray body;
        bool manual;
        int result;
        const char* alert; // null: none
        bool dated;
        OBAutoUpdate::Outcome outcome;
    };
    using O = OBAutoUpdate::Outcome;
    const QByteArray noInfo = replyPlist({{QStringLiteral("marketing_number"), QStringLiteral("2.1")}});
    const QByteArray notAPlist = "<html>maintenance</html>";
    // A well-formed plist whose root is an array, so it parses but still holds no update
    // information.
    const QByteArray anArray =
        platform::PropertyList::toData(QVariantList{1, 2}, platform::PropertyList::Format::Xml);
    // Paired rows differ only in the manual flag, which adds an alert and leaves result and date
    // alone. The 500 row shows that the body decides, not the HTTP status.
    const QList<Case> cases{
        {"no information, automatic", 200, noInfo, false, -1, nullptr, false, O::Nothing},
        {"no information, manual", 200, noInfo, true, -1, "_AutoUpdateNoUpdateInformationError", false,
         O::Nothing},
        {"not newer, automatic", 200, kNoNewer, false, 0, nullptr, true, O::Nothing},
        {"not newer, manual", 200, kNoNewer, true, 0, "_AutoUpdateNoNewerVersionInfo", true, O::Nothing},
        {"not a plist, automatic", 200, notAPlist, false, -1, nullptr, false, O::Nothing},
        {"not a plist, manual", 200, notAPlist, true, -1, "_AutoUpdateNoUpdateInformationError", false,
         O::Nothing},
        {"not a dictionary, manual", 200, anArray, true, -1, "_AutoUpdateNoUpdateInformationError", false,
         O::Nothing},
        {"a 500 with a valid body", 500, kNoNewer, false, 0, nullptr, true, O::Nothing},
        {"newer", 200, replyPlist(offer()), false, 1, nullptr, true, O::Offer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the date left by the previous row, which would otherwise pass for one stored by
        // this check.
        settings().remove(QStringLiteral("lastUpdateCheckDate"));
        answer(c.body, c.status);
        RecordingUpdateClient recording;
        OBAutoUpdate update;
        update.setClientDelegate(&recording);
        QStringList alerts;
        QObject::connect(&update, &OBAutoUpdate::alertShown,
                         [&](const QString&, const QString& informative) { alerts << informative; });
        runCheck(update, c.manual);
        EXPECT_EQ(recording.results, QList<int>{c.result});
        EXPECT_EQ(alerts, c.alert ? QStringList{QString::fromLatin1(c.alert)} : QStringList());
        // A missing value converts to an invalid QDateTime, which equals the default one, so the
        // same comparison also proves that no date was written.
        EXPECT_EQ(settings().value(QStringLiteral("lastUpdateCheckDate")).toDateTime(),
                  c.dated ? now : QDateTime());
        EXPECT_EQ(update.lastOutcome(), c.outcome);
        // An offer waits for the user: the object stays busy and the client has not been told of
        // an end. Cancelling brings it to the state the other rows reach by themselves, with
        // exactly one end reported.
        if (c.outcome == O::Offer) {
            EXPECT_FALSE(update.isIdle());
            EXPECT_EQ(recording.ends, 0);
            update.cancelAutoUpdate();
        }
        EXPECT_TRUE(update.isIdle());
        EXPECT_EQ(recording.ends, 1);
    }
    EXPECT_TRUE(logged(QStringLiteral("NO Update Information!")));
    EXPECT_TRUE(logged(QStringLiteral("NO Update available! Your version: 2.0")));
    EXPECT_TRUE(logged(QStringLiteral("Auto Update Check: Current Version:2.1 This Version:2.0")));
    EXPECT_GE(logLines().filter(QStringLiteral("AUTOUPDATE ERROR: ")).size(), 2);
}

TEST_F(AutoUpdateTest, AConnectionFailureIsLoggedAndAlertedOnlyWhenManual)
{
    RefusingLoopbackPort refusing;
    ASSERT_TRUE(refusing.isValid());
    environment.set(OBAutoUpdate::kServerURLEnvironment,
                    QStringLiteral("http://127.0.0.1:%1/").arg(refusing.port()).toUtf8());
    for (const bool manual : {false, true}) {
        OBAutoUpdate update;
        update.setClientDelegate(&client);
        int alerts = 0;
        QObject::connect(&update, &OBAutoUpdate::alertShown, [&] { ++alerts; });
        runCheck(update, manual);
        EXPECT_EQ(alerts, manual ? 1 : 0);
        EXPECT_EQ(update.lastAlertMessage(),
                  manual ? QStringLiteral("_AutoUpdateConnectionFailed") : QString());
    }
    // Both runs log the failure although only the manual one alerts, hence two lines.
    EXPECT_EQ(logLines().filter(QStringLiteral("AUTOUPDATE ERROR: Connection failed... ")).size(), 2);
    // A failed connection gives the client no result at all, unlike an unreadable reply, which
    // reports -1.
    EXPECT_TRUE(client.results.isEmpty());
}

TEST_F(AutoUpdateTest, SkipRuleHoldsBackOnlyAnAutomaticCheckOfTheSkippedBuild)
{
    struct Case
    {
        const char* name;
        std::optional<qint64> skip;
        std::optional<qint64> offered;
        bool manual;
        OBAutoUpdate::Outcome outcome;
    };
    using O = OBAutoUpdate::Outcome;
    const QString skipKey = QStringLiteral("autoUpdateSkipVersion");
    // Only an automatic check whose offered build equals the stored one is held back. In the last
    // row both numbers are absent, and two missing values must not count as a match.
    const QList<Case> cases{
        {"automatic, skipped build", 1234, 1234, false, O::Skipped},
        {"manual, skipped build", 1234, 1234, true, O::Offer},
        {"automatic, another build", 1234, 1300, false, O::Offer},
        {"neither key", std::nullopt, std::nullopt, false, O::Offer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings().setValue(skipKey, c.skip ? QVariant(*c.skip) : QVariant());
        QVariantMap reply = offer();
        if (c.offered)
            reply.insert(QStringLiteral("build_number"), *c.offered);
        else
            reply.remove(QStringLiteral("build_number"));
        answer(replyPlist(reply));
        OBAutoUpdate update;
        update.setClientDelegate(&client);
        runCheck(update, c.manual);
        EXPECT_EQ(update.lastOutcome(), c.outcome);
        if (c.outcome == O::Skipped) {
            EXPECT_TRUE(update.isIdle());
            EXPECT_EQ(settings().integerValue(skipKey), 1234);
            EXPECT_TRUE(logged(QStringLiteral("Auto Update skipping update \"2.1(1234)\" …")));
        } else {
            // Reaching an offer resets the stored skip to 0 rather than removing the key. Even a
            // manual check of build 1234 therefore makes the user's earlier skip lapse, whereas a
            // held-back check keeps it.
            EXPECT_EQ(settings().value(skipKey).toLongLong(), 0);
            EXPECT_TRUE(settings().value(skipKey).isValid());
            update.cancelAutoUpdate();
        }
    }

    // Skip stores the offered build and ends the flow.
    settings().remove(skipKey);
    answer(replyPlist(offer(1234)));
    OBAutoUpdate update;
    update.setClientDelegate(&client);
    runCheck(update, false);
    ASSERT_EQ(update.lastOutcome(), O::Offer);
    update.skipUpdate();
    EXPECT_TRUE(update.isIdle());
    EXPECT_EQ(settings().integerValue(skipKey), 1234);
    EXPECT_TRUE(logged(QStringLiteral("Updated skipped…")));
}

TEST_F(AutoUpdateTest, ChecksThatMustNotAskSendNothing)
{
    answer(replyPlist(offer()));

    // A second check while the offer is open.
    {
        OBAutoUpdate update;
        update.setClientDelegate(&client);
        runCheck(update, true);
        ASSERT_EQ(update.lastOutcome(), OBAutoUpdate::Outcome::Offer);
        update.checkForUpdateWithDialog(true);
        update.checkForUpdateWithDialog(false);
        // Serving events gives a wrongly sent request the chance to arrive before the count is
        // read; checking at once could pass too early.
        serveEventsForNegativeCheck(200);
        EXPECT_EQ(server.requestCount(), 1);
        update.cancelAutoUpdate();
    }

    // Switched off: automatic checks stop, manual ones still ask.
    settings().setValue(QStringLiteral("DontCheckForUpdates"), true);
    {
        OBAutoUpdate update;
        update.setClientDelegate(&client);
        update.checkForUpdateWithDialog(false);
        EXPECT_TRUE(update.isIdle());
        runCheck(update, true);
        // One request from the first block plus this manual check; the automatic check before it
        // added none.
        EXPECT_EQ(server.requestCount(), 2);
        update.cancelAutoUpdate();
    }
    settings().remove(QStringLiteral("DontCheckForUpdates"));

    // No client at all: nothing (no application delegate either).
    {
        OBAutoUpdate update;
        update.checkForUpdateWithDialog(true);
        EXPECT_TRUE(update.isIdle());
        // None, not Nothing: Nothing is the outcome of a check that was answered without an offer,
        // and here no check took place.
        EXPECT_EQ(update.lastOutcome(), OBAutoUpdate::Outcome::None);
    }

    // No address: an automatic check ends silently, a manual one says no service is set up.
    environment.set(OBAutoUpdate::kServerURLEnvironment, std::nullopt);
    for (const bool manual : {false, true}) {
        OBAutoUpdate update;
        update.setClientDelegate(&client);
        update.checkForUpdateWithDialog(manual);
        EXPECT_TRUE(update.isIdle());
        EXPECT_EQ(update.lastAlertMessage(),
                  manual ? QStringLiteral("_AutoUpdateConnectionFailed") : QString());
        EXPECT_EQ(update.lastAlertInformative(),
                  manual ? QStringLiteral("_AutoUpdateNoServiceConfigured") : QString());
    }
    // The count must still be 2 after the events are served, so neither check without an address
    // reached the server.
    serveEventsForNegativeCheck(200);
    EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(AutoUpdateTest, TheApplicationDelegateIsTakenAndKeptAsTheClient)
{
    auto delegate = std::make_unique<RecordingUpdateClient>();
    OBAutoUpdate::setApplicationDelegate(delegate.get());
    OBAutoUpdate update;
    EXPECT_EQ(update.clientDelegate(), delegate.get());
    OBAutoUpdate::setApplicationDelegate(nullptr);
    // The object keeps the client it took, so clearing the application delegate later does not
    // detach it.
    EXPECT_EQ(update.clientDelegate(), delegate.get());
    // Destroying the client must turn the stored reference into null, which shows that the update
    // object does not own it and does not keep a dangling pointer.
    delegate.reset();
    EXPECT_EQ(update.clientDelegate(), nullptr);
}

TEST_F(AutoUpdateTest, TheSessionIdAndDeveloperSwitchLiveInTheMakerWideDomain)
{
    platform::UserDefaults maker(QString::fromLatin1(OBAutoUpdate::kMakerDefaultsDomain));
    // The id must be absent at first, so that the value found below is known to be created by
    // sessionID. The second call has to return that same id.
    EXPECT_TRUE(maker.stringValue(QStringLiteral("session_id")).isEmpty());
    const QString id = OBAutoUpdate::sessionID();
    EXPECT_FALSE(id.isEmpty());
    EXPECT_EQ(maker.stringValue(QStringLiteral("session_id")), id)
        << "stored where the maker's programs share it";
    EXPECT_EQ(OBAutoUpdate::sessionID(), id);
    EXPECT_TRUE(settings().stringValue(QStringLiteral("session_id")).isEmpty());

    EXPECT_FALSE(OBAutoUpdate::isDeveloper());
    ASSERT_TRUE(maker.setValue(QStringLiteral("isDeveloper"), true));
    // The switch takes effect on the next call, so the earlier false answer must not be cached.
    EXPECT_TRUE(OBAutoUpdate::isDeveloper());
}
