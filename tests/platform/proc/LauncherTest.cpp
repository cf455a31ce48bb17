/*
 * Checks how a job described in a property list is started, found again and stopped, and which
 * files make the launcher refuse it. A test writes a program and a job file into a fixture tree,
 * calls load, and compares the running pid, the pid file and a marker left by the job with what
 * should have happened. Refusals are told apart by the text handed back. Jobs are real, detached
 * processes, so the tests poll for their effects, and ownership tests need root. The last tests
 * cover systemd: unit name, unit text and systemctl calls.
 */
#include "platform/proc/Launcher.h"

#include "platform/plist/PropertyList.h"
#include "platform/proc/CheckedProgram.h"
#include "platform/proc/ProcessTable.h"
#include "platform/system/SystemLog.h"

#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SystemctlStandIn.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <mutex>

#include <fcntl.h>
#include <grp.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

// The label also names the pid file and the systemd unit. The tests below spell those names out in
// full, so a change here has to be made there too.
constexpr char kLabel[] = "com.orbecksoftware.TestJob";
// This is the path as a job file states it. readJob answers it mapped below the fixture's root,
// which is why the tests compare with tree.path() of it. The space in it shows that the path is
// kept as one word on its way to the process and into the unit.
constexpr char kProgram[] = "/Library/Application Support/Vantrel/job";

// Stops on SIGTERM (after its current nap).
constexpr char kPoliteJob[] = "#!/bin/sh\ntrap 'exit 0' TERM\nwhile :; do sleep 0.05; done\n";
// Ignores SIGTERM.
constexpr char kStubbornJob[] = "#!/bin/sh\ntrap '' TERM\nwhile :; do sleep 0.05; done\n";

// Provides a fresh tree for each test and writes the program and job file into it with modes the
// launcher accepts. A test that wants a refusal spoils one of them afterwards, so that the reason
// it gets can only come from that one change.
class LauncherTest : public ::testing::Test
{
protected:
    // The fixture's members are destroyed after this, so the tree, and the pid file the lookup
    // goes by, are still there.
    void TearDown() override
    {
        // Never leave a job behind, whatever the test did.
        if (const auto pid = Launcher::runningJobPid(QString::fromLatin1(kLabel)))
            ::kill(*pid, SIGKILL);
    }

    // The program and the job file as an installation leaves them: nobody but their owner
    // may write to them or to the program's folder, whatever the umask.
    QString writeProgram(const QByteArray& script) const
    {
        const QString path = tree.writeFile(tree.path(QString::fromLatin1(kProgram)), script);
        // Reading is needed besides executing, because the shell named in the first line opens the
        // script itself. Together the flags make 0700, the base from which later cases open single
        // bits.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        setMode(QFileInfo(path).path(), 0755);
        return path;
    }

    QString writeJob(const QVariantMap& job) const
    {
        const QString path = tree.path(QStringLiteral("/Library/LaunchDaemons/job.plist"));
        tree.mkdir(tree.path(QStringLiteral("/Library/LaunchDaemons")));
        // An earlier case may have given the file to another user. setMode would bring back the
        // mode but not the owner; a newly created file belongs to the caller again.
        QFile::remove(path);
        PropertyList::writeFile(path, job, PropertyList::Format::Xml);
        setMode(path, 0644);
        return path;
    }

    QString writeJob() const
    {
        return writeJob({{QStringLiteral("Label"), QString::fromLatin1(kLabel)},
                         {QStringLiteral("ProgramArguments"),
                          QVariantList{QString::fromLatin1(kProgram), QStringLiteral("--flag")}}});
    }

