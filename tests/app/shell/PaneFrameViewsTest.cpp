// The frame every pane shares: the header over its content, the placeholder of an empty
// list and the welcome view, laid out from their own numbers and checked as widgets.
#include "tests/app/shell/GroupPaneTestObjects.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include "app/kit/cells/VTRLLightButtonCell.h"
#include "app/kit/drawing/KitStyle.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/kit/views/VTRLButton.h"
#include "app/kit/views/VTRLTextField.h"
#include "app/panes/common/VTRLPanePlaceholderView.h"
#include "app/shell/model/VTRLPaneDescription.h"
#include "app/shell/pane/VTRLPaneDescriptionView.h"
#include "app/shell/pane/VTRLPaneWelcomeView.h"
#include "app/svg/SVGData.h"
#include "app/svg/SVGView.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Makes the folder on each call, which does no harm if it exists, so a caller can save into it at
// once. The build directory macro has to be a string literal, because it is joined to the rest of
// the path at compile time.
QString reviewFolder()
{
    const QString folder = QStringLiteral(VANTREL_BUILD_DIR "/Testing/Temporary/shell");
    QDir().mkpath(folder);
    return folder;
}

// Builds a pane description with a fixed identifier; the tests vary only the texts. An empty title
// or text stands for a missing one.
VTRLPaneDescriptionPtr description(const QString& title, const QString& text,
                                   const QString& icon = QStringLiteral("RelicsPane.svg"))
{
    auto result = std::make_shared<VTRLPaneDescription>();
    result->setIdentifier(QStringLiteral("relics"));
    result->setTitle(title);
    result->setPaneDescription(text);
    result->setIconName(icon);
    return result;
}

// The widget drawn over white (without the window's own background).
QImage rendered(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    // A new image has undefined pixels, and the white also serves as the known background for the
    // pixel checks.
    image.fill(Qt::white);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The views show and hide their labels and buttons by adding and removing them as children, so the
// parent tells whether one is shown. The pointer stays usable after a removal.
bool isChild(const QWidget* child, const QWidget* parent)
{
    return child->parentWidget() == parent;
}

// Measures a copy of the label's cell, which keeps its font but leaves the label's own text alone.
// The bounds are far wider than one letter, so nothing can wrap.
qreal oneLineHeight(const VTRLTextField* label)
{
    VTRLTextCell cell(*label->cell());
    cell.setStringValue(QStringLiteral("x"));
    return cell.cellSizeForBounds(QRectF(0, 0, 100000, 10000)).height();
}

// A 600 × 400 header whose content view fills it before the header places it.
struct HeaderWithContent
{
    VTRLPaneDescriptionView header;
    QWidget* content = new QWidget;

    HeaderWithContent()
    {
        // The frame and the content's geometry are set before setView, because the header keeps
        // the content's distances to its sides and bottom. Here these are all 0.
        header.setFrame(QRect(0, 0, 600, 400));
        content->setGeometry(0, 0, 600, 400);
        header.setView(content);
    }
};

// Long enough to need more than one line at the widths used here, which makes it fit for the cut
// title as well as for the wrapped text.
const QString kLongText =
    QStringLiteral("Files that applications left behind after they were removed, gathered from every folder "
                   "that applications keep their support files, caches and preferences in, and shown here so "
                   "that you can review them and remove what you no longer need.");

} // namespace

