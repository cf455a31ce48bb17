// The related-files outline in the Applications pane: what Delete passes to the batch
// delete, what the completions do to the outline and the list, the button bar, and the rows'
// buttons.
#include "tests/app/fixtures/ShellFixtures.h"
#include "tests/app/panes/uninstall/ApplicationsPaneFixture.h"
#include "tests/app/panes/uninstall/RelatedFilesTreeFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include "app/kit/tables/VTRLOutlineView.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/kit/views/VTRLButtonBar.h"
#include "app/kit/views/VTRLButtonBarButton.h"
#include "app/operations/VTRLPathOperationController.h"
#include "app/panes/common/PaneOverlays.h"
#include "app/panes/common/VTRLPanePlaceholderView.h"
#include "app/panes/uninstall/VTRLRelatedFilesGroupItem.h"
#include "app/panes/uninstall/VTRLRelatedFilesGroupTableCellView.h"
#include "app/panes/uninstall/VTRLRelatedFilesTableCellView.h"
#include "app/shell/model/VTRLPaneControllerClasses.h"
#include "app/shell/pane/VTRLPaneHostingPaneController.h"
#include "app/shell/pane/VTRLPaneSelectionController.h"
#include "core/support/VTRLLanguageAuxiliaries.h"
#include "platform/widgets/Workspace.h"

#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace RelatedFilesTreeFixtures;
using Pane = VTRLApplicationsPaneController;
using Group = VTRLRelatedFilesGroupItem;

namespace {

// The pane fixture (whose seams record the batches and confirm their questions), and an
// application whose related files the test gives.
class OutlineFixture
{
public:
    ApplicationsPaneFixture f;
    // Null until show, showWithFilter or the test itself stores what f.open returns. The helpers
    // that reach the table, the outline or the bar dereference it unchecked, so the pane has to be
    // opened first; batches and file work without it.
    VTRLApplicationsPaneController* pane = nullptr;

    QString home() const { return QDir::homePath(); }

    QList<PaneTestSeams::Batch> batches() const { return f.seams.batches(); }
    // The last batch's items, as paths below the home ("~/...").
    QStringList lastPaths() const
    {
        // Needs at least one recorded batch, since last() may not be called on an empty list. The
        // loop works on a copy of each path and swaps only the leading home: with a home of
        // /tmp/h, /tmp/h/Library/x becomes ~/Library/x, while a path elsewhere stays whole.
        QStringList paths;
        for (QString path : batches().last().paths()) {
            if (path.startsWith(home()))
                path.replace(0, home().size(), QStringLiteral("~"));
            paths.append(path);
        }
        return paths;
    }
    // Completes the last batch: these of its items (by their position) are gone, and the
    // extra URLs too.
    void completeLast(const QList<int>& gone, const QList<QUrl>& extra = {})
    {
        // The removed items are handed back as the very entries the batch was given, the extra
        // ones as bare URLs. The two kinds have different effects in the pane, which is why they
        // are separate arguments. An index must lie within the batch's items.
        QVariantList deleted;
        for (const int index : gone)
            deleted.append(batches().last().items.at(index));
        for (const QUrl& url : extra)
            deleted.append(url);
        EXPECT_TRUE(f.seams.completeLastBatch(deleted));
    }
    void completeLastWithAll() { EXPECT_TRUE(f.seams.completeLastBatchWithAll()); }

    // A related file below the fixture home at ~/<path>.
    VTRLRelatedFilePtr file(const QString& path, qint64 type, std::optional<double> rating,
                            std::initializer_list<VTRLRelatedFilePtr> children = {}, qint64 source = 0) const
    {
        // The path "x" is only a filler: relatedFile would put the file under its own fixed root,
        // so both URLs are replaced at once by one below home(). The children keep the URLs they
        // were made with, and their parent is set by relatedFile.
        VTRLRelatedFilePtr related = relatedFile(QStringLiteral("x"), type, rating, children);
        const QUrl url = QUrl::fromLocalFile(home() + u'/' + path);
        related->setURL(url);
        related->setLocalizedURL(url);
        related->setSource(source);
        return related;
    }

    // Lists the applications, opens the pane and shows the first one's related files.
    void show(const QList<VTRLApplicationBundlePtr>& applications, const QVariant& item = QVariant())
    {
        // The order matters: the search results are delivered to an open pane, and select then
        // looks the application up in the pane's list. The application needs related files,
        // because select ends by asserting that the outline has some.
        pane = f.open(item);
        f.runSearch(applications);
        select(applications.first());
    }
    // Lists the applications under the filter and shows the first one's related files.
    void showWithFilter(const QList<VTRLApplicationBundlePtr>& applications, int filter)
    {
        pane = f.open();
        f.runSearch(applications);
        // Filter and sort come before the selection, because select turns the application into a
        // row number of the list as it stands at that moment.
        pane->updateFilterUsingType(filter);
        pane->sortApplications();
        select(applications.first());
    }
    void select(const VTRLApplicationBundlePtr& application)
    {
        // An application that the filter left out gives -1 here, and the assertion stops the
        // helper. A fatal assertion leaves only this function, so the calling test still runs on
        // and may report further failures.
        const int row = int(pane->applications().indexOf(application));
        ASSERT_GE(row, 0);
        pane->applicationsTable()->selectRowIndexes({row}, false);
        ASSERT_FALSE(f.search->requests.isEmpty());
        // Choosing a row queues a request with the fake search instead of starting work. The
        // newest one is taken off the queue and played through on the spot, start before
        // completion, so the related files are there when select returns.
        const FakeApplicationsSearch::Request run = f.search->requests.takeLast();
        if (run.start)
            run.start();
        if (run.completion)
            run.completion();
        ASSERT_FALSE(pane->relatedFileItems().isEmpty());
    }