    // Gives the arguments as the kernel keeps them, each ended by a zero byte. The answer is empty
    // when the process is gone, so a check for an argument then fails instead of matching
    // something stale.
    static QByteArray commandLine(pid_t pid)
    {
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Whether the process runs the program at path: names it in its command line, or (a
    // script started from the descriptor it was checked through) reads it as /dev/fd/N.
    static bool runsProgram(pid_t pid, const QString& path)
    {
        const QByteArray native = QFile::encodeName(path);
        for (const QByteArray& argument : commandLine(pid).split('\0')) {
            if (argument == native)
                return true;
            // The prefix is eight characters long, so for "/dev/fd/5" mid(8) leaves "5" and the
            // link read is fd/5 of the job's own folder in /proc. It has to be that process's
            // folder: the same number in the test process would be some other file. The match
            // works only while the job keeps the descriptor open, which a shell does while it
            // reads its script.
            if (argument.startsWith("/dev/fd/") &&
                QFile::symLinkTarget(
                    QStringLiteral("/proc/%1/fd/%2").arg(pid).arg(QString::fromLatin1(argument.mid(8)))) ==
                    path)
                return true;
        }
        return false;
    }

    FixtureTree tree;
};

} // namespace

// The label becomes part of a file name below /run, so one with a slash or ".." must not be
// accepted: "../x" would lead out of the pid folder. A relative program is refused as well, and an
// argument that is a number is not turned into text but makes the whole job unusable.
TEST_F(LauncherTest, ReadsOnlyUsableJobs)
{
    const QVariantList arguments{QString::fromLatin1(kProgram)};
    struct Case
    {
        const char* what;
        QVariantMap job;
        bool usable;
    };
    const Case cases[] = {
        {"usable", {{"Label", "a.b"}, {"ProgramArguments", arguments}}, true},
        {"no label", {{"ProgramArguments", arguments}}, false},
        {"empty label", {{"Label", ""}, {"ProgramArguments", arguments}}, false},
        {"label with a slash", {{"Label", "../x"}, {"ProgramArguments", arguments}}, false},
        {"label ..", {{"Label", ".."}, {"ProgramArguments", arguments}}, false},
        {"no arguments", {{"Label", "a.b"}}, false},
        {"empty arguments", {{"Label", "a.b"}, {"ProgramArguments", QVariantList{}}}, false},
        {"relative program", {{"Label", "a.b"}, {"ProgramArguments", QVariantList{"job"}}}, false},
        {"argument not text", {{"Label", "a.b"}, {"ProgramArguments", QVariantList{kProgram, 3}}}, false},
    };
    for (const Case& c : cases) {
        const std::optional<Launcher::Job> job = Launcher::readJob(writeJob(c.job));
        EXPECT_EQ(job.has_value(), c.usable) << c.what;
    }
    // The loop checks only whether a job is answered. Here the content is compared: the program
    // comes back mapped below the fixture's root, not as written in the file.
    const std::optional<Launcher::Job> job = Launcher::readJob(writeJob());
    ASSERT_TRUE(job);
    EXPECT_EQ(job->program, tree.path(QString::fromLatin1(kProgram)));
    EXPECT_FALSE(Launcher::readJob(tree.writeFile(tree.path("/garbage.plist"), "not a plist")));
}

// Walks through the kinds of file a job path can lead to. Each refused case names a part of the
// reason, since a refusal for some other cause, such as a mode or a parse error, would otherwise
// pass for the right one.
TEST_F(LauncherTest, ReadsAJobFileOnlyFromARegularFileOfBoundedSize)
{
    const QString good = writeJob();
    struct Case
    {
        const char* what;
        // A function and not a ready path, so a case's file is made only when its turn comes. The
        // case with the large file depends on this, as it writes over the good job.
        std::function<QString()> place; // answers the path to read
        const char* reason;             // part of the reason given; null: read
    };
    const Case cases[] = {
        {"the job file", [&] { return good; }, nullptr},
        {"a relative path", [] { return QStringLiteral("Library/LaunchDaemons/job.plist"); },
         "absolute path"},
        {"a link to the job file",
         [&] {
             const QString link = tree.base() + QStringLiteral("/link.plist");
             makeSymlink(good, link);
             return link;
         },
         "is a symbolic link"},
        {"a folder", [&] { return tree.mkdir(tree.base() + QStringLiteral("/folder.plist")); },
         "not a regular file"},
        // Refused without waiting for a writer.
        {"a named pipe",
         [&] {
             const QString fifo = tree.base() + QStringLiteral("/fifo.plist");
             makeFifo(fifo);
             // The mode equals that of a good job file, so the kind of file is the only thing left
             // to object to.
             setMode(fifo, 0644);
             return fifo;
         },
         "not a regular file"},
        {"a file larger than a job file may be",
         [&] {
             // The padding alone has as many characters as the limit allows bytes, and the XML
             // around it takes the file over. writeJob puts it at the same path as the good job,
             // so a case that needs the good one has to stand above this.
             QVariantMap job{
                 {QStringLiteral("Label"), QString::fromLatin1(kLabel)},
                 {QStringLiteral("ProgramArguments"), QVariantList{QString::fromLatin1(kProgram)}},
                 {QStringLiteral("Padding"), QString(Launcher::kMaxJobFileBytes, u'x')}};
             return writeJob(job);
         },
         "holds more than"},
        {"a missing file", [&] { return tree.base() + QStringLiteral("/missing.plist"); },
         "cannot be reached"},
    };
    for (const Case& c : cases) {
        QString why;
        const std::optional<Launcher::Job> job = Launcher::readJob(c.place(), &why);
        EXPECT_EQ(job.has_value(), c.reason == nullptr) << c.what;
        if (c.reason) {
            EXPECT_TRUE(why.contains(QLatin1String(c.reason))) << c.what << ": " << why.toStdString();
        }
    }
}

// Follows one job through its whole life: started, found by label, loaded a second time, stopped,
// and unloaded once more. Both load and unload can be repeated without harm, because each answers
// whether the wanted state holds and not whether it changed something.
TEST_F(LauncherTest, LoadsOnceAndUnloads)
{
    writeProgram(kPoliteJob);
    const QString job = writeJob();

    ASSERT_TRUE(Launcher::load(job));
    const std::optional<pid_t> pid = Launcher::runningJobPid(QString::fromLatin1(kLabel));
    ASSERT_TRUE(pid);
    EXPECT_TRUE(QFile::exists(tree.path(QStringLiteral("/run/vantrel/com.orbecksoftware.TestJob.pid"))));
    EXPECT_TRUE(runsProgram(*pid, tree.path(QString::fromLatin1(kProgram))));
    EXPECT_TRUE(commandLine(*pid).contains("--flag"));
    // Detached: in a session of its own, not our child.
    EXPECT_NE(::getsid(*pid), ::getsid(0));

    // Already running counts as loaded; nothing new is started.
    EXPECT_TRUE(Launcher::load(job));
    // Comparing with the first pid catches a second start, which the answer of load alone would
    // not show: it is true in either case.
    EXPECT_EQ(Launcher::runningJobPid(QString::fromLatin1(kLabel)), pid);

    EXPECT_TRUE(Launcher::unload(job));
    EXPECT_FALSE(Launcher::runningJobPid(QString::fromLatin1(kLabel)));
    EXPECT_FALSE(QFile::exists(tree.path(QStringLiteral("/run/vantrel/com.orbecksoftware.TestJob.pid"))));
    // Not loaded counts as unloaded.
    EXPECT_TRUE(Launcher::unload(job));
}

// The script's empty trap makes the shell ignore SIGTERM, and its loop has no end, so waiting
// alone would never succeed. The 200 milliseconds are what the job is given to stop by itself
// before it is killed; a short time keeps the test quick.
TEST_F(LauncherTest, KillsAJobThatIgnoresTheStopSignal)
{
    writeProgram(kStubbornJob);
    const QString job = writeJob();
    ASSERT_TRUE(Launcher::load(job));
    ASSERT_TRUE(Launcher::runningJobPid(QString::fromLatin1(kLabel)));
    EXPECT_TRUE(Launcher::unload(job, std::chrono::milliseconds(200)));
    EXPECT_FALSE(Launcher::runningJobPid(QString::fromLatin1(kLabel)));
}

// The job file is usable here and only the program is absent, so the failure comes from starting
// and not from reading. A pid file left by such a start would speak of a job that never ran.
TEST_F(LauncherTest, AMissingProgramIsNotLoaded)
{
    const QString job = writeJob();
    EXPECT_FALSE(Launcher::load(job));
    EXPECT_FALSE(QFile::exists(tree.path(QStringLiteral("/run/vantrel/com.orbecksoftware.TestJob.pid"))));
}

TEST_F(LauncherTest, AStalePidFileDoesNotCountAsRunning)
{
    writeProgram(kPoliteJob);
    const QString job = writeJob();
    // Our own pid with another start time: a pid reused by an unrelated process.
    tree.writeFile(tree.path(QStringLiteral("/run/vantrel/com.orbecksoftware.TestJob.pid")),
                   QByteArray::number(::getpid()) + "\n1\n");
    // The pid in the file is that of a live process, so a check for existence would say the job
    // runs. The start time in the second line is what tells the two apart. Were the file believed,
    // load would start nothing and unload would signal the test itself.
    EXPECT_FALSE(Launcher::runningJobPid(QString::fromLatin1(kLabel)));
    ASSERT_TRUE(Launcher::load(job));
    const std::optional<pid_t> pid = Launcher::runningJobPid(QString::fromLatin1(kLabel));
    ASSERT_TRUE(pid);
    EXPECT_NE(*pid, ::getpid());
    EXPECT_TRUE(Launcher::unload(job));
}

namespace {

// Live (not yet ended) processes whose parent is this process.
QList<pid_t> liveChildren()
{
    // The parent of a process is read from its stat file in /proc. Ended children that wait to be
    // reaped, state "Z", are not counted. A process can end between the listing and the open, so a
    // file that does not open is passed over and not taken for an error.
    QList<pid_t> children;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!numeric || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The command name stands in brackets and may itself hold spaces or brackets, so the text
        // is cut after the last ")". From "77 (a b) S 12 0" this leaves "S 12 0": the state is
        // field 0 and the parent's pid is field 1, whatever the name was.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[0] != "Z" && fields[1].toInt() == ::getpid())
            children.append(pid);
    }
    return children;
}

// Collects every child that has ended, without waiting for one that still runs. waitpid answers 0
// when children are left but none has ended, and -1 when there are none; both end the loop. It
// takes the status of any child, so it must not be used beside code that waits for a child of its
// own.
void reapChildren()
{
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

// While it lives, orphans of this process's descendants become its children, so a test
// can see (and reap) a detached job that was left behind.
struct ChildSubreaper
{
    ChildSubreaper() { ok = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }
    ~ChildSubreaper()
    {
        // Whatever a failed test left behind does not outlive it.
        for (const pid_t pid : liveChildren())
            ::kill(pid, SIGKILL);
        // A kill takes effect a little later, and the naps a killed shell had started are handed
        // to this process in turn. Reaping and counting are therefore repeated until nothing is
        // left, before the setting is taken back.
        waitUntil([] {
            reapChildren();
            return liveChildren().isEmpty();
        });
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    // Stays false when the kernel refuses the setting. A test has to check it, because without it
    // orphans go elsewhere and an empty list of children would prove nothing.
    bool ok = false;
};

} // namespace

// The launcher has to start a process and also record it. When recording fails, the process must
// not live on, as nobody could find it again to stop it.
TEST_F(LauncherTest, AnUnwritablePidFileFailsAndLeavesNoProcessBehind)
{
    writeProgram(kPoliteJob);
    const QString job = writeJob();
    // A non-empty folder where the pid file goes: it cannot be replaced.
    tree.writeFile(tree.path(QStringLiteral("/run/vantrel/com.orbecksoftware.TestJob.pid/inside")), "x");
    // Set up before the first load, since the new parent of an orphan is chosen at the moment its
    // old parent ends.
    ChildSubreaper subreaper;
    ASSERT_TRUE(subreaper.ok);
    // Starting from no children means that any child seen later came from one of the loads below.
    ASSERT_TRUE(liveChildren().isEmpty());

    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_FALSE(Launcher::load(job)) << attempt;
    // The job's process, told nothing, ends by itself; every retry's as well.
    EXPECT_TRUE(waitUntil([] {
        // A child that has ended disappears from /proc only after it is reaped, so reaping comes
        // first in each round.
        reapChildren();
        return liveChildren().isEmpty();
    })) << liveChildren().size()
        << " job processes left";
    EXPECT_FALSE(Launcher::runningJobPid(QString::fromLatin1(kLabel)));
}

namespace {

// Starts by writing its marker, then runs until told to stop.
QByteArray markingJob(const QString& marker)
{
    // The marker is created before the trap is set, so it shows that the program ran at all, even
    // if it was stopped at once. In the moment between the two, SIGTERM ends the shell by default,
    // so unloading works there too. The path is put between single quotes and must not contain
    // one.
    return "#!/bin/sh\n: > '" + QFile::encodeName(marker) +
           "'\ntrap 'exit 0' TERM\nwhile :; do sleep 0.05; done\n";
}

// lchown acts on a link itself and not on what it points to. The cases with a user's link depend
// on this: the target has to stay root's, or the refusal could be about the target.
bool setOwner(const QString& path, uid_t uid, gid_t gid)
{
    return ::lchown(QFile::encodeName(path).constData(), uid, gid) == 0;
}

} // namespace

// What root runs must be no one else's to choose: the job file, its program and the
// program's folder.
TEST_F(LauncherTest, AJobOrProgramAnotherUserCouldChooseIsRefusedAndStartsNothing)
{
    // Without root the files could not be given to another user and every case would look alike.
    // Where root tests are required the test fails instead of being skipped, so that a wrongly set
    // up run is noticed.
    if (!canDropPrivileges()) {
        if (rootTestsRequired())
            FAIL() << "CI runs the tests as root";
        GTEST_SKIP() << "needs root: whose files these are is what is tested";
    }
    const QString marker = tree.base() + QStringLiteral("/started");
    const QString program = tree.path(QString::fromLatin1(kProgram));
    const QString programFolder = QFileInfo(program).path();
    const QString realFolder = programFolder + QStringLiteral(".real");
    const QString pidFile = tree.path(QStringLiteral("/run/vantrel/com.orbecksoftware.TestJob.pid"));
    struct Case
    {
        const char* what;
        // The path is handed in and answered because one case loads the same file by another way,
        // through a linked folder. The others change something and give the path back as it was.
        std::function<QString(const QString& job)> prepare; // answers the job's path to load
        const char* subject;                                // what the reason is about; null: loads
        const char* reason;                                 // and what it says of it
    };
    const Case cases[] = {
        {"the installed job", [](const QString& job) { return job; }, nullptr, nullptr},
        {"a job reached through a user's link",
         [&](const QString& job) {
             // Only the folder is a link; its last part is still the regular file of root's. The
             // owner of the link could point it to a folder of their own, so the way to the file
             // counts as much as the file.
             const QString link = tree.base() + QStringLiteral("/daemons");
             makeSymlink(QFileInfo(job).path(), link);
             setOwner(link, kUnprivilegedUid, kUnprivilegedGid);
             return link + QStringLiteral("/job.plist");
         },
         "the job file", "lies behind a symbolic link that another user than root owns"},
        {"a job owned by a user",
         [](const QString& job) {
             // The reason quotes the owner as a number, so kUnprivilegedUid and the 65534 in the
             // expected text have to stay the same.
             setOwner(job, kUnprivilegedUid, kUnprivilegedGid);
             return job;
         },
         "the job file", "is owned by uid 65534, not by root"},
        {"a job writable by its group",
         [](const QString& job) {
             setMode(job, 0664);
             return job;
         },
         "the job file", "is writable by its group or by others"},
        {"a job writable by others",
         [](const QString& job) {
             // 0646 opens the file to others but not to the group, while 0664 above does the
             // reverse. Each bit is therefore tested alone, and a check that looked at only one of
             // them would fail a case.
             setMode(job, 0646);
             return job;
         },
         "the job file", "is writable by its group or by others"},
        {"a program owned by a user",
         [&](const QString& job) {
             setOwner(program, kUnprivilegedUid, kUnprivilegedGid);
             return job;
         },
         "the program", "is owned by uid 65534, not by root"},
        {"a program writable by others",
         [&](const QString& job) {
             setMode(program, 0702);
             return job;
         },
         "the program", "is writable by its group or by others"},
        {"a program in a folder its group may write to",
         [&](const QString& job) {
             setMode(programFolder, 0775);
             return job;
         },
         "the folder of the program", "is writable by its group or by others"},
        {"a program reached through a user's link",
         [&](const QString& job) {
             // The real folder has to be moved away first to free its name for the link. The
             // link's target is a bare name, which is looked up beside the link, so it still leads
             // to the program root installed.
             QDir().rename(programFolder, realFolder);
             makeSymlink(QFileInfo(realFolder).fileName(), programFolder);
             setOwner(programFolder, kUnprivilegedUid, kUnprivilegedGid);
             return job;
         },
         "the program", "lies behind a symbolic link that another user than root owns"},
        {"a program that is a link",
         [&](const QString& job) {
             // This link belongs to root and leads to root's own program. It is refused all the
             // same: at the last place of the path a link is not accepted, whoever owns it.
             QFile::rename(program, program + QStringLiteral(".real"));
             makeSymlink(QFileInfo(program).fileName() + QStringLiteral(".real"), program);
             return job;
         },
         "the program", "is a symbolic link"},
    };
    for (const Case& c : cases) {
        // Each case from a clean installation of root's.
        QFile::remove(programFolder);
        // A case can leave a link or a real folder at this name. The removal just above takes away
        // a link and does nothing to a folder; this one clears the folder.
        QDir(programFolder).removeRecursively();
        QDir(realFolder).removeRecursively();
        QFile::remove(tree.base() + QStringLiteral("/daemons"));
        QFile::remove(marker);
        writeProgram(markingJob(marker));
        // The case makes its change after program and job are both written, since the writers set
        // owner and modes anew and would undo it.
        const QString job = c.prepare(writeJob());

        QString why;
        const bool loaded = Launcher::load(job, &why);
        if (!c.subject) {
            ASSERT_TRUE(loaded) << c.what << ": " << why.toStdString();
            // load can answer before the shell has come to its first command, so the marker is
            // waited for. It also has to exist before the unload, which might otherwise stop the
            // job too early.
            EXPECT_TRUE(waitUntil([&] { return QFile::exists(marker); })) << c.what;
            EXPECT_TRUE(Launcher::unload(job)) << c.what;
            continue;
        }
        EXPECT_FALSE(loaded) << c.what;
        // The beginning tells which file the reason is about, the rest what is wrong with it. Both
        // are needed: several cases share the same complaint about different files.
        EXPECT_TRUE(why.startsWith(QLatin1String(c.subject)) && why.contains(QLatin1String(c.reason)))
            << c.what << ": " << why.toStdString();
        EXPECT_FALSE(QFile::exists(marker)) << c.what;
        EXPECT_FALSE(QFile::exists(pidFile)) << c.what;
        EXPECT_FALSE(Launcher::runningJobPid(QString::fromLatin1(kLabel))) << c.what;
    }
}

// Unloading goes through the same check of the job file as loading, because the file's label
// decides which process is signalled. Whoever can write to the file could otherwise have root stop
// a job of their choice.
TEST_F(LauncherTest, ARefusedJobFileUnloadsNothing)
{
    if (!canDropPrivileges()) {
        if (rootTestsRequired())
            FAIL() << "CI runs the tests as root";
        GTEST_SKIP() << "needs root: whose files these are is what is tested";
    }
    writeProgram(kPoliteJob);
    const QString job = writeJob();
    ASSERT_TRUE(Launcher::load(job));
    const std::optional<pid_t> pid = Launcher::runningJobPid(QString::fromLatin1(kLabel));
    ASSERT_TRUE(pid);

    // Opened only after the job runs, so that the load succeeds and only the unload meets the
    // changed file.
    setMode(job, 0666);
    QString why;
    EXPECT_FALSE(Launcher::unload(job, Launcher::kStopTimeout, &why));
    EXPECT_TRUE(why.contains(QLatin1String("is writable by its group or by others"))) << why.toStdString();
    EXPECT_EQ(Launcher::runningJobPid(QString::fromLatin1(kLabel)), pid);

    // With the mode back the same call succeeds, which shows that the refusal left the job and its
    // pid file usable.
    setMode(job, 0644);
    EXPECT_TRUE(Launcher::unload(job));
    EXPECT_FALSE(Launcher::runningJobPid(QString::fromLatin1(kLabel)));
}

namespace {

// Sets a folder back to root's 0755.
void restoreFolder(const QString& path)
{
    setOwner(path, 0, 0);
    setMode(path, 0755);
}

} // namespace

// Every folder from "/" down to the program counts: whoever may change one of them may
// put another program in the job's place. And the program started is the one checked.
TEST_F(LauncherTest, AProgramAnotherUserCouldExchangeOnItsWayIsRefusedWithTheReason)
{
    if (!canDropPrivileges()) {
        if (rootTestsRequired())
            FAIL() << "CI runs the tests as root";
        GTEST_SKIP() << "needs root: whose files these are is what is tested";
    }
    const QString marker = tree.base() + QStringLiteral("/started");
    const QString foreignMarker = tree.base() + QStringLiteral("/foreign-started");
    const QString program = tree.path(QString::fromLatin1(kProgram));
    const QString library = tree.path(QStringLiteral("/Library"));
    const QString support = tree.path(QStringLiteral("/Library/Application Support"));
    const QString subject = QStringLiteral("the program ") + program;
    const QString pidFile = tree.path(QStringLiteral("/run/vantrel/com.orbecksoftware.TestJob.pid"));
    struct Case
    {
        const char* what;
        std::function<void()> prepare;
        // The reason has to begin with this text, which names the folder at fault and the program
        // below it. The expected complaint is kept apart in the next field.
        QString refusal; // its beginning; empty: loads
        const char* says;
    };
    const Case cases[] = {
        {"the installed job", [] {}, {}, nullptr},
        {"below a folder others may write to", [&] { setMode(library, 0777); },
         QStringLiteral("the folder %1 above %2").arg(library, subject),
         "is writable by its group or by others"},
        {"below a sticky folder of another user",
         [&] {
             // In a sticky folder an entry can be renamed or removed only by its owner, by the
             // folder's owner or by root. Here the folder's owner is another user, so the bit does
             // not protect root's entries from them.
             setMode(library, 01777);
             setOwner(library, kUnprivilegedUid, kUnprivilegedGid);
         },
         QStringLiteral("the folder %1 above %2").arg(library, subject),
         "is owned by uid 65534, not by root"},
        {"below root's sticky folder, all of it root's", [&] { setMode(library, 01777); }, {}, nullptr},
        {"below root's sticky folder, in another user's folder",
         [&] {
             // The sticky folder itself passes, as in the case before. The check goes on down the
             // path and stops at the next folder, which the other user owns and whose entries they
             // could exchange.
             setMode(library, 01777);
             setOwner(support, kUnprivilegedUid, kUnprivilegedGid);
         },
         QStringLiteral("the folder %1 above %2").arg(support, subject),
         "is owned by uid 65534, not by root"},
        {"exchanged between its check and its start",
         [&] {
             // The hook runs after the checks and before the start, the one moment the other cases
             // cannot reach. It moves the checked program aside and puts a new file at its path.
             CheckedProgram::setBeforeStartHookForTesting([&](const QString& path) {
                 QFile::rename(path, path + QStringLiteral(".checked"));
                 QFile file(path);
                 file.open(QIODevice::WriteOnly);
                 file.write(markingJob(foreignMarker));
                 file.close();
                 // The replacement has the same owner and mode as the checked file, so a second
                 // look at these would accept it. Only comparing which file it is can show the
                 // exchange.
                 file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
             });
         },
         subject, "changed between its check and its start"},
    };
    for (const Case& c : cases) {
        // Comes before the program and the job are written, so that both land in folders that are
        // root's and closed, whatever the previous case did.
        for (const QString& folder : {library, support})
            restoreFolder(folder);
        QFile::remove(program + QStringLiteral(".checked"));
        QFile::remove(marker);
        QFile::remove(foreignMarker);
        writeProgram(markingJob(marker));
        const QString job = writeJob();
        c.prepare();

        QString why;
        const bool loaded = Launcher::load(job, &why);
        // Taken out straight after the load, ahead of the checks that can leave the test. The hook
        // refers to local variables of this function and must not outlive them, and the next case
        // has to start without it.
        CheckedProgram::setBeforeStartHookForTesting({});
        if (c.refusal.isEmpty()) {
            ASSERT_TRUE(loaded) << c.what << ": " << why.toStdString();
            EXPECT_TRUE(waitUntil([&] { return QFile::exists(marker); })) << c.what;
            EXPECT_TRUE(Launcher::unload(job)) << c.what;
            continue;
        }
        EXPECT_FALSE(loaded) << c.what;
        EXPECT_TRUE(why.startsWith(c.refusal) && why.contains(QLatin1String(c.says)))
            << c.what << ": " << why.toStdString();
        // Refused before anything was forked: nothing can start later either.
        EXPECT_FALSE(QFile::exists(marker)) << c.what;
        // The first marker would show that the checked program ran, this one that the exchanged
        // program did. A refusal has to prevent both.
        EXPECT_FALSE(QFile::exists(foreignMarker)) << c.what;
        EXPECT_FALSE(QFile::exists(pidFile)) << c.what;
        EXPECT_FALSE(Launcher::runningJobPid(QString::fromLatin1(kLabel))) << c.what;
    }
    for (const QString& folder : {library, support})
        restoreFolder(folder);
}

// The attack on an installation left open (its support folder writable by everyone, as a
// caller's umask 000 once left it): a second user exchanges the application folder for
// one of theirs as fast as it can while root loads the job again and again. Their program
// never runs as root.
TEST_F(LauncherTest, ASecondUserExchangingTheApplicationInALoopNeverGetsItsProgramRun)
{
    if (!canDropPrivileges()) {
        if (rootTestsRequired())
            FAIL() << "CI runs the tests as root";
        GTEST_SKIP() << "needs root: a second user is what is tested";
    }
    // A single load could happen to miss the exchange. Many loads let the two processes meet at
    // different points of the check.
    constexpr int kLoads = 1000;
    const QString marker = tree.base() + QStringLiteral("/started");
    const QString foreignMarker = tree.base() + QStringLiteral("/foreign-started");
    const QString stop = tree.base() + QStringLiteral("/stop");
    const QString support = tree.path(QStringLiteral("/Library/Application Support"));
    const QString application = support + QStringLiteral("/Vantrel");
    const QString theirs = support + QStringLiteral("/Theirs");
    writeProgram(markingJob(marker));
    const QString job = writeJob();
    // Their program, as root would see it in the application's place, and markers they
    // can leave.
    tree.writeFile(theirs + QStringLiteral("/job"), markingJob(foreignMarker));
    setMode(theirs + QStringLiteral("/job"), 0755);
    for (const QString& path : {theirs, theirs + QStringLiteral("/job")})
        setOwner(path, kSecondUnprivilegedUid, kSecondUnprivilegedGid);
    // 0711 lets the second user pass through the base folder to the paths they know, without
    // listing it. Exchanging two entries needs write access to the folder that holds them, which
    // the next line grants.
    setMode(tree.base(), 0711);
    setMode(support, 0777);

    // The paths are encoded before the fork, so that the child needs nothing but system calls and
    // does not have to allocate memory in a copy of the parent.
    const QByteArray from = QFile::encodeName(application);
    const QByteArray to = QFile::encodeName(theirs);
    const QByteArray stopPath = QFile::encodeName(stop);
    // The second user: exchanges the two folders until told to stop, and ends with 0 when
    // at least one exchange succeeded.
    const pid_t attacker = ::fork();
    if (attacker == 0) {
        // Groups go first, then the group id, then the user id: once the user id is given up, the
        // right to change the others is gone. All three forms of each id are set, so the child
        // cannot return to root.
        if (::setgroups(0, nullptr) != 0 ||
            ::setresgid(kSecondUnprivilegedGid, kSecondUnprivilegedGid, kSecondUnprivilegedGid) != 0 ||
            ::setresuid(kSecondUnprivilegedUid, kSecondUnprivilegedUid, kSecondUnprivilegedUid) != 0)
            ::_exit(2);
        long exchanges = 0;
        while (::access(stopPath.constData(), F_OK) != 0) {
            // The exchange swaps both names in one step, so there is something at the
            // application's path at every moment. A load therefore never fails merely because the
            // path is empty.
            if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0)
                ++exchanges;
        }
        ::_exit(exchanges > 0 ? 0 : 1);
    }
    ASSERT_GT(attacker, 0);
    int refused = 0;
    for (int load = 0; load < kLoads; ++load) {
        QString why;
        if (Launcher::load(job, &why)) {
            // Whatever ran was the installed program: stop it for the next load.
            Launcher::unload(job);
        } else {
            ++refused;
        }
    }
    // The second user's loop ends when this file appears. It has to be written before the wait
    // below, which would otherwise never return.
    tree.writeFile(stop);
    int status = -1;
    ASSERT_EQ(::waitpid(attacker, &status, 0), attacker);
    // Exit status 0 means at least one exchange took place. Without it the refusals would say
    // nothing about a folder that changes under the loader.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second user exchanged the folders";
    // The open mode of the support folder is reason enough, whichever of the two applications lies
    // in place during a load. That is why the count can be exact although the timing is left to
    // chance.
    EXPECT_EQ(refused, kLoads) << "the open support folder refuses every load";
    EXPECT_FALSE(QFile::exists(foreignMarker)) << "their program ran as root";
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_FALSE(Launcher::runningJobPid(QString::fromLatin1(kLabel)));

    // Closed again (the application in its place), the installation loads.
    setMode(support, 0755);
    // After an odd number of exchanges the second user's folder lies in the application's place,
    // after an even number root's does. The owner tells which, and one more exchange puts it
    // right.
    if (statusOf(application).st_uid != 0) {
        ASSERT_EQ(::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE), 0);
    }
    QString why;
    ASSERT_TRUE(Launcher::load(job, &why)) << why.toStdString();
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(marker); }));
    EXPECT_TRUE(Launcher::unload(job));
    EXPECT_FALSE(QFile::exists(foreignMarker));
}

