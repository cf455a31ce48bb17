/*
 * Runs the system's updatedb with no arguments and turns how it ended into one exit status for
 * main() to return.
 */
#include "adapters/mdutil/FileIndex.h"

#include "platform/proc/AdapterRun.h"

namespace FileIndex {

namespace run = platform::AdapterRun;

int rebuild()
{
    const QString updatedb = run::findProgram(QStringLiteral("updatedb"));
    if (updatedb.isEmpty()) {
        run::say(QStringLiteral("no file index on this system (install plocate)"));
        return run::kProblems;
    }
    const run::Ending ending = run::runRelayed(updatedb, {});
    // An exit status means something only after a normal exit, so any other ending answers
    // kNotRun.
    return ending.exited() ? ending.exitStatus : run::kNotRun;
}

} // namespace FileIndex
