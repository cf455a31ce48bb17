// The main window's layout and drops, the pane-selection bar's geometry, its buttons'
// clicks and colours, and its drawing.
#include "tests/app/fixtures/ShellFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include "app/shell/model/VTRLPaneControllerClasses.h"
#include "app/shell/model/VTRLPaneDescriptionFactory.h"
#include "app/shell/window/WindowAdditions.h"
#include "app/svg/SVGData.h"
#include "platform/plist/Bundle.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QScopeGuard>
#include <QStringList>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

using namespace ShellFixtures;

namespace {

// A main-window delegate that records what it was asked and answers as told.
class RecordingWindowDelegate : public QObject, public VTRLMainWindowDelegate
{
public:
    // Notes the question with the number of URLs the drag carries, so a drag of two files leaves
    // "accept 2". The order of the entries in asked is the order of the calls.
    Qt::DropAction windowAcceptDragOperation(VTRLMainWindow*, const QDropEvent* info) override
    {
        asked << QStringLiteral("accept %1").arg(info->mimeData()->urls().size());
        return accept ? Qt::CopyAction : Qt::IgnoreAction;
    }
    bool windowPerformDragOperation(VTRLMainWindow*, const QDropEvent* info) override
    {
        asked << QStringLiteral("perform %1").arg(info->mimeData()->urls().size());
        return accept;
    }
    // The one answer to both questions: when false, the first gives Qt::IgnoreAction and the
    // second false.
    bool accept = true;
    QStringList asked;
};

// HexArgb puts the alpha in the text, so a failure message tells a transparent black from an
// opaque one.
std::string colorText(const QColor& color)
{
    return color.name(QColor::HexArgb).toStdString();
}

// Compares channel by channel, alpha included, and the tolerance holds for each channel by itself.
// With a tolerance of 40, an opaque colour therefore matches pixels of alpha 215 and up, and not
// the thin edges of an antialiased shape over transparency.
bool near(const QColor& a, const QColor& b, int tolerance = 2)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// Draws the widget over transparency. DrawWindowBackground is left out of the flags, so pixels
// that nobody paints keep alpha 0; the test of the bar's bottom line depends on that.
QImage rendered(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The application's bundle as the main bundle, for the time of a test.
struct ApplicationBundle
{
    ApplicationBundle() { platform::Bundle::setMainBundlePath(QStringLiteral(VANTREL_APP_BUNDLE)); }
    ~ApplicationBundle() { platform::Bundle::setMainBundlePath({}); }
};

// A button of a description of the tree, alone, 91 × 54.
struct LoneButton
{
    LoneButton()
    {
        // Entry 1 is the description with the identifier "applications", as the bar's test of the
        // order shows.
        button.setPaneDescription(factory.topLevelPaneDescriptions()[1]);
        button.setGeometry(0, 0, 91, 54);
        button.setTarget(&button);
        // The state is read while the action runs. A click on a button that is off therefore notes
        // 0, although the button ends at 1. The lambda keeps this, so the struct has to stay where
        // it was built.
        button.setAction([this](VTRLPaneSelectionButton* sender) { actions << sender->state(); });
        button.show();
    }
    // Declared first, so the main bundle's path is set before the factory and the button are
    // built, and is reset after both are destroyed.
    ApplicationBundle bundle;
    VTRLPaneDescriptionFactory factory;
    VTRLPaneSelectionButton button;
    // The state at each action: the action comes before the toggle.
    QList<int> actions;
};

} // namespace

TEST(MainWindowLayout, TheBarIsOnTopAndTheContentBelow)
{
    // The bar takes the top 70 of the bounds and the content the rest. In the third case the
    // origin is not 0, 0: the content starts at 7 + 70 = 77 and is 200 - 70 = 130 high, so an
    // offset of the bounds has to be carried through.
    const struct
    {
        QRect bounds;
        QRect bar;
        QRect content;
    } cases[] = {
        {QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 70), QRect(0, 70, 1024, 698)},
        {QRect(0, 0, 900, 600), QRect(0, 0, 900, 70), QRect(0, 70, 900, 530)},
        {QRect(5, 7, 300, 200), QRect(5, 7, 300, 70), QRect(5, 77, 300, 130)},
    };
    for (const auto& c : cases) {
        const auto frames = VTRLMainSplitView::framesForBounds(c.bounds);
        EXPECT_EQ(frames.paneSelectionViewContainer, c.bar);
        EXPECT_EQ(frames.contentContainer, c.content);
    }

