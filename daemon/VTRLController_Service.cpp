// The query service on the system bus, and its settings side: the excluded and the
// hidden applications.
#include "daemon/VTRLController.h"

#include "core/daemon/VTRLDaemonContract.h"
#include "core/daemon/VTRLDaemonContractObject.h"
#include "core/daemon/VTRLDaemonPreferences.h"

#include "core/Classes/Additions/StringAdditions.h"

#include "platform/bus/SystemBus.h"
#include "platform/fs/OwnerFileSystemIds.h"
#include "platform/plist/Bundle.h"
#include "platform/proc/ConsoleUser.h"
#include "platform/proc/MainQueue.h"
#include "platform/proc/UserDatabase.h"
#include "platform/proc/WorkEvent.h"
#include "platform/system/SystemLog.h"

#include "daemon/VTRLCallerUids.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The last component of a stored path (a bare name is its own).
QString lastPathComponent(const QString& path)
{
    const QStringList components = StringAdditions::pathComponents(path);
    return components.isEmpty() ? path : components.last();
}

} // namespace

// The installed daemon is written as the system path it has on every machine: the list
// is data in the user's settings, and only its last components are compared.
const QStringList VTRLController::kDefaultExcludedApplications{
    QStringLiteral("/usr/local/lib/vantrel/VantrelDaemon.app"),
    QStringLiteral("/Applications/Utilities/Disk Utility.app"),
    QStringLiteral("/Applications/SuperDuper!.app"),
    QStringLiteral("/Applications/Carbon Copy Cloner.app"),
    QStringLiteral("/System/Library/CoreServices/backupd"),
    QStringLiteral("/usr/sbin/configd"),
    QStringLiteral("/System/Library/CoreServices/backupd.bundle/Contents/Resources/backupd-helper"),
    QStringLiteral("/System/Library/CoreServices/coreservicesd"),
    QStringLiteral("/usr/sbin/cupsd"),
    QStringLiteral("/usr/sbin/DirectoryService"),
    QStringLiteral("/System/Library/Frameworks/CoreServices.framework/Versions/A/Frameworks/"
                   "CarbonCore.framework/Versions/A/Support/fseventsd"),
    QStringLiteral("/System/Library/CoreServices/loginwindow.app"),
    QStringLiteral("/System/Library/Frameworks/CoreServices.framework/Versions/A/Frameworks/"
                   "Metadata.framework/Versions/A/Support/mdworker"),
    QStringLiteral("/System/Library/Frameworks/CoreMIDIServer.framework/MIDIServer"),
    QStringLiteral("/usr/sbin/newsyslog"),
    QStringLiteral("/usr/sbin/nmbd"),
    QStringLiteral("/usr/sbin/ntpd"),
    QStringLiteral("/System/Library/Frameworks/QuickLook.framework/Versions/A/Resources/quicklookd.app"),
    QStringLiteral("/System/Library/CoreServices/ReportCrash"),
    QStringLiteral("/usr/sbin/securityd"),
    QStringLiteral("/usr/sbin/syslogd"),
    QStringLiteral("/usr/sbin/notifyd"),
    QStringLiteral(
        "/System/Library/PrivateFrameworks/DMNotification.framework/Versions/A/Resources/dmnotifyd"),
    QStringLiteral("/System/Library/CoreServices/Spotlight.app"),
    QStringLiteral("/System/Library/CoreServices/System Events.app"),
    QStringLiteral("/usr/sbin/cupsd"),
    QStringLiteral("/usr/sbin/spindump"),
    QStringLiteral("/usr/sbin/winbindd"),
    QStringLiteral("/usr/sbin/mDNSResponder"),
    QStringLiteral("/Developer/Applications/Interface Builder.app"),
    QStringLiteral("/Applications/Time Machine.app"),
    QStringLiteral("/Applications/Utilities/Keychain Access.app"),
    QStringLiteral("/usr/sbin/blued"),
    QStringLiteral("/sbin/dynamic_pager"),
    QStringLiteral("/usr/sbin/kextcache"),
    QStringLiteral("/System/Library/CoreServices/NetAuthAgent.app"),
    QStringLiteral("/usr/bin/mdimport"),
    QStringLiteral("/sbin/shutdown"),
    QStringLiteral("/System/Library/CoreServices/Software Update.app"),
    QStringLiteral("/System/Library/PrivateFrameworks/DotMacSyncManager.framework/Versions/A/Resources/"
                   "DotMacSyncHelper.app"),
    QStringLiteral("/System/Library/Frameworks/PubSub.framework/Versions/A/Resources/PubSubAgent.app"),
    QStringLiteral("/System/Library/Frameworks/ApplicationServices.framework/Versions/A/Frameworks/"
                   "ATS.framework/Versions/A/Support/ATSServer"),
    QStringLiteral("/System/Library/PrivateFrameworks/DiskImages.framework/Versions/A/Resources/hdiejectd"),
    QStringLiteral(
        "/System/Library/Frameworks/CalendarStore.framework/Versions/A/Resources/iCalExternalSync"),
    QStringLiteral("/System/Library/PrivateFrameworks/DotMacSyncManager.framework/Versions/A/Resources/"
                   "dotmacsyncui.app"),
    QStringLiteral("/System/Library/PrivateFrameworks/Admin.framework/Versions/A/Resources/activateSettings"),
    QStringLiteral("/usr/libexec/dirhelper"),
    QStringLiteral("/usr/libexec/firmwaresyncd"),
    QStringLiteral(
        "/System/Library/PrivateFrameworks/FamilyControls.framework/Versions/A/Resources/parentalcontrolsd"),
    QStringLiteral("/System/Library/Frameworks/ApplicationServices.framework/Versions/A/Frameworks/"
                   "CoreGraphics.framework/Versions/A/Resources/WindowServer"),
    QStringLiteral("/System/Library/Frameworks/SyncServices.framework/Versions/A/Resources/SyncServer.app"),
    QStringLiteral("/System/Library/PrivateFrameworks/SyncServicesUI.framework/Versions/A/Resources/Conflict "
                   "Resolver.app"),
    QStringLiteral("/System/Library/PrivateFrameworks/Install.framework/Versions/A/Resources/installdb"),
    QStringLiteral(
        "/System/Library/PrivateFrameworks/DiskImages.framework/Versions/A/Resources/diskimages-helper"),
    QStringLiteral("/System/Library/CoreServices/SystemUIServer.app"),
    QStringLiteral("/usr/libexec/kextd"),
    QStringLiteral("/usr/libexec/airportd"),
    QStringLiteral("/usr/libexec/service_helper"),
    QStringLiteral("/usr/libexec/samba/synchronize-preferences"),
    QStringLiteral("/usr/bin/update_dyld_shared_cache"),
    QStringLiteral("/System/Library/Frameworks/CoreServices.framework/Versions/A/Frameworks/"
                   "Metadata.framework/Versions/A/Support/mds"),
    QStringLiteral("/usr/sbin/aslmanager"),
    QStringLiteral("/usr/sbin/UserEventAgent"),
    QStringLiteral("trustevaluationagent"),
};

