#pragma once

#include "app/panes/diskspace/VTRLDiskUsageNode.h"
#include "app/panes/diskspace/VTRLDiskUsageScannerDelegate.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

// Turns folders into a disk-usage tree (VTRLDiskUsageNode), updated and laid out, on the
// thread that calls it; another thread may cancel it, and its progress goes to the
// delegate on the main thread.
//
// A scan walks each folder with platform::DirectoryWalker (hidden items included, links
// never entered, pseudo file systems never entered, names that are not UTF-8 skipped,
// unreadable folders left empty without a word), one status call per entry. Each entry
// is, in this order: a link, a file of the link's own size; a package, a file whose size
// is the sum of the sizes of everything inside it (its contents make no nodes and count
// nothing); a folder, a node; anything else, a file of its size.
//
// Sizes are the space used, as du counts it: an entry's allocated blocks (st_blocks × 512),
// a folder's own blocks included (VTRLDiskUsageNode::ownSize), so that a scanned folder's
// size is what `du -sB1` gives for it. A file of several hard links is counted once per scan
// (at its first path in byte order, or in the first folder of a several-folder scan that
// holds it); its other paths keep their nodes with no bytes. Beside it each node keeps its
// apparent size (st_size of files, summed), which the tooltip shows where it differs.
//
// A scan walks on a small pool of threads of its own, joined before the tree is updated:
// while a thread waits for work, a walk hands it a folder it meets (with the folder's node
// already in place) instead of entering it. Each node's children are added by one thread in
// walk order, so the tree, the counts and the sizes are those of a single walk. An item's
// dates come from the same status call as its size.
class VTRLDiskUsageScanner
{
public:
    VTRLDiskUsageScanner();
    // Cancels a running scan and waits for its end; reports still waiting are dropped.
    ~VTRLDiskUsageScanner();
    VTRLDiskUsageScanner(const VTRLDiskUsageScanner&) = delete;
    VTRLDiskUsageScanner& operator=(const VTRLDiskUsageScanner&) = delete;

    // The tree of the folders, owned by the caller, or none. One folder: as
    // newRootNodeWithURL. Several: a nameless root (no URL, depth 0) with one subtree per
    // folder at depth 1, also after a cancel (it then holds the folders finished before
    // it). None for no folder. Blocks the calling thread for the whole scan.
    std::unique_ptr<VTRLDiskUsageNode> newRootNodeWithURLs(const QStringList& folders,
                                                           const VTRLDiskUsageNodeDrawingOptions* options);
    // The tree of one folder, its root at depth 0; none when cancelled, or when the folder
    // is dropped (segmentation by a date and the folder's date is below 0).
    std::unique_ptr<VTRLDiskUsageNode> newRootNodeWithURL(const QString& folder,
                                                          const VTRLDiskUsageNodeDrawingOptions* options);
    // The subtree of one folder before update and layout, its node at the depth; adds the
    // sizes it finds to *fileSize. None when cancelled or dropped.
    std::unique_ptr<VTRLDiskUsageNode> newNodeWithURL(const QString& folder, quint64 depth,
                                                      const VTRLDiskUsageNodeDrawingOptions* options,
                                                      quint64* fileSize);

    // Stops a running scan and returns once it has ended (also when it ends just as the
    // wait begins); at once when none runs. Any thread but the scan's.
    void cancel();
    bool isRunning() const { return m_running.load(); }
    // Whether the current (or last) scan was asked to stop.
    bool isCancelled() const { return m_cancel.load(); }

    // Not owned; set and read on the main thread.
    VTRLDiskUsageScannerDelegate* delegate() const;
    void setDelegate(VTRLDiskUsageScannerDelegate* delegate);

    // The counts of the current (or last) scan.
    quint64 directoryScanCount() const;
    quint64 fileScanCount() const;

    // Progress: the counts grow and a report is posted to the main thread unless one is
    // waiting there already (or there is no delegate); the URLs are what the next report
    // gives. The scan calls them in batches, not per entry.
    void provideAndIncreaseDirectoryScanCount(quint64 count = 1);
    void provideAndIncreaseFileScanCount(quint64 count = 1);
    void provideDirectoryScanURL(const QString& path);
    void provideFileScanURL(const QString& path);

    // How many threads may walk the sub-folders of a scanned folder (1: a single walk).
    // Not during a scan.
    void setMaximumWalkThreads(unsigned threads);
    // Tests: where a scanned folder's own facts (its dates) come from instead of the file
    // system. Not during a scan.
    void setFolderFactsForTesting(std::function<VTRLDiskUsageItemFacts(const QString& folder)> facts);

private:
    struct Progress;

    void beginScan();
    void endScan();
    void postReport();

    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_running{false};
    std::mutex m_mutex;
    std::condition_variable m_cond;
    // Shared with the reports waiting on the main thread, which may outlive the scanner.
    std::shared_ptr<Progress> m_progress;
    // The files of several hard links whose bytes this scan has counted (device, inode).
    std::set<std::pair<quint64, quint64>> m_countedHardLinks;
    unsigned m_maximumWalkThreads;
    std::function<VTRLDiskUsageItemFacts(const QString&)> m_folderFacts;
};
