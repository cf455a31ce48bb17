#include "platform/DistributedNotificationCenter.h"

#include "platform/SystemBus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QThread>

namespace platform {

namespace {

constexpr int kBusCallTimeoutMs = 5000;
// A bus that keeps sending new senders is answered from a bounded memory.
constexpr size_t kMaxRememberedSenders = 1024;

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

} // namespace

namespace DistributedNotificationCenter {

bool post(const QString& name, const QVariantMap& userInfo)
{
    QDBusConnection bus = systemBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage message =
        QDBusMessage::createSignal(QString::fromLatin1(kDistributedNotificationPath),
                                   QString::fromLatin1(kDistributedNotificationInterface), name);
    message << QVariant::fromValue(userInfo);
    return bus.send(message);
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
    QThread::msleep(kSenderGracePeriod.count());
    return true;
}

} // namespace DistributedNotificationCenter

DistributedNotificationObserver::DistributedNotificationObserver(const QString& name, Handler handler,
                                                                 QObject* parent)
    : QObject(parent), m_name(name), m_handler(std::move(handler)), m_bus(systemBus())
{
    if (m_bus.isConnected())
        m_observing = m_bus.connect(QString(), QString::fromLatin1(kDistributedNotificationPath),
                                    QString::fromLatin1(kDistributedNotificationInterface), m_name, this,
                                    SLOT(deliver(QDBusMessage)));
    // The bus takes the subscription without answering; once it answered a later
    // question, it has it, and nothing posted from now on is missed.
    if (m_observing)
        busRoundTrip(m_bus);
}

DistributedNotificationObserver::~DistributedNotificationObserver()
{
    if (m_observing)
        m_bus.disconnect(QString(), QString::fromLatin1(kDistributedNotificationPath),
                         QString::fromLatin1(kDistributedNotificationInterface), m_name, this,
                         SLOT(deliver(QDBusMessage)));
}

void DistributedNotificationObserver::drain()
{
    if (!m_observing)
        return;
    // The bus answers after it has routed everything sent before; the answer reaches us
    // after those notifications, whose deliveries are then queued for this object.
    busRoundTrip(m_bus);
    if (QThread::currentThread() == thread())
        QCoreApplication::sendPostedEvents(this);
    else
        QMetaObject::invokeMethod(
            this, [] {}, Qt::BlockingQueuedConnection);
}

std::optional<uint> DistributedNotificationObserver::senderUid(const QString& sender)
{
    const auto known = m_uids.find(sender);
    if (known != m_uids.end())
        return known->second;
    // Asked with a plain message: the connection may be used from any thread.
    std::optional<uint> uid;
    QDBusMessage question = busMethod(QStringLiteral("GetConnectionUnixUser"));
    question << sender;
    const QDBusMessage answer = m_bus.call(question, QDBus::Block, kBusCallTimeoutMs);
    if (answer.type() == QDBusMessage::ReplyMessage && answer.arguments().size() == 1 &&
        answer.arguments().front().typeId() == QMetaType::UInt)
        uid = answer.arguments().front().toUInt();
    if (m_uids.size() >= kMaxRememberedSenders)
        m_uids.clear();
    if (uid) // a failed question is asked again next time
        m_uids.emplace(sender, uid);
    return uid;
}

void DistributedNotificationObserver::deliver(const QDBusMessage& message)
{
    if (message.member() != m_name || message.signature() != QLatin1String("a{sv}"))
        return;
    DistributedNotification notification;
    notification.name = m_name;
    notification.sender = message.service();
    const QVariant argument = message.arguments().value(0);
    if (argument.canConvert<QDBusArgument>())
        notification.userInfo = qdbus_cast<QVariantMap>(argument.value<QDBusArgument>());
    else
        notification.userInfo = argument.toMap();
    notification.senderUid = senderUid(notification.sender);
    m_handler(notification);
}

} // namespace platform
