/*
 * Stores an alias as a regular file with two extended attributes: one marks it as an alias, the
 * other holds the target path in UTF-8. createAlias() writes both, and aliasTarget() reads the
 * path only after isAlias() has found the mark. Whether the target exists is not checked on either
 * side.
 */
#include "platform/fs/Alias.h"

#include "platform/fs/ExtendedAttributes.h"
#include "platform/fs/FileDescriptor.h"
#include "platform/fs/PathResolver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::Alias {

namespace {

bool finderInfoMarksAlias(const QByteArray& info)
{
    if (info.size() < 10)
        return false;
    if (info.startsWith("alis"))
        return true;
    // The flags are big-endian at bytes 8 and 9, hence the minimum size of ten: 0x12 and 0x34 give
    // 0x1234.
    const quint16 flags = quint16((quint8(info.at(8)) << 8) | quint8(info.at(9)));
    return flags & kIsAliasFlag;
}

bool isRegularFile(const QString& path)
{
    struct stat st;
    // lstat() does not follow a symbolic link, so a link to an alias is not itself one.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

bool isAlias(const QString& path)
{
    if (!isRegularFile(path))
        return false;
    const auto info = ExtendedAttributes::get(path, QLatin1String(kFinderInfoAttribute));
    return info && finderInfoMarksAlias(*info);
}

std::optional<QString> aliasTarget(const QString& path)
{
    if (!isAlias(path))
        return std::nullopt;
    const auto bytes = ExtendedAttributes::get(path, QLatin1String(kTargetAttribute));
    if (!bytes || bytes->isEmpty())
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString target = decoder.decode(*bytes);
    if (decoder.hasError() || !target.startsWith(u'/'))
        return std::nullopt;
    return target;
}

int createAlias(const QString& aliasPath, const QString& target)
{
    PathResolver::Location place;
    if (const int error = PathResolver::locate(QFile::encodeName(aliasPath), place))
        return error;
    // O_EXCL fails with EEXIST when the name is taken, so the unlinkat() below removes only a file
    // made here.
    FileDescriptor fd(::openat(place.folder.get(), place.name.constData(),
                               O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd)
        return errno;
    QByteArray info(kFinderInfoSize, '\0');
    info.replace(0, 4, "alis");
    info[8] = char(kIsAliasFlag >> 8);
    info[9] = char(kIsAliasFlag & 0xff);
    // A relative target is resolved against the current directory, since aliasTarget() refuses a
    // path without a leading slash; "/a/b/../c" is stored as "/a/c".
    const QByteArray targetBytes = QDir::cleanPath(QFileInfo(target).absoluteFilePath()).toUtf8();
    // Set through the descriptor, so the attributes land on the file just made.
    const bool ok =
        ExtendedAttributes::setOnDescriptor(fd.get(), QLatin1String(kFinderInfoAttribute), info) &&
        ExtendedAttributes::setOnDescriptor(fd.get(), QLatin1String(kTargetAttribute), targetBytes);
    if (ok)
        return 0;
    // Saved first, because closing and unlinking may change errno.
    const int error = errno;
    fd.reset();
    ::unlinkat(place.folder.get(), place.name.constData(), 0);
    return error;
}

} // namespace platform::Alias
