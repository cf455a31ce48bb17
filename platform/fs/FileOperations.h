#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>

#include <sys/types.h>

// Changes to the file system that stay safe when made as root on paths other users can
// write to. The folders on the way to an item are opened through PathResolver, so a
// root process follows no link there that root does not own (EACCES); the last
// component of a path is never followed when it is a symbolic link (the link itself is
// what is removed, copied or moved); folders are walked through descriptors, one level
// at a time, and never re-resolved by path; a walk never enters another file system.
// Paths are the file system's own bytes.
//
// What a root process creates here is never writable by group or others, whatever the
// umask it inherited (a caller's 000 included): a folder it makes gets exactly the mode
// asked for less kRootNeverGivesBits, and a copy the source's permissions less those bits.
// Other processes keep their umask's say.
//
// Every operation answers 0 on success, else the errno of the first failure.
namespace platform::FileOperations {

// The permission bits nothing a root process creates carries: group and other write.
constexpr mode_t kRootNeverGivesBits = 022;

// A path split into its parent folder and last component: "/a/b/c/" gives "/a/b" and
// "c", "c" gives "." and "c", "/c" gives "/" and "c"; "/" and "" give an empty name.
struct PathParts
{
    QByteArray parent;
    QByteArray name;
};
PathParts splitPath(const QByteArray& path);

// True when anything is at the path, a dangling symbolic link included (and nothing is
// for root behind a link it would not follow).
bool itemExists(const QByteArray& path);
bool itemExists(const QString& path);

// Removes the item; a folder goes with everything in it. A symbolic link, at the top or
// anywhere below, is removed as a link and its target is left alone. A folder on which
// another file system is mounted is neither entered nor removed (EBUSY), and neither
// is the item when it is itself such a mount point. Entries that cannot be removed, and
// folders that cannot be read, are passed over and the rest is still removed; the
// answer is then the first error.
int removeItem(const QByteArray& path);

// The same for the item `name` inside the open folder dirFd (an O_PATH descriptor
// will do); nothing at the name counts as removed.
int removeItemAt(int dirFd, const QByteArray& name);

// Appends the names in the open folder dirFd ("." and ".." left out), in the order the
// folder lists them. 0, or the errno of a failure (names read until then are kept).
int readNames(int dirFd, QList<QByteArray>& names);

// Creates one folder in an existing parent, with mode (less the process's umask; for
// root, exactly mode less kRootNeverGivesBits: 0755 for the default).
int createDirectory(const QByteArray& path, mode_t mode = 0777);

// Makes the folder and its missing parents; those it makes get mode 0700 (less the umask).
// True when a folder is there afterwards, made now or before.
bool createPrivateDirectories(const QString& path);

// Copies source to destination, replacing whatever is there. Folders are copied
// entirely, on their own file system: a folder on which another file system is mounted
// is copied as an empty folder. A folder that cannot be read (or read to its end) fails
// the copy. Symbolic links are copied as links; mode, owner (where allowed), times and
// extended attributes are kept, except that a root process's copy is never writable by
// group or others, and that a root process copies set-id bits and device nodes only of
// root's own items from root's own tree: an item of uid 0 whose folder, and every folder
// above it, is root's and writable by nobody else (TrustedPlaces), on a file system
// mounted without nosuid (for set-id bits) or nodev (for devices). Otherwise set-id bits
// are left out, and a device node fails the copy (EPERM): a root copy must not turn what a
// user could have crafted (a volume of theirs, an image) into a set-id program or a device
// of root's. The copy is made beside the destination and only then
// put in place: a file is written without a name where the file system allows and named
// once whole, a folder under a temporary name; a file replaces the old item by a rename,
// a folder by exchanging the two and then removing the old one. Whatever happens, the
// destination holds either its old item or the complete copy, and a failed or cancelled
// copy removes its temporary item. Temporary items that copies killed before they could
// remove them left in the destination's folder are removed first (WorkingItems). Copying
// an item onto itself or a folder into itself fails with EINVAL. `cancel` may be null;
// when it becomes true the copy stops with ECANCELED.
int copyItem(const QByteArray& source, const QByteArray& destination,
             const std::atomic<bool>* cancel = nullptr);

// Moves source to destination on the same file system (EXDEV otherwise), replacing
// whatever is there: a file by a rename, a folder (or a file replaced by a folder, or
// the reverse) by exchanging the two and then removing the old item. Moving an item
// onto itself fails with EINVAL.
int moveItem(const QByteArray& source, const QByteArray& destination);

// The same for the item fromName in the open folder fromDir and toName in toDir.
int moveItemAt(int fromDir, const QByteArray& fromName, int toDir, const QByteArray& toName);

// How touchFile() treats an existing item.
enum class Touch
{
    CreateOrTruncate, // an existing regular file is emptied
    CreateOnly,       // an existing item fails with EEXIST
};

// Opens the path for writing with the given permissions (less the umask), creating a
// missing file, and closes it at once. A symbolic link at the path fails (ELOOP) and a
// named pipe without a reader fails (ENXIO) instead of blocking.
int touchFile(const QByteArray& path, Touch mode, mode_t permissions);

// Makes a symbolic link at the path holding `text`; anything already there fails
// (EEXIST).
int createSymbolicLink(const QByteArray& path, const QByteArray& text);

// Whether a size counts the volumes mounted beneath a folder.
enum class Mounts
{
    Skipped, // only what lies on the folder's own file system
    Counted,
};

// The size of the item in bytes: a file's or link's own size; for a folder that is not
// a link, the sum of the sizes of everything beneath it (folders count 0, hidden items
// and package contents count, links are not followed, unreadable folders are passed
// over, volumes mounted inside as `mounts` says). 0 when the item cannot be examined. A
// set cancel flag only shortens the count.
quint64 itemSize(const QByteArray& path, Mounts mounts = Mounts::Skipped,
                 const std::atomic<bool>* cancel = nullptr);

// The same for the item `name` inside the open folder dirFd.
quint64 itemSizeAt(int dirFd, const QByteArray& name, Mounts mounts = Mounts::Skipped,
                   const std::atomic<bool>* cancel = nullptr);

} // namespace platform::FileOperations
