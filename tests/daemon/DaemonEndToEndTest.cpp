// The built daemon, installed on a volume of its own and started as root by the launcher.
#include "core/daemon/VTRLDaemonManager.h"
#include "core/daemon/VTRLDaemonPreferences.h"

#include "platform/proc/Launcher.h"
#include "platform/proc/ProcessTable.h"

#include "tests/support/DaemonInstallation.h"
#include "tests/support/InstallerStub.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr char kStarted[] = "VantrelDaemonDidStart";
constexpr char kStopped[] = "VantrelDaemonDidStop";
// Marks which run of the daemon an installer came from: the daemon hands its VANTREL_*
// variables on.
constexpr char kCaseVariable[] = "VANTREL_TEST_START_CASE";

// A process of the console user's desktop session: the newest of that user's processes
// with a display, whose session variables a program started for the user takes.
class SessionProcess
{
public:
    explicit SessionProcess(const QList<QByteArray>& environment)
    {
        std::vector<QByteArray> texts(environment.cbegin(), environment.cend());
        std::vector<char*> pointers;
        for (QByteArray& text : texts)
            pointers.push_back(text.data());
        pointers.push_back(nullptr);
        char sleep[] = "/bin/sleep";
        char duration[] = "3600";
        char* argv[] = {sleep, duration, nullptr};
        m_pid = ::fork();
        if (m_pid == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedGid) != 0 ||
                ::setuid(kUnprivilegedUid) != 0)
                ::_exit(127);
            ::execve(sleep, argv, pointers.data());
            ::_exit(127);
        }
    }
    ~SessionProcess()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    SessionProcess(const SessionProcess&) = delete;
    SessionProcess& operator=(const SessionProcess&) = delete;

    // Once its program runs with its environment.
    bool waitUntilRunning() const
    {
        return m_pid > 0 && waitUntil([this] {
                   return platform::executablePath(m_pid) == QLatin1String("/usr/bin/sleep");
               });
    }

private:
    pid_t m_pid = -1;
};

QList<uint> groupsOf(const char* user, gid_t group)
{
    int count = 64;
    std::vector<gid_t> groups(size_t(count), 0);
    if (::getgrouplist(user, group, groups.data(), &count) < 0)
        return {};
    return QList<uint>(groups.begin(), groups.begin() + count);
}

QString shellOf(uid_t uid)
{
    const passwd* entry = ::getpwuid(uid);
    return entry ? QString::fromLocal8Bit(entry->pw_shell) : QString();
}

class DaemonEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VTRL_REQUIRE_USABLE_INSTALLATION(daemon);
        daemon.installApplication();
        daemon.installJob();
    }

    // The installers started for one case so far.
    QList<InstallerStub::Run> installersOf(const QByteArray& mark) const
    {
        QList<InstallerStub::Run> runs;
        for (const InstallerStub::Run& run : InstallerStub::runs(daemon.installerRecordsFolder())) {
            if (run.variable(QString::fromLatin1(kCaseVariable)) == QString::fromLatin1(mark))
                runs.append(run);
        }
        return runs;
    }

    static QString installerOf(const QString& application)
    {
        const QString bundle = QString::fromLatin1(VTRLDaemonManager::kInstallerBundleName);
        return application + QStringLiteral("/Contents/MacOS/") + bundle +
               QStringLiteral("/Contents/MacOS/") + QFileInfo(bundle).completeBaseName();
    }

    static bool ended(pid_t pid)
    {
        const std::optional<platform::ProcessStatus> status = platform::processStatus(pid);
        return !status || status->hasEnded();
    }

    DaemonInstallation daemon{DaemonInstallation::Daemon::Real};
    const FixtureTree& tree = daemon.tree();
};

} // namespace

