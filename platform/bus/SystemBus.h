#pragma once

#include <QDBusConnection>
#include <QString>

namespace platform {

// The system message bus, which carries the daemon's service and every distributed
// notification: the address in DBUS_SYSTEM_BUS_ADDRESS when set (tests point it at a
// private bus), else the system's own socket. The address is read at every call; one
// connection per address is kept and opened again when it was lost. Answers a
// connection whose isConnected() is false when no bus answers. Thread-safe; needs an
// application object.
QDBusConnection systemBus();

// The address systemBus() connects to now.
QString systemBusAddress();

// How long the bus may take to read its configuration again.
constexpr int kReloadConfigurationTimeoutMs = 10000;

// Asks the system bus to read its configuration again (org.freedesktop.DBus.ReloadConfig,
// which any peer may ask), so that a policy file just installed or removed counts at once
// rather than when the bus next notices its folder changed. True when the bus answered
// without an error. On the main thread the call waits off it (MainQueue::runOffMainThread).
bool reloadSystemBusConfiguration();

} // namespace platform
