// The exclusions pane's tab of excluded applications against a fake daemon on a private
// bus (and, for the list the daemon keeps, the built daemon): what may be dropped and
// chosen, the process-name sheet, removal and reset, the announcements to and from the
// other processes, and the daemon's start and stop.
#include "app/kit/bindings/VTRLArrayController.h"
#include "app/preferences/VTRLExcludedApplicationsPreferencePaneController.h"
#include "app/preferences/VTRLExcludedDirectoriesPreferencePaneController.h"
#include "app/preferences/VTRLExclusionPreferencePaneController.h"
#include "app/preferences/VTRLLanguagesPreferencePaneController.h"
#include "core/daemon/ExcludedApplicationRows.h"
#include "core/daemon/VTRLDaemonContract.h"
#include "core/daemon/VTRLDaemonManager.h"
#include "core/files/VTRLFileManager.h"
#include "core/search/VTRLLanguagesSearchController.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "core/support/VTRLConfigurationFileAuxiliaries.h"
#include "platform/bus/DistributedNotificationCenter.h"
#include "platform/plist/PropertyList.h"
#include "platform/widgets/VTRLOpenPanel.h"
#include "tests/app/fixtures/DialogFixtures.h"
#include "tests/app/fixtures/PaneTestSeams.h"
#include "tests/support/DaemonInstallation.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include <QJsonArray>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Tab = VTRLExcludedApplicationsPreferencePaneController;
using DropOperation = VTRLTableViewDelegate::DropOperation;
namespace Member = VTRLDaemonContract::Member;

namespace {

// The tab posts this name after its own changes and refreshes when it hears it. The tests post it
// as well, playing another process that edits the list.
const QString kDidChange = QStringLiteral("ExcludedApplicationsDidChange");

QString member(const char* name)
{
    return QString::fromLatin1(name);
}

// The daemon's installation and bus, the panes' seams, and the tab; the tab counts the
// lists it was given and the test the announcements it heard.
class ExcludedApplicationsTabTest : public ::testing::TestWithParam<DaemonInstallation::Daemon>
{
protected:
    // The observer is a member and already exists here; it has to be listening before a test makes
    // its first change, or the counts of announcements would fall short. The tab's signal is
    // connected before the first update(), so that refresh is counted too.
    void SetUp() override
    {
        VTRL_REQUIRE_USABLE_INSTALLATION(daemon);
        // The request timeout is a process-wide setting, which TearDown puts back.
        VTRLDaemonManager::setRequestTimeout(20s);
        ASSERT_TRUE(announcements.isObserving());
        tab = std::make_unique<Tab>();
        QObject::connect(tab.get(), &Tab::excludedApplicationsUpdated, [this] { ++refreshes; });
    }
    void TearDown() override
    {
        // A responder set by a test refers to that test's local variables, which are gone by now,
        // so it is taken out before anything else. The tab then goes before the search and daemon
        // managers.
        VTRLOpenPanel::setTestResponder({});
        tab.reset();
        VTRLPathSearchControllerManager::destroy();
        VTRLDaemonManager::destroy();
        VTRLDaemonManager::setRequestTimeout({});
    }