TEST_F(DaemonEndToEnd, OnlyTheInstalledJobRunsAndEveryOtherStartOffersTheInstaller)
{
    // The user's desktop session, as the installer should see it.
    const QString runtime = tree.mkdir(tree.path(QStringLiteral("/run/user/65534")));
    ASSERT_EQ(::chown(QFile::encodeName(runtime).constData(), kUnprivilegedUid, kUnprivilegedGid), 0);
    const SessionProcess session({"DISPLAY=:42", "LANG=de_DE.UTF-8", "LC_TIME=C.UTF-8",
                                  "XDG_SESSION_TYPE=x11", "SESSION_SECRET=not for the installer",
                                  "HOME=/elsewhere"});
    ASSERT_TRUE(session.waitUntilRunning());
    const QString copy =
        daemon.makeDaemonApplication(tree.path(QStringLiteral("/opt/copy")), QStringLiteral("13"));
    ::sigset_t usr1;
    ::sigemptyset(&usr1);
    ::sigaddset(&usr1, SIGUSR1);
    // What the starter blocks is not the installer's business.
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &usr1, nullptr), 0);

    enum class Start
    {
        InstalledJob,
        ByHandAsRoot,
        CopyThroughAJob,
        ByHandAsAnotherUser,
        ByHandWithRootAtTheConsole,
    };
    struct Installer
    {
        QString program;
        QString home;
        QList<uint> groups;
    };
    struct Case
    {
        const char* what;
        Start start;
        std::optional<Installer> installer; // the one run expected, or none
    };
    const QList<uint> consoleGroups = groupsOf("nobody", kUnprivilegedGid);
    const Case cases[] = {
        // First, so that a late installer of it would show in the end.
        {"run by hand as root with nobody but root at the console", Start::ByHandWithRootAtTheConsole, {}},
        {"the installed job started by the launcher", Start::InstalledJob, {}},
        {"the installed executable run by hand as root", Start::ByHandAsRoot,
         Installer{installerOf(daemon.applicationPath()), daemon.consoleHome(), consoleGroups}},
        {"a copy elsewhere started through a job naming it", Start::CopyThroughAJob,
         Installer{installerOf(copy), daemon.consoleHome(), consoleGroups}},
        // Not the console user: the installer runs as the running user, with its home.
        {"the installed executable run by another user", Start::ByHandAsAnotherUser,
         Installer{installerOf(daemon.applicationPath()), tree.home(), {}}},
    };

    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray mark = QByteArray::number(index++);
        ScopedEnvironment environment(kCaseVariable, mark);
        const int startedBefore = daemon.noticeCount(QString::fromLatin1(kStarted));
        const int stoppedBefore = daemon.noticeCount(QString::fromLatin1(kStopped));
        switch (c.start) {
        case Start::InstalledJob: {
            ASSERT_TRUE(daemon.startDaemon());
            const platform::DistributedNotification notice = daemon.notices().back();
            EXPECT_EQ(notice.name, QString::fromLatin1(kStarted));
            EXPECT_EQ(notice.userInfo, QVariantMap());
            EXPECT_EQ(notice.senderUid, std::optional<uint>(0));
            // It keeps running (until told to stop).
            ASSERT_TRUE(platform::DistributedNotificationCenter::flush());
            daemon.settleNotices();
            const std::optional<pid_t> pid = daemon.daemonPid();
            ASSERT_TRUE(pid);
            EXPECT_FALSE(ended(*pid));
            EXPECT_EQ(daemon.noticeCount(QString::fromLatin1(kStopped)), stoppedBefore);
            ASSERT_TRUE(daemon.stopDaemon());
            daemon.settleNotices();
            EXPECT_EQ(daemon.noticeCount(QString::fromLatin1(kStopped)), stoppedBefore + 1);
            continue;
        }
        case Start::ByHandAsRoot:
            EXPECT_EQ(runProgram(daemon.executablePath(), {}).status, 1);
            break;
        case Start::ByHandWithRootAtTheConsole: {
            // Whoever elevated whom is not at the console.
            ScopedEnvironment console("VANTREL_CONSOLE_USER", std::nullopt);
            console.set("PKEXEC_UID", QByteArray::number(kUnprivilegedUid));
            console.set("SUDO_UID", QByteArray::number(kUnprivilegedUid));
            EXPECT_EQ(runProgram(daemon.executablePath(), {}).status, 1);
            break;
        }
        case Start::CopyThroughAJob: {
            daemon.installJob(QStringLiteral("/opt/copy/VantrelDaemon.app/Contents/MacOS/VantrelDaemon"));
            platform::Launcher::load(daemon.jobPath()); // it ends at once, perhaps before the launcher looks
            ASSERT_TRUE(waitUntil([&] { return !installersOf(mark).isEmpty(); }));
            ASSERT_TRUE(waitUntil([&] { return !daemon.daemonPid(); }));
            daemon.installJob();
            break;
        }
        case Start::ByHandAsAnotherUser: {
            ScopedEnvironment console("VANTREL_CONSOLE_USER", "1");
            EXPECT_EQ(runProgramUnprivileged(daemon.executablePath(), {}).status, 1);
            break;
        }
        }
        if (c.installer) {
            ASSERT_TRUE(waitUntil([&] { return !installersOf(mark).isEmpty(); }));
        }
        // Neither notice: what it would have posted came before its end.
        daemon.settleNotices();
        EXPECT_EQ(daemon.noticeCount(QString::fromLatin1(kStarted)), startedBefore);
        EXPECT_EQ(daemon.noticeCount(QString::fromLatin1(kStopped)), stoppedBefore);
    }
    ::pthread_sigmask(SIG_UNBLOCK, &usr1, nullptr);

    index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QList<InstallerStub::Run> runs = installersOf(QByteArray::number(index++));
        if (!c.installer) {
            EXPECT_TRUE(runs.isEmpty());
            continue;
        }
        ASSERT_EQ(runs.size(), 1);
        const InstallerStub::Run& run = runs.front();
        const QList<uint> nobody{kUnprivilegedUid, kUnprivilegedUid, kUnprivilegedUid};
        EXPECT_EQ(run.arguments, QStringList{c.installer->program});
        EXPECT_EQ(run.uids, nobody);
        EXPECT_EQ(run.gids, nobody);
        EXPECT_EQ(run.groups, c.installer->groups);
        EXPECT_EQ(run.workingFolder, c.installer->home);
        EXPECT_EQ(run.descriptors, (QList<int>{0, 1, 2}));
        EXPECT_EQ(run.blockedSignals, QStringLiteral("0000000000000000"));
        EXPECT_EQ(run.ignoredSignals, QStringLiteral("0000000000000000"));

        // The user's entry, a fixed search path, the daemon's own settings and bus, and of
        // the session only what a program needs to show itself.
        EXPECT_EQ(run.variable(QStringLiteral("HOME")), c.installer->home);
        EXPECT_EQ(run.variable(QStringLiteral("USER")), QStringLiteral("nobody"));
        EXPECT_EQ(run.variable(QStringLiteral("LOGNAME")), QStringLiteral("nobody"));
        EXPECT_EQ(run.variable(QStringLiteral("SHELL")), shellOf(kUnprivilegedUid));
        EXPECT_EQ(run.variable(QStringLiteral("PATH")), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
        EXPECT_EQ(run.variable(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS")), daemon.bus().address());
        EXPECT_EQ(run.variable(QStringLiteral("VANTREL_ROOT")), tree.root());
        EXPECT_EQ(run.variable(QStringLiteral("DISPLAY")), QStringLiteral(":42"));
        EXPECT_EQ(run.variable(QStringLiteral("LANG")), QStringLiteral("de_DE.UTF-8"));
        EXPECT_EQ(run.variable(QStringLiteral("LC_TIME")), QStringLiteral("C.UTF-8"));
        EXPECT_EQ(run.variable(QStringLiteral("XDG_SESSION_TYPE")), QStringLiteral("x11"));
        EXPECT_EQ(run.variable(QStringLiteral("XDG_RUNTIME_DIR")), runtime);
        const QSet<QString> allowed{
            QStringLiteral("HOME"),           QStringLiteral("USER"),
            QStringLiteral("LOGNAME"),        QStringLiteral("SHELL"),
            QStringLiteral("PATH"),           QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
            QStringLiteral("DISPLAY"),        QStringLiteral("LANG"),
            QStringLiteral("LC_TIME"),        QStringLiteral("XDG_SESSION_TYPE"),
            QStringLiteral("XDG_RUNTIME_DIR")};
        // The starter's Qt platform passes on too (this test's daemon runs offscreen).
        for (const QString& name : run.variableNames())
            EXPECT_TRUE(allowed.contains(name) || name.startsWith(QLatin1String("VANTREL_")) ||
                        name == QLatin1String("QT_QPA_PLATFORM"))
                << name.toStdString();
    }
}

TEST_F(DaemonEndToEnd, TheDaemonStoresItsDefaultsForTheConsoleUserNotForWhoeverElevatedIt)
{
    const QString store = daemon.consoleHome() + QStringLiteral("/.config/vantrel/") +
                          QString::fromLatin1(VTRLDaemonPreferences::kFileName);
    struct Case
    {
        const char* what;
        std::optional<QByteArray> consoleUser;
        uid_t owner;
    };
    const Case cases[] = {
        {"the console user", QByteArray::number(kUnprivilegedUid), kUnprivilegedUid},
        // Nobody but root at the console: the daemon's files stay root's.
        {"started by someone through pkexec", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(daemon.consoleHome() + QStringLiteral("/.config/vantrel")).removeRecursively();
        ScopedEnvironment environment("VANTREL_CONSOLE_USER", c.consoleUser);
        environment.set("PKEXEC_UID", QByteArray::number(kUnprivilegedUid));
        ASSERT_TRUE(daemon.startDaemon());
        struct stat status
        {};
        ASSERT_EQ(::stat(QFile::encodeName(store).constData(), &status), 0);
        EXPECT_EQ(status.st_uid, c.owner);
        EXPECT_EQ(status.st_mode & 07777, 0600u);
        ASSERT_TRUE(daemon.stopDaemon());
    }
}

TEST_F(DaemonEndToEnd, SigtermStopsItOnceAndSoon)
{
    ASSERT_TRUE(daemon.startDaemon());
    const std::optional<pid_t> pid = daemon.daemonPid();
    ASSERT_TRUE(pid);
    // The writer waits for its next batch and the reader for the event stream; both must
    // be woken. Further signals during the stop change nothing.
    ASSERT_EQ(::kill(*pid, SIGTERM), 0);
    ::kill(*pid, SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return daemon.noticeCount(QString::fromLatin1(kStopped)) > 0; }));
    ::kill(*pid, SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return ended(*pid); }));
    daemon.settleNotices();
    EXPECT_EQ(daemon.noticeCount(QString::fromLatin1(kStopped)), 1);
    EXPECT_EQ(daemon.notices().back().userInfo, QVariantMap());
    EXPECT_EQ(daemon.notices().back().senderUid, std::optional<uint>(0));
    EXPECT_FALSE(daemon.daemonPid());
}

