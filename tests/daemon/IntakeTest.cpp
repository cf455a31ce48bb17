// The daemon's event intake without the kernel: records built by hand, a made-up process
// tree, the filter and the cache pruning, and the reader over a fed stream.
#include "daemon/VTRLController.h"

#include "core/daemon/VTRLDaemonManager.h"

#include "tests/daemon/DaemonRecords.h"
#include "tests/support/FakeFileSystemEventStream.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include <QFile>
#include <QHash>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A controller that is not started: its intake is called directly.
class IntakeTest : public ::testing::Test
{
protected:
    // Every test in this fixture starts from pid 1 as the service manager and pid 7 as a plain
    // tool started by it. Tests add their own processes later, which works because the controller
    // holds the same shared table object.
    void SetUp() override
    {
        // The console user is set to whoever runs the tests. FakeProcesses gives its processes the
        // same uid by default, so their writes pass the check on who caused an event unless a test
        // sets another uid or another console user.
        environment.set("VANTREL_CONSOLE_USER", QByteArray::number(::getuid()));
        environment.set("VANTREL_CONSOLE_HOME", QFile::encodeName(tree.home()));
        controller.setProcessSource(processes);
        processes->table.insert(1, {0, "/sbin/init", "/usr/lib/systemd/systemd"});
        processes->table.insert(7, {1, "/usr/bin/tool", "/usr/bin/tool"});
    }

    // Feeds bytes to processBuffer from a buffer of exactly their size (a read past them is
    // a sanitizer report) and answers what was queued by it, taken from the queue as the
    // writer takes it (so nothing later folds into it).
    std::vector<std::shared_ptr<VTRLQueueEntry>> feed(const QByteArray& bytes)
    {
        // A vector of exactly this size leaves no spare bytes behind the data. A QByteArray keeps
        // a NUL after its contents, so reading one byte too far there could go unnoticed.
        const std::vector<char> exact(bytes.cbegin(), bytes.cend());
        controller.processBuffer(exact.data(), exact.size());
        // Passing true takes the entries out of the queue, so every feed starts with an empty one.
        // The tests rely on this when they send the same path again and again.
        return controller.queuedEntries(true);
    }

    // The application and responsible pid that one event of `pid` is charged with.
    std::pair<QString, std::int32_t> chargeOf(pid_t pid)
    {
        // The path is the same for every call. Since feed() empties the queue each time, a second
        // event of the same pid still yields an entry of its own instead of being folded into the
        // first.
        const auto entries =
            feed(makeRecord(VTRLQueueEntry::Record::kFileCreated, pid, {path("/tmp/work/file")}));
        // Anything but exactly one entry answers with a marker that is no possible path, so a
        // dropped event cannot be mistaken for one that was queued with an empty application.
        if (entries.size() != 1)
            return {QStringLiteral("<not queued>"), -1};
        return {entries.front()->applicationPath(), entries.front()->processID()};
    }

    // Members are destroyed in reverse order, so the controller goes first, while the process
    // table, the environment and the tree it was given are still there. Keep the controller last.
    FixtureTree tree;
    ScopedEnvironment environment;
    // Shared with the controller, so a test can change the table after SetUp() and the next event
    // sees the change.
    std::shared_ptr<FakeProcesses> processes = std::make_shared<FakeProcesses>();
    VTRLController controller;
};

} // namespace

