#pragma once

#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

// Whether what a root process runs, reads as a fact or hands on lies where nobody else can
// change it.
//
// An item can be replaced by whoever may write to its folder, or to any folder above
// it (a folder moved away takes everything beneath along, and another can be put in its
// place). So an item is trusted only when it is owned by a trusted owner, nobody else may
// write to it (no group or other write bit), and the same holds for every folder from
// "/" down to it, with one exception: a sticky folder of root's (/tmp) may be writable by
// everyone, since there nobody may move or remove what another owns, and the item inside
// must be trusted itself anyway. Once such a chain has been checked, nobody but a trusted
// owner can change it afterwards, so the check cannot be raced by anyone else.
//
// The trusted owners are root and the user this process runs as: a program started by a
// process runs with that process's rights anyway.
namespace platform::TrustedPlaces {

// True for root and for this process's effective user.
bool isTrustedOwner(uid_t uid);

// Why the item that `status` describes could be changed by someone not trusted, in a
// sentence beginning with `what`: "<what> is owned by uid N, not by root", "<what> is
// writable by its group or by others (mode 0664)". Empty when it could not.
QString ownerAndModeRefusal(const QString& what, const struct stat& status);

// Why the open folder (any descriptor of a folder, O_PATH will do) or a folder above it
// lets someone not trusted replace what lies beneath it; empty when none does. The
// folders above are those the folder really lies in (its "..", to "/"), not those of a
// path that led to it. The sentence names the folder: "the folder of <subject> ..." for
// the folder itself, "the folder <path> above <subject> ..." for one above it.
QString folderChainRefusal(int folderFd, const QString& subject);

} // namespace platform::TrustedPlaces
