// The built daemon, installed and started as root, under what a user who is not served can
// throw at it: a storm of renames through long paths, a flood of registrations, and a mass
// of files; and the room the console user and root keep in the record. Needs root.
#include "daemon/VTRLController.h"

#include "core/daemon/VTRLDaemonContract.h"

#include "tests/daemon/ProcessAs.h"
#include "tests/daemon/RecordedFiles.h"
#include "tests/support/DaemonInstallation.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/WaitUntil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace Contract = VTRLDaemonContract;

// Sanitizer builds run slower and keep more memory per allocation than the daemon counts:
// their bounds of time and of memory scale by these. A plain build's verdict is the strict one.
#if defined(__SANITIZE_THREAD__) || defined(VANTREL_TSAN)
constexpr int kSlowdown = 10;
constexpr int kMemoryFactor = 6;
#elif defined(__SANITIZE_ADDRESS__)
constexpr int kSlowdown = 3;
constexpr int kMemoryFactor = 3;
#else
constexpr int kSlowdown = 1;
constexpr int kMemoryFactor = 1;
#endif

// What the daemon may take beyond its events' byte budget at the height of a storm: its idle
// memory is measured, this covers the batch being written, the database's cache and what the
// allocator keeps of freed memory.
constexpr qint64 kStormMarginBytes = qint64(96) << 20;
// How much work the daemon may do while the console user's registration waits, when another
// user floods the service: its processor time (every thread) from the call to the answer. What
// the daemon serves before the console user costs it work; a loaded machine that gives it
// the processor late does not (the wall-clock wait, which that stretches, tools/bench/daemon
// reports).
constexpr int kRegistrationWorkBoundMs = 2000 * kSlowdown;

// A field of /proc/<pid>/status (VmRSS, VmHWM) in bytes; -1 when it cannot be read.
qint64 statusBytes(pid_t pid, const char* field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string key = std::string(field) + ':';
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0)
            return qint64(std::atol(line.c_str() + key.size())) * 1024;
    return -1;
}

