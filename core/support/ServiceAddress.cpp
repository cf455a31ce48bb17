/*
 * Turns two setting names and a path into a request address. The base is read and checked on each
 * call, the path is screened next, and only then are the two joined. The screening comes first
 * because a path may extend the base but must not replace its scheme or host, or climb above it.
 */
#include "core/support/ServiceAddress.h"

#include "core/support/VTRLURLConnection.h"

#include "platform/plist/UserDefaults.h"
#include "platform/system/SystemLog.h"

namespace {

// A path that could leave the service's own address.
bool isForeignServicePath(const QString& path)
{
    // The text as written and as it reads once percent escapes are undone.
    for (const QString& text : {path, QUrl::fromPercentEncoding(path.toUtf8())}) {
        if (text.startsWith(QLatin1String("//")) || text.startsWith(u'\\'))
            return true;
        const QUrl parsed(text);
        if (!parsed.scheme().isEmpty() || !parsed.host().isEmpty() || text.contains(QLatin1String("://")))
            return true;
        // A colon before the first "/" would read as a scheme once joined.
        const qsizetype colon = text.indexOf(u':');
        const qsizetype slash = text.indexOf(u'/');
        // "a:b/c" is refused, its colon at 1 standing before the slash at 3; "a/b:c" passes.
        if (colon >= 0 && (slash < 0 || colon < slash))
            return true;
        // Both separators split the text, so "a\..\b" is caught like "a/../b". Only a whole part
        // counts: "a..b" passes.
        for (const QStringView segment : QStringView(text).split(u'/')) {
            for (const QStringView part : segment.split(u'\\'))
                if (part == u"..")
                    return true;
        }
        if (text.contains(u'?') || text.contains(u'#'))
            return true;
    }
    return false;
}

} // namespace

QUrl VTRLServiceBaseURL(const char* environmentName, const char* defaultsKey)
{
    // Follows the source the text came from, so the log line names the setting that has to be
    // corrected.
    QString setting = QString::fromLatin1(environmentName);
    QString text = qEnvironmentVariable(environmentName);
    if (text.isEmpty()) {
        setting = QString::fromLatin1(defaultsKey);
        text = platform::UserDefaults::standard().stringValue(setting);
    }
    text = text.trimmed();
    if (text.isEmpty())
        return {};
    const QUrl url(text, QUrl::StrictMode);
    if (!VTRLURLConnection::isAllowedURL(url) || url.hasQuery() || url.hasFragment()) {
        platform::systemLog(
            QStringLiteral("Service address in %1 ignored (https, or http on this machine only): %2")
                .arg(setting, url.toDisplayString(QUrl::RemoveUserInfo)));
        return {};
    }
    return url;
}

QUrl VTRLServiceURL(const char* environmentName, const char* defaultsKey, const QString& path)
{
    QUrl url = VTRLServiceBaseURL(environmentName, defaultsKey);
    if (url.isEmpty())
        return {};
    if (isForeignServicePath(path)) {
        platform::systemLog(QStringLiteral("Service path refused: %1").arg(path.left(200)));
        return {};
    }
    QString base = url.path();
    if (!base.endsWith(u'/'))
        base += u'/';
    QString tail = path;
    // The base already ends in a slash here: "/api/" and "/userstats.php" give
    // "/api/userstats.php", not a doubled slash.
    while (tail.startsWith(u'/'))
        tail.remove(0, 1);
    url.setPath(base + tail);
    return url;
}
