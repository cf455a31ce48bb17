#include "platform/proc/RuntimeFolder.h"

#include "platform/fs/FileDescriptor.h"
#include "platform/proc/UserDatabase.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr mode_t kRuntimeFolderMode = 0700;

enum class Fitness
{
    Fit,
    WrongMode, // a real folder of this user's with another mode
    Unfit,
};

// What Qt makes of the folder: it creates a missing one with mode 0700 and accepts only
// a real folder of this user's with exactly that mode.
Fitness fitness(const QByteArray& path)
{
    if (::mkdir(path.constData(), kRuntimeFolderMode) == 0)
        return Fitness::Fit;
    struct stat status;
    if (errno != EEXIST || ::lstat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != ::geteuid())
        return Fitness::Unfit;
    return (status.st_mode & 07777) == kRuntimeFolderMode ? Fitness::Fit : Fitness::WrongMode;
}

QByteArray userName()
{
    const std::optional<UserDatabase::User> user = UserDatabase::userWithID(::geteuid());
    return user && !user->name.isEmpty() ? user->name : QByteArray::number(::geteuid());
}

} // namespace

void prepareRuntimeFolder()
{
    const QByteArray given = qgetenv("XDG_RUNTIME_DIR");
    if (!given.isEmpty() && fitness(given) == Fitness::Fit)
        return;
    const QByteArray fallback = QFile::encodeName(QDir::tempPath()) + "/runtime-" + userName();
    switch (fitness(fallback)) {
    case Fitness::Fit:
        break;
    case Fitness::WrongMode: {
        // Through a descriptor of the folder itself, so that nothing swapped in its place
        // is changed.
        const FileDescriptor folder(
            ::open(fallback.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat status;
        if (!folder || ::fstat(folder.get(), &status) != 0 || status.st_uid != ::geteuid() ||
            ::fchmod(folder.get(), kRuntimeFolderMode) != 0)
            return;
        break;
    }
    case Fitness::Unfit:
        return;
    }
    qputenv("XDG_RUNTIME_DIR", fallback);
}

} // namespace platform
