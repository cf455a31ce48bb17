#include "core/search/VTRLPathSearchControllerManager.h"
#include "core/search/VTRLAppDataSearchController.h"
#include "core/search/VTRLKernelExtensionsSearchController.h"
#include "core/search/VTRLLogFilesSearchController.h"
#include "core/search/engine/VTRLFilesystemWatcher.h"
#include "core/search/engine/VTRLPathSearchOperationQueue.h"

#include "tests/core/search/SearchTestKit.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include "core/icons/VTRLIconCache.h"
#include "core/protection/VTRLBlacklistManager.h"
#include "core/protection/VTRLPathProtectionRevisor.h"
#include "core/protection/VTRLSystemPathProtectionManager.h"
#include "core/support/community/CommunityService.h"
#include "core/volumes/VTRLVolumeManager.h"

#include "platform/proc/Latch.h"
#include "platform/proc/MainQueue.h"
#include "platform/proc/OperationQueue.h"
#include "platform/proc/WorkEvent.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

using Manager = VTRLPathSearchControllerManager;

class ThirdScriptedSearch : public ScriptedSearch
{
public:
    using ScriptedSearch::ScriptedSearch;
};

class SearchManagerTest : public testing::Test
{
protected:
    ~SearchManagerTest() override { Manager::destroy(); }

    template <class T> T* controller() { return VTRLBasePathSearchController::controller<T>(); }

    FixtureTree fixture;
    ScopedEnvironment noService{kVTRLCommunityServiceURLEnvironment, std::nullopt};
};

} // namespace

TEST_F(SearchManagerTest, OneControllerPerClassMadeOnTheMainThreadWithTheSharedQueueAndCache)
{
    Manager* manager = Manager::manager();
    EXPECT_EQ(Manager::manager(), manager);

    ScriptedSearch* search = controller<ScriptedSearch>();
    EXPECT_EQ(controller<ScriptedSearch>(), search);
    EXPECT_EQ(manager->preparedPathSearchControllerOfClass<ScriptedSearch>(), search);
    // A subclass has a controller of its own, of its own class.
    ScriptedSearch* other = controller<OtherScriptedSearch>();
    EXPECT_NE(other, search);
    EXPECT_NE(dynamic_cast<OtherScriptedSearch*>(other), nullptr);
    EXPECT_EQ(dynamic_cast<OtherScriptedSearch*>(search), nullptr);

    // Asked for elsewhere first, it is still made on the main thread.
    ScriptedSearch* third = nullptr;
    ASSERT_TRUE(runOffMainThread([&] { third = controller<ThirdScriptedSearch>(); }));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->thread(), QCoreApplication::instance()->thread());
    EXPECT_EQ(controller<ThirdScriptedSearch>(), third);

    for (VTRLBasePathSearchController* made : {static_cast<VTRLBasePathSearchController*>(search),
                                               static_cast<VTRLBasePathSearchController*>(other),
                                               static_cast<VTRLBasePathSearchController*>(third)}) {
        EXPECT_EQ(made->operationQueue(), manager->ioOperationQueue());
        EXPECT_EQ(made->iconCache(), manager->iconCache());
    }
    EXPECT_EQ(manager->ioOperationQueue()->maxConcurrentOperationCount(), 1);
    EXPECT_EQ(manager->iconCache()->maximumCacheSize(), 50u);
    EXPECT_TRUE(manager->iconCache()->lazyLoading());
    EXPECT_EQ(VTRLVolumeManager::volumeManager()->iconCache(), manager->iconCache());
}

TEST_F(SearchManagerTest, ItsRevisorIsSharedAndLoadsItsListsBeforeTheFirstSearch)
{
    fixture.mkdir(fixture.path("/System"));
    Manager::manager();
    VTRLPathProtectionRevisor* revisor = VTRLPathProtectionRevisor::revisor();
    ASSERT_NE(revisor, nullptr);

    std::atomic<bool> loadedFirst{false};
    ScriptedSearch* search = controller<ScriptedSearch>();
    search->setScript(
        [&](ScriptedSearch&) { loadedFirst = revisor->systemPathProtectionManager()->loaded(); });
    RecordingDelegate delegate;
    search->addDelegate(&delegate);
    search->startSearch();
    ASSERT_TRUE(waitUntil([&] { return delegate.count("stop") == 1; }));
    EXPECT_TRUE(loadedFirst);
    // Protected system paths are held back by every search.
    search->addResult(pathResult(fixture.path("/System")));
    EXPECT_TRUE(search->results().empty());

    Manager::destroy();
    EXPECT_EQ(VTRLPathProtectionRevisor::revisor(), nullptr);
}

TEST_F(SearchManagerTest, DestroyingStopsEverySearchAndTellsItsDelegates)
{
    ScriptedSearch* running = controller<ScriptedSearch>();
    ScriptedSearch* finished = controller<OtherScriptedSearch>();
    RecordingDelegate runningTold, finishedTold;
    running->addDelegate(&runningTold);
    finished->addDelegate(&finishedTold);

    finished->setScript(ScriptedSearch::adding({"/r/a"}));
    finished->startSearch();
    ASSERT_TRUE(waitUntil([&] { return finishedTold.count("stop") == 1; }));
    // A long run ends through its own flag when it is stopped (raised here only once the
    // stop waits for the run: a run that ends by itself first would tell of its own end).
    HeldRun run;
    running->setScript(ScriptedSearch::holding(run));
    running->setStopHook(
        [release = run.release] { platform::MainQueue::async([release] { release->open(); }); });
    running->startSearch();
    run.started->wait();

    Manager::destroy();
    EXPECT_TRUE(run.release->isOpen());
    EXPECT_EQ(runningTold.log(), QStringList({"willStart", "stop"}));
    EXPECT_EQ(finishedTold.log(), QStringList({"willStart", "add /r/a", "stop", "stop"}));
    EXPECT_TRUE(runningTold.allOnMainThread());
}

