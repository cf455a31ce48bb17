// A stand-in for the logging daemon, for tests of its clients:
//
//   fake-vantrel-daemon
//       Owns the daemon's service on the system bus, serves the contract's object and
//       answers from a table; posts "VantrelDaemonDidStart" once it serves, and on
//       SIGTERM or SIGINT leaves the bus, posts "VantrelDaemonDidStop" and exits 0.
//       Exits 3 when it cannot own the service.
//   fake-vantrel-daemon call DESTINATION MEMBER [FILE]
//       Calls a client's callback MEMBER at /VTRLDaemonClient of DESTINATION (a bus
//       name), with FILE's bytes as its argument when it takes one, and waits for the
//       answer: status 0 answered, 1 refused by the bus, 2 anything else.
//
// The table is the property-list file named by VANTREL_FAKE_DAEMON_TABLE (a missing
// file is an empty table), a dictionary:
//   "Grant"                 the query protocol granted to every client ("" refuses);
//                           absent: the protocol the client's callback protocol pairs with
//   "Announce"              false: post no start notice
//   "StaysAfterStop"        true: the first stop signal leaves the bus's service and posts
//                           "VantrelDaemonDidStop" but the process goes on (its bus
//                           connection too) until the next stop signal
//   "Unanswered"            member names whose calls are never answered
//   "ExcludedApplications", "Applications"   arrays of strings
//   "RelatedFiles"          application path -> array of {"path", "type",
//                           "relatedApplications"}
//   "RelatedApplications"   file path -> array of application paths
//   "Location", "Info"      default: this program's bundle and its Info.plist
// CleanDatabase and CreateNewDatabase call every client back before and after, as the
// daemon does.
//
// Calls the contract does not describe are refused before they reach the fake (as the
// daemon refuses them). Every other call to the contract's object is appended to the file named by
// VANTREL_FAKE_DAEMON_LOG as one JSON line: {"sender", "interface", "member",
// "arguments", "refused" (a reason, only for refused calls)}.
//
// A control object for the tests, /FakeVantrelDaemon, interface
// com.orbecksoftware.FakeVantrelDaemon: SendTrashedApplications(ay data) -> u calls
// every client's ApplicationsWereMovedToTrash with the data and answers how many.
#include "core/daemon/VTRLDaemonContract.h"
#include "core/daemon/VTRLDaemonContractObject.h"

#include "platform/bus/DistributedNotificationCenter.h"
#include "platform/bus/SystemBus.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/PropertyList.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>

#include <map>
#include <mutex>

#include <csignal>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace Contract = VTRLDaemonContract;

namespace {

constexpr char kControlPath[] = "/FakeVantrelDaemon";
constexpr char kControlInterface[] = "com.orbecksoftware.FakeVantrelDaemon";
constexpr int kCallTimeoutMs = 10000;

QString text(const char* s)
{
    return QString::fromLatin1(s);
}

QJsonValue jsonValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(value.toByteArray().toHex());
    return QJsonValue::fromVariant(value);
}

class FakeDaemon : public QDBusVirtualObject
{
public:
    FakeDaemon(QDBusConnection bus, QVariantMap table) : m_bus(std::move(bus)), m_table(std::move(table)) {}

    QString introspect(const QString&) const override
    {
        return QStringLiteral("<interface name=\"%1\"><method name=\"SendTrashedApplications\">"
                              "<arg name=\"data\" type=\"ay\" direction=\"in\"/>"
                              "<arg name=\"clients\" type=\"u\" direction=\"out\"/></method></interface>")
            .arg(text(kControlInterface));
    }

    // The control object's calls.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        const std::lock_guard lock(m_mutex);
        control(message, connection);
        return true;
    }

    // A call of the contract's object, which checked it against the document.
    void serveChecked(const QDBusMessage& message, const QDBusConnection& connection)
    {
        const std::lock_guard lock(m_mutex);
        serve(message, connection);
    }