// Feeds hand-made bytes through the parser and compares what comes out, then builds entries
// directly from single records to check the accessors. The cases cover whole records, cut ones,
// foreign argument types, surplus strings and text that does not decode.
TEST_F(IntakeTest, RecordsBecomeEntriesWithTheirTypeAndFirstTwoStrings)
{
    const QByteArray a = "/tmp/work/a", b = "/tmp/work/b";
    struct Case
    {
        const char* what;
        QByteArray bytes;
        QList<std::array<QString, 3>> expected; // type, first, second
    };
    // The type is turned into text so that a whole expectation fits one array of strings and a
    // mismatch is reported in one comparison.
    const auto row = [](int type, const QString& first, const QString& second = {}) {
        return std::array<QString, 3>{QString::number(type), first, second};
    };
    // A record is a 4-byte type, a 4-byte pid, then for each argument a 2-byte type, a 2-byte
    // length and the data, then the end marker. So left(14) keeps the 8-byte head, the 4-byte
    // argument head and two bytes of the path, while chopped(1) loses just the last byte of the
    // end marker. Both must be dropped without harm to a complete record before them.
    const QList<Case> cases{
        {"created", makeRecord(0, 7, {path(a)}), {row(0, "/tmp/work/a")}},
        {"deleted", makeRecord(1, 7, {path(a)}), {row(1, "/tmp/work/a")}},
        {"modified", makeRecord(4, 7, {path(a)}), {row(4, "/tmp/work/a")}},
        {"folder created", makeRecord(7, 7, {path(a)}), {row(7, "/tmp/work/a")}},
        {"renamed", makeRecord(3, 7, {path(a), path(b)}), {row(3, "/tmp/work/a", "/tmp/work/b")}},
        {"an argument of another type is skipped",
         makeRecord(0, 7, {{7, "\x01\x02\x03"}, path(a)}),
         {row(0, "/tmp/work/a")}},
        {"a third string is ignored",
         makeRecord(3, 7, {path(a), path(b), path("/tmp/work/c")}),
         {row(3, "/tmp/work/a", "/tmp/work/b")}},
        {"two records back to back",
         makeRecord(0, 7, {path(a)}) + makeRecord(1, 7, {path(b)}),
         {row(0, "/tmp/work/a"), row(1, "/tmp/work/b")}},
        {"a record cut at the end is dropped",
         makeRecord(0, 7, {path(a)}) + makeRecord(1, 7, {path(b)}).chopped(1),
         {row(0, "/tmp/work/a")}},
        {"a record cut inside its argument is dropped", makeRecord(4, 7, {path(a)}).left(14), {}},
        {"a path that is not UTF-8 queues nothing", makeRecord(0, 7, {path("/tmp/work/\xff")}), {}},
        {"a rename from a path that is not UTF-8 is queued without its source",
         makeRecord(3, 7, {path("/tmp/work/\xff"), path(b)}),
         {row(3, QString(), "/tmp/work/b")}},
    };
    for (const Case& c : cases) {
        QList<std::array<QString, 3>> got;
        // A case that expects nothing never enters this loop; the comparison after it is what
        // notices a missing or a surplus entry.
        for (const auto& entry : feed(c.bytes)) {
            got.append(row(entry->eventType(), entry->firstArgument(), entry->secondArgument()));
            // Pid 7 is a child of the service manager, where the walk up the parents stops, so the
            // tool answers for itself.
            EXPECT_EQ(entry->applicationPath(), QStringLiteral("/usr/bin/tool")) << c.what;
            EXPECT_EQ(entry->processID(), 7) << c.what;
        }
        EXPECT_EQ(got, c.expected) << c.what;
    }

    const QByteArray rename = makeRecord(3, 7, {path(a), path(b)});
    const VTRLQueueEntry renamed(QString(), rename.constData(), std::size_t(rename.size()), 7);
    // For a rename the current path is the destination, the second string. The filter's case of a
    // file renamed into its own application depends on this too.
    EXPECT_EQ(renamed.currentFilePath(), QStringLiteral("/tmp/work/b"));
    const QByteArray bad = makeRecord(0, 7, {path("/tmp/\xc3")});
    const VTRLQueueEntry undecodable(QString(), bad.constData(), std::size_t(bad.size()), 7);
    // Null, not merely empty: a path that does not decode leaves no string at all. In the table
    // above the same failure keeps a creation from being queued, but a rename with a readable
    // destination still goes through.
    EXPECT_TRUE(undecodable.firstArgument().isNull());
    // An entry made from no record answers -1 for type and pid. Zero would not do as a mark, since
    // 0 is the type of a creation.
    const VTRLQueueEntry none;
    EXPECT_EQ(none.eventType(), -1);
    EXPECT_EQ(none.processID(), -1);
}

// Walks made-up trees and checks whom an event is charged to. An application's bundle claims the
// processes below it, nested helpers included; outside any bundle, the topmost program under the
// service manager answers for its children.
TEST_F(IntakeTest, EventsAreChargedToTheResponsibleApplication)
{
    const QByteArray a = "/Applications/A.app/Contents/MacOS/A";
    const QByteArray h = "/Applications/A.app/Contents/Helpers/H.app/Contents/MacOS/H";
    const QByteArray terminal = "/Applications/Utilities/Terminal.app/Contents/MacOS/Terminal";
    processes->table.insert(10, {1, a, a});
    processes->table.insert(11, {10, h, h});
    processes->table.insert(20, {1, terminal, terminal});
    processes->table.insert(21, {20, "-bash", "/usr/bin/bash"});
    processes->table.insert(22, {21, "ls", "/usr/bin/ls"});
    // A second service manager below pid 1, as a user's session has. The walk from 32 goes to 31
    // and must stop there, because 30 is no program to charge; hence make with pid 31 is the
    // answer for both.
    processes->table.insert(30, {1, "/lib/systemd/systemd", "/usr/lib/systemd/systemd"});
    processes->table.insert(31, {30, "/usr/bin/make", "/usr/bin/make"});
    processes->table.insert(32, {31, "cc", "/usr/bin/x86_64-linux-gnu-gcc-12"});
    processes->table.insert(40, {1, "tool", "/opt/tool/bin/tool"});
    // The byte 0xff never occurs in UTF-8, so neither name of this process can be decoded. Its
    // event is still queued, with a null application and its own pid.
    processes->table.insert(50, {1, "/opt/\xff/bin/x", "/opt/\xff/bin/x"});

    struct Case
    {
        const char* what;
        pid_t pid;
        QString application;
        std::int32_t responsible;
    };
    // The order matters. Pid 11 is asked about before its parent 10 has caused any event, so the
    // first answer needs a full walk, and the repeats check that a remembered answer names the
    // same application and the same responsible pid. The shell is asked again after its child for
    // the same reason.
    const QList<Case> cases{
        {"a helper's first event", 11, "/Applications/A.app", 10},
        {"a helper's later event, its application having caused none", 11, "/Applications/A.app", 10},
        {"and again", 11, "/Applications/A.app", 10},
        {"a shell in Terminal", 21, "/Applications/Utilities/Terminal.app", 20},
        {"a command of that shell", 22, "/Applications/Utilities/Terminal.app", 20},
        {"the shell again", 21, "/Applications/Utilities/Terminal.app", 20},
        {"a command under the service manager", 31, "/usr/bin/make", 31},
        {"its child", 32, "/usr/bin/make", 31},
        {"a relative argv[0]: the executable", 40, "/opt/tool/bin/tool", 40},
        {"a text that is not UTF-8", 50, QString(), 50},
        {"the service manager itself", 1, QString(), 1},
        // Whose it is cannot be told: nothing of it is recorded.
        {"a process of another pid namespace", 0, "<not queued>", -1},
    };
    for (const Case& c : cases) {
        const auto [application, responsible] = chargeOf(c.pid);
        EXPECT_EQ(application, c.application) << c.what;
        EXPECT_EQ(responsible, c.responsible) << c.what;
    }
}