    TestMainWindow main;
    EXPECT_EQ(main.splitView->size(), QSize(1024, 768));
    EXPECT_EQ(main.paneSelectionContainer->geometry(), QRect(0, 0, 1024, 70));
    EXPECT_EQ(main.contentContainer->geometry(), QRect(0, 70, 1024, 698));
    // The bar fills its container and follows it.
    EXPECT_EQ(main.bar->view()->geometry(), QRect(0, 0, 1024, 70));
    main.window->resize(900, 600);
    // The new layout may come through the event loop, so the content's geometry is waited for
    // before the bar and its buttons are checked.
    ASSERT_TRUE(waitUntil([&] { return main.contentContainer->geometry() == QRect(0, 70, 900, 530); }));
    EXPECT_EQ(main.bar->view()->geometry(), QRect(0, 0, 900, 70));
    // Four buttons of 91 with three gaps of 16 take 412, and (900 - 412) / 2 = 244. A stale layout
    // for 1024 would still give 306.
    EXPECT_EQ(main.buttons()[0]->geometry().x(), 244);
    // The title bar is the frame above the client area; a window that was never shown has
    // no frame, and no window has no title bar.
    EXPECT_GE(WindowAdditions::toolbarHeight(main.window), 0.0);
    VTRLMainWindow hidden;
    EXPECT_EQ(WindowAdditions::toolbarHeight(&hidden), 0.0);
    EXPECT_EQ(WindowAdditions::toolbarHeight(nullptr), 0.0);
}

namespace {

// A window that notes, as each piece of work runs, whether it had been painted by then.
class PaintNotingWindow : public QWidget
{
public:
    // Set at the first paint and never reset; the work looks at it to tell which side of the paint
    // it ran on.
    bool painted = false;
    QStringList runs;

    // The returned function reads painted when it runs, not when it is made. It keeps a copy of
    // the name but a plain pointer to the window, so it must not run after the window is gone.
    std::function<void()> work(const QString& name)
    {
        return [this, name] { runs << name + (painted ? ":after paint" : ":before paint"); };
    }

protected:
    void paintEvent(QPaintEvent*) override { painted = true; }
};

// Swallows the paints of the window it is installed on, as a minimized window gets none
// until it is restored (the offscreen platform paints minimized windows all the same).
// Installed after the work was given, it is asked before the watch and hides the paints
// from it.
class PaintSwallower : public QObject
{
protected:
    // Returning true ends the delivery of the event, so paintEvent() is not reached and painted
    // stays false. Events of other types pass through.
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Paint; }
};

} // namespace

TEST(WindowAdditions, WorkAfterTheFirstPictureWaitsForTheWindowsFirstPaint)
{
    // No window, or one that shows already: at once.
    bool ran = false;
    // The flag is checked right after the call with no event loop in between, so the work has to
    // run inside the call.
    WindowAdditions::afterFirstPicture(nullptr, [&] { ran = true; });
    EXPECT_TRUE(ran);

    PaintNotingWindow window;
    window.resize(200, 100);
    // Two pieces are given to the same window to show that both are kept and that they run in the
    // order given.
    WindowAdditions::afterFirstPicture(&window, window.work("first"));
    WindowAdditions::afterFirstPicture(&window, window.work("second"));
    // Gives work that was wrongly queued a chance to run, so that the empty list below means
    // something.
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.runs.isEmpty()) << "nothing runs while the window is not shown";

    window.show();
    EXPECT_TRUE(window.runs.isEmpty()) << "showing is not yet a picture";
    // The paint arrives through the event loop after show(). Waiting for both entries before
    // comparing keeps the test from reading the list halfway.
    ASSERT_TRUE(waitUntil([&] { return window.runs.size() == 2; }));
    EXPECT_EQ(window.runs, (QStringList{"first:after paint", "second:after paint"}));

    // Later paints run nothing again; a shown window runs new work at once.
    window.repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.runs.size(), 2);
    WindowAdditions::afterFirstPicture(&window, window.work("shown"));
    // value(2) gives an empty string if there is no third entry, so a missing run fails the
    // comparison instead of reading past the end of the list.
    EXPECT_EQ(window.runs.value(2), "shown:after paint");
}

