#include "app/operations/VTRLPathOperationController.h"

#include "app/dialogs/VTRLMessageDialog.h"
#include "app/dialogs/VTRLProgressDialog.h"
#include "app/kit/bindings/KitStrings.h"
#include "core/files/VTRLBatchRemoval.h"
#include "core/files/VTRLFileManager.h"
#include "core/files/VTRLHelperProgressRelay.h"
#include "core/model/VTRLModelObject.h"
#include "core/model/VTRLPath.h"
#include "core/support/VTRLLanguageAuxiliaries.h"
#include "platform/plist/UserDefaults.h"
#include "platform/proc/MainQueue.h"
#include "platform/proc/ThreadSanitizer.h"
#include "platform/widgets/Workspace.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocale>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace {

static_assert(VTRLPathOperationController::kDeleteOperation == VTRLBatchRemoval::kDeleteOperation &&
              VTRLPathOperationController::kMoveToTrashOperation == VTRLBatchRemoval::kMoveToTrashOperation);

// Stands for the global thread pool's queue in hand-overs (ThreadSanitizer.h).
const char kWorkerChannel = 0;

constexpr char kMoveItemsTitleKey[] = "_PATH_OPERATION_CONTROLLER_MOVE_ITEMS_TO_TRASH_LABEL_";
constexpr char kDeleteItemsTitleKey[] = "_PATH_OPERATION_CONTROLLER_DELETE_ITEMS_LABEL_";
constexpr char kDeleteMessageKey[] = "_PARH_OPERATION_CONTROLLER_DELETE_MESSAGE";
constexpr char kMoveItemsMessageKey[] = "_PATH_OPERATION_CONTROLLER_MOVE_ITEMS_TO_TRASH_MESSAGE_";
constexpr char kDoNotAskKey[] = "_PATH_OPERATION_CONTROLLER_DO_NOT_ASK_AGAING_LABEL_";
constexpr char kDeleteButtonKey[] = "_DELETE_";
constexpr char kMoveToTrashButtonKey[] = "_MOVE_TO_TRASH_";
constexpr char kOneItemKey[] = "_PATH_OPERATION_CONTROLLER_ONE_ITEM_";
constexpr char kItemsFormatKey[] = "_PATH_OPERATION_CONTROLLER_ITEMS_FORMAT_";
constexpr char kItemsWithSizeFormatKey[] = "_PATH_OPERATION_CONTROLLER_ITEMS_WITH_SIZE_FORMAT_";
constexpr char kCancelButtonKey[] = "_CANCEL_";
constexpr char kDeletingFilesTitleKey[] = "_PARH_OPERATION_CONTROLLER_DELETING_FILES_LABEL";
constexpr char kStillRunningTitleKey[] = "_PATH_OPERATION_CONTROLLER_STILL_RUNNING_LABEL_";
constexpr char kProtectedTitleKey[] = "_PATH_OPERATION_CONTROLLER_PROTECTED_LABEL_";
constexpr char kProtectedMessageKey[] = "_PATH_OPERATION_CONTROLLER_PROTECTED_MESSAGE_";
// The protected items a notice names; more are counted.
constexpr qsizetype kNamedProtectedItems = 5;
constexpr char kOKButtonKey[] = "_OK_";
// The shortest time between two updates of the progress dialog.
constexpr std::chrono::milliseconds kProgressUpdateInterval{40};

using KitStrings::text;

// The progress line: removed of all.
QString progressLine(quint64 done, quint64 all)
{
    return QStringLiteral("%1 / %2").arg(done).arg(all);
}

// Names the protected items that stayed: their paths, one a line, the first few of them.
QString protectedItemsMessage(const QList<QUrl>& refused)
{
    QStringList lines;
    for (const QUrl& url : refused.mid(0, kNamedProtectedItems))
        lines << url.toLocalFile();
    if (refused.size() > kNamedProtectedItems)
        lines << QStringLiteral("… (%1 more)").arg(refused.size() - kNamedProtectedItems);
    return KitStrings::localizedFormat(QLatin1String(kProtectedMessageKey), {lines.join(u'\n')});
}

} // namespace

