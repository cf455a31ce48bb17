// fake-trash-window: stands in for the trash window that the logging daemon starts
// (installed as "Vantrel Launcher" in a fixture's daemon bundle). It appends JSON lines to
// the file $VANTREL_FAKE_TRASH_WINDOW_LOG:
//   {"executable": E, "arguments": [...], "uid": N, "environment": {...}}   when it starts
//   {"member": M, "sender": S, "arguments": [...]}          for every call it gets
// Then, unless $VANTREL_FAKE_TRASH_WINDOW_MODE is "exit" (it ends at once, unannounced) or
// "silent" (it stays, unannounced and without the name, until SIGTERM), it owns
// com.orbecksoftware.TrashWindowConnection or waits in its queue, serves /TrashWindowConnection
// and posts "TrashWindowDidStart".
// With $VANTREL_FAKE_TRASH_WINDOW_ANSWER (a JSON array of paths) it answers its registered client with them
// after the first added application. It ends on VantrelDidLaunch or VantrelNotFound (posting
// "TrashWindowDidTerminate") or on SIGTERM.
#include "tests/support/JsonLines.h"

#include "core/daemon/VTRLDaemonContract.h"

#include "platform/bus/DistributedNotificationCenter.h"
#include "platform/bus/SystemBus.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTimer>

#include <unistd.h>

namespace {

namespace Contract = VTRLDaemonContract;
namespace Member = VTRLDaemonContract::Member;

QString text(const char* s)
{
    return QString::fromLatin1(s);
}

void record(const QJsonObject& line)
{
    JsonLines::append(qEnvironmentVariable("VANTREL_FAKE_TRASH_WINDOW_LOG"), line);
}

class Window : public QDBusVirtualObject
{
public:
    QString introspect(const QString& path) const override
    {
        return path == text(Contract::kTrashWindowObjectPath)
                   ? Contract::introspection(path, text(Contract::kTrashWindowDocument))
                   : QString();
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        QJsonArray arguments;
        for (const QVariant& argument : message.arguments())
            arguments.append(argument.toString());
        record({{"member", message.member()}, {"sender", message.service()}, {"arguments", arguments}});
        if (message.isReplyRequired())
            connection.send(message.createReply());
        const QString member = message.member();
        if (member == text(Member::kRegisterClient)) {
            m_client = message.service();
        } else if (member == text(Member::kAddApplicationWithSourcePathDestinationPath) && !m_answered &&
                   !m_client.isEmpty() && qEnvironmentVariableIsSet("VANTREL_FAKE_TRASH_WINDOW_ANSWER")) {
            m_answered = true;
            QStringList paths;
            const QByteArray answer = qgetenv("VANTREL_FAKE_TRASH_WINDOW_ANSWER");
            for (const QJsonValue& path : QJsonDocument::fromJson(answer).array())
                paths.append(path.toString());
            QDBusMessage call =
                QDBusMessage::createMethodCall(m_client, text(Contract::kObjectPath),
                                               Contract::interfaceName(text(Contract::kTrashWindowClient)),
                                               text(Member::kTrashWindowDidSelectApplicationsForDeletion));
            call << paths;
            call.setAutoStartService(false);
            connection.send(call);
        } else if (member == text(Member::kVantrelDidLaunch) || member == text(Member::kVantrelNotFound)) {
            QTimer::singleShot(0, qApp, [] {
                platform::DistributedNotificationCenter::post(QStringLiteral("TrashWindowDidTerminate"));
                platform::DistributedNotificationCenter::flushBeforeExit();
                ::_exit(0);
            });
        }
        return true;
    }

private:
    QString m_client;
    bool m_answered = false;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    record(JsonLines::startOfThisProgram());
    if (qgetenv("VANTREL_FAKE_TRASH_WINDOW_MODE") == "exit")
        return 0;
    if (qgetenv("VANTREL_FAKE_TRASH_WINDOW_MODE") == "silent")
        return application.exec();

    QDBusConnection bus = platform::systemBus();
    Window window;
    if (!bus.isConnected() || !bus.registerVirtualObject(text(Contract::kTrashWindowObjectPath), &window,
                                                         QDBusConnection::SingleNode))
        return 2;
    // Another user's process may hold the name: the window waits in its queue, where the
    // daemon finds it.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> owned = bus.interface()->registerService(
        text(Contract::kTrashWindowServiceName), QDBusConnectionInterface::QueueService);
    if (!owned.isValid() || (owned.value() != QDBusConnectionInterface::ServiceRegistered &&
                             owned.value() != QDBusConnectionInterface::ServiceQueued))
        return 1;
    if (!platform::DistributedNotificationCenter::post(QStringLiteral("TrashWindowDidStart")))
        return 2;
    return application.exec();
}
