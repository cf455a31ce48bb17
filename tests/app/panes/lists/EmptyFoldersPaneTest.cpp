// The empty folders pane on a fixture home (Documents holds two empty folders, Music one,
// Other one and a file): its bar, the three roads to its folders (opening, Directories, a
// routed item), Reload, the proxy's deliveries and Delete with its counter.
#include "tests/app/panes/lists/ListPaneFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/cells/VTRLCellViewElement.h"
#include "app/kit/cells/VTRLTableCellView.h"
#include "app/kit/cells/VTRLTextCell.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/kit/views/VTRLButton.h"
#include "app/kit/views/VTRLButtonBar.h"
#include "app/kit/views/VTRLButtonBarButton.h"
#include "app/kit/views/VTRLSortController.h"
#include "app/operations/VTRLPathOperationController.h"
#include "app/panes/common/VTRLPanePlaceholderView.h"
#include "app/panes/lists/VTRLEmptyFoldersPaneController.h"
#include "app/shell/directories/VTRLDirectoriesView.h"
#include "app/shell/directories/VTRLDirectorySelectionView.h"
#include "app/shell/model/VTRLPaneControllerClasses.h"

#include "core/model/VTRLPath.h"
#include "core/search/VTRLEmptyFoldersSearchController.h"
#include "core/search/VTRLPathSearchControllerProxy.h"

#include <QDir>
#include <QMap>

#include <gtest/gtest.h>

using ListPaneFixtures::GatedSearch;
using ListPaneFixtures::ListPaneFixture;

namespace {

constexpr char kPanePath[] = "more.freeDiskSpace.emptyFolders";
using Search = GatedSearch<VTRLEmptyFoldersSearchController>;

// The search is replaced by one that the tests can hold and release, and that counts its runs.
// They can so look at the pane in the middle of a run and prove that no run was started.
class EmptyFoldersPane : public testing::Test
{
protected:
    void SetUp() override
    {
        // Documents, Music and Other are not empty themselves, so a search over them lists the
        // folders they hold and not the three.
        for (const char* folder : {"Documents/A", "Documents/B", "Music/C", "Other/D", "Full"})
            ASSERT_TRUE(QDir().mkpath(f.fx.homePath(QLatin1String(folder))));
        f.fx.writeFile(f.fx.homePath("Other/keep.txt"), "kept");
        // With a file and no subfolder, Full gives a run that finds nothing. Once the file is
        // removed, Full itself is the empty folder.
        f.fx.writeFile(f.fx.homePath("Full/keep.txt"), "kept");
        // The replacement has to be installed before a pane is opened, so that the pane works with
        // this search and not with the ordinary one.
        search = Search::install();
        ASSERT_TRUE(search);
    }
    void TearDown() override { f.close(); }

    QUrl home(const char* relative) const
    {
        return QUrl::fromLocalFile(f.fx.homePath(QLatin1String(relative)));
    }

    // Without an item the pane opens on its directory selection and waits for an answer; with one
    // it searches the given folders straight away. The result is null if the pane is not
    // registered or is of another class.
    VTRLEmptyFoldersPaneController* open(const QVariant& item = QVariant())
    {
        return dynamic_cast<VTRLEmptyFoldersPaneController*>(f.open(QLatin1String(kPanePath), item));
    }

    // Ticks the default tiles of these folders and presses the default tab's Start.
    static void chooseDefaults(VTRLDirectorySelectionView* selection, const QList<QUrl>& folders)
    {
        // Don't use the selection after this call: the pane lets go of it and it is destroyed. The
        // run it causes may start later, so the tests wait for the counter.
        selection->defaultDirectoriesView()->setSelectedDirectories(folders);
        selection->selectDefaultDirectories(selection->defaultDirectoriesButton());
    }

    // The expected names have to be sorted as QStringList sorts, with capitals before small
    // letters: "Notes" comes before "actions". Repeated names are kept, so two folders of one name
    // have to be given twice.
    bool listed(const QStringList& names) const
    {
        return waitUntil([&] {
            QStringList now = f.listedNames();
            now.sort();
            return now == names;
        });
    }

