/*
 * Drives VTRLDaemonManager through installing, starting, updating and removing the service inside
 * a fixture tree, and checks what is left behind. The fixture pairs a DaemonInstallation, which
 * lays out the application and its job, with a FakeElevation, which records the privileged
 * commands, and makes a shipped application the running program's bundle. A test sets up files and
 * processes, calls the manager, then compares its answers with the files, the process id and the
 * recorded commands. The manager, its start time-out and the main bundle path are shared by the
 * whole process, so TearDown resets them. Tests whose installs need root are skipped where
 * privileges cannot be dropped.
 */
#include "core/daemon/VTRLDaemonManager.h"

#include "core/files/VTRLFileManager.h"

#include "platform/bus/DistributedNotificationCenter.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/PropertyList.h"
#include "platform/proc/Launcher.h"
#include "platform/system/SystemLog.h"

#include "tests/support/DaemonInstallation.h"
#include "tests/support/FakeElevation.h"
#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/WaitUntil.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

constexpr int kConnectTimeoutMs = 60000; // a ceiling for loaded machines, not a pace
// A label of its own keeps this job apart from the service's. The truth table still expects
// running() to be true when the installed executable runs under it, so the program decides there,
// not the label.
constexpr char kScratchLabel[] = "test.VantrelDaemon.scratch";
// A daemon of an older place: it runs until told to stop.
constexpr char kOldDaemon[] = "#!/bin/sh\ntrap 'exit 0' TERM\nwhile :; do sleep 0.05; done\n";

// Callers go on with toMap(), which gives an empty map for a value that is not one. An unreadable
// Info.plist then shows up as a wrong version in the comparison.
QVariant readPlist(const QString& path)
{
    return platform::PropertyList::readFile(path);
}

// The installation of the logging service, with one of the two daemons.
class InstallationTest : public ::testing::Test
{
protected:
    explicit InstallationTest(DaemonInstallation::Daemon kind) : daemon(kind) {}

    void SetUp() override
    {
        VTRL_REQUIRE_USABLE_INSTALLATION(daemon);
        // The shipped main application, with the daemon application beside its
        // executable, is the running program's bundle.
        shippedApplication =
            tree.makeApplication(tree.base() + QStringLiteral("/shipped"), QStringLiteral("Vantrel"),
                                 QStringLiteral("com.orbecksoftware.Vantrel"));
        // The manager searches for the shipped daemon from this bundle, so the path has to be set
        // before a test asks for it, installs or updates.
        platform::Bundle::setMainBundlePath(shippedApplication);
    }

    void TearDown() override
    {
        // The manager goes first, while the installation, the tree and the recorder it worked with
        // still exist: fixture members are destroyed only after TearDown.
        VTRLDaemonManager::destroy();
        VTRLDaemonManager::setStartTimeout({});
        platform::Bundle::setMainBundlePath({});
        // Also covers a test that an assertion ended between starting the scratch job and
        // unloading it.
        platform::Launcher::unload(tree.base() + QStringLiteral("/scratch-job.plist"));
    }

    bool isReal() const { return daemon.daemon() == DaemonInstallation::Daemon::Real; }

    // Places the daemon application beside the main application's executable, where
    // daemonBundleURL() is expected to find it. The version is what the tests later read back as
    // CFBundleVersion.
    QString shipDaemon(const QString& version, const QByteArray& executable = {}) const
    {
        return daemon.makeDaemonApplication(shippedApplication + QStringLiteral("/Contents/MacOS"), version,
                                            executable);
    }

    // Starts a program (a system path under the fixture root) as a job of its own.
    bool startScratchJob(const QString& programSystemPath) const
    {
        // One file and one label serve every call, so a caller has to unload the job before it
        // starts another, as the truth table does after each row.
        const QString job = tree.base() + QStringLiteral("/scratch-job.plist");
        platform::PropertyList::writeFile(
            job,
            QVariantMap{{QStringLiteral("Label"), QString::fromLatin1(kScratchLabel)},
                        {QStringLiteral("ProgramArguments"), QStringList{programSystemPath}}},
            platform::PropertyList::Format::Xml);
        return platform::Launcher::load(job);
    }

    // Installs the service by hand and starts it; the fake daemon serves, and the manager
    // is connected to it.
    bool installedAndStarted(const QString& version = QStringLiteral("13"))
    {
        daemon.installApplication(version);
        daemon.installJob();
        // The manager listens before the daemon comes up: a daemon quicker than the test
        // would otherwise announce itself to nobody, and nothing would connect.
        if (!isReal())
            VTRLDaemonManager::sharedInstance();
        // The wait for a connection only begins if the daemon started; a failed start returns
        // false without using up the time-out.
        return daemon.startDaemon() && connected();
    }

    // The manager is connected to the daemon; the real daemon serves no clients yet.
    bool connected() const
    {
        if (isReal())
            return true;
        VTRLDaemonManager* m = VTRLDaemonManager::sharedInstance();
        return waitUntil([m] { return m->isConnected(); }, kConnectTimeoutMs);
    }

    // Whether one of the privileged runs was this command (the program's file name,
    // then exactly these arguments).
    bool ran(const QString& program, const QStringList& arguments) const
    {
        // Searches all the runs recorded so far, so it proves that a command was given, not when
        // or how often. Tests that need "nothing was run" compare the number of runs instead.
        for (const QStringList& run : elevation.runs()) {
            // The emptiness check protects front(). The slash makes the file name match as a
            // whole: "/a/VantrelCoreHelper" fits, "/a/OldVantrelCoreHelper" does not.
            if (!run.isEmpty() && run.front().endsWith(u'/' + program) && run.mid(1) == arguments)
                return true;
        }
        return false;
    }

