/*
 * These tests drive a scripted search through its public calls and compare what its delegates,
 * signals and result set show afterwards. A run started on the main thread goes to a serial queue,
 * one started elsewhere runs in place, and either way the delegates' messages travel to the main
 * thread as queued events. So a test acts, lets the queue finish, serves the main thread and only
 * then compares logs. Latches hold a run open where the moment of a call matters. The last fixture
 * adds a shared revisor, whose excluded folders decide which found results are published.
 */
#include "core/search/VTRLPathSearchController.h"
#include "core/search/engine/VTRLPathSearchOperationQueue.h"

#include "tests/core/search/SearchTestKit.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include "core/protection/VTRLDirectoryExclusionManager.h"
#include "core/protection/VTRLPathProtectionRevisor.h"
#include "core/support/community/CommunityService.h"

#include "platform/proc/MainQueue.h"
#include "platform/proc/OperationQueue.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Holds one search, its queue and a delegate registered from the start, and notes each change of
// the running flag with the thread it happened on. The members are built in the order declared, so
// the queue exists before the search that is given it.
class PathSearchTest : public testing::Test
{
protected:
    PathSearchTest()
    {
        // One operation at a time: a second run must wait until a held first one has ended, which
        // the test of overlapping runs builds on.
        queue->setMaxConcurrentOperationCount(1);
        search->addDelegate(&delegate);
        // A direct connection calls the lambda on the thread that emits, so currentThread() names
        // the thread that changed the flag. A queued one would name the search's own thread
        // instead. That thread need not be the main one, hence the lock.
        QObject::connect(
            search.get(), &VTRLPathSearchController::isRunningChanged, search.get(),
            [this](bool running) {
                const std::lock_guard lock(m_flagLock);
                flagChanges.push_back({running, QThread::currentThread()});
            },
            Qt::DirectConnection);
    }
    // Runs before any member is destroyed, so no operation is left that could still use the
    // search, the delegate or the list of flag changes.
    ~PathSearchTest() override { queue->waitUntilAllOperationsAreFinished(); }

    // Serves the main thread until the queue is idle and what the search handed to the
    // main thread has arrived.
    void settle()
    {
        // The order matters: a run posts messages up to its end, so events served before the queue
        // is idle could miss the last of them. A failed assertion below leaves only settle(), not
        // the test that called it.
        queue->waitUntilAllOperationsAreFinished();
        ASSERT_TRUE(serveWhatIsQueued());
    }

    struct FlagChange
    {
        bool running;
        QThread* thread;
    };
    // Returns a copy, so a caller can walk through it without holding the lock.
    std::vector<FlagChange> changesOfRunning() const
    {
        const std::lock_guard lock(m_flagLock);
        return flagChanges;
    }

    std::shared_ptr<VTRLPathSearchOperationQueue> queue = std::make_shared<VTRLPathSearchOperationQueue>();
    RecordingDelegate delegate;
    std::unique_ptr<ScriptedSearch> search = std::make_unique<ScriptedSearch>(queue, nullptr);

private:
    mutable std::mutex m_flagLock;
    std::vector<FlagChange> flagChanges;
};

} // namespace

