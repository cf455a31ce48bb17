/*
 * Checks the exchange with the community service that a search for an application's related files
 * can include: fetch a token, upload a description of the application, post its icon to the
 * address in the reply, then add the listed files that pass the checks. Two tests build upload
 * requests directly and read them back. The others run whole searches against a loopback server
 * and look at the requests it received and, where files are expected or refused, at the records in
 * the application's relatedFiles. Held replies keep a request open, so that waiting, order and
 * cancelling can be observed.
 */
#include "core/search/VTRLApplicationsSearchController.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include "core/daemon/VTRLDaemonManager.h"
#include "core/model/VTRLRelatedFile.h"
#include "core/search/VTRLApplicationAuxiliaries.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "core/support/community/CommunityService.h"

#include "platform/plist/UserDefaults.h"
#include "platform/proc/MainQueue.h"
#include "platform/system/SystemLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>

#include <unistd.h>

namespace {

using Search = VTRLApplicationsSearchController;
using Reply = LoopbackHttpServer::Reply;

// Undoes the scrambling of an upload: byte i was moved up by i modulo the period plus the offset.
// Were the period 4 and the offset 10, byte 5 would have moved by 1 + 10 = 11, so an 'A' (65)
// would arrive as 76. The mask brings a negative difference back into a byte, 3 - 11 = -8 becoming
// 248.
QByteArray unscramble(const QByteArray& data)
{
    QByteArray out(data.size(), Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i)
        out[i] =
            char((uchar(data[i]) - i % kVTRLCommunityScramblePeriod - kVTRLCommunityScrambleOffset) & 0xFF);
    return out;
}

VTRLRelatedFilePtr record(const QString& path, qint64 source)
{
    auto file = std::make_shared<VTRLRelatedFile>();
    file->setURL(QUrl::fromLocalFile(path));
    file->setSource(source);
    return file;
}

// Every record of the tree, by path: "source rating".
void collect(const QList<VTRLRelatedFilePtr>& files, QMap<QString, QString>& out)
{
    // Parents and children go into one flat map, so a test can look a path up without knowing its
    // depth. A path that occurs twice keeps the record visited last.
    for (const VTRLRelatedFilePtr& file : files) {
        out.insert(
            file->url().toLocalFile(),
            QStringLiteral("source=%1 rating=%2")
                .arg(file->source())
                .arg(file->rating() ? QString::number(*file->rating(), 'g', 6) : QStringLiteral("none")));
        collect(file->children(), out);
    }
}

class RelatedFilesCommunityTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening());
        environment.set(kVTRLCommunityServiceURLEnvironment, server.url(QStringLiteral("svc/")).toEncoded());
        platform::setSystemLogSink([](const QString&) {});
        // The property list names the icon whose bytes are written to Contents/Resources below;
        // the exchange test expects exactly those bytes in the icon post.
        toolPath = fx.makeApplication(fx.path("/Applications"), "Tool", "com.maker.Tool", "1.0",
                                      {{"CFBundleIconFile", "Tool.icns"}});
        iconBytes = QByteArray("icon-bytes-") + QByteArray(100, 'i');
        fx.writeFile(toolPath + "/Contents/Resources/Tool.icns", iconBytes);
        VTRLCommunitySetTimeoutOverride(std::chrono::milliseconds(3000));
    }

    void TearDown() override
    {
        server.release();
        VTRLPathSearchControllerManager::destroy();
        VTRLDaemonManager::destroy();
        platform::setSystemLogSink({});
        VTRLCommunitySetTimeoutOverride(std::nullopt);
    }

    static Search* search() { return VTRLBasePathSearchController::controller<Search>(); }

    // A new object for each search, so that its relatedFiles hold nothing from an earlier one.
    // Name and version are not set here; the "Tool" and "1.0" of the upload come from the bundle
    // on disk.
    VTRLApplicationBundlePtr tool() const
    {
        auto application = std::make_shared<VTRLApplicationBundle>();
        application->setURL(QUrl::fromLocalFile(toolPath));
        application->setIdentifier("com.maker.Tool");
        return application;
    }

    // Searches with the community and waits for the completion; the records by path.
    QMap<QString, QString> searchWithCommunity(const VTRLApplicationBundlePtr& application,
                                               bool* done = nullptr)
    {
        std::atomic<bool> finished{false};
        search()->searchRelatedFilesForApplication(application, true, {}, [&finished] { finished = true; });
        // A search that never completes gives a map with the key "no answer", so a caller can tell
        // it from a search that found nothing.
        if (!waitUntil([&] { return finished.load(); }))
            return {{"no answer", ""}};
        if (done)
            *done = true;
        QMap<QString, QString> out;
        if (application->relatedFiles())
            collect(VTRLSortedMembers(*application->relatedFiles()), out);
        return out;
    }

    // The requests of the exchanges, without the blacklist's refresh, which goes to the
    // same service.
    QList<LoopbackHttpServer::Request> exchangeRequests() const
    {
        // Filtered in a copy, so that indexes into the list keep to the exchange even when a
        // refresh falls between its requests.
        QList<LoopbackHttpServer::Request> requests = server.requests();
        requests.removeIf([](const LoopbackHttpServer::Request& r) { return r.path.endsWith("/blacklist"); });
        return requests;
    }

    FixtureTree fx;
    LoopbackHttpServer server;
    ScopedEnvironment environment;
    QString toolPath;
    QByteArray iconBytes;
};

