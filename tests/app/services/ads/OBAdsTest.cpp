/*
 * Runs the campaign checker against a loopback server and watches what it asks, what it accepts
 * and when it presents a campaign. A check passes from OBAds to an OBAdsQuery, whose reply either
 * yields a campaign and starts a timer or makes the checker forget its delegate. The fixture
 * replaces the clock, the presenter and the delay, which are static in OBAds, so they have to be
 * put back after each test. The recorded first launch and the discarded campaigns live in the user
 * defaults, so tests clear the one and use separate campaign IDs for the other.
 */
#include "tests/support/FixtureTree.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include "app/services/ads/OBAds.h"
#include "app/services/ads/OBAdsCampaign.h"
#include "app/services/ads/OBAdsDelegateProtocol.h"
#include "app/services/ads/OBAdsQuery.h"
#include "platform/plist/PropertyList.h"
#include "platform/plist/UserDefaults.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Reply = LoopbackHttpServer::Reply;

// The answers are public fields so that a test can change them between two checks. A null string
// stands for an answer the application cannot give.
class AdsDelegate : public OBAdsDelegateProtocol
{
public:
    QString applicationIdentifierForAds(OBAds*) const override { return identifier; }
    QString applicationVersionForAds(OBAds*) const override { return version; }
    QString applicationLanguageIdentifierForAds(OBAds*) const override { return language; }

    QString version = QStringLiteral("5.0");
    QString identifier = QStringLiteral("Vantrel");
    QString language = QStringLiteral("de");
};

// A complete campaign that passes every check; the tests break one entry at a time to see which
// ones matter.
QVariantMap campaignDictionary(const QString& id = QStringLiteral("C1"))
{
    return {{"campaignID", id},
            {"campaignTitle", "Spring"},
            {"displayURL", "https://campaigns.example/spring.html"},
            {"promotedURL", "https://shop.example/spring"}};
}

QByteArray xmlReply(const QVariant& root)
{
    return platform::PropertyList::toData(root, platform::PropertyList::Format::Xml);
}

class OBAdsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tree.isValid());
        ASSERT_TRUE(m_server.isListening());
        // Fixes the system version the query reports at 10.12.6, so that the expected addresses do
        // not depend on the machine running the test.
        m_tree.writeFile(
            m_tree.path(QStringLiteral("/System/Library/CoreServices/SystemVersion.plist")),
            xmlReply(QVariantMap{{"ProductVersion", "10.12.6"}, {"ProductBuildVersion", "16G29"}}));
        m_environment.set(kOBAdsServerURLEnvironment, m_server.url().toString().toUtf8());
        m_now = QDateTime(QDate(2026, 12, 13), QTime(15, 2, 21));
        // The clock reads the member at each call, so a test moves time by assigning to it.
        OBAds::setClock([this] { return m_now; });
        // The accessor returns a reference to the shared setting. One millisecond keeps the timer
        // step in place while making it short enough for many cases.
        OBAds::showCampaignDelayMs() = 1;
        // Records the campaign instead of opening a window. The checker is kept as a shared
        // pointer too, so the one last presented with stays alive until the next presentation or
        // the end of the fixture.
        OBAds::setCampaignPresenter(
            [this](const std::shared_ptr<OBAdsCampaign>& campaign, const std::shared_ptr<OBAds>& ads) {
                m_shown << campaign;
                m_presentedWith = ads;
            });
    }
    // These settings are static and the clock and presenter capture the fixture, so leaving them
    // in place would let a later test call into a destroyed object.
    void TearDown() override
    {
        OBAds::destroy();
        OBAds::setClock({});
        OBAds::setCampaignPresenter({});
        OBAds::showCampaignDelayMs() = OBAds::kDefaultShowCampaignDelayMs;
    }

    // A checker whose application was first launched that many seconds ago.
    std::shared_ptr<OBAds> makeAds(qint64 firstLaunchAgo = OBAds::kFirstLaunchWaitSeconds + 1)
    {
        // An existing record would win over the moved clock, so it has to go before the checker is
        // constructed.
        platform::UserDefaults::standard().remove(OBAds::kFirstLaunchDefaultsKey);
        const QDateTime start = m_now;
        // The clock is set back just for the construction, which records the first launch, and
        // returns to the start afterwards. The default age is one second past the waiting time, so
        // a checker made without an argument is ready to ask.
        m_now = start.addSecs(-firstLaunchAgo);
        auto ads = std::make_shared<OBAds>();
        m_now = start;
        return ads;
    }

    // Runs a check and waits until its query has reported.
    void checkAndWait(OBAds& ads)
    {
        ads.checkAndShowAdsWithDelegate(&m_delegate);
        // Needs a checker whose first launch lies far enough back, since otherwise no query
        // starts. A failed ASSERT leaves this helper alone; the calling test goes on.
        ASSERT_NE(ads.currentAdsQuery(), nullptr);
        // The end of the query is not the presentation: a campaign that was found may still be
        // waiting for its timer when this returns.
        ASSERT_TRUE(waitUntil([&] { return ads.currentAdsQuery() == nullptr; }));
    }

    FixtureTree m_tree;
    LoopbackHttpServer m_server;
    ScopedEnvironment m_environment;
    QDateTime m_now;
    AdsDelegate m_delegate;
    QList<std::shared_ptr<OBAdsCampaign>> m_shown;
    std::shared_ptr<OBAds> m_presentedWith;
};