// One number the record answers (a read-only connection of its own); -1 when it cannot.
qint64 recordNumber(const char* sql, const QString& bound = {})
{
    qint64 number = -1;
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(VTRLController::databasePath()).constData(), &database,
                        SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(database, 5000);
        sqlite3_stmt* statement = nullptr;
        const QByteArray text = bound.toUtf8();
        if (sqlite3_prepare_v2(database, sql, -1, &statement, nullptr) == SQLITE_OK) {
            if (!bound.isNull())
                sqlite3_bind_text(statement, 1, text.constData(), int(text.size()), SQLITE_STATIC);
            if (sqlite3_step(statement) == SQLITE_ROW)
                number = sqlite3_column_int64(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(database);
    return number;
}

// The files recorded below a folder, and the gaps marked.
qint64 filesBelow(const QString& folder)
{
    return recordNumber("SELECT count(*) FROM files WHERE substr(path, 1, length(?1)) = ?1", folder + u'/');
}
qint64 gaps()
{
    return recordNumber("SELECT count(*) FROM gaps");
}
qint64 recordBytes()
{
    return recordNumber(
        "SELECT (p.page_count - f.freelist_count) * s.page_size FROM pragma_page_count() AS p, "
        "pragma_freelist_count() AS f, pragma_page_size() AS s");
}

class DaemonLoadEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VTRL_REQUIRE_USABLE_INSTALLATION(daemon);
        environment.set(VTRLController::kWriterIntervalVariable, "200");
        // The daemon's own sanitizer keeps freed memory back only briefly: what it holds is
        // the daemon's.
        if (qEnvironmentVariableIsSet("ASAN_OPTIONS"))
            environment.set("ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":quarantine_size_mb=16");
        tree.makeWorldWritable();
        for (const uid_t uid : {kUnprivilegedUid, kSecondUnprivilegedUid}) {
            const QString folder = tree.mkdir(tree.path(QStringLiteral("/tmp/user-%1").arg(uid)));
            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), uid, gidOf(uid)), 0);
        }
        ASSERT_EQ(
            ::chown(QFile::encodeName(daemon.consoleHome()).constData(), kUnprivilegedUid, kUnprivilegedGid),
            0);
    }

    void start()
    {
        daemon.installApplication();
        daemon.installJob();
        ASSERT_TRUE(daemon.closeWayToApplication());
        ASSERT_TRUE(daemon.startDaemon());
        ASSERT_TRUE(daemon.waitForService());
        ASSERT_TRUE(daemon.daemonPid());
        pid = *daemon.daemonPid();
    }

    static gid_t gidOf(uid_t uid)
    {
        return uid == kUnprivilegedUid ? kUnprivilegedGid : kSecondUnprivilegedGid;
    }
    QString folderOf(uid_t uid) const { return tree.path(QStringLiteral("/tmp/user-%1").arg(uid)); }

    // The program of an application of the fixture: a copy of file-actor in its bundle.
    QString actor(const QString& name) const
    {
        const QString program = tree.path(QStringLiteral("/Applications/%1.app/Contents/MacOS/%1").arg(name));
        if (!QFile::exists(program)) {
            EXPECT_TRUE(installTestProgram(QStringLiteral("file-actor"), program));
        }
        return program;
    }
    QString application(const QString& name) const
    {
        return tree.path(QStringLiteral("/Applications/%1.app").arg(name));
    }

    // Writes one file as the user through the application and waits until the record has it:
    // everything the kernel reported before it has then been read. A file written while the
    // kernel's queue is still full after a storm may be lost with the overflow, and nothing
    // rechecks a folder no later event touches: when a gap is marked after a marker was
    // written and none is recorded yet, another marker follows.
    bool recordMarker(uid_t uid, const QString& name)
    {
        const QString recorder = application(QStringLiteral("Marker"));
        // Each writer lives until the wait ends: the daemon names the application from the
        // running process.
        std::vector<std::pair<QString, std::unique_ptr<ProcessAs>>> markers;
        qint64 gapsBefore = -1;
        const bool recorded = waitUntil(
            [&] {
                if (std::any_of(markers.cbegin(), markers.cend(),
                                [&](const auto& marker) { return isRecordedFor(marker.first, recorder); }))
                    return true;
                if (!markers.empty() && gaps() == gapsBefore)
                    return false;
                gapsBefore = gaps();
                const QString file =
                    folderOf(uid) + u'/' + name +
                    (markers.empty() ? QString() : QStringLiteral("-%1").arg(markers.size() + 1));
                markers.emplace_back(file, std::make_unique<ProcessAs>(
                                               actor(QStringLiteral("Marker")),
                                               QStringList{QStringLiteral("create"), file}, uid, gidOf(uid)));
                return false;
            },
            60000 * kSlowdown);
        for (const auto& marker : markers)
            marker.second->finish();
        return recorded;
    }

    DaemonInstallation daemon{DaemonInstallation::Daemon::Real};
    const FixtureTree& tree = daemon.tree();
    ScopedEnvironment environment;
    pid_t pid = -1;
};

// Eight writers, each renaming one file through fifteen folders of 250-byte names to a new
// name again and again, while the daemon is held long enough for the kernel's queue to
// overflow: the daemon stays within its byte budget and marks the gap. What it records
// depends on the user: nothing of a user it does not serve; the console user's file at its
// last name.
class RenameStormEndToEnd : public DaemonLoadEndToEnd, public ::testing::WithParamInterface<uid_t>
{};

