// The logging service's pane of the preferences window, against a fake daemon on a private
// bus: the switch, the trash behaviour shared with the service's own pane, the install
// button, and the actions that hand over to the manager, the dialogs and the desktop.
#include "app/kit/bindings/KitStrings.h"
#include "app/kit/drawing/KitImages.h"
#include "app/preferences/OBPreferencePaneClasses.h"
#include "app/preferences/OBPreferenceWindowController.h"
#include "app/preferences/PreferencePaneClasses.h"
#include "app/preferences/VTRLDaemonPreferencePaneController.h"
#include "core/daemon/VTRLDaemonManager.h"
#include "core/daemon/VTRLDaemonPreferences.h"
#include "platform/bus/DistributedNotificationCenter.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/PropertyList.h"
#include "tests/app/fixtures/DialogFixtures.h"
#include "tests/app/fixtures/PaneTestSeams.h"
#include "tests/support/DaemonInstallation.h"
#include "tests/support/FakeElevation.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The key is taken from the preferences class, so the tests read and write the same entry as the
// code under test. The notification names below are literals and have to match what the pane posts
// and listens for; a difference shows up as a wait that runs out.
const QString kBehaviourKey = QString::fromLatin1(VTRLDaemonPreferences::kTrashWindowBehaviourKey);
const QString kBehaviourDidChange = QStringLiteral("TrashWindowBehaviourDidChange");
const QString kPaneDidStart = QStringLiteral("daemonPreferencePaneDidStart");
const QString kPaneIdentifier = QStringLiteral("com.orbecksoftware.VantrelDaemon.PreferencePane");

QString text(const char* key)
{
    return KitStrings::localizedString(QString::fromLatin1(key));
}

// The fake daemon's installation and bus, the desktop's elevation, the main window and the
// panes' seams; the pane built at "registration", its view shown.
class DaemonPreferencePaneTest : public ::testing::Test
{
protected:
    // The dialogs and seams are in place before the pane exists, so nothing the pane does can
    // reach a real dialog or desktop. The nib name has to be set before loadNib(), and update()
    // comes before the first look at the controls. The two label texts are looked up once here for
    // switchShows().
    void SetUp() override
    {
        VTRL_REQUIRE_USABLE_INSTALLATION(daemon);
        platform::Bundle::setMainBundlePath(QStringLiteral(VANTREL_APP_BUNDLE));
        startLabel = text("_DAEMON_PREFERENCE_PANE_PANE_START_LABEL_");
        stopLabel = text("_DAEMON_PREFERENCE_PANE_PANE_STOP_LABEL_");
        dialogs = std::make_unique<DialogFixture>();
        seams = std::make_unique<PaneTestSeams>();
        pane = std::make_unique<VTRLDaemonPreferencePaneController>();
        pane->setNibName(QStringLiteral("DaemonPreferencePane"));
        pane->loadNib();
        pane->update();
        pane->contentView()->show();
    }
    // Runs in reverse order of SetUp: the pane goes first, while its seams and the daemon manager
    // are still there. The manager and the bundle path are process-wide and would otherwise carry
    // over into the next test. GoogleTest calls this even when SetUp gave up early; resetting a
    // null pointer then does nothing.
    void TearDown() override
    {
        pane.reset();
        seams.reset();
        dialogs.reset();
        VTRLDaemonManager::destroy();
        platform::Bundle::setMainBundlePath({});
    }

    // The main application with a daemon application beside its executable, as the
    // running program's bundle; answers its folder.
    QString shipMainApplication() const
    {
        const QString shipped =
            tree.makeApplication(tree.base() + QStringLiteral("/shipped"), QStringLiteral("Vantrel"),
                                 QStringLiteral("com.orbecksoftware.Vantrel"));
        // The daemon application has to lie in Contents/MacOS of the shipped bundle, because the
        // install button's test expects the path it opens to start there.
        daemon.makeDaemonApplication(shipped + QStringLiteral("/Contents/MacOS"), QStringLiteral("13"));
        // Replaces the bundle path set in SetUp for the rest of the test; TearDown clears it.
        platform::Bundle::setMainBundlePath(shipped);
        return shipped;
    }

    // A pane bundle with that identifier in the folder.
    QString makePaneBundle(const QString& folder, const QString& name, const QString& identifier) const
    {
        const QString bundle = folder + u'/' + name;
        tree.mkdir(bundle + QStringLiteral("/Contents"));
        // An Info.plist with an identifier is all the bundle holds. That is enough for these
        // tests, since a pane copy is recognised by its identifier and not by its file name.
        platform::PropertyList::writeFile(bundle + QStringLiteral("/Contents/Info.plist"),
                                          QVariantMap{{QStringLiteral("CFBundleIdentifier"), identifier}},
                                          platform::PropertyList::Format::Xml);
        return bundle;
    }

