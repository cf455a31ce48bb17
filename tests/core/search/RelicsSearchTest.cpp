/*
 * Runs the relics search against a fixture file tree and a loopback HTTP server, then checks which
 * paths it sends out and which relics it publishes. A test lays out files, mounts, packages and a
 * prepared reply, starts the search through the shared fixture, and waits until the delegate has
 * seen a stop and the controller is idle. What was asked is read back from the server's recorded
 * requests, what was concluded from the controller's results. The setup has to be in place before
 * the search starts, because the run reads the tree while it works. Tests about timing hold the
 * server's reply or the serial queue and let go at a chosen moment.
 */
#include "core/search/VTRLRelicsSearchController.h"

#include "tests/core/search/SearchTestKit.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/MountFixture.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include "core/protection/VTRLBlacklistManager.h"
#include "core/search/VTRLApplicationRegistry.h"
#include "core/search/VTRLApplicationsSearchController.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "core/search/engine/VTRLPathSearchOperationQueue.h"
#include "core/support/community/CommunityService.h"
#include "core/volumes/VTRLVolumeManager.h"

#include "platform/plist/PropertyList.h"
#include "platform/proc/Latch.h"
#include "platform/proc/OperationQueue.h"
#include "platform/system/SystemLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using Manager = VTRLPathSearchControllerManager;
using Relics = VTRLRelicsSearchController;
using Reply = LoopbackHttpServer::Reply;

// An owner as the service names it.
QJsonObject owner(const QString& identifier, const QJsonObject& names = {}, const QString& icon = {})
{
    QJsonObject object{{"BundleIdentifier", identifier}, {"Name", names}};
    // With no icon the key is left out altogether, so the reply differs from one that carries an
    // empty address.
    if (!icon.isEmpty())
        object.insert("IconURL", icon);
    return object;
}

