/*
 * Carries URLs that arrive from outside the panes to the pane that opens them. A request passes
 * through mountURLs(), a short timer and a wait for open dialogs to close; the routing then either
 * selects a pane directly or schedules the selection dialog. m_dialogOpen links the ends of that
 * path: it is set when the dialog is scheduled, cleared in its completion, and makes mountURLs()
 * refuse requests in between. The queries about a list of URLs hand over to MountRules and change
 * nothing here.
 */
#include "app/shell/launch/VTRLMountController.h"

#include "app/dialogs/VTRLDialog.h"
#include "app/dialogs/VTRLOpenDialogCount.h"
#include "app/shell/dialogs/VTRLPaneSelectionDialog.h"
#include "app/shell/launch/VTRLMainAppController.h"
#include "app/shell/pane/VTRLPaneSelectionController.h"
#include "app/shell/window/VTRLMainWindow.h"
#include "core/protection/VTRLBundleProtectionManager.h"
#include "core/protection/VTRLPathProtectionRevisor.h"
#include "platform/widgets/Workspace.h"

#include <QHash>
#include <QPointer>
#include <QTimer>

VTRLMountController::VTRLMountController(QObject* parent) : QObject(parent) {}

MountRules::Protection VTRLMountController::protection() const
{
    if (m_protection)
        return *m_protection;
    // The revisor is looked up afresh for each request, so its rules take over as soon as it
    // exists. Until then the second function stays empty, which MountRules::qualifies() reads as
    // not protected.
    if (VTRLPathProtectionRevisor* revisor = VTRLPathProtectionRevisor::revisor())
        return MountRules::revisorProtection(*revisor);
    // Before the searches made the revisor: signing is read from the bundle itself.
    return {[](const QUrl& url) { return VTRLBundleProtectionManager().isCodeSignedBundleAtURL(url); }, {}};
}

VTRLMountController::Panes VTRLMountController::panes() const
{
    if (m_panes)
        return *m_panes;
    // The main controller is looked up when a function runs, not when the struct is made, since
    // the dialog's completion may run much later. Without one, a lookup gives a null description
    // and a selection does nothing.
    auto controller = [] {
        VTRLMainAppController* main = VTRLMainAppController::mainAppController();
        return main ? main->paneSelectionController() : nullptr;
    };
    return {[controller](const QString& path) {
                VTRLPaneSelectionController* panes = controller();
                return panes ? panes->paneDescriptionForPath(path) : VTRLPaneDescriptionPtr();
            },
            [controller](const QString& path, const QVariant& item) {
                if (VTRLPaneSelectionController* panes = controller())
                    panes->selectPaneForPath(path, item);
            }};
}

QMap<QString, int> VTRLMountController::UTIsOfURLs(const QList<QUrl>& urls) const
{
    return MountRules::census(urls);
}

bool VTRLMountController::archiveMounted(const QList<QUrl>& urls) const
{
    return MountRules::isArchive(urls);
}

bool VTRLMountController::canMountURLs(const QList<QUrl>& urls) const
{
    return MountRules::canMount(urls, protection());
}

void VTRLMountController::mountURLs(const QList<QUrl>& urls)
{
    if (m_dialogOpen) {
        platform::Workspace::beep();
        VTRLMainAppController* controller = VTRLMainAppController::mainAppController();
        platform::Workspace::requestUserAttention(controller ? controller->mainWindow() : nullptr);
        return;
    }
    // The list is captured by value because the caller's may be gone when the timer fires. With
    // `this` as context, the call is dropped if the controller is destroyed first.
    QTimer::singleShot(kMountDelayMs, this, [this, urls] { routeWhenNoDialogIsOpen(urls); });
}

void VTRLMountController::routeWhenNoDialogIsOpen(const QList<QUrl>& urls)
{
    // Qt's nested loops keep timers running under a dialog: the routing waits for the last
    // dialog to close, and runs on the pass after, as it would after a modal run.
    if (VTRLDialog::openDialogCount() > 0) {
        // The connection serves once. The zero timer then re-enters this method, which counts the
        // dialogs again and waits anew if another has opened meanwhile.
        connect(
            VTRLOpenDialogCount::shared(), &VTRLOpenDialogCount::droppedToZero, this,
            [this, urls] { QTimer::singleShot(0, this, [this, urls] { routeWhenNoDialogIsOpen(urls); }); },
            Qt::SingleShotConnection);
        return;
    }
    delayedMountURLs(urls);
}

void VTRLMountController::delayedMountURLs(const QList<QUrl>& urls)
{
    const MountRules::Route route = MountRules::route(urls, protection());
    if (route.targets.isEmpty())
        return;
    const Panes panes = this->panes();
    if (route.targets.size() == 1) {
        panes.selectPaneForPath(route.targets.first(), route.item);
        return;
    }
    // Descriptions are told apart by their pointers (their equality is not symmetric).
    QList<VTRLPaneDescriptionPtr> descriptions;
    QHash<const VTRLPaneDescription*, QString> paths;
    for (const QString& path : route.targets) {
        VTRLPaneDescriptionPtr description = panes.descriptionForPath(path);
        // Paths that share a description are offered once, under the first of them; a path without
        // a description is left out.
        if (!description || paths.contains(description.get()))
            continue;
        descriptions.append(description);
        paths.insert(description.get(), path);
    }
    // A single description left here still goes through the dialog: opening at once depends on the
    // number of targets, not of descriptions.
    if (descriptions.isEmpty())
        return;
    // Set before the delay and not when the dialog appears, so that mountURLs() also refuses what
    // arrives during those 100 ms.
    m_dialogOpen = true;
    const QVariant item = route.item;
    QTimer::singleShot(kDialogDelayMs, this, [this, descriptions, paths, item, panes] {
        auto dialog = VTRLPaneSelectionDialog::dialog();
        dialog->setPaneDescriptions(descriptions);
        QPointer<VTRLMountController> guard(this);
        dialog->beginModalForWindow(nullptr,
                                    [guard, paths, item, panes](const VTRLPaneDescriptionPtr& chosen) {
                                        if (!guard)
                                            return;
                                        // The flag falls before the pane is selected, so a request
                                        // made during the selection is accepted. A null choice
                                        // only clears the flag.
                                        guard->m_dialogOpen = false;
                                        if (chosen)
                                            panes.selectPaneForPath(paths.value(chosen.get()), item);
                                    });
    });
}
