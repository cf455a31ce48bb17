/*
 * Converts between paths beneath the home folder and their "~" form by comparing text alone.
 */
#include "platform/system/TildePaths.h"

#include "platform/system/DomainFolders.h"

namespace platform {

QString expandingTildeInPath(const QString& path)
{
    if (path == QLatin1String("~"))
        return homeFolder();
    if (path.startsWith(QLatin1String("~/"))) {
        const QString home = homeFolder();
        // A home of "/" is dropped so that "~/a" gives "/a", not "//a".
        return (home == QLatin1String("/") ? QString() : home) + path.mid(1);
    }
    return path;
}

QString abbreviatingWithTildeInPath(const QString& path)
{
    const QString home = homeFolder();
    if (home == QLatin1String("/") || home.isEmpty())
        return path;
    if (path == home)
        return QStringLiteral("~");
    // The added slash keeps "/home/u2" from matching a home of "/home/u".
    if (path.startsWith(home + u'/'))
        return u'~' + path.mid(home.size());
    return path;
}

} // namespace platform