    static bool ownedByRoot(const QString& path)
    {
        struct stat status
        {};
        // lstat judges a link itself, not what it leads to. A path that cannot be read counts as
        // not root's, so a missing file fails the expectation too.
        return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && status.st_uid == 0;
    }

    // The order of these members matters: tree refers into daemon, and elevation is built from the
    // tree's base, so daemon has to be constructed first and destroyed last.
    DaemonInstallation daemon;
    const FixtureTree& tree = daemon.tree();
    FakeElevation elevation{tree.base()};
    QString shippedApplication;
};

// What only the fake daemon can stage: daemons run from elsewhere, daemons that never
// announce themselves, tables of answers.
class DaemonInstallationTest : public InstallationTest
{
protected:
    DaemonInstallationTest() : InstallationTest(DaemonInstallation::Daemon::Fake) {}
};

// What holds for whichever daemon is the installed job.
class InstalledDaemonTest : public InstallationTest,
                            public ::testing::WithParamInterface<DaemonInstallation::Daemon>
{
protected:
    // GetParam() is static in GoogleTest and the parameter is set before the fixture is made, so
    // it can be read here although the parameter base is constructed after InstallationTest.
    InstalledDaemonTest() : InstallationTest(GetParam()) {}
};

} // namespace

// The rows pin two rules. Installed means that the application and a job file both exist, whatever
// the job file says. Running needs more: the job must name the installed program, and a process of
// that very program must exist. So a job naming an older place leaves installed true and running
// false, even while the daemon runs.
TEST_F(DaemonInstallationTest, InstalledAndRunningTruthTable)
{
    enum class Job
    {
        None,
        Installed,
        OlderPlace,
        Unreadable
    };
    enum class Process
    {
        None,
        Installed,
        Elsewhere
    };
    const QString elsewhere = QStringLiteral("/opt/copy");
    struct Case
    {
        const char* what;
        bool application;
        Job job;
        Process process;
        bool installed;
        bool running;
    };
    const Case cases[] = {
        {"nothing", false, Job::None, Process::None, false, false},
        {"application only, daemon running", true, Job::None, Process::Installed, false, false},
        {"job only", false, Job::Installed, Process::None, false, false},
        {"installed, no process", true, Job::Installed, Process::None, true, false},
        {"job naming an older place, daemon running", true, Job::OlderPlace, Process::Installed, true, false},
        {"job unreadable, daemon running", true, Job::Unreadable, Process::Installed, true, false},
        {"installed, a copy elsewhere running", true, Job::Installed, Process::Elsewhere, true, false},
        {"installed and running", true, Job::Installed, Process::Installed, true, true},
    };
    // Made once, outside the folder that each row clears, so the copy is there for the row that
    // runs it.
    daemon.makeDaemonApplication(tree.path(elsewhere), QStringLiteral("13"));
    VTRLDaemonManager* m = VTRLDaemonManager::sharedInstance();
    for (const Case& c : cases) {
        // Each row starts from nothing; an application or job left by the row before would change
        // both answers.
        QDir(tree.path(QStringLiteral("/usr/local/lib/vantrel"))).removeRecursively();
        QFile::remove(daemon.jobPath());
        // A process can only be started from a program on disk, so it is put there even for a row
        // without the application. The application is removed again further down, once the process
        // runs.
        if (c.application || c.process == Process::Installed)
            daemon.installApplication();
        if (c.job == Job::Installed)
            daemon.installJob();
        else if (c.job == Job::OlderPlace)
            daemon.installJob(QStringLiteral("/Library/Application Support/Vantrel 4/VantrelDaemon"));
        else if (c.job == Job::Unreadable)
            tree.writeFile(daemon.jobPath(), "not a property list");
        // The process is started as the scratch job, not through the service's job file. That lets
        // a row combine any state of the job file with any process, including an unreadable job
        // beside a running daemon.
        if (c.process != Process::None) {
            const QString program =
                c.process == Process::Installed
                    ? DaemonInstallation::executableSystemPath()
                    : elsewhere + QStringLiteral("/VantrelDaemon.app/Contents/MacOS/VantrelDaemon");
            ASSERT_TRUE(startScratchJob(program)) << c.what;
        }
        if (!c.application)
            QDir(daemon.applicationPath()).removeRecursively();

        EXPECT_EQ(m->installed(), c.installed) << c.what;
        EXPECT_EQ(m->running(), c.running) << c.what;
        // Ends the process before the next row, which would otherwise find a daemon it did not ask
        // for and share its label.
        if (c.process != Process::None) {
            ASSERT_TRUE(platform::Launcher::unload(tree.base() + QStringLiteral("/scratch-job.plist")))
                << c.what;
        }
    }
}

