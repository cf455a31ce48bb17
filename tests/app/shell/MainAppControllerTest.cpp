// The main application's start-up and its main controller: the order of start-up, the
// entry points that bring items from outside, the launch history, the excluded folders,
// help, the menus and where sheets hang.
#include "tests/app/fixtures/OpenedURLs.h"
#include "tests/app/shell/ConfigurationFixtures.h"
#include "tests/app/shell/GroupPaneTestObjects.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include "app/dialogs/VTRLDialog.h"
#include "app/dialogs/VTRLMessageDialog.h"
#include "app/kit/bindings/KitStrings.h"
#include "app/kit/drawing/KitImages.h"
#include "app/operations/VTRLPathOperationController.h"
#include "app/panes/PaneControllerClasses.h"
#include "app/preferences/OBPreferencePane.h"
#include "app/preferences/OBPreferencePaneClasses.h"
#include "app/preferences/OBPreferenceWindowController.h"
#include "app/preferences/PreferencePaneClasses.h"
#include "app/services/ads/OBAds.h"
#include "app/services/newsletter/OBNewsletterSubscription.h"
#include "app/services/setup/VTRLSetupController.h"
#include "app/services/stats/OrbeckStats.h"
#include "app/services/update/OBAutoUpdate.h"
#include "app/services/update/widgets/OBAutoUpdatePrefPane.h"
#include "app/shell/bar/VTRLPaneSelectionButton.h"
#include "app/shell/bar/VTRLPaneSelectionView.h"
#include "app/shell/bar/VTRLPaneSelectionViewController.h"
#include "app/shell/dialogs/VTRLPaneSelectionDialog.h"
#include "app/shell/dialogs/VTRLPaneSelectionDialogContentView.h"
#include "app/shell/launch/MainNib.h"
#include "app/shell/launch/VTRLAppDelegate.h"
#include "app/shell/launch/VTRLMainAppController.h"
#include "app/shell/model/MountRules.h"
#include "app/shell/model/VTRLPaneControllerClasses.h"
#include "app/shell/pane/VTRLPaneController.h"
#include "app/shell/pane/VTRLPaneHost.h"
#include "app/shell/pane/VTRLPaneHostingPaneController.h"
#include "app/shell/pane/VTRLPaneSelectionController.h"
#include "app/shell/window/VTRLMainWindow.h"
#include "app/shell/window/VTRLNibLoadingViewController.h"
#include "core/daemon/VTRLDaemonManager.h"
#include "core/daemon/VTRLDaemonPreferences.h"
#include "core/daemon/VTRLFSRefSerialization.h"
#include "core/protection/VTRLDirectoryExclusionManager.h"
#include "core/protection/VTRLPathProtectionRevisor.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "core/support/VTRLConfigurationFileAuxiliaries.h"
#include "core/volumes/VTRLVolumeManager.h"
#include "platform/bus/NotificationCenter.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/PropertyList.h"
#include "platform/plist/UserDefaults.h"
#include "platform/system/Languages.h"
#include "platform/widgets/VTRLOpenPanel.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Everything the start-up is seen doing, in order.
QStringList& journal()
{
    // One list for the whole process, because the recorders are separate objects and their order
    // relative to each other is what the tests compare. SetUp empties it for every test.
    static QStringList entries;
    return entries;
}

// Replaces the two calls with journal entries and does not call the base class, so no statistics
// work is started by them.
class RecordingStats : public OrbeckStats
{
public:
    using OrbeckStats::OrbeckStats;
    void startUserQuestForStats() override { journal() << "startUserQuestForStats"; }
    void appWillTerminate() override { journal() << "appWillTerminate"; }
};

class RecordingSetup : public VTRLSetupController
{
public:
    // Answers false and never calls the function it is given, so the start-up has to go on without
    // any help from the set-up.
    bool run(const std::function<void()>&) override
    {
        journal() << "setup.run";
        return false;
    }
};

class RecordingUpdate : public OBAutoUpdate
{
public:
    // The two spellings keep a check that may show a dialog apart from a silent one; the start-up
    // is expected to make the silent one.
    void checkForUpdateWithDialog(bool dialog) override
    {
        journal() << (dialog ? "checkForUpdate(dialog)" : "checkForUpdate");
    }
};

class RecordingAds : public OBAds
{
public:
    // Puts the three questions to the delegate at the moment of the check and keeps the answers in
    // a fixed order: identifier, version, language. The tests read them by index.
    void checkAndShowAdsWithDelegate(OBAdsDelegateProtocol* delegate) override
    {
        journal() << "checkForAds";
        answers = {delegate->applicationIdentifierForAds(this), delegate->applicationVersionForAds(this),
                   delegate->applicationLanguageIdentifierForAds(this)};
    }
    QStringList answers;
};

// Notes what the start-up adds instead of building panes. Each ordinary pane becomes a list of
// three strings and the update pane a list of one, so four panes and the update give five entries.
class RecordingPreferences : public OBPreferenceWindowController
{
public:
    OBPreferencePane* addPreferencePaneFromNibFileNamed(const QString& nibName, const QString& paneName,
                                                        const QImage& icon, const QString& className) override
    {
        panes << QStringList{nibName, paneName, className};
        // Adds one for each image that was really found, so a missing image shows up as a count
        // below the number of panes.
        iconsFound += !icon.isNull();
        // No pane is made, so the code that adds panes has to cope with a null answer.
        return nullptr;
    }
    OBPreferencePane* addAutoUpdatePrefPane() override
    {
        panes << QStringList{"update"};
        return nullptr;
    }
    void open() override { journal() << "preferences.open"; }
    QList<QStringList> panes;
    int iconsFound = 0;
};

// A pane for the "cleanUp" description that records what it is told.
class RecordingPane : public VTRLNibLoadingViewController, public VTRLPaneController
{
public:
    // The journal entry is written on construction, so counting "pane:cleanUp" tells how often the
    // pane was made and not merely that it is shown.
    RecordingPane(QWidget* container, const VTRLPaneDescriptionPtr& description) : m_description(description)
    {
        initWithContainer(container);
        journal() << "pane:" + description->identifier();
    }
    VTRLPaneDescriptionPtr paneDescription() const override { return m_description; }
    QObject* asObject() override { return this; }
    QString nibName() const override { return "RecordingPane"; }

protected:
    QWidget* buildView() override { return new QWidget; }

private:
    VTRLPaneDescriptionPtr m_description;
};

