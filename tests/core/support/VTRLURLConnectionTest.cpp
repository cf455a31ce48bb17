/*
 * Runs a URL connection against an HTTP server on the loopback interface and checks what the
 * delegate hears: a reply or a failure, with the context given at the start. The fixture holds the
 * server, a recording delegate, one connection and the captured system log. A typical test
 * prepares the server's replies, starts a request, serves events until a message arrives, and
 * serves them a little longer to see that no other follows. The connection takes one request at a
 * time, so it must be idle before the next is started.
 */
#include "core/support/VTRLURLConnection.h"

#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/WaitUntil.h"

#include "platform/system/SystemLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

#include <functional>

using namespace std::chrono_literals;
using Reply = LoopbackHttpServer::Reply;

namespace {

// What a delegate heard, in order.
struct Heard
{
    bool failed = false;
    // Empty for a failure and also for a reply without a body; failed tells the two apart.
    std::optional<QByteArray> data;
    VTRLURLConnectionError error;
    VTRLURLConnectionContext context;
    // Read from the connection while a reply is being delivered; a failure leaves it at 0.
    int status = 0;
};

class RecordingDelegate : public VTRLURLConnectionDelegate
{
public:
    void URLConnectionDidReceiveData(VTRLURLConnection* connection, const std::optional<QByteArray>& data,
                                     const VTRLURLConnectionContext& context) override
    {
        // Sampled inside the callback, because the connection has to be free by the time the
        // delegate is called. Otherwise a request started from the callback would be dropped.
        wasIdle.push_back(!connection->isBusy());
        heard.push_back({false, data, {}, context, connection->statusCode()});
        // Runs after the reply is recorded, so a handler can look at heard to see which reply it
        // is serving.
        if (onReply)
            onReply(connection);
    }
    void URLConnectionDidFailWithError(VTRLURLConnection* connection, const VTRLURLConnectionError& error,
                                       const VTRLURLConnectionContext& context) override
    {
        wasIdle.push_back(!connection->isBusy());
        heard.push_back({true, std::nullopt, error, context});
    }

    std::vector<Heard> heard;
    std::vector<bool> wasIdle;
    // Unset in most tests. It is called for replies and not for failures.
    std::function<void(VTRLURLConnection*)> onReply;
};

VTRLURLRequest post(const QUrl& url, const QByteArray& body = "{}")
{
    VTRLURLRequest r;
    r.URL = url;
    r.HTTPMethod = "POST";
    r.HTTPBody = body;
    return r;
}

// A field of /proc/self/status in bytes ("VmHWM", "VmRSS"), or -1.
qint64 statusBytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The colon keeps a longer field name with the same beginning from matching.
    const QByteArray prefix = QByteArray(field) + ':';
    // A line such as "VmRSS: 12345 kB" becomes "12345 kB" without its prefix and outer blanks; the
    // first word times 1024 gives 12641280 bytes.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// Starts a new peak of the resident set at its present size.
bool resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // Linux takes the value 5 here as the order to reset the VmHWM mark.
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// Tests mark a request with an int to see which one a message belongs to. The pointer form of
// any_cast gives null instead of throwing, so an empty context or one of another type becomes -1,
// which no test uses as a tag.
int contextTag(const VTRLURLConnectionContext& context)
{
    const auto* tag = std::any_cast<int>(&context);
    return tag ? *tag : -1;
}

class URLConnectionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running against a server that is not
        // there.
        ASSERT_TRUE(server.isListening());
        platform::setSystemLogSink([this](const QString& line) { log << line; });
    }
    // The sink holds a pointer to this fixture, so it has to be taken out before the fixture is
    // destroyed; a later log line would otherwise write to a dead object.
    void TearDown() override { platform::setSystemLogSink({}); }

    // Serves events until at least n messages have been heard, or gives up after ms milliseconds.
    // More than n also satisfies it, so tests that need an exact number check the size afterwards.
    bool waitForMessages(size_t n, int ms = 5000)
    {
        return waitUntil([&] { return delegate.heard.size() >= n; }, ms);
    }

    LoopbackHttpServer server;
    RecordingDelegate delegate;
    // Declared after the delegate, and so destroyed before it, because it is given the delegate's
    // address.
    VTRLURLConnection connection{&delegate};
    QStringList log;
};

} // namespace

