/*
 * Sets up the shared verify-and-repair pane for file permissions by handing the base class a table
 * of text and counter keys, a volume filter and the run delays. The constructor adds the buttons
 * and the view at once, while a timer sets the filter later. The delays come from a process-wide
 * override when a test has set one, else from the class's own constants.
 */
#include "app/panes/maintenance/VTRLPermissionsPane.h"

#include "app/panes/maintenance/VTRLVolumesTableController.h"

#include <QTimer>

namespace {

std::optional<VolumeVerifyRepairPane::Delays> g_testDelays;

} // namespace

// Filled by position, so the order must follow the members of Keys: the verify texts, the repair
// texts, the two tooltips, then the selection key.
const VolumeVerifyRepairPane::Keys VTRLPermissionsPane::kKeys = {
    {"verifyPermissions", "_PERMISSIONS_PANE_VERIFY_INFO_DIALOG_TITLE_",
     "_PERMISSIONS_PANE_VERIFY_INFO_DIALOG_MESSAGE_", "permissionsVerifyCount",
     "_PERMISSIONS_PANE_VERIFY_PROGRESS_DIALOG_TITLE_", "_PERMISSIONS_PANE_VERIFY_SUCCESS_DIALOG_MESSAGE_",
     "_PERMISSIONS_PANE_VERIFY_AUTHORIZATION_FAILED_DIALOG_MESSAGE_",
     "_PERMISSIONS_PANE_VERIFY_FAILED_DIALOG_MESSAGE_"},
    {"repairPermissions", "_PERMISSIONS_PANE_REPAIR_INFO_DIALOG_TITLE_",
     "_PERMISSIONS_PANE_REPAIR_INFO_DIALOG_MESSAGE_", "permissionsRepairCount",
     "_PERMISSIONS_PANE_REPAIR_PROGRESS_DIALOG_TITLE_", "_PERMISSIONS_PANE_REPAIR_SUCCESS_DIALOG_MESSAGE_",
     "_PERMISSIONS_PANE_REPAIR_AUTHORIZATION_FAILED_DIALOG_MESSAGE_",
     "_PERMISSIONS_PANE_REPAIR_FAILED_DIALOG_MESSAGE_"},
    "_PERMISSIONS_PANE_VERIFY_TOOLTIP_",
    "_PERMISSIONS_PANE_REPAIR_TOOLTIP_",
    VolumeMaintenancePane::kSelectedVolumesKey,
};

VTRLPermissionsPane::VTRLPermissionsPane(QWidget* container, const VTRLPaneDescriptionPtr& description)
    : VolumeVerifyRepairPane(kKeys, description)
{
    // Set on a later pass of the loop: the first list comes a moment after the pane shows.
    QTimer::singleShot(kFilterDelay, this, [this] {
        // The pane is the timer's context object, so if it is destroyed within the delay this
        // never runs and the captured pointer is not used.
        volumesTableController()->setFilter([](const VTRLVolumePtr& volume) {
            // Unknown flags count as false: a volume needs a known blessed or active flag to be
            // listed, but an unknown network flag does not exclude it.
            return (volume->blessed().value_or(false) || volume->activeSystemVolume().value_or(false)) &&
                   !volume->networkVolume().value_or(false);
        });
    });
    addButtons();
    addViewToContainer(container);
}

void VTRLPermissionsPane::setDelaysForTesting(std::optional<Delays> delays)
{
    g_testDelays = delays;
}

VolumeVerifyRepairPane::Delays VTRLPermissionsPane::delays() const
{
    return g_testDelays.value_or(kDelays);
}