// A pid file is root's word on which process to signal: one another user could have
// written, or a link at its place, is not believed; nothing is signalled and nothing
// written through it, and the refusal goes to the system log.
TEST_F(LauncherTest, APidFileAnotherUserWroteOrALinkAtItsPlaceChangesAndKillsNothing)
{
    if (!canDropPrivileges()) {
        if (rootTestsRequired())
            FAIL() << "CI runs the tests as root";
        GTEST_SKIP() << "needs root: whose files these are is what is tested";
    }
    QStringList logged;
    std::mutex loggedMutex;
    setSystemLogSink([&](const QString& line) {
        const std::lock_guard lock(loggedMutex);
        logged.append(line);
    });
    // The sink refers to the list and the mutex above. The guard is declared after them and so
    // runs before they are destroyed, also when an assertion leaves the test early.
    const auto sinkReset = qScopeGuard([] { setSystemLogSink({}); });
    // A process of root's that a forged pid file names.
    QProcess victim;
    // The process sleeps far longer than the test takes, so if it ends before its guard runs,
    // something has signalled it.
    victim.start(QStringLiteral("/bin/sleep"), {QStringLiteral("1000")});
    ASSERT_TRUE(victim.waitForStarted());
    const auto victimEnd = qScopeGuard([&] {
        victim.kill();
        victim.waitForFinished();
    });
    const pid_t victimPid = pid_t(victim.processId());
    const std::optional<ProcessStatus> victimStatus = processStatus(victimPid);
    ASSERT_TRUE(victimStatus);
    // Carries the right pid and the right start time, so the comparison that exposes a stale file
    // would accept it. Only the owner, the mode or the kind of the pid file is left to refuse it.
    const QByteArray forged =
        QByteArray::number(victimPid) + '\n' + QByteArray::number(victimStatus->startTime) + '\n';
    const QString precious = tree.writeFile(tree.path(QStringLiteral("/etc/precious")), "precious");
    setMode(precious, 0644);

    writeProgram(kPoliteJob);
    const QString job = writeJob();
    const QString pidFolder = tree.path(QStringLiteral("/run/vantrel"));
    const QString pidFile = pidFolder + QStringLiteral("/com.orbecksoftware.TestJob.pid");
    struct Case
    {
        const char* what;
        std::function<void()> plant;
        const char* says;
    };
    const Case cases[] = {
        {"written by another user",
         [&] {
             tree.writeFile(pidFile, forged);
             setMode(pidFile, 0644);
             setOwner(pidFile, kUnprivilegedUid, kUnprivilegedGid);
         },
         "is owned by uid 65534, not by root"},
        {"root's, but others may write to it",
         [&] {
             tree.writeFile(pidFile, forged);
             setMode(pidFile, 0666);
         },
         "is writable by its group or by others"},
        {"a link at its place", [&] { makeSymlink(precious, pidFile); }, "is a symbolic link"},
    };
    for (const Case& c : cases) {
        QFile::remove(pidFile);
        tree.mkdir(pidFolder);
        setMode(pidFolder, 0755);
        c.plant();
        // Taken before the launcher looks at the file. Comparing inode and modification time later
        // shows whether it was replaced or written, even with the same content.
        const struct stat planted = statusOf(pidFile);
        {
            const std::lock_guard lock(loggedMutex);
            // Lines of an earlier case are dropped, since two cases could otherwise share one
            // complaint and the second would pass without logging anything.
            logged.clear();
        }

        EXPECT_FALSE(Launcher::runningJobPid(QString::fromLatin1(kLabel))) << c.what;
        QString why;
        EXPECT_FALSE(Launcher::unload(job, std::chrono::milliseconds(200), &why)) << c.what;
        EXPECT_TRUE(why.startsWith(QStringLiteral("the pid file ") + pidFile) &&
                    why.contains(QLatin1String(c.says)))
            << c.what << ": " << why.toStdString();
        // Nothing signalled, nothing removed or written.
        const std::optional<ProcessStatus> now = processStatus(victimPid);
        EXPECT_TRUE(now && !now->hasEnded()) << c.what;
        const struct stat after = statusOf(pidFile);
        EXPECT_EQ(after.st_ino, planted.st_ino) << c.what;
        EXPECT_EQ(after.st_mtim.tv_nsec, planted.st_mtim.tv_nsec) << c.what;
        EXPECT_EQ(fileContents(precious), "precious") << c.what;
        {
            const std::lock_guard lock(loggedMutex);
            EXPECT_TRUE(
                std::any_of(logged.cbegin(), logged.cend(),
                            [&](const QString& line) { return line.contains(QLatin1String(c.says)); }))
                << c.what << ": " << logged.join(u'|').toStdString();
        }

        // A load puts root's own pid file in its place, never writing through it.
        ASSERT_TRUE(Launcher::load(job, &why)) << c.what << ": " << why.toStdString();
        // A refused pid file stops an unload but not a load. The load puts a new file at the name,
        // so a link there is replaced and its target keeps its content.
        const struct stat written = statusOf(pidFile);
        EXPECT_TRUE(S_ISREG(written.st_mode)) << c.what;
        EXPECT_EQ(written.st_uid, 0u) << c.what;
        EXPECT_EQ(written.st_mode & 07777, 0644u) << c.what;
        EXPECT_EQ(fileContents(precious), "precious") << c.what;
        EXPECT_TRUE(Launcher::unload(job)) << c.what;
        // Looked at again because the unload just above did send a signal: it has to go to the new
        // job and not to the process named in the planted file.
        const std::optional<ProcessStatus> still = processStatus(victimPid);
        EXPECT_TRUE(still && !still->hasEnded()) << c.what;
    }
}

