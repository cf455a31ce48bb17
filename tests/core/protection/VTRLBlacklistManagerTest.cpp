/*
 * Drives a blacklist manager against a loopback HTTP server and a made-up file tree, and checks
 * which list is in force, what its cache file holds and which notices it posts. The fixture points
 * the service address at the server, plants a shipped list in a test bundle and counts notices. A
 * test first scripts the replies and writes the cache, then calls loadBlacklist, because that call
 * reads the cache and may send the first request at once. The refresh then runs on through the
 * event loop, so results are looked at only after waiting for a request or for isUpdating to turn
 * false.
 */
#include "core/protection/VTRLBlacklistManager.h"

#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include "core/support/community/CommunityService.h"

#include "platform/bus/NotificationCenter.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/PropertyList.h"
#include "platform/system/SystemLog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using Reply = LoopbackHttpServer::Reply;

namespace {

// Builds one reply body of the service. Leaving the cursor undefined omits the key, which is how a
// reply says that it is the last page. The cursor is a JSON value and not a string because the
// paging tests send both strings and numbers.
QByteArray page(const QStringList& files, const QJsonValue& cursor = QJsonValue::Undefined)
{
    QJsonObject object{{"Files", QJsonArray::fromStringList(files)}};
    if (!cursor.isUndefined())
        object.insert("Cursor", cursor);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QUrl file(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

// Holds the server, the tree and the notice counters that the tests share. The counters run on
// through a whole test, so a test that loops over cases has to reset them or compare with a count
// taken before the case.
class BlacklistTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes the framework skip the test body, so no test goes on to
        // wait for a server that is not there.
        ASSERT_TRUE(server.isListening());
        useService(server.url());
        const QString app = fixture.mkdir(fixture.base() + "/Test.app/Contents/Resources");
        shippedList = app + "/blacklist.conf";
        // The blank line is deliberate: the first-run test expects exactly two entries, so empty
        // lines must not turn into paths.
        fixture.writeFile(shippedList, "~/.ssh\n\n/etc/fstab\n");
        platform::Bundle::setMainBundlePath(fixture.base() + "/Test.app");
        platform::setSystemLogSink([this](const QString& line) { log << line; });
        // The null sender accepts notices from whichever manager posts them. The observer has to
        // exist before the manager does, since the notice for a cached list comes during
        // loadBlacklist.
        observations.emplace_back(VTRLBlacklistManager::kDidInitializeNotification, nullptr,
                                  [this](const platform::Notification& n) {
                                      ++initialized;
                                      lastList =
                                          n.userInfo.value(VTRLBlacklistManager::kBlacklistKey).toList();
                                  });
        observations.emplace_back(
            VTRLBlacklistManager::kDidUpdateNotification, nullptr, [this](const platform::Notification& n) {
                // Both callbacks write lastList, so it holds the list from whichever notice came
                // last.
                ++updated;
                lastList = n.userInfo.value(VTRLBlacklistManager::kBlacklistKey).toList();
            });
    }

    void TearDown() override
    {
        // The callbacks capture this and write to members declared after observations, which are
        // destroyed before it. Dropping the observers here keeps a late notice from writing to a
        // dead member. The log sink below is global and would outlive the test object in the same
        // way.
        observations.clear();
        platform::setSystemLogSink({});
        platform::Bundle::setMainBundlePath({});
    }

    // An empty URL passes no value for the variable, which the tests use to say that no service is
    // configured.
    void useService(const QUrl& url)
    {
        environment.set(kVTRLCommunityServiceURLEnvironment,
                        url.isEmpty() ? std::nullopt : std::optional(url.toEncoded()));
    }

    // The real URL of a system path of the fixture.
    QUrl sys(const QString& systemPath) const { return file(fixture.path(systemPath)); }

    QString cachePath() const { return VTRLBlacklistManager::blacklistURL().toLocalFile(); }

    // Without an updateDate the key is left out, which gives a list that was never refreshed. The
    // assertion below returns only from this helper, so a failed write marks the test as failed
    // but does not stop it.
    void writeCache(const QStringList& paths, const QDateTime& createDate,
                    const std::optional<QDateTime>& updateDate = {})
    {
        QDir().mkpath(QFileInfo(cachePath()).absolutePath());
        QVariantMap map{{"paths", paths}, {"createDate", createDate}};
        if (updateDate)
            map.insert("updateDate", *updateDate);
        ASSERT_TRUE(platform::PropertyList::writeFile(cachePath(), map));
    }

    // The raw bytes also reveal a rewrite that keeps the same paths but changes a date, which a
    // comparison of the paths would miss.
    QByteArray cacheBytes() const { return fileContents(cachePath()); }

    QVariantMap cache() const { return platform::PropertyList::readFile(cachePath()).toMap(); }

    // Also returns true at once when no refresh was started. A test that depends on one having run
    // must check that separately, by isUpdating or by the request count.
    bool waitForRefreshToEnd(const std::shared_ptr<VTRLBlacklistManager>& manager)
    {
        return waitUntil([&] { return !manager->isUpdating(); });
    }

    // An index past the last request gives an empty object, so the comparison fails instead of
    // reading out of range.
    QJsonObject requestBody(int i) const
    {
        return QJsonDocument::fromJson(server.requests().value(i).body).object();
    }

    FixtureTree fixture;
    LoopbackHttpServer server;
    ScopedEnvironment environment;
    QString shippedList;
    QStringList log;
    std::vector<platform::NotificationObservation> observations;
    int initialized = 0;
    int updated = 0;
    QVariantList lastList;
};

} // namespace