struct VTRLPathOperationController::Shared : std::enable_shared_from_this<Shared>
{
    mutable std::mutex lock; // guards everything below
    // Removed URLs, in the order of removal, each once.
    QList<QUrl> deletedURLs;
    QSet<QUrl> deletedSet;
    quint64 pathCount = 0;
    quint64 deletedPathCount = 0;
    // The worker has ended.
    bool done = true;
    std::shared_ptr<VTRLProgressDialog> currentProgressDialog;
    // The running batch's dialog, for updates that reach the main thread after the worker
    // has ended; and what it is to show next (it never goes back).
    QPointer<VTRLProgressDialog> progressDialog;
    quint64 progressValue = 0;
    bool updateQueued = false;
    std::chrono::steady_clock::time_point lastUpdate;
    // The privileged pass has begun, after this many items went without privileges.
    bool privilegedPass = false;
    quint64 privilegedBase = 0;
    // The privileged pass outlived its time-out: the helper tool may still be removing.
    bool stillRunning = false;
    // The items that were not removed as they belong to the system, in the order passed.
    QList<QUrl> refusedURLs;
    VTRLPathOperationController::ProgressStatistics statistics;

    void enter(const QUrl& url)
    {
        if (!deletedSet.contains(url)) {
            deletedSet.insert(url);
            deletedURLs.append(url);
        }
    }

    // Moves the progress to `value` (when that is further) and has the main thread show it.
    // At most one update waits at a time and shows the latest value when it runs; a new one
    // is handed over only a while after the last (the dialog repaints at each), except for
    // the last item and when forced (the worker's end). Lock held.
    void advance(quint64 value, const std::shared_ptr<Shared>& self, bool force = false)
    {
        progressValue = std::max(progressValue, std::min(value, pathCount));
        if (updateQueued || !progressDialog)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (!force && progressValue < pathCount && now - lastUpdate < kProgressUpdateInterval)
            return;
        lastUpdate = now;
        updateQueued = true;
        platform::MainQueue::async([self, dialog = progressDialog] {
            QElapsedTimer timer;
            timer.start();
            quint64 value = 0;
            quint64 all = 0;
            {
                const std::lock_guard guard(self->lock);
                self->updateQueued = false;
                value = self->progressValue;
                all = self->pathCount;
            }
            if (dialog) {
                dialog->setValue(double(value));
                dialog->setInfo(progressLine(value, all));
            }
            const std::lock_guard guard(self->lock);
            ++self->statistics.updates;
            self->statistics.nanoseconds += timer.nsecsElapsed();
        });
    }
};

VTRLPathOperationController::VTRLPathOperationController(QObject* parent)
    : QObject(parent), m_shared(std::make_shared<Shared>())
{
    m_progressObservation = platform::NotificationObservation(
        QString::fromLatin1(VTRLHelperProgressRelay::kNotificationName), nullptr,
        [this](const platform::Notification& notification) { updateProgress(notification); });
}

VTRLPathOperationController::~VTRLPathOperationController()
{
    m_progressObservation.reset();
}

std::shared_ptr<VTRLProgressDialog> VTRLPathOperationController::currentProgressDialog() const
{
    const std::lock_guard guard(m_shared->lock);
    return m_shared->currentProgressDialog;
}

quint64 VTRLPathOperationController::pathCount() const
{
    const std::lock_guard guard(m_shared->lock);
    return m_shared->pathCount;
}

quint64 VTRLPathOperationController::deletedPathCount() const
{
    const std::lock_guard guard(m_shared->lock);
    return m_shared->deletedPathCount;
}

QList<QUrl> VTRLPathOperationController::deletedURLs() const
{
    const std::lock_guard guard(m_shared->lock);
    return m_shared->deletedURLs;
}

VTRLPathOperationController::ProgressStatistics VTRLPathOperationController::progressStatistics() const
{
    const std::lock_guard guard(m_shared->lock);
    return m_shared->statistics;
}

QUrl VTRLPathOperationController::urlOfItem(const QVariant& item)
{
    if (item.metaType() == QMetaType::fromType<QUrl>())
        return item.toUrl();
    if (const auto path = std::dynamic_pointer_cast<VTRLPath>(VTRLModelObject::fromVariant(item)))
        return path->url();
    return {};
}