const QStringList VTRLController::kHiddenApplications{
    QStringLiteral("AppleFileServer"),
    QStringLiteral("AddressBookManager.app"),
    QStringLiteral("AddressBookSync.app"),
    QStringLiteral("Archive Utility.app"),
    QStringLiteral("StuffIt Expander.app"),
    QStringLiteral("PreferenceSyncClient.app"),
    QStringLiteral("LaunchCFMApp"),
    QStringLiteral("dotmacsyncclient"),
    QStringLiteral("Finder.app"),
    QStringLiteral("Dock.app"),
    QStringLiteral("usbmuxd"),
    QStringLiteral("smbd"),
    QStringLiteral("Terminal.app"),
    QStringLiteral("Terminal"),
    QStringLiteral("Vantrel.app"),
    QStringLiteral("Locum"),
    QStringLiteral("pbs"),
    QStringLiteral("sh"),
    QStringLiteral("tcsh"),
    QStringLiteral("launchctl"),
    QStringLiteral("SystemStarter"),
    QStringLiteral("DiskImages UI Agent.app"),
    QStringLiteral("diskarbitrationd"),
    QStringLiteral("screencapture"),
    QStringLiteral("iCal Helper.app"),
    QStringLiteral("iChatAgent.app"),
    QStringLiteral("coreaudiod"),
    QStringLiteral("gssd"),
    QStringLiteral("Image Capture Extension.app"),
    QStringLiteral("PTPCamera.app"),
    QStringLiteral("kerberosautoconfig"),
    QStringLiteral("pvsnatd"),
    QStringLiteral("ssh-agent"),
    QStringLiteral("CoreServiceUIAgent.app"),
    QStringLiteral("FileSyncAgent.app"),
    QStringLiteral("Xcode.app"),
    QStringLiteral("Front Row.app"),
    QStringLiteral("Installer.app"),
    QStringLiteral("installer"),
    QStringLiteral("ScreenSaverEngine.app"),
    QStringLiteral("SCHelper"),
    QStringLiteral("UserNotificationCenter.app"),
    QStringLiteral("Jar Launcher.app"),
    QStringLiteral("JavaApplicationStub"),
    QStringLiteral("Keychain Scripting.app"),
    QStringLiteral("AirPort Base Station Agent.app"),
    QStringLiteral("bash"),
    QStringLiteral("DiskImageMounter.app"),
    QStringLiteral("Help Viewer.app"),
    QStringLiteral("docsetinstalld"),
    QStringLiteral("dynamic_pager"),
    QStringLiteral("ibtool"),
    QStringLiteral("kextcache"),
    QStringLiteral("SpeechFeedbackWindow.app"),
    QStringLiteral("SpeechRecognitionServer.app"),
    QStringLiteral("SystemUIServer.app"),
    QStringLiteral("Problem Reporter.app"),
    QStringLiteral("AppleFileServer.app"),
    QStringLiteral("SecurityAgent.app"),
    QStringLiteral("powerpc-apple-darwin8-gcc-4.0.1"),
    QStringLiteral("powerpc-apple-darwin9-gcc-4.0.1"),
    QStringLiteral("SyndicationAgent.app"),
    QStringLiteral("LAServer.app"),
    QStringLiteral("AppleMobileDeviceHelper.app"),
    QStringLiteral("CCacheServer.app"),
    QStringLiteral("Alert.app"),
    QStringLiteral("AppleMobileSync.app"),
    QStringLiteral("ARDAgent.app"),
    QStringLiteral("System Profiler.app"),
    QStringLiteral("System Preferences.app"),
};

