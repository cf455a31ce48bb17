#include "platform/system/DomainFolders.h"

#include "platform/fs/Trash.h"
#include "platform/proc/UserDatabase.h"
#include "platform/system/XdgFolders.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QString stripTrailingSeparators(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// Where a path of the table starts.
enum class Base
{
    Home,       // the user's home
    ConfigHome, // the XDG base folders (XdgFolders.h)
    DataHome,
    CacheHome,
    StateHome,
    System,     // a system path, mapped through the system root
    ConfigDirs, // each of the shared configuration folders
};

struct Place
{
    Base base;
    const char* relative; // nullptr ends a list
};

constexpr int kMaxPlaces = 4;

struct Row
{
    Folder folder;
    const char* name;
    // Per domain, the system's own folder first, then the folders that play its role on a
    // Linux desktop. An empty user list: the domain has none.
    Place user[kMaxPlaces];
    Place local[kMaxPlaces];
    Place system[kMaxPlaces];
};

using enum Base;

// The one table of folders. The folders of the system's own layout come first in each
// list (searched wherever they exist, such as a home copied from that system), the Linux
// desktop's after them. Kinds whose items the searches' rules would all refuse on Linux
// (screen savers, kernel extensions, launch daemons) keep their own folders only.
constexpr Row kRows[] = {
    {Folder::Applications,
     "Applications",
     {{Home, "Applications"}},
     {{System, "/Applications"}},
     {{System, "/System/Applications"}}},
    {Folder::Library, "Library", {{Home, "Library"}}, {{System, "/Library"}}, {{System, "/System/Library"}}},
    {Folder::ApplicationSupport,
     "ApplicationSupport",
     {{Home, "Library/Application Support"}, {DataHome, ""}},
     {{System, "/Library/Application Support"}, {System, "/usr/local/share"}},
     {}},
    {Folder::Caches,
     "Caches",
     {{Home, "Library/Caches"}, {CacheHome, ""}},
     {{System, "/Library/Caches"}},
     {{System, "/System/Library/Caches"}}},
    {Folder::Preferences,
     "Preferences",
     {{Home, "Library/Preferences"}, {ConfigHome, ""}, {ConfigHome, "autostart"}},
     {{System, "/Library/Preferences"}},
     {{System, "/System/Library/Preferences"}}},
    {Folder::Containers, "Containers", {{Home, "Library/Containers"}, {Home, ".var/app"}}, {}, {}},
    {Folder::SavedApplicationState,
     "SavedApplicationState",
     {{Home, "Library/Saved Application State"}, {StateHome, ""}},
     {},
     {}},
    {Folder::Logs, "Logs", {{Home, "Library/Logs"}}, {{System, "/Library/Logs"}}, {}},
    {Folder::LaunchAgents,
     "LaunchAgents",
     {{Home, "Library/LaunchAgents"}, {ConfigHome, "autostart"}, {ConfigHome, "systemd/user"}},
     {{System, "/Library/LaunchAgents"}, {ConfigDirs, "autostart"}},
     {{System, "/System/Library/LaunchAgents"}}},
    {Folder::LaunchDaemons,
     "LaunchDaemons",
     {},
     {{System, "/Library/LaunchDaemons"}},
     {{System, "/System/Library/LaunchDaemons"}}},
    {Folder::PreferencePanes,
     "PreferencePanes",
     {{Home, "Library/PreferencePanes"}, {DataHome, "vantrel/PreferencePanes"}},
     {{System, "/Library/PreferencePanes"}},
     {{System, "/System/Library/PreferencePanes"}}},
    {Folder::Fonts,
     "Fonts",
     {{Home, "Library/Fonts"}, {DataHome, "fonts"}, {Home, ".fonts"}},
     {{System, "/Library/Fonts"}, {System, "/usr/local/share/fonts"}},
     {{System, "/System/Library/Fonts"}, {System, "/usr/share/fonts"}}},
    {Folder::InternetPlugIns,
     "InternetPlugIns",
     {{Home, "Library/Internet Plug-Ins"}, {Home, ".mozilla/plugins"}},
     {{System, "/Library/Internet Plug-Ins"}, {System, "/usr/lib/mozilla/plugins"}},
     {{System, "/System/Library/Internet Plug-Ins"}}},
    {Folder::QuickTime,
     "QuickTime",
     {{Home, "Library/QuickTime"}, {DataHome, "gstreamer-1.0/plugins"}},
     {{System, "/Library/QuickTime"}, {System, "/usr/local/lib/gstreamer-1.0"}},
     {{System, "/System/Library/QuickTime"}}},
    {Folder::ScreenSavers,
     "ScreenSavers",
     {{Home, "Library/Screen Savers"}},
     {{System, "/Library/Screen Savers"}},
     {{System, "/System/Library/Screen Savers"}}},
    {Folder::Widgets,
     "Widgets",
     {{Home, "Library/Widgets"}, {DataHome, "gnome-shell/extensions"}, {DataHome, "plasma/plasmoids"}},
     {{System, "/Library/Widgets"}, {System, "/usr/share/gnome-shell/extensions"}},
     {{System, "/System/Library/Widgets"}}},
    {Folder::Extensions,
     "Extensions",
     {},
     {{System, "/Library/Extensions"}},
     {{System, "/System/Library/Extensions"}}},
    {Folder::Desktop, "Desktop", {{Home, "Desktop"}}, {}, {}},
    {Folder::Documents, "Documents", {{Home, "Documents"}}, {}, {}},
    {Folder::Downloads, "Downloads", {{Home, "Downloads"}}, {}, {}},
    {Folder::Movies, "Movies", {{Home, "Movies"}}, {}, {}},
    {Folder::Music, "Music", {{Home, "Music"}}, {}, {}},
    {Folder::Pictures, "Pictures", {{Home, "Pictures"}}, {}, {}},
    {Folder::Public, "Public", {{Home, "Public"}}, {}, {}},
    {Folder::Trash, "Trash", {{Home, ""}}, {}, {}}, // the desktop's Trash (Trash.h)
};

