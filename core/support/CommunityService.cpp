/*
 * Looks up one configured address, checks it and joins paths below it; the setting is read again
 * on each call and nothing is kept in between.
 */
#include "support/CommunityService.h"

#include "support/VTRLURLConnection.h"

#include "platform/plist/UserDefaults.h"
#include "platform/system/SystemLog.h"

QUrl VTRLCommunityServiceBaseURL()
{
    QString text = qEnvironmentVariable(kVTRLCommunityServiceURLEnvironment);
    if (text.isEmpty())
        text = platform::UserDefaults::standard().stringValue(
            QLatin1String(kVTRLCommunityServiceURLDefaultsKey));
    text = text.trimmed();
    if (text.isEmpty())
        return {};
    const QUrl url(text, QUrl::StrictMode);
    // A base with a query or fragment is refused, because a path joined later would land in front
    // of it.
    if (!VTRLURLConnection::isAllowedURL(url) || url.hasQuery() || url.hasFragment()) {
        platform::systemLog(
            QStringLiteral("Community service address ignored (https, or http on this machine only): %1")
                .arg(url.toDisplayString(QUrl::RemoveUserInfo)));
        return {};
    }
    return url;
}

QUrl VTRLCommunityServiceURL(const QString& path)
{
    QUrl url = VTRLCommunityServiceBaseURL();
    if (url.isEmpty())
        return {};
    QString base = url.path();
    // With the base path "/api", "blacklist" becomes "/api/blacklist"; without this slash it would
    // be "/apiblacklist".
    if (!base.endsWith(u'/'))
        base += u'/';
    QString tail = path;
    while (tail.startsWith(u'/'))
        tail.remove(0, 1);
    url.setPath(base + tail);
    return url;
}
