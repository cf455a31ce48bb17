// A small client of the system bus for tests that need a second process, often one of
// another user:
//   vantrel-bus-client post NAME... [--to UNIQUE-NAME] [--progress N] [-- PATH...]
//                                            posts each NAME in order with {"paths":
//                                            [PATH...], "progress": N (default 0)}, to
//                                            everyone or to the one receiver; status 0
//                                            when every one was posted
//   vantrel-bus-client monitor END           listens to every notification it may hear,
//                                            asking the bus also for those sent to others
//                                            (eavesdropping, and becoming a monitor);
//                                            prints {"monitor": granted} and, for each
//                                            notification heard, {"heard": NAME, "userInfo":
//                                            …}; ends with status 0 once it heard END
//   vantrel-bus-client flood CONNECTIONS CALLS
//                                            opens the connections, prints "connected",
//                                            sends CALLS registrations with the logging
//                                            daemon (no answer wanted) spread over them,
//                                            prints "sent" once the bus has taken them, and
//                                            stays on the bus until its standard input ends
//   vantrel-bus-client own NAME              asks for the bus name; status 0 when it
//                                            became the owner, 1 when refused
//   vantrel-bus-client squat NAME            holds NAME, or waits in its queue, on a
//                                            connection that takes every call made
//                                            to it and answers none; prints "holding"
//                                            once it is in the queue and stays until
//                                            it is killed
//   vantrel-bus-client call [--wait] [--timed] [--register PROTOCOL] MEMBER [ARGUMENT...]
//                                            calls MEMBER of the logging daemon's
//                                            service (after registering with
//                                            CreateProxyForClient(PROTOCOL, "") on the
//                                            same connection), each argument as its
//                                            type wants it ("s" as it is, "b" true or
//                                            false, "as" a JSON array); prints
//                                            {"granted": …} for the registration and
//                                            {"answer": …} for an answer that has a JSON
//                                            form (strings, numbers, lists, dictionaries,
//                                            wrapped values), with --timed the registration's
//                                            time as "ms" beside "granted"; status 0 answered, 1 refused
//                                            (AccessDenied), 2 anything else; with
//                                            --wait it reads a line of its standard
//                                            input before the call, and stays on the
//                                            bus afterwards until that input ends
//                                            (a member of the trash window's is called
//                                            at the window's name)
#include "core/daemon/VTRLDaemonContract.h"

#include "platform/bus/DistributedNotificationCenter.h"
#include "platform/bus/SystemBus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <unistd.h>

namespace {

namespace Contract = VTRLDaemonContract;

constexpr int kCallTimeoutMs = 20000;

void print(const QJsonObject& object)
{
    std::fputs(QJsonDocument(object).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
}

// Status 0 answered, 1 refused, 2 anything else; the answer's first value through `answer`.
int callDaemon(const QDBusConnection& bus, const QString& member, const QStringList& texts, QVariant* answer)
{
    // The daemon's members, else the trash window's.
    QString service = QString::fromLatin1(Contract::kServiceName);
    QString path = QString::fromLatin1(Contract::kObjectPath);
    std::optional<Contract::Method> method = Contract::method(path, QString(), member);
    if (!method) {
        service = QString::fromLatin1(Contract::kTrashWindowServiceName);
        path = QString::fromLatin1(Contract::kTrashWindowObjectPath);
        method =
            Contract::method(path, QString(), member, QString::fromLatin1(Contract::kTrashWindowDocument));
    }
    if (!method)
        return 2;
    QVariantList arguments;
    QString signature = method->inSignature;
    qsizetype next = 0;
    while (!signature.isEmpty()) {
        const QString text = texts.value(next++);
        if (signature.startsWith(QLatin1String("as"))) {
            QStringList list;
            for (const QJsonValue& value : QJsonDocument::fromJson(text.toUtf8()).array())
                list.append(value.toString());
            arguments.append(list);
            signature.remove(0, 2);
        } else if (signature.startsWith(u'b')) {
            arguments.append(text == QLatin1String("true"));
            signature.remove(0, 1);
        } else {
            arguments.append(text);
            signature.remove(0, 1);
        }
    }
    if (next != texts.size())
        return 2;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, method->interface, method->name);
    call.setArguments(arguments);
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        *answer = reply.arguments().value(0);
        return 0;
    }
    return reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.AccessDenied") ? 1 : 2;
}

