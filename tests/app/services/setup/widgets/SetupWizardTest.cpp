/*
 * Tests the setup assistant from its smallest widgets up to a whole first run. Most assistant
 * tests call run() on a controller, which brings up the dialog and hands it to the test responder;
 * the responder then clicks the wizard's buttons as a user would, and the expectations after run()
 * look at what was applied. CountingController records the choices instead of acting on them,
 * while the first-run test uses the real controller with a refusing elevation. The responder and
 * the assistant factory are process-wide, so each test that sets them has to clear them again.
 */
#include "app/services/setup/VTRLSetupController.h"
#include "app/services/setup/widgets/VTRLSetupBox.h"
#include "app/services/setup/widgets/VTRLSetupDialog.h"
#include "app/services/setup/widgets/VTRLSetupDialogView.h"
#include "app/services/setup/widgets/VTRLSetupWizard.h"
#include "app/services/setup/widgets/VTRLStepper.h"
#include "app/shell/pane/VTRLPaneWelcomeView.h"

#include "app/dialogs/VTRLDialogView.h"
#include "app/dialogs/VTRLMessageDialog.h"
#include "app/kit/bindings/KitStrings.h"
#include "app/operations/VTRLKwivoAuxiliaries.h"

#include "core/daemon/VTRLDaemonManager.h"
#include "core/files/VTRLFileManager.h"

#include "platform/plist/Bundle.h"
#include "platform/plist/PropertyList.h"
#include "platform/plist/UserDefaults.h"
#include "platform/widgets/Workspace.h"

#include "tests/app/fixtures/DialogFixtures.h"
#include "tests/support/DaemonInstallation.h"
#include "tests/support/FakeElevation.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using SetupRules::Page;

