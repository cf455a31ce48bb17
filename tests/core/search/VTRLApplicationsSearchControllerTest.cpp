#include "core/search/VTRLApplicationsSearchController.h"

#include "tests/core/search/SearchTestKit.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/MountFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include "core/model/VTRLRelatedFile.h"
#include "core/search/VTRLApplicationSizeCalculationOperation.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "core/search/engine/VTRLPathSearchOperationQueue.h"
#include "core/support/community/CommunityService.h"
#include "core/volumes/VTRLVolumeManager.h"

#include "platform/proc/Latch.h"
#include "platform/proc/WorkEvent.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Manager = VTRLPathSearchControllerManager;
using Search = VTRLApplicationsSearchController;

QStringList pathsOf(const QList<QUrl>& urls)
{
    QStringList paths;
    for (const QUrl& url : urls)
        paths << url.toLocalFile();
    return paths;
}

// The applications of the fixture, and where each lies.
struct Applications
{
    QString tool, util, mine, downloaded, desk, deep, other; // listed somewhere
    QString helper, link, hidden, mail;                      // never listed
};

// A fixture root with its own mount table (the root's file system is the active system
// volume) and the applications that tell the folder rules apart. HOME lies on that
// volume, beneath the root.
class ApplicationsSearchTest : public testing::Test
{
protected:
    ApplicationsSearchTest() : mounts(fx)
    {
        // The shared volume manager reads this fixture's table.
        VTRLVolumeManager::destroyVolumeManager();
        const QString applications = fx.mkdir(fx.path("/Applications"));
        apps.tool =
            fx.makeApplication(applications, "Tool", "com.maker.Tool", "1.2", {{"CFBundleVersion", 12}});
        apps.util = fx.makeApplication(fx.path("/Applications/Utilities"), "Util", "com.maker.Util");
        apps.mine = fx.makeApplication(fx.homePath("Applications"), "Mine", "com.maker.Mine");
        apps.downloaded = fx.makeApplication(fx.homePath("Downloads/x"), "Dl", "com.maker.Dl");
        apps.desk = fx.makeApplication(fx.homePath("Desktop"), "Desk", "com.maker.Desk");
        apps.deep = fx.makeApplication(fx.homePath("Desktop/F"), "Deep", "com.maker.Deep");
        apps.other = fx.makeApplication(fx.path("/Opt"), "Other", "com.maker.Other");
        apps.helper = fx.makeApplication(apps.tool + "/Contents/Helpers", "H", "com.maker.H");
        apps.link = applications + "/Link.app";
        QFile::link(apps.tool, apps.link);
        apps.hidden = fx.makeApplication(applications, ".Hidden", "com.maker.Hidden");
        apps.mail = fx.makeApplication(fx.homePath("Library/Mail/V9/Attachments"), "A", "com.maker.A");
    }
    ~ApplicationsSearchTest() override
    {
        Manager::destroy();
        VTRLVolumeManager::destroyVolumeManager();
    }

    static QString systemVolume() { return VTRLVolumeManager::volumeManager()->activeSystemVolume()->uuid(); }

    template <class T = Search> T* search() { return VTRLBasePathSearchController::controller<T>(); }

    static bool queueIdle() { return Manager::manager()->ioOperationQueue()->operationCount() == 0; }

    // The run has stopped, the query's first pass was handled and every size is known.
    static bool complete(const Search* s, const RecordingDelegate& told)
    {
        return told.count("stop") > 0 && !s->isRunning() && !s->isGatheringApplications() && queueIdle();
    }

    // Sets the volumes, runs the search and waits until it is complete.
    void run(Search* s, RecordingDelegate& told, const std::optional<Search::SearchVolumes>& volumes)
    {
        s->addDelegate(&told);
        s->setSearchVolumes(volumes);
        s->startSearch();
        ASSERT_TRUE(waitUntil([&] { return complete(s, told); }));
        // What the run posted to the delegates has arrived.
        ASSERT_TRUE(serveWhatIsQueued());
    }

