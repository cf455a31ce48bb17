#include "platform/query/LiveMetadataQuery.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <chrono>
#include <thread>

using namespace platform;

namespace {

// Collects what a live query reports, on the test's thread.
struct Recorder
{
    explicit Recorder(LiveMetadataQuery& query)
    {
        QObject::connect(&query, &LiveMetadataQuery::gatheringFinished, &context,
                         [this](const QStringList& results) {
                             finished = true;
                             first = results;
                         });
        QObject::connect(&query, &LiveMetadataQuery::updated, &context,
                         [this](const QStringList& a, const QStringList& r) {
                             added += a;
                             removed += r;
                             ++updates;
                         });
    }
    void clear()
    {
        added.clear();
        removed.clear();
        updates = 0;
    }
    QObject context;
    bool finished = false;
    QStringList first, added, removed;
    int updates = 0;
};

} // namespace

TEST(LiveMetadataQuery, ReportsApplicationsAddedAndRemovedInAWatchedFolder)
{
    FixtureTree fx;
    const QString apps = fx.mkdir(fx.path("/Applications"));
    const QString old = fx.makeApplication(apps, "Old", "com.example.old");
    const QString outside = fx.makeApplication(fx.path("/Incoming"), "Moved", "com.example.moved");

    LiveMetadataQuery query(*MetadataPredicate::parse("(kMDItemContentTypeTree == 'com.apple.application')"),
                            {apps});
    Recorder seen(query);
    ASSERT_TRUE(query.start());
    EXPECT_FALSE(query.start()); // runs once
    ASSERT_TRUE(waitUntil([&] { return seen.finished; }));
    EXPECT_EQ(seen.first, QStringList({old}));
    EXPECT_EQ(query.results(), QStringList({old}));

    // Made in place, in a folder made after the first pass, moved in from outside.
    const QString added = fx.makeApplication(apps, "New", "com.example.new");
    const QString nested = fx.makeApplication(apps + "/Games/More", "Deep", "com.example.deep");
    fx.writeFile(apps + "/readme.txt", "not an application");
    ASSERT_TRUE(QFile::rename(outside, apps + "/Moved.app"));
    // Reports come in the order of the changes: once a later marker is reported, nothing
    // about the changes before it is still on its way.
    const QString marker = fx.makeApplication(apps, "Marker", "com.example.marker");
    ASSERT_TRUE(waitUntil([&] { return seen.added.contains(marker); }));
    QStringList addedSorted = seen.added;
    addedSorted.sort();
    EXPECT_EQ(addedSorted, QStringList({nested, marker, apps + "/Moved.app", added}));
    EXPECT_TRUE(seen.removed.isEmpty());

    // Removed, moved out, and a folder holding one removed whole.
    seen.clear();
    ASSERT_TRUE(QDir(added).removeRecursively());
    ASSERT_TRUE(QFile::rename(apps + "/Moved.app", fx.path("/Incoming/Moved.app")));
    ASSERT_TRUE(QDir(apps + "/Games").removeRecursively());
    ASSERT_TRUE(QDir(marker).removeRecursively());
    ASSERT_TRUE(waitUntil([&] { return seen.removed.contains(marker); }));
    QStringList removedSorted = seen.removed;
    removedSorted.sort();
    EXPECT_EQ(removedSorted, QStringList({nested, marker, apps + "/Moved.app", added}));
    EXPECT_TRUE(seen.added.isEmpty());
    EXPECT_EQ(query.results(), QStringList({old}));

    // A change the query has taken in but not yet reported is never reported once it was
    // stopped.
    seen.clear();
    const QString late = fx.makeApplication(apps, "Late", "com.example.late");
    // Waited for without serving this thread, so the report stays queued.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!query.results().contains(late) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(query.results().contains(late));
    query.stop();
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_EQ(seen.updates, 0);
}

