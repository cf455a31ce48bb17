/*
 * Runs a diskutil action, verify or repair, on the selected volumes and shows a result. ask
 * confirms, startOperationWithAction collects the paths on the main thread and queues the run on a
 * worker, and report shows the outcome back on the main thread. The worker and the steps after it
 * hold only copies and a weak pointer to the progress dialog, not the pane, so a run goes on when
 * the pane is closed.
 */
#include "app/panes/maintenance/VolumeVerifyRepairPane.h"

#include "app/dialogs/VTRLMessageDialog.h"
#include "app/dialogs/VTRLProgressDialog.h"
#include "app/dialogs/VTRLResultDialog.h"
#include "app/kit/bindings/KitStrings.h"
#include "app/kit/views/VTRLButtonBar.h"
#include "app/kit/views/VTRLButtonBarButton.h"
#include "app/services/stats/OrbeckStats.h"

#include "core/files/VTRLFileManager.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "core/search/engine/VTRLPathSearchOperationQueue.h"

#include "platform/proc/MainQueue.h"

#include <QCoreApplication>
#include <QTimer>

#include <thread>

namespace {

using KitStrings::text;

// A message dialog with only a Close button.
void showNotice(const char* titleKey, const char* messageKey)
{
    const auto notice = VTRLMessageDialog::dialog();
    notice->setButtons(VTRLMessageDialog::kConfirmButton);
    notice->setTitle(text(titleKey));
    notice->setMessage(text(messageKey));
    notice->setConfirmButtonTitle(text("_CLOSE_"));
    notice->beginModalForWindow(nullptr, {});
}

void showResult(const char* titleKey, const QString& result)
{
    const auto dialog = VTRLResultDialog::dialog();
    dialog->setTitle(text(titleKey));
    dialog->setResult(result);
    dialog->beginModalForWindow(nullptr);
}

} // namespace

VolumeVerifyRepairPane::VolumeVerifyRepairPane(const Keys& keys, const VTRLPaneDescriptionPtr& description)
    : VolumeMaintenancePane(description), m_keys(keys)
{}

void VolumeVerifyRepairPane::addButtons()
{
    const QString count = QStringLiteral(".@count");
    m_verifyButton = makeButton("VerifyIcon.svg", "_VERIFY_", m_keys.verifyToolTip,
                                QLatin1String(kSelectedVolumesKey) + count, [this] { verify(); });
    m_verifyButton->setObjectName(QStringLiteral("verifyButton"));
    // Repair has its own key: with two volumes selected and an empty list under that key, Verify
    // is enabled and Repair is not.
    m_repairButton = makeButton("RepairIcon.svg", "_REPAIR_", m_keys.repairToolTip,
                                QLatin1String(m_keys.repairEnabledKey) + count, [this] { repair(); });
    m_repairButton->setObjectName(QStringLiteral("repairButton"));
    if (buttonBar())
        buttonBar()->setButtons({m_verifyButton, m_repairButton});
}

void VolumeVerifyRepairPane::verify()
{
    ask(m_keys.verify);
}

void VolumeVerifyRepairPane::repair()
{
    ask(m_keys.repair);
}

void VolumeVerifyRepairPane::ask(const Variant& variant)
{
    const auto confirmation = VTRLMessageDialog::dialog();
    confirmation->setButtons(VTRLMessageDialog::kConfirmButton | VTRLMessageDialog::kDenyButton);
    confirmation->setTitle(text(variant.infoTitle));
    confirmation->setMessage(text(variant.infoMessage));
    confirmation->setConfirmButtonTitle(text("_START_"));
    confirmation->setDenyButtonTitle(text("_CANCEL_"));
    // The answer comes later, when the pane may be gone, so the handler holds a guarded pointer
    // and its own copy of the variant.
    const QPointer<VolumeVerifyRepairPane> self(this);
    confirmation->beginModalForWindow(nullptr, [self, variant](int result) {
        if (result != VTRLMessageDialog::kConfirmTag)
            return;
        // A confirmed start is counted even if the pane has closed meanwhile.
        if (OrbeckStats* stats = OrbeckStats::sharedStats())
            stats->incrementCounterForStatsKey(QLatin1String(variant.counter));
        const auto progress = VTRLProgressDialog::dialog();
        progress->setTitle(text(variant.progressTitle));
        progress->setIndeterminate(true);
        // A pane closed while its confirmation was open has no selection left to run on.
        if (self)
            self->startOperationWithAction(variant, progress);
    });
}

