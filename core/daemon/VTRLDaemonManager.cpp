/*
 * Holds one connection to the daemon's service on the system bus, sends queries over it, and turns
 * the daemon's callbacks and notices into local notifications and signals. A start notice leads to
 * connect(), which finds the service's owner, checks its uid, registers a callback object and asks
 * for a protocol; m_peer is filled only when all of that succeeded. Queries work on a copy of
 * m_peer taken under m_mutex, so clearing it in disconnect() turns later ones away. Two counters
 * reveal what happened during a wait: m_connectionGeneration for disconnects, m_noticeGeneration
 * for notices.
 */
#include "core/daemon/VTRLDaemonManager.h"

#include "core/daemon/VTRLDaemonContract.h"
#include "core/daemon/VTRLDaemonContractObject.h"

#include "platform/bus/DistributedNotificationCenter.h"
#include "platform/bus/NotificationCenter.h"
#include "platform/bus/SystemBus.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/PropertyList.h"
#include "platform/proc/MainQueue.h"
#include "platform/proc/WorkEvent.h"
#include "platform/system/SystemLog.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QEventLoop>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <atomic>

namespace {

constexpr char kTrustedUidVariable[] = "VANTREL_TRUSTED_BUS_UID";
// Nesting beyond this in an answer is not followed (the bus itself allows 64).
constexpr int kMaxAnswerDepth = 64;
// How long a question to the bus itself may take.
constexpr int kBusQuestionTimeoutMs = 5000;

// Atomic because the setters and the queries that read these may run on different threads.
std::atomic<qint64> s_requestTimeoutMs{VTRLDaemonManager::kRequestTimeout.count()};
std::atomic<qint64> s_startTimeoutMs{VTRLDaemonManager::kStartTimeout.count()};

std::mutex& sharedInstanceMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Handed out by reference so that callers can set or exchange the pointer itself; they hold
// sharedInstanceMutex() while they do.
VTRLDaemonManager*& sharedInstancePointer()
{
    static VTRLDaemonManager* instance = nullptr;
    return instance;
}

// Declared ahead because plainValue() and plainArgument() call each other.
QVariant plainValue(const QVariant& value, int depth);

// A value of an answer as plain property-list values: maps, lists, strings, numbers,
// data. What the bus hands over as a still-encoded argument is decoded here.
QVariant plainArgument(const QDBusArgument& argument, int depth)
{
    // Both functions raise depth by one per call, so a container directly inside another costs
    // two. Starting from plainValue(value, 0), the outermost container is met at 1, the next at 3
    // and the 32nd at 63. Anything deeper becomes an invalid QVariant, while the rest of the
    // answer is kept.
    if (depth > kMaxAnswerDepth)
        return {};
    switch (argument.currentType()) {
    case QDBusArgument::ArrayType: {
        QVariantList list;
        // Reading moves a cursor through the argument, so each begin needs its end, and
        // asVariant() both returns an element and steps past it. A nested container comes back as
        // another QDBusArgument, which plainValue() sends here again.
        argument.beginArray();
        while (!argument.atEnd())
            list.append(plainValue(argument.asVariant(), depth + 1));
        argument.endArray();
        return list;
    }
    case QDBusArgument::MapType: {
        QVariantMap map;
        argument.beginMap();
        while (!argument.atEnd()) {
            argument.beginMapEntry();
            // The key has to be read before the value, since the cursor only moves forward.
            const QVariant key = plainValue(argument.asVariant(), depth + 1);
            const QVariant entry = plainValue(argument.asVariant(), depth + 1);
            argument.endMapEntry();
            // Keys become text, so a numeric key 7 is stored as "7". Should two keys give the same
            // text, the later entry replaces the earlier.
            map.insert(key.toString(), entry);
        }
        argument.endMap();
        return map;
    }
    case QDBusArgument::StructureType: {
        // A structure has no field names on the bus, so its fields become a list in their order: a
        // string and a number give a list of two.
        QVariantList fields;
        argument.beginStructure();
        while (!argument.atEnd())
            fields.append(plainValue(argument.asVariant(), depth + 1));
        argument.endStructure();
        return fields;
    }
    case QDBusArgument::BasicType:
    case QDBusArgument::VariantType:
        return plainValue(argument.asVariant(), depth + 1);
    default:
        return {};
    }
}

// Unwraps the four D-Bus types that can hide a plain value and returns everything else as it is.
// That includes the string lists and byte arrays that Qt D-Bus has already decoded by itself.
QVariant plainValue(const QVariant& value, int depth)
{
    if (depth > kMaxAnswerDepth)
        return {};
    const int type = value.userType();
    if (type == qMetaTypeId<QDBusVariant>())
        return plainValue(value.value<QDBusVariant>().variant(), depth + 1);
    if (type == qMetaTypeId<QDBusArgument>())
        return plainArgument(value.value<QDBusArgument>(), depth + 1);
    if (type == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    if (type == qMetaTypeId<QDBusSignature>())
        return value.value<QDBusSignature>().signature();
    return value;
}

QStringList stringList(const QVariant& value)
{
    // A value that is not a list gives an empty list here, so callers must rule out a failed query
    // before they call this.
    QStringList strings;
    for (const QVariant& element : plainValue(value, 0).toList())
        strings.append(element.toString());
    return strings;
}

// Sends one member of the contract to `daemonName` (a unique name, so the call reaches the
// owner that was checked, never whoever owns the service by the time it arrives) and
// answers the reply's arguments when the reply has the contract's signature.
std::optional<QVariantList> callDaemon(const QDBusConnection& bus, const QString& daemonName,
                                       const char* protocol, const char* member,
                                       const QVariantList& arguments)
{
    const QString interface = VTRLDaemonContract::interfaceName(QString::fromLatin1(protocol));
    const QString objectPath = QString::fromLatin1(VTRLDaemonContract::kObjectPath);
    const std::optional<VTRLDaemonContract::Method> method =
        VTRLDaemonContract::method(objectPath, interface, QString::fromLatin1(member));
    // A member the contract does not know is never sent.
    if (!method)
        return std::nullopt;
    QDBusMessage call =
        QDBusMessage::createMethodCall(daemonName, objectPath, interface, QString::fromLatin1(member));
    call.setArguments(arguments);
    // This blocks the calling thread for up to the request time-out, which is why the callers run
    // it through runOffMainThread().
    const QDBusMessage reply = bus.call(call, QDBus::Block, int(VTRLDaemonManager::requestTimeout().count()));
    // Errors and time-outs also come back as messages, so the type is tested first. The signature
    // must match exactly: "av" is refused where the contract says "as", which lets callers read
    // the arguments by position.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != method->outSignature)
        return std::nullopt;
    return reply.arguments();
}

// Questions to the bus itself, with a time-out of their own.
QDBusMessage askBus(const QDBusConnection& bus, const QString& member, const QString& name)
{
    QDBusMessage question = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                           QStringLiteral("/org/freedesktop/DBus"),
                                                           QStringLiteral("org.freedesktop.DBus"), member);
    question << name;
    // Blocks like callDaemon(), so it too belongs off the main thread.
    return bus.call(question, QDBus::Block, kBusQuestionTimeoutMs);
}

// The unique name owning a service; empty when none does or the bus did not say.
QString serviceOwner(const QDBusConnection& bus, const QString& service)
{
    const QDBusMessage answer = askBus(bus, QStringLiteral("GetNameOwner"), service);
    // value(0) of an empty argument list is an invalid QVariant, so a reply without arguments
    // fails the type test as well.
    if (answer.type() != QDBusMessage::ReplyMessage ||
        answer.arguments().value(0).typeId() != QMetaType::QString)
        return {};
    return answer.arguments().value(0).toString();
}

// The uid of a connection as the bus knows it.
std::optional<uint> connectionUid(const QDBusConnection& bus, const QString& name)
{
    const QDBusMessage answer = askBus(bus, QStringLiteral("GetConnectionUnixUser"), name);
    // A failure must stay apart from a number here, because uid 0 is root: answering 0 for
    // "unknown" would pass the trust check.
    if (answer.type() != QDBusMessage::ReplyMessage ||
        answer.arguments().value(0).typeId() != QMetaType::UInt)
        return std::nullopt;
    return answer.arguments().value(0).toUInt();
}

// A file reference of the contract: an absolute path.
std::optional<QUrl> fileURL(const QString& path)
{
    // QUrl::fromLocalFile() would accept a relative path too, so it is refused first: "/opt/a"
    // becomes a file URL, "opt/a" and an empty text give null.
    if (!path.startsWith(u'/'))
        return std::nullopt;
    return QUrl::fromLocalFile(path);
}

} // namespace

