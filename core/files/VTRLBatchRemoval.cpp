/*
 * Carries a batch through three lists: protected URLs go to `refused`, what the attempt without
 * privileges removes goes to `removed`, and the rest waits in `left` for the privileged call. Both
 * passes use the shared file manager, each inside its own transaction, and the first transaction
 * is ended before the second begins. The Outcome is filled along the way, while the Reports
 * callbacks run on the same thread.
 */
#include "core/files/VTRLBatchRemoval.h"

#include "core/files/VTRLFileManager.h"
#include "core/protection/VTRLRemovalProtection.h"

#include "platform/system/SystemLog.h"

#include <QSet>

VTRLBatchRemoval::Outcome VTRLBatchRemoval::run(int operation, const QList<QUrl>& urls,
                                                const Reports& reports)
{
    Outcome outcome;
    const bool removes = operation == kMoveToTrashOperation || operation == kDeleteOperation;
    VTRLFileManager* fileManager = VTRLFileManager::sharedInstance();

    // The system's own items leave the batch before anything is removed.
    QList<QUrl> candidates;
    if (removes) {
        VTRLRemovalProtection protection;
        for (const QUrl& url : urls) {
            if (url.isLocalFile() && protection.isProtected(url)) {
                outcome.refused.append(url);
                platform::systemLog(
                    QStringLiteral("Not removed, it belongs to the system: %1").arg(url.toLocalFile()));
            } else {
                candidates.append(url);
            }
        }
    } else {
        candidates = urls;
    }
    const QSet<QUrl> refused(outcome.refused.cbegin(), outcome.refused.cend());

    // Without privileges: what is removed leaves the list.
    QList<QUrl> left;
    QSet<QUrl> removed;
    fileManager->beginTransactionWithAuthorizationOptions(1);
    for (const QUrl& url : urls) {
        if (refused.contains(url))
            continue;
        // Stays Failed for a URL that is no local file and for an unknown operation: such an item
        // is reported as not removed, and the filter below keeps it out of the privileged pass.
        int result = VTRLFileManagerResult::Failed;
        if (removes && url.isLocalFile()) {
            result = operation == kMoveToTrashOperation ? fileManager->moveFileAtURLToTrash(url)
                                                        : fileManager->deleteItemAtURL(url);
        }
        const bool done = result == VTRLFileManagerResult::Done;
        if (done) {
            // A URL passed twice is tried twice. When the second try fails, it lands in `left` as
            // well, but its entry in this set keeps it from being handed on.
            if (!removed.contains(url))
                outcome.removed.append(url);
            removed.insert(url);
        } else {
            left.append(url);
        }
        if (reports.itemPassed)
            reports.itemPassed(url, done);
    }
    fileManager->endTransaction();

    // With privileges, what is left, in one authorized run of the helper tool.
    for (const QUrl& url : std::as_const(left)) {
        // An item whose URL another item removed is gone.
        if (removes && url.isLocalFile() && !removed.contains(url))
            outcome.privileged.append(url);
    }
    if (reports.privilegedPassBegins)
        reports.privilegedPassBegins(outcome.privileged.size());
    if (!outcome.privileged.isEmpty()) {
        fileManager->beginTransactionWithAuthorizationOptions(2);
        // The whole list goes in one call, so this single result does not tell which items went.
        outcome.privilegedResult = operation == kMoveToTrashOperation
                                       ? fileManager->moveFilesAtURLsToTrash(outcome.privileged)
                                       : fileManager->deleteItemsAtURLs(outcome.privileged);
        fileManager->endTransaction();
    }
    return outcome;
}
