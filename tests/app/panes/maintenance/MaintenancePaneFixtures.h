#pragma once

#include "tests/app/fixtures/PaneTestSeams.h"
#include "tests/app/fixtures/ShellFixtures.h"
#include "tests/support/FakeElevation.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/MountFixture.h"
#include "tests/support/ScopedEnvironment.h"

#include "app/panes/maintenance/VolumeMaintenancePane.h"

#include "core/volumes/VTRLVolume.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class VTRLDialog;

namespace MaintenancePaneFixtures {

// build/Testing/Temporary/maintenance, made when missing.
QString reviewFolder();

// A volume object of that name with those sizes, for drawing.
VTRLVolumePtr volumeWithSpace(const QString& name, quint64 total, quint64 free);

// Whether some pixel of the area is within `tolerance` of the colour in every channel.
bool containsColor(const QImage& image, const QRect& area, const QColor& color, int tolerance = 24);

// A dialog as the responder found it.
struct Shown
{
    QString className;
    QString title;
    // A message dialog's message; a result dialog's text.
    QString message;
    int buttons = 0;
    QString confirmButton;
    QString denyButton;
    QPointer<VTRLDialog> dialog;
};

// A machine with five volumes, a main window, the pane classes, the test seams and stand-ins
// for the disk tool and the index tool run through a recording elevation:
//   the startup volume (the fixture root, named "root", bootable),
//   <root>/Volumes/Backup (ext4 on sdb1), <root>/Volumes/archive (ext4 on sdc1),
//   <root>/Volumes/Share (nfs), <root>/Volumes/Image (a disk image on loop0).
// The tools print "<tool> <arguments>" and exit with the status set for them; the index
// tool exits with its own status for a volume whose path ends with failingVolume.
// Dialogs are answered by the responder: confirmations as `confirm` says, notices with
// their button, result dialogs closed; progress dialogs are left to close themselves.
struct MaintenanceFixture
{
    FixtureTree fx;
    MountFixture mounts{fx};
    FakeElevation elevation{fx.base()};
    ScopedEnvironment tools;
    ShellFixtures::TestMainWindow main;
    PaneTestSeams seams;
    QWidget container;
    std::unique_ptr<VTRLPaneController> paneHolder;

    bool confirm = true;
    QList<Shown> shown;
    QList<QPointer<VTRLDialog>> progressDialogs;
    // Runs once, when the first progress dialog shows.
    std::function<void()> onProgress;

    MaintenanceFixture();
    ~MaintenanceFixture();

    // The disk tool's exit status; the index tool's, and its status on the failing volume.
    void setDiskToolStatus(int status);
    void setIndexToolStatus(int status, const QString& failingVolume = QString(), int failingStatus = 1);

    // The pane of the path ("systemMaintenance.spotlight") made in the container as the
    // group pane makes its members.
    VolumeMaintenancePane* open(const QString& path);
    // willBeClosed, then the pane goes.
    void close();
    VolumeMaintenancePane* pane() const;

    // The volumes' names in the table's order (the all-volumes row as "*").
    QStringList listedNames() const;
    // Selects the row of that name ("*": the all-volumes row); none clears the selection.
    void select(const QString& name) const;

    // The tool runs so far: each as its arguments after the tool's path.
    QList<QStringList> toolRuns() const;
    // Waits until a dialog of the class has been shown after the first `after` dialogs.
    bool waitForDialog(const QString& className, int after = 0);
    // Waits until every progress dialog shown has closed and the queues are idle.
    bool waitForRunEnd();

    QString volumePath(const QString& name) const;

private:
    void respond(VTRLDialog& dialog);
    QString m_diskTool;
    QString m_indexTool;
};

} // namespace MaintenancePaneFixtures