    // The listed paths, sorted.
    static QStringList listed(const Search* s)
    {
        QStringList paths;
        for (const VTRLModelObjectPtr& result : VTRLSortedMembers(s->results()))
            paths << resultText(result);
        paths.sort();
        return paths;
    }

    static VTRLApplicationBundlePtr listedAt(const Search* s, const QString& path)
    {
        for (const VTRLModelObjectPtr& result : VTRLSortedMembers(s->results()))
            if (resultText(result) == path)
                return std::dynamic_pointer_cast<VTRLApplicationBundle>(result);
        return {};
    }

    // An application made elsewhere and moved into place at once, so that nothing ever
    // sees half of it.
    QString moveInApplication(const QString& folder, const QString& name)
    {
        const QString made = fx.makeApplication(fx.base() + "/staging", name, "com.maker." + name);
        const QString target = folder + u'/' + name + ".app";
        QDir().mkpath(folder);
        return QDir().rename(made, target) ? target : QString();
    }

    FixtureTree fx;
    MountFixture mounts;
    ScopedEnvironment noService{kVTRLCommunityServiceURLEnvironment, std::nullopt};
    Applications apps;
};

} // namespace

TEST_F(ApplicationsSearchTest, SearchVolumesDecideTheFoldersSearchedAndWhatIsListed)
{
    const QString root = fx.root();
    const QString home = fx.home();
    const QString utilities = fx.path("/Applications/Utilities");
    const QString desktop = fx.homePath("Desktop");
    // Only the applications folders and Downloads that exist are scanned.
    const QStringList allDeep{fx.path("/Applications"), utilities, home + "/Applications",
                              home + "/Downloads"};
    // The default scopes (home, Applications, Library) hold all of them but Other.
    const QStringList byDefault{apps.tool, apps.util, apps.mine, apps.downloaded, apps.desk, apps.deep};
    struct Case
    {
        const char* what;
        std::function<std::optional<Search::SearchVolumes>()> volumes;
        QStringList spotlight, deep, shallow, listed;
    };
    const Case cases[] = {
        {"no volumes set: the query's default scopes, no scans",
         [] { return std::nullopt; },
         {},
         {},
         {},
         byDefault},
        {"the whole system volume: every applications folder and Downloads, not the Desktop",
         [] {
             return Search::SearchVolumes{{systemVolume(), {}}};
         },
         {root},
         allDeep,
         {},
         byDefault + QStringList{apps.other}},
        {"a subfolder of Applications: only it",
         [&] {
             return Search::SearchVolumes{{systemVolume(), {QUrl::fromLocalFile(utilities)}}};
         },
         {utilities},
         {utilities},
         {},
         {apps.util}},
        {"the Desktop: its top level scanned, the deeper one found by the query",
         [&] {
             return Search::SearchVolumes{{systemVolume(), {QUrl::fromLocalFile(desktop)}}};
         },
         {desktop},
         {},
         {desktop},
         {apps.desk, apps.deep}},
        {"a volume that is not mounted counts for nothing",
         [] {
             return Search::SearchVolumes{{"00000000-0000-4000-8000-000000000000", {}}};
         },
         {},
         {},
         {},
         byDefault},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Search* s = search();
        RecordingDelegate told;
        run(s, told, c.volumes());
        EXPECT_EQ(pathsOf(s->spotlightApplicationSearchDirectories()), c.spotlight);
        QStringList deep = c.deep;
        deep.sort();
        EXPECT_EQ(pathsOf(s->deepApplicationSearchDirectories()), deep);
        EXPECT_EQ(pathsOf(s->shallowApplicationSearchDirectories()), c.shallow);
        QStringList expected = c.listed;
        expected.sort();
        EXPECT_EQ(listed(s), expected);
        EXPECT_TRUE(told.allOnMainThread());
        s->removeDelegate(&told);
        Manager::destroy();
    }
}

