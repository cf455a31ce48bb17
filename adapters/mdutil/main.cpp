// vantrel-mdutil: the file index tool of this system, run as root.
//
//   -E PATH   rebuilds the file index for the volume mounted at PATH
//
// PATH must be a mount point of the mount table. Exit status: updatedb's own, 1 when the
// system has no file index, 2 when it could not be run, 64 for any other command line.
#include "adapters/mdutil/FileIndex.h"

#include "platform/proc/AdapterRun.h"
#include "platform/proc/Elevation.h"

#include <QFile>

#include <cstring>

namespace run = platform::AdapterRun;

int main(int argc, char** argv)
{
    // Root's own umask, and none of the caller's settings in a run a user asked for.
    platform::Elevation::prepareRootRun();
    if (argc != 3 || std::strcmp(argv[1], "-E") != 0) {
        run::say(QStringLiteral("usage: vantrel-mdutil -E PATH"));
        return run::kUsage;
    }
    if (!run::volumeAt(run::mountTable(), QFile::decodeName(argv[2]))) {
        run::say(QStringLiteral("not a volume: %1").arg(QFile::decodeName(argv[2])));
        return run::kUsage;
    }
    return FileIndex::rebuild();
}
