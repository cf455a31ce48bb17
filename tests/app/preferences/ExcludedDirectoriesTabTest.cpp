// The exclusions pane's tab of excluded folders on a temporary home: drops, the chooser,
// the stored list read as the start-up reads it and written back, the exclusion manager
// and the searches told, the hide check box.
#include "app/kit/bindings/VTRLArrayController.h"
#include "app/preferences/VTRLExcludedDirectoriesPreferencePaneController.h"
#include "core/protection/VTRLDirectoryExclusionManager.h"
#include "core/protection/VTRLPathProtectionRevisor.h"
#include "core/search/VTRLEmptyFoldersSearchController.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "core/support/VTRLConfigurationFileAuxiliaries.h"
#include "platform/bus/NotificationCenter.h"
#include "platform/plist/UserDefaults.h"
#include "platform/widgets/VTRLOpenPanel.h"
#include "tests/app/fixtures/DialogFixtures.h"
#include "tests/app/fixtures/PaneTestSeams.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/ProbeRunner.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

using Tab = VTRLExcludedDirectoriesPreferencePaneController;
using DropOperation = VTRLTableViewDelegate::DropOperation;

namespace {

// start() writes the list under this name and stored() reads it back, so the tests see what the
// tab saved and not what it holds in memory.
const QString kConfiguration = QStringLiteral("ExcludedDirectories");
// Two senders post this name: the tab with no object and the exclusion manager with itself as
// object. Observers here must look at the object to tell a save from the manager's answer to it.
const QString kDidChange = QStringLiteral("excludedDirectoriesDidChange");

// A home with a few folders, an application and a file; the revisor of a search manager;
// user defaults of their own; the tab built and shown.
class ExcludedDirectoriesTabTest : public ::testing::Test
{
protected:
    ExcludedDirectoriesTabTest()
    {
        platform::UserDefaults::setStandardDomain(QStringLiteral("com.example.exclusions"));
        // The nesting matters to the cases: Work and Notes share the parent Documents, Jazz lies
        // inside Music, and Pictures is unrelated to the other folders.
        for (const char* folder : {"Documents/Work", "Documents/Notes", "Music/Jazz", "Pictures"})
            fx.mkdir(fx.homePath(QString::fromLatin1(folder)));
        // On disk an application is a folder too, so it shows that packages are refused for what
        // they are and not for failing a plain folder check.
        fx.makeApplication(fx.homePath(QStringLiteral("Applications")), QStringLiteral("Tool"),
                           QStringLiteral("com.example.Tool"));
        fx.writeFile(fx.homePath(QStringLiteral("notes.txt")), "x");
        VTRLPathSearchControllerManager::manager(); // makes the shared revisor
    }
    ~ExcludedDirectoriesTabTest() override
    {
        // The responder that choose() installs refers to locals of that call, so it must not stay
        // in place beyond the test.
        VTRLOpenPanel::setTestResponder({});
        // The manager is shared between tests. It goes while the members still exist, because a
        // destructor's body runs before its members are destroyed.
        VTRLPathSearchControllerManager::destroy();
        platform::UserDefaults::setStandardDomain(QString());
    }

