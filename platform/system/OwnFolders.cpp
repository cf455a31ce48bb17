#include "platform/system/OwnFolders.h"

#include "platform/fs/FileDescriptor.h"
#include "platform/fs/FileOperations.h"
#include "platform/fs/PathResolver.h"
#include "platform/fs/TrustedPlaces.h"
#include "platform/system/DomainFolders.h"
#include "platform/system/SystemLog.h"
#include "platform/system/XdgFolders.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr char kFolderName[] = "/vantrel";

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

bool isFolderNotLink(const QString& path)
{
    struct stat status;
    return ::lstat(native(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Copies the item (a file, a link as a link, a folder with its contents) to `target`,
// which must not exist. False when anything could not be copied.
bool copyItem(const QString& source, const QString& target)
{
    struct stat status;
    if (::lstat(native(source).constData(), &status) != 0)
        return false;
    if (S_ISLNK(status.st_mode)) {
        std::string buffer(size_t(status.st_size) + 1, '\0');
        const ssize_t length = ::readlink(native(source).constData(), buffer.data(), buffer.size());
        if (length < 0 || size_t(length) >= buffer.size())
            return false;
        buffer.resize(size_t(length));
        return ::symlink(buffer.c_str(), native(target).constData()) == 0;
    }
    if (S_ISDIR(status.st_mode)) {
        if (::mkdir(native(target).constData(), status.st_mode & 07777) != 0)
            return false;
        const QStringList names =
            QDir(source).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& name : names)
            if (!copyItem(source + u'/' + name, target + u'/' + name))
                return false;
        return true;
    }
    if (!S_ISREG(status.st_mode))
        return false;
    const int in = ::open(native(source).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out =
        ::open(native(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, status.st_mode & 07777);
    bool copied = out >= 0;
    char buffer[65536];
    while (copied) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            copied = got == 0;
            break;
        }
        for (ssize_t done = 0; copied && done < got;) {
            const ssize_t put = ::write(out, buffer + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            copied = put > 0;
            done += put > 0 ? put : 0;
        }
    }
    copied = copied && ::fsync(out) == 0;
    if (out >= 0)
        copied = ::close(out) == 0 && copied;
    ::close(in);
    return copied;
}

bool removeItem(const QString& path)
{
    struct stat status;
    if (::lstat(native(path).constData(), &status) != 0)
        return false;
    if (S_ISDIR(status.st_mode))
        return QDir(path).removeRecursively();
    return ::unlink(native(path).constData()) == 0;
}

// Moves one item into `folder` under the same name, unless something is there already.
void moveItem(const QString& source, const QString& folder)
{
    const QString target = folder + u'/' + source.section(u'/', -1);
    struct stat status;
    if (::lstat(native(target).constData(), &status) == 0 || errno != ENOENT)
        return;
    if (::renameat2(AT_FDCWD, native(source).constData(), AT_FDCWD, native(target).constData(),
                    RENAME_NOREPLACE) == 0)
        return;
    if (errno != EXDEV)
        return;
    // Another file system: a complete copy under a temporary name, put in place in one
    // step, and only then the original removed.
    const QString temporary = folder + QStringLiteral("/.moving-") + source.section(u'/', -1);
    removeItem(temporary);
    if (!copyItem(source, temporary) || ::renameat2(AT_FDCWD, native(temporary).constData(), AT_FDCWD,
                                                    native(target).constData(), RENAME_NOREPLACE) != 0) {
        removeItem(temporary);
        return;
    }
    removeItem(source);
}

// The entries of a folder that is no link, or none.
QStringList entriesOf(const QString& folder)
{
    if (!isFolderNotLink(folder))
        return {};
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

bool isOwnPreferencesFile(const QString& name)
{
    return name.startsWith(QLatin1String(kOwnDomainPrefix)) && name.endsWith(QLatin1String(".plist"));
}

// Each of our preference files in `from` that is a plain file moves into `to`, a folder
// made on demand by `make`.
template <typename Make> void movePreferences(const QString& from, const QString& to, Make make)
{
    bool made = false;
    for (const QString& name : entriesOf(from)) {
        const QString source = from + u'/' + name;
        struct stat status;
        if (!isOwnPreferencesFile(name) || ::lstat(native(source).constData(), &status) != 0 ||
            !S_ISREG(status.st_mode))
            continue;
        if (!made && !(made = make()))
            return;
        moveItem(source, to);
    }
}

// What an earlier installation of the logging service left in the system's own layout.
struct EarlierItem
{
    SystemPlace place;
    const char* name;
    const char* companionOf; // moves only along with this item of the same place
};

constexpr EarlierItem kEarlierItems[] = {
    {SystemPlace::ServiceApplication, "VantrelDaemon.app", nullptr},
    {SystemPlace::ServiceState, "Database.sql", nullptr},
    {SystemPlace::ServiceState, "Database.sql-journal", "Database.sql"},
    {SystemPlace::ServiceState, "Database.sql-wal", "Database.sql"},
    {SystemPlace::ServiceState, "Database.sql-shm", "Database.sql"},
    {SystemPlace::ServiceJobs, "com.orbecksoftware.VantrelDaemon.plist", nullptr},
};

// The components of a system path beneath the root ("/Library/LaunchDaemons": "Library",
// "LaunchDaemons").
QList<QByteArray> componentsOf(const QString& systemPath)
{
    QList<QByteArray> components = QFile::encodeName(systemPath).split('/');
    components.removeAll(QByteArray());
    return components;
}

// Opens the folder of the system path beneath the open root, following no link on the way
// (a link there fails: ELOOP or ENOTDIR). 0 or the errno.
int openBeneathRootNoLinks(int root, const QList<QByteArray>& components, FileDescriptor& folder)
{
    FileDescriptor current = duplicateDescriptor(root);
    if (!current)
        return errno;
    for (const QByteArray& component : components) {
        FileDescriptor next(
            ::openat(current.get(), component.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next)
            return errno;
        current = std::move(next);
    }
    folder = std::move(current);
    return 0;
}

// Opens the folder of the system path beneath the open root, making each missing folder
// (0755, the last one `mode`), root's links on the way followed as PathResolver allows.
int openOrMakeBeneathRoot(int root, const QList<QByteArray>& components, mode_t mode, FileDescriptor& folder)
{
    FileDescriptor current = duplicateDescriptor(root);
    if (!current)
        return errno;
    for (qsizetype i = 0; i < components.size(); ++i) {
        const bool last = i + 1 == components.size();
        FileDescriptor next;
        int error = PathResolver::openFolderBeneath(root, current.get(), {components[i]}, next);
        if (error == ENOENT) {
            const mode_t made = last ? mode : 0755;
            if (::mkdirat(current.get(), components[i].constData(), 0700) != 0 && errno != EEXIST)
                return errno;
            error = PathResolver::openFolderBeneath(root, current.get(), {components[i]}, next);
            if (!error) {
                // Made private first, then given its mode whatever the umask.
                const QByteArray opened = "/proc/self/fd/" + QByteArray::number(next.get());
                ::chmod(opened.constData(), made);
            }
        }
        if (error)
            return error;
        current = std::move(next);
    }
    folder = std::move(current);
    return 0;
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Moves one earlier item out of the system's own layout. True unless a move was tried and
// failed (`why` then says so); an item left for a link or an untrusted folder is logged.
bool moveEarlierItem(int root, const EarlierItem& item, QString& why)
{
    const SystemPlace place = item.place;
    const QString from = systemPlaceOwnLayoutPath(place) + u'/' + QLatin1String(item.name);
    const QString to = systemPlacePath(place) + u'/' + QLatin1String(item.name);
    const QByteArray name(item.name);
    FileDescriptor source;
    int error =
        openBeneathRootNoLinks(root, componentsOf(unmapSystemPath(systemPlaceOwnLayoutPath(place))), source);
    struct stat status
    {};
    if (error == ENOENT ||
        (!error && ::fstatat(source.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0))
        return true; // nothing there
    if (error) {
        systemLog(
            QStringLiteral("%1 stays where it is: a folder on its way is a link or cannot be opened (%2)")
                .arg(from, errorText(error)));
        return true;
    }
    if (S_ISLNK(status.st_mode)) {
        systemLog(QStringLiteral("%1 stays where it is: it is a link").arg(from));
        return true;
    }
    if (const QString refusal = TrustedPlaces::folderChainRefusal(source.get(), from); !refusal.isEmpty()) {
        systemLog(QStringLiteral("%1 stays where it is: %2").arg(from, refusal));
        return true;
    }
    FileDescriptor target;
    error = openOrMakeBeneathRoot(root, componentsOf(unmapSystemPath(systemPlacePath(place))),
                                  systemPlaceMode(place), target);
    if (error) {
        why = QStringLiteral("%1 cannot be moved: its new folder cannot be made (%2)")
                  .arg(from, errorText(error));
        return false;
    }
    if (::fstatat(target.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0)
        return true; // the new place has one: the earlier one stays
    if (::renameat2(source.get(), name.constData(), target.get(), name.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return true;
    if (errno != EXDEV) {
        why = QStringLiteral("%1 cannot be moved to %2: %3").arg(from, to, errorText(errno));
        return false;
    }
    // Another file system: copied whole beside the destination and put in place, then the
    // original removed. The paths are the kernel's own for the folders opened above.
    const QByteArray sourcePath = PathResolver::pathOf(source.get()) + '/' + name;
    const QByteArray targetPath = PathResolver::pathOf(target.get()) + '/' + name;
    if (sourcePath.startsWith('/') && targetPath.startsWith('/')) {
        error = FileOperations::copyItem(sourcePath, targetPath);
        if (!error)
            error = FileOperations::removeItem(sourcePath);
    } else {
        error = ENOENT;
    }
    if (error) {
        why = QStringLiteral("%1 cannot be moved to %2: %3").arg(from, to, errorText(error));
        return false;
    }
    return true;
}

} // namespace

bool moveServiceOutOfLibrary(QString* why)
{
    FileDescriptor root;
    if (const int error = PathResolver::openFolder(QFile::encodeName(systemRoot()), root)) {
        if (why)
            *why =
                QStringLiteral("the system root %1 cannot be opened: %2").arg(systemRoot(), errorText(error));
        return false;
    }
    bool moved = true;
    QString reason;
    QStringList movedNames;
    for (const EarlierItem& item : kEarlierItems) {
        const QString key = QString::number(int(item.place)) + u'/';
        if (item.companionOf && !movedNames.contains(key + QLatin1String(item.companionOf)))
            continue;
        const QString to = systemPlacePath(item.place) + u'/' + QLatin1String(item.name);
        struct stat before
        {};
        const bool there = ::lstat(QFile::encodeName(to).constData(), &before) == 0;
        if (!moveEarlierItem(root.get(), item, reason))
            moved = false;
        struct stat after
        {};
        if (!there && ::lstat(QFile::encodeName(to).constData(), &after) == 0)
            movedNames.append(key + QLatin1String(item.name));
    }
    // The earlier layout's folders go when nothing else is left in them; rmdir removes no
    // other folder, and no link.
    constexpr const char* kEarlierFolders[] = {"/Library/Application Support/Vantrel",
                                               "/Library/Application Support", "/Library/LaunchDaemons",
                                               "/Library"};
    for (const char* folder : kEarlierFolders) {
        if (movedNames.isEmpty())
            break;
        const QList<QByteArray> components = componentsOf(QLatin1String(folder));
        FileDescriptor parent;
        if (openBeneathRootNoLinks(root.get(), components.mid(0, components.size() - 1), parent) == 0)
            ::unlinkat(parent.get(), components.last().constData(), AT_REMOVEDIR);
    }
    if (!moved && why)
        *why = reason;
    return moved;
}

QString ownFolder(OwnFolder folder)
{
    const XdgFolders xdg = xdgFolders();
    switch (folder) {
    case OwnFolder::Config:
        return xdg.configHome + QLatin1String(kFolderName);
    case OwnFolder::Data:
        return xdg.dataHome + QLatin1String(kFolderName);
    case OwnFolder::Cache:
        return xdg.cacheHome + QLatin1String(kFolderName);
    case OwnFolder::State:
        return xdg.stateHome + QLatin1String(kFolderName);
    }
    return {};
}

bool makeOwnFolder(OwnFolder folder)
{
    const QString path = ownFolder(folder);
    QString partial;
    for (const QString& component : path.split(u'/', Qt::SkipEmptyParts)) {
        partial += u'/' + component;
        if (::mkdir(native(partial).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat status;
    return ::stat(native(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

void moveOwnFilesOutOfLibrary()
{
    if (::getuid() == 0)
        return;
    const QString library = homeFolder() + QStringLiteral("/Library");
    if (!isFolderNotLink(library))
        return;
    const QString preferences = library + QStringLiteral("/Preferences");
    const QString byHost = preferences + QStringLiteral("/ByHost");
    const QString support = library + QStringLiteral("/Application Support");
    const QString previous = support + QStringLiteral("/Vantrel");
    const QString config = ownFolder(OwnFolder::Config);

    // Nothing of a folder that is a link is listed, moved or removed.
    const auto makeConfig = [] { return makeOwnFolder(OwnFolder::Config); };
    const auto makeByHost = [&config] {
        return makeOwnFolder(OwnFolder::Config) &&
               (::mkdir(native(config + QStringLiteral("/ByHost")).constData(), 0700) == 0 ||
                errno == EEXIST);
    };
    const bool hasPreferences = isFolderNotLink(preferences);
    const bool hasByHost = hasPreferences && isFolderNotLink(byHost);
    const bool hasSupport = isFolderNotLink(support);
    const bool hasPrevious = hasSupport && isFolderNotLink(previous);
    if (hasPreferences)
        movePreferences(preferences, config, makeConfig);
    if (hasByHost)
        movePreferences(byHost, config + QStringLiteral("/ByHost"), makeByHost);
    if (hasPrevious) {
        const QStringList names = entriesOf(previous);
        if (!names.isEmpty() && makeConfig())
            for (const QString& name : names)
                moveItem(previous + u'/' + name, config);
    }
    // rmdir removes only an empty folder.
    const std::pair<bool, QString> folders[] = {{hasByHost, byHost},
                                                {hasPreferences, preferences},
                                                {hasPrevious, previous},
                                                {hasSupport, support},
                                                {true, library}};
    for (const auto& [present, folder] : folders)
        if (present)
            ::rmdir(native(folder).constData());
}

} // namespace platform
