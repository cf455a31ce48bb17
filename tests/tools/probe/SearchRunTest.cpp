// The probe's headless search runs (`search NAME`), driven in this process with a search
// of the test's own.
#include "tools/probe/SearchRun.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"

#include "core/model/VTRLPath.h"
#include "core/protection/VTRLPathProtectionRevisor.h"
#include "core/search/VTRLPathSearchController.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "core/support/community/CommunityService.h"

#include "platform/proc/Latch.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// The path is given as a file URL; nothing has to exist at the location.
VTRLModelObjectPtr path(const QString& location)
{
    auto result = std::make_shared<VTRLPath>();
    result->setURL(QUrl::fromLocalFile(location));
    return result;
}

// Publishes two paths, out of order, in its run.
class TwoPathsSearch : public VTRLPathSearchController
{
public:
    using VTRLPathSearchController::VTRLPathSearchController;
    void search() override
    {
        addResult(path("/r/b"));
        addResult(path("/r/a"));
    }
};

// What one run leaves behind, shared by the callbacks of the search entry, the companion thread
// and the test's checks.
struct RunRecord
{
    QList<QJsonObject> printed;
    platform::Latch asked; // the runner asked whether the run is complete
    // Atomic because the companion sets it while the runner's thread reads it.
    std::atomic<bool> late{false};
    std::thread companion;
    bool companionsStopped = false;

    // Opens the latch before joining, since a companion still waiting on it would never end.
    // Without the join, destroying a running std::thread would terminate the process.
    ~RunRecord()
    {
        asked.open();
        if (companion.joinable())
            companion.join();
    }
};

// Builds the table row that the runner drives: prepare makes the search, finished is asked for
// completeness, and stop ends what was started beside it. The callbacks hold the record by
// reference, so it has to outlive the row.
probe::SearchEntry entry(RunRecord& record)
{
    probe::SearchEntry row;
    row.name = "two-paths";
    row.usage = "two-paths [--late]";
    row.prepare = [&record](const QStringList& args, QString* error) -> VTRLPathSearchController* {
        // Refused arguments are told by a null search and a filled error, before any thread is
        // started.
        if (!args.isEmpty() && args != QStringList{"--late"}) {
            *error = "unknown argument " + args.first();
            return nullptr;
        }
        auto* search = VTRLBasePathSearchController::controller<TwoPathsSearch>();
        if (args.isEmpty())
            return search;
        // A companion that publishes once more once the run has ended (as a live query
        // does): the results are complete only when it has.
        record.companion = std::thread([search, &record] {
            record.asked.wait();
            search->addResult(path("/r/0-late"));
            record.late = true;
        });
        return search;
    };
    row.finished = [&record] {
        // Opening the latch on the way lets the companion go, and the answer stays false until it
        // has published. The runner therefore has to ask more than once.
        record.asked.open();
        return record.late.load();
    };
    row.stop = [&record] {
        // After this join the thread is no longer joinable, so the record's destructor skips it.
        if (record.companion.joinable())
            record.companion.join();
        record.companionsStopped = true;
    };
    return row;
}

class SearchRunTest : public testing::Test
{
protected:
    // The body of a destructor runs before the members go, so the manager is destroyed while the
    // record, the environment and the tree still exist.
    ~SearchRunTest() override { VTRLPathSearchControllerManager::destroy(); }

    bool run(const QStringList& args, QString* error)
    {
        // The printer only collects the lines, and the tests compare them once the run has
        // returned.
        return probe::runSearch(
            entry(record), args, [this](const QJsonObject& line) { record.printed.append(line); }, error);
    }
    QStringList printedPaths() const
    {
        QStringList paths;
        for (const QJsonObject& line : record.printed)
            paths.append(line.value("path").toString());
        return paths;
    }

    // Members are destroyed in reverse order: the record first, which ends its thread, then the
    // environment and the tree.
    FixtureTree fixture;
    ScopedEnvironment noService{kVTRLCommunityServiceURLEnvironment, std::nullopt};
    RunRecord record;
};

} // namespace

TEST_F(SearchRunTest, PrintsWhatTheSearchPublishedInOrderOnceItIsCompleteThenEndsIt)
{
    QString error;
    ASSERT_TRUE(run({"--late"}, &error)) << error.toStdString();
    // Published as b, a and 0-late, printed sorted by path. The late one being there at all shows
    // that the runner waited for completeness.
    EXPECT_EQ(printedPaths(), QStringList({"/r/0-late", "/r/a", "/r/b"}));
    for (const QJsonObject& line : record.printed) {
        EXPECT_EQ(line.value("class").toString(), "VTRLPath");
        // The URL is nested under "$url", which sets it apart from a plain string.
        EXPECT_EQ(line.value("url").toObject().value("$url").toString(),
                  "file://" + line.value("path").toString());
    }
    EXPECT_TRUE(record.companionsStopped);
    // The manager is gone, and its revisor with it.
    EXPECT_EQ(VTRLPathProtectionRevisor::revisor(), nullptr);
}

TEST_F(SearchRunTest, ArgumentsTheSearchRefusesPrintNothing)
{
    QString error;
    EXPECT_FALSE(run({"--bogus"}, &error));
    // No search came out of prepare, so stop must not be called either.
    EXPECT_FALSE(record.companionsStopped);
    EXPECT_EQ(error, "unknown argument --bogus");
    EXPECT_TRUE(record.printed.isEmpty());
    EXPECT_EQ(VTRLPathProtectionRevisor::revisor(), nullptr);
}
