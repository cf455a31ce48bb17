/*
 * Builds a throwaway installation for a test: a root tree, a private bus, and in them a daemon
 * application with its job file. The constructor makes the tree before the bus and the
 * environment, and for the real daemon also mounts a volume and observes the daemon's notices;
 * what goes wrong there ends up as text in m_problem. A test then installs the application and the
 * job, and startDaemon() hands the job file to the launcher, whose job label later leads back to
 * the process. The fake daemon is steered by a table file and followed through a log file, the
 * real one through its notices. The destructor kills whatever still runs from the tree.
 */
#include "tests/support/DaemonInstallation.h"

#include "platform/fs/FileSystemEventStream.h"

#include "tests/support/FileSystemFixtures.h"
#include "tests/support/InstallerStub.h"
#include "tests/support/JsonLines.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/WaitUntil.h"

#include "core/daemon/VTRLDaemonContract.h"
#include "core/daemon/VTRLDaemonManager.h"

#include "platform/bus/SystemBus.h"
#include "platform/plist/PropertyList.h"
#include "platform/proc/Launcher.h"
#include "platform/proc/ProcessTable.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The path as seen from inside the root. executablePath() maps it into the fixture tree, while the
// fake daemon's job file carries it unmapped.
constexpr char kExecutableSystemPath[] =
    "/usr/local/lib/vantrel/VantrelDaemon.app/Contents/MacOS/VantrelDaemon";
// Relative to Contents/MacOS of the daemon application, so this bundle lies inside the other one.
constexpr char kTrashWindowSubpath[] = "Vantrel Launcher.app/Contents/MacOS/Vantrel Launcher";
constexpr int kGoneTimeoutMs = 10000;
// Room for a few copies of the daemon application, each carrying its own core (a sanitizer
// build's are large). A tmpfs takes memory only for what is written to it.
constexpr qint64 kVolumeBytes = 1536LL * 1024 * 1024;

// Callers add WriteGroup and WriteOther to this to get 0777.
const QFile::Permissions kMode0755 = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                     QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

// Ended (a zombie counts: its parent may be a process that never reaps).
bool ended(pid_t pid)
{
    // No status counts as ended too, so a pid that was already reaped does not keep gone() waiting
    // until its timeout.
    const std::optional<platform::ProcessStatus> status = platform::processStatus(pid);
    return !status || status->hasEnded();
}

// Polls the process status, so it also works for processes that are not children of this one,
// which waitpid could not wait for. False when the process is still there after kGoneTimeoutMs.
bool gone(pid_t pid)
{
    return waitUntil([pid] { return ended(pid); }, kGoneTimeoutMs);
}

} // namespace

DaemonInstallation::DaemonInstallation(Daemon daemon, PrivateBus::Rules rules) : m_daemon(daemon)
{
    if (m_daemon == Daemon::Real) {
        // Checked before anything is mounted; without the privileges m_volume stays null.
        if (!canDropPrivileges()) {
            m_problem = QStringLiteral("the real daemon runs as root, and so must its tests");
        } else {
            m_volume = std::make_unique<ScratchVolume>(kVolumeBytes);
            if (!m_volume->isMounted())
                m_problem =
                    QStringLiteral("the real daemon needs a tmpfs of its own: ") + m_volume->skipReason();
        }
    }
    // A missing or unmounted volume falls back to an ordinary tree, so m_tree is set even when
    // m_problem is, and the code below can use it without a check.
    m_tree = m_volume && m_volume->isMounted() ? std::make_unique<FixtureTree>(m_volume->root())
                                               : std::make_unique<FixtureTree>();
    // The real daemon ends at once when the kernel refuses it its event stream on the volume.
    if (m_daemon == Daemon::Real && m_problem.isEmpty()) {
        // Opened as a probe and dropped at the end of this block.
        platform::FileSystemEventStream stream;
        if (!stream.open())
            m_problem = QStringLiteral("the real daemon's event stream: ") + stream.error();
    }
    // The stock system bus reads the root's policy folder, as a machine's reads its own.
    QString policyFolder;
    // Made before the bus, whose constructor takes the path. With other rules the path stays
    // empty.
    if (rules == PrivateBus::Rules::StockSystem)
        policyFolder = m_tree->mkdir(m_tree->path(QStringLiteral("/etc/dbus-1/system.d")));
    m_bus = std::make_unique<PrivateBus>(rules, policyFolder);
    // A problem found earlier is kept, as it may be the cause of this one.
    if (!m_bus->isRunning() && m_problem.isEmpty())
        m_problem = QStringLiteral("no private bus: ") + m_bus->error();
    m_tablePath = m_tree->base() + QStringLiteral("/fake-daemon-table.plist");
    m_logPath = m_tree->base() + QStringLiteral("/fake-daemon.log");
    m_environment.set("VANTREL_FAKE_DAEMON_TABLE", QFile::encodeName(m_tablePath));
    m_environment.set("VANTREL_FAKE_DAEMON_LOG", QFile::encodeName(m_logPath));
    // The real uid of the test process in decimal, so "0" in a run as root.
    m_environment.set("VANTREL_TRUSTED_BUS_UID", QByteArray::number(::getuid()));
    // Comes last because it needs the tree's folders and, for its observers, the running bus.
    if (m_daemon == Daemon::Real && m_problem.isEmpty())
        setUpRealDaemon();
}

