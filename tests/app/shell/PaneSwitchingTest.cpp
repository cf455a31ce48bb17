// Pane switching: the first pane, slides, refusals, items, paths, and switches during a
// slide, with recording pane classes registered under the tree's class names.
#include "tests/app/fixtures/ShellFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include "app/shell/model/VTRLPaneControllerClasses.h"

#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace ShellFixtures;

namespace {

constexpr char kCleanUp[] = "VTRLAutoCleanUpPaneController";
constexpr char kApplications[] = "VTRLApplicationsPaneController";
// Two panes of the tree use this class name, "more" and "systemMaintenance", so one registration
// serves both.
constexpr char kGroup[] = "VTRLPaneHostingPaneController";

// The class registry and the pane log are shared by the tests in this process, so each test starts
// with an empty log and leaves neither registrations nor entries behind.
class PaneSwitching : public ::testing::Test
{
protected:
    void SetUp() override { paneLog().clear(); }
    void TearDown() override
    {
        // A registration left over would break the tests that rely on a class being absent, such
        // as the one that expects empty content. The test's window is a local of the test body and
        // is gone by now, so whatever its panes logged on the way out is cleared as well.
        VTRLPaneControllerClasses::reset();
        paneLog().clear();
    }

    // The first pane shown and its fade ended.
    static void settleFirstPane(TestMainWindow& main)
    {
        // The pane appears only once the event loop runs, so its view can't be asked for before
        // this wait. The second wait ends when the opacity effect has been removed, which marks
        // the end of the fade. A failed ASSERT leaves just this helper, and the test body goes on.
        ASSERT_TRUE(waitUntil([&] { return main.switcher->activePaneController() != nullptr; }));
        QWidget* view = main.switcher->activePaneController()->view();
        ASSERT_TRUE(waitUntil([&] { return view->graphicsEffect() == nullptr; }));
    }

    // Waits for the slide to end and then runs the queue, so that work posted at the end of the
    // slide is done before a test reads the log or counts views.
    static void settle(TestMainWindow& main)
    {
        ASSERT_TRUE(waitUntil([&] { return !main.switcher->isSliding(); }));
        ASSERT_TRUE(serveWhatIsQueued());
    }

    static void click(VTRLPaneSelectionButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Gives an empty string when no pane is shown, so comparing it with an identifier fails
    // cleanly instead of reading through a null pointer.
    static QString shownIdentifier(TestMainWindow& main)
    {
        VTRLPaneController* pane = main.switcher->activePaneController();
        return pane ? pane->paneDescription()->identifier() : QString();
    }
};

} // namespace

TEST_F(PaneSwitching, TheFirstPaneFadesInAfterOnePass)
{
    VTRLPaneControllerClasses::registerClass<RecordingPane>(kCleanUp);
    TestMainWindow main;
    // Building the window merely queues the first pane; nothing is made until the event loop has
    // had a turn.
    EXPECT_EQ(main.switcher->activePaneController(), nullptr) << "shown before the event loop ran";
    EXPECT_TRUE(paneLog().isEmpty());

    ASSERT_TRUE(waitUntil([&] { return main.switcher->activePaneController() != nullptr; }));
    EXPECT_EQ(paneLog(), QStringList({"made cleanUp"}));
    QWidget* view = main.switcher->activePaneController()->view();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->parentWidget(), main.contentContainer.data());
    EXPECT_EQ(view->geometry(), main.contentContainer->rect());
    // The animation is found by its object name among the switcher's children, and this has to
    // happen while the fade is still running.
    auto* fade = main.switcher->findChild<QPropertyAnimation*>(QStringLiteral("paneFade"));
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->duration(), 500);
    // The fade animates the view's graphics effect, not the view itself, so the view's own
    // geometry stays at the full content size throughout.
    EXPECT_EQ(fade->targetObject(), view->graphicsEffect());
    EXPECT_EQ(fade->startValue().toDouble(), 0.0);
    EXPECT_EQ(fade->endValue().toDouble(), 1.0);

    // At the end the view is shown as it is, without the effect.
    ASSERT_TRUE(waitUntil([&] { return view->graphicsEffect() == nullptr; }));
    // One number for each button in the bar, 1 for the selected one.
    EXPECT_EQ(main.buttonStates(), QList<int>({1, 0, 0, 0}));
    EXPECT_EQ(main.paneViews(), QList<QWidget*>({view}));
}

