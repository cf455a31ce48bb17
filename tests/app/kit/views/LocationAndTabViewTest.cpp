// The location strip above a pane's list and the row of text tabs.
#include "tests/app/fixtures/KitCellFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include "app/kit/views/VTRLLocationView.h"
#include "app/kit/views/VTRLLocationViewDelegate.h"
#include "app/kit/views/VTRLTabView.h"
#include "app/kit/views/VTRLTabViewDelegate.h"
#include "core/files/VTRLFileManager.h"
#include "platform/plist/Bundle.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace KitCellFixtures;

namespace {

// Checks the location strip and the tab row at two levels: static geometry functions fed with
// plain rectangles, and live widgets that are clicked and rendered to images. Recorder acts as the
// delegate of both views and appends what it is told to lists, so a test can check how many
// messages came, in which order and from which view or tab. The fixture sets the bundle path and
// supplies real files in a temporary directory. onWhite and anyNonWhite turn painting into a yes
// or no answer. Tests that click first show the window and wait until it is exposed.
class Recorder : public QObject, public VTRLLocationViewDelegate, public VTRLTabViewDelegate
{
public:
    void locationViewSelectFile(VTRLLocationView* view) override { selectFile.append(view); }
    void tabViewDidSelectTabAtIndex(VTRLTabView* view, int index) override
    {
        Q_UNUSED(view)
        selectedTabs.append(index);
    }
    QList<VTRLLocationView*> selectFile;
    QList<int> selectedTabs;
};

// The application's resources (the button icons) come from the built bundle.
class SmallViewTest : public ::testing::Test
{
protected:
    void SetUp() override { platform::Bundle::setMainBundlePath(QStringLiteral(VANTREL_APP_BUNDLE)); }
    // The path is set through a static call and so outlives the fixture; clearing it keeps the
    // next test from inheriting it.
    void TearDown() override { platform::Bundle::setMainBundlePath({}); }

    // Opening for writing creates an empty file, which the QFile destructor closes on return. The
    // check is an EXPECT because a gtest ASSERT cannot be used in a function that returns a value.
    QUrl file(const QString& name)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return QUrl::fromLocalFile(path);
    }

    // Removed together with the fixture object, which gtest builds anew for each test, so a URL
    // from file() is good only within its own test.
    QTemporaryDir m_dir;
};

// DrawWindowBackground is left out of the render flags, so the window colour is not laid over the
// white. What differs from white afterwards was painted by the view or its children.
QImage onWhite(QWidget& widget)
{
    QImage image = transparentImage(widget.width(), widget.height());
    image.fill(Qt::white);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The bounds are inclusive because QRect::right() and bottom() name the last pixel: QRect(8, 4,
// 24, 24) covers x 8 to 31 and y 4 to 27. The area must lie inside the image, since pixelColor()
// returns an invalid colour outside it and that would count as not white.
bool anyNonWhite(const QImage& image, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixelColor(x, y) != QColor(Qt::white))
                return true;
        }
    }
    return false;
}

} // namespace

using LocationViewTest = SmallViewTest;
using TabViewTest = SmallViewTest;

TEST(LocationViewLayout, IconButtonAndLabelRectangles)
{
    EXPECT_EQ(VTRLLocationView::iconRect(), QRectF(8, 4, 24, 24));
    struct Case
    {
        const char* name;
        QRectF bounds;
        QRectF button;
    };
    // The button's left edge is the width less 32 (300 gives 268) and its top is half of the
    // height less 24: 32 gives 4, while 33 gives 4.5 and becomes 5.
    const Case cases[] = {
        {"even height", QRectF(0, 0, 300, 32), QRectF(268, 4, 24, 24)},
        {"odd height: the half rounds up", QRectF(0, 0, 300, 33), QRectF(268, 5, 24, 24)},
        {"other width", QRectF(0, 0, 500, 40), QRectF(468, 8, 24, 24)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VTRLLocationView::editButtonRect(c.bounds), c.button);
    }
    const QRectF bounds(0, 0, 300, 32);
    // The label starts 4 after the icon, which ends at 32. With the button it ends at 36 + 224 =
    // 260, 8 before the button at 268; without it, at 292, 8 before the edge. The top, (32 - 15) /
    // 2 = 8.5, is not rounded.
    EXPECT_EQ(VTRLLocationView::labelRect(bounds, QSizeF(1000, 15), true), QRectF(36, 8.5, 224, 15))
        << "W - 76 with the button";
    EXPECT_EQ(VTRLLocationView::labelRect(bounds, QSizeF(1000, 15), false), QRectF(36, 8.5, 256, 15))
        << "W - 44 without";
    // A text narrower than the room keeps its own width; the limits above are a maximum.
    EXPECT_EQ(VTRLLocationView::labelRect(bounds, QSizeF(50, 15), true), QRectF(36, 8.5, 50, 15));
}

