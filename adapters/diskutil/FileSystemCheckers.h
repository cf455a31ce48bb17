#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The checker of each file-system type the disk tool checks, and how it answers. The
// generic fsck is never used: for some types (xfs, btrfs) it runs a program that checks
// nothing and answers "clean".
struct FileSystemChecker
{
    QString program;             // looked up in the adapter's program folders
    QStringList verifyArguments; // read-only; the device follows
    bool repairs = false;        // whether a repair is offered at all
    QStringList repairArguments; // the device follows
    int repairedUpTo = 0;        // a repair answering 0 up to this left the file system sound
    // Statuses from here on mean that the checker could not do its work at all.
    std::optional<int> failureFrom;

    // The checker for the type ("ext4", "vfat"); null when there is none.
    static const FileSystemChecker* forType(const QString& fsType);
};
