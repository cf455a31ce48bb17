#pragma once

#include <QByteArray>
#include <QList>

#include <memory>
#include <optional>

#include <sys/types.h>

// The desktop's own Trash, laid out as the desktop's file managers lay it out, so that
// what the system moves there shows in the file manager's Trash and can be restored or
// emptied from it.
//
// An item on the volume of its owner's home goes to the home Trash,
// "$XDG_DATA_HOME/Trash" (by default "<home>/.local/share/Trash"); an item on any other
// volume to "<top>/.Trash/<uid>" when the volume's top folder (its mount point) holds a
// ".Trash" that is a sticky folder and not a link, else to "<top>/.Trash-<uid>" (mode
// 0700). A Trash holds the item as "files/<name>" and, beside it, "info/<name>.trashinfo"
// with the item's former place (Path=, percent-encoded, absolute in the home Trash and
// relative to the top on other volumes) and the time it was trashed (DeletionDate=, local
// time). The info file is made first, exclusively, to claim a free name ("report.txt",
// "report 2.txt", ...); only then is the item renamed into files/, and the info file goes
// again when that rename fails.
//
// Items in the Trash of earlier versions ("~/.Trash", "<volume>/.Trashes/<uid>") are left
// where they are.
namespace platform {

// Whose Trash an item goes to.
struct TrashOwner
{
    uid_t uid = 0;
    gid_t gid = gid_t(-1); // -1: the group of folders made for the owner is left as it is
    QByteArray home;       // empty when the owner has none: every item counts as elsewhere
    QByteArray dataHome;   // the owner's $XDG_DATA_HOME; empty: "<home>/.local/share"

    // This process's own user: the real uid, HOME and XDG_DATA_HOME.
    static TrashOwner currentUser();

    // The user on whose behalf this process runs: the uid in PKEXEC_UID when set (the
    // home and group then come from the user database), else currentUser(). A root
    // helper started through the authorization layer thereby trashes into the Trash of
    // whoever asked for it.
    static TrashOwner invokingUser();

    // The owner with the given uid, home and group from the user database.
    static TrashOwner forUid(uid_t uid);
};

class TrashBatch;

// Moves the item at path (a symbolic link is moved itself, never its target) into the
// owner's Trash for the item's volume, creating the Trash folders when missing. Run as
// root for another user, the folders made in that user's home and every info file are
// made with the user's file-system ids, a volume's "<top>/.Trash-<uid>" made by root is
// handed to the user, and the item itself is moved as root and keeps its owner. A Trash
// folder that is a symbolic link, or one of the owner's that someone else owns, is not
// used. Folders on the way to the item are opened through PathResolver.
//
// Answers 0 or errno (EXDEV when the Trash lies on another file system, EBUSY for a
// mount point); the item stays where it was on any failure. *trashedPath (may be null)
// receives the item's new path.
//
// With a batch (may be null), the mount table and the Trash folders found for earlier
// moves of the same batch are used again (see TrashBatch).
int moveToTrash(const QByteArray& path, const TrashOwner& owner, QByteArray* trashedPath = nullptr,
                TrashBatch* batch = nullptr);

// What a run of moves to the Trash finds once instead of for every item: the mount
// table, read again only when it changed (the kernel's table says so when polled, a
// table file given for tests when its size, times or inode change), and each owner's
// Trash for each volume, opened and checked once; and for each name the number the
// batch gave it last, so that the next item of that name ("file.txt" of many folders)
// starts trying free names after it. A Trash folder removed while the batch runs is
// looked for and opened again. Moves on several threads may share one batch.
class TrashBatch
{
public:
    TrashBatch();
    ~TrashBatch();
    TrashBatch(const TrashBatch&) = delete;
    TrashBatch& operator=(const TrashBatch&) = delete;

    // How many times the batch read the mount table, for tests.
    int mountTableReadings() const;

private:
    friend int moveToTrash(const QByteArray& path, const TrashOwner& owner, QByteArray* trashedPath,
                           TrashBatch* batch);
    struct State;
    std::unique_ptr<State> m_state;
};

// The name a Trash gives the n-th item (n >= 2) of the same name: "a.txt" gives "a 2.txt",
// "Folder.app" gives "Folder 2.app", "README" and ".profile" give "README 2" and
// ".profile 2".
QByteArray trashCollisionName(const QByteArray& name, int n);

// The owner's home Trash folder (the one holding files/ and info/), whether or not it
// exists.
QByteArray homeTrashFolder(const TrashOwner& owner);

// The owner's Trash folders that exist: the home Trash first, then each volume's, in the
// order of the mount table (MountTable::read).
QList<QByteArray> trashFolders(const TrashOwner& owner);

// The Trash folders of the user `uid` on the volume whose top folder (mount point) is
// `top`, whether or not they exist yet, in the order a move picks them:
// "<top>/.Trash/<uid>" when "<top>/.Trash" is a sticky folder and not a link, then
// "<top>/.Trash-<uid>". One that exists as anything but a folder (a link among them) is
// left out: where it leads is nobody's Trash.
QList<QByteArray> volumeTrashFolders(const QByteArray& top, uid_t uid);

// The folder of a Trash that holds the trashed items themselves ("<trash>/files"); empty
// for an empty Trash folder.
QByteArray trashFilesFolder(const QByteArray& trash);

// Where a path lies in a Trash.
struct TrashPlace
{
    QByteArray trash; // the Trash folder (holding files/ and info/)
    uid_t owner = 0;  // whose Trash it is
    QByteArray item;  // the trashed item the path is or lies in ("<trash>/files/<name>");
                      // empty for the Trash's own folders and its info files
};

// The Trash the path lies in (beneath or at one of its folders), judged from the path's
// text alone, but for the owner of a home Trash, which is its folder's owner; nullopt
// when it lies in none. A home Trash is one in the home of its folder's owner: this
// process's own, that user's in the user database, or the console user's home
// (platform::consoleUser()).
std::optional<TrashPlace> trashContaining(const QByteArray& path);

} // namespace platform
