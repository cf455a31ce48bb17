// search appdata: the sandbox containers in ~/Library/Containers of HOME, one line per
// container with its typed parts (type, size, root paths) and its application.
#include "tools/probe/SearchRun.h"

#include "core/search/VTRLAppDataSearchController.h"
#include "core/search/engine/VTRLFilesystemWatcher.h"

namespace {

VTRLAppDataSearchController* appData()
{
    return VTRLBasePathSearchController::controller<VTRLAppDataSearchController>();
}

VTRLPathSearchController* prepareAppData(const QStringList& args, QString* error)
{
    if (!args.isEmpty()) {
        *error = QStringLiteral("takes no arguments");
        return nullptr;
    }
    return appData();
}

probe::SearchRegistration appdata{{QStringLiteral("appdata"),
                                   QStringLiteral("appdata"),
                                   &prepareAppData,
                                   {},
                                   // The watcher queues work by itself: it ends before the
                                   // search manager goes.
                                   [] { appData()->filesystemWatcher()->stop(); }}};

} // namespace
