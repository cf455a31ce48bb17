// The rows of the duplicate files pane: the group row's state badge and the file row's
// hover buttons.
#include "tests/app/fixtures/KitCellFixtures.h"
#include "tests/app/panes/diskspace/DuplicateFilesFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include "app/kit/cells/VTRLCellViewElement.h"
#include "app/kit/drawing/KitStyle.h"
#include "app/panes/diskspace/VTRLDuplicateFileButtonsCellView.h"
#include "app/panes/diskspace/VTRLDuplicatesGroupStateView.h"
#include "app/panes/diskspace/VTRLDuplicatesGroupTableCellView.h"

#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

using DuplicateFilesFixtures::groupOf;
using DuplicateFilesFixtures::writeSizedFile;
using Badge = VTRLDuplicatesGroupStateView::Badge;

namespace {

// One size for the cell's frame, the images it is drawn into and the widget that counts repaints.
constexpr QSize kRowSize(260, VTRLDuplicatesGroupTableCellView::kRowHeight);

// Stands in for the table as the cell's control view. It draws nothing and only counts, so a rise
// in the count shows that the cell asked for a repaint.
class PaintCounter : public QWidget
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

class DuplicatesRows : public testing::Test
{
protected:
    // Two files of equal size make the group, so a test can remove one and still have one left. A
    // failed check here ends the set-up and the test body is not run.
    void SetUp() override
    {
        group = groupOf(
            {writeSizedFile(fx.homePath("one.bin"), 64, 0), writeSizedFile(fx.homePath("two.bin"), 64, 0)});
        ASSERT_EQ(group->duplicates().size(), 2);
        cell.awakeFromNib();
        cell.setFrame(QRectF(QPointF(0, 0), kRowSize));
        cell.setObjectValue(VTRLModelObject::variant(group));
    }

    // The background style is Dark in both cases, so any change in how the badge is drawn comes
    // from the selection flag alone.
    void selectRow(bool selected)
    {
        cell.setRowSelected(selected);
        cell.setBackgroundStyle(VTRLTableCellView::BackgroundStyle::Dark);
    }

    // An unselected row is drawn on transparent pixels, so only what the cell paints has any
    // alpha. A selected row is first filled with the accent colour, which makes the whole row
    // opaque. The cell is left in the given selection state afterwards.
    QImage drawnRow(bool selected)
    {
        selectRow(selected);
        QImage image = KitCellFixtures::transparentImage(kRowSize.width(), kRowSize.height());
        QPainter painter(&image);
        if (selected)
            painter.fillRect(image.rect(), KitStyle::accentColor());
        cell.paint(painter, VTRLCellContext{.rowSelected = selected});
        return image;
    }

    // The colours of the opaque pixels inside the badge's frame.
    QList<QColor> badgeInk(const QImage& image) const
    {
        // Partly transparent edge pixels are left out, since their blended colours would match
        // neither ink. In a selected row the accent fill behind the badge is opaque and so is
        // collected too.
        QList<QColor> ink;
        const QRect area = cell.stateView()->frame().toAlignedRect();
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (const QColor color = image.pixelColor(x, y); color.alpha() == 255)
                    ink << color;
        return ink;
    }

