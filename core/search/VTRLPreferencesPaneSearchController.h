#pragma once

#include "core/search/VTRLItemFolderSearchController.h"

// The preference panes of the user's, the machine's and the system's Library folders, for
// the preference panes pane: entries of the preference-pane type.
// The item-folder pattern (VTRLItemFolderSearchController.h) over its folders.
class VTRLPreferencesPaneSearchController : public VTRLItemFolderSearchController
{
    Q_OBJECT
public:
    VTRLPreferencesPaneSearchController(std::shared_ptr<platform::OperationQueue> operationQueue,
                                        std::shared_ptr<VTRLIconCache> iconCache);

    // The item for one entry of the folders (VTRLItemFolderSearchController::itemWithURL).
    std::shared_ptr<VTRLPath> preferencePaneWithURL(const QUrl& url) const;

    // "~/Library/PreferencePanes", "/System/Library/PreferencePanes" and "/Library/PreferencePanes", afresh
    // at each call.
    static QList<QUrl> searchDirectoryURLs();
    // An entry whose type is exactly the preference pane's.
    static bool acceptsEntry(const QUrl& entry);
};
