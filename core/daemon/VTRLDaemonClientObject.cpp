/*
 * Checks each incoming D-Bus call in a fixed order: message type, introspection, member, argument
 * signature. The first check that settles the call ends it. A call that passes is answered empty
 * and then handed to the handler under the mutex, so detach() waits for a running handler and none
 * starts once it has returned.
 */
#include "daemon/VTRLDaemonClientObject.h"

#include "daemon/VTRLDaemonContract.h"

#include <QDBusConnection>
#include <QDBusMessage>

VTRLDaemonClientObject::VTRLDaemonClientObject(Handler handler) : m_handler(std::move(handler)) {}

void VTRLDaemonClientObject::detach()
{
    const std::lock_guard lock(m_mutex);
    m_handler = nullptr;
}

QString VTRLDaemonClientObject::introspect(const QString&) const
{
    return VTRLDaemonContract::introspection(QString::fromLatin1(VTRLDaemonContract::kClientObjectPath));
}

bool VTRLDaemonClientObject::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    const QString path = QString::fromLatin1(VTRLDaemonContract::kClientObjectPath);
    if (VTRLDaemonContract::isIntrospectCall(message.interface(), message.member())) {
        connection.send(message.createReply(VTRLDaemonContract::introspectionDocument(path)));
        return true;
    }
    const std::optional<VTRLDaemonContract::Method> method =
        VTRLDaemonContract::method(path, message.interface(), message.member());
    if (!method) {
        if (message.isReplyRequired())
            connection.send(message.createErrorReply(
                QDBusError::UnknownMethod,
                QStringLiteral("No such callback: %1.%2").arg(message.interface(), message.member())));
        return true;
    }
    // Signatures are compared as text: a member declared with two strings takes "ss", so a call
    // carrying "s" is refused before the handler could read an argument that is not there.
    if (message.signature() != method->inSignature) {
        if (message.isReplyRequired())
            connection.send(message.createErrorReply(
                QDBusError::InvalidArgs, QStringLiteral("%1 takes (%2), not (%3)")
                                             .arg(method->name, method->inSignature, message.signature())));
        return true;
    }
    if (message.isReplyRequired())
        connection.send(message.createReply());
    // Held while the handler runs, so the handler must not call detach() itself: std::mutex is not
    // recursive.
    const std::lock_guard lock(m_mutex);
    if (m_handler)
        m_handler(message);
    return true;
}
