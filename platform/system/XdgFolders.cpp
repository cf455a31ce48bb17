/*
 * Works out a user's base folders from the environment, with fallbacks below the home or in fixed
 * system places. The overload without arguments passes on the real uid of the process;
 * homeVariable then yields the single folders and listVariable the ordered, shared ones.
 */
#include "platform/system/XdgFolders.h"

#include "platform/fs/PathContainment.h"
#include "platform/system/DomainFolders.h"

#include <QDir>

#include <unistd.h>

namespace platform {

namespace {

QString homeVariable(const char* name, bool honoured, const QString& fallback)
{
    if (!honoured)
        return fallback;
    const QString value = qEnvironmentVariable(name);
    if (!value.startsWith(u'/'))
        return fallback;
    return QDir::cleanPath(value);
}

QStringList listVariable(const char* name, const QStringList& defaults, const QString& home)
{
    QStringList absolute;
    for (const QString& entry : qEnvironmentVariable(name).split(u':', Qt::SkipEmptyParts))
        if (entry.startsWith(u'/'))
            absolute << QDir::cleanPath(entry);
    // The defaults step in only when no absolute entry is left: "share:/opt/x" gives just /opt/x,
    // while "share" alone gives the defaults.
    if (absolute.isEmpty())
        absolute = defaults;
    QStringList paths;
    for (const QString& entry : absolute) {
        // A home of "/" would hold every path, so it counts as holding none and all entries go
        // through systemPath.
        const bool belowHome = home != QLatin1String("/") && isPathAtOrInside(entry, home);
        const QString path = belowHome ? entry : systemPath(entry);
        // Compared after cleaning and mapping, so "/usr/share/:/usr/share" yields one folder, at
        // its first position.
        if (!paths.contains(path))
            paths << path;
    }
    return paths;
}

} // namespace

XdgFolders xdgFolders()
{
    return xdgFolders(::getuid());
}

XdgFolders xdgFolders(uid_t uid)
{
    const QString home = homeFolder();
    // An empty base for a home of "/" gives "/.config" rather than "//.config".
    const QString base = home == QLatin1String("/") ? QString() : home;
    const bool honoured = uid != 0;
    XdgFolders folders;
    folders.configHome = homeVariable("XDG_CONFIG_HOME", honoured, base + QStringLiteral("/.config"));
    folders.dataHome = homeVariable("XDG_DATA_HOME", honoured, base + QStringLiteral("/.local/share"));
    folders.cacheHome = homeVariable("XDG_CACHE_HOME", honoured, base + QStringLiteral("/.cache"));
    folders.stateHome = homeVariable("XDG_STATE_HOME", honoured, base + QStringLiteral("/.local/state"));
    folders.binHome = base + QStringLiteral("/.local/bin");
    folders.dataDirs = listVariable("XDG_DATA_DIRS",
                                    {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")}, home);
    folders.configDirs = listVariable("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")}, home);
    return folders;
}

} // namespace platform