// Holds everything a launched application borrows. A test calls makeNib() when it has to arrange
// something before the start-up, or launch() to do both at once; TearDown takes the process-wide
// state down again.
class MainAppControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tree.isValid());
        journal().clear();
        // The bundle is named before any nib is made, since titles, images and the help document
        // are looked up in it.
        platform::Bundle::setMainBundlePath(QStringLiteral(VANTREL_APP_BUNDLE));
        VTRLMainAppController::setCheckForAdsDelay(1);
        // Each start-up step is journalled by number, in the same list as the recorders' calls,
        // which lets a test compare both in one sequence.
        VTRLMainAppController::setStepObserver([](int step) { journal() << QString("step %1").arg(step); });
    }
    // The nib and the shared controller go first, while the seams they use still exist. The
    // responders and observers are then cleared because tests install lambdas that refer to their
    // own local variables, which are gone by now. The rest is process-wide state that the next
    // test must not find.
    void TearDown() override
    {
        m_nib.reset();
        VTRLMainAppController::destroySharedInstance();
        VTRLMainAppController::setStepObserver({});
        VTRLMainAppController::setCheckForAdsDelay(0);
        VTRLOpenPanel::setTestResponder({});
        VTRLDialog::setTestResponder({});
        OBAds::setSharedOBAds({});
        OBNewsletterSubscription::setHasAlreadySubscribedAnswer({});
        VTRLPaneControllerClasses::reset();
        VTRLPathSearchControllerManager::destroy();
        VTRLVolumeManager::destroyVolumeManager();
        platform::Bundle::setMainBundlePath({});
    }

    // The nib made, with recording seams; routed items land in `mounted`.
    VTRLMainAppController* makeNib(bool routable = true)
    {
        // The seams go in before launch(), because the start-up already uses them. Calling this
        // again replaces the previous nib.
        m_nib = std::make_unique<MainNib>();
        VTRLMainAppController* controller = m_nib->controller();
        controller->setSetupController(std::make_unique<RecordingSetup>());
        // The update and preferences objects are passed as plain pointers to members of the
        // fixture, so the nib must be gone before the fixture is destroyed. The set-up controller,
        // in contrast, is handed over.
        controller->setAutoUpdate(&m_update);
        controller->setPreferencesWindowController(&m_preferences);
        // The first hook is the question whether a set can be routed, the second the routing
        // itself. Keeping two lists shows which entry points ask first and which route without
        // asking.
        controller->setMountHooks(
            [this, routable](const QList<QUrl>& urls) {
                asked << urls;
                return routable;
            },
            [this](const QList<QUrl>& urls) { mounted << urls; });
        m_nib->delegate()->setStatsFactory([](VTRLOrbeckStatsDelegate* delegate, bool automatic) {
            journal() << "stats made";
            return std::make_unique<RecordingStats>(delegate, automatic);
        });
        return controller;
    }
    VTRLMainAppController* launch(bool routable = true)
    {
        VTRLMainAppController* controller = makeNib(routable);
        m_nib->launch();
        return controller;
    }

    // Only builds the address; the file need not exist.
    QUrl file(const QString& relative) const { return QUrl::fromLocalFile(m_tree.homePath(relative)); }

    // Members are destroyed in reverse order, so this tree would go last, but the update and
    // preferences recorders below would go before the nib that points to them. TearDown resets the
    // nib earlier for that reason.
    FixtureTree m_tree;
    std::unique_ptr<MainNib> m_nib;
    RecordingUpdate m_update;
    RecordingPreferences m_preferences;
    // The real window, for the tests of the panes as the start-up registers them.
    OBPreferenceWindowController m_realPreferences;
    QList<QList<QUrl>> asked;
    QList<QList<QUrl>> mounted;
};

// The program's group panes, and a recording member that keeps its item for every pane the
// router opens; the pane tree is the application's own.
void registerRoutedPanes()
{
    // The real classes come first and the recording member second, so that it takes the place of
    // the four named ones while the group panes stay real.
    registerPaneControllerClasses();
    for (const char* name : {"VTRLApplicationsPaneController", "VTRLUniversalBinariesPaneController",
                             "VTRLLanguagesPaneController", "VTRLRelatedApplicationsPaneController"})
        VTRLPaneControllerClasses::registerClass<ItemMember>(QString::fromLatin1(name));
}

// The pane the window shows (a group's member, else the top-level pane) and its item, when
// it is a recording member.
std::pair<QString, QVariant> shownPane(const VTRLMainAppController* controller)
{
    // Goes one level down when the active pane is a group. A null pane, or one that is not a
    // recording member, ends in an empty pair, so a caller can poll this while panes are still
    // changing.
    VTRLPaneController* pane = controller->paneSelectionController()->activePaneController();
    if (auto* group = dynamic_cast<VTRLPaneHostingPaneController*>(pane))
        pane = group->activePaneController();
    const auto* member = dynamic_cast<const ItemMember*>(pane);
    if (!member)
        return {};
    return {member->paneDescription()->identifier(), member->item()};
}

QStringList steps()
{
    QStringList list;
    // Both ends are included: the start-up reports 19 steps, counted from 1.
    for (int i = 1; i <= 19; ++i)
        list << QString("step %1").arg(i);
    return list;
}

} // namespace

