// The writer thread of a started daemon (over a fed event stream) and the two database
// operations that clients ask for.
#include "daemon/TerminationSignal.h"
#include "daemon/VTRLController.h"

#include "core/daemon/VTRLDaemonPreferences.h"

#include "core/daemon/VTRLDaemonManager.h"

#include "platform/fs/FileDescriptor.h"
#include "platform/system/DomainFolders.h"
#include "platform/system/SystemLog.h"

#include "tests/daemon/DaemonRecords.h"
#include "tests/support/FakeFileSystemEventStream.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/WaitUntil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// How often the transaction statements ran on a connection.
struct TransactionCount
{
    // Atomic because SQLite calls the trace function on the thread that runs the statement, while
    // the test reads the counts from its own.
    std::atomic<int> begins{0};
    std::atomic<int> ends{0};

    // SQLITE_TRACE_STMT reports a statement as it starts to run, so `ends` goes up just before the
    // commit itself is done. Statements run before this call are not counted.
    void attach(sqlite3* database)
    {
        sqlite3_trace_v2(database, SQLITE_TRACE_STMT, &TransactionCount::traced, this);
    }
    // Static, as SQLite takes a plain function pointer; the object comes back through `context`.
    // For this kind of event the third argument is the prepared statement.
    static int traced(unsigned /*type*/, void* context, void* statement, void* /*text*/)
    {
        auto* count = static_cast<TransactionCount*>(context);
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        // The whole text is compared, semicolon included: a transaction begun with another wording
        // would not be counted.
        if (sql && std::strcmp(sql, "BEGIN IMMEDIATE;") == 0)
            ++count->begins;
        if (sql && std::strcmp(sql, "END;") == 0)
            ++count->ends;
        return 0;
    }
};

// The number of rows a query answers, on a connection of its own.
int countRows(const QString& databasePath, const char* sql)
{
    sqlite3* database = nullptr;
    // Stays -1 when the database can't be opened or the query does not compile, for instance
    // because a table is missing. A check for 0 rows therefore can't pass on a broken database.
    int count = -1;
    // Read-only, so that asking for a database that does not exist yet does not create an empty
    // one.
    if (sqlite3_open_v2(QFile::encodeName(databasePath).constData(), &database, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(database, sql, -1, &statement, nullptr) == SQLITE_OK) {
            count = 0;
            while (sqlite3_step(statement) == SQLITE_ROW)
                ++count;
        }
        // Does nothing for the null statement left by a failed prepare.
        sqlite3_finalize(statement);
    }
    // Outside the branch because SQLite usually hands out a handle even when opening fails, and
    // that one has to be closed too.
    sqlite3_close(database);
    return count;
}

// A controller whose processes and file events come from fakes. SetUp does not start the daemon: a
// test first sets its interval, bounds and gates and then calls awakeFromNib, so that the threads
// run under those settings from the beginning.
class WriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
        environment.set("VANTREL_CONSOLE_USER", QByteArray::number(::getuid()));
        environment.set("VANTREL_CONSOLE_HOME", QFile::encodeName(tree.home()));
        application = tree.path(QStringLiteral("/Applications/A.app"));
        processes->table.insert(1, {0, "/sbin/init", "/usr/lib/systemd/systemd"});
        // Process 7 runs from inside A.app, so what the records below report for 7 is charged to
        // that application.
        processes->table.insert(7, {1, QFile::encodeName(application + QStringLiteral("/Contents/MacOS/A")),
                                    QFile::encodeName(application + QStringLiteral("/Contents/MacOS/A"))});
        controller.setProcessSource(processes);
        // The controller owns the stream it gets, but the feed behind it is shared, so a test can
        // go on pushing records through `stream`.
        controller.setEventStreamFactory(
            [this] { return std::make_unique<FakeFileSystemEventStream>(stream); });
    }
    void TearDown() override
    {
        controller.shutdown();
        // The interval is static and outlives this controller: without this, the hour set by one
        // test would carry over into the next one of the same process.
        VTRLController::setUpdateDatabaseInterval({});
    }

    // Records of files created by A, numbered from `first`.
    QByteArray created(int first, int count) const
    {
        // created(3, 2) reports w/f3 and w/f4. Ranges that do not overlap give distinct paths, so
        // the expected number of rows is the sum of the counts. Only records are made here, no
        // files on disk.
        QByteArray records;
        for (int i = first; i < first + count; ++i)
            records += makeRecord(VTRLQueueEntry::Record::kFileCreated, 7,
                                  {path(QFile::encodeName(tree.homePath(QStringLiteral("w/f%1").arg(i))))});
        return records;
    }

    // Read on a connection of its own, this sees committed rows only: a batch still inside its
    // transaction does not count.
    int recordedFiles() const { return countRows(VTRLController::databasePath(), "SELECT id FROM files"); }

    FixtureTree tree;
    ScopedEnvironment environment;
    PrivateBus bus{PrivateBus::Rules::Open};
    QString application;
    std::shared_ptr<FakeProcesses> processes = std::make_shared<FakeProcesses>();
    std::shared_ptr<FakeFileSystemEventStream::Feed> stream =
        std::make_shared<FakeFileSystemEventStream::Feed>();
    // Declared last and so destroyed first, while the bus, the environment and the fakes it uses
    // still exist.
    VTRLController controller;
};