// ---- Life ------------------------------------------------------------------------------------

VTRLDaemonManager* VTRLDaemonManager::sharedInstance()
{
    {
        // The lock ends with this block, before the hop to the main thread. Held any longer, it
        // would stop the main thread at the same mutex while this thread waits for it.
        const std::lock_guard lock(sharedInstanceMutex());
        if (VTRLDaemonManager* instance = sharedInstancePointer())
            return instance;
    }
    // Made on the main thread, whose loop serves its bus objects and notices.
    VTRLDaemonManager* result = nullptr;
    // The pointer is tested again inside, because two threads may both have found it null above;
    // the second then gets the first one's manager. The constructor runs with the mutex held, and
    // std::mutex is not recursive, so nothing it calls on this thread may call sharedInstance().
    platform::MainQueue::sync([&result] {
        const std::lock_guard lock(sharedInstanceMutex());
        VTRLDaemonManager*& instance = sharedInstancePointer();
        if (!instance)
            instance = new VTRLDaemonManager;
        result = instance;
    });
    return result;
}

void VTRLDaemonManager::destroy()
{
    VTRLDaemonManager* instance = nullptr;
    {
        const std::lock_guard lock(sharedInstanceMutex());
        // Taken out under the lock but deleted after it, so the destructor never runs with the
        // mutex held. A second call finds null, and deleting null does nothing.
        instance = std::exchange(sharedInstancePointer(), nullptr);
    }
    delete instance;
}

