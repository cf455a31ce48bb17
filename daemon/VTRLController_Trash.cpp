// The trash hand-over: applications the user moves into the Trash are shown in the trash
// window or handed to the main application.
//
// Everything the hand-over starts runs as the console user, and only that user's Trash
// counts: the window and the main application must not learn another user's trashed
// applications. The daemon calls the window and its clients one way, so neither can
// stall the writer.
#include "daemon/VTRLController.h"

#include "core/daemon/VTRLDaemonContract.h"
#include "core/daemon/VTRLDaemonManager.h"
#include "core/daemon/VTRLDaemonPreferences.h"
#include "core/daemon/VTRLFSRefSerialization.h"
#include "core/files/VTRLFileManager.h"
#include "core/support/VTRLSystemAuxiliaries.h"

#include "platform/bus/DistributedNotificationCenter.h"
#include "platform/bus/SystemBus.h"
#include "platform/fs/FileContents.h"
#include "platform/fs/OwnerFileSystemIds.h"
#include "platform/fs/PathResolver.h"
#include "platform/fs/Trash.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/PropertyList.h"
#include "platform/proc/ChildProcess.h"
#include "platform/proc/ConsoleUser.h"
#include "platform/proc/MainQueue.h"
#include "platform/proc/WorkEvent.h"
#include "platform/system/DomainFolders.h"
#include "platform/system/SystemLog.h"

#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace Contract = VTRLDaemonContract;
namespace Member = VTRLDaemonContract::Member;

constexpr char kTrashWindowBehaviourKey[] = "TrashWindowBehaviour";
constexpr int kShowTrashWindow = 1;
constexpr int kOpenMainApplication = 2;
constexpr int kBusTimeoutMs = 5000;
constexpr char kInfoPlistSubpath[] = "/Contents/Info.plist";
constexpr char kIdentifierKey[] = "CFBundleIdentifier";
constexpr char kVersionKey[] = "CFBundleVersion";
constexpr char kExecutableKey[] = "CFBundleExecutable";
constexpr char kPathKey[] = "path";
constexpr char kVersionResultKey[] = "version";

std::atomic<std::chrono::milliseconds::rep> g_trashWindowStartTimeout{0};

QString text(const char* s)
{
    return QString::fromLatin1(s);
}

// The movers the system knows as absolute paths (mapped through the system root), and
// those it knows by their program's name: the desktop's file managers and trash tools, and
// one more file manager of the other platform.
// (Not kept: the system root is read at each use.)
QStringList moverPaths()
{
    return {
        platform::systemPath(QStringLiteral("/System/Library/CoreServices/Finder.app")),
        platform::systemPath(QStringLiteral(
            "/System/Library/PrivateFrameworks/DesktopServicesPriv.framework/Resources/Locum")),
        platform::systemPath(QStringLiteral("/System/Library/CoreServices/Dock.app")),
    };
}

const QStringList& moverNames()
{
    static const QStringList names{
        QStringLiteral("Path Finder.app"),
        QStringLiteral("nautilus"),
        QStringLiteral("nemo"),
        QStringLiteral("caja"),
        QStringLiteral("thunar"),
        QStringLiteral("pcmanfm"),
        QStringLiteral("pcmanfm-qt"),
        QStringLiteral("dolphin"),
        QStringLiteral("kioworker"),
        QStringLiteral("kioslave5"),
        QStringLiteral("gio"),
        QStringLiteral("gvfsd-trash"),
        QStringLiteral("trash-put"),
        QStringLiteral("gtrash"),
    };
    return names;
}

bool isMover(const QString& application)
{
    if (application.isEmpty())
        return false;
    return moverPaths().contains(application) ||
           moverNames().contains(application.mid(application.lastIndexOf(u'/') + 1));
}

