#pragma once

#include <QUrl>

class VTRLDiskUsageViewController;

// What the disk-usage view controller asks of its owner (the disk usage pane), on the main
// thread: show an item in the file manager, open an item in the pane that suits it, and let
// the user choose other folders.
class VTRLDiskUsageViewControllerDelegate
{
public:
    virtual ~VTRLDiskUsageViewControllerDelegate() = default;

    virtual void diskUsageViewControllerRevealURLInFinder(VTRLDiskUsageViewController* controller,
                                                          const QUrl& url) = 0;
    virtual void diskUsageViewControllerMountURL(VTRLDiskUsageViewController* controller,
                                                 const QUrl& url) = 0;
    virtual void diskUsageViewControllerSelectDirectories(VTRLDiskUsageViewController* controller) = 0;
};
