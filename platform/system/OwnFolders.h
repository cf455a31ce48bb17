#pragma once

#include <QString>

// The program's own folders in the user's home: its settings and configuration files, its
// data, caches and state, each in a "vantrel" folder of the desktop's base folders.
namespace platform {

enum class OwnFolder
{
    Config, // $XDG_CONFIG_HOME/vantrel: settings (UserDefaults) and configuration files
    Data,   // $XDG_DATA_HOME/vantrel
    Cache,  // $XDG_CACHE_HOME/vantrel
    State,  // $XDG_STATE_HOME/vantrel
};

// The beginning of the names of the program's own preference domains.
inline constexpr char kOwnDomainPrefix[] = "com.orbecksoftware.";

// The folder's path (XdgFolders.h decides the base); nothing is created.
QString ownFolder(OwnFolder folder);

// Creates the folder, and the base folders it lies in, each missing one with mode 0700.
// For writers, right before their first write; a reader never creates it. False when the
// folder is not there afterwards.
bool makeOwnFolder(OwnFolder folder);

// Moves what earlier versions wrote into "~/Library" to the program's own folders, once:
// "Preferences/com.orbecksoftware.*.plist" (and those in "Preferences/ByHost") into
// ownFolder(Config) (and its "ByHost"), and every entry of "Application Support/Vantrel"
// into ownFolder(Config). An item whose destination exists stays where it is; nothing that
// is a link or lies behind one is moved. Items are renamed, or across file systems copied
// atomically and then removed. Afterwards "Preferences/ByHost", "Preferences",
// "Application Support/Vantrel", "Application Support" and "Library" are removed in that
// order, each only when it is empty; nothing else in "~/Library" is touched. Does nothing
// in a process running as root (it would act on a home that is not its own). Every
// program with a window calls it before it first reads its settings.
void moveOwnFilesOutOfLibrary();

// The system's counterpart, for root: moves what an earlier installation of the logging
// service left in the system's own layout to the places the system writes now
// (DomainFolders.h), once: "VantrelDaemon.app" of the ServiceApplication place, the database
// "Database.sql" of the ServiceState place (its journal and write-ahead files only along with
// it) and the job "com.orbecksoftware.VantrelDaemon.plist" of the ServiceJobs place.
// Nothing that is a link or lies behind one beneath the system root is moved, nothing out of
// a folder that anyone but root could change, and an item whose destination exists stays
// where it is. A missing destination folder is made root's with its place's mode. Items
// are renamed, or across file systems copied whole and then removed. Afterwards the
// folders they came from are removed, each only when it is empty, up to "/Library".
// Answers false when a move was tried and failed; `why` (may be null) then says which, as
// does the system log for an item left for a link or a folder others may change.
bool moveServiceOutOfLibrary(QString* why = nullptr);

} // namespace platform