    // The button and its label must agree. The label names what a click would do, so a running
    // daemon means state 1 with the stop text, and a stopped one state 0 with the start text.
    bool switchShows(bool on) const
    {
        const QString label = on ? stopLabel : startLabel;
        return pane->toggleDaemonStateButton()->state() == (on ? 1 : 0) &&
               pane->toggleDaemonStateLabel()->stringValue() == label;
    }

    // The items that are on, by tag, and the pop-up's selected tag (-1 for none).
    std::pair<QList<int>, int> shownBehaviour() const
    {
        // All three items are looked at, so two items on at once would show up as a list of two
        // tags.
        QList<int> on;
        for (QAction* item :
             {pane->doNothinMenuItem(), pane->askMeWhatToDoMenuItem(), pane->openVantrelMenuItem()}) {
            if (item->isChecked())
                on << item->data().toInt();
        }
        const QComboBox* popUp = pane->trashWindowBehaviourPopUpButton();
        // Without a selection currentData() would be invalid and turn into 0, which is a real tag.
        // The explicit -1 keeps the two apart: stored 2 gives {{2}, 2}, an unknown 7 gives {{},
        // -1}.
        return {on, popUp->currentIndex() < 0 ? -1 : popUp->currentData().toInt()};
    }

    // The order of these members matters: the tree refers into the daemon fixture and the
    // elevation is built from the tree's base folder, so the daemon has to be constructed first
    // and destroyed last.
    DaemonInstallation daemon{DaemonInstallation::Daemon::Fake};
    const FixtureTree& tree = daemon.tree();
    FakeElevation elevation{tree.base()};
    std::unique_ptr<DialogFixture> dialogs;
    std::unique_ptr<PaneTestSeams> seams;
    std::unique_ptr<VTRLDaemonPreferencePaneController> pane;
    QString startLabel;
    QString stopLabel;
};

} // namespace

TEST_F(DaemonPreferencePaneTest, TheSwitchFollowsTheDaemonWhileShown)
{
    EXPECT_TRUE(switchShows(false));
    EXPECT_EQ(pane->valueForKeyPath(QStringLiteral("isDaemonRunning")), QVariant(false));
    // An unknown key gives an invalid QVariant rather than false, so a misspelt key can't pass for
    // a stopped daemon.
    EXPECT_FALSE(pane->valueForKeyPath(QStringLiteral("isSomethingElse")).isValid());
    QStringList announced;
    // Connected after the first update, so the list holds just the changes that follow from here
    // on.
    QObject::connect(pane.get(), &VTRLObservable::valueChanged,
                     [&](const QString& key) { announced << key; });
    const QString pictures = shellReviewFolder();
    pane->contentView()->grab().save(pictures + QStringLiteral("/preferences-daemon-off.png"));

    // From here on update() is not called again. The pane has to notice the start and the stop by
    // itself, and since that news arrives through the event loop, the checks wait for it.
    ASSERT_TRUE(daemon.installStartAndConnect());
    EXPECT_TRUE(waitUntil([this] { return switchShows(true); }));
    EXPECT_EQ(pane->valueForKeyPath(QStringLiteral("isDaemonRunning")), QVariant(true));
    EXPECT_TRUE(announced.contains(QStringLiteral("isDaemonRunning")));
    pane->contentView()->grab().save(pictures + QStringLiteral("/preferences-daemon-on.png"));

    ASSERT_TRUE(daemon.stopDaemon());
    EXPECT_TRUE(waitUntil([this] { return switchShows(false); }));
}

TEST_F(DaemonPreferencePaneTest, TheSwitchInstallsAServiceThatIsInstalledButNotRunning)
{
    // The service's application and job are put in place but not started. The two asserts below
    // pin that state, because it is the one in which a click could be mistaken for a request to
    // remove the service.
    shipMainApplication();
    daemon.installApplication();
    daemon.installJob();
    VTRLDaemonManager* manager = VTRLDaemonManager::sharedInstance();
    ASSERT_TRUE(manager->installed());
    ASSERT_FALSE(manager->running());
    // Every request for administrator rights is dismissed: the installation stops at its
    // first privileged step.
    elevation.setAnswers({126});

    // The results are read right after the click without waiting, so the requests for
    // administrator rights have to be made before the click handler returns.
    QTest::mouseClick(pane->toggleDaemonStateButton(), Qt::LeftButton);

    // Installing hands the copied service to root; removing would have taken the job away.
    bool handedToRoot = false;
    // Each run is one argument list. One run with the ownership change is enough; the number of
    // runs printed on failure tells a missing request from a different one.
    for (const QStringList& run : elevation.runs())
        handedToRoot = handedToRoot || run.contains(QStringLiteral("--chown"));
    EXPECT_TRUE(handedToRoot) << elevation.runs().size();
    EXPECT_TRUE(QFileInfo::exists(daemon.jobPath()));
    // The dismissed installation started nothing, so the switch has to go back to off even though
    // it was clicked.
    EXPECT_TRUE(switchShows(false));
}