    VTRLButtonBarButton* barButton(const QString& name) const
    {
        // The buttons are found by object name, and a name that is not in the bar gives null.
        // Tests use that null to check that the back button is absent; deleteEnabled and
        // pressDelete expect their button to exist.
        return pane->relatedFilesButtonBar()->findChild<VTRLButtonBarButton*>(name);
    }
    // The bar's buttons validate after the change that concerns them was announced.
    bool deleteEnabled() const
    {
        // Without this turn of the event loop the answer would be the state before the last tick.
        QCoreApplication::processEvents();
        return barButton(QStringLiteral("deleteButton"))->isEnabled();
    }
    // Delete, once its binding has enabled it.
    void pressDelete() const
    {
        // A button that is never enabled ends the helper before the click. No batch is recorded
        // then, which the tests notice when they look at batches().
        ASSERT_TRUE(waitUntil([this] { return deleteEnabled(); }));
        barButton(QStringLiteral("deleteButton"))->click();
    }

    // The outline's rows as the names of their items ("0x8" for a group).
    QStringList rows() const
    {
        // Walks only the rows the outline has at the moment, so the content of a closed group is
        // missing from the list. That makes the result a check of the expansion as well as of the
        // files. Files are named by the last component of their URL, and a group's type is written
        // in hexadecimal: 32768 reads "0x8000".
        QStringList names;
        VTRLOutlineView* outline = pane->relatedFilesOutlineView();
        for (int row = 0; row < outline->numberOfRows(); ++row) {
            const QVariant item = outline->itemAtRow(row);
            if (const Group* group = Group::fromItem(item))
                names.append(QStringLiteral("0x%1").arg(QString::number(group->type(), 16)));
            else if (auto related =
                         std::dynamic_pointer_cast<VTRLRelatedFile>(VTRLModelObject::fromVariant(item)))
                names.append(related->url().fileName());
        }
        return names;
    }
};

// An application with its bundle, a preference file, a cache, and a container with a cache
// and a document, all ticked in advance; a download that is not.
struct ApplicationFiles
{
    VTRLApplicationBundlePtr application;
    VTRLRelatedFilePtr bundle, preferences, cache, containerCache, containerDocument, download;

