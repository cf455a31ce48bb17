/*
 * Gives a TreeWatcher more folders than it may watch and checks that it keeps those it already
 * has, still reports changes in them and logs a single line. Batches gathers event paths on the
 * watcher's thread under a lock while the test polls it.
 */
#include "platform/fs/TreeWatcher.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include "platform/system/SystemLog.h"

#include <QDir>

#include <gtest/gtest.h>

#include <mutex>

using namespace platform;

namespace {

// Collects the paths of the batches a watcher hands over, from its thread.
class Batches
{
public:
    // The handler keeps a pointer to this object, so the object must outlive the watcher; the test
    // declares it first for that reason.
    TreeWatcher::BatchHandler handler()
    {
        return [this](const TreeWatcher::Batch& batch) {
            const std::lock_guard lock(m_lock);
            for (const TreeWatcher::Event& event : batch.events)
                m_paths.append(event.path());
        };
    }
    bool saw(const QString& path) const
    {
        const std::lock_guard lock(m_lock);
        return m_paths.contains(path);
    }

private:
    mutable std::mutex m_lock;
    QStringList m_paths;
};

} // namespace

TEST(TreeWatcher, BeyondTheLimitOfWatchesTheFoldersWatchedSoFarStayAndOneLineIsLogged)
{
    FixtureTree fixture;
    const QString tree = fixture.mkdir(fixture.base() + "/tree");
    for (const char* folder : {"/a", "/b", "/c", "/d"})
        fixture.mkdir(tree + folder);
    QStringList logged;
    std::mutex logLock;
    setSystemLogSink([&](const QString& line) {
        const std::lock_guard lock(logLock);
        logged.append(line);
    });
    // Five folders meet a limit of three: the tree, "a" and "b" are watched, "c" and "d" are not.
    TreeWatcher::setWatchLimitForTesting(3);

    Batches batches;
    TreeWatcher::Options options;
    options.settle = std::chrono::milliseconds(10);
    TreeWatcher watcher(options, batches.handler());
    watcher.addRoot(tree);
    // The tree, and the first two folders the walk met (in name order).
    EXPECT_EQ(watcher.watchedFolders(), QStringList({tree, tree + "/a", tree + "/b"}));
    ASSERT_TRUE(watcher.start());
    fixture.writeFile(tree + "/a/file");
    EXPECT_TRUE(waitUntil([&] { return batches.saw(tree + "/a/file"); }));
    watcher.stop();

    // Comes after stop(), because the log sink refers to local variables that the watcher's thread
    // might still use.
    TreeWatcher::setWatchLimitForTesting(-1);
    setSystemLogSink({});
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].contains("max_user_watches")) << logged[0].toStdString();
}