// Shared ground for the tests: it owns the tree, the server and the delegate, and undoes the
// process-wide settings (log sink, timeout, managers) after each test.
class RelicsSearchTest : public testing::Test
{
protected:
    // Sets the state the tests start from: a listening server, a root that counts as a running
    // system, and an existing preferences folder. No service address is set here; a test that
    // wants one calls useService().
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening());
        // The sink writes into this fixture, so TearDown() has to take it away before the object
        // goes. The lock is there because the search logs from its own threads too.
        platform::setSystemLogSink([this](const QString& line) {
            const std::lock_guard lock(logLock);
            log << line;
        });
        VTRLCommunitySetTimeoutOverride(std::chrono::milliseconds(20'000));
        fx.writeFile(fx.path("/etc/os-release"), "ID=debian\n"); // the running system
        QDir().mkpath(fx.homePath("Library/Preferences"));
    }

    // The order matters. Held replies and a held queue are let go first, so that no work is still
    // parked on them when the managers are destroyed. GoogleTest also calls this after a failed
    // ASSERT, when the test never reached its own release() or open(); after a test that did, both
    // are simply called a second time.
    void TearDown() override
    {
        server.release();
        if (blocker)
            blocker->open();
        Manager::destroy();
        VTRLVolumeManager::destroyVolumeManager();
        platform::setSystemLogSink({});
        VTRLCommunitySetTimeoutOverride(std::nullopt);
    }

    // The trailing slash belongs to the address: relative names are resolved below it, so "relics"
    // is asked at svc/relics and an icon "icons/gone.png" becomes svc/icons/gone.png. Call it
    // before the search starts.
    void useService()
    {
        environment.set(kVTRLCommunityServiceURLEnvironment, server.url("svc/").toEncoded());
    }

    // Tests reach the controller through here so that the recording delegate is attached before
    // any run; the waits count its "stop" entries. The flag keeps later calls from adding the
    // delegate again.
    Relics* relics()
    {
        auto* search = VTRLBasePathSearchController::controller<Relics>();
        if (!delegateAdded) {
            search->addDelegate(&delegate);
            delegateAdded = true;
        }
        return search;
    }
    static VTRLApplicationsSearchController* applications()
    {
        return VTRLBasePathSearchController::controller<VTRLApplicationsSearchController>();
    }

    // A preference file of the user.
    QString preference(const QString& name) const
    {
        return fx.writeFile(fx.homePath("Library/Preferences/" + name), "x");
    }
    static QString text(const QString& name) { return "~/Library/Preferences/" + name; }

    // Runs the search to its end.
    bool run()
    {
        Relics* search = relics();
        // The delegate's counts add up over a test. After a first run the count is already 1, so a
        // second run has to wait for 2; a plain "greater than 0" would be met at once by the old
        // stop.
        const int before = delegate.count("stop");
        search->startSearch();
        // Both conditions are needed: the stop notice shows that a run ended since the call,
        // isRunning() that the controller has settled. False means the wait ran out, hence the
        // ASSERT_TRUE around the calls.
        return waitUntil([&] { return delegate.count("stop") > before && !search->isRunning(); });
    }

    // The paths of every "relics" request, each request's list sorted.
    QList<QStringList> sentBatches() const
    {
        // Keeps the requests apart and in the server's order, so a test can check the batch sizes.
        // A request's body is a JSON array of path strings.
        QList<QStringList> batches;
        for (const LoopbackHttpServer::Request& request : server.requests()) {
            if (!request.path.endsWith("/relics"))
                continue;
            QStringList paths;
            for (const QJsonValue& value : QJsonDocument::fromJson(request.body).array())
                paths << value.toString();
            // Sorting makes the result independent of the order in which the search met the files.
            paths.sort();
            batches << paths;
        }
        return batches;
    }
    // All batches as one sorted list. Duplicates are kept, so a path sent twice makes a comparison
    // fail.
    QStringList sent() const
    {
        QStringList all;
        for (const QStringList& batch : sentBatches())
            all << batch;
        all.sort();
        return all;
    }

    // The published relics by file name: "possible" or "relic", then the owners.
    QMap<QString, QString> published()
    {
        // The file name is the key, so two relics of the same name in different folders would fall
        // together into one entry. A test with such folders has to build its own map by full path.
        QMap<QString, QString> out;
        for (const VTRLModelObjectPtr& result : VTRLSortedMembers(relics()->results())) {
            const auto relic = std::dynamic_pointer_cast<VTRLRelic>(result);
            if (!relic)
                continue;
            QStringList owners;
            for (const VTRLApplicationBundlePtr& application : VTRLSortedMembers(relic->applications()))
                owners << application->identifier();
            // Sorted by identifier, so that a relic with several owners always gives the same
            // text, such as "relic a,b".
            owners.sort();
            out.insert(relic->filename(),
                       (relic->isPossibleRelic() ? "possible " : "relic ") + owners.join(QLatin1Char(',')));
        }
        return out;
    }

    // Holds the serial queue until `blocker` opens.
    void holdQueue()
    {
        // Two latches: `started` tells this thread that the block has begun, `blocker` keeps the
        // block from ending. The block holds both by shared pointer, so they outlive this
        // function's locals.
        blocker = std::make_shared<platform::Latch>();
        auto started = std::make_shared<platform::Latch>();
        Manager::manager()->ioOperationQueue()->addOperationWithBlock([held = blocker, started] {
            started->open();
            held->wait();
        });
        // Without this wait the function could return before the block occupies the queue. Once it
        // returns, whatever is added to the serial queue stays behind the block until the test
        // opens `blocker`.
        started->wait();
    }

    // Members are built in this order, and `mounts` is built from `fx`, so the tree has to stay
    // ahead of it.
    FixtureTree fx;
    MountFixture mounts{fx};
    LoopbackHttpServer server;
    // Starts without an address, which the tests of the machine's own answers rely on;
    // useService() fills it in.
    ScopedEnvironment environment{kVTRLCommunityServiceURLEnvironment, std::nullopt};
    RecordingDelegate delegate;
    bool delegateAdded = false;
    // Null unless holdQueue() was called, which is why TearDown() checks it.
    std::shared_ptr<platform::Latch> blocker;
    // Guards `log`, which the sink appends to.
    std::mutex logLock;
    QStringList log;
};