    QUrl url(const QString& relative) const { return QUrl::fromLocalFile(fx.homePath(relative)); }
    // The order is kept, so a comparison with listedURLs() checks the display order as well as the
    // folders.
    QList<QUrl> urls(const QStringList& relatives) const
    {
        QList<QUrl> made;
        for (const QString& relative : relatives)
            made.append(url(relative));
        return made;
    }
    // Stores the list and shows the pane.
    void start(const QVariantList& stored)
    {
        // A failed ASSERT leaves only this helper: update() is then skipped, but the calling test
        // goes on with the failure recorded.
        ASSERT_TRUE(VTRLConfigurationFileAuxiliaries::writePropertyList(stored, kConfiguration));
        // update() replaces the rows by what the file holds, which lets a loop call start() again
        // on the same tab for each case.
        tab.update();
    }
    QStringList stored() const
    {
        return VTRLConfigurationFileAuxiliaries::loadPropertyListFromConfigurationFileWithName(kConfiguration)
            .toStringList();
    }
    // The result is optional: a manager without a set compares unequal to every expected set, the
    // empty one included.
    std::optional<QSet<QUrl>> managerSet() const
    {
        return VTRLPathProtectionRevisor::revisor()->directoryExclusionManager()->excludedDirectoryURLs();
    }
    // The chooser answers with these folders; waits for the sheet's end.
    void choose(const QList<QUrl>& chosen)
    {
        bool asked = false;
        VTRLOpenPanel::setTestResponder([&](VTRLOpenPanel& panel) {
            asked = true;
            EXPECT_FALSE(panel.canChooseFiles());
            EXPECT_TRUE(panel.canChooseDirectories());
            EXPECT_TRUE(panel.allowsMultipleSelection());
            EXPECT_FALSE(panel.canCreateDirectories());
            // The answer is OK with the given folders whatever the panel would enable, so even a
            // folder inside a listed one reaches the tab's own check.
            return VTRLOpenPanel::Answer{VTRLOpenPanel::NSModalResponseOK, chosen};
        });
        // Earlier cases may have saved already, so the wait looks for a rise over this value and
        // not for a fixed count.
        const int before = saves;
        tab.addExcludedDirectory();
        // The panel must have been asked by the time addExcludedDirectory() returns, whereas the
        // save may come later and is waited for.
        ASSERT_TRUE(asked);
        ASSERT_TRUE(waitUntil([&] { return saves > before; }));
    }

    // The declaration order is the construction order: the temporary home comes first, the counter
    // before the observation that raises it, and the tab last. Destruction runs the other way, so
    // the tab goes while everything it was built on still exists.
    FixtureTree fx;
    DialogFixture dialogs;
    PaneTestSeams seams;
    int saves = 0; // the tab's own notices, with no object
    // A null object subscribes to every sender, so the callback itself has to leave out the
    // manager's notices.
    platform::NotificationObservation observation{kDidChange, nullptr,
                                                  [this](const platform::Notification& n) {
                                                      if (!n.object)
                                                          ++saves;
                                                  }};
    Tab tab;
};

} // namespace

// Drops on the list {Documents/Work, Documents/Notes, Music}.
struct DropCase
{
    const char* what;
    QString dropped;
    // Decides the drop operation, the result of the accept call, and whether one save or none is
    // expected.
    bool accepted;
    QStringList listedAfter; // in display order: by name
};
// Folders sort by their own names, here Music, Notes, Work. Documents/Notes therefore follows
// Music, although its path would come first.
const QStringList kListed = {"Music", "Documents/Notes", "Documents/Work"};
const DropCase kDropCases[] = {
    {"a folder whose parent is listed", "Music/Jazz", false, kListed},
    {"the parent of two listed folders", "Documents", true, {"Documents", "Music"}},
    {"an application", "Applications/Tool.app", false, kListed},
    {"a file", "notes.txt", false, kListed},
    {"a listed folder", "Music", false, kListed},
};
const QVariantList kStoredList = {"~/Documents/Work", "~/Documents/Notes", "~/Music"};

TEST_F(ExcludedDirectoriesTabTest, DropsAddFoldersThatNoListedFolderHolds)
{
    for (const DropCase& c : kDropCases) {
        SCOPED_TRACE(c.what);
        start(kStoredList);
        // Reset after start(), so that only a save made by the drop is counted.
        saves = 0;
        const QList<QUrl> dropped = {url(c.dropped)};
        VTRLTableView* table = tab.excludedDirectoriesTableView();
        // Validation gets row 0 and Above, the accept call below gets -1 and On: the outcome
        // depends on the dropped folder and not on the place.
        EXPECT_EQ(tab.tableViewValidateDrop(table, dropped, 0, DropOperation::Above),
                  c.accepted ? Qt::CopyAction : Qt::IgnoreAction);
        // Called for refused drops too: accepting has to repeat the check and must not rely on an
        // earlier validation.
        EXPECT_EQ(tab.tableViewAcceptDrop(table, dropped, -1, DropOperation::On), c.accepted);
        EXPECT_EQ(tab.listedURLs(), urls(c.listedAfter));
        EXPECT_EQ(saves, c.accepted ? 1 : 0);
        if (c.accepted) {
            // Dropping Documents takes out Work and Notes, which it now holds, so three entries
            // become two. The file gets them in display order.
            EXPECT_EQ(stored(), QStringList({"~/Documents", "~/Music"}));
            EXPECT_EQ(managerSet(), QSet<QUrl>({url("Documents"), url("Music")}));
        }
    }
}

