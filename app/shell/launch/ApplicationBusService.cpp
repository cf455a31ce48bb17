/*
 * Turns calls from the session bus into calls of the handlers given at construction. registerOn()
 * takes the name, then exports the object, and keeps the connection only when both worked, so the
 * destructor releases just what was taken. The exported slots check the caller's user first and
 * silently drop a request that has no handler or nothing usable in it.
 */
#include "app/shell/launch/ApplicationBusService.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QUrl>

#include <unistd.h>

namespace {

// The paths of the "files" action: strings, or lists of strings, in order.
QStringList pathsOf(const QVariantList& parameter)
{
    QStringList paths;
    for (const QVariant& value : parameter) {
        QVariant v = value;
        // One layer of D-Bus variant is taken off before the type is looked at; values of other
        // types than those below are skipped.
        if (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
            v = v.value<QDBusVariant>().variant();
        if (v.userType() == qMetaTypeId<QDBusArgument>()) {
            QStringList list;
            v.value<QDBusArgument>() >> list;
            paths += list;
        } else if (v.typeId() == QMetaType::QStringList) {
            paths += v.toStringList();
        } else if (v.typeId() == QMetaType::QString) {
            paths.append(v.toString());
        }
    }
    return paths;
}

} // namespace

ApplicationBusService::ApplicationBusService(Handlers handlers, QObject* parent)
    : QObject(parent), m_handlers(std::move(handlers))
{}

ApplicationBusService::~ApplicationBusService()
{
    if (m_bus) {
        m_bus->unregisterObject(QString::fromLatin1(kObjectPath));
        m_bus->unregisterService(QString::fromLatin1(kServiceName));
    }
}

bool ApplicationBusService::registerOn(QDBusConnection bus)
{
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        QString::fromLatin1(kServiceName), QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered)
        return false;
    if (!bus.registerObject(QString::fromLatin1(kObjectPath), this, QDBusConnection::ExportScriptableSlots)) {
        // The name is given back, or later starts would find it owned with no object behind it.
        bus.interface()->unregisterService(QString::fromLatin1(kServiceName));
        return false;
    }
    m_bus = bus;
    return true;
}

bool ApplicationBusService::callerIsOwnUser() const
{
    // A direct C++ call has no sender to ask about and is let through.
    if (!calledFromDBus())
        return true;
    const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
    // A caller whose user the bus cannot tell is refused.
    return uid.isValid() && uid.value() == ::getuid();
}

void ApplicationBusService::Activate(const QVariantMap&)
{
    if (callerIsOwnUser() && m_handlers.activate)
        m_handlers.activate();
}

void ApplicationBusService::Open(const QStringList& uris, const QVariantMap&)
{
    if (!callerIsOwnUser() || !m_handlers.openFile)
        return;
    for (const QString& uri : uris) {
        const QUrl url(uri, QUrl::StrictMode);
        if (url.isValid() && url.isLocalFile() && !url.toLocalFile().isEmpty())
            m_handlers.openFile(url.toLocalFile());
    }
}

void ApplicationBusService::ActivateAction(const QString& actionName, const QVariantList& parameter,
                                           const QVariantMap&)
{
    if (!callerIsOwnUser() || actionName != QLatin1String(kFilesAction) || !m_handlers.files)
        return;
    const QStringList paths = pathsOf(parameter);
    if (!paths.isEmpty())
        m_handlers.files(paths);
}
