/*
 * Tests the search for universal Mach-O executables with removable architectures, both as a full
 * run over fixed folders and as a check of given items. The fixture writes executables and
 * application folders into a tree, names the machine's architecture in VANTREL_MACHINE and takes
 * the controller from a manager that is destroyed after each test. A subclass of the search can
 * hold a folder walk between two latches, so that the stop tests act at a known moment. Answers
 * and delegate calls come asynchronously, so tests wait for them before they judge counts and
 * lists.
 */
#include "core/search/VTRLUniversalBinariesSearchController.h"

#include "core/search/VTRLPathSearchControllerManager.h"

#include "platform/proc/Latch.h"
#include "platform/proc/OperationQueue.h"

#include "tests/core/search/SearchTestKit.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/MachOFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <map>

using machofixture::Slice;
using Set = QSet<QString>;

namespace {

Slice i486()
{
    return {7, 4};
}
// In Mach-O the flag 0x01000000 marks the 64-bit form of a CPU type, so 18, the type the tests
// also use for a thin ppc file, becomes 16777234 here.
Slice ppc64()
{
    return {18 | 0x01000000, 0};
}

// The search with a hook at the start of each folder walk, where a test may hold it.
class HeldUniversalSearch : public VTRLUniversalBinariesSearchController
{
public:
    using VTRLUniversalBinariesSearchController::VTRLUniversalBinariesSearchController;

    // Opens reached before it blocks, or the test would not learn that the walk got here, and
    // blocks before the base class looks into the folder, so the held folder has given no result
    // yet. Once release is open, later walks of the same folder pass through.
    QList<std::shared_ptr<VTRLExecutableFile>> thinnableApplicationsAtURL(const QUrl& url) override
    {
        if (hold && url.fileName() == heldName) {
            reached.open();
            release.wait();
        }
        return VTRLUniversalBinariesSearchController::thinnableApplicationsAtURL(url);
    }
    qsizetype rawResultCount()
    {
        // The running search may be adding to the raw results on its own thread, so they are
        // counted under the controller's lock. They include what was found but is not published.
        const std::lock_guard lock(controllerLock());
        return rawResults().size();
    }

    // Set before the walk starts; the walk only reads them.
    bool hold = false;
    QString heldName;
    platform::Latch reached;
    platform::Latch release;
};

// Counts the answers of one given-items check.
struct Answers
{
    VTRLUniversalBinariesSearchController::CompletionHandler handler()
    {
        return [this](const std::optional<VTRLUniversalBinariesSearchController::BundleSet>& bundles) {
            ++count;
            last = bundles;
        };
    }
    // Needed beside last: an unanswered check and one answered with no bundles both leave last
    // without a value, and the count tells them apart.
    int count = 0;
    std::optional<VTRLUniversalBinariesSearchController::BundleSet> last;
};

class UniversalBinariesSearch : public testing::Test
{
protected:
    void TearDown() override { VTRLPathSearchControllerManager::destroy(); }

    static HeldUniversalSearch* search()
    {
        return VTRLPathSearchControllerManager::manager()
            ->preparedPathSearchControllerOfClass<HeldUniversalSearch>();
    }
    // An application <folder>/<name>.app whose Contents/MacOS holds one universal
    // executable per entry, named E1, E2, ... in order.
    QString makeApplication(const QString& folder, const QString& name,
                            const QList<QList<Slice>>& executables, bool signed_ = false) const
    {
        const QString app = fx.makeApplication(folder, name, "com.example." + name);
        for (qsizetype i = 0; i < executables.size(); ++i)
            machofixture::writeExecutable(app + QStringLiteral("/Contents/MacOS/E%1").arg(i + 1),
                                          machofixture::universal(executables[i]));
        // The folder stays empty; its presence is what makes the search leave the application out.
        if (signed_)
            fx.mkdir(app + "/Contents/_CodeSignature");
        return app;
    }
    // Runs a given-items check to its answer.
    std::optional<VTRLUniversalBinariesSearchController::BundleSet> check(const QList<QUrl>& urls)
    {
        Answers answers;
        search()->universalBinariesOfApplciationAtURLs(urls, answers.handler());
        // An answer of no bundles is also returned as an empty optional, so a check that never
        // answered has to fail here.
        EXPECT_TRUE(waitUntil([&] { return answers.count > 0; }));
        return answers.last;
    }

