// Tables: context menus, row views, selection scrolling, the bar, data sources, drops and
// type select.
#include "tests/app/fixtures/KitCellFixtures.h"
#include "tests/app/kit/tables/TableTestObjects.h"
#include "tests/support/QtPrinters.h"

#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/cells/VTRLTableHeaderCell.h"
#include "app/kit/drawing/KitStyle.h"
#include "app/kit/tables/VTRLArrayControllerModel.h"
#include "app/kit/tables/VTRLTableDataSourceModel.h"
#include "app/kit/views/VTRLBarHostingScrollView.h"
#include "app/kit/views/VTRLBarView.h"
#include "app/kit/views/VTRLBox.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace KitCellFixtures;

namespace {

// Used for selected rows and for the frame of a row with an open menu alike. The probes compare
// exact pixels, so a change of the kit's blue has to be made here too.
const QColor kAccent(13, 139, 248);

// A table in a shown window, painted once so that its row views exist.
struct ShownTable
{
    QWidget window;
    VTRLTableView* table;
    RecordingTablePane pane;

    // The window takes the table (a new plain one when none is given).
    explicit ShownTable(int rows, QSize size = QSize(300, 300), VTRLTableView* own = nullptr)
        : table(own ? own : new VTRLTableView)
    {
        // From here on the window owns the table, including one passed in with new.
        table->setParent(&window);
        window.resize(size);
        table->setGeometry(QRect(QPoint(0, 0), size));
        showRows(*table, pane, numberedNames(rows));
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Makes the row views, which the tests look up without creating them.
        paint();
    }
    QImage paint() const { return table->viewport()->grab().toImage(); }
    // Sends only the context menu event and no mouse press, so the selection stays as the test
    // left it. The tests look at the open menu as soon as this returns, which relies on the table
    // not blocking while the menu is up.
    void rightClick(const QPoint& point) const
    {
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, table->viewport()->mapToGlobal(point));
        QCoreApplication::sendEvent(table->viewport(), &event);
    }
    bool anyRowFramed() const
    {
        // Rows without a row view are passed over, because the lookup is told not to make one;
        // they count as not framed.
        for (int row = 0; row < table->numberOfRows(); ++row) {
            if (VTRLTableRowView* view = table->rowViewAtRow(row, false);
                view && view->displayMenuHighlight())
                return true;
        }
        return false;
    }
};

} // namespace

// ---- Context menus ---------------------------------------------------------------------------

TEST(TableViewMenus, BelowTheLastRowTheDelegateIsAskedWithMinusOneAndTheTablesOwnMenuOpens)
{
    // Three rows leave most of the 300 pixel window empty, so a point 5 pixels above its lower
    // edge lies below the last row.
    ShownTable shown(3);
    QMenu own;
    own.addAction(QStringLiteral("Own"));
    shown.table->setMenu(&own);
    shown.rightClick(QPoint(20, shown.table->viewport()->height() - 5));
    EXPECT_EQ(shown.pane.menuRowsAsked, QList<int>{-1});
    EXPECT_TRUE(own.isVisible());
    EXPECT_FALSE(shown.anyRowFramed());
    // Closed by hand so that no popup is left open when the test ends.
    own.hide();
}

TEST(TableViewMenus, ADelegateSayingNoOpensNothingNotEvenTheTablesOwnMenu)
{
    ShownTable shown(3);
    QMenu own;
    own.addAction(QStringLiteral("Own"));
    shown.table->setMenu(&own);
    shown.pane.allowMenus = false;
    // Shows the order of the questions: the delegate is first asked whether a menu may open, and a
    // no ends it before any menu is fetched.
    bool delegateMenuAsked = false;
    shown.pane.menuForRow = [&](int) {
        delegateMenuAsked = true;
        return nullptr;
    };
    shown.rightClick(shown.table->rectOfRow(1).center());
    EXPECT_EQ(shown.pane.menuRowsAsked, QList<int>{1});
    EXPECT_FALSE(delegateMenuAsked);
    EXPECT_FALSE(own.isVisible());
    EXPECT_FALSE(shown.anyRowFramed());
}