private:
    void log(const QDBusMessage& message, const QString& refused)
    {
        const QString path = qEnvironmentVariable("VANTREL_FAKE_DAEMON_LOG");
        if (path.isEmpty())
            return;
        QJsonArray arguments;
        for (const QVariant& argument : message.arguments())
            arguments.append(jsonValue(argument));
        QJsonObject line{{QStringLiteral("sender"), message.service()},
                         {QStringLiteral("interface"), message.interface()},
                         {QStringLiteral("member"), message.member()},
                         {QStringLiteral("arguments"), arguments}};
        if (!refused.isEmpty())
            line.insert(QStringLiteral("refused"), refused);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    }

    void refuse(const QDBusMessage& message, const QDBusConnection& connection, QDBusError::ErrorType error,
                const QString& reason)
    {
        log(message, reason);
        if (message.isReplyRequired())
            connection.send(message.createErrorReply(error, reason));
    }

    void serve(const QDBusMessage& message, const QDBusConnection& connection)
    {
        const QString objectPath = text(Contract::kObjectPath);
        const std::optional<Contract::Method> method =
            Contract::method(objectPath, message.interface(), message.member());
        if (!method)
            return;
        const QString protocol = Contract::protocolOfInterface(method->interface);
        const QString sender = message.service();
        if (protocol != text(Contract::kConnectionEstablishment)) {
            const auto client = m_clients.find(sender);
            if (client == m_clients.end())
                return refuse(message, connection, QDBusError::AccessDenied, QStringLiteral("not a client"));
            if (!Contract::grants(client->second, protocol))
                return refuse(message, connection, QDBusError::AccessDenied, QStringLiteral("not granted"));
        }
        log(message, {});
        if (m_table.value(QStringLiteral("Unanswered")).toStringList().contains(method->name))
            return;

        const QVariantList arguments = message.arguments();
        QDBusMessage reply = message.createReply();
        const QString member = method->name;
        namespace M = Contract::Member;
        if (member == text(M::kCreateProxyForClient)) {
            const QString granted =
                m_table.contains(QStringLiteral("Grant"))
                    ? m_table.value(QStringLiteral("Grant")).toString()
                    : Contract::grantedProtocolForCallbackProtocol(arguments.value(0).toString());
            if (!granted.isEmpty()) {
                if (!m_clients.contains(sender))
                    m_order.append(sender);
                m_clients[sender] = granted;
            }
            reply << granted;
        } else if (member == text(M::kExcludedApplications)) {
            reply << m_table.value(QStringLiteral("ExcludedApplications")).toStringList();
        } else if (member == text(M::kFetchAllApplications)) {
            reply << m_table.value(QStringLiteral("Applications")).toStringList();
        } else if (member == text(M::kFetchRelatedFilesOfApplicationAtPath)) {
            reply << Contract::dictionaryArray(relatedFiles(arguments.value(0).toString()));
        } else if (member == text(M::kFetchRelatedFilesOfApplicationAtPathIncludeFileToAppRelations)) {
            const QVariantList files = relatedFiles(arguments.value(0).toString());
            if (arguments.value(1).toBool()) {
                reply << QVariant::fromValue(QDBusVariant(Contract::dictionaryArray(files)));
            } else {
                QStringList paths;
                for (const QVariant& file : files)
                    paths.append(file.toMap().value(text(Contract::kPathKey)).toString());
                reply << QVariant::fromValue(QDBusVariant(paths));
            }
        } else if (member == text(M::kFetchRelatedApplicationsOfFileAtPath)) {
            reply << m_table.value(QStringLiteral("RelatedApplications"))
                         .toMap()
                         .value(arguments.value(0).toString())
                         .toStringList();
        } else if (member == text(M::kLocation)) {
            reply << m_table.value(QStringLiteral("Location"), platform::Bundle::main().bundlePath())
                         .toString();
        } else if (member == text(M::kInfo)) {
            reply << Contract::busValue(
                         m_table.value(QStringLiteral("Info"), platform::Bundle::main().infoDictionary()))
                         .toMap();
        }
        connection.send(reply);

        if (member == text(M::kCleanDatabase)) {
            callClients(M::kDaemonWillCleanDatabase, {});
            callClients(M::kDaemonDidCleanDatabase, {});
        } else if (member == text(M::kCreateNewDatabase)) {
            callClients(M::kDaemonWillCreateNewDatabase, {});
            callClients(M::kDaemonDidCreateNewDatabase, {});
        }
    }

    QVariantList relatedFiles(const QString& application) const
    {
        return m_table.value(QStringLiteral("RelatedFiles")).toMap().value(application).toList();
    }

    // One-way calls of a callback to every client, in the order they connected.
    uint callClients(const char* member, const QVariantList& arguments)
    {
        const QString clientPath = text(Contract::kClientObjectPath);
        const std::optional<Contract::Method> method = Contract::method(clientPath, QString(), text(member));
        if (!method)
            return 0;
        uint sent = 0;
        for (const QString& client : m_order) {
            QDBusMessage call =
                QDBusMessage::createMethodCall(client, clientPath, method->interface, method->name);
            call.setArguments(arguments);
            sent += m_bus.send(call) ? 1 : 0;
        }
        return sent;
    }

    void control(const QDBusMessage& message, const QDBusConnection& connection)
    {
        if (message.interface() != text(kControlInterface) ||
            message.member() != QLatin1String("SendTrashedApplications") ||
            message.signature() != QLatin1String("ay")) {
            connection.send(
                message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("unknown control")));
            return;
        }
        const uint sent = callClients(Contract::Member::kApplicationsWereMovedToTrash,
                                      {message.arguments().value(0).toByteArray()});
        connection.send(message.createReply(QVariant::fromValue(sent)));
    }

    QDBusConnection m_bus;
    const QVariantMap m_table;
    std::mutex m_mutex;
    std::map<QString, QString> m_clients; // unique name -> granted protocol
    QStringList m_order;                  // clients in the order they connected
};

