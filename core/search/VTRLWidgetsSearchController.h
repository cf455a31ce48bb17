#pragma once

#include "core/search/VTRLItemFolderSearchController.h"

// The widgets of the user's and the machine's Library folders, for the widgets pane (on
// Linux the shell extensions and plasmoids too). An extension an installed package owns is
// listed with the system-path protection, for the pane to show it locked. The item-folder
// pattern (VTRLItemFolderSearchController.h) over its folders.
class VTRLWidgetsSearchController : public VTRLItemFolderSearchController
{
    Q_OBJECT
public:
    VTRLWidgetsSearchController(std::shared_ptr<platform::OperationQueue> operationQueue,
                                std::shared_ptr<VTRLIconCache> iconCache);

    // The item for one entry of the folders (VTRLItemFolderSearchController::itemWithURL).
    std::shared_ptr<VTRLPath> widgetWithURL(const QUrl& url) const;

    // "~/Library/Widgets" and "/Library/Widgets", afresh at each call.
    static QList<QUrl> searchDirectoryURLs();
};
