#pragma once

#include "FixtureTree.h"
#include "ScopedEnvironment.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

#include <sys/types.h>

// The logging service in a fixture root, served by the fake daemon
// (tests/programs/fake-vantrel-daemon) on the test's private bus.
//
// While it lives, daemons started from this process (directly, through the launcher or
// through the helper tool) answer from its table and record the calls they get in its
// log, and VANTREL_TRUSTED_BUS_UID names this process's uid, whose daemon clients then
// trust (it is root's in CI). Every daemon of the fixture root is killed at the end.
class FakeDaemonInstallation
{
public:
    static constexpr char kJobLabel[] = "com.orbecksoftware.VantrelDaemon";

    explicit FakeDaemonInstallation(const FixtureTree& tree);
    ~FakeDaemonInstallation();
    FakeDaemonInstallation(const FakeDaemonInstallation&) = delete;
    FakeDaemonInstallation& operator=(const FakeDaemonInstallation&) = delete;

    // The answers of daemons started from now on (see the fake daemon's own comment).
    void setTable(const QVariantMap& table) const;

    // Makes a daemon application <folder>/VantrelDaemon.app whose executable is a copy
    // of the fake daemon, finding the core in the application's Contents/Frameworks (a
    // link to the built core bundle), or, when `executable` is given, a script with that
    // text. Answers its path.
    static QString makeDaemonApplication(const QString& folder, const QString& version,
                                         const QByteArray& executable = {});

    // The installed application and job file, as the installation leaves them (real
    // paths) and the executable as the job file names it (a system path).
    QString applicationPath() const;
    QString executablePath() const;
    QString jobPath() const;
    static QString executableSystemPath();

    // Puts a daemon application of this version where the installation puts it.
    QString installApplication(const QString& version = QStringLiteral("13")) const;
    // Writes the job file naming the program (the installed executable by default).
    QString installJob(const QString& programSystemPath = executableSystemPath()) const;

    // Loads the installed job (the daemon starts, takes the service and announces
    // itself). True when its process runs.
    bool startDaemon() const;
    // Waits until a daemon owns the service on the bus (a loaded daemon takes it a moment
    // after its process runs). True when one does within the time-out.
    bool waitForService() const;
    // The running daemon's pid, from the job's pid file.
    std::optional<pid_t> daemonPid() const;
    // SIGTERM (the daemon leaves the bus and says so), waiting until it ended.
    bool stopDaemon() const;
    // SIGKILL: the daemon's bus name vanishes without a word.
    void killDaemon() const;

    // Every call the fake daemons got, oldest first.
    QList<QJsonObject> requests() const;
    // Their member names.
    QStringList requestedMembers() const;
    // Forgets the calls so far.
    void clearRequests() const;

private:
    const FixtureTree& m_tree;
    QString m_tablePath;
    QString m_logPath;
    ScopedEnvironment m_environment;
};