TEST_F(LocationViewTest, OneFileASetOfFilesAndAnythingElse)
{
    VTRLLocationView view;
    const QUrl one = file(QStringLiteral("Report.txt"));
    view.setLocation(one);
    EXPECT_EQ(view.label(), QStringLiteral("Report.txt"));
    EXPECT_FALSE(view.icon().isNull());

    // Given out of order on purpose: both the label and the icon must follow the sorted order,
    // which is set[1], set[0], set[2].
    const QList<QUrl> set = {file(QStringLiteral("beta.txt")), file(QStringLiteral("Alpha.txt")),
                             file(QStringLiteral("gamma"))};
    view.setLocation(QVariant::fromValue(set));
    EXPECT_EQ(view.label(), QStringLiteral("Alpha.txt, beta.txt, gamma")) << "sorted with case ignored";
    const QList<QUrl> sorted = {set[1], set[0], set[2]};
    EXPECT_EQ(VTRLLocationView::sortedLocations(set), sorted);
    EXPECT_EQ(view.icon(), VTRLFileManager::sharedInstance()->iconForFilesAtURLs(sorted, QSizeF(24, 24)))
        << "the stacked icon of the sorted files";
    EXPECT_EQ(view.icon().size(), QSize(24, 24));

    // A value that is neither a URL nor a list of URLs is still handed back by location(). It is
    // set while the three files are shown, so the empty label and icon prove that the old ones
    // were cleared.
    view.setLocation(QStringLiteral("not a location"));
    EXPECT_EQ(view.location(), QVariant(QStringLiteral("not a location")));
    EXPECT_TRUE(view.label().isEmpty());
    EXPECT_TRUE(view.icon().isNull());
    view.setLocation(QVariant());
    EXPECT_TRUE(view.label().isEmpty());
}

TEST_F(LocationViewTest, ThePressOnTheButtonTellsTheDelegate)
{
    QWidget window;
    window.resize(300, 32);
    auto* view = new VTRLLocationView(&window);
    view->setGeometry(0, 0, 300, 32);
    Recorder recorder;
    view->setDelegate(&recorder);
    window.show();
    ASSERT_TRUE(waitUntilExposed(&window));

    const QPoint button = VTRLLocationView::editButtonRect(view->rect()).center().toPoint();
    // Same height as the button's centre at (280, 16), so only the horizontal position decides
    // that this click misses.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(150, 16));
    EXPECT_TRUE(recorder.selectFile.isEmpty()) << "beside the button";
    QTest::mouseClick(view, Qt::LeftButton, {}, button);
    EXPECT_EQ(recorder.selectFile, QList<VTRLLocationView*>{view});

    // Establishes that the button does paint here; without this the later check for a white area
    // would also pass for a view that never drew one.
    EXPECT_TRUE(anyNonWhite(onWhite(*view), VTRLLocationView::editButtonRect(view->rect()).toRect()));
    view->setShouldDrawSelectButton(false);
    QTest::mouseClick(view, Qt::LeftButton, {}, button);
    EXPECT_EQ(recorder.selectFile.size(), 1) << "no button, no message";
    EXPECT_FALSE(anyNonWhite(onWhite(*view), VTRLLocationView::editButtonRect(view->rect()).toRect()))
        << "and none drawn";

    // The button is switched on again so that the last click lands on a working button and the
    // missing delegate is the only difference.
    view->setShouldDrawSelectButton(true);
    {
        Recorder gone;
        view->setDelegate(&gone);
    }
    QTest::mouseClick(view, Qt::LeftButton, {}, button); // a delegate that went away hears nothing
    EXPECT_EQ(view->delegate(), nullptr);
}

