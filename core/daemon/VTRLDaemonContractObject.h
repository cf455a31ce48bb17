#pragma once

#include "core/daemon/VTRLDaemonContract.h"

#include <QDBusVirtualObject>
#include <QString>

#include <functional>
#include <mutex>

// An object of the daemon's contracts on the bus (the daemon's /VantrelDaemonConnection,
// a client's /VTRLDaemonClient, the trash window's /TrashWindowConnection): it answers
// introspection from its contract document, refuses calls the document does not describe
// for its path (unknown members with UnknownMethod, wrong arguments with InvalidArgs) and
// hands every other call to its handler. Who sent the call is the handler's to judge. The bus calls it on its
// own thread, and so the handler: it must hop to where it works.
class VTRLDaemonContractObject : public QDBusVirtualObject
{
public:
    using Handler = std::function<void(const QDBusMessage& message, const QDBusConnection& connection)>;
    enum class Replies
    {
        Empty,     // the object answers each call that wants an answer, empty, before the handler
        ByHandler, // the handler answers (or refuses) every call itself
    };

    // `document` is the contract document the object belongs to (the trash window's for
    // its object); the daemon's unless told.
    VTRLDaemonContractObject(QString objectPath, Replies replies, Handler handler,
                             QString document = QString::fromLatin1(VTRLDaemonContract::kDaemonDocument));

    // The object may go on another thread than the one that detached it: the handler is let
    // go under the lock, after whatever last touched it.
    ~VTRLDaemonContractObject() override;

    QString objectPath() const { return m_objectPath; }

    // Stops handing calls over (they are still checked; with Replies::Empty still
    // answered). Call before the handler's owner goes away; no handler runs afterwards.
    void detach();

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    const QString m_objectPath;
    const QString m_document;
    const Replies m_replies;
    std::mutex m_mutex; // guards m_handler; held while it runs
    Handler m_handler;
};