QString VTRLPathOperationController::itemsDescription(const QVariantList& items)
{
    const QString count = items.size() == 1
                              ? text(kOneItemKey)
                              : KitStrings::localizedFormat(QLatin1String(kItemsFormatKey),
                                                            {QLocale().toString(qlonglong(items.size()))});
    // What each item holds, the items that lie inside another one left out.
    QSet<QString> paths;
    for (const QVariant& item : items) {
        const QUrl url = urlOfItem(item);
        if (url.isLocalFile())
            paths.insert(QDir::cleanPath(url.toLocalFile()));
    }
    quint64 bytes = 0;
    for (const QVariant& item : items) {
        const QUrl url = urlOfItem(item);
        const auto path = std::dynamic_pointer_cast<VTRLPath>(VTRLModelObject::fromVariant(item));
        if (!url.isLocalFile())
            return count;
        QString above = QDir::cleanPath(url.toLocalFile());
        bool inside = false;
        while (!inside && above.size() > 1) {
            above = above.section(u'/', 0, -2);
            if (above.isEmpty())
                above = QStringLiteral("/");
            inside = paths.contains(above);
        }
        if (inside)
            continue;
        const std::optional<quint64> size = path ? path->filesize() : std::nullopt;
        if (!size)
            return count;
        bytes += *size;
    }
    if (items.isEmpty())
        return count;
    return KitStrings::localizedFormat(QLatin1String(kItemsWithSizeFormatKey),
                                       {count, VTRLLanguageAuxiliaries::localizedSizeString(bytes)});
}

QList<VTRLModelObjectPtr> VTRLPathOperationController::deletedObjects(const QVariantList& deletedPaths)
{
    QList<VTRLModelObjectPtr> objects;
    for (const QVariant& entry : deletedPaths) {
        if (VTRLModelObjectPtr object = VTRLModelObject::fromVariant(entry)) {
            objects.append(object);
        } else if (entry.typeId() == QMetaType::QUrl) {
            auto path = std::make_shared<VTRLPath>();
            path->setURL(entry.toUrl());
            objects.append(path);
        }
    }
    return objects;
}

QVariantList VTRLPathOperationController::deletedPaths(const QVariantList& items, const QList<QUrl>& removed)
{
    const QSet<QUrl> gone(removed.begin(), removed.end());
    QVariantList result;
    QSet<QUrl> matched;
    QSet<const VTRLModelObject*> seenObjects;
    QSet<QUrl> seenURLs;
    for (const QVariant& item : items) {
        const QUrl url = urlOfItem(item);
        if (url.isEmpty() || !gone.contains(url))
            continue;
        // Each passed item once: the same object, or the same URL, passed twice counts once.
        if (item.metaType() == QMetaType::fromType<QUrl>()) {
            if (seenURLs.contains(url))
                continue;
            seenURLs.insert(url);
        } else {
            const VTRLModelObject* object = VTRLModelObject::fromVariant(item).get();
            if (seenObjects.contains(object))
                continue;
            seenObjects.insert(object);
        }
        matched.insert(url);
        result.append(item);
    }
    for (const QUrl& url : removed) {
        if (!matched.contains(url))
            result.append(url);
    }
    return result;
}

// ---- The entries -----------------------------------------------------------------------

void VTRLPathOperationController::performDeleteOperation(int operation, const QVariantList& withPaths,
                                                         CompletionBlock completionBlock)
{
    // Each operation says what it does: a move to the Trash can be undone, an outright
    // delete cannot.
    const bool toTrash = operation == kMoveToTrashOperation;
    const QString title = KitStrings::localizedFormat(
        QLatin1String(toTrash ? kMoveItemsTitleKey : kDeleteItemsTitleKey), {itemsDescription(withPaths)});
    performDeleteOperation(operation, withPaths, title,
                           text(toTrash ? kMoveItemsMessageKey : kDeleteMessageKey),
                           std::move(completionBlock));
}

void VTRLPathOperationController::performDeleteOperation(int operation, const QVariantList& withPaths,
                                                         const QString& messageTitle, const QString& message,
                                                         CompletionBlock completionBlock)
{
    const QString key = QString::fromLatin1(kDoNotAskWhenDeletingFilesKey);
    std::shared_ptr<VTRLMessageDialog> dialog;
    if (!platform::UserDefaults::standard().boolValue(key)) {
        dialog = VTRLMessageDialog::dialog();
        dialog->setTitle(messageTitle);
        dialog->setMessage(message);
        dialog->setShowCheckBox(true);
        dialog->setCheckBoxState(0);
        dialog->setCheckBoxTitle(text(kDoNotAskKey));
        dialog->setConfirmButtonTitle(
            text(operation == kMoveToTrashOperation ? kMoveToTrashButtonKey : kDeleteButtonKey));
        dialog->setDenyButtonTitle(text(kCancelButtonKey));
    }
    // The choice is stored only once a confirmed batch has ended. The batch holds the dialog
    // until then; the dialog holds its handler, and with it this wrapper.
    auto wrapper = [shown = std::weak_ptr<VTRLMessageDialog>(dialog), key,
                    completionBlock = std::move(completionBlock)](const QVariantMap& result) {
        if (const auto dialog = shown.lock())
            platform::UserDefaults::standard().setValue(key, dialog->checkBoxState() == 1 ? 1 : 0);
        if (completionBlock)
            completionBlock(result);
    };
    performDeleteOperation(operation, withPaths, dialog, std::move(wrapper));
}

