#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

// The desktop's base folders (the XDG base directories) of the user this process works for.
namespace platform {

struct XdgFolders
{
    QString configHome; // $XDG_CONFIG_HOME, else <home>/.config
    QString dataHome;   // $XDG_DATA_HOME, else <home>/.local/share
    QString cacheHome;  // $XDG_CACHE_HOME, else <home>/.cache
    QString stateHome;  // $XDG_STATE_HOME, else <home>/.local/state
    QString binHome;    // <home>/.local/bin
    // The shared folders, in precedence order, real paths (mapped through the system root
    // unless they lie below the home): $XDG_DATA_DIRS, else /usr/local/share:/usr/share;
    // $XDG_CONFIG_DIRS, else /etc/xdg.
    QStringList dataDirs;
    QStringList configDirs;
};

// Read at every call. A "*_HOME" variable counts only when it is an absolute path; relative
// and empty entries of the "*_DIRS" lists are dropped, and a list left empty takes the
// default. A process running as root (uid 0) ignores the four "*_HOME" variables, which
// name whoever started it rather than the user whose home it works on, and uses the
// defaults below homeFolder().
XdgFolders xdgFolders();
// The same as seen by a process of the given uid.
XdgFolders xdgFolders(uid_t uid);

} // namespace platform