    // Starts the daemon (the fake one answering with this list) and shows the tab.
    void startWithList(const QStringList& excluded)
    {
        // The fake daemon answers with whatever table it was given, so the table is set before the
        // start. The real daemon keeps its own list and takes no table; for it the argument has no
        // effect.
        if (daemon.daemon() == DaemonInstallation::Daemon::Fake)
            daemon.setTable({{QStringLiteral("ExcludedApplications"), excluded}});
        ASSERT_TRUE(daemon.installStartAndConnect());
        show();
    }
    void show()
    {
        // The count is taken before update(), because the refresh may be signalled before update()
        // returns or later from the event loop. Either way the wait sees it.
        const int before = refreshes;
        tab->update();
        ASSERT_TRUE(waitUntil([&] { return refreshes > before; }));
    }
    // Waits for the refresh and the announcement that follow a change.
    bool changed(int refreshesBefore, int heardBefore) const
    {
        // Callers have to read both counters before they make the change. The refresh comes from
        // the tab and the announcement over the bus, in no fixed order, so the wait ends when both
        // have arrived.
        return waitUntil([&] { return refreshes > refreshesBefore && heard > heardBefore; });
    }
    // The calls of the fake daemon with their first argument, from the given members.
    QStringList calls(const QStringList& members) const
    {
        QStringList made;
        for (const QJsonObject& request : daemon.requests()) {
            const QString name = request.value(QStringLiteral("member")).toString();
            // Other requests, such as those for the list itself, are skipped, so a refresh running
            // at the same time does not disturb the comparison. An entry is the member, one space
            // and the argument; a missing or non-string argument becomes an empty string.
            if (members.contains(name))
                made << name + u' ' + request.value(QStringLiteral("arguments")).toArray().at(0).toString();
        }
        return made;
    }

    // The order of these members matters: the tree refers into the daemon fixture, and the counter
    // of announcements has to exist before the observer whose callback raises it. The tab comes
    // last and is also reset in TearDown, so it never outlives the fixtures it works with.
    DaemonInstallation daemon{GetParam()};
    const FixtureTree& tree = daemon.tree();
    DialogFixture dialogs;
    PaneTestSeams seams;
    int heard = 0;
    // Hears the tab's announcements as well as those the tests post themselves. A test that posts
    // has to allow for its own in the count.
    platform::DistributedNotificationObserver announcements{
        kDidChange, [this](const platform::DistributedNotification& notification) {
            EXPECT_TRUE(notification.userInfo.isEmpty());
            ++heard;
        }};
    int refreshes = 0;
    std::unique_ptr<Tab> tab;
};

using ExcludedApplicationsWithFakeDaemon = ExcludedApplicationsTabTest;
using ExcludedApplicationsWithRealDaemon = ExcludedApplicationsTabTest;

} // namespace