    explicit ApplicationFiles(const OutlineFixture& o)
    {
        // The paths below are built from this fixed identifier. A test that gives the application
        // another identifier afterwards leaves the files where they are.
        const QString identifier = QStringLiteral("org.example.tool");
        application = o.f.record(QStringLiteral("Tool"), identifier);
        bundle = o.file(QStringLiteral("Applications/Tool.app"), 0x201, 1.0, {}, 1);
        // The bundle takes over the application's own URL, so that both name the same place. Only
        // the URL is replaced; the localized URL keeps the path from the line before.
        bundle->setURL(application->url());
        preferences =
            o.file(QStringLiteral("Library/Preferences/") + identifier + QStringLiteral(".plist"), 4, 0.9);
        cache = o.file(QStringLiteral("Library/Caches/") + identifier, 8, 0.9);
        // The types 0x108 and 0x102 are 8 and 2 with 0x100 added. In the rows expected further
        // down, such files sit in the groups 0x8 and 0x2 inside 0x8000, while the plain cache of
        // type 8 has its own 0x8 group at the top level.
        containerCache = o.file(QStringLiteral("Library/Containers/") + identifier +
                                    QStringLiteral("/Data/Library/Caches/c"),
                                0x108, 0.9);
        containerDocument =
            o.file(QStringLiteral("Library/Containers/") + identifier + QStringLiteral("/Data/Documents/d"),
                   0x102, 0.9);
        // Its rating of 0.2 is what keeps it unticked, against 0.9 and 1.0 for the others. In the
        // outline it falls into the further files, group 0x10000. Tests that want everything gone
        // have to tick it themselves.
        download = o.file(QStringLiteral("Downloads/tool.zip"), 128, 0.2);
        application->setRelatedFiles(VTRLApplicationBundle::RelatedFiles{
            bundle, preferences, cache, containerCache, containerDocument, download});
    }
};

// Each case runs the same files through Delete and looks at the container folder alone. The folder
// may stand in for its files only when nothing in it is to be kept and its path, made from the
// identifier, is a real folder of that application; otherwise the ticked files inside go one by
// one.
TEST(RelatedFilesDeletion, PassesTheWholeContainerFolderOnlyWhenEveryAppDataGroupIsTickedAndItIsSafe)
{
    struct Case
    {
        const char* name;
        QString identifier;
        // How the container folder is on the disk: "folder", "link" or "none".
        const char* container;
        // Files unticked before Delete.
        bool untickContainerDocument;
        QString folder; // the container folder expected among the items ("" for none)
    };
    const QString folder = QStringLiteral("~/Library/Containers/org.example.tool");
    // The last five cases vary only the identifier. Appended to ~/Library/Containers, "." and the
    // empty string would both name that shared folder itself, so passing it would take every
    // application's container along. An identifier with a slash is more than one path component.
    const Case cases[] = {
        {"every app-data group ticked", QStringLiteral("org.example.tool"), "folder", false, folder},
        {"one app-data group partly ticked", QStringLiteral("org.example.tool"), "folder", true, QString()},
        {"the container is a link", QStringLiteral("org.example.tool"), "link", false, QString()},
        {"identifier ..", QStringLiteral(".."), "none", false, QString()},
        {"identifier .", QStringLiteral("."), "none", false, QString()},
        {"empty identifier", QString(), "none", false, QString()},
        {"identifier with a slash", QStringLiteral("a/b"), "none", false, QString()},
        {"identifier climbing out", QStringLiteral("a/../../Documents"), "none", false, QString()},
    };
    for (const Case& c : cases) {
        OutlineFixture o;
        ApplicationFiles files(o);
        // Set after the files were made, so the container files still lie under org.example.tool
        // while the pane sees the identifier of the case.
        files.application->setIdentifier(c.identifier);
        const QString containers = o.home() + QStringLiteral("/Library/Containers");
        QDir().mkpath(containers);
        QDir().mkpath(o.home() + QStringLiteral("/Documents"));
        if (qstrcmp(c.container, "folder") == 0)
            QDir().mkpath(containers + QStringLiteral("/org.example.tool"));
        if (qstrcmp(c.container, "link") == 0) {
            QDir().mkpath(o.home() + QStringLiteral("/elsewhere"));
            // QFile::link takes the target first and the name of the link second. The target
            // folder exists, so the link resolves and differs from the "folder" case only in being
            // a link.
            QFile::link(o.home() + QStringLiteral("/elsewhere"),
                        containers + QStringLiteral("/org.example.tool"));
        }
        o.show({files.application});
        if (c.untickContainerDocument) {
            // Changing the model is not enough: the pane is told about the file, so that its
            // groups and the Delete button follow. The tick has to be gone before Delete, which
            // collects the items at the click.
            files.containerDocument->setSelected(false);
            o.pane->reloadRelatedFile(files.containerDocument);
        }
        o.pressDelete();
        ASSERT_EQ(o.batches().size(), 1) << c.name;
        EXPECT_EQ(o.batches()[0].operation, 2) << c.name;
        const QStringList paths = o.lastPaths();
        bool deleteComplete = false;
        QVariantList items;
        // The recorded batch does not carry the completeness flag, so the pane is asked again. The
        // batch has not been completed yet and the ticks are as they were at the click; the items
        // returned here are not looked at.
        o.pane->itemsForDeletion(&items, &deleteComplete);
        if (!c.folder.isEmpty()) {
            EXPECT_TRUE(paths.contains(c.folder)) << c.name << " " << paths.join(u' ').toStdString();
            // The folder covers what is in it, so the cache inside must not be passed a second
            // time on its own.
            EXPECT_FALSE(
                paths.contains(QStringLiteral("~/Library/Containers/org.example.tool/Data/Library/Caches/c")))
                << c.name;
            EXPECT_TRUE(deleteComplete) << c.name;
        } else {
            for (const QString& path : paths)
                EXPECT_FALSE(path == folder || path == QStringLiteral("~/Library/Containers") ||
                             path.startsWith(QStringLiteral("~/Documents")))
                    << c.name << " passed " << path.toStdString();
            // Refusing the folder must not lose the ticked files in it. In the partly ticked case
            // the document stays behind, and the cache next to it is still passed.
            EXPECT_TRUE(
                paths.contains(QStringLiteral("~/Library/Containers/org.example.tool/Data/Library/Caches/c")))
                << c.name;
            EXPECT_FALSE(deleteComplete) << c.name;
        }
        // The ticked files outside the container go in any case; the unticked download never.
        EXPECT_TRUE(paths.contains(QStringLiteral("~/Library/Caches/org.example.tool"))) << c.name;
        EXPECT_FALSE(paths.contains(QStringLiteral("~/Downloads/tool.zip"))) << c.name;
    }
}

TEST(RelatedFilesDeletion, WithoutContainerFilesPassesTheTickedFilesAsComplete)
{
    OutlineFixture o;
    auto application = o.f.record(QStringLiteral("Tool"), QStringLiteral("org.example.tool"));
    // The folder is rated 0.9 and its child only 0.2, the rating that leaves the download in
    // ApplicationFiles unticked. The expected paths hold both, the folder first, so the child goes
    // along with its parent.
    VTRLRelatedFilePtr child = o.file(QStringLiteral("Library/Application Support/Tool/a"), 0, 0.2);
    VTRLRelatedFilePtr support = o.file(QStringLiteral("Library/Application Support/Tool"), 16, 0.9, {child});
    application->setRelatedFiles(VTRLApplicationBundle::RelatedFiles{support});
    o.show({application});
    QVariantList items;
    // Starts false so that only the call can make it true. With no container files there is no
    // container folder to pass, and the ticked files alone count as complete.
    bool complete = false;
    o.pane->itemsForDeletion(&items, &complete);
    EXPECT_TRUE(complete);
    o.pressDelete();
    EXPECT_EQ(o.lastPaths(),
              QStringList({"~/Library/Application Support/Tool", "~/Library/Application Support/Tool/a"}));
}

TEST(RelatedFilesCompletion, EverythingGoneFromTheBarTakesTheApplicationOutOfTheListAndTheSearch)
{
    OutlineFixture o;
    ApplicationFiles files(o);
    auto other = o.f.record(QStringLiteral("Other"), QStringLiteral("org.example.other"));
    o.show({files.application, other});
    // Everything ticked, the download too.
    files.download->setSelected(true);
    o.pane->reloadRelatedFile(files.download);
    o.pressDelete();
    o.completeLastWithAll();
    EXPECT_TRUE(o.pane->relatedFileItems().isEmpty());
    EXPECT_EQ(o.f.listedNames(), QStringList({"Other"}));
    // Delete in the bar removes the application from the search's results too, so that filtering
    // or sorting again cannot bring it back, and it adds one to the statistics. Deleting from a
    // row does neither, as the next test shows.
    EXPECT_FALSE(o.f.search->results().contains(files.application));
    EXPECT_EQ(o.f.seams.stats().counterForStatsKey(QStringLiteral("relatedFilesDeleteCount")), 1);
    // The selection does not slide on to Other, which now stands where the deleted application
    // stood; no row is selected.
    EXPECT_EQ(o.pane->applicationsTable()->selectedRow(), -1);
}

TEST(RelatedFilesCompletion, EverythingGoneFromARowTakesTheApplicationOutOfTheListOnly)
{
    OutlineFixture o;
    auto application = o.f.record(QStringLiteral("Tool"), QStringLiteral("org.example.tool"));
    VTRLRelatedFilePtr only = o.file(QStringLiteral("Library/Caches/org.example.tool"), 8, 0.9);
    application->setRelatedFiles(VTRLApplicationBundle::RelatedFiles{only});
    o.show({application});
    // This is the row's way to delete: the file is named in the call instead of being collected
    // from the ticks. It is the application's only file, so its removal leaves nothing to show.
    o.pane->deleteRelatedFile(VTRLModelObject::variant(only));
    ASSERT_EQ(o.batches().size(), 1);
    EXPECT_EQ(o.lastPaths(), QStringList({"~/Library/Caches/org.example.tool"}));
    o.completeLastWithAll();
    EXPECT_TRUE(o.f.listedNames().isEmpty());
    // The list loses the application, the search's results keep it, and the counter stays at 0:
    // the three points in which this differs from the bar's Delete.
    EXPECT_TRUE(o.f.search->results().contains(application));
    EXPECT_EQ(o.f.seams.stats().counterForStatsKey(QStringLiteral("relatedFilesDeleteCount")), 0);
}

TEST(RelatedFilesCompletion, TheBundleGoneWhileOtherFilesStayMakesARelic)
{
    // Shown in the third-party list, the relic leaves it; shown among the relics (opened as
    // a relic), it stays.
    for (const bool relicFilter : {false, true}) {
        OutlineFixture o;
        ApplicationFiles files(o);
        // Has to be set before the pane filters its list, or the application would not be found
        // under the relics filter and select would fail.
        files.application->setIsRelic(relicFilter);
        auto other = o.f.record(QStringLiteral("Other"), QStringLiteral("org.example.other"));
        o.showWithFilter({files.application, other},
                         relicFilter ? Pane::kFilterRelics : Pane::kFilterThirdParty);
        o.pressDelete();
        // Only the bundle went.
        const int bundle = int(o.batches().last().items.indexOf(VTRLModelObject::variant(files.bundle)));
        ASSERT_GE(bundle, 0);
        o.completeLast({bundle});
        EXPECT_TRUE(files.application->isRelic()) << relicFilter;
        // With the third-party filter Tool turns into a relic and leaves, so Other remains. With
        // the relics filter Tool was one already and stays, while Other, which is none, was not
        // listed to begin with.
        EXPECT_EQ(o.f.listedNames(), relicFilter ? QStringList({"Tool"}) : QStringList({"Other"}))
            << relicFilter;
        EXPECT_TRUE(o.f.search->results().contains(files.application)) << relicFilter;
        // What was not removed stays, ticked as before.
        EXPECT_TRUE(files.preferences->selected()) << relicFilter;
        EXPECT_FALSE(files.application->relatedFiles()->contains(files.bundle)) << relicFilter;
    }
}

TEST(RelatedFilesCompletion, TheLastRelicGoneSwitchesTheRelicsListToThirdParty)
{
    OutlineFixture o;
    ApplicationFiles files(o);
    files.application->setIsRelic(true);
    auto other = o.f.record(QStringLiteral("Other"), QStringLiteral("org.example.other"));
    o.showWithFilter({files.application, other}, Pane::kFilterRelics);
    ASSERT_EQ(o.f.listedNames(), QStringList({"Tool"}));
    // With the download ticked, nothing of the application is left after the batch. A file left
    // behind would keep Tool in the relics list, and the list would have no reason to switch.
    files.download->setSelected(true);
    o.pane->reloadRelatedFile(files.download);
    o.pressDelete();
    o.completeLastWithAll();
    // An empty relics list would leave the user with nothing to choose, so the filter itself
    // changes, and Other appears without any call from the test.
    EXPECT_EQ(o.pane->filterType(), Pane::kFilterThirdParty);
    EXPECT_EQ(o.f.listedNames(), QStringList({"Other"}));
}

TEST(RelatedFilesCompletion, KeepsWhatTheBatchDidNotRemove)
{
    struct Case
    {
        const char* name;
        bool folderRemoved;
        QStringList rows;
    };
    // In both lists 0x201 is open, and 0x10000 is closed, so tool.zip has no row. The removed
    // folder takes 0x8000 away with both files in it. When nothing was removed, 0x8000 is open by
    // one level: its groups 0x2 and 0x8 have rows, their files do not.
    const Case cases[] = {
        {"the container folder removed",
         true,
         {"0x201", "Tool.app", "0x4", "org.example.tool.plist", "0x8", "org.example.tool", "0x10000"}},
        {"the container folder not removed",
         false,
         {"0x201", "Tool.app", "0x4", "org.example.tool.plist", "0x8", "org.example.tool", "0x8000", "0x2",
          "0x8", "0x10000"}},
    };
    for (const Case& c : cases) {
        OutlineFixture o;
        ApplicationFiles files(o);
        QDir().mkpath(o.home() + QStringLiteral("/Library/Containers/org.example.tool"));
        o.show({files.application});
        o.pressDelete();
        const QStringList paths = o.lastPaths();
        // The folder is passed as an item of its own although it is not one of the related files,
        // so it is found by its path.
        const int folder = int(paths.indexOf(QStringLiteral("~/Library/Containers/org.example.tool")));
        ASSERT_GE(folder, 0) << c.name;
        // Nothing else went.
        o.completeLast(c.folderRemoved ? QList<int>{folder} : QList<int>{});
        EXPECT_EQ(o.rows(), c.rows) << c.name;
        EXPECT_EQ(o.f.listedNames(), QStringList({"Tool"})) << c.name;
        // The cache from the container is checked even where it left the application: the test
        // still holds the object, and its removal must not have changed its tick.
        EXPECT_TRUE(files.cache->selected() && files.containerCache->selected()) << c.name;
        const auto& remaining = *files.application->relatedFiles();
        EXPECT_EQ(remaining.contains(files.containerCache), !c.folderRemoved) << c.name;
        EXPECT_TRUE(remaining.contains(files.cache)) << c.name;
    }
}

TEST(RelatedFilesCompletion, URLEntriesRemoveNothingButCountForTheContainerRule)
{
    OutlineFixture o;
    ApplicationFiles files(o);
    o.show({files.application});
    o.pressDelete();
    // The batch reports the preferences file's path as a URL, and the container's data folder.
    o.completeLast({},
                   {files.preferences->url(),
                    QUrl::fromLocalFile(o.home() + QStringLiteral("/Library/Containers/org.example.tool"))});
    EXPECT_TRUE(o.rows().contains(QStringLiteral("org.example.tool.plist")));
    const auto& remaining = *files.application->relatedFiles();
    EXPECT_TRUE(remaining.contains(files.preferences));
    EXPECT_FALSE(remaining.contains(files.containerCache));
    EXPECT_FALSE(remaining.contains(files.containerDocument));
    // The bundle was not reported, so the application is still whole in that sense and must not
    // turn into a relic.
    EXPECT_FALSE(files.application->isRelic());
}

TEST(RelatedFilesCompletion, WorksOnTheApplicationWhoseFilesWereDeletedWhenTheSelectionMoved)
{
    OutlineFixture o;
    ApplicationFiles files(o);
    auto other = o.f.record(QStringLiteral("Other"), QStringLiteral("org.example.other"));
    VTRLRelatedFilePtr otherFile = o.file(QStringLiteral("Library/Caches/org.example.other"), 8, 0.9);
    other->setRelatedFiles(VTRLApplicationBundle::RelatedFiles{otherFile});
    o.show({files.application, other});
    // Everything is ticked, so the completion takes the whole application away, the heaviest
    // effect it can have if it hit the wrong one.
    files.download->setSelected(true);
    o.pane->reloadRelatedFile(files.download);
    o.pressDelete();
    // While the batch runs the list's selection moves to the other application.
    o.select(other);
    o.completeLastWithAll();
    EXPECT_EQ(o.f.listedNames(), QStringList({"Other"}));
    EXPECT_FALSE(o.f.search->results().contains(files.application));
    EXPECT_TRUE(o.f.search->results().contains(other));
    EXPECT_FALSE(other->isRelic());
    EXPECT_EQ(other->relatedFiles()->size(), 1u);
    EXPECT_EQ(o.rows(), QStringList({"0x8", "org.example.other"}));
}

// Where an element of an item's row is, in the outline's viewport.
QPoint elementPoint(VTRLOutlineView* outline, const QVariant& item, const QString& element)
{
    // Adds the element's centre, which is relative to its row's view, to the view's corner in the
    // viewport. With a view at (0, 40) and a box of 16 by 16 at (10, 4), the centre is (18, 12)
    // and the point (18, 52). An item without a view gives (0, 0); the element's name has to exist
    // in the row.
    const int row = outline->rowForItem(item);
    VTRLTableCellView* view = outline->viewAtColumnRow(0, row, true);
    if (!view)
        return {};
    return (view->frame().topLeft() + view->elementWithIdentifier(element)->frame().center()).toPoint();
}

VTRLRelatedFilesTableCellView* fileRow(VTRLOutlineView* outline, const VTRLRelatedFilePtr& file)
{
    // Null when the item's row is drawn by another kind of view, such as a group's. Tests ask for
    // the view again after each event instead of keeping the pointer, since the outline may
    // replace its views.
    return dynamic_cast<VTRLRelatedFilesTableCellView*>(
        outline->viewAtColumnRow(0, outline->rowForItem(VTRLModelObject::variant(file)), true));
}

// Delete asks whether to move so many items of so much to the Trash, and once the batch is
// over the pane says what went: over the right side when the application left the list, at
// the right of the outline's bar when files of it stay; until another application is chosen.
TEST(RelatedFilesCompletion, TheConfirmationAndThePaneSayWhatGoesToTheTrash)
{
    // Both cases come to 3000 bytes on different ways: 1000 + 500 + 1500 for three items, and 1000
    // + 2000 for two. In the second the cache's 500 stays unticked, so a sum over all files would
    // give 3500 and a wrong text.
    const QString kilobytes3 = VTRLLanguageAuxiliaries::localizedSizeString(3000);
    const QString chooseText = QStringLiteral("Choose an application to see the files that belong to it.");
    struct Case
    {
        const char* name;
        bool all; // every file ticked and gone, else the second stays unticked
        QString confirmation;
        QString said;
        bool saidOverTheSide; // else at the outline's bar
    };
    const Case cases[] = {
        {"everything went", true, "Move 3 items (" + kilobytes3 + ") to the Trash?",
         "Moved 3 items (" + kilobytes3 + ") to the Trash.", true},
        {"a file stays", false, "Move 2 items (" + kilobytes3 + ") to the Trash?",
         "Moved 2 items (" + kilobytes3 + ") to the Trash.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutlineFixture o;
        auto application = o.f.record(QStringLiteral("Tool"), QStringLiteral("org.example.tool"));
        VTRLRelatedFilePtr settings = o.file(QStringLiteral(".config/tool"), 4, 0.9);
        VTRLRelatedFilePtr cache = o.file(QStringLiteral(".cache/tool"), 8, c.all ? 0.9 : 0.2);
        VTRLRelatedFilePtr data = o.file(QStringLiteral(".local/share/tool"), 16, 0.9);
        settings->setFilesize(1000);
        cache->setFilesize(500);
        data->setFilesize(c.all ? 1500 : 2000);
        application->setRelatedFiles(VTRLApplicationBundle::RelatedFiles{settings, cache, data});
        auto other = o.f.record(QStringLiteral("Other"), QStringLiteral("org.example.other"));
        other->setRelatedFiles(
            VTRLApplicationBundle::RelatedFiles{o.file(QStringLiteral(".cache/other"), 8, 0.9)});
        o.show({application, other});
        // The tick is set by hand as well, so that the case does not hang on the rating alone.
        if (c.all) {
            cache->setSelected(true);
            o.pane->reloadRelatedFile(cache);
        }
        o.pressDelete();
        // The question was asked and answered within the click, so one dialog is recorded by now
        // and the batch is waiting to be completed.
        ASSERT_EQ(o.f.seams.shownDialogs().size(), 1);
        EXPECT_EQ(o.f.seams.shownDialogs().first().title, c.confirmation);
        EXPECT_EQ(o.f.seams.shownDialogs().first().confirmButton, QStringLiteral("Move to Trash"));
        o.completeLastWithAll();

        // The sentence is put in both places in either case; what differs is whether the
        // placeholder is shown over the side.
        EXPECT_EQ(o.pane->movedItemsText(), c.said);
        EXPECT_EQ(o.pane->placeholderView()->info(), c.said);
        EXPECT_EQ(PaneOverlays::isShown(o.pane->placeholderView()), c.saidOverTheSide);
        ASSERT_TRUE(o.pane->movedItemsLabel());
        EXPECT_EQ(o.pane->movedItemsLabel()->stringValue(), c.said);
        // isVisibleTo asks whether the label would show if the bar did, so it holds even while
        // something else covers or hides the bar.
        EXPECT_TRUE(o.pane->movedItemsLabel()->isVisibleTo(o.pane->relatedFilesButtonBar()));
        if (!c.saidOverTheSide) {
            QDir().mkpath(paneReviewFolder());
            o.pane->view()->window()->grab().save(paneReviewFolder() + "/applications-moved-to-trash.png");
        }

        // Another application chosen: nothing more is said.
        o.select(other);
        EXPECT_TRUE(o.pane->movedItemsText().isEmpty());
        EXPECT_EQ(o.pane->placeholderView()->info(), chooseText);
        EXPECT_FALSE(o.pane->movedItemsLabel()->isVisibleTo(o.pane->relatedFilesButtonBar()));
    }
}

TEST(RelatedFilesBar, DeleteFollowsTheTicksAlsoThroughAGroupBox)
{
    OutlineFixture o;
    auto application = o.f.record(QStringLiteral("Tool"), QStringLiteral("org.example.tool"));
    // Ratings of 0.1 leave both files unticked, so Delete starts disabled and the first tick has
    // to come from a click in the outline.
    VTRLRelatedFilePtr a = o.file(QStringLiteral("Library/Caches/a"), 8, 0.1);
    VTRLRelatedFilePtr b = o.file(QStringLiteral("Library/Caches/b"), 8, 0.1);
    application->setRelatedFiles(VTRLApplicationBundle::RelatedFiles{a, b});
    o.show({application});
    EXPECT_FALSE(o.deleteEnabled());
    // Only the further files: expanded completely.
    ASSERT_EQ(o.rows(), QStringList({"0x10000", "0x8", "a", "b"}));
    VTRLOutlineView* outline = o.pane->relatedFilesOutlineView();
    // Row 0 is the further-files group, and row 1 the cache group inside it, as the rows just
    // asserted. The item is kept and not the row number, so that later clicks find its row anew.
    const QVariant cacheGroup = outline->itemAtRow(1);
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, elementPoint(outline, cacheGroup, "checkBox"));
    EXPECT_TRUE(a->selected() && b->selected());
    EXPECT_TRUE(waitUntil([&] { return o.deleteEnabled(); }));
    // The further-files group's box now shows on, the file boxes ticked.
    auto* groupRow = dynamic_cast<VTRLRelatedFilesGroupTableCellView*>(outline->viewAtColumnRow(0, 0, true));
    ASSERT_NE(groupRow, nullptr);
    // The box takes its state from the row's object through bindings. Applying them here brings it
    // up to date before it is read, without waiting for the outline to do so.
    groupRow->checkBox()->applyBindings(groupRow->objectValue());
    EXPECT_EQ(groupRow->checkBox()->buttonCell()->state(), 1);

    // A file's box: unticking b leaves the group mixed; a click on a mixed box ticks all.
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {},
                      elementPoint(outline, VTRLModelObject::variant(b), "checkBox"));
    EXPECT_FALSE(b->selected());
    // A group's state is 1 with all files ticked, -1 with some and 0 with none. The clicks on this
    // box run from 0 to 1, then from -1 to 1 after b was unticked, and at last from 1 to 0.
    EXPECT_EQ(Group::fromItem(cacheGroup)->state(), -1);
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, elementPoint(outline, cacheGroup, "checkBox"));
    EXPECT_TRUE(a->selected() && b->selected());
    EXPECT_EQ(Group::fromItem(cacheGroup)->state(), 1);
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, elementPoint(outline, cacheGroup, "checkBox"));
    EXPECT_FALSE(a->selected() || b->selected());
    EXPECT_TRUE(waitUntil([&] { return !o.deleteEnabled(); }));
}