// A failed step does not end the set-up: the later ones still run, and m_problem then holds the
// text of the last failure.
void DaemonInstallation::setUpRealDaemon()
{
    const QString home = consoleHome();
    m_tree->mkdir(home);
    if (::chown(QFile::encodeName(home).constData(), kUnprivilegedUid, kUnprivilegedGid) != 0)
        m_problem = QStringLiteral("cannot hand the console home to the unprivileged user");
    const QString records = installerRecordsFolder();
    m_tree->mkdir(records);
    // Together this is 0777, so a process of any user can add its files here.
    QFile::setPermissions(records, kMode0755 | QFile::WriteGroup | QFile::WriteOther);
    // What the daemon and its installers start with goes nowhere anyone reads: their
    // sanitizer reports (sanitizer builds) are written here and fail the test.
    QFile::setPermissions(m_tree->mkdir(sanitizerReportsFolder()),
                          kMode0755 | QFile::WriteGroup | QFile::WriteOther);
    for (const char* variable : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
        // Appended, so that the options the test run was given stay in force. A colon separates
        // sanitizer options, and log_path is a prefix that gets the pid added: process 1234 writes
        // report.1234.
        if (qEnvironmentVariableIsSet(variable))
            m_environment.set(variable, qgetenv(variable) + ":log_path=" +
                                            QFile::encodeName(sanitizerReportsFolder()) + "/report");
    }
    // The same uid that was made owner of the console home above.
    m_environment.set("VANTREL_CONSOLE_USER", QByteArray::number(kUnprivilegedUid));
    m_environment.set("VANTREL_CONSOLE_HOME", QFile::encodeName(home));
    m_environment.set(InstallerStub::kRecordsVariable, QFile::encodeName(records));
    for (const char* name :
         {VTRLDaemonManager::kDaemonDidStartNotification, VTRLDaemonManager::kDaemonDidStopNotification}) {
        // The callback holds this object's address and appends to m_notices, so the observers must
        // be gone before m_notices is.
        auto observer = std::make_unique<platform::DistributedNotificationObserver>(
            QString::fromLatin1(name),
            [this](const platform::DistributedNotification& notice) { m_notices.append(notice); });
        if (!observer->isObserving())
            m_problem = QStringLiteral("cannot observe the daemon's notices");
        m_observers.push_back(std::move(observer));
    }
}

