#pragma once

#include <QDBusVirtualObject>

#include <functional>
#include <mutex>

// The object a daemon client serves at /VTRLDaemonClient: it answers introspection
// from the contract document, refuses calls the document does not describe (unknown
// members, wrong arguments) and hands every other call to its handler. Who sent the
// call is the handler's to judge. The bus may call it on its own thread; the handler
// must hop to where it works.
class VTRLDaemonClientObject : public QDBusVirtualObject
{
public:
    using Handler = std::function<void(const QDBusMessage&)>;

    explicit VTRLDaemonClientObject(Handler handler);

    // Stops handing calls over (they are still answered). Call before the handler's
    // owner goes away.
    void detach();

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    std::mutex m_mutex; // guards m_handler
    Handler m_handler;
};
