// migrate: carries the previous version's configuration of the current HOME over.
#include "tools/probe/Probe.h"

#include "app/shell/model/VTRLMigrationController.h"

namespace {

int runMigrate(const QStringList& args)
{
    if (!args.isEmpty())
        return probe::usage("migrate");
    probe::printJson({{QStringLiteral("migrated"), VTRLMigrationController::migrateIfRequired()}});
    return probe::kDone;
}

probe::Registration migrate{"migrate", "migrate", &runMigrate};

} // namespace