TEST_P(ExcludedApplicationsWithFakeDaemon, DropsAndTheChooserTakeApplicationsAndPlainFolders)
{
    const QString folder = tree.mkdir(tree.base() + "/items");
    const QString application = tree.makeApplication(folder, "Editor", "com.example.Editor");
    const QString listed = tree.makeApplication(folder, "Listed", "com.example.Listed");
    const QString mobile = tree.mkdir(folder + "/Mobile.app");
    // The property list lies at the top of the bundle and not in Contents, next to an executable
    // named in it. This is the layout the file manager reports as mobile.
    platform::PropertyList::writeFile(
        mobile + "/Info.plist",
        QVariantMap{{"CFBundleIdentifier", "com.example.Mobile"}, {"CFBundleExecutable", "Mobile"}});
    // The literal is split because E is a hexadecimal digit; written in one piece, it would be
    // read as part of the escape.
    tree.writeFile(mobile + "/Mobile", "\x7f"
                                       "ELF");
    bool mobileLayout = false;
    // The bundle has to count as an application first. Otherwise the tab could refuse it as a
    // plain unknown item and the case would say nothing about the mobile layout.
    ASSERT_TRUE(
        VTRLFileManager::sharedInstance()->isApplicationAtURL(QUrl::fromLocalFile(mobile), &mobileLayout));
    ASSERT_TRUE(mobileLayout) << "the fixture is a mobile application";
    const QString plain = tree.mkdir(folder + "/Tools");
    const QString file = tree.writeFile(folder + "/notes.txt", "x");
    startWithList({listed, "bash"});
    ASSERT_EQ(tab->listedEntries().size(), 2);

    struct Case
    {
        const char* what;
        QString path;
        bool taken;
        bool enabledInChooser;
    };
    // A drop and the chooser differ in one case: an application already in the list may be dropped
    // again but can't be picked in the chooser. Mobile applications and plain files are refused by
    // both.
    const Case cases[] = {
        {"an application", application, true, true},
        {"a listed application", listed, true, false},
        {"a mobile application", mobile, false, false},
        {"a plain folder", plain, true, true},
        {"a file", file, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QList<QUrl> dropped = {QUrl::fromLocalFile(c.path)};
        EXPECT_EQ(tab->tableViewValidateDrop(tab->excludedApplicationsTableView(), dropped, 0,
                                             DropOperation::Above),
                  c.taken ? Qt::CopyAction : Qt::IgnoreAction);
        EXPECT_EQ(tab->panelShouldEnableURL(dropped.first()), c.enabledInChooser);
        // Requests and counters are taken afresh for each case, after validation and right before
        // the drop, so that what follows belongs to this drop.
        daemon.clearRequests();
        const int refreshesBefore = refreshes;
        const int heardBefore = heard;
        // Row and operation differ from those given to validation above; what is expected depends
        // on the path alone.
        EXPECT_EQ(
            tab->tableViewAcceptDrop(tab->excludedApplicationsTableView(), dropped, -1, DropOperation::On),
            c.taken);
        if (c.taken) {
            ASSERT_TRUE(changed(refreshesBefore, heardBefore));
            // This holds for the listed application too: the tab sends it again and does not
            // filter out duplicates itself.
            EXPECT_EQ(calls({member(Member::kAddExcludedApplication)}),
                      QStringList{member(Member::kAddExcludedApplication) + u' ' + c.path});
        } else {
            // Nothing added (the previous case's own refresh may still be asking for the list).
            EXPECT_EQ(calls({member(Member::kAddExcludedApplication)}), QStringList());
        }
    }

    // The chooser: applications and folders, several, no new folders; what it chose goes
    // to the daemon.
    bool asked = false;
    // Takes the place of the panel on screen. It runs inside addApplicationPath(), which is why
    // the flag can be checked straight after that call.
    VTRLOpenPanel::setTestResponder([&](VTRLOpenPanel& panel) {
        asked = true;
        EXPECT_TRUE(panel.canChooseFiles());
        EXPECT_TRUE(panel.canChooseDirectories());
        EXPECT_TRUE(panel.allowsMultipleSelection());
        EXPECT_FALSE(panel.canCreateDirectories());
        return VTRLOpenPanel::Answer{VTRLOpenPanel::NSModalResponseOK,
                                     {QUrl::fromLocalFile(application), QUrl::fromLocalFile(plain)}};
    });
    daemon.clearRequests();
    const int refreshesBefore = refreshes;
    const int heardBefore = heard;
    tab->addApplicationPath();
    ASSERT_TRUE(asked);
    ASSERT_TRUE(changed(refreshesBefore, heardBefore));
    // Two chosen items make two calls, in the order of the choice. Both are expected to have gone
    // out by the time of the first refresh and announcement.
    EXPECT_EQ(calls({member(Member::kAddExcludedApplication)}),
              QStringList({member(Member::kAddExcludedApplication) + u' ' + application,
                           member(Member::kAddExcludedApplication) + u' ' + plain}));
}

TEST_P(ExcludedApplicationsWithFakeDaemon, AProcessNameIsSentExactlyAsTyped)
{
    startWithList({});
    QMenu* menu = tab->addMenu();
    ASSERT_EQ(menu->actions().size(), 2);
    // The view is shown first because the sheet belongs to it and is checked for being visible.
    tab->view()->show();
    menu->actions().at(1)->trigger();
    QDialog* sheet = tab->processNameSheet();
    ASSERT_TRUE(waitUntil([&] { return sheet->isVisible(); }));
    EXPECT_TRUE(tab->processNameTextField()->text().isEmpty());
    EXPECT_FALSE(tab->addProcessNameButton()->isEnabled());
    // The spaces at both ends are part of the name. A process name is compared as it stands, so
    // trimming it would exclude a different one.
    QTest::keyClicks(tab->processNameTextField(), QStringLiteral(" My Tool "));
    EXPECT_TRUE(tab->addProcessNameButton()->isEnabled());
    // Selecting everything and deleting it goes through key events as a user's typing would, so
    // the button has to follow the text in both directions.
    QTest::keyClick(tab->processNameTextField(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(tab->processNameTextField(), Qt::Key_Backspace);
    EXPECT_FALSE(tab->addProcessNameButton()->isEnabled()) << "empty again";
    QTest::keyClicks(tab->processNameTextField(), QStringLiteral(" My Tool "));
    sheet->grab().save(shellReviewFolder() + "/preferences-exclusions-process-name.png");

    daemon.clearRequests();
    const int refreshesBefore = refreshes;
    const int heardBefore = heard;
    QTest::mouseClick(tab->addProcessNameButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    ASSERT_TRUE(changed(refreshesBefore, heardBefore));
    // Two spaces after the member: the first is the separator that calls() adds, the second is the
    // first character of the typed name.
    EXPECT_EQ(calls({member(Member::kAddExcludedApplication)}),
              QStringList{member(Member::kAddExcludedApplication) + QStringLiteral("  My Tool ")});

    // Cancel sends nothing.
    menu->actions().at(1)->trigger();
    // There is text in the field when the sheet is cancelled, so an empty field can't be the
    // reason why nothing is sent.
    QTest::keyClicks(tab->processNameTextField(), QStringLiteral("other"));
    daemon.clearRequests();
    QTest::mouseClick(tab->cancelProcessNameSheetButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(calls({member(Member::kAddExcludedApplication)}).isEmpty());
}

TEST_P(ExcludedApplicationsWithFakeDaemon, RemovalSendsTheDaemonsOwnStringsAndAlwaysRefreshes)
{
    const QString application = tree.makeApplication(tree.base() + "/items", "Editor", "com.example.Editor");
    startWithList({application, "bash"});
    ASSERT_EQ(tab->listedEntries().size(), 2);
    tab->view()->grab().save(shellReviewFolder() + "/preferences-exclusions-applications.png");

    // Nothing selected: no removal, but a refresh and an announcement.
    daemon.clearRequests();
    int refreshesBefore = refreshes;
    int heardBefore = heard;
    // Even without a selection the tab asks for the list again and tells the others, so a stale
    // list is brought up to date by pressing the button.
    tab->removeExcludedApplication();
    ASSERT_TRUE(changed(refreshesBefore, heardBefore));
    EXPECT_TRUE(calls({member(Member::kRemoveExcludedApplication)}).isEmpty());

    // Both rows: each row's string as the daemon wrote it. A process name has no file to
    // reveal.
    tab->excludedApplicationsController()->setSelectionIndexes({0, 1});
    tab->revealInFileManager();
    // Both rows are selected but a single file is revealed; "bash" has no path and is passed over
    // without spoiling the request for the other row.
    EXPECT_EQ(seams.selectedFiles(), QStringList{application});
    daemon.clearRequests();
    refreshesBefore = refreshes;
    heardBefore = heard;
    tab->removeExcludedApplication();
    ASSERT_TRUE(changed(refreshesBefore, heardBefore));
    QStringList removed = calls({member(Member::kRemoveExcludedApplication)});
    // Sorted because the rows' order in the table need not be the order in which they were given.
    // The application's path starts with a slash and so comes before "bash".
    removed.sort();
    EXPECT_EQ(removed, QStringList({member(Member::kRemoveExcludedApplication) + u' ' + application,
                                    member(Member::kRemoveExcludedApplication) + QStringLiteral(" bash")}));

    // Reset: the daemon's defaults, then a refresh and an announcement.
    daemon.clearRequests();
    refreshesBefore = refreshes;
    heardBefore = heard;
    tab->resetExcludedApplications();
    ASSERT_TRUE(changed(refreshesBefore, heardBefore));
    // The refresh sends requests of its own, so the reset is looked for among the members instead
    // of being expected alone.
    EXPECT_TRUE(daemon.requestedMembers().contains(member(Member::kResetExcludedApplications)));
}

// The tab shows the rows every editor of the list shows: an empty string is left out, a
// process name stays a name (no file URL made of it) and carries the programs' icon.
TEST_P(ExcludedApplicationsWithFakeDaemon, RowsAreTheSharedExcludedApplicationRows)
{
    const QString application = tree.makeApplication(tree.base() + "/items", "Editor", "com.example.Editor");
    const QStringList strings{application, QString(), QStringLiteral("bash")};
    startWithList(strings);
    // The expected rows come from the shared function and not from values written out here, so the
    // tab is held to the same rows as any other user of it. Three strings go in and two rows come
    // out, as the empty one is dropped.
    const QList<ExcludedApplicationRows::Row> expected = ExcludedApplicationRows::rowsForStrings(strings);
    ASSERT_EQ(expected.size(), 2);
    QVariantList shown = tab->excludedApplicationsController()->arrangedObjects();
    ASSERT_EQ(shown.size(), 2);
    for (const ExcludedApplicationRows::Row& row : expected) {
        // Matched by the daemon's string and not by position, since the table controller may
        // arrange the rows in another order.
        const auto match = std::find_if(shown.cbegin(), shown.cend(), [&](const QVariant& value) {
            return value.toMap().value(QLatin1String(
                       VTRLExcludedApplicationsPreferencePaneController::kEntryKey)) == row.string;
        });
        ASSERT_NE(match, shown.cend()) << row.string.toStdString();
        const QVariantMap shownRow = match->toMap();
        EXPECT_EQ(shownRow.value(QStringLiteral("url")).toUrl(), row.url);
        EXPECT_EQ(shownRow.value(QStringLiteral("localizedURL")).toUrl(), row.localizedURL);
        EXPECT_EQ(shownRow.value(QStringLiteral("localizedFilename")).toString(), row.localizedFilename);
        // The picture is checked for being there and not compared, as it depends on the icon
        // theme. This covers the process name too, which has no file to take an icon from.
        EXPECT_FALSE(shownRow.value(QStringLiteral("icon")).value<QImage>().isNull())
            << row.string.toStdString();
    }
}

TEST_P(ExcludedApplicationsWithFakeDaemon, AChangeAnnouncedElsewhereRefreshesTheListOnlyWhileShown)
{
    startWithList({"bash"});
    show(); // shown again while shown: no second observer
    int refreshesBefore = refreshes;
    ASSERT_TRUE(platform::DistributedNotificationCenter::post(kDidChange));
    // Waits for the test's own observer as well, so the announcement is known to have been
    // delivered before the pending ones are drained.
    ASSERT_TRUE(waitUntil([&] { return refreshes > refreshesBefore && heard > 0; }));
    announcements.drain();
    // A refresh asked for now comes after every refresh that announcement started.
    tab->updateExcludedApplications();
    ASSERT_TRUE(waitUntil([&] { return refreshes >= refreshesBefore + 2; }));
    // One refresh comes from the announcement and one from the call above. A second observer left
    // by the repeated show() would have made it three.
    EXPECT_EQ(refreshes, refreshesBefore + 2) << "one refresh per announcement";

    tab->willbeRemoved();
    EXPECT_TRUE(tab->listedEntries().isEmpty());
    refreshesBefore = refreshes;
    const int heardBefore = heard;
    ASSERT_TRUE(platform::DistributedNotificationCenter::post(kDidChange));
    // The fixture's observer hears the announcement, so it did go out; a tab that was still
    // listening would have been reached by it too.
    ASSERT_TRUE(waitUntil([&] { return heard > heardBefore; }));
    announcements.drain();
    tab->updateExcludedApplications();
    ASSERT_TRUE(waitUntil([&] { return refreshes > refreshesBefore; }));
    // This one refresh is from the explicit call, which still works after removal. A tab that was
    // still observing would have added a second.
    EXPECT_EQ(refreshes, refreshesBefore + 1) << "no refresh after willbeRemoved";
}

TEST_P(ExcludedApplicationsWithFakeDaemon, IsDaemonRunningFollowsTheDaemon)
{
    QStringList announced;
    QObject::connect(tab.get(), &VTRLObservable::valueChanged, [&](const QString& key) { announced << key; });
    // No daemon is installed at this point. show() waits for a refresh, so the tab has to signal
    // one even when there is nobody to ask for the list.
    show();
    EXPECT_EQ(tab->valueForKey(QStringLiteral("isDaemonRunning")), QVariant(false));
    EXPECT_FALSE(tab->addExcludedApplicationButton()->isEnabled());
    EXPECT_TRUE(tab->listedEntries().isEmpty()) << "no daemon, no list";
    // Emptied so that the key found further down was announced because of the start and not by the
    // first show().
    announced.clear();
    ASSERT_TRUE(daemon.installStartAndConnect());
    EXPECT_TRUE(waitUntil([&] { return tab->valueForKey(QStringLiteral("isDaemonRunning")).toBool(); }));
    // The button has a wait of its own, since it follows the value through a binding and may
    // change a little later.
    EXPECT_TRUE(waitUntil([&] { return tab->addExcludedApplicationButton()->isEnabled(); }));
    EXPECT_TRUE(announced.contains(QStringLiteral("isDaemonRunning")));
    ASSERT_TRUE(daemon.stopDaemon());
    EXPECT_TRUE(waitUntil([&] { return !tab->valueForKey(QStringLiteral("isDaemonRunning")).toBool(); }));
    EXPECT_FALSE(tab->valueForKey(QStringLiteral("somethingElse")).isValid());
}

TEST_P(ExcludedApplicationsWithFakeDaemon, WithoutADaemonChangesAreStillAnnounced)
{
    show();
    int heardBefore = heard;
    tab->confirmProcessNameSheet(); // an empty field: nothing at all
    // The text is set without opening the sheet, as confirming reads the field itself. With no
    // daemon the name can't be stored, yet the announcement is still expected.
    tab->processNameTextField()->setText(QStringLiteral("tool"));
    tab->confirmProcessNameSheet();
    ASSERT_TRUE(waitUntil([&] { return heard > heardBefore; }));
    heardBefore = heard;
    tab->resetExcludedApplications();
    ASSERT_TRUE(waitUntil([&] { return heard > heardBefore; }));
    // The name that was confirmed must not appear in the table: the tab shows what the daemon
    // answers, not what was entered.
    EXPECT_TRUE(tab->listedEntries().isEmpty());
}

TEST_P(ExcludedApplicationsWithFakeDaemon, ThePaneShowsAndEmptiesEveryTab)
{
    const QString music = tree.mkdir(tree.homePath("Music"));
    // Written before the pane is built and updated. The entry uses the tilde form, while the table
    // is expected to list the full path in the test's home folder.
    ASSERT_TRUE(
        VTRLConfigurationFileAuxiliaries::writePropertyList(QVariantList{"~/Music"}, "ExcludedDirectories"));
    if (daemon.daemon() == DaemonInstallation::Daemon::Fake)
        daemon.setTable({{QStringLiteral("ExcludedApplications"), QStringList{"bash"}}});
    ASSERT_TRUE(daemon.installStartAndConnect());
    VTRLExclusionPreferencePaneController pane;
    pane.setNibName(QStringLiteral("ExclusionPreferencePane"));
    pane.loadNib();
    VTRLExcludedApplicationsPreferencePaneController* applications = pane.excludedAppsPrefPaneController();
    int shown = 0;
    // This pane has its own applications tab, separate from the fixture's, so its refreshes need a
    // counter of their own.
    QObject::connect(applications, &Tab::excludedApplicationsUpdated, [&] { ++shown; });
    VTRLArrayController* languages = pane.languagesPreferenceController()->preferedLanguagesController();

    pane.update();
    // Directories and languages are read locally and are there as soon as update() returns. The
    // applications have to be asked of the daemon, hence the wait below.
    EXPECT_EQ(pane.excludedDirsPrefPaneController()->listedURLs(), QList<QUrl>{QUrl::fromLocalFile(music)});
    EXPECT_FALSE(languages->content().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return shown > 0; }));
    EXPECT_EQ(applications->listedEntries(), QStringList{"bash"});

    // Has to reach every tab: the directories and applications are emptied, and the languages
    // table is cut off from the search that fills it.
    pane.paneWillBeRemoved();
    EXPECT_TRUE(pane.excludedDirsPrefPaneController()->listedURLs().isEmpty());
    EXPECT_TRUE(applications->listedEntries().isEmpty());
    // The table is emptied by hand and the search is made to load again. If the binding were still
    // in place, the loaded languages would show up here.
    languages->setContent({});
    VTRLPathSearchController::controller<VTRLLanguagesSearchController>()->loadPreferedLanguages();
    EXPECT_TRUE(languages->content().isEmpty()) << "no longer bound to the search";
}

// Both suite names are aliases of one fixture class. GoogleTest goes by the name, so each set of
// tests gets the kind of daemon given to its own instantiation; a test moved to the other name
// also changes daemons.
INSTANTIATE_TEST_SUITE_P(Fake, ExcludedApplicationsWithFakeDaemon,
                         ::testing::Values(DaemonInstallation::Daemon::Fake));

TEST_P(ExcludedApplicationsWithRealDaemon, RemovedRowsLeaveTheDaemonsList)
{
    const QString application =
        tree.makeApplication(tree.path("/Applications"), "Editor", "com.example.Editor");
    ASSERT_TRUE(daemon.installStartAndConnect());
    VTRLDaemonManager* manager = VTRLDaemonManager::sharedInstance();
    // Added through the manager and not through the tab, so the test starts from what the daemon
    // itself holds. The tab then has to show both entries after its first refresh.
    manager->addExcludedApplication(application);
    manager->addExcludedApplication(QStringLiteral("my tool"));
    show();
    const QStringList listed = tab->listedEntries();
    // Checked by membership and not by count, because the real daemon's list may hold other
    // entries besides these two.
    ASSERT_TRUE(listed.contains(application) && listed.contains("my tool"))
        << listed.join(", ").toStdString();

    QList<int> rows;
    for (int i = 0; i < listed.size(); ++i)
        if (listed.at(i) == application || listed.at(i) == "my tool")
            rows << i;
    // Positions in listedEntries() are used as selection indexes, so both have to follow the same
    // order of rows.
    tab->excludedApplicationsController()->setSelectionIndexes(rows);
    const int refreshesBefore = refreshes;
    const int heardBefore = heard;
    tab->removeExcludedApplication();
    ASSERT_TRUE(changed(refreshesBefore, heardBefore));
    // A daemon that gives no answer yields a marker text, which the tab does not list, so the
    // comparison at the end fails and the output shows why.
    const QStringList left = manager->excludedApplications().value_or(QStringList{"no answer"});
    EXPECT_FALSE(left.contains(application)) << left.join(", ").toStdString();
    EXPECT_FALSE(left.contains("my tool")) << left.join(", ").toStdString();
    QStringList shown = tab->listedEntries();
    QStringList kept = left;
    shown.sort();
    kept.sort();
    // The whole lists are compared and not just the two removed names, so entries that were not
    // selected must still be there on both sides. Sorting leaves the order out of it.
    EXPECT_EQ(shown, kept);
}

INSTANTIATE_TEST_SUITE_P(Real, ExcludedApplicationsWithRealDaemon,
                         ::testing::Values(DaemonInstallation::Daemon::Real));
