/*
 * Checks the search that names the applications a file may belong to, against a fixture tree of
 * small applications, a loopback server standing for the community service and, in the last
 * fixture, a fake daemon. A test asks for one or several files, waits for the handler and mostly
 * compares the answer as text lines of path, source and rating. The first fixture runs the
 * applications search to its end before a test begins, because the lookups read that list.
 * Controllers are shared through the manager, so each TearDown destroys it to keep one test's
 * searches out of the next.
 */
#include "core/search/VTRLRelatedApplicationsSearchController.h"

#include "tests/support/DaemonInstallation.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include "core/daemon/VTRLDaemonManager.h"
#include "core/search/VTRLApplicationsSearchController.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "core/search/engine/VTRLPathSearchOperationQueue.h"
#include "core/support/community/CommunityService.h"
#include "core/volumes/VTRLVolumeManager.h"

#include "platform/system/SystemLog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <optional>

namespace {

using Manager = VTRLPathSearchControllerManager;
using Related = VTRLRelatedApplicationsSearchController;
using Reply = LoopbackHttpServer::Reply;
using Answer = std::optional<Related::RelatedApplicationSet>;

// One line per application: its path below the fixture root, source and rating.
QStringList describe(const Answer& answer, const QString& root)
{
    // Nil and an empty set mean different things: a cancelled search hands nil, one that found
    // nothing hands an empty set. The line for nil keeps the two from comparing equal.
    if (!answer)
        return {QStringLiteral("nil")};
    QStringList lines;
    for (const auto& application : VTRLSortedMembers(*answer)) {
        QString path = application->url().toLocalFile();
        if (path.startsWith(root))
            path = path.mid(root.size());
        // Seventeen digits tell any two doubles apart, so the tests compare ratings exactly: 0.1
        // held as a float prints as 0.10000000149011612, the double 0.42 as 0.41999999999999998.
        lines << QStringLiteral("%1 source=%2 rating=%3")
                     .arg(path)
                     .arg(application->source())
                     .arg(application->rating() ? QString::number(*application->rating(), 'g', 17)
                                                : QStringLiteral("none"));
    }
    return lines;
}

class RelatedApplicationsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening());
        platform::setSystemLogSink([this](const QString& line) { log << line; });
        fx.makeApplication(fx.path("/Applications"), "Tool", "com.maker.Tool", "1.0");
        fx.makeApplication(fx.path("/Applications"), "Notes", "com.maker.Notes", "2.0");
        // The list the lookups read, complete before any search asks for it.
        auto* applications = VTRLBasePathSearchController::controller<VTRLApplicationsSearchController>();
        applications->startSearch();
        // The search counts as over only when all three hold: the controller has stopped, it
        // gathers no more applications and the shared queue is empty. Calls still queued are then
        // served, so that they do not land in the test.
        ASSERT_TRUE(waitUntil([&] {
            return !applications->isRunning() && !applications->isGatheringApplications() &&
                   Manager::manager()->ioOperationQueue()->operationCount() == 0;
        }));
        ASSERT_TRUE(serveWhatIsQueued());
    }

    // Held replies are let go first, so that nothing is left waiting on the server when the
    // manager takes the searches down. The log sink captures this fixture and must be gone before
    // `log` is destroyed.
    void TearDown() override
    {
        server.release();
        Manager::destroy();
        VTRLDaemonManager::destroy();
        VTRLVolumeManager::destroyVolumeManager();
        platform::setSystemLogSink({});
        VTRLCommunitySetTimeoutOverride(std::nullopt);
    }

    static Related* related() { return VTRLBasePathSearchController::controller<Related>(); }

    void useService(bool on)
    {
        environment.set(kVTRLCommunityServiceURLEnvironment,
                        on ? std::optional(server.url(QStringLiteral("svc/")).toEncoded()) : std::nullopt);
    }

    // Searches the file and waits for the handler.
    QStringList search(const QString& path, bool useKwivo = false)
    {
        // The outer optional tells whether the handler has run, the inner one is what it handed
        // over, so a nil answer still ends the wait.
        std::optional<Answer> answer;
        related()->searchRelatedApplicationsForFileAtURL(QUrl::fromLocalFile(path), useKwivo,
                                                         [&answer](const Answer& set) { answer = set; });
        if (!waitUntil([&] { return answer.has_value(); }))
            return {QStringLiteral("no answer")};
        return describe(*answer, fx.root());
    }

    FixtureTree fx;
    LoopbackHttpServer server;
    // Starts without a service address, whatever the environment of the test run holds; a test
    // that wants the service calls useService(true).
    ScopedEnvironment environment{kVTRLCommunityServiceURLEnvironment, std::nullopt};
    QStringList log;
};

