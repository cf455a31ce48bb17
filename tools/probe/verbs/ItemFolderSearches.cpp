// search widgets|logs|temporary|plugins|quicktime|screensavers|prefpanes|fonts|firmware|trash|backups:
// the initial listing of each item-folder search, over the folders of VANTREL_ROOT and HOME.
#include "tools/probe/SearchRun.h"

#include "core/search/engine/VTRLFilesystemWatcher.h"

#include "core/search/VTRLFontsSearchController.h"
#include "core/search/VTRLInternetPluginsSearchController.h"
#include "core/search/VTRLLogFilesSearchController.h"
#include "core/search/VTRLMobileDeviceBackupsSearchController.h"
#include "core/search/VTRLMobileDeviceFirmwareSearchController.h"
#include "core/search/VTRLPreferencesPaneSearchController.h"
#include "core/search/VTRLQuickTimeComponentsSearchController.h"
#include "core/search/VTRLScreenSaversSearchController.h"
#include "core/search/VTRLTemporaryFilesSearchController.h"
#include "core/search/VTRLTrashFilesSearchController.h"
#include "core/search/VTRLWidgetsSearchController.h"

namespace {

// A row for the search of class T, which takes no arguments.
template <class T> probe::SearchEntry itemFolderSearch(const char* name)
{
    // The fields go by position: the name, the usage text (the same word, as there are no
    // arguments to show), the prepare step, an empty finished check and the stop step. The fields
    // left off keep their defaults.
    return {QString::fromLatin1(name),
            QString::fromLatin1(name),
            [](const QStringList& args, QString* error) -> VTRLPathSearchController* {
                // A refusal is a null controller together with a text in error. For example,
                // "fonts x" stops here, before the controller is asked for.
                if (!args.isEmpty()) {
                    *error = QStringLiteral("takes no arguments");
                    return nullptr;
                }
                // The stop step below asks for the controller of T again instead of keeping this
                // pointer. It relies on both calls giving the same object; otherwise the watcher
                // of this run would go on.
                return VTRLBasePathSearchController::controller<T>();
            },
            {},
            // The watcher queues work by itself: it ends before the search manager goes.
            [] { VTRLBasePathSearchController::controller<T>()->filesystemWatcher()->stop(); }};
}

// One static row for each search; a new item-folder search needs its own row here. The quoted word
// is both what selects the search and its usage text, while the template argument alone decides
// which controller is run and whose watcher is stopped.
probe::SearchRegistration widgets{itemFolderSearch<VTRLWidgetsSearchController>("widgets")};
probe::SearchRegistration logs{itemFolderSearch<VTRLLogFilesSearchController>("logs")};
probe::SearchRegistration temporary{itemFolderSearch<VTRLTemporaryFilesSearchController>("temporary")};
probe::SearchRegistration plugins{itemFolderSearch<VTRLInternetPluginsSearchController>("plugins")};
probe::SearchRegistration quicktime{itemFolderSearch<VTRLQuickTimeComponentsSearchController>("quicktime")};
probe::SearchRegistration screensavers{itemFolderSearch<VTRLScreenSaversSearchController>("screensavers")};
probe::SearchRegistration prefpanes{itemFolderSearch<VTRLPreferencesPaneSearchController>("prefpanes")};
probe::SearchRegistration fonts{itemFolderSearch<VTRLFontsSearchController>("fonts")};
// The word need not follow the class name: "firmware" here and "backups" below leave out the
// "MobileDevice" of their classes.
probe::SearchRegistration firmware{itemFolderSearch<VTRLMobileDeviceFirmwareSearchController>("firmware")};
probe::SearchRegistration trash{itemFolderSearch<VTRLTrashFilesSearchController>("trash")};
probe::SearchRegistration backups{itemFolderSearch<VTRLMobileDeviceBackupsSearchController>("backups")};

} // namespace