void VolumeVerifyRepairPane::startOperationWithAction(
    const Variant& variant, const std::shared_ptr<VTRLProgressDialog>& progressSheet)
{
    // The selection is read here, after the confirmation, not when the question was asked.
    const QList<VTRLVolumePtr> volumes = selectedVolumes();
    if (volumes.isEmpty() || !progressSheet)
        return;
    QStringList paths;
    // Only path strings go to the worker, so it does not touch the volume objects. selectedVolumes
    // leaves out nulls, so each volume can be used unchecked.
    for (const VTRLVolumePtr& volume : volumes)
        paths << volume->url().toLocalFile();
    const Delays wait = delays();
    // The worker holds the dialog weakly: it is let go of on the main thread only. Until
    // it shows, the queued show holds it; from then on it holds itself.
    const std::weak_ptr<VTRLProgressDialog> weakProgress = progressSheet;
    // Runs once control is back in the event loop, after the operation below has been queued. The
    // application is the context object, so closing the pane does not cancel it.
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [progressSheet] { progressSheet->beginModalForWindow(nullptr); });
    VTRLPathSearchControllerManager::manager()->ioOperationQueue()->addOperationWithBlock([variant, paths,
                                                                                           wait,
                                                                                           weakProgress] {
        if (wait.beforeRun.count() > 0)
            std::this_thread::sleep_for(wait.beforeRun);
        VTRLFileManager* fileManager = VTRLFileManager::sharedInstance();
        const std::shared_ptr<VTRLFileManagerTransaction> transaction =
            fileManager->beginTransactionWithAuthorizationOptions(VTRLFileManagerTransaction::StopAtFailure);
        Outcome outcome;
        for (const QString& path : paths) {
            outcome.output.clear();
            outcome.exitStatus.reset();
            outcome.code = fileManager->executeDiskutilWithArguments({QLatin1String(variant.action), path},
                                                                     &outcome.output, &outcome.exitStatus);
        }
        // Taken before the transaction ends; without a transaction the list stays empty.
        if (transaction)
            outcome.errors = transaction->errors();
        fileManager->endTransaction();
        platform::MainQueue::async([variant, wait, weakProgress, outcome] {
            // The report timer starts only after the close step: with toClose at 500 ms and
            // toReport at 200 ms, the result would show about 700 ms after this block starts.
            QTimer::singleShot(wait.toClose, QCoreApplication::instance(),
                               [variant, wait, weakProgress, outcome] {
                                   if (const auto shown = weakProgress.lock())
                                       shown->close();
                                   QTimer::singleShot(wait.toReport, QCoreApplication::instance(),
                                                      [variant, outcome] { report(variant, outcome); });
                               });
        });
    });
}

QString VolumeVerifyRepairPane::errorsText(const QList<VTRLFileManagerError>& errors)
{
    QStringList texts;
    // The three-argument arg() fills all places in one pass, so a file name containing %2 is kept
    // as it is. An empty list gives an empty string, which report tests for.
    for (const VTRLFileManagerError& error : errors)
        texts << QStringLiteral("%1:\n%2\n%3").arg(error.file(), error.description(), error.reason());
    return texts.join(QStringLiteral("\n\n"));
}

void VolumeVerifyRepairPane::report(const Variant& variant, const Outcome& outcome)
{
    if (outcome.code == VTRLFileManagerResult::Done) {
        // Done alone is not success: exitStatus must also hold 0. An unset status compares unequal
        // to 0 and takes the failure path, as does a status of 1, where non-empty output comes
        // first and the errors follow after a blank line.
        if (outcome.exitStatus == 0) {
            showNotice("_SUCCESS_", variant.successMessage);
            return;
        }
        // The tool ran and says it failed: its own words, then what the run recorded.
        QStringList parts;
        if (const QString output = outcome.output.trimmed(); !output.isEmpty())
            parts << output;
        if (const QString errors = errorsText(outcome.errors); !errors.isEmpty())
            parts << errors;
        showResult(variant.failureTitle, parts.join(QStringLiteral("\n\n")));
        return;
    }
    if (outcome.code == VTRLFileManagerResult::AuthorizationFailed) {
        showNotice("_AUTHORIZATION_ERROR_", variant.authorizationMessage);
        return;
    }
    // Any other code is shown with the recorded errors alone; the tool's output is left out.
    showResult(variant.failureTitle, errorsText(outcome.errors));
}