// Installed as a copy of the built application (cp -a keeps whatever links it holds), the
// root daemon runs the core that copy carries, never the build folder's.
TEST_F(DaemonEndToEnd, AnInstalledCopyRunsItsOwnCore)
{
    const QString application = daemon.applicationPath();
    ASSERT_TRUE(QDir(application).removeRecursively());
    QProcess copy;
    copy.start(QStringLiteral("cp"),
               {QStringLiteral("-a"), QStringLiteral(VANTREL_DAEMON_BUNDLE), application});
    ASSERT_TRUE(copy.waitForFinished(600000) && copy.exitStatus() == QProcess::NormalExit &&
                copy.exitCode() == 0)
        << copy.readAllStandardError().toStdString();

    ASSERT_TRUE(daemon.startDaemon());
    const std::optional<pid_t> pid = daemon.daemonPid();
    ASSERT_TRUE(pid);
    QFile maps(QStringLiteral("/proc/%1/maps").arg(*pid));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    // "start-end perms offset dev inode    /path": the files the daemon has mapped.
    QStringList cores;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash >= 0 && line.endsWith("/libVantrelCore.so"))
            cores.append(QFile::decodeName(line.mid(slash)));
    }
    cores.removeDuplicates();
    // Named as the copy's own file, not as whatever a link in it leads to.
    const QString own = QFileInfo(application).canonicalFilePath() +
                        QStringLiteral("/Contents/Frameworks/VantrelCore.framework/libVantrelCore.so");
    EXPECT_EQ(cores, QStringList{own});
    ASSERT_TRUE(daemon.stopDaemon());
}
