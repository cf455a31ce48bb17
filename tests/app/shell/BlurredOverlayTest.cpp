/*
 * Puts a test view into an overlay above a striped container and checks where its parts lie, how
 * it opens and closes, and what is left alive afterwards. The frame arithmetic is tested through
 * static functions that need no window. The behaviour tests build a Shown, call showView and then
 * find the overlay in the container. Clicks count only once the opening animation has ended, so
 * the tests wait for opened() first, and they know that closing is over when overlay() turns null.
 */
#include "tests/app/fixtures/ShellFixtures.h"
#include "tests/support/WaitUntil.h"

#include "app/kit/views/VTRLBarHostingScrollView.h"
#include "app/kit/views/VTRLButton.h"
#include "app/kit/views/VTRLTextField.h"
#include "app/shell/overlay/VTRLBlurredOverlayAnimationView.h"
#include "app/shell/overlay/VTRLBlurredOverlayClipyView.h"
#include "app/shell/overlay/VTRLBlurredOverlayInlay.h"
#include "app/shell/overlay/VTRLBlurredOverlayView.h"
#include "platform/plist/Bundle.h"

#include <QMouseEvent>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A view that counts the presses that reach it.
class PressRecorder : public QWidget
{
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        ++presses;
        // Accepting ends the event here; an ignored press would go on to the parent widgets and so
        // to the overlay.
        event->accept();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(250, 250, 250));
        painter.setPen(Qt::darkGray);
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("The shown pane"));
    }
};

// A pane with bright stripes, so that its blur shows.
class StripedPane : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor colours[] = {QColor(13, 139, 248), QColor(250, 180, 0), QColor(40, 180, 90)};
        // Stripes 30 wide start at 0, 60 and 120 with gaps of 30 between them; x = 180 gives 3 % 3
        // = 0, the first colour again. The pixel check of the last test relies on the edge at x =
        // 30.
        for (int x = 0; x < width(); x += 60)
            painter.fillRect(QRect(x, 0, 30, height()), colours[(x / 60) % 3]);
    }
};

// The window owns the container as its child. The view starts without a parent and is handed to
// showView by the tests; the destructor deletes it, so it has to outlive the overlay.
struct Shown
{
    Shown()
    {
        platform::Bundle::setMainBundlePath(QStringLiteral(VANTREL_APP_BUNDLE));
        window.resize(900, 700);
        container = new StripedPane;
        container->setParent(&window);
        container->setGeometry(window.rect());
        view = new PressRecorder;
        window.show();
        EXPECT_TRUE(waitUntilExposed(&window));
    }
    ~Shown()
    {
        delete view; // the overlay never deletes the shown view
        platform::Bundle::setMainBundlePath(QString());
    }

    // Searched for anew at each call, so it is null before showView and after the overlay has
    // left. It must not be called once a test has deleted the container.
    VTRLBlurredOverlayView* overlay() const { return container->findChild<VTRLBlurredOverlayView*>(); }
    // A click routed as the window system routes it: to the widget under the point.
    void click(QPoint inContainer) const
    {
        const QPoint point = container->mapTo(&window, inContainer);
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, point);
    }
    // Meant for waiting after showView. It does not tell open from closed and about to leave: when
    // the closing block runs, the overlay is still there and no longer animating.
    bool opened() const { return overlay() && !overlay()->isAnimating(); }

    QWidget window;
    QWidget* container = nullptr;
    QPointer<PressRecorder> view;
    const QRectF source{100, 600, 80, 40};
};

} // namespace