TEST(TableViewMenus, TheRowOfAnOpenMenuIsFramedUntilTheMenuHides)
{
    ShownTable shown(4);
    // Selects another row than the one clicked, so that the saved picture holds a selected and a
    // framed row side by side.
    shown.table->selectRowIndexes({0}, false);
    // A QPointer turns null when the table's menu is deleted, which the last check waits for. A
    // plain pointer would dangle there.
    QPointer<QMenu> opened;
    shown.pane.menuForRow = [&](int row) {
        auto* menu = new QMenu;
        menu->addAction(QStringLiteral("Reveal row %1").arg(row));
        opened = menu;
        return menu;
    };
    const QRect row2 = shown.table->rectOfRow(2);
    shown.rightClick(row2.center());
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->isVisible());
    EXPECT_EQ(opened->parent(), shown.table) << "a menu without a parent belongs to the table";

    QImage image = shown.paint();
    // The frame is three pixels thick. Its right edge is measured from the viewport and not from
    // the column, which is only 220 wide in a 300 pixel window.
    for (int inset : {0, 1, 2}) {
        EXPECT_EQ(image.pixelColor(row2.left() + inset, row2.center().y()), kAccent) << inset;
        EXPECT_EQ(image.pixelColor(row2.center().x(), row2.top() + inset), kAccent) << inset;
        EXPECT_EQ(image.pixelColor(shown.table->viewport()->width() - 1 - inset, row2.center().y()), kAccent);
    }
    const int right = shown.table->viewport()->width() - 1;
    // The fourth pixel from the edge is already white, so the frame is no thicker than three.
    EXPECT_EQ(image.pixelColor(right - 3, row2.center().y()), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(right - 4, row2.top() + 4), QColor(Qt::white));

    // A picture for review: a selected row and a framed one.
    image.save(reviewFolder() + QStringLiteral("/table-menu-frame.png"));

    // The frame goes as soon as the menu hides, but the menu object itself is deleted later, which
    // is why the end of the test lets events run.
    opened->hide();
    EXPECT_FALSE(shown.anyRowFramed());
    image = shown.paint();
    EXPECT_EQ(image.pixelColor(row2.left(), row2.center().y()), QColor(Qt::white));
    // The menu made for this opening goes once it has closed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened.isNull(); }, 5000));
}

TEST(TableViewMenus, ASelectedRowWithItsMenuOpenShowsNoFrame)
{
    ShownTable shown(3);
    shown.table->selectRowIndexes({1}, false);
    QMenu own;
    own.addAction(QStringLiteral("Own"));
    shown.table->setMenu(&own);
    const QRect row1 = shown.table->rectOfRow(1);
    shown.rightClick(row1.center());
    ASSERT_TRUE(own.isVisible());
    EXPECT_TRUE(shown.table->rowViewAtRow(1, false)->displayMenuHighlight());
    const QImage image = shown.paint();
    // The selection fills the row; the frame would be the same blue, so the probe is the
    // row view's own drawing of a highlighted, selected row.
    EXPECT_EQ(image.pixelColor(row1.left(), row1.center().y()), kAccent);
    // Used without a table, so that only the row view's own drawing reaches the picture.
    VTRLTableRowView view;
    view.setSelected(true);
    view.setDisplayMenuHighlight(true);
    QImage alone = transparentImage(40, 20);
    QPainter painter(&alone);
    view.drawRect(painter, QRectF(0, 0, 40, 20), QRectF(0, 0, 40, 20));
    // Ends the painting before the pixels are read.
    painter.end();
    // The first pixel, the middle and the last pixel of the 40 by 20 picture. All in one colour
    // means the row is filled and not just framed.
    for (const QPoint& p : {QPoint(0, 0), QPoint(20, 10), QPoint(39, 19)})
        EXPECT_EQ(alone.pixelColor(p), kAccent);
    own.hide();
}

// ---- Row views and drawing ---------------------------------------------------------------------