namespace {

// A picture of the widget's own drawing on a clear ground.
QImage render(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Only DrawChildren is passed, without DrawWindowBackground, so the palette's background stays
    // out and an alpha of 0 means that the widget painted nothing there.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Compares alpha as well as colour, because the widgets under test are translucent. The tolerance
// takes up rounding in blending: three quarters of 255 is 191.25, for example.
bool near(QRgb actual, const QColor& expected, int tolerance = 3)
{
    return std::abs(qRed(actual) - expected.red()) <= tolerance &&
           std::abs(qGreen(actual) - expected.green()) <= tolerance &&
           std::abs(qBlue(actual) - expected.blue()) <= tolerance &&
           std::abs(qAlpha(actual) - expected.alpha()) <= tolerance;
}

// ---- Step dots, box and panel ----------------------------------------------------------------

TEST(StepperTest, FiveStepsDrawACentredRowWithTheCurrentOneFilled)
{
    VTRLStepper stepper;
    stepper.resize(200, 20);
    stepper.setNumberOfSteps(5);
    stepper.setCurrentStep(1);
    const QImage image = render(stepper);
    // The row is 56 wide, from 72; the dots' bottom edge 6 above the bottom (y up).
    const QList<QRectF> dots = VTRLStepper::dotRects(QSizeF(200, 20), 5);
    ASSERT_EQ(dots.size(), 5);
    // Five dots of 8 with gaps of 4 make 5 * 8 + 4 * 4 = 56, and (200 - 56) / 2 = 72 is the left
    // edge, so the row ends at 128.
    EXPECT_EQ(dots.first().left(), 72);
    EXPECT_EQ(dots.last().right(), 128);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(dots[i].size(), QSizeF(8, 8));
        // Counted from the top: 20 high, less the 6 below and the dot's own 8, leaves 6.
        EXPECT_EQ(dots[i].top(), 6);
        const QPoint centre = dots[i].center().toPoint();
        // The first centre is 72 + 4 = 76, and each further one is a dot and a gap, 12, to the
        // right.
        EXPECT_EQ(centre.x(), 76 + 12 * i);
        if (i == 1)
            EXPECT_TRUE(near(image.pixel(centre), VTRLStepper::accentColor()));
        else
            EXPECT_EQ(qAlpha(image.pixel(centre)), 0) << "outlined only";
        EXPECT_GT(qAlpha(image.pixel(centre.x(), int(dots[i].top()))), 0) << "the outline";
    }
    // Two pixels outside either end of the row, at the height of the dots' centres.
    EXPECT_EQ(qAlpha(image.pixel(70, 10)), 0);
    EXPECT_EQ(qAlpha(image.pixel(130, 10)), 0);

    stepper.setNumberOfSteps(0);
    const QImage empty = render(stepper);
    EXPECT_EQ(qAlpha(empty.pixel(76, 10)), 0) << "nothing for no steps";
}

TEST(StepperTest, StepChangesKeepTheCurrentStepInRange)
{
    struct Case
    {
        const char* name;
        quint64 steps;
        quint64 current;
        std::function<void(VTRLStepper&)> change;
        quint64 expected;
    };
    // Two different rules show here. A step beyond the count is ignored and the current one stays,
    // but lowering the count to or below the current step goes back to 0, not to the new last
    // step: with step 2 of 3, a count of 2 gives 0 rather than 1.
    const Case cases[] = {
        {"fewer steps than the current one", 3, 2, [](VTRLStepper& s) { s.setNumberOfSteps(2); }, 0},
        {"more steps", 3, 2, [](VTRLStepper& s) { s.setNumberOfSteps(5); }, 2},
        {"a step beyond the count", 3, 1, [](VTRLStepper& s) { s.setCurrentStep(5); }, 1},
        {"next at the last", 3, 2, [](VTRLStepper& s) { s.nextStep(); }, 2},
        {"next", 3, 0, [](VTRLStepper& s) { s.nextStep(); }, 1},
        {"previous at the first", 3, 0, [](VTRLStepper& s) { s.previousStep(); }, 0},
        {"previous", 3, 2, [](VTRLStepper& s) { s.previousStep(); }, 1},
    };
    VTRLStepper fresh;
    EXPECT_EQ(fresh.numberOfSteps(), 3u);
    EXPECT_EQ(fresh.currentStep(), 0u);
    for (const Case& c : cases) {
        VTRLStepper stepper;
        // The count goes first because setCurrentStep() ignores a step that the count does not
        // hold.
        stepper.setNumberOfSteps(c.steps);
        stepper.setCurrentStep(c.current);
        // Makes sure the starting position was taken, since otherwise a change that does nothing
        // could pass from the wrong step.
        ASSERT_EQ(stepper.currentStep(), c.current) << c.name;
        c.change(stepper);
        EXPECT_EQ(stepper.currentStep(), c.expected) << c.name;
    }
}

TEST(SetupBoxTest, TranslucentWhiteWithAHalfBlackOutline)
{
    VTRLSetupBox box;
    box.resize(40, 30);
    const QImage image = render(box);
    EXPECT_TRUE(near(image.pixel(20, 15), QColor(255, 255, 255, 191)));
    // Black at one half over white at three quarters.
    const QColor edge(109, 109, 109, 223);
    // The middle of each side of the 40 x 30 box, clear of the corners.
    for (const QPoint& point : {QPoint(0, 15), QPoint(39, 15), QPoint(20, 0), QPoint(20, 29)})
        EXPECT_TRUE(near(image.pixel(point), edge)) << point.x() << "," << point.y();
    EXPECT_TRUE(near(image.pixel(1, 15), QColor(255, 255, 255, 191))) << "the outline is one pixel";
}

TEST(SetupDialogViewTest, ContentAt100AndTheIconClippedAtTheLeft)
{
    auto* content = new QWidget;
    content->resize(300, 200);
    VTRLSetupDialogView view(content, false);
    EXPECT_TRUE(view.drawsAppIcon());
    // The width is 100 before the content, 300 for it and 20 after it; the height is 200 with 20
    // above and below.
    EXPECT_EQ(view.requiredSize(), QSizeF(420, 240));
    EXPECT_EQ(view.size(), QSize(420, 240));
    EXPECT_EQ(content->geometry(), QRect(100, 20, 300, 200));
    // The icon runs from x = -40 to 160, so its first 40 pixels fall outside the view and its last
    // 60 share the content's columns.
    EXPECT_EQ(view.appIconRect(), QRectF(-40, 20, 200, 200));
    // Asked through the base type, this holds only if appIconRect() is virtual and overridden,
    // which the base class's own drawing depends on.
    const VTRLDialogView& base = view;
    EXPECT_EQ(base.appIconRect(), QRectF(-40, 20, 200, 200)) << "the base draws the icon there";
}

// ---- The assistant ----------------------------------------------------------------------------

class CountingController : public VTRLSetupController
{
public:
    explicit CountingController(bool daemonOutdated = false) : m_daemonOutdated(daemonOutdated) {}
    void setup(const Choices& choices) override
    {
        ++finishes;
        lastChoices = choices;
    }
    int finishes = 0;
    Choices lastChoices;

protected:
    bool daemonUpdateRequired() const override { return m_daemonOutdated; }
    bool daemonRunning() const override { return m_daemonOutdated; }

private:
    bool m_daemonOutdated;
};

// Registers the wizard as the assistant before each test and removes it afterwards. The fixture
// tree is declared before the dialogs, so it is built first and outlives them.
class SetupWizardTest : public ::testing::Test
{
protected:
    void SetUp() override { VTRLSetupWizard::registerAssistant(); }
    void TearDown() override
    {
        // The responders capture locals of the test body by reference, and those are gone by now,
        // so no later dialog may reach them.
        VTRLDialog::setTestResponder({});
        VTRLSetupController::setAssistantFactory({});
    }

