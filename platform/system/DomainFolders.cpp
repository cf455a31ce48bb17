#include "platform/system/DomainFolders.h"

#include "platform/fs/Trash.h"
#include "platform/proc/UserDatabase.h"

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

struct Row
{
    Folder folder;
    const char* name;
    const char* user;   // beneath HOME; nullptr when the domain has none
    const char* local;  // system path of the local domain
    const char* system; // system path of the system domain
};

// The one table of folders. User paths are relative to HOME, the others are system
// paths mapped through the system root.
constexpr Row kRows[] = {
    {Folder::Applications, "Applications", "Applications", "/Applications", "/System/Applications"},
    {Folder::Library, "Library", "Library", "/Library", "/System/Library"},
    {Folder::ApplicationSupport, "ApplicationSupport", "Library/Application Support",
     "/Library/Application Support", nullptr},
    {Folder::Caches, "Caches", "Library/Caches", "/Library/Caches", "/System/Library/Caches"},
    {Folder::Preferences, "Preferences", "Library/Preferences", "/Library/Preferences",
     "/System/Library/Preferences"},
    {Folder::Containers, "Containers", "Library/Containers", nullptr, nullptr},
    {Folder::SavedApplicationState, "SavedApplicationState", "Library/Saved Application State", nullptr,
     nullptr},
    {Folder::Logs, "Logs", "Library/Logs", "/Library/Logs", nullptr},
    {Folder::LaunchAgents, "LaunchAgents", "Library/LaunchAgents", "/Library/LaunchAgents",
     "/System/Library/LaunchAgents"},
    {Folder::LaunchDaemons, "LaunchDaemons", nullptr, "/Library/LaunchDaemons",
     "/System/Library/LaunchDaemons"},
    {Folder::PreferencePanes, "PreferencePanes", "Library/PreferencePanes", "/Library/PreferencePanes",
     "/System/Library/PreferencePanes"},
    {Folder::Fonts, "Fonts", "Library/Fonts", "/Library/Fonts", "/System/Library/Fonts"},
    {Folder::InternetPlugIns, "InternetPlugIns", "Library/Internet Plug-Ins", "/Library/Internet Plug-Ins",
     "/System/Library/Internet Plug-Ins"},
    {Folder::QuickTime, "QuickTime", "Library/QuickTime", "/Library/QuickTime", "/System/Library/QuickTime"},
    {Folder::ScreenSavers, "ScreenSavers", "Library/Screen Savers", "/Library/Screen Savers",
     "/System/Library/Screen Savers"},
    {Folder::Widgets, "Widgets", "Library/Widgets", "/Library/Widgets", "/System/Library/Widgets"},
    {Folder::Extensions, "Extensions", nullptr, "/Library/Extensions", "/System/Library/Extensions"},
    {Folder::Desktop, "Desktop", "Desktop", nullptr, nullptr},
    {Folder::Documents, "Documents", "Documents", nullptr, nullptr},
    {Folder::Downloads, "Downloads", "Downloads", nullptr, nullptr},
    {Folder::Movies, "Movies", "Movies", nullptr, nullptr},
    {Folder::Music, "Music", "Music", nullptr, nullptr},
    {Folder::Pictures, "Pictures", "Pictures", nullptr, nullptr},
    {Folder::Public, "Public", "Public", nullptr, nullptr},
    {Folder::Trash, "Trash", "", nullptr, nullptr}, // the desktop's Trash (Trash.h)
};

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

// The folder the desktop's user-dirs.dirs ($XDG_CONFIG_HOME, else "<home>/.config")
// names for `key`, or an empty string. Only lines KEY="$HOME/..." and KEY="/..." count
// (the quotes may be left out, a backslash escapes the next character); a value that is
// the home itself is how the desktop marks a folder as unused, and "/" is no user folder.
QString userDirsFolder(const char* key, const QString& home)
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!config.startsWith(u'/'))
        config = home + QStringLiteral("/.config");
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

// A folder of the user domain: beneath HOME by the system's own name, but for the user
// folders the desktop's user-dirs.dirs places (localized, for one).
QString userFolder(Folder folder, const Row& row)
{
    const QString home = homeFolder();
    if (const char* key = userDirsKey(folder))
        if (const QString named = userDirsFolder(key, home); !named.isEmpty())
            return named;
    return home + u'/' + QLatin1String(row.user);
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
    if ((domains & UserDomain) && folder == Folder::Trash)
        paths << QFile::decodeName(trashFilesFolder(homeTrashFolder(TrashOwner::currentUser())));
    else if ((domains & UserDomain) && row->user)
        paths << userFolder(folder, *row);
    if ((domains & LocalDomain) && row->local)
        paths << systemPath(QLatin1String(row->local));
    if ((domains & SystemDomain) && row->system)
        paths << systemPath(QLatin1String(row->system));
    return paths;
}

QString folderPath(Folder folder, Domain domain)
{
    const QStringList paths = searchPaths(folder, domain);
    return paths.isEmpty() ? QString() : paths.first();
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
    if (domains & UserDomain)
        add(homeFolder());
    if (domains & LocalDomain)
        add(systemRoot());
    if (domains & SystemDomain)
        add(systemPath(QStringLiteral("/System")));
    return paths;
}

QString volumesFolder()
{
    return systemPath(QStringLiteral("/Volumes"));
}

QList<DomainFolder> allDomainFolders()
{
    QList<DomainFolder> rows;
    for (const Row& row : kRows) {
        for (Domain d : {UserDomain, LocalDomain, SystemDomain}) {
            const QString path = folderPath(row.folder, d);
            if (!path.isEmpty())
                rows.append({QLatin1String(row.name), d, path});
        }
    }
    rows.append({QStringLiteral("Volumes"), LocalDomain, volumesFolder()});
    return rows;
}

} // namespace platform