void VTRLController::loadExcludedApplications()
{
    const QString key = QString::fromLatin1(VTRLDaemonPreferences::kExcludedApplicationsKey);
    const QVariant stored = VTRLDaemonPreferences::objectForKey(key);
    QStringList applications;
    if (!stored.isValid()) {
        applications = kDefaultExcludedApplications;
        // Stored for the clients to show and change; when that fails the daemon still
        // keeps its own defaults, so its own writes stay unrecorded.
        VTRLDaemonPreferences::setObject(applications, key);
    } else if (stored.typeId() == QMetaType::QVariantList || stored.typeId() == QMetaType::QStringList) {
        for (const QVariant& application : stored.toList()) {
            if (application.typeId() == QMetaType::QString)
                applications.append(application.toString());
        }
    } else {
        // Something else is stored under the key: kept as it is, the defaults serve.
        applications = kDefaultExcludedApplications;
    }
    const std::lock_guard lock(excludedApplicationsLock);
    excludedApplications.clear();
    for (const QString& application : applications)
        excludedApplications.insert(lastPathComponent(application));
}

void VTRLController::loadHiddenApplications()
{
    hiddenApplications = QSet<QString>(kHiddenApplications.cbegin(), kHiddenApplications.cend());
}

QSet<QString> VTRLController::excludedApplicationNames()
{
    const std::lock_guard lock(excludedApplicationsLock);
    return excludedApplications;
}

void VTRLController::storeExcludedApplications(const QStringList& applications)
{
    // Written as the console user (the store's own rule); the daemon filters by what it
    // was told even when the write fails.
    VTRLDaemonPreferences::setObject(applications,
                                     QString::fromLatin1(VTRLDaemonPreferences::kExcludedApplicationsKey));
    const std::lock_guard lock(excludedApplicationsLock);
    excludedApplications.clear();
    for (const QString& application : applications)
        excludedApplications.insert(lastPathComponent(application));
}

QStringList VTRLController::storedExcludedApplications()
{
    const QVariant stored = VTRLDaemonPreferences::objectForKey(
        QString::fromLatin1(VTRLDaemonPreferences::kExcludedApplicationsKey));
    QStringList applications;
    if (stored.typeId() == QMetaType::QVariantList || stored.typeId() == QMetaType::QStringList) {
        for (const QVariant& application : stored.toList()) {
            if (application.typeId() == QMetaType::QString)
                applications.append(application.toString());
        }
    }
    return applications;
}

void VTRLController::addExcludedApplication(const QString& application)
{
    QStringList applications = storedExcludedApplications();
    if (!applications.contains(application))
        applications.append(application);
    storeExcludedApplications(applications);
}

void VTRLController::removeExcludedApplication(const QString& application)
{
    QStringList applications = storedExcludedApplications();
    applications.removeAll(application);
    storeExcludedApplications(applications);
}

void VTRLController::resetExcludedApplications()
{
    VTRLDaemonPreferences::setObject(QVariant(),
                                     QString::fromLatin1(VTRLDaemonPreferences::kExcludedApplicationsKey));
    loadExcludedApplications();
}

QString VTRLController::location() const
{
    return platform::Bundle::main().bundlePath();
}

QVariantMap VTRLController::info() const
{
    return platform::Bundle::main().infoDictionary();
}

// ---- The service ---------------------------------------------------------------------------------

