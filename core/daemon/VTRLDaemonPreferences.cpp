#include "core/daemon/VTRLDaemonPreferences.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileContents.h"
#include "platform/fs/OwnerFileSystemIds.h"
#include "platform/plist/PropertyList.h"
#include "platform/proc/ConsoleUser.h"
#include "platform/system/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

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

// Makes the folder and each missing one above it, mode 0700; true when it is there.
bool makeFolders(const QString& folder)
{
    QString partial;
    for (const QString& component : folder.split(u'/', Qt::SkipEmptyParts)) {
        partial += u'/' + component;
        if (::mkdir(QFile::encodeName(partial).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return QFileInfo(folder).isDir();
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

    // Another user's process would have to hand what it wrote to the console user, and
    // a change of owner made by root on a path that user controls can be sent anywhere
    // by swapping a folder on the way: such a writer is refused.
    if (::geteuid() != 0 && ::getuid() != user.uid) {
        platform::systemLog(QStringLiteral("The logging service's settings at %1 were not written: only root "
                                           "and the user at the console (uid %2) write them, not uid %3")
                                .arg(path)
                                .arg(user.uid)
                                .arg(::getuid()));
        return false;
    }

    // Root does every step as the user; the user's own processes are the user.
    const platform::OwnerFileSystemIds ids(user.uid, user.gid);
    if (!ids.ok())
        return failed(path, EPERM);
    if (!makeFolders(folder))
        return failed(path, errno ? errno : EACCES);
    if (!platform::writeFileAtomically(path, bytes, mode_t(kNewFileMode)))
        return failed(path, errno ? errno : EIO);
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
