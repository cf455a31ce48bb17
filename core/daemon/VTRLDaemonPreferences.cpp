#include "daemon/VTRLDaemonPreferences.h"

#include "files/VTRLFileManager.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileContents.h"
#include "platform/fs/FileDescriptor.h"
#include "platform/fs/FileOperations.h"
#include "platform/fs/OwnerFileSystemIds.h"
#include "platform/plist/PropertyList.h"
#include "platform/proc/ConsoleUser.h"
#include "platform/system/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString locationOf(const platform::ConsoleUser& user)
{
    if (user.home.isEmpty())
        return {};
    return QDir::cleanPath(user.home) + u'/' + QLatin1String(VTRLDaemonPreferences::kFolder) + u'/' +
           QLatin1String(VTRLDaemonPreferences::kFileName);
}

bool failed(const QString& path, int error)
{
    platform::systemLog(QStringLiteral("The logging service's settings could not be written to %1: %2")
                            .arg(path.isEmpty() ? QStringLiteral("(the console user has no home)") : path,
                                 QString::fromLocal8Bit(std::strerror(error))));
    return false;
}

// Replaces the file's contents where it is (following a link at its place), creating it
// with the store's mode when missing. Answers 0 or the errno.
int writeInPlace(const QString& path, const QByteArray& bytes)
{
    // Not blocking: a named pipe at the place must not hold the writer.
    const platform::FileDescriptor fd(::open(QFile::encodeName(path).constData(),
                                             O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                                             VTRLDaemonPreferences::kNewFileMode));
    if (!fd)
        return errno;
    struct stat status;
    if (::fstat(fd.get(), &status) != 0)
        return errno;
    if (!S_ISREG(status.st_mode))
        return EOPNOTSUPP;
    if (::ftruncate(fd.get(), 0) != 0)
        return errno;
    return platform::writeFully(fd.get(), bytes.constData(), size_t(bytes.size())) ? 0 : errno;
}

} // namespace

QString VTRLDaemonPreferences::location()
{
    return locationOf(platform::consoleUser());
}

std::optional<QVariantMap> VTRLDaemonPreferences::loadPreferences()
{
    const platform::ConsoleUser user = platform::consoleUser();
    const QString path = locationOf(user);
    if (path.isEmpty())
        return QVariantMap();
    // A root reader reads as the user: it reaches only what the user could.
    const platform::OwnerFileSystemIds ids(user.uid, user.gid);
    if (!ids.ok())
        return QVariantMap();
    errno = 0;
    const std::optional<QByteArray> bytes = platform::readFileUpTo(path, kMaxFileBytes);
    if (!bytes) {
        // Something is there, but no file of settings: a folder, a named pipe, a device,
        // a file far too large.
        if (errno == EISDIR || errno == EOPNOTSUPP || errno == EFBIG)
            return std::nullopt;
        return QVariantMap();
    }
    bool ok = false;
    const QVariant value = platform::PropertyList::fromData(*bytes, &ok);
    if (!ok || value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value.toMap();
}

bool VTRLDaemonPreferences::writePreferences(const QVariantMap& preferences)
{
    const platform::ConsoleUser user = platform::consoleUser();
    const QString path = locationOf(user);
    if (path.isEmpty())
        return failed(path, ENOENT);
    const QByteArray bytes = platform::PropertyList::toData(preferences, platform::PropertyList::Format::Xml);
    if (bytes.isEmpty())
        return failed(path, EINVAL);
    const QString folder = QFileInfo(path).path();

    if (::geteuid() == 0 || ::getuid() == user.uid) {
        // Root does every step as the user; the user's own processes are the user.
        const platform::OwnerFileSystemIds ids(user.uid, user.gid);
        if (!ids.ok())
            return failed(path, EPERM);
        if (!QDir().mkpath(folder))
            return failed(path, errno ? errno : EACCES);
        if (!platform::writeFileAtomically(path, bytes, mode_t(kNewFileMode)))
            return failed(path, errno ? errno : EIO);
        return true;
    }

    // Another user's process: a file replaced by this writer would be this writer's and
    // unreadable for the console user, so the file is written where it is, and a file
    // this writer created is handed to the console user.
    const bool existed = platform::FileOperations::itemExists(path);
    if (!QDir().mkpath(folder))
        return failed(path, errno ? errno : EACCES);
    if (const int error = writeInPlace(path, bytes))
        return failed(path, error);
    if (!existed && (::getuid() != user.uid || ::getgid() != user.gid)) {
        // "-h": root changes the item at the place, never what a link there points to.
        const QString owner = user.name + u':' + platform::groupNameOfID(user.gid);
        VTRLFileManager::sharedInstance()->changeOwnerOfFileAtURL(QUrl::fromLocalFile(path),
                                                                  {QStringLiteral("-h"), owner});
    }
    return true;
}

bool VTRLDaemonPreferences::setObject(const QVariant& value, const QString& key)
{
    std::optional<QVariantMap> preferences = loadPreferences();
    if (!preferences)
        return false;
    if (value.isValid())
        preferences->insert(key, value);
    else
        preferences->remove(key);
    return writePreferences(*preferences);
}

QVariant VTRLDaemonPreferences::objectForKey(const QString& key)
{
    const std::optional<QVariantMap> preferences = loadPreferences();
    return preferences ? preferences->value(key) : QVariant();
}