TEST_F(PaneSwitching, WithoutARegisteredClassTheContentStaysEmpty)
{
    TestMainWindow main;
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_EQ(main.switcher->activePaneController(), nullptr);
    EXPECT_TRUE(main.paneViews().isEmpty());
    // The bar's selection does not depend on a pane being made: the first button is on although
    // there is no class to make its pane from.
    EXPECT_EQ(main.buttonStates(), QList<int>({1, 0, 0, 0}));
}

TEST_F(PaneSwitching, ABarClickSlidesTheOldPaneDownAndTheNewOneInFromAbove)
{
    VTRLPaneControllerClasses::registerClass<RecordingPane>(kCleanUp);
    VTRLPaneControllerClasses::registerClass<RecordingPane>(kApplications);
    TestMainWindow main;
    settleFirstPane(main);
    QWidget* oldView = main.switcher->activePaneController()->view();
    const QRect bounds = main.contentContainer->rect();
    // Pins the size that the offsets of 698 below are built on; if the window's layout changes,
    // the test stops here and not in the middle of the animation checks.
    ASSERT_EQ(bounds, QRect(0, 0, 1024, 698));
    paneLog().clear();

    click(main.buttons()[1]);
    // The old pane is told first and the new one made after it. There is no "destroyed" entry yet,
    // because the old view is still needed for the slide.
    EXPECT_EQ(paneLog(), QStringList({"willBeClosed cleanUp", "made applications"}));
    EXPECT_EQ(shownIdentifier(main), "applications");
    // The new pane counts as the active one and its button is on from the start of the slide, not
    // from its end.
    EXPECT_TRUE(main.switcher->isSliding());
    EXPECT_EQ(main.buttonStates(), QList<int>({0, 1, 0, 0}));
    QWidget* newView = main.switcher->activePaneController()->view();
    EXPECT_EQ(main.paneViews().size(), 2);

    auto* slide = main.switcher->findChild<QParallelAnimationGroup*>(QStringLiteral("paneSlide"));
    ASSERT_NE(slide, nullptr);
    EXPECT_EQ(slide->duration(), 500);
    ASSERT_EQ(slide->animationCount(), 2);
    // Keyed by the view each animation moves, so the test does not depend on their order within
    // the group.
    QMap<QObject*, QPropertyAnimation*> byView;
    for (int i = 0; i < slide->animationCount(); ++i) {
        auto* animation = qobject_cast<QPropertyAnimation*>(slide->animationAt(i));
        ASSERT_NE(animation, nullptr);
        EXPECT_EQ(animation->propertyName(), "geometry");
        EXPECT_EQ(animation->duration(), 500);
        EXPECT_EQ(animation->easingCurve().type(), QEasingCurve::InQuad);
        byView[animation->targetObject()] = animation;
    }
    ASSERT_TRUE(byView.contains(newView) && byView.contains(oldView));
    // With content 698 high, the new view goes from y = -698 to 0 while the old one goes from 0 to
    // 698. As both share duration and easing, the new view's lower edge stays on the old view's
    // upper edge all the way, with no gap between them.
    EXPECT_EQ(byView[newView]->startValue().toRect(), bounds.translated(0, -698));
    EXPECT_EQ(byView[newView]->endValue().toRect(), bounds);
    EXPECT_EQ(byView[oldView]->startValue().toRect(), bounds);
    EXPECT_EQ(byView[oldView]->endValue().toRect(), bounds.translated(0, 698));
    // Nothing has moved the views further than the animation's first step.
    EXPECT_EQ(newView->geometry(), bounds.translated(0, -698));
    EXPECT_EQ(oldView->geometry(), bounds);

    settle(main);
    // The old pane is destroyed once the slide is over, and its view leaves the container with it.
    EXPECT_EQ(paneLog(), QStringList({"willBeClosed cleanUp", "made applications", "destroyed cleanUp"}));
    EXPECT_EQ(main.paneViews(), QList<QWidget*>({newView}));
    EXPECT_EQ(newView->geometry(), bounds);
}

