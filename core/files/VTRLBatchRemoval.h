#pragma once

#include <QList>
#include <QUrl>

#include <functional>

// The removal of one batch of items, as the batch delete runs it on its worker and
// `vantrel-probe batch-delete` runs it headless:
//   1. every item is held against the system's protection first (VTRLRemovalProtection):
//      a protected one is refused and never touched, with or without privileges;
//   2. the others are removed one by one without privileges (moved to the Trash or
//      deleted outright);
//   3. what is left goes in one authorized run to the helper tool (skipping an item whose
//      URL an earlier item of the batch removed). What that removes is known only from the
//      helper's progress notifications.
// Items that are no file URL are never removed. Blocks its thread (the authorization and
// the helper run included): never the main thread.
class VTRLBatchRemoval
{
public:
    static constexpr int kDeleteOperation = 1;
    static constexpr int kMoveToTrashOperation = 2;

    // What a run tells as it goes, on its own thread; each may be empty.
    struct Reports
    {
        // Each item the pass without privileges took, in order, and whether it removed it.
        std::function<void(const QUrl& url, bool removed)> itemPassed;
        // The privileged pass is about to begin with that many items (0: there is none).
        std::function<void(qsizetype items)> privilegedPassBegins;
    };

    struct Outcome
    {
        // The protected items, in the order passed (an item passed twice, twice).
        QList<QUrl> refused;
        // What the pass without privileges removed, in order.
        QList<QUrl> removed;
        // What was handed to the helper tool, in order.
        QList<QUrl> privileged;
        // The file manager's result of the privileged pass (VTRLFileManagerResult); Done
        // when there was none.
        int privilegedResult = 1;
    };

    // Runs the passes of the operation (kDeleteOperation, kMoveToTrashOperation; any
    // other removes nothing, and refuses nothing) over the URLs.
    static Outcome run(int operation, const QList<QUrl>& urls, const Reports& reports = {});
};