TEST_F(RelatedFilesCommunityTest, UploadNamesOnlyReportableDaemonFiles)
{
    const QString users = fx.path("/Users");
    // One file fit for the upload and two that are not: the second lies in a Trash, the third was
    // found by name and not by the daemon.
    const QList<VTRLRelatedFilePtr> files{
        record(users + "/anna/Library/Caches/com.x", Search::kSourceDaemon),
        record(users + "/anna/.Trash/old", Search::kSourceDaemon),
        record(users + "/anna/Library/Caches/found-by-name", Search::kSourceName),
    };
    const VTRLApplicationBundlePtr application = tool();
    // An empty token gives no request at all, and neither does an application without identifier,
    // even with a good token.
    EXPECT_FALSE(Search::URLRequestWithApplication(*application, files, QString(), "hash"));
    auto anonymous = tool();
    anonymous->setIdentifier(QString());
    EXPECT_FALSE(Search::URLRequestWithApplication(*anonymous, files, "tok", "hash"));

    const std::optional<VTRLURLRequest> request =
        Search::URLRequestWithApplication(*application, files, "tok", "hash");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->URL, server.url("svc/upload"));
    EXPECT_EQ(request->timeoutInterval, std::chrono::milliseconds(3000)); // the test's shortened time-out
    const QJsonObject upload = QJsonDocument::fromJson(unscramble(request->HTTPBody)).object();
    const QJsonArray expectedFiles{QJsonObject{{"Path", "~/Library/Caches/com.x"}}};
    EXPECT_EQ(upload.value("Files").toArray(), expectedFiles);
    EXPECT_EQ(upload.value("AccessToken").toString(), "tok");
    EXPECT_EQ(upload.value("IconHash").toString(), "hash");
    EXPECT_EQ(upload.value("BundleID").toString(), "com.maker.Tool");
    EXPECT_EQ(upload.value("ProtocolVersion").toString(), "1");
    EXPECT_EQ(upload.value("UserID").toString(), VTRLCommunityUserID());
    EXPECT_EQ(upload.value("Names").toObject(), (QJsonObject{{"", "Tool"}}));
    EXPECT_EQ(upload.value("Version").toObject().value("Number").toString(), "1.0");

    application->setIsRelic(true);
    // A relic's request takes no file list and carries an empty one. Its settings are compared as
    // JSON values because toBool() would read a missing ScheduleProcessing as false too.
    const std::optional<VTRLURLRequest> relic = Search::URLRequestWithRelicApplication(*application, "tok");
    ASSERT_TRUE(relic);
    const QJsonObject relicUpload = QJsonDocument::fromJson(unscramble(relic->HTTPBody)).object();
    EXPECT_EQ(relicUpload.value("Files").toArray(), QJsonArray());
    EXPECT_EQ(relicUpload.value("ScheduleProcessing"), QJsonValue(false));
    EXPECT_EQ(relicUpload.value("UseLastestVersion"), QJsonValue(true));
    for (const char* absent : {"Names", "IconHash", "Version"})
        EXPECT_FALSE(relicUpload.contains(absent)) << absent;
}