    FixtureTree fx;
    // Tests start with x86_64 whatever the host is; the table of machines below replaces it case
    // by case.
    ScopedEnvironment machine{"VANTREL_MACHINE", "x86_64"};
};

// Executable name -> its removable architectures.
std::map<QString, Set> removableByExecutable(const VTRLApplicationBundle& bundle)
{
    // Executables with nothing to remove stay in the map with an empty set, so a missing
    // executable shows as a difference.
    std::map<QString, Set> removable;
    for (const std::shared_ptr<VTRLExecutableFile>& executable : bundle.executableFiles())
        removable[executable->filename()] = executable->deletableArchitectures();
    return removable;
}

} // namespace

// Architectures foreign to the machine may go once a family it runs is present in every executable
// of the bundle. In the second case x86_64 is missing from E1, but i386 is in both, so ppc goes
// from both and E2 keeps x86_64 as well as i386. Where no such family is shared, nothing is
// removable.
TEST_F(UniversalBinariesSearch, EveryExecutableKeepsAFamilyTheMachineRuns)
{
    using machofixture::i386;
    using machofixture::ppc;
    using machofixture::ppc7400;
    using machofixture::x86_64;
    const struct
    {
        const char* what;
        const char* machine;
        QList<QList<Slice>> executables;
        std::map<QString, Set> removable;
    } cases[] = {
        {"both hold the machine's family",
         "x86_64",
         {{x86_64(), ppc()}, {x86_64(), ppc7400()}},
         {{"E1", {"ppc"}}, {"E2", {"ppc7400"}}}},
        {"only the sibling family is in both",
         "x86_64",
         {{i386(), ppc()}, {i386(), x86_64(), ppc()}},
         {{"E1", {"ppc"}}, {"E2", {"ppc"}}}},
        {"no family in both: nothing goes", "x86_64", {{ppc(), ppc64()}, {ppc()}}, {{"E1", {}}, {"E2", {}}}},
        // Two i386-family slices in one executable do not make up for the other's none.
        {"a family counts once per executable",
         "i386",
         {{i386(), i486(), ppc()}, {ppc()}},
         {{"E1", {}}, {"E2", {}}}},
        {"a PowerPC machine keeps its own family",
         "ppc",
         {{ppc(), ppc64()}, {ppc7400(), ppc64()}},
         {{"E1", {"ppc64"}}, {"E2", {"ppc64"}}}},
        {"aarch64 is arm64", "aarch64", {{machofixture::arm64(), ppc()}}, {{"E1", {"ppc"}}}},
        {"an unknown machine keeps everything", "riscv64", {{x86_64(), ppc()}}, {{"E1", {}}}},
    };
    // The applications share the name App and nothing clears a folder between cases, so the number
    // keeps them apart. In one shared folder, the cases with a single executable would still find
    // an E2 written earlier.
    int n = 0;
    for (const auto& c : cases) {
        machine.set("VANTREL_MACHINE", c.machine);
        const QString app =
            makeApplication(fx.base() + QStringLiteral("/case%1").arg(++n), "App", c.executables);
        const auto answer = check({QUrl::fromLocalFile(app)});
        ASSERT_TRUE(answer) << c.what;
        // The bundle is in the answer even when nothing may be removed from it, as with riscv64;
        // the sets of its executables show that.
        ASSERT_EQ(answer->size(), 1u) << c.what;
        const std::shared_ptr<VTRLApplicationBundle> bundle = *answer->begin();
        EXPECT_EQ(bundle->url().toLocalFile(), app) << c.what;
        EXPECT_EQ(removableByExecutable(*bundle), c.removable) << c.what;
        // No executable of a bundle may be emptied by trimming.
        for (const std::shared_ptr<VTRLExecutableFile>& executable : bundle->executableFiles())
            EXPECT_NE(executable->deletableArchitectures(), executable->architectures()) << c.what;
    }
}