DaemonInstallation::~DaemonInstallation()
{
    // Goes first, so that no callback appends to m_notices while the rest is taken down.
    m_observers.clear();
    // Whatever the test left running from the fixture: the installed daemon, copies
    // elsewhere in the fixture, older jobs, installers.
    const QString base = QDir(m_tree->base()).canonicalPath();
    // Searching by executable path also finds processes that no job label leads to, such as a copy
    // started by hand.
    for (const pid_t pid : platform::processIDs()) {
        const QString path = platform::executablePath(pid);
        // With an empty base the prefix would be "/" and match every program of the machine. The
        // slash after the base keeps /tmp/a from matching /tmp/ab, and the pid check spares the
        // test itself.
        if (!base.isEmpty() && path.startsWith(base + u'/') && pid != ::getpid()) {
            ::kill(pid, SIGKILL);
            // Waiting lets a killed program let go of its files before the reports are read and
            // the volume is taken away.
            gone(pid);
        }
    }
    if (m_daemon == Daemon::Real) {
        const QString reports = sanitizerReportsFolder();
        // If the set-up never made this folder, the list is empty and no failure is added.
        for (const QString& name : QDir(reports).entryList(QDir::Files)) {
            QFile report(reports + u'/' + name);
            report.open(QIODevice::ReadOnly);
            // A non-fatal failure, which unlike a fatal one may be raised in a destructor and lets
            // the loop go on to the next report.
            ADD_FAILURE() << "a program of the installation reported (" << name.toStdString()
                          << "): " << report.readAll().toStdString();
        }
    }
}

// Tells whether a problem may count as a skip, without looking at m_problem itself. With the fake
// daemon it may not.
bool DaemonInstallation::mayBeSkipped() const
{
    return m_daemon == Daemon::Real && !rootTestsRequired();
}

QString DaemonInstallation::consoleHome() const
{
    return m_tree->path(QStringLiteral("/home/u"));
}

QString DaemonInstallation::sanitizerReportsFolder() const
{
    return m_tree->base() + QStringLiteral("/sanitizer-reports");
}

QString DaemonInstallation::installerRecordsFolder() const
{
    return m_tree->base() + QStringLiteral("/installer-runs");
}

int DaemonInstallation::noticeCount(const QString& name) const
{
    return int(std::count_if(
        m_notices.cbegin(), m_notices.cend(),
        [&name](const platform::DistributedNotification& notice) { return notice.name == name; }));
}

// Draining can run the observers' callbacks, so m_notices may grow during this const call. Call it
// before noticeCount() when the exact number matters.
void DaemonInstallation::settleNotices() const
{
    for (const auto& observer : m_observers)
        observer->drain();
}

void DaemonInstallation::setTable(const QVariantMap& table) const
{
    platform::PropertyList::writeFile(m_tablePath, table, platform::PropertyList::Format::Xml);
}

