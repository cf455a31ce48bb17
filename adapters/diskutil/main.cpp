// vantrel-diskutil: the disk maintenance tool of this system, run as root.
//
//   verifyVolume PATH       checks the file system of the volume mounted at PATH, read-only
//   repairVolume PATH       unmounts it, repairs it and mounts it again as it was
//   verifyPermissions PATH  checks the system files' owners and modes on the volume
//   repairPermissions PATH  puts them right
//
// Everything it says goes to standard output, which the caller shows.
// PATH must be a mount point of the mount table. The programs it runs come from the
// system's folders, started with argv; their output is relayed, each followed by its
// exit status. Exit status 0 when done and nothing is wrong, 1 when problems were found
// or left or the work was refused, 2 when it could not be run, 64 for a command line
// that is none of the above.
#include "adapters/diskutil/SystemPermissions.h"
#include "adapters/diskutil/VolumeCheck.h"

#include "platform/proc/AdapterRun.h"
#include "platform/proc/Elevation.h"

#include <QFile>
#include <QString>

namespace run = platform::AdapterRun;

namespace {

int usage()
{
    run::say(QStringLiteral(
        "usage: vantrel-diskutil verifyVolume|repairVolume|verifyPermissions|repairPermissions PATH"));
    return run::kUsage;
}

} // namespace

int main(int argc, char** argv)
{
    // Root's own umask, and none of the caller's settings in a run a user asked for.
    platform::Elevation::prepareRootRun();
    if (argc != 3)
        return usage();
    const QString verb = QString::fromLocal8Bit(argv[1]);
    const QString path = QFile::decodeName(argv[2]);
    if (verb != QLatin1String("verifyVolume") && verb != QLatin1String("repairVolume") &&
        verb != QLatin1String("verifyPermissions") && verb != QLatin1String("repairPermissions"))
        return usage();

    const QList<platform::MountEntry> table = run::mountTable();
    const platform::MountEntry* volume = run::volumeAt(table, path);
    if (!volume) {
        run::say(QStringLiteral("not a volume: %1").arg(path));
        return run::kUsage;
    }
    if (verb == QLatin1String("verifyVolume"))
        return VolumeCheck::verify(*volume);
    if (verb == QLatin1String("repairVolume"))
        return VolumeCheck::repair(*volume, table);
    return SystemPermissions::check(volume->mountPoint, verb == QLatin1String("verifyPermissions")
                                                            ? SystemPermissions::Action::Verify
                                                            : SystemPermissions::Action::Repair);
}