TEST_F(UniversalBinariesSearch, GivenItemsNoneOfWhichQualifiesGiveNoAnswer)
{
    const QString apps = fx.base() + "/dropped";
    const QString tool = machofixture::writeExecutable(
        apps + "/tool", machofixture::universal({machofixture::x86_64(), machofixture::ppc()}));
    const QString signedApp =
        makeApplication(apps, "Signed", {{machofixture::x86_64(), machofixture::ppc()}}, true);
    // Each item fails for its own reason: not a folder, signed, holding nothing foreign to the
    // x86_64 machine, without an executable, and not there at all.
    const QList<QUrl> urls{
        QUrl::fromLocalFile(tool), // a plain file, even a thinnable one, is not taken
        QUrl::fromLocalFile(signedApp),
        QUrl::fromLocalFile(makeApplication(apps, "Intel", {{machofixture::x86_64(), machofixture::i386()}})),
        QUrl::fromLocalFile(fx.mkdir(apps + "/Empty.framework")),
        QUrl::fromLocalFile(apps + "/Missing.app"),
    };
    // When nothing qualifies the handler still runs, but with no value rather than an empty set.
    EXPECT_FALSE(check(urls).has_value());
    EXPECT_FALSE(check({QUrl::fromLocalFile(signedApp)}).has_value());

    // A folder named like a framework is taken like a package.
    const QString framework = apps + "/Kit.Framework";
    // The executable lies under Versions/A, so looking in Contents/MacOS alone would miss it; the
    // capital F in the extension must not matter either.
    machofixture::writeExecutable(framework + "/Versions/A/Kit",
                                  machofixture::universal({machofixture::x86_64(), machofixture::ppc()}));
    const auto answer = check({QUrl::fromLocalFile(framework)});
    ASSERT_TRUE(answer);
    EXPECT_EQ(removableByExecutable(**answer->begin()), (std::map<QString, Set>{{"Kit", {"ppc"}}}));
}

TEST_F(UniversalBinariesSearch, ARunPublishesBundlesAndToolsWithSomethingToRemove)
{
    using machofixture::ppc;
    using machofixture::x86_64;
    const QString desktop = fx.homePath("Desktop");
    const struct
    {
        const char* name;
        QByteArray bytes;
        Set removable; // empty: not listed
    } tools[] = {
        {"one-ppc", machofixture::thin(18, 0), {}}, // a single architecture is never listed
        {"intel-and-ppc", machofixture::universal({x86_64(), ppc()}), {"ppc"}},
        {"intel-only", machofixture::universal({x86_64(), machofixture::i386()}), {}},
        // Not narrowed: the file manager refuses to remove a tool's last architecture.
        {"ppc-only", machofixture::universal({ppc(), machofixture::ppc7400()}), {"ppc", "ppc7400"}},
    };
    QStringList expected;
    for (const auto& t : tools) {
        machofixture::writeExecutable(desktop + "/" + t.name, t.bytes);
        if (!t.removable.isEmpty())
            expected << desktop + "/" + t.name;
    }
    expected << makeApplication(fx.path("/Applications"), "Plain", {{x86_64(), ppc()}})
             << makeApplication(fx.path("/Developer/Applications"), "Tools", {{x86_64(), ppc()}});
    makeApplication(fx.homePath("Applications"), "Signed", {{x86_64(), ppc()}}, true);
    // Outside the searched folders.
    makeApplication(fx.homePath("Documents"), "Elsewhere", {{x86_64(), ppc()}});
    expected.sort();

    RecordingDelegate recorder;
    ASSERT_TRUE(runUntilStopped(*search(), recorder));
    EXPECT_EQ(publishedPaths(*search()), expected);
    // The signed application was found, not published.
    EXPECT_EQ(search()->rawResultCount(), expected.size() + 1);
    for (const VTRLModelObjectPtr& result : search()->results()) {
        const auto tool = std::dynamic_pointer_cast<VTRLExecutableFile>(result);
        if (!tool)
            continue;
        for (const auto& t : tools) {
            if (tool->filename() == QLatin1String(t.name)) {
                EXPECT_EQ(tool->deletableArchitectures(), t.removable) << t.name;
            }
        }
    }
}