TEST_F(LocationViewTest, BottomLineAndReviewPictures)
{
    VTRLLocationView view;
    view.resize(360, 32);
    view.setLocation(file(QStringLiteral("Quarterly Report.pdf")));
    QImage image = onWhite(view);
    // Row 31 is the last of the 32 rows; the three columns are the left end, the middle and the
    // right end.
    for (int x : {0, 180, 359})
        EXPECT_EQ(image.pixelColor(x, 31), QColor(178, 178, 178)) << x;
    EXPECT_EQ(image.pixelColor(300, 30), QColor(Qt::white)) << "one pixel only";
    EXPECT_TRUE(anyNonWhite(image, QRect(8, 4, 24, 24))) << "the icon";
    EXPECT_TRUE(image.save(reviewFolder() + QStringLiteral("/location-view-one.png")));

    view.setLocation(QVariant::fromValue(
        QList<QUrl>{file(QStringLiteral("notes.txt")), file(QStringLiteral("Budget 2026.ods")),
                    file(QStringLiteral("a very long file name that cannot fit.txt"))}));
    image = onWhite(view);
    EXPECT_TRUE(anyNonWhite(image, QRect(8, 4, 24, 24)));
    EXPECT_TRUE(image.save(reviewFolder() + QStringLiteral("/location-view-three.png")));
}

