#pragma once

#include "core/search/VTRLPathSearchController.h"
#include "core/search/engine/VTRLFilesystemWatcherDelegate.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QUrl>

#include <functional>
#include <memory>

namespace platform {
class Operation;
enum class Folder;
} // namespace platform
class VTRLFilesystemWatcher;
class VTRLPath;

// The one pattern of the searches that list what lies directly inside a fixed set of
// folders and keep that list current while the program runs (fonts, widgets, screen
// savers, preference panes, QuickTime components, internet plug-ins, logs, caches, device
// firmware, the Trash, device backups). Each of them is a class of its own over this base
// and gives it its folders, its item filter and how its items are made (ItemFolders).
//
// A member watches its folders, and everything beneath them, from the moment it is made
// until it goes, whether or not its search runs. Its items are the folders' direct
// entries: hidden ones included, a package as one entry, never one named ".DS_Store", and
// only those the member's filter accepts. The system's own entries (a file an installed
// package owns) are held back, or, for a member that says so, listed with the system-path
// protection bit set, for its pane to show them locked. The folders are listed in the order of their
// paths, each one's entries in the order of their names; a folder that is missing or
// unreadable lists nothing and reports nothing.
//
//   - search() (the initial listing, on the serial queue) publishes an item for each
//     accepted entry not yet known, and withdraws nothing.
//   - Every report of the watcher queues a re-sync on the serial queue, unless one is
//     queued and not yet started (it will see the change too). A re-sync withdraws each
//     published item whose path no longer exists (a link that dangles still exists), then
//     publishes an item for each accepted entry whose URL no item holds. An item that is
//     still there keeps the size, dates and icon it got when it was made.
// A re-sync sends neither WillStart nor DidStop and changes neither isRunning nor didRun.
// A stop cancels a re-sync that still waits (the next report queues another).
//
// Threads: made on the main thread, where the watcher reports; listings, re-syncs and
// the making of items run on the serial queue. Like every controller, a member must not
// be destroyed while its work may run; since its watcher queues work by itself, its owner
// stops it (stopEventSources()) before it cancels the member's operations for the last
// time and destroys it. A report that arrives after that queues nothing.
class VTRLItemFolderSearchController : public VTRLPathSearchController, public VTRLFilesystemWatcherDelegate
{
    Q_OBJECT
public:
    // Stops the watcher, then cancels the member's work and waits for it (see above: the
    // owner has done both already).
    ~VTRLItemFolderSearchController() override;

    // Stops the watcher and leaves it without a delegate.
    void stopEventSources() override;

    // The initial listing.
    void search() override;

    // The base rule, but that a member which lists the system's own items lets them pass.
    bool shouldPublishResult(const VTRLModelObjectPtr& result) override;

    // Queues a re-sync; which folder and item changed does not matter: all are listed again.
    // Nothing once the event sources were stopped.
    void filesystemWatcherDidWatchFilesystemEventInDirectory(VTRLFilesystemWatcher* watcher,
                                                             const QUrl& directory,
                                                             const QUrl& item) override;

    // The watcher over the folders the member had when it was made (owned; never null).
    VTRLFilesystemWatcher* filesystemWatcher() const { return m_filesystemWatcher.get(); }

protected:
    // What a member gives the pattern: functions of its class, never of a member object,
    // so that the serial queue may run them up to the moment the base goes.
    struct ItemFolders
    {
        // The member's folders as file URLs, missing ones included; asked afresh by the
        // watcher's start and by every listing.
        std::function<QList<QUrl>()> searchDirectoryURLs = {};
        // What the member demands of an entry besides not being ".DS_Store"; empty: nothing.
        std::function<bool(const QUrl& entry)> accepts = {};
        // A new, empty item of the member's class; empty: a VTRLPath.
        std::function<std::shared_ptr<VTRLPath>()> newItem = {};
        // Fills the member's own fields of an item whose path fields are set, before its
        // icon is told to load; may be empty.
        std::function<void(VTRLPath& item)> completeItem = {};
        bool setsModificationDate = true;
        bool loadsIcon = true;
        // The system's own entries are listed, protected, instead of held back.
        bool listsSystemItems = false;
    };

    // Starts watching the member's folders at once.
    VTRLItemFolderSearchController(std::shared_ptr<platform::OperationQueue> operationQueue,
                                   std::shared_ptr<VTRLIconCache> iconCache, ItemFolders itemFolders);

    // A new item for one entry: its URL, display URL, icon (from the controller's icon
    // cache, when it has one), size (for a folder, everything beneath it), for a member
    // that lists the system's own items their protection and, unless the member says
    // otherwise, modification date, then the member's own fields, then the icon is told to
    // load unless the member says otherwise. Runs the size walk: never on
    // the main thread for a folder.
    std::shared_ptr<VTRLPath> itemWithURL(const QUrl& url) const;

    // The folders of a kind in the given domains (platform::Domain bits), user domain first.
    static QList<QUrl> domainFolderURLs(platform::Folder folder, unsigned domains);
    // A folder beneath the user's folder of a kind: userFolderURL(Library, "Safari/Extensions").
    static QUrl userFolderURL(platform::Folder folder, const QString& relativePath);

private:
    void resynchronize();
    // The paths of every recorded result, published or held back.
    QSet<QByteArray> knownPaths();
    // Publishes an item for each accepted entry of the folders whose path is not known.
    void addEntriesNotIn(const QSet<QByteArray>& knownPaths);
    bool accepts(const QUrl& entry) const;

    const ItemFolders m_itemFolders;
    std::unique_ptr<VTRLFilesystemWatcher> m_filesystemWatcher;
    // The re-sync queued last (under the controller's lock).
    std::weak_ptr<platform::Operation> m_queuedResync;
};