TEST_F(PaneSwitching, ClicksDuringASlideAndOnTheShownPaneChangeNothing)
{
    VTRLPaneControllerClasses::registerClass<RecordingPane>(kCleanUp);
    VTRLPaneControllerClasses::registerClass<RecordingPane>(kApplications);
    // The group class is registered so that the refused click on button 3 below can't be put down
    // to a pane that could not be made.
    VTRLPaneControllerClasses::registerClass<RecordingPane>(kGroup);
    TestMainWindow main;
    settleFirstPane(main);

    // The shown pane's own button.
    paneLog().clear();
    click(main.buttons()[0]);
    EXPECT_TRUE(paneLog().isEmpty());
    EXPECT_EQ(main.buttonStates(), QList<int>({1, 0, 0, 0}));

    // Another button during a slide.
    click(main.buttons()[1]);
    ASSERT_TRUE(main.switcher->isSliding());
    // Cleared after the first click, so that an entry found next could only come from the second.
    paneLog().clear();
    click(main.buttons()[3]);
    EXPECT_TRUE(paneLog().isEmpty());
    EXPECT_EQ(main.buttonStates(), QList<int>({0, 1, 0, 0}));
    EXPECT_EQ(shownIdentifier(main), "applications");
    settle(main);
    // The ignored click was not kept for later: when the slide ends, the old pane goes and no
    // further pane is made.
    EXPECT_EQ(paneLog(), QStringList({"destroyed cleanUp"}));
}

TEST_F(PaneSwitching, APaneThatCannotBeClosedKeepsTheBarButNotAPath)
{
    VTRLPaneControllerClasses::registerClass<StubbornPane>(kCleanUp);
    VTRLPaneControllerClasses::registerClass<RecordingPane>(kApplications);
    TestMainWindow main;
    settleFirstPane(main);
    paneLog().clear();

    click(main.buttons()[1]);
    // A refused switch leaves no trace: the pane gets no willBeClosed, and the bar goes back to or
    // stays on its button.
    EXPECT_TRUE(paneLog().isEmpty());
    EXPECT_EQ(main.buttonStates(), QList<int>({1, 0, 0, 0}));
    EXPECT_EQ(shownIdentifier(main), "cleanUp");

    // Selecting by path does not let the pane refuse. It still gets willBeClosed, and the switch
    // runs as it would for any other pane.
    main.switcher->selectPaneForPath("applications");
    EXPECT_EQ(paneLog(), QStringList({"willBeClosed cleanUp", "made applications"}));
    EXPECT_EQ(main.buttonStates(), QList<int>({0, 1, 0, 0}));
    settle(main);
    EXPECT_EQ(main.paneViews().size(), 1);
}

TEST_F(PaneSwitching, AnItemForTheShownPaneUpdatesItOrIsDropped)
{
    VTRLPaneControllerClasses::registerClass<RecordingPane>(kCleanUp);
    VTRLPaneControllerClasses::registerClass<UpdatingPane>(kApplications);
    TestMainWindow main;
    settleFirstPane(main);
    const QVariant item = QUrl::fromLocalFile("/Applications/Some.app");

    // A pane without updateItem: nothing is made and nothing is closed.
    paneLog().clear();
    // The item is dropped here, since the pane is shown already and has no way to take it. It is
    // not remade for the item's sake either.
    main.switcher->selectPaneForPath("cleanUp", item);
    EXPECT_TRUE(paneLog().isEmpty());
    EXPECT_FALSE(main.switcher->isSliding());

    main.switcher->selectPaneForPath("applications");
    settle(main);
    VTRLPaneController* shown = main.switcher->activePaneController();
    paneLog().clear();
    main.switcher->selectPaneForPath("applications", item);
    EXPECT_EQ(paneLog(), QStringList({"updateItem applications /Applications/Some.app"}));
    // The same controller as before, so the item went to the living pane and not to a replacement.
    EXPECT_EQ(main.switcher->activePaneController(), shown);
    // Without an item the shown pane stays as it is.
    paneLog().clear();
    main.switcher->selectPaneForPath("applications");
    EXPECT_TRUE(paneLog().isEmpty());
}

