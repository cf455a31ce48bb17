#pragma once

#include "core/search/VTRLPathSearchController.h"
#include "core/search/engine/VTRLFilesystemWatcherDelegate.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <memory>

class VTRLFilesystemWatcher;

// Lists the loaded kernel extensions (VTRLKernelExtension) and publishes those that no
// other loaded extension depends on: the leaves of the dependency tree. An extension
// whose last dependent is deleted through the panes is published at once, without a new
// run.
//
// The loaded extensions and their bundles come from the kernel extension manager
// (platform/proc/KextManager.h), a bundle it cannot place from the folder map of the
// two extension folders. Both folders are watched: when one of them changes (an item
// made, removed or renamed in it), the published extensions whose bundles are gone are
// withdrawn, and the search runs again if it was stopped or invalidated. Changes inside
// a bundle are no concern of the list.
//
// Threads: search() runs on the serial queue; watcher events and notePathsWereDeleted()
// arrive on the main thread. The extensions' children sets are changed under the
// controller's lock once results are published.
class VTRLKernelExtensionsSearchController : public VTRLPathSearchController,
                                             public VTRLFilesystemWatcherDelegate
{
    Q_OBJECT
public:
    // Made on the main thread (by the search manager); starts watching both folders.
    VTRLKernelExtensionsSearchController(std::shared_ptr<platform::OperationQueue> operationQueue,
                                         std::shared_ptr<VTRLIconCache> iconCache, QObject* parent = nullptr);
    ~VTRLKernelExtensionsSearchController() override; // stops the watcher

    // The two extension folders, "/Library/Extensions/" and "/System/Library/Extensions/"
    // under the system root, as file URLs in the order they are read (sorted).
    static QList<QUrl> searchDirectoryURLs();

    // Bundle identifier -> bundle over the items directly inside both folders (hidden
    // ones left out), the folders read in order: an identifier found in both keeps the
    // bundle of the folder read last.
    QMap<QString, QUrl> kextMap() const;

    // Reacts to a change of an extension folder itself (see above), unless the event
    // sources were stopped. On the main thread.
    void filesystemWatcherDidWatchFilesystemEventInDirectory(VTRLFilesystemWatcher* watcher,
                                                             const QUrl& directory,
                                                             const QUrl& item) override;

    // False for an extension that other loaded extensions depend on; otherwise the base rule.
    bool shouldPublishResult(const VTRLModelObjectPtr& result) override;
    // The raw result equal to the object when that one is published; null otherwise.
    VTRLModelObjectPtr preparedResult(const VTRLModelObjectPtr& object);
    // The deleted extensions leave the children of every other one and are withdrawn; an
    // extension with no dependent left is published.
    void notePathsWereDeleted(const QList<VTRLModelObjectPtr>& results) override;

    // The run: the loaded extensions with their dependency tree, then each is reported.
    void search() override;

    // Stops the watcher and leaves it without a delegate.
    void stopEventSources() override;

    // The watcher of both folders (tests may shorten its latency and start it again).
    VTRLFilesystemWatcher* filesystemWatcher() const { return m_filesystemWatcher.get(); }

private:
    std::unique_ptr<VTRLFilesystemWatcher> m_filesystemWatcher;
};