    // Works only once the controller has made its assistant, that is inside a responder, after
    // run() or after pictureOfFirstRunPage(). The cast result is dereferenced without a check.
    static VTRLSetupWizard& wizardOf(VTRLSetupController& controller)
    {
        return *dynamic_cast<VTRLSetupWizard*>(controller.assistant());
    }

    // Goes through the same table as the widgets, so the expectations compare whole texts without
    // depending on their wording.
    static QString text(const char* key) { return KitStrings::localizedString(QString::fromLatin1(key)); }

    FixtureTree tree;
    DialogFixture dialogs;
};

TEST_F(SetupWizardTest, NextAndBackWalkThePagesAndTheLastNextFinishesOnce)
{
    CountingController controller;
    int responses = 0;
    QStringList walked;
    // Called while run() is still in progress, so everything in here happens with the assistant
    // open. The last click ends it.
    VTRLDialog::setTestResponder([&](VTRLDialog&) {
        ++responses;
        VTRLSetupWizard& wizard = wizardOf(controller);
        // The order a first run without an installed pane must have, the same as in the first row
        // of the page decision table.
        const QList<QWidget*> pages{wizard.daemonView(), wizard.trashBehaviorView(),
                                    wizard.daemonPreferencePaneView(), wizard.kwivoView()};
        const auto review = [&](int index) {
            wizard.dialog()->dialogView()->grab().save(shellReviewFolder() +
                                                       QStringLiteral("/setup-page-%1.png").arg(index + 1));
        };
        EXPECT_EQ(wizard.currentView(), pages[0]);
        EXPECT_FALSE(wizard.backButton()->isEnabled());
        EXPECT_EQ(wizard.nextButton()->text(), text("_NEXT_"));
        EXPECT_EQ(wizard.cancelButton()->text(), text("_CANCEL_"));
        review(0);
        for (int index = 1; index < 4; ++index) {
            QTest::mouseClick(wizard.nextButton(), Qt::LeftButton);
            EXPECT_EQ(wizard.currentView(), pages[index]);
            EXPECT_EQ(wizard.currentView()->parentWidget(), wizard.content());
            // The page just left has to be taken out of the content; if it stayed as a hidden
            // child, this count would grow with every step.
            EXPECT_EQ(wizard.content()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(),
                      1);
            // A page fills the content less a margin of 20 on each side.
            EXPECT_EQ(wizard.currentView()->geometry(), wizard.content()->rect().adjusted(20, 20, -20, -20));
            EXPECT_TRUE(wizard.backButton()->isEnabled());
            EXPECT_EQ(wizard.stepper()->currentStep(), quint64(index));
            review(index);
        }
        EXPECT_EQ(wizard.nextButton()->text(), text("_FINISH_"));
        // Going back from the last page must turn Finish into Next again, since the same button
        // serves for both.
        QTest::mouseClick(wizard.backButton(), Qt::LeftButton);
        EXPECT_EQ(wizard.currentView(), pages[2]);
        EXPECT_EQ(wizard.nextButton()->text(), text("_NEXT_"));
        QTest::mouseClick(wizard.nextButton(), Qt::LeftButton);
        wizard.kwivoCheckBox()->setChecked(true);
        // Three pages forward, one back and one forward again have applied nothing yet; only the
        // click on Finish may.
        EXPECT_EQ(controller.finishes, 0);
        QTest::mouseClick(wizard.nextButton(), Qt::LeftButton);
    });

    // The result does not tell Finish from Cancel, as run() returns true after a Cancel too. The
    // count of finishes does.
    EXPECT_TRUE(controller.run({}));
    EXPECT_EQ(responses, 1);
    EXPECT_EQ(controller.finishes, 1);
    EXPECT_TRUE(controller.lastChoices.useKwivo);
    // 1 is the tag of the middle entry in the trash pop-up, which nobody touched here.
    EXPECT_EQ(controller.lastChoices.trashBehaviour, 1) << "ask, as the page starts";
    EXPECT_TRUE(controller.lastChoices.installDaemon);
    EXPECT_FALSE(wizardOf(controller).dialog()->isOpen());
    EXPECT_EQ(platform::UserDefaults::standard().value(QStringLiteral("FirstStartPerformed")),
              QVariant(true));
}

TEST_F(SetupWizardTest, AnUpgradeOfTheServiceAloneIsOneFinishingPage)
{
    // Has to be stored before run(), because this value is what makes the run an upgrade instead
    // of a first run.
    platform::UserDefaults::standard().setValue(QStringLiteral("FirstStartPerformed"), true);
    CountingController controller(true);
    VTRLDialog::setTestResponder([&](VTRLDialog&) {
        VTRLSetupWizard& wizard = wizardOf(controller);
        EXPECT_EQ(wizard.currentView(), wizard.daemonView());
        // A single page is the first and the last at once, so Back is off and Next already reads
        // Finish.
        EXPECT_EQ(wizard.stepper()->numberOfSteps(), 1u);
        EXPECT_FALSE(wizard.backButton()->isEnabled());
        EXPECT_EQ(wizard.nextButton()->text(), text("_FINISH_"));
        EXPECT_EQ(wizard.daemonButton()->text(), text("_SETUP_UPDATE_LOGGING_SERVICE_"));
        EXPECT_EQ(wizard.daemonLabel()->text(), text("_SETUP_UPDATE_LOGGING_SERVICE_LABEL_"));
        QTest::mouseClick(wizard.cancelButton(), Qt::LeftButton);
    });
    EXPECT_TRUE(controller.run({}));
    EXPECT_EQ(controller.finishes, 0) << "Cancel applies nothing";
}

TEST_F(SetupWizardTest, APanesStartScreenIsPutAwayWhileThePanelStandsOverItAndComesBack)
{
    // A start screen showing in the main window and one the window holds hidden (another pane's).
    auto* shown = new VTRLPaneWelcomeView(QStringLiteral("Welcome"), QStringLiteral("A description"),
                                          QImage(), QStringLiteral("Start"), dialogs.mainWindow());
    // Covers the whole main window, so its text would show around the smaller panel if it were
    // left visible.
    shown->setGeometry(dialogs.mainWindow()->rect());
    shown->show();
    auto* other = new VTRLPaneWelcomeView(QStringLiteral("Other"), QString(), QImage(), QStringLiteral("Go"),
                                          dialogs.mainWindow());
    // Tells restoring apart from showing everything: an assistant that simply showed every start
    // screen at the end would bring this one up too.
    other->hide();

    CountingController controller;
    int responses = 0;
    VTRLDialog::setTestResponder([&](VTRLDialog&) {
        ++responses;
        // Checked from inside the responder, the only moment at which the panel is open.
        EXPECT_FALSE(shown->isVisible()) << "no text of the start screen shows around the panel";
        EXPECT_FALSE(other->isVisible());
        QTest::mouseClick(wizardOf(controller).cancelButton(), Qt::LeftButton);
    });
    EXPECT_TRUE(controller.run({}));
    EXPECT_EQ(responses, 1);
    EXPECT_TRUE(shown->isVisible()) << "back once the assistant has closed";
    EXPECT_FALSE(other->isVisible()) << "a screen that was hidden stays hidden";
    // Both are children of the main window, which belongs to the fixture and lives on, so they are
    // deleted here and not left in it.
    delete shown;
    delete other;
}

TEST_F(SetupWizardTest, TrashPageRowsFollowTheLabelsHeight)
{
    CountingController controller;
    VTRLDialog::setTestResponder([&](VTRLDialog&) {
        VTRLSetupWizard& wizard = wizardOf(controller);
        const QRect button = wizard.trashMonitoringButton()->geometry();
        const QRect label = wizard.trashLabel()->geometry();
        // QRect::bottom() is the last row inside the rectangle, so 1 leads to the first row below
        // it and 8 is the gap.
        EXPECT_EQ(label.top(), button.bottom() + 1 + 8);
        // The label wraps, so its height comes from its width and the length of the text. A fixed
        // height would cut a longer translation or push the rows below out of place.
        EXPECT_EQ(label.height(), wizard.trashLabel()->heightForWidth(label.width()));
        EXPECT_EQ(wizard.trashBehaviorContainer()->y(), label.bottom() + 1 + 8);
        QComboBox* popUp = wizard.trashBehaviorPopUpButton();
        // A failing ASSERT leaves only this lambda, not the test.
        ASSERT_EQ(popUp->count(), 3);
        for (int tag = 0; tag < 3; ++tag)
            EXPECT_EQ(popUp->itemData(tag).toInt(), tag);
        EXPECT_EQ(popUp->itemText(1), text("_DAEMON_PREFERENCE_PANE_PANE_TRASH_WINDOW_BEHAVIOR_ASK_LABEL_"));
        QTest::mouseClick(wizard.cancelButton(), Qt::LeftButton);
    });
    EXPECT_TRUE(controller.run({}));
}

// Every text the assistant shows has its own entry in the application's table.
TEST_F(SetupWizardTest, EveryTextHasAnEntry)
{
    const char* keys[] = {
        "_SETUP_UPDATE_LOGGING_SERVICE_",
        "_SETUP_INSTALL_LOGGING_SERVICE_",
        "_SETUP_UPDATE_LOGGING_SERVICE_LABEL_",
        "_SETUP_INSTALL_LOGGING_SERVICE_LABEL_",
        "_SETUP_ENABLE_TRASH_MONITORING_",
        "_DAEMON_PREFERENCE_PANE_PANE_TRASH_WINDOW_BEHAVIOR_LABEL_",
        "_SETUP_TRASH_ACTION_LABEL_",
        "_DAEMON_PREFERENCE_PANE_PANE_TRASH_WINDOW_BEHAVIOR_NOTHING_LABEL_",
        "_DAEMON_PREFERENCE_PANE_PANE_TRASH_WINDOW_BEHAVIOR_ASK_LABEL_",
        "_DAEMON_PREFERENCE_PANE_PANE_TRASH_WINDOW_BEHAVIOR_OPEN_LABEL_",
        "_SETUP_ENABLE_KWIVO_",
        "_SETUP_ENABLE_KWIVO_LABEL_",
        "_SETUP_UPDATE_DAEMON_PREFERENCE_PANE_",
        "_SETUP_INSTALL_DAEMON_PREFENCE_PANE_",
        "_SETUP_UPDATE_DAEMON_PREFERENCE_PANE_LABEL_",
        "_SETUP_INSTALL_DAEMON_PREFENCE_PANE_LABEL_",
        "_CANCEL_",
        "_BACK_",
        "_NEXT_",
        "_FINISH_",
    };
    for (const char* key : keys) {
        const QString value = text(key);
        // Both signs of a missing entry are ruled out: an empty text and the key handed back as
        // its own text.
        EXPECT_FALSE(value.isEmpty()) << key;
        EXPECT_NE(value, QString::fromLatin1(key)) << key;
    }
}

// A first run with every default accepted on a machine whose elevation refuses: the
// assistant tells what failed and why, opens no window nobody asked for (the settings pane
// is installed, not shown), and the community question it answered is not asked again.
TEST(SetupFirstRunTest, DefaultsWhereElevationRefusesSayWhyOpenNothingAndAskNoMore)
{
    DaemonInstallation daemon;
    VTRL_REQUIRE_USABLE_INSTALLATION(daemon);
    DialogFixture dialogs;
    const FixtureTree& tree = daemon.tree();
    // The application as shipped: the logging service and its settings pane beside its
    // executable, and its texts.
    const QString shipped =
        tree.makeApplication(tree.base() + "/shipped", "Vantrel", "com.orbecksoftware.Vantrel", "5.0",
                             {{"CFBundleDevelopmentRegion", "en"}});
    // The daemon's application sits beside the main executable, and the settings pane lies in the
    // daemon's own Resources, so the pane's path is built from the service's.
    const QString service = daemon.makeDaemonApplication(shipped + "/Contents/MacOS", "13");
    const QString pane = service + "/Contents/Resources/Vantrel Logging Service.prefPane";
    tree.mkdir(pane + "/Contents");
    platform::PropertyList::writeFile(
        pane + "/Contents/Info.plist",
        QVariantMap{{"CFBundleIdentifier", "com.orbecksoftware.VantrelDaemon.pane"},
                    {"CFBundleExecutable", "Vantrel Logging Service"},
                    {"CFBundleVersion", "5"}});
    tree.mkdir(shipped + "/Contents/Resources/en.lproj");
    // The texts come from the built application, since the bundle made above has none and becomes
    // the main bundle next.
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(VANTREL_APP_BUNDLE "/Contents/Resources/en.lproj/Localizable.strings"),
                    shipped + "/Contents/Resources/en.lproj/Localizable.strings"));
    platform::Bundle::setMainBundlePath(shipped);
    FakeElevation elevation(tree.mkdir(tree.base() + "/elevation"));
    // This one answer is what the assistant must report as a refused authorization further down.
    elevation.setAnswers({127});
    const ScopedEnvironment host("VANTREL_PREFERENCES", QByteArray(VANTREL_BIN_DIR "/vantrel-preferences"));
    QList<platform::Workspace::Request> desktop;
    // Records each request to open something and reports it as handled, so nothing really opens on
    // the desktop of whoever runs the test.
    platform::Workspace::setRecordingHook([&desktop](const platform::Workspace::Request& request) {
        desktop << request;
        return true;
    });
    VTRLSetupWizard::registerAssistant();
    // Undoes the process-wide settings on every way out, a failed ASSERT included. Locals go in
    // reverse order: the controller, declared later, is gone before the managers are destroyed,
    // while the list that the hook fills still exists when the hook is removed.
    const auto cleanUp = qScopeGuard([] {
        VTRLDialog::setTestResponder({});
        VTRLSetupController::setAssistantFactory({});
        platform::Workspace::setRecordingHook({});
        VTRLDaemonManager::destroy();
        VTRLFileManager::destroy();
        platform::Bundle::setMainBundlePath({});
    });
    const auto text = [](const char* key) { return KitStrings::localizedString(QString::fromLatin1(key)); };
    // If the table were not found, the title compared below would be the bare key on both sides
    // and the comparison would prove nothing.
    ASSERT_NE(text("_SETUP_FAILURES_TITLE_"), "_SETUP_FAILURES_TITLE_") << "the application's texts";

    VTRLSetupController controller;
    QStringList shown;
    QString told;
    VTRLDialog::setTestResponder([&](VTRLDialog& dialog) {
        // The responder serves two dialogs in turn, first the assistant and then the message about
        // what failed. The type tells them apart.
        if (auto* message = dynamic_cast<VTRLMessageDialog*>(&dialog)) {
            shown << message->title();
            told = message->message();
            message->dialogView()->grab().save(shellReviewFolder() + QStringLiteral("/setup-failures.png"));
            message->close(message->confirmButton());
            return;
        }
        shown << "assistant";
        auto* wizard = dynamic_cast<VTRLSetupWizard*>(controller.assistant());
        ASSERT_TRUE(wizard);
        // Three clicks change the page and the fourth finishes. No box or button on the pages is
        // touched, so the defaults are what gets applied.
        for (int page = 0; page < 4; ++page)
            QTest::mouseClick(wizard->nextButton(), Qt::LeftButton);
    });
    ASSERT_TRUE(controller.run({}));

    // Also shows that there is exactly one message, although more than one part of the setup was
    // under way.
    EXPECT_EQ(shown, (QStringList{"assistant", text("_SETUP_FAILURES_TITLE_")}));
    EXPECT_EQ(told, text("_SETUP_FAILURE_AUTHORIZATION_REFUSED_"));
    EXPECT_FALSE(elevation.runs().isEmpty()) << "administrator rights were asked for";
    EXPECT_FALSE(VTRLDaemonManager::sharedInstance()->running());
    // The text after the check is evaluated only when the check fails, so first() is not called on
    // an empty list.
    EXPECT_TRUE(desktop.isEmpty()) << "nothing opened: " << int(desktop.first().kind);
    // The pane goes into the user's own data folder, so the refused rights for the daemon must not
    // hold it back.
    EXPECT_TRUE(
        QFileInfo(tree.homePath(".local/share/vantrel/PreferencePanes/Vantrel Logging Service.prefPane"))
            .isDir())
        << "the settings pane installed all the same";
    // The box was left unticked, which leaves the function off but still counts as an answer.
    EXPECT_FALSE(VTRLKwivoAuxiliaries::kwivoIsEnabled());
    EXPECT_FALSE(VTRLKwivoAuxiliaries::shouldAskForKwivoUsgae()) << "the first run asked it";
}

TEST_F(SetupWizardTest, PictureOfAFirstRunPageIsThePanelOnThatPage)
{
    CountingController controller;
    // Pages count from 0 here, so 2 is the third page and 4 is already past the end. No dialog is
    // run; the call makes the assistant itself.
    QWidget* picture = controller.pictureOfFirstRunPage(2);
    ASSERT_TRUE(picture);
    EXPECT_TRUE(dynamic_cast<VTRLSetupDialogView*>(picture));
    EXPECT_EQ(wizardOf(controller).currentView(), wizardOf(controller).daemonPreferencePaneView());
    // The panel adds 100 on the left and 20 on the right, 120 together, and 20 above and below the
    // content.
    EXPECT_EQ(picture->size(), VTRLSetupWizard::kContainerSize + QSize(120, 40));
    EXPECT_FALSE(controller.pictureOfFirstRunPage(4)) << "a first run has four pages";
}

} // namespace