// Follows one whole run: the synchronous part of the launch, the work done once the event loop
// runs, the state of the window, and the end. The journal is emptied before the end so that only
// the calls made while quitting are compared.
TEST_F(MainAppControllerTest, StartsInOrderShowsTheFirstPaneAndEndsInOrder)
{
    VTRLPaneControllerClasses::registerClass<RecordingPane>("VTRLAutoCleanUpPaneController");
    // The pointer is shared, so the test can still read the answers after handing the object over.
    auto ads = std::make_shared<RecordingAds>();
    OBAds::setSharedOBAds(ads);
    VTRLMainAppController* controller = makeNib();
    EXPECT_EQ(VTRLMainAppController::mainAppController(), nullptr);
    // Returns before the event loop has run, so the comparison below sees only what happens
    // synchronously.
    m_nib->launch();
    // awakeFromNib's steps, then the statistics; nothing else before the loop runs.
    EXPECT_EQ(journal(), steps() << "stats made");
    EXPECT_EQ(VTRLMainAppController::mainAppController(), controller);
    EXPECT_TRUE(m_nib->window()->isVisible());
    EXPECT_NE(controller->pathOperationController(), nullptr) << "the batch delete is made at step 17";
    // The panes reach the batch delete and the switcher through the installed host.
    ASSERT_EQ(VTRLPaneHost::installed(), controller);
    EXPECT_EQ(VTRLPaneHost::installed()->pathOperationController(), controller->pathOperationController());

    // Waits for both entries, because either may be the last to arrive.
    ASSERT_TRUE(waitUntil(
        [&] { return journal().contains("checkForAds") && journal().contains("startUserQuestForStats"); }));
    // Skips the 19 steps and "stats made", 20 entries in all, which were compared above.
    const QStringList afterStart = journal().mid(steps().size() + 1);
    const QStringList expectedOrder{"checkForUpdate", "setup.run", "startUserQuestForStats"};
    QStringList seen;
    // Only these three have a fixed order among themselves. The check for ads and the making of
    // the pane may fall anywhere between them, so they are left out here and counted separately.
    for (const QString& entry : afterStart)
        if (expectedOrder.contains(entry))
            seen << entry;
    EXPECT_EQ(seen, expectedOrder);
    EXPECT_EQ(afterStart.count("checkForAds"), 1);
    EXPECT_EQ(afterStart.count("pane:cleanUp"), 1);
    EXPECT_EQ(ads->answers.value(0), "Vantrel");
    EXPECT_EQ(ads->answers.value(1), "5.0.0");
    // The first preferred language, none where no language is set (a bare C locale).
    EXPECT_EQ(ads->answers.value(2), platform::preferredLanguages().value(0));

    // The bar: four buttons, the first one on; the first pane in the content container.
    VTRLPaneSelectionController* panes = controller->paneSelectionController();
    ASSERT_NE(panes, nullptr);
    const QList<VTRLPaneSelectionButton*> buttons =
        panes->paneSelectionViewController()->paneSelectionView()->buttons();
    ASSERT_EQ(buttons.size(), 4);
    EXPECT_EQ(buttons[0]->state(), 1);
    ASSERT_NE(panes->activePaneController(), nullptr);
    EXPECT_EQ(panes->activePaneController()->paneDescription()->identifier(), "cleanUp");
    ASSERT_NE(panes->activePaneController()->view(), nullptr);
    EXPECT_EQ(panes->activePaneController()->view()->parentWidget(), controller->contentContainer());
    ASSERT_NE(controller->paneSelectionBackdrop(), nullptr);
    // The button has to lie inside the backdrop, at whatever depth, so a change to the bar's
    // nesting does not break this.
    EXPECT_TRUE(controller->paneSelectionBackdrop()->isAncestorOf(buttons[0]));

    // A picture of the window for review.
    const QString review = QStringLiteral(VANTREL_BUILD_DIR "/Testing/Temporary/shell");
    QDir().mkpath(review);
    EXPECT_TRUE(m_nib->window()->grab().save(review + "/main-window.png"));

    // The four preference panes with their titles and images, then the update pane.
    ASSERT_EQ(m_preferences.panes.size(), 5);
    EXPECT_EQ(m_preferences.panes[0],
              QStringList({"GeneralPreferencePane", "General", "VTRLGeneralPreferencePaneController"}));
    EXPECT_EQ(m_preferences.panes[4], QStringList{"update"});
    EXPECT_EQ(m_preferences.iconsFound, 4);

    // A guarded pointer, which turns null when the object is deleted; a plain one could not show
    // that the daemon manager ended.
    QPointer<VTRLDaemonManager> daemon = VTRLDaemonManager::sharedInstance();
    journal().clear();
    // Calls the signal directly instead of quitting, which would end the test's own event loop.
    // With a direct connection the call is made at once, so the checks can follow without waiting.
    QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection);
    EXPECT_EQ(VTRLMainAppController::mainAppController(), nullptr);
    EXPECT_EQ(VTRLPaneHost::installed(), nullptr);
    EXPECT_EQ(journal(), QStringList{"appWillTerminate"});
    EXPECT_TRUE(daemon.isNull());
    EXPECT_EQ(m_nib->controller(), nullptr);
}

TEST_F(MainAppControllerTest, ABatchDeleteInstalledByATestIsKeptAndReplaceable)
{
    // A pane's tests install a recording batch delete; the start-up does not replace it.
    VTRLMainAppController* controller = makeNib();
    auto installed = std::make_unique<VTRLPathOperationController>();
    // Ownership moves to the controller in the next step; this plain pointer is kept to recognise
    // the object afterwards.
    VTRLPathOperationController* recording = installed.get();
    controller->setPathOperationController(std::move(installed));
    m_nib->launch();
    EXPECT_EQ(controller->pathOperationController(), recording);
    // Turns null if the controller deletes the old object on replacement, which is what the check
    // after the second call looks for.
    QPointer<VTRLPathOperationController> replaced = recording;
    controller->setPathOperationController(std::make_unique<VTRLPathOperationController>());
    EXPECT_TRUE(replaced.isNull());
    EXPECT_NE(controller->pathOperationController(), nullptr);
}

// Registers no pane class, so the first pane's description has nothing to be made from. The
// start-up still has to run to its end, without an active pane and without a widget left in the
// container.
TEST_F(MainAppControllerTest, WithoutARegisteredClassTheContentStaysEmpty)
{
    VTRLMainAppController* controller = launch();
    ASSERT_TRUE(waitUntil([&] { return journal().contains("startUserQuestForStats"); }));
    // Lets everything already queued run first, so that a pane made late would still be caught.
    EXPECT_TRUE(serveWhatIsQueued());
    EXPECT_EQ(controller->paneSelectionController()->activePaneController(), nullptr);
    EXPECT_TRUE(controller->contentContainer()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty());
}