// One table covers the rules for candidates: each entry is created on disk, and those marked as
// candidates must be exactly what the service receives. The empty reply keeps the verdicts out of
// it.
TEST_F(RelicsSearchTest, CandidatesAreTheUsersPreferenceFilesOfApplicationsNotInstalled)
{
    useService();
    server.setReply("svc/relics", Reply::answer(200, "{}"));
    // The blacklist's cached list, read when the search manager starts.
    const QString cache = VTRLBlacklistManager::blacklistURL().toLocalFile();
    QDir().mkpath(QFileInfo(cache).absolutePath());
    ASSERT_TRUE(platform::PropertyList::writeFile(
        cache, QVariantMap{{"paths", QStringList{"~/Library/Preferences/com.blocked.app.plist"}},
                           {"createDate", QDateTime::currentDateTimeUtc()}}));
    fx.makeApplication(fx.path("/Applications"), "Tool", "com.maker.Tool");
    const QString box = fx.homePath("Library/Containers/com.box/Data/Library/Preferences/");
    // The links' target lies outside both searched folders, so it cannot turn up as a candidate
    // itself.
    const QString shared = fx.writeFile(fx.homePath("Shared/target.plist"), "x");

    // The two folders follow opposite rules. Among the user's own preferences a plain file counts
    // and a hidden one does not; in a container only a symbolic link counts, and there even a
    // hidden one. The ending is needed in both, in any case of letters, with ".lockfile" allowed
    // after it.
    struct Entry
    {
        QString name;   // below ~/Library/Preferences, or the container's when it starts with box
        bool link;      // a symbolic link to a file elsewhere
        bool candidate; // sent to the service
    } entries[] = {
        {"com.gone.app.plist", false, true},
        {"com.gone.app.plist.lockfile", false, true},
        {"Gone Settings.PLIST", false, true},
        {"com.maker.Tool.plist", false, false}, // installed
        {"com.orbecksoftware.Vantrel.plist", false, false},
        {"com.orbecksoftware.VantrelDaemon.plist", false, false},
        {"com.blocked.app.plist", false, false},
        {".hidden.plist", false, false},
        {"notes.txt", false, false},
        {box + "com.linked.app.plist", true, true},
        {box + ".hidden-linked.plist", true, true},
        {box + "com.plain.app.plist", false, false},
        {box + "com.linked.app.txt", true, false},
    };
    QStringList expected;
    for (const Entry& entry : entries) {
        // Container entries already hold a full path; the others are bare names to be placed in
        // the user's preferences folder.
        const QString path =
            entry.name.startsWith(box) ? entry.name : fx.homePath("Library/Preferences/" + entry.name);
        if (entry.link) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            ASSERT_TRUE(QFile::link(shared, path));
        } else {
            fx.writeFile(path, "x");
        }
        // The service is sent paths with the home folder written as "~", so home +
        // "/Library/Preferences/com.gone.app.plist" is expected as
        // "~/Library/Preferences/com.gone.app.plist".
        if (entry.candidate)
            expected << (path.startsWith(fx.home()) ? "~" + path.mid(fx.home().size()) : path);
    }
    fx.mkdir(fx.homePath("Library/Preferences/folder.plist")); // a folder is never one
    expected.sort();

    ASSERT_TRUE(run());
    EXPECT_EQ(sent(), expected);
    // Being a candidate is not enough: the service named no owner, so none of the five files sent
    // becomes a relic.
    EXPECT_TRUE(published().isEmpty());
}

TEST_F(RelicsSearchTest, CandidatesTravelInBatchesOfFifty)
{
    useService();
    server.setReply("svc/relics", Reply::answer(200, "{}"));
    QStringList expected;
    // 120 files make two full batches and a rest: 50 + 50 + 20. The number is padded to three
    // digits, giving app000 to app119.
    for (int i = 0; i < 120; ++i) {
        const QString name = QStringLiteral("com.gone.app%1.plist").arg(i, 3, 10, QLatin1Char('0'));
        preference(name);
        expected << text(name);
    }
    expected.sort();
    ASSERT_TRUE(run());
    QList<qsizetype> sizes;
    for (const QStringList& batch : sentBatches())
        sizes << batch.size();
    EXPECT_EQ(sizes, (QList<qsizetype>{50, 50, 20}));
    // The sizes alone would not show a path dropped at a batch border and another sent twice; the
    // full list does.
    EXPECT_EQ(sent(), expected);
}