TEST_F(WriterTest, AnEntryQueuedDuringTheWaitIsInTheNextBatchOfOneTransaction)
{
    VTRLController::setUpdateDatabaseInterval(std::chrono::milliseconds(200));
    controller.awakeFromNib();
    TransactionCount transactions;
    // The connection exists only once the daemon has started. Attaching here also leaves out
    // whatever ran while the database was being opened.
    transactions.attach(controller.databaseConnection());
    // With both threads waiting, the three entries fall into one wait of the writer and can't be
    // split by a batch already under way.
    ASSERT_TRUE(waitUntil([&] { return controller.isReaderWaiting() && controller.isWriterWaiting(); }));

    // Queued while the writer waits: in the next batch, all of it in one transaction.
    stream->push(created(0, 3));
    ASSERT_TRUE(waitUntil([&] { return recordedFiles() == 3; }));
    // Exactly one: were the three files committed one by one, the count would pass 1 and the wait
    // would run out.
    ASSERT_TRUE(waitUntil([&] { return transactions.ends.load() == 1; }));
    EXPECT_EQ(transactions.begins.load(), 1);
    // Pushed after the first commit was seen, so these two need a second transaction.
    stream->push(created(3, 2));
    ASSERT_TRUE(waitUntil([&] { return recordedFiles() == 5; }));
    ASSERT_TRUE(waitUntil([&] { return transactions.ends.load() == 2; }));
    EXPECT_EQ(transactions.begins.load(), 2);
    // One reference for each file, 3 + 2 = 5: the second batch added its own and did not repeat
    // those of the first.
    EXPECT_EQ(countRows(VTRLController::databasePath(), "SELECT id FROM appFileRefs"), 5);
}

TEST_F(WriterTest, ALongQueueWakesTheWriterEarlyAndSigtermDropsOnlyTheLastInterval)
{
    // Without an early wake nothing would be committed before the test ends.
    VTRLController::setUpdateDatabaseInterval(std::chrono::hours(1));
    controller.awakeFromNib();
    ASSERT_TRUE(waitUntil([&] { return controller.isReaderWaiting() && controller.isWriterWaiting(); }));
    // The pushes below go in steps of 1000, so the equality holds only for a wake length that is a
    // multiple of 1000. With 1500 the loop would push 2000 records.
    const int total = int(VTRLController::kEarlyWriterWakeQueueLength);
    for (int first = 0; first < total; first += 1000)
        stream->push(created(first, 1000));
    ASSERT_TRUE(waitUntil([&] { return recordedFiles() == total; }, 120000));
    // The next entries must meet a writer that has begun its new hour of waiting; pushed earlier,
    // they could still join the batch being stored.
    ASSERT_TRUE(waitUntil([&] { return controller.isWriterWaiting(); }));
    EXPECT_FALSE(controller.hasShutDown()) << "the early wake is no stop";

    // Queued during the last wait: not committed. The stop comes as the daemon's does: a
    // SIGTERM, read on the main thread, asks the controller to terminate.
    stream->push(created(total, 10));
    // Ten entries are far below the wake length, so the writer sleeps on and they stay in the
    // queue. Called without an argument, queuedEntries leaves them there.
    ASSERT_TRUE(waitUntil([&] { return controller.queuedEntries().size() == 10; }));
    sigset_t termination, previous;
    ::sigemptyset(&termination);
    ::sigaddset(&termination, SIGTERM);
    // Blocked before the signal is sent, since the default action of SIGTERM would end the test
    // process. The old mask is kept to be put back afterwards.
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &termination, &previous), 0);
    {
        // The block makes this object go before the mask is restored. By then the signal must have
        // been read, or unblocking it would deliver it after all.
        const TerminationSignal signal([&](int) { controller.terminate(); });
        EXPECT_TRUE(signal.isValid());
        // To this thread, which has it blocked: the signal waits for the descriptor.
        EXPECT_EQ(::pthread_kill(::pthread_self(), SIGTERM), 0);
        EXPECT_TRUE(waitUntil([&] { return controller.hasShutDown(); }));
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // Still `total` and not total + 10: the stop did not store the entries of the interval it cut
    // short.
    EXPECT_EQ(recordedFiles(), total);
}

