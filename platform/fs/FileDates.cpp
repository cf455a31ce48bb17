#include "platform/fs/FileDates.h"

#include "platform/plist/Bundle.h"
#include "platform/plist/LinuxApplicationKinds.h"
#include "platform/system/TypeIdentifiers.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

namespace {

enum class Which
{
    Birth,
    Modification,
    Access
};

QDateTime toDate(const struct statx_timestamp& t)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000, Qt::UTC);
}

std::optional<QDateTime> dateOf(const QString& path, bool followLinks, Which which)
{
    struct statx sx;
    const int flags = followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
    const unsigned mask = STATX_BTIME | STATX_MTIME | STATX_ATIME;
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), flags, mask, &sx) != 0)
        return std::nullopt;
    switch (which) {
    case Which::Birth:
        // Some file systems claim a birth time and report zero; that is no date.
        if ((sx.stx_mask & STATX_BTIME) && (sx.stx_btime.tv_sec != 0 || sx.stx_btime.tv_nsec != 0))
            return toDate(sx.stx_btime);
        return toDate(sx.stx_mtime);
    case Which::Modification:
        return toDate(sx.stx_mtime);
    case Which::Access:
        return toDate(sx.stx_atime);
    }
    return std::nullopt;
}

// Whether the item may be an application that runs a program of its own: a bundle, or an
// item whose names fit one of the Linux kinds (a desktop entry, an AppImage, a Flatpak
// deployment, an /opt tree). Names only: nothing is read.
bool mayRunAProgram(const QString& path)
{
    if (TypeIdentifiers::isPackage(path))
        return true;
    const QString clean = QDir::cleanPath(path);
    for (const LinuxApplicationKind& kind : linuxApplicationKinds())
        if (kind.hasName && kind.hasName(clean))
            return true;
    return false;
}

} // namespace

std::optional<QDateTime> creationDate(const QString& path, bool followLinks)
{
    return dateOf(path, followLinks, Which::Birth);
}

std::optional<QDateTime> modificationDate(const QString& path, bool followLinks)
{
    return dateOf(path, followLinks, Which::Modification);
}

std::optional<QDateTime> accessDate(const QString& path, bool followLinks)
{
    return dateOf(path, followLinks, Which::Access);
}

std::optional<QDateTime> lastUsedDate(const QString& path)
{
    if (mayRunAProgram(path)) {
        const QString executable = Bundle::atPath(path).executablePath();
        if (!executable.isEmpty()) {
            if (auto used = dateOf(executable, true, Which::Access))
                return used;
        }
    }
    return dateOf(path, true, Which::Access);
}

} // namespace platform