// The one table of the places written in the local (system) domain (DomainFolders.h).
struct SystemPlaceRow
{
    SystemPlace place;
    const char* written;
    const char* ownLayout; // nullptr: the system's own layout had none
    unsigned mode;
};

constexpr SystemPlaceRow kSystemPlaces[] = {
    {SystemPlace::ServiceApplication, "/usr/local/lib/vantrel", "/Library/Application Support/Vantrel", 0755},
    {SystemPlace::ServiceState, "/var/lib/vantrel", "/Library/Application Support/Vantrel", 0700},
    {SystemPlace::ServiceJobs, "/etc/vantrel", "/Library/LaunchDaemons", 0755},
    {SystemPlace::PidFiles, "/run/vantrel", nullptr, 0755},
    {SystemPlace::BootUnits, "/etc/systemd/system", nullptr, 0755},
    {SystemPlace::SystemdRuntime, "/run/systemd/system", nullptr, 0755},
    {SystemPlace::BusPolicies, "/etc/dbus-1/system.d", nullptr, 0755},
    {SystemPlace::PolkitActions, "/usr/share/polkit-1/actions", nullptr, 0755},
    {SystemPlace::PackagedApplication, "/opt/vantrel", nullptr, 0755},
};

const SystemPlaceRow& systemPlaceRow(SystemPlace place)
{
    for (const SystemPlaceRow& row : kSystemPlaces)
        if (row.place == place)
            return row;
    return kSystemPlaces[0];
}

