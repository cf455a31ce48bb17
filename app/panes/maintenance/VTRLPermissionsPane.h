#pragma once

#include "app/panes/maintenance/VolumeVerifyRepairPane.h"

class QWidget;

// The permissions pane: the bootable and running system volumes not on another machine
// (listed a tenth of a second after the pane is made), with Verify and Repair of their
// system files' permissions.
class VTRLPermissionsPane : public VolumeVerifyRepairPane
{
    Q_OBJECT

public:
    static const Keys kKeys;
    // How long after its creation the pane sets its filter.
    static constexpr std::chrono::milliseconds kFilterDelay{100};
    static constexpr Delays kDelays{std::chrono::milliseconds(3000), std::chrono::milliseconds(100),
                                    std::chrono::milliseconds(510)};

    VTRLPermissionsPane(QWidget* container, const VTRLPaneDescriptionPtr& description);

    // For tests: the delays of the runs started from now on; none restores kDelays.
    static void setDelaysForTesting(std::optional<Delays> delays);

protected:
    Delays delays() const override;
};
