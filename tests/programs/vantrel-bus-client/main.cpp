// A small client of the system bus for tests that need a second process, often one of
// another user:
//   vantrel-bus-client post NAME... [--progress N] [-- PATH...]
//                                            posts each NAME in order with {"paths":
//                                            [PATH...], "progress": N (default 0)};
//                                            status 0 when every one was posted
//   vantrel-bus-client own NAME              asks for the bus name; status 0 when it
//                                            became the owner, 1 when refused
#include "platform/bus/DistributedNotificationCenter.h"
#include "platform/bus/SystemBus.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QStringList>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.size() >= 2 && arguments[0] == QLatin1String("post")) {
        const qsizetype separator = arguments.indexOf(QStringLiteral("--"));
        QStringList names = arguments.mid(1, separator < 0 ? -1 : separator - 1);
        const QStringList paths = separator < 0 ? QStringList() : arguments.mid(separator + 1);
        quint64 progress = 0;
        const qsizetype progressAt = names.indexOf(QStringLiteral("--progress"));
        if (progressAt >= 0) {
            progress = names.value(progressAt + 1).toULongLong();
            names = names.mid(0, progressAt);
        }
        const QVariantMap userInfo{{QStringLiteral("paths"), paths},
                                   {QStringLiteral("progress"), QVariant::fromValue(progress)}};
        for (const QString& name : names) {
            if (!platform::DistributedNotificationCenter::post(name, userInfo))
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
    return 2;
}