// In the last check the button is 35.5 high. Measured from the bottom, its lower edge is 80 − 8 −
// 35.5 = 36.5, rounded up to 37, so its top is 800 − 37 − 35.5 = 727.5 instead of 728.
TEST(BlurredOverlayFrames, InsetsLabelsAndTheDoneButton)
{
    struct Case
    {
        const char* name;
        qreal titleHeight;
        qreal descriptionHeight;
        QRectF title;
        QRectF description;
        QRectF inlay;
    };
    const QSizeF size(1000, 800);
    // The side margins are 40, so the width is 1000 − 80 = 920. Texts start at y = 40 and the
    // inlay 20 below them: with both, 40 + 38 + 21 + 20 = 119. Without texts the top margin is 80.
    // The inlay ends at 800 − 80 = 720 in each case.
    const Case cases[] = {
        {"no texts", 0, 0, {}, {}, QRectF(40, 80, 920, 640)},
        {"a title", 38, 0, QRectF(40, 40, 920, 38), {}, QRectF(40, 40 + 38 + 20, 920, 800 - 80 - 98)},
        {"a description", 0, 21, {}, QRectF(40, 40, 920, 21), QRectF(40, 81, 920, 800 - 80 - 81)},
        {"both", 38, 21, QRectF(40, 40, 920, 38), QRectF(40, 78, 920, 21),
         QRectF(40, 119, 920, 800 - 80 - 119)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VTRLBlurredOverlayView::titleLabelFrameFor(size, c.titleHeight, c.descriptionHeight),
                  c.title);
        EXPECT_EQ(VTRLBlurredOverlayView::descriptionLabelFrameFor(size, c.titleHeight, c.descriptionHeight),
                  c.description);
        EXPECT_EQ(VTRLBlurredOverlayView::inlayFrameFor(size, c.titleHeight, c.descriptionHeight), c.inlay);
        // (1000 − 101) / 2 = 449.5 becomes 450. The texts do not move the button, as it hangs on
        // the inlay's bottom edge.
        const QRectF done = VTRLBlurredOverlayView::closeButtonFrameFor(size, c.titleHeight,
                                                                        c.descriptionHeight, QSizeF(101, 36));
        EXPECT_EQ(done, QRectF(450, 720 + 8, 101, 36)) << "centred (rounded up), 8 below the inlay";
    }
    // A fractional button height: the y-up position rounds up, so the button sits closer.
    EXPECT_EQ(VTRLBlurredOverlayView::closeButtonFrameFor(size, 0, 0, QSizeF(100, 35.5)).top(), 727.5);
}

TEST(BlurredOverlay, WithoutABlockAClickBesideTheInlayCloses)
{
    Shown s;
    VTRLBlurredOverlayView::showView(s.view, s.container, s.source, QString(), QString());
    VTRLBlurredOverlayView* overlay = s.overlay();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->geometry(), s.container->rect());
    EXPECT_EQ(overlay->inlayFrame(), QRectF(40, 80, 820, 540));
    EXPECT_FALSE(overlay->closeButton());
    EXPECT_TRUE(overlay->findChildren<VTRLButton*>().isEmpty()) << "no Done button at all";
    EXPECT_FALSE(overlay->titleLabel());
    EXPECT_EQ(s.view->parentWidget(), overlay->inlay()->clipView());
    EXPECT_EQ(overlay->inlay()->clipView()->geometry(), overlay->inlay()->clipViewFrame());
    // The view is now a child of the clip view, so its position is relative to that and starts at
    // (0, 0).
    EXPECT_EQ(s.view->geometry(), QRect(QPoint(0, 0), overlay->inlay()->clipViewFrame().size()));

    // While it opens, a press beside the inlay does nothing, and nothing reaches the view.
    ASSERT_TRUE(overlay->isAnimating());
    // (10, 10) lies in the margin, where a press closes an open overlay; (450, 350) is the middle
    // of the inlay.
    s.click(QPoint(10, 10));
    s.click(QPoint(450, 350));
    EXPECT_TRUE(overlay->isAnimating());
    EXPECT_FALSE(overlay->isReverseAnimation());
    EXPECT_EQ(s.view->presses, 0);

    ASSERT_TRUE(waitUntil([&] { return s.opened(); }));
    EXPECT_FALSE(overlay->animationView());
    s.click(QPoint(450, 350));
    EXPECT_EQ(s.view->presses, 1) << "a click inside the inlay reaches the shown view";
    EXPECT_FALSE(overlay->isAnimating());

    s.click(QPoint(10, 10));
    EXPECT_TRUE(overlay->isAnimating());
    EXPECT_TRUE(overlay->isReverseAnimation());
    // The overlay goes during this wait, so its pointer must not be used from here on.
    ASSERT_TRUE(waitUntil([&] { return !s.overlay(); }));
    ASSERT_TRUE(s.view) << "the shown view survives the overlay";
    EXPECT_FALSE(s.view->parentWidget());
}