    DuplicateFilesFixtures::AppStrings strings;
    FixtureTree fx;
    std::shared_ptr<VTRLDuplicatesGroup> group;
    VTRLDuplicatesGroupTableCellView cell;
};

TEST_F(DuplicatesRows, TheBadgeFollowsTheGroupFromNothingToViewedToDeleted)
{
    PaintCounter table;
    table.resize(kRowSize);
    table.show();
    cell.setControlView(&table);
    // Lets the events queued by showing the widget run first, so that its first paint is not
    // mistaken for the badge's answer to a change.
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_EQ(cell.stateView()->group(), group);
    EXPECT_EQ(cell.stateView()->badge(), Badge::None);
    EXPECT_TRUE(badgeInk(drawnRow(false)).isEmpty());

    // Each change repaints the row without a new object value: the badge observes.
    int paints = table.paints;
    // The count is compared with "more than" because one change may lead to several paints.
    group->setViewed(true);
    EXPECT_TRUE(waitUntil([&] { return table.paints > paints; }));
    EXPECT_EQ(cell.stateView()->badge(), Badge::Viewed);
    const QImage viewed = drawnRow(false);
    paints = table.paints;
    // The group is still marked as viewed at this point, so both states hold and the badge has to
    // choose.
    group->removeDuplicate(group->duplicates().first());
    EXPECT_TRUE(waitUntil([&] { return table.paints > paints; }));
    EXPECT_EQ(cell.stateView()->badge(), Badge::Deleted) << "deleted wins over viewed";
    const QImage deleted = drawnRow(false);

    // White in a selected row, white 0.25 in the others.
    const struct
    {
        const char* what;
        QImage image;
        QColor ink;
    } probes[] = {
        {"viewed, unselected", viewed, KitStyle::textGreyColor()},
        {"deleted, unselected", deleted, KitStyle::textGreyColor()},
        {"deleted, selected", drawnRow(true), QColor(Qt::white)},
    };
    for (const auto& probe : probes) {
        const QList<QColor> ink = badgeInk(probe.image);
        // An empty list would satisfy the none_of check below without proving anything.
        ASSERT_FALSE(ink.isEmpty()) << probe.what;
        const QColor other = probe.ink == QColor(Qt::white) ? KitStyle::textGreyColor() : QColor(Qt::white);
        EXPECT_TRUE(std::none_of(ink.begin(), ink.end(), [&](const QColor& color) {
            return KitCellFixtures::nearColor(color, other, 3);
        })) << probe.what;
        // One matching pixel is enough, because a selected row also yields the accent colour
        // around the badge. The 3 is the tolerance given to the colour comparison.
        EXPECT_TRUE(std::any_of(ink.begin(), ink.end(), [&](const QColor& color) {
            return KitCellFixtures::nearColor(color, probe.ink, 3);
        })) << probe.what;
    }
    EXPECT_TRUE(cell.stateView()->highlighted());
    selectRow(false);
    EXPECT_FALSE(cell.stateView()->highlighted());

    // The three badges side by side, for review.
    QImage review(kRowSize.width(), kRowSize.height() * 4, QImage::Format_ARGB32);
    review.fill(Qt::white);
    QPainter painter(&review);
    // The fixture's group is already viewed and has lost a file, so the first two rows need a new
    // one.
    const auto fresh = groupOf(
        {writeSizedFile(fx.homePath("three.bin"), 64, 0), writeSizedFile(fx.homePath("four.bin"), 64, 0)});
    cell.setObjectValue(VTRLModelObject::variant(fresh));
    painter.drawImage(0, 0, drawnRow(false));
    fresh->setViewed(true);
    painter.drawImage(0, kRowSize.height(), drawnRow(false));
    painter.drawImage(0, kRowSize.height() * 2, deleted);
    cell.setObjectValue(VTRLModelObject::variant(group));
    painter.drawImage(0, kRowSize.height() * 3, drawnRow(true));
    // The painter must finish with the image before the image is saved.
    painter.end();
    EXPECT_TRUE(review.save(DuplicateFilesFixtures::reviewFolder() + "/group-badges.png"));
    // The cell belongs to the fixture and outlives the local widget, so it must not keep pointing
    // to it.
    cell.setControlView(nullptr);
}

TEST_F(DuplicatesRows, TheButtonsCellIsThirtyHighAndShowsItsButtonsOnlyWhileThePointerIsOverTheRow)
{
    VTRLDuplicateFileButtonsCellView buttons;
    // One frame too tall, one too low and one exact. The origin and width are kept and only the
    // height is replaced: 70 by 12 at (10, 90) becomes 70 by 30 at (10, 90).
    for (const QRectF frame : {QRectF(0, 0, 60, 44), QRectF(10, 90, 70, 12), QRectF(0, 30, 60, 30)}) {
        buttons.setFrame(frame);
        EXPECT_EQ(buttons.frame(), QRectF(frame.topLeft(), QSizeF(frame.width(), 30))) << frame.height();
    }
    EXPECT_FALSE(buttons.buttonsShown()) << "hidden at first";

    // The steps share one cell and run in order. Each expects the opposite of the state before it,
    // starting from hidden, so an event that did nothing would fail its own step. Moves alone
    // bring the buttons back, without the pointer entering again.
    const struct
    {
        const char* what;
        std::function<void()> event;
        bool shown;
    } steps[] = {
        {"the pointer enters", [&] { buttons.mouseEntered(QPointF(5, 5)); }, true},
        {"it leaves", [&] { buttons.mouseExited(); }, false},
        {"it moves over the row", [&] { buttons.mouseMoved(QPointF(6, 5)); }, true},
        {"the window loses the focus", [&] { buttons.windowDidResignKey(); }, false},
        {"it moves again", [&] { buttons.mouseMoved(QPointF(7, 5)); }, true},
        {"the table scrolls", [&] { buttons.viewBoundsDidChange(); }, false},
    };
    for (const auto& step : steps) {
        step.event();
        EXPECT_EQ(buttons.buttonsShown(), step.shown) << step.what;
    }
    // Checked at the last frame set above, 60 wide, and after the final step has hidden the
    // buttons, so their layout must hold while they are not shown.
    EXPECT_FALSE(buttons.revealButton()->frame().intersects(buttons.quickLookButton()->frame()));
    // Qt counts a null rectangle as contained in nothing, so this also requires the button to have
    // been given a frame.
    EXPECT_TRUE(buttons.bounds().contains(buttons.quickLookButton()->frame()));
}

} // namespace