TEST_F(MainAppControllerTest, ItemsFromOutsideReachTheRouterAsOneSortedSet)
{
    const QString app = m_tree.makeApplication(m_tree.homePath("Apps"), "Some", "test.some");
    // Sent as b before a throughout, so an entry point that passed its items on unsorted would
    // fail.
    const QUrl b = file("b"), a = file("a");
    VTRLMainAppController* controller = launch();
    // The start-up is allowed to finish and both lists are emptied, so that only the cases below
    // are counted.
    ASSERT_TRUE(waitUntil([&] { return journal().contains("startUserQuestForStats"); }));
    asked.clear();
    mounted.clear();

    struct Case
    {
        const char* name;
        std::function<void()> send;
        int asks;
        QList<QList<QUrl>> expected;
    };
    // Answers the Open panel in place of a user: confirmed, with the one application chosen.
    VTRLOpenPanel::setTestResponder([&](VTRLOpenPanel&) {
        return VTRLOpenPanel::Answer{VTRLOpenPanel::NSModalResponseOK, {QUrl::fromLocalFile(app)}};
    });
    // The first case gives "b", "a", "b" relative to the home folder and expects {a, b}: resolved,
    // sorted and without the duplicate. The switch counts only as the second argument, so "x"
    // before it means nothing is routed. The column of asks is 1 only for the open-file request;
    // the other ways in go straight to the routing hook.
    const Case cases[] = {
        {"--files with two paths",
         [&] {
             controller->mountIfArgumentsAreSupplied({"Vantrel", "--files", "b", "a", "b"}, m_tree.home());
         },
         0,
         {{a, b}}},
        {"--files alone",
         [&] {
             controller->mountIfArgumentsAreSupplied({"Vantrel", "--files"}, m_tree.home());
         },
         0,
         {}},
        {"another second argument",
         [&] {
             controller->mountIfArgumentsAreSupplied({"Vantrel", "x", "--files", "a"}, m_tree.home());
         },
         0,
         {}},
        {"handed over paths",
         [&] {
             controller->inspect({b.toLocalFile(), a.toLocalFile()});
         },
         0,
         {{a, b}}},
        {"applications trashed by hand",
         [&] {
             platform::NotificationCenter::defaultCenter().post(
                 VTRLDaemonManager::kApplicationsWereMovedToTrashNotification, nullptr,
                 {{VTRLDaemonManager::kTrashedApplicationURLsKey, QVariant::fromValue(QList<QUrl>{b, a})}});
         },
         0,
         {{a, b}}},
        {"an open-file request",
         [&] { EXPECT_TRUE(m_nib->delegate()->applicationOpenFile(b.toLocalFile())); },
         1,
         {{b}}},
        {"the Open panel", [&] { controller->open(); }, 0, {{QUrl::fromLocalFile(app)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        mounted.clear();
        c.send();
        // Where nothing is expected there is no arrival to wait for, so serving the queue is what
        // gives an unwanted routing the chance to show.
        EXPECT_TRUE(serveWhatIsQueued());
        if (!c.expected.isEmpty()) {
            EXPECT_TRUE(waitUntil([&] { return !mounted.isEmpty(); }));
        }
        EXPECT_EQ(asked.size(), c.asks);
        EXPECT_EQ(mounted, c.expected);
    }
}

TEST_F(MainAppControllerTest, DropsAndOpenRequestsAreRoutedOnlyWhenTheRouterTakesThem)
{
    // Runs the same requests twice, with a router that takes everything and one that takes
    // nothing, on a fresh launch each time.
    for (bool routable : {true, false}) {
        SCOPED_TRACE(routable ? "accepted" : "refused");
        VTRLMainAppController* controller = launch(routable);
        asked.clear();
        mounted.clear();
        QMimeData data;
        data.setUrls({file("y"), file("x")});
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                        Qt::NoModifier);
        // The second argument of the two calls below is the source of the drag: the window itself
        // stands for a drag from this application, null for one from another program.
        VTRLMainWindow* window = controller->mainWindow();
        // A drag that started in this application is refused without asking.
        EXPECT_EQ(window->draggingUpdated(&drop, window), Qt::IgnoreAction);
        EXPECT_FALSE(window->performDragOperation(&drop, window));
        EXPECT_TRUE(asked.isEmpty());
        // The event offers both copy and move; an accepted drag has to settle on copy.
        EXPECT_EQ(window->draggingUpdated(&drop, nullptr), routable ? Qt::CopyAction : Qt::IgnoreAction);
        EXPECT_EQ(window->performDragOperation(&drop, nullptr), routable);
        // The urls were dropped as y, x, so the router has already been asked about the sorted
        // set.
        EXPECT_EQ(asked.value(0), QList<QUrl>({file("x"), file("y")}));
        EXPECT_EQ(mounted.size(), routable ? 1 : 0);
        EXPECT_EQ(m_nib->delegate()->applicationOpenFile(file("z").toLocalFile()), routable);
        // When accepted, the drop made one routing and the open request a second; when refused,
        // neither did.
        EXPECT_EQ(mounted.size(), routable ? 2 : 0);
        // Both have to go before the next pass launches again, since the controller is shared
        // across the process.
        m_nib.reset();
        VTRLMainAppController::destroySharedInstance();
    }
}

// Uses the application's own routing rules from the drop to the shown pane, with only the panes
// replaced by recording members. The three parts share one launch, and the later ones rely on the
// pane and the dialog count left by the earlier ones.
TEST_F(MainAppControllerTest, ItemsFromOutsideOpenTheFittingPaneThroughTheApplicationsRouter)
{
    registerRoutedPanes();
    const QUrl app =
        QUrl::fromLocalFile(m_tree.makeApplication(m_tree.homePath("Apps"), "Plain", "test.plain"));
    const QUrl doc1 = QUrl::fromLocalFile(m_tree.writeFile(m_tree.homePath("doc1.txt"), "one"));
    const QUrl doc2 = QUrl::fromLocalFile(m_tree.writeFile(m_tree.homePath("doc2.txt"), "two"));
    VTRLMainAppController* controller = launch();
    // No recording seams: the controller's own router decides.
    controller->setMountHooks({}, {});
    VTRLMainWindow* window = controller->mainWindow();

    // The selection dialog: what it offers, and the languages row chosen.
    QList<QStringList> offered;
    VTRLDialog::setTestResponder([&](VTRLDialog& d) {
        auto* dialog = dynamic_cast<VTRLPaneSelectionDialog*>(&d);
        ASSERT_NE(dialog, nullptr);
        QStringList identifiers;
        for (const VTRLPaneDescriptionPtr& description : dialog->descriptionsView()->paneDescriptions())
            identifiers << description->identifier();
        offered << identifiers;
        const int row = identifiers.indexOf("languages");
        // Without a languages row the dialog is cancelled, so that it closes and the test fails on
        // its comparisons instead of hanging.
        if (row < 0) {
            dialog->cancel();
            return;
        }
        // Clicks the middle of the row as the view reports it, so the choice goes through the
        // view's own mouse handling.
        QTest::mouseClick(dialog->descriptionsView(), Qt::LeftButton, Qt::NoModifier,
                          dialog->descriptionsView()->rowGeometries()[row].row.center().toPoint());
    });
    // A drop from another program onto the main window, as the window receives it; answers
    // whether the enter and the drop were accepted.
    auto drop = [&](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &enter);
        QDropEvent dropped(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &dropped);
        return std::pair{enter.isAccepted(), dropped.isAccepted()};
    };
    // Routing nothing is seen once a timer of the router's delay, started afterwards, has run.
    auto routingDelayPassed = [] {
        bool passed = false;
        QTimer::singleShot(VTRLMountController::kMountDelayMs, [&] { passed = true; });
        return waitUntil([&] { return passed; }) && serveWhatIsQueued();
    };
    using Shown = std::pair<QString, QVariant>;
    auto shows = [&](const QString& identifier, const QVariant& item) {
        // Compares the identifier and the item together, so a pane that opens without its item
        // does not count as shown.
        return waitUntil([&] { return shownPane(controller) == Shown{identifier, item}; });
    };

    // One unsigned application: the user chooses among the panes that fit it.
    EXPECT_EQ(drop({app}), std::pair(true, true));
    // Asserted, because the refused drop below is judged by this pane staying where it is.
    ASSERT_TRUE(shows("languages", app));
    EXPECT_EQ(offered, (QList<QStringList>{{"applications", "languages", "universalBinaries"}}));

    // Two documents: refused, nothing routed.
    RecordedMember::log().clear();
    EXPECT_EQ(drop({doc1, doc2}), std::pair(false, false));
    EXPECT_TRUE(routingDelayPassed());
    EXPECT_EQ(offered.size(), 1);
    EXPECT_TRUE(RecordedMember::log().isEmpty());
    EXPECT_EQ(shownPane(controller), Shown("languages", app));

    // The same two documents from the command line: related applications with the set.
    const QVariant documents = QVariant::fromValue(QList<QUrl>{doc1, doc2});
    // The arguments come as doc2, doc1 and the expected set is doc1, doc2. Unlike the drop, this
    // way in does not ask the router beforehand, so the set refused above is routed here.
    controller->mountIfArgumentsAreSupplied({"Vantrel", "--files", "doc2.txt", "doc1.txt"}, m_tree.home());
    EXPECT_TRUE(shows("relatedApplications", documents));

    // Applications trashed by hand are routed without the router's test: a set it refuses
    // (two kinds) still opens the pane that fits.
    const QList<QUrl> trashed = MountRules::itemSet({doc1, app});
    EXPECT_FALSE(controller->mountController()->canMountURLs(trashed));
    platform::NotificationCenter::defaultCenter().post(
        VTRLDaemonManager::kApplicationsWereMovedToTrashNotification, nullptr,
        {{"trashedApplicationURLs", QVariant::fromValue(QList<QUrl>{doc1, app})}});
    EXPECT_TRUE(shows("relatedApplications", QVariant::fromValue(trashed)));
    // Still one: neither the documents nor the trashed set brought up the dialog, because the pane
    // was chosen without the user.
    EXPECT_EQ(offered.size(), 1);
}

TEST_F(MainAppControllerTest, ABareSecondStartBringsBackTheMinimisedMainWindow)
{
    // A bus of the test's own keeps the two instances away from an application that may be running
    // in the real session.
    PrivateBus bus(PrivateBus::Rules::Open);
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    VTRLMainAppController* controller = launch();
    // The running instance has to be reachable before the second one starts, or the second would
    // find nobody to hand over to.
    ASSERT_TRUE(m_nib->serveOnSessionBus(QDBusConnection::connectToBus(bus.address(), "running")));
    QWidget* window = controller->mainWindow();
    window->showMinimized();
    ASSERT_TRUE(waitUntil([&] { return window->isMinimized(); }));

    // The application started again without arguments, on the same session bus.
    QProcess second;
    second.start(QStringLiteral(VANTREL_BIN_DIR "/Vantrel"), {});
    // Waits by running the event loop. A blocking wait for the process would keep this instance
    // from answering the second one's call. The limit is a minute because a whole application
    // starts.
    ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_TRUE(waitUntil([&] { return window->isVisible() && !window->isMinimized(); }));

    // The nib goes before its connection is closed, and both before the private bus ends with the
    // test.
    m_nib.reset();
    QDBusConnection::disconnectFromBus("running");
}

// Watches for the new file at each step to find out when the copy is made, then compares the
// bytes.
TEST_F(MainAppControllerTest, TheStartUpCarriesThePreviousVersionsConfigurationOverAtStepThree)
{
    const QString old = ConfigurationFixtures::writeConfiguration(m_tree, "ApplicationSearchPaths",
                                                                  QVariantList{"~/Apps"}, true);
    const QString current =
        ConfigurationFixtures::configurationFolder(m_tree) + "/ApplicationSearchPaths.conf";
    ASSERT_FALSE(QFileInfo::exists(current));
    // Whether the new file existed when each step was announced, by step number.
    QMap<int, bool> currentExists;
    // Takes the place of the journalling observer from SetUp. It refers to local variables, so it
    // has to be cleared when the test ends, which TearDown does.
    VTRLMainAppController::setStepObserver(
        [&](int step) { currentExists.insert(step, QFileInfo::exists(current)); });
    launch();
    // A step is announced before its work is done, so the file is still missing at 3 and present
    // at 4. The default given to each lookup is the opposite of what is expected, so a step that
    // was never announced fails too.
    EXPECT_EQ(currentExists.value(3, true), false) << "copied before the migration's step";
    EXPECT_EQ(currentExists.value(4, false), true);
    QFile original(old), copy(current);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), original.readAll());
}

