/*
 * Opens or reuses the connection to the system bus, named after its address, so a changed address
 * gets a connection of its own. The reload request goes over that same connection.
 */
#include "platform/bus/SystemBus.h"

#include "platform/proc/MainQueue.h"

#include <QDBusMessage>

#include <mutex>

namespace platform {

namespace {

constexpr char kDefaultSystemBusAddress[] = "unix:path=/run/dbus/system_bus_socket";

} // namespace

QString systemBusAddress()
{
    const QString address = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
    return address.isEmpty() ? QString::fromLatin1(kDefaultSystemBusAddress) : address;
}

QDBusConnection systemBus()
{
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    const QString address = systemBusAddress();
    const QString name = QStringLiteral("vantrel-system-bus ") + address;
    QDBusConnection connection(name);
    if (connection.isConnected())
        return connection;
    // Qt hands back an existing connection when the name is already in use, so the lost one has to
    // be dropped before connecting again.
    QDBusConnection::disconnectFromBus(name);
    return QDBusConnection::connectToBus(address, name);
}

bool reloadSystemBusConfiguration()
{
    bool answered = false;
    MainQueue::runOffMainThread([&answered] {
        QDBusConnection bus = systemBus();
        if (!bus.isConnected())
            return;
        const QDBusMessage reply =
            bus.call(QDBusMessage::createMethodCall(
                         QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                         QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReloadConfig")),
                     QDBus::Block, kReloadConfigurationTimeoutMs);
        // A time-out or a refusal comes back as an error message, not a reply, and so counts as
        // false.
        answered = reply.type() == QDBusMessage::ReplyMessage;
    });
    return answered;
}

} // namespace platform