// Null for a value without a JSON form.
QJsonValue json(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return json(value.value<QDBusVariant>().variant());
    if (value.userType() == qMetaTypeId<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        if (argument.currentType() == QDBusArgument::ArrayType) {
            QJsonArray list;
            argument.beginArray();
            while (!argument.atEnd())
                list.append(json(argument.asVariant()));
            argument.endArray();
            return list;
        }
        if (argument.currentType() == QDBusArgument::MapType) {
            QJsonObject map;
            argument.beginMap();
            while (!argument.atEnd()) {
                argument.beginMapEntry();
                const QString key = argument.asVariant().toString();
                map.insert(key, json(argument.asVariant()));
                argument.endMapEntry();
            }
            argument.endMap();
            return map;
        }
        return QJsonValue();
    }
    if (value.typeId() == QMetaType::QStringList)
        return QJsonArray::fromStringList(value.toStringList());
    return QJsonValue::fromVariant(value);
}

// Takes every call and answers none.
class Silence : public QDBusVirtualObject
{
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override { return true; }
};

int squat(QCoreApplication& application, const QString& name)
{
    QDBusConnection bus = platform::systemBus();
    Silence silence;
    if (!bus.isConnected() ||
        !bus.registerVirtualObject(QStringLiteral("/"), &silence, QDBusConnection::SubPath))
        return 2;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus.interface()->registerService(name, QDBusConnectionInterface::QueueService);
    if (!reply.isValid() || (reply.value() != QDBusConnectionInterface::ServiceRegistered &&
                             reply.value() != QDBusConnectionInterface::ServiceQueued))
        return 1;
    std::fputs("holding\n", stdout);
    std::fflush(stdout);
    return application.exec();
}

// Hears every notification the bus lets it hear, until the end marker.
class Monitor : public QObject
{
    Q_OBJECT

public:
    explicit Monitor(QString end) : m_end(std::move(end)) {}

    bool start()
    {
        QDBusConnection bus = platform::systemBus();
        if (!bus.isConnected())
            return false;
        const QString interface = QString::fromLatin1(platform::kDistributedNotificationInterface);
        // Everything sent to everyone, then (where the bus allows) what is sent to others.
        if (!bus.connect(QString(), QString(), interface, QString(), this, SLOT(heard(QDBusMessage))))
            return false;
        QDBusMessage eavesdrop = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("AddMatch"));
        eavesdrop << QStringLiteral("type='signal',eavesdrop='true',interface='%1'").arg(interface);
        bus.call(eavesdrop, QDBus::Block, kCallTimeoutMs);
        QDBusMessage monitor = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus.Monitoring"), QStringLiteral("BecomeMonitor"));
        monitor << QStringList{QStringLiteral("type='signal',interface='%1'").arg(interface)} << 0u;
        const QDBusMessage granted = bus.call(monitor, QDBus::Block, kCallTimeoutMs);
        print({{QStringLiteral("monitor"), granted.type() == QDBusMessage::ReplyMessage}});
        std::fflush(stdout);
        return true;
    }

private slots:
    void heard(const QDBusMessage& message)
    {
        QJsonObject userInfo;
        const QVariantMap map = qdbus_cast<QVariantMap>(message.arguments().value(0));
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            userInfo.insert(it.key(), json(it.value()));
        print({{QStringLiteral("heard"), message.member()}, {QStringLiteral("userInfo"), userInfo}});
        std::fflush(stdout);
        if (message.member() == m_end)
            QCoreApplication::exit(0);
    }

private:
    QString m_end;
};