// Sources are bits that add up: 1 for the daemon's record, 2 for the identifier, 4 for the name
// and 8 for the community. A file matched by both record and identifier thus has source 3.
constexpr const char* kIdentifierMatch = "/Applications/Tool.app source=2 rating=0.90000001341104507";

TEST_F(RelatedApplicationsTest, LocalLookupsByIdentifierAndName)
{
    // The identifier is recognised before .plist and .plist.lockfile and as a bare name. com.maker
    // is only the beginning of com.maker.Tool and names nothing, so a shared prefix is not enough.
    // Notes.rtf matches by name, at a far lower rating than an identifier gives.
    struct Case
    {
        QString file;
        QStringList expected;
    } cases[] = {
        {fx.homePath("Library/Preferences/com.maker.Tool.plist"), {kIdentifierMatch}},
        {fx.homePath("Library/Preferences/com.maker.Tool.plist.lockfile"), {kIdentifierMatch}},
        {fx.homePath("Library/Containers/com.maker.Tool"), {kIdentifierMatch}},
        {fx.homePath("Library/Preferences/com.maker.plist"), {}},
        {fx.homePath("Documents/a.txt"), {}},
        {fx.homePath("Documents/Notes.rtf"), {"/Applications/Notes.app source=4 rating=0.10000000149011612"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        fx.writeFile(c.file, "x");
        EXPECT_EQ(search(c.file), c.expected);
    }
    EXPECT_EQ(server.requestCount(), 0);
}

// The applications list also holds records of removed applications whose leftovers the
// user inspected; they stand for nothing installed.
TEST_F(RelatedApplicationsTest, RelicRecordsInTheListAreNoApplications)
{
    // The relic's identifier fits the file below just as com.maker.Tool fits its own preferences,
    // so the empty answer shows that a matching identifier in the list is not enough.
    auto relic = std::make_shared<VTRLApplicationBundle>();
    relic->setIsRelic(true);
    relic->setIdentifier("com.maker.Gone");
    VTRLBasePathSearchController::controller<VTRLApplicationsSearchController>()->addResult(relic);
    const QString file = fx.writeFile(fx.homePath("Library/Preferences/com.maker.Gone.plist"), "x");
    EXPECT_EQ(search(file), QStringList{});

    // The second half lets the service name the relic with the full rating 1, on a new file so
    // that no kept answer stands in for the request. The relic must be missing both from the
    // answer and from the list sent out.
    useService(true);
    server.setReply("svc/related_apps", Reply::answer(200, "{\"com.maker.Gone\":1}"));
    EXPECT_EQ(search(fx.writeFile(fx.homePath("Documents/Gone.txt"), "x"), true), QStringList{});
    ASSERT_EQ(server.requestCount("svc/related_apps"), 1);
    for (const LoopbackHttpServer::Request& request : server.requests())
        if (request.path.endsWith("related_apps")) {
            const QJsonObject applications =
                QJsonDocument::fromJson(request.body).object().value("Applications").toObject();
            // Finding Tool shows that the list was really sent; with a missing or malformed body
            // `applications` would be empty and the next check would pass for nothing.
            EXPECT_TRUE(applications.contains("com.maker.Tool"));
            EXPECT_FALSE(applications.contains("com.maker.Gone"));
        }
}

TEST_F(RelatedApplicationsTest, AnswersLaterRequestsFromTheCacheWithoutGoneApplications)
{
    const QString file = fx.writeFile(fx.homePath("Library/Preferences/com.maker.Tool.plist"), "x");
    EXPECT_EQ(search(file), QStringList{kIdentifierMatch});
    // Twin has Tool's identifier, so a fresh search would name Twin, and a kept answer used
    // without a look at the disk would name Tool. The empty answer rules out both.
    const QString twin = fx.makeApplication(fx.path("/Applications"), "Twin", "com.maker.Tool");
    ASSERT_TRUE(QDir(fx.path("/Applications/Tool.app")).removeRecursively());
    // Neither the one gone nor the one added since.
    EXPECT_EQ(search(file), QStringList{});
    ASSERT_TRUE(related()->cachedResultsForURL(QUrl::fromLocalFile(file)));
}

TEST_F(RelatedApplicationsTest, CommunityRepliesAreCheckedBeforeUse)
{
    useService(true);
    VTRLCommunitySetTimeoutOverride(std::chrono::milliseconds(3000));
    // Valid JSON with a usable rating of 0.5, so that nothing but its length can refuse it: the
    // padding alone reaches the limit and the text around it goes over.
    const QByteArray big =
        "{\"com.maker.Tool\":0.5,\"pad\":\"" + QByteArray(kVTRLCommunityMaxJSONReplyBytes, 'a') + "\"}";
    // A bad or absent reply gives the empty set, not nil. com.other is not installed and drops out
    // of the first answer, and a rating of 7 is brought down to 1. The unanswered case ends by the
    // shortened time-out of 3000 ms.
    struct Case
    {
        const char* name;
        Reply reply;
        QStringList expected;
    } cases[] = {
        {"rated",
         Reply::answer(200, "{\"com.maker.Tool\":0.42,\"com.other\":1}"),
         {"/Applications/Tool.app source=8 rating=0.41999999999999998"}},
        {"rating above 1",
         Reply::answer(200, "{\"com.maker.Tool\":7}"),
         {"/Applications/Tool.app source=8 rating=1"}},
        {"rating not a number", Reply::answer(200, "{\"com.maker.Tool\":\"x\"}"), {}},
        {"empty body", Reply::answer(200), {}},
        {"not JSON", Reply::answer(200, "<html>oops</html>"), {}},
        {"an array", Reply::answer(200, "[\"com.maker.Tool\"]"), {}},
        {"status 500", Reply::answer(500, "<html>error</html>"), {}},
        {"dropped", Reply::drop(), {}},
        {"never answered", Reply::neverAnswer(), {}},
        {"oversized", Reply::answer(200, big), {}},
    };
    int n = 0;
    int sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setReply("svc/related_apps", c.reply);
        // A new name for each case, f1.txt, f2.txt and so on, because a file already answered
        // would be served from the cache and send nothing.
        const QString file = fx.writeFile(fx.homePath(QStringLiteral("Documents/f%1.txt").arg(++n)), "x");
        EXPECT_EQ(search(file, true), c.expected);
        // At least one request each (the network layer may send a dropped one again).
        ASSERT_GT(server.requestCount("svc/related_apps"), sent);
        sent = server.requestCount("svc/related_apps");
    }
    // The first request belongs to the "rated" case, hence f1.txt. The home folder goes out as ~,
    // and Tool with a list of versions, here the 1.0 that SetUp gave it.
    const LoopbackHttpServer::Request first = server.requests().first();
    const QJsonObject body = QJsonDocument::fromJson(first.body).object();
    EXPECT_EQ(body.value("File").toString(), "~/Documents/f1.txt");
    EXPECT_EQ(body.value("Applications").toObject().value("com.maker.Tool").toVariant(), QVariantList{"1.0"});
    EXPECT_EQ(first.method, "POST");
}

TEST_F(RelatedApplicationsTest, WithoutServiceAddressNoRequestIsMade)
{
    const QString file = fx.writeFile(fx.homePath("Documents/a.txt"), "x");
    EXPECT_EQ(search(file, true), QStringList{});
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(RelatedApplicationsTest, CancelHandsNilToTheCancelledSearchOnlyAndTheQueueMovesOn)
{
    useService(true);
    // Replies are used in order: the first request is held open, the second answered at once. The
    // ratings 0.3 and 0.6 show whose reply reached which search.
    server.setReplies("svc/related_apps", {Reply::hold(200, "{\"com.maker.Tool\":0.3}"),
                                           Reply::answer(200, "{\"com.maker.Tool\":0.6}")});
    const QString first = fx.writeFile(fx.homePath("Documents/first.txt"), "x");
    const QString second = fx.writeFile(fx.homePath("Documents/second.txt"), "x");

    std::optional<Answer> one;
    std::optional<Answer> two;
    related()->searchRelatedApplicationsForFileAtURL(QUrl::fromLocalFile(first), true,
                                                     [&one](const Answer& set) { one = set; });
    // Waits until the request has arrived, so that cancel() meets a search blocked on the service
    // and not one still in the queue.
    ASSERT_TRUE(server.waitForRequests(1));
    related()->cancel();
    related()->searchRelatedApplicationsForFileAtURL(QUrl::fromLocalFile(second), true,
                                                     [&two](const Answer& set) { two = set; });
    ASSERT_TRUE(waitUntil([&] { return one && two; }));
    EXPECT_EQ(describe(*one, fx.root()), QStringList{"nil"});
    EXPECT_EQ(describe(*two, fx.root()),
              QStringList{"/Applications/Tool.app source=8 rating=0.59999999999999998"});
    // The late reply of the cancelled search changes nothing.
    server.release();
    // A cancelled search must leave no entry, or a later request for the file would get its
    // unfinished result from the cache.
    EXPECT_FALSE(related()->cachedResultsForURL(QUrl::fromLocalFile(first)));
    EXPECT_TRUE(related()->cachedResultsForURL(QUrl::fromLocalFile(second)));
}

// Here cancel() follows with no wait, so the search may not have begun. Its handler must run all
// the same, or a caller would wait for ever, and the cancel must not stick to the next request.
TEST_F(RelatedApplicationsTest, ARequestCancelledAtOnceHandsNil)
{
    const QString file = fx.writeFile(fx.homePath("Library/Preferences/com.maker.Tool.plist"), "x");
    std::optional<Answer> answer;
    related()->searchRelatedApplicationsForFileAtURL(QUrl::fromLocalFile(file), false,
                                                     [&answer](const Answer& set) { answer = set; });
    related()->cancel();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(describe(*answer, fx.root()), QStringList{"nil"});
    // A new request searches again and answers.
    EXPECT_EQ(search(file), QStringList{kIdentifierMatch});
}

TEST_F(RelatedApplicationsTest, SeveralFilesAreSearchedInOneRunThatReportsInOrderAndInBatches)
{
    QStringList paths = {fx.writeFile(fx.homePath("Library/Preferences/com.maker.Tool.plist"), "x"),
                         fx.writeFile(fx.homePath("Documents/Notes.rtf"), "x")};
    // Many files that name nothing, each searched like any other.
    for (int i = 0; i < 3000; ++i)
        paths << fx.writeFile(fx.homePath(QStringLiteral("Many/%1").arg(i)), "x");
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);

    QList<Related::FilesProgress> reports;
    QElapsedTimer clock;
    clock.start();
    related()->searchRelatedApplicationsForFilesAtURLs(
        urls, false, [&reports](const Related::FilesProgress& progress) { reports << progress; });
    ASSERT_TRUE(waitUntil([&] { return !reports.isEmpty() && reports.last().finished; }));
    // Taken for the limit on reports below: with an interval of 100 ms, say, 250 ms would allow
    // 250 / 100 + 2 = 4. The 2 covers the last report and the part interval lost in the division.
    const qint64 elapsedMs = clock.elapsed();
    ASSERT_TRUE(serveWhatIsQueued());

    // Every file answered once, in order; the count rises to all of them.
    QList<Answer> answers;
    // Running total: reports of 40 and then 25 answers must say 40 and 65, so a lost or repeated
    // file shows at once.
    qsizetype done = 0;
    for (const Related::FilesProgress& report : reports) {
        EXPECT_EQ(report.total, urls.size());
        EXPECT_FALSE(report.cancelled);
        EXPECT_EQ(report.done, done + report.answers.size());
        done = report.done;
        for (const auto& answer : report.answers)
            answers << answer;
    }
    ASSERT_EQ(answers.size(), urls.size());
    EXPECT_EQ(describe(answers[0], fx.root()), QStringList{kIdentifierMatch});
    EXPECT_EQ(describe(answers[1], fx.root()),
              QStringList{"/Applications/Notes.app source=4 rating=0.10000000149011612"});
    EXPECT_TRUE(std::all_of(answers.begin() + 2, answers.end(), [](const Answer& a) { return a->empty(); }));
    // Reports are batches, not one per file: at most one per interval, and the last.
    EXPECT_LE(reports.size(), elapsedMs / Related::kFilesProgressInterval.count() + 2);
    EXPECT_EQ(std::count_if(reports.begin(), reports.end(), [](const auto& r) { return r.finished; }), 1);
    // Each file's answer is kept, as a search of that file alone keeps it.
    EXPECT_TRUE(related()->cachedResultsForURL(urls[1]));
}

// The held reply pins the run to its first file when cancel() comes. The single report then
// carries both marks, finished and cancelled, and no answers, so a caller that waits for
// `finished` still gets its end.
TEST_F(RelatedApplicationsTest, ACancelledRunOfSeveralFilesEndsWithOneCancelledReportAndKeepsNothing)
{
    useService(true);
    server.setReplies("svc/related_apps", {Reply::hold(200, "{\"com.maker.Tool\":0.3}")});
    const QList<QUrl> urls = {QUrl::fromLocalFile(fx.writeFile(fx.homePath("Documents/first.txt"), "x")),
                              QUrl::fromLocalFile(fx.writeFile(fx.homePath("Documents/second.txt"), "x"))};
    QList<Related::FilesProgress> reports;
    related()->searchRelatedApplicationsForFilesAtURLs(
        urls, true, [&reports](const Related::FilesProgress& progress) { reports << progress; });
    ASSERT_TRUE(server.waitForRequests(1));
    related()->cancel();
    ASSERT_TRUE(waitUntil([&] { return !reports.isEmpty() && reports.last().finished; }));
    server.release();
    // Serves the queue before counting, so that a second report or an answer made from the late
    // reply would be seen.
    ASSERT_TRUE(serveWhatIsQueued());
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].cancelled);
    EXPECT_TRUE(reports[0].answers.isEmpty());
    EXPECT_EQ(server.requestCount(), 1) << "the second file is never searched";
    EXPECT_FALSE(related()->cachedResultsForURL(urls[0]));
    EXPECT_FALSE(related()->cachedResultsForURL(urls[1]));
}

