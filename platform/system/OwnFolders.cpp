#include "platform/system/OwnFolders.h"

#include "platform/system/DomainFolders.h"
#include "platform/system/XdgFolders.h"

#include <QDir>
#include <QFile>

#include <cerrno>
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

} // namespace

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
