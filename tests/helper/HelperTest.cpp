// VantrelCoreHelper, run as a program against fixture folders, command by command.
#include "platform/bus/DistributedNotificationCenter.h"
#include "platform/bus/SystemBus.h"
#include "platform/plist/PropertyList.h"
#include "platform/proc/Launcher.h"

#include "tests/support/ElevationRoads.h"
#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/LinkedPathFixture.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScratchVolume.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/WaitUntil.h"

#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

// The notification's name, used to register the recorder, to build the name of the observer queue,
// and to check that another user's monitor did not hear it.
constexpr char kProgress[] = "VantrelCoreHelperProgressDidUpdate";

ProgramResult helper(const QStringList& arguments, const QProcessEnvironment& environment = {})
{
    return runProgram(coreHelperProgram(), arguments, environment);
}

// This process's name on the bus: the receiver of the progress of the runs it starts.
QString receiver()
{
    // The bus hands out this unique name, in the form :1.7, when the connection is made, so the
    // tests call this once their PrivateBus is running.
    return systemBus().baseService();
}

// Gives the exit status alone; tests judge the rest of such a run by what it left in the fixture.
int helperUnprivileged(const QStringList& arguments)
{
    return runProgramUnprivileged(coreHelperProgram(), arguments).status;
}

// The progress notifications of one run, as this process hears them.
struct ProgressRecorder
{
    // The callback keeps a pointer to this recorder, so a recorder has to stay where it was built:
    // a copy or a move would leave the callback filling the old object's list.
    ProgressRecorder()
        : observer(QString::fromLatin1(kProgress),
                   [this](const DistributedNotification& n) { heard.push_back(n); })
    {}
    // One entry for each notification, in the order heard. A notification without paths gives an
    // empty list, which is how the tests see that an operand failed: {{a}, {}, {c}} means the
    // second of three did.
    QList<QStringList> paths() const
    {
        QList<QStringList> result;
        for (const DistributedNotification& n : heard)
            result.append(n.userInfo.value(QStringLiteral("paths")).toStringList());
        return result;
    }
    QList<quint64> progress() const
    {
        QList<quint64> result;
        for (const DistributedNotification& n : heard) {
            const QVariant value = n.userInfo.value(QStringLiteral("progress"));
            // The type is checked as well as the value. A number sent as a plain int would convert
            // without complaint, so it is turned into the largest quint64 instead, which matches
            // no expected list such as {0, 1, 2}.
            result.append(value.typeId() == QMetaType::ULongLong ? value.toULongLong() : ~quint64(0));
        }
        return result;
    }
    // Declared before the observer, so it is built first and destroyed last: the callback has no
    // moment in which it could append to a list that is not there.
    std::vector<DistributedNotification> heard;
    DistributedNotificationObserver observer;
};

// The owner and group of the unprivileged test user, as --chown takes them.
QString theirs()
{
    // Numbers rather than names, so the text needs no entry in the user database;
    // OwnerAndModeChangeTheItemAtThePlaceItself tries the names separately.
    return QStringLiteral("%1:%2").arg(kUnprivilegedUid).arg(kUnprivilegedGid);
}

// A run's exit status and what it said on standard error, from a working folder of the
// test's choosing (where a relative path would lead).
struct ReportedRun
{
    // Stays -1 when the run did not start, did not end in time or crashed. The tests expect 0 or
    // 1, so such a run can't pass for a refusal.
    int status = -1;
    QByteArray error;
};

// The working folder matters for the relative paths: they are tried where the named file really
// exists, so a refusal can't be put down to a missing file. A run that is still going after 60
// seconds is ended when the QProcess is destroyed.
ReportedRun helperIn(const QString& folder, const QStringList& arguments)
{
    QProcess run;
    run.setWorkingDirectory(folder);
    run.start(coreHelperProgram(), arguments);
    if (!run.waitForFinished(60000) || run.exitStatus() != QProcess::NormalExit)
        return {};
    return {run.exitCode(), run.readAllStandardError()};
}

// GoogleTest builds a new fixture for each test, so every test starts with its own tree and no
// Trash, and can check exact folder listings without regard to the tests before it.
class HelperTest : public ::testing::Test
{
protected:
    // A folder of the fixture outside home and root, for items the commands work on.
    QString at(const QString& relative) const { return tree.base() + QStringLiteral("/work/") + relative; }
    // Without a name this is the folder that holds the trashed items; with one, it is that item's
    // place inside it.
    QString trash(const QString& name = {}) const
    {
        return tree.homePath(QStringLiteral(".local/share/Trash/files")) +
               (name.isEmpty() ? QString() : u'/' + name);
    }

    FixtureTree tree;
};

} // namespace

// Each case is wrong in its number of operands, in a word or in an empty operand, and is to end
// with usage and status 1. The state of the fixture is checked once, after the last case, because
// nothing in between may change it.
TEST_F(HelperTest, MalformedCommandLinesFailAndChangeNothing)
{
    const QString file = tree.writeFile(at("file.txt"), "keep");
    const QString folder = tree.mkdir(at("folder"));
    const QString fresh = at("fresh");
    const QString plist = tree.writeFile(at("job.plist"), "<plist/>");
    // Takes its list by value, so the table keeps its placeholders and they can still be printed
    // when a case fails. An argument without a placeholder passes through as it is.
    const auto fill = [&](QStringList arguments) {
        for (QString& a : arguments)
            a.replace(QStringLiteral("{file}"), file)
                .replace(QStringLiteral("{folder}"), folder)
                .replace(QStringLiteral("{fresh}"), fresh)
                .replace(QStringLiteral("{plist}"), plist);
        return arguments;
    };
    // Commands and options are matched with their case: --RM, --CHOWN and --PLIST are refused
    // although the lower-case forms exist. The exception is --ls, which ListsAFolderWithSizes
    // calls in three spellings; here it fails for its extra operand.
    const QList<QStringList> cases = {
        {},
        {"--mtt"},
        {"--rm"},
        {"--cp", "{file}"},
        {"--cp", "{file}", "{fresh}", "{fresh}"},
        {"--mkdir"},
        {"--mkdir", "{fresh}", "{fresh}"},
        {"--daemon", "load", "{plist}"},
        {"--daemon", "load", "--plist", "{plist}", "x"},
        {"--daemon", "start", "--plist", "{plist}"},
        {"--daemon", "load", "--PLIST", "{plist}"},
        {"--daemon", "move", "{folder}"},
        {"--daemon", "MOVE"},
        {"--ukext"},
        {"--ukext", "a", "b"},
        {"--bash", ""},
        {"--touch", ""},
        {"--touch"},
        {"--mkfile"},
        {"--mkfile", "{fresh}", "{fresh}"},
        {"--chown"},
        {"--chown", "0"},
        {"--chown", "-h", "0", "{file}"},
        {"--chown", "-R", "0", "{file}", "{file}"},
        {"--CHOWN", "0", "{file}"},
        {"--chmod"},
        {"--chmod", "600"},
        {"--chmod", "600", "{file}", "{file}"},
        {"--ls", "{folder}", "x"},
        {"--RM", "{file}"},
        {"--Mtt", "{file}"},
        {"--what", "{file}"},
        {"mtt", "{file}"},
    };
    for (const QStringList& c : cases) {
        // The run's own standard error, to see the usage it writes there.
        QProcess run;
        run.start(coreHelperProgram(), fill(c));
        ASSERT_TRUE(run.waitForFinished(60000)) << c.join(u' ').toStdString();
        // A crash has to be told apart from a refusal: exitCode() has a meaning only after a
        // normal exit, so both are checked.
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << c.join(u' ').toStdString();
        EXPECT_EQ(run.exitCode(), 1) << c.join(u' ').toStdString();
        EXPECT_TRUE(run.readAllStandardOutput().isEmpty()) << c.join(u' ').toStdString();
        const QByteArray usage = run.readAllStandardError();
        EXPECT_TRUE(usage.startsWith("usage: VantrelCoreHelper")) << c.join(u' ').toStdString();
        // The unload takes the kernel's module name, not a bundle identifier.
        EXPECT_TRUE(usage.contains("VantrelCoreHelper --ukext MODULE\n")) << usage.toStdString();
    }
    // A well-formed command that fails says no usage.
    QProcess failing;
    // The folder exists already, so --mkdir fails with the same status 1 as a malformed line. Only
    // the missing usage text tells the two kinds of failure apart.
    failing.start(coreHelperProgram(), {"--mkdir", folder});
    ASSERT_TRUE(failing.waitForFinished(60000));
    EXPECT_EQ(failing.exitCode(), 1);
    EXPECT_FALSE(failing.readAllStandardError().contains("usage:"));
    // Several cases name the file next to a real command, such as --cp with one operand or --RM,
    // so a helper that acted before it had checked the whole line would show here.
    EXPECT_EQ(fileContents(file), "keep");
    EXPECT_FALSE(QFileInfo::exists(fresh));
    EXPECT_FALSE(QFileInfo::exists(trash()));
}

