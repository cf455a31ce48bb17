#pragma once

#include <QUrl>

class VTRLFilesystemWatcher;

// Told by a file-system watcher of each changed path, on the main thread, in the order of
// the changes within one delivery: `directory` is the first watched folder (in the order
// the watcher was given them) that the changed item lies beneath, or empty when the item
// is a watched folder itself or lies outside all of them; `item` is the changed path as a
// file URL. What changed is for the delegate to find out again.
class VTRLFilesystemWatcherDelegate
{
public:
    virtual ~VTRLFilesystemWatcherDelegate() = default;
    virtual void filesystemWatcherDidWatchFilesystemEventInDirectory(VTRLFilesystemWatcher* watcher,
                                                                     const QUrl& directory,
                                                                     const QUrl& item) = 0;
};
