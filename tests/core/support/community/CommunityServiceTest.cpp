/*
 * Tests the client side of the community service: building requests and addresses, converting
 * paths, reading replies, and the exchange object that links a request to the thread waiting for
 * it. Most tests run tables of inputs against one function, where an absent optional or a null
 * pointer stands for refusal. The exchange tests go further: a waiter thread blocks on an exchange
 * while the test or a connection delegate settles it. The base address comes from the environment,
 * set before each test, and some tests override it.
 */
#include "core/support/community/CommunityService.h"
#include "core/support/community/VTRLCommunityExchange.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include "platform/plist/UserDefaults.h"
#include "platform/system/SystemLog.h"

#include <QDir>
#include <QJsonArray>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;
using Kind = VTRLCommunityRequestKind;

namespace {

// Gives each test a fixture tree and a known base address. The base ends in a slash because
// expected URLs are formed by appending the service path directly to it.
class CommunityServiceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fixture.isValid());
        environment.set(kVTRLCommunityServiceURLEnvironment, base.toUtf8());
    }

    FixtureTree fixture;
    ScopedEnvironment environment;
    QString base = QStringLiteral("http://127.0.0.1:9/svc/");
};

TEST_F(CommunityServiceTest, RequestTableGivesPathMethodTimeoutCacheAndHeader)
{
    using Cache = VTRLURLRequest::CachePolicy;
    struct Case
    {
        // Empty for the kinds whose path is fixed by the kind itself; the two icon transfers with
        // a path here have to be told where to go.
        Kind kind;
        QString servicePath;
        // Relative to the base address. The download case is given with a leading slash and
        // expected without one, so the slash must not make the path start again at the host's
        // root.
        const char* url;
        const char* method;
        qint64 timeoutMs;
        Cache cache;
        // Null means the request must carry no header at all, not merely no content type.
        const char* contentType;
    } cases[] = {
        {Kind::AccessToken, {}, "upload_token", "POST", 10'000, Cache::ReloadIgnoringLocalCacheData, nullptr},
        {Kind::Upload, {}, "upload", "POST", 20'000, Cache::ReloadIgnoringLocalCacheData, nullptr},
        {Kind::IconUpload, "icons/up/1", "icons/up/1", "POST", 120'000, Cache::ReloadIgnoringLocalCacheData,
         "application/octet"},
        {Kind::RelatedApps, {}, "related_apps", "POST", 20'000, Cache::ReloadIgnoringLocalCacheData, nullptr},
        {Kind::Relics, {}, "relics", "POST", 20'000, Cache::ReloadIgnoringLocalCacheData, nullptr},
        {Kind::SearchIcon, {}, "search_icon", "POST", 60'000, Cache::UseProtocolCachePolicy, nullptr},
        {Kind::IconDownload, "/i/com.x.png", "i/com.x.png", "GET", 60'000, Cache::UseProtocolCachePolicy,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const VTRLURLRequest request = VTRLCommunityRequest(c.kind, "body", c.servicePath);
        EXPECT_EQ(request.URL, QUrl(base + QLatin1String(c.url)));
        EXPECT_EQ(request.HTTPMethod, QByteArray(c.method));
        EXPECT_EQ(request.timeoutInterval.count(), c.timeoutMs);
        EXPECT_EQ(request.cachePolicy, c.cache);
        EXPECT_EQ(request.HTTPBody, QByteArray("body"));
        if (c.contentType) {
            ASSERT_EQ(request.headerFields.size(), 1);
            EXPECT_EQ(request.headerFields[0].first, QByteArray("Content-Type"));
            EXPECT_EQ(request.headerFields[0].second, QByteArray(c.contentType));
        } else {
            EXPECT_TRUE(request.headerFields.isEmpty());
        }
    }
}

TEST_F(CommunityServiceTest, NoBaseAddressGivesRequestsWithoutURL)
{
    environment.set(kVTRLCommunityServiceURLEnvironment, std::nullopt);
    // The address can also be stored in the user defaults, so both places have to be emptied
    // before a request can be expected to have no URL.
    platform::UserDefaults::standard().remove(QLatin1String(kVTRLCommunityServiceURLDefaultsKey));
    EXPECT_TRUE(VTRLCommunityRequest(Kind::AccessToken, "id").URL.isEmpty());
    EXPECT_TRUE(VTRLCommunityServiceURL(QStringLiteral("upload")).isEmpty());
}

TEST_F(CommunityServiceTest, ServicePathsStayBelowTheBaseAddress)
{
    // The accepted paths stay below the base, with one leading slash dropped. The refused ones
    // carry a scheme, name another host with two slashes or backslashes, climb with "..", or add a
    // query. Climbing is refused in its percent-encoded form too, since %2e decodes to a dot, and
    // also when written with backslashes.
    struct Case
    {
        const char* path;
        const char* expected; // null: refused
    } cases[] = {
        {"icons/up/1", "icons/up/1"},
        {"/icons/up/1", "icons/up/1"},
        {"a/b.png", "a/b.png"},
        {"https://elsewhere.example/x", nullptr},
        {"http://127.0.0.1:1/x", nullptr},
        {"//elsewhere.example/x", nullptr},
        {"\\\\elsewhere\\x", nullptr},
        {"../x", nullptr},
        {"icons/../../x", nullptr},
        {"icons/%2e%2e/x", nullptr},
        {"icons\\..\\x", nullptr},
        {"javascript:x", nullptr},
        {"icons?host=x", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Refusal shows as an empty URL, so a caller has to test for that before using the result.
        const QUrl url = VTRLCommunityServiceURL(QString::fromUtf8(c.path));
        if (c.expected)
            EXPECT_EQ(url, QUrl(base + QLatin1String(c.expected)));
        else
            EXPECT_TRUE(url.isEmpty()) << url.toString().toStdString();
    }
}

TEST_F(CommunityServiceTest, ScramblingIsPinnedAndReversible)
{
    const QByteArray text = QByteArray("{\"UserID\":\"x\"}") + QByteArray("\xfa\xff", 2);
    const QByteArray scrambled = VTRLCommunityScrambleData(text);
    // Each byte grows by the offset plus its position within the period, modulo 256. The first
    // byte 0x7b becomes 0x82, a shift of 7, and the next shifts by 8. At index 13 the shift is
    // back to 7, turning 0x7d into 0x84. The two high bytes at the end test the wrap: 0xfa plus 8
    // gives 0x02, and 0xff plus 9 gives 0x08.
    EXPECT_EQ(scrambled, QByteArray("\x82\x2a\x5e\x7d\x70\x7e\x56\x52\x31\x4a\x33\x8a\x35\x84\x02\x08", 16));

    const QByteArray hundred(100, 'a');
    const QByteArray out = VTRLCommunityScrambleData(hundred);
    ASSERT_EQ(out.size(), 100);
    // Because the input is one repeated letter, differences in the output come from position
    // alone, so bytes one period apart must match.
    for (int i = 0; i + kVTRLCommunityScramblePeriod < 100; ++i)
        EXPECT_EQ(out[i], out[i + kVTRLCommunityScramblePeriod]) << i;
    EXPECT_NE(out[0], out[1]);
    QByteArray back(out.size(), Qt::Uninitialized);
    // Undoes the shift by subtracting the position within the period and the offset. The mask
    // brings a negative difference back into 0 to 255, which reverses the wrap.
    for (int i = 0; i < out.size(); ++i)
        back[i] =
            char((uchar(out[i]) - i % kVTRLCommunityScramblePeriod - kVTRLCommunityScrambleOffset) & 0xFF);
    EXPECT_EQ(back, hundred);
    EXPECT_TRUE(VTRLCommunityScrambleData({}).isEmpty());
}

TEST_F(CommunityServiceTest, PathTexts)
{
    // The fixture's home is <root>/Users/tester, so <root>/Users is the folder of homes.
    const QString users = fixture.path(QStringLiteral("/Users"));
    const QString home = fixture.home();
    // The two functions differ in whose home becomes "~". The upload text shortens any folder
    // directly below the folder of homes, so another user's name is left out, but needs something
    // beneath it: a bare home stays as it is. The other text shortens the current home alone,
    // including when it is the whole path. A sibling such as the home path with "2" appended is a
    // different folder, so comparing plain prefixes would give a wrong answer there.
    struct Case
    {
        QString path;
        QString upload;
        QString other;
    } cases[] = {
        {users + "/anna/Library/Caches/com.x", "~/Library/Caches/com.x",
         users + "/anna/Library/Caches/com.x"},
        {users + "/Shared/x", "~/x", users + "/Shared/x"},
        {home + "/Library/Preferences/a.plist", "~/Library/Preferences/a.plist",
         "~/Library/Preferences/a.plist"},
        {home, home, "~"},
        {home + "2/x", "~/x", home + "2/x"},
        {users, users, users},
        {users + "/anna", users + "/anna", users + "/anna"},
        {"/Library/x", "/Library/x", "/Library/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(VTRLCommunityUploadPathText(c.path), c.upload);
        EXPECT_EQ(VTRLCommunityPathText(c.path), c.other);
    }
}

TEST_F(CommunityServiceTest, LocalPathsTakeOnlyPlainExistingPaths)
{
    // The file has to exist, because a path that is well formed but names nothing is refused as
    // well.
    const QString file = fixture.writeFile(fixture.homePath("Library/Caches/com.x/data"), "x");
    const QString home = fixture.home();
    // Accepted texts are absolute or begin with "~" as a whole component, so "~tester" is refused
    // although that is the fixture user's name. Dot components, doubled slashes and a trailing
    // slash are refused rather than tidied up, even where the tidied path would exist.
    struct Case
    {
        QString text;
        std::optional<QString> expected;
    } cases[] = {
        {"~/Library/Caches/com.x/data", file},
        {file, file},
        {"~", home},
        {"~tester/Library", std::nullopt},
        {"Library/Caches", std::nullopt},
        {"", std::nullopt},
        {"~/Library/../Library/Caches", std::nullopt},
        {"~/Library/./Caches", std::nullopt},
        {"~//Library", std::nullopt},
        {"~/Library/Caches/", std::nullopt},
        {"~/Library/Caches/com.x/missing", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(VTRLCommunityLocalPath(c.text), c.expected);
    }
}

TEST_F(CommunityServiceTest, RatingsAreClampedOrAbsent)
{
    // Numbers are limited to the range 0 to 1, so 7 becomes 1 and -1 becomes 0. Other JSON types
    // give no rating: "0.5" is not parsed as a number and true does not count as 1.
    struct Case
    {
        QJsonValue value;
        std::optional<double> expected;
    } cases[] = {
        {0.42, 0.42},
        {7, 1.0},
        {-1, 0.0},
        {1, 1.0},
        {"x", std::nullopt},
        {"0.5", std::nullopt},
        {QJsonValue(), std::nullopt},
        {QJsonValue::Undefined, std::nullopt},
        {true, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VTRLCommunityRating(c.value), c.expected);
}

TEST_F(CommunityServiceTest, JSONRepliesAreCappedAndChecked)
{
    const QJsonDocument empty{QJsonObject()};
    EXPECT_EQ(VTRLCommunityJSONReply(QByteArray("{\"a\":1}"))->object().value("a").toInt(), 1);
    EXPECT_FALSE(VTRLCommunityJSONReply(QByteArray("<html>oops</html>")));
    EXPECT_FALSE(VTRLCommunityJSONReply(std::nullopt));
    // An empty body gives the fallback passed by the caller instead of a failure.
    EXPECT_EQ(VTRLCommunityJSONReply(QByteArray(), empty), empty);
    // The brackets and quotes add four bytes to a payload that already fills the limit. The text
    // is valid JSON, so its size is the one reason for refusing it.
    QByteArray big = "[\"" + QByteArray(kVTRLCommunityMaxJSONReplyBytes, 'a') + "\"]";
    EXPECT_FALSE(VTRLCommunityJSONReply(big));
}

TEST_F(CommunityServiceTest, AReplyThatIsNoJSONObjectFailsTheExchangeWithALogLine)
{
    struct Case
    {
        const char* what;
        std::optional<QByteArray> body;
        // An absent or empty body counts as success with an empty object, while a body that parses
        // to something other than an object, such as an array, is a failure.
        std::optional<QJsonObject> object; // nothing: the exchange fails
    };
    const Case cases[] = {
        {"an object", QByteArray(R"({"a":1})"), QJsonObject{{"a", 1}}},
        {"no body: an empty object", std::nullopt, QJsonObject()},
        {"an empty body: an empty object", QByteArray(), QJsonObject()},
        {"an array", QByteArray("[1]"), std::nullopt},
        {"not JSON", QByteArray("<html>oops</html>"), std::nullopt},
        {"past the cap", "{\"a\":\"" + QByteArray(kVTRLCommunityMaxJSONReplyBytes, 'a') + "\"}",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList log;
        platform::setSystemLogSink([&](const QString& line) { log << line; });
        // Every case needs a fresh exchange, because an ending is final and a failed one could not
        // serve the next case.
        VTRLCommunityExchange exchange;
        const std::optional<QJsonObject> object = exchange.replyObject(QStringLiteral("Probe"), c.body);
        platform::setSystemLogSink({});
        EXPECT_EQ(object, c.object);
        if (c.object) {
            // Taking in a good reply must not settle the exchange, or a waiter could wake before
            // the caller has stored what it read.
            EXPECT_TRUE(exchange.isOpen()) << "the caller ends the exchange once it took the reply in";
            EXPECT_TRUE(log.isEmpty()) << log.join(u'\n').toStdString();
        } else {
            EXPECT_EQ(exchange.outcome(), VTRLCommunityExchange::Outcome::Failed);
            ASSERT_FALSE(log.isEmpty());
            // The name passed to replyObject starts the log line, which tells the failing request
            // apart from others.
            EXPECT_TRUE(log.front().startsWith(QLatin1String("Probe: "))) << log.front().toStdString();
        }
    }
}

TEST_F(CommunityServiceTest, UserIDIsMadeOnceAndKept)
{
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    // Removes an ID left by earlier use, so the first call has to make one and store it. The
    // second call must then return the stored text.
    defaults.remove(QLatin1String(kVTRLCommunityUserIDDefaultsKey));
    const QString first = VTRLCommunityUserID();
    EXPECT_FALSE(first.isEmpty());
    EXPECT_EQ(defaults.stringValue(QLatin1String(kVTRLCommunityUserIDDefaultsKey)), first);
    EXPECT_EQ(VTRLCommunityUserID(), first);
}

// ---- The exchange ------------------------------------------------------------------------

class Delegate : public VTRLURLConnectionDelegate
{
public:
    // The context ties a reply to its exchange, since the delegate itself holds no exchange. Any
    // received data ends it, whatever the content, and a context that yields no exchange is
    // ignored.
    void URLConnectionDidReceiveData(VTRLURLConnection*, const std::optional<QByteArray>&,
                                     const VTRLURLConnectionContext& context) override
    {
        if (auto exchange = VTRLCommunityExchange::fromContext(context))
            exchange->end();
    }
    void URLConnectionDidFailWithError(VTRLURLConnection*, const VTRLURLConnectionError&,
                                       const VTRLURLConnectionContext& context) override
    {
        if (auto exchange = VTRLCommunityExchange::fromContext(context))
            exchange->fail();
    }
};

// Waits for the exchange on a thread of its own, as a search does.
class Waiter
{
public:
    Waiter(VTRLCommunityExchangePtr exchange, std::chrono::milliseconds deadline)
        : m_thread([this, exchange, deadline] {
              // The outcome is stored before the atomic flag is set, so a reader that has seen
              // done() return true may read the plain outcome field. Reversing the two lines would
              // create a data race.
              m_outcome = exchange->wait(deadline);
              m_done = true;
          })
    {}
    // Joining here means the object cannot go away under its thread, but it also blocks for as
    // long as the wait lasts.
    ~Waiter() { m_thread.join(); }
    bool done() const { return m_done; }
    VTRLCommunityExchange::Outcome outcome() const { return m_outcome; }

private:
    std::atomic<bool> m_done{false};
    VTRLCommunityExchange::Outcome m_outcome{};
    // Declared last so that the flag and the outcome are initialized before the thread starts
    // writing to them. Members are initialized in declaration order, whatever the constructor
    // lists.
    std::thread m_thread;
};

TEST_F(CommunityServiceTest, ExchangeWakesItsWaiterOnEveryEnding)
{
    using Outcome = VTRLCommunityExchange::Outcome;
    struct Case
    {
        const char* name;
        std::function<void(VTRLCommunityExchange&)> ending;
        Outcome expected;
    } cases[] = {
        {"end", [](VTRLCommunityExchange& e) { e.end(); }, Outcome::Ended},
        {"fail", [](VTRLCommunityExchange& e) { e.fail(); }, Outcome::Failed},
        {"cancel", [](VTRLCommunityExchange& e) { e.cancel(); }, Outcome::Cancelled},
        {"cancel after end", [](VTRLCommunityExchange& e) { e.end(), e.cancel(); }, Outcome::Ended},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto exchange = std::make_shared<VTRLCommunityExchange>();
        // The deadline is far longer than the test should take, so a finished waiter must have
        // been woken by the ending. The ending may also come before the thread begins to wait, and
        // wait has to return then too.
        Waiter waiter(exchange, 10min);
        c.ending(*exchange);
        ASSERT_TRUE(waitUntil([&] { return waiter.done(); }));
        // In the last case the first ending counts: a cancel that follows an end leaves the
        // outcome at Ended.
        EXPECT_EQ(waiter.outcome(), c.expected);
        // After an ending the write must be turned away, so a late reply cannot change data the
        // waiter may already be using.
        EXPECT_FALSE(exchange->writeIfOpen([] {}));
    }
}

TEST_F(CommunityServiceTest, ExchangeWaitEndsAtItsDeadlineAndNeverSleepsOnTheMainThread)
{
    auto exchange = std::make_shared<VTRLCommunityExchange>();
    {
        // The margin alone bounds this wait.
        Waiter waiter(exchange, 0ms);
        ASSERT_TRUE(waitUntil([&] { return waiter.done(); }));
        EXPECT_EQ(waiter.outcome(), VTRLCommunityExchange::Outcome::TimedOut);
    }
    QStringList log;
    platform::setSystemLogSink([&](const QString& line) { log << line; });
    // This call runs on the test's own thread, where the ten minutes must not be slept through: it
    // returns TimedOut and leaves one log line.
    EXPECT_EQ(exchange->wait(10min), VTRLCommunityExchange::Outcome::TimedOut);
    platform::setSystemLogSink({});
    EXPECT_EQ(log.size(), 1);
}

TEST_F(CommunityServiceTest, ExchangeWithoutRequestOrWithDroppedRequestFailsAtOnce)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.setReply("held", LoopbackHttpServer::Reply::neverAnswer());
    // Replaces the address from SetUp, so requests built from here on reach the loopback server.
    environment.set(kVTRLCommunityServiceURLEnvironment, server.url().toEncoded());
    Delegate delegate;
    // The connection is given a pointer to the delegate, which is declared first and therefore
    // destroyed later.
    VTRLURLConnection connection(&delegate);
    platform::setSystemLogSink([](const QString&) {});

    // No address: failed before anything is queued.
    auto noAddress = std::make_shared<VTRLCommunityExchange>();
    VTRLCommunityExchange::start(&connection, VTRLURLRequest{}, noAddress);
    // The outcome is read straight after start, with no polling, so this failure has to be settled
    // before start returns.
    EXPECT_EQ(noAddress->outcome(), VTRLCommunityExchange::Outcome::Failed);

    // The connection is busy with a request that is never answered: the next one is dropped.
    auto held = std::make_shared<VTRLCommunityExchange>();
    VTRLURLRequest request;
    request.URL = VTRLCommunityServiceURL(QStringLiteral("held"));
    request.HTTPMethod = "POST";
    VTRLCommunityExchange::start(&connection, request, held);
    // Waits until the server has the first request, so the connection is certainly busy when the
    // second one is started.
    ASSERT_TRUE(server.waitForRequests(1));
    auto dropped = std::make_shared<VTRLCommunityExchange>();
    VTRLCommunityExchange::start(&connection, VTRLCommunityRequest(Kind::RelatedApps, "{}"), dropped);
    // Unlike the missing address, this failure may arrive after start has returned, so the test
    // polls for it.
    ASSERT_TRUE(waitUntil([&] { return !dropped->isOpen(); }));
    EXPECT_EQ(dropped->outcome(), VTRLCommunityExchange::Outcome::Failed);
    // Dropping the second request must leave the exchange of the first untouched and still waiting
    // for its reply.
    EXPECT_TRUE(held->isOpen());
    // The held request would get no answer, so it is cancelled before the connection, the delegate
    // and the server are destroyed.
    connection.cancel();
    platform::setSystemLogSink({});
}

} // namespace
