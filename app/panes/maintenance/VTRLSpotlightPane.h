#pragma once

#include "app/panes/maintenance/VolumeMaintenancePane.h"

#include <QString>
#include <QStringList>

class QWidget;

// The file index pane: the volumes that are not on another machine, below an all-volumes
// row, and Rebuild, which after a confirmation runs the index tool as root on each selected
// volume in the list's order and then says which volumes it started on, or which of them
// the tool failed on.
//
// A confirmed rebuild goes on, and reports, after the pane has been closed: it holds the
// volumes, the texts and the progress dialog, never the pane.
class VTRLSpotlightPane : public VolumeMaintenancePane
{
    Q_OBJECT

public:
    static constexpr char kRebuildCountKey[] = "spotlightRebuildCount";

    VTRLSpotlightPane(QWidget* container, const VTRLPaneDescriptionPtr& description);

    VTRLButtonBarButton* rebuildButton() const { return m_rebuildButton; }

    // Asks for confirmation, then rebuilds the index of the selected volumes; nothing
    // without a selected volume.
    void execute();

    // What a rebuild ended with: the first failed or cancelled authorization (1 when
    // none), one "\n• name" line per volume, and for each volume the tool failed on (or
    // could not start) "• name" with the tool's output.
    struct Outcome
    {
        int code = 1;
        QString text;
        QStringList failures;
    };
    // Shows what the outcome calls for: the failures when there are any, else the started
    // message when no authorization failed, else nothing.
    static void report(const Outcome& outcome);

private:
    static void rebuild(const QList<VTRLVolumePtr>& volumes);

    QPointer<VTRLButtonBarButton> m_rebuildButton;
};
