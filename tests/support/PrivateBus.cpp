/*
 * Runs a dbus-daemon of its own for a test and points both bus address variables at it. The
 * constructor picks a configuration (open, derived from the machine's stock file, or the source
 * tree's own), starts the daemon, waits for the address it prints and only then sets the
 * environment. A step that fails with a message in m_error returns early with m_address empty, so
 * isRunning() is to be asked before the bus is used. The destructor ends the daemon.
 */
#include "tests/support/PrivateBus.h"

#include "platform/bus/SystemBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sys/stat.h>

namespace {

constexpr int kStartTimeoutMs = 10000;
constexpr int kStopTimeoutMs = 5000;

// The system bus's own defaults, with every restriction lifted.
constexpr char kOpenConfiguration[] =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <auth>EXTERNAL</auth>
  <listen>unix:tmpdir=/tmp</listen>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
  </policy>
</busconfig>
)";

constexpr char kStockSystemConfiguration[] = "/usr/share/dbus-1/system.conf";

// The stock configuration with its machine's parts left out and the one policy folder in.
QByteArray stockSystemConfiguration(const QString& policyFolder)
{
    QFile stock(QString::fromLatin1(kStockSystemConfiguration));
    if (!stock.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(stock.readAll());
    // Removes an element with its attributes and text. The name must be followed by white space or
    // the closing bracket, so the pattern for include leaves includedir to its own turn.
    for (const char* element : {"user", "pidfile", "servicehelper", "include", "includedir"})
        text.remove(
            QRegularExpression(QStringLiteral("<%1(\\s[^>]*)?>[^<]*</%1>").arg(QLatin1String(element))));
    for (const char* element : {"fork", "syslog", "standard_system_servicedirs"})
        text.remove(QStringLiteral("<%1/>").arg(QLatin1String(element)));
    text.replace(QRegularExpression(QStringLiteral("<listen>[^<]*</listen>")),
                 QStringLiteral("<listen>unix:tmpdir=/tmp</listen>"));
    // Put in last, so that the folder's policies are read after the stock ones.
    text.replace(
        QStringLiteral("</busconfig>"),
        QStringLiteral("  <includedir>%1</includedir>\n</busconfig>").arg(policyFolder.toHtmlEscaped()));
    return text.toUtf8();
}

} // namespace

PrivateBus::PrivateBus(Rules rules, const QString& policyFolder)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    // Other users connect too (tests that drop privileges).
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);

    QString configuration =
        QStringLiteral(VANTREL_SOURCE_DIR) + QStringLiteral("/tests/support/vantrel-bus.conf");
    if (rules == Rules::Open || rules == Rules::StockSystem) {
        const QByteArray text =
            rules == Rules::Open ? QByteArray(kOpenConfiguration) : stockSystemConfiguration(policyFolder);
        if (text.isEmpty()) {
            m_error = QStringLiteral("cannot read %1").arg(QLatin1String(kStockSystemConfiguration));
            return;
        }
        configuration = m_dir.filePath(QStringLiteral("bus.conf"));
        // Closed, and so flushed, at the end of this block, before the daemon reads it.
        QFile file(configuration);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0) {
            m_error = QStringLiteral("cannot write %1").arg(configuration);
            return;
        }
    }
    const QString listen = QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("bus"));
    m_daemon = std::make_unique<QProcess>();
    m_daemon->setProcessChannelMode(QProcess::SeparateChannels);
    // --address takes the place of the configuration's listen element, so the socket lies in
    // m_dir. --nofork keeps the daemon as the direct child that terminate() reaches, and the
    // address is printed on descriptor 1, standard output.
    m_daemon->start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--config-file=") + configuration, QStringLiteral("--address=") + listen,
                     QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                     QStringLiteral("--print-address=1")});
    if (!m_daemon->waitForStarted(kStartTimeoutMs)) {
        m_error = QStringLiteral("dbus-daemon did not start: %1").arg(m_daemon->errorString());
        return;
    }
    // Output may come in pieces, and readLine() must not take half an address. If the daemon exits
    // instead, the wait fails and its error output becomes the message.
    while (!m_daemon->canReadLine()) {
        if (!m_daemon->waitForReadyRead(kStartTimeoutMs)) {
            m_error = QStringLiteral("dbus-daemon gave no address: %1")
                          .arg(QString::fromLocal8Bit(m_daemon->readAllStandardError()));
            return;
        }
    }
    // The daemon prints this once it listens, so the socket file exists for the chmod that
    // follows.
    m_address = QString::fromUtf8(m_daemon->readLine()).trimmed();
    ::chmod(QFile::encodeName(m_dir.filePath(QStringLiteral("bus"))).constData(), 0777);
    m_environment.set("DBUS_SYSTEM_BUS_ADDRESS", m_address.toUtf8());
    m_environment.set("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
}

PrivateBus::~PrivateBus()
{
    // m_daemon is null when the constructor gave up before creating it. A daemon that has not
    // ended five seconds after terminate() is killed.
    if (m_daemon && m_daemon->state() != QProcess::NotRunning) {
        m_daemon->terminate();
        if (!m_daemon->waitForFinished(kStopTimeoutMs)) {
            m_daemon->kill();
            m_daemon->waitForFinished(kStopTimeoutMs);
        }
    }
}

int PrivateBus::queuedOwners(const QString& name)
{
    QDBusMessage question = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListQueuedOwners"));
    question << name;
    // Asks over platform::systemBus(), not over a connection made from m_address. Any failed call,
    // not just the error for an unknown name, counts as 0.
    const QDBusMessage answer = platform::systemBus().call(question);
    // A name nobody queues for is an error.
    return answer.type() == QDBusMessage::ReplyMessage
               ? int(answer.arguments().value(0).toStringList().size())
               : 0;
}

bool PrivateBus::isRunning() const
{
    // The address comes last in the start, so a daemon that runs but never gave one does not count
    // as running.
    return m_daemon && m_daemon->state() == QProcess::Running && !m_address.isEmpty();
}
