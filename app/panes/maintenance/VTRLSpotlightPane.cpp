/*
 * Lists the volumes not known to be on the network and, once the user confirms, runs mdutil as
 * root on each selected one. Control goes from execute() through the confirmation's callback to
 * rebuild(), which queues the work on the search manager's input-output queue; the worker then
 * posts back to the main queue, where the progress dialog closes and report() shows the outcome.
 * Data crosses between the threads by value: path and name strings go out, and an Outcome comes
 * back.
 */
#include "app/panes/maintenance/VTRLSpotlightPane.h"

#include "app/dialogs/VTRLMessageDialog.h"
#include "app/dialogs/VTRLProgressDialog.h"
#include "app/dialogs/VTRLResultDialog.h"
#include "app/kit/bindings/KitStrings.h"
#include "app/kit/views/VTRLButtonBar.h"
#include "app/kit/views/VTRLButtonBarButton.h"
#include "app/panes/maintenance/VTRLVolumesTableController.h"
#include "app/services/stats/OrbeckStats.h"

#include "core/files/VTRLFileManager.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "core/search/engine/VTRLPathSearchOperationQueue.h"

#include "platform/proc/MainQueue.h"
#include "platform/proc/ToolPaths.h"

namespace {

using KitStrings::text;

// "• name": a volume in the reports.
QString bulleted(const QString& name)
{
    return QChar(0x2022) + QLatin1Char(' ') + name;
}

// Plain strings read from a volume before the work is queued, so the worker never touches the
// volume object itself.
struct Target
{
    QString path;
    QString name;
};

} // namespace

VTRLSpotlightPane::VTRLSpotlightPane(QWidget* container, const VTRLPaneDescriptionPtr& description)
    : VolumeMaintenancePane(description)
{
    VTRLVolumesTableController* table = volumesTableController();
    // A volume whose network flag is unknown is treated as local and listed.
    table->setFilter([](const VTRLVolumePtr& volume) { return !volume->networkVolume().value_or(false); });
    table->setVolumesHeaderRowLabel(text("_SPOTLIGHT_PANE_REBUILD_ALL_VOLUMES_LABEL_"));
    table->setShowVolumesHeaderRow(true);

    m_rebuildButton =
        makeButton("RebuildIcon.svg", "_REBUILD_", "_TOOLTIP_REBUILD_",
                   QLatin1String(kSelectedVolumesKey) + QLatin1String(".@count"), [this] { execute(); });
    m_rebuildButton->setObjectName(QStringLiteral("rebuildButton"));
    if (buttonBar())
        buttonBar()->setButtons({m_rebuildButton});
    addViewToContainer(container);
}

void VTRLSpotlightPane::execute()
{
    // Taken once, before the dialog opens: a selection changed while the confirmation is showing
    // does not alter what gets rebuilt.
    const QList<VTRLVolumePtr> volumes = selectedVolumes();
    if (volumes.isEmpty())
        return;
    const auto confirmation = VTRLMessageDialog::dialog();
    confirmation->setButtons(VTRLMessageDialog::kConfirmButton | VTRLMessageDialog::kDenyButton);
    confirmation->setDenyButtonTitle(text("_CANCEL_"));
    confirmation->setConfirmButtonTitle(text("_REBUILD_"));
    confirmation->setTitle(text("_SPOTLIGHT_PANE_INFO_TITLE_"));
    confirmation->setMessage(text("_SPOTLIGHT_PANE_INFO_PLEASE_"));
    // The run needs nothing of the pane, which may be gone by the time it is confirmed.
    confirmation->beginModalForWindow(nullptr, [volumes](int result) {
        if (result == VTRLMessageDialog::kConfirmTag)
            rebuild(volumes);
    });
}