TEST_F(MainAppControllerTest, TheOpenPanelGreysOutApplicationsForAnotherSystem)
{
    const QString apps = m_tree.homePath("Apps");
    const QString desktop = m_tree.makeApplication(apps, "Desktop", "test.desktop");
    // An application of the mobile layout: Info.plist at the top, no Contents/MacOS.
    const QString mobile = m_tree.mkdir(apps + "/Mobile.app");
    ASSERT_TRUE(platform::PropertyList::writeFile(
        mobile + "/Info.plist",
        QVariantMap{{"CFBundleIdentifier", "test.mobile"}, {"CFBundleExecutable", "Mobile"}}));
    m_tree.writeFile(mobile + "/Mobile", "#!/bin/sh\n");
    // The executable bit is set as well, so the bundle differs from the desktop one in its layout
    // and not by lacking a program that can run.
    QFile(mobile + "/Mobile").setPermissions(QFile::ExeOwner | QFile::ReadOwner | QFile::WriteOwner);
    const QString folder = m_tree.mkdir(m_tree.homePath("Folder"));

    VTRLMainAppController* controller = launch();
    // Each flag starts as the opposite of what is expected, so the checks fail if the panel never
    // appears.
    bool mobileSelectable = true, desktopSelectable = false, folderSelectable = false, creates = true;
    VTRLOpenPanel::setTestResponder([&](VTRLOpenPanel& panel) {
        mobileSelectable = panel.isURLSelectable(QUrl::fromLocalFile(mobile));
        desktopSelectable = panel.isURLSelectable(QUrl::fromLocalFile(desktop));
        folderSelectable = panel.isURLSelectable(QUrl::fromLocalFile(folder));
        creates = panel.canCreateDirectories();
        // The panel is cancelled, and the last check makes sure that nothing was routed then.
        return VTRLOpenPanel::Answer{VTRLOpenPanel::NSModalResponseCancel, {}};
    });
    controller->open();
    EXPECT_TRUE(serveWhatIsQueued());
    EXPECT_FALSE(mobileSelectable);
    EXPECT_TRUE(desktopSelectable);
    EXPECT_TRUE(folderSelectable);
    EXPECT_FALSE(creates);
    EXPECT_TRUE(mounted.isEmpty());
}