// Takes a search through starts, stops and invalidations from each state, and checks how often it
// really ran, what the delegates heard and when didRun flipped.
TEST_F(PathSearchTest, LifeCycle)
{
    // Each run finds /r/a; a run after a stop finds it again and publishes nothing new.
    struct Case
    {
        const char* state;
        QStringList steps;
        int runs;
        QStringList told;
        // The values didRunChanged announced, in order (bindings watch the flag).
        std::vector<bool> didRunChanges;
    };
    // In "stopped", the first run gives willStart, add and stop, and the explicit stop tells a
    // second "stop" although nothing runs. The next start runs again but adds nothing, as /r/a is
    // still published, and didRun stays true, so it is announced once. Invalidating instead
    // withdraws /r/a without a "stop" and resets didRun, so the rerun adds it again and the flag
    // goes true, false, true. A start after a finished run does nothing.
    const Case cases[] = {
        {"never run", {"start"}, 1, {"willStart", "add /r/a", "stop"}, {true}},
        {"finished", {"start", "start"}, 1, {"willStart", "add /r/a", "stop"}, {true}},
        {"stopped",
         {"start", "stop", "start"},
         2,
         {"willStart", "add /r/a", "stop", "stop", "willStart", "stop"},
         {true}},
        {"invalidated",
         {"start", "invalidate", "start"},
         2,
         {"willStart", "add /r/a", "stop", "remove /r/a", "willStart", "add /r/a", "stop"},
         {true, false, true}},
        {"stopped while idle", {"stop", "start"}, 1, {"stop", "willStart", "add /r/a", "stop"}, {true}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.state);
        ScriptedSearch fresh(queue, nullptr);
        RecordingDelegate told;
        fresh.addDelegate(&told);
        std::mutex didRunLock;
        std::vector<bool> didRunChanges;
        // Direct for the same reason as in the fixture: the value is noted at the moment of the
        // change, on whichever thread makes it.
        QObject::connect(
            &fresh, &VTRLPathSearchController::didRunChanged, &fresh,
            [&](bool didRun) {
                const std::lock_guard lock(didRunLock);
                didRunChanges.push_back(didRun);
            },
            Qt::DirectConnection);
        fresh.setScript(ScriptedSearch::adding({"/r/a"}));
        for (const QString& step : test.steps) {
            if (step == "start")
                fresh.startSearch();
            else if (step == "stop")
                fresh.stopSearch();
            else
                fresh.invalidate();
            // Each step meets an idle search whose earlier messages have arrived, so the order of
            // the log does not depend on timing.
            settle();
        }
        EXPECT_EQ(fresh.runs(), test.runs);
        EXPECT_EQ(told.log(), test.told);
        EXPECT_TRUE(told.allOnMainThread());
        EXPECT_FALSE(fresh.isRunning());
        EXPECT_TRUE(fresh.didRun());
        const std::lock_guard lock(didRunLock);
        EXPECT_EQ(didRunChanges, test.didRunChanges);
    }
}

// Covers both moments at which a start can come too early: right after the first, when the
// operation may still be waiting in the queue, and once its script has surely begun. Neither adds
// an operation or a second "willStart".
TEST_F(PathSearchTest, AStartWhileRunningIsIgnored)
{
    HeldRun run;
    search->setScript(ScriptedSearch::holding(run));
    search->startSearch();
    search->startSearch();
    EXPECT_EQ(search->operations().size(), 1u);
    EXPECT_TRUE(search->isRunning());
    run.started->wait();
    search->startSearch();
    EXPECT_EQ(search->operations().size(), 1u);
    run.release->open();
    settle();
    EXPECT_EQ(search->runs(), 1);
    EXPECT_FALSE(search->isRunning());
    EXPECT_TRUE(search->operations().empty());
    EXPECT_EQ(delegate.log(), QStringList({"willStart", "stop"}));
}

TEST_F(PathSearchTest, DelegatesHearARunInOrderOnTheMainThreadWhereverItRan)
{
    const auto script = [](ScriptedSearch& s) {
        for (const char* path : {"/r/a", "/r/b", "/r/c"})
            s.addResult(pathResult(path));
        // A new object, equal to the one added above: results are matched by equality, not by
        // pointer.
        s.removeResult(pathResult("/r/b"));
    };
    const QStringList told = {"willStart", "add /r/a", "add /r/b", "add /r/c", "remove /r/b", "stop"};

    // Started on the main thread: the run goes to the serial queue.
    search->setScript(script);
    search->startSearch();
    settle();
    EXPECT_EQ(delegate.log(), told);
    EXPECT_TRUE(delegate.allOnMainThread());
    QThread* const main = QThread::currentThread();
    auto changes = changesOfRunning();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_TRUE(changes[0].running);
    EXPECT_FALSE(changes[1].running);
    // The script ran on the queue, yet both changes of the flag belong to the main thread when the
    // search was started there.
    EXPECT_EQ(changes[0].thread, main);
    EXPECT_EQ(changes[1].thread, main);

    // Started elsewhere: it runs there, and the delegates still hear it on the main thread,
    // in order; the flag changes on the running thread.
    ScriptedSearch inlineSearch(queue, nullptr);
    RecordingDelegate inlineTold;
    inlineSearch.addDelegate(&inlineTold);
    inlineSearch.setScript(script);
    QThread* runner = nullptr;
    // Needs no lock: both changes are made on the runner thread, and the list is read after
    // runOffMainThread() has returned.
    std::vector<QThread*> flagThreads;
    QObject::connect(
        &inlineSearch, &VTRLPathSearchController::isRunningChanged, &inlineSearch,
        [&flagThreads](bool) { flagThreads.push_back(QThread::currentThread()); }, Qt::DirectConnection);
    ASSERT_TRUE(runOffMainThread([&] {
        runner = QThread::currentThread();
        inlineSearch.startSearch();
    }));
    // Serving events is enough here, without waiting for the queue: the run was over when
    // startSearch() returned on the other thread.
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_EQ(inlineTold.log(), told);
    EXPECT_TRUE(inlineTold.allOnMainThread());
    EXPECT_EQ(flagThreads, (std::vector<QThread*>{runner, runner}));
    EXPECT_TRUE(inlineSearch.operations().empty());
    EXPECT_FALSE(inlineSearch.isRunning());
}