TEST(BlurredOverlay, DoneClosesOnceAndTheBlockRunsBeforeTheOverlayLeaves)
{
    Shown s;
    int runs = 0;
    // Both flags start at the opposite of what is expected, so a block that never runs fails these
    // checks too.
    bool presentDuringBlock = false;
    bool animatingDuringBlock = true;
    VTRLBlurredOverlayView::showView(s.view, s.container, s.source, QStringLiteral("Device Backups"),
                                     QStringLiteral("Backups of mobile devices that you may no longer need."),
                                     [&] {
                                         ++runs;
                                         presentDuringBlock = s.overlay() != nullptr;
                                         animatingDuringBlock = s.overlay() && s.overlay()->isAnimating();
                                     });
    VTRLBlurredOverlayView* overlay = s.overlay();
    ASSERT_TRUE(overlay);
    ASSERT_TRUE(overlay->closeButton());
    EXPECT_EQ(QRectF(overlay->closeButton()->geometry()), overlay->closeButtonFrame());
    EXPECT_EQ(overlay->closeButton()->geometry().top(), int(overlay->inlayFrame().bottom()) + 8);
    EXPECT_EQ(overlay->titleLabel()->geometry().top(), 40);
    EXPECT_EQ(overlay->inlayFrame().top(), overlay->descriptionLabelFrame().bottom() + 20);
    ASSERT_TRUE(waitUntil([&] { return s.opened(); }));

    // The button's geometry serves as container coordinates because the overlay fills the
    // container from (0, 0).
    const QPoint done = overlay->closeButton()->geometry().center();
    s.click(done);
    EXPECT_FALSE(overlay->closeButton()->isEnabled()) << "disabled at the first press";
    s.click(done);
    // A third request during the closing animation, this time past the button. It must not lead to
    // a second run of the block.
    overlay->closeOverlay(nullptr);
    ASSERT_TRUE(waitUntil([&] { return !s.overlay(); }));
    // A second run of the block still waiting in the queue would happen here, before the count is
    // checked.
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(presentDuringBlock) << "the block runs before the overlay leaves the container";
    EXPECT_FALSE(animatingDuringBlock) << "and after the closing animation";
}

TEST(BlurredOverlay, ResizingTheContainerKeepsTheInsetsAndRenewsTheBlur)
{
    Shown s;
    VTRLBlurredOverlayView::showView(s.view, s.container, s.source, QStringLiteral("Languages"), QString());
    VTRLBlurredOverlayView* overlay = s.overlay();
    ASSERT_TRUE(overlay);
    ASSERT_TRUE(waitUntil([&] { return s.opened(); }));
    EXPECT_EQ(overlay->backgroundTexture().size(), QSize(900, 700));

    // The container is visible, so its resize event is handled within this call and the checks
    // need no wait. The new right edge is 1000 − 40 = 960, the new bottom 760 − 80 = 680.
    s.container->resize(1000, 760);
    EXPECT_EQ(overlay->geometry(), QRect(0, 0, 1000, 760));
    EXPECT_EQ(QRectF(overlay->inlay()->geometry()), overlay->inlayFrame());
    EXPECT_EQ(overlay->inlayFrame().left(), 40);
    EXPECT_EQ(overlay->inlayFrame().right(), 960);
    EXPECT_EQ(overlay->inlayFrame().bottom(), 680);
    EXPECT_EQ(overlay->backgroundTexture().size(), QSize(1000, 760)) << "the blurred background is made anew";
    EXPECT_EQ(s.view->size(), overlay->inlay()->clipViewFrame().size());
}