TEST_F(ApplicationsSearchTest, AnApplicationFoundTwiceIsListedOnceAndSizedTwice)
{
    // The whole volume: the deep scan and the query both find Tool.
    Search* s = search();
    RecordingDelegate told;
    run(s, told, Search::SearchVolumes{{systemVolume(), {}}});
    EXPECT_EQ(listed(s).count(apps.tool), 1);
    std::vector<VTRLModelObjectPtr> updated;
    for (const RecordingDelegate::Message& message : told.messages())
        if (message.text == "update " + apps.tool)
            updated.push_back(message.object);
    ASSERT_EQ(updated.size(), 2u);
    EXPECT_NE(updated[0], updated[1]);
    EXPECT_TRUE(updated[0]->isEqual(updated[1]));

    // What the record holds: a numeric version as its text, and the size of what the
    // bundle holds.
    const VTRLApplicationBundlePtr tool = listedAt(s, apps.tool);
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->identifier(), "com.maker.Tool");
    EXPECT_EQ(tool->version(), "12");
    EXPECT_EQ(tool->versionsString(), "1.2");
    EXPECT_EQ(tool->displayName(), "Tool");
    const VTRLApplicationSizeCalculationOperation calculation;
    EXPECT_EQ(tool->filesize(), calculation.calculateSizeOfDirectoryAtURL(QUrl::fromLocalFile(apps.tool)));
    EXPECT_GT(tool->filesize().value_or(0), 0u);
}

TEST_F(ApplicationsSearchTest, AddingAnApplicationByURL)
{
    Search* s = search();
    const QUrl mail = QUrl::fromLocalFile(apps.mail);
    // Applications kept as mail attachments are listed only when asked for by name.
    EXPECT_EQ(s->addApplicationWithURL(mail, false), nullptr);
    const VTRLApplicationBundlePtr forced = s->addApplicationWithURL(mail, true);
    ASSERT_TRUE(forced);
    EXPECT_EQ(forced->url(), mail);
    // A folder's URL with its trailing "/" is stored without it.
    const VTRLApplicationBundlePtr slashed =
        s->addApplicationWithURL(QUrl("file://" + apps.desk + "/"), false);
    ASSERT_TRUE(slashed);
    EXPECT_EQ(slashed->url().toString(), "file://" + apps.desk);
    // A bundle without an Info.plist: no identifier or versions, its file name shown.
    const QString bare = fx.mkdir(fx.path("/Opt/Bare.app"));
    const VTRLApplicationBundlePtr plain = s->addApplicationWithURL(QUrl::fromLocalFile(bare), false);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->identifier().isEmpty());
    EXPECT_TRUE(plain->version().isEmpty());
    EXPECT_FALSE(plain->displayName().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return queueIdle(); }));
    QStringList expected{apps.desk, bare, apps.mail};
    expected.sort();
    EXPECT_EQ(listed(s), expected);
}