// The late end of a run that was already stopped must not clear the running flag or tell a "stop"
// while its successor is under way.
TEST_F(PathSearchTest, AStoppedRunEndingBehindANewerOneLeavesItRunning)
{
    HeldRun first, second;
    search->setScript(ScriptedSearch::holding(first));
    search->startSearch();
    first.started->wait();
    // The announcement of the first run reaches the delegates before the pane closes.
    ASSERT_TRUE(serveWhatIsQueued());
    // Fetched before the stop, so that the test can later wait for exactly this run, after another
    // has been started.
    const auto firstOperation = search->operations().at(0);

    // The pane closes without waiting and opens again at once.
    search->stopSearch(false);
    // The flag drops with the stop itself, although the script of the first run is still held at
    // its latch.
    EXPECT_FALSE(search->isRunning());
    search->setScript(ScriptedSearch::holding(second));
    search->startSearch();
    EXPECT_TRUE(search->isRunning());

    first.release->open();
    firstOperation->waitUntilFinished();
    // The serial queue lets the second run begin only after the first has left it, so this latch
    // opens no earlier than the release above.
    ASSERT_TRUE(second.started->waitFor(std::chrono::seconds(30)));
    EXPECT_TRUE(search->isRunning()) << "the first run's end must not end the second";
    EXPECT_EQ(delegate.count("stop"), 1);

    second.release->open();
    settle();
    EXPECT_FALSE(search->isRunning());
    EXPECT_EQ(search->runs(), 2);
    // The first "stop" comes from stopSearch(), the second from the end of the second run. The end
    // of the first run adds none, even after settle() has served all that was queued.
    EXPECT_EQ(delegate.log(), QStringList({"willStart", "stop", "willStart", "stop"}));
    std::vector<bool> flags;
    for (const FlagChange& change : changesOfRunning())
        flags.push_back(change.running);
    EXPECT_EQ(flags, (std::vector<bool>{true, false, true, false}));
}

// Follows the identity of results: equal objects count as one, null and unknown ones are ignored,
// and a removal hands out the very object that was announced.
TEST_F(PathSearchTest, ResultsArePublishedOnceAndWithdrawnAsTheObjectsTheDelegatesGot)
{
    // A result reported twice, as the same object and as an equal one.
    const auto a = pathResult("/r/a");
    search->addResult(a);
    search->addResult(a);
    search->addResult(pathResult("/r/a"));
    search->addResult(nullptr);
    settle();
    EXPECT_EQ(delegate.log(), QStringList({"add /r/a"}));
    EXPECT_EQ(search->results().size(), 1u);

    // Not published, or nothing at all: nobody hears of it.
    search->removeResult(pathResult("/r/unknown"));
    search->removeResult(nullptr);
    search->updateResult(pathResult("/r/unknown"));

    // An update from another thread is told on the main thread before the call returns.
    bool toldBeforeReturn = false;
    // The update waits for the main thread, so the main thread has to keep serving events while
    // the other one works; blocked in a plain join, the two would wait for each other.
    ASSERT_TRUE(runOffMainThread([&] {
        search->updateResult(a);
        toldBeforeReturn = delegate.count("update") == 1;
    }));
    EXPECT_TRUE(toldBeforeReturn);
    settle();
    EXPECT_EQ(delegate.log(), QStringList({"add /r/a", "update /r/a"}));
    EXPECT_TRUE(delegate.allOnMainThread());

    // A search that publishes other objects than it found: the delegates and results()
    // see the published object, on addition and on removal alike.
    ScriptedSearch copying(queue, nullptr);
    RecordingDelegate told;
    copying.addDelegate(&told);
    // From here the published object is a different one from the object passed in, so a pointer
    // comparison can tell which of them the delegates receive.
    copying.setPublishesCopies(true);
    const auto raw = pathResult("/r/b");
    copying.addResult(raw);
    settle();
    ASSERT_EQ(told.messages().size(), 1u);
    const VTRLModelObjectPtr published = told.messages()[0].object;
    EXPECT_NE(published, raw);
    EXPECT_TRUE(published->isEqual(raw));
    ASSERT_EQ(copying.results().size(), 1u);
    EXPECT_EQ(*copying.results().begin(), published);
    // A third equal object, neither the raw one nor the published one; the message must still
    // carry the published one.
    copying.removeResult(pathResult("/r/b"));
    settle();
    ASSERT_EQ(told.messages().size(), 2u);
    EXPECT_EQ(told.messages()[1].text, "remove /r/b");
    EXPECT_EQ(told.messages()[1].object, published);
    EXPECT_TRUE(copying.results().empty());
}

