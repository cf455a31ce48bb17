#pragma once

#include "core/model/VTRLApplicationBundle.h"
#include "core/model/VTRLExecutableFile.h"
#include "core/search/VTRLPathSearchController.h"

#include <QList>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class VTRLMetadataQuery;

// Finds applications, frameworks and command-line tools whose executables carry
// processor architectures that can be removed, for the universal binaries pane to trim.
//
// A run queries the applications folders of the user and local domains, the desktop and
// the downloads folder for applications, frameworks and executables. A bundle is
// published (VTRLApplicationBundle) with the executables inside it that have removable
// architectures; a tool found by itself (VTRLExecutableFile) when it has at least two
// architectures and at least one of them may go. Code-signed bundles are found but never
// published. Within a bundle, only what every executable can do without may go: the
// architectures of the machine's processor family are kept when every executable holds
// one (else those of its 32/64-bit sibling family, else nothing of the bundle may go), so
// trimming never empties an executable of a bundle. A tool's removable set is not
// narrowed: the file manager refuses to remove the last architecture of a file.
//
// Items dropped on the pane are checked with universalBinariesOfApplciationAtURLs();
// nothing of that is published.
//
// Threads: runs and checks run on the serial queue; stopSearch() on the caller's thread,
// reaching them through the running query and a cancel flag they read between items. A
// check's handler runs on the main thread.
class VTRLUniversalBinariesSearchController : public VTRLPathSearchController
{
    Q_OBJECT
public:
    // The answer of a given-items check: the bundles found, or none.
    using BundleSet = VTRLObjectSet<VTRLApplicationBundle>;
    using CompletionHandler = std::function<void(const std::optional<BundleSet>& bundles)>;

    VTRLUniversalBinariesSearchController(std::shared_ptr<platform::OperationQueue> operationQueue,
                                          std::shared_ptr<VTRLIconCache> iconCache,
                                          QObject* parent = nullptr);
    // Checks that are still to be answered never are.
    ~VTRLUniversalBinariesSearchController() override;

    // Cancels the running query, tells the run and any check to end, then stops as the
    // base does; a run stopped this way withdraws what it published. A check that has not
    // answered yet never answers. When it waited, the next run or check starts afresh.
    using VTRLPathSearchController::stopSearch;
    void stopSearch(bool wait) override;

    // The executables with removable architectures anywhere beneath the folder (links and
    // aliases not followed, hidden items left out, packages entered), in walk order;
    // empty when there are none. Ends early once a stop was asked for. Virtual for tests.
    virtual QList<std::shared_ptr<VTRLExecutableFile>> thinnableApplicationsAtURL(const QUrl& url);
    // Narrows the removable architectures of the bundle's executables to what every
    // executable can do without (see above).
    void
    updateDeletableArchitecturesInApplicationBundle(const std::shared_ptr<VTRLApplicationBundle>& bundle);
    // The folders a run queries: every applications folder of the user and local domains,
    // the desktop and the downloads folder; each once, sorted.
    static QList<QUrl> searchDirectories();

    // Checks given items on the serial queue: each package or framework that is not a
    // protected system path nor code-signed and has executables with removable
    // architectures becomes a bundle as in a run. The handler receives them on the main
    // thread, or none when none qualified. A check that a stop cancels, while waiting or
    // while it runs, calls no handler: a stale or partial answer never reaches the pane.
    void universalBinariesOfApplciationAtURLs(const QList<QUrl>& urls, CompletionHandler completionHandler);

    // The base rule, and false for a code-signed bundle.
    bool shouldPublishResult(const VTRLModelObjectPtr& result) override;

    // The run (see above).
    void search() override;

private:
    // A bundle as a run or a check reports it; null when it has no executable with
    // removable architectures.
    std::shared_ptr<VTRLApplicationBundle> thinnableBundleAtURL(const QUrl& url);
    // The tool found by itself, or null when it does not qualify.
    std::shared_ptr<VTRLExecutableFile> thinnableToolAtURL(const QUrl& url) const;

    std::mutex m_queryLock; // guards m_query
    std::shared_ptr<VTRLMetadataQuery> m_query;
    std::atomic<bool> m_cancel{false};
    // Counts the stops: a check answers only when none came since it was asked for. Shared
    // with the answers on their way to the main thread, which may outlive the controller.
    std::shared_ptr<std::atomic<quint64>> m_stops = std::make_shared<std::atomic<quint64>>(0);
};