TEST_F(DaemonPreferencePaneTest, TheTrashBehaviourIsSharedWithTheServicesOwnPane)
{
    // What the store holds shows on every update.
    struct Case
    {
        QVariant stored;
        QList<int> on;
        int selected;
    };
    // Nothing stored counts as 0. A stored 2 turns on the item and the pop-up entry with tag 2. No
    // item has tag 7, so no item is on and the pop-up has no selection.
    const Case cases[] = {
        {QVariant(), {0}, 0},
        {2, {2}, 2},
        {7, {}, -1},
    };
    for (const Case& c : cases) {
        VTRLDaemonPreferences::setObject(c.stored, kBehaviourKey);
        // The store is written without an announcement here, so the pane has to be told to read it
        // again.
        pane->update();
        EXPECT_EQ(shownBehaviour(), std::make_pair(c.on, c.selected)) << c.stored.toString().toStdString();
    }

    // A choice here is stored and told to the other side.
    int told = 0;
    platform::DistributedNotificationObserver otherSide(
        kBehaviourDidChange, [&told](const platform::DistributedNotification& notification) {
            EXPECT_TRUE(notification.userInfo.isEmpty());
            ++told;
        });
    // The observer has to be listening before the choice is made; an announcement sent earlier
    // would be lost and the wait below would run out.
    ASSERT_TRUE(otherSide.isObserving());
    QComboBox* popUp = pane->trashWindowBehaviourPopUpButton();
    popUp->setCurrentIndex(popUp->findData(1));
    // QComboBox emits activated() for a choice by the user and not for setCurrentIndex(), so the
    // test emits it to stand in for the click.
    emit popUp->activated(popUp->currentIndex());
    const QVariant stored = VTRLDaemonPreferences::objectForKey(kBehaviourKey);
    // The type is checked as well as the value, because a stored string "1" would also give 1 from
    // toInt(). Either integer width will do.
    EXPECT_TRUE(stored.metaType() == QMetaType::fromType<qint64>() ||
                stored.metaType() == QMetaType::fromType<int>())
        << stored.typeName();
    EXPECT_EQ(stored.toInt(), 1);
    EXPECT_TRUE(waitUntil([&told] { return told == 1; }));

    // A choice made on the other side shows here at once.
    VTRLDaemonPreferences::setObject(2, kBehaviourKey);
    // The pane still shows 1 from the choice above. Without update(), the announcement is what
    // makes it read the stored 2.
    ASSERT_TRUE(platform::DistributedNotificationCenter::post(kBehaviourDidChange));
    EXPECT_TRUE(waitUntil([this] { return shownBehaviour() == std::make_pair(QList<int>{2}, 2); }));
}

TEST_F(DaemonPreferencePaneTest, TheInstallButtonIsEnabledWhileNoPaneCopyIsInstalled)
{
    struct Case
    {
        const char* what;
        QString folder;
        QString name;
        QString identifier;
        bool enabled;
    };
    // The identifier decides. A foreign bundle leaves the button enabled, while the pane's
    // identifier disables it under another file name too, and in the user's folder as well as in
    // the local one.
    const Case cases[] = {
        {"no copy", QString(), QString(), QString(), true},
        {"another bundle in the user's folder", tree.homePath(QStringLiteral("Library/PreferencePanes")),
         QStringLiteral("Other.prefPane"), QStringLiteral("org.example.Other"), true},
        {"a copy of another name in the user's folder",
         tree.homePath(QStringLiteral("Library/PreferencePanes")), QStringLiteral("Logging.prefPane"),
         kPaneIdentifier, false},
        {"a copy in the local folder", tree.path(QStringLiteral("/Library/PreferencePanes")),
         QStringLiteral("Vantrel Logging Service.prefPane"), kPaneIdentifier, false},
    };
    for (const Case& c : cases) {
        QString made;
        if (!c.folder.isEmpty())
            made = makePaneBundle(c.folder, c.name, c.identifier);
        pane->update();
        EXPECT_EQ(pane->installPrefPaneButton()->isEnabled(), c.enabled) << c.what;
        // Each copy is removed before the next case, since a copy left behind would keep the
        // button disabled and hide what the next case is about.
        if (!made.isEmpty())
            QDir(made).removeRecursively();
    }

    // The service's own pane says it started: the button follows without an update.
    pane->update();
    // The button must be enabled before the copy appears; otherwise the wait below would succeed
    // without the notification having done anything.
    ASSERT_TRUE(pane->installPrefPaneButton()->isEnabled());
    makePaneBundle(tree.homePath(QStringLiteral("Library/PreferencePanes")), QStringLiteral("Copy.prefPane"),
                   kPaneIdentifier);
    ASSERT_TRUE(platform::DistributedNotificationCenter::post(kPaneDidStart));
    EXPECT_TRUE(waitUntil([this] { return !pane->installPrefPaneButton()->isEnabled(); }));
}

