// The bar under every list and the scroll view that hosts it.
#include "tests/app/fixtures/KitCellFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include "app/kit/views/VTRLBarHostingScrollView.h"
#include "app/kit/views/VTRLBarView.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTreeView>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace KitCellFixtures;

namespace {

// Checks how a bar is painted and how a scroll view lays out a document, two scroll bars, the bar
// at the bottom and an overlay. The layout arithmetic is tested first on plain numbers, then on
// shown windows with a table and with plain widgets as the document. The host has scroll bars of
// its own that follow the document's range and drive its position, so the tests move one side and
// read the other. Windows are shown and exposed before their geometry is read, and values that may
// settle late are waited for.
QTreeView* tableWithRows(int rows)
{
    auto* model = new QStandardItemModel(rows, 2);
    model->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size")});
    for (int row = 0; row < rows; ++row) {
        model->setItem(row, 0, new QStandardItem(QStringLiteral("Item %1").arg(row)));
        model->setItem(row, 1, new QStandardItem(QStringLiteral("%1 KB").arg(row * 12)));
    }
    auto* tree = new QTreeView;
    tree->setRootIsDecorated(false);
    // The view does not take ownership of a model set on it, so the model is made its child below
    // and is deleted with it.
    tree->setModel(model);
    model->setParent(tree);
    return tree;
}

} // namespace

TEST(BarView, TranslucentWhiteWithTheSeparatorOnTheTopRow)
{
    QWidget back;
    back.resize(200, 50);
    back.setStyleSheet(QStringLiteral("background: black"));
    VTRLBarView bar;
    bar.resize(200, 50);
    QImage image = transparentImage(200, 50);
    bar.render(&image);
    // The centre is well away from the separator, and a tolerance of 1 allows for rounding of the
    // 0.95 alpha.
    EXPECT_TRUE(nearColor(image.pixelColor(100, 25), QColor::fromRgbF(1, 1, 1, 0.95f), 1))
        << image.pixelColor(100, 25).name(QColor::HexArgb).toStdString();
    // Both end columns and the middle show that the separator spans the full width; the check of
    // row 1 after it shows that it is one pixel high.
    for (int x : {0, 100, 199})
        EXPECT_EQ(image.pixelColor(x, 0), QColor(178, 178, 178)) << x;
    EXPECT_NE(image.pixelColor(100, 1), QColor(178, 178, 178));
}