bool anythingAt(const QString& path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

const Row* rowFor(Folder folder)
{
    for (const Row& row : kRows)
        if (row.folder == folder)
            return &row;
    return nullptr;
}

// The key of the desktop's user-dirs.dirs that names a folder kind's place, or nullptr.
const char* userDirsKey(Folder folder)
{
    switch (folder) {
    case Folder::Desktop:
        return "XDG_DESKTOP_DIR";
    case Folder::Documents:
        return "XDG_DOCUMENTS_DIR";
    case Folder::Downloads:
        return "XDG_DOWNLOAD_DIR";
    case Folder::Movies:
        return "XDG_VIDEOS_DIR";
    case Folder::Music:
        return "XDG_MUSIC_DIR";
    case Folder::Pictures:
        return "XDG_PICTURES_DIR";
    case Folder::Public:
        return "XDG_PUBLICSHARE_DIR";
    default:
        return nullptr;
    }
}

// The file is a handful of short lines; anything longer is not one the desktop wrote.
constexpr qint64 kUserDirsMaxSize = 64 * 1024;

// The folder the desktop's user-dirs.dirs (in the configuration home)
// names for `key`, or an empty string. Only lines KEY="$HOME/..." and KEY="/..." count
// (the quotes may be left out, a backslash escapes the next character); a value that is
// the home itself is how the desktop marks a folder as unused, and "/" is no user folder.
QString userDirsFolder(const char* key, const QString& home, const QString& config)
{
    // Opened without waiting (a pipe put in its place must not hang the caller), read
    // only when it is a plain file of a bounded size.
    const int fd = ::open(QFile::encodeName(config + QStringLiteral("/user-dirs.dirs")).constData(),
                          O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    QFile file;
    struct stat status;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > kUserDirsMaxSize)
        return {};
    const QByteArray text = file.read(kUserDirsMaxSize);
    const QByteArray prefix = QByteArray(key) + '=';
    QString found; // the last line for the key decides, as when the shell reads the file
    for (QByteArray line : text.split('\n')) {
        line = line.trimmed();
        if (!line.startsWith(prefix))
            continue;
        QByteArray value = line.mid(prefix.size());
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        QByteArray plain;
        bool complete = true;
        for (qsizetype i = 0; i < value.size() && complete; ++i) {
            char c = value[i];
            if (c == '\\') {
                if (++i == value.size())
                    complete = false;
                else
                    c = value[i];
            } else if (c == '"') {
                complete = false; // a quote that does not close the value
            }
            plain.append(c);
        }
        QString path;
        if (!complete)
            continue;
        if (plain == "$HOME" || plain.startsWith("$HOME/"))
            path = home + QFile::decodeName(plain.mid(5));
        else if (plain.startsWith('/'))
            path = QFile::decodeName(plain);
        else
            continue;
        path = stripTrailingSeparators(QDir::cleanPath(path));
        found = path != home && path != QLatin1String("/") ? path : QString();
    }
    return found;
}

QString joined(const QString& folder, const char* relative)
{
    if (!*relative)
        return folder;
    return (folder == QLatin1String("/") ? QString() : folder) + u'/' + QLatin1String(relative);
}

// The real paths of one domain's list of places.
QStringList pathsOf(const Place (&places)[kMaxPlaces], const QString& home, const XdgFolders& xdg)
{
    QStringList paths;
    for (const Place& place : places) {
        if (!place.relative)
            break;
        switch (place.base) {
        case Home:
            paths << joined(home, place.relative);
            break;
        case ConfigHome:
            paths << joined(xdg.configHome, place.relative);
            break;
        case DataHome:
            paths << joined(xdg.dataHome, place.relative);
            break;
        case CacheHome:
            paths << joined(xdg.cacheHome, place.relative);
            break;
        case StateHome:
            paths << joined(xdg.stateHome, place.relative);
            break;
        case System:
            paths << systemPath(QLatin1String(place.relative));
            break;
        case ConfigDirs:
            for (const QString& folder : xdg.configDirs)
                paths << joined(folder, place.relative);
            break;
        }
    }
    return paths;
}

// The user domain's folders: beneath HOME by the system's own name, but for the user
// folders the desktop's user-dirs.dirs places (localized, for one).
QStringList userFolders(const Row& row, const XdgFolders& xdg)
{
    const QString home = homeFolder();
    if (const char* key = userDirsKey(row.folder))
        if (const QString named = userDirsFolder(key, home, xdg.configHome); !named.isEmpty())
            return {named};
    return pathsOf(row.user, home, xdg);
}

} // namespace