    ListPaneFixture f{QStringLiteral("vantrel.test.emptyFoldersPane")};
    // Set anew by SetUp() for each test and not deleted here.
    Search* search = nullptr;
};

TEST_F(EmptyFoldersPane, OpensOnTheSelectionWithItsBarAndListsWhatTheChosenFoldersHold)
{
    VTRLEmptyFoldersPaneController* pane = open();
    ASSERT_TRUE(pane) << "registered under its class name";

    // Reload and Directories on the left, Delete in the centre, the sort on the right; the
    // sort offers name and size only.
    const QList<VTRLButtonBarButton*> buttons = pane->buttonBar()->buttons();
    ASSERT_EQ(buttons.size(), 4);
    EXPECT_EQ(buttons.at(0), pane->reloadButton());
    EXPECT_EQ(buttons.at(1), pane->directoriesButton());
    EXPECT_EQ(buttons.at(2), pane->deleteButton());
    EXPECT_EQ(buttons.at(3)->buttonAlignment(), 1);
    EXPECT_EQ(pane->reloadButton()->buttonAlignment(), -1);
    EXPECT_EQ(pane->directoriesButton()->buttonAlignment(), -1);
    EXPECT_EQ(pane->deleteButton()->buttonAlignment(), 0);
    EXPECT_EQ(pane->sortController()->options().keys(),
              (QStringList{QStringLiteral("filesize"), QStringLiteral("localizedFilename")}));

    // Nothing is searched until the selection answers; the placeholder waits for a run.
    VTRLDirectorySelectionView* selection = pane->directorySelectionView();
    ASSERT_TRUE(selection);
    EXPECT_EQ(search->started, 0);
    // The placeholder exists from the start. Having a parent is what tells that it is shown, here
    // and in the tests below.
    EXPECT_FALSE(pane->placeholderView()->parentWidget());

    // Reload is off while the search runs.
    search->close();
    // The search is held at this point. Otherwise the run over two folders could be over before
    // the test sees the Reload button disabled.
    chooseDefaults(selection, {home("Documents")});
    ASSERT_TRUE(waitUntil([&] { return search->started == 1; }));
    EXPECT_TRUE(waitUntil([&] { return !pane->reloadButton()->isEnabled(); }));
    search->open();
    // Two results in one tick come as an array.
    ASSERT_TRUE(listed({QStringLiteral("A"), QStringLiteral("B")}));
    ASSERT_TRUE(ListPaneFixture::waitForSearch(search));
    EXPECT_TRUE(waitUntil([&] { return pane->reloadButton()->isEnabled(); }));
    EXPECT_FALSE(pane->directorySelectionView());
    EXPECT_EQ(search->searchDirectories(), QList<QUrl>{home("Documents")});
}

TEST_F(EmptyFoldersPane, OpeningAgainListsEarlierResultsAtOnceAndAlwaysSearchesTheAnswer)
{
    // This pane is there to leave results in the shared search, which outlives it.
    VTRLEmptyFoldersPaneController* pane = open(QVariant::fromValue(home("Music")));
    ASSERT_TRUE(pane);
    ASSERT_TRUE(listed({QStringLiteral("C")}));
    ASSERT_TRUE(ListPaneFixture::waitForSearch(search));
    f.close();

    pane = open();
    ASSERT_TRUE(pane);
    // The names are read without waiting, which is the point: they have to be there when open()
    // returns, before any new run.
    EXPECT_EQ(f.listedNames(), QStringList{QStringLiteral("C")}) << "the shared search's results, at once";
    EXPECT_FALSE(pane->placeholderView()->parentWidget());
    // The count is taken before the answer is given, so that exactly one more run can be asserted.
    // The answer to the opening selection starts a run even for the same folders, unlike one given
    // through the Directories button.
    const int runs = search->started;
    chooseDefaults(pane->directorySelectionView(), {home("Music")});
    ASSERT_TRUE(waitUntil([&] { return search->started == runs + 1; })) << "the same folders, searched again";
    ASSERT_TRUE(ListPaneFixture::waitForSearch(search));
    EXPECT_TRUE(listed({QStringLiteral("C")}));
}

TEST_F(EmptyFoldersPane, DirectoriesRestartsOnlyForOtherFolders)
{
    VTRLEmptyFoldersPaneController* pane = open(QVariant::fromValue(home("Documents")));
    ASSERT_TRUE(pane);
    ASSERT_TRUE(listed({QStringLiteral("A"), QStringLiteral("B")}));
    ASSERT_TRUE(ListPaneFixture::waitForSearch(search));
    const int runs = search->started;

    // The same folders: nothing changes.
    pane->directoriesButton()->click();
    VTRLDirectorySelectionView* selection = pane->directorySelectionView();
    ASSERT_TRUE(selection);
    // The pointer becomes null when the selection is destroyed. Waiting for that and then serving
    // the queue gives an unwanted run the time to start; without it, the unchanged count would
    // prove little.
    QPointer<VTRLDirectorySelectionView> watched(selection);
    chooseDefaults(selection, {home("Documents")});
    ASSERT_TRUE(waitUntil([&] { return !watched; }));
    serveWhatIsQueued();
    EXPECT_EQ(search->started, runs);
    EXPECT_EQ(f.listedNames().size(), 2);

    // Others: stopped, emptied, searched.
    pane->selectDirectories();
    chooseDefaults(pane->directorySelectionView(), {home("Music")});
    ASSERT_TRUE(waitUntil([&] { return search->started == runs + 1; }));
    EXPECT_TRUE(listed({QStringLiteral("C")})) << "a single result";
    EXPECT_EQ(search->searchDirectories(), QList<QUrl>{home("Music")});
}

TEST_F(EmptyFoldersPane, ARoutedFolderClosesTheSelectionUnappliedAndIsSearchedAlone)
{
    VTRLEmptyFoldersPaneController* pane = open();
    ASSERT_TRUE(pane);
    ASSERT_TRUE(pane->respondsToUpdateItem());
    QPointer<VTRLDirectorySelectionView> selection(pane->directorySelectionView());
    ASSERT_TRUE(selection);
    // Ticked, but never started: the routed folder takes its place.
    selection->defaultDirectoriesView()->setSelectedDirectories({home("Documents")});

    pane->updateItem(QVariant::fromValue(home("Other")));
    // The pane lets go of the selection at once, while the widget may be destroyed a little later,
    // hence the wait that follows.
    EXPECT_FALSE(pane->directorySelectionView());
    ASSERT_TRUE(waitUntil([&] { return !selection; }));
    ASSERT_TRUE(ListPaneFixture::waitForSearch(search));
    EXPECT_TRUE(listed({QStringLiteral("D")}));
    // Other alone: the ticked Documents was never confirmed and must not get into the search.
    EXPECT_EQ(search->searchDirectories(), QList<QUrl>{home("Other")});

    // A set of folders, with a repeat.
    pane->updateItem(QVariant::fromValue(QList<QUrl>{home("Music"), home("Other"), home("Music")}));
    ASSERT_TRUE(ListPaneFixture::waitForSearch(search));
    EXPECT_TRUE(listed({QStringLiteral("C"), QStringLiteral("D")}));
    // The repeated folder is dropped and the order of first appearance stays: Music, Other, Music
    // becomes Music, Other.
    EXPECT_EQ(search->searchDirectories(), (QList<QUrl>{home("Music"), home("Other")}));
}

TEST_F(EmptyFoldersPane, ThePlaceholderShowsOnlyAfterARunFoundNothingAndReloadSearchesAgain)
{
    VTRLEmptyFoldersPaneController* pane = open(QVariant::fromValue(home("Full")));
    ASSERT_TRUE(pane);
    ASSERT_TRUE(ListPaneFixture::waitForSearch(search));
    ASSERT_TRUE(waitUntil([&] { return pane->placeholderView()->parentWidget() != nullptr; }));
    ASSERT_TRUE(pane->placeholderView()->button());
    EXPECT_EQ(pane->placeholderView()->button()->toolTip(),
              KitStrings::localizedString(QStringLiteral("_TOOLTIP_SELECT_DIRECTORIES_")));

    // A folder emptied meanwhile is found by Reload, over the same folders.
    ASSERT_TRUE(QFile::remove(f.fx.homePath("Full/keep.txt")));
    const int runs = search->started;
    pane->reload();
    // Reload takes the placeholder away at once, before the new run has found anything.
    EXPECT_FALSE(pane->placeholderView()->parentWidget());
    ASSERT_TRUE(waitUntil([&] { return search->started == runs + 1; }));
    // The searched folder itself is listed, since it holds nothing any more.
    EXPECT_TRUE(listed({QStringLiteral("Full")}));
    EXPECT_FALSE(pane->placeholderView()->parentWidget());

    // The placeholder's button opens the selection.
    pane->placeholderView()->button()->click();
    EXPECT_TRUE(pane->directorySelectionView());
}

TEST_F(EmptyFoldersPane, DeleteMovesToTheTrashCountsOnceAndNotesOnlyWhatWasDeleted)
{
    VTRLEmptyFoldersPaneController* pane = open(QVariant::fromValue(home("Documents")));
    ASSERT_TRUE(pane);
    ASSERT_TRUE(listed({QStringLiteral("A"), QStringLiteral("B")}));
    f.select({QStringLiteral("A")});
    ASSERT_TRUE(waitUntil([&] { return pane->deleteButton()->isEnabled(); }));

    pane->deleteButton()->click();
    ASSERT_EQ(f.seams.batches().size(), 1);
    EXPECT_EQ(f.seams.batches().at(0).operation, VTRLPathOperationController::kMoveToTrashOperation);
    // The batch is completed with nothing deleted. It is counted all the same, but the search is
    // not told, and A stays listed and selected, so the next click hands it over again.
    ASSERT_TRUE(f.seams.completeLastBatch({}));
    EXPECT_EQ(f.counter(QStringLiteral("emptyFoldersDeleteCount")), 1);
    EXPECT_TRUE(search->noted.isEmpty()) << "nothing deleted, nothing told";

    pane->deleteButton()->click();
    ASSERT_EQ(f.seams.batches().size(), 2);
    ASSERT_TRUE(f.seams.completeLastBatchWithAll());
    EXPECT_EQ(f.counter(QStringLiteral("emptyFoldersDeleteCount")), 2);
    // The search was told once, of one folder.
    EXPECT_EQ(search->noted, QList<int>{1});
    // The removal comes back through the proxy.
    EXPECT_TRUE(listed({QStringLiteral("B")}));
}

TEST_F(EmptyFoldersPane, FoldersOfOneNameTellTheirWholeFolderAndOthersTheirFolderName)
{
    for (const char* folder : {"Projects/2023/actions", "Projects/2024/actions", "Projects/Notes"})
        ASSERT_TRUE(QDir().mkpath(f.fx.homePath(QLatin1String(folder))));
    VTRLEmptyFoldersPaneController* pane = open(QVariant::fromValue(home("Projects")));
    ASSERT_TRUE(pane);
    ASSERT_TRUE(listed({QStringLiteral("Notes"), QStringLiteral("actions"), QStringLiteral("actions")}));

    // The line under each name, by the folder's path, as the list draws it.
    VTRLTableView* table = pane->tableView();
    // The lines are keyed by path because two rows share a name and would overwrite each other.
    // Grabbing the viewport first makes the table draw its rows, as it would on screen.
    const auto locations = [&] {
        table->viewport()->grab();
        QMap<QString, QString> lines;
        for (int row = 0; row < table->numberOfRows(); ++row) {
            VTRLTableCellView* cell = table->viewAtColumnRow(0, row, true);
            VTRLCellViewElement* location =
                cell ? cell->elementWithIdentifier(QStringLiteral("location")) : nullptr;
            const auto path = std::dynamic_pointer_cast<VTRLPath>(
                VTRLModelObject::fromVariant(pane->arrayController()->arrangedObjects().value(row)));
            // A row without its cell or path gives a map that cannot equal the expected one, so
            // the comparison fails and prints the reason.
            if (!location || !path)
                return QMap<QString, QString>{{"row", "missing"}};
            // The bindings are applied again before the text is read, so that it reflects the
            // current list and not the one at the time the cell was made.
            location->applyBindings(cell->objectValue());
            lines.insert(QDir(f.fx.home()).relativeFilePath(path->url().toLocalFile()),
                         location->textCell()->stringValue());
        }
        return lines;
    };
    const auto in = [](const char* name, const char* folder) {
        return KitStrings::localizedFormat(QStringLiteral("_LOCATION_FORMAT_"),
                                           {QLatin1String(name), QLatin1String(folder)});
    };
    // Both folders are named actions, so each gives its whole parent, ~/Projects/2023 and
    // ~/Projects/2024. Notes is the only one of its name and gives just Projects.
    EXPECT_EQ(locations(),
              (QMap<QString, QString>{{"Projects/2023/actions", in("actions", "~/Projects/2023")},
                                      {"Projects/2024/actions", in("actions", "~/Projects/2024")},
                                      {"Projects/Notes", in("Notes", "Projects")}}));
    EXPECT_TRUE(
        pane->view()->grab().save(ListPaneFixtures::reviewFolder() + "/empty-folders-of-one-name.png"));

    // One of them deleted: the other is alone with its name again.
    for (const QVariant& object : pane->arrayController()->arrangedObjects())
        if (const auto path = std::dynamic_pointer_cast<VTRLPath>(VTRLModelObject::fromVariant(object));
            path && path->url().toLocalFile().endsWith(QLatin1String("2023/actions")))
            pane->arrayController()->setSelectedObjects({object});
    // This makes sure that the loop has found its folder; otherwise the deletion would be about
    // something else.
    ASSERT_EQ(pane->arrayController()->selectedObjects().size(), 1);
    ASSERT_TRUE(waitUntil([&] { return pane->deleteButton()->isEnabled(); }));
    pane->deleteButton()->click();
    ASSERT_TRUE(f.seams.completeLastBatchWithAll());
    ASSERT_TRUE(listed({QStringLiteral("Notes"), QStringLiteral("actions")}));
    // The remaining row changes although it was not touched: its line depends on the other names
    // in the list, and 2024 is enough again.
    EXPECT_EQ(locations(), (QMap<QString, QString>{{"Projects/2024/actions", in("actions", "2024")},
                                                   {"Projects/Notes", in("Notes", "Projects")}}));
}

TEST_F(EmptyFoldersPane, ClosingEmptiesTheBarAndHearsNoMoreOfTheSearch)
{
    search->close();
    VTRLEmptyFoldersPaneController* pane = open(QVariant::fromValue(home("Documents")));
    ASSERT_TRUE(pane);
    // The run has started but is held, so the pane is closed in the middle of it.
    ASSERT_TRUE(waitUntil([&] { return search->started == 1; }));

    pane->willBeClosed();
    EXPECT_TRUE(pane->buttonBar()->buttons().isEmpty());
    EXPECT_FALSE(search->isRunning()) << "stopped without waiting for the held run";
    search->open();
    // The held run has to end before the search is started again, or the wait below could be about
    // the wrong run.
    ASSERT_TRUE(waitUntil([&] { return search->ended == 1; }));
    // The shared search runs again for someone else and finds both folders.
    search->startSearch();
    ASSERT_TRUE(ListPaneFixture::waitForSearch(search));
    // Both folders are in the search's results, so there is something that a pane still listening
    // would list.
    ASSERT_EQ(search->results().size(), 2u);
    // A tick of the proxy: what the search found stays out of the closed pane's list.
    ASSERT_TRUE(pane->proxy());
    // The delivery is made by hand instead of waiting for the proxy's next one, so the empty list
    // is not just a matter of looking too early.
    pane->proxy()->update();
    EXPECT_TRUE(f.listedNames().isEmpty());
}

} // namespace