int call(const QStringList& arguments)
{
    if (arguments.size() < 2 || arguments.size() > 3)
        return 2;
    const QString clientPath = text(Contract::kClientObjectPath);
    std::optional<Contract::Method> method;
    for (const Contract::Method& candidate : Contract::methods(clientPath)) {
        if (candidate.name == arguments[1])
            method = candidate;
    }
    if (!method)
        return 2;
    QDBusMessage message =
        QDBusMessage::createMethodCall(arguments[0], clientPath, method->interface, method->name);
    if (arguments.size() == 3) {
        QFile file(arguments[2]);
        if (!file.open(QIODevice::ReadOnly))
            return 2;
        message << file.readAll();
    }
    const QDBusMessage reply = platform::systemBus().call(message, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return 0;
    return reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.AccessDenied") ? 1 : 2;
}

} // namespace

int main(int argc, char** argv)
{
    // The stop signals are read from a descriptor; every thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (!arguments.isEmpty() && arguments[0] == QLatin1String("call"))
        return call(arguments.mid(1));
    if (!arguments.isEmpty())
        return 2;

    QVariantMap table;
    const QString tablePath = qEnvironmentVariable("VANTREL_FAKE_DAEMON_TABLE");
    if (!tablePath.isEmpty() && QFile::exists(tablePath))
        table = platform::PropertyList::readFile(tablePath).toMap();

    QDBusConnection bus = platform::systemBus();
    if (!bus.isConnected())
        return 3;
    FakeDaemon daemon(bus, table);
    // The contract's object checks calls as the daemon's own does.
    VTRLDaemonContractObject contractObject(
        text(Contract::kObjectPath), VTRLDaemonContractObject::Replies::ByHandler,
        [&daemon](const QDBusMessage& message, const QDBusConnection& connection) {
            daemon.serveChecked(message, connection);
        });
    if (!bus.registerVirtualObject(text(Contract::kObjectPath), &contractObject,
                                   QDBusConnection::SingleNode) ||
        !bus.registerVirtualObject(text(kControlPath), &daemon, QDBusConnection::SingleNode))
        return 3;
    const QString service = text(Contract::kServiceName);
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> owned =
        bus.interface()->registerService(service, QDBusConnectionInterface::DontQueueService);
    if (!owned.isValid() || owned.value() != QDBusConnectionInterface::ServiceRegistered)
        return 3;

    const int stopDescriptor = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    QSocketNotifier stop(stopDescriptor, QSocketNotifier::Read);
    const bool staysAfterStop = table.value(QStringLiteral("StaysAfterStop"), false).toBool();
    bool stopped = false;
    QObject::connect(&stop, &QSocketNotifier::activated, &application, [&] {
        signalfd_siginfo signal;
        if (::read(stopDescriptor, &signal, sizeof signal) != ssize_t(sizeof signal))
            return;
        if (stopped) {
            application.quit();
            return;
        }
        stopped = true;
        bus.unregisterObject(text(kControlPath));
        bus.unregisterObject(text(Contract::kObjectPath));
        bus.interface()->unregisterService(service);
        platform::DistributedNotificationCenter::post(QStringLiteral("VantrelDaemonDidStop"));
        if (staysAfterStop) {
            platform::DistributedNotificationCenter::flush();
            return;
        }
        stop.setEnabled(false);
        platform::DistributedNotificationCenter::flushBeforeExit();
        application.quit();
    });

    if (table.value(QStringLiteral("Announce"), true).toBool()) {
        platform::DistributedNotificationCenter::post(QStringLiteral("VantrelDaemonDidStart"));
        platform::DistributedNotificationCenter::flush();
    }
    const int status = application.exec();
    ::close(stopDescriptor);
    return status;
}