// An update is required when the service is installed and the leading integer of its version is
// smaller than that of the shipped one. "12.5" against "13" compares 12 with 13 and needs one;
// "13b" against "13.9" compares 13 with 13 and does not. "9" against "10" would come out the other
// way round if compared as text.
TEST_F(DaemonInstallationTest, UpdateRequiredTable)
{
    struct Case
    {
        const char* installedVersion; // null: no application installed
        bool job;
        const char* shippedVersion;
        bool required;
    };
    const Case cases[] = {
        {"12", true, "13", true},     {"13", true, "13", false},
        {"14", true, "13", false},    {"9", true, "10", true}, // numbers, not texts
        {"12.5", true, "13", true},                            // the leading integer
        {"13b", true, "13.9", false}, {nullptr, true, "13", false},
        {"12", false, "13", false}, // not installed without its job
    };
    VTRLDaemonManager* m = VTRLDaemonManager::sharedInstance();
    for (const Case& c : cases) {
        // Takes away both halves of the installation, so the rows with no application or no job
        // really lack them.
        QDir(tree.path(QStringLiteral("/usr/local/lib/vantrel"))).removeRecursively();
        QFile::remove(daemon.jobPath());
        if (c.installedVersion)
            daemon.installApplication(QString::fromLatin1(c.installedVersion));
        if (c.job)
            daemon.installJob();
        shipDaemon(QString::fromLatin1(c.shippedVersion));
        // A null pointer must not be streamed as text, hence the word for the row without an
        // application.
        EXPECT_EQ(m->updateRequired(), c.required)
            << (c.installedVersion ? c.installedVersion : "none") << " / " << c.shippedVersion;
    }
}

TEST_F(DaemonInstallationTest, TheShippedApplicationIsFoundFromTheRunningProgram)
{
    const QString daemonApplication = shipDaemon(QStringLiteral("13"));
    // The installer lies inside the daemon application, so the search has to go outwards from it,
    // while from the main application it goes inwards to Contents/MacOS.
    const QString installer = tree.makeApplication(daemonApplication + QStringLiteral("/Contents/MacOS"),
                                                   QStringLiteral("Vantrel Logging Service Installer"),
                                                   QStringLiteral("com.orbecksoftware.VantrelInstaller"));
    const QString other = tree.makeApplication(tree.base() + QStringLiteral("/other"),
                                               QStringLiteral("Other"), QStringLiteral("org.example.Other"));
    struct Case
    {
        QString mainBundle;
        QString expected;
    };
    const Case cases[] = {
        {installer, daemonApplication},
        {shippedApplication, shippedApplication + QStringLiteral("/Contents/MacOS/VantrelDaemon.app")},
        // Neither the main application nor inside it (the test's library is not).
        {other, QString()},
    };
    VTRLDaemonManager* m = VTRLDaemonManager::sharedInstance();
    for (const Case& c : cases) {
        // The manager is made once and the bundle changes under it: each answer must come from the
        // current path, not from one remembered at the first call.
        platform::Bundle::setMainBundlePath(c.mainBundle);
        EXPECT_EQ(m->daemonBundleURL().toLocalFile(), c.expected) << c.mainBundle.toStdString();
    }
}