TEST_F(ApplicationsSearchTest, SizesCountFilesAndLinksWithoutFollowingThem)
{
    const QString app = fx.makeApplication(fx.path("/Opt"), "Sized", "com.maker.Sized");
    // Exactly known contents: the Info.plist and executable are replaced.
    QDir(app + "/Contents").removeRecursively();
    fx.writeFile(app + "/Contents/MacOS/Sized", QByteArray(1000, 'x'));
    fx.writeFile(app + "/Contents/Resources/.hidden", QByteArray(20, 'x'));
    fx.writeFile(app + "/Contents/Resources/en.lproj/Strings.strings", QByteArray(300, 'x'));
    const QString outside = fx.writeFile(fx.base() + "/big", QByteArray(100000, 'x'));
    ASSERT_TRUE(QFile::link(outside, app + "/Contents/Resources/big"));
    ASSERT_TRUE(QFile::link(fx.root(), app + "/Contents/Resources/root"));
    const quint64 links = quint64(outside.toUtf8().size() + fx.root().toUtf8().size());

    struct Case
    {
        const char* what;
        QString path;
        quint64 size;
    };
    const Case cases[] = {
        {"files, hidden ones too, and links as themselves; folders nothing", app, 1000 + 20 + 300 + links},
        {"nothing there", fx.path("/Opt/Missing.app"), 0},
    };
    const VTRLApplicationSizeCalculationOperation calculation;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(calculation.calculateSizeOfDirectoryAtURL(QUrl::fromLocalFile(c.path)), c.size);
    }

    // Through the search: stored on the record and told to the delegates.
    Search* s = search();
    RecordingDelegate told;
    s->addDelegate(&told);
    const VTRLApplicationBundlePtr sized = s->addApplicationWithURL(QUrl::fromLocalFile(app), false);
    ASSERT_TRUE(waitUntil([&] { return told.count("update") == 1; }));
    EXPECT_EQ(sized->filesize(), cases[0].size);
    EXPECT_TRUE(told.allOnMainThread());
    s->removeDelegate(&told);
}

TEST_F(ApplicationsSearchTest, LiveChangesInAListedFolder)
{
    Search* s = search();
    RecordingDelegate told;
    const QString applications = fx.path("/Applications");
    run(s, told, Search::SearchVolumes{{systemVolume(), {QUrl::fromLocalFile(applications)}}});
    EXPECT_EQ(listed(s), QStringList({apps.tool, apps.util}));

    const QString added = moveInApplication(applications + "/Games", "New");
    ASSERT_TRUE(waitUntil([&] { return told.count("add " + added) == 1; }));

    // Gone from disk: removed, unless its related files were found (the pane still
    // offers what it left behind).
    const VTRLApplicationBundlePtr util = listedAt(s, apps.util);
    ASSERT_TRUE(util);
    auto leftBehind = std::make_shared<VTRLRelatedFile>();
    leftBehind->setURL(QUrl::fromLocalFile(fx.homePath("Library/Preferences/com.maker.Util.plist")));
    util->setRelatedFiles(VTRLApplicationBundle::RelatedFiles{leftBehind});
    ASSERT_TRUE(QDir(apps.util).removeRecursively());
    ASSERT_TRUE(QDir(added).removeRecursively());
    ASSERT_TRUE(waitUntil([&] { return told.count("remove " + added) == 1; }));
    EXPECT_EQ(listed(s), QStringList({apps.tool, apps.util}));
}

TEST_F(ApplicationsSearchTest, LiveChangesOnAWholeVolume)
{
    Search* s = search();
    RecordingDelegate told;
    run(s, told, Search::SearchVolumes{{systemVolume(), {}}});
    ASSERT_TRUE(listed(s).contains(apps.other));

    // Followed: the deep-scan folders whole, and the folders holding applications found.
    const QString inDeep = moveInApplication(fx.homePath("Applications/Games"), "Game");
    const QString beside = moveInApplication(fx.path("/Opt"), "Beside");
    // Not followed: anywhere else on the volume, up to the next run. Made before the
    // last change that is seen, so its report would have come by then.
    const QString far = moveInApplication(fx.path("/Elsewhere"), "Far");
    const QString marker = moveInApplication(fx.homePath("Downloads"), "Marker");
    ASSERT_TRUE(waitUntil([&] {
        return told.count("add " + inDeep) == 1 && told.count("add " + beside) == 1 &&
               told.count("add " + marker) == 1;
    }));
    EXPECT_EQ(told.count("add " + far), 0);

    ASSERT_TRUE(QDir(inDeep).removeRecursively());
    ASSERT_TRUE(QDir(apps.other).removeRecursively());
    ASSERT_TRUE(waitUntil(
        [&] { return told.count("remove " + inDeep) == 1 && told.count("remove " + apps.other) == 1; }));

    // The next run finds what appeared elsewhere.
    s->stopSearch();
    s->startSearch();
    ASSERT_TRUE(waitUntil([&] { return complete(s, told) && listed(s).contains(far); }));
}