TEST(RelatedFilesBar, ReloadWaitsForTheRunAndBackNeedsAnOpenerOrARelic)
{
    OutlineFixture o;
    ApplicationFiles files(o);
    // The steps of show are done by hand here, because select would play start and completion
    // together and leave no moment in which the run is under way.
    o.pane = o.f.open();
    o.f.runSearch({files.application});
    // Opened plainly, with neither an opener nor a relic, the pane has no way back, and the button
    // is absent and not just disabled.
    EXPECT_EQ(o.barButton(QStringLiteral("backButton")), nullptr);
    o.pane->applicationsTable()->selectRowIndexes({0}, false);
    ASSERT_EQ(o.f.search->requests.size(), 1);
    const FakeApplicationsSearch::Request run = o.f.search->requests.takeLast();
    // Between start and completion the files are still being gathered, so a second reload must not
    // be possible. The button follows through the event loop, hence the waiting with processEvents
    // on both sides.
    run.start();
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return !o.barButton(QStringLiteral("reloadButton"))->isEnabled();
    }));
    run.completion();
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return o.barButton(QStringLiteral("reloadButton"))->isEnabled();
    }));

    // The same pane is opened again with the application's URL and an opener. The opener alone
    // brings the back button in, as the application is no relic.
    o.pane =
        o.f.open(QVariantMap{{QStringLiteral("application"), files.application->url()},
                             {QStringLiteral("opener"), QStringLiteral("more.freeDiskSpace.containers")}});
    EXPECT_NE(o.barButton(QStringLiteral("backButton")), nullptr);
}