// The item's own status (a link is not followed), reached the way root reaches what it acts
// on: through the folders on the way without a link another user could have planted.
std::optional<struct stat> itemStatus(const QString& path)
{
    platform::PathResolver::Location place;
    if (platform::PathResolver::locate(QFile::encodeName(path), place) != 0)
        return std::nullopt;
    struct stat status;
    if (::fstatat(place.folder.get(), place.name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return status;
}

bool isFolder(const QString& path)
{
    const auto status = itemStatus(path);
    return status && S_ISDIR(status->st_mode);
}

// The Trash the path lies in, when it is the console user's (named so by the platform, and
// its folder owned by that user) and the path lies in its files/ folder.
std::optional<platform::TrashPlace> consoleUserTrashItem(const QString& path)
{
    const std::optional<platform::TrashPlace> place = platform::trashContaining(QFile::encodeName(path));
    if (!place || place->item.isEmpty())
        return std::nullopt;
    const uid_t console = platform::consoleUserID();
    if (place->owner != console)
        return std::nullopt;
    const auto folder = itemStatus(QFile::decodeName(place->trash));
    if (!folder || !S_ISDIR(folder->st_mode) || folder->st_uid != console)
        return std::nullopt;
    return place;
}

// A bundle's Info.plist, read with the user's rights, never blocking and bounded: the
// path may be anyone's choice. Empty when it cannot be read.
QVariantMap infoDictionary(const QString& bundle, uid_t uid, gid_t gid)
{
    const platform::OwnerFileSystemIds ids(uid, gid);
    if (!ids.ok())
        return {};
    const std::optional<QByteArray> bytes =
        platform::readFileUpTo(bundle + text(kInfoPlistSubpath), VTRLDaemonPreferences::kMaxFileBytes);
    if (!bytes)
        return {};
    bool ok = false;
    const QVariant value = platform::PropertyList::fromData(*bytes, &ok);
    return ok ? value.toMap() : QVariantMap();
}

QVariantMap consoleUserInfoDictionary(const QString& bundle)
{
    const platform::ConsoleUser user = platform::consoleUser();
    return infoDictionary(bundle, user.uid, user.gid);
}

QString localPath(const QString& pathOrURL)
{
    if (pathOrURL.startsWith(QLatin1String("file:")))
        return QUrl(pathOrURL).toLocalFile();
    return pathOrURL;
}

QList<QVariantMap> withoutLinks(const QList<QVariantMap>& pairs)
{
    VTRLFileManager* files = VTRLFileManager::sharedInstance();
    QList<QVariantMap> kept;
    for (const QVariantMap& pair : pairs) {
        const QUrl destination =
            QUrl::fromLocalFile(pair.value(text(VTRLController::kDestinationPathKey)).toString());
        if (!files->isAliasAtURL(destination) && !files->isSymlinkAtURL(destination))
            kept.append(pair);
    }
    return kept;
}

QDBusMessage busCall(const char* member, const QString& argument)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"), text(member));
    call << argument;
    return call;
}

} // namespace

void VTRLController::setTrashWindowStartTimeout(std::chrono::milliseconds timeout)
{
    g_trashWindowStartTimeout.store(timeout.count());
}

// ---- Detection ------------------------------------------------------------------------------

bool VTRLController::entryWasMovedInsideTheTrash(const VTRLQueueEntry& entry)
{
    const auto source = platform::trashContaining(QFile::encodeName(entry.firstArgument()));
    const auto destination = platform::trashContaining(QFile::encodeName(entry.secondArgument()));
    return source && destination && source->trash == destination->trash;
}

QList<QUrl> VTRLController::applicationsInDirectoryAtURL(const QUrl& folder)
{
    VTRLFileManager* files = VTRLFileManager::sharedInstance();
    QList<QUrl> applications;
    for (const QUrl& item : files->contentsOfDirectoryAtURL(folder, false)) {
        if (files->isSymlinkAtURL(item) || files->isAliasAtURL(item))
            continue;
        bool iOS = false;
        if (files->isApplicationAtURL(item, &iOS)) {
            if (!iOS && files->isBundleAtURL(item))
                applications.append(item);
            continue;
        }
        if (!iOS && isFolder(item.toLocalFile()))
            applications.append(applicationsInDirectoryAtURL(item));
    }
    return applications;
}

