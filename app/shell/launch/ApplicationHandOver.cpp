/*
 * Finds out whether the application's bus name is already owned and, if so, passes this start's
 * command line to the owner. handOverIfRunningElsewhere() joins the steps: look for the name, read
 * the arguments as a request, send it in one blocking call and turn the reply into an exit status.
 * An empty result tells the caller to start up itself.
 */
#include "app/shell/launch/ApplicationHandOver.h"

#include "app/shell/launch/ApplicationBusService.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFileInfo>
#include <QTextStream>
#include <QUrl>

namespace {

// The running instance answers at once; a stuck one must not keep the second start.
constexpr int kCallTimeoutMs = 10000;

} // namespace

ApplicationHandOver::Decision ApplicationHandOver::requestOfArguments(const QStringList& arguments)
{
    // A switch without paths falls through to an activation; with "--files a b" the request holds
    // a and b.
    if (arguments.size() >= 3 && arguments[1] == QLatin1String(kFilesArgument))
        return {Request::Files, arguments.mid(2)};
    if (arguments.size() >= 3 && arguments[1] == QLatin1String(kOpenArgument))
        return {Request::Open, arguments.mid(2)};
    return {};
}

std::optional<int> ApplicationHandOver::handOverIfRunningElsewhere(const QStringList& arguments,
                                                                   QDBusConnection bus)
{
    if (arguments.contains(QLatin1String(kScreenshotsArgument)) || !isRunningElsewhere(bus))
        return std::nullopt;
    const Decision decision = requestOfArguments(arguments);
    QString error;
    if (handOver(bus, decision.request, decision.paths, &error))
        return 0;
    QTextStream(stderr) << "Vantrel: the running application did not take the request: " << error << '\n';
    // A failed call still ends this start, so no second instance runs beside the name's owner.
    return 1;
}

// This asks only whether the name is owned, so it must run before this process takes the name
// itself.
bool ApplicationHandOver::isRunningElsewhere(QDBusConnection bus)
{
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QDBusReply<bool> owned =
        bus.interface()->isServiceRegistered(QString::fromLatin1(ApplicationBusService::kServiceName));
    return owned.isValid() && owned.value();
}

bool ApplicationHandOver::handOver(QDBusConnection bus, Request request, const QStringList& paths,
                                   QString* error)
{
    // Relative paths are resolved here, because the receiver may have another working directory.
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
        // The empty map fills the platformData parameter; without it the call would not match the
        // slot's signature.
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
        // The whole list travels as one variant, so the receiver gets the paths in a single
        // request.
        call << QString::fromLatin1(ApplicationBusService::kFilesAction)
             << QVariantList{QVariant::fromValue(QDBusVariant(absolute))} << QVariantMap();
        break;
    }
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    // A time-out also arrives as an error reply and ends here.
    if (error)
        *error = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    return false;
}
