#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Where the system's fixed folders are on this machine.
//
// Paths are written as the system knows them ("/Library/LaunchDaemons"); the system
// root (environment VANTREL_ROOT, default "/") is put in front of them when they are
// opened or compared. User-domain folders live under HOME and in the desktop's base
// folders (XdgFolders.h). All are read at every call, so tests can point them at a
// fixture tree.
namespace platform {

// The system root without a trailing separator, "/" when unset or empty.
QString systemRoot();

// The real location of a system path: systemPath("/Library") is "<root>/Library".
// A path that does not start with "/" is returned unchanged.
QString systemPath(const QString& path);

// The inverse of systemPath(): the system path of a real location beneath the root,
// or the real location unchanged when it lies outside the root.
QString unmapSystemPath(const QString& realPath);

// True when realPath is the system root or lies beneath it.
bool isUnderSystemRoot(const QString& realPath);

// The user's home folder (HOME, else the user database), without a trailing separator.
QString homeFolder();

// Domains, as bit masks, in the order a search walks them.
enum Domain : unsigned
{
    UserDomain = 1,
    LocalDomain = 2,
    NetworkDomain = 4,
    SystemDomain = 8,
    AllDomains = 0xffff,
};

// The kinds of folder the system looks up by domain.
enum class Folder
{
    Applications,
    Library,
    ApplicationSupport,
    Caches,
    Preferences,
    Containers,
    SavedApplicationState,
    Logs,
    LaunchAgents,
    LaunchDaemons,
    PreferencePanes,
    Fonts,
    InternetPlugIns,
    QuickTime,
    ScreenSavers,
    Widgets,
    Extensions,
    Desktop,
    Documents,
    Downloads,
    Movies,
    Music,
    Pictures,
    Public,
    Trash,
};

// The real paths of a folder kind in the given domains, user domain first (like the
// platform's search path lookup). Within a domain the system's own folder comes first
// ("~/Library/Caches"), then the folders of a Linux desktop that play its role
// ("$XDG_CACHE_HOME"). Folders that do not exist are listed too. The user's
// Desktop, Documents, Downloads, Movies, Music, Pictures and Public are the folders the
// desktop's "$XDG_CONFIG_HOME/user-dirs.dirs" names for them (Movies: XDG_VIDEOS_DIR,
// Public: XDG_PUBLICSHARE_DIR) as "$HOME/..." or an absolute path, else the system's
// own names under HOME.
QStringList searchPaths(Folder folder, unsigned domains);

// The first of searchPaths(folder, domain), the system's own folder, or an empty string.
QString folderPath(Folder folder, Domain domain);

// The user's own folders that the duplicate-files and empty-folders searches look
// through unless told otherwise: Desktop, Documents, Downloads, Movies, Music and
// Pictures, in that order, where searchPaths() places them. Each only when it exists and
// is a folder; a link to a folder counts (it is given as the link's path).
QStringList userContentFolders();

// Every folder that holds applications in the given domains, user domain first: for each
// domain its Applications folder, Applications/Utilities, Developer/Applications and
// Applications/Demos (the system domain's beneath "/System"); then the Linux desktop's:
// for the user $XDG_DATA_HOME/applications, ~/.local/bin and $XDG_DATA_HOME/flatpak/app,
// for the local domain the "applications" folder of each $XDG_DATA_DIRS entry and
// <root>/var/lib/flatpak/app. Folders that do not exist are listed too.
QStringList allApplicationsSearchPaths(unsigned domains);

// The folder under which other volumes appear in the system's own layout ("/Volumes"),
// mapped through the system root.
QString volumesFolder();

// How the folders of applications' own data are laid out inside one containers root.
enum class ContainerLayout
{
    // The system's own: a container holds the file "Container.plist" and the folder "Data";
    // its kinds lie at "Data/Documents" and "Data/Library/<kind>".
    Library,
    // A Flatpak application's data folder: a container holds at least one of "config"
    // (preferences), "data" (application support), "cache" (caches) and ".local/state"
    // (saved application state); it has no documents.
    Flatpak,
};

// A folder whose entries are containers named by their application's identifier.
struct ContainerRoot
{
    QString path; // the real path
    ContainerLayout layout;
};

// The user's containers roots, the system's own first: "~/Library/Containers", then
// "~/.var/app". Listed whether they exist or not.
QList<ContainerRoot> containerRoots();

// A folder of one kind inside a container of a layout.
struct ContainerKindFolder
{
    Folder kind;          // Documents, Preferences, ApplicationSupport, Caches or SavedApplicationState
    QString relativePath; // relative to the container
};

// The kinds' folders of a container of the layout, in the order their parts are built.
QList<ContainerKindFolder> containerKindFolders(ContainerLayout layout);

// True when the folder at `path` is a container of the layout (its marker is there);
// links are not followed.
bool isContainerFolder(const QString& path, ContainerLayout layout);

// The places the system writes in the local (system) domain, each where the Filesystem
// Hierarchy Standard puts such things on Linux. Written as system paths, mapped through the
// system root. The system's own layout kept some of the same things under "/Library";
// there they are still read wherever they lie (fixtures, an earlier installation, which
// the logging service's installation moves out once), but nothing is written there, and
// nothing makes "/Library" on a root that has none.
//
//   place                 written                       the system's own layout
//   ServiceApplication    /usr/local/lib/vantrel        /Library/Application Support/Vantrel
//                         (VantrelDaemon.app; root's, 0755)
//   ServiceState          /var/lib/vantrel              /Library/Application Support/Vantrel
//                         (Database.sql; root's, 0700)
//   ServiceJobs           /etc/vantrel (root's, 0755)   /Library/LaunchDaemons
//                         (the job property lists)
//   PidFiles              /run/vantrel (root's, 0755)   -
//   BootUnits             /etc/systemd/system           -   (the unit that starts a job at boot)
//   SystemdRuntime        /run/systemd/system           -   (there while systemd runs the machine)
//   BusPolicies           /etc/dbus-1/system.d          -   (the system bus's rules, 0644 files)
//   PolkitActions         /usr/share/polkit-1/actions   -   (the actions pkexec reads, 0644 files)
//   PackagedApplication   /opt/vantrel                  -   (Vantrel.app as the Debian package
//                                                           installs it; searched after /Applications)
enum class SystemPlace
{
    ServiceApplication,
    ServiceState,
    ServiceJobs,
    PidFiles,
    BootUnits,
    SystemdRuntime,
    BusPolicies,
    PolkitActions,
    PackagedApplication,
};

// The real path of the place where the system writes.
QString systemPlacePath(SystemPlace place);

// The real path of the same place in the system's own layout; empty when it had none.
QString systemPlaceOwnLayoutPath(SystemPlace place);

// The mode of the place's folder when the system makes it (root's in every case).
unsigned systemPlaceMode(SystemPlace place);

// The real path of the item `name` of the place: in the written place, unless nothing is
// there and the system's own layout holds an item of that name (neither followed when a
// link), which is then read where it lies.
QString systemPlaceItemPath(SystemPlace place, const QString& name);

// True when systemd manages the machine: its runtime folder exists under the system root.
bool systemdManagesSystem();

// One row of the domain-folder table, for diagnostics.
struct DomainFolder
{
    QString name;  // the folder kind's name, "ApplicationSupport"
    Domain domain; // UserDomain, LocalDomain or SystemDomain
    QString path;  // the real path
    bool own;      // the system's own folder of the kind, not a Linux one
};

// Every row of the table, in a stable order.
QList<DomainFolder> allDomainFolders();

} // namespace platform
