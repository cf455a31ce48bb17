#include "platform/proc/Launcher.h"

#include "platform/plist/PropertyList.h"

#include "FileSystemFixtures.h"
#include "FixtureTree.h"
#include "QtPrinters.h"
#include "Unprivileged.h"
#include "WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

constexpr char kLabel[] = "com.orbecksoftware.TestJob";
constexpr char kProgram[] = "/Library/Application Support/Vantrel/job";

// Stops on SIGTERM (after its current nap).
constexpr char kPoliteJob[] = "#!/bin/sh\ntrap 'exit 0' TERM\nwhile :; do sleep 0.05; done\n";
// Ignores SIGTERM.
constexpr char kStubbornJob[] = "#!/bin/sh\ntrap '' TERM\nwhile :; do sleep 0.05; done\n";

class LauncherTest : public ::testing::Test
{
protected:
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
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        setMode(QFileInfo(path).path(), 0755);
        return path;
    }

    QString writeJob(const QVariantMap& job) const
    {
        const QString path = tree.path(QStringLiteral("/Library/LaunchDaemons/job.plist"));
        tree.mkdir(tree.path(QStringLiteral("/Library/LaunchDaemons")));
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

    static QByteArray commandLine(pid_t pid)
    {
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    FixtureTree tree;
};

} // namespace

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
    const std::optional<Launcher::Job> job = Launcher::readJob(writeJob());
    ASSERT_TRUE(job);
    EXPECT_EQ(job->program, tree.path(QString::fromLatin1(kProgram)));
    EXPECT_FALSE(Launcher::readJob(tree.writeFile(tree.path("/garbage.plist"), "not a plist")));
}

TEST_F(LauncherTest, ReadsAJobFileOnlyFromARegularFileOfBoundedSize)
{
    const QString good = writeJob();
    struct Case
    {
        const char* what;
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
             setMode(fifo, 0644);
             return fifo;
         },
         "not a regular file"},
        {"a file larger than a job file may be",
         [&] {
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

TEST_F(LauncherTest, LoadsOnceAndUnloads)
{
    writeProgram(kPoliteJob);
    const QString job = writeJob();

    ASSERT_TRUE(Launcher::load(job));
    const std::optional<pid_t> pid = Launcher::runningJobPid(QString::fromLatin1(kLabel));
    ASSERT_TRUE(pid);
    EXPECT_TRUE(QFile::exists(tree.path(QStringLiteral("/var/run/vantrel/com.orbecksoftware.TestJob.pid"))));
    EXPECT_TRUE(commandLine(*pid).contains(QFile::encodeName(tree.path(QString::fromLatin1(kProgram)))));
    EXPECT_TRUE(commandLine(*pid).contains("--flag"));
    // Detached: in a session of its own, not our child.
    EXPECT_NE(::getsid(*pid), ::getsid(0));

    // Already running counts as loaded; nothing new is started.
    EXPECT_TRUE(Launcher::load(job));
    EXPECT_EQ(Launcher::runningJobPid(QString::fromLatin1(kLabel)), pid);

    EXPECT_TRUE(Launcher::unload(job));
    EXPECT_FALSE(Launcher::runningJobPid(QString::fromLatin1(kLabel)));
    EXPECT_FALSE(QFile::exists(tree.path(QStringLiteral("/var/run/vantrel/com.orbecksoftware.TestJob.pid"))));
    // Not loaded counts as unloaded.
    EXPECT_TRUE(Launcher::unload(job));
}

TEST_F(LauncherTest, KillsAJobThatIgnoresTheStopSignal)
{
    writeProgram(kStubbornJob);
    const QString job = writeJob();
    ASSERT_TRUE(Launcher::load(job));
    ASSERT_TRUE(Launcher::runningJobPid(QString::fromLatin1(kLabel)));
    EXPECT_TRUE(Launcher::unload(job, std::chrono::milliseconds(200)));
    EXPECT_FALSE(Launcher::runningJobPid(QString::fromLatin1(kLabel)));
}

TEST_F(LauncherTest, AMissingProgramIsNotLoaded)
{
    const QString job = writeJob();
    EXPECT_FALSE(Launcher::load(job));
    EXPECT_FALSE(QFile::exists(tree.path(QStringLiteral("/var/run/vantrel/com.orbecksoftware.TestJob.pid"))));
}

TEST_F(LauncherTest, AStalePidFileDoesNotCountAsRunning)
{
    writeProgram(kPoliteJob);
    const QString job = writeJob();
    // Our own pid with another start time: a pid reused by an unrelated process.
    tree.writeFile(tree.path(QStringLiteral("/var/run/vantrel/com.orbecksoftware.TestJob.pid")),
                   QByteArray::number(::getpid()) + "\n1\n");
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
    QList<pid_t> children;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!numeric || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[0] != "Z" && fields[1].toInt() == ::getpid())
            children.append(pid);
    }
    return children;
}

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
        waitUntil([] {
            reapChildren();
            return liveChildren().isEmpty();
        });
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    bool ok = false;
};

} // namespace