TEST(TableViewDrawing, ASelectedRowIsAccentBlueAnUnselectedOneWhite)
{
    ShownTable shown(4);
    shown.table->selectRowIndexes({2}, false);
    const QImage image = shown.paint();
    const QRect selected = shown.table->rectOfRow(2);
    const QRect plain = shown.table->rectOfRow(1);
    // Probed close to the right edge, away from the text at the left of the row.
    EXPECT_EQ(image.pixelColor(selected.right() - 2, selected.center().y()), kAccent);
    EXPECT_EQ(image.pixelColor(plain.right() - 2, plain.center().y()), QColor(Qt::white));
    // Below the last row the table is white too.
    EXPECT_EQ(image.pixelColor(10, image.height() - 3), QColor(Qt::white));
}

namespace {

class RedRowView : public VTRLTableRowView
{
public:
    // Fills only the part to be redrawn, as a row view is expected to draw no more than that.
    void drawRect(QPainter& painter, const QRectF&, const QRectF& dirty) override
    {
        painter.fillRect(dirty, Qt::red);
    }
};

class RedRowTable : public VTRLTableView
{
public:
    using VTRLTableView::VTRLTableView;
    // The table calls this factory whenever it needs a row view, and each call hands over a new
    // one.
    VTRLTableRowView::Factory rowViewClass() const override
    {
        return [] { return std::make_unique<RedRowView>(); };
    }
};

} // namespace

TEST(TableViewDrawing, ARowViewClassOverrideDrawsItsOwnRowViews)
{
    ShownTable shown(3, QSize(200, 200), new RedRowTable);
    VTRLTableView* table = shown.table;
    const QImage image = shown.paint();
    const QRect row = table->rectOfRow(1);
    EXPECT_EQ(image.pixelColor(table->viewport()->width() - 2, row.center().y()), QColor(Qt::red));
    EXPECT_NE(dynamic_cast<RedRowView*>(table->rowViewAtRow(1, false)), nullptr);
}

TEST(TableViewDrawing, TheHeaderIsWhiteWithALineOnItsTopAndBottomPixelRows)
{
    ShownTable shown(2);
    // Added after the table has been shown and filled, so the header has to pick it up late.
    auto* second = new VTRLTableColumn(QStringLiteral("size"));
    second->setTitle(QStringLiteral("Size"));
    second->setWidth(50);
    shown.table->addTableColumn(second);
    EXPECT_NE(shown.table->tableColumnWithIdentifier(QStringLiteral("size"))->headerCell(), nullptr);
    EXPECT_EQ(shown.table->model()->columnCount(), 2) << "a column added later gets its section";
    QHeaderView* header = shown.table->header();
    const QImage image = header->viewport()->grab().toImage();
    const QColor line(191, 191, 191);
    const int last = image.height() - 1;
    // x: in the first column past its title, in the second, and right of the last column.
    for (int x : {200, 250, image.width() - 2}) {
        EXPECT_EQ(image.pixelColor(x, 0), line) << x;
        EXPECT_EQ(image.pixelColor(x, last), line) << x;
        EXPECT_EQ(image.pixelColor(x, 1), QColor(Qt::white)) << x;
        EXPECT_EQ(image.pixelColor(x, image.height() / 2), QColor(Qt::white)) << x;
    }
    // The title is drawn in grey inside the first section, never outside the lines.
    bool grey = false;
    // Looks for any pixel with red below 160 and stops at the first. The lines are at 191 and
    // cannot pass for text, and the rows they lie on are left out as well.
    for (int x = 4; x < 60 && !grey; ++x) {
        for (int y = 2; y < last - 1 && !grey; ++y)
            grey = image.pixelColor(x, y).red() < 160;
    }
    EXPECT_TRUE(grey) << "the title";
}

TEST(TableViewDrawing, TheHeaderCellCentresItsTitleVerticallyFourPixelsIn)
{
    VTRLTableHeaderCell cell(QStringLiteral("Name"));
    EXPECT_EQ(cell.font().pixelSize(), 12);
    EXPECT_EQ(cell.textColor(), KitStyle::textGreyColor());
    const QRectF frame(10, 0, 120, 24);
    const QRectF title = cell.titleRectForBounds(frame);
    // The frame starts at x 10 and the title four pixels further in, at 14. Half of the 24 pixel
    // height gives the centre 12.
    EXPECT_DOUBLE_EQ(title.left(), 14);
    EXPECT_DOUBLE_EQ(title.center().y(), 12);
    EXPECT_LT(title.height(), 24);
}

