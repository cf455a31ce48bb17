/*
 * Sets up the kernel extensions pane and replaces the usual deletion with one that asks first,
 * unloads each bundle and then moves it to the Trash. The confirmed work runs in the dialog's
 * completion, inside one file manager transaction, and tells the search just about the bundles
 * that really moved.
 */
#include "app/panes/lists/VTRLKernelExtensionsPaneController.h"

#include "app/dialogs/VTRLMessageDialog.h"
#include "app/kit/bindings/KitStrings.h"
#include "app/kit/drawing/ValueTransformers.h"
#include "app/panes/lists/ListPaneMembers.h"
#include "app/panes/lists/VTRLKernelExtensionVersionValueTransformer.h"
#include "app/services/stats/OrbeckStats.h"

#include "core/files/VTRLFileManager.h"
#include "core/model/VTRLPath.h"

namespace {

using KitStrings::text;

// Administrator rights are asked for once, for the whole removal.
constexpr int kAuthorizationOptions = 2;

} // namespace

VTRLKernelExtensionsPaneController::VTRLKernelExtensionsPaneController(
    QWidget* container, const VTRLPaneDescriptionPtr& description)
    : VTRLListPaneTemplate(ListPaneMembers::kernelExtensions(), container, description)
{}

// The registered name must match the string in the kernelExtensions() row, or the version column's
// transformer cannot be found by it.
void VTRLKernelExtensionsPaneController::registerValueTransformers()
{
    ValueTransformers::registerTransformer(QStringLiteral("VTRLKernelExtensionVersionValueTransformer"),
                                           &VTRLKernelExtensionVersionValueTransformer::transformedValue);
}

void VTRLKernelExtensionsPaneController::deleteSelection()
{
    const auto dialog = VTRLMessageDialog::dialog();
    dialog->setButtons(VTRLMessageDialog::kConfirmButton | VTRLMessageDialog::kDenyButton);
    dialog->setTitle(text("_KERNEL_EXTENSIONS_PANE_DELETE_KEXT_DIAOG_TITLE_"));
    dialog->setMessage(text("_KERNEL_EXTENSIONS_PANE_DELETE_KEXT_DIAOG_MESSAGE_"));
    dialog->setConfirmButtonTitle(text("_DELETE_"));
    dialog->setDenyButtonTitle(text("_CANCEL_"));
    // The privileged runs serve events while they wait: the pane may close meanwhile, so the
    // completion holds it weakly and reads what it needs of it once, before the first run.
    const QPointer<VTRLKernelExtensionsPaneController> pane(this);
    dialog->beginModalForWindow(nullptr, [pane](int result) {
        if (result != VTRLMessageDialog::kConfirmTag || !pane)
            return;
        // Copies the selection now, so later changes in the pane do not alter what is removed. The
        // search is held weakly, as it may vanish too.
        const QVariantList selected = pane->arrayController()->selectedObjects();
        const QPointer<VTRLPathSearchController> search = pane->search();
        // Counts one deletion per confirmation, before it is known whether anything moves.
        countDeletion(pane->deleteCounterKey());

        VTRLFileManager* files = VTRLFileManager::sharedInstance();
        // Each skipped item uses continue, so the loop always runs on to endTransaction() below.
        files->beginTransactionWithAuthorizationOptions(kAuthorizationOptions);
        QList<VTRLModelObjectPtr> removed;
        for (const QVariant& object : selected) {
            const VTRLModelObjectPtr result = VTRLModelObject::fromVariant(object);
            const auto path = std::dynamic_pointer_cast<VTRLPath>(result);
            if (!path)
                continue;
            const QUrl url = path->url();
            // A bundle still loaded stays where it is.
            if (files->unloadKernelExtensionWithURL(url) != VTRLFileManagerResult::Done)
                continue;
            if (files->moveFileAtURLToTrash(url) == VTRLFileManagerResult::Done)
                removed << result;
        }
        // With three bundles selected and one refusing to unload, two are reported here and the
        // third stays listed.
        if (search && !removed.isEmpty())
            search->notePathsWereDeleted(removed);
        files->endTransaction();
    });
}