void VTRLSpotlightPane::rebuild(const QList<VTRLVolumePtr>& volumes)
{
    // Counts confirmed runs, one for each however many volumes it covers, and before the outcome
    // is known.
    if (OrbeckStats* stats = OrbeckStats::sharedStats())
        stats->incrementCounterForStatsKey(QLatin1String(kRebuildCountKey));
    const auto progress = VTRLProgressDialog::dialog();
    progress->setTitle(text("_SPOTLIGHT_PANE_STARTING_PROGRESS_TITLE_"));
    progress->setIndeterminate(true);

    QList<Target> targets;
    for (const VTRLVolumePtr& volume : volumes)
        targets.append({volume->url().toLocalFile(), volume->localizedFilename()});
    // The worker holds the dialog weakly: it is let go of on the main thread only.
    const std::weak_ptr<VTRLProgressDialog> weakProgress = progress;
    VTRLPathSearchControllerManager::manager()->ioOperationQueue()->addOperationWithBlock(
        [targets, weakProgress] {
            VTRLFileManager* fileManager = VTRLFileManager::sharedInstance();
            // One transaction spans all the volumes. The loop below leaves by break, not return,
            // so that endTransaction() is still reached.
            fileManager->beginTransactionWithAuthorizationOptions(VTRLFileManagerTransaction::StopAtFailure);
            const QString toolPath = platform::toolPath(platform::Tool::Mdutil);
            // Without a tool path the URL stays empty; the call is still made for each volume and
            // its result handled like any other.
            const QUrl tool = toolPath.isEmpty() ? QUrl() : QUrl::fromLocalFile(toolPath);
            Outcome outcome;
            for (const Target& target : targets) {
                // Fresh for each volume, so nothing carries over from the one before. An exit
                // status left empty compares unequal to 0, so a run that yields none is reported
                // as failed even when the result is Done.
                QString output;
                std::optional<int> exitStatus;
                // The -E option erases the volume's index, which makes the system build it anew.
                const int result = fileManager->executeFileAtURLWithAuthorization(
                    tool, {QStringLiteral("-E"), target.path}, true, &output, &exitStatus);
                // Added before the result is examined, so volumes A and B give "\n• A\n• B" even
                // if B's authorization is cancelled. That does no harm, as report() shows this
                // text only when the code is Done and nothing failed.
                outcome.text += QLatin1Char('\n') + bulleted(target.name);
                if (result == VTRLFileManagerResult::AuthorizationFailed ||
                    result == VTRLFileManagerResult::AuthorizationCancelled) {
                    // The first failed or cancelled authorization ends the run: no later
                    // volume asks for one again.
                    outcome.code = result;
                    break;
                }
                // A tool that could not start, or that says it failed, is reported; the
                // other volumes are still run.
                if (result != VTRLFileManagerResult::Done || exitStatus != 0)
                    outcome.failures << bulleted(target.name) + QLatin1Char('\n') + output.trimmed();
            }
            fileManager->endTransaction();
            platform::MainQueue::async([weakProgress, outcome] {
                // Closed before the report opens, so the two dialogs do not overlap. If the dialog
                // is already gone, the report still follows.
                if (const auto shown = weakProgress.lock())
                    shown->close();
                report(outcome);
            });
        });
    // The worker's close arrives through the main queue, so even a run that ends at once cannot
    // close the dialog before it is shown here.
    progress->beginModalForWindow(nullptr);
}

void VTRLSpotlightPane::report(const Outcome& outcome)
{
    // Failures take precedence over the code: if the tool failed on A and the authorization for B
    // was then cancelled, the dialog lists A and says nothing of the cancellation.
    if (!outcome.failures.isEmpty()) {
        const auto failed = VTRLResultDialog::dialog();
        failed->setTitle(text("_SPOTLIGHT_PANE_FAILED_DIALOG_MESSAGE_"));
        // Each entry already spans several lines, the name and then the tool's output, so a blank
        // line is needed to tell entries apart.
        failed->setResult(outcome.failures.join(QStringLiteral("\n\n")));
        failed->beginModalForWindow(nullptr);
        return;
    }
    if (outcome.code != VTRLFileManagerResult::Done)
        return;
    const auto started = VTRLMessageDialog::dialog();
    started->setButtons(VTRLMessageDialog::kConfirmButton);
    started->setTitle(text("_SPOTLIGHT_PANE_STARTED_MESSAGE_TITLE_"));
    started->setMessage(KitStrings::localizedFormat(
        QStringLiteral("_SPOTLIGHT_PANE_STARTED_MESSAGE_MESSAGE_"), {outcome.text}));
    started->setConfirmButtonTitle(text("_OK_"));
    started->beginModalForWindow(nullptr, {});
}