int flood(int connections, int calls)
{
    if (connections <= 0 || calls < 0)
        return 2;
    std::vector<QDBusConnection> buses;
    for (int i = 0; i < connections; ++i) {
        buses.push_back(
            QDBusConnection::connectToBus(platform::systemBusAddress(), QStringLiteral("flood%1").arg(i)));
        if (!buses.back().isConnected())
            return 2;
    }
    std::fputs("connected\n", stdout);
    std::fflush(stdout);
    QDBusMessage registration = QDBusMessage::createMethodCall(
        QString::fromLatin1(Contract::kServiceName), QString::fromLatin1(Contract::kObjectPath),
        Contract::interfaceName(QString::fromLatin1(Contract::kConnectionEstablishment)),
        QString::fromLatin1(Contract::Member::kCreateProxyForClient));
    registration << QString::fromLatin1(Contract::kQueryCallbackV3) << QString();
    registration.setAutoStartService(false);
    // Sent without waiting, a call is marked as wanting no answer: the bus keeps no slot for
    // one and passes every call on.
    for (int i = 0; i < calls; ++i)
        buses[std::size_t(i % connections)].send(registration);
    // Each connection's messages reach the bus before the answer to a later question does.
    for (QDBusConnection& bus : buses)
        bus.call(QDBusMessage::createMethodCall(
                     QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                     QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")),
                 QDBus::Block, 600000);
    std::fputs("sent\n", stdout);
    std::fflush(stdout);
    int c = 0;
    while ((c = std::getchar()) != EOF) {
    }
    return 0;
}

int call(QStringList arguments)
{
    const QDBusConnection bus = platform::systemBus();
    if (!bus.isConnected() || arguments.isEmpty())
        return 2;
    const bool wait = arguments[0] == QLatin1String("--wait");
    if (wait)
        arguments.removeFirst();
    const bool timed = arguments.value(0) == QLatin1String("--timed");
    if (timed)
        arguments.removeFirst();
    QVariant answer;
    if (arguments.value(0) == QLatin1String("--register")) {
        if (arguments.size() < 3)
            return 2;
        QElapsedTimer clock;
        clock.start();
        const int status = callDaemon(bus, QString::fromLatin1(Contract::Member::kCreateProxyForClient),
                                      {arguments[1], QString()}, &answer);
        const qint64 took = clock.elapsed();
        if (status != 0)
            return status;
        QJsonObject granted{{QStringLiteral("granted"), json(answer)}};
        if (timed)
            granted.insert(QStringLiteral("ms"), took);
        print(granted);
        std::fflush(stdout);
        arguments = arguments.mid(2);
    }
    int c = 0;
    while (wait && (c = std::getchar()) != EOF && c != '\n') {
    }
    if (arguments.isEmpty())
        return 2;
    const int status = callDaemon(bus, arguments[0], arguments.mid(1), &answer);
    if (status == 0 && !json(answer).isNull())
        print({{QStringLiteral("answer"), json(answer)}});
    std::fflush(stdout);
    while (wait && std::getchar() != EOF) {
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.size() >= 2 && arguments[0] == QLatin1String("post")) {
        const qsizetype separator = arguments.indexOf(QStringLiteral("--"));
        QStringList names = arguments.mid(1, separator < 0 ? -1 : separator - 1);
        const QStringList paths = separator < 0 ? QStringList() : arguments.mid(separator + 1);
        QString receiver;
        if (const qsizetype toAt = names.indexOf(QStringLiteral("--to")); toAt >= 0) {
            receiver = names.value(toAt + 1);
            names.remove(toAt, std::min<qsizetype>(2, names.size() - toAt));
        }
        quint64 progress = 0;
        const qsizetype progressAt = names.indexOf(QStringLiteral("--progress"));
        if (progressAt >= 0) {
            progress = names.value(progressAt + 1).toULongLong();
            names = names.mid(0, progressAt);
        }
        const QVariantMap userInfo{{QStringLiteral("paths"), paths},
                                   {QStringLiteral("progress"), QVariant::fromValue(progress)}};
        for (const QString& name : names) {
            if (!(receiver.isNull()
                      ? platform::DistributedNotificationCenter::post(name, userInfo)
                      : platform::DistributedNotificationCenter::postTo(receiver, name, userInfo)))
                return 2;
        }
        return platform::DistributedNotificationCenter::flushBeforeExit() ? 0 : 2;
    }
    if (arguments.size() == 2 && arguments[0] == QLatin1String("own")) {
        QDBusConnection bus = platform::systemBus();
        if (!bus.isConnected())
            return 2;
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
            bus.interface()->registerService(arguments[1], QDBusConnectionInterface::DontQueueService);
        return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered ? 0 : 1;
    }
    if (arguments.size() == 2 && arguments[0] == QLatin1String("squat"))
        return squat(application, arguments[1]);
    if (arguments.size() == 2 && arguments[0] == QLatin1String("monitor")) {
        Monitor monitor(arguments[1]);
        return monitor.start() ? application.exec() : 2;
    }
    if (arguments.size() == 3 && arguments[0] == QLatin1String("flood"))
        return flood(arguments[1].toInt(), arguments[2].toInt());
    if (arguments.size() >= 2 && arguments[0] == QLatin1String("call")) {
        // Ends without tearing the bus down: a message that arrives while it would be
        // torn down must not decide the status.
        const int status = call(arguments.mid(1));
        std::fflush(stdout);
        ::_exit(status);
    }
    return 2;
}

#include "main.moc"