// Tests the pure calculation with given text heights, 37 for the title and 19 for the text, so the
// numbers do not depend on fonts.
TEST(PaneHeaderLayout, TextsContentAndHairline)
{
    struct Case
    {
        const char* name;
        bool title;
        bool text;
        QRectF content;
        std::optional<QRectF> titleFrame;
        std::optional<QRectF> textFrame;
        QRectF contentFrame;
        std::optional<qreal> hairline;
    };
    const QRectF whole(0, 0, 600, 400);
    // With both texts the title ends at 20 + 37 = 57, the text starts 8 lower at 65 and ends at
    // 84, and the content starts 21 lower at 105 with 400 - 105 = 295 left. The line lies half a
    // pixel above, at 104.5. With the text alone the title counts as 0 high but the gap of 8
    // remains: 20 + 8 = 28. In the last case the content ends at 350, 50 above the bottom, and
    // keeps that: 350 - 105 = 245.
    const Case cases[] = {
        {"title and text: the text 8 under the title, the content 21 under the text", true, true, whole,
         QRectF(20, 20, 560, 37), QRectF(20, 65, 560, 19), QRectF(0, 105, 600, 295), 104.5},
        {"title only: the content 21 under the title", true, false, whole, QRectF(20, 20, 560, 37),
         std::nullopt, QRectF(0, 78, 600, 322), 77.5},
        {"text only: where it would be under a title of no height", false, true, whole, std::nullopt,
         QRectF(20, 28, 560, 19), QRectF(0, 68, 600, 332), 67.5},
        {"neither: the content fills the view, no line", false, false, QRectF(0, 50, 600, 350), std::nullopt,
         std::nullopt, whole, std::nullopt},
        {"the content keeps its sides and its bottom margin", true, true, QRectF(10, 200, 580, 150),
         QRectF(20, 20, 560, 37), QRectF(20, 65, 560, 19), QRectF(10, 105, 580, 245), 104.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An absent text is told by its flag, not by a height of 0; its frame then comes back as
        // no value.
        const auto placed =
            VTRLPaneDescriptionView::layout(QSizeF(600, 400), c.content, c.title, c.text, 37, 19);
        EXPECT_EQ(placed.title, c.titleFrame);
        EXPECT_EQ(placed.description, c.textFrame);
        EXPECT_EQ(placed.content, c.contentFrame);
        EXPECT_EQ(placed.hairlineY, c.hairline);
    }
}

TEST(PaneHeaderView, LabelsFollowTheDescriptionAndPushTheContentDown)
{
    HeaderWithContent shown;
    VTRLPaneDescriptionView& header = shown.header;
    QWidget* content = shown.content;
    VTRLTextField* title = header.titleLabel();
    VTRLTextField* text = header.descriptionLabel();
    EXPECT_EQ(title->cell()->font().pixelSize(), 32);
    EXPECT_EQ(text->cell()->font().pixelSize(), 16);
    EXPECT_EQ(title->cell()->textColor(), KitStyle::textGreyColor());
    EXPECT_EQ(text->cell()->textColor(), KitStyle::secondaryGreyColor());
    // The expected positions are built from the measured line heights, so the test holds whichever
    // font is installed.
    const qreal th = oneLineHeight(title);
    const qreal dh = oneLineHeight(text);

    struct Case
    {
        const char* name;
        QString title;
        QString text;
        bool showsTitle;
        bool showsText;
    };
    // One header goes through all the cases in turn, so each starts from the labels the one before
    // left. The last case shows that labels taken out can come back.
    const Case cases[] = {
        {"both", QStringLiteral("Relics"), QStringLiteral("Leftovers of removed applications."), true, true},
        {"no text: only the title", QStringLiteral("Relics"), QString(), true, false},
        {"empty title: only the text", QString(), QStringLiteral("Leftovers."), false, true},
        {"both again", QStringLiteral("Relics"), QStringLiteral("Leftovers."), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        header.setPaneDescription(description(c.title, c.text));
        EXPECT_EQ(isChild(title, &header), c.showsTitle);
        EXPECT_EQ(isChild(text, &header), c.showsText);
        // Follows the lower edge of the last text shown, from which the content's position is
        // worked out.
        qreal bottom = 0;
        if (c.showsTitle) {
            EXPECT_EQ(title->geometry(), QRect(20, 20, 560, int(th)));
            bottom = 20 + th;
        }
        if (c.showsText) {
            // Without a title the text moves up to 28, the top margin of 20 plus the gap of 8.
            const int y = c.showsTitle ? int(20 + th + 8) : 28;
            EXPECT_EQ(text->geometry(), QRect(20, y, 560, int(dh)));
            bottom = y + dh;
        }
        // The content starts 21 under the last text and takes all that is left down to 400.
        EXPECT_EQ(content->geometry(), QRect(0, int(bottom + 21), 600, int(400 - bottom - 21)));
    }

    // A long title stays on one line, cut with an ellipsis; a long text wraps and pushes
    // the content down by its extra lines.
    header.setPaneDescription(description(kLongText, kLongText));
    EXPECT_EQ(title->height(), int(th));
    // The title keeps its full string, so the ellipsis has to be looked for in the text as it
    // would be displayed at the label's width.
    EXPECT_TRUE(KitStyle::displayedText(kLongText, title->cell()->font(), title->width() - 4,
                                        title->cell()->lineBreakMode())
                    .endsWith(QChar(0x2026)));
    // Two lines are the least that counts as wrapped; one pixel is allowed for rounding the line
    // height.
    EXPECT_GE(text->height(), 2 * int(dh) - 1) << "the text wraps";
    // QRect::bottom() names the last row inside the rectangle, so 1 is added to reach the edge
    // from which the gap of 21 is counted.
    EXPECT_EQ(content->y(), text->geometry().bottom() + 1 + 21);

    // The view grows: the content keeps its sides and bottom, its top stays under the text.
    header.setFrame(QRect(0, 0, 800, 500));
    // The content had no margins when it was set, so it has to reach both sides and the bottom of
    // the larger view: 799 and 499 are the last column and row of 800 × 500.
    EXPECT_EQ(content->geometry().left(), 0);
    EXPECT_EQ(content->geometry().right(), 799);
    EXPECT_EQ(content->geometry().bottom(), 499);
    EXPECT_EQ(content->y(), text->geometry().bottom() + 1 + 21);
}

TEST(PaneHeaderView, HairlineLiesJustAboveTheContent)
{
    HeaderWithContent shown;
    VTRLPaneDescriptionView& header = shown.header;
    QWidget* content = shown.content;
    header.setPaneDescription(description(QStringLiteral("Relics"), QStringLiteral("Leftovers.")));
    const QImage image = rendered(header);
    const int top = content->y();
    // White 178/255 at alpha 0.5 over white.
    const int expected = qRound(0.5 * 178 + 0.5 * 255);
    // Both ends and the middle, so a line that stops short of the sides is noticed. The rows
    // directly above and below must be white, which proves it is one pixel thick.
    for (int x : {0, 300, 599}) {
        EXPECT_NEAR(qRed(image.pixel(x, top - 1)), expected, 1) << x;
        EXPECT_EQ(image.pixel(x, top - 2), qRgb(255, 255, 255)) << x;
        EXPECT_EQ(image.pixel(x, top), qRgb(255, 255, 255)) << x;
    }

    // A null description takes away both texts, and the line goes with them because the content
    // then fills the view.
    header.setPaneDescription(nullptr);
    const QImage bare = rendered(header);
    // Every seventh row is sampled in one column, enough to meet a text or a fill left behind.
    for (int y = 0; y < 400; y += 7)
        ASSERT_EQ(bare.pixel(300, y), qRgb(255, 255, 255)) << "no text, no line: row " << y;
}

TEST(PanePlaceholderView, InfoImageAndButton)
{
    GroupPaneFixtures::AppBundleScope bundle;
    const auto pane = description(QStringLiteral("Relics"), QStringLiteral("No relics were found."));
    VTRLPanePlaceholderView placeholder(QRect(0, 0, 500, 400), pane);
    EXPECT_EQ(placeholder.paneDescription(), pane);
    ASSERT_NE(placeholder.image(), nullptr) << "the description's icon";
    // Two calls must give the same pointer, so the image is kept and not loaded anew each time.
    EXPECT_EQ(placeholder.image(), placeholder.image()) << "made once";

    struct InfoCase
    {
        const char* name;
        std::optional<QString> infoString;
        QString shown;
    };
    // The order matters: the first case needs a placeholder whose info string was never set, and
    // the second sets it for good.
    const InfoCase infos[] = {
        {"no info string: the description's text", std::nullopt, QStringLiteral("No relics were found.")},
        {"an info string replaces it", QStringLiteral("Nothing in the chosen folders."),
         QStringLiteral("Nothing in the chosen folders.")},
    };
    for (const InfoCase& c : infos) {
        SCOPED_TRACE(c.name);
        if (c.infoString)
            placeholder.setInfoString(*c.infoString);
        EXPECT_EQ(placeholder.info(), c.shown);
        // The label is brought up to date by the layout, so it is read only after this call, while
        // info() is already right before it.
        placeholder.layoutSubviews();
        EXPECT_EQ(placeholder.infoLabel()->stringValue(), c.shown);
    }

    VTRLButton* button = placeholder.button();
    ASSERT_NE(button, nullptr);
    EXPECT_NE(dynamic_cast<VTRLLightButtonCell*>(button->cell()), nullptr);
    EXPECT_EQ(button->cell()->font().pixelSize(), 24);
    EXPECT_FALSE(isChild(button, &placeholder)) << "not shown at first";
    // The title comes before any measuring, because the button's size below is taken from its
    // cell.
    button->cell()->setTitle(QStringLiteral("Search Again"));

    // Setting the flag changes nothing on screen by itself; the button becomes a child in
    // layoutSubviews, and leaves in the same way further down.
    placeholder.setShowButton(true);
    EXPECT_FALSE(isChild(button, &placeholder)) << "only at the next layout";
    // The second frame has an odd width, so the centre falls on a half pixel, 350.5, and the
    // rounding of x is tested too. The button's lower edges are expected at 380 and 280.
    for (const QRect& frame : {QRect(0, 0, 500, 400), QRect(0, 0, 701, 300)}) {
        placeholder.setFrame(frame);
        placeholder.layoutSubviews();
        ASSERT_TRUE(isChild(button, &placeholder));
        const QSize size = button->cell()->cellSize().toSize();
        EXPECT_EQ(button->size(), size);
        EXPECT_EQ(button->geometry().bottom() + 1, frame.height() - 20) << "its bottom 20 above the view's";
        EXPECT_EQ(button->x(), qRound(frame.width() / 2.0 - size.width() / 2.0)) << "centred";
    }
    placeholder.setShowButton(false);
    placeholder.layoutSubviews();
    EXPECT_FALSE(isChild(button, &placeholder)) << "removed again";
}

// Again a pure calculation, with heights of 50 for the title and 19 for the text.
TEST(PaneWelcomeLayout, FromTheInsetBounds)
{
    struct Case
    {
        const char* name;
        QSizeF bounds;
        QSizeF button;
        QRectF title;
        QRectF text;
        QRectF image;
        QRectF buttonFrame;
    };
    // The texts stack from the top: 20 + 50 + 8 = 78, then 78 + 19 + 8 = 105 for the image. The
    // button is placed from the bottom: 400 - 60 - 40 = 300. The image gets what lies between, up
    // to 20 above the button: 280 - 105 = 175. In the second case the button is at 500 - 60 - 41 =
    // 399 and x = (301 - 101) / 2 = 100, which leaves the image 379 - 105 = 274.
    const Case cases[] = {
        {"600 × 400", QSizeF(600, 400), QSizeF(200, 40), QRectF(20, 20, 560, 50), QRectF(20, 78, 560, 19),
         QRectF(20, 105, 560, 175), QRectF(200, 300, 200, 40)},
        {"odd widths round the button's x", QSizeF(301, 500), QSizeF(101, 41), QRectF(20, 20, 261, 50),
         QRectF(20, 78, 261, 19), QRectF(20, 105, 261, 274), QRectF(100, 399, 101, 41)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto placed = VTRLPaneWelcomeView::layout(c.bounds, 50, 19, c.button);
        EXPECT_EQ(placed.title, c.title);
        EXPECT_EQ(placed.description, c.text);
        EXPECT_EQ(placed.image, c.image);
        EXPECT_EQ(placed.button, c.buttonFrame);
        // These gaps are checked apart from the table, so a wrong number typed into a case cannot
        // hide a broken distance.
        EXPECT_EQ(c.bounds.height() - placed.button.bottom(), 60)
            << "the button's bottom 60 above the view's";
        EXPECT_EQ(placed.image.top() - placed.description.bottom(), 8);
        EXPECT_EQ(placed.button.top() - placed.image.bottom(), 20);
    }
}

TEST(PaneWelcomeView, ViewsWhereTheLayoutPutsThemAndALiveButton)
{
    QImage picture(64, 64, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    VTRLPaneWelcomeView welcome(QStringLiteral("Clean Up"), kLongText, picture, QStringLiteral("Start"));
    // The size the view gives itself before anyone sets a frame.
    EXPECT_EQ(welcome.size(), QSize(200, 200));
    welcome.setFrame(QRect(0, 0, 640, 480));
    VTRLButton* button = welcome.button();
    EXPECT_EQ(button->cell()->font().pixelSize(), 24);
    EXPECT_EQ(welcome.titleLabel()->cell()->font().pixelSize(), 42);
    EXPECT_EQ(welcome.descriptionLabel()->cell()->font().pixelSize(), 16);
    // The picture is for show only and must not be replaced by dropping another on it.
    EXPECT_FALSE(welcome.imageView()->acceptDrops());

    // The texts are measured at 600, the view's 640 less the inset of 20 on both sides. The same
    // width has to be used here as in the view, or the wrapped text would come out with another
    // height.
    const qreal th = welcome.titleLabel()->cell()->cellSizeForBounds(QRectF(0, 0, 600, 10000)).height();
    const qreal dh = welcome.descriptionLabel()->cell()->cellSizeForBounds(QRectF(0, 0, 600, 10000)).height();
    // The title's font is 42 pixels and the text's 16, so a single line of text would stay under
    // half the title's height.
    EXPECT_GT(dh, th / 2) << "the long text wraps";
    const auto placed = VTRLPaneWelcomeView::layout(QSizeF(640, 480), th, dh, button->cell()->cellSize());
    // The layout gives fractional rectangles and widgets need whole pixels; toAlignedRect takes
    // the smallest whole rectangle that encloses each.
    EXPECT_EQ(welcome.titleLabel()->geometry(), placed.title.toAlignedRect());
    EXPECT_EQ(welcome.titleLabel()->y(), 20) << "from the top inset";
    EXPECT_EQ(welcome.descriptionLabel()->geometry(), placed.description.toAlignedRect());
    EXPECT_EQ(welcome.imageView()->geometry(), placed.image.toAlignedRect());
    EXPECT_EQ(button->geometry(), placed.button.toAlignedRect());
    EXPECT_EQ(button->geometry().bottom() + 1, 480 - 60);

    // The view is put on screen first, so that the click reaches the button as it would in use.
    welcome.show();
    ASSERT_TRUE(waitUntilExposed(&welcome));
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

// Saves pictures for people to look at. They are not compared with anything; the test fails only
// if a picture cannot be made or saved, or if the table does not start below the text.
TEST(PaneFrameViews, ReviewPictures)
{
    GroupPaneFixtures::AppBundleScope bundle;
    // A header over a table-like content, a placeholder with and without its button, and
    // a welcome view.
    VTRLPaneDescriptionView header;
    header.setFrame(QRect(0, 0, 700, 420));
    QStandardItemModel rows;
    for (const char* name : {"Preview.app", "Calendar.app", "Notes.app", "Old Game.app", "Editor.app"}) {
        // The model takes ownership of the items, so they are not deleted here.
        rows.appendRow(
            {new QStandardItem(QString::fromLatin1(name)), new QStandardItem(QStringLiteral("12 MB"))});
    }
    auto* table = new VTRLTableView;
    table->setModel(&rows);
    // The table has to fill the header before setView, since its margins at that moment are the
    // ones it keeps.
    table->setGeometry(0, 0, 700, 420);
    header.setView(table);
    header.setPaneDescription(description(QStringLiteral("Relics"), kLongText));
    EXPECT_GT(table->y(), header.descriptionLabel()->geometry().bottom());
    EXPECT_TRUE(rendered(header).save(reviewFolder() + QStringLiteral("/pane-header.png")));

    const auto pane = description(QStringLiteral("Relics"), QStringLiteral("No relics were found."));
    for (bool withButton : {false, true}) {
        VTRLPanePlaceholderView view(QRect(0, 0, 500, 400), pane);
        // The title is set in both rounds, but the button is drawn only where the flag puts it
        // into the view.
        view.button()->cell()->setTitle(QStringLiteral("Search Again"));
        view.setShowButton(withButton);
        // Needed before rendering, because the info text and the button are brought into the view
        // only by a layout.
        view.layoutSubviews();
        EXPECT_TRUE(
            rendered(view).save(reviewFolder() + (withButton ? QStringLiteral("/pane-placeholder-button.png")
                                                             : QStringLiteral("/pane-placeholder.png"))));
    }

    QImage drawn(160, 160, QImage::Format_ARGB32_Premultiplied);
    // Cleared first, since a new image holds undefined pixels and the icon need not cover them
    // all.
    drawn.fill(Qt::transparent);
    const auto icon = SVGData::svgNamed(QStringLiteral("CleanUpPane.svg"));
    ASSERT_NE(icon, nullptr);
    {
        // The painter lives in its own block, so that it has finished with the image before the
        // welcome view takes it.
        QPainter painter(&drawn);
        drawSVGInRect(painter, *icon, QRectF(0, 0, 160, 160));
    }
    VTRLPaneWelcomeView welcome(QStringLiteral("Clean Up"), kLongText, drawn, QStringLiteral("Start Scan"));
    welcome.setFrame(QRect(0, 0, 800, 560));
    EXPECT_TRUE(rendered(welcome).save(reviewFolder() + QStringLiteral("/pane-welcome.png")));
}