// Where the owning applications lie decides the verdict; the service's word alone
// publishes nothing it was not asked about.
TEST_F(RelicsSearchTest, VerdictsFollowWhereTheOwningApplicationsLie)
{
    useService();
    // Two mounted volumes that differ in one file. "Other System" has an etc/os-release and so
    // counts as another system: an application there leaves its file a "possible" relic. "Data"
    // has none, and an application there counts as installed, so its file is not even sent.
    mounts.mount(0, 60, fx.path("/Volumes/Other System"), "tmpfs", "tmpfs");
    fx.writeFile(fx.path("/Volumes/Other System/etc/os-release"), "ID=debian\n");
    fx.makeApplication(fx.path("/Volumes/Other System/Applications"), "Second", "com.second.app");
    mounts.mount(0, 61, fx.path("/Volumes/Data"), "tmpfs", "tmpfs");
    fx.makeApplication(fx.path("/Volumes/Data/Applications"), "External", "com.external.app");
    fx.makeApplication(fx.path("/Applications"), "Installed", "com.installed.app");
    // Outside the default query scope, in a folder the user chose for the applications search.
    fx.makeApplication(fx.path("/Opt/Chosen"), "Chosen", "com.chosen.app");
    // An application in the trash does not count as installed; its preference file is still sent
    // and becomes a relic.
    const QString trashed = fx.makeApplication(fx.path(QStringLiteral("/.Trash/%1/files").arg(::getuid())),
                                               "Trashed", "com.trashed.app");
    for (const char* name : {"com.gone.app.plist", "com.second.app.plist", "com.external.app.plist",
                             "com.installed.app.plist", "com.chosen.app.plist", "com.trashed.app.plist",
                             "com.server.part.plist", "com.twice.app.plist", "com.absolute.app.plist"})
        preference(name);
    // The file exists, so its absence from the results comes from never having been sent and not
    // from a missing file.
    const QString unsent = fx.writeFile(fx.homePath("Documents/com.other.plist"), "x");
    // These languages decide the display names checked below: with fr_CH then de, {"de", "en"}
    // gives "Weg", and {"fr"} gives "Jeté" through the plain form of fr_CH.
    ASSERT_TRUE(
        platform::PropertyList::writeFile(fx.homePath("Library/Preferences/.GlobalPreferences.plist"),
                                          QVariantMap{{"AppleLanguages", QStringList{"fr_CH", "de"}}}));

    const QJsonObject reply{
        {text("com.gone.app.plist"),
         QJsonArray{owner("com.gone.app", {{"de", "Weg"}, {"en", "Gone"}}, "icons/gone.png")}},
        {text("com.second.app.plist"),
         QJsonArray{owner("com.second.app", {}, "https://elsewhere.example/x")}},
        {text("com.external.app.plist"), QJsonArray{owner("com.external.app")}},
        {text("com.installed.app.plist"), QJsonArray{owner("com.installed.app")}},
        {text("com.chosen.app.plist"), QJsonArray{owner("com.chosen.app")}},
        {text("com.trashed.app.plist"), QJsonArray{owner("com.trashed.app", {{"fr", "Jeté"}})}},
        {text("com.server.part.plist"),
         QJsonArray{owner("com.apple.ServerAdmin"), owner("com.apple.Server")}},
        {text("com.twice.app.plist"), QJsonArray{owner("com.installed.app"), owner("com.gone.app")}},
        // Keys that were never sent.
        {"~/Documents/com.other.plist", QJsonArray{owner("com.gone.app")}},
        {unsent, QJsonArray{owner("com.gone.app")}},
        {fx.homePath("Library/Preferences/com.absolute.app.plist"), QJsonArray{owner("com.absolute.app")}},
    };
    server.setReply("svc/relics", Reply::answer(200, QJsonDocument(reply).toJson()));

    // The applications list: the folder the user chose for it, a trashed copy someone
    // listed, and the record of a relic already inspected (which stands for nothing installed).
    const VTRLVolumePtr system = VTRLVolumeManager::volumeManager()->activeSystemVolume();
    ASSERT_TRUE(system);
    // The applications search is prepared before the relics run, since the run judges by what that
    // search knows. /Opt is given here because com.chosen.app would otherwise go unfound and its
    // file would be sent.
    applications()->setSearchVolumes(VTRLApplicationsSearchController::SearchVolumes{
        {system->uuid(), {QUrl::fromLocalFile(fx.path("/Opt"))}}});
    applications()->addApplicationWithURL(QUrl::fromLocalFile(trashed), true);
    auto inspected = std::make_shared<VTRLApplicationBundle>();
    inspected->setIsRelic(true);
    inspected->setIdentifier("com.gone.app");
    applications()->addResult(inspected);
    // If the record of the inspected relic counted as an installation, com.gone.app.plist would
    // drop out of the candidates and the relic would vanish from the next search.
    EXPECT_TRUE(VTRLApplicationRegistry::applicationURLsForBundleIdentifier("com.gone.app").isEmpty());

    ASSERT_TRUE(run());
    // Six of the nine files are sent. The external, installed and chosen applications are found
    // beforehand, so their files never leave the machine.
    EXPECT_EQ(sent(), QStringList({text("com.absolute.app.plist"), text("com.gone.app.plist"),
                                   text("com.second.app.plist"), text("com.server.part.plist"),
                                   text("com.trashed.app.plist"), text("com.twice.app.plist")}));
    // Three of the six sent are published. com.twice.app.plist fails because one of its two owners
    // is installed, com.absolute.app.plist because the reply names it by its full path while it
    // was sent with "~", and com.server.part.plist, answered with two com.apple owners, yields
    // nothing either.
    EXPECT_EQ(published(), (QMap<QString, QString>{
                               {"com.gone.app.plist", "relic com.gone.app"},
                               {"com.second.app.plist", "possible com.second.app"},
                               {"com.trashed.app.plist", "relic com.trashed.app"},
                           }));

    for (const VTRLModelObjectPtr& result : relics()->results()) {
        const auto relic = std::dynamic_pointer_cast<VTRLRelic>(result);
        ASSERT_TRUE(relic);
        EXPECT_TRUE(relic->icon());
        for (const VTRLApplicationBundlePtr& application : relic->applications()) {
            EXPECT_TRUE(application->isRelic());
            if (application->identifier() == "com.gone.app") {
                EXPECT_EQ(application->displayName(), "Weg");
                // The reply gave only "icons/gone.png"; it is resolved below the service's
                // address.
                EXPECT_EQ(application->iconDownloadURL(), server.url("svc/icons/gone.png"));
                EXPECT_EQ(application->displayNames(), (QVariantMap{{"de", "Weg"}, {"en", "Gone"}}));
            } else if (application->identifier() == "com.second.app") {
                // The service sent no names for this owner, so its identifier stands in.
                EXPECT_EQ(application->displayName(), "com.second.app");
                EXPECT_TRUE(application->iconDownloadURL().isEmpty()); // another host is refused
            } else {
                // Only com.trashed.app is left for this branch, as three relics with one owner
                // each were published.
                EXPECT_EQ(application->displayName(), "Jeté");
            }
        }
    }

    // A relic whose file went is withdrawn by the next validation; the others stay.
    ASSERT_TRUE(QFile::remove(fx.homePath("Library/Preferences/com.gone.app.plist")));
    // validate() has done its work when it returns; the results are compared right after it, with
    // no wait.
    relics()->validate();
    EXPECT_EQ(published().keys(), QStringList({"com.second.app.plist", "com.trashed.app.plist"}));
}