TEST_F(BlacklistTest, FirstRunStartsFromTheShippedListSavesItAndRefreshes)
{
    // Holding the reply back keeps the refresh open, so the checks below see only the shipped list
    // and isUpdating is still true at the end.
    server.setReply("blacklist", Reply::neverAnswer());
    auto manager = std::make_shared<VTRLBlacklistManager>();
    EXPECT_FALSE(manager->isBlacklistedFileAtURL(file(fixture.homePath(".ssh"))))
        << "no list before the load";
    manager->loadBlacklist();

    EXPECT_TRUE(manager->isBlacklistedFileAtURL(file(fixture.homePath(".ssh/id_ed25519"))));
    EXPECT_TRUE(manager->isBlacklistedFileAtURL(sys("/etc/fstab")));
    EXPECT_EQ(manager->blacklistedURLs(), (QSet<QUrl>{file(fixture.homePath(".ssh")), sys("/etc/fstab")}));
    const QVariantMap saved = cache();
    // The cache is sorted and not in the order of the shipped file: "~/.ssh" came first there, but
    // "/" sorts before "~".
    EXPECT_EQ(saved.value("paths").toStringList(), (QStringList{"/etc/fstab", "~/.ssh"}));
    ASSERT_TRUE(manager->createDate());
    EXPECT_LE(manager->createDate()->secsTo(QDateTime::currentDateTimeUtc()), 5);
    // Compared in whole seconds, so a difference below a second between the file and memory does
    // not matter.
    EXPECT_EQ(saved.value("createDate").toDateTime().toSecsSinceEpoch(),
              manager->createDate()->toSecsSinceEpoch());
    EXPECT_EQ(initialized + updated, 0) << "this road announces nothing";

    ASSERT_TRUE(server.waitForRequests(1));
    const auto request = server.requests().value(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/blacklist");
    // The first request carries no Cursor key at all; the key appears only once a page has
    // supplied one.
    EXPECT_EQ(requestBody(0), QJsonObject({{"Limit", 500}}));
    EXPECT_TRUE(manager->isUpdating());
}

TEST_F(BlacklistTest, PagesAreGatheredAsideAndSwappedInAfterTheLastOne)
{
    writeCache({"/old"}, QDateTime::currentDateTimeUtc().addDays(-30));
    const QByteArray before = cacheBytes();
    // The first page hands out the cursor "c1" and the second has none, which ends the refresh. Of
    // the four paths sent, "relative/ignored" is not absolute and has to be dropped, so three
    // remain.
    server.setReplies(
        "blacklist",
        {Reply::answer(200, page({"~/p1", "relative/ignored"}, "c1")),
         Reply{200, page({"/p2", "/p2/inner"}), {}, 300, LoopbackHttpServer::Behaviour::Answer}});
    auto manager = std::make_shared<VTRLBlacklistManager>();
    manager->loadBlacklist();
    // Checked straight after the call: the cached list is loaded and announced before
    // loadBlacklist returns, without waiting for the server.
    EXPECT_EQ(initialized, 1);
    EXPECT_EQ(lastList, QVariantList{sys("/old")});

    // The second request has to carry the cursor of the first page, so its arrival proves that the
    // first page has been read.
    ASSERT_TRUE(server.waitForRequests(2));
    // Between the pages the list in use and its cache are still the old ones.
    EXPECT_TRUE(manager->isBlacklistedFileAtURL(sys("/old/x")));
    EXPECT_FALSE(manager->isBlacklistedFileAtURL(file(fixture.homePath("p1"))));
    EXPECT_EQ(cacheBytes(), before);
    EXPECT_EQ(requestBody(1), QJsonObject({{"Limit", 500}, {"Cursor", "c1"}}));

    ASSERT_TRUE(waitForRefreshToEnd(manager));
    // "/p2/inner" stays an entry of its own although "/p2" already covers it; nested paths are not
    // folded together.
    EXPECT_EQ(manager->blacklistedURLs(),
              (QSet<QUrl>{file(fixture.homePath("p1")), sys("/p2"), sys("/p2/inner")}));
    EXPECT_FALSE(manager->isBlacklistedFileAtURL(sys("/old/x")));
    EXPECT_EQ(updated, 1);
    EXPECT_EQ(lastList.size(), 3);
    const QVariantMap saved = cache();
    EXPECT_EQ(saved.value("paths").toStringList(), (QStringList{"/p2", "/p2/inner", "~/p1"}));
    ASSERT_TRUE(manager->updateDate());
    EXPECT_EQ(saved.value("updateDate").toDateTime().toSecsSinceEpoch(),
              manager->updateDate()->toSecsSinceEpoch());
    EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(BlacklistTest, AFailedRefreshKeepsTheCachedList)
{
    // Stays in scope for the whole loop because the first case sends its request to this port.
    RefusingLoopbackPort closed;
    ASSERT_TRUE(closed.isValid());
    QUrl refused = server.url();
    refused.setPort(closed.port());

    struct Case
    {
        const char* name;
        QUrl service;
        Reply reply;
    };
    // The rows break off at different stages: connecting, waiting for the reply, the status, the
    // parsing, and the second page. The outcome must be the same for them, with list, cache file
    // and notice count untouched.
    const Case cases[] = {
        {"no network", refused, Reply::answer(200)},
        {"connection dropped", server.url(), Reply::drop()},
        {"error page", server.url(), Reply::answer(500, "<html>down</html>")},
        {"JSON that is not an object", server.url(), Reply::answer(200, R"(["/x"])")},
        {"failure after a good page", server.url(), Reply::answer(200, page({"/new"}, "c1"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A list one day old is not yet due by age, but the first load of a new manager asks the
        // service regardless, so a refresh starts here.
        writeCache({"/keep"}, QDateTime::currentDateTimeUtc().addDays(-1));
        const QByteArray before = cacheBytes();
        useService(c.service);
        // The good page hands out a cursor, so a second request follows and is dropped. The "/new"
        // gathered by then must be thrown away, not merged or saved.
        if (QByteArray(c.name) == "failure after a good page")
            server.setReplies("blacklist", {c.reply, Reply::drop()});
        else
            server.setReply("blacklist", c.reply);
        updated = 0;
        const int requestsBefore = server.requestCount();
        auto manager = std::make_shared<VTRLBlacklistManager>();
        manager->loadBlacklist();
        // Without this check a refresh that never began would pass, because the wait below would
        // return immediately.
        ASSERT_TRUE(manager->isUpdating());
        ASSERT_TRUE(waitForRefreshToEnd(manager));
        // The refused case never reaches this server, so its request count says nothing there.
        if (c.service == server.url()) {
            EXPECT_GT(server.requestCount(), requestsBefore);
        }
        EXPECT_EQ(manager->blacklistedURLs(), QSet<QUrl>{sys("/keep")});
        EXPECT_TRUE(manager->isBlacklistedFileAtURL(sys("/keep/inside")));
        EXPECT_EQ(cacheBytes(), before);
        EXPECT_EQ(updated, 0);
    }
}

TEST_F(BlacklistTest, ARepeatedCursorEndsTheRefreshWithoutSaving)
{
    writeCache({"/keep"}, QDateTime::currentDateTimeUtc().addDays(-1));
    const QByteArray before = cacheBytes();
    // The same reply answers any number of requests. The first request has no cursor and gets
    // "same"; the second sends "same" and gets it back, which ends the refresh after two requests.
    server.setReply("blacklist", Reply::answer(200, page({"/a"}, "same")));
    auto manager = std::make_shared<VTRLBlacklistManager>();
    manager->loadBlacklist();
    ASSERT_TRUE(waitForRefreshToEnd(manager));
    // Gives a stray third request time to arrive before the count is checked.
    serveEventsForNegativeCheck(50);
    EXPECT_EQ(server.requestCount(), 2);
    EXPECT_EQ(manager->blacklistedURLs(), QSet<QUrl>{sys("/keep")});
    EXPECT_EQ(cacheBytes(), before);
    EXPECT_EQ(updated, 0);
    EXPECT_EQ(log.size(), 1);
}

TEST_F(BlacklistTest, AServerThatNeverStopsPagingIsCutOff)
{
    writeCache({"/keep"}, QDateTime::currentDateTimeUtc().addDays(-1));
    const QByteArray before = cacheBytes();
    QList<Reply> pages;
    // Makes one page more than the limit, so a manager that asked once too often would still be
    // answered and the count would show it. The cursor is the page number and differs on each
    // page, so the check for a repeated cursor cannot be what ends the refresh.
    for (int i = 0; i <= VTRLBlacklistManager::kMaxPages; ++i)
        pages << Reply::answer(200, page({QStringLiteral("/p%1").arg(i)}, i));
    server.setReplies("blacklist", pages);
    auto manager = std::make_shared<VTRLBlacklistManager>();
    manager->loadBlacklist();
    // A ceiling for a loaded machine under the sanitizers (every page is a full exchange with
    // the server), not a pace.
    ASSERT_TRUE(waitUntil([&] { return !manager->isUpdating(); }, 600000));
    EXPECT_EQ(server.requestCount(), VTRLBlacklistManager::kMaxPages);
    EXPECT_EQ(manager->blacklistedURLs(), QSet<QUrl>{sys("/keep")});
    EXPECT_EQ(cacheBytes(), before);
}

// The age is counted from updateDate if there is one, otherwise from createDate: a list created
// sixty days ago but updated six days ago is not due. Exactly seven days already counts as due,
// because now is taken before the manager does its own check.
TEST_F(BlacklistTest, ALoadedListIsRefreshedOnceSevenDaysHavePassed)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    struct Case
    {
        const char* name;
        QDateTime createDate;
        std::optional<QDateTime> updateDate;
        bool due;
    };
    const Case cases[] = {
        {"updated six days ago", now.addDays(-60), now.addDays(-6), false},
        {"updated seven days ago", now.addDays(-60), now.addDays(-7), true},
        {"created six days ago, never updated", now.addDays(-6), std::nullopt, false},
        {"created eight days ago, never updated", now.addDays(-8), std::nullopt, true},
    };
    // No answer arrives, so no refresh can complete and change the dates or the cache while the
    // cases run.
    server.setReply("blacklist", Reply::neverAnswer());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeCache({"/keep"}, c.createDate, c.updateDate);
        // A new manager's first load would ask whatever the age. Taking the service away for that
        // load leaves the second load as the only one that can send a request, and that one
        // follows the age rule.
        useService({});
        auto manager = std::make_shared<VTRLBlacklistManager>();
        const int requestsBefore = server.requestCount();
        manager->loadBlacklist(); // a new list always asks, but there is no service to ask
        EXPECT_FALSE(manager->isUpdating());
        EXPECT_EQ(manager->blacklistRequiresUpdate(), c.due);
        useService(server.url());
        manager->loadBlacklist(); // into the existing list: only when due
        // Wait for the request that is due, so it cannot be counted against the next case.
        if (c.due)
            EXPECT_TRUE(waitUntil([&] { return server.requestCount() - requestsBefore >= 1; }));
        else
            serveEventsForNegativeCheck(200);
        EXPECT_EQ(server.requestCount() - requestsBefore, c.due ? 1 : 0);
    }
}

TEST_F(BlacklistTest, AFolderCoversWhatIsInsideIt)
{
    // The trailing slash of "/c/" must make no difference: "/c" itself is covered too.
    writeCache({"/a/b", "/c/"}, QDateTime::currentDateTimeUtc());
    useService({});
    auto manager = std::make_shared<VTRLBlacklistManager>();
    manager->loadBlacklist();
    struct Case
    {
        const char* path;
        bool blacklisted;
    };
    // A match ends at a path separator, so "/a/b" covers "/a/b/c" but not "/a/bc". It does not
    // reach up to "/a", and it respects case.
    const Case cases[] = {
        {"/a/b", true}, {"/a/b/", true}, {"/a/b/c", true}, {"/a/b/c/d.txt", true}, {"/a/bc", false},
        {"/a", false},  {"/", false},    {"/c", true},     {"/c/x", true},         {"/A/b", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(manager->isBlacklistedFileAtURL(sys(c.path)), c.blacklisted) << c.path;
    // Only the path part looks like a listed one; a URL that is not a local file is not matched.
    EXPECT_FALSE(manager->isBlacklistedFileAtURL(QUrl(QStringLiteral("https://x/a/b"))));
}

TEST_F(BlacklistTest, TheCacheKeepsHomePathsWithATildeAndReadsThemBack)
{
    // The home folder's system path is read as the home folder.
    fixture.writeFile(shippedList,
                      "~/.gnupg\n~\n/Users/tester/Library/Keychains\n/srv/data\n/srv/../etc/./x\n");
    useService({});
    auto first = std::make_shared<VTRLBlacklistManager>();
    first->loadBlacklist();
    // "/srv/../etc/./x" is resolved to "/etc/x", and the keychain path under /Users/tester is
    // shortened to "~/Library/Keychains". A bare "~" stands for the home folder itself and must
    // survive the round trip.
    EXPECT_EQ(cache().value("paths").toStringList(),
              (QStringList{"/etc/x", "/srv/data", "~", "~/.gnupg", "~/Library/Keychains"}));

    auto second = std::make_shared<VTRLBlacklistManager>();
    second->loadBlacklist();
    EXPECT_EQ(second->blacklistedURLs(), first->blacklistedURLs());
    ASSERT_TRUE(second->createDate());
    // Loading from the cache keeps the stored creation date. A new date on each start would keep
    // an old list from ever coming due.
    EXPECT_EQ(second->createDate()->toSecsSinceEpoch(), first->createDate()->toSecsSinceEpoch());
    EXPECT_FALSE(second->updateDate());
    EXPECT_EQ(initialized, 1) << "only the load from the cache announces the list";
}

// Whatever is wrong with the cache, the manager falls back to the shipped list, writes that over
// the bad file and asks the service, as on a first run. A valid date alone does not help: without
// "paths" the cache is unusable.
TEST_F(BlacklistTest, AnUnusableCacheCountsAsNone)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"garbage", "\x01\x02not a property list"},
        {"an array",
         platform::PropertyList::toData(QVariantList{"/x"}, platform::PropertyList::Format::Binary)},
        {"no paths",
         platform::PropertyList::toData(QVariantMap{{"createDate", QDateTime::currentDateTimeUtc()}},
                                        platform::PropertyList::Format::Binary)},
    };
    server.setReply("blacklist", Reply::neverAnswer());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixture.writeFile(cachePath(), c.bytes);
        // The server counts on across the cases, so each one waits for one request beyond those
        // already seen.
        const int requestsBefore = server.requestCount();
        auto manager = std::make_shared<VTRLBlacklistManager>();
        manager->loadBlacklist();
        EXPECT_EQ(manager->blacklistedURLs(),
                  (QSet<QUrl>{file(fixture.homePath(".ssh")), sys("/etc/fstab")}));
        EXPECT_EQ(cache().value("paths").toStringList(), (QStringList{"/etc/fstab", "~/.ssh"}));
        EXPECT_TRUE(server.waitForRequests(requestsBefore + 1));
    }
}

TEST_F(BlacklistTest, WithoutAServiceAddressNothingIsAsked)
{
    useService({});
    auto manager = std::make_shared<VTRLBlacklistManager>();
    manager->loadBlacklist();
    // Neither loading nor this direct call may start a refresh while there is no address.
    manager->updateBlacklist(true);
    serveEventsForNegativeCheck(100);
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_FALSE(manager->isUpdating());
    EXPECT_FALSE(manager->updateDate());

    // An address that is neither https nor on this machine is no address.
    useService(QUrl(QStringLiteral("http://service.example.org/")));
    // Plain http is accepted for the loopback server of the other tests but not for another host,
    // where the base URL comes out empty.
    EXPECT_TRUE(VTRLCommunityServiceBaseURL().isEmpty());
    manager->updateBlacklist(true);
    EXPECT_FALSE(manager->isUpdating());
}