// Covers the progress protocol of --mtt: one notification per operand, in the order given, whether
// or not that operand could be moved, and an exit status that speaks for the whole batch.
TEST_F(HelperTest, MoveToTrashReportsEveryPath)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    ProgressRecorder recorder;
    const QString a = tree.writeFile(at("a.txt"), "a");
    const QString c = tree.writeFile(at("c/c.txt"), "c");
    // Paths are reported exactly as given.
    const QString cAsGiven = at("c/./c.txt");

    // The missing item stands in the middle on purpose. The third operand has to be handled after
    // the failure, and its success must not turn the status back to 0.
    const ProgramResult result = helper({"--mtt", "--progress-to", receiver(), a, at("missing"), cAsGiven});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.output.isEmpty());
    // What arrived on the bus reaches the recorder's list through the observer, so each test
    // drains it before reading the list.
    recorder.observer.drain();
    EXPECT_EQ(recorder.paths(), (QList<QStringList>{{a}, {}, {cAsGiven}}));
    // The number is the operand's position from zero, not a count of successes: the missing path
    // takes 1, and the last of the three is reported as 2.
    EXPECT_EQ(recorder.progress(), (QList<quint64>{0, 1, 2}));
    for (const DistributedNotification& n : recorder.heard)
        EXPECT_EQ(n.senderUid, std::optional<uint>(getuid()));
    // Both names lie directly in the Trash, though c.txt came from a subfolder and was given with
    // "/./" in its path. The odd spelling is kept in the report but has no effect on the name.
    EXPECT_EQ(folderEntries(trash()), (QStringList{"a.txt", "c.txt"}));
    EXPECT_FALSE(QFileInfo::exists(a));

    // The recorder gathers across runs, so it is emptied first; otherwise the list below would
    // begin with the three entries of the run before.
    recorder.heard.clear();
    const QString d = tree.writeFile(at("d"), "d");
    EXPECT_EQ(helper({"--mtt", "--progress-to", receiver(), d}).status, 0);
    recorder.observer.drain();
    EXPECT_EQ(recorder.paths(), (QList<QStringList>{{d}}));

    // Without a receiver the work is done all the same.
    const QString e = tree.writeFile(at("e"), "e");
    EXPECT_EQ(helper({"--mtt", e}).status, 0);
    EXPECT_EQ(folderEntries(trash()), (QStringList{"a.txt", "c.txt", "d", "e"}));
}

// The same protocol for --rm as for --mtt, with a folder that is not empty, a missing item and a
// link as the operands.
TEST_F(HelperTest, RemoveReportsEveryPath)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    ProgressRecorder recorder;
    const QString folder = tree.writeFile(at("folder/sub/file"), "x");
    const QString target = tree.writeFile(at("target.txt"), "target");
    ASSERT_TRUE(makeSymlink(target, at("link")));

    EXPECT_EQ(helper({"--rm", "--progress-to", receiver(), at("folder"), at("missing"), at("link")}).status,
              1);
    recorder.observer.drain();
    EXPECT_EQ(recorder.paths(), (QList<QStringList>{{at("folder")}, {}, {at("link")}}));
    EXPECT_EQ(recorder.progress(), (QList<quint64>{0, 1, 2}));
    EXPECT_FALSE(QFileInfo::exists(at("folder")));
    // Asks about the link itself. The target still exists, so what is to be gone is the link, and
    // the contents checked next show that the removal did not go through it.
    EXPECT_FALSE(QFileInfo(at("link")).isSymLink());
    EXPECT_EQ(fileContents(target), "target");

    recorder.heard.clear();
    // A batch in which nothing succeeds still sends its one notification, at position 0 with no
    // path, so a receiver can count operands without knowing how each one ended.
    EXPECT_EQ(helper({"--rm", "--progress-to", receiver(), at("missing")}).status, 1);
    recorder.observer.drain();
    EXPECT_EQ(recorder.paths(), (QList<QStringList>{{}}));
    EXPECT_EQ(recorder.progress(), (QList<quint64>{0}));
}

TEST_F(HelperTest, AnotherUsersMonitorHearsNoPathOfARun)
{
    // Dropping to a second user takes root. Where root tests are required, a missing right is a
    // failure rather than a skip, so such a setup can't pass without having run this.
    if (!canDropPrivileges()) {
        if (rootTestsRequired())
            FAIL() << "needs root to run a second user";
        GTEST_SKIP() << "needs root to run a second user";
    }
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    ProgressRecorder recorder;
    // Another user listens to every notification, and asks the bus for those sent to
    // others too, until the marker that this process sends to everyone after the run.
    const QString end = QStringLiteral("VantrelTestMonitorEnd");
    QProcess monitor;
    // Runs in the child between fork and exec. The order matters: after setuid the process no
    // longer has the right to change its groups, so the groups go first, then the gid, then the
    // uid. If one of them fails the child exits, since a monitor still running as root would prove
    // nothing.
    monitor.setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kSecondUnprivilegedGid) != 0 ||
            ::setuid(kSecondUnprivilegedUid) != 0)
            ::_exit(255);
    });
    monitor.start(testProgram(QStringLiteral("vantrel-bus-client")), {QStringLiteral("monitor"), end});
    ASSERT_TRUE(monitor.waitForStarted());
    // The monitor's first line has to arrive before the helper starts, or silence later could just
    // mean that it was not listening yet. The false in it is part of the test: the bus did not
    // grant this user a monitor's view.
    ASSERT_TRUE(waitUntil([&] { return monitor.canReadLine(); }));
    EXPECT_EQ(monitor.readLine(), QByteArray("{\"monitor\":false}\n"));

    const QString secret = tree.writeFile(at("private/secret-report.txt"), "s");
    const QString other = tree.writeFile(at("private/secret-notes.txt"), "n");
    EXPECT_EQ(helper({"--mtt", "--progress-to", receiver(), secret, other}).status, 0);
    // The intended receiver did hear both paths, so the monitor's silence can't come from a run
    // that reported nothing.
    recorder.observer.drain();
    EXPECT_EQ(recorder.paths(), (QList<QStringList>{{secret}, {other}}));

    // The marker carries a path of its own: the monitor shows what it hears.
    ASSERT_TRUE(DistributedNotificationCenter::post(
        end, {{QStringLiteral("paths"), QStringList{QStringLiteral("/marker/path")}}}));
    // Flushing pushes the marker out before the wait. The monitor ends when it hears the marker,
    // so without it the wait below would run into its limit.
    ASSERT_TRUE(DistributedNotificationCenter::flush());
    ASSERT_TRUE(waitUntil([&] { return monitor.state() == QProcess::NotRunning; }));
    EXPECT_EQ(monitor.exitCode(), 0);
    // Read after the monitor has ended, so this is all it wrote after its first line. The marker's
    // path has to be in it: that shows the monitor prints paths it hears, which gives the two
    // absences below their weight.
    const QByteArray heard = monitor.readAll();
    EXPECT_TRUE(heard.contains("/marker/path")) << heard.toStdString();
    EXPECT_FALSE(heard.contains("secret-")) << heard.toStdString();
    EXPECT_FALSE(heard.contains("VantrelCoreHelperProgressDidUpdate")) << heard.toStdString();
}

// The work, the report and the sender's uid all have to come through although the first observer
// in the queue is silent; what it may cost is a bounded delay at the exit.
TEST_F(HelperTest, AnObserverThatNeverAnswersHoldsTheExitOnlyForTheBound)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    // Another user holds the progress's observer queue first and answers nothing it is
    // asked; this process waits behind it and answers.
    const QString queue =
        QString::fromLatin1(kDistributedNotificationObserverPrefix) + QString::fromLatin1(kProgress);
    const auto queued = [&] { return PrivateBus::queuedOwners(queue); };
    // Without root the squatter runs as this same user. The queue and the delay can still be
    // tested that way, so the test goes on instead of skipping.
    const bool root = canDropPrivileges();
    const pid_t squatter = startProgramAs(testProgram(QStringLiteral("vantrel-bus-client")), {"squat", queue},
                                          root ? kSecondUnprivilegedUid : ::getuid(),
                                          root ? kSecondUnprivilegedGid : ::getgid());
    ASSERT_GT(squatter, 0);
    // Runs on every way out of the test, a failed ASSERT included. The squatter would not end by
    // itself, and waitpid collects it so that no zombie remains.
    const auto end = qScopeGuard([squatter] {
        ::kill(squatter, SIGKILL);
        ::waitpid(squatter, nullptr, 0);
    });
    // Starting the process is not enough: it has to hold the queue before the recorder joins, or
    // the recorder would come first and the helper would meet an answering observer straight away.
    ASSERT_TRUE(waitUntil([&] { return queued() == 1; }));
    ProgressRecorder recorder;
    ASSERT_EQ(queued(), 2);

    // This thread serves no events while the helper runs: only the helper's wait for this
    // process's answer lets the notice carry its sender's uid.
    const QString a = tree.writeFile(at("a"), "a");
    QElapsedTimer clock;
    clock.start();
    QProcess run;
    run.start(coreHelperProgram(), {"--rm", "--progress-to", receiver(), a});
    // The wait is far longer than the time allowed: with a bound of at most 5 seconds the limit
    // below is at most 20, so a slow run fails there, with its time in the message, rather than
    // here.
    ASSERT_TRUE(run.waitForFinished(120000));
    const auto took = std::chrono::milliseconds(clock.elapsed());
    EXPECT_EQ(run.exitCode(), 0);
    // Every privileged batch may pay the bound: it stays short.
    EXPECT_LE(kIdentificationBound, std::chrono::seconds(5));
    EXPECT_LT(took, kIdentificationBound + std::chrono::seconds(15))
        << "a silent observer held the exit " << took.count() << " ms";
    EXPECT_FALSE(QFileInfo::exists(a));
    recorder.observer.drain();
    EXPECT_EQ(recorder.paths(), (QList<QStringList>{{a}}));
    // Stops the test when the list is empty, because front() on an empty vector is undefined.
    ASSERT_EQ(recorder.heard.size(), 1u);
    EXPECT_EQ(recorder.heard.front().senderUid, std::optional<uint>(getuid()));
}

