/*
 * Drives the volumes table's controller with filters, row selections and the all-volumes row, then
 * compares the names it lists and selects with expected ones. Names are read back from the
 * controller, and a recording delegate notes the selection at each notification, so the tests can
 * tell a silent change from an announced one. A MaintenanceFixture is set up before the controller
 * or pane in each test. The last test opens the whole Spotlight pane instead and checks pixels of
 * the grabbed table.
 */
#include "tests/app/panes/maintenance/MaintenancePaneFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include "app/kit/drawing/KitStyle.h"
#include "app/panes/maintenance/VTRLSpotlightPane.h"
#include "app/panes/maintenance/VTRLVolumesHeaderTableCellView.h"
#include "app/panes/maintenance/VTRLVolumesTable.h"
#include "app/panes/maintenance/VTRLVolumesTableController.h"
#include "app/panes/maintenance/VTRLVolumesTableControllerDelegate.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

using namespace MaintenancePaneFixtures;

namespace {

QStringList namesOf(const QList<VTRLVolumePtr>& volumes)
{
    QStringList names;
    for (const VTRLVolumePtr& volume : volumes)
        names << volume->localizedFilename();
    return names;
}

// The rows as listed, top to bottom. The all-volumes row holds no VTRLVolume, so the cast gives
// null and "*" stands for it.
QStringList rowNames(const VTRLVolumesTableController& controller)
{
    QStringList names;
    for (const QVariant& row : controller.volumes()) {
        const auto volume = std::dynamic_pointer_cast<VTRLVolume>(VTRLModelObject::fromVariant(row));
        names << (volume ? volume->localizedFilename() : QStringLiteral("*"));
    }
    return names;
}

// Notes what the selection was each time the controller told it of a change.
struct RecordingDelegate : VTRLVolumesTableControllerDelegate
{
    // Names are taken during the call, so a later change of selection cannot alter what was noted.
    void volumesTableControllerSelectionDidChange(VTRLVolumesTableController* controller) override
    {
        told << namesOf(controller->selectedVolumes());
    }
    QList<QStringList> told;
};

// The names are captured by value, so the filter may outlive the list passed in.
VTRLVolumesTableController::Filter admitting(const QStringList& names)
{
    return [names](const VTRLVolumePtr& volume) { return names.contains(volume->localizedFilename()); };
}

VTRLVolumesTableController::Filter local()
{
    // A volume that does not say whether it is a network volume counts as local.
    return [](const VTRLVolumePtr& volume) { return !volume->networkVolume().value_or(false); };
}

// The row is an index into the list as displayed: with the all-volumes row shown, that row is 0
// and the volumes start at 1.
void selectRow(VTRLVolumesTableController& controller, int row)
{
    controller.volumesTable()->selectRowIndexes({row}, false);
}

} // namespace

TEST(VolumesTable, TheFirstFilterSelectsALoneRowAtOnce)
{
    MaintenanceFixture f;
    struct Case
    {
        const char* what;
        bool headerRow;
        QStringList admitted;
        // Selected after the filter; told: whether the delegate heard of it.
        QStringList selected;
        bool told;
    };
    const Case cases[] = {
        {"one volume", false, {"Backup"}, {"Backup"}, true},
        {"one volume below the all-volumes row", true, {"Backup"}, {}, false},
        {"two volumes", false, {"Backup", "archive"}, {}, false},
    };
    // A new controller for each case, because the selection under test happens with a controller's
    // first filter only.
    for (const Case& c : cases) {
        VTRLVolumesTableController controller;
        RecordingDelegate delegate;
        controller.setDelegate(&delegate);
        // Set before the filter, so that the first filter already produces two rows, "*" and
        // "Backup", and neither is alone.
        controller.setShowVolumesHeaderRow(c.headerRow);
        controller.setFilter(admitting(c.admitted));
        EXPECT_EQ(namesOf(controller.selectedVolumes()), c.selected) << c.what;
        EXPECT_EQ(!delegate.told.isEmpty(), c.told) << c.what;
        // The list must not be empty when last() is called.
        if (c.told) {
            EXPECT_EQ(delegate.told.last(), c.selected) << c.what;
        }
        // Later filters select nothing by themselves.
        controller.volumesTable()->deselectAll();
        // Without the header row this again leaves one lone row, "root", which the first filter
        // would have selected.
        controller.setFilter(admitting({"root"}));
        EXPECT_TRUE(controller.selectedVolumes().isEmpty()) << c.what;
    }
}