// Relies on A.app being walked before B.app: the walk is held at B.app when A.app is already
// published, so the stop has something to take back.
TEST_F(UniversalBinariesSearch, AStopDuringTheWalkEndsWithAnEmptyList)
{
    const QString apps = fx.path("/Applications");
    const QString first = makeApplication(apps, "A", {{machofixture::x86_64(), machofixture::ppc()}});
    makeApplication(apps, "B", {{machofixture::x86_64(), machofixture::ppc()}});
    HeldUniversalSearch* held = search();
    held->hold = true;
    held->heldName = "B.app";

    RecordingDelegate recorder;
    held->addDelegate(&recorder);
    held->startSearch();
    ASSERT_TRUE(held->reached.waitFor(std::chrono::seconds(30)));
    EXPECT_EQ(publishedPaths(*held), QStringList({first}));
    // The stop has to return while the walk is still blocked, as release is opened after it. In
    // the other order the walk could finish by itself before the stop.
    held->stopSearch(false);
    held->release.open();
    // The serial queue reaches this once the run has ended.
    held->operationQueue()->addOperationWithBlock([] {})->waitUntilFinished();
    EXPECT_TRUE(held->results().empty());
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_EQ(recorder.count("remove"), 1);
}

// A missing answer cannot be waited for, so both parts ask a second time after the stop. The queue
// is serial, so once the second check has answered, the first is over and its count of 0 is final.
TEST_F(UniversalBinariesSearch, AStoppedCheckNeverAnswers)
{
    const QString app =
        makeApplication(fx.base() + "/dropped", "App", {{machofixture::x86_64(), machofixture::ppc()}});
    const QList<QUrl> urls{QUrl::fromLocalFile(app)};
    HeldUniversalSearch* held = search();

    // Stopped while it waits behind other work on the serial queue.
    {
        platform::Latch busy;
        // Occupies the queue, so the first check cannot begin before it is stopped.
        held->operationQueue()->addOperationWithBlock([&busy] { busy.wait(); });
        Answers stopped, next;
        held->universalBinariesOfApplciationAtURLs(urls, stopped.handler());
        held->stopSearch();
        held->universalBinariesOfApplciationAtURLs(urls, next.handler());
        busy.open();
        ASSERT_TRUE(waitUntil([&] { return next.count > 0; }));
        ASSERT_TRUE(serveWhatIsQueued());
        EXPECT_EQ(stopped.count, 0);
        EXPECT_EQ(next.count, 1);
        ASSERT_TRUE(next.last);
        EXPECT_EQ(next.last->size(), 1u);
    }

    // Stopped while it runs.
    {
        held->hold = true;
        held->heldName = "App.app";
        Answers stopped, next;
        held->universalBinariesOfApplciationAtURLs(urls, stopped.handler());
        ASSERT_TRUE(held->reached.waitFor(std::chrono::seconds(30)));
        held->stopSearch(false);
        held->universalBinariesOfApplciationAtURLs(urls, next.handler());
        // Lets both checks through: the second walks App.app too and meets the same hold, now
        // open.
        held->release.open();
        ASSERT_TRUE(waitUntil([&] { return next.count > 0; }));
        ASSERT_TRUE(serveWhatIsQueued());
        EXPECT_EQ(stopped.count, 0);
        EXPECT_EQ(next.count, 1);
        ASSERT_TRUE(next.last);
        EXPECT_EQ(removableByExecutable(**next.last->begin()), (std::map<QString, Set>{{"E1", {"ppc"}}}));
    }
}