TEST_F(RelatedFilesCommunityTest, UploadNamesNoFileInTheDesktopsTrash)
{
    const QString uid = QString::number(::getuid());
    const QString homeTrash = fx.mkdir(fx.homePath(".local/share/Trash"));
    const QString kept = fx.homePath("Library/Caches/com.x");
    // Each trashed path is paired with `kept`, so the request has a file to name either way and
    // its list shows which one was left out. The volume folders carry the user id, so it is taken
    // from the running process.
    const struct
    {
        const char* name;
        QString trashed;
    } cases[] = {
        {"home Trash item", homeTrash + "/files/old.cache"},
        {"inside a home Trash item", homeTrash + "/files/Old Folder/prefs.conf"},
        {"home Trash info file", homeTrash + "/info/old.cache.trashinfo"},
        {"volume .Trash-<uid>", fx.path("/media/disk/.Trash-" + uid + "/files/old.cache")},
        {"volume .Trash/<uid>", fx.path("/media/disk/.Trash/" + uid + "/files/old.cache")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<VTRLRelatedFilePtr> files{record(c.trashed, Search::kSourceDaemon),
                                              record(kept, Search::kSourceDaemon)};
        const std::optional<VTRLURLRequest> request =
            Search::URLRequestWithApplication(*tool(), files, "tok", "hash");
        ASSERT_TRUE(request);
        const QJsonObject upload = QJsonDocument::fromJson(unscramble(request->HTTPBody)).object();
        // The expected text comes from the helper, so this fixes which file is named and not how
        // its path is written. The search for "Trash" then covers the whole body, not just the
        // list.
        EXPECT_EQ(upload.value("Files").toArray(),
                  (QJsonArray{QJsonObject{{"Path", VTRLCommunityUploadPathText(kept)}}}));
        const QByteArray body = unscramble(request->HTTPBody);
        EXPECT_FALSE(body.contains("Trash")) << body.constData();
    }
}

TEST_F(RelatedFilesCommunityTest, ExchangePostsTheIconBeforeAddingCheckedCommunityFiles)
{
    // Without a stored id the exchange has to make one, which is compared below with the body of
    // the token request.
    platform::UserDefaults::standard().remove(kVTRLCommunityUserIDDefaultsKey);
    const QString cache = fx.mkdir(fx.homePath("Library/Caches/com.maker.Tool"));
    const QString other = fx.writeFile(fx.homePath("Library/Application Support/Elsewhere/data"), "x");
    const QString clamped = fx.writeFile(fx.homePath("Library/Application Support/Elsewhere/clamped"), "x");
    fx.mkdir(fx.homePath("Documents"));
    // The first four entries are well formed, though ~/missing does not exist. The others try the
    // home folder itself, Documents, a way round through .., another user's home, a relative path,
    // a rating above 1 and one that is no number.
    const QJsonArray files{
        QJsonObject{{"Path", "~/Library/Caches/com.maker.Tool"}, {"Rating", 0.9}, {"Display", 3}},
        QJsonObject{{"Path", "~/Library/Application Support/Elsewhere/data"}, {"Rating", 0.95}},
        QJsonObject{{"Path", clamped}, {"Rating", 0.5}},
        QJsonObject{{"Path", "~/missing"}, {"Rating", 1}},
        // Unsafe or unusable: none of these may appear.
        QJsonObject{{"Path", "~"}, {"Rating", 1}},
        QJsonObject{{"Path", "~/Documents"}, {"Rating", 1}},
        QJsonObject{{"Path", "~/Library/../Documents"}, {"Rating", 1}},
        QJsonObject{{"Path", "~tester/Documents"}, {"Rating", 1}},
        QJsonObject{{"Path", "Library/Caches"}, {"Rating", 1}},
        QJsonObject{{"Path", fx.homePath("Library/Application Support/Elsewhere")}, {"Rating", 7}},
        QJsonObject{{"Path", fx.homePath("Library/Application Support")}, {"Rating", "x"}},
    };
    server.setReply("svc/upload_token", Reply::answer(200, "tok-1"));
    // The icon address is relative and is resolved against the service's, so the post arrives at
    // svc/icons/up/1.
    server.setReply(
        "svc/upload",
        Reply::answer(
            200, QJsonDocument(QJsonObject{{"IconUploadURL", "icons/up/1"}, {"Files", files}}).toJson()));
    server.setReply("svc/icons/up/1", Reply::hold(200));

    std::atomic<bool> finished{false};
    const VTRLApplicationBundlePtr application = tool();
    search()->searchRelatedFilesForApplication(application, true, {}, [&finished] { finished = true; });
    ASSERT_TRUE(waitUntil([&] { return server.requestCount("svc/icons/up/1") == 1; }));
    // The icon post is held: the search waits for it, and the main thread stays free.
    std::atomic<bool> mainThreadServed{false};
    // Runs only when the main thread gets to its queue, so it shows that the search does not block
    // it. `finished` must still be false then, since the held post has to end first.
    platform::MainQueue::async([&mainThreadServed] { mainThreadServed = true; });
    ASSERT_TRUE(waitUntil([&] { return mainThreadServed.load(); }));
    EXPECT_FALSE(finished.load());
    EXPECT_EQ(server.release(), 1);
    ASSERT_TRUE(waitUntil([&] { return finished.load(); }));

    // The order follows from what each step needs: the upload carries the token from the first
    // reply, and the icon goes to the address from the second.
    const QList<LoopbackHttpServer::Request> requests = exchangeRequests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].path, "/svc/upload_token");
    const QString id = platform::UserDefaults::standard().stringValue(kVTRLCommunityUserIDDefaultsKey);
    EXPECT_FALSE(id.isEmpty());
    EXPECT_EQ(requests[0].body, id.toUtf8());
    EXPECT_EQ(requests[1].path, "/svc/upload");
    EXPECT_EQ(QJsonDocument::fromJson(unscramble(requests[1].body)).object().value("AccessToken").toString(),
              "tok-1");
    EXPECT_EQ(requests[2].path, "/svc/icons/up/1");
    EXPECT_EQ(requests[2].header("Content-Type"), "application/octet");
    EXPECT_EQ(requests[2].body, iconBytes);

    // Sources add up as bits, with 16 for the community here: 2 + 4 + 16 = 22. The file that only
    // the community names is held to 0.79 though 0.95 was sent, while 0.5 stays as it is; the one
    // also found locally keeps 0.9.
    QMap<QString, QString> found;
    ASSERT_TRUE(application->relatedFiles());
    collect(VTRLSortedMembers(*application->relatedFiles()), found);
    EXPECT_EQ(found.value(cache), "source=22 rating=0.9"); // identifier, name and community
    EXPECT_EQ(found.value(other), "source=16 rating=0.79");
    EXPECT_EQ(found.value(clamped), "source=16 rating=0.5");
    // A refused path may be in the tree for another reason, such as being the parent of a found
    // file, so its mere presence is no failure; the community must not stand as its source.
    for (const QString& refused :
         {fx.home(), fx.homePath("Documents"), fx.homePath("Library/Application Support"),
          fx.homePath("Library"), fx.root()})
        EXPECT_FALSE(found.contains(refused) && found.value(refused).contains("source=16"))
            << refused.toStdString();
    // A rating of 7 that was accepted and cut to the top value would read as rating=1 here.
    const QString folder = fx.homePath("Library/Application Support/Elsewhere");
    EXPECT_FALSE(found.value(folder).contains("rating=1")) << found.value(folder).toStdString();

    // The next exchange sends the same id.
    server.setReply("svc/icons/up/1", Reply::answer(200));
    searchWithCommunity(tool());
    // The first exchange made requests 0 to 2, so index 3 is the token request of the second. The
    // same id there shows that it was stored and not made anew.
    ASSERT_GE(exchangeRequests().size(), 4);
    EXPECT_EQ(exchangeRequests()[3].body, id.toUtf8());
}

