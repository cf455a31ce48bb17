/*
 * Checks calls against one object path of one contract document and passes the accepted ones to
 * the handler together with their connection, so that it can reply itself. The Replies mode
 * decides who answers: Empty acknowledges before the handler runs, ByHandler leaves the answer to
 * the handler, or refuses the call once it has been detached.
 */
#include "core/daemon/VTRLDaemonContractObject.h"

#include "core/daemon/VTRLDaemonContract.h"

#include <QDBusConnection>
#include <QDBusMessage>

VTRLDaemonContractObject::VTRLDaemonContractObject(QString objectPath, Replies replies, Handler handler,
                                                   QString document)
    : m_objectPath(std::move(objectPath)), m_document(std::move(document)), m_replies(replies),
      m_handler(std::move(handler))
{}

VTRLDaemonContractObject::~VTRLDaemonContractObject()
{
    const std::lock_guard lock(m_mutex);
    m_handler = nullptr;
}

void VTRLDaemonContractObject::detach()
{
    const std::lock_guard lock(m_mutex);
    m_handler = nullptr;
}

QString VTRLDaemonContractObject::introspect(const QString&) const
{
    return VTRLDaemonContract::introspection(m_objectPath, m_document);
}

bool VTRLDaemonContractObject::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    if (VTRLDaemonContract::isIntrospectCall(message.interface(), message.member())) {
        connection.send(
            message.createReply(VTRLDaemonContract::introspectionDocument(m_objectPath, m_document)));
        return true;
    }
    // The path has to match exactly, because the lookup uses m_objectPath and would otherwise
    // serve a call addressed to another path. Introspection is answered before this test.
    const std::optional<VTRLDaemonContract::Method> method =
        message.path() == m_objectPath
            ? VTRLDaemonContract::method(m_objectPath, message.interface(), message.member(), m_document)
            : std::nullopt;
    if (!method) {
        if (message.isReplyRequired())
            connection.send(message.createErrorReply(
                QDBusError::UnknownMethod,
                QStringLiteral("No such member: %1.%2").arg(message.interface(), message.member())));
        return true;
    }
    if (message.signature() != method->inSignature) {
        if (message.isReplyRequired())
            connection.send(message.createErrorReply(
                QDBusError::InvalidArgs, QStringLiteral("%1 takes (%2), not (%3)")
                                             .arg(method->name, method->inSignature, message.signature())));
        return true;
    }
    // Sent before the lock is taken, so the caller does not wait for another call's handler to
    // finish.
    if (m_replies == Replies::Empty && message.isReplyRequired())
        connection.send(message.createReply());
    // Calls reach the handler one at a time. It must not detach or delete this object, as both
    // lock the same non-recursive mutex.
    const std::lock_guard lock(m_mutex);
    if (m_handler)
        m_handler(message, connection);
    else if (m_replies == Replies::ByHandler && message.isReplyRequired())
        connection.send(message.createErrorReply(QDBusError::ServiceUnknown, QStringLiteral("Not serving")));
    return true;
}
