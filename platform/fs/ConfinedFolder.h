#pragma once

#include "platform/fs/FileDescriptor.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

// A folder that every target of a restore stays beneath.
//
// Restoring an archive writes where the archive says, and an archive can be crafted: a
// path with "..", or a link planted by one item and written through by a later one,
// would reach any place the user (or an administrator) may write. Every operation here
// works relative to an open descriptor of the folder, names single components that are
// never empty, "." or "..", and never follows a symbolic link beneath the folder: a link
// met on the way makes the step fail. Multi-component paths are resolved with openat2
// (RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS); where the kernel lacks it, component by
// component with O_NOFOLLOW, which refuses the same things.
//
// Restoring items in place, beneath the system root, is the one exception: there the
// folders on the way are the system's own, and a link that root owns among them (such
// as /home -> /usr/home) is followed, its text read as if the top were "/"
// (PathResolver::openFolderBeneath). Links anybody else owns are refused all the same.
//
// Names and paths are the file system's bytes. Nothing here asks for privileges.
class ConfinedFolder
{
public:
    // Which links on the way beneath the top are followed.
    enum class Links
    {
        None,      // no link at all
        RootOwned, // links that root owns, resolved within the top
    };

    ConfinedFolder() = default;
    ConfinedFolder(ConfinedFolder&&) noexcept = default;
    ConfinedFolder& operator=(ConfinedFolder&&) noexcept = default;

    // Opens the folder the caller chose as the top of a confined tree. Links naming it
    // are followed under PathResolver's rule (the caller chose the path); beneath it,
    // as `links` says. Invalid when it is not a folder or cannot be opened.
    static ConfinedFolder openRoot(const QString& path, Links links = Links::None);

    // A confined folder for a folder already open beneath one (as the walker opens
    // them: one component at a time, never through a link); the descriptor is
    // duplicated. Links on the way beneath it are refused. Invalid when it is no folder.
    static ConfinedFolder ofDescriptor(int folder, const QString& path);

    bool isValid() const { return m_fd.isValid(); }
    int fd() const { return m_fd.get(); }
    // The folder's path as it was reached: the root's path and the components opened
    // from it. For messages and bookkeeping, never for opening.
    const QString& path() const { return m_path; }
    QString pathOf(const QByteArray& name) const;

    // True when the name is one component: not empty, not "." or "..", without "/" or NUL.
    static bool isSafeName(const QByteArray& name);
    // The components of a path; nullopt when one of them is unsafe (an empty one
    // included, so "a//b" and "a/" are refused). An absolute path must start with "/",
    // a relative one must not; "/" alone has no components.
    static std::optional<QList<QByteArray>> components(const QByteArray& path, bool absolute);

    // Opens the folder beneath this one that the components name (none: this folder
    // again). Invalid when a component is missing, unsafe, a link not followed or not a
    // folder.
    ConfinedFolder openFolder(const QList<QByteArray>& components) const;
    // The same, creating the missing folders with the mode (less the umask). A
    // component that exists must be a real folder (or a link followed to one).
    ConfinedFolder makeFolders(const QList<QByteArray>& components, mode_t mode = 0777) const;

    // The status of the item with that name in this folder, a link itself for a link.
    std::optional<struct stat> status(const QByteArray& name) const;
    // The status of what the name leads to, a link's target for a link (to decide what
    // the item is; nothing is opened there).
    std::optional<struct stat> followedStatus(const QByteArray& name) const;
    // The names of the items in this folder, sorted; empty when it cannot be read.
    QList<QByteArray> names() const;
    // The content of the symbolic link with that name; nullopt when there is no link or
    // it cannot be read whole.
    std::optional<QByteArray> linkContent(const QByteArray& name) const;
    // The changes below answer 0 when done, else why not, as an errno: the system's own,
    // EBADF for an invalid folder, EINVAL for a name that is not one safe component.

    // Creates a folder; EEXIST when anything is already there.
    int makeFolder(const QByteArray& name, mode_t mode = 0700) const;
    // Creates a regular file for writing; invalid (errno telling why) when anything is
    // already there.
    FileDescriptor createFile(const QByteArray& name, mode_t mode = 0600) const;
    // Makes a symbolic link with the given content (EINVAL for an empty one or one with
    // a NUL); EEXIST when anything is there.
    int makeSymbolicLink(const QByteArray& name, const QByteArray& content) const;
    // Removes the item and, for a folder, everything inside it, never following a link
    // nor entering another file system (FileOperations::removeItemAt). Done when nothing
    // is left at the name (nothing there counts).
    int remove(const QByteArray& name) const;
    // Puts the complete item `from` in place of `to` (both in this folder). A file or
    // link replaces a file or link by one atomic rename; otherwise the two are
    // exchanged and the old one is removed. An existing item is only touched once the
    // new one is whole, so a failed restore never costs the user's copy.
    int replace(const QByteArray& from, const QByteArray& to) const;
    // Creates a working item under a fresh hidden name: a folder, or (with `file` given)
    // an empty file whose descriptor is handed back. Answers the name, or nullopt with
    // errno telling why.
    std::optional<QByteArray> makeWorkingItem(FileDescriptor* file = nullptr) const;
    // Creates a working file for reading and writing with the mode (less the umask): without a name
    // where the file system allows, so that nothing is left when the writer is killed
    // while it writes (*name is then empty), else under a fresh hidden name. Answers 0 or
    // the errno of the failure.
    int makeWorkingFile(FileDescriptor* file, QByteArray* name, mode_t mode = 0600) const;
    // Gives a working file made without a name a fresh hidden one (nothing to do when
    // *name holds one already), so that it can be put in place. Answers 0 or the errno.
    int nameWorkingFile(int file, QByteArray* name) const;
    // Removes the working items that writers killed before they could remove them left in
    // this folder (WorkingItems); those of writers that still run stay.
    void removeAbandonedWorkingItems() const;
    // The same for a symbolic link with the given content.
    std::optional<QByteArray> makeWorkingLink(const QByteArray& content) const;
    // The same for any item: `make` creates it under the name it is given and answers 0,
    // or the errno of its failure (EEXIST when the name was taken: another is tried).
    std::optional<QByteArray> makeWorkingItemWith(const std::function<int(const QByteArray&)>& make) const;

    // Owner and group of the item itself (a link is not followed).
    int setOwner(const QByteArray& name, uid_t uid, gid_t gid) const;
    // Sets the mode bits of a file or folder; refused for a link, whose mode this
    // platform cannot set.
    int setPermissions(const QByteArray& name, mode_t mode) const;
    // A path that reaches the item with that name through this folder's open descriptor
    // ("/proc/self/fd/N/name"), for calls that only take paths: it cannot be redirected
    // by anything on the way, only the last component is looked up. Valid while this
    // object lives; pair it with calls that do not follow the last component.
    QString descriptorPath(const QByteArray& name) const;

    // Tests: resolve as on a kernel without openat2.
    static void setOpenat2DisabledForTesting(bool disabled);

private:
    // 0 when the folder is valid and the name one safe component, else EBADF or EINVAL.
    int checkedName(const QByteArray& name) const;

    ConfinedFolder(FileDescriptor fd, QString path, std::shared_ptr<const FileDescriptor> top)
        : m_fd(std::move(fd)), m_path(std::move(path)), m_top(std::move(top))
    {}
    FileDescriptor m_fd;
    QString m_path;
    // The top of the tree, kept only when root's links are followed.
    std::shared_ptr<const FileDescriptor> m_top;
};

} // namespace platform