QString systemRoot()
{
    const QString root = qEnvironmentVariable("VANTREL_ROOT");
    if (root.isEmpty())
        return QStringLiteral("/");
    return stripTrailingSeparators(QDir::cleanPath(root));
}

QString systemPath(const QString& path)
{
    if (!path.startsWith(u'/'))
        return path;
    const QString root = systemRoot();
    if (root == QLatin1String("/"))
        return path;
    if (path == QLatin1String("/"))
        return root;
    return root + path;
}

bool isUnderSystemRoot(const QString& realPath)
{
    const QString root = systemRoot();
    if (root == QLatin1String("/"))
        return realPath.startsWith(u'/');
    return realPath == root || realPath.startsWith(root + u'/');
}

QString unmapSystemPath(const QString& realPath)
{
    const QString root = systemRoot();
    if (root == QLatin1String("/") || !isUnderSystemRoot(realPath))
        return realPath;
    if (realPath == root)
        return QStringLiteral("/");
    return realPath.mid(root.size());
}

QString homeFolder()
{
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) {
        if (const auto user = UserDatabase::userWithID(::getuid()))
            home = QString::fromLocal8Bit(user->home);
    }
    if (home.isEmpty())
        home = QStringLiteral("/");
    return stripTrailingSeparators(QDir::cleanPath(home));
}

QStringList searchPaths(Folder folder, unsigned domains)
{
    QStringList paths;
    const Row* row = rowFor(folder);
    if (!row)
        return paths;
    const XdgFolders xdg = xdgFolders();
    if ((domains & UserDomain) && folder == Folder::Trash)
        paths << QFile::decodeName(trashFilesFolder(homeTrashFolder(TrashOwner::currentUser())));
    else if (domains & UserDomain)
        paths << userFolders(*row, xdg);
    if (domains & LocalDomain)
        paths << pathsOf(row->local, homeFolder(), xdg);
    if (domains & SystemDomain)
        paths << pathsOf(row->system, homeFolder(), xdg);
    return paths;
}

QString folderPath(Folder folder, Domain domain)
{
    const QStringList paths = searchPaths(folder, domain);
    return paths.isEmpty() ? QString() : paths.first();
}

QString systemPlacePath(SystemPlace place)
{
    return systemPath(QLatin1String(systemPlaceRow(place).written));
}

QString systemPlaceOwnLayoutPath(SystemPlace place)
{
    const char* own = systemPlaceRow(place).ownLayout;
    return own ? systemPath(QLatin1String(own)) : QString();
}

unsigned systemPlaceMode(SystemPlace place)
{
    return systemPlaceRow(place).mode;
}

QString systemPlaceItemPath(SystemPlace place, const QString& name)
{
    const QString written = systemPlacePath(place) + u'/' + name;
    const QString own = systemPlaceOwnLayoutPath(place);
    if (own.isEmpty() || anythingAt(written) || !anythingAt(own + u'/' + name))
        return written;
    return own + u'/' + name;
}

bool systemdManagesSystem()
{
    struct stat status;
    return ::stat(QFile::encodeName(systemPlacePath(SystemPlace::SystemdRuntime)).constData(), &status) ==
               0 &&
           S_ISDIR(status.st_mode);
}

QStringList userContentFolders()
{
    QStringList folders;
    for (Folder folder : {Folder::Desktop, Folder::Documents, Folder::Downloads, Folder::Movies,
                          Folder::Music, Folder::Pictures}) {
        const QString path = folderPath(folder, UserDomain);
        struct stat status;
        if (!path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &status) == 0 &&
            S_ISDIR(status.st_mode))
            folders << path;
    }
    return folders;
}

