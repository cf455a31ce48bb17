/*
 * Lays out a daemon application and its job file in a fixture root, runs the daemon through the
 * launcher and reads back the calls it logged. The constructor puts the table and log paths into
 * this process's environment, so it has to run before any daemon is started. startDaemon() loads
 * the file that installJob() wrote, which by default names the executable installApplication() put
 * in place; waitForService() then covers the time until the bus name is taken. Stopping and
 * killing find the process by its job label, while the destructor searches the process table by
 * executable path.
 */
#include "FakeDaemonInstallation.h"

#include "ProgramRun.h"
#include "WaitUntil.h"

#include "daemon/VTRLDaemonContract.h"

#include "platform/bus/SystemBus.h"
#include "platform/plist/PropertyList.h"
#include "platform/proc/Launcher.h"
#include "platform/proc/ProcessTable.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <csignal>

#include <unistd.h>

namespace {

// The path without the fixture root, as the job file names it; executablePath() maps it into the
// tree.
constexpr char kExecutableSystemPath[] =
    "/Library/Application Support/Vantrel/VantrelDaemon.app/Contents/MacOS/VantrelDaemon";
constexpr int kGoneTimeoutMs = 10000;

// Ended (a zombie counts: its parent may be a process that never reaps).
bool ended(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // No readable stat file is taken to mean that the process has gone.
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The program's name stands in parentheses and may itself contain one, so the state is looked
    // for after the last: in "42 (a) b) S 1" that is index 8, and index 10 holds the S. Text too
    // short to have a state counts as ended.
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || close + 2 >= text.size() || text[close + 2] == 'Z' || text[close + 2] == 'X';
}

// False when the process is still there after ten seconds.
bool gone(pid_t pid)
{
    return waitUntil([pid] { return ended(pid); }, kGoneTimeoutMs);
}

} // namespace

// Keeps a reference to the tree, which therefore has to outlive this object.
FakeDaemonInstallation::FakeDaemonInstallation(const FixtureTree& tree)
    : m_tree(tree), m_tablePath(tree.base() + QStringLiteral("/fake-daemon-table.plist")),
      m_logPath(tree.base() + QStringLiteral("/fake-daemon.log"))
{
    m_environment.set("VANTREL_FAKE_DAEMON_TABLE", QFile::encodeName(m_tablePath));
    m_environment.set("VANTREL_FAKE_DAEMON_LOG", QFile::encodeName(m_logPath));
    m_environment.set("VANTREL_TRUSTED_BUS_UID", QByteArray::number(::getuid()));
}

FakeDaemonInstallation::~FakeDaemonInstallation()
{
    // Whatever the test left running from the fixture: the installed daemon, copies
    // elsewhere in the fixture, older jobs.
    const QString base = QDir(m_tree.base()).canonicalPath();
    for (const pid_t pid : platform::processIDs()) {
        const QString path = platform::executablePath(pid);
        // canonicalPath() is empty when the base no longer exists; without that test the prefix
        // would be "/" and match every absolute path. The added slash keeps a base /tmp/a from
        // matching /tmp/ab, and the pid test spares the test program itself.
        if (!base.isEmpty() && path.startsWith(base + u'/') && pid != ::getpid()) {
            ::kill(pid, SIGKILL);
            gone(pid);
        }
    }
}

void FakeDaemonInstallation::setTable(const QVariantMap& table) const
{
    platform::PropertyList::writeFile(m_tablePath, table, platform::PropertyList::Format::Xml);
}

