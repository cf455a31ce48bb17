#pragma once

#include "core/search/VTRLItemFolderSearchController.h"

// The log files of the user's and the machine's Library folders, for the log files pane and
// the clean-up.
// The item-folder pattern (VTRLItemFolderSearchController.h) over its folders.
class VTRLLogFilesSearchController : public VTRLItemFolderSearchController
{
    Q_OBJECT
public:
    VTRLLogFilesSearchController(std::shared_ptr<platform::OperationQueue> operationQueue,
                                 std::shared_ptr<VTRLIconCache> iconCache);

    // The item for one entry of the folders (VTRLItemFolderSearchController::itemWithURL).
    std::shared_ptr<VTRLPath> logfileWithURL(const QUrl& url) const;

    // "~/Library/Logs" and "/Library/Logs", afresh at each call.
    QList<QUrl> searchDirectoryURLs() const;

private:
    static QList<QUrl> folderURLs();
};