TEST_F(URLConnectionTest, AnyAnswerWithAStatusIsAReply)
{
    struct Case
    {
        const char* path;
        int status;
        QByteArray body;
    };
    const Case cases[] = {
        {"ok", 200, "hello"},         {"error-page", 500, "<html><body>Internal error</body></html>"},
        {"missing", 404, "not here"}, {"empty", 200, ""},
        {"no-content", 204, ""},
    };
    int tag = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        server.setReply(c.path, Reply::answer(c.status, c.body));
        delegate.heard.clear();
        // A new tag for each case shows that the context belongs to this request and is not left
        // over from the one before.
        connection.executeRequest(post(server.url(QLatin1String(c.path))), ++tag);
        ASSERT_TRUE(waitForMessages(1));
        // A second message for the same request could come late, so events are served a little
        // longer before the count is checked.
        serveEventsForNegativeCheck(20);
        ASSERT_EQ(delegate.heard.size(), 1u);
        const Heard& h = delegate.heard.front();
        EXPECT_FALSE(h.failed);
        EXPECT_EQ(contextTag(h.context), tag);
        EXPECT_EQ(h.status, c.status);
        if (c.body.isEmpty())
            EXPECT_FALSE(h.data.has_value()) << "an empty body arrives as no buffer";
        else
            EXPECT_EQ(h.data.value_or("<none>"), c.body);
    }
    // wasIdle is not cleared between the cases, so this covers the replies of the whole loop.
    EXPECT_TRUE(std::all_of(delegate.wasIdle.begin(), delegate.wasIdle.end(), [](bool b) { return b; }));
}

TEST_F(URLConnectionTest, RedirectsAreFollowedUnlessTheRequestSaysNot)
{
    Reply moved = Reply::answer(302, "moved");
    moved.headers = {{"Location", server.url(QStringLiteral("target")).toEncoded()}};
    server.setReply("moved", moved);
    server.setReply("target", Reply::answer(200, "arrived"));

    connection.executeRequest(post(server.url(QStringLiteral("moved"))));
    ASSERT_TRUE(waitForMessages(1));
    // The delegate hears the final answer; the 302 on the way to it is not reported as a message
    // of its own.
    EXPECT_EQ(delegate.heard.back().status, 200);
    EXPECT_EQ(delegate.heard.back().data.value_or("<none>"), "arrived");

    VTRLURLRequest request = post(server.url(QStringLiteral("moved")));
    request.followRedirects = false;
    connection.executeRequest(request);
    ASSERT_TRUE(waitForMessages(2));
    EXPECT_EQ(delegate.heard.back().status, 302);
    EXPECT_EQ(delegate.heard.back().data.value_or("<none>"), "moved");
    serveEventsForNegativeCheck(20);
    // The one visit comes from the first request, so the second did not go to the target behind
    // the delegate's back.
    EXPECT_EQ(server.requestCount("target"), 1);
}

TEST_F(URLConnectionTest, ARequestWithoutCookiesNeitherSendsNorKeepsThem)
{
    // The cookie is scoped to paths of this test alone: the process keeps one cookie jar.
    const auto setting = [](const char* cookie) {
        Reply reply = Reply::answer(200);
        // The path covers both addresses below, so kept=1 would also go to the second one if that
        // request handled cookies.
        reply.headers = {{"Set-Cookie", QByteArray(cookie) + "; Path=/cookie-scope"}};
        return reply;
    };
    // The second answer for the first address sets no cookie, so what the third request sends must
    // have been kept from the first.
    server.setReplies("cookie-scope/a", {setting("kept=1"), Reply::answer(200)});
    server.setReplies("cookie-scope/b", {setting("dropped=1"), Reply::answer(200)});
    const auto send = [&](const char* path, bool cookies) {
        VTRLURLRequest request = post(server.url(QString::fromLatin1(path)));
        request.handlesCookies = cookies;
        // Messages pile up over the three calls, so each call waits for one more than there were
        // before it.
        const size_t before = delegate.heard.size();
        connection.executeRequest(request);
        return waitForMessages(before + 1);
    };
    ASSERT_TRUE(send("cookie-scope/a", true));  // keeps "kept"
    ASSERT_TRUE(send("cookie-scope/b", false)); // sends nothing, keeps nothing
    ASSERT_TRUE(send("cookie-scope/a", true));  // sends what was kept
    const QList<LoopbackHttpServer::Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 3);
    // Index 1 is the request without cookies. Index 2 must carry exactly kept=1, since dropped=1
    // in the header would mean that the cookie from the refused exchange was stored.
    EXPECT_TRUE(requests[1].header("Cookie").isNull());
    EXPECT_EQ(requests[2].header("Cookie"), "kept=1");
}

