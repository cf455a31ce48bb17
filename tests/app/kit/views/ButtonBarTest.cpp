// The button bar: its layout rule, when it lays out, its buttons and their colours.
#include "tests/app/fixtures/KitCellFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include "app/kit/views/VTRLBarHostingScrollView.h"
#include "app/kit/views/VTRLBarView.h"
#include "app/kit/views/VTRLButtonBar.h"
#include "app/kit/views/VTRLButtonBarButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using namespace KitCellFixtures;

namespace {

// Records the presses that reach it.
class PressRecorder : public QWidget
{
public:
    // Stays 0 as long as the child on top accepts its presses, because Qt passes a mouse event on
    // to the parent widget only when the child ignores it.
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// The button is made without a parent, so the bar it is given to has to take it over. The
// alignment is -1 for left, 0 for centre and 1 for right; an empty title leaves the button at the
// minimum width of 30.
VTRLButtonBarButton* barButton(const QString& title, int alignment, const char* icon = "AddIcon.svg")
{
    auto* button = new VTRLButtonBarButton;
    button->cell()->setTitle(title);
    button->barCell()->setSvgData(resourceIcon(QString::fromLatin1(icon)));
    button->setButtonAlignment(alignment);
    return button;
}

} // namespace

// Calls the static frame calculation directly, so no widget, font or icon has a say in the
// numbers.
TEST(ButtonBar, LayoutRule)
{
    using Item = VTRLButtonBar::LayoutItem;
    // Each item is an alignment and a required width; expected holds one frame per item, in the
    // same order.
    struct Case
    {
        const char* name;
        QRectF bounds;
        QList<Item> items;
        QList<QRectF> expected;
    };
    // The bar keeps 8 free at both ends, 8 between buttons and 4 above and below, so a height of
    // 50 leaves 42. A right button 30 wide in 300 starts at 300 - 8 - 30 = 262. A width of 40.2
    // becomes 41. Centred buttons of 30 and 50 take 88 with their gap and start at (300 - 88) / 2
    // = 106. In the squeezed row the push is 166 - 80 = 86, more than the button's 40, so its
    // width stops at 0.
    const Case cases[] = {
        {"left and right in 300",
         QRectF(0, 0, 300, 50),
         {{-1, 30}, {1, 30}},
         {QRectF(8, 4, 30, 42), QRectF(262, 4, 30, 42)}},
        {"a left group runs on with 8 between",
         QRectF(0, 0, 300, 50),
         {{-1, 30}, {-1, 40.2}},
         {QRectF(8, 4, 30, 42), QRectF(46, 4, 41, 42)}},
        {"a centre group centred",
         QRectF(0, 0, 300, 50),
         {{0, 30}, {0, 50}},
         {QRectF(106, 4, 30, 42), QRectF(144, 4, 50, 42)}},
        {"centre x rounded up", QRectF(0, 0, 301, 50), {{0, 30}}, {QRectF(136, 4, 30, 42)}},
        {"centre pushed right of the left group",
         QRectF(0, 0, 300, 50),
         {{-1, 100}, {0, 100}},
         {QRectF(8, 4, 100, 42), QRectF(116, 4, 100, 42)}},
        // Centre group 0..208 centred at 150 → x 46; pushed by 116 − 46 = 70 → ends at 324 > 292:
        // each button gives up 70 and moves left by its index × 70.
        {"centre pushed past the right margin shrinks",
         QRectF(0, 0, 300, 50),
         {{-1, 100}, {0, 100}, {0, 100}},
         {QRectF(8, 4, 100, 42), QRectF(116, 4, 30, 42), QRectF(154, 4, 30, 42)}},
        {"a squeezed button is nothing, never negative",
         QRectF(0, 0, 200, 50),
         {{-1, 150}, {0, 40}},
         {QRectF(8, 4, 150, 42), QRectF(166, 4, 0, 42)}},
        {"a bar of another height", QRectF(0, 0, 300, 30), {{1, 30}}, {QRectF(262, 4, 30, 22)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VTRLButtonBar::calculateButtonFrames(c.bounds, c.items), c.expected);
    }
}

TEST(ButtonBar, ButtonWidthsAndSortedGroups)
{
    // The required width has a floor of 30, which the untitled button and the one with a single
    // letter both get; a longer title takes its own width plus 8.
    VTRLButtonBarButton untitled;
    EXPECT_EQ(untitled.requiredWidthForHeight(50), 30);
    VTRLButtonBarButton shortTitle;
    shortTitle.cell()->setTitle(QStringLiteral("A"));
    EXPECT_EQ(shortTitle.requiredWidthForHeight(50), 30);
    VTRLButtonBarButton titled;
    titled.cell()->setTitle(QStringLiteral("Remove Everything"));
    EXPECT_EQ(titled.requiredWidthForHeight(50), titled.cell()->titleSize().width() + 8);
    EXPECT_EQ(titled.barCell()->font().pixelSize(), 12);
    EXPECT_EQ(titled.barCell()->lineBreakMode(), KitStyle::LineBreakMode::TruncateMiddle);

    VTRLButtonBar bar;
    bar.resize(400, 50);
    VTRLButtonBarButton* right = barButton(QStringLiteral("Right"), 1);
    VTRLButtonBarButton* left1 = barButton(QStringLiteral("L1"), -1);
    VTRLButtonBarButton* centre = barButton(QStringLiteral("Centre"), 0);
    VTRLButtonBarButton* left2 = barButton(QStringLiteral("L2"), -1);
    // Sorting goes by alignment and keeps the given order inside a group, so L1 stays before L2
    // and Right comes last although it was handed over first.
    bar.setButtons({right, left1, centre, left2});
    EXPECT_EQ(bar.buttons(), (QList<VTRLButtonBarButton*>{left1, left2, centre, right}));
    EXPECT_EQ(left1->geometry().topLeft(), QPoint(8, 4));
    // QRect::right() is x + width - 1, so 1 is added to get the real edge: 400 - 8 = 392.
    EXPECT_EQ(right->geometry().right() + 1, 392);

    // Changing the alignment moves nothing until the next layout.
    const QRect before = right->geometry();
    right->setButtonAlignment(-1);
    EXPECT_EQ(right->geometry(), before);
    // Removing a button brings on the layout that the new alignment was waiting for, which is why
    // the former right button now sits in the left half.
    bar.removeButton(centre);
    EXPECT_EQ(bar.buttons(), (QList<VTRLButtonBarButton*>{left1, left2, right}));
    EXPECT_LT(right->geometry().x(), 200);

    // The bar deletes the buttons it drops here, so left1, left2 and right must not be used after
    // this call.
    bar.setButtons({});
    EXPECT_TRUE(bar.buttons().isEmpty());
}

TEST(ButtonBar, LaysOutOnlyWhenSomethingChanged)
{
    QWidget holder;
    holder.resize(300, 50);
    auto* bar = new VTRLButtonBar(&holder);
    bar->setGeometry(0, 0, 300, 50);
    // The holder has to be on screen, as Qt holds back the resize events of a hidden widget until
    // it is shown.
    holder.show();
    ASSERT_TRUE(waitUntilExposed(&holder));
    bar->addButton(barButton(QString(), 1));
    // Read after the button is added, so layouts caused by adding it are already in the count.
    const int count = bar->layoutCount();
    bar->setGeometry(0, 0, 300, 50);
    EXPECT_EQ(bar->layoutCount(), count) << "the same size again";
    holder.resize(400, 60);
    EXPECT_EQ(bar->geometry(), QRect(0, 0, 400, 60)) << "the bar follows its holder";
    EXPECT_GT(bar->layoutCount(), count);
    // The button keeps to the new right end, 400 - 8 - 30 = 362, and takes the new height less its
    // margins, 60 - 8 = 52.
    EXPECT_EQ(bar->buttons().front()->geometry(), QRect(362, 4, 30, 52));
}

// A bar made in a holder that has no size yet fills the holder once it gets one: sized
// before it is shown (its first resize then comes without an old size) or after.
TEST(ButtonBar, ABarInAHolderWithoutASizeYetFillsItsFirstSize)
{
    for (const bool sizedBeforeShown : {true, false}) {
        SCOPED_TRACE(sizedBeforeShown ? "sized before shown" : "sized after shown");
        QWidget window;
        window.resize(400, 100);
        auto* holder = new QWidget(&window);
        // The bar copies this empty rect below and gets its button while there is no room for it,
        // so the frames worked out then cannot be the final ones.
        holder->setGeometry(0, 0, 0, 0);
        auto* bar = new VTRLButtonBar(holder);
        bar->setGeometry(holder->rect());
        bar->addButton(barButton(QString(), 1));
        // While the window is hidden Qt only records the new size and delivers the resize event on
        // showing; the same call after show() delivers it at once. That is the difference between
        // the two rounds.
        if (sizedBeforeShown)
            holder->setGeometry(0, 0, 300, 50);
        window.show();
        ASSERT_TRUE(waitUntilExposed(&window));
        if (!sizedBeforeShown)
            holder->setGeometry(0, 0, 300, 50);
        EXPECT_EQ(bar->geometry(), QRect(0, 0, 300, 50));
        EXPECT_EQ(bar->buttons().front()->geometry(), QRect(262, 4, 30, 42));
    }
}

TEST(ButtonBar, PressOutsideTheButtonsGoesNoFurther)
{
    PressRecorder holder;
    holder.resize(300, 50);
    auto* bar = new VTRLButtonBar(&holder);
    bar->setGeometry(0, 0, 300, 50);
    bar->addButton(barButton(QStringLiteral("Add"), -1));
    holder.show();
    ASSERT_TRUE(waitUntilExposed(&holder));
    // The click is sent to the bar itself at x 200, far right of the button that starts at 8. Had
    // the bar ignored the press, it would travel on to the holder and be counted.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(200, 25));
    EXPECT_EQ(holder.presses, 0);
}

TEST(ButtonBar, BarButtonColourTable)
{
    struct Case
    {
        const char* name;
        bool alternate;
        bool enabled;
        bool highlighted;
        QColor expected;
    };
    const QColor disabled = QColor::fromRgbF(0.25f, 0.25f, 0.25f, 0.3f);
    // Disabled wins over both other flags: the last row is alternate and highlighted, yet expects
    // the same colour as the plain disabled cell. Otherwise the alternate flag picks red over
    // blue, and highlighting picks the lighter shade.
    const Case cases[] = {
        {"normal", false, true, false, QColor(13, 139, 248)},
        {"normal pressed", false, true, true, QColor(99, 181, 251)},
        {"normal disabled", false, false, false, disabled},
        {"alternate", true, true, false, QColor(189, 0, 0)},
        {"alternate pressed", true, true, true, QColor(250, 0, 0)},
        {"alternate disabled", true, false, true, disabled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VTRLSVGButtonBarButtonCell cell(QStringLiteral("Delete"));
        cell.setSvgData(solidIcon());
        cell.setUseAlternateColor(c.alternate);
        cell.setEnabled(c.enabled);
        cell.setHighlighted(c.highlighted);
        EXPECT_TRUE(nearColor(cell.baseColor(), c.expected, 1));
        EXPECT_EQ(cell.attributedTitle().color, cell.baseColor());
        // On a transparent image the pixel keeps the alpha of what was drawn, so the disabled
        // colour can be compared with its 0.3 alpha instead of a blend with some background.
        QImage image = transparentImage(60, 50);
        QPainter painter(&image);
        cell.drawWithFrame(painter, QRectF(0, 0, 60, 50), {});
        painter.end();
        const QPoint centre = cell.imageRectForBounds(QRectF(0, 0, 60, 50)).center().toPoint();
        EXPECT_TRUE(nearColor(image.pixelColor(centre), c.expected))
            << image.pixelColor(centre).name(QColor::HexArgb).toStdString();
    }
}

TEST(ButtonBar, ReviewPictureInABarView)
{
    QWidget window;
    window.resize(460, 230);
    window.setStyleSheet(QStringLiteral("background: #f4f4f4"));
    int y = 0;
    // Row 0 is the plain state, row 1 the alternate colour, row 2 pressed and row 3 disabled. Rows
    // are 50 high and 56 apart, so the last one ends at 3 × 56 + 50 = 218, inside the window's
    // 230.
    for (int variant = 0; variant < 4; ++variant) {
        auto* barView = new VTRLBarView(&window);
        barView->setGeometry(0, y, 460, 50);
        auto* bar = new VTRLButtonBar(barView);
        bar->setGeometry(0, 0, 460, 50);
        QList<VTRLButtonBarButton*> buttons = {
            barButton(QStringLiteral("Back"), -1, "BackIcon.svg"),
            barButton(QStringLiteral("Reload"), -1, "ReloadIcon.svg"),
            barButton(QStringLiteral("Sort"), 0, "SortIcon.svg"),
            barButton(QStringLiteral("Filter"), 0, "FilterIcon.svg"),
            barButton(QStringLiteral("Delete"), 1, "DeleteIcon.svg"),
        };
        for (VTRLButtonBarButton* button : buttons) {
            button->setUseAlternateColor(variant == 1 || button->cell()->title() == QStringLiteral("Delete"));
            button->setDown(variant == 2);
            button->setEnabled(variant != 3);
        }
        bar->setButtons(buttons);
        y += 56;
    }
    window.show();
    ASSERT_TRUE(waitUntilExposed(&window));
    QImage picture = window.grab().toImage();
    // Only the saving is checked; nothing here compares what the picture shows.
    EXPECT_TRUE(picture.save(reviewFolder() + QStringLiteral("/button-bar.png")));
}