TEST_F(ExcludedDirectoriesTabTest, TheChooserAddsWhatNoFolderListedBeforeHoldsAndAlwaysSaves)
{
    struct Case
    {
        const char* what;
        QString chosen;
        QStringList listedAfter; // in display order: by name
    };
    // Unlike a drop, the chooser leaves listed children in place: Documents joins Notes, Work and
    // Music, which makes four rows. Jazz is held by Music and adds none.
    const Case cases[] = {
        {"a folder inside a listed one", "Music/Jazz", {"Music", "Documents/Notes", "Documents/Work"}},
        {"a parent of listed folders",
         "Documents",
         {"Documents", "Music", "Documents/Notes", "Documents/Work"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Stored as absolute paths: a save shows in the tilde forms.
        start({fx.homePath("Documents/Work"), fx.homePath("Documents/Notes"), fx.homePath("Music")});
        // choose() waits for a save, so the Jazz case passes only if the tab saves although its
        // list stays the same.
        choose({url(c.chosen)});
        EXPECT_EQ(tab.listedURLs(), urls(c.listedAfter));
        QStringList written;
        for (const QString& relative : c.listedAfter)
            written.append("~/" + relative);
        EXPECT_EQ(stored(), written);
    }
}

TEST_F(ExcludedDirectoriesTabTest, TheChooserEnablesFoldersThatAreNeitherPackagesNorListed)
{
    start({"~/Music"});
    EXPECT_TRUE(tab.panelShouldEnableURL(url("Pictures")));
    // Only a listed folder itself is disabled. Jazz stays selectable inside the listed Music, even
    // though choosing it would add no row.
    EXPECT_TRUE(tab.panelShouldEnableURL(url("Music/Jazz")));
    EXPECT_FALSE(tab.panelShouldEnableURL(url("Music")));
    EXPECT_FALSE(tab.panelShouldEnableURL(url("Applications/Tool.app")));
    EXPECT_FALSE(tab.panelShouldEnableURL(url("notes.txt")));
}

TEST_F(ExcludedDirectoriesTabTest, AStoredListIsReadAsTheStartUpReadsItAndWrittenAsTildePaths)
{
    // Lies beside the home and not in it, so its path has no tilde form and must be written back
    // in full.
    const QString outside = fx.mkdir(fx.base() + "/outside");
    // URLs (written as archived URLs), a number, a relative path.
    start({url("Music"), 7, QUrl::fromLocalFile(outside), "relative/path"});
    // Of four entries two survive: the number and the relative path name no folder and are skipped
    // without spoiling the rest.
    EXPECT_EQ(tab.listedURLs(), QList<QUrl>({url("Music"), QUrl::fromLocalFile(outside)}));
    tab.update();
    EXPECT_EQ(tab.listedURLs().size(), 2) << "a second update adds no rows";

    // The drop is there to force a save, which turns the archived URLs in the file into plain path
    // strings.
    ASSERT_TRUE(tab.tableViewAcceptDrop(tab.excludedDirectoriesTableView(), {url("Pictures")}, -1,
                                        DropOperation::On));
    EXPECT_EQ(stored(), QStringList({"~/Music", outside, "~/Pictures"}));

    // Leaving the pane empties the rows. With the file removed as well, the next update() has
    // nothing to bring them back from.
    tab.willbeRemoved();
    EXPECT_TRUE(tab.listedURLs().isEmpty());
    QFile::remove(VTRLConfigurationFileAuxiliaries::urlForConfigurationFileWithName(kConfiguration, false)
                      .toLocalFile());
    tab.update();
    EXPECT_TRUE(tab.listedURLs().isEmpty()) << "no file, no rows";
}

TEST_F(ExcludedDirectoriesTabTest, EverySaveTellsTheExclusionManagerAndTheSearchesWithdrawWhatItHolds)
{
    const QString root = fx.mkdir(fx.homePath("Scratch"));
    fx.mkdir(root + "/kept/empty");
    fx.mkdir(root + "/dropped/empty");
    auto* search = VTRLPathSearchController::controller<VTRLEmptyFoldersSearchController>();
    search->setSearchDirectories({QUrl::fromLocalFile(root)});
    search->startSearch();
    // Both conditions are needed: a search that has not begun is not running either, and two
    // results may be there before it ends.
    ASSERT_TRUE(waitUntil([&] { return !search->isRunning() && search->results().size() == 2; }));

    start({"~/Music"});
    int managerNotices = 0;
    // Bound to the manager as sender, so the tab's own notice of the same name is not counted
    // here.
    platform::NotificationObservation fromManager(
        kDidChange, VTRLPathProtectionRevisor::revisor()->directoryExclusionManager().get(),
        [&](const platform::Notification&) { ++managerNotices; });
    ASSERT_TRUE(tab.tableViewAcceptDrop(tab.excludedDirectoriesTableView(),
                                        {QUrl::fromLocalFile(root + "/dropped")}, -1, DropOperation::On));
    EXPECT_EQ(managerSet(), QSet<QUrl>({url("Music"), QUrl::fromLocalFile(root + "/dropped")}));
    // start() ran update() before this, so a count of one also shows that reading the list posts
    // no notice of a save.
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(managerNotices, 1);
    // The search is not started again: the result under the excluded folder has to disappear in
    // response to the save alone.
    EXPECT_TRUE(waitUntil([&] { return search->results().size() == 1; }));

    // A removal saves as well.
    tab.excludedDirectoriesController()->setSelectedObjects(
        {tab.excludedDirectoriesController()->arrangedObjects().first()});
    // The first row is "dropped", which sorts before Music, so Music is what remains.
    tab.removeExcludedDirectory();
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(managerSet(), QSet<QUrl>({url("Music")}));
    // The second result returns without a new search, so excluding a folder withholds its results
    // and does not discard them.
    EXPECT_TRUE(waitUntil([&] { return search->results().size() == 2; }));

    // Nothing selected: nothing removed, nothing saved.
    tab.excludedDirectoriesController()->setSelectionIndexes({});
    tab.removeExcludedDirectory();
    EXPECT_EQ(saves, 2);
}

TEST_F(ExcludedDirectoriesTabTest, RevealShowsTheSelectedFoldersThatExist)
{
    start({"~/Music", "~/Gone", "~/Documents/Work"});
    // The picture is for people to look at; no check depends on it.
    tab.view()->grab().save(shellReviewFolder() + "/preferences-exclusions-folders.png");
    EXPECT_FALSE(tab.valueForKey(QStringLiteral("anySelectedDirectoryExists")).toBool());
    tab.excludedDirectoriesController()->setSelectionIndexes({0});
    // Gone sorts before Music and Work, so row 0 is the missing folder. The checks around this
    // line mean nothing if that order changes.
    ASSERT_EQ(tab.listedURLs().first(), url("Gone"));
    EXPECT_FALSE(tab.valueForKey(QStringLiteral("anySelectedDirectoryExists")).toBool()) << "Gone";
    EXPECT_FALSE(tab.revealButton()->isEnabled());
    tab.excludedDirectoriesController()->setSelectionIndexes({0, 1});
    // One existing folder in the selection is enough: Gone and Music together enable the button.
    EXPECT_TRUE(tab.valueForKey(QStringLiteral("anySelectedDirectoryExists")).toBool());
    EXPECT_TRUE(tab.revealButton()->isEnabled());
    tab.revealInFileManager();
    // Gone is selected but left out, and Work exists but is not selected, so only Music is shown.
    EXPECT_EQ(seams.selectedFiles(), QStringList{fx.homePath("Music")});
}

TEST_F(ExcludedDirectoriesTabTest, HideStoresTheNegationAndAnnouncesIt)
{
    const QString key = QStringLiteral("HideRelatedFilesInExcludedDirectories");
    QList<const void*> objects;
    platform::NotificationObservation hidden(
        QStringLiteral("HideRelatedFilesInExcludedDirectoriesDidChange"), nullptr,
        [&](const platform::Notification& n) { objects.append(n.object); });
    // Read before the first toggle: with nothing stored the setting counts as off.
    EXPECT_FALSE(Tab::areRelatedFilesHiddenInExcludedDirectories());
    QList<bool> seen;
    // Two calls cover both directions, from off to on and back, and the check box has to follow
    // the stored value each time.
    for (int i = 0; i < 2; ++i) {
        tab.hide();
        seen.append(platform::UserDefaults::standard().value(key).toBool());
        EXPECT_EQ(tab.hideCheckBox()->isChecked(), seen.last());
    }
    EXPECT_EQ(seen, QList<bool>({true, false}));
    // These notices carry the tab as their object, unlike its notices about the list, which carry
    // none.
    EXPECT_EQ(objects, QList<const void*>({&tab, &tab}));
}

TEST_F(ExcludedDirectoriesTabTest, TheProbeEditsTheListAsTheTabDoes)
{
    for (const DropCase& c : kDropCases) {
        SCOPED_TRACE(c.what);
        start(kStoredList);
        // The result is ignored because refused drops are cases as well; what counts is the file
        // left behind.
        tab.tableViewAcceptDrop(tab.excludedDirectoriesTableView(), {url(c.dropped)}, -1, DropOperation::On);
        const QStringList byTheTab = stored();

        // The tab may just have rewritten the file, so the probe gets the same starting list
        // again.
        ASSERT_TRUE(VTRLConfigurationFileAuxiliaries::writePropertyList(kStoredList, kConfiguration));
        const ProbeResult probe = runProbe({"exclusions", "directories", "--add", fx.homePath(c.dropped)});
        ASSERT_EQ(probe.exitCode, 0) << probe.standardError.toStdString();
        ASSERT_EQ(probe.lines.size(), 1);
        QStringList printed;
        for (const QJsonValue& path : probe.lines.first().value("directories").toArray())
            printed << path.toString();
        QStringList expected;
        for (const QString& relative : c.listedAfter)
            expected << "~/" + relative;
        // The probe prints the list in display order for a refused folder too, so this check holds
        // for every case.
        EXPECT_EQ(printed, expected);
        EXPECT_EQ(probe.lines.first().value("saved").toBool(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(stored(), byTheTab);
            EXPECT_EQ(stored(), printed) << "read back";
        } else {
            // The stored order Work, Notes, Music differs from the display order, so even a save
            // of an unchanged list would show here.
            EXPECT_EQ(stored(), QVariant(kStoredList).toStringList()) << "not saved";
        }
    }

    // A removal, as the tab's remove button does it.
    const ProbeResult removal = runProbe({"exclusions", "directories", "--remove", "~/Music"});
    // The last drop case was refused, so the file still held kStoredList when this removal ran.
    ASSERT_EQ(removal.exitCode, 0) << removal.standardError.toStdString();
    EXPECT_EQ(stored(), QStringList({"~/Documents/Notes", "~/Documents/Work"}));
    start(kStoredList);
    // Row 0 is Music, the folder that the probe removed by its path.
    tab.excludedDirectoriesController()->setSelectionIndexes({0});
    tab.removeExcludedDirectory();
    EXPECT_EQ(stored(), QStringList({"~/Documents/Notes", "~/Documents/Work"}));
}
