/*
 * Opens regular files only, and reads or compares their contents without relying on the size
 * reported up front. readFileUpTo() and haveSameContents() both get their descriptors from
 * openRegularFile(), which examines the path, opens it and examines the descriptor again. The
 * comparison depends on readFully() to fill its blocks. FileDescriptor owns the descriptors, so
 * every early return closes them.
 */
#include "platform/fs/FileContents.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // O_NONBLOCK keeps the open from waiting for a writer if a named pipe has taken the path since
    // stat(); O_NOCTTY keeps a terminal from becoming the controlling one.
    FileDescriptor fd(::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd)
        return fd;
    const int why = ::fstat(fd.get(), &status) != 0 ? errno : notRegularError(status);
    if (why) {
        // Closed before errno is set, since close() may overwrite it.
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
    // A 10-byte file gets 11 bytes of room: the first read returns 10, the second asks for the one
    // left and returns 0, which ends the loop without growing the buffer.
    QByteArray bytes(stated + 1, Qt::Uninitialized);
    qint64 length = 0;
    for (;;) {
        if (length == bytes.size()) {
            if (length > maxBytes) {
                errno = EFBIG;
                return std::nullopt;
            }
            // The room never exceeds maxBytes + 1, so filling that much proves the file too large.
            // From a stated size of 0 and a large bound it grows from 1 to 65537 to 131074 bytes.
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
    // Copies into a smaller allocation only when more than 64 KiB would otherwise stay unused.
    if (bytes.capacity() - length > kStep)
        bytes.squeeze();
    return bytes;
}

qint64 readFully(int fd, char* buffer, qint64 length)
{
    qint64 done = 0;
    while (done < length) {
        const ssize_t n = ::read(fd, buffer + done, size_t(length - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

bool haveSameContents(const QByteArray& nativePathA, const QByteArray& nativePathB,
                      const std::atomic<bool>* cancel)
{
    const FileDescriptor a = openRegularFile(nativePathA);
    const FileDescriptor b = openRegularFile(nativePathB);
    if (!a || !b)
        return false;
    struct stat statusA, statusB;
    if (::fstat(a.get(), &statusA) != 0 || ::fstat(b.get(), &statusB) != 0 ||
        statusA.st_size != statusB.st_size)
        return false;
    ::posix_fadvise(a.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    ::posix_fadvise(b.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    constexpr size_t kBlock = 64 * 1024;
    const auto buffers = std::make_unique_for_overwrite<char[]>(2 * kBlock);
    char* const blockA = buffers.get();
    char* const blockB = buffers.get() + kBlock;
    for (;;) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return false;
        const qint64 gotA = readFully(a.get(), blockA, qint64(kBlock));
        const qint64 gotB = readFully(b.get(), blockB, qint64(kBlock));
        // readFully() comes up short only at the end of a file, so differing counts mean that one
        // ended earlier, even though the sizes matched at the start.
        if (gotA < 0 || gotB < 0 || gotA != gotB)
            return false;
        if (gotA == 0)
            return true;
        if (std::memcmp(blockA, blockB, size_t(gotA)) != 0)
            return false;
    }
}

} // namespace platform
