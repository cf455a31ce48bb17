#include "platform/fs/FileContents.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

namespace {

// Zero for a regular file, else the error openRegularFile() answers for it.
int notRegularError(const struct stat& status)
{
    if (S_ISREG(status.st_mode))
        return 0;
    return S_ISDIR(status.st_mode) ? EISDIR : EOPNOTSUPP;
}

} // namespace

FileDescriptor openRegularFile(const QByteArray& nativePath)
{
    // Looked at before the open too, so that a device is not opened at all (opening some
    // acts: a tape rewinds when it is closed).
    struct stat status;
    if (::stat(nativePath.constData(), &status) != 0)
        return {};
    if (const int why = notRegularError(status)) {
        errno = why;
        return {};
    }
    FileDescriptor fd(::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd)
        return fd;
    const int why = ::fstat(fd.get(), &status) != 0 ? errno : notRegularError(status);
    if (why) {
        fd.reset();
        errno = why;
    }
    return fd;
}

std::optional<QByteArray> readFileUpTo(const QString& path, qint64 maxBytes)
{
    if (maxBytes < 0)
        return std::nullopt;
    const FileDescriptor fd = openRegularFile(QFile::encodeName(path));
    struct stat status;
    if (!fd || ::fstat(fd.get(), &status) != 0)
        return std::nullopt;
    const qint64 stated = qint64(status.st_size);
    if (stated > maxBytes) {
        errno = EFBIG;
        return std::nullopt;
    }
    // Room for one byte beyond the stated size tells a file that grew from one that
    // ended; files whose size is not known in advance grow the room in steps.
    constexpr qint64 kStep = 64 * 1024;
    QByteArray bytes(stated + 1, Qt::Uninitialized);
    qint64 length = 0;
    for (;;) {
        if (length == bytes.size()) {
            if (length > maxBytes) {
                errno = EFBIG;
                return std::nullopt;
            }
            bytes.resize(std::min(maxBytes + 1, length + std::max(kStep, length)));
        }
        ssize_t n;
        do {
            n = ::read(fd.get(), bytes.data() + length, size_t(bytes.size() - length));
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        length += n;
    }
    if (length > maxBytes) {
        errno = EFBIG;
        return std::nullopt;
    }
    bytes.truncate(length);
    if (bytes.capacity() - length > kStep)
        bytes.squeeze();
    return bytes;
}

} // namespace platform