// Checks that pruning drops what is remembered about processes missing from the table and leaves
// the rest alone. These fake processes cannot be watched for their end, so pruning and the start
// time are what can separate an old process from a new one.
TEST_F(IntakeTest, PruningForgetsGoneProcessesInBothCaches)
{
    processes->table.insert(50, {1, "/usr/bin/old", "/usr/bin/old"});
    processes->table.insert(51, {1, "/usr/bin/kept", "/usr/bin/kept"});
    ASSERT_EQ(chargeOf(50).first, QStringLiteral("/usr/bin/old"));
    ASSERT_EQ(chargeOf(51).first, QStringLiteral("/usr/bin/kept"));

    // 50 ends and its pid goes to a new program; 51 lives on.
    processes->table.remove(50);
    // Must run while 50 is missing from the table. The new process 50 gets the same default start
    // time, 1, as the old one, so without this pruning nothing would tell the two apart and the
    // old answer would come back.
    controller.cleanParentPIDsCache();
    const QByteArray fresh = "/Applications/New.app/Contents/MacOS/New";
    processes->table.insert(50, {1, fresh, fresh});
    // The table now contradicts what is remembered for 51 while its start time stays the same.
    // Getting the old path back shows that the answer was remembered and not worked out again.
    processes->table[51].executable = "/usr/bin/changed";
    EXPECT_EQ(chargeOf(50), std::make_pair(QStringLiteral("/Applications/New.app"), 50)) << "walked afresh";
    EXPECT_EQ(chargeOf(51).first, QStringLiteral("/usr/bin/kept")) << "a live process keeps its answer";

    // An empty table (no /proc) empties both.
    const auto table = processes->table;
    // With no pids listed, even live processes are forgotten. The saved table is then put back
    // unchanged, so the new answer for 51 can come from nothing but a fresh walk.
    processes->table.clear();
    controller.cleanParentPIDsCache();
    processes->table = table;
    EXPECT_EQ(chargeOf(51).first, QStringLiteral("/usr/bin/changed"));
}

// A process chooses its own argv[0], so the name must not decide whom it is charged to. Each case
// pairs a misleading name with a real executable and expects the executable, or the application
// above it, to win.
TEST_F(IntakeTest, AProcessIsKnownByItsExecutableNotByTheNameItGivesItself)
{
    const QByteArray a = "/Applications/A.app/Contents/MacOS/A";
    const QByteArray b = "/Applications/B.app/Contents/MacOS/B";
    processes->table.insert(10, {1, a, a});
    struct Case
    {
        const char* what;
        QByteArray argument;
        QByteArray executable;
        pid_t parent;
        QString application;
        std::int32_t responsible;
    };
    // In the case under an application, the name is the service manager's, which would stop the
    // walk at pid 60 if it counted; the executable lets it go on to pid 10. In the last case the
    // executable cannot be read, and the event is charged to no application rather than to the one
    // the name claims.
    const QList<Case> cases{
        {"a shell named after an application's program", a, "/usr/bin/sh", 1, "/usr/bin/sh", 60},
        {"a program named after another application's", a, b, 1, "/Applications/B.app", 60},
        {"a program named after a program outside every bundle", "/usr/bin/make", "/usr/bin/sh", 1,
         "/usr/bin/sh", 60},
        {"a name inside the bundle of its own executable", "/Applications/B.app/Contents/MacOS/B-launcher", b,
         1, "/Applications/B.app", 60},
        {"a name that would end the walk early, under an application", "/usr/lib/systemd/systemd",
         "/usr/bin/tool", 10, "/Applications/A.app", 10},
        {"a name that leaves its bundle", "/Applications/B.app/../A.app/Contents/MacOS/A", b, 1,
         "/Applications/B.app", 60},
        {"an application's name without a readable executable", a, {}, 1, QString(), 60},
    };
    quint64 started = 1000;
    for (const Case& c : cases) {
        // A new process each time (a later start), so that no cache answers for it.
        processes->table.insert(60, {c.parent, c.argument, c.executable, ++started});
        const auto [application, responsible] = chargeOf(60);
        EXPECT_EQ(application, c.application) << c.what;
        EXPECT_EQ(responsible, c.responsible) << c.what;
    }
}

