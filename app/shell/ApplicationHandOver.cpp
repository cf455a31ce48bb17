/*
 * Looks up the application's service name on the bus and passes a start's request to its owner as
 * one blocking method call. The caller asks isRunningElsewhere() first and then calls handOver()
 * with the same bus. Each request kind becomes its own method with its own argument list, and the
 * reply decides the result.
 */
#include "app/shell/ApplicationHandOver.h"

#include "app/shell/ApplicationBusService.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFileInfo>
#include <QUrl>

namespace {

// The running instance answers at once; a stuck one must not keep the second start.
constexpr int kCallTimeoutMs = 10000;

} // namespace

bool ApplicationHandOver::isRunningElsewhere(QDBusConnection bus)
{
    if (!bus.isConnected() || !bus.interface())
        return false;
    // Only the name's presence is tested, not who owns it, so this has to be asked before the
    // process registers the name itself.
    const QDBusReply<bool> owned =
        bus.interface()->isServiceRegistered(QString::fromLatin1(ApplicationBusService::kServiceName));
    return owned.isValid() && owned.value();
}

bool ApplicationHandOver::handOver(QDBusConnection bus, Request request, const QStringList& paths,
                                   QString* error)
{
    // Relative paths are resolved here because the receiving process may have another working
    // directory: a.txt given in /tmp is sent as /tmp/a.txt.
    QStringList absolute;
    for (const QString& path : paths)
        absolute.append(QFileInfo(path).absoluteFilePath());
    const QString service = QString::fromLatin1(ApplicationBusService::kServiceName);
    const QString path = QString::fromLatin1(ApplicationBusService::kObjectPath);
    const QString interface = QString::fromLatin1(ApplicationBusService::kInterface);
    QDBusMessage call;
    switch (request) {
    case Request::Activate:
        call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Activate"));
        call << QVariantMap();
        break;
    case Request::Open: {
        QStringList uris;
        for (const QString& file : absolute)
            uris.append(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded));
        call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Open"));
        call << uris << QVariantMap();
        break;
    }
    case Request::Files:
        call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("ActivateAction"));
        // The parameter list has exactly one element, the whole path list wrapped as a D-Bus
        // variant, so two paths still travel as one parameter.
        call << QString::fromLatin1(ApplicationBusService::kFilesAction)
             << QVariantList{QVariant::fromValue(QDBusVariant(absolute))} << QVariantMap();
        break;
    }
    // A time-out also comes back as an error message, so it takes the same failure path as a
    // refused call.
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    if (error)
        *error = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    return false;
}