TEST(BoxDrawing, AHorizontalSeparatorFadesInFromTheLeft)
{
    VTRLBox box;
    box.setFrameShape(QFrame::HLine);
    box.setBorderColor(QColor(0, 0, 0));
    box.resize(200, 9);
    ASSERT_TRUE(box.drawsGradientSeparator());
    QImage image = transparentImage(200, 9);
    // With DrawChildren alone the background is not painted, so the alpha read below is that of
    // the separator only.
    box.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // In a box 9 pixels high the line may fall on pixel row 3 or 4, so the stronger of the two
    // counts.
    const auto alphaAt = [&](int x) {
        return std::max(image.pixelColor(x, 4).alpha(), image.pixelColor(x, 3).alpha());
    };
    EXPECT_LT(alphaAt(3), 10);
    EXPECT_GT(alphaAt(198), 245);
    EXPECT_GT(alphaAt(100), alphaAt(50));
    EXPECT_EQ(image.pixelColor(100, 0).alpha(), 0) << "one line in the middle";
    EXPECT_EQ(image.pixelColor(100, 8).alpha(), 0);

    // A vertical separator and a tall box are plain frames.
    box.resize(9, 200);
    EXPECT_FALSE(box.drawsGradientSeparator());
    box.setFrameShape(QFrame::Box);
    box.resize(200, 9);
    EXPECT_FALSE(box.drawsGradientSeparator());
}

// ---- Selection scrolling -----------------------------------------------------------------------

