#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Notifications between processes: signals on the system bus at one object path and
// interface, the member being the notification's name and the one argument its user
// information (a{sv}). Anyone on the bus may post and observe; a receiver that acts on
// a notification only root may send asks the bus for the sender's uid
// (DistributedNotification::senderUid) instead of trusting the message.
//
// The bus can tell a sender's uid only while the sender is connected, and a sender may
// exit right after posting (the privileged helper does). So every process that observes
// a notification waits in the bus's queue for a name of that notification
// (kDistributedNotificationObserverPrefix + the notification's name), and a sender that
// is about to exit (flushBeforeExit()) asks each process in that queue to identify it
// and waits for the answers: once they came, every observer knows its uid, however
// slowly the observers' threads run. Any user may queue there, also one that never
// answers, so the wait as a whole is bounded (kIdentificationBound): an observer that
// answers in time knows the sender, one that stalls costs the sender that bound at most.
namespace platform {

inline constexpr char kDistributedNotificationPath[] = "/com/orbecksoftware/DistributedNotification";
inline constexpr char kDistributedNotificationInterface[] = "com.orbecksoftware.DistributedNotification";
// Where observing processes wait to be asked who sent what, and what they answer.
inline constexpr char kDistributedNotificationObserverPrefix[] =
    "com.orbecksoftware.DistributedNotification.Observer.";
inline constexpr char kDistributedNotificationObserverPath[] =
    "/com/orbecksoftware/DistributedNotification/Observer";
inline constexpr char kDistributedNotificationObserverInterface[] =
    "com.orbecksoftware.DistributedNotification.Observer";

// How long a sender about to exit waits in all for the observing processes to identify
// it. An observer answers from a thread of its own after one question to the bus, far
// within it; only an observer that stalls makes the sender wait that long, and however
// many there are, the sender waits this long once.
constexpr std::chrono::milliseconds kIdentificationBound{3000};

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

// Posts a notification to one receiver only (a unique bus name): nobody else on the bus
// receives it. False as post() is, or when `receiver` is no unique name.
bool postTo(const QString& receiver, const QString& name, const QVariantMap& userInfo = {});

// Blocks until the bus has taken every notification this process posted so far. False
// when there is no bus.
bool flush();

// flush(), then waits until every process observing a notification this process posted
// has identified this process, at most kIdentificationBound in all: for a process that
// exits right after posting.
bool flushBeforeExit();

} // namespace DistributedNotificationCenter

// Observes the notifications of one name while it lives: every notification posted
// after the constructor returned.
//
// The handler runs in this object's thread (it may be moved to another one, which must
// run an event loop), once per notification, in the order the bus delivered them, with
// the sender's uid. The uid is asked of the bus once per sender, without blocking that
// thread, and while it is being asked later notifications wait their turn.
class DistributedNotificationObserver : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(const DistributedNotification&)>;

    // handler must not be null. Waits until the bus has the subscription (a few bus
    // questions, each with a time-out; no events are served meanwhile, so nothing else
    // runs in the middle of a constructor).
    DistributedNotificationObserver(const QString& name, Handler handler, QObject* parent = nullptr);
    // Call on this object's thread, or once that thread has ended. Nothing is handed to
    // the handler afterwards.
    ~DistributedNotificationObserver() override;

    // False when the bus could not be reached: nothing will be delivered.
    bool isObserving() const { return m_observing; }

    // Waits until every notification that the bus had routed to this observer before
    // the call has been handed to the handler. May be called from any thread; on this
    // object's own thread and on the main thread the wait serves events, elsewhere it
    // sleeps (this object's thread must then run).
    void drain();

    bool event(QEvent* event) override; // runs the drains asked from other threads

private slots:
    void deliver(const QDBusMessage& message);

private:
    struct Pending
    {
        DistributedNotification notification;
        bool resolved = false;
    };
    struct Drain;
    class Identities;

    void resolve(const QString& sender);
    void settle(const QString& sender, std::optional<uint> uid);
    void handOut();
    void startDrain(const std::shared_ptr<Drain>& drain);
    void finishDrains();

    QString m_name;
    Handler m_handler;
    QDBusConnection m_bus;
    std::shared_ptr<Identities> m_identities; // shared by the process's observers
    bool m_observing = false;
    bool m_queued = false; // waits in the bus's queue of this notification's observers

    // This object's thread only.
    std::deque<Pending> m_pending;
    std::vector<QString> m_asking; // senders whose uid is being asked
    quint64 m_received = 0;        // notifications taken from the bus
    quint64 m_handedOut = 0;       // notifications handed to the handler
    bool m_handingOut = false;
    std::vector<std::pair<quint64, std::shared_ptr<Drain>>> m_drains;
};

} // namespace platform