VTRLDaemonManager::VTRLDaemonManager()
{
    registerNotifications();
}

bool VTRLDaemonManager::event(QEvent* event)
{
    // Work posted with WorkEvent::post() arrives here. All other events must still reach
    // QObject::event(), or queued signals and deferred deletions for this object would stop
    // working.
    return platform::WorkEvent::handle(event) || QObject::event(event);
}

VTRLDaemonManager::~VTRLDaemonManager()
{
    // The observers go first, so that no notice starts a new connection during the teardown. The
    // callback object goes last; its handler holds this manager's pointer and must not outlive it.
    unregisterNotifications();
    {
        const std::lock_guard lock(m_mutex);
        m_peer = Peer();
    }
    dropClientObject();
}

std::chrono::milliseconds VTRLDaemonManager::requestTimeout()
{
    return std::chrono::milliseconds(s_requestTimeoutMs.load());
}

void VTRLDaemonManager::setRequestTimeout(std::chrono::milliseconds timeout)
{
    // Zero and negative values restore the default of 60000 ms. callDaemon() reads the value for
    // each call, so a change applies from the next query on.
    s_requestTimeoutMs = timeout.count() > 0 ? timeout.count() : kRequestTimeout.count();
}

std::chrono::milliseconds VTRLDaemonManager::startTimeout()
{
    return std::chrono::milliseconds(s_startTimeoutMs.load());
}

void VTRLDaemonManager::setStartTimeout(std::chrono::milliseconds timeout)
{
    // Zero and negative values restore the default of 30000 ms. startDeadline() reads the value
    // once, so a wait that has begun keeps its deadline.
    s_startTimeoutMs = timeout.count() > 0 ? timeout.count() : kStartTimeout.count();
}

QSet<uint> VTRLDaemonManager::trustedUids()
{
    QSet<uint> uids{0};
    bool ok = false;
    // An unset variable or a text that is not an unsigned number leaves ok false and only root in
    // the set; "1000" gives 0 and 1000. The variable is read anew on each call.
    const uint extra = qEnvironmentVariable(kTrustedUidVariable).toUInt(&ok);
    if (ok)
        uids.insert(extra);
    return uids;
}

// ---- Queries -----------------------------------------------------------------------------------

VTRLDaemonManager::Peer VTRLDaemonManager::peer() const
{
    // The whole struct is copied so that bus, name and protocol belong to the same connection, and
    // so that no bus call is made with the mutex held.
    const std::lock_guard lock(m_mutex);
    return m_peer;
}

std::optional<QVariantList> VTRLDaemonManager::ask(const char* protocol, const char* member,
                                                   const QVariantList& arguments)
{
    // The copy may be outdated by the time the call goes out. It then addresses a unique name that
    // has left the bus, and the error reply becomes null like any other failure.
    const Peer daemon = peer();
    if (daemon.daemonName.isEmpty() ||
        !VTRLDaemonContract::grants(daemon.grantedProtocol, QString::fromLatin1(protocol)))
        return std::nullopt;
    // Captured by reference below, which relies on runOffMainThread() returning only once the work
    // is done.
    std::optional<QVariantList> reply;
    platform::MainQueue::runOffMainThread(
        [&] { reply = callDaemon(daemon.bus, daemon.daemonName, protocol, member, arguments); });
    return reply;
}

