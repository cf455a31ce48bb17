#include "platform/bus/DistributedNotificationCenter.h"

#include "platform/bus/SystemBus.h"
#include "platform/proc/Latch.h"
#include "platform/proc/MainQueue.h"
#include "platform/proc/WorkEvent.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusVirtualObject>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>

namespace platform {

namespace {

constexpr int kBusCallTimeoutMs = 5000;
// A bus that keeps sending new senders is answered from a bounded memory.
constexpr size_t kMaxRememberedSenders = 1024;
constexpr char kIdentifyMember[] = "Identify";

// A question to the bus itself.
QDBusMessage busMethod(const QString& member)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                          QStringLiteral("/org/freedesktop/DBus"),
                                          QStringLiteral("org.freedesktop.DBus"), member);
}

QDBusMessage busRoundTrip(const QDBusConnection& bus)
{
    return bus.call(busMethod(QStringLiteral("GetId")), QDBus::Block, kBusCallTimeoutMs);
}

QDBusMessage uidQuestion(const QString& sender)
{
    QDBusMessage question = busMethod(QStringLiteral("GetConnectionUnixUser"));
    question << sender;
    return question;
}

std::optional<uint> uidAnswer(const QDBusMessage& answer)
{
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().size() != 1 ||
        answer.arguments().front().typeId() != QMetaType::UInt)
        return std::nullopt;
    return answer.arguments().front().toUInt();
}

// The bus name under which the processes observing a notification queue up; empty when
// the notification's name cannot be part of a bus name.
QString observerQueueName(const QString& notification)
{
    static const QRegularExpression element(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    const QString name = QString::fromLatin1(kDistributedNotificationObserverPrefix) + notification;
    if (!element.match(notification).hasMatch() || name.size() > 255)
        return {};
    return name;
}

// The names this process posted, whose observers flushBeforeExit() waits for.
std::mutex g_postedMutex;
std::set<QString> g_posted;

} // namespace

namespace DistributedNotificationCenter {

bool post(const QString& name, const QVariantMap& userInfo)
{
    return postTo(QString(), name, userInfo);
}

bool postTo(const QString& receiver, const QString& name, const QVariantMap& userInfo)
{
    QDBusConnection bus = systemBus();
    if (!bus.isConnected())
        return false;
    // A well-known name may be anyone's: only a connection's own name stands for a receiver.
    if (!receiver.isNull() && !receiver.startsWith(u':'))
        return false;
    QDBusMessage message =
        receiver.isNull()
            ? QDBusMessage::createSignal(QString::fromLatin1(kDistributedNotificationPath),
                                         QString::fromLatin1(kDistributedNotificationInterface), name)
            : QDBusMessage::createTargetedSignal(receiver, QString::fromLatin1(kDistributedNotificationPath),
                                                 QString::fromLatin1(kDistributedNotificationInterface),
                                                 name);
    message << QVariant::fromValue(userInfo);
    if (!bus.send(message))
        return false;
    const std::lock_guard lock(g_postedMutex);
    g_posted.insert(name);
    return true;
}

bool flush()
{
    const QDBusConnection bus = systemBus();
    if (!bus.isConnected())
        return false;
    return busRoundTrip(bus).type() == QDBusMessage::ReplyMessage;
}

bool flushBeforeExit()
{
    if (!flush())
        return false;
    std::set<QString> posted;
    {
        const std::lock_guard lock(g_postedMutex);
        posted = g_posted;
    }
    const QDBusConnection bus = systemBus();
    std::set<QString> observers;
    for (const QString& name : posted) {
        const QString queue = observerQueueName(name);
        if (queue.isEmpty())
            continue;
        QDBusMessage question = busMethod(QStringLiteral("ListQueuedOwners"));
        question << queue;
        const QDBusMessage answer = bus.call(question, QDBus::Block, kBusCallTimeoutMs);
        if (answer.type() == QDBusMessage::ReplyMessage)
            for (const QString& owner : answer.arguments().value(0).toStringList())
                observers.insert(owner);
    }
    // Asked all at once, each answering once it knows who this process is; every question
    // ends by one deadline, so observers that stall cost the bound once, not each.
    const auto deadline = std::chrono::steady_clock::now() + kIdentificationBound;
    std::vector<QDBusPendingCall> answers;
    for (const QString& observer : observers) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        const QDBusMessage call = QDBusMessage::createMethodCall(
            observer, QString::fromLatin1(kDistributedNotificationObserverPath),
            QString::fromLatin1(kDistributedNotificationObserverInterface),
            QString::fromLatin1(kIdentifyMember));
        answers.push_back(bus.asyncCall(call, int(left.count())));
    }
    for (QDBusPendingCall& answer : answers)
        answer.waitForFinished();
    return true;
}

} // namespace DistributedNotificationCenter

// ---- The process's identities -------------------------------------------------------------