TEST_F(OBAdsTest, AsksOnlyOnceTheFirstLaunchLiesMoreThanThreeDaysBack)
{
    m_server.setReply("/currentcampaign.php", Reply::answer(404));
    struct Case
    {
        qint64 firstLaunchAgo;
        bool asks;
    };
    // The boundary itself does not count: exactly the waiting time is still too early, and one
    // second more is enough.
    const Case cases[] = {
        {0, false}, {OBAds::kFirstLaunchWaitSeconds, false}, {OBAds::kFirstLaunchWaitSeconds + 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstLaunchAgo);
        std::shared_ptr<OBAds> ads = makeAds(c.firstLaunchAgo);
        ads->checkAndShowAdsWithDelegate(&m_delegate);
        EXPECT_EQ(ads->currentAdsQuery() != nullptr, c.asks);
        // A check that is refused does not keep the delegate either, so no pointer to it is left
        // behind.
        EXPECT_EQ(ads->delegate() != nullptr, c.asks);
        if (c.asks) {
            // The request travels after the check has returned. Waiting for it here makes the
            // count after the loop dependable.
            EXPECT_TRUE(m_server.waitForRequests(1));
        }
    }
    EXPECT_EQ(m_server.requestCount(), 1);

    // The first launch is recorded by the first checker ever made, never moved later.
    const QVariant recorded = platform::UserDefaults::standard().value(OBAds::kFirstLaunchDefaultsKey);
    m_now = m_now.addDays(10);
    OBAds later;
    EXPECT_EQ(platform::UserDefaults::standard().value(OBAds::kFirstLaunchDefaultsKey), recorded);
    EXPECT_TRUE(later.isFirstLaunchSufficientlyInThePastToDisplayAds());
}

TEST_F(OBAdsTest, QueryNamesTheApplicationAndTheSystemInOrderLeavingOutNullValues)
{
    m_server.setReply("/currentcampaign.php", Reply::answer(404));
    struct Case
    {
        QString version, identifier, language;
        QByteArray query;
    };
    // A null string drops its parameter, while an empty one is sent as "language=". The rows
    // therefore use QString() and "" on purpose, and swapping them would change the expected
    // query.
    const Case cases[] = {
        {"5.0", "Vantrel", "de", "?version=5.0&appIdentifier=Vantrel&language=de&systemVersion=10.12.6"},
        {"5.0", "Vantrel", QString(), "?version=5.0&appIdentifier=Vantrel&systemVersion=10.12.6"},
        {QString(), "Vantrel", "de", "?appIdentifier=Vantrel&language=de&systemVersion=10.12.6"},
        {"5.0 beta", "Vantrel", "",
         "?version=5.0%20beta&appIdentifier=Vantrel&language=&systemVersion=10.12.6"},
        // Outside ASCII a value cannot be escaped: it is left out.
        {"5.0", "Vantrel", QString::fromUtf8("d\u00e9"),
         "?version=5.0&appIdentifier=Vantrel&systemVersion=10.12.6"},
        // What an address cannot carry is escaped; every other ASCII character is kept.
        {"a\"#%<>[\\]^`{|}\tb", "x&y=z+?/:@!$'()*,;~", "de",
         "?version=a%22%23%25%3C%3E%5B%5C%5D%5E%60%7B%7C%7D%09b&appIdentifier=x&y=z+?/:@!$'()*,;~&language=de"
         "&systemVersion=10.12.6"},
    };
    std::shared_ptr<OBAds> ads = makeAds();
    int count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.constData());
        m_delegate.version = c.version;
        m_delegate.identifier = c.identifier;
        m_delegate.language = c.language;
        checkAndWait(*ads);
        // One checker serves all the rows, and each check must add exactly one request. Without
        // this, the last request could be one from an earlier row.
        ASSERT_EQ(m_server.requestCount(), ++count);
        const LoopbackHttpServer::Request request = m_server.requests().last();
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.path, "/currentcampaign.php" + c.query);
    }
}