namespace {

namespace Contract = VTRLDaemonContract;
namespace Member = VTRLDaemonContract::Member;

QString text(const char* s)
{
    return QString::fromLatin1(s);
}

// The client callbacks of the database hooks.
const char* callbackOfHook(const char* hook)
{
    static const std::pair<const char*, const char*> pairs[] = {
        {VTRLController::kWillCreateNewDatabase, Member::kDaemonWillCreateNewDatabase},
        {VTRLController::kDidCreateNewDatabase, Member::kDaemonDidCreateNewDatabase},
        {VTRLController::kWillCleanDatabase, Member::kDaemonWillCleanDatabase},
        {VTRLController::kDidCleanDatabase, Member::kDaemonDidCleanDatabase},
    };
    for (const auto& [name, member] : pairs) {
        if (qstrcmp(name, hook) == 0)
            return member;
    }
    return nullptr;
}

QDBusMessage refusal(const QDBusMessage& message, QDBusError::ErrorType type, const QString& why)
{
    return message.createErrorReply(type, QStringLiteral("%1 is refused: %2").arg(message.member(), why));
}

QDBusMessage accessDenied(const QDBusMessage& message, const QString& why)
{
    return refusal(message, QDBusError::AccessDenied, why);
}

// What is wrong with one path argument; empty when nothing is.
QString pathFault(const QString& path, bool absolute)
{
    // A UTF-16 unit is at least one byte of UTF-8: a longer text is too long unencoded.
    if (path.size() > VTRLController::kMaxPathBytes || path.toUtf8().size() > VTRLController::kMaxPathBytes)
        return QStringLiteral("a path is longer than %1 bytes").arg(VTRLController::kMaxPathBytes);
    if (path.contains(QChar(u'\0')))
        return QStringLiteral("a path holds a NUL");
    if (!path.isValidUtf16())
        return QStringLiteral("a path is not valid UTF-8");
    if (absolute && !path.startsWith(u'/'))
        return QStringLiteral("a path is not absolute");
    return {};
}

// What a caller is told of the record, which holds the paths of every user's files: only
// the paths it could find itself, that is whose folders on the way it may search and whose
// own folder it may list (a folder it may search but not list, such as a sticky drop folder
// of mode 1733, keeps its entries' names from everyone but their owners). The kernel
// decides, walking each path's folder with the caller's own ids (this thread takes them as
// file-system ids while it looks); root is told everything. Each folder is walked once per
// answer, so a long answer costs one walk per folder.
class CallerView
{
public:
    // The caller's uid as the bus named it.
    explicit CallerView(uid_t uid) : m_uid(uid)
    {
        if (uid != 0) {
            const std::optional<platform::UserDatabase::User> user = platform::UserDatabase::userWithID(uid);
            m_gid = user ? user->gid : platform::kNoGroup;
        }
    }

    // The first of the paths that the caller could not open itself for reading (searching
    // every folder on the way, reading the item at its end), or that is no plain absolute
    // path; null when there is none. Root reaches every path.
    QString firstOutOfReach(const QStringList& paths)
    {
        if (m_uid == 0)
            return {};
        const platform::OwnerFileSystemIds ids(m_uid, m_gid);
        for (const QString& path : paths) {
            if (!ids.ok() || !isPlain(path) ||
                ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), R_OK, AT_EACCESS) != 0)
                return path;
        }
        return {};
    }

    // Whether the caller may be told of the path, so also of what the record holds about it.
    bool reaches(const QString& path)
    {
        if (m_uid == 0)
            return true;
        const platform::OwnerFileSystemIds ids(m_uid, m_gid);
        return ids.ok() && reachable(path);
    }

    // The paths the caller may be told, in their order.
    QStringList paths(const QStringList& paths)
    {
        if (m_uid == 0)
            return paths;
        const platform::OwnerFileSystemIds ids(m_uid, m_gid);
        if (!ids.ok())
            return {};
        QStringList kept;
        for (const QString& path : paths) {
            if (reachable(path))
                kept.append(path);
        }
        return kept;
    }

    // The file maps ("path", "relatedApplications", …) whose path the caller may be told,
    // each with the related applications it may be told, in their order.
    QVariantList files(const QVariantList& files)
    {
        if (m_uid == 0)
            return files;
        const platform::OwnerFileSystemIds ids(m_uid, m_gid);
        if (!ids.ok())
            return {};
        const QString pathKey = QString::fromLatin1(VTRLDaemonContract::kPathKey);
        const QString relatedKey = QString::fromLatin1(VTRLDaemonContract::kRelatedApplicationsKey);
        QVariantList kept;
        for (const QVariant& file : files) {
            QVariantMap map = file.toMap();
            if (!reachable(map.value(pathKey).toString()))
                continue;
            QStringList related;
            for (const QString& application : map.value(relatedKey).toStringList()) {
                if (reachable(application))
                    related.append(application);
            }
            map.insert(relatedKey, related);
            kept.append(map);
        }
        return kept;
    }

private:
    // Under the caller's ids.
    bool reachable(const QString& path)
    {
        // A bare name (a hidden application's) names no folder of anyone's.
        if (!path.startsWith(u'/'))
            return true;
        if (!isPlain(path))
            return false;
        const QString folder = path.left(std::max<qsizetype>(path.lastIndexOf(u'/'), 1));
        const auto known = m_folders.constFind(folder);
        if (known != m_folders.cend())
            return *known;
        // "<folder>/." is looked up inside the folder: the walk needs search permission on
        // every folder up to and including it, and then the folder is to be listed. A folder
        // that is gone (or no folder) was reached as far as it goes; a refusal anywhere on the
        // way, or of the listing, hides the path.
        struct stat status;
        const QByteArray inside = QFile::encodeName(folder) + "/.";
        bool reached;
        if (::stat(inside.constData(), &status) == 0)
            reached = ::faccessat(AT_FDCWD, inside.constData(), R_OK, AT_EACCESS) == 0;
        else
            reached = errno == ENOENT || errno == ENOTDIR;
        m_folders.insert(folder, reached);
        return reached;
    }

    // An absolute path without "." or ".." components: one that climbs back could hide the
    // folders it passes through from a walk of its folders.
    static bool isPlain(const QString& path)
    {
        return path.startsWith(u'/') && !path.contains(QLatin1String("/./")) &&
               !path.contains(QLatin1String("/../")) && !path.endsWith(QLatin1String("/.")) &&
               !path.endsWith(QLatin1String("/.."));
    }

    uid_t m_uid;
    gid_t m_gid = 0;
    QHash<QString, bool> m_folders; // folder -> reached
};

} // namespace