// What the observers of this process know about senders, and the process's answer to a
// sender that asks to be identified before it exits. The answer comes from a thread and
// a bus connection of its own, so a sender is identified even while every observer's
// thread is busy; it is made on first use and lives while observers hold it.
class DistributedNotificationObserver::Identities
{
public:
    static std::shared_ptr<Identities> shared()
    {
        static std::mutex mutex;
        static std::weak_ptr<Identities> current;
        const std::lock_guard lock(mutex);
        std::shared_ptr<Identities> identities = current.lock();
        if (!identities) {
            identities.reset(new Identities);
            if (!identities->m_bus.isConnected())
                return nullptr;
            current = identities;
        }
        return identities;
    }

    ~Identities()
    {
        m_bus.unregisterObject(QString::fromLatin1(kDistributedNotificationObserverPath));
        m_thread.quit();
        m_thread.wait();
        delete m_responder;
        QDBusConnection::disconnectFromBus(m_connectionName);
    }

    // Joins the bus's queue of the observers of a notification (once per process);
    // answers whether this process is in it.
    bool join(const QString& notification)
    {
        const QString queue = observerQueueName(notification);
        if (queue.isEmpty())
            return false;
        {
            const std::lock_guard lock(m_mutex);
            if (m_queues[queue]++ > 0)
                return true;
        }
        QDBusMessage request = busMethod(QStringLiteral("RequestName"));
        request << queue << uint(0); // queued behind the owner, never replacing it
        const QDBusMessage answer = m_bus.call(request, QDBus::Block, kBusCallTimeoutMs);
        const uint result = answer.arguments().value(0).toUInt();
        return answer.type() == QDBusMessage::ReplyMessage && (result == 1 || result == 2 || result == 4);
    }

    void leave(const QString& notification)
    {
        const QString queue = observerQueueName(notification);
        {
            const std::lock_guard lock(m_mutex);
            if (queue.isEmpty() || --m_queues[queue] > 0)
                return;
            m_queues.erase(queue);
        }
        QDBusMessage release = busMethod(QStringLiteral("ReleaseName"));
        release << queue;
        m_bus.send(release);
    }

    std::optional<uint> known(const QString& sender) const
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_uids.find(sender);
        return it == m_uids.end() ? std::nullopt : std::optional<uint>(it->second);
    }

    void remember(const QString& sender, uint uid)
    {
        const std::lock_guard lock(m_mutex);
        if (m_uids.size() >= kMaxRememberedSenders)
            m_uids.clear();
        m_uids[sender] = uid;
    }

private:
    // Serves "Identify" on the identities' thread: asks the bus for the caller's uid
    // while the caller waits (so it is still connected), remembers it, then answers.
    class Responder : public QDBusVirtualObject
    {
    public:
        explicit Responder(Identities* identities) : m_identities(identities) {}

        QString introspect(const QString&) const override { return {}; }

        bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
        {
            if (message.interface() != QLatin1String(kDistributedNotificationObserverInterface) ||
                message.member() != QLatin1String(kIdentifyMember))
                return false;
            const QString caller = message.service();
            if (m_identities->known(caller)) {
                connection.send(message.createReply());
                return true;
            }
            auto* watcher = new QDBusPendingCallWatcher(
                connection.asyncCall(uidQuestion(caller), kBusCallTimeoutMs), this);
            QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                             [this, caller, message, connection](QDBusPendingCallWatcher* finished) {
                                 finished->deleteLater();
                                 if (const std::optional<uint> uid = uidAnswer(finished->reply()))
                                     m_identities->remember(caller, *uid);
                                 connection.send(message.createReply());
                             });
            return true;
        }

    private:
        Identities* m_identities;
    };

    Identities()
    {
        static std::atomic<int> serial{0};
        m_connectionName = QStringLiteral("vantrel-notification-identities %1").arg(++serial);
        m_bus = QDBusConnection::connectToBus(systemBusAddress(), m_connectionName);
        if (!m_bus.isConnected())
            return;
        m_thread.setObjectName(QStringLiteral("NotificationIdentities"));
        m_responder = new Responder(this);
        m_responder->moveToThread(&m_thread);
        m_thread.start();
        m_bus.registerVirtualObject(QString::fromLatin1(kDistributedNotificationObserverPath), m_responder);
    }

    QThread m_thread;
    QString m_connectionName;
    QDBusConnection m_bus{QString()};
    Responder* m_responder = nullptr;
    mutable std::mutex m_mutex;
    std::map<QString, uint> m_uids;
    std::map<QString, int> m_queues; // joined queue -> observers of this process in it
};

// ---- Observers ------------------------------------------------------------------------------------

struct DistributedNotificationObserver::Drain
{
    Latch done;
};

