/*
 * Judges from owner and mode bits whether somebody else could replace an item. The chain check
 * starts at an open folder and climbs through ".." to "/", applying the owner and mode test to
 * each folder on the way. Answers are sentences, and an empty one means no objection; a folder
 * that cannot be examined gives a refusal too, so an error is not taken for consent.
 */
#include "platform/fs/TrustedPlaces.h"

#include "platform/fs/FileDescriptor.h"
#include "platform/fs/PathResolver.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace platform::TrustedPlaces {

namespace {

// More folders above one another than a path of PATH_MAX bytes can name.
constexpr int kMaxDepth = 4096 / 2;

bool isSticky(const struct stat& status)
{
    return (status.st_mode & S_ISVTX) != 0;
}

QString folderName(int fd, bool first, const QString& subject)
{
    if (first)
        return QStringLiteral("the folder of ") + subject;
    const QByteArray path = PathResolver::pathOf(fd);
    return QStringLiteral("the folder %1 above %2")
        .arg(path.isEmpty() ? QStringLiteral("(unnamed)") : QFile::decodeName(path), subject);
}

QString unreadable(const QString& what, int error)
{
    return QStringLiteral("%1 cannot be examined: %2")
        .arg(what, QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

bool isTrustedOwner(uid_t uid)
{
    return uid == 0 || uid == ::geteuid();
}

QString ownerAndModeRefusal(const QString& what, const struct stat& status)
{
    if (!isTrustedOwner(status.st_uid))
        return QStringLiteral("%1 is owned by uid %2, not by root").arg(what).arg(status.st_uid);
    // Mode 0755 passes; 0775 is refused for its group bit and shown as "0775".
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("%1 is writable by its group or by others (mode %2)")
            .arg(what)
            .arg(status.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return {};
}

QString folderChainRefusal(int folderFd, const QString& subject)
{
    FileDescriptor current = duplicateDescriptor(folderFd);
    if (!current)
        return unreadable(folderName(folderFd, true, subject), errno);
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        struct stat status
        {};
        if (::fstat(current.get(), &status) != 0)
            return unreadable(folderName(current.get(), depth == 0, subject), errno);
        // A sticky folder of root's keeps what others own in place; what lies in it was
        // checked (and had to be trusted) one step before.
        const bool rootsSticky = status.st_uid == 0 && isSticky(status);
        // "/tmp" of root's with mode 1777 is passed over, with mode 0777 it is refused. When the
        // folder handed in is itself such a folder, the item in it is not looked at here: the
        // caller has to check that with ownerAndModeRefusal().
        if (!rootsSticky) {
            if (QString why = ownerAndModeRefusal(folderName(current.get(), depth == 0, subject), status);
                !why.isEmpty())
                return why;
        }
        // O_PATH needs no read permission on the parent folder, only search permission on the
        // current one.
        FileDescriptor up(::openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat upStatus
        {};
        if (!up || ::fstat(up.get(), &upStatus) != 0)
            return unreadable(folderName(current.get(), false, subject), errno);
        if (upStatus.st_dev == status.st_dev && upStatus.st_ino == status.st_ino)
            return {}; // "/": its ".." is itself
        current = std::move(up);
    }
    return unreadable(folderName(current.get(), false, subject), ELOOP);
}

} // namespace platform::TrustedPlaces