TEST_F(MainAppControllerTest, TheLaunchHistoryHoldsThisExecutableOnceAndFirst)
{
    // The running test stands for the application: the entry is made from the path of its own
    // executable, as the history is expected to do.
    const QByteArray self = VTRLFSRefSerialization::dataFromFSRef(QFile::symLinkTarget("/proc/self/exe"));
    const QByteArray x = VTRLFSRefSerialization::dataFromFSRef("/opt/X/Vantrel");
    const QByteArray y = VTRLFSRefSerialization::dataFromFSRef("/opt/Y/Vantrel");
    struct Case
    {
        QVariantList before, after;
    };
    // Present in the middle, the entry moves to the front and the others keep their order: x,
    // self, y becomes self, x, y. An empty history gains it, and two copies become one.
    const Case cases[] = {
        {{x, self, y}, {self, x, y}},
        {{}, {self}},
        {{self, self}, {self}},
    };
    const QString key = VTRLDaemonPreferences::kLaunchHistoryKey;
    for (const Case& c : cases) {
        // For the empty case the file itself is removed, so the update also has to work where no
        // preferences exist yet.
        if (c.before.isEmpty())
            QFile::remove(VTRLDaemonPreferences::location());
        else
            ASSERT_TRUE(VTRLDaemonPreferences::setObject(c.before, key));
        // Called directly on a nib that was not launched; the start-up would otherwise put the
        // write off until later.
        makeNib()->updateVantrelLaunchHistory();
        EXPECT_EQ(VTRLDaemonPreferences::objectForKey(key).toList(), c.after);
    }
}

// The launch history's disk write, the preference panes (their window is not open) and the
// menus' items (no menu is open) wait for the main window's first picture; the menu bar's
// titles, which it shows, do not.
TEST_F(MainAppControllerTest, WorkNobodySeesWaitsForTheFirstPicture)
{
    const QByteArray other = VTRLFSRefSerialization::dataFromFSRef("/opt/Other/Vantrel");
    const QString key = VTRLDaemonPreferences::kLaunchHistoryKey;
    ASSERT_TRUE(VTRLDaemonPreferences::setObject(QVariantList{other}, key));
    // A reference into the controller, so it shows later changes to the menu but is valid only as
    // long as the nib.
    const VTRLMainAppController::MainMenu& menu = makeNib()->mainMenu();
    m_nib->launch();
    // The event loop has not run since launch(), so anything already done at this point was done
    // before the window could be drawn.
    EXPECT_EQ(VTRLDaemonPreferences::objectForKey(key).toList(), QVariantList{other});
    EXPECT_TRUE(m_preferences.panes.isEmpty());
    EXPECT_EQ(menu.fileMenu->title(), "File");
    EXPECT_TRUE(menu.quitVantrelMenuItem->text().isEmpty());
    const QByteArray self = VTRLFSRefSerialization::dataFromFSRef(QFile::symLinkTarget("/proc/self/exe"));
    // The other entry is kept behind the new one, so the late write adds to the stored history
    // instead of replacing it.
    EXPECT_TRUE(waitUntil([&] {
        return VTRLDaemonPreferences::objectForKey(key).toList() == (QVariantList{self, other});
    }));
    EXPECT_TRUE(waitUntil([&] { return m_preferences.panes.size() == 5; }));
    EXPECT_TRUE(waitUntil([&] { return !menu.quitVantrelMenuItem->text().isEmpty(); }));
}

TEST_F(MainAppControllerTest, ExcludedFoldersReachTheProtectionRevisor)
{
    const QUrl url = QUrl::fromLocalFile("/srv/elsewhere");
    for (bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "a damaged list" : "no file");
        if (stored)
            ASSERT_TRUE(VTRLConfigurationFileAuxiliaries::writePropertyList(
                QVariantList{"~/Music", url, 7, "relative"}, "ExcludedDirectories"));
        else
            QFile::remove(VTRLConfigurationFileAuxiliaries::urlForConfigurationFileWithName(
                              "ExcludedDirectories", false)
                              .toLocalFile());
        launch();
        // An optional, because "never set" and "set to nothing" are different answers. The
        // comparison below replaces an unset value with an address that is never expected, so it
        // cannot pass for the empty set.
        const std::optional<QSet<QUrl>> excluded =
            VTRLPathProtectionRevisor::revisor()->directoryExclusionManager()->excludedDirectoryURLs();
        const QSet<QUrl> expected = stored ? QSet<QUrl>{file("Music"), url} : QSet<QUrl>{};
        EXPECT_EQ(excluded.value_or(QSet<QUrl>{QUrl("unset:")}), expected);
        // Ends the first launch completely, so that the second one reads the changed configuration
        // anew.
        m_nib.reset();
        VTRLMainAppController::destroySharedInstance();
        VTRLPathSearchControllerManager::destroy();
    }
}