TEST(WindowAdditions, WorkNeededBeforeTheFirstPictureRunsOnceWhenAsked)
{
    PaintNotingWindow window;
    window.resize(200, 100);
    WindowAdditions::runFirstPictureWorkNow(&window); // nothing waits: nothing happens
    WindowAdditions::afterFirstPicture(&window, window.work("first"));
    WindowAdditions::afterFirstPicture(&window, window.work("second"));
    // Runs both pieces inside the call, in the order given. The window has not been shown, so both
    // note "before paint".
    WindowAdditions::runFirstPictureWorkNow(&window);
    EXPECT_EQ(window.runs, (QStringList{"first:before paint", "second:before paint"}));

    window.show();
    window.repaint();
    QCoreApplication::processEvents();
    // Asked again after the work has run: it must have been taken off the waiting list, or the
    // count would grow to 4.
    WindowAdditions::runFirstPictureWorkNow(&window);
    EXPECT_EQ(window.runs.size(), 2) << "the work ran once, not again after the picture";
}

TEST(WindowAdditions, WorkOfAWindowMinimizedBeforeItsFirstPaintRunsOnceWithoutThePaint)
{
    // Two ways to be minimized without a paint: the window is minimized from the moment it is
    // shown, or it is shown normally and its state changes afterwards.
    struct Case
    {
        const char* name;
        std::function<void(PaintNotingWindow&)> minimize;
    };
    const Case cases[] = {
        {"shown minimized", [](PaintNotingWindow& window) { window.showMinimized(); }},
        {"minimized after showing, before the first paint",
         [](PaintNotingWindow& window) {
             window.show();
             serveWhatIsQueued();
             EXPECT_TRUE(window.runs.isEmpty()) << "a window shown normally waits for its paint";
             // The window is already visible here, so the work has to be set free by the change of
             // state and not by the showing.
             window.setWindowState(Qt::WindowMinimized);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaintNotingWindow window;
        window.resize(200, 100);
        // The order of the steps matters: the work is given first and the swallower installed
        // second, because Qt asks the filter installed last before the earlier ones.
        WindowAdditions::afterFirstPicture(&window, window.work("first"));
        WindowAdditions::afterFirstPicture(&window, window.work("second"));
        PaintSwallower swallower;
        window.installEventFilter(&swallower);

        c.minimize(window);
        // Checked before the event loop turns again: minimizing may queue the work but must not
        // run it on the spot.
        EXPECT_TRUE(window.runs.isEmpty()) << "the work goes to the event loop, not into the event";
        ASSERT_TRUE(waitUntil([&] { return window.runs.size() == 2; }));
        // "before paint" proves that the work was not set free by a paint that slipped past the
        // swallower.
        EXPECT_EQ(window.runs, (QStringList{"first:before paint", "second:before paint"}));

        // Restored and painted at last: nothing of it runs again.
        window.removeEventFilter(&swallower);
        window.showNormal();
        window.repaint();
        // With the swallower removed the window gets a real paint. What is queued is served after
        // it, so that a second run caused by that paint would be counted below.
        ASSERT_TRUE(waitUntil([&] { return window.painted; }));
        serveWhatIsQueued();
        EXPECT_EQ(window.runs.size(), 2);
    }
}

TEST(WindowAdditions, WorkForAWindowThatGoesUnpaintedNeverRuns)
{
    // Lives outside the inner block, so work that ran after the window's end would still have a
    // valid flag to set and would be seen.
    bool ran = false;
    {
        QWidget window;
        // The window is destroyed at the end of the block with this work still waiting; the work
        // has to be dropped, neither run by the destructor nor left in the event loop.
        WindowAdditions::afterFirstPicture(&window, [&] { ran = true; });
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

TEST(MainWindowLayout, APaneFollowsTheContentContainersSize)
{
    // Registered before the main window is made, so that the class is there when the switcher
    // needs a controller of this name.
    VTRLPaneControllerClasses::registerClass<RecordingPane>("VTRLAutoCleanUpPaneController");
    TestMainWindow main;
    // The active pane may come after the window is made, so it is waited for before its view is
    // used.
    ASSERT_TRUE(waitUntil([&] { return main.switcher->activePaneController() != nullptr; }));
    QWidget* view = main.switcher->activePaneController()->view();
    main.window->resize(900, 600);
    // The geometry is relative to the content container, hence y is 0 and not 70; the height is
    // 600 - 70 = 530.
    ASSERT_TRUE(waitUntil([&] { return view->geometry() == QRect(0, 0, 900, 530); }));
}

TEST(PaneSelectionBar, ButtonsFormACentredRow)
{
    // A row of n buttons is n × 91 + (n - 1) × 16 wide and starts at half of the width left over.
    // For 4 in 1024 that is (1024 - 412) / 2 = 306, and each next button is 107 further on. The
    // top is (70 - 54) / 2 = 8.
    const struct
    {
        int count;
        QSize bar;
        // At a width of 1001 the start is 294.5, which becomes 295, and one button in 200 starts
        // at 54.5, which becomes 55. No buttons give an empty list. With an inset of 22 in a bar
        // of 92, the top is 22 + (92 - 22 - 54) / 2 = 30.
        QList<QRect> frames;
    } cases[] = {
        {4,
         QSize(1024, 70),
         {QRect(306, 8, 91, 54), QRect(413, 8, 91, 54), QRect(520, 8, 91, 54), QRect(627, 8, 91, 54)}},
        {4,
         QSize(900, 70),
         {QRect(244, 8, 91, 54), QRect(351, 8, 91, 54), QRect(458, 8, 91, 54), QRect(565, 8, 91, 54)}},
        // Half a point to the right is rounded up.
        {4,
         QSize(1001, 70),
         {QRect(295, 8, 91, 54), QRect(402, 8, 91, 54), QRect(509, 8, 91, 54), QRect(616, 8, 91, 54)}},
        {1, QSize(200, 70), {QRect(55, 8, 91, 54)}},
        {0, QSize(200, 70), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VTRLPaneSelectionView::buttonFrames(c.count, c.bar), c.frames) << c.bar.width();
    // Under a title bar that reaches 22 into a bar of 92, the buttons stay the same.
    EXPECT_EQ(VTRLPaneSelectionView::buttonFrames(1, QSize(200, 92), 22.0),
              QList<QRect>({QRect(55, 30, 91, 54)}));

    TestMainWindow main;
    QList<QRect> frames;
    for (VTRLPaneSelectionButton* button : main.buttons())
        frames << button->geometry();
    // Ties the static calculation to the real widgets: the buttons in a window must lie where
    // buttonFrames() puts them.
    EXPECT_EQ(frames, VTRLPaneSelectionView::buttonFrames(4, QSize(1024, 70)));
}

TEST(PaneSelectionBar, TheFirstButtonIsOnBeforeAnySelectionAndSetSelectionTurnsOnOne)
{
    TestMainWindow main;
    VTRLPaneSelectionView* view = main.bar->paneSelectionView();
    ASSERT_EQ(main.buttons().size(), 4);
    // The first button being on is not a selection: the view reports none until setSelection() is
    // called.
    EXPECT_EQ(view->selection(), nullptr);
    EXPECT_EQ(main.buttonStates(), QList<int>({1, 0, 0, 0}));
    QStringList order;
    for (VTRLPaneSelectionButton* button : main.buttons())
        order << button->paneDescription()->identifier();
    EXPECT_EQ(order, QStringList({"cleanUp", "applications", "systemMaintenance", "more"}));

    const auto top = main.switcher->paneDescriptionFactory().topLevelPaneDescriptions();
    // The cases run one after the other on the same bar, so each also checks that the button of
    // the case before is turned off. A null selection turns off all four, the first included.
    const struct
    {
        VTRLPaneDescriptionPtr selection;
        QList<int> states;
    } cases[] = {
        {top[2], {0, 0, 1, 0}},
        {top[3], {0, 0, 0, 1}},
        {top[0], {1, 0, 0, 0}},
        {nullptr, {0, 0, 0, 0}},
        // A description equal to a button's (same identifier, no class) turns it on too.
        {top[1]->copy(), {0, 1, 0, 0}},
    };
    for (const auto& c : cases) {
        main.bar->setSelection(c.selection);
        EXPECT_EQ(main.buttonStates(), c.states);
        EXPECT_EQ(view->selection(), c.selection);
    }
}

TEST(PaneSelectionButton, AClickIsAPressAndAReleaseInside)
{
    // The place of the release decides, not the path to it: leaving the button and coming back
    // still counts as a click. The button is 91 wide, so x = 200 and x = -5 are both outside.
    const struct
    {
        const char* name;
        QList<QPoint> moves; // while pressed
        QPoint release;
        QList<int> actions;
        int state;
    } cases[] = {
        {"release inside", {}, QPoint(45, 20), {0}, 1},
        {"release outside", {QPoint(200, 20)}, QPoint(200, 20), {}, 0},
        {"out and back in", {QPoint(200, 20), QPoint(-5, 20), QPoint(40, 30)}, QPoint(40, 30), {0}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new button for each case, so the state starts at 0 and no press is left over from the
        // case before.
        LoneButton lone;
        QTest::mousePress(&lone.button, Qt::LeftButton, {}, QPoint(45, 27));
        for (const QPoint& p : c.moves)
            QTest::mouseMove(&lone.button, p);
        QTest::mouseRelease(&lone.button, Qt::LeftButton, {}, c.release);
        EXPECT_EQ(lone.actions, c.actions);
        EXPECT_EQ(lone.button.state(), c.state);
    }

    // A second click turns it off again; another mouse button does nothing.
    LoneButton lone;
    // Without a position QTest clicks the middle of the widget. The two clicks note 0 and then 1,
    // the states before each toggle, and the button ends at 0.
    QTest::mouseClick(&lone.button, Qt::LeftButton);
    QTest::mouseClick(&lone.button, Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_EQ(lone.actions, QList<int>({0, 1}));
    EXPECT_EQ(lone.button.state(), 0);
    QTest::mouseClick(&lone.button, Qt::RightButton);
    EXPECT_EQ(lone.actions.size(), 2);
}

TEST(PaneSelectionButton, TheIconsMainColourShowsTheState)
{
    LoneButton lone;
    // The same object is asked throughout the test, so the button has to recolour its icon in
    // place; a replaced icon would leave this pointer behind.
    SVGData* icon = lone.button.svgData().get();
    ASSERT_NE(icon, nullptr);
    // An icon without a main colour gives an invalid QColor, which equals none of the expected
    // ones, so the check fails with a message.
    auto mainColor = [&] { return icon->mainColor().value_or(QColor()); };
    EXPECT_EQ(mainColor(), QColor::fromRgbF(0.25f, 0.25f, 0.25f)) << colorText(mainColor());

    QTest::mousePress(&lone.button, Qt::LeftButton, {}, QPoint(45, 27));
    EXPECT_EQ(mainColor(), QColor(99, 181, 251)) << "pressed inside";
    // The button is still held down here. The pressed colour goes as soon as the pointer is
    // outside and comes back with it, while the state stays 0 until the release.
    QTest::mouseMove(&lone.button, QPoint(300, 27));
    EXPECT_EQ(mainColor(), QColor::fromRgbF(0.25f, 0.25f, 0.25f)) << "dragged out";
    QTest::mouseMove(&lone.button, QPoint(45, 27));
    EXPECT_EQ(mainColor(), QColor(99, 181, 251)) << "back in";
    QTest::mouseRelease(&lone.button, Qt::LeftButton, {}, QPoint(45, 27));
    EXPECT_EQ(mainColor(), QColor(13, 139, 248)) << "on";
    // 2 is neither of the states a click on this button gives; the icon then takes the same colour
    // as while pressed.
    lone.button.setState(2);
    EXPECT_EQ(mainColor(), QColor(99, 181, 251)) << "a state neither on nor off";
}

TEST(PaneSelectionButton, DrawsTheIconAboveTheTitle)
{
    LoneButton lone;
    // Turned on so that the icon is blue and can be told from the grey title by colour alone.
    lone.button.setState(1);
    const QImage image = rendered(lone.button);
    // Saved for a person to look at; the test does not depend on whether the saving works.
    image.save(reviewFolder() + "/button-applications-on.png");
    const QFontMetricsF metrics(VTRLPaneSelectionButton::titleFont());
    const qreal titleHeight = metrics.height();
    // The title takes its font's height at the bottom, with 2 between it and the icon. A title 17
    // high would put this border at 54 - 17 - 2 = 35.
    const qreal iconBottom = 54 - titleHeight - 2;
    // Icon ink only above the title; the title's ink in its grey below.
    bool blueAboveTitle = false;
    for (int y = 0; y < int(iconBottom); ++y) {
        for (int x = 0; x < 91; ++x) {
            if (near(image.pixelColor(x, y), QColor(13, 139, 248), 40))
                blueAboveTitle = true;
        }
    }
    EXPECT_TRUE(blueAboveTitle);
    bool blueBelow = false;
    bool greyTitle = false;
    // Starts one row below the rounded-up border, so rows that the icon's edge may touch are not
    // judged. With a border at 35 the first loop covers rows 0 to 34 and this one rows 36 to 53.
    for (int y = int(std::ceil(iconBottom)) + 1; y < 54; ++y) {
        for (int x = 0; x < 91; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (near(c, QColor(13, 139, 248), 40))
                blueBelow = true;
            // The pixel's own alpha is put into the expected colour, so near() compares red, green
            // and blue alone. The limit of 200 keeps out faint edge pixels, whose colour says
            // little.
            if (c.alpha() > 200 && near(c, QColor(64, 64, 64, c.alpha()), 8))
                greyTitle = true;
        }
    }
    EXPECT_FALSE(blueBelow);
    EXPECT_TRUE(greyTitle);
}

TEST(PaneSelectionBar, DrawsAFaintLineAlongItsBottomEdge)
{
    TestMainWindow main;
    QWidget* barView = main.bar->view();
    const QImage image = rendered(*barView);
    const int last = image.height() - 1;
    // Both ends and a point between them, as the line has to cover the full width of 1024.
    for (int x : {0, 100, 1023}) {
        // Black at an alpha of 51, a fifth of 255. The row above must be wholly transparent, so
        // the line is one pixel high.
        EXPECT_TRUE(near(image.pixelColor(x, last), QColor(0, 0, 0, 51)))
            << colorText(image.pixelColor(x, last));
        EXPECT_EQ(image.pixelColor(x, last - 1).alpha(), 0) << x;
    }
}

TEST(PaneSelectionBar, PicturesWithEachButtonSelected)
{
    TestMainWindow main;
    const auto top = main.switcher->paneDescriptionFactory().topLevelPaneDescriptions();
    // Every title fits under its icon.
    const QFontMetricsF metrics(VTRLPaneSelectionButton::titleFont());
    // 91 is the width of a button; a longer title would be cut off or run into the gap.
    for (const auto& description : top) {
        EXPECT_LE(metrics.horizontalAdvance(description->title()), 91.0)
            << description->title().toStdString();
    }
    for (int i = 0; i < top.size(); ++i) {
        main.bar->setSelection(top[i]);
        // grab() scales its picture by the device pixel ratio, while the frames below are in
        // widget units, so the two agree at a ratio of 1.
        const QImage image = main.paneSelectionContainer->grab().toImage();
        image.save(QStringLiteral("%1/bar-%2.png").arg(reviewFolder(), top[i]->identifier()));
        // The selected button's icon in blue, the others' in grey, at a point inside
        // each icon's ink.
        for (int b = 0; b < top.size(); ++b) {
            // The button's geometry is used directly as a place in the picture, which works
            // because the bar's view starts at 0, 0 in its container.
            const QRect frame = main.buttons()[b]->geometry();
            bool blue = false;
            // Searches the top 30 of the button's 54 rows, where the icon is, and leaves the title
            // out.
            for (int y = frame.top(); y < frame.top() + 30; ++y) {
                for (int x = frame.left(); x <= frame.right(); ++x) {
                    if (near(image.pixelColor(x, y), QColor(13, 139, 248), 30))
                        blue = true;
                }
            }
            // Checked for all the buttons under each selection, so a button that stays blue after
            // another is selected fails too.
            EXPECT_EQ(blue, b == i) << i << " " << b;
        }
    }
}

TEST(MainWindow, DropsFromOutsideGoToTheDelegateAndDragsFromInsideAreRefused)
{
    VTRLMainWindow window;
    window.resize(400, 300);
    window.show();
    RecordingWindowDelegate delegate;
    window.setDelegate(&delegate);
    // The events keep a pointer to this data and do not own it, so it has to outlive them.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/Applications/Some.app"), QUrl::fromLocalFile("/tmp/x")});
    const QPoint at(200, 150);

    const struct
    {
        const char* name;
        bool accept;
        bool enterAccepted;
        Qt::DropAction action;
        bool dropAccepted;
        QStringList asked;
    } cases[] = {
        {"accepted", true, true, Qt::CopyAction, true, {"accept 2", "perform 2"}},
        // Refused on entering, the drag never drops here.
        {"refused", false, false, Qt::IgnoreAction, false, {"accept 2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delegate.accept = c.accept;
        delegate.asked.clear();
        // Offers both copy and move, so the resulting action shows the delegate's choice and not
        // the one action possible.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &enter);
        EXPECT_EQ(enter.isAccepted(), c.enterAccepted);
        // A refused drag has no action worth comparing, so it is looked at when the entering was
        // accepted.
        if (c.enterAccepted) {
            EXPECT_EQ(enter.dropAction(), c.action);
        }
        // Sent in the refused case as well. QApplication passes a drop to the widget that accepted
        // the drag, so the entering has to be sent first, and after a refusal "perform" must not
        // show up in asked.
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &drop);
        EXPECT_EQ(drop.isAccepted(), c.dropAccepted);
        EXPECT_EQ(delegate.asked, c.asked);
    }

    // A drag that started in this application has a source: refused, the delegate not asked.
    delegate.accept = true;
    delegate.asked.clear();
    // Stands for the widget a drag started from. The source is an argument of both methods, so an
    // inside drag can be tried without a real one running.
    QWidget inside;
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(window.draggingUpdated(&drop, &inside), Qt::IgnoreAction);
    EXPECT_FALSE(window.performDragOperation(&drop, &inside));
    EXPECT_TRUE(delegate.asked.isEmpty());
    // The same event without a source is accepted, so the refusals above came from the source
    // alone.
    EXPECT_EQ(window.draggingUpdated(&drop, nullptr), Qt::CopyAction);

    // A delegate that is not a window delegate, and none at all, refuse.
    QObject stranger;
    // The cast gives both entries of the list the same type, QObject*, which a bare nullptr would
    // not.
    for (QObject* other : {&stranger, static_cast<QObject*>(nullptr)}) {
        window.setDelegate(other);
        EXPECT_EQ(window.draggingUpdated(&drop, nullptr), Qt::IgnoreAction);
        EXPECT_FALSE(window.performDragOperation(&drop, nullptr));
    }
}

TEST(MainWindow, ADisabledWindowDropsMouseEventsAndIsWhite)
{
    VTRLMainWindow window;
    // setCentralWidget() hands the button to the window, which deletes it, so the test does not.
    auto* button = new VTRLPaneSelectionButton;
    window.setCentralWidget(button);
    window.resize(200, 100);
    window.show();
    int clicks = 0;
    button->setTarget(button);
    button->setAction([&](VTRLPaneSelectionButton*) { ++clicks; });
    EXPECT_FALSE(window.mouseEventsDisabled());
    window.setMouseEventsDisabled(true);
    // The click goes straight to the button, so the window has to stop events meant for its
    // children and not just its own.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 0);
    window.setMouseEventsDisabled(false);
    QTest::mouseClick(button, Qt::LeftButton);
    // One and not two: the click made while disabled was thrown away, not kept for later.
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(Qt::white));
}
