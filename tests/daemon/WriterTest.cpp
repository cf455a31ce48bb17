// The writer thread of a started daemon (over a fed event stream) and the two database
// operations that clients ask for.
#include "TerminationSignal.h"
#include "VTRLController.h"

#include "daemon/VTRLDaemonPreferences.h"

#include "platform/system/DomainFolders.h"

#include "DaemonRecords.h"
#include "FakeFileSystemEventStream.h"
#include "FixtureTree.h"
#include "PrivateBus.h"
#include "QtPrinters.h"
#include "ScopedEnvironment.h"
#include "WaitUntil.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <csignal>
#include <cstring>

#include <pthread.h>
#include <unistd.h>

namespace {

// How often the transaction statements ran on a connection.
struct TransactionCount
{
    std::atomic<int> begins{0};
    std::atomic<int> ends{0};

    void attach(sqlite3* database)
    {
        sqlite3_trace_v2(database, SQLITE_TRACE_STMT, &TransactionCount::traced, this);
    }
    static int traced(unsigned /*type*/, void* context, void* statement, void* /*text*/)
    {
        auto* count = static_cast<TransactionCount*>(context);
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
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
    int count = -1;
    if (sqlite3_open_v2(QFile::encodeName(databasePath).constData(), &database, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(database, sql, -1, &statement, nullptr) == SQLITE_OK) {
            count = 0;
            while (sqlite3_step(statement) == SQLITE_ROW)
                ++count;
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(database);
    return count;
}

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
        processes->table.insert(7, {1, QFile::encodeName(application + QStringLiteral("/Contents/MacOS/A")),
                                    QFile::encodeName(application + QStringLiteral("/Contents/MacOS/A"))});
        controller.setProcessSource(processes);
        controller.setEventStreamFactory(
            [this] { return std::make_unique<FakeFileSystemEventStream>(stream); });
    }
    void TearDown() override
    {
        controller.shutdown();
        VTRLController::setUpdateDatabaseInterval({});
    }

    // Records of files created by A, numbered from `first`.
    QByteArray created(int first, int count) const
    {
        QByteArray records;
        for (int i = first; i < first + count; ++i)
            records += makeRecord(VTRLQueueEntry::Record::kFileCreated, 7,
                                  {path(QFile::encodeName(tree.homePath(QStringLiteral("w/f%1").arg(i))))});
        return records;
    }

    int recordedFiles() const { return countRows(VTRLController::databasePath(), "SELECT id FROM files"); }

    FixtureTree tree;
    ScopedEnvironment environment;
    PrivateBus bus{PrivateBus::Rules::Open};
    QString application;
    std::shared_ptr<FakeProcesses> processes = std::make_shared<FakeProcesses>();
    std::shared_ptr<FakeFileSystemEventStream::Feed> stream =
        std::make_shared<FakeFileSystemEventStream::Feed>();
    VTRLController controller;
};

TEST_F(WriterTest, AnEntryQueuedDuringTheWaitIsInTheNextBatchOfOneTransaction)
{
    VTRLController::setUpdateDatabaseInterval(std::chrono::milliseconds(200));
    controller.awakeFromNib();
    TransactionCount transactions;
    transactions.attach(controller.databaseConnection());
    ASSERT_TRUE(waitUntil([&] { return controller.isReaderWaiting() && controller.isWriterWaiting(); }));

    // Queued while the writer waits: in the next batch, all of it in one transaction.
    stream->push(created(0, 3));
    ASSERT_TRUE(waitUntil([&] { return recordedFiles() == 3; }));
    ASSERT_TRUE(waitUntil([&] { return transactions.ends.load() == 1; }));
    EXPECT_EQ(transactions.begins.load(), 1);
    stream->push(created(3, 2));
    ASSERT_TRUE(waitUntil([&] { return recordedFiles() == 5; }));
    ASSERT_TRUE(waitUntil([&] { return transactions.ends.load() == 2; }));
    EXPECT_EQ(transactions.begins.load(), 2);
    EXPECT_EQ(countRows(VTRLController::databasePath(), "SELECT id FROM appFileRefs"), 5);
}

TEST_F(WriterTest, ALongQueueWakesTheWriterEarlyAndSigtermDropsOnlyTheLastInterval)
{
    // Without an early wake nothing would be committed before the test ends.
    VTRLController::setUpdateDatabaseInterval(std::chrono::hours(1));
    controller.awakeFromNib();
    ASSERT_TRUE(waitUntil([&] { return controller.isReaderWaiting() && controller.isWriterWaiting(); }));
    const int total = int(VTRLController::kEarlyWriterWakeQueueLength);
    for (int first = 0; first < total; first += 1000)
        stream->push(created(first, 1000));
    ASSERT_TRUE(waitUntil([&] { return recordedFiles() == total; }, 120000));
    ASSERT_TRUE(waitUntil([&] { return controller.isWriterWaiting(); }));
    EXPECT_FALSE(controller.hasShutDown()) << "the early wake is no stop";

    // Queued during the last wait: not committed. The stop comes as the daemon's does: a
    // SIGTERM, read on the main thread, asks the controller to terminate.
    stream->push(created(total, 10));
    ASSERT_TRUE(waitUntil([&] { return controller.queuedEntries().size() == 10; }));
    sigset_t termination, previous;
    ::sigemptyset(&termination);
    ::sigaddset(&termination, SIGTERM);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &termination, &previous), 0);
    {
        const TerminationSignal signal([&](int) { controller.terminate(); });
        EXPECT_TRUE(signal.isValid());
        // To this thread, which has it blocked: the signal waits for the descriptor.
        EXPECT_EQ(::pthread_kill(::pthread_self(), SIGTERM), 0);
        EXPECT_TRUE(waitUntil([&] { return controller.hasShutDown(); }));
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    EXPECT_EQ(recordedFiles(), total);
}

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
    for (const Case& c : {Case{"compaction fails", true, false}, Case{"compaction succeeds", false, true}}) {
        hooks.clear();
        sqlite3_stmt* held = nullptr;
        if (c.holdStatement) {
            ASSERT_EQ(sqlite3_prepare_v2(controller.databaseConnection(), "SELECT id FROM apps", -1, &held,
                                         nullptr),
                      SQLITE_OK);
            ASSERT_EQ(sqlite3_step(held), SQLITE_ROW);
        }
        controller.cleanDatabase();
        EXPECT_TRUE(hooks.isEmpty()) << "the work is queued on the main thread";
        ASSERT_TRUE(waitUntil([&] { return hooks.size() == 2; })) << c.what;
        sqlite3_finalize(held);
        EXPECT_EQ(hooks, (QStringList{QString::fromLatin1(VTRLController::kWillCleanDatabase),
                                      QString::fromLatin1(VTRLController::kDidCleanDatabase)}))
            << c.what;
        EXPECT_EQ(cleaningDate().isValid(), c.dated) << c.what;
        // Finder's own file went, the shared one stayed with A.
        EXPECT_EQ(controller.fetchFileIDForPath(tree.homePath("finder-only")), VTRLController::kNoID)
            << c.what;
        EXPECT_EQ(controller.fetchRelatedApplicationsForFileID(
                      controller.fetchFileIDForPath(tree.homePath("shared"))),
                  QStringList{application})
            << c.what;
    }
}

TEST_F(DatabaseOperationsTest, ANewDatabaseIsEmptyAndForgetsTheCaches)
{
    controller.createNewDatabase();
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