// The same two pids are used by two generations of processes with no pruning in between, so the
// start time alone has to show that a remembered answer is out of date.
TEST_F(IntakeTest, APidGivenOutAgainDoesNotInheritTheEndedProcesssApplication)
{
    const QByteArray a = "/Applications/A.app/Contents/MacOS/A";
    // Start times are given here because they are the point: 100 and 101 for the first pair, 500
    // and 501 for the second.
    processes->table.insert(10, {1, a, a, 100});
    processes->table.insert(11, {10, "/usr/bin/helper", "/usr/bin/helper", 101});
    ASSERT_EQ(chargeOf(10), std::make_pair(QStringLiteral("/Applications/A.app"), 10));
    ASSERT_EQ(chargeOf(11), std::make_pair(QStringLiteral("/Applications/A.app"), 10));

    // Both end and their pids go to programs of another tree before any pruning: the same
    // pids, later start times.
    processes->table.insert(10, {1, "/usr/bin/sh", "/usr/bin/sh", 500});
    // The new process also calls itself A's program. A wrong answer of A.app would therefore mean
    // either that the old answer survived or that the name was believed.
    processes->table.insert(11, {1, a, "/usr/bin/other", 501});
    EXPECT_EQ(chargeOf(10), std::make_pair(QStringLiteral("/usr/bin/sh"), 10));
    EXPECT_EQ(chargeOf(11), std::make_pair(QStringLiteral("/usr/bin/other"), 11));

    // A process that has ended leaves no start time to tell it from an earlier one with its
    // pid: it is charged to nobody rather than to whoever had the pid before (so what it
    // wrote is not recorded at all).
    processes->table.remove(11);
    EXPECT_EQ(chargeOf(11), std::make_pair(QStringLiteral("<not queued>"), -1));

    // A live one keeps its answer until it ends.
    processes->table[10].executable = "/usr/bin/changed";
    // The start time is still 500, so the remembered answer holds although the table now names
    // another executable.
    EXPECT_EQ(chargeOf(10), std::make_pair(QStringLiteral("/usr/bin/sh"), 10));
}

// Repeats the check for an ended process with the real process source in place of the fake table.
TEST_F(IntakeTest, AnEndedProcessIsNotTakenForTheOneThatHadItsPid)
{
    // A real process, watched through the kernel: a child that waits for its pipe to close.
    controller.setProcessSource(std::make_shared<VTRLProcessSource>());
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child closes its copy of the write end first; otherwise its own copy would keep the pipe
    // open and the read would never end. It leaves through _exit so that it runs none of the test
    // program's cleanup, which belongs to the parent.
    if (child == 0) {
        ::close(pipe[1]);
        char byte;
        // Nothing is ever written, so this blocks until the parent closes the write end and then
        // returns 0.
        [[maybe_unused]] const ssize_t n = ::read(pipe[0], &byte, 1);
        ::_exit(0);
    }
    ::close(pipe[0]);
    // The child is a fork without an exec, so it runs the test's own program, and its application
    // depends on where the tests were started from. The test therefore asks merely that it is
    // charged to someone and that the answer stays the same.
    const auto first = chargeOf(child);
    EXPECT_NE(first.first, QStringLiteral("<not queued>"));
    EXPECT_EQ(chargeOf(child), first) << "while it lives";

    ::close(pipe[1]);
    // The wait is needed, not just tidy: until it is reaped, an ended child stays in the process
    // table as a zombie and its pid is still taken.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    // Its pid names no process now: nothing it is said to have done is recorded.
    EXPECT_EQ(chargeOf(child), std::make_pair(QStringLiteral("<not queued>"), -1));
}

