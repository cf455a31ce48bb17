#pragma once

#include "core/search/VTRLItemFolderSearchController.h"

// The QuickTime components of the user's, the machine's and the system's Library folders,
// for the QuickTime components pane.
// The item-folder pattern (VTRLItemFolderSearchController.h) over its folders.
class VTRLQuickTimeComponentsSearchController : public VTRLItemFolderSearchController
{
    Q_OBJECT
public:
    VTRLQuickTimeComponentsSearchController(std::shared_ptr<platform::OperationQueue> operationQueue,
                                            std::shared_ptr<VTRLIconCache> iconCache);

    // The item for one entry of the folders (VTRLItemFolderSearchController::itemWithURL).
    std::shared_ptr<VTRLPath> quickTimeComponentWithURL(const QUrl& url) const;

    // "~/Library/QuickTime", "/System/Library/QuickTime" and "/Library/QuickTime", afresh at each call.
    static QList<QUrl> searchDirectoryURLs();
};