TEST(VolumesTable, AnotherFilterKeepsTheSelectedVolumeOrSaysItIsGone)
{
    MaintenanceFixture f;
    VTRLVolumesTableController controller;
    RecordingDelegate delegate;
    controller.setDelegate(&delegate);
    controller.setFilter(local());
    ASSERT_EQ(rowNames(controller), QStringList({"archive", "Backup", "Image", "root"}));
    // Row 3 is "root", the last of the four local volumes.
    selectRow(controller, 3);
    ASSERT_EQ(namesOf(controller.selectedVolumes()), QStringList{"root"});

    // Still listed, one row higher: it stays selected.
    controller.setFilter(admitting({"archive", "Backup", "root"}));
    EXPECT_EQ(rowNames(controller), QStringList({"archive", "Backup", "root"}));
    EXPECT_EQ(namesOf(controller.selectedVolumes()), QStringList{"root"});
    // "Image" dropped out above it, so "root" moved from row 3 to row 2: the selection follows the
    // volume and not the index.
    EXPECT_EQ(controller.volumesTable()->selectedRow(), 2);

    // Gone: the delegate hears of it, and it is not selected.
    delegate.told.clear();
    // The notes were cleared just before, so anything noted now comes from this filter. What gets
    // selected instead, if anything, is left open.
    controller.setFilter(admitting({"archive", "Backup", "Image"}));
    EXPECT_FALSE(delegate.told.isEmpty());
    EXPECT_FALSE(namesOf(controller.selectedVolumes()).contains("root"));
}

TEST(VolumesTable, RowsAreSortedByNameBelowTheAllVolumesRow)
{
    MaintenanceFixture f;
    VTRLVolumesTableController controller;
    controller.volumesTable()->resize(400, 400);
    controller.setFilter(local());
    controller.setShowVolumesHeaderRow(true);
    // Without regard to case: "archive" before "Backup".
    EXPECT_EQ(rowNames(controller), QStringList({"*", "archive", "Backup", "Image", "root"}));

    EXPECT_TRUE(controller.selectedVolumes().isEmpty());
    selectRow(controller, 0);
    // The all-volumes row stands for the listed volumes: selecting it yields the four of them,
    // without an entry for the row itself.
    EXPECT_EQ(namesOf(controller.selectedVolumes()), QStringList({"archive", "Backup", "Image", "root"}));
    // The all-volumes row shifts the others by one, so "Backup" is row 2 here and row 1 once that
    // row is gone.
    selectRow(controller, 2);
    EXPECT_EQ(namesOf(controller.selectedVolumes()), QStringList{"Backup"});

    // Pending events are handled before the row heights are read.
    serveWhatIsQueued();
    EXPECT_EQ(controller.volumesTable()->rectOfRow(0).height(), VTRLVolumesTableController::kHeaderRowHeight);
    EXPECT_EQ(controller.volumesTable()->rectOfRow(1).height(), VTRLVolumesTableController::kVolumeRowHeight);
    EXPECT_EQ(controller.volumesTable()->rectOfRow(4).height(), VTRLVolumesTableController::kVolumeRowHeight);

    // Taking the row away takes it out of the list at once, and the volume stays selected.
    controller.setShowVolumesHeaderRow(false);
    // Nothing queued is served in between, so a controller that updated its rows later would fail
    // here.
    EXPECT_EQ(rowNames(controller), QStringList({"archive", "Backup", "Image", "root"}));
    EXPECT_EQ(namesOf(controller.selectedVolumes()), QStringList{"Backup"});
}

TEST(VolumesTable, TheAllVolumesIconIsWhiteOnlyWhileItsRowIsSelected)
{
    MaintenanceFixture f;
    auto* pane = dynamic_cast<VTRLSpotlightPane*>(f.open("systemMaintenance.spotlight"));
    ASSERT_TRUE(pane);
    VTRLVolumesTable* table = pane->volumesTableController()->volumesTable();
    ASSERT_TRUE(serveWhatIsQueued());
    const QRect row = table->rectOfRow(0);
    // The icon's place comes from the cell's own layout function, fed with the label font's
    // height, so the test follows a changed layout. Rounding outwards keeps the icon's edge pixels
    // inside the rectangle.
    const QFont font =
        KitStyle::font(QStringLiteral("Helvetica"), VTRLVolumesHeaderTableCellView::kLabelPoints);
    const QRect icon = VTRLVolumesHeaderTableCellView::layout(QRectF(row), QFontMetricsF(font).height())
                           .icon.toAlignedRect();
    const QColor accent = VTRLVolumesHeaderTableCellView::iconColor();

    const QImage unselected = table->viewport()->grab().toImage();
    EXPECT_TRUE(containsColor(unselected, icon, accent));

    // "*" names the all-volumes row, as in rowNames().
    f.select("*");
    ASSERT_TRUE(serveWhatIsQueued());
    const QImage selected = table->viewport()->grab().toImage();
    EXPECT_TRUE(containsColor(selected, icon, Qt::white, 30));
    // The row under the icon is the accent blue now, and the icon stands out of it in white.
    EXPECT_TRUE(containsColor(selected, QRect(row.right() - 20, row.center().y(), 4, 4), accent, 8));
    EXPECT_TRUE(f.container.grab().save(reviewFolder() + "/spotlight-all-volumes.png"));
}