// The members' arguments that are paths (or names in their place), and whether they must be
// absolute: those that a call records.
QString VTRLController::pathArgumentsFault(const QString& member, const QVariantList& arguments)
{
    struct PathArgument
    {
        const char* member;
        int index;
        bool list;
        bool absolute;
    };
    static const PathArgument pathArguments[] = {
        {Member::kCreateProxyForClient, 1, false, false},
        {Member::kAddExcludedApplication, 0, false, false},
        {Member::kRemoveExcludedApplication, 0, false, false},
        {Member::kFetchRelatedFilesOfApplicationAtPath, 0, false, false},
        {Member::kFetchRelatedApplicationsOfFileAtPath, 0, false, false},
        {Member::kAssignFilesToApplication, 0, true, true},
        {Member::kAssignFilesToApplication, 1, false, true},
        {Member::kFetchRelatedFilesOfApplicationAtPathIncludeFileToAppRelations, 0, false, false},
        {Member::kTrashWindowDidSelectApplicationsForDeletion, 0, true, false},
    };
    for (const PathArgument& argument : pathArguments) {
        if (member != QLatin1String(argument.member))
            continue;
        const QVariant value = arguments.value(argument.index);
        const QStringList paths = argument.list ? value.toStringList() : QStringList{value.toString()};
        if (paths.size() > kMaxPathsPerCall)
            return QStringLiteral("more than %1 paths").arg(kMaxPathsPerCall);
        for (const QString& path : paths) {
            if (const QString fault = pathFault(path, argument.absolute); !fault.isEmpty())
                return fault;
        }
    }
    return {};
}

struct VTRLController::CallGate
{
    std::mutex lock;
    VTRLController* controller = nullptr; // null once the service closed
    // On the service's thread: the callers' uids, and the hand-back of memory after a flood.
    VTRLCallerUids* uids = nullptr;
    QTimer* trim = nullptr;
    quint64 dropped = 0;           // calls dropped since the service started
    quint64 droppedAtLastLook = 0; // ... when the trim timer last looked

    // Queues the call for the main thread, with the caller's uid.
    void pass(const QDBusMessage& message, uid_t caller)
    {
        const std::lock_guard guard(lock);
        if (controller)
            platform::WorkEvent::post(
                controller, [served = controller, message, caller] { served->serveCall(message, caller); });
    }
    bool isRegistered(const QString& name)
    {
        const std::lock_guard guard(lock);
        return controller && controller->clientNamed(name);
    }
    // Ends the record of a client, as the main thread does: after every call of it this thread
    // has handed over (a registration may still be on its way to the main thread).
    void forget(const QString& name)
    {
        const std::lock_guard guard(lock);
        if (controller)
            platform::WorkEvent::post(controller,
                                      [served = controller, name] { served->removeClient(name); });
    }
    // A call dropped unanswered: once calls stop coming, the memory the flood of them took is
    // handed back to the system (the allocator keeps freed memory for the process otherwise).
    void noteDropped()
    {
        ++dropped;
        if (trim && !trim->isActive())
            trim->start();
    }
    void lookAfterFlood()
    {
        if (dropped != droppedAtLastLook) {
            droppedAtLastLook = dropped;
            trim->start(); // still coming
            return;
        }
        ::malloc_trim(0);
    }
    void close()
    {
        const std::lock_guard guard(lock);
        controller = nullptr;
    }
};

void VTRLController::admitCall(const std::shared_ptr<CallGate>& gate, const QDBusMessage& message,
                               const QDBusConnection& bus)
{
    // The contract object let only the document's members with their arguments through.
    if (!Contract::method(text(Contract::kObjectPath), message.interface(), message.member()) || !gate->uids)
        return;
    // Every call waits for its caller's uid, which the bus is asked once per connection; then
    // it is judged, still on this thread.
    gate->uids->ask(message.service(), [gate, message, bus](VTRLCallerUids::Verdict verdict, uid_t uid) {
        admitCallOf(gate, message, bus, verdict, uid);
    });
}