TEST_F(URLConnectionTest, SendsTheRequestAsPreparedAndHandsBackTheContext)
{
    server.setReply("blacklist", Reply::answer(200, "{}"));
    VTRLURLRequest request = post(server.url(QStringLiteral("blacklist")), R"({"Limit":500})");
    request.headerFields = {{"X-Probe", "1"}};
    request.cachePolicy = VTRLURLRequest::CachePolicy::ReloadIgnoringLocalCacheData;
    auto context = std::make_shared<QVariantMap>();
    connection.executeRequest(request, context);
    ASSERT_TRUE(waitForMessages(1));
    // value(0) gives an empty request if none arrived, so the checks below fail instead of reading
    // past the end of the list.
    const auto request0 = server.requests().value(0);
    EXPECT_EQ(request0.method, "POST");
    EXPECT_EQ(request0.path, "/blacklist");
    EXPECT_EQ(request0.body, R"({"Limit":500})");
    EXPECT_EQ(request0.header("X-Probe"), "1");
    const auto* back = std::any_cast<std::shared_ptr<QVariantMap>>(&delegate.heard.front().context);
    ASSERT_NE(back, nullptr);
    // Comparing the addresses shows that the same map comes back and not an equal copy.
    EXPECT_EQ(back->get(), context.get());

    // No context at all comes back as none.
    connection.executeRequest(post(server.url(QStringLiteral("blacklist"))));
    ASSERT_TRUE(waitForMessages(2));
    EXPECT_FALSE(delegate.heard[1].context.has_value());
}

TEST_F(URLConnectionTest, BusyConnectionDropsTheSecondRequestSilently)
{
    server.setReply("a", Reply{200, "first", {}, 100, LoopbackHttpServer::Behaviour::Answer});
    server.setReply("b", Reply::answer(200, "second"));
    connection.executeRequest(post(server.url(QStringLiteral("a"))), 1);
    // No events are served between the two calls, so the first request is still under way when
    // this one is made.
    connection.executeRequest(post(server.url(QStringLiteral("b"))), 2);
    ASSERT_TRUE(waitForMessages(1));
    serveEventsForNegativeCheck(200);
    ASSERT_EQ(delegate.heard.size(), 1u);
    EXPECT_EQ(contextTag(delegate.heard[0].context), 1);
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requestCount("/b"), 0);
    // The delegate is told nothing about the drop; the one line in the system log is its trace.
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(QLatin1String("dropped"))) << log[0].toStdString();
}

TEST_F(URLConnectionTest, CancelIsSilentAndFreesTheConnection)
{
    server.setReply("slow", Reply{200, "late", {}, 150, LoopbackHttpServer::Behaviour::Answer});
    server.setReply("next", Reply::answer(200, "next"));
    connection.executeRequest(post(server.url(QStringLiteral("slow"))), 1);
    // Makes sure that the request has reached the server, so that the cancel meets an exchange in
    // progress and not one still waiting to be sent.
    ASSERT_TRUE(server.waitForRequests(1));
    connection.cancel();
    // The connection is free as soon as cancel() returns, without any events being served, so the
    // next request can be started at once.
    EXPECT_FALSE(connection.isBusy());
    connection.executeRequest(post(server.url(QStringLiteral("next"))), 2);
    ASSERT_TRUE(waitForMessages(1));
    serveEventsForNegativeCheck(300); // past the time the cancelled request would have been answered
    ASSERT_EQ(delegate.heard.size(), 1u);
    EXPECT_EQ(contextTag(delegate.heard[0].context), 2);
    EXPECT_EQ(delegate.heard[0].data.value_or(""), "next");

    // A request that never got an answer, cancelled: nothing at all.
    server.setReply("silent", Reply::neverAnswer());
    connection.executeRequest(post(server.url(QStringLiteral("silent"))), 3);
    // The server counts from the start of the test: slow, next and silent make three.
    ASSERT_TRUE(server.waitForRequests(3));
    connection.cancel();
    serveEventsForNegativeCheck(100);
    // The single message is still the one from the "next" request.
    EXPECT_EQ(delegate.heard.size(), 1u);
}