void VTRLPathOperationController::performDeleteOperation(int operation, const QVariantList& withPaths,
                                                         std::shared_ptr<VTRLMessageDialog> messageDialog,
                                                         CompletionBlock completionBlock)
{
    // Qt's modal loops still run timers and queued calls: a second batch would reset the
    // running one's figures under its worker.
    if (m_running) {
        platform::Workspace::beep();
        return;
    }
    startBatch(operation, withPaths, std::move(messageDialog), std::move(completionBlock));
}

// ---- The batch ---------------------------------------------------------------------------

void VTRLPathOperationController::startBatch(int operation, const QVariantList& items,
                                             std::shared_ptr<VTRLMessageDialog> dialog,
                                             CompletionBlock completionBlock)
{
    m_running = true;
    {
        const std::lock_guard guard(m_shared->lock);
        m_shared->deletedURLs.clear();
        m_shared->deletedSet.clear();
        m_shared->pathCount = quint64(items.size());
        m_shared->deletedPathCount = 0;
        m_shared->progressValue = 0;
        m_shared->privilegedPass = false;
        m_shared->privilegedBase = 0;
        m_shared->stillRunning = false;
        m_shared->refusedURLs.clear();
        m_shared->progressDialog.clear();
    }
    if (!dialog) {
        runBatch(operation, items, std::move(completionBlock));
        return;
    }
    m_confirmationDialog = dialog;
    // Shown on the next pass, so that the entry returns at once.
    QTimer::singleShot(
        0, this, [this, dialog, operation, items, completionBlock = std::move(completionBlock)] {
            QPointer<VTRLPathOperationController> self(this);
            dialog->beginModalForWindow(nullptr, [self, operation, items, completionBlock](int result) {
                if (!self)
                    return;
                if (result == VTRLMessageDialog::kConfirmTag)
                    self->runBatch(operation, items, completionBlock);
                else
                    self->endBatch();
            });
        });
}

void VTRLPathOperationController::runBatch(int operation, const QVariantList& items,
                                           CompletionBlock completionBlock)
{
    m_items = items;
    m_completionBlock = std::move(completionBlock);
    const quint64 count = quint64(items.size());
    auto progress = VTRLProgressDialog::dialog();
    progress->setTitle(text(kDeletingFilesTitleKey));
    progress->setMaxValue(double(count));
    progress->setValue(0);
    progress->setInfo(progressLine(0, count));
    {
        const std::lock_guard guard(m_shared->lock);
        m_shared->currentProgressDialog = progress;
        m_shared->progressDialog = progress.get();
        m_shared->done = false;
    }

    // The URLs are read here, on the main thread, where the panes change their objects.
    QList<QUrl> urls;
    urls.reserve(items.size());
    for (const QVariant& item : items)
        urls.append(urlOfItem(item));

    std::function<void()> work = [shared = m_shared, operation, urls,
                                  self = QPointer<VTRLPathOperationController>(this)] {
        platform::ThreadSanitizer::takeOver(&kWorkerChannel);
        removeItems(*shared, operation, urls);
        platform::MainQueue::async([self, shared] {
            if (self) {
                self->workerEnded();
                return;
            }
            // The controller is gone: nothing to report to, only the dialog to close.
            std::shared_ptr<VTRLProgressDialog> dialog;
            {
                const std::lock_guard guard(shared->lock);
                dialog = std::move(shared->currentProgressDialog);
            }
            if (dialog)
                dialog->close();
        });
    };
    platform::ThreadSanitizer::handOver(&kWorkerChannel); // once the work and what it holds are whole
    QThreadPool::globalInstance()->start(std::move(work));

    // The dialog runs its modal loop until it is closed: shown on a later pass. When the
    // worker has already ended, its close is due as well (a dialog closed before its show
    // never shows).
    QTimer::singleShot(0, this, [progress] { progress->beginModalForWindow(nullptr); });
    const std::lock_guard guard(m_shared->lock);
    if (m_shared->done) {
        QTimer::singleShot(kCloseDelayMs, this, [progress] { progress->close(); });
        m_shared->currentProgressDialog.reset();
    }
}