TEST_F(PaneSwitching, APaneThatTakesAnItemIsMadeOnIt)
{
    VTRLPaneControllerClasses::registerClass<RecordingPane>(kCleanUp);
    VTRLPaneControllerClasses::registerClass<ItemPane>(kApplications);
    TestMainWindow main;
    settleFirstPane(main);
    paneLog().clear();
    main.switcher->selectPaneForPath("applications", QUrl::fromLocalFile("/Applications/Some.app"));
    // The item is handed over as the pane is made, so there is one entry for both and no
    // updateItem after it.
    EXPECT_EQ(paneLog(),
              QStringList({"willBeClosed cleanUp", "made applications with /Applications/Some.app"}));
    settle(main);
    // Through the bar, no item.
    main.switcher->selectPaneForPath("cleanUp");
    settle(main);
    paneLog().clear();
    click(main.buttons()[1]);
    // The entry lacks the "with" part: the item given earlier by path is not remembered for the
    // next time the pane is made.
    EXPECT_EQ(paneLog(), QStringList({"willBeClosed cleanUp", "made applications"}));
}

TEST_F(PaneSwitching, AnUnregisteredClassRemovesThePaneAndLeavesTheContentEmpty)
{
    VTRLPaneControllerClasses::registerClass<RecordingPane>(kCleanUp);
    TestMainWindow main;
    settleFirstPane(main);
    paneLog().clear();

    click(main.buttons()[1]);
    // With no new view to slide in, the old pane is destroyed within the click itself, with no
    // wait for an animation.
    EXPECT_EQ(paneLog(), QStringList({"willBeClosed cleanUp", "destroyed cleanUp"}));
    EXPECT_EQ(main.switcher->activePaneController(), nullptr);
    EXPECT_FALSE(main.switcher->isSliding());
    EXPECT_TRUE(main.paneViews().isEmpty());
    EXPECT_EQ(main.buttonStates(), QList<int>({0, 1, 0, 0}));

    // From nothing shown, a registered pane fades in again.
    main.switcher->selectPaneForPath("cleanUp");
    EXPECT_EQ(shownIdentifier(main), "cleanUp");
    // A slide needs an old view to push out. With none, the switcher takes the same route as at
    // the start, and the effect on the view shows that a fade has begun.
    EXPECT_NE(main.switcher->activePaneController()->view()->graphicsEffect(), nullptr);
}

TEST_F(PaneSwitching, APathIntoAGroupSelectsTheGroupAndHandsItTheMember)
{
    VTRLPaneControllerClasses::registerClass<RecordingPane>(kCleanUp);
    VTRLPaneControllerClasses::registerClass<GroupPane>(kGroup);
    TestMainWindow main;
    settleFirstPane(main);
    paneLog().clear();

    main.switcher->selectPaneForPath("more.restore.archiveConverter", QUrl::fromLocalFile("/tmp/a.vxa"));
    // The first component picks the group and the last names the member; "restore" in between does
    // not reach the group. The group is made before it is told to select.
    EXPECT_EQ(paneLog(),
              QStringList({"willBeClosed cleanUp", "made more", "select more archiveConverter /tmp/a.vxa"}));
    EXPECT_EQ(main.buttonStates(), QList<int>({0, 0, 0, 1}));
    EXPECT_EQ(main.bar->selection(), main.switcher->paneDescriptionForPath("more"));
    settle(main);

    // The group shown already is reused for the next member.
    paneLog().clear();
    main.switcher->selectPaneForPath("more.freeDiskSpace.relics");
    // The entry ends in a space because the place of the item's path is empty when no item is
    // given.
    EXPECT_EQ(paneLog(), QStringList({"select more relics "}));
    // A path whose later component names no member opens the group only.
    paneLog().clear();
    main.switcher->selectPaneForPath("more.bogus");
    EXPECT_TRUE(paneLog().isEmpty());
    // The same group class, other members: "systemMaintenance" replaces "more".
    main.switcher->selectPaneForPath("systemMaintenance.spotlight");
    // What decides on reuse is the pane description, not the class: both groups are made from the
    // same class, yet the shown one is closed and a new one made.
    EXPECT_EQ(paneLog(), QStringList({"willBeClosed more", "made systemMaintenance",
                                      "select systemMaintenance spotlight "}));
    EXPECT_EQ(main.buttonStates(), QList<int>({0, 0, 1, 0}));
}

