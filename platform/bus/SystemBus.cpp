#include "platform/bus/SystemBus.h"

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
    QDBusConnection::disconnectFromBus(name);
    return QDBusConnection::connectToBus(address, name);
}

} // namespace platform