namespace {

// Made-up processes whose ends can be watched: each notice is one end of a socket pair whose
// other end the test keeps. Closing that end is the process's end; a pair whose reader's end
// hung up is a notice the reader let go.
class WatchedProcesses : public FakeProcesses
{
public:
    // One end goes to the caller and the other stays in the map under the pid. A pid that is not
    // in the table gets an empty descriptor, and no pair is made for it.
    platform::FileDescriptor endNotice(pid_t pid) const override
    {
        int pair[2];
        if (!table.contains(pid) || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            return {};
        // A list for each pid, because the same process may be asked for a notice again after an
        // earlier one was let go.
        ends[pid].emplace_back(pair[1]);
        return platform::FileDescriptor(pair[0]);
    }
    std::optional<quint64> startTime(pid_t pid) const override
    {
        // Counted so that a test can show that a process being watched is not asked for its start
        // time with every event.
        ++startTimesAsked;
        return FakeProcesses::startTime(pid);
    }

    // The process ends (and its pid is free for another).
    void end(pid_t pid)
    {
        // Dropping the kept ends closes them, which the holder of the other end sees as a hang-up.
        // Taking the pid out of the table as well makes it unknown to later questions, until a
        // test inserts a new process under it.
        ends.erase(pid);
        table.remove(pid);
    }
    // How many notices the reader holds.
    std::size_t heldNotices() const
    {
        // Counts pairs whose other end is still open. Notices of processes ended through end() are
        // already gone from the map and do not count.
        std::size_t held = 0;
        for (const auto& [pid, notices] : ends) {
            for (const platform::FileDescriptor& notice : notices) {
                // No events are requested, and a hang-up is reported regardless. With a timeout of
                // 0, poll answers 0 at once while the reader still has its end open and 1 when it
                // has closed it, so the comparison adds 1 for a held notice and 0 for one let go.
                pollfd hangUp{notice.get(), 0, 0};
                held += ::poll(&hangUp, 1, 0) == 0;
            }
        }
        return held;
    }

    // Mutable because endNotice() and startTime() are const in the interface but have to keep
    // their records here.
    mutable std::map<pid_t, std::vector<platform::FileDescriptor>> ends;
    mutable int startTimesAsked = 0;
};

class IntakeWatchTest : public IntakeTest
{
protected:
    void SetUp() override
    {
        // The base fills its own table first; that table is then copied and the source replaced.
        // From here on the controller asks the watched processes, so these tests must change that
        // table and not the one of the base.
        IntakeTest::SetUp();
        watched->table = processes->table;
        controller.setProcessSource(watched);
    }