TEST_F(OBAdsTest, OnlyAReplyNamingAWholeCampaignWithWebAddressesShowsIt)
{
    // An invalid QVariant removes the entry and any other value replaces it. An empty string is a
    // valid value, so it tests an entry that is present but blank.
    auto with = [](const char* key, const QVariant& value) {
        QVariantMap dictionary = campaignDictionary();
        if (value.isValid())
            dictionary.insert(QString::fromLatin1(key), value);
        else
            dictionary.remove(QString::fromLatin1(key));
        return dictionary;
    };
    struct Case
    {
        const char* name;
        Reply reply;
        bool shown;
    };
    // The content decides, not the status: a 500 with a whole campaign is shown, a 200 with an
    // empty body is not. Plain http passes for the loopback address and fails for another host,
    // and the promoted address is held to web schemes as well.
    const Case cases[] = {
        {"xml", Reply::answer(200, xmlReply(campaignDictionary())), true},
        {"binary",
         Reply::answer(200, platform::PropertyList::toData(campaignDictionary(),
                                                           platform::PropertyList::Format::Binary)),
         true},
        {"status not looked at", Reply::answer(500, xmlReply(campaignDictionary())), true},
        {"http page on this machine",
         Reply::answer(200, xmlReply(with("displayURL", "http://127.0.0.1:1/p"))), true},
        {"empty promotedURL", Reply::answer(200, xmlReply(with("promotedURL", ""))), false},
        {"missing campaignTitle", Reply::answer(200, xmlReply(with("campaignTitle", QVariant()))), false},
        {"number for campaignID", Reply::answer(200, xmlReply(with("campaignID", 7))), false},
        {"array root", Reply::answer(200, xmlReply(QVariantList{campaignDictionary()})), false},
        {"not a property list", Reply::answer(200, "campaignID=C1"), false},
        {"empty body", Reply::answer(200), false},
        {"file page", Reply::answer(200, xmlReply(with("displayURL", "file:///etc/passwd"))), false},
        {"http page elsewhere", Reply::answer(200, xmlReply(with("displayURL", "http://campaigns.example/"))),
         false},
        {"custom scheme promoted", Reply::answer(200, xmlReply(with("promotedURL", "vantrel://run"))), false},
        {"dropped", Reply::drop(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_shown.clear();
        m_server.setReply("/currentcampaign.php", c.reply);
        // A new checker for each row, so that a delegate or timer left by the row before cannot
        // satisfy the checks.
        std::shared_ptr<OBAds> ads = makeAds();
        checkAndWait(*ads);
        if (c.shown) {
            // The query has already ended here, but the campaign comes through the one-millisecond
            // timer, so it has to be waited for.
            ASSERT_TRUE(waitUntil([&] { return !m_shown.isEmpty(); }));
            EXPECT_EQ(m_shown.first()->campaignID(), "C1");
            EXPECT_EQ(m_presentedWith, ads);
            EXPECT_EQ(ads->delegate(), &m_delegate) << "the delegate stays set";
        } else {
            // A query that found none forgets the delegate; nothing waits to be shown.
            EXPECT_EQ(ads->delegate(), nullptr);
            // An idle timer is what makes the empty list below conclusive, as nothing is left that
            // could present a campaign later.
            EXPECT_FALSE(ads->showCampaignTimer().isActive());
            EXPECT_TRUE(m_shown.isEmpty());
        }
    }
}

TEST_F(OBAdsTest, ANewCampaignShowsOnceFiveSecondsAfterTheReplyADiscardedOneNever)
{
    // Puts back the real delay in place of the fixture's one millisecond, since the delay is what
    // this test measures.
    OBAds::showCampaignDelayMs() = OBAds::kDefaultShowCampaignDelayMs;
    std::shared_ptr<OBAds> ads = makeAds();

    // Discards through a separate campaign object. The mark is stored under the campaign's ID, so
    // it applies to the campaign the server sends later under the same ID.
    OBAdsCampaign::adsCampaignFromDictionary(campaignDictionary("OLD"))->discardCampaign();
    EXPECT_TRUE(platform::UserDefaults::standard().boolValue("OBAdsCampaign_OLD_Discarded"));
    m_server.setReply("/currentcampaign.php", Reply::answer(200, xmlReply(campaignDictionary("OLD"))));
    checkAndWait(*ads);
    // Being discarded is decided after the query: the campaign counts as found, so the delegate
    // stays, yet the timer is not started.
    EXPECT_EQ(ads->delegate(), &m_delegate) << "a campaign was found";
    EXPECT_FALSE(ads->showCampaignTimer().isActive());

    m_server.setReply("/currentcampaign.php", Reply::answer(200, xmlReply(campaignDictionary("NEW"))));
    checkAndWait(*ads);
    EXPECT_TRUE(m_shown.isEmpty()) << "not at the reply";
    EXPECT_TRUE(ads->showCampaignTimer().isActive());
    EXPECT_EQ(ads->showCampaignTimer().interval(), 5000);
    // Succeeds just when the wait helper is willing to wait longer than the five seconds of the
    // timer.
    ASSERT_TRUE(waitUntil([&] { return !m_shown.isEmpty(); }));
    ASSERT_EQ(m_shown.size(), 1);
    EXPECT_EQ(m_shown.first()->campaignID(), "NEW");
    EXPECT_EQ(m_shown.first()->campaignTitle(), "Spring");
    EXPECT_EQ(m_shown.first()->displayURL(), QUrl("https://campaigns.example/spring.html"));
    EXPECT_EQ(m_shown.first()->promotedURL(), QUrl("https://shop.example/spring"));
    EXPECT_FALSE(ads->showCampaignTimer().isActive());
    EXPECT_FALSE(m_shown.first()->hasCampaignBeenDiscardedBefore()) << "only closing its window discards it";
}

TEST_F(OBAdsTest, ASecondCheckWhileAQueryRunsDoesNothing)
{
    // The held reply keeps the query running for as long as the test needs, so the second check
    // meets it without depending on timing.
    m_server.setReply("/currentcampaign.php", Reply::hold(404));
    std::shared_ptr<OBAds> ads = makeAds();
    ads->checkAndShowAdsWithDelegate(&m_delegate);
    OBAdsQuery* running = ads->currentAdsQuery();
    ASSERT_NE(running, nullptr);
    // A second delegate makes a replacement visible: had the later check been accepted, the
    // checker would now point to this one.
    AdsDelegate other;
    ads->checkAndShowAdsWithDelegate(&other);
    EXPECT_EQ(ads->currentAdsQuery(), running);
    EXPECT_EQ(ads->delegate(), &m_delegate);
    // The request must have reached the server before the release, or there would be no held reply
    // to let go.
    ASSERT_TRUE(waitUntil([&] { return m_server.heldCount() == 1; }));
    EXPECT_EQ(m_server.release(), 1);
    ASSERT_TRUE(waitUntil([&] { return ads->currentAdsQuery() == nullptr; }));
    EXPECT_EQ(m_server.requestCount(), 1);
}

TEST_F(OBAdsTest, WithoutAnAddressOrAServerNoCampaignComes)
{
    RefusingLoopbackPort refusing;
    ASSERT_TRUE(refusing.isValid());
    struct Case
    {
        const char* name;
        std::optional<QByteArray> address;
        QString reason;
    };
    const Case cases[] = {
        {"no address", std::nullopt, "no campaign service address"},
        {"refused", "http://127.0.0.1:" + QByteArray::number(refusing.port()), "connection failed: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_environment.set(kOBAdsServerURLEnvironment, c.address);
        std::shared_ptr<OBAds> ads = makeAds();
        ads->checkAndShowAdsWithDelegate(&m_delegate);
        OBAdsQuery* query = ads->currentAdsQuery();
        ASSERT_NE(query, nullptr);
        // The address is empty in exactly the row without one. That check still creates a query,
        // which then reports that nothing was found.
        EXPECT_EQ(query->requestURL().isEmpty(), !c.address.has_value());
        // The reason is read when the query reports, before the checker drops it.
        QString reason;
        // Listens to a second query run beside the checker's own, because the checker drops its
        // query on reporting, and the reason goes with it.
        struct Listener : OBAdsQueryDelegateProtocol
        {
            QString* reason;
            bool ended = false;
            void adsQueryDidFindActiveCampaign(OBAdsQuery*, std::shared_ptr<OBAdsCampaign>) override
            {
                // Set in both outcomes so that the wait ends either way. A campaign found by
                // mistake leaves the reason empty, and the comparison below fails.
                ended = true;
            }
            void adsQueryDidNotFindActiveCampaign(OBAdsQuery* q) override
            {
                *reason = q->reason();
                ended = true;
            }
        } listener;
        listener.reason = &reason;
        // The query lives on the stack and reports to the listener, so this pass of the loop must
        // not end before the report has come; the wait below sees to that.
        OBAdsQuery own(&listener);
        own.checkForActiveCampaignWithAds(ads.get());
        ASSERT_TRUE(waitUntil([&] { return listener.ended && ads->currentAdsQuery() == nullptr; }));
        // Compares the beginning alone, because the text after "connection failed: " is not fixed
        // by the test.
        EXPECT_TRUE(reason.startsWith(c.reason)) << qPrintable(reason);
        EXPECT_EQ(ads->delegate(), nullptr);
        EXPECT_TRUE(m_shown.isEmpty());
    }
    EXPECT_EQ(m_server.requestCount(), 0);
}

} // namespace
