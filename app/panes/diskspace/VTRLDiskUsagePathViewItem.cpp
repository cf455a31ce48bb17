/*
 * Derives a path bar entry's text from its tree node once, at construction, leaving the entry
 * invisible and unplaced.
 */
#include "app/panes/diskspace/VTRLDiskUsagePathViewItem.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/panes/diskspace/VTRLDiskUsageNode.h"
#include "core/support/VTRLLanguageAuxiliaries.h"

VTRLDiskUsagePathViewItem::VTRLDiskUsagePathViewItem(VTRLDiskUsageNode* itemNode) : node(itemNode)
{
    // A missing URL is the only sign of a several-folder root, which the scanner creates with an
    // empty name.
    if (const std::optional<QUrl> url = diskUsageNodeURL(node)) {
        label = VTRLLanguageAuxiliaries::localizedLastPathComponent(*url);
    } else {
        label = KitStrings::localizedString(QStringLiteral("_DISK_USAGE_PANE_MULTIPLE_DIRECTORIES_LABEL_"));
        multipeDirectoriesItem = true;
    }
}