DistributedNotificationObserver::DistributedNotificationObserver(const QString& name, Handler handler,
                                                                 QObject* parent)
    : QObject(parent), m_name(name), m_handler(std::move(handler)), m_bus(systemBus())
{
    if (!m_bus.isConnected())
        return;
    m_observing = m_bus.connect(QString(), QString::fromLatin1(kDistributedNotificationPath),
                                QString::fromLatin1(kDistributedNotificationInterface), m_name, this,
                                SLOT(deliver(QDBusMessage)));
    if (!m_observing)
        return;
    // The bus takes the subscription without answering; once it answered a later
    // question, it has it, and nothing posted from now on is missed. Waited for here,
    // without serving events: a constructor must not run other work in the middle.
    m_identities = Identities::shared();
    if (m_identities)
        m_queued = m_identities->join(m_name);
    busRoundTrip(m_bus);
}

DistributedNotificationObserver::~DistributedNotificationObserver()
{
    if (m_observing)
        m_bus.disconnect(QString(), QString::fromLatin1(kDistributedNotificationPath),
                         QString::fromLatin1(kDistributedNotificationInterface), m_name, this,
                         SLOT(deliver(QDBusMessage)));
    if (m_queued)
        m_identities->leave(m_name);
    // Nobody is left to hand anything to: drains waiting for this observer end.
    for (const auto& [target, drain] : m_drains)
        drain->done.open();
}

bool DistributedNotificationObserver::event(QEvent* event)
{
    return WorkEvent::handle(event) || QObject::event(event);
}

void DistributedNotificationObserver::deliver(const QDBusMessage& message)
{
    if (message.member() != m_name || message.signature() != QLatin1String("a{sv}"))
        return;
    Pending pending;
    pending.notification.name = m_name;
    pending.notification.sender = message.service();
    const QVariant argument = message.arguments().value(0);
    if (argument.canConvert<QDBusArgument>())
        pending.notification.userInfo = qdbus_cast<QVariantMap>(argument.value<QDBusArgument>());
    else
        pending.notification.userInfo = argument.toMap();
    ++m_received;
    m_pending.push_back(std::move(pending));
    resolve(message.service());
    handOut();
}

void DistributedNotificationObserver::resolve(const QString& sender)
{
    if (const std::optional<uint> uid = m_identities ? m_identities->known(sender) : std::nullopt) {
        settle(sender, uid);
        return;
    }
    if (std::find(m_asking.begin(), m_asking.end(), sender) != m_asking.end())
        return;
    m_asking.push_back(sender);
    auto* watcher =
        new QDBusPendingCallWatcher(m_bus.asyncCall(uidQuestion(sender), kBusCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, sender](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                m_asking.erase(std::find(m_asking.begin(), m_asking.end(), sender));
                // A sender that left before it was asked may still be known: it asked to be
                // identified before it left.
                std::optional<uint> uid = uidAnswer(finished->reply());
                if (m_identities) {
                    if (uid)
                        m_identities->remember(sender, *uid);
                    else
                        uid = m_identities->known(sender);
                }
                settle(sender, uid); // an unknown uid is asked again for a later notification
                handOut();
            });
}

void DistributedNotificationObserver::settle(const QString& sender, std::optional<uint> uid)
{
    for (Pending& pending : m_pending) {
        if (!pending.resolved && pending.notification.sender == sender) {
            pending.notification.senderUid = uid;
            pending.resolved = true;
        }
    }
}

void DistributedNotificationObserver::handOut()
{
    // A handler that serves events (a nested loop) does not hand out the next one
    // before it returned: the outer call goes on with it.
    if (m_handingOut)
        return;
    m_handingOut = true;
    while (!m_pending.empty() && m_pending.front().resolved) {
        const DistributedNotification notification = std::move(m_pending.front().notification);
        m_pending.pop_front();
        ++m_handedOut;
        m_handler(notification);
    }
    m_handingOut = false;
    finishDrains();
}

void DistributedNotificationObserver::drain()
{
    if (!m_observing)
        return;
    auto drain = std::make_shared<Drain>();
    if (QThread::currentThread() == thread()) {
        startDrain(drain);
        if (MainQueue::isMainThread()) {
            drain->done.wait();
        } else {
            while (!drain->done.isOpen())
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                                QEventLoop::WaitForMoreEvents);
        }
        return;
    }
    WorkEvent::post(this, [this, drain] { startDrain(drain); });
    drain->done.wait();
}

void DistributedNotificationObserver::startDrain(const std::shared_ptr<Drain>& drain)
{
    // The bus answers after it has routed everything sent before; the answer reaches
    // this thread after those notifications, which are then counted as received.
    auto* watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(busMethod(QStringLiteral("GetId")), kBusCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, drain](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                m_drains.emplace_back(m_received, drain);
                finishDrains();
            });
}

void DistributedNotificationObserver::finishDrains()
{
    if (m_handingOut)
        return;
    for (auto it = m_drains.begin(); it != m_drains.end();) {
        if (m_handedOut >= it->first) {
            it->second->done.open();
            it = m_drains.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace platform