TEST(BlurredOverlay, TheShownViewSurvivesItsContainer)
{
    Shown s;
    bool ran = false;
    VTRLBlurredOverlayView::showView(s.view, s.container, s.source, QString(), QString(),
                                     [&] { ran = true; });
    ASSERT_TRUE(s.overlay());
    // Takes the overlay down in the middle of its opening. The view sits inside the overlay by
    // now, so it has to be taken out first, or Qt would delete it along with its parents.
    delete s.container;
    ASSERT_TRUE(s.view);
    EXPECT_FALSE(s.view->parentWidget());
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_FALSE(ran) << "an overlay that never closed runs no block";
}

TEST(BlurredOverlayParts, ClipMaskAndBarHostingScrollViews)
{
    const QRegion mask = VTRLBlurredOverlayClipyView::maskRegion(QSize(100, 60));
    EXPECT_TRUE(mask.contains(QPoint(50, 30)));
    EXPECT_TRUE(mask.contains(QPoint(10, 1)));
    EXPECT_FALSE(mask.contains(QPoint(0, 0))) << "the corners are cut round";
    EXPECT_FALSE(mask.contains(QPoint(99, 59)));

    QWidget root;
    auto* outer = new VTRLBarHostingScrollView(&root);
    // Lies one level deeper than outer, so the search has to go into the children of children.
    auto* inner = new VTRLBarHostingScrollView(new QWidget(&root));
    const QList<VTRLBarHostingScrollView*> found = VTRLBlurredOverlayView::searchBarHostingScrollViews(&root);
    EXPECT_EQ(found.size(), 2);
    EXPECT_TRUE(found.contains(outer) && found.contains(inner));
    EXPECT_EQ(VTRLBlurredOverlayView::searchBarHostingScrollViews(outer).first(), outer) << "the view itself";
}

TEST(BlurredOverlayReview, OpenOverABlurredPaneAndHalfwayThroughOpening)
{
    Shown s;
    VTRLBlurredOverlayView::showView(s.view, s.container, s.source, QStringLiteral("Device Backups"),
                                     QStringLiteral("Backups of mobile devices that you may no longer need."),
                                     [] {});
    VTRLBlurredOverlayView* overlay = s.overlay();
    ASSERT_TRUE(overlay && overlay->runningAnimation() && overlay->animationView());
    // Paused so that the time the grab takes does not move the frame. The duration is in seconds
    // and the animation's clock in milliseconds, hence the factor 1000.
    overlay->runningAnimation()->pause();
    overlay->runningAnimation()->setCurrentTime(int(VTRLBlurredOverlayView::animationDuration() * 1000 / 2));
    const QRectF halfway = overlay->animationView()->inlayRect();
    EXPECT_GT(halfway.width(), s.source.width());
    EXPECT_LT(halfway.width(), overlay->inlayFrame().width());
    EXPECT_TRUE(s.window.grab().save(ShellFixtures::reviewFolder() + QStringLiteral("/overlay-opening.png")));
    overlay->runningAnimation()->resume();

    ASSERT_TRUE(waitUntil([&] { return s.opened(); }));
    const QImage picture = s.window.grab().toImage();
    EXPECT_TRUE(picture.save(ShellFixtures::reviewFolder() + QStringLiteral("/overlay-open.png")));
    // Beside the inlay the stripes are blurred: the edge between two stripes is no longer sharp.
    const QRgb left = picture.pixel(28, 20);
    // The two pixels lie on either side of the stripe edge at x = 30. Both are in the 40 wide
    // margin and above the title, so neither text nor inlay covers them.
    const QRgb right = picture.pixel(31, 20);
    EXPECT_LT(std::abs(qRed(left) - qRed(right)) + std::abs(qBlue(left) - qBlue(right)), 100);
}
