#pragma once

#include "core/search/VTRLItemFolderSearchController.h"

class VTRLMobileDeviceBackup;

// The backups the computer keeps of mobile devices, one folder each in "MobileSync/Backup"
// of the user's application support folder, for the device backups pane and the clean-up.
// Each item carries the device's names, its system version and the date of the backup
// from the folder's "Info.plist" (XML or binary), read once, when the item is made.
// The item-folder pattern (VTRLItemFolderSearchController.h) over that one folder,
// taking only folders; items carry no modification date.
class VTRLMobileDeviceBackupsSearchController : public VTRLItemFolderSearchController
{
    Q_OBJECT
public:
    VTRLMobileDeviceBackupsSearchController(std::shared_ptr<platform::OperationQueue> operationQueue,
                                            std::shared_ptr<VTRLIconCache> iconCache);

    // The item for a backup folder (VTRLItemFolderSearchController::itemWithURL), with
    // "Device Name", "Display Name", "Product Version" and "Last Backup Date" of its
    // information file when that is a dictionary and they are a string (a date); a field
    // whose value is missing or of another kind stays null. Its displayName: the display
    // name followed by the version in parentheses, the display name alone without a
    // version, and the folder's display name without a display name (no information
    // file, an empty or unreadable one, an empty display name). A failure to read is not
    // reported.
    std::shared_ptr<VTRLMobileDeviceBackup> mobileDeviceBackupWithURL(const QUrl& url) const;

    // "~/Library/Application Support/MobileSync/Backup", afresh at each call.
    static QUrl searchDirectoryURL();
    // An entry that is a folder itself (not a link to one).
    static bool acceptsEntry(const QUrl& entry);
};
