#pragma once

#include "core/support/VTRLProcessWatcher.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <sys/types.h>

class QDBusServiceWatcher;

namespace platform {
class Bundle;
class DistributedNotificationObserver;
} // namespace platform

class VTRLDaemonContractObject;

// Every program's way to the logging daemon, and the installer of the logging service.
//
// The manager talks to the daemon's service on the system bus (VTRLDaemonContract.h):
// it forwards the queries of the searches and panes, receives the daemon's callbacks
// and turns them into local notifications, and follows the daemon's start and stop
// notices, so that it connects by itself whenever the daemon comes up.
//
// Trust: the manager connects only to a service whose owner the bus reports as root,
// accepts callbacks only from that owner, and heeds start and stop notices only from
// root. VANTREL_TRUSTED_BUS_UID names one more uid to trust that way: the tests' bus
// fixture sets it to the uid its fake daemon runs as.
//
// Threads: connect(), disconnect(), the notices and the callbacks run on the main thread
// (called elsewhere, connect() and disconnect() hop there and wait); runningChanged may be
// emitted on any thread. Queries may be sent from any thread; each waits at most
// requestTimeout() for its answer. The main thread never blocks on the bus: where it
// waits for an answer (connecting, a query) it serves its events other than user input
// meanwhile, the call itself going out from another thread.
//
// The installation (VTRLDaemonManager_Installation.cpp) puts the daemon application in
// "/usr/local/lib/vantrel", its database's folder in "/var/lib/vantrel" and its job file in
// "/etc/vantrel" (platform::SystemPlace), the system bus's policy for its names in
// "/etc/dbus-1/system.d" and the polkit action of the privileged programs in
// "/usr/share/polkit-1/actions" (VTRLDaemonManager_SystemFiles.cpp), through the file
// manager, whose privileged road asks for administrator rights where needed. What an earlier
// installation left in the system's own layout ("/Library/Application Support/Vantrel",
// "/Library/LaunchDaemons") is read there until install() moves it; nothing is written under
// "/Library". Paths written in the job file are system paths; they are mapped through the
// system root wherever they are compared or run.
class VTRLDaemonManager : public QObject, private VTRLProcessWatcherDelegate
{
    Q_OBJECT
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(bool installed READ installed)

public:
    // Distributed notifications the daemon posts.
    static constexpr char kDaemonDidStartNotification[] = "VantrelDaemonDidStart";
    static constexpr char kDaemonDidStopNotification[] = "VantrelDaemonDidStop";
    // Local notifications the manager posts (default centre, no object).
    static constexpr char kWillCleanDatabaseNotification[] = "VantrelDaemonWillCleanDatabase";
    static constexpr char kDidCleanDatabaseNotification[] = "VantrelDaemonDidCleanDatabase";
    static constexpr char kApplicationsWereMovedToTrashNotification[] =
        "VantrelDaemonApplicationWereMovedToTrash";
    // Its user information: the trashed applications' file URLs (QList<QUrl>, each once,
    // sorted).
    static constexpr char kTrashedApplicationURLsKey[] = "trashedApplicationURLs";
    // The callback protocol this client speaks.
    static constexpr char kProtocolName[] = "VTRLDaemonQueryCallback_v3";

    static constexpr std::chrono::milliseconds kRequestTimeout{60000};
    static constexpr std::chrono::milliseconds kStartTimeout{30000};

    // The installed form.
    static constexpr char kSupportFolderName[] = "Vantrel";
    static constexpr char kApplicationName[] = "VantrelDaemon.app";
    static constexpr char kExecutableSubpath[] = "Contents/MacOS/VantrelDaemon";
    static constexpr char kProcessName[] = "VantrelDaemon";
    static constexpr char kJobName[] = "com.orbecksoftware.VantrelDaemon";
    static constexpr char kJobExtension[] = "plist";
    static constexpr char kMainApplicationIdentifier[] = "com.orbecksoftware.Vantrel";
    static constexpr char kInstallerBundleName[] = "Vantrel Logging Service Installer.app";
    static constexpr char kDatabaseName[] = "Database.sql";
    // The system's files of the installation, by their names there and in the core
    // library's resources.
    static constexpr char kBusPolicyName[] = "com.orbecksoftware.Vantrel.conf";
    static constexpr char kPolkitActionName[] = "com.orbecksoftware.vantrel.policy";
    static constexpr char kPolkitActionTemplateName[] = "com.orbecksoftware.vantrel.policy.in";
    // The programs the polkit action names, beside the library in the installed
    // application's own core.
    static constexpr char kInstalledCoreSubpath[] = "Contents/Frameworks/VantrelCore.framework";
    static constexpr char kHelperProgramName[] = "VantrelCoreHelper";
    static constexpr char kDiskutilProgramName[] = "vantrel-diskutil";
    static constexpr char kMdutilProgramName[] = "vantrel-mdutil";