// Covers both ways of leaving, destruction and removal, while messages for the delegate are still
// queued.
TEST_F(PathSearchTest, DelegatesThatGoHearNothingMore)
{
    // Shared with the recorder, so the log can still be read after the recorder is destroyed.
    auto sink = std::make_shared<QStringList>();
    auto destroyed = std::make_unique<RecordingDelegate>(sink);
    RecordingDelegate removed;
    search->addDelegate(destroyed.get());
    search->addDelegate(&removed);

    HeldRun run;
    search->setScript(ScriptedSearch::holding(run));
    search->startSearch();
    // The run's messages are on their way to the main thread when the delegates go.
    search->addResult(pathResult("/r/a"));
    destroyed.reset();
    search->removeDelegate(&removed);
    run.release->open();
    settle();
    search->addResult(pathResult("/r/b"));
    settle();
    search->stopSearch();
    settle();

    // Even "willStart" is absent: it was queued before the two left, but the main thread had not
    // served it yet. The closing "stop" in the remaining delegate's log comes from stopSearch() on
    // an idle search.
    EXPECT_TRUE(sink->isEmpty());
    EXPECT_TRUE(removed.log().isEmpty());
    EXPECT_EQ(delegate.log(), QStringList({"willStart", "add /r/a", "stop", "add /r/b", "stop"}));
}

// Two threads change results and operations while the main thread keeps cancelling. How many
// operations get to run varies, so the test checks a balance instead of a fixed log.
TEST_F(PathSearchTest, ResultsAndOperationsChangeOnTwoThreadsWhileTheMainThreadCancels)
{
    constexpr int kEach = 200;
    std::atomic<int> running{2};
    std::atomic<int> operationsRun{0};
    std::thread adder([&] {
        for (int i = 0; i < kEach; ++i) {
            search->addResult(pathResult(QStringLiteral("/r/added/%1").arg(i)));
            if (i % 4 == 0)
                search->removeResult(pathResult(QStringLiteral("/r/added/%1").arg(i)));
        }
        // Counted down last, so the main thread goes on cancelling for as long as either thread
        // has work left.
        --running;
    });
    std::thread starter([&] {
        for (int i = 0; i < kEach; ++i) {
            const QString path = QStringLiteral("/r/started/%1").arg(i);
            // The path is copied because the operation can outlive this turn of the loop. The
            // counter is captured by reference, which holds because settle() waits for the queue
            // before the test returns.
            search->startOperation(std::make_shared<platform::BlockOperation>([&, path] {
                ++operationsRun;
                search->addResult(pathResult(path));
            }));
        }
        --running;
    });
    while (running.load() > 0) {
        search->cancelAllOperations(true);
        QCoreApplication::processEvents();
    }
    adder.join();
    starter.join();
    // Catches operations started after the last cancel in the loop; with both threads joined, no
    // more can follow.
    search->cancelAllOperations(true);
    settle();

    EXPECT_TRUE(search->operations().empty());
    // Every operation that ran published its result; the adder's survive but every fourth.
    const int published = int(search->results().size());
    // The adder leaves 200 - 50 = 150 results. If, say, 30 of the 200 operations ran before they
    // were cancelled, 180 must be published. An operation that has begun does not look at
    // cancellation, so it both counts and publishes.
    EXPECT_EQ(published, kEach - kEach / 4 + operationsRun.load());
    // The delegates must arrive at the same number from their messages alone, so no addition or
    // removal was lost or told twice.
    EXPECT_EQ(delegate.count("add") - delegate.count("remove"), published);
}