TEST(TableViewSelectionScrolling, WheelPageAndLineStepsDecideWhetherAReloadAsksTheDelegate)
{
    QWidget window;
    window.resize(300, 400);
    auto* host = new VTRLBarHostingScrollView(&window);
    host->resize(300, 400);
    auto* table = new VTRLTableView;
    host->setDocumentView(table);
    RecordingTablePane pane;
    showRows(*table, pane, numberedNames(100));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(table->scrollSelectionToVisibleFlag());
    // The setup may ask more than once, so the later checks count from here and not from zero.
    const int afterSetup = pane.scrollRequests;
    EXPECT_GE(afterSetup, 1);

    // The wheel clears the flag: a reload with rows asks nothing.
    const QPoint inside(50, 50);
    // One notch of the wheel towards the end of the table.
    QWheelEvent wheel(inside, table->viewport()->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(table->viewport(), &wheel);
    EXPECT_FALSE(table->scrollSelectionToVisibleFlag());
    table->reloadData();
    EXPECT_EQ(pane.scrollRequests, afterSetup);

    // A reload leaving no rows sets it and asks at once.
    pane.names.clear();
    // Without rows the flag is set again and the delegate is asked during the reload itself, even
    // though the wheel had cleared the flag before.
    table->reloadData();
    EXPECT_TRUE(table->scrollSelectionToVisibleFlag());
    EXPECT_EQ(pane.scrollRequests, afterSetup + 1);

    pane.names = numberedNames(100);
    table->reloadData();
    struct Step
    {
        const char* name;
        std::function<void()> act;
        bool flag;
    };
    // The order matters, as each step starts with the flag its predecessor left. The knob drag
    // appears twice for this reason: after the trough press the flag stays false, after the arrow
    // it stays true, so a drag changes nothing.
    const Step steps[] = {
        {"page down key", [&] { QTest::keyClick(table, Qt::Key_PageDown); }, false},
        {"arrow key", [&] { QTest::keyClick(table, Qt::Key_Down); }, true},
        {"trough press", [&] { host->verticalScroller()->triggerAction(QAbstractSlider::SliderPageStepAdd); },
         false},
        {"knob drag", [&] { host->verticalScroller()->triggerAction(QAbstractSlider::SliderMove); }, false},
        {"scroll bar arrow",
         [&] { host->verticalScroller()->triggerAction(QAbstractSlider::SliderSingleStepSub); }, true},
        {"knob drag", [&] { host->verticalScroller()->triggerAction(QAbstractSlider::SliderMove); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(table->scrollSelectionToVisibleFlag(), step.flag);
    }
    // The last step leaves the flag set, so reloading a single row asks the delegate exactly once
    // more.
    const int before = pane.scrollRequests;
    table->reloadDataForRowIndexes({1}, {});
    EXPECT_EQ(pane.scrollRequests, before + 1);
}

TEST(TableViewSelectionScrolling, ADelegateWithoutTheOperationIsNotAsked)
{
    VTRLTableView table;
    // An object that implements none of the delegate's functions. The test passes if the table
    // gets through the reload and the request without calling into it.
    QObject plain; // no table delegate at all
    table.setDelegate(&plain);
    table.reloadData();
    table.scrollSelectionToVisible();
    SUCCEED();
}

// ---- The bar -------------------------------------------------------------------------------

namespace {

struct HostedTable
{
    QWidget window;
    // The window owns the host as its child. The table is made without a parent and handed to the
    // host as its document view in the constructor, before the rows are set.
    VTRLBarHostingScrollView* host = new VTRLBarHostingScrollView(&window);
    VTRLTableView* table = new VTRLTableView;
    RecordingTablePane pane;

    explicit HostedTable(int rows)
    {
        window.resize(300, 400);
        host->resize(300, 400);
        host->setDocumentView(table);
        showRows(*table, pane, numberedNames(rows));
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // The bar's top edge in the viewport.
    int barTop() const { return table->viewport()->mapFrom(host, host->barView()->geometry().topLeft()).y(); }
};

} // namespace

TEST(TableViewBar, AtTheLargestScrollTheLastRowEndsAtTheBarsTop)
{
    HostedTable hosted(100);
    QScrollBar* bar = hosted.table->verticalScrollBar();
    bar->setValue(bar->maximum());
    const QRect last = hosted.table->rectOfRow(99);
    // bottom() is the last pixel inside a QRect, so one is added to get the edge that should touch
    // the bar.
    EXPECT_EQ(last.bottom() + 1, hosted.barTop());
    EXPECT_EQ(hosted.host->verticalScroller()->maximum(), bar->maximum())
        << "the host mirrors the longer range";

    // A taller view keeps the longer range: the position is cut to it, not to the range
    // without the bar.
    hosted.host->resize(300, 420);
    // The scroll bar was at its end before the host grew and has to be at the new end now, with
    // the last row still touching the bar.
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(hosted.table->rectOfRow(99).bottom() + 1, hosted.barTop());
}

TEST(TableViewBar, ScrollingToARowUnderTheBarLeavesItWhollyAboveTheBar)
{
    HostedTable hosted(100);
    // From the top: a row that lies under the bar, and one far below.
    for (int row : {17, 40, 99}) {
        SCOPED_TRACE(row);
        // Back to the top for each row, so that every scroll starts from the same place and no row
        // profits from the one before.
        hosted.table->verticalScrollBar()->setValue(0);
        hosted.table->scrollRowToVisible(row);
        const QRect rect = hosted.table->rectOfRow(row);
        EXPECT_LE(rect.bottom() + 1, hosted.barTop());
        EXPECT_GE(rect.top(), 0);
    }
    // A row already clear of the bar does not move.
    hosted.table->verticalScrollBar()->setValue(0);
    // Scrolls only as far as needed: row 3 can already be seen whole, so the position stays 0.
    hosted.table->scrollRowToVisible(3);
    EXPECT_EQ(hosted.table->verticalScrollBar()->value(), 0);
}

TEST(TableViewBar, FewRowsHaveNoRangeAndOutsideAHostTheRangeIsQts)
{
    HostedTable few(3);
    EXPECT_EQ(few.table->verticalScrollBar()->maximum(), 0);

    // The same number of rows without a host. There is no bar to keep clear of, and the last row
    // ends at the lower edge of the viewport.
    ShownTable plain(100, QSize(300, 400));
    VTRLTableView* table = plain.table;
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
    EXPECT_EQ(table->rectOfRow(99).bottom() + 1, table->viewport()->height());
}

// ---- Data sources, heights, selection vetoes ------------------------------------------------------

TEST(TableViewDataSource, ALongTableAsksOnlyForTheRowsItShows)
{
    ShownTable shown(10000);
    EXPECT_EQ(shown.table->numberOfRows(), 10000);
    ASSERT_FALSE(shown.pane.rowsAsked.isEmpty());
    // The number of whole rows that fit, plus one for a row cut off at the lower edge.
    const int shownRows = shown.table->viewport()->height() / VTRLTableViewBase::kDefaultRowHeight + 1;
    EXPECT_LE(shown.pane.rowsAsked.size(), shownRows);
    // The count alone would also allow a few rows from far down, so each index is checked too.
    for (int row : shown.pane.rowsAsked)
        EXPECT_LT(row, shownRows);
    EXPECT_EQ(shown.table->rowAtPoint(QPoint(5, 5)), 0);
}

TEST(TableViewDataSource, TheModelPassesTheModelTester)
{
    // Declared first so that it is destroyed last: the handler is in place before the model tester
    // exists and until after it is gone.
    TesterMessages messages;
    VTRLTableView table;
    RecordingTablePane pane;
    showRows(table, pane, numberedNames(20));
    // In warning mode the tester reports through Qt's messages, where the handler can count them,
    // and does not abort the run.
    QAbstractItemModelTester tester(table.model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    // Going from 20 rows to 5 makes the model announce the change while the tester is watching.
    pane.names = numberedNames(5);
    table.reloadData();
    table.reloadDataForRowIndexes({1, 2}, {0});
    EXPECT_EQ(TesterMessages::failures, 0);
    EXPECT_EQ(table.model()->data(table.model()->index(2, 0)).toString(), QStringLiteral("Row 2"));
}

TEST(TableViewDataSource, RowHeightsComeFromTheDelegate)
{
    ShownTable shown(6, QSize(300, 400));
    VTRLTableView* table = shown.table;
    // Section titles and members, as the group panes list them.
    shown.pane.heightOfRow = [](int row) { return row % 3 == 0 ? 29 : 46; };
    // The heights were set after the first layout, so a reload is needed for the delegate to be
    // asked again.
    table->reloadData();
    const int expected[] = {29, 46, 46, 29, 46, 46};
    int top = table->rectOfRow(0).top();
    for (int row = 0; row < 6; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(table->rectOfRow(row).height(), expected[row]);
        // Every row has to begin where the one above ends. Counted from row 0, the tops are 0, 29,
        // 75, 121, 150 and 196.
        EXPECT_EQ(table->rectOfRow(row).top(), top);
        top += expected[row];
    }
}

TEST(TableViewDataSource, RowsTheDelegateRefusesCannotBeSelected)
{
    ShownTable shown(6);
    shown.pane.refusedRows = {1, 2};
    QWidget* viewport = shown.table->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, shown.table->rectOfRow(1).center());
    EXPECT_TRUE(shown.table->selectedRowIndexes().isEmpty());
    QTest::mouseClick(viewport, Qt::LeftButton, {}, shown.table->rectOfRow(0).center());
    EXPECT_EQ(shown.table->selectedRowIndexes(), QList<int>{0});
    // Arrows step over refused rows; a drag selects only the allowed ones.
    QTest::keyClick(shown.table, Qt::Key_Down);
    // Down from row 0 passes the refused rows 1 and 2 and lands on 3. The shift click that follows
    // spans rows 0 to 3 and again leaves those two out.
    EXPECT_EQ(shown.table->selectedRowIndexes(), QList<int>{3});
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, shown.table->rectOfRow(0).center());
    EXPECT_EQ(shown.table->selectedRowIndexes(), (QList<int>{0, 3}));
    EXPECT_GT(shown.pane.selectionChanges, 0);
}

TEST(TableViewDataSource, AReloadKeepsTheSelectedRowsThatRemain)
{
    ShownTable shown(6);
    shown.table->selectRowIndexes({1, 4}, false);
    // Taken after the selection was made, so that only announcements caused by the reloads count.
    const int changes = shown.pane.selectionChanges;
    shown.table->reloadData();
    EXPECT_EQ(shown.table->selectedRowIndexes(), (QList<int>{1, 4}));
    EXPECT_EQ(shown.pane.selectionChanges, changes) << "an unchanged selection is not announced";
    shown.pane.names = numberedNames(3);
    shown.table->reloadData();
    // With three rows left, row 4 no longer exists and row 1 stays selected. This selection
    // differs from the one before, so it is announced once.
    EXPECT_EQ(shown.table->selectedRowIndexes(), QList<int>{1});
    EXPECT_EQ(shown.pane.selectionChanges, changes + 1);
}

TEST(TableViewArrayController, AnArrayControllersModelGivesTheRowsColumnsAndSelection)
{
    VTRLArrayController controller;
    const auto row = [](const QString& name, int size) {
        return QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("size"), size}};
    };
    controller.setContent(
        {row(QStringLiteral("b"), 2), row(QStringLiteral("a"), 1), row(QStringLiteral("c"), 3)});
    // Sorting turns b, a, c into a, b, c, so "b" is expected at row 1 below and not at row 0,
    // where it was put in.
    controller.setSortDescriptors({{QStringLiteral("name")}});
    VTRLArrayControllerModel model(
        &controller, {{QStringLiteral("name"), QStringLiteral("name"), {}, QStringLiteral("Name")},
                      {QStringLiteral("size"), QStringLiteral("size"), {}, QStringLiteral("Size")}});
    VTRLTableView table;
    table.setModel(&model);
    // Comes after setModel, so that the selection model handed over is the one for this model. It
    // joins the two selections in both directions: the table's choice of row 2 reaches the
    // controller, and the controller's choice of row 0 reaches the table.
    model.setSelectionModel(table.selectionModel());
    ASSERT_EQ(table.tableColumns().size(), 2);
    EXPECT_EQ(table.tableColumnWithIdentifier(QStringLiteral("size"))->title(), QStringLiteral("Size"));
    EXPECT_EQ(table.numberOfRows(), 3);
    EXPECT_EQ(table.indexAtRow(1).data().toString(), QStringLiteral("b"));
    table.selectRowIndexes({2}, false);
    EXPECT_EQ(controller.selectionIndexes(), QList<int>{2});
    controller.setSelectionIndex(0);
    EXPECT_EQ(table.selectedRowIndexes(), QList<int>{0});

    // A column keeps within its bounds however its section is dragged.
    VTRLTableColumn* size = table.tableColumnWithIdentifier(QStringLiteral("size"));
    size->setMinWidth(40);
    size->setMaxWidth(90);
    // Section 1 is the size column. A drag to 300 stops at the maximum of 90, and one to 5 stops
    // at the minimum of 40.
    table.header()->resizeSection(1, 300);
    EXPECT_EQ(size->width(), 90);
    table.header()->resizeSection(1, 5);
    EXPECT_EQ(size->width(), 40);
}

// ---- Drops ---------------------------------------------------------------------------------

TEST(TableViewDrops, DroppedFilesReachValidateAndAcceptWithTheRow)
{
    ShownTable shown(4);
    const QList<QUrl> files = {QUrl::fromLocalFile(QStringLiteral("/tmp/a")),
                               QUrl::fromLocalFile(QStringLiteral("/tmp/b"))};
    // Plays a drag entering and being dropped at one point and returns whether the drop was
    // accepted. The mime data is local and has to outlive both events, which only point to it. The
    // third URL is expected to be filtered out before the delegate sees the list.
    auto drop = [&](const QPoint& point) {
        QMimeData data;
        QList<QUrl> urls = files;
        urls.append(QUrl(QStringLiteral("https://example.invalid/c"))); // not a local file
        data.setUrls(urls);
        QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(shown.table->viewport(), &enter);
        QDropEvent event(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(shown.table->viewport(), &event);
        return event.isAccepted();
    };
    EXPECT_TRUE(drop(shown.table->rectOfRow(2).center()));
    EXPECT_EQ(shown.pane.validatedFiles, files);
    EXPECT_EQ(shown.pane.validatedRow, 2);
    EXPECT_EQ(shown.pane.validatedOperation, VTRLTableViewDelegate::DropOperation::On);
    EXPECT_EQ(shown.pane.acceptCount, 1);
    EXPECT_EQ(shown.pane.acceptedRow, 2);

    // Below the last row: above the row count.
    EXPECT_TRUE(drop(QPoint(10, shown.table->viewport()->height() - 4)));
    // With four rows, 4 is one past the last index. Together with Above it means a place after all
    // rows.
    EXPECT_EQ(shown.pane.validatedRow, 4);
    EXPECT_EQ(shown.pane.validatedOperation, VTRLTableViewDelegate::DropOperation::Above);

    // A refused drop never reaches accept.
    shown.pane.dropAnswer = Qt::IgnoreAction;
    EXPECT_FALSE(drop(shown.table->rectOfRow(1).center()));
    // Still the two accepted drops from before; the refusal ended at validate.
    EXPECT_EQ(shown.pane.acceptCount, 2);
}

// ---- Type select ---------------------------------------------------------------------------

TEST(TableViewTypeSelect, TypingSelectsTheFirstRowBelowTheCurrentOneThatStartsWithTheText)
{
    // Starts empty and is filled by showRows below, which reuses the column and replaces the
    // names.
    ShownTable shown(0);
    shown.pane.typeSelectByName = true;
    showRows(*shown.table, shown.pane,
             {QStringLiteral("Apple"), QStringLiteral("Games"), QStringLiteral("Gx"), QStringLiteral("Gamma"),
              QStringLiteral("Banana"), QStringLiteral("Garden")});
    // A clock of the test's, stepped past the time-out instead of waiting it out.
    auto now = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    // The function holds its own share of the time value, so it remains usable however long the
    // table keeps it. Changing the value from here moves the clock.
    shown.table->typeSelect().setClock([now] { return *now; });
    shown.table->selectRowIndexes({1}, false);
    // "Games" in row 1 starts with these letters too, but the search begins below the current row.
    // "Gx" does not match, so "Gamma" in row 3 is the first hit, ahead of "Garden".
    QTest::keyClicks(shown.table, QStringLiteral("ga"));
    EXPECT_EQ(shown.table->selectedRowIndexes(), QList<int>{3});

    // Without type-select strings the first column's text is matched.
    shown.pane.typeSelectByName = false;
    *now += shown.table->typeSelect().timeout() + std::chrono::milliseconds(1);
    // The texts now read "Row 0" to "Row 5", and only the last of them matches. Typed in small
    // letters, it also shows that case does not matter.
    QTest::keyClicks(shown.table, QStringLiteral("row 5"));
    EXPECT_EQ(shown.table->selectedRowIndexes(), QList<int>{5});
}

// ---- A picture for review ----------------------------------------------------------------------

TEST(TableViewReview, ATableUnderItsBarWithASelectedAndAFramedRow)
{
    QWidget window;
    window.resize(360, 300);
    auto* host = new VTRLBarHostingScrollView(&window);
    host->setGeometry(0, 0, 360, 300);
    auto* table = new VTRLTableView;
    host->setDocumentView(table);
    RecordingTablePane pane;
    showRows(*table, pane, numberedNames(30));
    auto* size = new VTRLTableColumn(QStringLiteral("size"));
    size->setTitle(QStringLiteral("Size"));
    size->setWidth(120);
    table->addTableColumn(size);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    table->selectRowIndexes({2}, false);
    QMenu own;
    own.addAction(QStringLiteral("Reveal"));
    table->setMenu(&own);
    // Paints once before the menu event, as the other tests do through ShownTable.
    table->viewport()->grab();
    const QPoint point = table->rectOfRow(4).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, table->viewport()->mapToGlobal(point));
    QCoreApplication::sendEvent(table->viewport(), &event);
    own.hide();
    // Hiding the menu takes the frame off its row, so it is set again by hand for the picture.
    // Here the row view may be made if there is none.
    table->rowViewAtRow(4, true)->setDisplayMenuHighlight(true);
    EXPECT_TRUE(window.grab().save(reviewFolder() + QStringLiteral("/table-under-bar.png")));
}