// The pid folder and files are root's and nobody else's to write, whatever umask the
// loading process has; a pid folder others could change is not used at all.
TEST_F(LauncherTest, ThePidFolderAndFilesAreRootsWhateverTheUmask)
{
    writeProgram(kPoliteJob);
    const QString job = writeJob();
    const QString pidFolder = tree.path(QStringLiteral("/run/vantrel"));
    const QString pidFile = pidFolder + QStringLiteral("/com.orbecksoftware.TestJob.pid");
    {
        // With a umask of 0 nothing is taken off the mode a file is created with, so 0755 and 0644
        // can come only from the launcher setting them.
        const mode_t previous = ::umask(0);
        // The umask belongs to the whole process. The guard restores it even when one of the
        // assertions returns early, so later tests do not create open files.
        const auto restoreUmask = qScopeGuard([previous] { ::umask(previous); });
        ASSERT_TRUE(Launcher::load(job));
        EXPECT_EQ(modeOf(pidFolder), 0755u);
        EXPECT_EQ(modeOf(tree.path(QStringLiteral("/run"))), 0755u);
        EXPECT_EQ(modeOf(pidFile), 0644u);
        ASSERT_TRUE(Launcher::unload(job));

        // One an older version left open is closed again.
        setMode(pidFolder, 0777);
        ASSERT_TRUE(Launcher::load(job));
        EXPECT_EQ(modeOf(pidFolder), 0755u);
        EXPECT_EQ(modeOf(pidFile), 0644u);
        ASSERT_TRUE(Launcher::unload(job));
    }
    // Returns instead of skipping, because the part above has already been tested and counts
    // without root.
    if (!canDropPrivileges())
        return;
    const QString marker = tree.base() + QStringLiteral("/started");
    writeProgram(markingJob(marker));
    // An open mode was closed again above, but a foreign owner is not repaired: the folder is
    // refused. Its owner could change the mode back at any time and may already have placed files
    // in it.
    setOwner(pidFolder, kUnprivilegedUid, kUnprivilegedGid);
    QString why;
    EXPECT_FALSE(Launcher::load(job, &why));
    EXPECT_TRUE(why.startsWith(QStringLiteral("the folder of the pid files is owned by uid 65534")))
        << why.toStdString();
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_FALSE(QFile::exists(pidFile));
}