TEST(RelatedFilesRows, ShowTheirButtonsOnlyUnderThePointerAndActOnTheirFile)
{
    OutlineFixture o;
    ApplicationFiles files(o);
    o.show({files.application});
    VTRLOutlineView* outline = o.pane->relatedFilesOutlineView();
    const QVariant preferences = VTRLModelObject::variant(files.preferences);
    VTRLRelatedFilesTableCellView* row = fileRow(outline, files.preferences);
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->buttonsShown());

    const QPoint name = elementPoint(outline, preferences, "name");
    // Two pixels above the lower edge of the viewport, under the name's column: a place away from
    // the row, from which the pointer can enter it.
    const QPoint elsewhere(name.x(), outline->viewport()->height() - 2);
    // Moves away first and then onto the name, so that the row sees the pointer arrive even when
    // it was there before. The view is fetched again because an earlier step may have replaced it.
    const auto enter = [&] {
        QTest::mouseMove(outline->viewport(), elsewhere);
        QTest::mouseMove(outline->viewport(), name);
        return fileRow(outline, files.preferences)->buttonsShown();
    };
    struct Leave
    {
        const char* how;
        std::function<void()> leave;
    };
    const Leave leaves[] = {
        {"the pointer leaves", [&] { QTest::mouseMove(outline->viewport(), elsewhere); }},
        {"the outline scrolls", [&] { emit outline->verticalScrollBar()->valueChanged(1); }},
        {"the window loses the focus",
         [&] {
             // sendEvent delivers the event before it returns, so the buttons can be checked right
             // afterwards without the event loop.
             QEvent deactivate(QEvent::WindowDeactivate);
             QCoreApplication::sendEvent(outline, &deactivate);
         }},
    };
    for (const Leave& l : leaves) {
        ASSERT_TRUE(enter()) << l.how;
        l.leave();
        EXPECT_FALSE(fileRow(outline, files.preferences)->buttonsShown()) << l.how;
    }

    // Reveal selects the file in the file manager; delete passes that file alone.
    QStringList revealed;
    // The hook records the request instead of leaving it to a real file manager. It keeps a
    // reference to the local list, so it has to be taken out again before the test ends.
    platform::Workspace::setRecordingHook([&](const platform::Workspace::Request& request) {
        if (request.kind == platform::Workspace::RequestKind::SelectFile)
            revealed.append(request.argument);
        return true;
    });
    // The last round of the loop hid the buttons, and they can be clicked only while they are
    // shown.
    ASSERT_TRUE(enter());
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {},
                      elementPoint(outline, preferences, "revealButton"));
    platform::Workspace::setRecordingHook({});
    EXPECT_EQ(revealed, QStringList({files.preferences->url().toLocalFile()}));
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {},
                      elementPoint(outline, preferences, "deleteButton"));
    ASSERT_EQ(o.batches().size(), 1);
    // Other files are ticked at this time, yet the batch holds this one alone: the button on a row
    // does not look at the ticks.
    EXPECT_EQ(o.batches()[0].items, QVariantList({preferences}));
}

