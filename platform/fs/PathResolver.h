#pragma once

#include "platform/fs/FileDescriptor.h"

#include <QByteArray>
#include <QList>

// Opening the folders on the way to an item without following a symbolic link that
// another user could have planted there.
//
// A root process (the helper, the daemon, root runs of the core) follows a link on the
// way only when root owns it and it has no second name (system links such as /home ->
// /usr/home; a hard link to a root's link may have been placed by anyone). A link owned by
// anybody else makes the resolution fail with EACCES, as the kernel's own protection of
// links in sticky folders answers: whoever may write to a folder on the way could
// otherwise send root's change anywhere. Any other process follows every link; what it
// reaches, the kernel checks against that process's own rights.
//
// The kernel's own links in /proc ("/proc/self/fd/N", which name an open object rather
// than a text) are root's for root's own process and are followed by the kernel.
//
// A root process also takes "." and ".." from the path as written, never from the folders
// as they stand: whoever may move a folder on the way could otherwise move it while the
// resolution is inside it, and the kernel's ".." would then lead to the folder's new
// parent. Its path is cleaned first ("/a/b/../c" is "/a/c", "/.." is "/", whatever "b"
// is) and only then opened, component by component; a relative path, whose start is a
// working folder that may have moved in the same way, is refused with EINVAL. A ".."
// that a root link's text brings goes back along the folders the resolution opened.
//
// Where the rule matters, a path is opened with openat2 (RESOLVE_NO_SYMLINKS |
// RESOLVE_NO_MAGICLINKS) and, when that meets a link or the kernel lacks openat2, one
// component at a time with O_NOFOLLOW, looking at each link's owner before following
// its text. Everything answers 0 or an errno: EACCES for a link the rule refuses, ELOOP
// after more than 40 links, EINVAL for a path refused as above, ENOTDIR, ENOENT and the
// like as the kernel gives them.
namespace platform::PathResolver {

// True when this process follows only links that root owns (it runs as root).
bool followsOnlyRootsLinks();

// Opens the folder the path names (O_PATH | O_DIRECTORY), its last component under the
// same rule. A relative path starts at the working folder, except for root (EINVAL).
int openFolder(const QByteArray& path, FileDescriptor& folder);

// A path's place: the folder holding its last component, and that component's name.
struct Location
{
    FileDescriptor folder;
    QByteArray name;
};

// Opens the folder that holds the path's last component, which itself is not looked
// at: the caller acts on it without following it. "/a/b/" gives the folder /a and "b",
// "b" the working folder and "b". A path with no last component ("/", "") gives EINVAL.
// For root the path is cleaned first, so "/a/b/.." gives the folder "/" and "a".
int locate(const QByteArray& path, Location& location);

// Opens the folder that the components (single names, no "/" in them) name beneath
// `from`, an open folder at or beneath the open folder `root`, following a link on the
// way only when root owns it, whoever runs this. "." and ".." among the components are
// taken as written ("a", "..", "b" is "b"); one that would climb above `from` gives
// EINVAL. The link's text is read as if `root` were "/": an absolute target starts
// again at `root`, and its ".." goes back along the folders opened on the way, never
// above `root`; above a `from` that is not `root` (whose way there is unknown) it gives
// EACCES. No components: `from` itself again.
int openFolderBeneath(int root, int from, const QList<QByteArray>& components, FileDescriptor& folder);

// The path an open descriptor stands at, as the kernel reports it (no links in it);
// empty when the kernel gives none, or one that is not absolute.
QByteArray pathOf(int fd);

// Tests: resolve as on a kernel without openat2.
void setOpenat2DisabledForTesting(bool disabled);

} // namespace platform::PathResolver