    // The one manager, created on first use (on the main thread, whoever asks). It lives
    // until the process ends: other threads may hold it at any time.
    static VTRLDaemonManager* sharedInstance();
    // For tests and one-shot tools only, once no other thread can hold the manager:
    // disconnects and deletes it; the next sharedInstance() makes a new one. Call on the
    // main thread.
    static void destroy();

    // How long a query waits for the daemon's answer (tests shorten it).
    static std::chrono::milliseconds requestTimeout();
    static void setRequestTimeout(std::chrono::milliseconds timeout); // zero restores the default
    // How long start() waits for the daemon's start notice (tests shorten it).
    static std::chrono::milliseconds startTimeout();
    static void setStartTimeout(std::chrono::milliseconds timeout); // zero restores the default
    // When the wait of start() ends, on the steady clock: startTimeout() after the wall
    // clock's current whole second (the time of day at wallNow, less its fraction of a
    // second), counted from steadyNow.
    static std::chrono::steady_clock::time_point
    startDeadline(std::chrono::system_clock::time_point wallNow,
                  std::chrono::steady_clock::time_point steadyNow);

    // The uids whose daemon, callbacks and notices are believed: root, and
    // VANTREL_TRUSTED_BUS_UID when set.
    static QSet<uint> trustedUids();

    ~VTRLDaemonManager() override;

    bool event(QEvent* event) override; // runs the daemon's callbacks on this thread

    // ---- Queries ------------------------------------------------------------------------
    // While disconnected, and for a query outside the protocol the daemon granted, each
    // does nothing and answers null at once. A query that fails or is not answered in
    // time answers null.

    // The daemon replaces its database later and tells every client before and after.
    void createNewDatabase();
    // The daemon cleans its database later and tells every client before and after.
    void cleanDatabase();
    // The daemon's list of excluded applications: application paths or process names.
    std::optional<QStringList> excludedApplications();
    void addExcludedApplication(const QString& application);
    void removeExcludedApplication(const QString& application);
    void resetExcludedApplications();
    // The paths of every application the daemon recorded.
    std::optional<QStringList> fetchAllApplications();
    // The files the daemon recorded for the application. With includeFileToAppRelations a
    // daemon that knows the flag answers one map per file ("path", "type" when recorded,
    // "relatedApplications"); without it, or from an older daemon, path strings.
    std::optional<QVariantList> fetchRelatedFilesOfApplicationAtURL(const QUrl& url,
                                                                    bool includeFileToAppRelations);
    // The paths of the applications recorded for the file.
    std::optional<QStringList> fetchRelatedApplicationsOfFileAtURL(const QUrl& url);
    // Records the files (paths) as belonging to the application (a path).
    void assignFiles(const QStringList& files, const QString& toApplication);
    // The running daemon's bundle; null from a daemon that does not answer it.
    std::optional<QUrl> location();
    // The running daemon's Info.plist.
    std::optional<QVariantMap> info();

    // ---- Notices --------------------------------------------------------------------------

    // "VantrelDaemonDidStart": connect(), wake a waiting start(), announce "running".
    void daemonDidStart();
    // "VantrelDaemonDidStop": disconnect(), wake a waiting start(), announce "running".
    // The daemon says so before its process has ended, and "running" holds while the
    // process does: the end of every daemon process is watched, and each end announces
    // "running" again.
    void daemonDidStop();
    // Observes the daemon's start and stop notices (once).
    void registerNotifications();
    void unregisterNotifications();

    // ---- Callbacks (sent by the daemon) -----------------------------------------------------