TEST_F(LauncherTest, AnUnwritablePidFileFailsAndLeavesNoProcessBehind)
{
    writeProgram(kPoliteJob);
    const QString job = writeJob();
    // A non-empty folder where the pid file goes: it cannot be replaced.
    tree.writeFile(tree.path(QStringLiteral("/var/run/vantrel/com.orbecksoftware.TestJob.pid/inside")), "x");
    ChildSubreaper subreaper;
    ASSERT_TRUE(subreaper.ok);
    ASSERT_TRUE(liveChildren().isEmpty());

    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_FALSE(Launcher::load(job)) << attempt;
    // The job's process, told nothing, ends by itself; every retry's as well.
    EXPECT_TRUE(waitUntil([] {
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
    return "#!/bin/sh\n: > '" + QFile::encodeName(marker) +
           "'\ntrap 'exit 0' TERM\nwhile :; do sleep 0.05; done\n";
}

bool setOwner(const QString& path, uid_t uid, gid_t gid)
{
    return ::lchown(QFile::encodeName(path).constData(), uid, gid) == 0;
}

} // namespace

// What root runs must be no one else's to choose: the job file, its program and the
// program's folder.
TEST_F(LauncherTest, AJobOrProgramAnotherUserCouldChooseIsRefusedAndStartsNothing)
{
    if (!canDropPrivileges()) {
        if (rootTestsRequired())
            FAIL() << "CI runs the tests as root";
        GTEST_SKIP() << "needs root: whose files these are is what is tested";
    }
    const QString marker = tree.base() + QStringLiteral("/started");
    const QString program = tree.path(QString::fromLatin1(kProgram));
    const QString programFolder = QFileInfo(program).path();
    const QString realFolder = programFolder + QStringLiteral(".real");
    const QString pidFile = tree.path(QStringLiteral("/var/run/vantrel/com.orbecksoftware.TestJob.pid"));
    struct Case
    {
        const char* what;
        std::function<QString(const QString& job)> prepare; // answers the job's path to load
        const char* subject;                                // what the reason is about; null: loads
        const char* reason;                                 // and what it says of it
    };
    const Case cases[] = {
        {"the installed job", [](const QString& job) { return job; }, nullptr, nullptr},
        {"a job reached through a user's link",
         [&](const QString& job) {
             const QString link = tree.base() + QStringLiteral("/daemons");
             makeSymlink(QFileInfo(job).path(), link);
             setOwner(link, kUnprivilegedUid, kUnprivilegedGid);
             return link + QStringLiteral("/job.plist");
         },
         "the job file", "lies behind a symbolic link that another user than root owns"},
        {"a job owned by a user",
         [](const QString& job) {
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
             QDir().rename(programFolder, realFolder);
             makeSymlink(QFileInfo(realFolder).fileName(), programFolder);
             setOwner(programFolder, kUnprivilegedUid, kUnprivilegedGid);
             return job;
         },
         "the program", "lies behind a symbolic link that another user than root owns"},
        {"a program that is a link",
         [&](const QString& job) {
             QFile::rename(program, program + QStringLiteral(".real"));
             makeSymlink(QFileInfo(program).fileName() + QStringLiteral(".real"), program);
             return job;
         },
         "the program", "is a symbolic link"},
    };
    for (const Case& c : cases) {
        // Each case from a clean installation of root's.
        QFile::remove(programFolder);
        QDir(programFolder).removeRecursively();
        QDir(realFolder).removeRecursively();
        QFile::remove(tree.base() + QStringLiteral("/daemons"));
        QFile::remove(marker);
        writeProgram(markingJob(marker));
        const QString job = c.prepare(writeJob());

        QString why;
        const bool loaded = Launcher::load(job, &why);
        if (!c.subject) {
            ASSERT_TRUE(loaded) << c.what << ": " << why.toStdString();
            EXPECT_TRUE(waitUntil([&] { return QFile::exists(marker); })) << c.what;
            EXPECT_TRUE(Launcher::unload(job)) << c.what;
            continue;
        }
        EXPECT_FALSE(loaded) << c.what;
        EXPECT_TRUE(why.startsWith(QLatin1String(c.subject)) && why.contains(QLatin1String(c.reason)))
            << c.what << ": " << why.toStdString();
        EXPECT_FALSE(QFile::exists(marker)) << c.what;
        EXPECT_FALSE(QFile::exists(pidFile)) << c.what;
        EXPECT_FALSE(Launcher::runningJobPid(QString::fromLatin1(kLabel))) << c.what;
    }
}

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

    setMode(job, 0666);
    QString why;
    EXPECT_FALSE(Launcher::unload(job, Launcher::kStopTimeout, &why));
    EXPECT_TRUE(why.contains(QLatin1String("is writable by its group or by others"))) << why.toStdString();
    EXPECT_EQ(Launcher::runningJobPid(QString::fromLatin1(kLabel)), pid);

    setMode(job, 0644);
    EXPECT_TRUE(Launcher::unload(job));
    EXPECT_FALSE(Launcher::runningJobPid(QString::fromLatin1(kLabel)));
}