TEST_P(RenameStormEndToEnd, StaysWithinItsBudgetAndMarksWhatIsLost)
{
    start();
    const uid_t uid = GetParam();
    constexpr int kWriters = 8;
    // Enough renames in all, while the daemon is held, for the kernel's queue (16,384 events)
    // to overflow many times over.
    constexpr long kRenames = 20000;
    constexpr long kRenamesWhileHeld = 3 * 16384;
    ASSERT_TRUE(recordMarker(kUnprivilegedUid, QStringLiteral("ready")));
    const qint64 idle = statusBytes(pid, "VmRSS");
    ASSERT_GT(idle, 0);

    QString deep = folderOf(uid);
    for (int level = 0; level < 15; ++level)
        deep += u'/' + QString(250, QChar(u'a' + level));
    std::vector<std::unique_ptr<ProcessAs>> writers;
    for (int w = 0; w < kWriters; ++w) {
        const QString folder = deep + QStringLiteral("/w%1").arg(w);
        writers.push_back(std::make_unique<ProcessAs>(
            actor(QStringLiteral("Storm")),
            QStringList{QStringLiteral("mkdirs"), folder, QStringLiteral("say"), QStringLiteral("ready"),
                        QStringLiteral("wait"), QStringLiteral("rename-on"), folder + QStringLiteral("/file"),
                        QString::number(kRenames), QStringLiteral("say"), QStringLiteral("done")},
            uid, gidOf(uid)));
    }
    for (const auto& writer : writers)
        ASSERT_TRUE(writer->waitForOutput("ready\n"));
    const auto renamed = [&] {
        long thousands = 0;
        for (const auto& writer : writers)
            thousands += writer->output().count('.');
        return thousands * 1000;
    };

    // Held: the kernel keeps what comes up to its queue's bound, and loses the rest.
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    for (const auto& writer : writers)
        writer->write("\n");
    const bool heldLongEnough = waitUntil([&] { return renamed() >= kRenamesWhileHeld; }, 600000);
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    ASSERT_TRUE(heldLongEnough) << renamed();
    for (const auto& writer : writers)
        ASSERT_TRUE(writer->waitForOutput("done\n", 600000));

    // Once the events before the marker are read and the gap's folders checked, the gap is in
    // the record.
    ASSERT_TRUE(recordMarker(kUnprivilegedUid, QStringLiteral("after")));
    EXPECT_TRUE(waitUntil([&] { return gaps() >= 1; }, 60000 * kSlowdown)) << gaps();
    const qint64 peak = statusBytes(pid, "VmHWM");
    const qint64 bound = idle + qint64(VTRLController::kMaxEventBytes) * kMemoryFactor + kStormMarginBytes;
    EXPECT_LT(peak, bound) << "idle " << idle << ", peak " << peak;

    if (uid == kUnprivilegedUid) {
        // Each writer's file where it ended, the console user's application's.
        for (int w = 0; w < kWriters; ++w) {
            const QString last = deep + QStringLiteral("/w%1/file-%2").arg(w).arg(kRenames);
            EXPECT_TRUE(waitUntil([&] { return isRecordedFor(last, application(QStringLiteral("Storm"))); },
                                  60000 * kSlowdown))
                << w;
        }
    } else {
        EXPECT_EQ(filesBelow(folderOf(uid)), 0);
    }
    for (const auto& writer : writers)
        EXPECT_EQ(writer->finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(UnservedAndConsoleUser, RenameStormEndToEnd,
                         ::testing::Values(kSecondUnprivilegedUid, kUnprivilegedUid),
                         [](const ::testing::TestParamInfo<uid_t>& info) {
                             return info.param == kUnprivilegedUid ? std::string("ConsoleUser")
                                                                   : std::string("Unserved");
                         });

TEST_F(DaemonLoadEndToEnd, AFloodOfRegistrationsKeepsNeitherTheConsoleUserOutNorMemory)
{
    start();
    const QString client = testProgram(QStringLiteral("vantrel-bus-client"));
    const QStringList registration{QStringLiteral("call"), QStringLiteral("--register"),
                                   QString::fromLatin1(Contract::kQueryCallbackV3),
                                   QString::fromLatin1(Contract::Member::kLocation)};
    // The daemon's processor time while the console user's registration waited, as the client
    // measured it around its call; -1 refused (or not measured).
    const auto consoleRegisters = [&] {
        const ProgramResult r = runProgramUnprivileged(
            client, QStringList{registration[0], "--timed", QString::number(pid)} + registration.mid(1));
        const QList<QByteArray> lines = r.output.trimmed().split('\n');
        const QJsonObject granted = QJsonDocument::fromJson(lines.constFirst()).object();
        return r.status == 0 && granted.value("granted") == QJsonValue("VTRLDaemonQuery_v3")
                   ? granted.value("cpuMs").toInt(-1)
                   : -1;
    };
    const int first = consoleRegisters();
    ASSERT_GE(first, 0);
    [[maybe_unused]] const qint64 idle = statusBytes(pid, "VmRSS");

    const auto flood = [&] {
        ProcessAs flooding(client, {QStringLiteral("flood"), QStringLiteral("4"), QStringLiteral("100000")},
                           kSecondUnprivilegedUid, kSecondUnprivilegedGid);
        ASSERT_TRUE(flooding.waitForOutput("connected\n"));
        const int during = consoleRegisters();
        EXPECT_GE(during, 0);
        EXPECT_LT(during, kRegistrationWorkBoundMs);
        ASSERT_TRUE(flooding.waitForOutput("sent\n", 600000));
        const int after = consoleRegisters();
        EXPECT_GE(after, 0);
        EXPECT_LT(after, kRegistrationWorkBoundMs);
        EXPECT_EQ(flooding.finish(), 0);
    };
    flood();

#if defined(__SANITIZE_THREAD__) || defined(VANTREL_TSAN) || defined(__SANITIZE_ADDRESS__)
    // The checkers' allocators are not the system's: the thread checker keeps its own account
    // of the threads, locks and allocations the flood touched, and the address checker keeps
    // freed blocks in a quarantine and most of its pages for itself. What a flood takes at its
    // height there depends on how far the daemon fell behind the bus, which is the machine's
    // load: in four runs of the address checker's build the first flood took 52 to 141 MB,
    // and a second left the peak where it was or raised it by 115 MB. A verdict on memory
    // there would be one on the load; the daemon's memory is judged in the plain build.
#else
    // What the flood took is given back once the daemon has served it. A loaded machine may
    // give the daemon the processor late, so the wait ends on the memory, not on the clock;
    // its bound only stops a daemon that never gives it back.
    constexpr int kBackToIdleTimeoutMs = 600000;
    EXPECT_TRUE(
        waitUntil([&] { return statusBytes(pid, "VmRSS") <= idle + idle / 10; }, kBackToIdleTimeoutMs))
        << "idle " << idle << ", now " << statusBytes(pid, "VmRSS") << ", peak " << statusBytes(pid, "VmHWM");
#endif
}

TEST_F(DaemonLoadEndToEnd, AnUnservedUsersFilesAreNotRecordedAndTheConsoleUserKeepsItsRoom)
{
    // A small record, to be filled near its cap.
    constexpr qint64 kCap = qint64(8) << 20;
    environment.set(VTRLController::kRecordCapVariable, QByteArray::number(kCap));
    start();
    // Half a million files of a user the daemon does not serve (fewer where the sanitizers
    // slow every event down: any file of them recorded is the fault).
    const long files = 500000 / kSlowdown;
    const QString others = folderOf(kSecondUnprivilegedUid) + QStringLiteral("/many");
    ProcessAs creator(actor(QStringLiteral("Creator")),
                      {QStringLiteral("mkdir"), others, QStringLiteral("create-many"), others,
                       QString::number(files), QStringLiteral("say"), QStringLiteral("done")},
                      kSecondUnprivilegedUid, kSecondUnprivilegedGid);
    ASSERT_TRUE(creator.waitForOutput("done\n", 1800000));
    ASSERT_TRUE(recordMarker(kUnprivilegedUid, QStringLiteral("after-creation")));
    EXPECT_EQ(filesBelow(others), 0);
    EXPECT_EQ(creator.finish(), 0);

    // Root fills the record with its own references until its share and the record's room
    // allow no more.
    const QString client = testProgram(QStringLiteral("vantrel-bus-client"));
    int status = 0;
    for (int call = 0; call < 1000 && status == 0; ++call) {
        // (One argument of a command line takes at most 128 KiB.)
        QJsonArray paths;
        for (int i = 0; i < 60; ++i)
            paths.append(QStringLiteral("/filled/%1/%2/").arg(call).arg(i) + QString(1500, u'x'));
        status = runProgram(client, {QStringLiteral("call"), QStringLiteral("--register"),
                                     QString::fromLatin1(Contract::kQueryCallbackV3),
                                     QString::fromLatin1(Contract::Member::kAssignFilesToApplication),
                                     QString::fromUtf8(QJsonDocument(paths).toJson(QJsonDocument::Compact)),
                                     application(QStringLiteral("Filler"))})
                     .status;
    }
    ASSERT_NE(status, 0) << "root's share never filled";
    const qint64 filled = recordBytes();
    EXPECT_GT(filled, kCap / 2);

    // The console user's events are still recorded, all of them.
    const QString own = folderOf(kUnprivilegedUid) + QStringLiteral("/own");
    ProcessAs writer(actor(QStringLiteral("Writer")),
                     {QStringLiteral("mkdir"), own, QStringLiteral("create-many"), own, QStringLiteral("50"),
                      QStringLiteral("say"), QStringLiteral("done")},
                     kUnprivilegedUid, kUnprivilegedGid);
    ASSERT_TRUE(writer.waitForOutput("done\n"));
    ASSERT_TRUE(recordMarker(kUnprivilegedUid, QStringLiteral("after-own")));
    EXPECT_EQ(filesBelow(own), 50);
    EXPECT_TRUE(isRecordedFor(own + QStringLiteral("/f49"), application(QStringLiteral("Writer"))));
    EXPECT_GT(recordBytes(), filled);
    EXPECT_LE(recordBytes(), kCap + (qint64(64) << 10));
    EXPECT_EQ(writer.finish(), 0);
}

} // namespace
