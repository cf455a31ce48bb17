/*
 * Duplicates descriptors and writes whole buffers, each directly on the system calls.
 */
#include "platform/fs/FileDescriptor.h"

#include <cerrno>

#include <fcntl.h>

namespace platform {

FileDescriptor duplicateDescriptor(int fd)
{
    return FileDescriptor(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
}

bool writeFully(int fd, const void* data, size_t length)
{
    const auto* p = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n = ::write(fd, p, length);
        if (n < 0 && errno == EINTR)
            continue;
        // A return of zero counts as failure too, since retrying it could loop forever.
        if (n <= 0)
            return false;
        p += n;
        length -= size_t(n);
    }
    return true;
}

} // namespace platform