TEST_F(PaneSwitching, APathSelectedDuringASlideFinishesItFirst)
{
    VTRLPaneControllerClasses::registerClass<RecordingPane>(kCleanUp);
    VTRLPaneControllerClasses::registerClass<RecordingPane>(kApplications);
    VTRLPaneControllerClasses::registerClass<RecordingPane>(kGroup);
    TestMainWindow main;
    settleFirstPane(main);
    paneLog().clear();

    click(main.buttons()[1]);
    ASSERT_TRUE(main.switcher->isSliding());
    main.switcher->selectPaneForPath("more");
    // Unlike a click in the bar, a path is not ignored during a slide. "applications" is told it
    // will close, then the running slide is brought to its end, which destroys "cleanUp", and only
    // then is "more" made. Two panes at most are thus in the container at once.
    EXPECT_EQ(paneLog(), QStringList({"willBeClosed cleanUp", "made applications",
                                      "willBeClosed applications", "destroyed cleanUp", "made more"}));
    // The leaving "applications" and the arriving "more"; "cleanUp" is gone already.
    EXPECT_EQ(main.paneViews().size(), 2);
    settle(main);
    EXPECT_EQ(paneLog().last(), "destroyed applications");
    const QList<QWidget*> views = main.paneViews();
    ASSERT_EQ(views.size(), 1);
    EXPECT_EQ(views[0], main.switcher->activePaneController()->view());
    EXPECT_EQ(views[0]->geometry(), main.contentContainer->rect());
    EXPECT_EQ(main.buttonStates(), QList<int>({0, 0, 0, 1}));
}

TEST_F(PaneSwitching, ASwitchDuringTheFirstFadeEndsTheFade)
{
    VTRLPaneControllerClasses::registerClass<RecordingPane>(kCleanUp);
    VTRLPaneControllerClasses::registerClass<RecordingPane>(kApplications);
    TestMainWindow main;
    ASSERT_TRUE(waitUntil([&] { return main.switcher->activePaneController() != nullptr; }));
    // A QPointer turns null when the view is deleted, so it can be checked after the slide, when a
    // plain pointer would dangle.
    QPointer<QWidget> first = main.switcher->activePaneController()->view();
    // Makes sure that the fade is still under way; otherwise the check after the switch would
    // prove nothing.
    ASSERT_NE(first->graphicsEffect(), nullptr);
    main.switcher->selectPaneForPath("applications");
    // The effect is taken off as the switch begins, so the old view slides out at full opacity.
    EXPECT_EQ(first->graphicsEffect(), nullptr);
    settle(main);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(main.paneViews().size(), 1);
}

TEST_F(PaneSwitching, TheSwitcherAndItsPanesGoWithTheMainController)
{
    VTRLPaneControllerClasses::registerClass<RecordingPane>(kCleanUp);
    VTRLPaneControllerClasses::registerClass<RecordingPane>(kApplications);
    {
        // The inner scope destroys the window before the queue is run at the end of the test.
        TestMainWindow main;
        settleFirstPane(main);
        click(main.buttons()[1]);
        ASSERT_TRUE(main.switcher->isSliding());
        paneLog().clear();
        // Done in the middle of a slide on purpose, when two panes are alive and animations hold
        // on to their views.
        VTRLMainAppController::destroySharedInstance();
        EXPECT_EQ(VTRLMainAppController::mainAppController(), nullptr);
        EXPECT_TRUE(main.switcher.isNull());
        // Destroyed without willBeClosed, the leaving pane and the shown one.
        EXPECT_EQ(paneLog(), QStringList({"destroyed cleanUp", "destroyed applications"}));
        // The window still exists at this point, so its container is empty because the panes'
        // views went with their controllers.
        EXPECT_TRUE(main.paneViews().isEmpty());
    }
    // Nothing queued reaches a destroyed switcher.
    EXPECT_TRUE(serveWhatIsQueued());
}