// A bus that can't be reached must not fail the command, since progress is a report about the work
// and not part of it.
TEST_F(HelperTest, WithoutABusTheWorkIsStillDone)
{
    // The address names a socket that does not exist, so connecting fails at once, and a bus that
    // happens to run on the machine is not used in its place.
    const QProcessEnvironment noBus = [] {
        QProcessEnvironment env;
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
        return env;
    }();
    const QString a = tree.writeFile(at("a"), "a");
    EXPECT_EQ(helper({"--rm", a}, noBus).status, 0);
    EXPECT_FALSE(QFileInfo::exists(a));
}

// Covers the three ways a removal can meet a link: inside a folder being removed, as the operand
// pointing to a folder, and as the operand pointing to nothing.
TEST_F(HelperTest, RemovingNeverFollowsLinks)
{
    const QString outside = tree.writeFile(at("outside/keep.txt"), "keep");
    tree.writeFile(at("tree/inner/file"), "x");
    ASSERT_TRUE(makeSymlink(at("outside"), at("tree/inner/toOutside")));
    ASSERT_TRUE(makeSymlink(at("outside"), at("folderLink")));
    ASSERT_TRUE(makeSymlink(at("nowhere"), at("dangling")));

    struct Case
    {
        const char* item;
        int status;
    };
    const Case cases[] = {{"tree", 0}, {"folderLink", 0}, {"dangling", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(helper({"--rm", at(c.item)}).status, c.status) << c.item;
        // Two questions are needed. QFileInfo::exists() follows links and says false for a
        // dangling one, so by itself it would report "dangling" as removed even if the link were
        // still there.
        EXPECT_FALSE(QFileInfo::exists(at(c.item)) || QFileInfo(at(c.item)).isSymLink()) << c.item;
    }
    EXPECT_EQ(fileContents(outside), "keep");
}

TEST_F(HelperTest, TrashNamesCollideIntoFreeNamesAndLinksGoAsLinks)
{
    const QString first = tree.writeFile(at("one/report.txt"), "1");
    const QString second = tree.writeFile(at("two/report.txt"), "2");
    const QString target = tree.writeFile(at("target"), "t");
    ASSERT_TRUE(makeSymlink(target, at("link")));

    // The operands are handled in order, so the first report.txt keeps its name and the second
    // finds it taken. The number goes before the extension, giving "report 2.txt", and the file
    // keeps its type.
    EXPECT_EQ(helper({"--mtt", first, second, at("link")}).status, 0);
    EXPECT_EQ(folderEntries(trash()), (QStringList{"link", "report 2.txt", "report.txt"}));
    EXPECT_EQ(fileContents(trash("report.txt")), "1");
    EXPECT_EQ(fileContents(trash("report 2.txt")), "2");
    EXPECT_TRUE(QFileInfo(trash("link")).isSymLink());
    EXPECT_EQ(fileContents(target), "t");
}

TEST_F(HelperTest, ItemsOnAnotherVolumeGoToItsTrashOfTheInvokingUser)
{
    ScratchVolume volume;
    if (!volume.isMounted())
        GTEST_SKIP() << "needs a volume of its own: " << volume.skipReason().toStdString();
    const QString mine = tree.writeFile(volume.root() + QStringLiteral("/mine.txt"), "m");
    EXPECT_EQ(helper({"--mtt", mine}).status, 0);
    const QString ownTrash = volume.root() + QStringLiteral("/.Trash-") + QString::number(getuid());
    EXPECT_EQ(folderEntries(ownTrash + QStringLiteral("/files")), QStringList{"mine.txt"});
    EXPECT_EQ(folderEntries(ownTrash + QStringLiteral("/info")), QStringList{"mine.txt.trashinfo"});
    EXPECT_EQ(modeOf(ownTrash), 0700u);
    // The Trash in the home folder was not even created, so the item was not carried across
    // volumes.
    EXPECT_FALSE(QFileInfo::exists(trash()));

    // The rest needs root, because it hands folders to another user. An ordinary user's run has
    // already checked all that applies to it.
    if (getuid() != 0)
        return;
    // Run as root on behalf of another user: that user's Trash, handed to that user; the
    // item keeps its owner.
    QProcessEnvironment asked;
    // PKEXEC_UID is how pkexec tells a program who asked for it. With it set, the Trash is chosen
    // by that uid and not by the root uid the helper runs under.
    asked.insert(QStringLiteral("PKEXEC_UID"), QString::number(kUnprivilegedUid));
    const QString theirs = tree.writeFile(volume.root() + QStringLiteral("/theirs.txt"), "t");
    EXPECT_EQ(helper({"--mtt", theirs}, asked).status, 0);
    const QString userTrash = volume.root() + QStringLiteral("/.Trash-") + QString::number(kUnprivilegedUid);
    EXPECT_EQ(folderEntries(userTrash + QStringLiteral("/files")), QStringList{"theirs.txt"});
    // Everything the helper made for the user is listed here, the record file included: a part
    // left to root would stand in the user's way when restoring or emptying. The item itself is
    // checked apart, because it stays root's.
    for (const QString& made :
         {userTrash, userTrash + QStringLiteral("/files"), userTrash + QStringLiteral("/info"),
          userTrash + QStringLiteral("/info/theirs.txt.trashinfo")})
        EXPECT_EQ(statusOf(made).st_uid, kUnprivilegedUid) << qPrintable(made);
    EXPECT_EQ(modeOf(userTrash), 0700u);
    EXPECT_EQ(statusOf(userTrash + QStringLiteral("/files/theirs.txt")).st_uid, 0u);
}

// Only the last part of a path is created: "missing/new" fails because its parent is not there. A
// trailing slash is accepted.
TEST_F(HelperTest, CreatesFolders)
{
    tree.mkdir(at("parent"));
    tree.writeFile(at("parent/file"), "x");
    struct Case
    {
        const char* path;
        int status;
        bool folderAfter;
    };
    // The order counts. The first row makes parent/new and the third asks for it again, which
    // fails but leaves the folder in place, hence status 1 together with true.
    const Case cases[] = {
        {"parent/new", 0, true},   {"parent/slash/", 0, true}, {"parent/new", 1, true},
        {"parent/file", 1, false}, {"missing/new", 1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(helper({"--mkdir", at(c.path)}).status, c.status) << c.path;
        EXPECT_EQ(QFileInfo(at(c.path)).isDir(), c.folderAfter) << c.path;
    }
    EXPECT_EQ(fileContents(at("parent/file")), "x");
}

// All the cases run first and the final state is checked once, so a later failing copy also has to
// leave the result of an earlier one alone.
TEST_F(HelperTest, CopiesReplacingOnlyACompleteCopy)
{
    tree.writeFile(at("src/file"), "new");
    setMode(at("src/file"), 0750);
    tree.writeFile(at("src/folder/a"), "a");
    // The link's target is a relative name, and it is expected to arrive as a link, not as a
    // second copy of "a".
    ASSERT_TRUE(makeSymlink(QStringLiteral("a"), at("src/folder/link")));
    tree.writeFile(at("dst/file"), "old");
    tree.writeFile(at("dst/folder/stale"), "stale");

    struct Case
    {
        const char* source;
        const char* destination;
        int status;
    };
    // dst/file is used twice: the second row replaces it, and the fourth has no source and must
    // leave it. The "new" found there afterwards therefore checks both rows. The mode 0750 is an
    // unusual one, so that it can't be matched by a default.
    const Case cases[] = {
        {"src/file", "dst/copy", 0},       // a new file, same bytes and mode
        {"src/file", "dst/file", 0},       // replaces a file
        {"src/folder", "dst/folder", 0},   // replaces a folder: the old contents go
        {"src/missing", "dst/file", 1},    // no source: the destination stays
        {"src/file", "nowhere/file", 1},   // no destination folder
        {"src/file", "src/file", 1},       // onto itself
        {"src/folder", "src/folder/x", 1}, // into itself
    };
    for (const Case& c : cases)
        EXPECT_EQ(helper({"--cp", at(c.source), at(c.destination)}).status, c.status) << c.destination;

    EXPECT_EQ(fileContents(at("dst/copy")), "new");
    EXPECT_EQ(modeOf(at("dst/copy")), 0750u);
    EXPECT_EQ(fileContents(at("dst/file")), "new");
    EXPECT_EQ(folderEntries(at("dst/folder")), (QStringList{"a", "link"}));
    EXPECT_TRUE(QFileInfo(at("dst/folder/link")).isSymLink());
    // The source was also the destination of one case. Its contents are intact, so the refusal
    // came before anything was written.
    EXPECT_EQ(fileContents(at("src/file")), "new");
    EXPECT_EQ(folderEntries(at("dst")), (QStringList{"copy", "file", "folder"})); // nothing temporary left
}

// --touch here creates or empties a file; it does not just set a time. That is why a link at the
// place has to fail: following it would empty the link's target.
TEST_F(HelperTest, TouchCreatesOrEmptiesButNeverFollowsALink)
{
    tree.writeFile(at("full"), "content");
    const QString target = tree.writeFile(at("target"), "target");
    ASSERT_TRUE(makeSymlink(target, at("link")));
    struct Case
    {
        const char* path;
        int status;
    };
    // "link" fails because of the link itself and "missing/x" because its folder is not there;
    // neither failure creates anything on the way.
    const Case cases[] = {{"new", 0}, {"full", 0}, {"link", 1}, {"missing/x", 1}};
    for (const Case& c : cases)
        EXPECT_EQ(helper({"--touch", at(c.path)}).status, c.status) << c.path;
    EXPECT_EQ(fileContents(at("new")), "");
    EXPECT_EQ(fileContents(at("full")), "");
    EXPECT_EQ(fileContents(target), "target");
    // Further operands are ignored.
    EXPECT_EQ(helper({"--touch", at("extra"), at("ignored")}).status, 0);
    EXPECT_FALSE(QFileInfo::exists(at("ignored")));
}

// The strict counterpart of --touch: something already at the place is a failure, so contents
// can't be lost.
TEST_F(HelperTest, MakeFileCreatesOnlyWhatIsNotThere)
{
    tree.writeFile(at("full"), "content");
    const QString target = tree.writeFile(at("target"), "target");
    ASSERT_TRUE(makeSymlink(target, at("link")));
    ASSERT_TRUE(makeSymlink(at("nowhere"), at("dangling")));
    struct Case
    {
        const char* path;
        int status;
    };
    // An existing file keeps its contents; no link is followed, not even a dangling one.
    const Case cases[] = {{"new", 0},  {"new", 1},      {"full", 1},
                          {"link", 1}, {"dangling", 1}, {"missing/x", 1}};
    for (const Case& c : cases)
        EXPECT_EQ(helper({"--mkfile", at(c.path)}).status, c.status) << c.path;
    EXPECT_EQ(fileContents(at("new")), "");
    EXPECT_EQ(fileContents(at("full")), "content");
    EXPECT_EQ(fileContents(target), "target");
    // Creating through the dangling link would have made its target, and this is where it would
    // have shown up.
    EXPECT_FALSE(pathExists(at("nowhere")));
}

TEST_F(HelperTest, TouchAndMakeFileCreateWithOneModeWhateverTheUmask)
{
    // Root's new file: root's to write, everyone's to read, nobody's to run.
    constexpr mode_t kNewFileMode = 0644;
    // Given a mode that none of the three umasks would produce together with the fixed 0644, so a
    // change to it can be seen.
    tree.writeFile(at("kept"), "content");
    setMode(at("kept"), 0600);
    int made = 0;
    // One umask would not be enough. A file opened with 0666 gets 0644 under 022, which looks
    // right by chance, but 0600 under 077 and 0666 under 000. The three together show that the
    // mode is set and not left over from the umask.
    for (const char* umask : {"000", "077", "022"}) {
        for (const char* command : {"--touch", "--mkfile"}) {
            const std::string what = std::string(command) + " under umask " + umask;
            // The counter gives each run a place of its own, new-1 to new-6. A name used again
            // would make --mkfile fail, and --touch would keep the old file's mode.
            const QString path = at(QStringLiteral("new-%1").arg(++made));
            // The shell sets the umask the helper inherits, as a caller's would be.
            const ProgramResult run =
                runProgram(QStringLiteral("/bin/sh"), {"-c", "umask \"$1\"; shift; exec \"$@\"", "sh", umask,
                                                       coreHelperProgram(), command, path});
            EXPECT_EQ(run.status, 0) << what;
            EXPECT_EQ(modeOf(path), kNewFileMode) << what;
        }
        // An existing file is emptied, its mode left as it was.
        EXPECT_EQ(runProgram(QStringLiteral("/bin/sh"), {"-c", "umask \"$1\"; shift; exec \"$@\"", "sh",
                                                         umask, coreHelperProgram(), "--touch", at("kept")})
                      .status,
                  0)
            << umask;
        EXPECT_EQ(modeOf(at("kept")), 0600u) << umask;
    }
}

// Each case states the owner, group and mode of every item in the tree afterwards, not just those
// it means to change, so a command that reaches too far fails as surely as one that does nothing.
TEST_F(HelperTest, OwnerAndModeChangeTheItemAtThePlaceItself)
{
    if (!canDropPrivileges()) {
        ASSERT_FALSE(rootTestsRequired()) << "CI runs this as root";
        GTEST_SKIP() << "gives items to another user";
    }
    const QString work = tree.mkdir(at(""));
    // Everything whose state is recorded. "target" is here because three links lead to the items
    // outside themselves: a command that followed one would show up as a change there or in
    // "folder".
    const QStringList items{"file",       "folder", "folder/sub", "folder/sub/inner", "folder/sub/link",
                            "folderLink", "link",   "target"};
    // Builds the same tree from nothing each time. Modes are set explicitly because those of new
    // items would depend on the umask of the test run.
    const auto make = [&] {
        QDir(work).removeRecursively();
        tree.writeFile(at("file"), "f");
        tree.writeFile(at("folder/sub/inner"), "i");
        tree.writeFile(at("target"), "t");
        makeSymlink(at("target"), at("folder/sub/link"));
        makeSymlink(at("target"), at("link"));
        makeSymlink(at("folder"), at("folderLink"));
        for (const char* item : {"file", "folder/sub/inner", "target"})
            setMode(at(item), 0644);
        for (const char* item : {"folder", "folder/sub"})
            setMode(at(item), 0755);
    };
    // Each item as "uid:gid mode", links not followed.
    const auto state = [&] {
        // Gives text such as "0:0 0644". The mask 07777 drops the file type and keeps the
        // permission, set-id and sticky bits; the mode is written in octal with at least four
        // digits.
        QMap<QString, QString> result;
        for (const QString& item : items) {
            const struct stat st = statusOf(at(item));
            result.insert(item, QStringLiteral("%1:%2 %3")
                                    .arg(st.st_uid)
                                    .arg(st.st_gid)
                                    .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0')));
        }
        return result;
    };
    make();
    // The reference for every expectation. It holds for each case because make() rebuilds the same
    // tree before each one.
    const QMap<QString, QString> made = state();
    // Starts from the whole untouched state and replaces the named entries, so the items a case
    // does not name are expected to be as they were.
    const auto with = [&](std::initializer_list<std::pair<const char*, QString>> changes) {
        QMap<QString, QString> result = made;
        for (const auto& [item, value] : changes)
            result.insert(QString::fromLatin1(item), value);
        return result;
    };
    // Swaps the part before the space and keeps the mode: owner "5:6" on "0:0 0644" gives "5:6
    // 0644".
    const auto given = [&](const char* item, const QString& owner) {
        return owner +
               made.value(QString::fromLatin1(item)).mid(made.value(QString::fromLatin1(item)).indexOf(u' '));
    };
    // The other half: keeps the owner up to and including the space and puts the new mode after
    // it, so "0:0 0644" with "0640" gives "0:0 0640".
    const auto moded = [&](const char* item, const char* mode) {
        const QString now = made.value(QString::fromLatin1(item));
        return now.left(now.indexOf(u' ') + 1) + QString::fromLatin1(mode);
    };
    const QString them = theirs();
    // The fixture's items are made by root with group 0, so a change of the user alone has to
    // leave that 0 in place.
    const QString theirUser = QStringLiteral("%1:0").arg(kUnprivilegedUid);
    const struct passwd* userEntry = ::getpwuid(kUnprivilegedUid);
    const struct group* groupEntry = ::getgrgid(kUnprivilegedGid);
    // Both lookups return null when there is no such entry, and the names are read from them just
    // below.
    ASSERT_TRUE(userEntry && groupEntry) << "the test user has a name";
    const QString theirNames =
        QString::fromUtf8(userEntry->pw_name) + u':' + QString::fromUtf8(groupEntry->gr_name);

    struct Case
    {
        const char* what;
        QStringList arguments;
        int status;
        QMap<QString, QString> after;
    };
    // The links make the finest differences. With -R the link inside the folder changes and
    // "target" does not; a link given as the operand changes alone, even with -R, and the folder
    // behind it stays. --chmod has no such choice for a link, so it refuses instead.
    const Case cases[] = {
        {"a file", {"--chown", them, at("file")}, 0, with({{"file", given("file", them)}})},
        {"a user alone keeps the group",
         {"--chown", QString::number(kUnprivilegedUid), at("file")},
         0,
         with({{"file", given("file", theirUser)}})},
        {"names", {"--chown", theirNames, at("file")}, 0, with({{"file", given("file", them)}})},
        {"a folder, not what it holds",
         {"--chown", them, at("folder")},
         0,
         with({{"folder", given("folder", them)}})},
        {"a folder with everything beneath, links as links",
         {"--chown", "-R", them, at("folder/")},
         0,
         with({{"folder", given("folder", them)},
               {"folder/sub", given("folder/sub", them)},
               {"folder/sub/inner", given("folder/sub/inner", them)},
               {"folder/sub/link", given("folder/sub/link", them)}})},
        {"a link at the place: the link itself",
         {"--chown", them, at("link")},
         0,
         with({{"link", given("link", them)}})},
        {"-R of a link to a folder: the link alone",
         {"--chown", "-R", them, at("folderLink")},
         0,
         with({{"folderLink", given("folderLink", them)}})},
        {"nothing there", {"--chown", them, at("missing")}, 1, made},
        {"the mode of a file", {"--chmod", "640", at("file")}, 0, with({{"file", moded("file", "0640")}})},
        {"the mode of a folder, four digits",
         {"--chmod", "0750", at("folder")},
         0,
         with({{"folder", moded("folder", "0750")}})},
        {"no mode through a link at the place", {"--chmod", "600", at("link")}, 1, made},
        {"no mode for what is not there", {"--chmod", "600", at("missing")}, 1, made},
    };
    for (const Case& c : cases) {
        // Rebuilt before each case, since the changes would otherwise add up. The working folder
        // is deleted and made again here, so this has to come before the helper starts in it.
        make();
        const ReportedRun run = helperIn(work, c.arguments);
        EXPECT_EQ(run.status, c.status) << c.what;
        EXPECT_EQ(state(), c.after) << c.what;
        // Standard error has to be empty exactly when the run succeeds: a failure without a reason
        // is wrong, and so is a warning on success.
        EXPECT_EQ(run.error.isEmpty(), c.status == 0) << c.what << ": " << run.error.toStdString();
        EXPECT_EQ(fileContents(at("target")), "t") << c.what;
    }
}

// These lines have the right shape, so they pass the check that prints the usage and fail on the
// value of an operand. The helper then names its command and a reason.
TEST_F(HelperTest, OwnerAndModeTextsAndRelativePathsAreRefused)
{
    const QString work = tree.mkdir(at(""));
    const QString file = tree.writeFile(at("file"), "f");
    setMode(file, 0644);
    // The file's own uid serves as a user that is sure to be acceptable, so in the cases built
    // from it the refusal must come from the rest: the relative path, the empty or unknown group,
    // or the third part.
    const struct stat before = statusOf(file);
    const QString user = QString::number(before.st_uid);
    // The numbers sit at the edges. 4294967295 is the 32-bit form of -1, which chown() takes as
    // "leave unchanged", and 99999999999 does not fit in 32 bits. In modes, 8 is no octal digit,
    // and octal 10000 is 4096, one more than the largest mode, 07777 or 4095. Signs, spaces, the
    // 0o prefix and symbolic modes are refused as well.
    const QList<QStringList> cases = {
        // The path must say where it is: a relative one would lead wherever root stands.
        {"--chown", user, "file"},
        {"--chown", user, "./file"},
        {"--chmod", "600", "file"},
        {"--chown", "", file},
        {"--chown", "no-such-user-of-this-system", file},
        {"--chown", user + ":", file},
        {"--chown", ":0", file},
        {"--chown", user + ":0:0", file},
        {"--chown", "-1", file},
        {"--chown", "4294967295", file},
        {"--chown", "99999999999", file},
        {"--chown", " 0", file},
        {"--chown", user + ":no-such-group-of-this-system", file},
        {"--chown", "-R", "", file},
        {"--chmod", "", file},
        {"--chmod", "8", file},
        {"--chmod", "u+x", file},
        {"--chmod", "10000", file},
        {"--chmod", "0o644", file},
        {"--chmod", "-644", file},
        {"--chmod", "64 4", file},
    };
    for (const QStringList& c : cases) {
        const std::string what = c.join(u' ').toStdString();
        const ReportedRun run = helperIn(work, c);
        EXPECT_EQ(run.status, 1) << what;
        // It says why, and it is no usage: the command line had the right shape.
        EXPECT_TRUE(run.error.startsWith("VantrelCoreHelper: " + c.first().toUtf8() + ": "))
            << what << ": " << run.error.toStdString();
        // The state is compared after each case, so a text that was half accepted, such as a user
        // set before the group turned out to be unknown, would be caught at the case that did it.
        const struct stat after = statusOf(file);
        EXPECT_EQ(after.st_uid, before.st_uid) << what;
        EXPECT_EQ(after.st_gid, before.st_gid) << what;
        EXPECT_EQ(modeOf(file), 0644u) << what;
    }
}

// Runs each command through links at different places of the path, owned by root or by a user.
// Root's links are followed; a user's link must stop the command, because a user could aim it at
// any item that root may change.
TEST_F(HelperTest, NoCommandActsThroughAUsersLinkOnTheWay)
{
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root, acting on folders an ordinary user owns";
    tree.mkdir(at(""));
    const LinkedPathFixture links(at("links"));
    using Owner = LinkedPathFixture::Owner;
    using Place = LinkedPathFixture::Place;
    const QString source = tree.writeFile(links.scratch() + QStringLiteral("/source"), "copied");
    // Where "--cp from" would put what it read. It lies in the scratch folder, not among the
    // watched items, so it has its own check below.
    const QString stolen = links.scratch() + QStringLiteral("/stolen");

    // Each command with a path through a link, and what it does when it acts.
    struct Case
    {
        // A case is a recipe, not a fixed command line: the path depends on the link being tried.
        // "arguments" gets a function that turns a name into a path through that link, and "acted"
        // looks for the effect at the real place or, for --ls, in the output.
        const char* what;
        std::function<QStringList(const std::function<QString(const QString&)>&)> arguments;
        std::function<bool(const ProgramResult&)> acted;
    };
    const Case cases[] = {
        {"--touch",
         [](auto via) {
             return QStringList{"--touch", via("passwd")};
         },
         [&](const ProgramResult&) { return fileContents(links.victim() + "/passwd").isEmpty(); }},
        {"--mkfile",
         [](auto via) {
             return QStringList{"--mkfile", via("new")};
         },
         [&](const ProgramResult&) { return fileContents(links.victim() + "/new").isEmpty(); }},
        {"--rm",
         [](auto via) {
             return QStringList{"--rm", via("passwd")};
         },
         [&](const ProgramResult&) { return !pathExists(links.victim() + "/passwd"); }},
        {"--rm of a folder",
         [](auto via) {
             return QStringList{"--rm", via("folder")};
         },
         [&](const ProgramResult&) { return !pathExists(links.victim() + "/folder"); }},
        {"--mtt",
         [](auto via) {
             return QStringList{"--mtt", via("passwd")};
         },
         [&](const ProgramResult&) { return !pathExists(links.victim() + "/passwd"); }},
        {"--mkdir",
         [](auto via) {
             return QStringList{"--mkdir", via("made")};
         },
         [&](const ProgramResult&) { return QFileInfo(links.victim() + "/made").isDir(); }},
        {"--cp to",
         [&](auto via) {
             return QStringList{"--cp", source, via("copy")};
         },
         [&](const ProgramResult&) { return fileContents(links.victim() + "/copy") == "copied"; }},
        {"--cp from",
         [&](auto via) {
             // Here the harm would be in reading rather than writing: a copy of something only
             // root may read, placed where others might reach it. The text "root:" at its start
             // shows that the copy came from the file behind the link.
             return QStringList{"--cp", via("passwd"), stolen};
         },
         [&](const ProgramResult&) { return fileContents(stolen).startsWith("root:"); }},
        {"--chown",
         [](auto via) {
             return QStringList{"--chown", theirs(), via("passwd")};
         },
         [&](const ProgramResult&) {
             return statusOf(links.victim() + "/passwd").st_uid == kUnprivilegedUid;
         }},
        {"--chown -R",
         [](auto via) {
             return QStringList{"--chown", "-R", theirs(), via("folder")};
         },
         [&](const ProgramResult&) {
             // Looks at an item inside the folder, not at the folder, so a run that had changed
             // just the top would not count as having acted.
             return statusOf(links.victim() + "/folder/inside").st_uid == kUnprivilegedUid;
         }},
        {"--chmod",
         [](auto via) {
             return QStringList{"--chmod", "666", via("passwd")};
         },
         [&](const ProgramResult&) { return modeOf(links.victim() + "/passwd") == 0666; }},
        {"--ls",
         [](auto via) {
             // The decoded output is searched for the item's name as plain bytes, which is enough
             // to tell a full listing from an empty one without reading the archive.
             return QStringList{"--ls", via("folder")};
         },
         [](const ProgramResult& run) { return QByteArray::fromBase64(run.output).contains("inside"); }},
    };
    for (const Case& c : cases) {
        links.forEachLink([&](Owner owner, Place place, const std::string& link) {
            const std::string what = std::string(c.what) + ", " + link;
            // Cleared before each run, or a copy made through one of root's links would be taken
            // for one made through the next user's link.
            QFile::remove(stolen);
            const QString before = links.snapshot();
            const ProgramResult run =
                helper(c.arguments([&](const QString& name) { return links.through(owner, place, name); }));
            // Refusal is seen in four ways, since the status alone would not do: --ls ends with 0
            // even when it lists nothing. The snapshot also catches changes that the command's own
            // check does not look for.
            if (owner == Owner::User) {
                EXPECT_EQ(run.status, c.what == std::string("--ls") ? 0 : 1) << what;
                EXPECT_EQ(links.snapshot(), before) << what;
                EXPECT_FALSE(c.acted(run)) << what;
                EXPECT_FALSE(pathExists(stolen)) << what;
            } else {
                // Root's links have to work, which also proves that each command line is sound:
                // without this, a misspelt one would pass every refusal check above.
                EXPECT_EQ(run.status, 0) << what;
                EXPECT_TRUE(c.acted(run)) << what;
            }
        });
    }
}

TEST_F(HelperTest, RunsShellScriptsAsRoot)
{
    if (getuid() != 0)
        GTEST_SKIP() << "needs root";
    const QString marker = at("marker");
    // The folder is made first because the script's redirection creates the marker file but not
    // its parent.
    tree.mkdir(at(""));
    struct Case
    {
        QString script;
        int status;
    };
    // Larger than the pipe holds, within what one argument may carry.
    const QByteArray bigScript = "exit 0\n" + QByteArray(120 * 1024, '#') + '\n';
    // A script's status is reduced to success or failure: exit 3 becomes 1. The big script has
    // 122,888 bytes, more than the usual 65,536 of a Linux pipe and less than the 131,072 that one
    // argument may take; the shell exits at its first line while the writer still has text left.
    const Case cases[] = {
        {QStringLiteral("exit 0"), 0},
        {QStringLiteral("exit 3"), 1},
        {QStringLiteral("id -u >'%1'; id -g >>'%1'").arg(marker), 0},
        // Much output, none of it ours.
        {QStringLiteral("head -c 10000000 /dev/zero"), 0},
        // The shell stops reading early: the rest of the script is not written.
        {QString::fromLatin1(bigScript), 0},
    };
    for (const Case& c : cases) {
        // The operand after the script is accepted and has no effect. Output stays empty even for
        // the script that writes ten million bytes, so what scripts print is not passed on.
        const ProgramResult result = helper({"--bash", c.script, "ignored"});
        EXPECT_EQ(result.status, c.status) << c.script.left(40).toStdString();
        EXPECT_TRUE(result.output.isEmpty());
    }
    // The first line is the uid and the second the gid, so the script had both of root's.
    EXPECT_EQ(fileContents(marker), "0\n0\n");
}

TEST_F(HelperTest, ListsAFolderWithSizes)
{
    tree.writeFile(at("folder/a"), "12345");
    tree.writeFile(at("folder/sub/b"), "123");
    tree.writeFile(at("folder/sub/c"), "4567");
    tree.writeFile(at("folder/.hidden"), "1");

    // Reads the output back into path and size. The text is Base64 of a keyed archive: a flat
    // $objects list whose entries refer to each other by index, with the starting index under
    // $top.
    const auto listing = [](const QByteArray& output) {
        QMap<QString, quint64> result;
        const QVariantMap archive = PropertyList::fromData(QByteArray::fromBase64(output)).toMap();
        const QVariantList objects = archive.value(QStringLiteral("$objects")).toList();
        // Follows one reference. An index outside the list gives an empty value, so a damaged
        // archive ends in a failed comparison and not in a crash.
        const auto object = [&](const QVariant& uid) {
            return objects.value(qsizetype(uid.value<PropertyList::Uid>().value));
        };
        const QVariantMap root = object(archive.value(QStringLiteral("$top")).toMap().value("root")).toMap();
        const QVariantList keys = root.value(QStringLiteral("NS.keys")).toList();
        const QVariantList values = root.value(QStringLiteral("NS.objects")).toList();
        // The two lists run in parallel, the key at i belonging to the value at i. A key refers to
        // a URL object, whose NS.relative is a further reference to the text, so it takes two
        // lookups; a size takes one.
        for (qsizetype i = 0; i < keys.size() && i < values.size(); ++i) {
            const QVariantMap url = object(keys[i]).toMap();
            result.insert(object(url.value(QStringLiteral("NS.relative"))).toString(),
                          object(values[i]).toULongLong());
        }
        return result;
    };
    const QString base = QUrl::fromLocalFile(at("folder")).toString();
    // The folder's direct entries only, hidden ones included. A subfolder is one entry with the
    // sum of what it holds: b has 3 bytes and c has 4, so "sub" is 7.
    const QMap<QString, quint64> expected{{base + QStringLiteral("/.hidden"), 1},
                                          {base + QStringLiteral("/a"), 5},
                                          {base + QStringLiteral("/sub"), 7}};
    for (const char* command : {"--ls", "--LS", "--Ls"}) {
        const ProgramResult result = helper({command, at("folder")});
        EXPECT_EQ(result.status, 0) << command;
        // The Base64 is one unbroken line with no newline at its end, so a caller can decode the
        // output as it comes.
        EXPECT_FALSE(result.output.contains('\n')) << command;
        EXPECT_EQ(listing(result.output), expected) << command;
    }
    // A folder that is not there still yields a valid archive with nothing in it, so a reader has
    // one format to handle. The exit status is not checked here.
    const ProgramResult missing = helper({"--ls", at("missing")});
    EXPECT_FALSE(missing.output.isEmpty());
    EXPECT_TRUE(listing(missing.output).isEmpty());
}

// Takes one job through its life in order: loaded, loaded again, unloaded, unloaded again.
// Repeating either command is a success, and the pid shows whether anything really happened.
TEST_F(HelperTest, LoadsAndUnloadsTheDaemonsJob)
{
    if (getuid() != 0)
        GTEST_SKIP() << "needs root";
    // The job stays up until it is told to end and then exits with 0 on SIGTERM. Its short sleeps
    // let the shell get to the trap quickly, so an unload is not held up.
    const QString program = tree.writeFile(tree.path("/Library/Application Support/Vantrel/job"),
                                           "#!/bin/sh\ntrap 'exit 0' TERM\nwhile :; do sleep 0.05; done\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString job = tree.path("/Library/LaunchDaemons/com.orbecksoftware.TestDaemon.plist");
    tree.mkdir(tree.path("/Library/LaunchDaemons"));
    // The job file names its program as seen from the system's root, without the fixture's folder
    // in front. The load succeeds, so the path is resolved inside the fixture tree.
    PropertyList::writeFile(
        job,
        QVariantMap{{"Label", "com.orbecksoftware.TestDaemon"},
                    {"ProgramArguments", QVariantList{"/Library/Application Support/Vantrel/job"}}},
        PropertyList::Format::Xml);
    const QString label = QStringLiteral("com.orbecksoftware.TestDaemon");

    EXPECT_EQ(helper({"--daemon", "load", "--plist", job}).status, 0);
    const std::optional<pid_t> pid = Launcher::runningJobPid(label);
    // Without a pid the comparisons that follow would hold for a job that never ran, since an
    // empty result equals another empty one.
    ASSERT_TRUE(pid);
    EXPECT_EQ(helper({"--daemon", "load", "--plist", job}).status, 0); // already running
    // The same pid as before: the second load left the running job alone rather than starting it
    // anew.
    EXPECT_EQ(Launcher::runningJobPid(label), pid);
    EXPECT_EQ(helperUnprivileged({"--daemon", "unload", "--plist", job}), 1); // not root
    // The refused unload must also have done nothing, which the status by itself does not say.
    EXPECT_EQ(Launcher::runningJobPid(label), pid);
    EXPECT_EQ(helper({"--daemon", "unload", "--plist", job}).status, 0);
    EXPECT_FALSE(Launcher::runningJobPid(label));
    EXPECT_EQ(helper({"--daemon", "unload", "--plist", job}).status, 0); // not loaded

    QFile::remove(program);
    EXPECT_EQ(helper({"--daemon", "load", "--plist", job}).status, 1); // nothing to run
    // If the failed load left a process after all, it is ended here so that it does not outlive
    // the test.
    if (const std::optional<pid_t> stray = Launcher::runningJobPid(label))
        ::kill(*stray, SIGKILL);

    // A job file others may write is refused, and whoever runs the helper learns why.
    ASSERT_TRUE(setMode(job, 0666));
    QProcess refused;
    refused.start(coreHelperProgram(), {"--daemon", "load", "--plist", job});
    ASSERT_TRUE(refused.waitForFinished(60000));
    EXPECT_EQ(refused.exitCode(), 1);
    // The exit status is 1 for this and for a missing program alike, so the text is what tells the
    // caller which it was. It gives the file's full path.
    const QByteArray errors = refused.readAllStandardError();
    EXPECT_TRUE(errors.contains("job not loaded: the job file " + QFile::encodeName(job) +
                                " is writable by its group or by others"))
        << errors.constData();
}

TEST_F(HelperTest, UnloadsKernelModulesByName)
{
    // The module tool of the fixture's system records what it was given.
    const QString record = at("rmmod.args");
    // Writes one argument to a line and replaces the record on each call, so it shows exactly how
    // the tool was called last. It looks for "busy" in the second argument because the first is
    // "--".
    const QString tool =
        tree.writeFile(tree.path("/usr/sbin/rmmod"), QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >'%1'\n"
                                                                    "[ \"$2\" = busy ] && exit 1\nexit 0\n")
                                                         .arg(record)
                                                         .toUtf8());
    // The tool's redirection does not create folders, so the one for the record has to exist
    // before the first run.
    tree.mkdir(at(""));
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    struct Case
    {
        const char* name;
        int status;
        const char* recorded;
    };
    // "--" ends the options of the tool, so "-f" arrives as a module's name and can't switch on
    // forced removal. The "busy" row shows that the tool's failure becomes the helper's.
    const Case cases[] = {
        {"snd_dummy", 0, "--\nsnd_dummy\n"},
        {"busy", 1, "--\nbusy\n"},
        {"-f", 0, "--\n-f\n"}, // a name, never an option
    };
    for (const Case& c : cases) {
        EXPECT_EQ(helper({"--ukext", c.name}).status, c.status) << c.name;
        EXPECT_EQ(fileContents(record), QByteArray(c.recorded)) << c.name;
    }
    // With the tool gone there is nothing to run, and that has to be reported as a failure rather
    // than passed over.
    QFile::remove(tool);
    EXPECT_EQ(helper({"--ukext", "snd_dummy"}).status, 1);
}

TEST_F(HelperTest, AnOrdinaryUserGetsOnlyWhatItsRightsAllow)
{
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root to drop to an ordinary user";
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    ProgressRecorder recorder;
    const QString rootsFile = tree.writeFile(at("roots/file"), "root's");
    const QString marker = at("shared/marker");
    tree.mkdir(at("shared"));
    const QString own = tree.writeFile(at("shared/own"), "own");
    tree.makeWorldWritable();
    // Comes after the tree was opened to everyone, because the other order would open this folder
    // again. Removing a file takes write permission on its folder, so 0755 is what protects root's
    // file here.
    setMode(at("roots"), 0755);

    // Its own file goes to its own Trash; root's stays, and the bus drops the user's
    // progress (only root may send it).
    EXPECT_EQ(helperUnprivileged({"--mtt", own}), 0);
    EXPECT_EQ(folderEntries(trash()), QStringList{"own"});
    // The Trash belongs to the user who ran the helper, not to root, who runs the test; otherwise
    // the user could not empty it.
    EXPECT_EQ(statusOf(trash()).st_uid, kUnprivilegedUid);
    EXPECT_EQ(helperUnprivileged({"--rm", rootsFile}), 1);
    EXPECT_EQ(fileContents(rootsFile), "root's");
    recorder.observer.drain();
    EXPECT_TRUE(recorder.heard.empty());

    // Root's rights cannot be had.
    EXPECT_EQ(helperUnprivileged({"--bash", QStringLiteral("touch '%1'").arg(marker)}), 1);
    // The script would have created this in a folder everyone may write to, so its absence means
    // that the script did not run at all, not that it lacked permission.
    EXPECT_FALSE(QFileInfo::exists(marker));
}

// A root run a user asked for, whatever the elevation, takes none of that user's settings:
// no VANTREL_* variable (the system root, tool folders, mount table) and not the caller's
// PATH reach it or what it runs. Started by root, they are kept (the tests' own road).
TEST_F(HelperTest, ARunAUserAskedForIgnoresTheCallersSettingsWhateverTheElevation)
{
    if (!canDropPrivileges()) {
        ASSERT_FALSE(rootTestsRequired()) << "CI runs this as root";
        GTEST_SKIP() << "runs the helper as root for another user";
    }
    tree.mkdir(at(""));
    // The fixture system's module tool, which only a run that honours VANTREL_ROOT finds.
    const QString record = at("rmmod.args");
    const QString tool =
        tree.writeFile(tree.path("/usr/sbin/rmmod"),
                       QStringLiteral("#!/bin/sh\necho \"$@\" >'%1'\nexit 0\n").arg(record).toUtf8());
    // The tool has to be executable, and its record is the evidence: it appears only if the helper
    // took the fixture's tree as its system root.
    setMode(tool, 0700);
    const QString callersTools = tree.mkdir(tree.base() + QStringLiteral("/callers-tools"));
    const QString mounts = tree.writeFile(tree.base() + QStringLiteral("/mountinfo"), "");
    // What a caller might bring along: two settings of the program's own and a PATH that puts the
    // caller's folder first. Each value points into the fixture, so it can be recognized later in
    // the environment dump.
    QProcessEnvironment callers;
    callers.insert(QStringLiteral("VANTREL_TOOLS_PATH"), callersTools);
    callers.insert(QStringLiteral("VANTREL_MOUNTINFO"), mounts);
    callers.insert(QStringLiteral("PATH"), callersTools + QStringLiteral(":/usr/bin:/bin"));
    const QString environmentDump = at("environment");

    struct Case
    {
        ElevationRoad road;
        bool forAUser;
    };
    // Two ways of running that count as root's own: no sign of another user, and SUDO_UID with the
    // value 0, which is root using sudo. Both keep the settings; every road added below must drop
    // them.
    std::vector<Case> cases{{{"started by root", nullptr, nullptr, false}, false},
                            {{"root's own sudo", "SUDO_UID", "0", false}, false}};
    for (const ElevationRoad& road : kElevationsForAUser)
        cases.push_back({road, true});
    for (const Case& c : cases) {
        const ElevationRoad& road = c.road;
        const char* what = road.what;
        // Both files are removed before each road, so that what is found afterwards comes from
        // this run and not from the one before.
        QFile::remove(record);
        QFile::remove(environmentDump);
        // The module name names no module: the system's own tool, where it runs, fails.
        const int unloaded =
            runElevated(road, coreHelperProgram(), {"--ukext", "vantrel_test_no_such_module"}, callers)
                .status;
        EXPECT_EQ(QFile::exists(record), !c.forAUser) << what;
        if (!c.forAUser) {
            // The status is checked only where the fixture's tool ran and returned 0. On the other
            // roads it depends on the machine, so the record alone decides.
            EXPECT_EQ(unloaded, 0) << what;
        }

        // A script is the simplest way to see what the helper passes on: env writes out the
        // environment that reached the shell.
        EXPECT_EQ(runElevated(road, coreHelperProgram(),
                              {"--bash", QStringLiteral("env >'%1'").arg(environmentDump)}, callers)
                      .status,
                  0)
            << what;
        // Split into lines so that whole entries are compared: a PATH that merely contains the
        // expected folders does not count.
        const QList<QByteArray> variables = fileContents(environmentDump).split('\n');
        const auto has = [&](const QByteArray& entry) { return variables.contains(entry); };
        const bool anyOfOurs = std::any_of(variables.cbegin(), variables.cend(),
                                           [](const QByteArray& v) { return v.startsWith("VANTREL_"); });
        EXPECT_EQ(anyOfOurs, !c.forAUser) << what;
        EXPECT_EQ(has("VANTREL_ROOT=" + QFile::encodeName(tree.root())), !c.forAUser) << what;
        EXPECT_EQ(has("VANTREL_TOOLS_PATH=" + QFile::encodeName(callersTools)), !c.forAUser) << what;
        EXPECT_EQ(has("VANTREL_MOUNTINFO=" + QFile::encodeName(mounts)), !c.forAUser) << what;
        // For a user's run the PATH is replaced by a fixed one, not just cleaned of the caller's
        // folder. For root's own run the caller's PATH arrives unchanged, as the next check shows.
        EXPECT_EQ(has("PATH=/usr/sbin:/usr/bin:/sbin:/bin"), c.forAUser) << what;
        EXPECT_EQ(has("PATH=" + QFile::encodeName(callersTools) + ":/usr/bin:/bin"), !c.forAUser) << what;
    }
}

// Whatever a root run creates (a folder, a file, a copy, the Trash it fills) gets a fixed
// mode whatever umask its caller had: never writable by group or others, a copy keeping
// its own execute bits.
TEST_F(HelperTest, EveryCreatingCommandGivesItsFixedModeWhateverTheUmask)
{
    if (::geteuid() != 0) {
        ASSERT_FALSE(rootTestsRequired()) << "CI runs this as root";
        GTEST_SKIP() << "the modes of what root creates";
    }
    const QString sources = tree.mkdir(at("sources"));
    // Sets the mode after writing, because the mode of a new file would depend on the umask of the
    // test run.
    const auto source = [&](const QString& name, mode_t mode, const QByteArray& bytes = "x") {
        const QString path = tree.writeFile(sources + u'/' + name, bytes);
        setMode(path, mode);
        return path;
    };
    source("open-file", 0666);
    source("open-tool", 0777, "#!/bin/sh\n");
    source("private-tool", 0700, "#!/bin/sh\n");
    source("folder/file", 0666);
    source("folder/sub/tool", 0775, "#!/bin/sh\n");
    // The folders get their modes last, after their contents are in place. 0777 on both makes the
    // loss of the write bits visible at each level.
    setMode(sources + QStringLiteral("/folder/sub"), 0777);
    setMode(sources + QStringLiteral("/folder"), 0777);

    struct Case
    {
        const char* what;
        QStringList arguments;                  // {made} stands for a fresh place
        QList<std::pair<QString, mode_t>> made; // beneath the fresh place ("" for itself)
    };
    // A copy's mode is the source's without the write bits of group and others: 0666 becomes 0644,
    // 0777 and 0775 become 0755, and 0700 stays as it is. The rule applies at every level of a
    // copied folder, while new items have one fixed mode each.
    const Case cases[] = {
        {"--mkdir", {"--mkdir", "{made}"}, {{"", 0755}}},
        {"--touch", {"--touch", "{made}"}, {{"", 0644}}},
        {"--mkfile", {"--mkfile", "{made}"}, {{"", 0644}}},
        {"--cp of a file others could write", {"--cp", sources + "/open-file", "{made}"}, {{"", 0644}}},
        {"--cp of a program others could write", {"--cp", sources + "/open-tool", "{made}"}, {{"", 0755}}},
        {"--cp of a private program", {"--cp", sources + "/private-tool", "{made}"}, {{"", 0700}}},
        {"--cp of a folder",
         {"--cp", sources + "/folder", "{made}"},
         {{"", 0755}, {"/file", 0644}, {"/sub", 0755}, {"/sub/tool", 0755}}},
    };
    int fresh = 0;
    for (const char* umask : {"000", "077", "022"}) {
        for (const Case& c : cases) {
            const std::string what = std::string(c.what) + " under umask " + umask;
            // A new place for each of the 21 runs: --mkdir and --mkfile fail on a place that is
            // taken, and an item left by another umask would hide the effect of this one.
            const QString made = at(QStringLiteral("made-%1").arg(++fresh));
            QStringList arguments = c.arguments;
            arguments.replaceInStrings(QStringLiteral("{made}"), made);
            // The shell sets the umask the helper inherits, as a caller's would be.
            const ProgramResult run =
                runProgram(QStringLiteral("/bin/sh"), QStringList{"-c", "umask \"$1\"; shift; exec \"$@\"",
                                                                  "sh", umask, coreHelperProgram()} +
                                                          arguments);
            EXPECT_EQ(run.status, 0) << what;
            // An empty relative path stands for the copied item itself; the others start with a
            // slash, so they can simply be joined to it.
            for (const auto& [beneath, mode] : c.made)
                EXPECT_EQ(modeOf(made + beneath), mode) << what << ": " << beneath.toStdString();
        }
        // The Trash a root run fills for its user: private, whatever the umask.
        QDir(trash()).removeRecursively();
        // The whole Trash goes, not just its files, so that the folders are created again under
        // this umask rather than kept from the last round.
        QDir(tree.homePath(QStringLiteral(".local/share/Trash"))).removeRecursively();
        const QString trashed = tree.writeFile(at(QStringLiteral("trashed-%1").arg(umask)), "t");
        const ProgramResult moved =
            runProgram(QStringLiteral("/bin/sh"), {"-c", "umask \"$1\"; shift; exec \"$@\"", "sh", umask,
                                                   coreHelperProgram(), "--mtt", trashed});
        EXPECT_EQ(moved.status, 0) << umask;
        const QString trashFolder = tree.homePath(QStringLiteral(".local/share/Trash"));
        // Only the bits of group and others are checked. Under umask 000 a folder made with a
        // plain 0777 would have all six of them set.
        for (const QString& folder :
             {trashFolder + QStringLiteral("/files"), trashFolder + QStringLiteral("/info")})
            EXPECT_EQ(modeOf(folder) & 077, 0u) << umask << ": " << folder.toStdString();
        // The record is checked too, because it belongs to the Trash as much as the item does and
        // tells where the item came from.
        EXPECT_EQ(modeOf(trashFolder + QStringLiteral("/info/trashed-%1.trashinfo").arg(umask)) & 077, 0u)
            << umask;
    }
}

// As root, a copy never makes a set-id program or a device node out of what a user could
// have crafted (their volume, an image, a folder they may write to): only root's own items
// from root's own tree keep them.
TEST_F(HelperTest, RootCopiesSetIdBitsAndDevicesOnlyOfRootsOwnTree)
{
    if (::geteuid() != 0) {
        ASSERT_FALSE(rootTestsRequired()) << "CI runs this as root";
        GTEST_SKIP() << "makes set-id programs and device nodes";
    }
    const QString roots = tree.mkdir(at("roots"));
    const QString open = tree.mkdir(at("open"));
    // The folders on the way matter, not just the one that holds the item, so both get a mode that
    // others can't write to. The second folder is then opened to everyone and is the
    // counterexample.
    for (const QString& folder : {at(""), roots})
        setMode(folder, 0755);
    setMode(open, 0777);
    struct statvfs volume
    {};
    // A volume may be mounted so that set-id bits or device nodes have no effect. The expectations
    // for root's own items follow these two flags; those for the other items are the same on any
    // volume.
    ASSERT_EQ(::statvfs(QFile::encodeName(roots).constData(), &volume), 0);
    const bool setIdAllowed = (volume.f_flag & ST_NOSUID) == 0;
    const bool devicesAllowed = (volume.f_flag & ST_NODEV) == 0;

    const auto program = [&](const QString& folder, const char* name, uid_t owner, mode_t mode) {
        const QString path = tree.writeFile(folder + u'/' + QLatin1String(name), "#!/bin/sh\n");
        ::chown(QFile::encodeName(path).constData(), owner, owner);
        // Has to come after chown(): Linux clears the set-id bits of an executable file when its
        // owner changes, so the other order would leave a plain program and nothing to test.
        setMode(path, mode);
        return path;
    };
    const auto device = [&](const QString& folder, const char* name, uid_t owner) {
        const QString path = folder + u'/' + QLatin1String(name);
        // The null device's number: harmless wherever it ends up.
        EXPECT_EQ(::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
        ::chown(QFile::encodeName(path).constData(), owner, owner);
        return path;
    };
    struct Case
    {
        const char* what;
        QString source;
        int status;
        mode_t mode; // of the copy, when made
    };
    // Both conditions must hold: the item is root's and it lies in a folder only root can write
    // to. If one fails, a program is still copied, but as 0755 without its set-id bit, whereas a
    // device has no harmless form and is refused. A refused copy has mode 0, which is not
    // compared.
    const Case cases[] = {
        {"root's set-user-id program in root's tree", program(roots, "su", 0, 04755), 0,
         mode_t(setIdAllowed ? 04755 : 0755)},
        {"root's set-group-id program in root's tree", program(roots, "sg", 0, 02755), 0,
         mode_t(setIdAllowed ? 02755 : 0755)},
        {"root's set-user-id program in a folder others may write", program(open, "su", 0, 04755), 0, 0755},
        {"a user's set-user-id program in root's tree", program(roots, "theirs", kUnprivilegedUid, 04755), 0,
         0755},
        {"root's device in root's tree", device(roots, "null", 0), devicesAllowed ? 0 : 1, 0644},
        {"root's device in a folder others may write", device(open, "null", 0), 1, 0},
        {"a user's device in root's tree", device(roots, "theirs-null", kUnprivilegedUid), 1, 0},
    };
    int fresh = 0;
    for (const Case& c : cases) {
        const QString copy = at(QStringLiteral("copy-%1").arg(++fresh));
        EXPECT_EQ(helper({"--cp", c.source, copy}).status, c.status) << c.what;
        // A refusal must leave nothing at the destination, not even an empty file in place of the
        // device. There is then no mode to check.
        if (c.status != 0) {
            EXPECT_FALSE(pathExists(copy)) << c.what;
            continue;
        }
        EXPECT_EQ(modeOf(copy), c.mode) << c.what;
    }
    // Inside a copied folder the same: the folder others could write spoils what it holds.
    program(open, "inner-su", 0, 04755);
    // The device left from the table is taken away first. It is refused when copied by itself, and
    // the copy of this folder is meant to succeed so that the modes inside can be checked.
    QFile::remove(open + QStringLiteral("/null"));
    const QString folderCopy = at("open-copy");
    EXPECT_EQ(helper({"--cp", open, folderCopy}).status, 0);
    // The copied folder loses the write bits of group and others, 0777 becoming 0755, but that
    // does not restore trust in its contents: the judgment rests on the source folder, so the
    // program inside still loses its set-user-id bit.
    EXPECT_EQ(modeOf(folderCopy), 0755u);
    EXPECT_EQ(modeOf(folderCopy + QStringLiteral("/inner-su")), 0755u);
}