// Calls the name choice directly, without a search. The preferred languages are tried in order, a
// regional one also by its plain form, then English, then the identifier. For example de_CH with
// {"de", "en"} finds no "de_CH", takes "de" and gives "A". An empty name counts as missing, and
// with no languages at all even an English name is passed over for the identifier.
TEST_F(RelicsSearchTest, DisplayNameFollowsThePreferredLanguages)
{
    const QVariantMap germanEnglish{{"de", "A"}, {"en", "B"}};
    struct Case
    {
        QVariantMap names;
        QStringList languages;
        QString expected;
    } cases[] = {
        {germanEnglish, {"de_CH", "fr"}, "A"},
        {{{"de_CH", "Swiss"}, {"de", "A"}}, {"de_CH"}, "Swiss"},
        {{{"fr", "F"}, {"en", "E"}}, {"de_CH", "fr"}, "F"},
        {{{"en", "E"}, {"it", "I"}}, {"de", "fr"}, "E"},
        {{{"it", "I"}}, {"de"}, "com.x.app"},
        {{{"de", ""}, {"en", "E"}}, {"de"}, "E"},
        {germanEnglish, {}, "com.x.app"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.languages.join(',').toStdString() + " -> " + c.expected.toStdString());
        EXPECT_EQ(Relics::displayNameForNames(c.names, "com.x.app", c.languages), c.expected);
    }
}