// The store held back until the test opens its gate.
class GatedWriterTest : public WriterTest
{
protected:
    void SetUp() override
    {
        WriterTest::SetUp();
        // Runs on the writer's thread. Once opened the gate stays open, so later batches pass
        // without waiting.
        controller.setBatchGate([this] {
            std::unique_lock lock(gateLock);
            gateOpened.wait(lock, [this] { return gateOpen; });
        });
    }
    void TearDown() override
    {
        // Before the shutdown in the base class, as a writer still standing at the gate could not
        // come to its end. A test may have opened it already; a second time changes nothing.
        openGate();
        WriterTest::TearDown();
        // Static like the interval, so the bound has to be lifted again for the tests that follow.
        VTRLController::setMaxQueuedEntries(0);
    }
    void openGate()
    {
        {
            // Set under the lock the writer checks it with. Otherwise the change could fall
            // between that check and the start of its sleep, and the notification would be missed.
            const std::lock_guard lock(gateLock);
            gateOpen = true;
        }
        gateOpened.notify_all();
    }

    std::mutex gateLock;
    std::condition_variable gateOpened;
    bool gateOpen = false;
};

TEST_F(GatedWriterTest, AFullQueueHoldsTheReaderAndLosesNothingWhileTheStoreIsSlow)
{
    VTRLController::setMaxQueuedEntries(100);
    VTRLController::setUpdateDatabaseInterval(std::chrono::milliseconds(200));
    controller.awakeFromNib();
    // The writer stands at the gate before its first batch: nothing leaves the queue.
    for (int first = 0; first < 500; first += 100)
        stream->push(created(first, 100));
    // 500 records against a bound of 100: the reader fills the queue and then has to stop with the
    // other 400 still to come.
    ASSERT_TRUE(waitUntil([&] { return controller.isReaderHeldByFullQueue(); }));
    EXPECT_EQ(controller.queuedEntries().size(), 100u) << "the queue stays at its bound";

    openGate();
    // The queue hands over at most 100 entries at a time, so 500 files take several rounds of
    // filling and emptying. Had the reader dropped what did not fit, fewer rows would arrive.
    EXPECT_TRUE(waitUntil([&] { return recordedFiles() == 500; }, 60000)) << recordedFiles();
    EXPECT_EQ(countRows(VTRLController::databasePath(), "SELECT id FROM appFileRefs"), 500);
}

TEST_F(GatedWriterTest, TakingTheQueuedEntriesLetsAHeldReaderGoOn)
{
    // Benchmarks drain the queue themselves while the writer stands still: a reader held at
    // the bound must go on as it does when the writer takes the entries.
    VTRLController::setMaxQueuedEntries(100);
    // The gate stays closed for the whole test, so the entries taken below are not shared with the
    // writer.
    controller.awakeFromNib();
    for (int first = 0; first < 300; first += 100)
        stream->push(created(first, 100));
    std::size_t taken = 0;
    EXPECT_TRUE(waitUntil([&] {
        // Passing true also removes the entries. With at most 100 queued, it takes three or more
        // rounds to reach 300, and the reader must be let go after the earlier ones. An entry
        // handed out twice would overshoot 300 and fail the wait.
        taken += controller.queuedEntries(true).size();
        return taken == 300;
    })) << taken;
    EXPECT_FALSE(controller.isReaderHeldByFullQueue());
}