void VTRLDaemonManager::createNewDatabase()
{
    // The answer is dropped here and in the other commands that return nothing, so their callers
    // cannot tell a refused or failed query from a successful one.
    ask(VTRLDaemonContract::kManagementQuery, VTRLDaemonContract::Member::kCreateNewDatabase, {});
}

void VTRLDaemonManager::cleanDatabase()
{
    ask(VTRLDaemonContract::kManagementQuery, VTRLDaemonContract::Member::kCleanDatabase, {});
}

std::optional<QStringList> VTRLDaemonManager::excludedApplications()
{
    const auto reply =
        ask(VTRLDaemonContract::kManagementQuery, VTRLDaemonContract::Member::kExcludedApplications, {});
    // Null means that the query was not sent or failed; an empty list means that the daemon
    // answered and excludes nothing.
    if (!reply)
        return std::nullopt;
    return stringList(reply->value(0));
}

void VTRLDaemonManager::addExcludedApplication(const QString& application)
{
    ask(VTRLDaemonContract::kManagementQuery, VTRLDaemonContract::Member::kAddExcludedApplication,
        {application});
}

void VTRLDaemonManager::removeExcludedApplication(const QString& application)
{
    ask(VTRLDaemonContract::kManagementQuery, VTRLDaemonContract::Member::kRemoveExcludedApplication,
        {application});
}

void VTRLDaemonManager::resetExcludedApplications()
{
    ask(VTRLDaemonContract::kManagementQuery, VTRLDaemonContract::Member::kResetExcludedApplications, {});
}

std::optional<QStringList> VTRLDaemonManager::fetchAllApplications()
{
    const auto reply = ask(VTRLDaemonContract::kQuery, VTRLDaemonContract::Member::kFetchAllApplications, {});
    if (!reply)
        return std::nullopt;
    return stringList(reply->value(0));
}

std::optional<QVariantList>
VTRLDaemonManager::fetchRelatedFilesOfApplicationAtURL(const QUrl& url, bool includeFileToAppRelations)
{
    // toLocalFile() gives an empty text for a URL that is not a local file, and the query is sent
    // with it all the same.
    const QString path = url.toLocalFile();
    // ask() takes its own copy of m_peer and checks the grant again, so a disconnect after this
    // test simply yields null.
    if (VTRLDaemonContract::grants(grantedProtocol(), QString::fromLatin1(VTRLDaemonContract::kQueryV2))) {
        const auto reply =
            ask(VTRLDaemonContract::kQueryV2,
                VTRLDaemonContract::Member::kFetchRelatedFilesOfApplicationAtPathIncludeFileToAppRelations,
                {path, includeFileToAppRelations});
        if (!reply)
            return std::nullopt;
        return plainValue(reply->value(0), 0).toList();
    }
    // An older daemon knows only the answer with relations; its paths are the answer.
    const auto reply = ask(VTRLDaemonContract::kQuery,
                           VTRLDaemonContract::Member::kFetchRelatedFilesOfApplicationAtPath, {path});
    if (!reply)
        return std::nullopt;
    // The flag has no effect on this road. Each file's map is reduced to its path, so two maps for
    // "/a" and "/b" give the list "/a", "/b". A map without a path adds an invalid value, which
    // keeps the count equal to the daemon's.
    QVariantList paths;
    for (const QVariant& file : plainValue(reply->value(0), 0).toList())
        paths.append(file.toMap().value(QString::fromLatin1(VTRLDaemonContract::kPathKey)));
    return paths;
}

std::optional<QStringList> VTRLDaemonManager::fetchRelatedApplicationsOfFileAtURL(const QUrl& url)
{
    const auto reply =
        ask(VTRLDaemonContract::kQuery, VTRLDaemonContract::Member::kFetchRelatedApplicationsOfFileAtPath,
            {url.toLocalFile()});
    if (!reply)
        return std::nullopt;
    return stringList(reply->value(0));
}

void VTRLDaemonManager::assignFiles(const QStringList& files, const QString& toApplication)
{
    // The files travel as one string-list argument, followed by the application as the second.
    ask(VTRLDaemonContract::kQuery, VTRLDaemonContract::Member::kAssignFilesToApplication,
        {QVariant(files), toApplication});
}

