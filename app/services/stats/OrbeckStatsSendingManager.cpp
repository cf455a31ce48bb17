#include "app/services/stats/OrbeckStatsSendingManager.h"

bool OrbeckStatsSendingManager::startSendingFiles(const QStringList&, const QString&)
{
    return false;
}

void OrbeckStatsSendingManager::stop() {}

void OrbeckStatsSendingManager::sendDenyInfoWithCSVString(const QString&) {}

bool OrbeckStatsSendingManager::isSending() const
{
    return false;
}