// A file can go between being sent and being answered. The reply is held to open that gap: both
// files are sent, one is removed, and only then does the answer naming both arrive.
TEST_F(RelicsSearchTest, ABatchWhoseFilesWentMeanwhilePublishesOnlyWhatRemains)
{
    useService();
    const QString kept = preference("com.kept.app.plist");
    const QString gone = preference("com.gone.app.plist");
    const QJsonObject reply{{text("com.kept.app.plist"), QJsonArray{owner("com.kept.app")}},
                            {text("com.gone.app.plist"), QJsonArray{owner("com.gone.app")}}};
    server.setReply("svc/relics", Reply::hold(200, QJsonDocument(reply).toJson()));
    relics()->startSearch();
    // The request has to have arrived before the file is removed; removed earlier, it might never
    // have been a candidate and the test would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount("svc/relics") == 1; }));
    ASSERT_TRUE(QFile::remove(gone));
    server.release();
    ASSERT_TRUE(waitUntil([&] { return delegate.count("stop") > 0 && !relics()->isRunning(); }));
    EXPECT_EQ(published(), (QMap<QString, QString>{{"com.kept.app.plist", "relic com.kept.app"}}));
    // Publishing a relic leaves its file in place.
    EXPECT_TRUE(QFileInfo::exists(kept));
}