std::optional<QUrl> VTRLDaemonManager::location()
{
    const auto reply = ask(VTRLDaemonContract::kQueryV3, VTRLDaemonContract::Member::kLocation, {});
    if (!reply)
        return std::nullopt;
    // Null also when the daemon answered something other than an absolute path.
    return fileURL(reply->value(0).toString());
}

std::optional<QVariantMap> VTRLDaemonManager::info()
{
    const auto reply = ask(VTRLDaemonContract::kQueryV3, VTRLDaemonContract::Member::kInfo, {});
    if (!reply)
        return std::nullopt;
    // Nested dictionaries arrive still encoded; plainValue() decodes them so that the result holds
    // only plain values. An answer that is not a map becomes an empty one.
    return plainValue(reply->value(0), 0).toMap();
}

// ---- Notices ----------------------------------------------------------------------------------------

void VTRLDaemonManager::daemonDidStart()
{
    // Connecting comes before the wake-up, so that a woken waiter resumes after the attempt,
    // unless another connect() was already under way.
    connect();
    wakeWaitingStart();
    emit runningChanged();
}

void VTRLDaemonManager::daemonDidStop()
{
    // Forgetting the daemon first turns new queries away at once and overtakes a connect() that is
    // still waiting for the bus.
    disconnect();
    wakeWaitingStart();
    // Watched before "running" is announced, so that an end right after it is still heard.
    if (platform::MainQueue::isMainThread())
        watchDaemonProcessesEnd();
    else
        platform::MainQueue::sync([this] { watchDaemonProcessesEnd(); });
    emit runningChanged();
}

void VTRLDaemonManager::watchDaemonProcessesEnd()
{
    for (const pid_t pid : daemonProcessIDs()) {
        // Both the stop notice and the loss of the service's owner lead here, often for the same
        // process. Without this test it would get two watchers and its end would be announced
        // twice.
        if (std::any_of(m_endingDaemons.cbegin(), m_endingDaemons.cend(),
                        [pid](const auto& watcher) { return watcher->pid() == pid; }))
            continue;
        // A process that has ended already cannot be watched, and no longer runs.
        VTRLProcessWatcherDelegate* delegate = this;
        // The base class is inherited privately, so only code of this class may convert to it.
        // That is why the pointer is converted beforehand and not inside std::make_unique.
        auto watcher = std::make_unique<VTRLProcessWatcher>(pid, delegate);
        if (watcher->isRunning())
            m_endingDaemons.push_back(std::move(watcher));
    }
}

void VTRLDaemonManager::processWatcherProcessWithIdDidEnd(VTRLProcessWatcher* watcher, pid_t)
{
    // Erasing deletes the watcher, so its pointer must not be used past this line. It is gone
    // before the signal, so receivers already see the shorter list.
    std::erase_if(m_endingDaemons, [watcher](const auto& ending) { return ending.get() == watcher; });
    emit runningChanged();
}

void VTRLDaemonManager::registerNotifications()
{
    if (m_notificationsRegistered)
        return;
    m_notificationsRegistered = true;
    // Anyone on the bus may post a notice; only root's (the daemon's) are heeded.
    const auto trusted = [](const platform::DistributedNotification& notification) {
        // A notice whose sender's uid is unknown counts as untrusted.
        return notification.senderUid && trustedUids().contains(*notification.senderUid);
    };
    m_startObserver = std::make_unique<platform::DistributedNotificationObserver>(
        QString::fromLatin1(kDaemonDidStartNotification),
        [this, trusted](const platform::DistributedNotification& n) {
            if (trusted(n))
                daemonDidStart();
        });
    m_stopObserver = std::make_unique<platform::DistributedNotificationObserver>(
        QString::fromLatin1(kDaemonDidStopNotification),
        [this, trusted](const platform::DistributedNotification& n) {
            if (trusted(n))
                daemonDidStop();
        });
}

void VTRLDaemonManager::unregisterNotifications()
{
    if (!m_notificationsRegistered)
        return;
    // The handlers hold this manager's pointer, so the observers must not outlive it. Clearing the
    // flag afterwards lets registerNotifications() start over.
    m_startObserver.reset();
    m_stopObserver.reset();
    m_notificationsRegistered = false;
}

