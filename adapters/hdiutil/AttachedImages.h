#pragma once

#include <QString>

#include <optional>

// Images "attached" on a system that cannot mount them: the volume of a compressed image
// is extracted into a private folder of its own, which then stands for the mounted
// volume until it is detached.
//
// The folder lies in the folder of the requested mount point (the volumes folder, made
// with mode 0700 when missing), under the requested name followed by "-" and eight hex
// digits, with mode 0700. Each folder this tool makes is recorded (its device and inode)
// in the volumes folder's ".vantrel-hdiutil" record folder, and detaching removes only a
// folder that matches its record: never another volume's, never a folder put in its
// place, never through a link. While an attach runs, what it makes is recorded there as
// well; the next attach removes what a run that was killed left behind.
//
// What the image holds is untrusted. Its volume is extracted into a hidden working folder
// first; there every symbolic link gets the text the image stores for it where 7-Zip
// wrote another (absolute targets, links it refused), a relative link that climbs out of
// the volume is removed, anything but files, folders and links is removed, set-id bits
// are cleared, and the owner may read every file and enter every folder. Only then does
// the volume's folder take its name as a mount point.
namespace AttachedImages {

// Attaches the image; answers the folder that stands for its volume, or nullopt with
// *error set. The requested mount point's last component must be a plain name (not
// empty, ".", ".."); nothing is written when the image is no readable disk image or
// would not fit on the volumes folder's file system.
std::optional<QString> attach(const QString& imagePath, const QString& requestedMountPoint, QString* error);

// Removes a folder that attach() made and recorded, with everything in it, and its
// record. False, touching nothing, for any other path.
bool detach(const QString& mountPoint, QString* error);

} // namespace AttachedImages
