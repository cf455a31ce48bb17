/*
 * Wraps stat() and lstat() for Qt strings, turning a failed call into nullopt.
 */
#include "platform/fs/ItemStatus.h"

#include <QFile>

#include <cerrno>

namespace platform {

std::optional<struct stat> itemStatus(const QString& path, bool followLinks)
{
    if (path.isEmpty()) {
        // No system call runs for an empty path, so errno is set by hand.
        errno = ENOENT;
        return std::nullopt;
    }
    const QByteArray native = QFile::encodeName(path);
    struct stat status;
    if ((followLinks ? ::stat(native.constData(), &status) : ::lstat(native.constData(), &status)) != 0)
        return std::nullopt;
    return status;
}

} // namespace platform
