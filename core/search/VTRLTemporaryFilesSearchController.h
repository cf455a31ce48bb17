#pragma once

#include "core/search/VTRLItemFolderSearchController.h"

// The caches of the user's, the machine's and the system's Library folders, for the
// temporary files pane and the clean-up.
// The item-folder pattern (VTRLItemFolderSearchController.h) over its folders.
class VTRLTemporaryFilesSearchController : public VTRLItemFolderSearchController
{
    Q_OBJECT
public:
    VTRLTemporaryFilesSearchController(std::shared_ptr<platform::OperationQueue> operationQueue,
                                       std::shared_ptr<VTRLIconCache> iconCache);

    // The item for one entry of the folders (VTRLItemFolderSearchController::itemWithURL).
    std::shared_ptr<VTRLPath> tempFileWithURL(const QUrl& url) const;

    // "~/Library/Caches", "/System/Library/Caches" and "/Library/Caches", afresh at each call.
    static QList<QUrl> searchDirectoryURLs();
};