TEST(BarHostingScrollView, TileTable)
{
    struct Case
    {
        const char* name;
        int header;
        int vertical;
        int horizontal;
        VTRLBarHostingScrollView::Tiles expected;
    };
    // All cases use a 300 x 400 view with a bar 50 high, so the bar starts at 350. In the first,
    // the document is 300 - 15 = 285 wide but keeps all 400 of the height, the vertical scroll bar
    // runs from 17 for 400 - 50 - 17 = 333, and the horizontal one sits at 350 - 15 = 335. A
    // missing scroll bar keeps its place with zero thickness.
    const Case cases[] = {
        {"header and both scroll bars",
         17,
         15,
         15,
         {QRect(0, 0, 285, 400), QRect(285, 17, 15, 333), QRect(0, 335, 285, 15), QRect(0, 350, 300, 50)}},
        {"no header",
         0,
         15,
         0,
         {QRect(0, 0, 285, 400), QRect(285, 0, 15, 350), QRect(0, 350, 285, 0), QRect(0, 350, 300, 50)}},
        {"no vertical scroll bar",
         17,
         0,
         15,
         {QRect(0, 0, 300, 400), QRect(300, 17, 0, 333), QRect(0, 335, 300, 15), QRect(0, 350, 300, 50)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tiles = VTRLBarHostingScrollView::tile(300, 400, 50, c.header, c.vertical, c.horizontal);
        EXPECT_EQ(tiles.document, c.expected.document);
        EXPECT_EQ(tiles.verticalScroller, c.expected.verticalScroller);
        EXPECT_EQ(tiles.horizontalScroller, c.expected.horizontalScroller);
        EXPECT_EQ(tiles.bar, c.expected.bar);
    }
}

TEST(BarHostingScrollView, TableScrollsUnderTheBarWithMirroredScrollBars)
{
    QWidget window;
    window.resize(340, 440);
    auto* hostWidget = new VTRLBarHostingScrollView(&window);
    VTRLBarHostingScrollView& host = *hostWidget;
    QTreeView* table = tableWithRows(200);
    host.setDocumentView(table);
    host.setGeometry(20, 20, 300, 400);
    window.show();
    ASSERT_TRUE(waitUntilExposed(&window));

    // The table's own scroll bar is hidden but still holds the range and value that the host's
    // scroll bar mirrors.
    EXPECT_EQ(table->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(host.tableHeaderClipView(), table->header());
    QScrollBar* vertical = host.verticalScroller();
    ASSERT_TRUE(waitUntil([&] { return vertical->isVisible(); }));
    EXPECT_EQ(table->geometry(), QRect(0, 0, 300 - vertical->width(), 400))
        << "the content runs to the bottom edge";
    // The vertical scroll bar starts below the header and ends where the bar begins, at 400 - 50 =
    // 350. QRect::bottom() is the last row inside the rectangle, hence the + 1.
    EXPECT_EQ(vertical->geometry().top(), table->header()->height());
    EXPECT_EQ(vertical->geometry().bottom() + 1, 350);
    EXPECT_EQ(host.barView()->geometry(), QRect(0, 350, 300, 50));
    EXPECT_FALSE(host.horizontalScroller()->isVisible()) << "an empty range shows no scroll bar";
    EXPECT_EQ(vertical->maximum(), table->verticalScrollBar()->maximum());
    // The page step is waited for, since the table may still be settling its layout after the
    // scroll bar shows.
    EXPECT_TRUE(waitUntil([&] { return vertical->pageStep() == table->verticalScrollBar()->pageStep(); }))
        << vertical->pageStep() << " " << table->verticalScrollBar()->pageStep();

    // Stacking: document, bar, scroll bars.
    const QObjectList order = host.children();
    // Child widgets are painted in the order of the children list, so a later index is nearer the
    // top.
    EXPECT_LT(order.indexOf(table), order.indexOf(host.barView()));
    EXPECT_LT(order.indexOf(host.barView()), order.indexOf(vertical));
    EXPECT_LT(order.indexOf(host.barView()), order.indexOf(host.horizontalScroller()));

    // A wheel over the content moves the host's scroll bar...
    const QPoint inside(100, 150);
    // An angle delta of -120 is one notch of a common wheel, turned to scroll down. The event is
    // sent, not posted, so both scroll bars can be read right after it.
    QWheelEvent wheel(inside, table->viewport()->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(table->viewport(), &wheel);
    EXPECT_GT(table->verticalScrollBar()->value(), 0);
    EXPECT_EQ(vertical->value(), table->verticalScrollBar()->value());
    // ...and moving the host's bar scrolls the document.
    vertical->setValue(vertical->maximum());
    EXPECT_EQ(table->verticalScrollBar()->value(), table->verticalScrollBar()->maximum());

    // A picture for review: the table under the bar, with an overlay over the rows above it.
    QWidget overlay(&window);
    overlay.setAttribute(Qt::WA_TransparentForMouseEvents);
    overlay.setStyleSheet(QStringLiteral("background: rgba(13, 139, 248, 40)"));
    host.setOverlay(&overlay);
    host.layoutOverlay();
    overlay.show();
    overlay.raise();
    // The overlay is a child of the window, so its rectangle is in window coordinates: the host's
    // corner at 20, 20, and 400 - 50 = 350 high.
    EXPECT_EQ(overlay.geometry(), QRect(20, 20, 300, 350));
    EXPECT_TRUE(window.grab().save(reviewFolder() + QStringLiteral("/bar-hosting-scroll-view.png")));
}

TEST(BarHostingScrollView, PlainDocumentKeepsItsHeightAndFollowsTheWidth)
{
    VTRLBarHostingScrollView host;
    auto* document = new QWidget;
    // A height of 1000 is more than the host's 400, so there is something to scroll; the width of
    // 100 has to give way to the viewport's.
    document->resize(100, 1000);
    host.setDocumentView(document);
    host.resize(300, 400);
    host.show();
    ASSERT_TRUE(waitUntilExposed(&host));

    QScrollBar* vertical = host.verticalScroller();
    ASSERT_TRUE(waitUntil([&] { return vertical->isVisible(); }));
    EXPECT_EQ(document->height(), 1000);
    EXPECT_EQ(document->width(), host.scrollArea()->viewport()->width());
    EXPECT_EQ(document->width(), 300 - vertical->width());
    EXPECT_EQ(host.tableHeaderClipView(), nullptr);
    EXPECT_EQ(vertical->geometry().top(), 0);
    vertical->setValue(200);
    // Scrolling down by 200 puts the document's top 200 above the viewport's.
    EXPECT_EQ(document->mapTo(host.scrollArea()->viewport(), QPoint(0, 0)).y(), -200);

    host.resize(500, 400);
    // Read straight after the resize without waiting: the width has to follow at once, while the
    // height stays the document's own.
    EXPECT_EQ(document->width(), 500 - vertical->width());
    EXPECT_EQ(document->height(), 1000);
}

TEST(BarHostingScrollView, AShortPlainDocumentOfAHostSizedWhileHiddenTakesTheViewportsWidth)
{
    // A document that keeps itself as high as the visible area; without a scroll bar to
    // show, the host tiles once, before its viewport has its size.
    struct FillingDocument : QWidget
    {
        bool event(QEvent* e) override
        {
            // The event comes after the parent has changed, so parentWidget() is already the new
            // one, or null when the document was taken out.
            if (e->type() == QEvent::ParentChange && parentWidget())
                parentWidget()->installEventFilter(this);
            return QWidget::event(e);
        }
        bool eventFilter(QObject* watched, QEvent* e) override
        {
            // Comparing with the present parent ignores an earlier one that still has the filter.
            // Only the height is set here; the width is passed on unchanged, so the 300 expected
            // below must come from the host.
            if (watched == parentWidget() && e->type() == QEvent::Resize)
                resize(width(), parentWidget()->height());
            // Returning false lets the parent handle its own resize as well.
            return false;
        }
    };
    VTRLBarHostingScrollView host;
    auto* document = new FillingDocument;
    host.setDocumentView(document);
    host.resize(300, 400);
    host.show();
    ASSERT_TRUE(waitUntilExposed(&host));
    // No scroll bar takes room, as the document is just as high as the viewport, so the full 300
    // is expected.
    EXPECT_TRUE(waitUntil([&] { return document->width() == 300; })) << document->width();
    EXPECT_EQ(document->width(), host.scrollArea()->viewport()->width());
    EXPECT_EQ(document->height(), host.scrollArea()->viewport()->height());
}

TEST(BarHostingScrollView, OverlayCoversTheAreaAboveTheBar)
{
    struct Case
    {
        const char* name;
        QPoint hostAt;
    };
    // With the host at the origin, an overlay that ignored the host's position would still land
    // right; the second case, at 30, 45, tells the two apart.
    const Case cases[] = {
        {"host at the origin", QPoint(0, 0)},
        {"host elsewhere", QPoint(30, 45)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(600, 600);
        // Host and overlay are both children of the window, so the overlay's geometry can be
        // compared with the host's directly.
        auto* host = new VTRLBarHostingScrollView(&window);
        host->setGeometry(QRect(c.hostAt, QSize(300, 400)));
        auto* overlay = new QWidget(&window);
        overlay->setGeometry(0, 0, 100, 30);
        window.show();
        ASSERT_TRUE(waitUntilExposed(&window));
        host->layoutOverlay(); // no overlay: nothing
        EXPECT_EQ(overlay->geometry(), QRect(0, 0, 100, 30));
        host->setOverlay(overlay);
        host->layoutOverlay();
        EXPECT_EQ(overlay->geometry(), QRect(c.hostAt, QSize(300, 350)));

        // The same geometry again lays nothing out; a new size does.
        overlay->setGeometry(1, 2, 3, 4);
        // Qt sends no move or resize event for an unchanged geometry, so the odd rectangle set by
        // hand stays.
        host->setGeometry(QRect(c.hostAt, QSize(300, 400)));
        EXPECT_EQ(overlay->geometry(), QRect(1, 2, 3, 4));
        host->resize(320, 300);
        // The new height of 300 less the bar's 50 leaves 250.
        EXPECT_EQ(overlay->geometry(), QRect(c.hostAt, QSize(320, 250)));
        // A move alone has to carry the overlay along: from 30, 45 it goes to 35, 50 with its size
        // kept.
        host->move(c.hostAt + QPoint(5, 5));
        EXPECT_EQ(overlay->geometry(), QRect(c.hostAt + QPoint(5, 5), QSize(320, 250)));

        // An overlay that goes away is forgotten.
        delete overlay;
        EXPECT_EQ(host->overlay(), nullptr);
        // Lays the host out once more after the overlay is deleted; nothing is compared, the
        // resize just has to get by without it.
        host->resize(330, 300);
    }
    VTRLBarHostingScrollView host;
    EXPECT_EQ(host.blurFilterName(), QStringLiteral("blurFilter"));
    EXPECT_EQ(host.blurFilterInputRadius(), 10.0);
    EXPECT_EQ(host.barHeight(), 50);
}
