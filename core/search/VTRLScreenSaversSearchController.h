#pragma once

#include "core/search/VTRLItemFolderSearchController.h"

// The screen savers of the user's, the machine's and the system's Library folders, for the
// screen savers pane: bundles ("saver") and compositions ("qtz"), whatever the case of the
// extension.
// The item-folder pattern (VTRLItemFolderSearchController.h) over its folders.
class VTRLScreenSaversSearchController : public VTRLItemFolderSearchController
{
    Q_OBJECT
public:
    VTRLScreenSaversSearchController(std::shared_ptr<platform::OperationQueue> operationQueue,
                                     std::shared_ptr<VTRLIconCache> iconCache);

    // The item for one entry of the folders (VTRLItemFolderSearchController::itemWithURL).
    std::shared_ptr<VTRLPath> screenSaverWithURL(const QUrl& url) const;

    // "~/Library/Screen Savers", "/System/Library/Screen Savers" and "/Library/Screen Savers", afresh at each
    // call.
    static QList<QUrl> searchDirectoryURLs();
    // An entry whose extension, lower-cased, is "saver" or "qtz".
    static bool acceptsEntry(const QUrl& entry);
};
