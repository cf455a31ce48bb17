#pragma once

#include <QString>

#include <sys/types.h>

// One registered client of the daemon's service: the connection that called
// CreateProxyForClient, as the bus names it, and what it registered with.
class VTRLClientInfo
{
public:
    VTRLClientInfo(QString connection, uid_t uid) : m_connection(std::move(connection)), m_uid(uid) {}

    // The caller's unique bus name; its vanishing ends the record.
    const QString& connection() const { return m_connection; }
    // The caller's uid as the bus reported it when the client registered.
    uid_t uid() const { return m_uid; }

    // The callback protocol the client named.
    const QString& clientProtocolName() const { return m_clientProtocolName; }
    void setClientProtocolName(const QString& name) { m_clientProtocolName = name; }
    // The query protocol granted to it (never empty in the table).
    const QString& serverProtocolName() const { return m_serverProtocolName; }
    void setServerProtocolName(const QString& name) { m_serverProtocolName = name; }
    // The client program's bundle, as it named it (an absolute path, or empty).
    const QString& applicationBundleURL() const { return m_applicationBundleURL; }
    void setApplicationBundleURL(const QString& url) { m_applicationBundleURL = url; }

private:
    QString m_connection;
    uid_t m_uid;
    QString m_clientProtocolName;
    QString m_serverProtocolName;
    QString m_applicationBundleURL;
};