QStringList allApplicationsSearchPaths(unsigned domains)
{
    // Beneath each domain's top: home for the user, the root for the local domain.
    static constexpr const char* kBeneathTop[] = {"Applications", "Applications/Utilities",
                                                  "Developer/Applications", "Applications/Demos"};
    QStringList paths;
    auto add = [&paths](const QString& top) {
        for (const char* folder : kBeneathTop)
            paths << (top.endsWith(u'/') ? top : top + u'/') + QLatin1String(folder);
    };
    // After the system's own folders, where a Linux desktop keeps its applications: the
    // desktop entries, the user's programs, the Flatpak installations' deployments.
    const XdgFolders xdg = (domains & (UserDomain | LocalDomain)) ? xdgFolders() : XdgFolders();
    if (domains & UserDomain) {
        add(homeFolder());
        paths << joined(xdg.dataHome, "applications") << xdg.binHome << joined(xdg.dataHome, "flatpak/app");
    }
    if (domains & LocalDomain) {
        add(systemRoot());
        for (const QString& folder : xdg.dataDirs)
            paths << joined(folder, "applications");
        paths << systemPath(QStringLiteral("/var/lib/flatpak/app"));
    }
    if (domains & SystemDomain)
        add(systemPath(QStringLiteral("/System")));
    return paths;
}

QString volumesFolder()
{
    return systemPath(QStringLiteral("/Volumes"));
}

QList<ContainerRoot> containerRoots()
{
    const QStringList paths = searchPaths(Folder::Containers, UserDomain);
    QList<ContainerRoot> roots;
    for (qsizetype i = 0; i < paths.size(); ++i)
        roots.append({paths[i], i == 0 ? ContainerLayout::Library : ContainerLayout::Flatpak});
    return roots;
}

QList<ContainerKindFolder> containerKindFolders(ContainerLayout layout)
{
    if (layout == ContainerLayout::Flatpak)
        return {{Folder::Preferences, QStringLiteral("config")},
                {Folder::ApplicationSupport, QStringLiteral("data")},
                {Folder::Caches, QStringLiteral("cache")},
                {Folder::SavedApplicationState, QStringLiteral(".local/state")}};
    return {{Folder::Documents, QStringLiteral("Data/Documents")},
            {Folder::Preferences, QStringLiteral("Data/Library/Preferences")},
            {Folder::ApplicationSupport, QStringLiteral("Data/Library/Application Support")},
            {Folder::Caches, QStringLiteral("Data/Library/Caches")},
            {Folder::SavedApplicationState, QStringLiteral("Data/Library/Saved Application State")}};
}

bool isContainerFolder(const QString& path, ContainerLayout layout)
{
    struct stat status;
    const auto isA = [&status](const QString& item, mode_t type) {
        return ::lstat(QFile::encodeName(item).constData(), &status) == 0 &&
               (status.st_mode & S_IFMT) == type;
    };
    if (!isA(path, S_IFDIR))
        return false;
    if (layout == ContainerLayout::Library)
        return isA(path + QStringLiteral("/Container.plist"), S_IFREG) &&
               isA(path + QStringLiteral("/Data"), S_IFDIR);
    for (const ContainerKindFolder& folder : containerKindFolders(layout))
        if (isA(path + u'/' + folder.relativePath, S_IFDIR))
            return true;
    return false;
}

QList<DomainFolder> allDomainFolders()
{
    QList<DomainFolder> rows;
    for (const Row& row : kRows) {
        for (Domain d : {UserDomain, LocalDomain, SystemDomain}) {
            const QStringList paths = searchPaths(row.folder, d);
            for (qsizetype i = 0; i < paths.size(); ++i)
                rows.append({QLatin1String(row.name), d, paths[i], i == 0});
        }
    }
    rows.append({QStringLiteral("Volumes"), LocalDomain, volumesFolder(), true});
    return rows;
}

} // namespace platform