TEST_F(URLConnectionTest, FailuresReachTheDelegateWithTheContext)
{
    // Supplies a loopback port that refuses connections; it replaces the server's port in an
    // otherwise ordinary address.
    RefusingLoopbackPort closed;
    ASSERT_TRUE(closed.isValid());
    QUrl refused = server.url(QStringLiteral("x"));
    refused.setPort(closed.port());

    server.setReply("never", Reply::neverAnswer());
    server.setReply("drop", Reply::drop());
    struct Case
    {
        const char* name;
        QUrl url;
        bool timedOut;
    };
    // The last two addresses are of kinds that isAllowedURL() turns down. They are reported
    // through the delegate like a network failure, with the context, and not as a time-out.
    const Case cases[] = {
        {"time-out", server.url(QStringLiteral("never")), true},
        {"dropped", server.url(QStringLiteral("drop")), false},
        {"refused", refused, false},
        {"plain http to another host", QUrl(QStringLiteral("http://example.invalid/blacklist")), false},
        {"local file", QUrl(QStringLiteral("file:///etc/hostname")), false},
    };
    int tag = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate.heard.clear();
        // Cleared along with heard, because index 0 below must belong to this case.
        delegate.wasIdle.clear();
        VTRLURLRequest request = post(c.url);
        // Short enough to keep the time-out case quick. It applies to the other cases as well,
        // which must fail for their own reasons and leave timedOut false.
        request.timeoutInterval = 300ms;
        connection.executeRequest(request, ++tag);
        ASSERT_TRUE(waitForMessages(1));
        serveEventsForNegativeCheck(20);
        ASSERT_EQ(delegate.heard.size(), 1u);
        EXPECT_TRUE(delegate.heard[0].failed);
        EXPECT_EQ(delegate.heard[0].error.timedOut, c.timedOut);
        EXPECT_EQ(contextTag(delegate.heard[0].context), tag);
        EXPECT_TRUE(delegate.wasIdle[0]);
        EXPECT_FALSE(connection.isBusy());
    }
}