TEST_F(WriterTest, WhatIsHeldOfEventsStaysInItsByteBudgetAlsoWhileTheWriterHoldsABatch)
{
    // Long paths: an entry is counted at the length of its texts.
    const QString folder = tree.homePath(QString(120, u'x') + u'/' + QString(120, u'y'));
    const auto record = [&](int i) {
        return makeRecord(VTRLQueueEntry::Record::kFileCreated, 7,
                          {path(QFile::encodeName(folder + QStringLiteral("/%1").arg(i)))});
    };
    // Kept in a variable because the entry below is built from a pointer into its bytes.
    const QByteArray one = record(0);
    // The entry measured is a temporary, gone before the live entries are counted. Number 0 has
    // the shortest path, so no other entry of this test is smaller.
    const std::size_t entryBytes =
        VTRLQueueEntry(application, one.constData(), std::size_t(one.size()), 7).memoryBytes();
    // The two names of 120 characters must show in the size. If only the fixed part of an entry
    // were counted, the budget would not test what long paths cost.
    ASSERT_GT(entryBytes, 2u * 240u);
    const std::size_t budget = 30 * entryBytes;
    VTRLController::setMaxEventBytes(budget);
    // A guard and not a last line, because a failing ASSERT leaves the test early and the budget
    // is static.
    const auto resetBudget = qScopeGuard([] { VTRLController::setMaxEventBytes(0); });

    // The writer stops with its first batch of entries in its hands.
    std::mutex lock;
    std::condition_variable released;
    bool holding = false, release = false;
    // Called by the writer once it has taken its entries out of the queue. After the release later
    // batches pass at once, so only the first is held.
    controller.setTakenBatchGate([&] {
        std::unique_lock guard(lock);
        if (release)
            return;
        holding = true;
        released.wait(guard, [&] { return release; });
    });
    controller.awakeFromNib();
    ASSERT_TRUE(waitUntil([&] { return controller.isReaderWaiting() && controller.isWriterWaiting(); }));
    QByteArray records;
    for (int i = 0; i < 200; ++i)
        records += record(i);
    // 200 entries against a budget of 30: this can't be held at once, and storing it all takes at
    // least seven fillings.
    stream->push(records);
    ASSERT_TRUE(waitUntil([&] {
        const std::lock_guard guard(lock);
        return holding;
    }));
    // The reader does not refill the queue behind the batch: it waits for the batch's room.
    // What exists of entries is the batch, the queue and the one the reader holds.
    ASSERT_TRUE(waitUntil([&] { return controller.isReaderHeldByFullQueue(); }));
    // Gives a reader that wrongly goes on the time to do so; a check made at once could pass
    // before it had queued anything more.
    serveEventsForNegativeCheck(200);
    EXPECT_TRUE(controller.isReaderHeldByFullQueue());
    // The budget has room for 30 entries of the smallest size, and one more may be in the reader's
    // hands: 31 at most. Counting only the queue would allow 30 there besides the writer's batch.
    EXPECT_LE(VTRLQueueEntry::liveCount(), budget / entryBytes + 1);
    EXPECT_LE(controller.heldEventBytes(), budget);

    {
        const std::lock_guard guard(lock);
        release = true;
    }
    released.notify_all();
    // Held back, nothing was lost; and never was more held than the budget.
    EXPECT_TRUE(waitUntil([&] { return recordedFiles() == 200; })) << recordedFiles();
    // The peak also covers the moments between the checks above and the refilling after the
    // release.
    EXPECT_LE(controller.peakHeldEventBytes(), budget);
}