void VTRLController::admitCallOf(const std::shared_ptr<CallGate>& gate, const QDBusMessage& message,
                                 const QDBusConnection& bus, VTRLCallerUids::Verdict verdict, uid_t uid)
{
    const std::optional<Contract::Method> method =
        Contract::method(text(Contract::kObjectPath), message.interface(), message.member());
    if (!method)
        return;
    const auto refuse = [message, bus](QDBusError::ErrorType type, const QString& why) {
        if (message.isReplyRequired())
            bus.send(refusal(message, type, why));
    };
    const QString name = message.service();
    const bool registration = method->name == text(Member::kCreateProxyForClient);
    const bool trashWindow = method->interface == Contract::interfaceName(text(Contract::kTrashWindowClient));
    switch (verdict) {
    case VTRLCallerUids::Verdict::Known:
        break;
    case VTRLCallerUids::Verdict::Busy:
        // Callers the bus is being asked about are many at once: the caller may try again.
        return refuse(QDBusError::LimitsExceeded, QStringLiteral("too many new callers at once"));
    case VTRLCallerUids::Verdict::Gone:
    case VTRLCallerUids::Verdict::TooMany:
        return gate->noteDropped();
    }

    if (!isServedUid(uid)) {
        // A client registered while its user was served is told, every time. Anyone else is
        // told once; its further calls are dropped as they come, at no cost but their arrival.
        const bool registered = gate->isRegistered(name);
        if (!registered && !gate->uids->takeFirstRefusal(name))
            return gate->noteDropped();
        if (!registration)
            return refuse(QDBusError::AccessDenied,
                          QStringLiteral("only root and the console user are served"));
        // A refused registration grants nothing and ends what the caller had.
        if (message.isReplyRequired())
            bus.send(message.createReply(QString()));
        return gate->forget(name);
    }
    const QString fault = pathArgumentsFault(method->name, message.arguments());
    if (!registration && !trashWindow && !gate->isRegistered(name))
        return refuse(QDBusError::AccessDenied, QStringLiteral("not a registered client"));
    if (!fault.isEmpty())
        return refuse(QDBusError::InvalidArgs, fault);
    gate->pass(message, uid);
}

bool VTRLController::event(QEvent* event)
{
    return platform::WorkEvent::handle(event) || QObject::event(event);
}

bool VTRLController::isServedUid(uid_t uid)
{
    return uid == 0 || uid == platform::consoleUserID();
}

bool VTRLController::establishConnection()
{
    if (connection)
        return true;
    QDBusConnection bus = platform::systemBus();
    if (!bus.isConnected()) {
        platform::systemLog(QStringLiteral("VantrelDaemon: no system bus; the service is not offered"));
        return false;
    }
    const QString objectPath = text(Contract::kObjectPath);
    // Calls arrive on a thread of the service's own, where they are checked against the
    // contract, the callers and the bounds; what passes is served here, one at a time. Who is
    // refused is answered there, whatever the main thread is doing.
    auto gate = std::make_shared<CallGate>();
    gate->controller = this;
    auto object = std::make_unique<VTRLDaemonContractObject>(
        objectPath, VTRLDaemonContractObject::Replies::ByHandler,
        [gate](const QDBusMessage& message, const QDBusConnection& caller) {
            admitCall(gate, message, caller);
        });
    // The callers' uids and the trim after a flood live with the object, on its thread.
    gate->uids = new VTRLCallerUids(bus, object.get());
    gate->uids->setOnGone([gate](const QString& name) { gate->forget(name); });
    gate->trim = new QTimer(gate->uids);
    gate->trim->setSingleShot(true);
    gate->trim->setInterval(kFloodTrimDelay);
    QObject::connect(gate->trim, &QTimer::timeout, gate->uids, [gate] { gate->lookAfterFlood(); });
    auto thread = std::make_unique<QThread>();
    thread->setObjectName(QStringLiteral("VantrelDaemonService"));
    object->moveToThread(thread.get());
    // Before any call: the callers' going is heard from the first one on.
    QMetaObject::invokeMethod(gate->uids, &VTRLCallerUids::start, Qt::QueuedConnection);
    thread->start();
    const auto stop = [&gate, &object, &thread] {
        gate->close();
        object->detach();
        // Ended on its thread with what it still owns, when that thread ends.
        object.release()->deleteLater();
        thread->quit();
        thread->wait();
    };
    if (!bus.registerVirtualObject(objectPath, object.get(), QDBusConnection::SingleNode)) {
        stop();
        platform::systemLog(QStringLiteral("VantrelDaemon: cannot serve %1").arg(objectPath));
        return false;
    }
    const QString service = text(Contract::kServiceName);
    bool owned = false;
    platform::MainQueue::runOffMainThread([&] {
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
            bus.interface()->registerService(service, QDBusConnectionInterface::DontQueueService);
        owned = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    });
    // The wait for the bus serves events: a shutdown may have run meanwhile, which found no
    // service to close. It is undone here.
    if (!owned || m_shutDown) {
        if (owned)
            platform::MainQueue::runOffMainThread(
                [&bus, &service] { bus.interface()->unregisterService(service); });
        bus.unregisterObject(objectPath);
        stop();
        if (!owned)
            platform::systemLog(
                QStringLiteral("VantrelDaemon: cannot own %1; the service is not offered").arg(service));
        return false;
    }
    connection = bus;
    m_callGate = std::move(gate);
    m_serviceObject = std::move(object);
    m_serviceThread = std::move(thread);
    setDatabaseHooks([this](const char* hook) {
        if (const char* member = callbackOfHook(hook))
            callClients(member);
    });
    return true;
}