// The reply is still held when the answer is checked, so it does not come from the service.
// destroy() waits for the search to end, and without a wake-up it would stand until the request
// ended by itself.
TEST_F(RelatedApplicationsTest, StoppingTheSearchesWakesASearchWaitingForTheCommunity)
{
    useService(true);
    server.setReply("svc/related_apps", Reply::hold(200, "{\"com.maker.Tool\":0.3}"));
    const QString file = fx.writeFile(fx.homePath("Documents/held.txt"), "x");
    std::optional<Answer> answer;
    related()->searchRelatedApplicationsForFileAtURL(QUrl::fromLocalFile(file), true,
                                                     [&answer](const Answer& set) { answer = set; });
    ASSERT_TRUE(server.waitForRequests(1));
    // As at termination: every controller's operations are cancelled and waited for.
    Manager::destroy();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(describe(*answer, fx.root()), QStringList{"nil"});
}

// The logging daemon's record of which applications wrote a file.
class RelatedApplicationsDaemonTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(daemon.problem().isEmpty()) << daemon.problem().toStdString();
        VTRLDaemonManager::setRequestTimeout(std::chrono::seconds(10));
        const FixtureTree& fx = daemon.tree();
        tool = fx.makeApplication(fx.path("/Applications"), "Tool", "com.maker.Tool");
        plain = fx.writeFile(fx.homePath("Documents/a.txt"), "x");
        preference = fx.writeFile(fx.homePath("Library/Preferences/com.maker.Tool.plist"), "x");
        // The record lists application paths by file. Of the three for `plain`, one exists, one is
        // gone and one is no absolute path. The table is set before the daemon starts, so that the
        // first request already finds it.
        daemon.setTable(QVariantMap{
            {"RelatedApplications",
             QVariantMap{{plain, QVariantList{tool, fx.path("/Applications/Gone.app"), "relative/Tool.app"}},
                         {preference, QVariantList{tool}}}}});
        ASSERT_TRUE(daemon.installStartAndConnect());
    }

    // The managers go while the fake daemon still stands, as `daemon` is destroyed only with the
    // fixture.
    void TearDown() override
    {
        Manager::destroy();
        VTRLDaemonManager::destroy();
        VTRLVolumeManager::destroyVolumeManager();
        VTRLDaemonManager::setRequestTimeout({});
    }

    QStringList search(const QString& path)
    {
        std::optional<Answer> answer;
        VTRLBasePathSearchController::controller<Related>()->searchRelatedApplicationsForFileAtURL(
            QUrl::fromLocalFile(path), false, [&answer](const Answer& set) { answer = set; });
        if (!waitUntil([&] { return answer.has_value(); }))
            return {QStringLiteral("no answer")};
        return describe(*answer, daemon.tree().root());
    }

    DaemonInstallation daemon{DaemonInstallation::Daemon::Fake};
    QString tool;
    QString plain;
    QString preference;
};

// One of the three recorded paths is left for `plain`. For `preference` the ratings of both
// lookups, about 0.8 and 0.9, give 1 and not their sum of 1.7.
TEST_F(RelatedApplicationsDaemonTest, RecordedApplicationsThatExistAreNamed)
{
    EXPECT_EQ(search(plain), QStringList{"/Applications/Tool.app source=1 rating=0.80000001192092896"});
    // With the identifier match the rating is full.
    EXPECT_EQ(search(preference), QStringList{"/Applications/Tool.app source=3 rating=1"});
}

} // namespace
