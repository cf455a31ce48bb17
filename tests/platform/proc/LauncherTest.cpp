#include "platform/proc/Launcher.h"

#include "platform/plist/PropertyList.h"

#include "FixtureTree.h"
#include "QtPrinters.h"
#include "WaitUntil.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>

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

    QString writeProgram(const char* script) const
    {
        const QString path = tree.writeFile(tree.path(QString::fromLatin1(kProgram)), script);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    QString writeJob(const QVariantMap& job) const
    {
        const QString path = tree.path(QStringLiteral("/Library/LaunchDaemons/job.plist"));
        tree.mkdir(tree.path(QStringLiteral("/Library/LaunchDaemons")));
        PropertyList::writeFile(path, job, PropertyList::Format::Xml);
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