void VTRLController::closeConnection()
{
    if (!connection)
        return;
    QDBusConnection bus = *connection;
    connection.reset();
    setDatabaseHooks(nullptr);
    // No call is handed over from here on, nor is an answer about a caller that comes later.
    m_callGate->close();
    m_callGate.reset();
    m_serviceObject->detach();
    bus.unregisterObject(text(Contract::kObjectPath));
    m_serviceObject.release()->deleteLater();
    m_serviceThread->quit();
    m_serviceThread->wait();
    m_serviceThread.reset();
    {
        const std::lock_guard lock(clientConnectionsLock);
        clientConnections.clear();
    }
    // Released before the stop notice goes out, so a client that reacts to it finds the
    // name free.
    platform::MainQueue::runOffMainThread(
        [&bus] { bus.interface()->unregisterService(text(Contract::kServiceName)); });
}

void VTRLController::answerCall(const QDBusMessage& message, const QDBusMessage& reply)
{
    if (connection && message.isReplyRequired())
        connection->send(reply);
}

std::shared_ptr<VTRLClientInfo> VTRLController::clientNamed(const QString& name)
{
    const std::lock_guard lock(clientConnectionsLock);
    const auto found = std::find_if(clientConnections.cbegin(), clientConnections.cend(),
                                    [&name](const auto& client) { return client->connection() == name; });
    return found == clientConnections.cend() ? nullptr : *found;
}

void VTRLController::removeClient(const QString& name)
{
    const std::lock_guard lock(clientConnectionsLock);
    std::erase_if(clientConnections, [&name](const auto& client) { return client->connection() == name; });
}

QStringList VTRLController::clientNames()
{
    const std::lock_guard lock(clientConnectionsLock);
    QStringList names;
    for (const auto& client : clientConnections)
        names.append(client->connection());
    return names;
}

void VTRLController::createProxyForClient(const QDBusMessage& message, uid_t caller)
{
    const QString name = message.service();
    const QString protocolName = message.arguments().value(0).toString();
    const QString bundle = message.arguments().value(1).toString();
    const QString granted = Contract::grantedProtocolForCallbackProtocol(protocolName);
    if (granted.isEmpty() || !connection) {
        removeClient(name);
        return answerCall(message, message.createReply(QString()));
    }
    // The caller's going, heard where its uid was asked, ends the record it makes here: that
    // news comes after this call, as the bus sent it after the call.
    {
        const std::lock_guard lock(clientConnectionsLock);
        auto found = std::find_if(clientConnections.begin(), clientConnections.end(),
                                  [&name](const auto& client) { return client->connection() == name; });
        std::shared_ptr<VTRLClientInfo> client =
            found != clientConnections.end()
                ? *found
                : clientConnections.emplace_back(std::make_shared<VTRLClientInfo>(name, caller));
        client->setClientProtocolName(protocolName);
        client->setServerProtocolName(granted);
        client->setApplicationBundleURL(bundle);
    }
    answerCall(message, message.createReply(granted));
    // The main application started for trashed applications has come: the trash window may
    // end. Another client (a settings pane) takes nothing over.
    if (notifyTrashWindow.load()) {
        const std::shared_ptr<VTRLClientInfo> client = clientNamed(name);
        if (client && clientTakesTrashedApplications(*client) && notifyTrashWindow.exchange(false))
            tellTrashWindow(Member::kVantrelDidLaunch);
    }
}