TEST(RelatedFilesRows, ReviewPictures)
{
    // Every kind of group (application, preferences, caches, app data with its cache group,
    // further files), the further files opened, a mixed box, and a row under the pointer.
    OutlineFixture o;
    ApplicationFiles files(o);
    // A second file in the cache group; unticking it below while the first stays ticked is what
    // gives the mixed box.
    VTRLRelatedFilePtr secondCache =
        o.file(QStringLiteral("Library/Caches/org.example.tool.helper"), 8, 0.95);
    // Works on a copy of the set and hands it back through the setter, before the pane is opened,
    // so that the outline is built with the additional file.
    VTRLApplicationBundle::RelatedFiles related = *files.application->relatedFiles();
    related.insert(secondCache);
    files.application->setRelatedFiles(related);
    o.show({files.application});
    VTRLOutlineView* outline = o.pane->relatedFilesOutlineView();
    for (const Group::Ptr& group : o.pane->relatedFileItems())
        outline->expandItem(group->item(), true);
    // Unticked after the outline is up and then announced, as a click by the user would do it.
    secondCache->setSelected(false);
    o.pane->reloadRelatedFile(secondCache);
    // The pointer comes from outside the row.
    QTest::mouseMove(outline->viewport(), QPoint(10, outline->viewport()->height() - 2));
    QTest::mouseMove(outline->viewport(),
                     elementPoint(outline, VTRLModelObject::variant(files.preferences), "name"));
    ASSERT_TRUE(fileRow(outline, files.preferences)->buttonsShown());
    const QImage picture = o.pane->relatedFilesSide()->grab().toImage();
    EXPECT_TRUE(picture.save(paneReviewFolder() + QStringLiteral("/related-files-outline.png")));
}