// May be called again for the same folder: the property list and the executable are replaced, and
// the bundle's folders are reused.
QString FakeDaemonInstallation::makeDaemonApplication(const QString& folder, const QString& version,
                                                      const QByteArray& executable)
{
    const QString app = folder + QStringLiteral("/VantrelDaemon.app");
    QDir().mkpath(app + QStringLiteral("/Contents/MacOS"));
    const QVariantMap info{
        {QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.orbecksoftware.VantrelDaemon")},
        {QStringLiteral("CFBundleName"), QStringLiteral("VantrelDaemon")},
        {QStringLiteral("CFBundleExecutable"), QStringLiteral("VantrelDaemon")},
        {QStringLiteral("CFBundleVersion"), version},
        {QStringLiteral("CFBundlePackageType"), QStringLiteral("APPL")},
    };
    platform::PropertyList::writeFile(app + QStringLiteral("/Contents/Info.plist"), info,
                                      platform::PropertyList::Format::Xml);
    const QString exe = app + QStringLiteral("/Contents/MacOS/VantrelDaemon");
    // QFile::copy() does not overwrite, so an earlier executable must go first. Removing it also
    // leaves a daemon still running from it with its old file.
    QFile::remove(exe);
    if (executable.isEmpty()) {
        QFile::copy(testProgram(QStringLiteral("fake-vantrel-daemon")), exe);
        // The core it links, where a bundled program finds it (its run path says so).
        const QString frameworks = app + QStringLiteral("/Contents/Frameworks");
        QDir().mkpath(frameworks);
        // On a repeated call link() fails because the name exists, and the earlier link stays in
        // use.
        QFile::link(QStringLiteral(VANTREL_CORE_BUNDLE),
                    frameworks + QStringLiteral("/VantrelCore.framework"));
    } else {
        QFile file(exe);
        if (file.open(QIODevice::WriteOnly))
            file.write(executable);
    }
    // A script written above has no execute permission yet; this gives both kinds mode 0755.
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                   QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    return app;
}

QString FakeDaemonInstallation::applicationPath() const
{
    return m_tree.path(QStringLiteral("/Library/Application Support/Vantrel/VantrelDaemon.app"));
}

QString FakeDaemonInstallation::executablePath() const
{
    return m_tree.path(QString::fromLatin1(kExecutableSystemPath));
}

QString FakeDaemonInstallation::jobPath() const
{
    return m_tree.path(QStringLiteral("/Library/LaunchDaemons/com.orbecksoftware.VantrelDaemon.plist"));
}

QString FakeDaemonInstallation::executableSystemPath()
{
    return QString::fromLatin1(kExecutableSystemPath);
}

QString FakeDaemonInstallation::installApplication(const QString& version) const
{
    return makeDaemonApplication(m_tree.path(QStringLiteral("/Library/Application Support/Vantrel")),
                                 version);
}

QString FakeDaemonInstallation::installJob(const QString& programSystemPath) const
{
    m_tree.mkdir(m_tree.path(QStringLiteral("/Library/LaunchDaemons")));
    const QVariantMap job{{QStringLiteral("Label"), QString::fromLatin1(kJobLabel)},
                          {QStringLiteral("ProgramArguments"), QStringList{programSystemPath}}};
    QFile::remove(jobPath());
    platform::PropertyList::writeFile(jobPath(), job, platform::PropertyList::Format::Xml);
    return jobPath();
}

bool FakeDaemonInstallation::startDaemon() const
{
    return platform::Launcher::load(jobPath());
}

bool FakeDaemonInstallation::waitForService() const
{
    // The bus is asked afresh on each try, and a missing interface merely counts as not yet.
    return waitUntil([] {
        const QDBusConnection bus = platform::systemBus();
        const QDBusConnectionInterface* names = bus.interface();
        return names &&
               names->isServiceRegistered(QString::fromLatin1(VTRLDaemonContract::kServiceName)).value();
    });
}

std::optional<pid_t> FakeDaemonInstallation::daemonPid() const
{
    return platform::Launcher::runningJobPid(QString::fromLatin1(kJobLabel));
}

// With no running job there is nothing to stop, which counts as success. The pid is fetched before
// the signal and kept, so the wait does not depend on the job still being listed. False means the
// daemon outlasted the ten seconds.
bool FakeDaemonInstallation::stopDaemon() const
{
    const std::optional<pid_t> pid = daemonPid();
    if (!pid)
        return true;
    ::kill(*pid, SIGTERM);
    return gone(*pid);
}

void FakeDaemonInstallation::killDaemon() const
{
    if (const std::optional<pid_t> pid = daemonPid()) {
        ::kill(*pid, SIGKILL);
        gone(*pid);
    }
}

// Each log line holds one JSON object. A missing log gives an empty list, and the empty piece
// after the last newline is skipped. A line that does not parse still adds an empty object, which
// requestedMembers() turns into an empty string.
QList<QJsonObject> FakeDaemonInstallation::requests() const
{
    QList<QJsonObject> lines;
    QFile file(m_logPath);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            lines.append(QJsonDocument::fromJson(line).object());
    }
    return lines;
}

QStringList FakeDaemonInstallation::requestedMembers() const
{
    QStringList members;
    for (const QJsonObject& request : requests())
        members.append(request.value(QStringLiteral("member")).toString());
    return members;
}

void FakeDaemonInstallation::clearRequests() const
{
    QFile::remove(m_logPath);
}