TEST_F(DaemonPreferencePaneTest, TheActionsHandOverToTheDesktopAndTheDialogs)
{
    // The bundle path changes after the pane was built, so the path to open has to be worked out
    // at the moment of the click.
    const QString shipped = shipMainApplication();
    QTest::mouseClick(pane->installPrefPaneButton(), Qt::LeftButton);
    ASSERT_EQ(seams->workspaceRequests().size(), 1);
    EXPECT_EQ(seams->workspaceRequests().first().kind, platform::Workspace::RequestKind::OpenFile);
    EXPECT_EQ(seams->workspaceRequests().first().argument,
              shipped + QStringLiteral("/Contents/MacOS/VantrelDaemon.app/Contents/Resources/"
                                       "Vantrel Logging Service.prefPane"));

    // The answer has to be set before the click, because the dialog is shown and recorded by the
    // time the click returns.
    seams->answerDialogs(PaneTestSeams::Button::Confirm);
    QTest::mouseClick(pane->createNewDatabaseButton(), Qt::LeftButton);
    ASSERT_EQ(seams->shownDialogs().size(), 1);
    const PaneTestSeams::ShownDialog shown = seams->shownDialogs().first();
    EXPECT_EQ(shown.className, QStringLiteral("VTRLMessageDialog"));
    EXPECT_EQ(shown.title, text("_DAEMON_PREFERENCE_PANE_NEW_DATABASE_CREATED_SHEET_TITLE_"));
    EXPECT_EQ(shown.message, text("_DAEMON_PREFERENCE_PANE_NEW_DATABASE_CREATED_SHEET_MESSAGE_"));
    EXPECT_EQ(shown.buttons, 2);
    EXPECT_EQ(shown.confirmButton, text("_CLOSE_"));
}

TEST_F(DaemonPreferencePaneTest, PicturesOfTheWindowOnEachPane)
{
    // The registry of pane classes is process-wide. It is emptied before registering, so that
    // nothing from an earlier test is left in it, and again at the end for the tests that follow.
    OBPreferencePaneClasses::reset();
    registerPreferencePaneClasses();
    OBPreferenceWindowController controller;
    // The columns are nib name, title key, image name and controller class. The nib name also
    // serves as the identifier for selecting the pane, and the daemon pane's image is spelled
    // differently from its nib.
    const char* const panes[][4] = {
        {"GeneralPreferencePane", "_GENERAL_PREFERENCE_PANE_TITLE_", "GeneralPreferencePane",
         "VTRLGeneralPreferencePaneController"},
        {"DaemonPreferencePane", "_DAEMON_PREFERENCE_PANE_PANE_TITLE_", "DaemonPreferencesPane",
         "VTRLDaemonPreferencePaneController"},
    };
    for (const auto& p : panes)
        controller.addPreferencePaneFromNibFileNamed(QString::fromLatin1(p[0]), text(p[1]),
                                                     KitImages::imageNamed(QString::fromLatin1(p[2])),
                                                     QString::fromLatin1(p[3]));
    controller.open();
    for (const auto& p : panes) {
        const QString nib = QString::fromLatin1(p[0]);
        controller.selectOBPrefPaneWithIdentifier(nib);
        // Selecting a pane resizes the window, so the picture is taken once that has ended;
        // earlier it could show a size in between.
        ASSERT_TRUE(waitUntil([&controller] { return !controller.isResizing(); }));
        // Wrapped in QByteArray so that the characters are compared; two plain char pointers would
        // be compared by address.
        EXPECT_EQ(QByteArray(controller.currentPane()->metaObject()->className()), QByteArray(p[3]));
        EXPECT_TRUE(controller.window()->grab().save(shellReviewFolder() + QStringLiteral("/preferences-") +
                                                     nib + QStringLiteral(".png")));
    }
    OBPreferencePaneClasses::reset();
}
