#pragma once

#include <QByteArray>

#include <sys/types.h>

// The Trash. An item on the volume of its owner's home goes to "<home>/.Trash"; an item
// on any other volume goes to "<volume>/.Trashes/<uid>" (mode 0700, the owner's). A name
// already taken there gets a free one ("report 2.txt", "report 3.txt", ...).
namespace platform {

// Whose Trash an item goes to.
struct TrashOwner
{
    uid_t uid = 0;
    gid_t gid = gid_t(-1); // -1: the group of folders made for the owner is left as it is
    QByteArray home;       // empty when the owner has none: every item counts as elsewhere

    // This process's own user: the real uid and HOME.
    static TrashOwner currentUser();

    // The user on whose behalf this process runs: the uid in PKEXEC_UID when set (the
    // home and group then come from the user database), else currentUser(). A root
    // helper started through the authorization layer thereby trashes into the Trash of
    // whoever asked for it.
    static TrashOwner invokingUser();

    // The owner with the given uid, home and group from the user database.
    static TrashOwner forUid(uid_t uid);
};

// Moves the item at path (a symbolic link is moved itself, never its target) into the
// owner's Trash for the item's volume, creating the Trash folders when missing. Folders
// made in the owner's home are made with the owner's file-system ids; a volume's
// ".Trashes/<uid>" made by root is handed to the owner. A Trash folder that is a symbolic
// link, or a ".Trashes/<uid>" owned by someone else, is refused (ELOOP/ENOTDIR, EACCES).
// Answers 0 or errno (EXDEV when the Trash folder lies on another file system, EBUSY for
// a mount point); *trashedPath (may be null) receives the item's new path.
int moveToTrash(const QByteArray& path, const TrashOwner& owner, QByteArray* trashedPath = nullptr);

// The name a Trash gives the n-th item (n >= 2) of the same name: "a.txt" gives "a 2.txt",
// "Folder.app" gives "Folder 2.app", "README" and ".profile" give "README 2" and
// ".profile 2".
QByteArray trashCollisionName(const QByteArray& name, int n);

} // namespace platform
