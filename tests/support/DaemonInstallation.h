#pragma once

#include "tests/support/FixtureTree.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchVolume.h"

#include "platform/bus/DistributedNotificationCenter.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <ostream>

#include <sys/types.h>

#include <gtest/gtest.h>

// The logging service installed in a fixture root, with a private bus: the daemon's
// installed application, its job file, its start and stop, and the clean-up.
//
// The daemon is the fake one (tests/programs/fake-vantrel-daemon), which answers from a
// table and records the calls it gets, or the built VantrelDaemon.app. The fake lives in
// a FixtureTree on the build tree's file system. The real one needs root and lives on a
// tmpfs of its own whose folder root/ is the system root (so a sibling folder lies on the
// same file system, outside the root); its console user is kUnprivilegedUid with the home
// <root>/home/u, and its installed application carries the installer stand-in
// (tests/programs/installer-stub), which records its runs in installerRecordsFolder(), and
// the trash window stand-in (tests/programs/fake-trash-window).
// In sanitizer builds, what the programs started from the test report fails the test at
// the installation's end (the daemon's own output goes nowhere).
//
// While it lives, VANTREL_TRUSTED_BUS_UID names this process's uid, whose daemon clients
// then trust (root's in CI). Every process running a program of the fixture is killed at
// the end, then the volume is unmounted and removed.
class DaemonInstallation
{
public:
    enum class Daemon
    {
        Fake,
        Real,
    };
    // For test names and messages.
    friend void PrintTo(Daemon daemon, std::ostream* out)
    {
        *out << (daemon == Daemon::Real ? "real" : "fake");
    }

    static constexpr char kJobLabel[] = "com.orbecksoftware.VantrelDaemon";
    // How long a started real daemon may take to announce itself.
    static constexpr int kStartNoticeTimeoutMs = 10000;

    explicit DaemonInstallation(Daemon daemon = Daemon::Fake,
                                PrivateBus::Rules rules = PrivateBus::Rules::Project);
    ~DaemonInstallation();
    DaemonInstallation(const DaemonInstallation&) = delete;
    DaemonInstallation& operator=(const DaemonInstallation&) = delete;

    Daemon daemon() const { return m_daemon; }
    // Empty when the installation is usable; else why not (the real daemon needs root and a
    // tmpfs; both need the bus).
    QString problem() const { return m_problem; }
    // Whether a test may skip for that problem: only the real daemon's tests, and only
    // outside CI (rootTestsRequired()).
    bool mayBeSkipped() const;

    const FixtureTree& tree() const { return *m_tree; }
    const PrivateBus& bus() const { return *m_bus; }

    // The real daemon's console user's home, and where the installer stand-in records.
    QString consoleHome() const;
    QString installerRecordsFolder() const;

    // The fake daemon's answers from now on (see the fake daemon's own comment).
    void setTable(const QVariantMap& table) const;

    // Makes a daemon application <folder>/VantrelDaemon.app of this version: for the fake
    // daemon a copy of it, finding the core in the application's Contents/Frameworks (its
    // own copy of the built core bundle), or, when `executable` is given, a
    // script with that text; for the real daemon a copy of the built application with the
    // installer and trash window stand-ins inside. No link in it leads out of it. Answers
    // its path.
    QString makeDaemonApplication(const QString& folder, const QString& version,
                                  const QByteArray& executable = {}) const;

    // The installed application and job file, as the installation leaves them (real
    // paths) and the executable as the job file names it (a system path).
    QString applicationPath() const;
    QString executablePath() const;
    QString jobPath() const;
    static QString executableSystemPath();

    // Puts a daemon application of this version where the installation puts it.
    QString installApplication(const QString& version = QStringLiteral("13")) const;
    // Writes the job file: the shipped one for the real daemon, or one naming the program.
    QString installJob() const;
    QString installJob(const QString& programSystemPath) const;
    // Root starts the daemon only from folders nobody else may change: for a test that
    // opened the whole tree to other users, closes the folders from the fixture down to
    // the installed application again (0755), the fixture's own folder, where the users'
    // scratch files lie, staying open to all as a sticky folder of root's. True when done.
    bool closeWayToApplication() const;

    // Loads the installed job. True when its process runs, and for the real daemon once it
    // has announced itself (within kStartNoticeTimeoutMs). The fake daemon takes the
    // service and announces itself a moment later (waitForService()).
    bool startDaemon() const;
    // Installs the application and the job, starts the daemon and waits until the shared
    // VTRLDaemonManager is connected to it and sees it running.
    bool installStartAndConnect() const;
    // Waits until a daemon owns the service on the bus. True when one does within the
    // time-out.
    bool waitForService() const;
    // The running daemon's pid, from the job's pid file.
    std::optional<pid_t> daemonPid() const;
    // Stops the daemon and waits until it ended: the real one as the launcher unloads it,
    // the fake one by SIGTERM (it leaves the bus and says so).
    bool stopDaemon() const;
    // SIGKILL: the daemon's bus name vanishes without a word.
    void killDaemon() const;

    // The real daemon's notices ("VantrelDaemonDidStart", "VantrelDaemonDidStop") seen
    // since the installation was made, oldest first. Delivered while this thread serves
    // events.
    QList<platform::DistributedNotification> notices() const { return m_notices; }
    int noticeCount(const QString& name) const;
    // Hands over every notice the bus routed here so far.
    void settleNotices() const;

    // Every call the fake daemons got, oldest first.
    QList<QJsonObject> requests() const;
    // Their member names.
    QStringList requestedMembers() const;
    // Forgets the calls so far.
    void clearRequests() const;

private:
    void setUpRealDaemon();
    QString sanitizerReportsFolder() const;

    Daemon m_daemon;
    QString m_problem;
    std::unique_ptr<ScratchVolume> m_volume;
    std::unique_ptr<FixtureTree> m_tree;
    std::unique_ptr<PrivateBus> m_bus;
    QString m_tablePath;
    QString m_logPath;
    ScopedEnvironment m_environment;
    QList<platform::DistributedNotification> m_notices;
    std::vector<std::unique_ptr<platform::DistributedNotificationObserver>> m_observers;
};

// For a fixture's SetUp: skips the test (where the installation's problem allows it) or
// fails it while the installation is unusable.
#define VTRL_REQUIRE_USABLE_INSTALLATION(installation)                                                       \
    do {                                                                                                     \
        if (!(installation).problem().isEmpty()) {                                                           \
            if ((installation).mayBeSkipped())                                                               \
                GTEST_SKIP() << (installation).problem().toStdString();                                      \
            FAIL() << (installation).problem().toStdString();                                                \
        }                                                                                                    \
    } while (false)
