#pragma once

#include "core/search/VTRLItemFolderSearchController.h"

// The internet plug-ins and browser extensions of the user's and the machine's Library
// folders, for the internet plug-ins pane.
// The item-folder pattern (VTRLItemFolderSearchController.h) over its folders.
class VTRLInternetPluginsSearchController : public VTRLItemFolderSearchController
{
    Q_OBJECT
public:
    VTRLInternetPluginsSearchController(std::shared_ptr<platform::OperationQueue> operationQueue,
                                        std::shared_ptr<VTRLIconCache> iconCache);

    // The item for one entry of the folders (VTRLItemFolderSearchController::itemWithURL).
    std::shared_ptr<VTRLPath> internetPluginWithURL(const QUrl& url) const;

    // "~/Library/Internet Plug-Ins", "~/Library/Safari/Extensions" and "/Library/Internet Plug-Ins", afresh
    // at each call.
    static QList<QUrl> searchDirectoryURLs();
};
