#pragma once

#include "core/search/VTRLItemFolderSearchController.h"

// The items in the Trash, for the clean-up, which totals their sizes and empties them: the
// desktop's own Trash (platform/fs/Trash.h) of the user who runs the program, and the
// console user's Trash on every volume that holds no bootable system and on the volume the
// system runs from. A folder in the Trash is one item whose size covers what it holds.
// The item-folder pattern (VTRLItemFolderSearchController.h) over the "files" folders of
// those Trashes; an item's icon is not loaded when it is made, only when it is shown.
//
// The watcher keeps the folders there were when the controller was made; every listing
// asks for them afresh, so it finds a volume mounted later (at the next report or search)
// even though a change in that volume's Trash alone reports nothing.
class VTRLTrashFilesSearchController : public VTRLItemFolderSearchController
{
    Q_OBJECT
public:
    VTRLTrashFilesSearchController(std::shared_ptr<platform::OperationQueue> operationQueue,
                                   std::shared_ptr<VTRLIconCache> iconCache);

    // The item for one entry of a Trash (VTRLItemFolderSearchController::itemWithURL).
    std::shared_ptr<VTRLPath> trashFileWithURL(const QUrl& url) const;

    // The "files" folders of the home Trash of the user who runs the program and of the
    // console user's Trash folders (platform::volumeTrashFolders) on each volume of the
    // volume manager that is not blessed or is the active system volume, whether they
    // exist or not; afresh at each call.
    static QList<QUrl> searchDirectoryURLs();
};