void VTRLDaemonManager::wakeWaitingStart()
{
    {
        // The count changes under the mutex so that a waiter cannot miss it between testing its
        // condition and falling asleep. Waiters on other threads are woken by the condition
        // variable, one on the main thread by the signal.
        const std::lock_guard lock(m_waitMutex);
        ++m_noticeGeneration;
    }
    m_cond.notify_all();
    emit daemonNoticeArrived(QPrivateSignal());
}

// Read this before doing whatever brings the notice and pass it to waitForNotice(). A notice that
// comes in between has then changed the count, and the wait ends at once.
quint64 VTRLDaemonManager::noticeGeneration() const
{
    const std::lock_guard lock(m_waitMutex);
    return m_noticeGeneration;
}

std::chrono::steady_clock::time_point
VTRLDaemonManager::startDeadline(std::chrono::system_clock::time_point wallNow,
                                 std::chrono::steady_clock::time_point steadyNow)
{
    // The deadline counts from the wall clock's current whole second, but is measured
    // on the steady clock, so that a wall clock set meanwhile neither ends the wait at
    // once nor stretches it.
    const auto intoSecond = wallNow - std::chrono::floor<std::chrono::seconds>(wallNow);
    // At a wall clock of 12:00:05.400 and the default of 30 s, the deadline is 29.6 s after
    // steadyNow. A time-out shorter than the fraction puts it in the past: 300 ms less 400 ms is
    // 100 ms ago.
    return steadyNow + startTimeout() -
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(intoSecond);
}

// Returns on a notice, on the deadline, or at once when either has already come. It does not say
// which, so the caller has to look at the daemon's state itself.
void VTRLDaemonManager::waitForNotice(quint64 generation)
{
    const auto now = std::chrono::steady_clock::now();
    const auto deadline = startDeadline(std::chrono::system_clock::now(), now);
    if (deadline <= now)
        return;
    if (!platform::MainQueue::isMainThread()) {
        std::unique_lock lock(m_waitMutex);
        // The condition covers spurious wake-ups as well as a notice that arrived before the wait
        // began.
        m_cond.wait_until(lock, deadline, [&] { return m_noticeGeneration != generation; });
        return;
    }
    // On the main thread the notices arrive through this very loop: serve it meanwhile.
    if (noticeGeneration() != generation)
        return;
    // Whichever comes first, the timer or a notice, ends the loop. Notices are handled on this
    // same thread, so none can slip in between the test above and exec().
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(this, &VTRLDaemonManager::daemonNoticeArrived, &loop, &QEventLoop::quit);
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    timer.start(int(remaining.count()));
    // User input is held back until the loop ends, so that the user cannot start something else in
    // the middle of the wait.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// ---- Callbacks ------------------------------------------------------------------------------------------

void VTRLDaemonManager::daemonWillCleanDatabase()
{
    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kWillCleanDatabaseNotification));
}

void VTRLDaemonManager::daemonDidCleanDatabase()
{
    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kDidCleanDatabaseNotification));
}

void VTRLDaemonManager::daemonWillCreateNewDatabase() {}

void VTRLDaemonManager::daemonDidCreateNewDatabase() {}

void VTRLDaemonManager::applicationsWereMovedToTrash(const QByteArray& data)
{
    bool ok = false;
    const QVariant list = platform::PropertyList::fromData(data, &ok);
    QList<QUrl> urls;
    // One element that is not a string or not an absolute path empties the whole list: "/a" with
    // "b" gives nothing, not just "/a". The notification is posted in either case.
    if (ok && list.typeId() == QMetaType::QVariantList) {
        for (const QVariant& element : list.toList()) {
            const std::optional<QUrl> url =
                element.typeId() == QMetaType::QString ? fileURL(element.toString()) : std::nullopt;
            if (!url) {
                urls.clear();
                break;
            }
            urls.append(*url);
        }
    }
    // std::unique removes only neighbouring duplicates, so sorting has to come first: /b, /a, /b
    // becomes /a, /b, /b and then /a, /b.
    std::sort(urls.begin(), urls.end());
    urls.erase(std::unique(urls.begin(), urls.end()), urls.end());
    platform::NotificationCenter::defaultCenter().post(
        QString::fromLatin1(kApplicationsWereMovedToTrashNotification), nullptr,
        {{QString::fromLatin1(kTrashedApplicationURLsKey), QVariant::fromValue(urls)}});
}

QUrl VTRLDaemonManager::applicationBundleURL() const
{
    return platform::Bundle::main().bundleURL();
}

