/*
 * Runs the file-system checker that fits a mounted volume and turns its exit status into the
 * adapter's own. Verifying leaves the volume mounted; repairing first rules out volumes it will
 * not touch, then unmounts, runs the checker and mounts again. Both find the program through
 * installedChecker() and read its answer by the limits kept in FileSystemChecker.
 */
#include "adapters/diskutil/VolumeCheck.h"

#include "adapters/diskutil/FileSystemCheckers.h"

#include "platform/proc/AdapterRun.h"

namespace VolumeCheck {

namespace run = platform::AdapterRun;

namespace {

// The major number Linux reserves for loop block devices.
constexpr unsigned kLoopMajor = 7;

// The checker of the volume's type and where it is installed; null (after saying so)
// when there is none.
const FileSystemChecker* installedChecker(const platform::MountEntry& volume, QString* program)
{
    const FileSystemChecker* checker = FileSystemChecker::forType(volume.fsType);
    if (checker)
        *program = run::findProgram(checker->program);
    // A type without a checker and a checker that is not installed get the same answer. The
    // program is filled in only for a known type, so the null test has to come first.
    if (!checker || program->isEmpty()) {
        run::say(QStringLiteral("no checker for %1").arg(volume.fsType));
        return nullptr;
    }
    return checker;
}

bool isStartupVolume(const platform::MountEntry& volume, const QList<platform::MountEntry>& table)
{
    // With "/" and a second mount of it at "/srv/copy", both on device 8:2, either one counts as
    // the startup volume. A table with no entry for "/" answers false.
    const platform::MountEntry* root = platform::MountTable::mountContaining(table, QStringLiteral("/"));
    // A bind mount of the root's file system elsewhere is the same file system.
    return root && (root->mountPoint == volume.mountPoint || root->deviceNumber() == volume.deviceNumber());
}

// The options to mount the volume again with: the mount's own, then the file system's
// that are not among them.
QString mountOptions(const platform::MountEntry& volume)
{
    // Keeps the first occurrence and the order: "rw,nosuid" and "rw,errors=remount-ro" give
    // "rw,nosuid,errors=remount-ro".
    QStringList options;
    for (const QString& option : volume.mountOptions + volume.superOptions) {
        if (!option.isEmpty() && !options.contains(option))
            options << option;
    }
    return options.join(u',');
}

} // namespace

int verify(const platform::MountEntry& volume)
{
    QString program;
    const FileSystemChecker* checker = installedChecker(volume, &program);
    if (!checker)
        return run::kProblems;
    run::say(QStringLiteral("Checking %1 (%2), mounted at %3, read-only: a file system in use can show "
                            "differences that are not damage")
                 .arg(volume.source, volume.fsType, volume.mountPoint));
    const run::Ending ending =
        run::runRelayed(program, checker->verifyArguments + QStringList{volume.source});
    // Such an ending says nothing about the file system, so it is not reported as damage: e2fsck's
    // 8 ends here, while its 4 becomes kProblems below. Where failureFrom is unset, as for xfs,
    // any exit status but 0 means problems.
    if (!ending.exited() || (checker->failureFrom && ending.exitStatus >= *checker->failureFrom))
        return run::kNotRun;
    return ending.exitStatus == 0 ? run::kDone : run::kProblems;
}

int repair(const platform::MountEntry& volume, const QList<platform::MountEntry>& table)
{
    QString refusal;
    // Decided from the mount table alone; the first reason that fits is the one reported.
    if (isStartupVolume(volume, table))
        refusal = QStringLiteral("the volume holding the system is not repaired");
    else if (volume.major == kLoopMajor || volume.source.startsWith(QLatin1String("/dev/loop")))
        refusal = QStringLiteral("a disk image's volume is not repaired");
    else if (platform::MountTable::isNetworkFileSystem(volume.fsType))
        refusal = QStringLiteral("a network volume is not repaired");
    else if (volume.fsType == QLatin1String("btrfs"))
        refusal = QStringLiteral("btrfs repair is not offered");
    if (!refusal.isEmpty()) {
        run::say(refusal);
        return run::kProblems;
    }
    QString checkerProgram;
    const FileSystemChecker* checker = installedChecker(volume, &checkerProgram);
    if (!checker)
        return run::kProblems;
    if (!checker->repairs) {
        run::say(QStringLiteral("%1 repair is not offered").arg(volume.fsType));
        return run::kProblems;
    }
    // Both are looked up before the unmount, since finding mount absent afterwards would leave the
    // volume unmounted.
    const QString umount = run::findProgram(QStringLiteral("umount"));
    const QString mount = run::findProgram(QStringLiteral("mount"));
    if (umount.isEmpty() || mount.isEmpty()) {
        run::say(QStringLiteral("umount and mount are needed to repair a volume"));
        return run::kNotRun;
    }

    const run::Ending unmounted = run::runRelayed(umount, {volume.mountPoint});
    // The checker writes to the device, so it must not start while the volume may still be
    // mounted.
    if (!unmounted.exited() || unmounted.exitStatus != 0) {
        run::say(QStringLiteral("the volume is in use"));
        return run::kProblems;
    }
    // For xfs the repair arguments are empty, and xfs_repair gets the device alone.
    const run::Ending checked =
        run::runRelayed(checkerProgram, checker->repairArguments + QStringList{volume.source});

    // Mounting is tried whatever the checker answered, so its status is judged only afterwards.
    QStringList mountArguments{QStringLiteral("-t"), volume.fsType};
    const QString options = mountOptions(volume);
    if (!options.isEmpty())
        mountArguments << QStringLiteral("-o") << options;
    mountArguments << volume.source << volume.mountPoint;
    const run::Ending mounted = run::runRelayed(mount, mountArguments);
    const bool mountedAgain = mounted.exited() && mounted.exitStatus == 0;
    if (!mountedAgain)
        run::say(QStringLiteral("the volume could not be mounted again"));

    // A checker that could not work outweighs a successful mount.
    if (!checked.exited() || (checker->failureFrom && checked.exitStatus >= *checker->failureFrom))
        return run::kNotRun;
    // e2fsck's 1 and 2 lie within its repairedUpTo of 2 and give kDone; 4 gives kProblems, as does
    // a sound file system that could not be mounted again. For xfs only 0 passes.
    return checked.exitStatus <= checker->repairedUpTo && mountedAgain ? run::kDone : run::kProblems;
}

} // namespace VolumeCheck