    std::shared_ptr<WatchedProcesses> watched = std::make_shared<WatchedProcesses>();
};

} // namespace

// Where the end of a process can be watched, its answer stays good without further questions until
// the notice hangs up. Then a successor is looked up afresh, and a pid without one is charged to
// nobody.
TEST_F(IntakeWatchTest, ALiveProcessIsKnownAcrossReadsUntilItEnds)
{
    const QByteArray a = "/Applications/A.app/Contents/MacOS/A";
    const QString app = QStringLiteral("/Applications/A.app");
    watched->table.insert(10, {1, a, a, 100});
    watched->table.insert(11, {10, "/usr/bin/helper", "/usr/bin/helper", 101});
    ASSERT_EQ(chargeOf(10), std::make_pair(app, 10));
    ASSERT_EQ(chargeOf(11), std::make_pair(app, 10));
    // Taken after the first events, which may ask for start times. Each chargeOf() hands over one
    // buffer, so the six calls that follow stand for six reads, and none of them may raise the
    // count.
    const int asked = watched->startTimesAsked;
    for (int read = 0; read < 3; ++read) {
        EXPECT_EQ(chargeOf(10), std::make_pair(app, 10));
        EXPECT_EQ(chargeOf(11), std::make_pair(app, 10));
    }
    EXPECT_EQ(watched->startTimesAsked, asked) << "a live process is not asked again";

    // Both end and their pids go to programs of another tree before any pruning.
    watched->end(10);
    watched->end(11);
    watched->table.insert(10, {1, "/usr/bin/sh", "/usr/bin/sh", 500});
    watched->table.insert(11, {1, a, "/usr/bin/other", 501});
    EXPECT_EQ(chargeOf(10), std::make_pair(QStringLiteral("/usr/bin/sh"), 10));
    EXPECT_EQ(chargeOf(11), std::make_pair(QStringLiteral("/usr/bin/other"), 11));

    // One ends: from the next read on its events are charged to nobody.
    watched->end(11);
    EXPECT_EQ(chargeOf(11), std::make_pair(QStringLiteral("<not queued>"), -1));
    // The end of 11 must not disturb what is known of 10.
    EXPECT_EQ(chargeOf(10), std::make_pair(QStringLiteral("/usr/bin/sh"), 10));
}

TEST_F(IntakeWatchTest, TheReaderHoldsABoundedNumberOfNotices)
{
    constexpr pid_t first = 1000;
    // The loops include both ends, so with a limit of N there are 2N + 1 processes, more than the
    // reader may watch at once.
    const pid_t last = first + pid_t(2 * VTRLController::kMaxWatchedProcesses);
    for (pid_t pid = first; pid <= last; ++pid)
        watched->table.insert(pid, {1, "/usr/bin/tool", "/usr/bin/tool", quint64(pid)});
    for (pid_t pid = first; pid <= last; ++pid)
        ASSERT_EQ(chargeOf(pid).first, QStringLiteral("/usr/bin/tool")) << pid;
    // Without this the upper limit would also be met by a reader that watches nothing.
    EXPECT_GT(watched->heldNotices(), 0u);
    EXPECT_LE(watched->heldNotices(), VTRLController::kMaxWatchedProcesses);

    // Kept or let go, a pid given out again is known afresh.
    const QByteArray fresh = "/Applications/New.app/Contents/MacOS/New";
    // The earliest and the latest process seen. For one whose notice the reader has let go, the
    // end goes unannounced and the different start time has to reveal the new process.
    for (const pid_t pid : {first, last}) {
        watched->end(pid);
        watched->table.insert(pid, {1, fresh, fresh, 5000});
        EXPECT_EQ(chargeOf(pid), std::make_pair(QStringLiteral("/Applications/New.app"), pid)) << pid;
    }
}

// Calls the filter directly on entries built here, so the application is given by the case and no
// process is looked up.
TEST_F(IntakeTest, TheFilterDropsWhatIsNeverRecorded)
{
    controller.loadExcludedApplications();
    // Volume paths are taken from the fixture's tree, while the other paths in the table are plain
    // literals.
    const QByteArray volumes = QFile::encodeName(tree.path(QStringLiteral("/Volumes")));
    struct Case
    {
        const char* what;
        std::int32_t type;
        QString application;
        QList<QByteArray> paths;
        bool kept;
    };
    // Several cases come in pairs that mark a border: deleting a mount point is dropped but making
    // one is kept, and a user's Trash folder on a volume is dropped while items inside it are
    // kept. The rename is dropped for its destination, although its source lies outside the
    // application.
    const QList<Case> cases{
        {"an excluded application, wherever it lies", 0, "/Somewhere/Disk Utility.app", {"/tmp/x"}, false},
        {"an application that is not excluded", 0, "/Applications/A.app", {"/tmp/x"}, true},
        {"no application", 0, QString(), {"/tmp/x"}, true},
        {"a volume's mount point deleted", 1, QString(), {volumes + "/Backup"}, false},
        {"an item on a volume deleted", 1, QString(), {volumes + "/Backup/x"}, true},
        {"a volume's mount point made", 7, QString(), {volumes + "/Backup"}, true},
        {"an application's file inside itself",
         0,
         "/Applications/A.app",
         {"/Applications/A.app/Contents/x"},
         false},
        {"renamed into itself", 3, "/Applications/A.app", {"/tmp/x", "/Applications/A.app/y"}, false},
        {"the address book", 4, QString(), {"/Users/u/Library/Application Support/AddressBook/db"}, false},
        {"a volume's Trash folder for a user", 7, QString(), {volumes + "/Disk/.Trashes/501"}, false},
        {"inside it", 7, QString(), {volumes + "/Disk/.Trashes/501/x"}, true},
        {"the desktop's Trash folder of a volume", 7, QString(), {volumes + "/Disk/.Trash-501"}, false},
        {"inside that", 7, QString(), {volumes + "/Disk/.Trash-501/files"}, true},
        {"a Trash folder made outside the volumes", 7, QString(), {"/tmp/.Trashes/501"}, true},
        {"a resource fork", 4, QString(), {"/tmp/file/..namedfork/rsrc"}, false},
    };
    for (const Case& c : cases) {
        QList<Argument> arguments;
        for (const QByteArray& p : c.paths)
            arguments.append(path(p));
        const QByteArray record = makeRecord(c.type, 7, arguments);
        const VTRLQueueEntry entry(c.application, record.constData(), std::size_t(record.size()), 7);
        EXPECT_EQ(controller.shouldCommitEntryToDatabase(entry), c.kept) << c.what;
    }
}

// Three processes run the same program and differ in their uid alone, so any difference in the
// outcome comes from who caused the event.
TEST_F(IntakeTest, OnlyRootsAndTheConsoleUsersWritesAreQueuedWhileAnyonesMovesAndDeletionsAre)
{
    constexpr uid_t console = 65534, other = 2;
    environment.set("VANTREL_CONSOLE_USER", QByteArray::number(console));
    const QByteArray a = "/Applications/A.app/Contents/MacOS/A";
    processes->table.insert(70, {1, a, a, 1, 0});
    processes->table.insert(71, {1, a, a, 1, console});
    processes->table.insert(72, {1, a, a, 1, other});
    const QString app = QStringLiteral("/Applications/A.app");
    struct Case
    {
        const char* what;
        QByteArray record;
        bool queued;
        QString application;
        uid_t uid;
    };
    const QList<Case> cases{
        {"root creates", makeRecord(0, 70, {path("/tmp/w/r")}), true, app, 0},
        {"the console user creates", makeRecord(0, 71, {path("/tmp/w/c")}), true, app, console},
        {"the console user changes", makeRecord(4, 71, {path("/tmp/w/c")}), true, app, console},
        {"another user creates", makeRecord(0, 72, {path("/tmp/w/o")}), false, {}, 0},
        {"another user changes", makeRecord(4, 72, {path("/tmp/w/o")}), false, {}, 0},
        {"another user makes a folder", makeRecord(7, 72, {path("/tmp/w/d")}), false, {}, 0},
        // The record follows what anyone removes or moves, charging nobody.
        {"another user deletes", makeRecord(1, 72, {path("/tmp/w/c")}), true, QString(),
         VTRLQueueEntry::kNoUid},
        {"another user moves", makeRecord(3, 72, {path("/tmp/w/r"), path("/tmp/w/s")}), true, QString(),
         VTRLQueueEntry::kNoUid},
    };
    // For a case that is not queued, the application and uid in the table are fillers and are
    // never compared. The size is asserted first because front() on an empty vector is undefined.
    for (const Case& c : cases) {
        const auto entries = feed(c.record);
        ASSERT_EQ(entries.size(), c.queued ? 1u : 0u) << c.what;
        if (!c.queued)
            continue;
        EXPECT_EQ(entries.front()->applicationPath(), c.application) << c.what;
        EXPECT_EQ(entries.front()->causingUid(), c.uid) << c.what;
    }

    // Whom the daemon serves is looked up as events come: another user at the console now.
    environment.set("VANTREL_CONSOLE_USER", QByteArray::number(other));
    // Pid 71 was accepted a moment ago and is refused now, so the verdict on a process must not be
    // remembered along with its application.
    EXPECT_EQ(feed(makeRecord(0, 71, {path("/tmp/w/c2")})).size(), 0u);
    const auto entries = feed(makeRecord(0, 72, {path("/tmp/w/o2")}));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.front()->causingUid(), other);
}