TEST_F(URLConnectionTest, ADelegateCanStartTheNextRequestFromItsReplyHandler)
{
    server.setReply("token", Reply::answer(200, "t-1"));
    server.setReply("upload", Reply::answer(200, "done"));
    delegate.onReply = [&](VTRLURLConnection* c) {
        // Limits the handler to the first reply. Without the test, the reply to the upload would
        // start another upload, and so on without end.
        if (delegate.heard.size() == 1)
            c->executeRequest(post(server.url(QStringLiteral("upload"))), 2);
    };
    connection.executeRequest(post(server.url(QStringLiteral("token"))), 1);
    ASSERT_TRUE(waitForMessages(2));
    EXPECT_EQ(server.requestCount("/upload"), 1);
    EXPECT_EQ(delegate.heard[1].data.value_or(""), "done");
    // A request made while the connection was busy would have left a line here, so an empty log
    // shows that the second one was accepted.
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(URLConnectionTest, AReplyIsNotDeliveredToAConnectionThatIsGone)
{
    server.setReply("ok", Reply::answer(200, "x"));
    // Held by pointer, in place of the fixture's connection, so that the test can destroy it at a
    // chosen moment.
    auto shortLived = std::make_unique<VTRLURLConnection>(&delegate);
    shortLived->executeRequest(post(server.url(QStringLiteral("ok"))), 1);
    // The network manager reports the end after the connection queued its delivery; the
    // owner lets the connection go in between.
    auto* manager = QCoreApplication::instance()->findChild<QNetworkAccessManager*>();
    // The test depends on the network manager being a child of the application object once a
    // request has been started.
    ASSERT_NE(manager, nullptr);
    // The manager outlives this test. With the server as context object, the slot is disconnected
    // when the fixture goes.
    QObject::connect(manager, &QNetworkAccessManager::finished, &server, [&] { shortLived.reset(); });
    ASSERT_TRUE(waitUntil([&] { return !shortLived; }));
    // Gives a delivery that was already queued the chance to run; it must not reach the delegate,
    // which is still alive.
    serveEventsForNegativeCheck(50);
    EXPECT_TRUE(delegate.heard.empty());
}

// What a reply may add to the peak beside its cap: copies of the body on its way to the
// delegate. AddressSanitizer keeps freed blocks in quarantine, so under it every copy made
// and freed during the reply still counts towards the peak; ThreadSanitizer's allocator and
// its own records of the threads' accesses add as much (68 MB against 64 MB at the
// connection's own cap).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(VANTREL_TSAN)
constexpr qint64 kPeakSlack = 96 * 1024 * 1024;
#else
constexpr qint64 kPeakSlack = 32 * 1024 * 1024;
#endif

TEST_F(URLConnectionTest, ABodyPastTheCapFailsWithoutBeingTakenInWhole)
{
    constexpr qint64 kCap = 4 * 1024 * 1024;
    // That is 1.5 GiB, far more than any cap plus slack used with the 4 MiB cases, so taking the
    // body in whole could not go unnoticed there.
    constexpr qint64 kEndless = qint64(1536) * 1024 * 1024;
    struct Case
    {
        const char* name;
        qint64 cap;
        qint64 length;
        bool fails;
    };
    // The first two cases fix the edge: 4194304 bytes are still accepted and 4194305 are not. The
    // last one shows that a request can lower the connection's own cap but not raise it.
    const Case cases[] = {
        {"exactly the cap", kCap, kCap, false},
        {"one byte more", kCap, kCap + 1, true},
        {"a body that goes on and on", kCap, kEndless, true},
        {"the connection's own cap", VTRLURLConnection::kMaxReplyBytes, kEndless, true},
        {"a cap above the connection's", 2 * VTRLURLConnection::kMaxReplyBytes, kEndless, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setReply("big", Reply::stream(200, c.length));
        delegate.heard.clear();
        VTRLURLRequest request = post(server.url(QStringLiteral("big")));
        request.maxReplyBytes = c.cap;
        // The peak belongs to the whole process and does not fall by itself, so without the reset
        // a case would be charged with the peak of an earlier one.
        ASSERT_TRUE(resetPeakMemory());
        const qint64 before = statusBytes("VmRSS");
        connection.executeRequest(request);
        ASSERT_TRUE(waitForMessages(1, 60'000));
        // The highest resident size since the reset, less the size just before the request: what
        // this reply added at its worst moment, even if the memory has been freed since.
        const qint64 growth = statusBytes("VmHWM") - before;
        serveEventsForNegativeCheck(20);
        ASSERT_EQ(delegate.heard.size(), 1u);
        const Heard& h = delegate.heard.front();
        EXPECT_EQ(h.failed, c.fails);
        // The smaller cap is the one in force. With 4 MiB and the ordinary slack of 32 MiB, growth
        // has to stay below 36 MiB, even for the body of 1536 MiB.
        const qint64 cap = std::min(c.cap, VTRLURLConnection::kMaxReplyBytes);
        if (c.fails) {
            EXPECT_EQ(h.error.code, QNetworkReply::ProtocolFailure);
            // The message must name the cap in force in plain digits, such as 4194304, and not the
            // larger one a request may have asked for.
            EXPECT_TRUE(h.error.localizedDescription.contains(QString::number(cap)))
                << h.error.localizedDescription.toStdString();
        } else {
            EXPECT_EQ(h.data.value_or(QByteArray()).size(), c.length);
        }
        // The client stops taking bytes once it holds about the cap: the process grows by
        // about the cap, not by the body.
        EXPECT_LT(growth, cap + kPeakSlack) << "peak memory grew by " << growth << " bytes";
    }
}

TEST(URLConnection, AllowedAddresses)
{
    struct Case
    {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://service.example.org/api", true},
        {"http://127.0.0.1:8080/", true},
        {"http://127.2.3.4/", true},
        {"http://[::1]:9/", true},
        {"http://localhost/", true},
        {"http://service.example.org/", false},
        {"http://10.0.0.1/", false},
        {"ftp://127.0.0.1/", false},
        {"file:///etc/passwd", false},
        {"https:///nohost", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VTRLURLConnection::isAllowedURL(QUrl(QString::fromLatin1(c.url))), c.allowed) << c.url;
}