    // The callback protocol this client names when it connects.
    QString protocolName() const { return QString::fromLatin1(kProtocolName); }
    // Post the local notifications of the same names.
    void daemonWillCleanDatabase();
    void daemonDidCleanDatabase();
    // Nothing.
    void daemonWillCreateNewDatabase();
    void daemonDidCreateNewDatabase();
    // Reads the data as a property list (XML or binary) holding an array of path strings
    // and posts "VantrelDaemonApplicationWereMovedToTrash" with their file URLs; data that
    // is not such a list posts an empty list.
    void applicationsWereMovedToTrash(const QByteArray& data);
    // The running program's bundle, handed to the daemon when connecting.
    QUrl applicationBundleURL() const;

    // ---- Connection ---------------------------------------------------------------------------
    // (These hide QObject's connect() and disconnect(); use QObject:: for those.)

    // Connected to a daemon that granted a query protocol, over a live bus.
    bool isConnected() const;
    // Connects when the logging service is installed and running and its service's owner
    // is trusted; does nothing when connected. Announces "running".
    void connect();
    // Forgets the daemon. Announces "running".
    void disconnect();
    // The query protocol the daemon granted; empty while disconnected.
    QString grantedProtocol() const;

    // ---- Installation (VTRLDaemonManager_Installation.cpp) --------------------------------------

    // The daemon application shipped with the running program: the one that holds the
    // running installer, else the one beside the main application's executable, else the
    // one whose resources hold the preference pane that carries this library. Empty when
    // none is known.
    QUrl daemonBundleURL() const;
    // The same for a running program of that main bundle and a core library in the
    // folder coreBundlePath.
    static QUrl daemonBundleURL(const platform::Bundle& main, const QString& coreBundlePath);
    // The installed daemon application exists.
    bool isApplicationInstalled() const;
    // The installed job file exists.
    bool isLaunchDaemonsServiceInstalled() const;
    // Both of the above.
    bool installed() const;
    // The installed job file reads as a dictionary whose "ProgramArguments" hold the
    // installed executable.
    bool isCurrentVersionRunning() const;
    // installed(), the installed executable runs as a process named "VantrelDaemon", and
    // isCurrentVersionRunning(). A daemon that announced its stop counts until its process
    // has ended.
    bool running() const;
    // Puts the job file in place (replacing one that names another executable), loads
    // it unless running, and waits until startDeadline() for a daemon notice unless
    // running by then. When the job could not be placed or loaded no daemon is coming:
    // it returns at once. Blocks its thread; on the main thread it serves events
    // meanwhile.
    void start();
    // Unloads the job when running, or while systemd would start it at boot (its unit is in
    // place), and removes the job file.
    void stop();
    // Stops a running service, moves what an earlier installation left under /Library to
    // the Linux places (its database with it), copies the shipped application into place,
    // gives the support folder to root (0755), makes the database's folder root's alone
    // (0700), installs the bus policy and asks the bus to read it, starts, and installs
    // the polkit action. One transaction; the first failed step ends it.
    // Without a shipped application, or when the shipped one is the installed one (a
    // pane inside the installed application), the installed application stays and is
    // started again; with none installed either, nothing happens.
    // A shipped application holding a link that leads outside it (an absolute one, or one
    // whose way climbs above the application), or that is itself a link, is refused before
    // anything changes, and the system log says which link.
    void install();
    // disconnect() and stop() in one transaction; then the bus policy (the bus is asked to
    // read its rules again) and the polkit action go, unless a package installed them. The
    // installed application and the database stay.
    void uninstall();
    // installed, and the installed application's CFBundleVersion (as an integer) is lower
    // than the shipped one's.
    bool updateRequired() const;
    // How versions compare here and wherever the system picks the newer of two copies: a
    // text's leading integer (optional blanks and sign, then digits up to the first other
    // character; 0 when there are none), a number as it is, 0 for anything else.
    static qint64 leadingInteger(const QVariant& value);
    // The leading integer of an Info.plist's CFBundleVersion.
    static qint64 bundleVersion(const QVariantMap& infoDictionary);
    // The bundle version of an application, read from its Info.plist each time (a
    // replaced application must not answer from a cache).
    static qint64 bundleVersion(const QUrl& application);
    // uninstall() and install() in one transaction when updateRequired(); else nothing.
    void update();

