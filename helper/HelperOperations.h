#pragma once

#include <atomic>

// The operations of VantrelCoreHelper, one per command. Each takes the command's
// operands as the file system's bytes and answers true for success.
namespace helper {

// Set (by the signal handlers of main) when the run is asked to stop; a copy then ends
// and removes what it made.
extern std::atomic<bool> interrupted;

// True when anything is at the path; a symbolic link is not followed.
bool itemExistsAtPath(const char* path);

// Moves the item (a link itself, never its target) to the Trash of the user who asked
// for this run.
bool moveItemToTrash(const char* path);

// Removes the item, a folder with everything in it, never following symbolic links.
bool removeItemAtPath(const char* path);

// Creates the folder in its existing parent.
bool createDirectoryAtPath(const char* path);

// Copies source to destination, replacing what is there only once the copy is complete.
bool copyItemToPath(const char* source, const char* destination);

// Loads ("load") or unloads ("unload") the job of the job property list, as root. A job
// file or program the launcher refuses gets its reason on standard error.
bool runLaunchctl(const char* verb, const char* propertyListPath);

// Moves what an earlier installation of the logging service left under /Library to the
// places the system writes now (platform::moveServiceOutOfLibrary), as root. A move that
// failed gets its reason on standard error.
bool moveEarlierDaemonInstallation();

// Unloads the kernel module named by identifier.
bool unloadKernelExtension(const char* identifier);

// Runs the script with bash as root; true when bash exited with status 0.
bool runBashScript(const char* script);

// Mode of the files --touch and --mkfile create, whatever the caller's umask: root's to
// write, everyone's to read, nobody's to run.
constexpr unsigned kNewFileMode = 0644;

// Opens the path for writing, creating (with kNewFileMode) or emptying the file (never
// through a link).
bool touchFileAtPath(const char* path);

// Creates an empty file with kNewFileMode at the path; anything already there (a link
// included) fails and is left as it is.
bool createFileAtPath(const char* path);

// Gives the item at the absolute path to owner ("USER" or "USER:GROUP", each a number or
// a name; "wheel" and "staff" as platform::groupIdForName() reads them). A symbolic link
// at the place is changed itself, never what it points to; with recursive, everything
// beneath a folder as well, links again as links. The item is opened through
// PathResolver and changed through that descriptor, so nothing swapped in on the way or
// at the place meanwhile is reached. Says why on standard error when it refuses or fails.
bool changeOwnerAtPath(const char* owner, const char* path, bool recursive);

// Sets the permissions of the item at the absolute path to mode (one to four octal
// digits), reached as changeOwnerAtPath() reaches it. A symbolic link at the place is
// refused: it has no mode of its own, and following it is what must not happen.
bool changeModeAtPath(const char* mode, const char* path);

// Prints the listing of the folder's entries with their sizes on standard output.
bool printDirectoryListing(const char* folder);

} // namespace helper