TEST(LiveMetadataQuery, ChangesThatAlterTheAnswerAndHiddenItems)
{
    FixtureTree fx;
    const QString folder = fx.mkdir(fx.path("/Items"));
    const QString big = fx.writeFile(folder + "/big.dat", QByteArray(10, 'x'));
    LiveMetadataQuery query(*MetadataPredicate::parse("kMDItemFSSize >= 100"), {folder});
    Recorder seen(query);
    ASSERT_TRUE(query.start());
    ASSERT_TRUE(waitUntil([&] { return seen.finished; }));
    EXPECT_TRUE(seen.first.isEmpty());

    // Growing past the size makes it match; a hidden file never reports.
    fx.writeFile(folder + "/.hidden.dat", QByteArray(500, 'x'));
    fx.writeFile(big, QByteArray(200, 'x'));
    const QString marker = fx.writeFile(folder + "/marker.dat", QByteArray(300, 'x'));
    ASSERT_TRUE(waitUntil([&] { return seen.added.contains(marker); }));
    QStringList addedSorted = seen.added;
    addedSorted.sort();
    EXPECT_EQ(addedSorted, QStringList({big, marker}));
    ASSERT_TRUE(QFile::remove(marker));
    ASSERT_TRUE(waitUntil([&] { return seen.removed.contains(marker); }));

    seen.clear();
    fx.writeFile(big, QByteArray(5, 'x'));
    ASSERT_TRUE(waitUntil([&] { return seen.updates > 0; }));
    EXPECT_EQ(seen.removed, QStringList({big}));
    EXPECT_TRUE(query.results().isEmpty());
}

TEST(LiveMetadataQuery, AnUnwatchedScopeIsWalkedButOnlyTheFoldersOfItsMatchesAreWatched)
{
    FixtureTree fx;
    const QString volume = fx.root();
    const QString listed = fx.mkdir(fx.path("/Applications"));
    const QString inListed = fx.makeApplication(listed, "Listed", "com.example.listed");
    const QString opt = fx.mkdir(fx.path("/Opt"));
    const QString inOpt = fx.makeApplication(opt, "Other", "com.example.other");
    fx.makeApplication(fx.path("/Opt/.Hidden"), "Unseen", "com.example.unseen");
    const QString elsewhere = fx.mkdir(fx.path("/Elsewhere"));
    const QString staging = fx.mkdir(fx.base() + "/staging");

    LiveMetadataQuery query(*MetadataPredicate::parse("(kMDItemContentTypeTree == 'com.apple.application')"),
                            {listed}, {volume});
    Recorder seen(query);
    ASSERT_TRUE(query.start());
    ASSERT_TRUE(waitUntil([&] { return seen.finished; }));
    // The listed folder lies on the volume too, yet its application comes once.
    QStringList first = seen.first;
    first.sort();
    EXPECT_EQ(first, QStringList({inListed, inOpt}));

    // Beside a match and in the watched scope: reported. Elsewhere on the volume: not,
    // though it was made before the marker, whose report shows every earlier change was
    // taken in.
    const QString far = fx.makeApplication(elsewhere, "Far", "com.example.far");
    const QString beside = opt + "/Beside.app";
    ASSERT_TRUE(QDir().rename(fx.makeApplication(staging, "Beside", "com.example.beside"), beside));
    const QString marker = fx.makeApplication(listed, "Marker", "com.example.marker");
    ASSERT_TRUE(waitUntil([&] { return seen.added.contains(marker) && seen.added.contains(beside); }));
    EXPECT_FALSE(seen.added.contains(far));
    EXPECT_FALSE(query.results().contains(far));

    // A match beneath the unwatched scope that goes away is reported.
    seen.clear();
    ASSERT_TRUE(QDir(inOpt).removeRecursively());
    ASSERT_TRUE(waitUntil([&] { return seen.removed.contains(inOpt); }));
    EXPECT_TRUE(seen.added.isEmpty());
}
