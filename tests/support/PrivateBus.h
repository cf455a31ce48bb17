#pragma once

#include "tests/support/ScopedEnvironment.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A private message bus for one test: a dbus-daemon in a temporary folder, with the
// project's own bus configuration (the system bus's defaults plus the policy file that
// ships in dist/dbus), or with rules that allow everything, for tests that must send
// what the project's rules forbid. While it lives, DBUS_SYSTEM_BUS_ADDRESS and
// DBUS_SESSION_BUS_ADDRESS point at it (child processes inherit them); both are
// restored afterwards. Users other than root may connect to it too. With the system bus's
// stock configuration, the rules are those a Debian machine's system bus reads, and its
// policy folder is one of the test's choosing.
class PrivateBus
{
public:
    enum class Rules
    {
        Project, // tests/support/vantrel-bus.conf
        Open,    // anyone may own any name and send anything
        // The system bus's configuration as the dbus package installs it
        // (/usr/share/dbus-1/system.conf) with nothing of this machine's: its policy
        // folders, other files it includes and the settings of a real system bus (user,
        // fork, pid file, service helper) left out, and `policyFolder` its one policy
        // folder (<includedir>).
        StockSystem,
    };

    explicit PrivateBus(Rules rules = Rules::Project, const QString& policyFolder = {});
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool isRunning() const;
    QString address() const { return m_address; }
    // Why the bus did not start, for the test's message.
    QString error() const { return m_error; }
    // How many connections own or wait for the name on the system bus the process now
    // uses (this one while it lives); a name nobody queues for counts none.
    static int queuedOwners(const QString& name);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_daemon;
    QString m_address;
    QString m_error;
    ScopedEnvironment m_environment;
};
