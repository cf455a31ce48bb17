#pragma once

#include "platform/proc/ProcessTable.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class VTRLProcess;

// Stateless helpers that read the operating system: the process table, the periodic
// maintenance scripts' configuration and logs, and the console user. Every function may
// be called from any thread.
class VTRLSystemAuxiliaries
{
public:
    VTRLSystemAuxiliaries() = delete;

    // The periodic configuration files, highest precedence first: the files named by
    // periodic_conf_files in the defaults file (the last listed first), then the defaults
    // file itself. Paths are system paths, as the files write them, except a defaults file
    // shipped in the core's resources ("periodic.conf"), which stands in at its real path
    // when the system's own cannot be read. nullopt when neither defaults file can be read
    // or the one read names no list.
    static std::optional<QStringList> maintenanceScriptsConfigurationFiles();

    // "daily", "weekly" and "monthly" to the output file each script writes (system
    // paths), as the first configuration file that names it says. Keys without a value
    // are left out; empty when nothing is configured.
    static QMap<QString, QString> maintenanceScriptsLogFiles();

    // The date heading the last run's output in the script's log ("daily", "weekly",
    // "monthly"); invalid when there is no log or no readable date.
    static QDateTime lastRunOfMaintenanceScript(const QString& scriptName);

    // Every process, ascending by pid. Read afresh at every call; expensive.
    static QList<std::shared_ptr<VTRLProcess>> processTable();

    // The records of the table whose name equals the text exactly, in pid order.
    static QList<std::shared_ptr<VTRLProcess>> processesWithName(const QString& name);

    // Fills the executable's URL and name of a process; leaves a pointer whose target is
    // already set untouched, and leaves both empty when nothing can be read.
    static void processURL(QUrl* url, QString* name, const platform::ProcessInfo& info);

    // True as soon as a process with exactly this name is found.
    static bool processWithNameExists(const QString& name);

    // Reads one process's record into *info. False (and *info untouched) when the kernel
    // knows no such process.
    static bool processInfo(platform::ProcessInfo* info, pid_t pid);

    // The parent's id; -1 for a process that does not exist.
    static pid_t parentProcessIDOfProcessWithID(pid_t pid);

    // The console user (platform::consoleUser()), its primary group and their names; a
    // user or group without a name gives its id in decimal.
    static uid_t userID();
    static gid_t userGroupID();
    static QString userName();
    static QString userGroupName();

    // The user's home folder from the user database; empty for an empty or unknown name.
    static QUrl homeDirectoryURLForUser(const QString& userName);
};