TEST_F(MainAppControllerTest, HelpOpensTheDocumentOfThePreferredLanguage)
{
    // A main bundle with German and English help.
    const QString bundle = m_tree.mkdir(m_tree.base() + "/Help.app/Contents/Resources");
    m_tree.writeFile(bundle + "/de.pdf", "%PDF");
    m_tree.writeFile(bundle + "/en.pdf", "%PDF");
    platform::Bundle::setMainBundlePath(m_tree.base() + "/Help.app");
    // The preferred languages are read from this file, so each case rewrites it.
    const QString global = m_tree.homePath("Library/Preferences/.GlobalPreferences.plist");
    struct Case
    {
        QStringList languages;
        const char* document;
    };
    // No French document exists, so the second preference, German, is used. Neither Japanese nor
    // Portuguese exists, so English is the fallback.
    const Case cases[] = {{{"fr-FR", "de"}, "de.pdf"}, {{"ja", "pt-BR"}, "en.pdf"}};
    // The desktop has a PDF viewer.
    m_tree.makeDesktopEntry(m_tree.homePath(".local/share/applications"), "org.example.Reader",
                            {{"Type", "Application"},
                             {"Name", "Reader"},
                             {"Exec", "reader %f"},
                             {"MimeType", "application/pdf;"}});
    // Made on its own, without a nib or a launch, since showing the help needs only the bundle,
    // the languages and the desktop.
    VTRLMainAppController controller;
    QStringList messages;
    // Keeps the title and text of each message and confirms it, so that the dialog closes. Any
    // other kind of dialog is noted as "?" and would fail the comparisons.
    VTRLDialog::setTestResponder([&](VTRLDialog& dialog) {
        auto* message = qobject_cast<VTRLMessageDialog*>(&dialog);
        messages << (message ? message->title() + " / " + message->message() : QStringLiteral("?"));
        if (message)
            message->confirmButton()->click();
    });
    for (const Case& c : cases) {
        QDir().mkpath(QFileInfo(global).path());
        ASSERT_TRUE(platform::PropertyList::writeFile(global, QVariantMap{{"AppleLanguages", c.languages}}));
        // Made anew in each pass, so an address opened for the first case cannot be counted for
        // the second.
        OpenedURLs opened;
        controller.showHelp();
        EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(bundle + "/" + c.document)}) << c.document;
    }
    EXPECT_TRUE(messages.isEmpty());

    // Without one (here the user took the association away) the desktop is not asked, and
    // the person who asked for help is told where the document is.
    m_tree.writeFile(m_tree.homePath(".config/mimeapps.list"),
                     "[Removed Associations]\napplication/pdf=org.example.Reader.desktop;\n");
    {
        OpenedURLs opened;
        controller.showHelp();
        EXPECT_TRUE(opened.urls.isEmpty());
    }
    // Names en.pdf because the languages of the last case are still in force. Exactly one message
    // is expected, so asking twice would fail.
    EXPECT_EQ(messages,
              QStringList{KitStrings::text("_HELP_CANNOT_BE_SHOWN_TITLE_") + " / " +
                          KitStrings::localizedFormat(QStringLiteral("_HELP_CANNOT_BE_SHOWN_MESSAGE_"),
                                                      {bundle + "/en.pdf"})});
    VTRLDialog::setTestResponder({});
    // The shipped bundle has the English document, and the message names where it is.
    platform::Bundle::setMainBundlePath(QStringLiteral(VANTREL_APP_BUNDLE));
    EXPECT_FALSE(platform::Bundle::main().pathForResource("en", "pdf").isEmpty());
    // A key missing from the table comes back as itself and begins with an underscore, so this
    // shows that the text is really there.
    EXPECT_FALSE(KitStrings::text("_HELP_CANNOT_BE_SHOWN_TITLE_").startsWith('_'));
    EXPECT_TRUE(KitStrings::localizedFormat(QStringLiteral("_HELP_CANNOT_BE_SHOWN_MESSAGE_"), {"/x/en.pdf"})
                    .contains("/x/en.pdf"));
}

// The help is written by tools/help-pdf from its text; a shipped document that differs was
// edited by hand (its byte offsets broken) or not written again after the text changed.
TEST(HelpDocument, TheShippedHelpIsWhatToolsHelpPdfWrites)
{
    // The tool writes into a temporary tree, so the shipped document is only read.
    FixtureTree scratch;
    const QString written = scratch.base() + "/en.pdf";
    QProcess tool;
    tool.start(QStringLiteral("python3"), {QStringLiteral(VANTREL_SOURCE_DIR "/tools/help-pdf"), written});
    // Waits without a time limit; the exit code is checked afterwards.
    ASSERT_TRUE(tool.waitForFinished(-1));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    QFile shipped(QStringLiteral(VANTREL_SOURCE_DIR "/app/Resources/help/en.pdf"));
    QFile fresh(written);
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly) && fresh.open(QIODevice::ReadOnly));
    // The comparison is made outside the macro, so a difference prints the hint instead of the
    // bytes of both documents.
    EXPECT_TRUE(shipped.readAll() == fresh.readAll()) << "run tools/help-pdf";
}

TEST_F(MainAppControllerTest, MenusAreTitledAndValidated)
{
    VTRLMainAppController* controller = launch();
    const VTRLMainAppController::MainMenu& menu = controller->mainMenu();
    // The items are titled once the window shows.
    ASSERT_TRUE(waitUntil([&] { return !menu.quitVantrelMenuItem->text().isEmpty(); }));

    // Every title came from the shipped English table (a missing key would show as itself).
    int titled = 0;
    for (QAction* top : m_nib->menuBar()->actions()) {
        QList<QAction*> items = top->menu()->actions();
        // A menu's own title counts like an item, except for the application menu, whose title is
        // left out of the check and the count.
        if (top->menu() != menu.applicationMenu)
            items.prepend(top);
        for (QAction* action : items) {
            if (action->isSeparator())
                continue;
            EXPECT_FALSE(action->text().isEmpty());
            EXPECT_FALSE(action->text().startsWith('_')) << action->text().toStdString();
            ++titled;
        }
    }
    // Separators are not counted. A new item or menu changes this number, which also keeps the
    // loop from passing over an empty menu bar.
    EXPECT_EQ(titled, 27);
    EXPECT_EQ(menu.subscripeToNewsletterMenuItem->text(), "Subscribe to Newsletter…");

    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        QAction* item;
        bool enabled;
    };
    // A child of the main window and hidden at first, so the case without a focus widget can run
    // before it takes the focus.
    QLineEdit edit(m_nib->window());
    // The cases run in this order and what one arranges stays in force for the next, so the case
    // without a focus widget has to come before the text field.
    const Case cases[] = {
        {"newsletter before a sign-up", [] {}, menu.subscripeToNewsletterMenuItem, true},
        {"newsletter once signed up",
         [] { OBNewsletterSubscription::setHasAlreadySubscribedAnswer([] { return true; }); },
         menu.subscripeToNewsletterMenuItem, false},
        {"contact without an address", [] { platform::UserDefaults::standard().remove("SupportContactURL"); },
         menu.contactMenuItem, false},
        {"contact with an address",
         [] {
             platform::UserDefaults::standard().setValue("SupportContactURL",
                                                         "https://support.invalid/contact");
         },
         menu.contactMenuItem, true},
        {"copy without a focus widget", [] {}, menu.copyMenuItem, false},
        {"copy into a text field",
         [&] {
             edit.show();
             edit.setFocus();
             // A widget gets the application's focus only in the active window, so the window is
             // made active as well.
             QApplication::setActiveWindow(m_nib->window());
         },
         menu.copyMenuItem, true},
        {"services", [] {}, menu.servicesMenuItem, false},
        {"show all", [] {}, menu.showAllMenuItem, false},
        {"open", [] {}, menu.openMenuItem, true},
    };
    for (const Case& c : cases) {
        c.arrange();
        // Asks the controller directly, without opening a menu; the popups below check that a menu
        // really applies the answer.
        EXPECT_EQ(controller->validateMenuItem(c.item), c.enabled) << c.name;
    }
    // Menus validate their items before they show.
    OBNewsletterSubscription::setHasAlreadySubscribedAnswer({});
    // Opening the menu is what sets the items' state. The address stored by the cases above is
    // still there, so the contact item is enabled too.
    menu.helpMenu->popup(QPoint(0, 0));
    EXPECT_TRUE(menu.subscripeToNewsletterMenuItem->isEnabled());
    EXPECT_TRUE(menu.contactMenuItem->isEnabled());
    menu.helpMenu->hide();
    OBNewsletterSubscription::setHasAlreadySubscribedAnswer([] { return true; });
    menu.helpMenu->popup(QPoint(0, 0));
    EXPECT_FALSE(menu.subscripeToNewsletterMenuItem->isEnabled());
    menu.helpMenu->hide();

    // Collects the addresses instead of letting the desktop open them.
    OpenedURLs opened;
    menu.contactMenuItem->trigger();
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl("https://support.invalid/contact")});
    platform::UserDefaults::standard().remove("SupportContactURL");
    // The menu has not been opened again, so the item is still enabled although the address is
    // gone. The count staying at 1 shows that the action reads the setting itself when it is
    // triggered.
    menu.contactMenuItem->trigger();
    EXPECT_EQ(opened.urls.size(), 1);

    // The setting is the user's file, which anyone who can write it may fill: only a web
    // page or a mail address is opened from it, and the item is enabled only for those.
    const std::pair<const char*, bool> addresses[] = {
        {"mailto:support@example.invalid", true},
        {"http://support.invalid/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"x-vantrel-test://run?command=rm", false},
    };
    for (const auto& [address, opens] : addresses) {
        platform::UserDefaults::standard().setValue("SupportContactURL", QString::fromLatin1(address));
        opened.urls.clear();
        EXPECT_EQ(controller->validateMenuItem(menu.contactMenuItem), opens) << address;
        // Called directly, past the item's enabled state, so the rule has to hold in the action
        // and not only in the menu.
        controller->contactSupport();
        EXPECT_EQ(opened.urls, opens ? QList<QUrl>{QUrl(QString::fromLatin1(address))} : QList<QUrl>())
            << address;
    }
    // The setting is stored for the whole program, so it is removed again before the next test.
    platform::UserDefaults::standard().remove("SupportContactURL");
}