TEST_F(ApplicationsSearchTest, EqualSearchVolumesChangeNothingAndNewOnesDropWhatTheyLeaveOut)
{
    Search* s = search();
    RecordingDelegate told;
    const QUrl applications = QUrl::fromLocalFile(fx.path("/Applications"));
    const QUrl desktop = QUrl::fromLocalFile(fx.homePath("Desktop"));
    run(s, told, Search::SearchVolumes{{systemVolume(), {applications, desktop}}});
    EXPECT_EQ(listed(s), QStringList({apps.tool, apps.util, apps.desk, apps.deep}));
    // Listed by name from outside the search folders.
    ASSERT_TRUE(s->addApplicationWithURL(QUrl::fromLocalFile(apps.other), true));
    ASSERT_TRUE(waitUntil([&] { return queueIdle(); }));
    ASSERT_TRUE(serveWhatIsQueued());

    told.clear();
    s->setSearchVolumes(Search::SearchVolumes{{systemVolume(), {applications, desktop}}});
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_TRUE(told.log().isEmpty());

    // Dropping the Desktop: its applications, and the one from outside, go at once; the
    // search runs again.
    s->setSearchVolumes(Search::SearchVolumes{{systemVolume(), {applications}}});
    EXPECT_EQ(listed(s), QStringList({apps.tool, apps.util}));
    ASSERT_TRUE(waitUntil([&] { return told.count("willStart") == 1 && complete(s, told); }));
    EXPECT_EQ(listed(s), QStringList({apps.tool, apps.util}));
    EXPECT_EQ(told.count("remove"), 3);
}

namespace {

// A size calculation that runs until it is cancelled or let go, counting its runs.
class HeldCalculation : public VTRLApplicationSizeCalculationOperation
{
public:
    struct Shared
    {
        std::atomic<int> starts{0};
        platform::Latch started;
        platform::Latch release;
    };
    HeldCalculation(VTRLApplicationBundlePtr application, SizeHandler handler, std::shared_ptr<Shared> shared)
        : VTRLApplicationSizeCalculationOperation(std::move(application), std::move(handler)),
          m_shared(std::move(shared))
    {}
    std::shared_ptr<Operation> copy() const override
    {
        return std::shared_ptr<Operation>(new HeldCalculation(*this));
    }
    quint64 calculateSizeOfDirectoryAtURL(const QUrl&) const override
    {
        ++m_shared->starts;
        m_shared->started.open();
        while (!isCancelled() && !m_shared->release.isOpen())
            m_shared->release.waitFor(std::chrono::milliseconds(1));
        return 42;
    }

private:
    HeldCalculation(const HeldCalculation& other) = default;
    std::shared_ptr<Shared> m_shared;
};

} // namespace