TEST(TabViewLayout, ColumnsHitRectanglesLabelsAndSize)
{
    // The box is inset by half a pixel, so a line one wide drawn along it covers whole pixels.
    const QRectF box = VTRLTabView::boxRect(QRectF(0, 0, 301, 25));
    EXPECT_EQ(box, QRectF(0.5, 0.5, 300, 24));
    struct Case
    {
        int count;
        int index;
        QRectF column;
        QRectF hit;
    };
    // A column is the box width divided by the count: 300 / 4 = 75, so tab 1 starts at 0.5 + 75 =
    // 75.5. The hit rectangle is the column less 4 on each side, here 67 by 16.
    const Case cases[] = {
        {1, 0, QRectF(0.5, 0.5, 300, 24), QRectF(4.5, 4.5, 292, 16)},
        {3, 0, QRectF(0.5, 0.5, 100, 24), QRectF(4.5, 4.5, 92, 16)},
        {3, 2, QRectF(200.5, 0.5, 100, 24), QRectF(204.5, 4.5, 92, 16)},
        {4, 1, QRectF(75.5, 0.5, 75, 24), QRectF(79.5, 4.5, 67, 16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " tabs, tab " << c.index);
        EXPECT_EQ(VTRLTabView::columnRect(box, c.count, c.index), c.column);
        EXPECT_EQ(VTRLTabView::hitRect(box, c.count, c.index), c.hit);
    }
    // 40.3 by 14.2 becomes 41 by 15, placed at (101 - 41) / 2 = 30 and (25 - 15) / 2 = 5. In the
    // next case the width is cut from 80 to 50 and the top of 5.5 rounds to 6.
    EXPECT_EQ(VTRLTabView::labelRect(QRectF(0, 0, 101, 25), QSizeF(40.3, 14.2)), QRectF(30, 5, 41, 15))
        << "size rounded up, centred, origin rounded";
    EXPECT_EQ(VTRLTabView::labelRect(QRectF(10, 0, 50, 25), QSizeF(80, 14)), QRectF(10, 6, 50, 14))
        << "no wider than the column";

    EXPECT_EQ(VTRLTabView::sizeThatFits({}), QSizeF(0, 0));
    EXPECT_EQ(VTRLTabView::sizeThatFits({QSizeF(40.2, 14.1), QSizeF(60.5, 15.0), QSizeF(10, 13)}),
              QSizeF(254, 27))
        << "3 x (60.5 + 24) and 15 + 12, rounded up";
}

TEST_F(TabViewTest, SelectionAndTheDelegate)
{
    QWidget window;
    window.resize(320, 40);
    auto* tabs = new VTRLTabView(&window);
    Recorder recorder;
    // Set before the first tab is added, because adding that tab selects it and sends the message
    // at once.
    tabs->setDelegate(&recorder);
    EXPECT_EQ(tabs->indexOfSelectedTab(), VTRLTabView::kNotFound);
    tabs->addTabWithLabel(QString());
    EXPECT_EQ(tabs->numberOfTabs(), 0) << "no text, no tab";
    tabs->addTabWithLabel(QStringLiteral("Applications"));
    tabs->addTabWithLabel(QStringLiteral("Documents"));
    tabs->addTabWithLabel(QStringLiteral("Other"));
    EXPECT_EQ(recorder.selectedTabs, QList<int>{0}) << "the first tab selects itself, once";
    EXPECT_EQ(tabs->indexOfSelectedTab(), 0);
    EXPECT_EQ(tabs->tabLabelAtIndex(1), QStringLiteral("Documents"));
    const QSizeF fits = tabs->sizeThatFits();
    EXPECT_EQ(tabs->sizeHint(), QSize(int(fits.width()), int(fits.height())));
    EXPECT_GT(fits.width(), 0);

    tabs->setGeometry(0, 0, 301, 25);
    window.show();
    ASSERT_TRUE(waitUntilExposed(&window));
    const QRectF box = VTRLTabView::boxRect(tabs->rect());
    QTest::mouseClick(tabs, Qt::LeftButton, {}, QPoint(50, 12));
    EXPECT_EQ(recorder.selectedTabs, QList<int>{0}) << "the selected tab again tells nothing";
    // Tab 2 starts at 200.5 and its hit rectangle at (204.5, 4.5), so the first click falls short
    // on the left and the second one above.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, QPoint(202, 12));
    QTest::mouseClick(tabs, Qt::LeftButton, {}, QPoint(250, 2));
    EXPECT_EQ(recorder.selectedTabs, QList<int>{0}) << "within 4 of the edges nothing is hit";
    QTest::mouseClick(tabs, Qt::LeftButton, {}, VTRLTabView::hitRect(box, 3, 2).center().toPoint());
    EXPECT_EQ(recorder.selectedTabs, (QList<int>{0, 2}));
    EXPECT_EQ(tabs->indexOfSelectedTab(), 2);
}

TEST_F(TabViewTest, SelectedColumnFilledInTabBlue)
{
    VTRLTabView tabs;
    for (const char* label : {"Applications", "Widgets", "Plug-ins"})
        tabs.addTabWithLabel(QString::fromLatin1(label));
    tabs.resize(301, 26);
    tabs.show();
    ASSERT_TRUE(waitUntilExposed(&tabs));
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, QPoint(150, 13));
    ASSERT_EQ(tabs.indexOfSelectedTab(), 1);
    const QImage image = onWhite(tabs);
    const QColor blue(0, 108, 251);
    // Both points are close to the column's corners, away from the centred label. Row 3 is above
    // the hit rectangle, so the fill must cover the column and not just the part that takes
    // clicks.
    EXPECT_TRUE(nearColor(image.pixelColor(108, 3), blue, 2)) << "inside the selected column";
    EXPECT_TRUE(nearColor(image.pixelColor(192, 20), blue, 2));
    for (int x : {8, 60, 208, 292})
        EXPECT_EQ(image.pixelColor(x, 3), QColor(Qt::white)) << x;
    // The lines get a tolerance of 40 where the fill gets 2, which leaves room for line pixels
    // blended with their surroundings.
    EXPECT_TRUE(nearColor(image.pixelColor(100, 13), blue, 40)) << "the separator";
    EXPECT_TRUE(nearColor(image.pixelColor(150, 0), blue, 40)) << "the outline";
    EXPECT_TRUE(image.save(reviewFolder() + QStringLiteral("/tab-view.png")));
}