void VTRLDaemonManager::handleCallback(const QDBusMessage& message)
{
    // Only the service's owner, whose uid was checked when connecting, may call back.
    // Unique names are never given out twice, so the name stands for that check.
    const Peer daemon = peer();
    // Until connectOnMainThread() has filled m_peer the name is empty, so a callback handled
    // during the connection attempt is logged and dropped.
    if (daemon.daemonName.isEmpty() || message.service() != daemon.daemonName) {
        platform::systemLog(QStringLiteral("Ignored a daemon callback %1 from %2, which is not the daemon")
                                .arg(message.member(), message.service()));
        return;
    }
    // Members are told apart by name alone, and one that matches none of these is ignored
    // silently. A missing argument reaches applicationsWereMovedToTrash() as an empty byte array.
    const QString member = message.member();
    namespace M = VTRLDaemonContract::Member;
    if (member == QLatin1String(M::kDaemonWillCleanDatabase))
        daemonWillCleanDatabase();
    else if (member == QLatin1String(M::kDaemonDidCleanDatabase))
        daemonDidCleanDatabase();
    else if (member == QLatin1String(M::kDaemonWillCreateNewDatabase))
        daemonWillCreateNewDatabase();
    else if (member == QLatin1String(M::kDaemonDidCreateNewDatabase))
        daemonDidCreateNewDatabase();
    else if (member == QLatin1String(M::kApplicationsWereMovedToTrash))
        applicationsWereMovedToTrash(message.arguments().value(0).toByteArray());
}

// ---- Connection -------------------------------------------------------------------------------------------

bool VTRLDaemonManager::isConnected() const
{
    // m_peer stays filled when the bus connection itself breaks, so the live state of the bus is
    // asked for as well.
    const Peer daemon = peer();
    return !daemon.daemonName.isEmpty() && !daemon.grantedProtocol.isEmpty() && daemon.bus.isConnected();
}

QString VTRLDaemonManager::grantedProtocol() const
{
    return peer().grantedProtocol;
}

void VTRLDaemonManager::connect()
{
    // The hop runs this same function on the main thread, so the signal is emitted there, once per
    // call. It comes whether or not the attempt succeeded.
    if (!platform::MainQueue::isMainThread()) {
        platform::MainQueue::sync([this] { connect(); });
        return;
    }
    connectOnMainThread();
    emit runningChanged();
}