void VTRLPathOperationController::removeItems(Shared& shared, int operation, const QList<QUrl>& urls)
{
    const std::shared_ptr<Shared> self = shared.shared_from_this();
    VTRLBatchRemoval::Reports reports;
    reports.itemPassed = [&](const QUrl& url, bool removed) {
        const std::lock_guard guard(shared.lock);
        if (removed) {
            shared.enter(url);
            ++shared.deletedPathCount;
        }
        shared.advance(shared.deletedPathCount, self);
    };
    // What the helper tool removes arrives through its progress notifications only.
    reports.privilegedPassBegins = [&](qsizetype items) {
        const std::lock_guard guard(shared.lock);
        shared.privilegedPass = items > 0;
        shared.privilegedBase = shared.deletedPathCount;
    };
    const VTRLBatchRemoval::Outcome outcome = VTRLBatchRemoval::run(operation, urls, reports);

    const std::lock_guard guard(shared.lock);
    shared.stillRunning = outcome.privilegedResult == VTRLFileManagerResult::StillRunning;
    shared.refusedURLs = outcome.refused;
    // The dialog shows where the passes ended.
    shared.advance(shared.deletedPathCount, self, true);
    shared.done = true;
}

void VTRLPathOperationController::workerEnded()
{
    // Before the delays below start: what follows is due that long after this signal.
    emit workerDidEnd();
    std::shared_ptr<VTRLProgressDialog> progress;
    {
        const std::lock_guard guard(m_shared->lock);
        progress = std::move(m_shared->currentProgressDialog);
    }
    if (progress)
        QTimer::singleShot(kCloseDelayMs, this, [progress] { progress->close(); });
    bool stillRunning = false;
    QList<QUrl> refused;
    {
        const std::lock_guard guard(m_shared->lock);
        stillRunning = m_shared->stillRunning;
        refused = m_shared->refusedURLs;
    }
    QList<Notice> notices;
    if (!refused.isEmpty())
        notices.append({text(kProtectedTitleKey), protectedItemsMessage(refused)});
    // The items the helper tool removes from now on are not known to be gone: the user
    // learns that the removal goes on rather than that it ended.
    if (stillRunning)
        notices.append({text(kStillRunningTitleKey),
                        VTRLFileManagerError::reasonForCode(VTRLFileManagerResult::StillRunning)});
    if (!m_completionBlock && notices.isEmpty()) {
        endBatch();
        return;
    }
    QTimer::singleShot(kCompletionDelayMs, this, [this, notices] { tellThenComplete(notices); });
}

void VTRLPathOperationController::tellThenComplete(QList<Notice> notices)
{
    if (notices.isEmpty()) {
        complete();
        return;
    }
    // The batch ends once every notice has been read.
    const Notice next = notices.takeFirst();
    auto notice = VTRLMessageDialog::dialog();
    notice->setButtons(VTRLMessageDialog::kConfirmButton);
    notice->setConfirmButtonTitle(text(kOKButtonKey));
    notice->setTitle(next.title);
    notice->setMessage(next.message);
    notice->beginModalForWindow(nullptr, [self = QPointer<VTRLPathOperationController>(this), notices](int) {
        if (self)
            self->tellThenComplete(notices);
    });
}

void VTRLPathOperationController::complete()
{
    if (!m_completionBlock) {
        endBatch();
        return;
    }
    const QVariantMap result{{QString::fromLatin1(kDeletedPathsKey), deletedPaths(m_items, deletedURLs())}};
    CompletionBlock completionBlock = std::move(m_completionBlock);
    // Alive until the caller has heard: the standard wrapper reads its box.
    const std::shared_ptr<VTRLMessageDialog> confirmation = m_confirmationDialog;
    // Over before the caller hears of it, so that it may start the next batch.
    endBatch();
    completionBlock(result);
}

void VTRLPathOperationController::endBatch()
{
    m_confirmationDialog.reset();
    m_items.clear();
    m_completionBlock = nullptr;
    m_running = false;
    const std::lock_guard guard(m_shared->lock);
    m_shared->privilegedPass = false;
}

// ---- The helper tool's progress ------------------------------------------------------------

void VTRLPathOperationController::updateProgress(const platform::Notification& notification)
{
    const QStringList paths = notification.userInfo.value(QStringLiteral("paths")).toStringList();
    bool known = false;
    const quint64 position = notification.userInfo.value(QStringLiteral("progress")).toULongLong(&known);
    const std::lock_guard guard(m_shared->lock);
    for (const QString& path : paths) {
        if (!path.isEmpty())
            m_shared->enter(QUrl::fromLocalFile(path));
    }
    // Position i of the helper's run after k items without privileges: k + i + 1 of n.
    if (known && m_shared->privilegedPass)
        m_shared->advance(m_shared->privilegedBase + position + 1, m_shared);
}