// With systemd running the machine, loading makes the job a unit that systemd starts now and
// at every boot; systemd's main pid is the job's process; unloading takes the unit away.
// Without it, the launcher starts the job itself and systemctl never runs.
TEST_F(LauncherTest, UnderSystemdAJobIsAUnitThatStartsAtBoot)
{
    writeProgram(kPoliteJob);
    const QString job = writeJob();
    const QString label = QString::fromLatin1(kLabel);
    // Takes the place of systemctl and records how it is called, so the test can compare the calls
    // without touching the services of the machine it runs on.
    const SystemctlStandIn systemctl(tree.base());
    const QString unit = tree.path(QStringLiteral("/etc/systemd/system/com.orbecksoftware.TestJob.service"));
    const QString pidFile = tree.path(QStringLiteral("/run/vantrel/com.orbecksoftware.TestJob.pid"));

    // No systemd: the launcher's own start, no unit, no systemctl.
    ASSERT_TRUE(Launcher::load(job));
    EXPECT_TRUE(QFile::exists(pidFile));
    ASSERT_TRUE(Launcher::unload(job));
    EXPECT_FALSE(QFile::exists(unit));
    EXPECT_TRUE(systemctl.runs().isEmpty());

    // The presence of this folder is how a machine run by systemd is recognised. Creating it
    // switches the launcher from its own start to units in the middle of the test.
    tree.mkdir(tree.path(QStringLiteral("/run/systemd/system")));
    QString why;
    ASSERT_TRUE(Launcher::load(job, &why)) << why.toStdString();
    const QString name = QStringLiteral("com.orbecksoftware.TestJob.service");
    // The order matters: systemd has to read the new unit before it can enable it. "--now" starts
    // the job at once, besides at each boot.
    EXPECT_EQ(systemctl.changes(),
              (QList<QStringList>{{QStringLiteral("daemon-reload")},
                                  {QStringLiteral("enable"), QStringLiteral("--now"), name}}));
    QFile written(unit);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    // The whole text is compared, so any change to the unit shows up here. The program's path is
    // the mapped one and stands in quotes because of its space.
    EXPECT_EQ(text,
              QByteArray("# Written when the job com.orbecksoftware.TestJob is loaded, removed when it is "
                         "unloaded.\n"
                         "[Unit]\n"
                         "Description=com.orbecksoftware.TestJob\n"
                         "\n"
                         "[Service]\n"
                         "Type=simple\n"
                         "ExecStart=\"") +
                  QFile::encodeName(tree.path(QString::fromLatin1(kProgram))) +
                  "\" \"--flag\"\n"
                  "Restart=on-failure\n"
                  "KillMode=process\n"
                  "\n"
                  "[Install]\n"
                  "WantedBy=multi-user.target\n");
    EXPECT_EQ(modeOf(unit), 0644u);
    EXPECT_EQ(QFileInfo(unit).ownerId(), ::geteuid());
    EXPECT_FALSE(QFile::exists(pidFile)) << "systemd runs the job, not the launcher";

    // systemd's word decides which process is the job's.
    EXPECT_EQ(Launcher::runningJobPid(label), std::nullopt);
    // The test's own pid serves as one that surely exists. No pid file names it, so the answer
    // below can only come from systemctl.
    systemctl.setMainPid(::getpid());
    EXPECT_EQ(Launcher::runningJobPid(label), ::getpid());
    EXPECT_TRUE(systemctl.runs().contains(QStringList{
        QStringLiteral("show"), QStringLiteral("--property=MainPID"), QStringLiteral("--value"), name}));
    // 0 stands for no main process. It is set back before the unload, so that the test's own pid
    // is no longer given as the job's.
    systemctl.setMainPid(0);

    ASSERT_TRUE(Launcher::unload(job, Launcher::kStopTimeout, &why)) << why.toStdString();
    // The first two entries belong to the load, so the comparison starts at index 2. The reload
    // comes last, when the unit file is gone and systemd can forget it.
    EXPECT_EQ(systemctl.changes().mid(2),
              (QList<QStringList>{{QStringLiteral("disable"), QStringLiteral("--now"), name},
                                  {QStringLiteral("daemon-reload")}}));
    EXPECT_FALSE(QFile::exists(unit));
    // Unloaded already: nothing more to ask.
    EXPECT_TRUE(Launcher::unload(job));
    // Two changes from the load and two from the first unload make 4; a repeated unload that still
    // called systemctl to change something would raise the count.
    EXPECT_EQ(systemctl.changes().size(), 4);

    // A systemctl that fails fails the load, and says which run.
    systemctl.setStatus(1);
    EXPECT_FALSE(Launcher::load(job, &why));
    EXPECT_TRUE(why.contains(QLatin1String("daemon-reload failed"))) << why.toStdString();
    systemctl.setStatus(0);
    ASSERT_TRUE(Launcher::unload(job));
}