// Each case feeds several records in one buffer and lists the entries left in the queue. Folding
// has to keep the meaning of the sequence, so most cases show something that forbids it.
TEST_F(IntakeTest, EventsThatChangeNothingTheQueueWouldRecordAreFoldedIntoIt)
{
    const QByteArray a = "/Applications/A.app/Contents/MacOS/A";
    const QByteArray b = "/Applications/B.app/Contents/MacOS/B";
    processes->table.insert(10, {1, a, a});
    processes->table.insert(20, {1, b, b});
    using Row = std::array<QString, 3>; // type, first, second
    const auto row = [](int type, const char* first, const char* second = nullptr) {
        return Row{QString::number(type), QString::fromLatin1(first),
                   second ? QString::fromLatin1(second) : QString()};
    };
    // Both paths are marked as no folder. The cases with folders or items of unknown kind show
    // that moves are joined just for items known to be no folder.
    const auto moved = [](pid_t pid, const char* from, const char* to) {
        return makeRecord(3, pid, {otherPath(from), otherPath(to)});
    };
    // A notice of lost events carries no path and leaves no entry of its own, but what came before
    // it can no longer be joined with what comes after.
    const QByteArray lost = makeRecord(VTRLQueueEntry::Record::kEventsLost, 0, {});
    struct Case
    {
        const char* what;
        QByteArray records;
        QList<Row> queued;
    };
    // Moves a to b, b to c and c to d by one application become a single move from a to d. Moving
    // b back to a would join into a move from a to a, so both entries stay. A write to either
    // name, a folder's move or another application in between also keeps them apart, since the
    // joined move would hide the order of events.
    const QList<Case> cases{
        {"an application writing one file again and again",
         makeRecord(0, 10, {otherPath("/t/f")}) + makeRecord(4, 10, {otherPath("/t/f")}) +
             makeRecord(4, 10, {otherPath("/t/f")}),
         {row(0, "/t/f")}},
        {"another application's write is its own",
         makeRecord(0, 10, {otherPath("/t/f")}) + makeRecord(4, 20, {otherPath("/t/f")}),
         {row(0, "/t/f"), row(4, "/t/f")}},
        {"a write after the file was deleted",
         makeRecord(0, 10, {otherPath("/t/f")}) + makeRecord(1, 10, {otherPath("/t/f")}) +
             makeRecord(0, 10, {otherPath("/t/f")}),
         {row(0, "/t/f"), row(1, "/t/f"), row(0, "/t/f")}},
        {"a write after a folder was moved",
         makeRecord(0, 10, {otherPath("/t/f")}) + makeRecord(3, 10, {folderPath("/t"), folderPath("/u")}) +
             makeRecord(0, 10, {otherPath("/t/f")}),
         {row(0, "/t/f"), row(3, "/t", "/u"), row(0, "/t/f")}},
        {"a file moved on and on",
         moved(10, "/t/a", "/t/b") + moved(10, "/t/b", "/t/c") + moved(10, "/t/c", "/t/d"),
         {row(3, "/t/a", "/t/d")}},
        {"moved back where it was",
         moved(10, "/t/a", "/t/b") + moved(10, "/t/b", "/t/a"),
         {row(3, "/t/a", "/t/b"), row(3, "/t/b", "/t/a")}},
        {"moved on by another application",
         moved(10, "/t/a", "/t/b") + moved(20, "/t/b", "/t/c"),
         {row(3, "/t/a", "/t/b"), row(3, "/t/b", "/t/c")}},
        {"its name written meanwhile",
         moved(10, "/t/a", "/t/b") + makeRecord(4, 10, {otherPath("/t/b")}) + moved(10, "/t/b", "/t/c"),
         {row(3, "/t/a", "/t/b"), row(4, "/t/b"), row(3, "/t/b", "/t/c")}},
        {"its next name written since the first move",
         moved(10, "/t/a", "/t/b") + makeRecord(0, 10, {otherPath("/t/c")}) + moved(10, "/t/b", "/t/c"),
         {row(3, "/t/a", "/t/b"), row(0, "/t/c"), row(3, "/t/b", "/t/c")}},
        {"a folder moved on",
         makeRecord(3, 10, {folderPath("/t/a"), folderPath("/t/b")}) +
             makeRecord(3, 10, {folderPath("/t/b"), folderPath("/t/c")}),
         {row(3, "/t/a", "/t/b"), row(3, "/t/b", "/t/c")}},
        {"items of unknown kind moved on",
         makeRecord(3, 10, {path("/t/a"), path("/t/b")}) + makeRecord(3, 10, {path("/t/b"), path("/t/c")}),
         {row(3, "/t/a", "/t/b"), row(3, "/t/b", "/t/c")}},
        {"another folder moved meanwhile",
         moved(10, "/t/a", "/t/b") + makeRecord(3, 10, {folderPath("/t"), folderPath("/u")}) +
             moved(10, "/t/b", "/t/c"),
         {row(3, "/t/a", "/t/b"), row(3, "/t", "/u"), row(3, "/t/b", "/t/c")}},
        {"events lost meanwhile",
         moved(10, "/t/a", "/t/b") + lost + moved(10, "/t/b", "/t/c"),
         {row(3, "/t/a", "/t/b"), row(3, "/t/b", "/t/c")}},
    };
    for (const Case& c : cases) {
        QList<Row> got;
        for (const auto& entry : feed(c.records))
            got.append(
                Row{QString::number(entry->eventType()), entry->firstArgument(), entry->secondArgument()});
        EXPECT_EQ(got, c.queued) << c.what;
    }
    // Taken by the writer, an entry is no longer changed: a later move is queued as it came.
    feed(moved(10, "/t/a", "/t/b"));
    // Had this been folded into the entry already taken, nothing would be queued here and the
    // source would read /t/a instead of /t/b.
    const auto after = feed(moved(10, "/t/b", "/t/c"));
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after.front()->firstArgument(), QStringLiteral("/t/b"));
}