// One row of the store's gaps.
struct GapRow
{
    // Milliseconds since the epoch, as is `end`; the test compares both with its own clock.
    qint64 start = 0;
    qint64 end = 0;
    qint64 folders = 0;
    bool allFolders = false;
};
std::vector<GapRow> gapRows(const QString& databasePath)
{
    // Empty both when there are no gaps and when the database can't be read, so callers wait for
    // the number of rows they expect.
    std::vector<GapRow> rows;
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(databasePath).constData(), &database, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(database, "SELECT start, end, folders, allFolders FROM gaps ORDER BY id", -1,
                               &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                rows.push_back({sqlite3_column_int64(statement, 0), sqlite3_column_int64(statement, 1),
                                sqlite3_column_int64(statement, 2), sqlite3_column_int(statement, 3) != 0});
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(database);
    return rows;
}

QStringList recordedPaths(const QString& databasePath, const QString& application)
{
    QStringList paths;
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(databasePath).constData(), &database, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        // The left joins keep a file that has no reference, which an inner join would hide. A file
        // with references to two applications appears twice.
        if (sqlite3_prepare_v2(database,
                               "SELECT files.path, apps.appPath FROM files LEFT JOIN appFileRefs ON "
                               "appFileRefs.fileID=files.id LEFT JOIN apps ON apps.id=appFileRefs.appID",
                               -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                // Null for a file without an application; such a path is marked "(not A)" like one
                // charged to another application, so a comparison with plain paths fails.
                const auto* app = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
                paths.append(
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) +
                    (app && QString::fromUtf8(app) == application ? QString() : QStringLiteral(" (not A)")));
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(database);
    // The query sets no order. Sorting makes the list comparable with an expected one written in
    // order.
    paths.sort();
    return paths;
}

TEST_F(WriterTest, AnOverflowRechecksTheFoldersAroundItAndMarksItsTimeAsAGap)
{
    VTRLController::setUpdateDatabaseInterval(std::chrono::milliseconds(200));
    controller.awakeFromNib();
    ASSERT_TRUE(waitUntil([&] { return controller.isReaderWaiting() && controller.isWriterWaiting(); }));
    const QString before = tree.homePath(QStringLiteral("before"));
    const QString after = tree.homePath(QStringLiteral("after"));
    const QString elsewhere = tree.homePath(QStringLiteral("elsewhere"));
    for (const QString& folder : {before, after, elsewhere})
        ASSERT_TRUE(QDir().mkpath(folder));
    const auto touch = [](const QString& file) {
        QFile f(file);
        return f.open(QIODevice::WriteOnly);
    };
    const auto createdRecord = [](const QString& file) {
        return makeRecord(VTRLQueueEntry::Record::kFileCreated, 7, {path(QFile::encodeName(file))});
    };
    // Taken before the first event, so the start of the gap can't lie before it.
    const qint64 testStart = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(touch(before + QStringLiteral("/kept")));
    // Only "kept" exists on disk. "gone" is reported but was not made, which looks to a later
    // recheck like a file whose removal was lost.
    stream->push(createdRecord(before + QStringLiteral("/kept")) +
                 createdRecord(before + QStringLiteral("/gone")));
    // Both records must be stored before the loss is reported, so that `before` is the folder
    // known from the events ahead of it.
    ASSERT_TRUE(waitUntil([&] { return controller.queuedEntries().empty() && recordedFiles() == 2; }));

    // What the lost events did: a file removed and files made in the folders of the events
    // before and after the loss, and one made in a folder no event names.
    for (const QString& file :
         {before + QStringLiteral("/unreported"), after + QStringLiteral("/unreported"),
          after + QStringLiteral("/reported"), elsewhere + QStringLiteral("/unreported")})
        ASSERT_TRUE(touch(file));
    // The files were made first, because the recheck can find only what is on disk by then. The
    // loss and the event after it go in one push, in that order, which makes `after` the folder on
    // its far side.
    stream->push(makeRecord(VTRLQueueEntry::Record::kEventsLost, 0, {}) +
                 createdRecord(after + QStringLiteral("/reported")));

    ASSERT_TRUE(waitUntil([&] { return gapRows(VTRLController::databasePath()).size() == 1; }));
    const qint64 testEnd = QDateTime::currentMSecsSinceEpoch();
    // "gone" has left the records and both "unreported" files next to reported ones were found and
    // charged to A. The one in `elsewhere` stays unknown, as no event led there.
    EXPECT_EQ(recordedPaths(VTRLController::databasePath(), application),
              (QStringList{after + QStringLiteral("/reported"), after + QStringLiteral("/unreported"),
                           before + QStringLiteral("/kept"), before + QStringLiteral("/unreported")}));
    const GapRow gap = gapRows(VTRLController::databasePath()).front();
    EXPECT_LE(testStart, gap.start);
    EXPECT_LE(gap.start, gap.end);
    EXPECT_LE(gap.end, testEnd);
    // The folders `before` and `after`.
    EXPECT_EQ(gap.folders, 2);
    EXPECT_TRUE(gap.allFolders);
}

TEST_F(WriterTest, FilesCreatedWhileTheStoresVolumeIsFullAreRecordedOnceThereIsRoomWithOneLogLine)
{
    if (::geteuid() != 0) {
        if (rootTestsRequired())
            FAIL() << "needs root to mount a small volume for the store";
        GTEST_SKIP() << "needs root to mount a small volume for the store";
    }
    // The store on a volume of its own, small enough to fill.
    const QByteArray folder = QFile::encodeName(VTRLDaemonManager::databaseFolderURL().toLocalFile());
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(folder)));
    // Mounted before the daemon starts, so that it makes its database on this volume.
    ASSERT_EQ(::mount("tmpfs", folder.constData(), "tmpfs", 0, "size=512k"), 0) << std::strerror(errno);
    // Used as a scope guard, so it unmounts on an early return too. MNT_DETACH lets that work
    // while the controller still has the database open.
    const std::unique_ptr<const char, void (*)(const char*)> unmount(
        folder.constData(), [](const char* point) { ::umount2(point, MNT_DETACH); });
    std::mutex linesLock;
    QStringList lines;
    // The lines may come from the writer's thread, hence the lock here and in fullLines.
    platform::setSystemLogSink([&](const QString& line) {
        const std::lock_guard lock(linesLock);
        lines.append(line);
    });
    const auto fullLines = [&] {
        const std::lock_guard lock(linesLock);
        return lines.filter(QStringLiteral("full")).size();
    };

    VTRLController::setUpdateDatabaseInterval(std::chrono::milliseconds(100));
    controller.awakeFromNib();
    // The volume is filled only after the start, as the database has to be created while there is
    // room.
    ASSERT_TRUE(waitUntil([&] { return controller.isReaderWaiting() && controller.isWriterWaiting(); }));
    const QByteArray filler = folder + "/filler";
    {
        const platform::FileDescriptor fd(::open(filler.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
        ASSERT_TRUE(fd);
        const std::vector<char> zeros(64 * 1024, 0);
        // Writes until a chunk no longer fits, then halves it: 65536, 32768 and so on down to 1,
        // after which 1 / 2 = 0 ends the loop. Stopping at the first size would leave a remainder
        // in which a small batch might still fit.
        for (std::size_t chunk = zeros.size(); chunk > 0; chunk /= 2)
            while (::write(fd.get(), zeros.data(), chunk) == ssize_t(chunk)) {
            }
    }

    stream->push(created(0, 50));
    ASSERT_TRUE(waitUntil([&] { return controller.fullStoreBatchCount() >= 1; }));
    stream->push(created(50, 50));
    // Tried again, still full: one episode.
    const quint64 tries = controller.fullStoreBatchCount();
    // Two more tries, since one may already have been under way when the second fifty were pushed.
    ASSERT_TRUE(waitUntil([&] { return controller.fullStoreBatchCount() >= tries + 2; }));
    // A batch that failed half way must not leave some of its rows behind.
    EXPECT_EQ(recordedFiles(), 0);

    // The descriptor was closed at the end of its block, so removing the name gives the space back
    // at once.
    ASSERT_EQ(::unlink(filler.constData()), 0);
    // All 100: the first fifty were kept through the failed tries and the second fifty came in
    // meanwhile.
    EXPECT_TRUE(waitUntil([&] { return recordedFiles() == 100; })) << recordedFiles();
    EXPECT_EQ(countRows(VTRLController::databasePath(), "SELECT id FROM appFileRefs"), 100);
    // Stopped before the sink is taken away, so that no thread of the controller logs while it
    // changes and a late second line would still be counted.
    controller.shutdown();
    platform::setSystemLogSink({});
    EXPECT_EQ(fullLines(), 1) << lines.join(u'\n').toStdString();
}

// Works on an opened database without starting the daemon. The records hold one file that only
// Finder refers to and one that Finder and A share, so removing Finder's records has a different
// effect on each.
class DatabaseOperationsTest : public WriterTest
{
protected:
    void SetUp() override
    {
        WriterTest::SetUp();
        controller.loadHiddenApplications();
        controller.openDatabase();
        controller.setDatabaseHooks([this](const char* hook) { hooks.append(QString::fromLatin1(hook)); });
        const QString finder =
            platform::systemPath(QStringLiteral("/System/Library/CoreServices/Finder.app"));
        const qint64 finderID = controller.fetchOrInsertApplicationIDForPath(finder);
        controller.insertReferenceForApplicationID(
            finderID, controller.insertFileIDForPath(tree.homePath("finder-only"), 3));
        const qint64 shared = controller.insertFileIDForPath(tree.homePath("shared"), 3);
        controller.insertReferenceForApplicationID(finderID, shared);
        controller.insertReferenceForApplicationID(controller.fetchOrInsertApplicationIDForPath(application),
                                                   shared);
    }

    QVariant cleaningDate() const
    {
        // Not valid as long as no date has been stored.
        return VTRLDaemonPreferences::objectForKey(
            QString::fromLatin1(VTRLDaemonPreferences::kDatabaseCleaningDateKey));
    }

    QStringList hooks;
};

TEST_F(DatabaseOperationsTest, CleaningRemovesTheToolsRecordsAndIsDatedOnlyWhenCompacted)
{
    struct Case
    {
        const char* what;
        bool holdStatement; // a statement in progress makes compaction fail
        bool dated;
    };
    // The order matters: a date stored by the successful case would remain and spoil the check
    // that the failing one leaves none. The second case cleans records that are already clean and
    // must give the same result.
    for (const Case& c : {Case{"compaction fails", true, false}, Case{"compaction succeeds", false, true}}) {
        hooks.clear();
        sqlite3_stmt* held = nullptr;
        if (c.holdStatement) {
            ASSERT_EQ(sqlite3_prepare_v2(controller.databaseConnection(), "SELECT id FROM apps", -1, &held,
                                         nullptr),
                      SQLITE_OK);
            // Preparing alone is not enough; a statement is in progress from its first row until
            // it is reset or finalized.
            ASSERT_EQ(sqlite3_step(held), SQLITE_ROW);
        }
        controller.cleanDatabase();
        // No events have been served since the call, so work done inside it would already show
        // here.
        EXPECT_TRUE(hooks.isEmpty()) << "the work is queued on the main thread";
        ASSERT_TRUE(waitUntil([&] { return hooks.size() == 2; })) << c.what;
        // Held until the closing hook has come, so that it covers the whole cleaning, and released
        // before the next case needs the connection. Null in the second case, where this does
        // nothing.
        sqlite3_finalize(held);
        EXPECT_EQ(hooks, (QStringList{QString::fromLatin1(VTRLController::kWillCleanDatabase),
                                      QString::fromLatin1(VTRLController::kDidCleanDatabase)}))
            << c.what;
        EXPECT_EQ(cleaningDate().isValid(), c.dated) << c.what;
        // Finder's own file went, the shared one stayed with A.
        EXPECT_EQ(controller.fetchFileIDForPath(tree.homePath("finder-only")), VTRLController::kNoID)
            << c.what;
        // Finder's reference is gone although the file stayed: A is the only application left.
        EXPECT_EQ(controller.fetchRelatedApplicationsForFileID(
                      controller.fetchFileIDForPath(tree.homePath("shared"))),
                  QStringList{application})
            << c.what;
    }
}

TEST_F(DatabaseOperationsTest, ANewDatabaseIsEmptyAndForgetsTheCaches)
{
    controller.createNewDatabase();
    // The new database is made on the main thread's event queue as well, so its tables can be
    // looked at only after the second hook.
    ASSERT_TRUE(waitUntil([&] { return hooks.size() == 2; }));
    EXPECT_EQ(hooks, (QStringList{QString::fromLatin1(VTRLController::kWillCreateNewDatabase),
                                  QString::fromLatin1(VTRLController::kDidCreateNewDatabase)}));
    for (const char* table : {"SELECT id FROM files", "SELECT id FROM apps", "SELECT id FROM appFileRefs"})
        EXPECT_EQ(countRows(VTRLController::databasePath(), table), 0) << table;

    // A cached id of the old database would charge this to a row that does not exist.
    const qint64 id = controller.fetchOrInsertApplicationIDForPath(application);
    EXPECT_EQ(controller.fetchApplicationIDForPath(application), id);
}

} // namespace
