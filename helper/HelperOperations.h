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

// Unloads the kernel module named by identifier.
bool unloadKernelExtension(const char* identifier);

// Runs the script with bash as root; true when bash exited with status 0.
bool runBashScript(const char* script);

// Opens the path for writing, creating or emptying the file (never through a link).
bool touchFileAtPath(const char* path);

// Creates an empty file at the path; anything already there (a link included) fails
// and is left as it is.
bool createFileAtPath(const char* path);

// Prints the listing of the folder's entries with their sizes on standard output.
bool printDirectoryListing(const char* folder);

} // namespace helper