QList<QVariantMap> VTRLController::applicationsMovedToTrash(const VTRLQueueEntry& entry)
{
    if (entry.eventType() != VTRLQueueEntry::Record::kItemRenamed)
        return {};
    const QString source = entry.firstArgument();
    const QString destination = entry.secondArgument();
    if (source.isEmpty() || destination.isEmpty() || !consoleUserTrashItem(destination) ||
        entryWasMovedInsideTheTrash(entry))
        return {};
    const auto pair = [](const QString& from, const QString& to) {
        return QVariantMap{{text(kSourcePathKey), from}, {text(kDestinationPathKey), to}};
    };

    const QString name = destination.mid(destination.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot > 0 ? name.mid(dot + 1).toLower() : QString();
    if (!extension.isEmpty() && isMover(entry.applicationPath())) {
        if (bundleExtensions.contains(extension))
            return {pair(source, destination)};
        return {};
    }

    // What the user moved to the Trash is looked at with the user's rights.
    const platform::ConsoleUser user = platform::consoleUser();
    const platform::OwnerFileSystemIds ids(user.uid, user.gid);
    if (!ids.ok())
        return {};
    const QUrl folder = QUrl::fromLocalFile(destination);
    VTRLFileManager* files = VTRLFileManager::sharedInstance();
    if (!isFolder(destination) || files->isAliasAtURL(folder))
        return {};
    QList<QVariantMap> pairs;
    for (const QUrl& application : applicationsInDirectoryAtURL(folder)) {
        const QString path = application.toLocalFile();
        pairs.append(pair(source + path.mid(destination.size()), path));
    }
    return pairs;
}

// ---- Behaviour -------------------------------------------------------------------------------

void VTRLController::openTrashWindowForApplications(const QList<QVariantMap>& applications)
{
    const QList<QVariantMap> pairs = withoutLinks(applications);
    if (pairs.isEmpty())
        return;
    const QVariant behaviour = VTRLDaemonPreferences::objectForKey(text(kTrashWindowBehaviourKey));
    if (!behaviour.isValid())
        return;
    switch (int(VTRLDaemonManager::leadingInteger(behaviour))) {
    case kOpenMainApplication: {
        // Nobody at the console: nobody to open it for.
        if (platform::consoleUserID() == 0)
            return;
        QStringList paths;
        for (const QVariantMap& pair : pairs)
            paths.append(pair.value(text(kDestinationPathKey)).toString());
        launchVantrelWithApplicationsForDeletion(paths);
        return;
    }
    case kShowTrashWindow: {
        const std::lock_guard lock(trashedApplicationsLock);
        if (!trashWindowWillStart.load() &&
            VTRLSystemAuxiliaries::processWithNameExists(text(kTrashWindowProcessName))) {
            const QString owner = checkedTrashWindowOwner();
            if (!owner.isEmpty())
                return deliverToTrashWindow(owner, pairs);
        }
        trashedApplications.append(pairs);
        if (!trashWindowWillStart.load())
            startTrashWindow();
        return;
    }
    default:
        return;
    }
}

void VTRLController::startTrashWindow()
{
    const QString program = platform::Bundle::main().bundlePath() + QStringLiteral("/Contents/MacOS/") +
                            text(kTrashWindowSubpath);
    // Set before the start, so that a window announcing itself at once finds it set.
    trashWindowWillStart.store(true);
    const quint64 start = ++m_trashWindowStart;
    const platform::ChildProcess::Start started =
        platform::ChildProcess::startAsConsoleUser(program, {text(kTrashWindowArgument)}, false);
    if (!started.started) {
        // The queued pairs wait for the next start.
        trashWindowWillStart.store(false);
        if (started.error != EPERM)
            platform::systemLog(QStringLiteral("VantrelDaemon: the trash window %1 could not be started: %2")
                                    .arg(program, QString::fromLocal8Bit(std::strerror(started.error))));
        return;
    }
    const pid_t pid = started.pid;
    platform::WorkEvent::post(this, [this, pid, start] { watchTrashWindow(pid, start); });
}

void VTRLController::watchTrashWindow(pid_t pid, quint64 start)
{
    const auto rep = g_trashWindowStartTimeout.load();
    const std::chrono::milliseconds timeout =
        rep > 0 ? std::chrono::milliseconds(rep) : kTrashWindowStartTimeout;
    QTimer::singleShot(timeout, this, [this, start] { endTrashWindowStart(start); });
    // The window is this process's child: its end is read from a process descriptor,
    // and the child reaped then.
    const int descriptor = int(::syscall(SYS_pidfd_open, pid, 0));
    if (descriptor < 0) {
        ::waitpid(pid, nullptr, WNOHANG);
        return endTrashWindowStart(start);
    }
    auto* notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    // The descriptor goes with the notifier, also when the daemon ends first.
    QObject::connect(notifier, &QObject::destroyed, [descriptor] { ::close(descriptor); });
    QObject::connect(notifier, &QSocketNotifier::activated, this, [this, notifier, pid, start] {
        notifier->setEnabled(false);
        notifier->deleteLater();
        ::waitpid(pid, nullptr, 0);
        endTrashWindowStart(start);
    });
}

void VTRLController::endTrashWindowStart(quint64 start)
{
    if (m_trashWindowStart.load() == start)
        trashWindowWillStart.store(false);
}

namespace {

// Root, or the user at the console, as the bus names the notice's sender.
bool isTrustedNotice(const platform::DistributedNotification& notification)
{
    return notification.senderUid && VTRLController::isServedUid(*notification.senderUid);
}

} // namespace

void VTRLController::trashWindowDidStart(const platform::DistributedNotification& notification)
{
    if (!isTrustedNotice(notification))
        return;
    trashWindowWillStart.store(false);
    // The window that announced itself need not be the one that owns the name: the
    // queue goes to the checked owner only, and stays when there is none.
    platform::MainQueue::runOffMainThread([this] {
        const std::lock_guard lock(trashedApplicationsLock);
        if (trashedApplications.isEmpty())
            return;
        const QString owner = checkedTrashWindowOwner();
        if (owner.isEmpty())
            return;
        deliverToTrashWindow(owner, trashedApplications);
        trashedApplications.clear();
    });
}

void VTRLController::trashWindowDidTerminate(const platform::DistributedNotification& notification)
{
    if (isTrustedNotice(notification))
        trashWindowWillStart.store(false);
}

QString VTRLController::checkedTrashWindowOwner() const
{
    const uid_t console = platform::consoleUserID();
    QDBusConnection bus = platform::systemBus();
    if (console == 0 || !bus.isConnected())
        return {};
    // Any user may hold the name, so the rightful window may wait in its queue behind
    // another user's: the first in line that runs as the console user is the window.
    const QDBusMessage queue = bus.call(busCall("ListQueuedOwners", text(Contract::kTrashWindowServiceName)),
                                        QDBus::Block, kBusTimeoutMs);
    if (queue.type() != QDBusMessage::ReplyMessage || queue.arguments().isEmpty())
        return {};
    for (const QString& name : queue.arguments().constFirst().toStringList()) {
        const QDBusMessage uid =
            bus.call(busCall("GetConnectionUnixUser", name), QDBus::Block, kBusTimeoutMs);
        if (uid.type() != QDBusMessage::ReplyMessage || uid.arguments().isEmpty())
            continue;
        bool ok = false;
        const uint ownerUid = uid.arguments().constFirst().toUInt(&ok);
        if (ok && ownerUid == console)
            return name;
    }
    return {};
}

void VTRLController::sendToTrashWindow(const QString& owner, const char* member,
                                       const QVariantList& arguments) const
{
    sendOneWay(owner, text(Contract::kTrashWindowObjectPath), member, arguments,
               text(Contract::kTrashWindowDocument));
}

void VTRLController::deliverToTrashWindow(const QString& owner, const QList<QVariantMap>& pairs)
{
    // Noted before the first call goes out: the window may answer at once. A new owner is
    // another window, which was sent nothing yet.
    {
        const std::lock_guard lock(m_trashWindowSentLock);
        if (m_trashWindowRecipient != owner) {
            m_trashWindowRecipient = owner;
            m_sentToTrashWindow.clear();
        }
        for (const QVariantMap& pair : pairs)
            m_sentToTrashWindow.insert(pair.value(text(kDestinationPathKey)).toString());
    }
    // Messages from one sender arrive in order: the window knows its client before the
    // first application.
    sendToTrashWindow(owner, Member::kRegisterClient);
    for (const QVariantMap& pair : pairs)
        sendToTrashWindow(
            owner, Member::kAddApplicationWithSourcePathDestinationPath,
            {pair.value(text(kSourcePathKey)).toString(), pair.value(text(kDestinationPathKey)).toString()});
}

void VTRLController::tellTrashWindow(const char* member) const
{
    platform::MainQueue::runOffMainThread([this, member] {
        const QString owner = checkedTrashWindowOwner();
        if (!owner.isEmpty())
            sendToTrashWindow(owner, member);
    });
}

void VTRLController::serveTrashWindowAnswer(const QDBusMessage& message)
{
    QString owner;
    platform::MainQueue::runOffMainThread([this, &owner] { owner = checkedTrashWindowOwner(); });
    if (owner.isEmpty() || message.service() != owner)
        return answerCall(message,
                          message.createErrorReply(
                              QDBusError::AccessDenied,
                              QStringLiteral("%1 is refused: not the trash window").arg(message.member())));
    answerCall(message, message.createReply());
    // The window chooses among what it was shown, and names nothing else.
    trashWindowDidSelectApplicationsForDeletion(
        takeSentToTrashWindow(owner, message.arguments().value(0).toStringList()));
}

QStringList VTRLController::takeSentToTrashWindow(const QString& owner, const QStringList& answered)
{
    const std::lock_guard lock(m_trashWindowSentLock);
    if (owner != m_trashWindowRecipient)
        return {};
    QStringList taken;
    for (const QString& path : answered) {
        const QString file = localPath(path);
        if (m_sentToTrashWindow.remove(file))
            taken.append(file);
    }
    return taken;
}

void VTRLController::trashWindowDidSelectApplicationsForDeletion(const QStringList& paths)
{
    QStringList local;
    for (const QString& path : paths) {
        const QString file = localPath(path);
        if (file.startsWith(u'/'))
            local.append(file);
    }
    if (!local.isEmpty())
        launchVantrelWithApplicationsForDeletion(local);
}

// ---- The main application -------------------------------------------------------------------

bool VTRLController::clientTakesTrashedApplications(const VTRLClientInfo& client) const
{
    const platform::ConsoleUser user = platform::consoleUser();
    if (user.uid == 0 || client.uid() != user.uid)
        return false;
    const QString bundle = localPath(client.applicationBundleURL());
    if (!bundle.startsWith(u'/'))
        return false;
    const QVariantMap info = infoDictionary(bundle, user.uid, user.gid);
    return info.value(text(kIdentifierKey)).toString() ==
               text(VTRLDaemonManager::kMainApplicationIdentifier) &&
           VTRLDaemonManager::bundleVersion(info) > 0;
}

void VTRLController::launchVantrelWithApplicationsForDeletion(const QStringList& paths)
{
    // Copies: the main thread may register a client again meanwhile.
    std::vector<VTRLClientInfo> clients;
    {
        const std::lock_guard lock(clientConnectionsLock);
        for (const auto& client : clientConnections)
            clients.push_back(*client);
    }
    for (const VTRLClientInfo& client : clients) {
        if (!clientTakesTrashedApplications(client))
            continue;
        callClient(client.connection(), Member::kApplicationsWereMovedToTrash,
                   {platform::PropertyList::toData(paths, platform::PropertyList::Format::Binary)});
        tellTrashWindow(Member::kVantrelDidLaunch);
        return;
    }

    // The newest start of the main application that still exists; the rest is dropped.
    // The history is the console user's to write, and what is kept shows in it: whether
    // an entry exists is asked with that user's rights, so a path the user cannot reach
    // counts as gone (and is no program to start as that user anyway).
    QString program;
    const QString historyKey = text(VTRLDaemonPreferences::kLaunchHistoryKey);
    const QVariantList history = VTRLDaemonPreferences::objectForKey(historyKey).toList();
    const platform::ConsoleUser user = platform::consoleUser();
    QVariantList kept;
    bool looked = false;
    {
        const platform::OwnerFileSystemIds ids(user.uid, user.gid);
        if (ids.ok()) {
            looked = true;
            for (const QVariant& entry : history) {
                const std::optional<QString> path =
                    VTRLFSRefSerialization::FSRefFromData(entry.toByteArray());
                if (!path || !itemStatus(*path))
                    continue;
                kept.append(entry);
                if (program.isEmpty())
                    program = *path;
            }
        }
    }
    if (looked && kept.size() != history.size())
        VTRLDaemonPreferences::setObject(kept, historyKey);

    if (program.isEmpty()) {
        // The Applications folder, then the folder where the Debian package puts the
        // application, are walked with the console user's rights, as the copy found there is
        // started as that user.
        const platform::OwnerFileSystemIds ids(user.uid, user.gid);
        QList<QVariantMap> copies;
        if (ids.ok()) {
            copies = occurrencesOfVantrelInDirectoryAtURL(QUrl::fromLocalFile(
                platform::folderPath(platform::Folder::Applications, platform::LocalDomain)));
            copies += occurrencesOfVantrelInDirectoryAtURL(
                QUrl::fromLocalFile(platform::systemPlacePath(platform::SystemPlace::PackagedApplication)));
        }
        // Versions compare as numbers ("10" is newer than "9"); equal ones keep the
        // folder's order.
        std::stable_sort(copies.begin(), copies.end(), [](const QVariantMap& a, const QVariantMap& b) {
            return VTRLDaemonManager::leadingInteger(a.value(text(kVersionResultKey))) >
                   VTRLDaemonManager::leadingInteger(b.value(text(kVersionResultKey)));
        });
        for (const QVariantMap& copy : copies) {
            const QString bundle = copy.value(text(kPathKey)).toString();
            const QString executable =
                consoleUserInfoDictionary(bundle).value(text(kExecutableKey)).toString();
            if (executable.isEmpty() || executable.contains(u'/') || executable == QLatin1String("..") ||
                executable == QLatin1String("."))
                continue;
            program = bundle + QStringLiteral("/Contents/MacOS/") + executable;
            break;
        }
    }

    if (program.isEmpty())
        return tellTrashWindow(Member::kVantrelNotFound);
    const platform::ChildProcess::Start started =
        platform::ChildProcess::startAsConsoleUser(program, QStringList{text(kFilesArgument)} + paths);
    if (!started.started)
        platform::systemLog(QStringLiteral("VantrelDaemon: %1 could not be started: %2")
                                .arg(program, QString::fromLocal8Bit(std::strerror(started.error))));
    // Also after a failed start: the window is told when a main application next comes.
    notifyTrashWindow.store(true);
}

QList<QVariantMap> VTRLController::occurrencesOfVantrelInDirectoryAtURL(const QUrl& folder)
{
    VTRLFileManager* files = VTRLFileManager::sharedInstance();
    QList<QVariantMap> found;
    for (const QUrl& item : files->contentsOfDirectoryAtURL(folder, false)) {
        const QString path = item.toLocalFile();
        if (files->isSymlinkAtURL(item) || files->isAliasAtURL(item) || !isFolder(path))
            continue;
        if (files->isApplicationAtURL(item) && files->isBundleAtURL(item)) {
            const QVariantMap info = consoleUserInfoDictionary(path);
            if (info.value(text(kIdentifierKey)).toString() ==
                text(VTRLDaemonManager::kMainApplicationIdentifier))
                found.append(
                    {{text(kPathKey), path}, {text(kVersionResultKey), info.value(text(kVersionKey))}});
            continue;
        }
        found.append(occurrencesOfVantrelInDirectoryAtURL(item));
    }
    return found;
}