TEST_F(MainAppControllerTest, SheetsHangFromTheBarsLowerEdge)
{
    VTRLMainAppController* controller = launch();
    QDialog sheet(m_nib->window());
    sheet.setWindowModality(Qt::WindowModal);
    sheet.resize(300, 120);
    // Shown before it is positioned, so that its frame geometry is known when the controller
    // places it.
    sheet.show();
    controller->positionSheet(&sheet);
    QWidget* bar = controller->paneSelectionContainer();
    // In the bar's coordinates the lower edge is at its height, (0, 70), which is the first row of
    // pixels below the bar once mapped to the screen.
    const QPoint barBottom = bar->mapToGlobal(QPoint(0, bar->height()));
    EXPECT_EQ(bar->height(), 70);
    EXPECT_EQ(sheet.frameGeometry().top(), barBottom.y());
    // Halving both centres forgives a rounding difference such as 512 against 513, which both give
    // 256.
    EXPECT_EQ(sheet.frameGeometry().center().x() / 2, m_nib->window()->geometry().center().x() / 2);
}

TEST_F(MainAppControllerTest, ReopeningBringsBackAHiddenMainWindowOnly)
{
    VTRLMainAppController* controller = launch();
    QWidget* window = controller->mainWindow();
    ASSERT_TRUE(window->isVisible());
    // The flag says whether the application has a visible window. Here it is false although the
    // window is visible, and the window has to stay as it is.
    EXPECT_TRUE(m_nib->delegate()->applicationShouldHandleReopen(false));
    EXPECT_TRUE(window->isVisible());

    window->hide();
    // The same answer now has to bring the window back, since it is hidden and no other window is
    // reported.
    EXPECT_TRUE(m_nib->delegate()->applicationShouldHandleReopen(false));
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());

    // Another visible window (the preferences, say) is enough: the hidden main window stays so.
    window->hide();
    QWidget other;
    other.show();
    // With the flag set, the request is still answered with true, but the main window is left
    // hidden.
    EXPECT_TRUE(m_nib->delegate()->applicationShouldHandleReopen(true));
    EXPECT_FALSE(window->isVisible());
}

TEST_F(MainAppControllerTest, TheUpdatePaneComesLastWithItsImageAndTheGeneralPanesWidth)
{
    // Both registrations come before the launch, because the real preferences window makes its
    // panes from class names. The update pane has its own registration.
    registerPreferencePaneClasses();
    OBAutoUpdatePrefPane::registerClass();
    VTRLMainAppController* controller = makeNib();
    // Replaces the recording window from makeNib(), so that real panes with views and icons are
    // made.
    controller->setPreferencesWindowController(&m_realPreferences);
    m_nib->launch();
    const QString nibName = QString::fromLatin1(OBAutoUpdatePrefPane::kNibName);
    // The panes are added only after the main window's first picture, so the test waits for the
    // update pane. It is expected last, so the others are there by then.
    ASSERT_TRUE(waitUntil([&] { return m_realPreferences.paneForNibName(nibName) != nullptr; }));
    const QList<OBPreferencePane*> panes = m_realPreferences.panes();
    OBPreferencePane* update = panes.last();
    EXPECT_EQ(update->nibName(), nibName);
    EXPECT_NE(qobject_cast<OBAutoUpdatePrefPane*>(update), nullptr);
    const QImage image = KitImages::imageNamed(QStringLiteral("AutoUpdatePaneVantrel"), QSize(32, 32));
    ASSERT_FALSE(image.isNull());
    // Images are compared by content, so the icon has to be this picture at this size, not merely
    // some icon.
    EXPECT_EQ(update->icon(), image);
    ASSERT_NE(update->contentView(), nullptr);
    // The first pane sets the measure: the update pane has to take over its width.
    EXPECT_EQ(update->contentView()->width(), panes.first()->contentView()->width());
    // TearDown resets the classes of the main window's panes but not these, so they are reset
    // here.
    OBPreferencePaneClasses::reset();
}