// While this waits for the bus, the main thread serves events, so a start or stop notice can be
// handled in the middle of it. m_connecting keeps a second attempt out, and the generation reveals
// a disconnect. Every early return leaves m_peer unfilled, so a later connect() can start over.
void VTRLDaemonManager::connectOnMainThread()
{
    // A notice that arrives while the bus questions below are waited for finds the
    // connection under way.
    if (m_connecting || isConnected() || !running())
        return;
    QDBusConnection bus = platform::systemBus();
    if (!bus.isConnected())
        return;
    m_connecting = true;
    // Runs on every return below. If the flag stayed set, each later connect() would give up at
    // its first test.
    const auto finish = qScopeGuard([this] { m_connecting = false; });
    // Compared again after each wait: if it was 4 and a disconnect made it 5, this attempt is
    // abandoned.
    const quint64 generation = m_connectionGeneration;
    const QString service = QString::fromLatin1(VTRLDaemonContract::kServiceName);
    // The bus questions and the daemon's answer are waited for off the main thread,
    // which serves its events meanwhile; each has a time-out.
    QString owner;
    std::optional<uint> ownerUid;
    // The second question names the owner just found, not the service. The uid therefore belongs
    // to the very connection that is called later, even if the service changes hands in between.
    platform::MainQueue::runOffMainThread([&] {
        owner = serviceOwner(bus, service);
        if (!owner.isEmpty())
            ownerUid = connectionUid(bus, owner);
    });
    if (owner.isEmpty() || generation != m_connectionGeneration)
        return;
    if (!ownerUid || !trustedUids().contains(*ownerUid)) {
        platform::systemLog(
            QStringLiteral("Not connecting to %1: its owner %2 is not root").arg(service, owner));
        return;
    }

    // The object the daemon calls back, on this bus.
    const QString clientPath = QString::fromLatin1(VTRLDaemonContract::kClientObjectPath);
    // The object is registered on one bus connection and cannot be reached over another. On the
    // same connection it is kept and reused across disconnects.
    if (m_clientObjectBus != bus.name())
        dropClientObject();
    if (!m_clientObject) {
        auto object = std::make_unique<VTRLDaemonContractObject>(
            clientPath, VTRLDaemonContractObject::Replies::Empty,
            [this](const QDBusMessage& message, const QDBusConnection&) {
                // The message is captured by value because the handler's reference does not last
                // until the posted work runs through event().
                platform::WorkEvent::post(this, [this, message] { handleCallback(message); });
            });
        // The member is set only after the registration succeeded. On failure the object is
        // deleted here, and the next attempt makes a new one.
        if (!bus.registerVirtualObject(clientPath, object.get(), QDBusConnection::SingleNode))
            return;
        m_clientObject = std::move(object);
        m_clientObjectBus = bus.name();
    }

    // Watch before asking, so that an owner that goes away meanwhile is not missed.
    dropServiceWatcher();
    m_serviceWatcher = new QDBusServiceWatcher(service, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    QObject::connect(m_serviceWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                     &VTRLDaemonManager::serviceOwnerChanged);

    const QVariantList arguments{protocolName(), applicationBundleURL().toLocalFile()};
    std::optional<QVariantList> reply;
    platform::MainQueue::runOffMainThread([&] {
        // Addressed to the owner whose uid was checked, not to the service name, which another
        // process might own by now.
        reply = callDaemon(bus, owner, VTRLDaemonContract::kConnectionEstablishment,
                           VTRLDaemonContract::Member::kCreateProxyForClient, arguments);
    });
    const QString granted = reply ? reply->value(0).toString() : QString();
    // When the generation differs, disconnectOnMainThread() has already dropped the watcher, so
    // only a refused or unanswered attempt has to do so itself.
    if (generation != m_connectionGeneration ||
        !VTRLDaemonContract::grants(granted, QString::fromLatin1(VTRLDaemonContract::kManagementQuery))) {
        // Refused, unanswered in time, or stopped meanwhile (or granted something that
        // is no query protocol): the next start notice tries again.
        if (generation == m_connectionGeneration)
            dropServiceWatcher();
        return;
    }
    // Filled last and under one lock, so other threads see either no peer or a complete one. The
    // mutex is not recursive: peer() and whatever uses it must not be called while it is held.
    const std::lock_guard lock(m_mutex);
    m_peer.bus = bus;
    m_peer.daemonName = owner;
    m_peer.grantedProtocol = granted;
}

void VTRLDaemonManager::disconnect()
{
    if (!platform::MainQueue::isMainThread()) {
        platform::MainQueue::sync([this] { disconnect(); });
        return;
    }
    disconnectOnMainThread();
    emit runningChanged();
}

void VTRLDaemonManager::dropServiceWatcher()
{
    // It may be the one whose signal is being delivered now.
    if (m_serviceWatcher) {
        // The signals are cut first because deleteLater() leaves the watcher alive for a while,
        // and a late owner change must no longer reach the manager.
        QObject::disconnect(m_serviceWatcher, nullptr, this, nullptr);
        m_serviceWatcher->deleteLater();
    }
    m_serviceWatcher = nullptr;
}

void VTRLDaemonManager::dropClientObject()
{
    if (!m_clientObject)
        return;
    // The bus connection keeps a plain pointer to the registered object, so it is unregistered
    // while it still exists and deleted only afterwards.
    m_clientObject->detach();
    QDBusConnection(m_clientObjectBus)
        .unregisterObject(QString::fromLatin1(VTRLDaemonContract::kClientObjectPath));
    m_clientObject.reset();
}

// The callback object stays registered for the next connection. With m_peer empty,
// handleCallback() drops whatever still reaches it.
void VTRLDaemonManager::disconnectOnMainThread()
{
    ++m_connectionGeneration; // a connection under way is not completed
    dropServiceWatcher();
    const std::lock_guard lock(m_mutex);
    m_peer = Peer();
}

void VTRLDaemonManager::serviceOwnerChanged(const QString&, const QString& oldOwner, const QString&)
{
    // An empty old owner means that the service has just appeared, which the start notice deals
    // with. A handover from ":1.5" to ":1.9" disconnects only if ":1.5" is the connected daemon;
    // the new owner is not adopted here.
    if (!oldOwner.isEmpty() && oldOwner == peer().daemonName) {
        // A daemon leaves the bus before its process ends.
        watchDaemonProcessesEnd();
        disconnect();
    }
}