TEST_F(DaemonInstallationTest, APanesCoreFindsTheDaemonApplicationThatCarriesThePane)
{
    const QString pane = QStringLiteral("Vantrel Logging Service.prefPane");
    const QString core = QStringLiteral("/Contents/Frameworks/VantrelCorePP.framework");
    const QString daemonApplication = shipDaemon(QStringLiteral("13"));
    // A main bundle that leads to no daemon application, so only the core's folder can produce a
    // result in the rows below.
    const QString other = tree.makeApplication(tree.base() + QStringLiteral("/other"),
                                               QStringLiteral("Other"), QStringLiteral("org.example.Other"));
    struct Case
    {
        const char* what;
        QString coreFolder;
        QString expected;
    };
    // This application is never created on disk and is still expected as an answer, so for such a
    // path the result follows from its form alone: a VantrelDaemon.app, then Contents/Resources,
    // then a pane that holds the core. The rows expecting nothing each break one part of that
    // form.
    const QString x = tree.base() + QStringLiteral("/X/VantrelDaemon.app");
    const Case cases[] = {
        {"in a daemon application's resources", x + QStringLiteral("/Contents/Resources/") + pane + core, x},
        {"in the daemon application inside the main application",
         daemonApplication + QStringLiteral("/Contents/Resources/") + pane + core, daemonApplication},
        {"in the user's folder", tree.homePath(QStringLiteral("Library/PreferencePanes/")) + pane + core, {}},
        {"in another application's resources",
         tree.base() + QStringLiteral("/X/Other.app/Contents/Resources/") + pane + core,
         {}},
        {"in a daemon application, not in its resources", x + QStringLiteral("/Contents/") + pane + core, {}},
        {"in no pane", x + QStringLiteral("/Contents/Resources/Frameworks/VantrelCorePP.framework"), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            VTRLDaemonManager::daemonBundleURL(platform::Bundle::atPath(other), c.coreFolder).toLocalFile(),
            c.expected)
            << c.what;
}

TEST_F(DaemonInstallationTest, WithNoOtherApplicationToCopyInstallStartsTheInstalledOne)
{
    if (!canDropPrivileges()) {
        // Where root tests are demanded, a skip would look like a success, so it becomes a
        // failure.
        if (rootTestsRequired())
            FAIL() << "installs as root";
        GTEST_SKIP() << "installs as root";
    }
    const QString other = tree.makeApplication(tree.base() + QStringLiteral("/other"),
                                               QStringLiteral("Other"), QStringLiteral("org.example.Other"));
    // The folder inside the installed application, not the shipped one. With the installer there
    // as the main bundle, the application found to install from is the one already installed.
    const QString installer = daemon.applicationPath() + QStringLiteral("/Contents/MacOS");
    struct Case
    {
        const char* what;
        QString mainBundle;
    };
    const Case cases[] = {
        {"nothing shipped (a pane in the user's folder)", other},
        {"the shipped application is the installed one (its own installer runs)",
         installer + QStringLiteral("/Vantrel Logging Service Installer.app")},
    };
    VTRLDaemonManager* m = VTRLDaemonManager::sharedInstance();
    for (const Case& c : cases) {
        // Laid out anew for each row, since the row before has already installed and started the
        // service.
        daemon.installApplication(QStringLiteral("13"));
        daemon.installJob();
        tree.makeApplication(installer, QStringLiteral("Vantrel Logging Service Installer"),
                             QStringLiteral("com.orbecksoftware.VantrelInstaller"));
        // A file that no daemon application brings along. If install() replaced the application by
        // a copy, the marker would be gone.
        const QString marker = tree.writeFile(daemon.applicationPath() + QStringLiteral("/marker"));
        platform::Bundle::setMainBundlePath(c.mainBundle);
        // Confirms that the rows reach install() by different ways: the first finds no application
        // at all, the second finds the installed one.
        ASSERT_EQ(m->daemonBundleURL().isEmpty(), c.mainBundle == other) << c.what;
        ASSERT_FALSE(m->running()) << c.what;

        ASSERT_TRUE(runOffMainThread([m] { m->install(); })) << c.what;
        EXPECT_TRUE(m->running()) << c.what;
        EXPECT_TRUE(QFile::exists(marker)) << c.what << ": the installed application stays";
        EXPECT_TRUE(ownedByRoot(daemon.applicationPath())) << c.what;
        // The next row asserts that the service is not running, so the process has to be gone by
        // then.
        ASSERT_TRUE(daemon.stopDaemon()) << c.what;
    }

    // Nothing installed and nothing to install: nothing is asked for, nothing goes.
    platform::Bundle::setMainBundlePath(other);
    QDir(daemon.applicationPath()).removeRecursively();
    QFile::remove(daemon.jobPath());
    // Placed in the support folder to show that an install with nothing to copy does not clear
    // that folder.
    const QString kept =
        tree.writeFile(VTRLDaemonManager::supportFolderURL().toLocalFile() + QStringLiteral("/kept"));
    // The rows above have already recorded privileged runs, so only a change in their number tells
    // whether this call made one.
    const qsizetype runsBefore = elevation.runs().size();
    ASSERT_TRUE(runOffMainThread([m] { m->install(); }));
    EXPECT_FALSE(m->installed());
    EXPECT_TRUE(QFile::exists(kept));
    EXPECT_EQ(elevation.runs().size(), runsBefore);
}

// Installed speaks of the files and running of the process: stopping the daemon must turn the
// second to false and leave the first alone.
TEST_P(InstalledDaemonTest, TheInstalledJobRunsAsTheService)
{
    daemon.installApplication();
    daemon.installJob();
    ASSERT_TRUE(daemon.startDaemon());
    VTRLDaemonManager* m = VTRLDaemonManager::sharedInstance();
    EXPECT_TRUE(m->installed());
    EXPECT_TRUE(m->running());
    ASSERT_TRUE(daemon.stopDaemon());
    EXPECT_TRUE(m->installed());
    EXPECT_FALSE(m->running());
}

TEST_P(InstalledDaemonTest, FreshInstallLeavesRootsFilesAndARunningDaemon)
{
    if (!canDropPrivileges())
        GTEST_SKIP() << "installs as root";
    const QString shipped = shipDaemon(QStringLiteral("13"));
    // Whatever owns the shipped files, the installed ones are root's.
    QDirIterator files(shipped, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    ::chown(QFile::encodeName(shipped).constData(), kUnprivilegedUid, kUnprivilegedGid);
    // lchown gives a link inside the application to the other user without touching what the link
    // leads to.
    while (files.hasNext())
        ::lchown(QFile::encodeName(files.next()).constData(), kUnprivilegedUid, kUnprivilegedGid);

    VTRLDaemonManager* m = VTRLDaemonManager::sharedInstance();
    // With an earlier installation present, the checks below could pass on its files.
    ASSERT_FALSE(m->installed());
    // The daemon runs at once, so nothing waits for its notice (a deadline no test would
    // wait for shows it).
    VTRLDaemonManager::setStartTimeout(600s);
    ASSERT_TRUE(runOffMainThread([m] { m->install(); }, 600000));

    EXPECT_TRUE(m->installed());
    EXPECT_TRUE(m->running());
    EXPECT_TRUE(daemon.daemonPid());
    EXPECT_TRUE(connected());
    EXPECT_EQ(readPlist(daemon.applicationPath() + QStringLiteral("/Contents/Info.plist"))
                  .toMap()
                  .value(QStringLiteral("CFBundleVersion")),
              QStringLiteral("13"));

    // The job file is the shipped one, read-only for all, root's.
    EXPECT_EQ(readPlist(daemon.jobPath()), readPlist(VTRLDaemonManager::shippedJobFileURL().toLocalFile()));
    struct stat job
    {};
    ASSERT_EQ(::stat(QFile::encodeName(daemon.jobPath()).constData(), &job), 0);
    // The mask drops the file type but keeps the set-id and sticky bits, so a mode of 04444 would
    // fail as well.
    EXPECT_EQ(job.st_mode & 07777, 0444u);
    EXPECT_EQ(job.st_uid, 0u);
    EXPECT_EQ(job.st_gid, 0u);
    const QString support = tree.path(QStringLiteral("/usr/local/lib/vantrel"));
    EXPECT_TRUE(ownedByRoot(support));
    // Hidden entries are included, because a dot file that kept the shipped owner would otherwise
    // go unnoticed.
    QDirIterator installed(support, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                           QDirIterator::Subdirectories);
    while (installed.hasNext()) {
        const QString path = installed.next();
        // The running daemon's database journal comes and goes as it writes: an item gone
        // by now is no item of the installation.
        struct stat status
        {};
        const int read = ::lstat(QFile::encodeName(path).constData(), &status);
        if (read != 0 && errno == ENOENT)
            continue;
        // Any error other than a vanished entry is a failure; the owner read after it would be the
        // zero from the initialiser and prove nothing.
        EXPECT_EQ(read, 0) << path.toStdString();
        EXPECT_EQ(status.st_uid, 0u) << path.toStdString();
    }

    // Through the privileged road.
    EXPECT_TRUE(ran(QStringLiteral("VantrelCoreHelper"),
                    {QStringLiteral("--chown"), QStringLiteral("-R"), QStringLiteral("0"), support}));
    // The recorded commands are checked besides the files, since a test that itself runs as root
    // could get the same owner and mode without any privileged run.
    EXPECT_TRUE(ran(QStringLiteral("VantrelCoreHelper"),
                    {QStringLiteral("--chmod"), QStringLiteral("444"), daemon.jobPath()}));
    EXPECT_TRUE(ran(QStringLiteral("VantrelCoreHelper"),
                    {QStringLiteral("--chown"), QStringLiteral("0:0"), daemon.jobPath()}));
    EXPECT_TRUE(ran(QStringLiteral("VantrelCoreHelper"), {QStringLiteral("--daemon"), QStringLiteral("load"),
                                                          QStringLiteral("--plist"), daemon.jobPath()}));
}

TEST_P(InstalledDaemonTest, StartReplacesAStaleJob)
{
    if (!canDropPrivileges())
        GTEST_SKIP() << "installs as root";
    const QString oldProgram = QStringLiteral("/Library/Application Support/Vantrel 4/VantrelDaemon");
    const QString oldExecutable = tree.writeFile(tree.path(oldProgram), kOldDaemon);
    // Without the execute permission the script could not be started and the job would have no
    // process to replace.
    QFile::setPermissions(oldExecutable, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    daemon.installApplication();
    daemon.installJob(oldProgram);
    ASSERT_TRUE(platform::Launcher::load(daemon.jobPath())); // a script: it never announces itself
    // Remembered so that the end of the test can tell a new process from the old one. The id is
    // found by way of the job, although its program is not the installed one.
    const std::optional<pid_t> old = daemon.daemonPid();
    ASSERT_TRUE(old);

    VTRLDaemonManager* m = VTRLDaemonManager::sharedInstance();
    // A process exists, yet the service does not count as running, because the job names another
    // program. That is the state start() has to repair.
    ASSERT_FALSE(m->running());
    m->start(); // on the main thread: it serves events while it would wait
    // The old job has to be unloaded, not just overwritten: its file changing on disk does not end
    // a process already started from it.
    EXPECT_TRUE(
        ran(QStringLiteral("VantrelCoreHelper"), {QStringLiteral("--daemon"), QStringLiteral("unload"),
                                                  QStringLiteral("--plist"), daemon.jobPath()}));
    EXPECT_NE(daemon.daemonPid(), old);
    // The job file was rewritten as well, so it now names the installed program and not the older
    // place.
    EXPECT_EQ(readPlist(daemon.jobPath()), readPlist(VTRLDaemonManager::shippedJobFileURL().toLocalFile()));
    EXPECT_TRUE(m->running());
    EXPECT_TRUE(connected());
}

// Root copies the shipped application into its own folder: a link in it that leads
// elsewhere (the build folder's core, a user's files) would have root run what it leads to.
TEST_F(DaemonInstallationTest, AShippedApplicationWithALinkLeadingOutsideIsNotInstalled)
{
    struct Case
    {
        const char* what;
        QString link;   // beneath the shipped application; empty: the application itself
        QString target; // the link's text
        bool installs;
    };
    const QString inside = QStringLiteral("Contents/MacOS");
    // A relative target starts from the link's own folder, here Contents/MacOS. "../Info.plist"
    // ends in Contents and stays inside. "../../../outside" passes Contents and the application's
    // folder and ends beside the application. An absolute target is refused even when it names the
    // application's own file, because after copying it would still lead to the shipped place.
    const Case cases[] = {
        {"the core as a link to the built one", QStringLiteral("Contents/Frameworks/VantrelCore.framework"),
         QStringLiteral(VANTREL_CORE_BUNDLE), false},
        {"an absolute link, even to the application's own file", inside + QStringLiteral("/info"),
         QStringLiteral("%1/Contents/MacOS/VantrelDaemon.app/Contents/Info.plist").arg(shippedApplication),
         false},
        {"a relative link climbing out", inside + QStringLiteral("/escape"),
         QStringLiteral("../../../outside"), false},
        // Contents/here is Contents itself: "here/.." is the application's folder, and the
        // last ".." climbs out, though the text alone would stay inside.
        {"a relative link climbing out through a link", inside + QStringLiteral("/escape"),
         QStringLiteral("../here/../../outside"), false},
        {"the application itself a link", QString(),
         tree.base() + QStringLiteral("/elsewhere/VantrelDaemon.app"), false},
        {"a link that stays inside", inside + QStringLiteral("/info"), QStringLiteral("../Info.plist"), true},
    };
    // install() runs on another thread, so its log lines can arrive while this one is at work;
    // each use of the list takes the lock.
    std::mutex logged;
    QStringList log;
    platform::setSystemLogSink([&](const QString& line) {
        const std::lock_guard lock(logged);
        log.append(line);
    });
    VTRLDaemonManager* m = VTRLDaemonManager::sharedInstance();
    for (const Case& c : cases) {
        // Only the row that installs needs root. The refusals are still checked without it.
        if (c.installs && !canDropPrivileges())
            continue; // installing runs as root
        // An older installation that a refusal leaves as it is.
        QFile::remove(daemon.jobPath());
        // Build 12 lies there and build 13 is shipped, so the version read afterwards tells
        // whether the application was replaced. The job file is left out, which makes a start
        // after a refusal visible.
        daemon.installApplication(QStringLiteral("12"));
        const QString application = shippedApplication + QStringLiteral("/Contents/MacOS/VantrelDaemon.app");
        // Two steps, because the application may be a link left by an earlier row: remove() takes
        // away the link itself, and only then is a real folder emptied. Emptying through the link
        // would delete what it leads to.
        QFile::remove(application);
        QDir(application).removeRecursively();
        shipDaemon(QStringLiteral("13"));
        // Present in every row, also in the one that installs: a link to its own folder stays
        // inside and must not cause a refusal by itself.
        ASSERT_TRUE(makeSymlink(QStringLiteral("."), application + QStringLiteral("/Contents/here")))
            << c.what;
        const QString link = c.link.isEmpty() ? application : application + u'/' + c.link;
        // Gives the link a complete application to lead to, so that the refusal is due to the link
        // and not to a target that does not exist.
        if (c.link.isEmpty())
            daemon.makeDaemonApplication(tree.base() + QStringLiteral("/elsewhere"), QStringLiteral("13"));
        // The link's place may hold a file or, as with the core, a whole folder; one of the two
        // calls clears it.
        QFile::remove(link);
        QDir(link).removeRecursively();
        ASSERT_TRUE(makeSymlink(c.target, link)) << c.what;
        const qsizetype runsBefore = elevation.runs().size();
        {
            const std::lock_guard lock(logged);
            // A message from an earlier row must not satisfy the check for this one.
            log.clear();
        }

        VTRLDaemonManager::setStartTimeout(600s); // the daemon announces itself at once
        ASSERT_TRUE(runOffMainThread([m] { m->install(); }, 600000)) << c.what;

        const QVariant version = readPlist(daemon.applicationPath() + QStringLiteral("/Contents/Info.plist"))
                                     .toMap()
                                     .value(QStringLiteral("CFBundleVersion"));
        if (c.installs) {
            EXPECT_EQ(version, QStringLiteral("13")) << c.what;
            EXPECT_TRUE(m->running()) << c.what;
            ASSERT_TRUE(daemon.stopDaemon()) << c.what;
            continue;
        }
        EXPECT_EQ(version, QStringLiteral("12")) << c.what;
        // The refusal ends the whole install: it does not go on to place a job for the older
        // application.
        EXPECT_FALSE(QFile::exists(daemon.jobPath())) << c.what;
        EXPECT_EQ(elevation.runs().size(), runsBefore) << c.what << ": nothing runs as root";
        const std::lock_guard lock(logged);
        // The message has to name this row's link, so a refusal for some other reason does not
        // count.
        EXPECT_TRUE(std::any_of(log.cbegin(), log.cend(),
                                [&](const QString& line) {
                                    return line.contains(link) &&
                                           line.contains(QLatin1String("leads outside"));
                                }))
            << c.what << ": " << log.join(u'\n').toStdString();
    }
    platform::setSystemLogSink({});
}

TEST_F(DaemonInstallationTest, StartWaitsForANoticeUntilTheDeadline)
{
    // A daemon that runs (so the job loads) but never announces itself.
    daemon.makeDaemonApplication(tree.path(QStringLiteral("/usr/local/lib/vantrel")), QStringLiteral("13"),
                                 kOldDaemon);
    // The job names the installed place, where the script now lies, so start() finds nothing stale
    // about it.
    daemon.installJob();
    VTRLDaemonManager* m = VTRLDaemonManager::sharedInstance();
    // The wait begins when start() has loaded the job and announced "running"; a notice
    // posted then reaches the manager through the main thread's events, which the wait
    // serves.
    bool waiting = false;
    bool notice = false;
    // The first change reported after the flags are reset marks the start of the wait; later ones
    // are ignored, so at most one notice is posted for each case.
    QObject::connect(m, &VTRLDaemonManager::runningChanged, m, [&] {
        if (waiting)
            return;
        waiting = true;
        if (notice) {
            // Posting is put off to the next turn of the event loop, which by then is the one
            // inside start()'s wait. Posted directly, the notice would go out before the wait had
            // begun.
            QTimer::singleShot(0, [] {
                platform::DistributedNotificationCenter::post(
                    QString::fromLatin1(VTRLDaemonManager::kDaemonDidStopNotification));
            });
        }
    });
    struct Case
    {
        const char* what;
        bool notice;
        std::chrono::milliseconds startTimeout;
    };
    // Without a notice the deadline ends the wait; a notice ends it long before a
    // deadline no test would wait for.
    for (const Case c : {Case{"no notice", false, 2000ms}, Case{"a stop notice", true, 600000ms}}) {
        // Both flags are set before start(), because the handler above reads them while start() is
        // still running.
        notice = c.notice;
        waiting = false;
        VTRLDaemonManager::setStartTimeout(c.startTimeout);
        m->start();
        // Shows that start() got as far as announcing the job. Without this, a start that gave up
        // early would pass the other checks too.
        EXPECT_TRUE(waiting) << c.what;
        // Neither way of ending the wait makes the service count as running: the process behind
        // the job is the shell that interprets the script.
        EXPECT_FALSE(m->running()) << c.what;
        EXPECT_TRUE(m->installed()) << c.what;
    }
    EXPECT_TRUE(daemon.stopDaemon()); // a script: the fixture's end would not know it by its program
}

TEST_F(DaemonInstallationTest, AStartThatCannotPlaceOrLoadTheJobAnswersAtOnce)
{
    // Far longer than the test may take: a start that waited would be cut off.
    VTRLDaemonManager::setStartTimeout(std::chrono::hours(1));
    constexpr int kRun = FakeElevation::kRunProgram;
    struct Case
    {
        const char* what;
        std::function<void()> prepare;
        // Used up in order, one for each privileged run. In the second case the first two commands
        // are carried out and the third, the load, is answered without being run.
        QList<int> answers; // of the privileged runs: chmod, chown, load
    };
    const QString jobFolder = VTRLDaemonManager::jobFolderURL().toLocalFile();
    // The order matters: the first case leaves a file where the job's folder belongs, and the
    // second removes it and makes the folder, so that only the loading can fail.
    const QList<Case> cases{
        {"the job's folder is a file", [&] { tree.writeFile(jobFolder, "in the way"); }, {kRun}},
        {"loading is refused",
         [&] {
             QFile::remove(jobFolder);
             tree.mkdir(jobFolder);
         },
         {kRun, kRun, 127}},
    };
    VTRLDaemonManager* m = VTRLDaemonManager::sharedInstance();
    for (const Case& c : cases) {
        c.prepare();
        // Set after prepare() and right before start(), so that the first answer meets the first
        // privileged run of this case.
        elevation.setAnswers(c.answers);
        QElapsedTimer clock;
        clock.start();
        m->start();
        // A wide margin for slow machines that is still far below the hour set above, so passing
        // it by waiting is impossible.
        EXPECT_LT(clock.elapsed(), 120000) << c.what;
        EXPECT_FALSE(m->running()) << c.what;
    }
    EXPECT_TRUE(ran(QStringLiteral("VantrelCoreHelper"), {QStringLiteral("--daemon"), QStringLiteral("load"),
                                                          QStringLiteral("--plist"), daemon.jobPath()}))
        << "the second case got as far as loading";
}

TEST_F(DaemonInstallationTest, TheStartDeadlineIsMeasuredOnTheSteadyClock)
{
    VTRLDaemonManager::setStartTimeout(30s);
    // The deadline is computed from two given times, so the test needs no real wait and can claim
    // any wall time it likes.
    const auto steady = std::chrono::steady_clock::now();
    // Whatever the wall clock says, the wait is the time-out less the wall clock's
    // fraction of a second, counted on the steady clock.
    const std::chrono::system_clock::time_point walls[] = {
        std::chrono::system_clock::time_point{} + 250ms,
        std::chrono::system_clock::now() - std::chrono::hours(24 * 365) + 250ms,
        std::chrono::system_clock::now() + std::chrono::hours(24 * 365 * 100),
    };
    for (const auto wall : walls) {
        // floor rounds down to the whole second, so the fraction is at least zero and less than
        // one second. For the first wall time it is 250 ms.
        const auto fraction = wall - std::chrono::floor<std::chrono::seconds>(wall);
        // The two clocks may count in different units, so the fraction is converted before it is
        // taken off the steady time.
        EXPECT_EQ(VTRLDaemonManager::startDeadline(wall, steady),
                  steady + 30s - std::chrono::duration_cast<std::chrono::steady_clock::duration>(fraction));
    }
    // The same rule with the result written out: 3.25 s on the wall clock has a fraction of 250
    // ms, and 30 s less 250 ms is 29750 ms. The three whole seconds play no part.
    EXPECT_EQ(VTRLDaemonManager::startDeadline(std::chrono::system_clock::time_point{} + 3s + 250ms, steady),
              steady + 29750ms);
}

// Uninstalling takes away the job and the process but not the program. Since installed() needs
// both application and job, it turns false although the executable is still there.
TEST_F(DaemonInstallationTest, UninstallRemovesTheJobAndKeepsTheApplication)
{
    ASSERT_TRUE(installedAndStarted());
    VTRLDaemonManager* m = VTRLDaemonManager::sharedInstance();
    ASSERT_TRUE(runOffMainThread([m] { m->uninstall(); }));
    EXPECT_FALSE(QFile::exists(daemon.jobPath()));
    EXPECT_TRUE(QFile::exists(daemon.executablePath()));
    EXPECT_FALSE(m->installed());
    EXPECT_FALSE(m->running());
    EXPECT_FALSE(m->isConnected());
    // Looks for the process itself, apart from what the manager reports about it.
    EXPECT_FALSE(daemon.daemonPid());
}

TEST_F(DaemonInstallationTest, UpdateAsksForNothingWhenNothingIsRequired)
{
    shipDaemon(QStringLiteral("13"));
    ASSERT_TRUE(installedAndStarted(QStringLiteral("13")));
    // Taken before the update: the same id afterwards shows that the daemon was not restarted in
    // between.
    const std::optional<pid_t> pid = daemon.daemonPid();
    VTRLDaemonManager* m = VTRLDaemonManager::sharedInstance();
    ASSERT_FALSE(m->updateRequired());
    ASSERT_TRUE(runOffMainThread([m] { m->update(); }));
    // The set-up helper starts the daemon without a privileged run, so the list can be expected to
    // be entirely empty and not merely unchanged.
    EXPECT_TRUE(elevation.runs().isEmpty());
    EXPECT_EQ(daemon.daemonPid(), pid);
    EXPECT_TRUE(m->isConnected());
}

TEST_P(InstalledDaemonTest, UpdateInstallsANewerShippedVersion)
{
    if (!canDropPrivileges())
        GTEST_SKIP() << "installs as root";
    shipDaemon(QStringLiteral("13"));
    ASSERT_TRUE(installedAndStarted(QStringLiteral("12")));
    const std::optional<pid_t> old = daemon.daemonPid();
    VTRLDaemonManager* m = VTRLDaemonManager::sharedInstance();
    // update() does nothing when no update is required, so without this condition the test would
    // not reach the installing path.
    ASSERT_TRUE(m->updateRequired());
    ASSERT_TRUE(runOffMainThread([m] { m->update(); }));
    EXPECT_FALSE(m->updateRequired());
    EXPECT_EQ(readPlist(daemon.applicationPath() + QStringLiteral("/Contents/Info.plist"))
                  .toMap()
                  .value(QStringLiteral("CFBundleVersion")),
              QStringLiteral("13"));
    EXPECT_TRUE(m->running());
    // A new version on disk is not enough: the old program would go on running until its process
    // is replaced.
    EXPECT_NE(daemon.daemonPid(), old);
    EXPECT_TRUE(connected());
}

TEST_F(DaemonInstallationTest, ANewerInstalledServiceIsKeptAndTheSystemLogSaysSo)
{
    if (!canDropPrivileges())
        GTEST_SKIP() << "installs as root";
    shipDaemon(QStringLiteral("13"));
    ASSERT_TRUE(installedAndStarted(QStringLiteral("14")));
    // Tells an untouched application from one replaced by a copy, which the version number alone
    // might not show.
    const QString marker = tree.writeFile(daemon.applicationPath() + QStringLiteral("/marker"));
    QStringList logged;
    platform::setSystemLogSink([&logged](const QString& message) { logged << message; });
    VTRLDaemonManager* m = VTRLDaemonManager::sharedInstance();
    EXPECT_FALSE(m->updateRequired());

    // Calls install(), not update(), which would already stop at updateRequired(). The rule
    // against going back to an older build has to hold inside install() as well.
    ASSERT_TRUE(runOffMainThread([m] { m->install(); }));
    platform::setSystemLogSink({});
    EXPECT_TRUE(QFile::exists(marker)) << "the newer application was replaced";
    EXPECT_EQ(readPlist(daemon.applicationPath() + QStringLiteral("/Contents/Info.plist"))
                  .toMap()
                  .value(QStringLiteral("CFBundleVersion")),
              QStringLiteral("14"));
    EXPECT_TRUE(m->running());
    // Exactly one line, so the refusal is reported once; the assertion also makes sure that
    // front() below has something to return.
    ASSERT_EQ(logged.size(), 1) << logged.join(u'\n').toStdString();
    // Both numbers are needed for the message to be of use: the build that stays and the build
    // that was passed over.
    EXPECT_TRUE(logged.front().contains(QStringLiteral("build 14")) &&
                logged.front().contains(QStringLiteral("build 13")))
        << logged.front().toStdString();
    ASSERT_TRUE(daemon.stopDaemon());
}

namespace {

// GoogleTest appends this to the name of each parameterised test in place of an index, and allows
// only letters, digits and underscores in it.
std::string daemonName(const ::testing::TestParamInfo<DaemonInstallation::Daemon>& info)
{
    return info.param == DaemonInstallation::Daemon::Real ? "RealDaemon" : "FakeDaemon";
}

} // namespace

// The prefix leads the full test name, as in
// "Fake/InstalledDaemonTest.StartReplacesAStaleJob/FakeDaemon", so a filter on it selects or
// leaves out all the tests of one daemon.
INSTANTIATE_TEST_SUITE_P(Fake, InstalledDaemonTest, ::testing::Values(DaemonInstallation::Daemon::Fake),
                         daemonName);
// The real daemon runs as root from a volume of its own: alone (the suite's name says so).
INSTANTIATE_TEST_SUITE_P(RealEndToEnd, InstalledDaemonTest,
                         ::testing::Values(DaemonInstallation::Daemon::Real), daemonName);
