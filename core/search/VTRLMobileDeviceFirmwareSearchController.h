#pragma once

#include "core/search/VTRLItemFolderSearchController.h"

class VTRLFile;

// The firmware files of mobile devices that the user's Library keeps ("ipsw", whatever the
// case of the extension), for the device firmware pane and the clean-up. Its items are
// files that also carry their creation date.
// The item-folder pattern (VTRLItemFolderSearchController.h) over its folders.
class VTRLMobileDeviceFirmwareSearchController : public VTRLItemFolderSearchController
{
    Q_OBJECT
public:
    VTRLMobileDeviceFirmwareSearchController(std::shared_ptr<platform::OperationQueue> operationQueue,
                                             std::shared_ptr<VTRLIconCache> iconCache);

    // The item for one entry of the folders (VTRLItemFolderSearchController::itemWithURL),
    // with its creation date (birth time, else modification time; null when unreadable).
    std::shared_ptr<VTRLFile> mobileDeviceFirmwareWithURL(const QUrl& url) const;

    // In the user's Library folder: "MobileDevice/Software Images", "iTunes/iPad Software
    // Updates" and "iTunes/iPhone Software Updates", afresh at each call.
    QList<QUrl> searchDirectoryURLs() const;
    // An entry whose extension, lower-cased, is "ipsw".
    static bool acceptsEntry(const QUrl& entry);
    // The same folders, without a controller.
    static QList<QUrl> folderURLs();
};
