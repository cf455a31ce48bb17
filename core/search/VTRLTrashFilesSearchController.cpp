/*
 * Builds the list of Trash folders for the base search controller, starting with the home Trash
 * and then going through the volumes the volume manager holds at that moment. It sets no accepts
 * function, so this class itself turns down no entry.
 */
#include "core/search/VTRLTrashFilesSearchController.h"

#include "core/Classes/Additions/URLAdditions.h"
#include "core/model/VTRLPath.h"
#include "core/support/VTRLSystemAuxiliaries.h"
#include "core/volumes/VTRLVolumeManager.h"

#include "platform/fs/Trash.h"
#include "platform/system/DomainFolders.h"

#include <QFile>

VTRLTrashFilesSearchController::VTRLTrashFilesSearchController(
    std::shared_ptr<platform::OperationQueue> operationQueue, std::shared_ptr<VTRLIconCache> iconCache)
    : VTRLItemFolderSearchController(
          std::move(operationQueue), std::move(iconCache),
          {.searchDirectoryURLs = &VTRLTrashFilesSearchController::searchDirectoryURLs, .loadsIcon = false})
{}

std::shared_ptr<VTRLPath> VTRLTrashFilesSearchController::trashFileWithURL(const QUrl& url) const
{
    return itemWithURL(url);
}

QList<QUrl> VTRLTrashFilesSearchController::searchDirectoryURLs()
{
    QList<QUrl> urls = domainFolderURLs(platform::Folder::Trash, platform::UserDomain);
    const uid_t consoleUser = VTRLSystemAuxiliaries::userID();
    for (const VTRLVolumePtr& volume : VTRLVolumeManager::volumeManager()->volumes()) {
        // A volume with a bootable system of its own is that system's business.
        if (volume->blessed() != false && volume->activeSystemVolume() != true)
            continue;
        const QByteArray top = URLAdditions::fileSystemRepresentation(volume->url());
        if (top.isEmpty())
            continue;
        for (const QByteArray& trash : platform::volumeTrashFolders(top, consoleUser)) {
            const QUrl files = QUrl::fromLocalFile(QFile::decodeName(platform::trashFilesFolder(trash)));
            // Two volumes, or a volume and the home Trash, may lead to the same URL. The test
            // keeps each URL once, in the order found, so no folder is handed to the listing
            // twice.
            if (!urls.contains(files))
                urls.append(files);
        }
    }
    return urls;
}