void VTRLController::serveCall(const QDBusMessage& message, uid_t caller)
{
    if (!connection)
        return;
    // The contract object let only the document's members with their arguments through.
    const std::optional<Contract::Method> method =
        Contract::method(text(Contract::kObjectPath), message.interface(), message.member());
    if (!method)
        return;
    const QString member = method->name;
    if (member == text(Member::kCreateProxyForClient))
        return createProxyForClient(message, caller);
    // The trash window is no client: its one member is checked against the window's owner.
    if (method->interface == Contract::interfaceName(text(Contract::kTrashWindowClient)))
        return serveTrashWindowAnswer(message);

    // Who may call what: a registered client, whose uid (from the bus) is root's or the
    // console user's now, within the protocol it was granted.
    const std::shared_ptr<VTRLClientInfo> client = clientNamed(message.service());
    if (!client)
        return answerCall(message, accessDenied(message, QStringLiteral("not a registered client")));
    if (!isServedUid(client->uid()))
        return answerCall(message,
                          accessDenied(message, QStringLiteral("only root and the console user are served")));
    if (!Contract::grants(client->serverProtocolName(), Contract::protocolOfInterface(method->interface)))
        return answerCall(
            message, accessDenied(message, QStringLiteral("not in %1").arg(client->serverProtocolName())));

    const QVariantList arguments = message.arguments();
    QDBusMessage reply = message.createReply();
    if (member == text(Member::kCreateNewDatabase)) {
        createNewDatabase();
    } else if (member == text(Member::kCleanDatabase)) {
        cleanDatabase();
    } else if (member == text(Member::kExcludedApplications)) {
        reply << storedExcludedApplications();
    } else if (member == text(Member::kAddExcludedApplication)) {
        addExcludedApplication(arguments.value(0).toString());
    } else if (member == text(Member::kRemoveExcludedApplication)) {
        removeExcludedApplication(arguments.value(0).toString());
    } else if (member == text(Member::kResetExcludedApplications)) {
        resetExcludedApplications();
    } else if (member == text(Member::kFetchAllApplications)) {
        reply << CallerView(client->uid()).paths(fetchAllApplications(client->uid()));
    } else if (member == text(Member::kFetchRelatedFilesOfApplicationAtPath)) {
        // Asking about a path the caller cannot reach learns nothing of it either.
        CallerView view(client->uid());
        const QString application = arguments.value(0).toString();
        reply << Contract::dictionaryArray(
            view.reaches(application)
                ? view.files(fetchRelatedFilesOfApplicationAtPath(application, client->uid()))
                : QVariantList());
    } else if (member == text(Member::kFetchRelatedApplicationsOfFileAtPath)) {
        CallerView view(client->uid());
        const QString file = arguments.value(0).toString();
        reply << (view.reaches(file) ? view.paths(fetchRelatedApplicationsOfFileAtPath(file, client->uid()))
                                     : QStringList());
    } else if (member == text(Member::kAssignFilesToApplication)) {
        const QStringList files = arguments.value(0).toStringList();
        const QString application = arguments.value(1).toString();
        // Only what the caller could open itself is its to assign: another user's private file
        // never becomes the caller's application's.
        if (const QString out = CallerView(client->uid()).firstOutOfReach(files); !out.isNull())
            return answerCall(
                message, accessDenied(message, QStringLiteral("%1 is out of the caller's reach").arg(out)));
        if (!assignFiles(files, application, client->uid()))
            return answerCall(
                message,
                hasRoomFor(client->uid())
                    ? refusal(message, QDBusError::Failed, QStringLiteral("the record cannot be written"))
                    : refusal(message, QDBusError::LimitsExceeded,
                              QStringLiteral("the record is full (%1 bytes, %2 for this user)")
                                  .arg(maxDatabaseBytes())
                                  .arg(shareOfUid(client->uid()))));
    } else if (member == text(Member::kFetchRelatedFilesOfApplicationAtPathIncludeFileToAppRelations)) {
        const bool relations = arguments.value(1).toBool();
        CallerView view(client->uid());
        const QString application = arguments.value(0).toString();
        const QVariantList files =
            view.reaches(application)
                ? fetchRelatedFilesOfApplicationAtPath(application, relations, client->uid())
                : QVariantList();
        if (relations) {
            reply << QVariant::fromValue(QDBusVariant(Contract::dictionaryArray(view.files(files))));
        } else {
            QStringList paths;
            for (const QVariant& file : files)
                paths.append(file.toString());
            reply << QVariant::fromValue(QDBusVariant(view.paths(paths)));
        }
    } else if (member == text(Member::kLocation)) {
        reply << location();
    } else if (member == text(Member::kInfo)) {
        reply << Contract::busValue(info()).toMap();
    }
    answerCall(message, reply);
}

void VTRLController::callClients(const char* member, const QVariantList& arguments)
{
    if (!connection)
        return;
    // A lost connection lost every client with it.
    if (!connection->isConnected()) {
        const std::lock_guard lock(clientConnectionsLock);
        clientConnections.clear();
        return;
    }
    // One-way calls: the daemon never waits for a client, so a client that does not
    // answer holds nobody up.
    std::vector<std::shared_ptr<VTRLClientInfo>> clients;
    {
        const std::lock_guard lock(clientConnectionsLock);
        clients = clientConnections;
    }
    for (const auto& client : clients)
        callClient(client->connection(), member, arguments);
}

void VTRLController::callClient(const QString& client, const char* member,
                                const QVariantList& arguments) const
{
    sendOneWay(client, text(Contract::kClientObjectPath), member, arguments, text(Contract::kDaemonDocument));
}

void VTRLController::sendOneWay(const QString& destination, const QString& objectPath, const char* member,
                                const QVariantList& arguments, const QString& document)
{
    const std::optional<Contract::Method> method =
        Contract::method(objectPath, QString(), text(member), document);
    if (!method)
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(destination, objectPath, method->interface, method->name);
    call.setArguments(arguments);
    call.setAutoStartService(false);
    platform::systemBus().send(call);
}
