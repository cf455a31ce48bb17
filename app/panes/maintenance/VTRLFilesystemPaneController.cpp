/*
 * Fills in the shared verify and repair pane for file systems with its texts and counters, a
 * filter on the volumes table, its delays and one more computed key. The base class is built from
 * kKeys first; the constructor then sets the filter, adds the buttons and puts the view in the
 * container. The last entry of kKeys names that computed key, and its value is worked out from the
 * selection at each request.
 */
#include "app/panes/maintenance/VTRLFilesystemPaneController.h"

#include "app/panes/maintenance/VTRLVolumesTableController.h"

namespace {

std::optional<VolumeVerifyRepairPane::Delays> g_testDelays;

} // namespace

const VolumeVerifyRepairPane::Keys VTRLFilesystemPaneController::kKeys = {
    {"verifyVolume", "_FILESYSTEM_PANE_VERIFY_INFO_DIALOG_TITLE_",
     "_FILESYSTEM_PANE_VERIFY_INFO_DIALOG_MESSAGE_", "filesystemVerifyCount",
     "_FILESYSTEM_PANE_VERIFY_PROGRESS_DIALOG_TITLE_", "_FILESYSTEM_PANE_VERIFY_SUCCESS_DIALOG_MESSAGE_",
     "_FILESYSTEM_PANE_VERIFY_AUTHORIZATION_FAILED_DIALOG_MESSAGE_",
     "_FILESYSTEM_PANE_VERIFY_FAILED_DIALOG_MESSAGE_"},
    {"repairVolume", "_FILESYSTEM_PANE_REPAIR_INFO_DIALOG_TITLE_",
     "_FILESYSTEM_PANE_REAPIR_INFO_DIALOG_MESSAGE_", "filesystemRepairCount",
     "_FILESYSTEM_PANE_REPAIR_PROGRESS_DIALOG_TITLE", "_FILESYSTEM_PANE_REPAIR_SUCCESS_DIALOG_MESSAGE_",
     "_FILESYSTEM_PANE_REPARATION_AUTHORIZATION_FAILED_DIALOG_MESSAGE_",
     "_FILESYSTEM_PANE_REPAIR_FAILED_DIALOG_MESSAGE_"},
    "_FILESYSTEM_PANE_VERIFY_TOOLTIP_",
    "_FILESYSTEM_PANE_REPAIR_TOOLTIP_",
    VTRLFilesystemPaneController::kRepairableVolumesKey,
};

VTRLFilesystemPaneController::VTRLFilesystemPaneController(QWidget* container,
                                                           const VTRLPaneDescriptionPtr& description)
    : VolumeVerifyRepairPane(kKeys, description)
{
    // Every volume the volume manager lists lies at the system root or in a volumes folder.
    volumesTableController()->setFilter([](const VTRLVolumePtr& volume) {
        // An unset network flag counts as local, so such a volume stays in the list.
        return !volume->networkVolume().value_or(false) && volume->diskImageURL().isEmpty();
    });
    addButtons();
    addViewToContainer(container);
}

void VTRLFilesystemPaneController::setDelaysForTesting(std::optional<Delays> delays)
{
    g_testDelays = delays;
}

VolumeVerifyRepairPane::Delays VTRLFilesystemPaneController::delays() const
{
    return g_testDelays.value_or(kDelays);
}

QStringList VTRLFilesystemPaneController::computedKeys() const
{
    // A key added here needs its own branch in computedValue(), which hands other keys to the base
    // class.
    return VolumeVerifyRepairPane::computedKeys() << QLatin1String(kRepairableVolumesKey);
}

QVariant VTRLFilesystemPaneController::computedValue(const QString& key) const
{
    if (key != QLatin1String(kRepairableVolumesKey))
        return VolumeVerifyRepairPane::computedValue(key);
    // Filters a copy of the selection. An unset flag also differs from false: of three volumes
    // flagged true, false and unset, only the second stays.
    QList<VTRLVolumePtr> repairable = selectedVolumes();
    // Only a volume known not to be the running system's.
    repairable.removeIf([](const VTRLVolumePtr& volume) { return volume->activeSystemVolume() != false; });
    return VTRLModelObject::variants(repairable);
}