TEST(RelatedFilesBar, BackOpensTheOpenerWithItselfAsItemElseTheRelics)
{
    struct Case
    {
        const char* name;
        bool relic;
        QString logged;
    };
    // A log entry ends with the item passed to the pane. With an opener this is the opener's own
    // path; for a relic there is none, so the text ends in a blank, which belongs to it: the log
    // is searched for whole entries.
    const Case cases[] = {
        {"an opener", false, QStringLiteral("select more containers more.freeDiskSpace.containers")},
        {"a relic", true, QStringLiteral("select more relics ")},
    };
    for (const Case& c : cases) {
        ApplicationsPaneFixture f;
        ShellFixtures::TestMainWindow shell;
        const VTRLPaneDescriptionPtr more = shell.switcher->paneDescriptionForPath(QStringLiteral("more"));
        ASSERT_NE(more, nullptr);
        // The pane "more" is replaced by one that writes selections to the log. The class is
        // looked up by name when the pane is made, so this comes before back().
        VTRLPaneControllerClasses::registerClass<ShellFixtures::GroupPane>(more->controllerClassName());
        auto application = f.record(QStringLiteral("Tool"), QStringLiteral("org.example.tool"));
        application->setIsRelic(c.relic);
        f.runSearch({application});
        // The two ways in that lead to a back button: a relic is passed as the item itself, any
        // other application by URL together with the opener.
        VTRLApplicationsPaneController* pane =
            c.relic ? f.open(VTRLModelObject::variant(application))
                    : f.open(QVariantMap{
                          {QStringLiteral("application"), application->url()},
                          {QStringLiteral("opener"), QStringLiteral("more.freeDiskSpace.containers")}});
        ASSERT_NE(
            pane->relatedFilesButtonBar()->findChild<VTRLButtonBarButton*>(QStringLiteral("backButton")),
            nullptr)
            << c.name;
        // Opening may have written entries of its own; cleared here, the log can match only what
        // back() causes.
        ShellFixtures::paneLog().clear();
        pane->back();
        EXPECT_TRUE(waitUntil([&] { return ShellFixtures::paneLog().contains(c.logged); }))
            << c.name << ": " << ShellFixtures::paneLog().join(u'|').toStdString();
        f.close();
        // The registry is shared by the whole test program, so the usual class is put back for the
        // tests that follow, once the pane is closed.
        VTRLPaneControllerClasses::registerClass<VTRLPaneHostingPaneController>(more->controllerClassName());
    }
}

