#include "platform/fs/FileFlags.h"

#include "platform/fs/FileDescriptor.h"

#include <QFile>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

namespace platform::FileFlags {

bool isImmutable(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat status
    {};
    // Only files and folders are opened: opening a device or a pipe can block or act.
    if (::stat(native.constData(), &status) != 0 || !(S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)))
        return false;
    const FileDescriptor fd(::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    int flags = 0;
    return fd && ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL);
}

} // namespace platform::FileFlags