TEST_F(ApplicationsSearchTest, ASizeCalculationGivesWayToAnAddedOperationButNotToABlock)
{
    struct Case
    {
        const char* what;
        bool asOperation;
        int starts;
    };
    const Case cases[] = {
        {"an operation: cancelled, no size from that run, started again behind it", true, 2},
        {"a block: runs after it, nothing cancelled", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Search* s = search();
        auto application = std::make_shared<VTRLApplicationBundle>();
        application->setURL(QUrl::fromLocalFile(apps.tool));
        auto shared = std::make_shared<HeldCalculation::Shared>();
        std::atomic<int> reports{0};
        std::atomic<int> startsWhenOtherRan{-1};
        auto calculation = std::make_shared<HeldCalculation>(
            application, [&](const VTRLApplicationBundlePtr&) { ++reports; }, shared);
        s->startOperation(calculation);
        shared->started.wait();
        auto other = [&] { startsWhenOtherRan = shared->starts.load(); };
        if (c.asOperation)
            s->startOperation(std::make_shared<platform::BlockOperation>(other));
        else
            s->operationQueue()->addOperationWithBlock(other);
        EXPECT_EQ(calculation->isCancelled(), c.asOperation);
        shared->release.open();
        ASSERT_TRUE(waitUntil([&] { return queueIdle(); }));
        EXPECT_EQ(shared->starts.load(), c.starts);
        EXPECT_EQ(startsWhenOtherRan.load(), 1);
        EXPECT_EQ(reports.load(), 1);
        EXPECT_EQ(application->filesize(), 42u);
        Manager::destroy();
    }
}

TEST_F(ApplicationsSearchTest, ThePrioritisedApplicationsAreSizedFirstAndStoppingLeavesSizesToFinish)
{
    Search* s = search();
    RecordingDelegate told;
    s->addDelegate(&told);
    // Hold the serial queue so that the calculations wait.
    platform::Latch started, release;
    s->operationQueue()->addOperationWithBlock([&] {
        started.open();
        release.wait();
    });
    started.wait();
    const VTRLApplicationBundlePtr tool = s->addApplicationWithURL(QUrl::fromLocalFile(apps.tool), false);
    const VTRLApplicationBundlePtr util = s->addApplicationWithURL(QUrl::fromLocalFile(apps.util), false);
    const VTRLApplicationBundlePtr mine = s->addApplicationWithURL(QUrl::fromLocalFile(apps.mine), false);
    auto priorities = [&] {
        QStringList texts;
        for (const std::shared_ptr<platform::Operation>& operation : s->operations())
            if (const auto calc =
                    std::dynamic_pointer_cast<VTRLApplicationSizeCalculationOperation>(operation))
                texts << calc->application()->filename() + u'=' + QString::number(calc->queuePriority());
        return texts;
    };
    EXPECT_EQ(priorities(), QStringList({"Tool.app=-8", "Util.app=-8", "Mine.app=-8"}));
    s->setPriorizedApplications({util});
    EXPECT_EQ(priorities(), QStringList({"Tool.app=-8", "Util.app=-4", "Mine.app=-8"}));
    s->setPriorizedApplications({});
    EXPECT_EQ(priorities(), QStringList({"Tool.app=-8", "Util.app=-8", "Mine.app=-8"}));
    s->setPriorizedApplications({mine});

    // Stopping the search cancels its other work but not the sizes.
    s->stopSearch(false);
    release.open();
    ASSERT_TRUE(waitUntil([&] { return told.count("update") == 3; }));
    QStringList order;
    for (const RecordingDelegate::Message& message : told.messages())
        if (message.text.startsWith("update "))
            order << message.text;
    EXPECT_EQ(order, QStringList({"update " + apps.mine, "update " + apps.tool, "update " + apps.util}));
    s->removeDelegate(&told);
}

namespace {

// Stops itself, on the main thread, from inside the removal pass of a query update: the
// update's handler is then waiting for the main thread, and the stop for the query lock.
class SelfStoppingSearch : public VTRLApplicationsSearchController
{
public:
    using VTRLApplicationsSearchController::VTRLApplicationsSearchController;
    std::atomic<bool> stoppedInPass{false};

protected:
    void removeVanishedApplications(const QList<VTRLApplicationBundlePtr>& candidates) override
    {
        stopSearch(true);
        stoppedInPass = true;
        VTRLApplicationsSearchController::removeVanishedApplications(candidates);
    }
};

} // namespace

TEST_F(ApplicationsSearchTest, StoppingOnTheMainThreadDuringARemovalPassReturns)
{
    auto* s = search<SelfStoppingSearch>();
    RecordingDelegate told;
    run(s, told, Search::SearchVolumes{{systemVolume(), {QUrl::fromLocalFile(fx.path("/Applications"))}}});
    told.clear();
    ASSERT_TRUE(QDir(apps.util).removeRecursively());
    ASSERT_TRUE(waitUntil([&] { return s->stoppedInPass.load() && told.count("remove " + apps.util) == 1; }));
    EXPECT_EQ(told.count("stop"), 1);
    EXPECT_EQ(listed(s), QStringList({apps.tool}));
    s->removeDelegate(&told);
}

// A run that found an application before a batch delete removed it does not list it when
// it publishes; the same application installed again later is listed.
TEST_F(ApplicationsSearchTest, AnApplicationDeletedWhileARunIsUnderWayIsNotListed)
{
    Search* s = search();
    RecordingDelegate told;
    s->addDelegate(&told);
    s->setSearchVolumes(
        Search::SearchVolumes{{systemVolume(), {QUrl::fromLocalFile(fx.path("/Applications"))}}});
    // The scan and the query's first pass both find Util: each holds once its record is
    // made, until the bundle was deleted.
    const QUrl util = QUrl::fromLocalFile(apps.util);
    HeldRun held;
    s->setWillListApplicationHookForTesting([util, held](const QUrl& url) {
        if (url == util) {
            held.started->open();
            held.release->wait();
        }
    });
    s->startSearch();
    held.started->wait();
    ASSERT_TRUE(QDir(apps.util).removeRecursively());
    held.release->open();
    ASSERT_TRUE(waitUntil([&] { return complete(s, told); }));
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_EQ(told.count("add " + apps.util), 0);
    EXPECT_EQ(listed(s), QStringList({apps.tool}));

    // Nothing of the dropped record is kept that would keep the application out later.
    ASSERT_EQ(fx.makeApplication(fx.path("/Applications/Utilities"), "Util", "com.maker.Util"), apps.util);
    ASSERT_TRUE(s->addApplicationWithURL(util, false));
    EXPECT_TRUE(listed(s).contains(apps.util));
    s->setWillListApplicationHookForTesting({});
    s->removeDelegate(&told);
}

namespace {

// Runs the work handed to the thread it was made on.
class ThreadRunner : public QObject
{
public:
    bool event(QEvent* event) override { return platform::WorkEvent::handle(event) || QObject::event(event); }
};

} // namespace

// Once the live query was stopped as the search is let go, an update whose removal pass
// was on its way to the main thread removes nothing.
TEST_F(ApplicationsSearchTest, ARemovalPassOnItsWayWhenTheSourcesStopRemovesNothing)
{
    Search* s = search();
    RecordingDelegate told;
    run(s, told, Search::SearchVolumes{{systemVolume(), {QUrl::fromLocalFile(fx.path("/Applications"))}}});
    ASSERT_EQ(listed(s), QStringList({apps.tool, apps.util}));

    // Renamed: one update adds the new name and removes the old. Its handler holds on
    // the addition, before its removal pass, on the query's thread.
    const QString renamed = fx.path("/Applications/Utilities/Renamed.app");
    auto holding = std::make_shared<std::atomic<bool>>(true);
    HeldRun held;
    std::atomic<QObject*> onQueryThread{nullptr};
    s->setWillListApplicationHookForTesting([&onQueryThread, renamed, holding, held](const QUrl& url) {
        if (url.toLocalFile() == renamed && holding->exchange(false)) {
            onQueryThread = new ThreadRunner;
            held.started->open();
            held.release->wait();
        }
    });
    ASSERT_TRUE(QDir().rename(apps.util, renamed));
    held.started->wait();
    // The main thread serves nothing from here until the sources stopped: the pass is
    // handed to it meanwhile, or right after.
    held.release->open();
    s->stopEventSources();
    // Served once the handler has returned from its pass.
    platform::Latch handled;
    QObject* runner = onQueryThread.load();
    platform::WorkEvent::post(runner, [&handled, runner] {
        runner->deleteLater();
        handled.open();
    });
    handled.wait();
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_EQ(told.count("remove " + apps.util), 0);
    EXPECT_TRUE(listed(s).contains(apps.util));
    s->setWillListApplicationHookForTesting({});
    s->removeDelegate(&told);
}