TEST(RelatedFilesExpansion, EachApplicationsOutlineOpensTheSameWhateverWasShownBefore)
{
    // Two applications, each with its bundle (whose content shows only when its group opens
    // completely), a folder of files ticked in advance and a file that is not.
    struct Shown
    {
        VTRLApplicationBundlePtr application;
        QStringList rows;
    };
    // Makes an application together with the rows it must show. For Tool with the folder Settings
    // these are 0x201, Tool.app, Contents, 0x4, Settings and 0x10000. Contents has a row because
    // its group opens completely; "one", "two" and the download have none, so a group opened too
    // far changes the list.
    const auto make = [](const OutlineFixture& o, const QString& name, const QString& folder,
                         const QString& further) {
        const QString identifier = QStringLiteral("org.example.") + name.toLower();
        Shown shown{o.f.record(name, identifier), {}};
        VTRLRelatedFilePtr bundle = o.file(name + QStringLiteral(".app"), 0x201, 1.0,
                                           {o.file(name + QStringLiteral(".app/Contents"), 0x201, 1.0)}, 1);
        VTRLRelatedFilePtr files =
            o.file(QStringLiteral("Library/") + folder, 4, 0.9,
                   {o.file(QStringLiteral("Library/") + folder + QStringLiteral("/one"), 4, 0.9),
                    o.file(QStringLiteral("Library/") + folder + QStringLiteral("/two"), 4, 0.9)});
        shown.application->setRelatedFiles(
            VTRLApplicationBundle::RelatedFiles{bundle, files, o.file(further, 128, 0.2)});
        // The application's group completely, the others one level, the further files closed.
        shown.rows =
            QStringList{"0x201", name + QStringLiteral(".app"), "Contents", "0x4", folder, "0x10000"};
        return shown;
    };
    // Indexes into shown. Each order comes back to an application after the other one was
    // displayed: {0, 1, 0} is Tool, Viewer, Tool. The longest returns twice, for state that builds
    // up only with repetition.
    const QList<QList<int>> orders = {{0, 1, 0}, {1, 0, 1}, {0, 1, 0, 1, 0}};
    for (const QList<int>& order : orders) {
        OutlineFixture o;
        const Shown shown[] = {
            make(o, QStringLiteral("Tool"), QStringLiteral("Settings"), QStringLiteral("Downloads/tool.zip")),
            make(o, QStringLiteral("Viewer"), QStringLiteral("Profiles"),
                 QStringLiteral("Downloads/viewer.zip"))};
        o.pane = o.f.open();
        o.f.runSearch({shown[0].application, shown[1].application});
        VTRLOutlineView* outline = o.pane->relatedFilesOutlineView();
        // Collects the names chosen so far, so that a failure tells which sequence led to it.
        QString steps;
        for (const int index : order) {
            steps += shown[index].application->displayName() + u' ';
            o.select(shown[index].application);
            EXPECT_EQ(o.rows(), shown[index].rows) << steps.toStdString();
            // A reload of the same outline (as after a deletion) keeps it as it is.
            outline->reloadData();
            EXPECT_EQ(o.rows(), shown[index].rows) << steps.toStdString() << "reloaded";
            // Whatever the user opens and closes here stays with this outline.
            for (const auto& group : o.pane->relatedFileItems())
                outline->expandItem(group->item(), true);
            outline->collapseItem(o.pane->relatedFileItems().first()->item());
        }
    }
}

} // namespace
