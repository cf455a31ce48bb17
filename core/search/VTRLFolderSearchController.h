#pragma once

#include "core/search/VTRLPathSearchController.h"

#include <QList>
#include <QUrl>

#include <atomic>

// The base of the searches that look through folders the user picks (duplicate files,
// empty folders): the set of folders, by default the user's content folders, and the
// cancel flag through which a stop ends a long walk early.
//
// The flag is set by stopSearch(), cleared when a run is started (startSearch(), before
// the run is queued) and again after a stop that waited (the run has ended), so a stop
// that came before a run never stops the next one, and a stop that comes once the run has
// begun always reaches it: were the flag cleared by the run itself, a stop landing between
// the run's start on the queue and that step would be lost, and a waited stop would wait
// for the whole walk.
//
// Threads: searchDirectories may be read and set on any thread; stopSearch() is called on
// the main thread; the flag is written there and polled by the run.
class VTRLFolderSearchController : public VTRLPathSearchController
{
    Q_OBJECT
public:
    // Searches defaultSearchDirectories().
    VTRLFolderSearchController(std::shared_ptr<platform::OperationQueue> operationQueue,
                               std::shared_ptr<VTRLIconCache> iconCache, QObject* parent = nullptr);
    // Stops a run that is still going and waits for it.
    ~VTRLFolderSearchController() override;

    // The folders to search, as a set (sorted, each once).
    QList<QUrl> searchDirectories() const;
    virtual void setSearchDirectories(const QList<QUrl>& directories);
    // The user's content folders that exist (platform::userContentFolders()).
    static QList<QUrl> defaultSearchDirectories();

    // The cancel flag of the running search.
    bool cancel() const { return m_cancel.load(); }
    // Sets the cancel flag, then stops as the base does; a stop that waited clears the
    // flag again.
    void stopSearch(bool wait) override;
    using VTRLPathSearchController::stopSearch;

protected:
    // Sets the flag and waits for the run to end: what a subclass's destructor calls
    // before the members its run reads go.
    void cancelRunAndWait();
    const std::atomic<bool>* cancelFlag() const { return &m_cancel; }
    bool isCancelled() const { return m_cancel.load(std::memory_order_relaxed); }

private:
    void clearCancel() { m_cancel = false; }

    QList<QUrl> m_searchDirectories; // under controllerLock()
    std::atomic<bool> m_cancel{false};
};