namespace {

// A search that the shared revisor's exclusions filter.
class ExcludedFoldersTest : public testing::Test
{
protected:
    ExcludedFoldersTest() { queue.setMaxConcurrentOperationCount(1); }
    ~ExcludedFoldersTest() override { queue.waitUntilAllOperationsAreFinished(); }

    // Replaces the whole set, so an empty list lifts every exclusion. Events are served afterwards
    // so that the delegate's log is up to date when this returns.
    void exclude(const QStringList& folders)
    {
        QSet<QUrl> urls;
        for (const QString& folder : folders)
            urls.insert(QUrl::fromLocalFile(folder));
        revisor.directoryExclusionManager()->setExcludedDirectoryURLs(urls);
        ASSERT_TRUE(serveWhatIsQueued());
    }
    QStringList published() const
    {
        QStringList paths;
        // Sorted, so that the comparison does not depend on the order in which the result set is
        // walked.
        for (const VTRLModelObjectPtr& result : VTRLSortedMembers(search->results()))
            paths.append(resultText(result));
        return paths;
    }

    FixtureTree fixture;
    // Declared before the revisor, so the setting is in place when the revisor is built.
    ScopedEnvironment noService{kVTRLCommunityServiceURLEnvironment, std::nullopt};
    platform::OperationQueue queue;
    // Comes after the queue it refers to and before the search, so it is destroyed after the
    // search and before the queue.
    VTRLPathProtectionRevisor revisor{queue};
    RecordingDelegate delegate;
    // Has no queue, as these results are handed in directly and no run is ever started.
    std::unique_ptr<ScriptedSearch> search = std::make_unique<ScriptedSearch>(nullptr, nullptr);
    const QString a = fixture.homePath("a");
    const QString b = fixture.homePath("b");
};

} // namespace

TEST_F(ExcludedFoldersTest, ExclusionsHoldBackAndReleaseResultsWithoutARun)
{
    // The exclusions are set on this revisor, so they can filter the search only if it is also the
    // shared one.
    ASSERT_EQ(VTRLPathProtectionRevisor::revisor(), &revisor);
    search->addDelegate(&delegate);
    exclude({a});
    search->addResult(pathResult(a + "/x"));
    search->addResult(pathResult(b + "/y"));
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_EQ(published(), QStringList({b + "/y"}));

    exclude({});
    EXPECT_EQ(published(), QStringList({a + "/x", b + "/y"}));
    exclude({a});
    EXPECT_EQ(published(), QStringList({b + "/y"}));
    // The change is handled on the thread that made it, before the change returns.
    QStringList publishedThere;
    ASSERT_TRUE(runOffMainThread([&] {
        revisor.directoryExclusionManager()->setExcludedDirectoryURLs(QSet<QUrl>{});
        // Read on the changing thread, before any event is served, to show that the result set is
        // already up to date; only the delegate's message comes later.
        publishedThere = published();
    }));
    EXPECT_EQ(publishedThere, QStringList({a + "/x", b + "/y"}));
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_EQ(search->runs(), 0);
    // The first report of a/x left no trace, as it was held back. Lifting the exclusion added it,
    // setting it again removed it, and the change from the other thread added it once more.
    EXPECT_EQ(delegate.log(),
              QStringList({"add " + b + "/y", "add " + a + "/x", "remove " + a + "/x", "add " + a + "/x"}));

    // Removing everything also forgets what was held back: no later change brings it back.
    exclude({a});
    // Drops the removal of a/x that the exclusion has just caused, so the log below holds only
    // what removeAllResults() tells: b/y, the one result still published.
    delegate.clear();
    search->removeAllResults();
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_EQ(delegate.log(), QStringList({"remove " + b + "/y"}));
    exclude({});
    EXPECT_TRUE(published().isEmpty());
    EXPECT_EQ(delegate.log(), QStringList({"remove " + b + "/y"}));
}
