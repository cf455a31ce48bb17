#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <map>
#include <optional>

// Notifications between processes: signals on the system bus at one object path and
// interface, the member being the notification's name and the one argument its user
// information (a{sv}). Anyone on the bus may post and observe; a receiver that acts on
// a notification only root may send asks the bus for the sender's uid
// (DistributedNotification::senderUid) instead of trusting the message.
namespace platform {

inline constexpr char kDistributedNotificationPath[] = "/com/orbecksoftware/DistributedNotification";
inline constexpr char kDistributedNotificationInterface[] = "com.orbecksoftware.DistributedNotification";

// How long a sender that is about to exit keeps its bus connection after its last
// notification, so that receivers can still ask the bus who sent it.
constexpr std::chrono::milliseconds kSenderGracePeriod{250};

// One notification as a receiver sees it.
struct DistributedNotification
{
    QString name;
    QVariantMap userInfo;
    QString sender;                // the sender's unique bus name
    std::optional<uint> senderUid; // asked of the bus; empty when the bus could not tell
};

namespace DistributedNotificationCenter {

// Posts a notification; it is delivered at once. False when there is no bus or the name
// is not usable as a signal name.
bool post(const QString& name, const QVariantMap& userInfo = {});

// Blocks until the bus has taken every notification this process posted so far. False
// when there is no bus.
bool flush();

// flush(), then keeps the connection for kSenderGracePeriod: for a process that exits
// right after posting.
bool flushBeforeExit();

} // namespace DistributedNotificationCenter

// Observes the notifications of one name while it lives: every notification posted
// after the constructor returned. The handler runs in this object's thread (it may be
// moved to another one), once per notification, in the order the bus delivered them.
// The sender's uid is asked of the bus once per sender.
class DistributedNotificationObserver : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(const DistributedNotification&)>;

    // handler must not be null.
    DistributedNotificationObserver(const QString& name, Handler handler, QObject* parent = nullptr);
    ~DistributedNotificationObserver() override;

    // False when the bus could not be reached: nothing will be delivered.
    bool isObserving() const { return m_observing; }

    // Blocks until every notification that the bus had routed to this observer before
    // the call has been handed to the handler. May be called from any thread except
    // that of a different observer's handler waiting on this one.
    void drain();

private slots:
    void deliver(const QDBusMessage& message);

private:
    std::optional<uint> senderUid(const QString& sender);

    QString m_name;
    Handler m_handler;
    QDBusConnection m_bus;
    bool m_observing = false;
    std::map<QString, std::optional<uint>> m_uids; // unique names are never reused on a bus
};

} // namespace platform