// A started controller whose reader reads a fed stream.
class IntakeReaderTest : public IntakeTest
{
protected:
    // Prepares everything but does not start the controller; a test calls awakeFromNib() itself,
    // after any change to the stream.
    void SetUp() override
    {
        IntakeTest::SetUp();
        ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
        // The writer would take the entries away: its first batch is taken at once, the next
        // one not before the test ends.
        VTRLController::setUpdateDatabaseInterval(std::chrono::hours(1));
        // The stream made here shares its feed with the test, which is how the test pushes
        // records, ends the stream or refuses its opening from outside.
        controller.setEventStreamFactory(
            [this] { return std::make_unique<FakeFileSystemEventStream>(stream); });
    }
    void TearDown() override
    {
        // Before the bus goes.
        controller.shutdown();
        // The interval is set on the class and not on this controller, so it would otherwise carry
        // over into later tests of the same program.
        VTRLController::setUpdateDatabaseInterval({});
    }

    // These members belong to the derived fixture and are destroyed before the controller in the
    // base. That is why the controller is shut down in TearDown() and not left to its destructor.
    PrivateBus bus{PrivateBus::Rules::Open};
    std::shared_ptr<FakeFileSystemEventStream::Feed> stream =
        std::make_shared<FakeFileSystemEventStream::Feed>();
};

TEST_F(IntakeReaderTest, ReadRecordsAreQueuedUntilTheStreamEndsTheDaemon)
{
    controller.awakeFromNib();
    // Once the writer has taken its first batch, what is queued stays.
    ASSERT_TRUE(waitUntil([&] { return controller.isReaderWaiting() && controller.isWriterWaiting(); }));
    stream->push(makeRecord(0, 7, {path("/tmp/work/a")}));
    // Two records in one push must give two entries. None of the three events can be folded: the
    // write concerns a path not yet queued, and a deletion is recorded in its own right.
    stream->push(makeRecord(4, 7, {path("/tmp/work/b")}) + makeRecord(1, 7, {path("/tmp/work/a")}));
    // Called without an argument this looks at the queue without taking from it, so it can be
    // polled until the reader has caught up.
    ASSERT_TRUE(waitUntil([&] { return controller.queuedEntries().size() == 3; }));
    EXPECT_EQ(controller.queuedEntries().back()->eventType(), 1);
    EXPECT_FALSE(controller.hasShutDown());

    // Ends the stream while the controller is running, without a call to shutdown() from the test.
    stream->end();
    EXPECT_TRUE(waitUntil([&] { return controller.hasShutDown(); })) << "a broken stream ends the daemon";
}

TEST_F(IntakeReaderTest, AStreamThatCannotBeOpenedEndsTheDaemon)
{
    // Must come before awakeFromNib(), as must the connection below, or the refusal or its signal
    // could be missed.
    stream->refuseOpening();
    int terminations = 0;
    QObject::connect(&controller, &VTRLController::applicationShouldTerminate, [&] { ++terminations; });
    controller.awakeFromNib();
    EXPECT_TRUE(waitUntil([&] { return controller.hasShutDown(); }));
    // One attempt and one signal: a refused opening is not tried again, and the request to end is
    // made once.
    EXPECT_EQ(stream->openCount(), 1);
    EXPECT_EQ(terminations, 1);
}
