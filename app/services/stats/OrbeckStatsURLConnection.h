#pragma once

#include "core/support/VTRLURLConnection.h"

#include <QByteArray>
#include <QString>

#include <optional>

// One upload to the statistics service: the connection remembers the archive it sends
// (none for the refusal notice) and the reply that came back.
class OrbeckStatsURLConnection : public VTRLURLConnection
{
public:
    // The delegate is not owned and must outlive the connection.
    OrbeckStatsURLConnection(VTRLURLConnectionDelegate* delegate, const QString& filePath)
        : VTRLURLConnection(delegate), m_filePath(filePath)
    {}

    // The archive being uploaded; empty for the refusal notice.
    QString filePath() const { return m_filePath; }

    // The reply's body once it came; none before, or when the reply had no body.
    const std::optional<QByteArray>& receivedData() const { return m_receivedData; }
    void setReceivedData(const std::optional<QByteArray>& data) { m_receivedData = data; }

private:
    QString m_filePath;
    std::optional<QByteArray> m_receivedData;
};