    // The places, as real paths (mapped through the system root). The folders are where
    // the installation writes; the items are read where they lie, in the system's own
    // layout when only it holds them (platform::systemPlaceItemPath()).
    static QUrl supportFolderURL(); // the installed application's folder
    static QUrl installedApplicationURL();
    static QString installedExecutablePath();
    static QUrl databaseFolderURL();
    static QUrl databaseFileURL();
    static QUrl jobFolderURL();
    static QUrl jobFileURL();
    // The job file shipped in the core library's resources; empty when missing.
    static QUrl shippedJobFileURL();
    // The bus policy and the polkit action's template shipped in the core library's
    // resources (empty when missing), and where the installation puts them.
    static QUrl shippedBusPolicyURL();
    static QUrl shippedPolkitActionTemplateURL();
    static QUrl busPolicyURL();
    static QUrl polkitActionURL();

    // The polkit action for the programs at these absolute paths: the template with
    // "@VANTREL_HELPER_PATH@", "@VANTREL_DISKUTIL_PATH@" and "@VANTREL_MDUTIL_PATH@" filled
    // in. A path must be absolute and hold nothing but ASCII letters, digits, "/", ".",
    // "_", "-", "+" and spaces: anything else (markup, quotes, "@", non-ASCII, control
    // characters) might be read otherwise by the XML or by polkit, and is refused: nullopt,
    // with `why` (may be null) naming the path.
    static std::optional<QByteArray> polkitActionText(const QByteArray& actionTemplate, const QString& helper,
                                                      const QString& diskutil, const QString& mdutil,
                                                      QString* why = nullptr);

signals:
    // "running" may have changed: read running() again. May be emitted on any thread.
    void runningChanged();
    // A daemon notice arrived (wakes a start() that waits on the main thread).
    void daemonNoticeArrived(QPrivateSignal);

private:
    VTRLDaemonManager();

    struct Peer
    {
        QDBusConnection bus{QString()};
        QString daemonName; // the unique name of the service's owner when connected
        QString grantedProtocol;
    };

    Peer peer() const;
    void connectOnMainThread();
    void disconnectOnMainThread();
    void dropServiceWatcher();
    // Unregisters and deletes the callback object, if any.
    void dropClientObject();
    // Sends a query of `protocol` when the daemon granted it and answers the reply's
    // arguments when the reply has the contract's signature.
    std::optional<QVariantList> ask(const char* protocol, const char* member, const QVariantList& arguments);
    void handleCallback(const QDBusMessage& message);
    void serviceOwnerChanged(const QString& service, const QString& oldOwner, const QString& newOwner);
    void wakeWaitingStart();
    quint64 noticeGeneration() const;
    void waitForNotice(quint64 generation);
    bool daemonProcessRuns() const;
    // The processes that run the installed executable as "VantrelDaemon".
    QList<pid_t> daemonProcessIDs() const;
    // Watches the end of every daemon process not yet watched (main thread).
    void watchDaemonProcessesEnd();
    void processWatcherProcessWithIdDidEnd(VTRLProcessWatcher* watcher, pid_t pid) override;
    // The system files of the installation (VTRLDaemonManager_SystemFiles.cpp). Each answers
    // whether its file manager steps succeeded; a file a package installed is left alone.
    bool installBusPolicy();
    bool installPolkitAction();
    void removeSystemFiles();

    mutable std::mutex m_mutex; // guards m_peer
    Peer m_peer;
    // Main thread only: a connect() waiting for the bus, and a count of disconnects, by
    // which such a connect() learns that it was overtaken.
    bool m_connecting = false;
    quint64 m_connectionGeneration = 0;

    std::unique_ptr<platform::DistributedNotificationObserver> m_startObserver;
    std::unique_ptr<platform::DistributedNotificationObserver> m_stopObserver;
    bool m_notificationsRegistered = false;
    QPointer<QDBusServiceWatcher> m_serviceWatcher; // a child of the manager
    std::unique_ptr<VTRLDaemonContractObject> m_clientObject;
    QString m_clientObjectBus; // the bus connection m_clientObject is registered on
    // Main thread only: the daemon processes that are going away, until each has ended.
    std::vector<std::unique_ptr<VTRLProcessWatcher>> m_endingDaemons;

    mutable std::mutex m_waitMutex; // with m_cond: a start() waiting for a notice
    std::condition_variable m_cond;
    quint64 m_noticeGeneration = 0;
};
