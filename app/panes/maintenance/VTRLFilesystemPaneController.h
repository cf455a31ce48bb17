#pragma once

#include "app/panes/maintenance/VolumeVerifyRepairPane.h"

class QWidget;

// The file-system pane: the volumes that are neither on another machine nor mounted from
// a disk image, with Verify, and Repair for any volume but the running system's.
class VTRLFilesystemPaneController : public VolumeVerifyRepairPane
{
    Q_OBJECT

public:
    // The selected volumes that are not the running system's.
    static constexpr char kRepairableVolumesKey[] = "repairableVolumes";
    static const Keys kKeys;
    static constexpr Delays kDelays{std::chrono::milliseconds(0), std::chrono::milliseconds(100),
                                    std::chrono::milliseconds(100)};

    VTRLFilesystemPaneController(QWidget* container, const VTRLPaneDescriptionPtr& description);

    // For tests: the delays of the runs started from now on; none restores kDelays.
    static void setDelaysForTesting(std::optional<Delays> delays);

protected:
    Delays delays() const override;
    QStringList computedKeys() const override;
    QVariant computedValue(const QString& key) const override;
};