// An empty name in the table means the label is refused. Besides the one label with a fixed name
// of its own, a label is used as it stands with ".service" added, so characters that have a
// meaning for systemd, such as "@" and the backslash, are not accepted.
TEST(LauncherUnits, TheLoggingServiceHasAUnitNameOfItsOwnAndLabelsMustFitSystemd)
{
    const std::pair<const char*, const char*> cases[] = {
        {"com.orbecksoftware.VantrelDaemon", "vantrel-daemon.service"},
        {"com.orbecksoftware.TestJob", "com.orbecksoftware.TestJob.service"},
        {"a_b-c:d.e", "a_b-c:d.e.service"},
        {"a b", ""},
        {"name@instance", ""},
        {"back\\slash", ""},
        {"tête", ""},
    };
    for (const auto& [label, unit] : cases)
        EXPECT_EQ(Launcher::bootUnitName(QString::fromUtf8(label)), QString::fromLatin1(unit)) << label;
}

TEST(LauncherUnits, ExecStartCarriesEachArgumentAsWritten)
{
    struct Case
    {
        const char* what;
        QStringList arguments; // the program first, as mapped
        // Holds the complete line, not just its end. An empty value means no unit may be written,
        // and the reason then has to speak of a control character.
        QByteArray execStart;  // empty: refused
    };
    const Case cases[] = {
        {"a plain program",
         {QStringLiteral("/usr/local/lib/vantrel/D")},
         R"(ExecStart="/usr/local/lib/vantrel/D")"},
        {"spaces stay inside their word",
         {QStringLiteral("/a b/p"), QStringLiteral("x y")},
         R"(ExecStart="/a b/p" "x y")"},
        {"specifiers and variables stay text",
         {QStringLiteral("/p%n"), QStringLiteral("%h"), QStringLiteral("$HOME"), QStringLiteral("${X}")},
         R"(ExecStart="/p%%n" "%%h" "$$HOME" "$${X}")"},
        {"quotes, backslashes and a separator",
         {QStringLiteral("/p"), QStringLiteral("a\"b"), QStringLiteral("c\\d"), QStringLiteral(";")},
         R"(ExecStart="/p" "a\"b" "c\\d" ";")"},
        {"a newline would start a line of its own",
         {QStringLiteral("/p"), QStringLiteral("a\nKillMode=none")},
         {}},
        {"a tab", {QStringLiteral("/p\t")}, {}},
    };
    for (const Case& c : cases) {
        // The program is both the first argument and the last member, as readJob would deliver it.
        // The job is built by hand so that characters can be tried without a file.
        const Launcher::Job job{QString::fromLatin1(kLabel), c.arguments, c.arguments.front()};
        QString why;
        const std::optional<QByteArray> text = Launcher::bootUnitText(job, &why);
        if (c.execStart.isEmpty()) {
            EXPECT_FALSE(text) << c.what;
            EXPECT_TRUE(why.contains(QLatin1String("control character"))) << c.what;
            continue;
        }
        ASSERT_TRUE(text) << c.what;
        // The text is split into lines and one of them has to match in full. For "/p%n" that line
        // must hold "/p%%n"; a search within the text would also accept something added after the
        // last quote.
        EXPECT_TRUE(text->split('\n').contains(c.execStart)) << c.what << "\n" << text->toStdString();
    }
}