TEST_F(RelatedFilesCommunityTest, FailuresEndTheExchangeWithoutCommunityFiles)
{
    // Nothing in this path fits Tool, so a record of it has to come from the community; its
    // absence shows that the exchange added nothing.
    const QString extra = fx.writeFile(fx.homePath("Library/Application Support/Elsewhere/data"), "x");
    const QByteArray withFile =
        QJsonDocument(QJsonObject{{"Files", QJsonArray{QJsonObject{{"Path", extra}, {"Rating", 0.5}}}}})
            .toJson();
    // Each case breaks one step and leaves the other reply good, so that a file added in spite of
    // the failure would show. The last one keeps both replies good and takes the address away.
    struct Case
    {
        const char* name;
        Reply token;
        Reply upload;
        bool service = true;
    } cases[] = {
        {"token dropped", Reply::drop(), Reply::answer(200, withFile)},
        {"empty token", Reply::answer(200, ""), Reply::answer(200, withFile)},
        {"token never answered", Reply::neverAnswer(), Reply::answer(200, withFile)},
        {"upload not JSON", Reply::answer(200, "tok"), Reply::answer(200, "<html>no</html>")},
        {"upload status 500", Reply::answer(200, "tok"), Reply::answer(500, "<html>error</html>")},
        {"upload dropped", Reply::answer(200, "tok"), Reply::drop()},
        {"no service address", Reply::answer(200, "tok"), Reply::answer(200, withFile), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setReply("svc/upload_token", c.token);
        server.setReply("svc/upload", c.upload);
        // Lives for one round of the loop: the address it removes is back for the working exchange
        // after the loop.
        ScopedEnvironment service;
        if (!c.service)
            service.set(kVTRLCommunityServiceURLEnvironment, std::nullopt);
        const int before = int(exchangeRequests().size());
        const QMap<QString, QString> found = searchWithCommunity(tool());
        EXPECT_FALSE(found.contains("no answer"));
        EXPECT_FALSE(found.contains(extra));
        if (!c.service) {
            EXPECT_EQ(exchangeRequests().size(), before);
        }
    }
    // A working exchange after all that still adds the file.
    server.setReply("svc/upload_token", Reply::answer(200, "tok"));
    server.setReply("svc/upload", Reply::answer(200, withFile));
    EXPECT_EQ(searchWithCommunity(tool()).value(extra), "source=16 rating=0.5");
}

// The token reply is still held when the completion runs, so the server did not bring it about.
// After release() the token may arrive late; no upload may follow, or a cancelled search would
// still send its data.
TEST_F(RelatedFilesCommunityTest, CancelWakesTheWaitingSearchAtOnce)
{
    server.setReply("svc/upload_token", Reply::hold(200, "tok"));
    std::atomic<bool> finished{false};
    const VTRLApplicationBundlePtr application = tool();
    search()->searchRelatedFilesForApplication(application, true, {}, [&finished] { finished = true; });
    ASSERT_TRUE(server.waitForRequests(1));
    search()->cancelRelatedFileSearch();
    ASSERT_TRUE(waitUntil([&] { return finished.load(); }));
    // Its late reply goes nowhere.
    server.release();
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_EQ(server.requestCount("svc/upload"), 0);
}

} // namespace
