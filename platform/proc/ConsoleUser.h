#pragma once

#include <QString>

#include <sys/types.h>

// The user sitting at the machine: the one whose files, Trash and preferences the
// system works on when a root process acts for "the user".
//
// The first answer in this order wins:
//   - first VANTREL_CONSOLE_USER (a user name or a decimal uid; tests);
//   - then the owner of <root>/dev/console when that is not root;
//   - then the active user of logind's seat0 (<root>/run/systemd/seats/seat0, ACTIVE_UID=);
//   - then PKEXEC_UID, then SUDO_UID, unless this process is a root service (those name
//     whoever installed or started the service, not who sits at the machine);
//   - last the process's real uid.
// Without any of these the console user of a root process is root.
namespace platform {

struct ConsoleUser
{
    uid_t uid = 0;
    gid_t gid = 0; // the user's primary group; kNoGroup when the user database has none
    QString name;  // the user name; the uid in decimal when the database has no entry
    QString home;  // the home folder; empty when unknown
};

// The group handed out when a console user has no entry in the user database: no
// rights at all rather than root's group.
constexpr gid_t kNoGroup = 65534;

// The console user's id, by the order above.
uid_t consoleUserID();

// The console user with group, name and home. Home: VANTREL_CONSOLE_HOME (tests), else
// HOME when the console user is this process's real uid, else the user database.
ConsoleUser consoleUser();

// Marks this process as a root service (the daemon sets it at start), so the console
// user is never taken from PKEXEC_UID or SUDO_UID. Process-wide; thread-safe.
void setRootService(bool rootService);

// The user's home folder from the user database; empty when the user is unknown.
QString homeFolderOfUser(const QString& userName);

// The user name of a uid; the uid in decimal when the database has no entry.
QString userNameOfID(uid_t uid);

// The group name of a gid; the gid in decimal when the database has no entry.
QString groupNameOfID(gid_t gid);

} // namespace platform
