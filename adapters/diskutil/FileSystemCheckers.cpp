#include "adapters/diskutil/FileSystemCheckers.h"

#include <QHash>

const FileSystemChecker* FileSystemChecker::forType(const QString& fsType)
{
    // e2fsck: 1 errors corrected, 2 corrected and a reboot advised, 4 left, 8 and up its
    // own failure. fsck.fat: 1 errors found (and, repairing, corrected), 2 a usage error.
    // fsck.exfat: 1 corrected, 4 left, 8 its own failure. xfs_repair: anything but 0 is
    // damage found or left.
    static const FileSystemChecker e2fsck{QStringLiteral("e2fsck"),
                                          {QStringLiteral("-n"), QStringLiteral("-f")},
                                          true,
                                          {QStringLiteral("-y"), QStringLiteral("-f")},
                                          2,
                                          8};
    static const FileSystemChecker fat{
        QStringLiteral("fsck.fat"), {QStringLiteral("-n")}, true, {QStringLiteral("-a")}, 1, 2};
    static const FileSystemChecker exfat{
        QStringLiteral("fsck.exfat"), {QStringLiteral("-n")}, true, {QStringLiteral("-y")}, 1, 8};
    static const FileSystemChecker xfs{QStringLiteral("xfs_repair"), {QStringLiteral("-n")}, true, {}, 0, {}};
    static const FileSystemChecker btrfs{
        QStringLiteral("btrfs"), {QStringLiteral("check"), QStringLiteral("--readonly")}, false, {}, 0, {}};
    static const QHash<QString, const FileSystemChecker*> byType{
        {QStringLiteral("ext2"), &e2fsck}, {QStringLiteral("ext3"), &e2fsck},
        {QStringLiteral("ext4"), &e2fsck}, {QStringLiteral("vfat"), &fat},
        {QStringLiteral("msdos"), &fat},   {QStringLiteral("exfat"), &exfat},
        {QStringLiteral("xfs"), &xfs},     {QStringLiteral("btrfs"), &btrfs},
    };
    return byType.value(fsType);
}