TEST_F(SearchManagerTest, TerminationStopsTheSearchesAndEndsTheQueuesWork)
{
    Manager* manager = Manager::manager();
    ScriptedSearch* search = controller<ScriptedSearch>();
    RecordingDelegate told;
    search->addDelegate(&told);

    // A pane's long task holds the queue until it is cancelled; more waits behind it.
    platform::Latch started;
    std::atomic<platform::Operation*> self{nullptr};
    std::atomic<bool> waitingRan{false};
    auto task = std::make_shared<platform::BlockOperation>([&] {
        started.open();
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!self.load()->isCancelled() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    self = task.get();
    manager->ioOperationQueue()->addOperation(task);
    manager->ioOperationQueue()->addOperationWithBlock([&] { waitingRan = true; });
    started.wait();

    // What the application says as it quits.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_EQ(manager->ioOperationQueue()->operationCount(), 0);
    EXPECT_FALSE(waitingRan);
    EXPECT_EQ(told.log(), QStringList({"stop"}));
    // Still the shared manager; destroying it later stops nothing twice.
    EXPECT_EQ(Manager::manager(), manager);
    Manager::destroy();
    EXPECT_EQ(told.log(), QStringList({"stop"}));
}

namespace {

// Made after the searches a test looks at, it is let go after them: its
// stopEventSources() runs once theirs did, before any controller's last cancel.
class LetGoProbe : public VTRLBasePathSearchController
{
public:
    using VTRLBasePathSearchController::VTRLBasePathSearchController;
    std::function<void()> whenLetGo;

    void stopEventSources() override
    {
        VTRLBasePathSearchController::stopEventSources();
        if (whenLetGo)
            whenLetGo();
    }
};

// A search with a watcher of its own, and an item whose change it acts on.
struct Watched
{
    VTRLBasePathSearchController* search = nullptr;
    VTRLFilesystemWatcher* watcher = nullptr;
    VTRLFilesystemWatcherDelegate* delegate = nullptr;
    QUrl item;
};

// A report handed over as the watcher's own thread hands it: posted from another thread,
// for the watcher, to the main thread. Returns once the main thread has handled it.
void reportFromAnotherThread(const Watched& watched)
{
    platform::Latch handled;
    std::thread reporter([&] {
        platform::WorkEvent::post(watched.watcher, [&] {
            watched.delegate->filesystemWatcherDidWatchFilesystemEventInDirectory(watched.watcher, {},
                                                                                  watched.item);
            handled.open();
        });
    });
    reporter.join();
    handled.wait();
}

} // namespace

// When the manager lets its controllers go, a watcher report that reaches a search after
// its sources were stopped queues no work for it: the last cancel would miss that work,
// which would then run on a destroyed search.
TEST_F(SearchManagerTest, AReportAfterASearchWasLetGoQueuesNoWork)
{
    struct Case
    {
        const char* search;
        std::function<Watched()> make; // through the manager, its watcher running
    };
    const QList<Case> cases = {
        {"an item-folder search (logs)",
         [this] {
             auto* logs = controller<VTRLLogFilesSearchController>();
             return Watched{logs, logs->filesystemWatcher(), logs,
                            QUrl::fromLocalFile(fixture.homePath("Library/Logs/new.log"))};
         }},
        {"the kernel extensions search",
         [this] {
             auto* extensions = controller<VTRLKernelExtensionsSearchController>();
             return Watched{extensions, extensions->filesystemWatcher(), extensions,
                            VTRLKernelExtensionsSearchController::searchDirectoryURLs().constFirst()};
         }},
        {"the App Data search",
         [this] {
             auto* appData = controller<VTRLAppDataSearchController>();
             RecordingDelegate told;
             // Its watcher starts with its first run.
             EXPECT_TRUE(runUntilStopped(*appData, told));
             appData->removeDelegate(&told);
             EXPECT_TRUE(appData->filesystemWatcher()->isWatching());
             return Watched{appData, appData->filesystemWatcher(), appData,
                            VTRLAppDataSearchController::containerURL()};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        const Watched watched = c.make();
        ASSERT_TRUE(watched.watcher->isWatching());
        platform::OperationQueue* queue = Manager::manager()->ioOperationQueue().get();
        auto* probe = controller<LetGoProbe>();

        bool probed = false;
        bool watching = true;
        std::size_t recorded = 0;
        int queued = 0;
        probe->whenLetGo = [&] {
            probed = true;
            watching = watched.watcher->isWatching();
            // Work queued now would wait behind this.
            platform::Latch release;
            auto holder = std::make_shared<platform::BlockOperation>([&release] { release.wait(); });
            queue->addOperation(holder);
            reportFromAnotherThread(watched);
            recorded = watched.search->operations().size();
            queued = queue->operationCount();
            release.open();
            holder->waitUntilFinished();
        };
        Manager::destroy();
        ASSERT_TRUE(probed);
        EXPECT_FALSE(watching);
        EXPECT_EQ(recorded, 0u);
        EXPECT_EQ(queued, 1); // the holder alone
    }
}
