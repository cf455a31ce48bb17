#pragma once

#include "core/model/VTRLModelObject.h"
#include "platform/bus/NotificationCenter.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

class VTRLMessageDialog;
class VTRLProgressDialog;

// Runs one batch that deletes items outright or moves them to the Trash, for every pane
// that removes files: asks for confirmation, shows progress, removes what the user may
// remove on a worker, hands what is left to the file manager once more with privileges
// allowed (one authorized run of the helper tool), and tells the caller which of the
// passed items are gone. One instance, made by the main controller at start-up
// (VTRLMainAppController::pathOperationController()).
//
// Items are a list of model objects (a VTRLPath or a subclass, whose url() is used) and
// file URLs, mixed; the list's order is the order of removal. Operation 1 deletes, 2 moves
// to the Trash; any other removes nothing.
//
// The three entries are called on the main thread and return at once; the completion, if
// any, runs later on the main thread, and only when the batch ran (a cancelled confirmation
// calls nothing). Every item is first held against the system's protection
// (VTRLBatchRemoval): an item that belongs to the system (a file an installed package owns,
// an exact system folder) is never removed, with or without privileges, and a notice
// names it once the passes have ended. When the privileged pass outlived its time-out (the
// helper tool still runs as root and may go on removing), a notice says so. The completion
// follows once the notices have been closed. Its argument is {"deletedPaths": list}: each passed item whose
// URL is gone, once per passed item (two items with equal URLs are both listed), in the order passed,
// followed by the file URL of each path the helper tool reported that no passed item has. The entries are
// virtual, so the tests of a deleting pane install a recording controller
// (VTRLMainAppController::setPathOperationController) instead of removing files.
//
// One batch at a time: a batch asked for while another one runs (its confirmation, its
// passes or the wait before its completion) is refused with the desktop's alert sound and
// calls nothing.
class VTRLPathOperationController : public QObject
{
    Q_OBJECT

public:
    using CompletionBlock = std::function<void(const QVariantMap& result)>;

    static constexpr int kDeleteOperation = 1;
    static constexpr int kMoveToTrashOperation = 2;
    // While it reads true no confirmation is asked.
    static constexpr char kDoNotAskWhenDeletingFilesKey[] = "DoNotAskWhenDeletingFiles";
    static constexpr char kDeletedPathsKey[] = "deletedPaths";
    // After the worker has ended: the completion, and the progress dialog's close.
    static constexpr int kCompletionDelayMs = 200;
    static constexpr int kCloseDelayMs = 100;

    // Constructible without a window; observes the helper tool's progress from now on.
    explicit VTRLPathOperationController(QObject* parent = nullptr);
    // Stops observing. A batch still running ends without its completion.
    ~VTRLPathOperationController() override;

    // The standard confirmation, then the batch. Its title says what happens to how many
    // items holding how much (itemsDescription()): "Move 3 items (2 MB) to the Trash?" or
    // "Delete 3 items (2 MB)?"; its message says whether they can be had back.
    virtual void performDeleteOperation(int operation, const QVariantList& withPaths,
                                        CompletionBlock completionBlock);
    // The standard confirmation with the caller's title and message (unless
    // "DoNotAskWhenDeletingFiles" reads true), then the batch; a confirmation shown stores
    // the state of its do-not-ask-again box under that key once the batch has ended. Its
    // confirm button says what happens: "Move to Trash" for a move to the Trash, else
    // "Delete".
    virtual void performDeleteOperation(int operation, const QVariantList& withPaths,
                                        const QString& messageTitle, const QString& message,
                                        CompletionBlock completionBlock);
    // The batch, once the caller's dialog (held until the batch ends) is confirmed, or at
    // once without one.
    virtual void performDeleteOperation(int operation, const QVariantList& withPaths,
                                        std::shared_ptr<VTRLMessageDialog> messageDialog,
                                        CompletionBlock completionBlock);

    // A batch is asked, running or waiting for its completion.
    bool isRunning() const { return m_running; }
    // The running batch's progress dialog, from its start until its worker has ended; null
    // otherwise.
    std::shared_ptr<VTRLProgressDialog> currentProgressDialog() const;
    // The running (or last) batch's figures: its number of items, the items removed
    // without privileges, and every URL removed (those the helper tool reported included),
    // in the order of removal.
    quint64 pathCount() const;
    quint64 deletedPathCount() const;
    QList<QUrl> deletedURLs() const;

    // The helper tool's progress (the local "VantrelCoreHelperProgressDidUpdate" with
    // "paths" and "progress"): the paths are entered as removed; during a batch's
    // privileged pass the progress dialog moves on. Any thread.
    void updateProgress(const platform::Notification& notification);

    // What the progress dialog's updates have cost on the main thread so far (benchmarks).
    struct ProgressStatistics
    {
        quint64 updates = 0;
        qint64 nanoseconds = 0;
    };
    ProgressStatistics progressStatistics() const;

    // The URL an item stands for: a path's url(), a URL itself; empty for anything else.
    static QUrl urlOfItem(const QVariant& item);
    // How many items these are and, when the size of every one is known (a path's
    // filesize), how much they hold together, an item inside another one counted with
    // that one: "6 items (12.4 MB)", "1 item (3 KB)", "3 items".
    static QString itemsDescription(const QVariantList& items);
    // The result of a batch over the passed items that removed those URLs (see above).
    static QVariantList deletedPaths(const QVariantList& items, const QList<QUrl>& removed);
    // A batch's "deletedPaths" as a search takes them: the objects passed in, and a path
    // object for each file URL of an item the privileged pass removed.
    static QList<VTRLModelObjectPtr> deletedObjects(const QVariantList& deletedPaths);

signals:
    // The worker of a batch has ended (main thread); the completion (or the notice that the
    // removal still runs) follows.
    void workerDidEnd();

private:
    // What the worker, the progress handler and the main thread share, under its lock.
    struct Shared;

    void startBatch(int operation, const QVariantList& items, std::shared_ptr<VTRLMessageDialog> dialog,
                    CompletionBlock completionBlock);
    void runBatch(int operation, const QVariantList& items, CompletionBlock completionBlock);
    // The worker: both passes over the URLs (empty ones are failures).
    static void removeItems(Shared& shared, int operation, const QList<QUrl>& urls);
    void workerEnded();
    // A notice the user reads before the completion.
    struct Notice
    {
        QString title;
        QString message;
    };
    // Shows the notices one after another, then completes.
    void tellThenComplete(QList<Notice> notices);
    // The completion with the batch's result (after the notice, when one was due), then
    // the batch's end.
    void complete();
    void endBatch();

    std::shared_ptr<Shared> m_shared;
    platform::NotificationObservation m_progressObservation;
    // The running batch: its confirmation (held until it ends), items and completion.
    std::shared_ptr<VTRLMessageDialog> m_confirmationDialog;
    QVariantList m_items;
    CompletionBlock m_completionBlock;
    bool m_running = false;
};
