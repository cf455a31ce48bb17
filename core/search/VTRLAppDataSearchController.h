#pragma once

#include "core/model/VTRLContainer.h"
#include "core/model/VTRLContainerContent.h"
#include "core/model/VTRLPath.h"
#include "core/search/VTRLApplicationRegistry.h"
#include "core/search/VTRLPathSearchController.h"
#include "core/search/engine/VTRLFilesystemWatcherDelegate.h"
#include "core/support/VTRLURLConnection.h"

#include "platform/system/DomainFolders.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>
#include <optional>

namespace platform {
class Operation;
}
class VTRLFilesystemWatcher;

// The sandbox containers that applications leave behind, in every containers root
// (platform::containerRoots()): one VTRLContainer per proper container, its data split
// into typed parts. In "~/Library/Containers" a proper container holds the file
// "Container.plist" and the folder "Data", and its parts are documents, preferences,
// application support, caches, saved application state, and the rest of "Data"; in
// "~/.var/app" (a Flatpak's data) it holds at least one of "config", "data", "cache" and
// ".local/state", which are its preferences, application support, caches and saved
// application state, and the rest of the folder. A Flatpak's container has no
// application until the register knows Flatpaks. A part holds the
// top-level items of its folder with their sizes; links and ".DS_Store" files count for
// nothing, and a typed folder reached through a link is not taken (its items lie
// elsewhere and belong to someone else). A container with no part is not listed, nor one
// whose application is installed on a protected system path or blacklisted.
//
// The list is kept current while the program runs: from its first run the search watches
// the containers roots, and a change queues an update that withdraws the containers gone
// and builds the new ones (existing ones keep their parts until the next full run). A
// listing that fails changes nothing.
//
// Containers whose application is not installed show the folder's icon until the
// community service supplies the application's (the icon exchange): after a run, and
// after an update that found new containers, the search asks the service where the icons
// of those identifiers lie and fetches them one at a time. The exchange does not depend on
// the user's consent; it sends only bundle identifiers.
//
// Threads: runs and updates on the search manager's serial queue; watcher reports,
// deletion notices and the whole icon exchange on the main thread. The set of containers
// waiting for an icon, the icon map and the connection are touched only on the main
// thread: a run hands its containers over through the main queue. A container's parts
// change under the controller's lock.
class VTRLAppDataSearchController : public VTRLPathSearchController,
                                    public VTRLFilesystemWatcherDelegate,
                                    public VTRLURLConnectionDelegate
{
    Q_OBJECT
public:
    // The request type of the watcher: one report per changed folder.
    static constexpr qint32 kWatcherRequestType = 2;
    static constexpr QLatin1String kContainerPlistName{"Container.plist"};
    static constexpr QLatin1String kDataFolderName{"Data"};
    // Icons larger than this on either side are not decoded.
    static constexpr int kMaxIconDimension = 1024;

    // The typed folders beneath "Data", in the order the parts are built.
    struct TypedFolder
    {
        qint64 type;
        QLatin1String relativePath;
    };
    static const QList<TypedFolder>& typedFolders();
    // The typed folders of a container of the layout, relative to the folder that holds
    // its data ("Data", or a Flatpak's container itself).
    static QList<TypedFolder> typedFolders(platform::ContainerLayout layout);

    VTRLAppDataSearchController(std::shared_ptr<platform::OperationQueue> operationQueue,
                                std::shared_ptr<VTRLIconCache> iconCache, QObject* parent = nullptr);
    // Stops the watcher, ends the icon request in flight and waits for the queued work.
    ~VTRLAppDataSearchController() override;

    // "~/Library/Containers" of the user, the first containers root.
    static QUrl containerURL();

    // The top-level items of a folder as root paths, each sized with everything beneath it
    // (links and ".DS_Store" files not counted; a top-level one is no root path). A folder
    // that is itself a link, or cannot be opened, gives none.
    VTRLPathSet searchPathsInDirectoryAtURL(const QUrl& url) const;

    // Builds the container of one folder of a containers root and publishes it when it
    // has parts (see above). Serial queue.
    void processURL(const QUrl& url);

    // The run: lists the containers roots (starting the watcher on the first run), builds
    // every container, then asks for the missing icons.
    void search() override;
    using VTRLPathSearchController::stopSearch;
    // Ends a run early (the size walks poll the flag), then the base's stop.
    void stopSearch(bool wait) override;
    // Ends the icon exchange, forgets the containers waiting for icons and the icon map,
    // then the base's.
    void invalidate() override;

    // The part, among all results, with a root path equal to `path`; null when none has.
    VTRLContainerContentPtr containerContentForPath(const VTRLModelObjectPtr& path) const;

    // The panes deleted these items: containers leave the results; root paths leave their
    // parts, a part without root paths leaves its container, and a container without parts
    // leaves the results. Sizes of what stays are not counted again.
    void notePathsWereDeleted(const QList<VTRLModelObjectPtr>& results) override;

    // Queues an update on the serial queue (one that has not started yet will see this
    // change as well); nothing once the event sources were stopped.
    void filesystemWatcherDidWatchFilesystemEventInDirectory(VTRLFilesystemWatcher* watcher,
                                                             const QUrl& directory,
                                                             const QUrl& item) override;

    // Stops the watcher for good (a run does not start it again) and leaves it without a
    // delegate.
    void stopEventSources() override;

    // ---- The icon exchange (main thread; downloadMissingIcons() from any thread) ----------

    // Asks the service for the icons of the containers waiting for one, unless none waits
    // or a request of the exchange is running. From another thread, queued to the main
    // thread behind the containers the run handed over.
    void downloadMissingIcons();
    // Fetches the icon of the next waiting container whose identifier the last icon search
    // mapped; drops those it did not map (or mapped to a path that is not the service's).
    void downloadNextIcon();

    void URLConnectionDidReceiveData(VTRLURLConnection* connection, const std::optional<QByteArray>& data,
                                     const VTRLURLConnectionContext& context) override;
    void URLConnectionDidFailWithError(VTRLURLConnection* connection, const VTRLURLConnectionError& error,
                                       const VTRLURLConnectionContext& context) override;

    // Main thread: the containers waiting for an icon (sorted), the last icon map, and
    // whether a request of the exchange runs.
    QList<VTRLContainerPtr> containersWithoutAppIcons() const;
    QHash<QString, QString> containerIconURLMap() const { return m_containerIconURLMap; }
    bool isDownloadingIcons() const { return m_connection != nullptr; }

    // The folder watcher (owned; never null); it watches from the first run on.
    VTRLFilesystemWatcher* filesystemWatcher() const { return m_watcher.get(); }

private:
    // The update after a watcher report.
    void update();
    // The entries of every containers root; nullopt when one exists but cannot be listed.
    std::optional<QList<QUrl>> listContainers() const;
    // Starts the watcher on the main thread, once.
    void startWatcher();
    // Hands a container whose application is not installed to the icon exchange.
    void noteContainerWithoutAppIcon(const VTRLContainerPtr& container);
    // Runs the work on the main thread while the controller lives: now when on it, else queued.
    void onMainThread(std::function<void()> work);
    void startIconRequest(const VTRLURLRequest& request, const VTRLURLConnectionContext& context);
    // Drops the connection once the message that ended it has returned.
    void releaseConnection();
    void applyIcon(const VTRLContainerPtr& container, const std::optional<QByteArray>& data);

    std::atomic<bool> m_cancel{false};
    // The applications the metadata query found in this run or update (serial queue).
    std::optional<VTRLApplicationRegistry::QueriedApplications> m_queriedApplications;
    std::unique_ptr<VTRLFilesystemWatcher> m_watcher;
    bool m_watcherStarted = false; // main thread
    // The update queued last (under the controller's lock).
    std::weak_ptr<platform::Operation> m_queuedUpdate;

    // Main thread only.
    std::unique_ptr<VTRLURLConnection> m_connection;
    VTRLObjectSet<VTRLContainer> m_containersWithoutAppIcons;
    QHash<QString, QString> m_containerIconURLMap;

    // Expires when the controller starts to go: work queued for the main thread checks it there.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
    const std::weak_ptr<int> m_alive = m_lifetime; // read on any thread, never changed
};