QString DaemonInstallation::makeDaemonApplication(const QString& folder, const QString& version,
                                                  const QByteArray& executable) const
{
    const QString app = folder + QStringLiteral("/VantrelDaemon.app");
    const QString info = app + QStringLiteral("/Contents/Info.plist");
    const QString exe = app + QStringLiteral("/Contents/MacOS/VantrelDaemon");
    if (m_daemon == Daemon::Real && executable.isEmpty()) {
        // Nothing of an earlier version may remain among the copied files.
        QDir(app).removeRecursively();
        copyFolder(QStringLiteral(VANTREL_DAEMON_BUNDLE), app);
        QVariantMap plist = platform::PropertyList::readFile(info).toMap();
        // Replaces this one key; the rest of the built property list is kept.
        plist.insert(QStringLiteral("CFBundleVersion"), version);
        QFile::remove(info);
        platform::PropertyList::writeFile(info, plist, platform::PropertyList::Format::Xml);
        const QString installerName = QString::fromLatin1(VTRLDaemonManager::kInstallerBundleName);
        // A bundle X.app keeps its program at X.app/Contents/MacOS/X. completeBaseName() cuts only
        // the last suffix, so A.b.app gives A.b.
        const QString installer = app + QStringLiteral("/Contents/MacOS/") + installerName +
                                  QStringLiteral("/Contents/MacOS/") +
                                  QFileInfo(installerName).completeBaseName();
        QDir().mkpath(QFileInfo(installer).path());
        // In place of the built installer.
        QFile::remove(installer);
        // QFile::copy does not overwrite, so without the removal above the built installer would
        // stay in place.
        QFile::copy(InstallerStub::program(), installer);
        // The trash window stand-in, where the daemon starts its trash window. It finds the
        // core the daemon application holds, by a link that stays inside the application
        // (the installation refuses one that leads out of it).
        const QString window =
            app + QStringLiteral("/Contents/MacOS/") + QString::fromLatin1(kTrashWindowSubpath);
        installTestProgram(QStringLiteral("fake-trash-window"), window);
        const QString windowCore =
            QFileInfo(window).path() + QStringLiteral("/../Frameworks/VantrelCore.framework");
        // Removes a link itself, not what it points to. A name already taken would make the new
        // link fail.
        QFile::remove(windowCore);
        // The target counts from the link's own folder, the window's Contents/Frameworks. Four
        // steps up pass the window's Contents, its bundle and the daemon's MacOS folder and end in
        // the daemon's Contents, where Frameworks holds the core.
        makeSymlink(QStringLiteral("../../../../Frameworks/VantrelCore.framework"), windowCore);
        return app;
    }

    QDir().mkpath(app + QStringLiteral("/Contents/MacOS"));
    const QVariantMap plist{
        {QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.orbecksoftware.VantrelDaemon")},
        {QStringLiteral("CFBundleName"), QStringLiteral("VantrelDaemon")},
        {QStringLiteral("CFBundleExecutable"), QStringLiteral("VantrelDaemon")},
        {QStringLiteral("CFBundleVersion"), version},
        {QStringLiteral("CFBundlePackageType"), QStringLiteral("APPL")},
    };
    platform::PropertyList::writeFile(info, plist, platform::PropertyList::Format::Xml);
    // Removed rather than overwritten: QFile::copy refuses an existing target, and a program still
    // running from the old file keeps it undisturbed.
    QFile::remove(exe);
    if (executable.isEmpty()) {
        QFile::copy(testProgram(QStringLiteral("fake-vantrel-daemon")), exe);
        // The core it links, where a bundled program finds it (its run path says so): a copy
        // of its own, as the build gives the real application. (Not hard links to the
        // build's files: a test changing the copy's owner or mode would change the build's.)
        const QString core = app + QStringLiteral("/Contents/Frameworks/VantrelCore.framework");
        QDir(core).removeRecursively();
        copyFolder(QStringLiteral(VANTREL_CORE_BUNDLE), core);
    } else {
        QFile file(exe);
        if (file.open(QIODevice::WriteOnly))
            file.write(executable);
    }
    // Needed above all for given bytes, since a newly written file has no execute permission.
    QFile::setPermissions(exe, kMode0755);
    return app;
}

QString DaemonInstallation::applicationPath() const
{
    return m_tree->path(QStringLiteral("/usr/local/lib/vantrel/VantrelDaemon.app"));
}

QString DaemonInstallation::executablePath() const
{
    return m_tree->path(QString::fromLatin1(kExecutableSystemPath));
}

QString DaemonInstallation::jobPath() const
{
    return m_tree->path(QStringLiteral("/etc/vantrel/com.orbecksoftware.VantrelDaemon.plist"));
}

QString DaemonInstallation::executableSystemPath()
{
    return QString::fromLatin1(kExecutableSystemPath);
}

// The folder must stay the parent of applicationPath(), or the path functions would point beside
// the installed bundle.
QString DaemonInstallation::installApplication(const QString& version) const
{
    return makeDaemonApplication(m_tree->path(QStringLiteral("/usr/local/lib/vantrel")), version);
}

QString DaemonInstallation::installJob() const
{
    // The fake daemon gets a generated job, the real one a copy of the job file that is shipped.
    if (m_daemon == Daemon::Fake)
        return installJob(executableSystemPath());
    m_tree->mkdir(m_tree->path(QStringLiteral("/etc/vantrel")));
    QFile::remove(jobPath());
    QFile::copy(VTRLDaemonManager::shippedJobFileURL().toLocalFile(), jobPath());
    setMode(jobPath(), 0644); // the launcher reads no job file that others may write
    return jobPath();
}

QString DaemonInstallation::installJob(const QString& programSystemPath) const
{
    m_tree->mkdir(m_tree->path(QStringLiteral("/etc/vantrel")));
    // daemonPid() looks the process up by this label, so the two must agree.
    const QVariantMap job{{QStringLiteral("Label"), QString::fromLatin1(kJobLabel)},
                          {QStringLiteral("ProgramArguments"), QStringList{programSystemPath}}};
    QFile::remove(jobPath());
    platform::PropertyList::writeFile(jobPath(), job, platform::PropertyList::Format::Xml);
    setMode(jobPath(), 0644);
    return jobPath();
}

// The application is put in place before the job, because loading the job starts it. Nothing here
// asks the shared manager to connect; the wait just watches for it, and is left out when the start
// fails.
bool DaemonInstallation::installStartAndConnect() const
{
    installApplication();
    installJob();
    VTRLDaemonManager* manager = VTRLDaemonManager::sharedInstance();
    return startDaemon() && waitUntil([manager] { return manager->isConnected() && manager->running(); });
}

// Takes write permission from group and others on every folder from the application up to the
// fixture's base, so that other users cannot swap a part of the path.
bool DaemonInstallation::closeWayToApplication() const
{
    const QString fixture = m_tree->base();
    // Ends at the base itself, which does not start with its own path plus a slash.
    for (QString folder = applicationPath(); folder.startsWith(fixture + u'/');
         folder = QFileInfo(folder).path()) {
        if (::chmod(QFile::encodeName(folder).constData(), 0755) != 0)
            return false;
    }
    // The base stays writable for everyone, but the sticky bit keeps users from renaming or
    // deleting entries of others.
    return ::chmod(QFile::encodeName(fixture).constData(), 01777) == 0;
}

bool DaemonInstallation::startDaemon() const
{
    const QString started = QString::fromLatin1(VTRLDaemonManager::kDaemonDidStartNotification);
    // Counted before loading, so a notice of an earlier start is not taken for this one: with one
    // already heard, the wait below needs a second.
    const int before = noticeCount(started);
    if (!platform::Launcher::load(jobPath()))
        return false;
    // Returns as soon as the job is loaded, perhaps before the service is on the bus;
    // waitForService() waits for that.
    if (m_daemon == Daemon::Fake)
        return true;
    return waitUntil([&] { return noticeCount(started) > before; }, kStartNoticeTimeoutMs);
}

bool DaemonInstallation::waitForService() const
{
    return waitUntil([] {
        const QDBusConnection bus = platform::systemBus();
        // Null while there is no connection; the poll then simply tries again.
        const QDBusConnectionInterface* names = bus.interface();
        return names &&
               names->isServiceRegistered(QString::fromLatin1(VTRLDaemonContract::kServiceName)).value();
    });
}

std::optional<pid_t> DaemonInstallation::daemonPid() const
{
    return platform::Launcher::runningJobPid(QString::fromLatin1(kJobLabel));
}

bool DaemonInstallation::stopDaemon() const
{
    // Taken before the job is unloaded, as the label may lead to no process afterwards. A daemon
    // that is not running counts as stopped.
    const std::optional<pid_t> pid = daemonPid();
    if (!pid)
        return true;
    // Unloading needs a readable job file. Where a test has removed or spoilt it, and for the fake
    // daemon, SIGTERM goes to the process directly.
    if (m_daemon == Daemon::Real && platform::Launcher::readJob(jobPath()))
        platform::Launcher::unload(jobPath());
    else
        ::kill(*pid, SIGTERM);
    return gone(*pid);
}

// SIGKILL leaves the daemon no chance to clean up or announce its end, and the job is not unloaded
// here.
void DaemonInstallation::killDaemon() const
{
    if (const std::optional<pid_t> pid = daemonPid()) {
        ::kill(*pid, SIGKILL);
        gone(*pid);
    }
}

QList<QJsonObject> DaemonInstallation::requests() const
{
    return JsonLines::read(m_logPath);
}

QStringList DaemonInstallation::requestedMembers() const
{
    QStringList members;
    // A request without a member adds an empty string, so positions match those in requests().
    for (const QJsonObject& request : requests())
        members.append(request.value(QStringLiteral("member")).toString());
    return members;
}

void DaemonInstallation::clearRequests() const
{
    QFile::remove(m_logPath);
}