TEST_F(RelicsSearchTest, AStopDuringAWaitWakesTheRunAtOnceAndSendsNoMore)
{
    useService();
    // Longer than the wait below: only the stop can end the run in time.
    VTRLCommunitySetTimeoutOverride(std::chrono::milliseconds(120'000));
    // 60 files need two batches, 50 and 10. The stop falls into the wait for the first reply, so a
    // run that carried on would show as a second request.
    for (int i = 0; i < 60; ++i)
        preference(QStringLiteral("com.gone.app%1.plist").arg(i));
    const QJsonObject reply{{text("com.gone.app0.plist"), QJsonArray{owner("com.gone.app0")}}};
    server.setReply("svc/relics", Reply::hold(200, QJsonDocument(reply).toJson()));
    relics()->startSearch();
    ASSERT_TRUE(waitUntil([&] { return server.requestCount("svc/relics") == 1; }));
    relics()->stopSearch(false);
    // Waits for the queue to empty as well as for the controller to be idle, so the work has
    // really ended. The limit is 10 seconds against a service timeout of 120, and the reply is
    // still held, so neither of those can have ended the run.
    ASSERT_TRUE(waitUntil(
        [&] {
            return !relics()->isRunning() && relics()->operations().empty() &&
                   Manager::manager()->ioOperationQueue()->operationCount() == 0;
        },
        10'000));
    server.release();
    EXPECT_EQ(server.requestCount("svc/relics"), 1);
    EXPECT_TRUE(published().isEmpty());
}

// A stop that reaches a search still waiting in the queue must not linger: the next run has to
// send and publish as if nothing had happened.
TEST_F(RelicsSearchTest, AStopBeforeTheRunBeganLeavesTheNextRunWhole)
{
    useService();
    preference("com.gone.app.plist");
    server.setReply("svc/relics",
                    Reply::answer(200, QJsonDocument(QJsonObject{{text("com.gone.app.plist"),
                                                                  QJsonArray{owner("com.gone.app")}}})
                                           .toJson()));
    relics(); // made before the queue is held
    holdQueue();
    relics()->startSearch(); // queued behind the held work
    relics()->stopSearch(false);
    blocker->open();
    // The stopped search is still ahead in the queue when this run is asked for; the new one must
    // not inherit its stop.
    ASSERT_TRUE(run());
    EXPECT_EQ(published(), (QMap<QString, QString>{{"com.gone.app.plist", "relic com.gone.app"}}));
}

// Safety: the applications list is complete before any file is judged, even when its own
// run waits on the serial queue behind the relics run.
TEST_F(RelicsSearchTest, AnApplicationsSearchQueuedBehindTheRunIsCompletedFirst)
{
    useService();
    fx.makeApplication(fx.path("/Opt/Chosen"), "Chosen", "com.chosen.app");
    preference("com.chosen.app.plist");
    preference("com.gone.app.plist");
    server.setReply("svc/relics", Reply::answer(200, "{}"));
    const VTRLVolumePtr system = VTRLVolumeManager::volumeManager()->activeSystemVolume();
    ASSERT_TRUE(system);
    relics();
    // Only this folder leads to com.chosen.app, so the search has to be completed for the
    // application to be known.
    applications()->setSearchVolumes(VTRLApplicationsSearchController::SearchVolumes{
        {system->uuid(), {QUrl::fromLocalFile(fx.path("/Opt"))}}});
    holdQueue();
    // The order of these two starts is the point. The queue is serial, so the applications search
    // cannot take its turn until the relics run ends; the run has to get the list complete without
    // waiting for that turn.
    relics()->startSearch();
    applications()->startSearch(); // behind the relics run
    blocker->open();
    ASSERT_TRUE(waitUntil([&] { return delegate.count("stop") > 0 && !relics()->isRunning(); }));
    // Had the run judged by the unfinished list, com.chosen.app.plist would have been sent too.
    EXPECT_EQ(sent(), QStringList{text("com.gone.app.plist")});
}

// Without a service, this machine answers for the folders named after a package dpkg kept
// in "config-files" or an application the register knew: only exact names, only in the
// desktop's base folders and the home's hidden ones, never an installed application's name
// or the desktop's own folders.
TEST_F(RelicsSearchTest, WithoutAServiceFoldersOfRemovedPackagesAreRelicsByTheirNames)
{
    // The last argument is dpkg's status. "config-files" means removed with its settings kept, and
    // these packages are the possible owners; the installed xterm and the purged oldtool are there
    // as counterexamples.
    fx.addDebPackage("geany", "1.38-1", 9, {}, "deinstall ok config-files");
    fx.addDebPackage("mousepad", "0.5.10-1", 3, {}, "deinstall ok config-files");
    fx.addDebPackage("kiln", "2", 1, {}, "deinstall ok config-files");
    fx.addDebPackage("flatpak", "1.14.4-1", 1, {}, "deinstall ok config-files");
    fx.addDebPackage("inkscape", "1.2.2-2", 1, {}, "deinstall ok config-files");
    fx.addDebPackage("xterm", "379-1", 1, {}, "install ok installed");
    fx.addDebPackage("oldtool", "1", 1, {}, "purge ok not-installed");
    // Another copy of Inkscape is installed: the name is still in use.
    const QString program = fx.writeFile(fx.homePath("opt/draw/inkscape"), "#!/bin/sh\n");
    // The desktop entry's Exec points at this file, so it is made executable like a real program.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
    fx.makeDesktopEntry(fx.homePath(".local/share/applications"), "org.inkscape.Inkscape",
                        {{"Type", "Application"}, {"Name", "Inkscape"}, {"Exec", program + " %F"}});

    // An empty `published` means that the folder must not turn up. Names are compared without
    // regard to case or separators, so "Mousepad" and "mouse_pad" both match mousepad, but the
    // whole name has to match: "kilnworks" is not kiln.
    struct Case
    {
        QString path; // below the home
        QString published;
    } cases[] = {
        {".config/geany", "relic geany"},
        {".cache/geany", "relic geany"},
        {".config/Mousepad", "relic mousepad"},
        {".local/share/mouse_pad", "relic mousepad"},
        {".local/state/kiln", "relic kiln"},
        {".kiln", "relic kiln"},
        {".config/kilnworks", ""},     // another program's
        {".config/geany-plugins", ""}, // only contains the name
        {"Documents/geany", ""},       // the user's documents
        {".local/share/flatpak", ""},  // the desktop's
        {".config/inkscape", ""},      // an installed application's name
        {".config/xterm", ""},         // an installed package
        {".config/oldtool", ""},       // purged: dpkg forgot it
        {".config/.geany", ""},        // hidden inside a base folder
    };
    for (const Case& c : cases)
        fx.mkdir(fx.homePath(c.path));
    // Two more things with the exact name geany, a plain file and a symbolic link to a folder.
    // Neither is in the expected map, so only real folders may be published.
    fx.writeFile(fx.homePath(".local/share/geany"), "a file, not a folder");
    QFile::link(fx.homePath(".config/geany"), fx.homePath(".local/state/geany"));
    const VTRLVolumePtr system = VTRLVolumeManager::volumeManager()->activeSystemVolume();
    ASSERT_TRUE(system);
    applications()->setSearchVolumes(VTRLApplicationsSearchController::SearchVolumes{
        {system->uuid(), {QUrl::fromLocalFile(fx.homePath(".local/share/applications"))}}});

    ASSERT_TRUE(run());
    EXPECT_EQ(server.requestCount(), 0);
    QMap<QString, QString> expected;
    for (const Case& c : cases)
        if (!c.published.isEmpty())
            expected.insert(fx.homePath(c.path), c.published);
    // Keyed by full path and not through published(), which would merge .config/geany and
    // .cache/geany into one entry.
    QMap<QString, QString> found;
    for (const VTRLModelObjectPtr& result : VTRLSortedMembers(relics()->results())) {
        const auto relic = std::dynamic_pointer_cast<VTRLRelic>(result);
        ASSERT_TRUE(relic);
        ASSERT_EQ(relic->applications().size(), 1u);
        const VTRLApplicationBundlePtr owner = *relic->applications().begin();
        EXPECT_TRUE(owner->isRelic());
        EXPECT_EQ(owner->displayName(), owner->identifier()) << "the package's name";
        found.insert(relic->url().toLocalFile(),
                     (relic->isPossibleRelic() ? "possible " : "relic ") + owner->identifier());
    }
    EXPECT_EQ(found, expected);
}

// An application of the desktop's kinds the applications search listed once is known by its
// names after it is gone.
TEST_F(RelicsSearchTest, ARemovedApplicationTheRegisterKnewLeavesItsFoldersAsRelics)
{
    // Two runs over the same folders: the first, with the application present, publishes nothing
    // but records it; the second, after its removal, recognises the folders by that record.
    const FixtureTree::AppImage image = fx.makeAppImage(fx.homePath("Applications"), "LoomlyPaint", true);
    const QString settings = fx.mkdir(fx.homePath(".config/LoomlyPaint"));
    const QString cache = fx.mkdir(fx.homePath(".cache/loomly-paint"));
    const VTRLVolumePtr system = VTRLVolumeManager::volumeManager()->activeSystemVolume();
    ASSERT_TRUE(system);
    applications()->setSearchVolumes(VTRLApplicationsSearchController::SearchVolumes{
        {system->uuid(), {QUrl::fromLocalFile(fx.homePath("Applications"))}}});

    ASSERT_TRUE(run());
    EXPECT_TRUE(published().isEmpty()) << "installed";
    const QList<VTRLApplicationRegistry::RecordedApplication> recorded =
        VTRLApplicationRegistry::recordedApplications();
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_EQ(recorded.first().path, image.file);
    EXPECT_EQ(recorded.first().displayName, "LoomlyPaint");

    // Both the image and its desktop entry go, so nothing on disk still stands for the application
    // and only the register can name it.
    ASSERT_TRUE(QFile::remove(image.file));
    ASSERT_TRUE(QFile::remove(image.entry));
    relics()->stopSearch(false);
    relics()->invalidate();
    ASSERT_TRUE(run());
    // Both folders go to the one recorded name, although "loomly-paint" is written differently.
    EXPECT_EQ(published(), (QMap<QString, QString>{{"LoomlyPaint", "relic LoomlyPaint"},
                                                   {"loomly-paint", "relic LoomlyPaint"}}));
    EXPECT_TRUE(QFileInfo::exists(settings) && QFileInfo::exists(cache)) << "nothing is removed here";
    // The record survives the second run, so a later search can still recognise the folders.
    EXPECT_EQ(VTRLApplicationRegistry::recordedApplications(), recorded) << "still known";
}

// With a service its answers come first: this machine answers only what it did not.
TEST_F(RelicsSearchTest, AServicesAnswerComesBeforeThisMachines)
{
    useService();
    fx.addDebPackage("geany", "1.38-1", 9, {}, "deinstall ok config-files");
    fx.addDebPackage("mousepad", "0.5.10-1", 3, {}, "deinstall ok config-files");
    fx.mkdir(fx.homePath(".config/geany"));
    fx.mkdir(fx.homePath(".config/mousepad"));
    server.setReply(
        "svc/relics",
        Reply::answer(200,
                      QJsonDocument(QJsonObject{{"~/.config/geany",
                                                 QJsonArray{owner("org.geany.Geany", {{"en", "Geany"}})}}})
                          .toJson()));
    ASSERT_TRUE(run());
    // With a service set, folders are sent as well as preference files, both of them here,
    // although dpkg could name each.
    EXPECT_EQ(sent(), (QStringList{"~/.config/geany", "~/.config/mousepad"}));
    // geany carries the service's identifier and not the package's name; mousepad, missing from
    // the reply, falls back to what dpkg knows.
    EXPECT_EQ(published(),
              (QMap<QString, QString>{{"geany", "relic org.geany.Geany"}, {"mousepad", "relic mousepad"}}));
}

// The machine's own answers are for folders: a leftover preference file without a service stays
// unpublished, even though its name points to an application that is not installed.
TEST_F(RelicsSearchTest, WithoutServiceAddressNothingIsAskedOrPublished)
{
    preference("com.gone.app.plist");
    ASSERT_TRUE(run());
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(published().isEmpty());
}

} // namespace
